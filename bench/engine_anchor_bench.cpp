// SPDX-License-Identifier: Apache-2.0
// Anchors for the adapters: each standard engine called directly, one frame
// per call, on the same frames the library's adapter gets. The adapter
// should cost no more than a few percent on top.
extern "C" {  // bcg729 declares its functions without C linkage
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <gsm.h>
#include <neaacdec.h>
#include <opencore-amrnb/interf_dec.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_compare.h"
#include "bench/bench_engine_inputs.h"

namespace vela_bench {
namespace {

// A pass over the frames of input with one engine call per frame; state is
// whatever the engine needs, built by make and freed by its deleter.
template <class State>
Setup FramePass(std::function<std::shared_ptr<State>()> make, std::function<const Payloads*()> input,
                std::function<int(State&, const uint8_t*, int, int16_t*)> decode) {
    // Set-up happens when this outer function is called, not at registration. It returns a null
    // Pass and fills why if the input or the engine is unavailable.
    return [=](std::string* why) -> Pass {
        const Payloads* frames = input();
        if (!frames) {
            *why = "no input";
            return nullptr;
        }
        std::shared_ptr<State> state = make();
        if (!state) {
            *why = "the engine could not be set up";
            return nullptr;
        }
        // The decode callback is not told this capacity, so a frame must not yield more than 4096
        // samples. An AAC frame of 1024 samples in two channels takes 2048.
        auto pcm = std::make_shared<std::vector<int16_t>>(4096);
        // The pass holds its own shared_ptr copies, which keep the engine and the buffer alive
        // after set-up returns. Running it again continues with the engine state the previous run
        // left, not with a fresh engine.
        return [=]() -> int64_t {
            int64_t samples = 0;
            for (std::size_t i = 0; i < frames->Count(); ++i) {
                samples += decode(*state, frames->Data(i), frames->Size(i), pcm->data());
                benchmark::DoNotOptimize(pcm->data());
            }
            benchmark::ClobberMemory();
            // A pass in which no call produced samples returns -1 instead of a count of 0.
            return samples > 0 ? samples : -1;
        };
    };
}

// The encoding counterpart of FramePass: it cuts the 8000 Hz speech into strides of frame samples,
// and its result counts input samples, so encode need not report how many bytes it wrote.
template <class State>
Setup EncodeFramePass(std::function<std::shared_ptr<State>()> make, std::size_t frame,
                      std::function<void(State&, const int16_t*, uint8_t*)> encode) {
    return [=](std::string* why) -> Pass {
        std::shared_ptr<State> state = make();
        if (!state) {
            *why = "the engine could not be set up";
            return nullptr;
        }
        // Keeping a pointer lets the pass below capture the shared speech without copying the
        // samples.
        const auto* pcm = &SpeechPcm(8000);
        // Each frame overwrites the one before. The largest written here is GSM's 33 bytes.
        auto out = std::make_shared<std::vector<uint8_t>>(256);
        return [=]() -> int64_t {
            // Drops an incomplete last frame, so encode never reads past the end and the returned
            // count matches what was coded. With 1000 samples and frames of 160, n is 960.
            const std::size_t n = pcm->size() - pcm->size() % frame;
            for (std::size_t at = 0; at < n; at += frame) {
                encode(*state, pcm->data() + at, out->data());
                benchmark::DoNotOptimize(out->data());
            }
            benchmark::ClobberMemory();
            return static_cast<int64_t>(n);
        };
    };
}

// Owns one libgsm handle from construction to destruction. It is held through shared_ptr because a
// copied struct would destroy the same handle again. The handle is null if creation failed, which
// the make functions below check.
struct Gsm {
    gsm state = gsm_create();
    ~Gsm() {
        if (state) gsm_destroy(state);
    }
};

struct G729Encoder {
    // The 0 leaves voice activity detection off, so pauses in the speech are coded as ordinary
    // frames too.
    bcg729EncoderChannelContextStruct* state = initBcg729EncoderChannel(0);
    ~G729Encoder() {
        if (state) closeBcg729EncoderChannel(state);
    }
};
struct G729Decoder {
    bcg729DecoderChannelContextStruct* state = initBcg729DecoderChannel();
    ~G729Decoder() {
        if (state) closeBcg729DecoderChannel(state);
    }
};

struct Amr {
    void* state = Decoder_Interface_init();
    ~Amr() {
        if (state) Decoder_Interface_exit(state);
    }
};

// faad2 set up as the library's AAC decoder sets it up, initialised from the
// first frame.
struct Faad {
    NeAACDecHandle handle = NeAACDecOpen();
    // Set once a frame has been accepted by NeAACDecInit. It lives as long as the handle, so later
    // passes skip that step.
    bool initialised = false;
    ~Faad() {
        if (handle) NeAACDecClose(handle);
    }
};

// The lambda runs while this namespace-scope constant is initialised, so the registrations need no
// explicit call. The constant itself only gives the lambda something to initialise.
const bool kRegistered = [] {
    Register({"gsm0610", "encode", "frame", "libgsm"},
             EncodeFramePass<Gsm>(
                 [] {
                     auto g = std::make_shared<Gsm>();
                     // A wrapper without a handle is turned into a null pointer, which the pass
                     // builder reports as a failed set-up.
                     return g->state ? g : nullptr;
                 },
                 160,
                 [](Gsm& g, const int16_t* pcm, uint8_t* out) {
                     // libgsm declares its input pointer without const, hence the cast on the
                     // shared speech.
                     gsm_encode(g.state, const_cast<gsm_signal*>(pcm), out);
                 }));
    Register({"gsm0610", "decode", "frame", "libgsm"},
             FramePass<Gsm>(
                 [] {
                     auto g = std::make_shared<Gsm>();
                     return g->state ? g : nullptr;
                 },
                 GsmFrames,
                 [](Gsm& g, const uint8_t* frame, int, int16_t* pcm) {
                     // gsm_decode returns 0 on success, so a frame it rejects adds no samples to
                     // the total.
                     return gsm_decode(g.state, const_cast<gsm_byte*>(frame), pcm) == 0 ? 160 : 0;
                 }));

    // bcg729 codes one frame per call: a large buffer is a run of such calls,
    // the anchor for both of the adapter's framings.
    for (const char* framing : {"frame", "large"}) {
        Register({"g729a", "encode", framing, "bcg729"},
                 EncodeFramePass<G729Encoder>(
                     [] {
                         auto e = std::make_shared<G729Encoder>();
                         return e->state ? e : nullptr;
                     },
                     80,
                     [](G729Encoder& e, const int16_t* pcm, uint8_t* out) {
                         // bcg729 needs somewhere to write the frame's length, but the value is
                         // dropped because the pass counts input samples.
                         uint8_t length = 0;
                         bcg729Encoder(e.state, pcm, out, &length);
                     }));
        Register({"g729a", "decode", framing, "bcg729"},
                 FramePass<G729Decoder>(
                     [] {
                         auto d = std::make_shared<G729Decoder>();
                         return d->state ? d : nullptr;
                     },
                     G729Frames,
                     [](G729Decoder& d, const uint8_t* frame, int size, int16_t* pcm) {
                         // The three zeros mark the frame as received intact, as speech rather
                         // than a silence descriptor, and as not being an RFC 3389 comfort noise
                         // payload.
                         bcg729Decoder(d.state, frame, static_cast<uint8_t>(size), 0, 0, 0, pcm);
                         return 80;
                     }));
    }

    Register({"amr_nb", "decode", "frame", "opencore"},
             FramePass<Amr>(
                 [] {
                     auto a = std::make_shared<Amr>();
                     return a->state ? a : nullptr;
                 },
                 AmrFrames,
                 [](Amr& a, const uint8_t* frame, int, int16_t* pcm) {
                     // The decoder reads the mode from the frame's header byte, so it needs
                     // AmrFrames and not AmrSpeechBytes. The final 0 says the frame is not
                     // damaged.
                     Decoder_Interface_Decode(a.state, frame, pcm, 0);
                     return 160;
                 }));

    // faad2 delivers a mono stream as two channels (parametric stereo).
    Register({"aac", "decode", "frame", "faad2", kAacRate, 2},
             FramePass<Faad>(
                 [] {
                     auto f = std::make_shared<Faad>();
                     // Spelled out as an empty shared_ptr because both returns of this lambda must
                     // have the same type for it to be deduced.
                     if (!f->handle) return std::shared_ptr<Faad>();
                     NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(f->handle);
                     config->defSampleRate = kAacRate;
                     // Keeps the output at the stream's 16000 Hz. Otherwise faad2 may double the
                     // rate of low-rate streams in case they carry spectral band replication. The
                     // configuration has to be set before NeAACDecInit.
                     config->dontUpSampleImplicitSBR = 1;
                     NeAACDecSetConfiguration(f->handle, config);
                     return f;
                 },
                 AacAdtsFrames,
                 [](Faad& f, const uint8_t* frame, int size, int16_t* pcm) {
                     auto* bytes = const_cast<unsigned char*>(frame);
                     auto length = static_cast<unsigned long>(size);
                     if (!f.initialised) {
                         unsigned long rate = kAacRate;
                         unsigned char channels = 1;
                         const long skip = NeAACDecInit(f.handle, bytes, length, &rate, &channels);
                         // The frame counts as no samples and initialised stays false, so the next
                         // frame tries again.
                         if (skip < 0) return 0;
                         // Whatever NeAACDecInit consumed is skipped, and the rest of this same
                         // frame goes on to be decoded.
                         bytes += skip;
                         length -= static_cast<unsigned long>(skip);
                         f.initialised = true;
                     }
                     NeAACDecFrameInfo info;
                     void* samples = NeAACDecDecode(f.handle, &info, bytes, length);
                     // The library's decoder hands the frame over with one
                     // copy; so does a host using faad2 directly.
                     if (samples && info.samples > 0) std::memcpy(pcm, samples, info.samples * 2);
                     // faad2 counts samples over all channels, so 1024 per channel in two channels
                     // gives 2048, or 4096 bytes in the copy above at 16 bits each.
                     return static_cast<int>(info.samples);
                 }));
    return true;
}();

}  // namespace
}  // namespace vela_bench
