// SPDX-License-Identifier: Apache-2.0
// The GSM 06.10 coders against libgsm called directly on the same input.
#include "adapters/gsm0610_coders.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/guarded_output.h"
#include "support/speech_signal.h"

namespace vela {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = 25;  // half a second
constexpr std::size_t kGuard = 32;

// Owns one libgsm state. The state holds the codec's history between frames, so tests use one
// Direct for encoding and another for decoding, and feed them the frames in order.
struct Direct {
    gsm state = gsm_create();
    ~Direct() { gsm_destroy(state); }
};

// Cuts out one frame of 320 bytes; frame 2, for example, starts at sample 320. The caller must
// keep (frame + 1) * 160 samples within pcm, as nothing is checked here.
Bytes FramePcm(const std::vector<int16_t>& pcm, int frame) {
    Bytes bytes(kGsmFramePcmBytes);
    std::memcpy(bytes.data(), pcm.data() + frame * kGsmFrameSamples, bytes.size());
    return bytes;
}

// What *outBytes holds before each call; a refused call leaves it so.
constexpr int kUnset = -7;

// Runs one call into an output buffer of `room` bytes framed by guard
// bytes, and checks nothing outside the first *outBytes bytes changed.
template <class Coder, class Call>
Bytes Guarded(int room, int* outBytes, Call call) {
    *outBytes = kUnset;
    // A refused call leaves -7, which counts as nothing written: the whole buffer must then be
    // unchanged, and the returned vector is empty. That is why tests look for empty() on refusal.
    return vela_test::CallGuarded(static_cast<std::size_t>(room), kGuard, outBytes, call);
}

Bytes Encode(CAudioEncoderGSM0610& encoder, const Bytes& pcm, int* result) {
    int outBytes = 0;
    Bytes out = Guarded<CAudioEncoderGSM0610>(kGsmFrameBytes, &outBytes, [&](uint8_t* dst, int* n) {
        *result = encoder.Encode(pcm.data(), static_cast<int>(pcm.size()), dst, n);
    });
    // Covers both outcomes, so a test that looks at result alone still has the byte count checked:
    // 33 after success, the untouched -7 after a refusal.
    EXPECT_EQ(outBytes, *result == 1 ? kGsmFrameBytes : kUnset);
    return out;
}

Bytes Decode(CAudioDecoderGSM0610& decoder, const Bytes& frame, int* result) {
    int outBytes = 0;
    Bytes out = Guarded<CAudioDecoderGSM0610>(kGsmFramePcmBytes, &outBytes, [&](uint8_t* dst, int* n) {
        *result = decoder.Decode(frame.data(), static_cast<int>(frame.size()), dst, n);
    });
    EXPECT_EQ(outBytes, *result == 1 ? kGsmFramePcmBytes : kUnset);
    return out;
}

TEST(Gsm0610CodersTest, FramesMatchLibgsmAndTheRoundTripKeepsTheSpeech) {
    const auto speech = vela_test::SpeechLike(kFrames * kGsmFrameSamples);
    CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(encoder.Init(), 1);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    Direct directEncoder;
    Direct directDecoder;

    std::vector<int16_t> decoded;
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        Bytes pcm = FramePcm(speech, f);
        int result = 0;
        const Bytes frame = Encode(encoder, pcm, &result);
        ASSERT_EQ(result, 1);
        // The top four bits of a frame's first byte hold the signature that the decoder checks
        // before it accepts the frame.
        EXPECT_EQ(frame[0] >> 4, kGsmSignature);
        gsm_frame expectedFrame;
        gsm_encode(directEncoder.state, reinterpret_cast<gsm_signal*>(pcm.data()), expectedFrame);
        EXPECT_EQ(frame, Bytes(expectedFrame, expectedFrame + kGsmFrameBytes));

        const Bytes out = Decode(decoder, frame, &result);
        ASSERT_EQ(result, 1);
        gsm_signal expectedPcm[kGsmFrameSamples];
        // libgsm decodes its own frame, not the adapter's, so the two chains stay independent.
        // gsm_decode returns 0 on success.
        ASSERT_EQ(gsm_decode(directDecoder.state, expectedFrame, expectedPcm), 0);
        EXPECT_EQ(std::memcmp(out.data(), expectedPcm, sizeof expectedPcm), 0);
        const auto* samples = reinterpret_cast<const int16_t*>(out.data());
        // Collected across frames because the SNR is taken over one long run, from sample 640
        // (four frames in) to 4000, with no lag between input and output.
        decoded.insert(decoded.end(), samples, samples + kGsmFrameSamples);
    }
    // GSM 06.10 keeps the waveform of voiced speech roughly; past the first
    // frames (the codec settling) it stays well above noise.
    EXPECT_GT(vela_test::SnrDb(speech, decoded, 4 * kGsmFrameSamples, speech.size()), 8.0);
}

// An output buffer at an odd address gets libgsm's samples as well.
TEST(Gsm0610CodersTest, UnalignedOutputGetsTheEngineSamples) {
    const auto speech = vela_test::SpeechLike(3 * kGsmFrameSamples);
    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    Direct directEncoder;
    Direct directDecoder;
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        Bytes pcm = FramePcm(speech, f);
        gsm_frame frame;
        gsm_encode(directEncoder.state, reinterpret_cast<gsm_signal*>(pcm.data()), frame);
        Bytes out(1 + kGsmFramePcmBytes);
        // The decoder doesn't take this as the room available: 0 here, like -7 in the helpers,
        // still gives a full frame. The caller has to provide the 320 bytes regardless.
        int outBytes = 0;
        ASSERT_EQ(decoder.Decode(frame, kGsmFrameBytes, out.data() + 1, &outBytes), 1);
        EXPECT_EQ(outBytes, kGsmFramePcmBytes);
        gsm_signal expected[kGsmFrameSamples];
        ASSERT_EQ(gsm_decode(directDecoder.state, frame, expected), 0);
        EXPECT_EQ(std::memcmp(out.data() + 1, expected, sizeof expected), 0);
    }
}

TEST(Gsm0610CodersTest, OnlyTheFirstFrameOfALongerInputIsCoded) {
    const auto speech = vela_test::SpeechLike(2 * kGsmFrameSamples);
    Bytes twoFrames(speech.size() * 2);
    std::memcpy(twoFrames.data(), speech.data(), twoFrames.size());
    CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    CAudioEncoderGSM0610 reference(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(encoder.Init(), 1);
    ASSERT_EQ(reference.Init(), 1);
    int result = 0;
    // The second frame of PCM must leave no trace: the reference encoder gets the first 320 bytes
    // alone and has to give the same 33 bytes. A second coded frame would also run into the guard
    // bytes.
    const Bytes frame = Encode(encoder, twoFrames, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frame, Encode(reference, FramePcm(speech, 0), &result));

    Bytes twoCoded = frame;
    twoCoded.insert(twoCoded.end(), frame.begin(), frame.end());
    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    CAudioDecoderGSM0610 single(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    ASSERT_EQ(single.Init(1, 16, 8000), 1);
    EXPECT_EQ(Decode(decoder, twoCoded, &result), Decode(single, frame, &result));
    EXPECT_EQ(result, 1);
}

TEST(Gsm0610CodersTest, FrameWithoutTheSignatureIsAFailureAndLeavesTheStateAlone) {
    const auto speech = vela_test::SpeechLike(3 * kGsmFrameSamples);
    CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(encoder.Init(), 1);
    std::vector<Bytes> frames;
    int result = 0;
    for (int f = 0; f < 3; ++f) frames.push_back(Encode(encoder, FramePcm(speech, f), &result));

    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    // The control decoder gets the good frames but none of the damaged ones. If a refused frame
    // changed the history in decoder, the frames compared after the loop would differ.
    CAudioDecoderGSM0610 clean(AUDIO_CODEC_GSM0610);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    ASSERT_EQ(clean.Init(1, 16, 8000), 1);
    // A good frame goes first so that both decoders have history that a bad frame could disturb.
    EXPECT_EQ(Decode(decoder, frames[0], &result), Decode(clean, frames[0], &result));
    for (uint8_t signature : {0x0, 0x1, 0xC, 0xE, 0xF}) {
        SCOPED_TRACE(static_cast<int>(signature));
        Bytes bad = frames[1];
        // Replaces the top four bits and keeps the low four, so the frame is wrong in its
        // signature alone. Signature 0xC on a first byte ending in 7 gives 0xC7.
        bad[0] = static_cast<uint8_t>((signature << 4) | (bad[0] & 0x0F));
        EXPECT_TRUE(Decode(decoder, bad, &result).empty());
        EXPECT_EQ(result, 0);
    }
    for (int f = 1; f < 3; ++f) EXPECT_EQ(Decode(decoder, frames[f], &result), Decode(clean, frames[f], &result));
}

TEST(Gsm0610CodersTest, ShortInputIsRefused) {
    const auto speech = vela_test::SpeechLike(kGsmFrameSamples);
    const Bytes pcm = FramePcm(speech, 0);
    CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    int result = 1;
    ASSERT_EQ(encoder.Init(), 1);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    const Bytes frame = Encode(encoder, pcm, &result);
    // Exact-size copies: AddressSanitizer reports any read past the input.
    for (std::size_t n : {0u, 1u, 2u, 160u, 319u}) {
        SCOPED_TRACE(n);
        // The longest input tried, 319 bytes, is one short of a frame: a partial frame is refused,
        // not filled up with silence.
        EXPECT_TRUE(Encode(encoder, Bytes(pcm.begin(), pcm.begin() + static_cast<long>(n)), &result).empty());
        EXPECT_EQ(result, 0);
    }
    for (std::size_t n : {0u, 1u, 32u}) {
        SCOPED_TRACE(n);
        // With 1 or 32 bytes the signature is still there and valid, so the refusal has to come
        // from the length.
        EXPECT_TRUE(Decode(decoder, Bytes(frame.begin(), frame.begin() + static_cast<long>(n)), &result).empty());
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(encoder.SetParameter("bitrate", 13000), 0);
    EXPECT_EQ(decoder.SetParameter("bitrate", 13000), 0);
}

TEST(Gsm0610CodersTest, InitStartsFromAFreshState) {
    const auto speech = vela_test::SpeechLike(4 * kGsmFrameSamples);
    CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    std::vector<Bytes> firstFrames;
    std::vector<Bytes> firstPcm;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The second run calls Init on coders that are already set up. Unlike the G.729 coders,
        // these accept that, and they must drop the first run's history: otherwise frame 0 would
        // be coded as if it followed frame 3.
        ASSERT_EQ(encoder.Init(), 1);
        ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
        for (int f = 0; f < 4; ++f) {
            int result = 0;
            const Bytes frame = Encode(encoder, FramePcm(speech, f), &result);
            const Bytes pcm = Decode(decoder, frame, &result);
            // The first run records frames and PCM, and the second is compared with them by frame
            // number.
            if (run == 0) {
                firstFrames.push_back(frame);
                firstPcm.push_back(pcm);
            } else {
                EXPECT_EQ(frame, firstFrames[static_cast<std::size_t>(f)]);
                EXPECT_EQ(pcm, firstPcm[static_cast<std::size_t>(f)]);
            }
        }
    }
}

}  // namespace
}  // namespace vela
