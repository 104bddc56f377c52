// SPDX-License-Identifier: Apache-2.0
#include "waveform/g711_coders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "waveform/waveform_test_util.h"

namespace {

using vela_test::Bytes;
using vela_test::Samples;

// Pairs one encoder with one decoder from the library's factory. The member initialisers create
// both before the constructor body checks them, and the destructor releases both, so a test that
// an ASSERT ends early still gives them back.
struct Coders {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G711);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G711);
    Coders() {
        EXPECT_NE(enc, nullptr);
        EXPECT_NE(dec, nullptr);
    }
    ~Coders() {
        enc->Release();
        dec->Release();
    }
    // Puts both sides on the same law, 0 for A-law and 1 for mu-law, so that codes from enc are
    // read by dec under the law that made them. Being accepted here does not make a type usable: 2
    // is stored too, and fails later, when coding.
    void SetType(int type) {
        EXPECT_EQ(enc->SetParameter("Type", type), 1);
        EXPECT_EQ(dec->SetParameter("Type", type), 1);
    }
};

// A few samples and their codes, μ-law from the top 14 bits and A-law from
// the top 13, as the decision levels of ITU-T G.711 (Tables 1a and 2a)
// assign them. The libsndfile cross-check covers every code.
TEST(G711, EncodesTheKnownSamples) {
    struct Case {
        int16_t sample;
        uint8_t ulaw;
        uint8_t alaw;
    };
    // Worked for 1000: mu-law takes 1000 >> 2 = 250, plus 33 is 283, in segment 3 with step 1, so
    // 0x31 ^ 0xFF = 0xCE. A-law takes 1000 >> 3 = 125, in segment 2 with step 15, so 0x2F ^ 0xD5 =
    // 0xFA. The sample -1 checks that the shift rounds down, to -1 and not to 0.
    const std::array<Case, 6> cases = {{
        {0, 0xFF, 0xD5},
        {-1, 0x7E, 0x55},
        {32767, 0x80, 0xAA},
        {-32768, 0x00, 0x2A},
        {1000, 0xCE, 0xFA},
        {-1000, 0x4E, 0x7A},
    }};
    std::vector<int16_t> pcm;
    std::vector<uint8_t> ulaw, alaw;
    for (const auto& c : cases) {
        pcm.push_back(c.sample);
        ulaw.push_back(c.ulaw);
        alaw.push_back(c.alaw);
    }
    Coders c;
    // No Type is set before this call, so it also pins the encoder's default law, mu-law.
    EXPECT_EQ(vela_test::Encode(c.enc, Bytes(pcm), pcm.size()).out, ulaw);
    c.SetType(0);
    const auto r = vela_test::Encode(c.enc, Bytes(pcm), pcm.size());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, static_cast<int>(pcm.size()));
    EXPECT_EQ(r.out, alaw);
}

TEST(G711, DecodesTheKnownCodes) {
    // Mu-law has two codes for zero, 0x7F and 0xFF. A-law has none: its smallest levels are 8 and
    // -8.
    const std::vector<uint8_t> ulaw = {0x80, 0x00, 0x7F, 0xFF};
    const std::vector<int16_t> ulawPcm = {32124, -32124, 0, 0};
    const std::vector<uint8_t> alaw = {0xD5, 0x55, 0xAA, 0x2A};
    const std::vector<int16_t> alawPcm = {8, -8, 32256, -32256};
    Coders c;
    // Four codes give four 16-bit samples, hence 8 bytes. This runs on the decoder's default law,
    // before SetType.
    auto r = vela_test::Decode(c.dec, ulaw, 8);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 8);
    EXPECT_EQ(Samples(r.out), ulawPcm);
    c.SetType(0);
    EXPECT_EQ(Samples(vela_test::Decode(c.dec, alaw, 8).out), alawPcm);
}

// Decoding and re-encoding must land on the same code, which holds only if every decoded level
// lies inside the interval the encoder assigns to that code.
TEST(G711, EveryCodeSurvivesDecodeAndEncode) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        Coders c;
        c.SetType(type);
        const auto pcm = vela_test::Decode(c.dec, all, 512);
        const auto back = vela_test::Encode(c.enc, pcm.out, 256);
        ASSERT_EQ(back.out.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            // The one exception: mu-law 0x7F decodes to 0, and the encoder gives 0 its positive
            // code, 0xFF. The sign of that zero is lost in the PCM.
            const uint8_t expected = (type == 1 && i == 0x7F) ? 0xFF : static_cast<uint8_t>(i);
            EXPECT_EQ(back.out[i], expected) << "code " << i;
        }
    }
}

// The encoders' rules as the laws state them, segment by linear search over
// the segment ends of the two laws of ITU-T G.711 (mu-law on the 14-bit
// magnitude plus 33, A-law on the 13-bit magnitude).
constexpr int kULawSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
// The last end, 4095, is the largest magnitude a 16-bit sample can give: 32767 >> 3 is 4095, and
// -32768 >> 3 is -4096, which ALawByRule folds to 4095.
constexpr int kALawSegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// The first index i with value <= ends[i], or 8 when there is none.
int SearchSegment(int value, const int (&ends)[8]) {
    // The ends are inclusive: 125 in the A-law table passes 0x1F and 0x3F, stops at 0x7F and gives
    // 2. The loop tests i < 8 first, so it does not read past the table.
    int i = 0;
    while (i < 8 && value > ends[i]) ++i;
    return i;
}

// Builds a code from sign, segment and a 4-bit step, then inverts it through the mask. The bias of
// 33 lines the segments up with powers of two, so a shift by seg + 1 leaves the step in the low
// four bits. A negative sample differs just in its mask, 0x7F, which leaves the top bit clear.
uint8_t ULawByRule(int s) {
    int m = s >> 2;
    int mask = 0xFF;
    if (m < 0) {
        m = -m;
        mask = 0x7F;
    }
    if (m > 8159) m = 8159;
    m += 33;
    const int seg = SearchSegment(m, kULawSegmentEnds);
    // The clipped magnitude plus the bias is 8159 + 33 = 8192, one past the last end, so full
    // scale arrives here: 0x80 for 32767 and 0x00 for -32768.
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>(((seg << 4) | ((m >> (seg + 1)) & 0x0F)) ^ mask);
}

// Works like ULawByRule but without a bias, and with a mask that flips alternate bits as well as
// setting the sign. For -1000, -1000 >> 3 is -125, folded to 124; segment 2 and step 15 give 0x2F
// ^ 0x55 = 0x7A.
uint8_t ALawByRule(int s) {
    int m = s >> 3;
    int mask = 0xD5;
    if (m < 0) {
        // The extra -1 mirrors the two halves, since the shift rounds down: samples -8 to -1 shift
        // to -1 and become magnitude 0, just as 0 to 7 do.
        m = -m - 1;
        mask = 0x55;
    }
    const int seg = SearchSegment(m, kALawSegmentEnds);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    // Segments 0 and 1 share one step size, so both shift by 1. From segment 2 on the step doubles
    // each time and the shift equals the segment number.
    const int q = (seg < 2 ? m >> 1 : m >> seg) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | q) ^ mask);
}

// Holds the library's per-sample functions to the rules above over the whole 16-bit range first,
// so that they can then serve as the reference for the block encoders.
TEST(G711, EncodersFollowTheSegmentRuleForEverySample) {
    for (int s = -32768; s <= 32767; ++s) {
        ASSERT_EQ(vela::LinearToULaw(s), ULawByRule(s)) << s;
        ASSERT_EQ(vela::LinearToALaw(s), ALawByRule(s)) << s;
    }
    // The block encoders agree with the per-sample ones.
    std::vector<int16_t> every(65536);
    for (int i = 0; i < 65536; ++i) every[i] = static_cast<int16_t>(i - 32768);
    for (int type : {0, 1}) {
        Coders c;
        c.SetType(type);
        const auto r = vela_test::Encode(c.enc, Bytes(every), every.size());
        ASSERT_EQ(r.out.size(), every.size());
        for (int i = 0; i < 65536; ++i) {
            ASSERT_EQ(r.out[i], type ? vela::LinearToULaw(every[i]) : vela::LinearToALaw(every[i])) << every[i];
        }
        // Lengths that end inside a vector step, from an odd start.
        for (size_t n : {1, 7, 9, 15, 17, 31, 33}) {
            const std::vector<int16_t> part(every.begin() + 30001, every.begin() + 30001 + n);
            const auto p = vela_test::Encode(c.enc, Bytes(part), part.size());
            ASSERT_EQ(p.out.size(), n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(p.out[i], type ? vela::LinearToULaw(part[i]) : vela::LinearToALaw(part[i])) << n << " " << i;
            }
        }
    }
}

// The expansion runs in vectors of 16 or 32 codes with a byte-by-byte tail:
// every code at every position of a vector, from odd input and output
// addresses, with lengths that end inside a vector, against the laws'
// per-sample rules.
TEST(G711, ExpandsEveryCodeAtEveryVectorPosition) {
    // codes[i] = (i mod 256) + (i / 256): 32 rounds put each code once at
    // each position modulo 32.
    std::vector<uint8_t> codes(256 * 32 + 8);
    // The cast wraps the sum: i = 511 gives 255 + 1 = 256, stored as 0. The 8 spare codes cover
    // the furthest read, offset 3 plus a length of 8197, which is exactly the vector's size.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i % 256 + i / 256);
    std::vector<unsigned char> out(2 * codes.size() + 8);
    vela::CG711Decoder engine;
    for (int type : {0, 1}) {
        for (size_t offset : {0, 1, 3}) {
            for (size_t n : {size_t{256 * 32 + 5}, size_t{1}, size_t{15}, size_t{17}, size_t{31}, size_t{33},
                             size_t{63}}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " offset " << offset << " n " << n);
                // Refilled for each run, because a longer run before it has overwritten the place
                // where a shorter one expects its guard byte.
                std::fill(out.begin(), out.end(), 0xA5);
                int outBytes = 0;
                unsigned char* pcm = out.data() + 1;
                const int inBytes = static_cast<int>(n);
                const int result = type ? engine.DecodeULaw(codes.data() + offset, inBytes, pcm, &outBytes)
                                        : engine.DecodeALaw(codes.data() + offset, inBytes, pcm, &outBytes);
                ASSERT_EQ(result, 1);
                ASSERT_EQ(outBytes, 2 * inBytes);
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t code = codes[offset + i];
                    int16_t sample;
                    // pcm starts at an odd offset in the buffer, so the sample is copied out
                    // bytewise instead of being read through an int16_t pointer.
                    std::memcpy(&sample, pcm + 2 * i, sizeof sample);
                    ASSERT_EQ(sample, type ? vela::ULawToLinear(code) : vela::ALawToLinear(code))
                        << "code " << int{code} << " at " << i;
                }
                // The bytes just before and just after the 2 * n output bytes must still hold the
                // fill, which catches a vector store that runs over either end.
                EXPECT_EQ(out[0], 0xA5);
                EXPECT_EQ(pcm[2 * n], 0xA5);
            }
        }
    }
}

TEST(G711, OutputScaleUsesTheLow16BitsAndWraps) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    struct Case {
        int scale;
        int effective;
    };
    // effective is the low 16 bits of scale read as a signed number: 65536 becomes 0 and 65537
    // becomes 1.
    const std::array<Case, 7> cases = {{{1, 1}, {0, 0}, {65536, 0}, {-1, -1}, {65537, 1}, {8, 8}, {-3, -3}}};
    for (int type : {0, 1}) {
        for (const auto& sc : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " scale " << sc.scale);
            Coders c;
            c.SetType(type);
            EXPECT_EQ(c.dec->SetParameter("OutputScale", sc.scale), 1);
            const auto pcm = Samples(vela_test::Decode(c.dec, all, 512).out);
            ASSERT_EQ(pcm.size(), 256u);
            for (int i = 0; i < 256; ++i) {
                const int v = type ? vela::ULawToLinear(static_cast<uint8_t>(i))
                                   : vela::ALawToLinear(static_cast<uint8_t>(i));
                // The product wraps and does not saturate: A-law 0xAA is 32256, times 8 is 258048,
                // whose low 16 bits are 61440, or -4096 as a sample.
                EXPECT_EQ(pcm[i], static_cast<int16_t>(static_cast<uint16_t>(v * sc.effective))) << i;
            }
        }
    }
}

// An unknown type is stored and reported by GetParameters, but coding returns 0 and leaves the
// caller's byte count, 77, as it was.
TEST(G711, UnknownTypeFailsWithoutOutput) {
    Coders c;
    c.SetType(2);
    const std::vector<int16_t> pcm = {100, -100};
    auto r = vela_test::Encode(c.enc, Bytes(pcm), 2, 77);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.outBytes, 77);
    r = vela_test::Decode(c.dec, {0x12, 0x34}, 4, 77);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.outBytes, 77);

    AudioCodecInfo info;
    EXPECT_EQ(c.enc->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Type", 2}});
    EXPECT_EQ(c.dec->SetParameter("OutputScale", -7), 1);
    EXPECT_EQ(c.dec->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Type", 2}, {"OutputScale", -7}});
}

TEST(G711, NamesAreExactAndSizesFollowTheInput) {
    Coders c;
    for (const char* name : {"type", "Type ", "TYPE", "outputscale", ""}) {
        EXPECT_EQ(c.enc->SetParameter(name, 0), 0) << name;
        EXPECT_EQ(c.dec->SetParameter(name, 0), 0) << name;
    }
    // OutputScale belongs to the decoder; the encoder refuses the name.
    EXPECT_EQ(c.enc->SetParameter("OutputScale", 3), 0);
    EXPECT_EQ(c.enc->SetParameter(nullptr, 0), 0);
    AudioCodecInfo info;
    ASSERT_EQ(c.enc->GetParameters(&info), 1);
    // Type still has its default, so none of the refused calls above changed it.
    vela_test::ExpectParams(info, {{"Type", 1}});

    // Empty input is a success with no output: the count of 55 is overwritten with 0, unlike the
    // failure case, which keeps it.
    auto r = vela_test::Encode(c.enc, {}, 0, 55);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 0);
    r = vela_test::Decode(c.dec, {}, 0, 55);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 0);
    // An odd trailing byte is not half a sample: it is left alone.
    std::vector<uint8_t> sampleAndAHalf = Bytes({1000});
    sampleAndAHalf.push_back(0x99);
    r = vela_test::Encode(c.enc, sampleAndAHalf, 1);
    EXPECT_EQ(r.outBytes, 1);
    EXPECT_EQ(r.out, std::vector<uint8_t>{0xCE});
    EXPECT_EQ(c.dec->Init(2, 16, 16000), 1);
    EXPECT_EQ(c.dec->channels, 2);
}

TEST(G711, DecodersBuiltInParallelShareOneSteadyTable) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    std::vector<int16_t> expected(256);
    for (int i = 0; i < 256; ++i) expected[i] = vela::ALawToLinear(static_cast<uint8_t>(i));
    std::vector<std::thread> threads;
    // Each thread adds to its own element, and the vector is not resized while they run, so the
    // counts need no lock. They are read after every join.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // A new decoder is built in every round, so constructions in one thread overlap
                // with decoding in others. A table rewritten during construction could show up as
                // wrong samples.
                vela::CG711Decoder engine;
                int16_t out[256];
                int outBytes = 0;
                engine.DecodeALaw(all.data(), 256, out, &outBytes);
                for (int i = 0; i < 256; ++i) failures[t] += out[i] != expected[i];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
