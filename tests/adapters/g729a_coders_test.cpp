// SPDX-License-Identifier: Apache-2.0
// The G.729A coders against bcg729 called directly, their frame loops and
// the process-wide single-holder rule.
#include "adapters/g729a_coders.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "support/guarded_output.h"
#include "support/speech_signal.h"
#include "support/expect_params.h"

namespace vela {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr std::size_t kGuard = 32;

Bytes PcmBytes(const std::vector<int16_t>& samples) {
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// outBytes is the final value of the in-out argument. When a coder doesn't hold its engine side it
// is still the capacity passed in, and out then holds that many untouched buffer bytes, so look at
// result before using out.
struct Call {
    int result;
    int outBytes;
    Bytes out;
};

// One Encode or Decode with `capacity` in *outBytes and a buffer of
// `room` bytes between guard bytes; nothing past *outBytes may change.
template <class Coder, class Fn>
Call Guarded(int capacity, int room, Fn fn) {
    Call call{0, capacity, {}};
    call.out = vela_test::CallGuarded(static_cast<std::size_t>(room), kGuard, &call.outBytes,
                                 [&](uint8_t* out, int* outBytes) { call.result = fn(out, outBytes); });
    return call;
}

Call Encode(CAudioEncoderG729& encoder, const Bytes& pcm, int capacity) {
    // The room is clamped at 0 while the coder still sees the raw capacity. Without the clamp, -10
    // cast to std::size_t would ask for an enormous buffer before the coder could refuse it.
    return Guarded<CAudioEncoderG729>(capacity, capacity > 0 ? capacity : 0, [&](uint8_t* out, int* outBytes) {
        return encoder.Encode(pcm.data(), static_cast<int>(pcm.size()), out, outBytes);
    });
}

Call Decode(CAudioDecoderG729& decoder, const Bytes& payload, int capacity) {
    return Guarded<CAudioDecoderG729>(capacity, capacity > 0 ? capacity : 0, [&](uint8_t* out, int* outBytes) {
        return decoder.Decode(payload.data(), static_cast<int>(payload.size()), out, outBytes);
    });
}

// The coders are destroyed only through Release, which also frees their
// side of the engine.
template <class Coder>
struct Owned {
    Coder* coder = new Coder(AUDIO_CODEC_G729);
    ~Owned() {
        // coder is null after an early Release(), so nothing is released twice. A failed ASSERT
        // leaves the test through here too, which frees the engine side for the next test.
        if (coder != nullptr) coder->Release();
    }
    // Gives the coder up before the scope ends, for tests that watch the side become free. The
    // wrapper is empty afterwards, so -> and * must not be used again.
    void Release() {
        coder->Release();
        coder = nullptr;
    }
    Coder* operator->() { return coder; }
    Coder& operator*() { return *coder; }
};
using Encoder = Owned<CAudioEncoderG729>;
using Decoder = Owned<CAudioDecoderG729>;

TEST(G729aCodersTest, FramesMatchBcg729AndTheRoundTripKeepsTheSpeech) {
    constexpr int kFrames = 50;
    const auto speech = vela_test::SpeechLike(kFrames * kG729FrameSamples);
    Encoder encoder;
    Decoder decoder;
    ASSERT_EQ(encoder->Init(), 1);
    ASSERT_EQ(decoder->Init(1, 16, 8000), 1);

    // The whole signal in one call: the loop codes every frame.
    const Call coded = Encode(*encoder, PcmBytes(speech), kFrames * kG729FrameBytes);
    ASSERT_EQ(coded.result, 1);
    ASSERT_EQ(coded.outBytes, kFrames * kG729FrameBytes);
    const Call decoded = Decode(*decoder, coded.out, kFrames * kG729FramePcmBytes);
    ASSERT_EQ(decoded.result, 1);
    ASSERT_EQ(decoded.outBytes, kFrames * kG729FramePcmBytes);

    // Argument 0 turns voice activity detection off, so the engine gives a full 10-byte frame even
    // for quiet input; the length check in the loop relies on that. These channels bypass the
    // adapter's holder flags and can be open while encoder and decoder hold theirs.
    auto* directEncoder = initBcg729EncoderChannel(0);
    auto* directDecoder = initBcg729DecoderChannel();
    std::vector<int16_t> output(speech.size());
    // The engine carries state from frame to frame, so the direct channels must get the frames in
    // order and without gaps. Frame f covers samples from 80f, coded bytes from 10f and PCM bytes
    // from 160f.
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        uint8_t frame[kG729FrameBytes];
        uint8_t length = 0;
        bcg729Encoder(directEncoder, speech.data() + f * kG729FrameSamples, frame, &length);
        ASSERT_EQ(length, kG729FrameBytes);
        EXPECT_EQ(Bytes(frame, frame + length),
                  Bytes(coded.out.begin() + f * kG729FrameBytes, coded.out.begin() + (f + 1) * kG729FrameBytes));
        int16_t pcm[kG729FrameSamples];
        // The three zeros say that the frame is not erased, is not a comfort noise (SID) frame and
        // is not in RFC 3389 form, which leaves a plain speech decode.
        bcg729Decoder(directDecoder, frame, kG729FrameBytes, 0, 0, 0, pcm);
        EXPECT_EQ(std::memcmp(pcm, decoded.out.data() + f * kG729FramePcmBytes, sizeof pcm), 0);
    }
    closeBcg729EncoderChannel(directEncoder);
    closeBcg729DecoderChannel(directDecoder);

    // The range measured below starts at sample 800, past the first ten frames, and ends at 3920.
    // That is 80 short of the 4000 samples, so that the largest lag, 80, still finds a decoded
    // sample for the last input sample.
    std::memcpy(output.data(), decoded.out.data(), decoded.out.size());
    // A CELP coder keeps the waveform only roughly, after its look-ahead,
    // and the glottal pulses and hiss of the signal least: about 3 dB,
    // where silence or a garbled stream gives 0 dB or less.
    EXPECT_GT(vela_test::BestSnrDb(speech, output, 10 * kG729FrameSamples, speech.size() - 80, 80), 2.0);
}

// Host buffers need not be aligned for 16-bit samples: PCM read from and
// written to odd addresses gives the engine's own bits and samples.
TEST(G729aCodersTest, UnalignedBuffersGiveTheEngineResults) {
    constexpr int kFrames = 10;
    const auto speech = vela_test::SpeechLike(kFrames * kG729FrameSamples);
    Encoder encoder;
    Decoder decoder;
    ASSERT_EQ(encoder->Init(), 1);
    ASSERT_EQ(decoder->Init(1, 16, 8000), 1);
    // Vector storage is aligned for 16-bit use, so one spare leading byte puts the data at an odd
    // address. The coded and decoded buffers below are shifted the same way.
    Bytes pcm(1 + speech.size() * 2);
    std::memcpy(pcm.data() + 1, speech.data(), speech.size() * 2);
    Bytes coded(1 + kFrames * kG729FrameBytes);
    int outBytes = kFrames * kG729FrameBytes;
    ASSERT_EQ(encoder->Encode(pcm.data() + 1, static_cast<int>(speech.size() * 2), coded.data() + 1, &outBytes), 1);
    Bytes decoded(1 + kFrames * kG729FramePcmBytes);
    // Encode left the 100 coded bytes here, so the PCM room, 1600, must be set before Decode reads
    // it.
    outBytes = kFrames * kG729FramePcmBytes;
    ASSERT_EQ(decoder->Decode(coded.data() + 1, kFrames * kG729FrameBytes, decoded.data() + 1, &outBytes), 1);

    auto* directEncoder = initBcg729EncoderChannel(0);
    auto* directDecoder = initBcg729DecoderChannel();
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        uint8_t frame[kG729FrameBytes];
        uint8_t length = 0;
        bcg729Encoder(directEncoder, speech.data() + f * kG729FrameSamples, frame, &length);
        EXPECT_EQ(std::memcmp(frame, coded.data() + 1 + f * kG729FrameBytes, sizeof frame), 0);
        int16_t samples[kG729FrameSamples];
        bcg729Decoder(directDecoder, frame, kG729FrameBytes, 0, 0, 0, samples);
        EXPECT_EQ(std::memcmp(samples, decoded.data() + 1 + f * kG729FramePcmBytes, sizeof samples), 0);
    }
    closeBcg729EncoderChannel(directEncoder);
    closeBcg729DecoderChannel(directDecoder);
}

// A call codes 160 PCM bytes into 10 at a time until the input is used up or the next frame
// doesn't fit. Result 1 means the input was consumed exactly. Otherwise it is 0, but frames coded
// before the stop still count in outBytes.
TEST(G729aCodersTest, EncodeLoopStopsAtTheInputOrTheRoom) {
    const Bytes pcm = PcmBytes(vela_test::SpeechLike(3 * kG729FrameSamples));
    struct Case {
        int inBytes;
        int capacity;
        int result;
        int outBytes;
    };
    // 330 bytes with room 40 give two frames and 10 bytes left over, hence 0 and 20. 480 bytes
    // with room 29 stop after two frames, as the third needs 30. Empty input succeeds with 0
    // bytes.
    const Case cases[] = {
        {320, 20, 1, 20}, {330, 40, 0, 20}, {320, 15, 0, 10}, {0, 20, 1, 0},
        {159, 20, 0, 0},  {480, 30, 1, 30}, {480, 29, 0, 20}, {320, 0, 0, 0}, {320, -10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inBytes << " bytes, room " << c.capacity);
        // A new encoder per case starts without earlier state, and its destructor frees the
        // encoder side before the next case calls Init.
        Encoder encoder;
        ASSERT_EQ(encoder->Init(), 1);
        const Call got = Encode(*encoder, Bytes(pcm.begin(), pcm.begin() + c.inBytes), c.capacity);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.outBytes, c.outBytes);
    }
}

TEST(G729aCodersTest, DecodeLoopSkipsPaddingAndStopsAtTheInputOrTheRoom) {
    const Bytes pcm = PcmBytes(vela_test::SpeechLike(3 * kG729FrameSamples));
    Bytes frames;
    {
        Encoder encoder;
        ASSERT_EQ(encoder->Init(), 1);
        frames = Encode(*encoder, pcm, 30).out;
    }
    const Bytes f0(frames.begin(), frames.begin() + 10);
    const Bytes f1(frames.begin() + 10, frames.begin() + 20);
    // Padding precedes both frames: 2 + 10 + 2 + 10 = 24 bytes. If it were skipped just once, the
    // second frame would start at the filler bytes and decode to other samples.
    Bytes padded = {0xEE, 0xEE};
    padded.insert(padded.end(), f0.begin(), f0.end());
    padded.insert(padded.end(), {0xEE, 0xEE});
    padded.insert(padded.end(), f1.begin(), f1.end());
    Bytes twentyFive(frames.begin(), frames.begin() + 25);

    // The two frames decoded unpadded, for comparison.
    Bytes plainPcm;
    {
        // The block ends this decoder before the cases below start. While it held the decoder
        // side, their Init calls would return 0.
        Decoder decoder;
        ASSERT_EQ(decoder->Init(1, 16, 8000), 1);
        plainPcm = Decode(*decoder, Bytes(frames.begin(), frames.begin() + 20), 320).out;
    }

    struct Case {
        const char* what;
        int padding;
        Bytes payload;
        int capacity;
        int result;
        int outBytes;
    };
    // 25 bytes hold two frames and 5 spare bytes, so 320 PCM bytes come out with result 0. A
    // padding of -10 would cancel the 10-byte frame and keep the read position still, and -11
    // would move it backwards, so both must be refused. The INT_MAX and INT_MIN cases cover sums
    // that could overflow.
    const Case cases[] = {
        {"padding 2, 24-byte payload", 2, padded, 320, 1, 320},
        {"25 bytes, room for three frames", 0, twentyFive, 480, 0, 320},
        {"20 bytes, room for one frame", 0, Bytes(frames.begin(), frames.begin() + 20), 319, 0, 160},
        {"9 bytes", 0, Bytes(frames.begin(), frames.begin() + 9), 480, 0, 0},
        {"empty payload", 0, Bytes{}, 480, 1, 0},
        {"padding larger than the payload", 100, padded, 480, 0, 0},
        {"padding INT_MAX", INT_MAX, padded, 480, 0, 0},
        {"padding -1", -1, padded, 480, 0, 0},
        {"padding -10", -10, padded, 480, 0, 0},
        {"padding -11", -11, padded, 480, 0, 0},
        {"padding INT_MIN", INT_MIN, padded, 480, 0, 0},
        {"negative padding, empty payload", -4, Bytes{}, 480, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder decoder;
        ASSERT_EQ(decoder->Init(1, 16, 8000), 1);
        // The setter accepts negative and extreme values and returns 1; the refusal comes later,
        // from Decode.
        ASSERT_EQ(decoder->SetParameter("paddingByteCount", c.padding), 1);
        const Call got = Decode(*decoder, c.payload, c.capacity);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.outBytes, c.outBytes);
        // Cases with output begin at the first frame on a new decoder, so what they decode is a
        // prefix of plainPcm, 160 or 320 bytes long.
        if (c.outBytes > 0) {
            EXPECT_EQ(got.out, Bytes(plainPcm.begin(), plainPcm.begin() + c.outBytes));
        }
    }
}

TEST(G729aCodersTest, PaddingParameterIgnoresLetterCaseAndIsReported) {
    Decoder decoder;
    for (const char* name : {"paddingByteCount", "PADDINGBYTECOUNT", "paddingbytecount", "PaddingByteCount"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoder->SetParameter(name, 3), 1);
        EXPECT_EQ(decoder->paddingByteCount, 3);
        decoder->paddingByteCount = 0;
    }
    EXPECT_EQ(decoder->SetParameter("padding", 3), 0);
    EXPECT_EQ(decoder->SetParameter(nullptr, 3), 0);
    EXPECT_EQ(decoder->SetParameter("paddingByteCount", -7), 1);
    AudioCodecInfo info;
    ASSERT_EQ(decoder->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"paddingByteCount", -7}});

    Encoder encoder;
    EXPECT_EQ(encoder->SetParameter("paddingByteCount", 1), 0);
    // info still holds what the decoder reported. The encoder returns 0 and leaves it alone, so
    // the count stays 1.
    EXPECT_EQ(encoder->GetParameters(&info), 0);
    EXPECT_EQ(info.paramCount, 1);
}

TEST(G729aCodersTest, OneEncoderHoldsTheEncoderSideAtATime) {
    const Bytes pcm = PcmBytes(vela_test::SpeechLike(kG729FrameSamples));
    ASSERT_FALSE(G729EncoderHeld());
    Encoder first;
    Encoder second;
    ASSERT_EQ(first->Init(), 1);
    EXPECT_TRUE(G729EncoderHeld());
    EXPECT_EQ(first->Init(), 0);   // the holder itself can't restart
    EXPECT_EQ(second->Init(), 0);
    EXPECT_FALSE(second->holdsEngine());

    // A coder that doesn't hold the side fails without output.
    const Call refused = Encode(*second, pcm, 10);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.outBytes, 10);  // left as the caller set it
    EXPECT_EQ(Encode(*first, pcm, 10).outBytes, 10);

    // Releasing a coder that never held the side leaves the flag alone.
    second.Release();
    EXPECT_TRUE(G729EncoderHeld());
    Encoder third;
    // A refused Init doesn't spoil the coder: the same object succeeds below, once first has given
    // the side up.
    EXPECT_EQ(third->Init(), 0);
    first.Release();
    EXPECT_FALSE(G729EncoderHeld());
    EXPECT_EQ(third->Init(), 1);
    EXPECT_EQ(Encode(*third, pcm, 10).result, 1);
}

TEST(G729aCodersTest, OneDecoderHoldsTheDecoderSideAndOnlyFor8000HzMono16Bit) {
    Decoder first;
    // Another format: refused, stored, and the side stays free.
    EXPECT_EQ(first->Init(1, 16, 16000), 0);
    EXPECT_EQ(first->sampleRate, 16000);
    EXPECT_FALSE(G729DecoderHeld());
    EXPECT_FALSE(first->holdsEngine());
    const Call unheld = Decode(*first, Bytes(10, 0), 160);
    EXPECT_EQ(unheld.result, 0);
    EXPECT_EQ(unheld.outBytes, 160);
    for (auto format : {std::array<int, 3>{2, 16, 8000}, std::array<int, 3>{1, 8, 8000}}) {
        EXPECT_EQ(first->Init(format[0], format[1], format[2]), 0);
        EXPECT_FALSE(G729DecoderHeld());
    }
    EXPECT_EQ(first->Init(1, 16, 8000), 1);
    EXPECT_TRUE(G729DecoderHeld());

    // While held, Init stores nothing, whoever calls it.
    Decoder second;
    EXPECT_EQ(second->Init(2, 8, 44100), 0);
    // The old values show that the holder check comes before the format is stored. The refusal for
    // 16000 Hz above came after storing, which is why that rate could be read back.
    EXPECT_EQ(second->channels, 1);
    EXPECT_EQ(second->bitsPerSample, 16);
    EXPECT_EQ(second->sampleRate, 8000);
    EXPECT_EQ(first->Init(1, 16, 16000), 0);
    EXPECT_EQ(first->sampleRate, 8000);

    // The encoder side is independent.
    {
        Encoder encoder;
        EXPECT_EQ(encoder->Init(), 1);
        EXPECT_TRUE(G729EncoderHeld());
    }
    EXPECT_FALSE(G729EncoderHeld());
    EXPECT_TRUE(G729DecoderHeld());

    second.Release();
    EXPECT_TRUE(G729DecoderHeld());
    first.Release();
    EXPECT_FALSE(G729DecoderHeld());
    Decoder third;
    EXPECT_EQ(third->Init(1, 16, 8000), 1);
}

}  // namespace
}  // namespace vela
