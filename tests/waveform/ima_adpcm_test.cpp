// SPDX-License-Identifier: Apache-2.0
#include "waveform/ima_adpcm_coders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "waveform/waveform_test_util.h"

namespace {

using vela_test::Bytes;
using vela_test::Samples;

struct Encoder {
    CAudioEncoderBase* p = CreateAudioEncoder(AUDIO_CODEC_IMA_ADPCM);
    explicit Encoder(int channel = 1) {
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->SetParameter("channel", channel), 1);
        EXPECT_EQ(p->Init(), 1);
    }
    ~Encoder() { p->Release(); }
};

struct Decoder {
    CAudioDecoderBase* p;
    Decoder(AudioCodecEnum codec, int channels) : p(CreateAudioDecoder(codec)) {
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->Init(channels, 16, 8000), 1);
    }
    ~Decoder() { p->Release(); }
};

// Worked by hand from the step-size and index tables of the IMA's
// "Recommended Practices for Enhancing Digital Audio Compatibility" (1992).
TEST(ImaAdpcmEncoder, MonoBlocksWorkedFromTheImaTables) {
    struct Case {
        std::vector<int16_t> pcm;
        std::vector<uint8_t> block;
    };
    const std::array<Case, 3> cases = {{
        {{0, 100, 100}, {0x00, 0x00, 0x00, 0x00, 0x77}},
        {{1000, 1100, 1200, 1300, 1400}, {0xE8, 0x03, 0x00, 0x00, 0x77, 0x77}},
        {{-2, 5}, {0xFE, 0xFF, 0x00, 0x00}},  // one code: not counted, and not written either
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcm.size());
        Encoder enc;
        const auto r = vela_test::Encode(enc.p, Bytes(c.pcm), 8);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.outBytes, static_cast<int>(c.block.size()));
        EXPECT_EQ(r.out, c.block);
    }
    // A buffer of 505 samples is a 256-byte block; nothing carries over.
    const std::vector<int16_t> pcm = vela_test::SpeechLike(505);
    Encoder enc;
    const auto a = vela_test::Encode(enc.p, Bytes(pcm), 256);
    EXPECT_EQ(a.outBytes, 256);
    EXPECT_EQ(vela_test::Encode(enc.p, Bytes(pcm), 256).out, a.out);
    // No whole sample, no block.
    EXPECT_EQ(vela_test::Encode(enc.p, {0x12}, 0, 9).outBytes, 0);
}

struct DecodeCase {
    const char* what;
    AudioCodecEnum codec;
    int channels;
    std::vector<uint8_t> payload;
    std::vector<int16_t> pcm;
};

// Worked by hand from the same tables in the product form; the libsndfile
// cross-check compares whole WAV blocks.
TEST(ImaAdpcmDecoder, DecodesPayloadsWorkedFromTheImaTables) {
    const std::array<DecodeCase, 4> cases = {{
        {"headerless mono", AUDIO_CODEC_IMA_ADPCM_NOHEADER, 1, {0x10, 0x32, 0x00, 0x00}, {0, 2, 6, 12, 12, 12, 12, 12}},
        {"mono block",
         AUDIO_CODEC_IMA_ADPCM,
         1,
         {0x00, 0x00, 0x00, 0x00, 0x17, 0x77, 0x00, 0x00},
         {13, 19, 45, 103, 111, 118, 124, 130}},
        {"headerless stereo",
         AUDIO_CODEC_IMA_ADPCM_NOHEADER,
         2,
         {0x10, 0x32, 0x00, 0x00, 0x77, 0x00, 0x00, 0x00},
         {0, 13, 2, 43, 6, 47, 12, 50, 12, 53, 12, 56, 12, 58, 12, 60}},
        {"header only", AUDIO_CODEC_IMA_ADPCM, 2, {0x10, 0x00, 0x05, 0x00, 0x20, 0x00, 0x07, 0x00}, {}},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder dec(c.codec, c.channels);
        const auto r = vela_test::Decode(dec.p, c.payload, 4 * c.payload.size(), 12345);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.outBytes, static_cast<int>(2 * c.pcm.size()));
        EXPECT_EQ(Samples(r.out), c.pcm);
    }
}

TEST(ImaAdpcmDecoder, ShortPayloadsAndOutOfRangeHeaders) {
    // Shorter than the header: nothing decoded, nothing read past the input.
    for (int channels : {1, 2}) {
        Decoder dec(AUDIO_CODEC_IMA_ADPCM, channels);
        const auto r = vela_test::Decode(dec.p, {0x01, 0x02, 0x03}, 16, 9);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.outBytes, 0);
    }
    // A step index past 88 reads as 88.
    Decoder dec(AUDIO_CODEC_IMA_ADPCM, 1);
    const std::vector<uint8_t> data = {0x3C, 0x91, 0x7E, 0x05};
    std::vector<uint8_t> at88 = {0x00, 0x10, 88, 0x00};
    std::vector<uint8_t> at200 = {0x00, 0x10, 200, 0x00};
    at88.insert(at88.end(), data.begin(), data.end());
    at200.insert(at200.end(), data.begin(), data.end());
    const auto ref = vela_test::Decode(dec.p, at88, 16);
    EXPECT_EQ(ref.outBytes, 16);
    EXPECT_EQ(vela_test::Decode(dec.p, at200, 16).out, ref.out);

    // A stereo group cut short gives the instants whose two bytes are there.
    Decoder stereo(AUDIO_CODEC_IMA_ADPCM_NOHEADER, 2);
    const std::vector<uint8_t> full = {0x10, 0x32, 0x54, 0x76, 0x77, 0x66, 0x55, 0x44};
    const auto whole = Samples(vela_test::Decode(stereo.p, full, 32).out);
    for (size_t cut = 1; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto got = Samples(vela_test::Decode(stereo.p, part, 4 * cut).out);
        const size_t instants = cut > 4 ? cut - 4 : 0;
        ASSERT_EQ(got.size(), 4 * instants);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
    }
}

TEST(ImaAdpcmEncoder, StereoCapacityAndEmptyInput) {
    Encoder enc(2);
    const std::vector<int16_t> pcm = vela_test::SpeechLike(16);
    {
        // The headers are written, the chunk that does not fit is not.
        std::vector<uint8_t> out(15 + 8, vela_test::kGuardFill);
        int outBytes = 15;
        EXPECT_EQ(enc.p->Encode(pcm.data(), 32, out.data(), &outBytes), 0);
        EXPECT_EQ(outBytes, 15);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(8, 0));
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), std::vector<uint8_t>(15, vela_test::kGuardFill));
    }
    auto r = vela_test::Encode(enc.p, {}, 8, 8);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 8);
    // Too small even for the headers: nothing is written.
    r = vela_test::Encode(enc.p, {}, 0, 7);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.outBytes, 7);

    // The first block after Init has zero headers.
    ASSERT_EQ(enc.p->Init(), 1);
    r = vela_test::Encode(enc.p, Bytes(pcm), 16, 16);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 16);
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.begin() + 8), std::vector<uint8_t>(8, 0));

    // A chunk cut short by the input is coded from the samples there are.
    ASSERT_EQ(enc.p->Init(), 1);
    const std::vector<int16_t> longer = vela_test::SpeechLike(21);
    r = vela_test::Encode(enc.p, Bytes(longer), 24, 24);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 24);
}

TEST(ImaAdpcmEncoder, ChannelParameter) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_IMA_ADPCM);
    ASSERT_NE(enc, nullptr);
    AudioCodecInfo info;
    ASSERT_EQ(enc->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"channel", 1}});
    EXPECT_EQ(enc->SetParameter("CHANNEL", 2), 1);
    EXPECT_EQ(enc->SetParameter("channel", 3), 0);
    EXPECT_EQ(enc->SetParameter("channels", 1), 0);
    EXPECT_EQ(enc->SetParameter(nullptr, 1), 0);
    ASSERT_EQ(enc->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"channel", 2}});
    enc->Release();

    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_IMA_ADPCM);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->SetParameter("channel", 2), 0);
    EXPECT_EQ(dec->GetParameters(&info), 0);
    dec->Release();
}

// Each block of a stereo stream decodes right from its own headers: the
// encoder carries every channel's state on and writes it into the headers.
TEST(ImaAdpcmStereo, EveryBlockOfAStreamDecodesOnItsOwn) {
    const size_t frames = 8000 * 3;
    const std::vector<int16_t> left = vela_test::SpeechLike(frames, 0);
    const std::vector<int16_t> right = vela_test::SpeechLike(frames, 1, 4000);
    std::vector<int16_t> pcm(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        pcm[2 * i] = left[i];
        pcm[2 * i + 1] = right[i];
    }
    Encoder enc(2);
    Decoder dec(AUDIO_CODEC_IMA_ADPCM, 2);
    const size_t perBlock = 1008;  // 63 chunks of 16 samples, 504 frames
    int blocks = 0;
    int speechBlocks = 0;
    double worst = 1e9;
    for (size_t at = 0; at + perBlock <= pcm.size(); at += perBlock) {
        const std::vector<int16_t> chunk(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                         pcm.begin() + static_cast<std::ptrdiff_t>(at + perBlock));
        const auto coded = vela_test::Encode(enc.p, Bytes(chunk), 8 + perBlock / 2, 8 + perBlock / 2);
        ASSERT_EQ(coded.result, 1);
        ASSERT_EQ(coded.outBytes, static_cast<int>(8 + perBlock / 2));
        const auto back = Samples(vela_test::Decode(dec.p, coded.out, 4 * coded.out.size()).out);
        ASSERT_EQ(back.size(), perBlock);
        ++blocks;
        // In the signal's pauses (room noise far below -40 dBFS) an SNR
        // says nothing of the block's headers.
        if (vela_test::LevelDbfs(chunk.data(), chunk.size()) < -40.0) continue;
        const double snr = vela_test::SnrDb(chunk.data(), back.data(), back.size());
        EXPECT_GT(snr, 18.0) << "block " << blocks - 1;
        worst = snr < worst ? snr : worst;
        ++speechBlocks;
    }
    EXPECT_GT(blocks, 40);
    EXPECT_GT(speechBlocks, 25);
    RecordProperty("worst_block_snr_db", std::to_string(worst));
}

// The stereo blocks of a stream equal the codes of EncodeADPCMC taken one
// sample at a time, each channel passing on its last code: on speech, on
// full-scale square waves that drive the predictor into its clamp and the
// quantizer to 7, on silence, and across blocks with a cut-short chunk
// and a refused one (whose chunk still moves the state on).
TEST(ImaAdpcmStereo, BlocksEqualTheCodeByCodeSteps) {
    const size_t frames = 3000;
    std::vector<int16_t> pcm(2 * frames);
    const std::vector<int16_t> speech = vela_test::SpeechLike(frames, 2);
    for (size_t i = 0; i < frames; ++i) {
        const bool loud = (i / 400) % 3 == 1;
        const bool quiet = (i / 400) % 3 == 2;
        pcm[2 * i] = loud ? static_cast<int16_t>((i / 5) % 2 != 0 ? 32767 : -32768) : speech[i];
        pcm[2 * i + 1] = quiet ? 0 : static_cast<int16_t>(loud ? -speech[i] / 2 : speech[(i * 7) % frames]);
    }
    vela::ADPCMState state[2] = {{0, 0}, {0, 0}};
    int last[2] = {0, 0};
    Encoder enc(2);
    const size_t lengths[] = {1008, 16, 0, 37, 2000, 501, 64, 1400};
    size_t at = 0;
    for (const size_t n : lengths) {
        ASSERT_LE(at + n, pcm.size());
        const size_t chunks = (n + 15) / 16;
        const bool refused = n == 64;  // room for 3 of its 4 chunks
        std::vector<uint8_t> expected(8 + 8 * chunks, 0);
        for (int ch = 0; ch < 2; ++ch) {
            vela::ADPCMState start = state[ch];
            vela::DecodeADPCMC(last[ch], &start);
            expected[4 * ch] = static_cast<uint8_t>(start.predictor & 0xFF);
            expected[4 * ch + 1] = static_cast<uint8_t>((start.predictor >> 8) & 0xFF);
            expected[4 * ch + 2] = static_cast<uint8_t>(start.stepIndex);
        }
        for (size_t k = 0; k < 16 * chunks; ++k) {
            const int ch = static_cast<int>(k % 2);
            const int sample = k < n ? pcm[at + k] : 0;
            last[ch] = vela::EncodeADPCMC(sample, last[ch], &state[ch]);
            const size_t instant = (k % 16) / 2;
            expected[8 + 8 * (k / 16) + 4 * static_cast<size_t>(ch) + instant / 2] |=
                static_cast<uint8_t>(last[ch] << (4 * (instant % 2)));
        }
        const std::vector<int16_t> block(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                         pcm.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (refused) {
            std::vector<uint8_t> out(expected.size() - 8);
            int outBytes = static_cast<int>(out.size());
            EXPECT_EQ(enc.p->Encode(block.data(), static_cast<int>(2 * n), out.data(), &outBytes), 0);
            expected.resize(out.size());
            EXPECT_EQ(out, expected) << "block at " << at;
        } else {
            const auto coded = vela_test::Encode(enc.p, Bytes(block), expected.size(), static_cast<int>(expected.size()));
            EXPECT_EQ(coded.result, 1) << "block at " << at;
            EXPECT_EQ(coded.out, expected) << "block at " << at;
        }
        at += n;
    }
}

TEST(ImaAdpcmMono, RoundTripThroughTheDecoder) {
    const std::vector<int16_t> pcm = vela_test::SpeechLike(8000);
    Encoder enc;
    Decoder dec(AUDIO_CODEC_IMA_ADPCM, 1);
    const size_t perBlock = 505;
    for (size_t at = 0; at + perBlock <= pcm.size(); at += perBlock) {
        const std::vector<int16_t> chunk(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                         pcm.begin() + static_cast<std::ptrdiff_t>(at + perBlock));
        const auto coded = vela_test::Encode(enc.p, Bytes(chunk), 256);
        const auto back = Samples(vela_test::Decode(dec.p, coded.out, 1024).out);
        ASSERT_EQ(back.size(), perBlock - 1);
        // The header's sample is not output: decoded sample i is input i + 1.
        // Pauses (room noise far below -40 dBFS) give no meaningful SNR.
        if (vela_test::LevelDbfs(chunk.data(), chunk.size()) < -40.0) continue;
        EXPECT_GT(vela_test::SnrDb(chunk.data() + 1, back.data(), back.size()), 10.0) << at;
    }
}

TEST(ImaAdpcmStep, ProductFormAndItsRefusals) {
    vela::ADPCMState s{0, 0};
    EXPECT_EQ(vela::DecodeADPCMC(1, &s), 2);  // the shift form would give 1
    EXPECT_EQ(vela::DecodeADPCMC(12, &s), 2 - 7);  // 9 * 7 / 8 rounds down
    EXPECT_EQ(s.stepIndex, 2);
    // EncodeADPCMC applies the previous code first, then quantizes.
    vela::ADPCMState e{0, 0};
    EXPECT_EQ(vela::EncodeADPCMC(100, 0, &e), 7);
    EXPECT_EQ(vela::EncodeADPCMC(-100, 7, &e), 15);
    EXPECT_EQ(e.predictor, 13);
    EXPECT_EQ(vela::EncodeADPCMC(-18, 15, &e), 8);  // predictor -17: a difference too small to quantize

    testing::internal::CaptureStderr();
    vela::ADPCMState keep{5, 77};
    EXPECT_EQ(vela::DecodeADPCMC(16, &keep), 0);
    EXPECT_EQ(vela::DecodeADPCMC(-1, &keep), 0);
    EXPECT_EQ(vela::DecodeADPCMC(3, nullptr), 0);
    // A library prints nothing: the refusals are told by the result alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(keep.stepIndex, 5);
    EXPECT_EQ(keep.predictor, 77);
}

}  // namespace
