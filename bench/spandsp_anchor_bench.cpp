// SPDX-License-Identifier: Apache-2.0
// Anchors from spandsp: G.711, G.726 and IMA ADPCM, called as a host
// calls them (one call per payload). Built only when the benchmark build
// found spandsp.
#if defined(VELA_BENCH_HAVE_SPANDSP)

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_compare.h"

// spandsp's umbrella header needs libtiff; these are self-sufficient (after
// <cmath>, whose lrint they would otherwise redefine).
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/g726.h>
#include <spandsp/ima_adpcm.h>

namespace vela_bench {
namespace {

// Owns one spandsp state and frees it with its own free function.
template <class T, int (*Free)(T*)>
struct SpanState {
    explicit SpanState(T* s) : state(s) {}
    ~SpanState() {
        if (state) Free(state);
    }
    SpanState(const SpanState&) = delete;
    SpanState& operator=(const SpanState&) = delete;
    T* state;
};
using G711 = SpanState<g711_state_t, g711_free>;
using G726 = SpanState<g726_state_t, g726_free>;
using Ima = SpanState<ima_adpcm_state_t, ima_adpcm_free>;

// A pass that encodes the minute chunk samples per call with encode(state,
// out, pcm, samples).
template <class State, class Fn>
Setup EncodePass(std::function<State*()> make, Fn encode, std::size_t chunk) {
    return [=](std::string* why) -> Pass {
        std::shared_ptr<State> s(make());
        if (!s->state) {
            *why = "spandsp refused the configuration";
            return nullptr;
        }
        const auto* pcm = &SpeechPcm(8000);
        auto out = std::make_shared<std::vector<uint8_t>>(chunk * 2 + 64);
        return [=]() -> int64_t {
            const std::size_t n = pcm->size() - pcm->size() % chunk;
            for (std::size_t at = 0; at < n; at += chunk) {
                encode(s->state, out->data(), pcm->data() + at, static_cast<int>(chunk));
                benchmark::DoNotOptimize(out->data());
            }
            benchmark::ClobberMemory();
            return static_cast<int64_t>(n);
        };
    };
}

// A pass that decodes each payload with decode(state, pcm, bytes, size),
// which returns the samples it wrote.
template <class State, class Fn>
Setup DecodePass(std::function<State*()> make, Fn decode, std::function<const Payloads*()> input,
                 std::size_t maxSamples) {
    return [=](std::string* why) -> Pass {
        const Payloads* payloads = input();
        if (!payloads) {
            *why = "no input: the encoder that makes it is missing";
            return nullptr;
        }
        std::shared_ptr<State> s(make());
        if (!s->state) {
            *why = "spandsp refused the configuration";
            return nullptr;
        }
        auto pcm = std::make_shared<std::vector<int16_t>>(maxSamples + 64);
        return [=]() -> int64_t {
            int64_t samples = 0;
            for (std::size_t i = 0; i < payloads->Count(); ++i) {
                samples += decode(s->state, pcm->data(), payloads->Data(i), payloads->Size(i));
                benchmark::DoNotOptimize(pcm->data());
            }
            benchmark::ClobberMemory();
            return samples;
        };
    };
}

const Payloads* Joined(const std::string& key, const Payloads* packets) {
    return JoinedPayloads(key + "_joined", packets);
}

void RegisterG711() {
    const struct {
        const char* codec;
        int type;
        int mode;
    } laws[] = {{"g711_alaw", 0, G711_ALAW}, {"g711_ulaw", 1, G711_ULAW}};
    for (const auto& law : laws) {
        const int mode = law.mode;
        const int type = law.type;
        auto make = [mode]() { return new G711(g711_init(nullptr, mode)); };
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            const std::size_t chunk = large ? SpeechPcm(8000).size() : kPacketSamples;
            Register({law.codec, "encode", framing, "spandsp"}, EncodePass<G711>(make, g711_encode, chunk));
            Register({law.codec, "decode", framing, "spandsp"},
                     DecodePass<G711>(
                         make, g711_decode,
                         [=]() {
                             const Payloads* p = G711Packets(type);
                             return large ? Joined("g711_" + std::to_string(type), p) : p;
                         },
                         chunk));
        }
    }
}

// spandsp's packing "left" puts the first code in the low bits (the order
// of RFC 3551); "right" puts it in the high bits.
void RegisterG726() {
    for (const auto& row : kG726Rows) {
        const int kbps = row.kbps;
        const int bigEndian = row.bigEndian;
        const int packing = bigEndian ? G726_PACKING_RIGHT : G726_PACKING_LEFT;
        auto make = [=]() { return new G726(g726_init(nullptr, kbps * 1000, G726_ENCODING_LINEAR, packing)); };
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            const std::size_t chunk = large ? SpeechPcm(8000).size() : kPacketSamples;
            Register({row.codec, "encode", framing, "spandsp"}, EncodePass<G726>(make, g726_encode, chunk));
            Register({row.codec, "decode", framing, "spandsp"},
                     DecodePass<G726>(
                         make, g726_decode,
                         [=]() {
                             const Payloads* p = G726Packets(kbps, bigEndian);
                             return large ? Joined("g726_" + std::to_string(kbps) + std::to_string(bigEndian), p)
                                          : p;
                         },
                         chunk));
            if (kbps == 32 && bigEndian) {
                // The ICanTek stream is the same 4-bit codes, high nibble first.
                Register({"icantek", "decode", framing, "spandsp"},
                         DecodePass<G726>(
                             make, g726_decode,
                             [=]() {
                                 const Payloads* p = G726Packets(32, 1);
                                 return large ? Joined("g726_321", p) : p;
                             },
                             chunk));
            }
        }
    }
}

// spandsp's IMA ADPCM is mono, with a 4-byte header per call in the DVI4
// variant; it decodes the blocks its own encoder made from the minute.
void RegisterIma() {
    auto make = []() { return new Ima(ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0)); };
    for (bool large : {false, true}) {
        const std::string framing = large ? "large" : "block";
        const std::size_t chunk = ImaChunkSamples(1, large);
        Register({"ima_adpcm_mono", "encode", framing, "spandsp"}, EncodePass<Ima>(make, ima_adpcm_encode, chunk));
        Register({"ima_adpcm_mono", "decode", framing, "spandsp"},
                 DecodePass<Ima>(
                     make, ima_adpcm_decode,
                     [=]() {
                         return CachedPayloads("spandsp_ima_" + std::to_string(chunk), [=](Payloads& out) {
                             Ima encoder(ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0));
                             const auto& pcm = SpeechPcm(8000);
                             std::vector<uint8_t> block(chunk + 64);
                             for (std::size_t at = 0; at + chunk <= pcm.size(); at += chunk) {
                                 const int n = ima_adpcm_encode(encoder.state, block.data(), pcm.data() + at,
                                                                static_cast<int>(chunk));
                                 out.Add(block.data(), static_cast<std::size_t>(n));
                             }
                             return out.Count() > 0;
                         });
                     },
                     chunk + 16));
    }
}

const bool kRegistered = [] {
    RegisterG711();
    RegisterG726();
    RegisterIma();
    return true;
}();

}  // namespace
}  // namespace vela_bench

#endif  // VELA_BENCH_HAVE_SPANDSP
