// SPDX-License-Identifier: Apache-2.0
#include "adpcm/etrovision_adpcm.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "adpcm/ms_adpcm.h"
#include "adpcm_test_util.h"

namespace {

using vela_test::GuardedBuffer;
using vela_test::PutLe16;
using vela_test::TightInput;

struct ChannelHeader {
    int predictor;
    int delta;
    int sample1;
    int sample2;
};

// A 256-byte stereo block: codes0 and codes1 fill the high and low nibbles
// from the first code byte on; the rest of the codes are 0.
std::vector<uint8_t> StereoBlock(ChannelHeader h0, ChannelHeader h1, const std::vector<int>& codes0,
                                 const std::vector<int>& codes1) {
    std::vector<uint8_t> b{static_cast<uint8_t>(h0.predictor), static_cast<uint8_t>(h1.predictor)};
    for (int v : {h0.delta, h1.delta, h0.sample1, h1.sample1, h0.sample2, h1.sample2}) PutLe16(b, v);
    for (size_t i = 0; i < 242; ++i) {
        const int hi = i < codes0.size() ? codes0[i] : 0;
        const int lo = i < codes1.size() ? codes1[i] : 0;
        b.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    return b;
}

struct EtroDecoder {
    EtroDecoder() : d(CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS_ETROVISION)) { d->Init(2, 16, 8000); }
    ~EtroDecoder() { d->Release(); }
    CAudioDecoderBase* operator->() { return d; }
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& in) {
        const int blocks = static_cast<int>(in.size()) / 256;
        std::vector<int16_t> out(static_cast<size_t>(blocks) * 488);
        int outBytes = blocks * 976;
        EXPECT_EQ(d->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
        EXPECT_EQ(outBytes, blocks * 976);
        return out;
    }
    CAudioDecoderBase* d;
};

// Channel 0's decoded samples after its two header samples.
std::vector<int16_t> Channel0Codes(const std::vector<int16_t>& out, size_t count) {
    std::vector<int16_t> v;
    for (size_t i = 0; i < count; ++i) v.push_back(out[4 + 2 * i]);
    return v;
}

// libsndfile's Microsoft ADPCM reader shifts the prediction and keeps an
// unbounded step, exactly this format's arithmetic: it is an independent
// decoder that must agree sample for sample.
TEST(EtroVisionDecoder, MatchesLibsndfileOnStereo256Blocks) {
    const auto adpcm = vela_test::ReadDataFile("ms-adpcm/stereo256.adpcm");
    const auto ref = vela_test::LittleEndianSamples(vela_test::ReadDataFile("ms-adpcm/stereo256.ref.pcm"));
    ASSERT_EQ(adpcm.size(), 20u * 256);
    ASSERT_EQ(ref.size(), 20u * 488);
    EtroDecoder dec;
    EXPECT_EQ(dec.DecodeAll(adpcm), ref);
}

TEST(EtroVisionDecoder, GeneralBlockFormMatchesLibsndfileForOtherShapes) {
    struct Shape {
        const char* name;
        int channels;
        int blockBytes;
        int samplesPerChannel;
    };
    const std::array<Shape, 2> shapes = {{{"mono256", 1, 256, 500}, {"stereo512", 2, 512, 500}}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        const auto adpcm = vela_test::ReadDataFile(std::string("ms-adpcm/") + s.name + ".adpcm");
        const auto ref = vela_test::LittleEndianSamples(
            vela_test::ReadDataFile(std::string("ms-adpcm/") + s.name + ".ref.pcm"));
        ASSERT_EQ(vela::EtroVisionBlockBytes(s.channels, s.samplesPerChannel), s.blockBytes);
        const size_t perBlock = static_cast<size_t>(s.channels * s.samplesPerChannel);
        std::vector<short> out(ref.size());
        for (size_t b = 0; b * s.blockBytes < adpcm.size(); ++b) {
            ASSERT_EQ(vela::DecodeEtroVisionBlock(s.channels, adpcm.data() + b * s.blockBytes,
                                                  out.data() + b * perBlock, s.samplesPerChannel),
                      static_cast<int>(2 * perBlock));
        }
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()), ref);
    }
}

// With three channels the codes rotate over the channels one nibble at a
// time, so each channel must decode as a mono block of its own codes.
TEST(EtroVisionDecoder, GeneralFormRotatesChannelsCodeByCode) {
    constexpr int kChannels = 3;
    constexpr int kSamples = 41;  // 39 codes per channel, 117 in all: the last byte is half used
    const int bytes = vela::EtroVisionBlockBytes(kChannels, kSamples);
    ASSERT_EQ(bytes, 21 + 59);
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 97 + 13);
    block[0] = 1;
    block[1] = 5;
    block[2] = 9;  // no pair of its own
    for (int k = 0; k < kChannels; ++k) {
        block[3 + 2 * k] = static_cast<uint8_t>(20 + 40 * k);  // small steps
        block[4 + 2 * k] = 0;
    }
    std::vector<short> out(kChannels * kSamples);
    ASSERT_EQ(vela::DecodeEtroVisionBlock(kChannels, block.data(), out.data(), kSamples), 2 * kChannels * kSamples);

    for (int k = 0; k < kChannels; ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> mono = {block[static_cast<size_t>(k)]};
        for (int field = 0; field < 3; ++field) {  // delta, sample1, sample2
            mono.push_back(block[3 + 6 * field + 2 * k]);
            mono.push_back(block[4 + 6 * field + 2 * k]);
        }
        for (int n = 0; n < kSamples - 2; n += 2) {
            uint8_t byte = 0;
            for (int half = 0; half < 2 && n + half < kSamples - 2; ++half) {
                const int nibble = k + (n + half) * kChannels;
                const uint8_t code = (nibble & 1) ? (block[21 + nibble / 2] & 15) : (block[21 + nibble / 2] >> 4);
                byte = static_cast<uint8_t>(byte | (half == 0 ? code << 4 : code));
            }
            mono.push_back(byte);
        }
        std::vector<short> alone(kSamples + 1);
        ASSERT_EQ(vela::DecodeEtroVisionBlock(1, mono.data(), alone.data(), kSamples), 2 * kSamples);
        for (int n = 0; n < kSamples; ++n) ASSERT_EQ(out[static_cast<size_t>(n * kChannels + k)], alone[n]) << n;
    }
}

// On ordinary audio the two Microsoft ADPCM arithmetics differ only by the
// rounding of the prediction, so the outputs stay close.
TEST(EtroVisionDecoder, StaysCloseToMsAdpcmDecoderOnOrdinaryAudio) {
    const auto adpcm = vela_test::ReadDataFile("ms-adpcm/stereo256.adpcm");
    EtroDecoder etro;
    const auto a = etro.DecodeAll(adpcm);

    CAudioDecoderBase* ms = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS);
    ms->Init(2, 16, 8000);
    ms->SetParameter("BlockAlign", 256);
    std::vector<int16_t> b(a.size());
    int outBytes = static_cast<int>(b.size() * 2);
    ASSERT_EQ(ms->Decode(adpcm.data(), static_cast<int>(adpcm.size()), b.data(), &outBytes), 1);
    ms->Release();

    int maxDiff = 0;
    for (size_t i = 0; i < a.size(); ++i) maxDiff = std::max(maxDiff, std::abs(a[i] - b[i]));
    EXPECT_GT(maxDiff, 0);  // the arithmetics do differ
    EXPECT_LE(maxDiff, 128);
    EXPECT_GE(vela_test::SnrDb(b, a.data(), a.size()), 45.0);
}

struct SizeCase {
    const char* what;
    int inBytes;
    int capacity;
    int expectResult;
    int expectOutBytes;
    int expectWritten;
};

TEST(EtroVisionDecoder, OutputSizesAndCapacity) {
    const std::array<SizeCase, 8> cases = {{
        {"one block", 256, 976, 1, 976, 976},
        {"trailing 188 bytes ignored", 700, 1952, 1, 1952, 1952},
        {"less than a block", 255, 0, 1, 0, 0},
        {"empty", 0, -1, 1, 0, 0},
        {"capacity one byte short", 256, 975, 0, 975, 0},
        {"room for one of two blocks", 512, 1951, 0, 1951, 0},
        {"larger capacity", 512, 5000, 1, 1952, 1952},
        {"negative capacity", 256, INT_MIN, 0, INT_MIN, 0},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(static_cast<size_t>(c.inBytes));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 53 + 7);
        TightInput in(bytes);
        EtroDecoder dec;
        GuardedBuffer out(2048);
        int outBytes = c.capacity;
        EXPECT_EQ(dec->Decode(in.data, c.inBytes, out.samples(), &outBytes), c.expectResult);
        EXPECT_EQ(outBytes, c.expectOutBytes);
        EXPECT_TRUE(out.UntouchedFrom(static_cast<size_t>(c.expectWritten)));
    }
}

TEST(EtroVisionDecoder, TakesNoParametersAndItsBlockEngineRefusesBadBlocks) {
    const std::vector<uint8_t> in(256, 0x42);
    std::vector<int16_t> out(488);
    EtroDecoder dec;
    EXPECT_EQ(dec->SetParameter("BlockAlign", 256), 0);
    AudioCodecInfo info;
    EXPECT_EQ(dec->GetParameters(&info), 0);
    EXPECT_EQ(vela::DecodeEtroVisionBlock(0, in.data(), out.data(), 244), 0);
    EXPECT_EQ(vela::DecodeEtroVisionBlock(2, in.data(), out.data(), 1), 0);
    EXPECT_EQ(vela::DecodeEtroVisionBlock(2, nullptr, out.data(), 244), 0);
    EXPECT_EQ(vela::EtroVisionBlockBytes(INT_MAX, INT_MAX), 0);
}

TEST(EtroVisionDecoder, HeaderSamplesComeFirstAndInitChangesNothing) {
    const auto block = StereoBlock({1, 40, 1001, 1002}, {4, 90, -2001, -2002}, {3, 9, 15}, {1, 14, 6});
    EtroDecoder dec;
    const auto stereo = dec.DecodeAll(block);
    EXPECT_EQ(stereo[0], 1002);
    EXPECT_EQ(stereo[1], -2002);
    EXPECT_EQ(stereo[2], 1001);
    EXPECT_EQ(stereo[3], -2001);
    ASSERT_EQ(dec->Init(1, 8, 44100), 1);
    EXPECT_EQ(dec.DecodeAll(block), stereo);
}

struct ArithmeticCase {
    const char* what;
    ChannelHeader header;
    std::vector<int> codes;
    std::vector<int16_t> expect;  // channel 0 after its header samples
};

TEST(EtroVisionDecoder, OwnArithmeticAtTheEdges) {
    const std::array<ArithmeticCase, 7> cases = {{
        // Pair 0 is (256, 0): the prediction repeats sample1.
        {"predictor 7 uses pair 0", {7, 16, 1000, -3000}, {0, 0}, {1000, 1000}},
        {"predictor 255 uses pair 0", {255, 16, 1000, -3000}, {0, 0}, {1000, 1000}},
        {"predictor 6 keeps its pair", {6, 16, 1000, -3000}, {0}, {4250}},
        // Pair 3 (192, 64): -192 + 128 = -64, shifted right by 8 gives -1.
        {"prediction of -64/256 rounds down", {3, 16, -1, 2}, {0}, {-1}},
        // 20000 x 768 / 256 = 60000 stays; code 1 then adds it to 0.
        {"step 20000 then code 8", {2, 20000, 0, 0}, {8, 1}, {-32768, 32767}},
        // From 16, code 8 triples the step: 48, 144, 432.
        {"steps after runs of code 8", {2, 16, 0, 0}, {8, 8, 8, 1}, {-128, -384, -1152, 432}},
        {"header delta is sign-extended", {2, -5, 0, 0}, {1, 1}, {-5, 16}},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EtroDecoder dec;
        const auto out = dec.DecodeAll(StereoBlock(c.header, {0, 16, 0, 0}, c.codes, {}));
        EXPECT_EQ(Channel0Codes(out, c.codes.size()), c.expect);
    }
}

// A long run of code 8 multiplies the step by 3 until the 32-bit product
// wraps; the step goes on from the wrapped value. With pair (0, 0) the
// prediction is 0, so after a run of code 0 (each step x 230/256) a code 1
// shows the step itself once it is back below 32768.
TEST(EtroVisionDecoder, StepProductWrapsModulo2To32) {
    constexpr int kRun = 17;
    constexpr int kCalm = 60;
    std::vector<int> codes(kRun, 8);
    codes.insert(codes.end(), kCalm, 0);
    codes.push_back(1);

    // The same walk in 64 bits, reducing each product modulo 2^32.
    int64_t step = 16;
    auto next = [&](int factor) {
        const int64_t product = (step * factor) & 0xFFFFFFFF;
        const int64_t wrapped = product >= 0x80000000LL ? product - 0x100000000LL : product;
        step = std::max<int64_t>(16, wrapped >> 8);
    };
    bool wrapped = false;
    for (int i = 0; i < kRun; ++i) {
        if (step * 768 > INT32_MAX) wrapped = true;
        next(768);
    }
    for (int i = 0; i < kCalm; ++i) next(230);
    ASSERT_TRUE(wrapped);
    ASSERT_LT(step, 32768);

    EtroDecoder dec;
    const auto out = dec.DecodeAll(StereoBlock({2, 16, 0, 0}, {0, 16, 0, 0}, codes, {}));
    EXPECT_EQ(Channel0Codes(out, codes.size()).back(), step);
}

}  // namespace
