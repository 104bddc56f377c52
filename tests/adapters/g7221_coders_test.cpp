// SPDX-License-Identifier: Apache-2.0
// The G.722.1 coders around the engine: parameters, frame arithmetic,
// capacity rules and results. Bit-exactness is the conformance test's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "VelaAudioCodec.h"
#include "support/expect_params.h"
#include "support/pcm_order.h"

namespace {

// Drives the G.722.1 encoder and decoder through their base-class interface and checks return
// codes, byte counts and stored parameters rather than audio quality. Each test creates its own
// coders, sets parameters, calls Init, then Encode or Decode, and ends with Release, so no codec
// state passes between tests. The byte count argument works both ways: on entry it holds the room
// in the output buffer, on return the bytes written. Several tests split a stream over two calls
// and compare it with a single call, which shows whether a frame that found no room changed the
// codec's state.
constexpr uint8_t kGuard = 0xA5;

// Returns 2 * samples bytes of a 440 Hz sine that starts at phase zero, so equal arguments give
// equal input. The peak of 8000 stays well inside the int16_t range.
std::vector<uint8_t> Tone(int samples, int rate) {
    std::vector<uint8_t> pcm(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const auto s = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));
        std::memcpy(&pcm[2 * i], &s, 2);  // host order, as the coders take PCM
    }
    return pcm;
}

// The results of SetParameter are dropped here, so a refused value only shows when the caller's
// Init returns 0. The caller must still call Init before encoding and Release at the end.
CAudioEncoderBase* NewEncoder(int bitrate, int bandwidth) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G7221);
    if (enc == nullptr) return nullptr;
    enc->SetParameter("bitrate", bitrate);
    enc->SetParameter("bandwidth", bandwidth);
    return enc;
}

TEST(G7221Encoder, ParametersAreCheckedAndAppliedInInit) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G7221);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->Init(), 0);  // nothing set yet
    EXPECT_EQ(enc->SetParameter("bitrate", 48000), 0);
    EXPECT_EQ(enc->SetParameter("bandwidth", 8000), 0);
    EXPECT_EQ(enc->SetParameter("frames", 1), 0);
    EXPECT_EQ(enc->SetParameter(nullptr, 16000), 0);
    EXPECT_EQ(enc->SetParameter("BITRATE", 16000), 1);
    EXPECT_EQ(enc->Init(), 0);  // bandwidth still unset
    EXPECT_EQ(enc->SetParameter("BandWidth", 14000), 1);
    // A refused value must not disturb the stored one: the bitrate reported below is still the
    // 16000 set earlier.
    EXPECT_EQ(enc->SetParameter("bitrate", 48000), 0);

    AudioCodecInfo info;
    ASSERT_EQ(enc->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"bitrate", 16000}, {"bandwidth", 14000}});
    EXPECT_EQ(enc->Init(), 1);
    enc->Release();
}

TEST(G7221Encoder, EncodeBeforeInitFails) {
    CAudioEncoderBase* enc = NewEncoder(24000, 7000);
    ASSERT_NE(enc, nullptr);
    const std::vector<uint8_t> pcm = Tone(320, 16000);
    uint8_t out[60];
    // Room for exactly one 24000 bit/s frame, matching the one frame of input, so the missing Init
    // is the only reason to refuse.
    int outBytes = sizeof out;
    EXPECT_EQ(enc->Encode(pcm.data(), 640, out, &outBytes), 0);
    EXPECT_EQ(outBytes, static_cast<int>(sizeof out));  // refused: left as the caller set it
    enc->Release();
}

// Sizes of one frame: PCM bytes going in and coded bytes coming out.
struct FrameCase {
    const char* what;
    int bitrate;
    int bandwidth;
    int pcmBytes;
    int codedBytes;
};

TEST(G7221Encoder, FrameSizesOfEveryMode) {
    // A frame lasts 20 ms, so 24000 bit/s gives 480 bits, or 60 bytes. The bandwidth changes only
    // the PCM side: 320 samples at 16 kHz are 640 bytes, 640 samples at 32 kHz are 1280.
    const std::array<FrameCase, 6> cases = {{
        {"7 kHz 16k", 16000, 7000, 640, 40},
        {"7 kHz 24k", 24000, 7000, 640, 60},
        {"7 kHz 32k", 32000, 7000, 640, 80},
        {"14 kHz 16k", 16000, 14000, 1280, 40},
        {"14 kHz 24k", 24000, 14000, 1280, 60},
        {"14 kHz 32k", 32000, 14000, 1280, 80},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioEncoderBase* enc = NewEncoder(c.bitrate, c.bandwidth);
        ASSERT_EQ(enc->Init(), 1);
        // Tone counts samples of two bytes each, so passing the byte size of one frame as the
        // sample count yields two frames.
        const std::vector<uint8_t> pcm = Tone(c.pcmBytes, c.pcmBytes == 640 ? 16000 : 32000);  // two frames
        // The 8 extra bytes keep the guard value unless the encoder writes past the room it was
        // told about.
        std::vector<uint8_t> out(2 * c.codedBytes + 8, kGuard);
        int outBytes = 2 * c.codedBytes;
        EXPECT_EQ(enc->Encode(pcm.data(), 2 * c.pcmBytes, out.data(), &outBytes), 1);
        EXPECT_EQ(outBytes, 2 * c.codedBytes);
        for (size_t i = 2 * c.codedBytes; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard);
        enc->Release();
    }
}

TEST(G7221Encoder, PartialFramesAndFullOutputEndTheLoop) {
    const std::vector<uint8_t> pcm = Tone(960, 16000);  // three frames
    CAudioEncoderBase* whole = NewEncoder(24000, 7000);
    ASSERT_EQ(whole->Init(), 1);
    std::vector<uint8_t> reference(180);
    int refBytes = 180;
    ASSERT_EQ(whole->Encode(pcm.data(), 1920, reference.data(), &refBytes), 1);
    ASSERT_EQ(refBytes, 180);

    CAudioEncoderBase* enc = NewEncoder(24000, 7000);
    ASSERT_EQ(enc->Init(), 1);
    std::vector<uint8_t> out(200, kGuard);
    int outBytes = 60;  // room for one frame of two
    EXPECT_EQ(enc->Encode(pcm.data(), 1280, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 60);
    EXPECT_EQ(out[60], kGuard);
    // The frame without room was not taken in, so passing the rest again
    // continues the stream seamlessly.
    outBytes = 140;
    EXPECT_EQ(enc->Encode(pcm.data() + 640, 1300, out.data() + 60, &outBytes), 0);  // 20 bytes too many
    EXPECT_EQ(outBytes, 120);
    // 60 bytes from the first call and 120 from the second must equal the 180 made in one call. A
    // frame lost, repeated or encoded from changed state would differ.
    EXPECT_EQ(std::memcmp(out.data(), reference.data(), 180), 0);
    whole->Release();
    enc->Release();
}

TEST(G7221Decoder, DefaultsAndInit) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G7221);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->codecType, AUDIO_CODEC_G7221);
    EXPECT_EQ(dec->channels, 1);
    EXPECT_EQ(dec->sampleRate, 8000);
    EXPECT_EQ(dec->bitsPerSample, 16);
    std::vector<uint8_t> in(120, 0x5A);
    std::vector<uint8_t> out(1280);
    int outBytes = 1234;
    EXPECT_EQ(dec->Decode(in.data(), 120, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 1234);  // untouched before a successful Init
    EXPECT_EQ(dec->Init(1, 16, 8000), 0);
    EXPECT_EQ(dec->sampleRate, 8000);
    // A refused Init still stores the format it was given, as the channel count shows, but it does
    // not make Decode usable.
    EXPECT_EQ(dec->Init(2, 16, 16000), 0);
    EXPECT_EQ(dec->channels, 2);
    EXPECT_EQ(dec->Decode(in.data(), 120, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 1234);

    ASSERT_EQ(dec->Init(1, 16, 16000), 1);
    outBytes = 1280;
    EXPECT_EQ(dec->Decode(in.data(), 120, out.data(), &outBytes), 1);  // two 60-byte frames
    EXPECT_EQ(outBytes, 1280);

    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);
    // Unlike the encoder, the decoder starts with a working mode, so Init succeeds without any
    // SetParameter call.
    vela_test::ExpectParams(info, {{"bitrate", 24000}, {"bandwidth", 7000}});
    dec->Release();
}

TEST(G7221Decoder, ParametersReinitialise) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G7221);
    ASSERT_EQ(dec->Init(1, 16, 16000), 1);
    // The decoder refuses 16000 here, although the encoder accepts that bitrate.
    EXPECT_EQ(dec->SetParameter("bitrate", 16000), 0);
    EXPECT_EQ(dec->SetParameter("bitrate", 48000), 0);
    EXPECT_EQ(dec->SetParameter("bandwidth", 7001), 0);
    EXPECT_EQ(dec->SetParameter("other", 1), 0);
    EXPECT_EQ(dec->SetParameter("BANDWIDTH", 14000), 1);
    EXPECT_EQ(dec->SetParameter("Bitrate", 32000), 1);

    std::vector<uint8_t> in(80);
    // A fixed seed keeps the payload the same on each run. The bytes are not real coded speech;
    // only the result and sizes are checked.
    std::mt19937 rng(7);
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(1300, kGuard);
    int outBytes = 1300;
    EXPECT_EQ(dec->Decode(in.data(), 80, out.data(), &outBytes), 1);
    // 32000 bit/s makes the 80 bytes one frame, and the 14000 bandwidth makes its PCM 1280 bytes.
    EXPECT_EQ(outBytes, 1280);
    EXPECT_EQ(out[1280], kGuard);

    // A parameter while the format is wrong is stored and reported, the
    // frame layout stays that of the last good Init.
    EXPECT_EQ(dec->Init(1, 16, 32000), 0);
    EXPECT_EQ(dec->SetParameter("bandwidth", 7000), 1);
    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);
    EXPECT_EQ(info.params[1].value, 7000);
    outBytes = 1300;
    EXPECT_EQ(dec->Decode(in.data(), 80, out.data(), &outBytes), 1);
    // With the newly stored bandwidth of 7000 the frame would give 640 bytes, so 1280 shows the
    // old layout is still in use.
    EXPECT_EQ(outBytes, 1280);
    dec->Release();
}

// A restart clears the state: the same payload after re-Init gives the same
// PCM, and every sample has its two low bits clear.
TEST(G7221Decoder, RestartAndLowBits) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G7221);
    ASSERT_EQ(dec->Init(1, 16, 16000), 1);
    CAudioEncoderBase* enc = NewEncoder(24000, 7000);
    ASSERT_EQ(enc->Init(), 1);
    const std::vector<uint8_t> pcm = Tone(3200, 16000);
    std::vector<uint8_t> coded(600);
    int codedBytes = 600;
    ASSERT_EQ(enc->Encode(pcm.data(), 6400, coded.data(), &codedBytes), 1);

    std::vector<uint8_t> first(6400);
    std::vector<uint8_t> second(6400);
    int outBytes = 6400;
    ASSERT_EQ(dec->Decode(coded.data(), 600, first.data(), &outBytes), 1);
    // The value is already 24000; setting it again must still clear the state left by the ten
    // frames just decoded.
    ASSERT_EQ(dec->SetParameter("bitrate", 24000), 1);  // restarts
    outBytes = 6400;
    ASSERT_EQ(dec->Decode(coded.data(), 600, second.data(), &outBytes), 1);
    EXPECT_EQ(first, second);
    int nonZero = 0;
    for (const int16_t sample : vela_test::Samples(first)) {
        EXPECT_EQ(sample & 3, 0);
        nonZero += sample != 0;
    }
    // Silence would also pass the low-bit check, so well over a quarter of the 3200 samples must
    // be non-zero.
    EXPECT_GT(nonZero, 1000);
    enc->Release();
    dec->Release();
}

TEST(G7221Decoder, CapacityAndPartialFrames) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G7221);
    ASSERT_EQ(dec->Init(1, 16, 16000), 1);
    std::vector<uint8_t> in(150);
    std::mt19937 rng(3);
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(2000, kGuard);
    // After one 640-byte frame 360 bytes remain, too few for the second, so the call returns 0 but
    // reports the frame it wrote.
    int outBytes = 1000;  // room for one frame of two
    EXPECT_EQ(dec->Decode(in.data(), 120, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 640);
    EXPECT_EQ(out[640], kGuard);
    outBytes = 2000;
    EXPECT_EQ(dec->Decode(in.data(), 150, out.data(), &outBytes), 0);  // 30 bytes left over
    EXPECT_EQ(outBytes, 1280);
    // A frame without room is not decoded: passing the rest again gives
    // what one call with room for everything gives.
    CAudioDecoderBase* whole = CreateAudioDecoder(AUDIO_CODEC_G7221);
    ASSERT_EQ(whole->Init(1, 16, 16000), 1);
    std::vector<uint8_t> reference(1920);
    outBytes = 1920;
    ASSERT_EQ(whole->Decode(in.data(), 120, reference.data(), &outBytes), 1);
    // Clears the history of the frames decoded above, so this decoder starts level with the fresh
    // one that made the reference.
    ASSERT_EQ(dec->Init(1, 16, 16000), 1);
    outBytes = 700;
    EXPECT_EQ(dec->Decode(in.data(), 120, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 640);
    // An exact fit is enough for the remaining frame, and with no input left over the call returns
    // 1.
    outBytes = 640;
    EXPECT_EQ(dec->Decode(in.data() + 60, 60, out.data() + 640, &outBytes), 1);
    EXPECT_EQ(std::memcmp(out.data(), reference.data(), 1280), 0);
    whole->Release();
    dec->Release();
}

}  // namespace
