// SPDX-License-Identifier: Apache-2.0
#include "adpcm/ms_adpcm.h"
#include "engines/ms_adpcm/ms_adpcm_block.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "adpcm_test_util.h"
#include "support/expect_params.h"

namespace {

using vela_test::GuardedBuffer;
using vela_test::PutLe16;
using vela_test::TightInput;

// A mono block; codes are packed two per byte, high nibble first.
std::vector<uint8_t> MonoBlock(int predictor, int delta, int sample1, int sample2, const std::vector<int>& codes) {
    std::vector<uint8_t> b{static_cast<uint8_t>(predictor)};
    PutLe16(b, delta);
    PutLe16(b, sample1);
    PutLe16(b, sample2);
    for (size_t i = 0; i < codes.size(); i += 2) {
        const int low = i + 1 < codes.size() ? codes[i + 1] : 0;
        b.push_back(static_cast<uint8_t>((codes[i] << 4) | low));
    }
    return b;
}

struct Decoder {
    explicit Decoder(int channels, int blockAlign) : d(CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS)) {
        d->Init(channels, 16, 8000);
        if (blockAlign != 0) d->SetParameter("BlockAlign", blockAlign);
    }
    ~Decoder() { d->Release(); }
    CAudioDecoderBase* operator->() { return d; }
    // Decodes one payload into a vector sized exactly for its output.
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& in, int expectSamples) {
        std::vector<int16_t> out(static_cast<size_t>(expectSamples));
        int outBytes = expectSamples * 2;
        EXPECT_EQ(d->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
        EXPECT_EQ(outBytes, expectSamples * 2);
        return out;
    }
    CAudioDecoderBase* d;
};

struct Stream {
    const char* name;
    int channels;
    int blockAlign;
};

// libsndfile encoded these streams; decoding must give the encoder's input
// back within ADPCM accuracy and stay near libsndfile's own decoding (which
// shifts where this decoder divides, so not bit-identical).
TEST(MsAdpcmDecoder, DecodesLibsndfileStreams) {
    const std::array<Stream, 3> streams = {{
        {"mono256", 1, 256},
        {"stereo256", 2, 256},
        {"stereo512", 2, 512},
    }};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        const std::string base = std::string("ms-adpcm/") + s.name;
        const auto adpcm = vela_test::ReadDataFile(base + ".adpcm");
        const auto src = vela_test::LittleEndianSamples(vela_test::ReadDataFile(base + ".src.pcm"));
        const auto ref = vela_test::LittleEndianSamples(vela_test::ReadDataFile(base + ".ref.pcm"));
        ASSERT_FALSE(adpcm.empty());
        ASSERT_EQ(src.size(), ref.size());

        Decoder dec(s.channels, s.blockAlign);
        const auto out = dec.DecodeAll(adpcm, static_cast<int>(ref.size()));
        // As faithful to the source as libsndfile's decoding is (about 16 to
        // 19 dB for this signal), and within about 1% of it sample by sample.
        const double refSnr = vela_test::SnrDb(src, ref.data(), ref.size());
        EXPECT_GE(vela_test::SnrDb(src, out.data(), out.size()), refSnr - 0.5);
        EXPECT_GE(vela_test::SnrDb(ref, out.data(), out.size()), 40.0);
        // Every block header reproduces its two samples per channel exactly.
        const size_t perBlock = out.size() / (adpcm.size() / static_cast<size_t>(s.blockAlign));
        for (size_t b = 0; b < out.size(); b += perBlock) {
            for (int k = 0; k < 2 * s.channels; ++k) ASSERT_EQ(out[b + k], ref[b + k]) << b + k;
        }
    }
}

TEST(MsAdpcmDecoder, NewDecoderNeedsBlockAlign) {
    Decoder dec(1, 0);
    const std::vector<uint8_t> in(256, 0x11);
    std::vector<int16_t> out(1000);
    int outBytes = 2000;
    EXPECT_EQ(dec->Decode(in.data(), 256, out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 2000);

    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"SamplePerBlock", 512}, {"BlockAlign", 0}});
}

TEST(MsAdpcmDecoder, ParametersMatchExactCaseAndTakeAnyValue) {
    Decoder dec(1, 0);
    EXPECT_EQ(dec->SetParameter("blockalign", 256), 0);
    EXPECT_EQ(dec->SetParameter("BLOCKALIGN", 256), 0);
    EXPECT_EQ(dec->SetParameter("samplePerBlock", 7), 0);
    EXPECT_EQ(dec->SetParameter(nullptr, 7), 0);
    EXPECT_EQ(dec->SetParameter("BlockAlign", -5), 1);
    EXPECT_EQ(dec->SetParameter("SamplePerBlock", 123456), 1);

    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);  // replaces this first list
    ASSERT_EQ(dec->SetParameter("BlockAlign", 1024), 1);
    ASSERT_EQ(dec->GetParameters(&info), 1);
    ASSERT_EQ(info.paramCount, 2);
    EXPECT_EQ(info.params[0].value, 123456);
    EXPECT_EQ(info.params[1].value, 1024);
}

struct SizeCase {
    const char* what;
    int channels;
    int blockAlign;
    int inBytes;
    int capacity;
    int expectResult;
    int expectOutBytes;  // the value *outBytes holds afterwards
    int expectWritten;   // bytes of out that changed
};

TEST(MsAdpcmDecoder, OutputSizesAndCapacity) {
    const std::array<SizeCase, 12> cases = {{
        {"mono, three blocks", 1, 256, 768, 3000, 1, 3000, 3000},
        {"mono, trailing bytes ignored", 1, 256, 700, 4000, 1, 2000, 2000},
        {"mono, less than a block", 1, 256, 255, 4000, 1, 0, 0},
        {"mono, empty", 1, 256, 0, 4000, 1, 0, 0},
        {"stereo, one block", 2, 256, 256, 976, 1, 976, 976},
        {"stereo, capacity one byte short", 2, 256, 256, 975, 0, 975, 0},
        {"mono, second block does not fit", 1, 256, 512, 1999, 0, 1999, 1000},
        {"mono, header-only blocks", 1, 7, 21, 12, 1, 12, 12},
        {"stereo, header-only blocks", 2, 14, 28, 16, 1, 16, 16},
        {"mono, odd block length", 1, 8, 16, 16, 1, 16, 16},
        {"negative capacity", 1, 256, 256, INT_MIN, 0, INT_MIN, 0},
        {"stereo 2048-byte block", 2, 2048, 2048, 8144, 1, 8144, 8144},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(static_cast<size_t>(c.inBytes));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
        TightInput in(bytes);
        Decoder dec(c.channels, c.blockAlign);
        GuardedBuffer out(4096 * 2 + 64);
        int outBytes = c.capacity;
        EXPECT_EQ(dec->Decode(in.data, c.inBytes, out.samples(), &outBytes), c.expectResult);
        EXPECT_EQ(outBytes, c.expectOutBytes);
        EXPECT_TRUE(out.UntouchedFrom(static_cast<size_t>(c.expectWritten)));
    }
}

TEST(MsAdpcmDecoder, RefusesBlocksShorterThanTheirHeader) {
    // Each would need header bytes past the block (and past the input).
    struct Case {
        int channels;
        int blockAlign;
    };
    const std::array<Case, 5> cases = {{{1, 1}, {1, 6}, {2, 7}, {2, 13}, {2, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, blockAlign " << c.blockAlign);
        const std::vector<uint8_t> bytes(static_cast<size_t>(c.blockAlign) * 3, 0x42);
        TightInput in(bytes);
        Decoder dec(c.channels, c.blockAlign);
        GuardedBuffer out(256);
        int outBytes = 256;
        EXPECT_EQ(dec->Decode(in.data, static_cast<int>(bytes.size()), out.samples(), &outBytes), 0);
        EXPECT_EQ(outBytes, 256);
        EXPECT_TRUE(out.UntouchedFrom(0));
        EXPECT_EQ(vela::MsAdpcmBlockSamples(c.blockAlign, c.channels), 0);
        EXPECT_EQ(vela::DecodeMsAdpcmBlock(in.data, c.blockAlign, c.channels, out.samples()), 0);
    }
}

TEST(MsAdpcmBlockSamples, RefusesBlocksPast32BitCounts) {
    // A block too long for a 32-bit PCM byte count can never fit.
    EXPECT_EQ(vela::MsAdpcmBlockSamples(0x7FFFFFFF, 1), 0);
    EXPECT_EQ(vela::MsAdpcmBlockSamples(536870917, 1), 1073741822);
}

TEST(MsAdpcmDecoder, StereoHeaderSamplesComeFirstOlderFirst) {
    std::vector<uint8_t> block = {0, 0};
    for (int v : {16, 16, 1001, 2001, 1002, 2002}) PutLe16(block, v);  // deltas, sample1s, sample2s
    block.resize(256, 0x00);
    Decoder dec(2, 256);
    const auto out = dec.DecodeAll(block, 488);
    EXPECT_EQ(out[0], 1002);  // sample2, channel 0
    EXPECT_EQ(out[1], 2002);  // sample2, channel 1
    EXPECT_EQ(out[2], 1001);  // sample1, channel 0
    EXPECT_EQ(out[3], 2001);  // sample1, channel 1
    // Pair 0 repeats sample1 while every code is 0.
    EXPECT_EQ(out[4], 1001);
    EXPECT_EQ(out[5], 2001);
    EXPECT_EQ(out[487], 2001);
}

TEST(MsAdpcmDecoder, PredictorIndexAboveSixActsAsSix) {
    const std::vector<int> codes = {3, 12, 7, 1, 9, 0, 15, 4};
    Decoder dec(1, 11);
    const auto six = dec.DecodeAll(MonoBlock(6, 300, 1200, -800, codes), 10);
    for (int predictor : {7, 100, 255}) {
        SCOPED_TRACE(predictor);
        EXPECT_EQ(dec.DecodeAll(MonoBlock(predictor, 300, 1200, -800, codes), 10), six);
    }
}

struct ExpandCase {
    const char* what;
    int predictor;
    int delta;
    int sample1;
    int sample2;
    std::vector<int> codes;
    std::vector<int16_t> expect;  // the samples after the two header samples
};

TEST(MsAdpcmDecoder, ExpandsCodesAtTheArithmeticEdges) {
    const std::array<ExpandCase, 6> cases = {{
        // Pair 3 (192, 64): -192 + 128 = -64 divides to 0 (a shift would give -1).
        {"prediction of -64/256 truncates to 0", 3, 16, -1, 2, {0, 0}, {0, 0}},
        // Delta 0: the first code adds nothing, the step then restarts at 16.
        {"header delta 0", 0, 0, 500, 0, {7, 1}, {500, 516}},
        // 20000 x 768 / 256 = 60000 wraps to -5536, so the step restarts at 16.
        {"step 20000 then code 8", 2, 20000, 0, 0, {8, 1}, {-32768, 16}},
        // 30000 x 768 / 256 = 90000 wraps to 24464.
        {"step 30000 then code 8", 2, 30000, 0, 0, {8, 1}, {-32768, 24464}},
        {"sum above the range saturates", 1, 4000, 30000, 0, {7, 7}, {32767, 32767}},
        {"sum below the range saturates", 1, 4000, -30000, 0, {8, 8}, {-32768, -32768}},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto block = MonoBlock(c.predictor, c.delta, c.sample1, c.sample2, c.codes);
        Decoder dec(1, static_cast<int>(block.size()));
        const auto out = dec.DecodeAll(block, 2 + static_cast<int>(c.codes.size()));
        EXPECT_EQ(std::vector<int16_t>(out.begin() + 2, out.end()), c.expect);
    }
}

// The decoder takes the clamp off its loops while no sample leaves 16 bits
// and decodes the block again with it when one does: random blocks (most of
// which saturate somewhere, at any position) must give exactly what
// ExpandCode gives code by code, in mono and in stereo.
TEST(MsAdpcmDecoder, BlocksEqualTheCodeByCodeExpansion) {
    constexpr int kBlockAlign = 64;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int channels = 1; channels <= 2; ++channels) {
        SCOPED_TRACE(channels);
        Decoder dec(channels, kBlockAlign);
        int saturated = 0;
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<uint8_t> block(kBlockAlign);
            for (auto& b : block) b = next();
            auto le16 = [&](int at) { return static_cast<int16_t>(block[at] | (block[at + 1] << 8)); };
            vela::MSADPCMChannel s[2]{};
            for (int ch = 0; ch < channels; ++ch) {
                // Small steps on half of the blocks, so that some never saturate.
                if (trial % 2 == 0) {
                    block[static_cast<size_t>(channels + 2 * ch)] = static_cast<uint8_t>(16 + trial % 64);
                    block[static_cast<size_t>(channels + 2 * ch + 1)] = 0;
                }
                const int index = block[static_cast<size_t>(ch)] > 6 ? 6 : block[static_cast<size_t>(ch)];
                s[ch].coef1 = vela::AdaptCoeff1[index];
                s[ch].coef2 = vela::AdaptCoeff2[index];
                s[ch].delta = le16(channels + 2 * ch);
                s[ch].sample1 = le16(3 * channels + 2 * ch);
                s[ch].sample2 = le16(5 * channels + 2 * ch);
            }
            std::vector<int16_t> expect;
            for (int ch = 0; ch < channels; ++ch) expect.push_back(s[ch].sample2);
            for (int ch = 0; ch < channels; ++ch) expect.push_back(s[ch].sample1);
            for (int i = 7 * channels; i < kBlockAlign; ++i) {
                expect.push_back(vela::ExpandCode(block[static_cast<size_t>(i)] >> 4, s[0]));
                expect.push_back(vela::ExpandCode(block[static_cast<size_t>(i)] & 15u, s[channels - 1]));
            }
            for (const int16_t v : expect) saturated += (v == 32767 || v == -32768) ? 1 : 0;
            EXPECT_EQ(dec.DecodeAll(block, static_cast<int>(expect.size())), expect) << trial;
        }
        EXPECT_GT(saturated, 0);  // the second pass was exercised
    }
}

TEST(MsAdpcmDecoder, EachDecodeUsesTheSettingsInForce) {
    const auto block = MonoBlock(1, 64, 100, 50, {1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<uint8_t> two = block;
    two.insert(two.end(), block.begin(), block.end());
    Decoder dec(1, 11);
    const auto once = dec.DecodeAll(block, 10);
    const auto twice = dec.DecodeAll(two, 20);
    EXPECT_EQ(std::vector<int16_t>(twice.begin(), twice.begin() + 10), once);
    EXPECT_EQ(std::vector<int16_t>(twice.begin() + 10, twice.end()), once);  // no state across blocks
    // One 22-byte block now: the same header and first codes, then the
    // second block's bytes read as codes of this one.
    ASSERT_EQ(dec->SetParameter("BlockAlign", 22), 1);
    const auto joined = dec.DecodeAll(two, 2 + 2 * 15);
    EXPECT_EQ(std::vector<int16_t>(joined.begin(), joined.begin() + 10), once);
    EXPECT_NE(std::vector<int16_t>(joined.begin() + 10, joined.begin() + 20),
              std::vector<int16_t>(twice.begin() + 10, twice.end()));
}

}  // namespace
