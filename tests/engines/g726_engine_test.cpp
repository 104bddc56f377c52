// SPDX-License-Identifier: Apache-2.0
#include "engines/g726/g726_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "support/snr.h"

namespace {

using vela::CG726Decoder;
using vela::CG726Encoder;
using vela::G726State;

// A file that cannot be opened reads as an empty vector, so the tests assert the sizes before they
// compare anything.
std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream f(std::string(VELA_TEST_DATA_DIR) + "/g726/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Joins little-endian byte pairs whatever the host order: 0x34, 0x12 becomes 0x1234. An odd last
// byte is dropped.
std::vector<int16_t> ReadPcm(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadFile(name);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return pcm;
}

// The packing written out from its bit diagram: a group of 8, 24 or 40 bits
// read as one integer in the chosen byte order, code k at bits k*n (little-
// endian) or just below bit G - k*n (big-endian).
std::vector<uint8_t> Pack(const std::vector<int>& codes, int bits, bool bigEndian) {
    // The smallest number of codes that fills whole bytes: four of 2 bits or two of 4 bits make
    // one byte, eight of 3 or 5 bits make three or five bytes.
    const int perGroup = bits == 2 ? 4 : (bits == 4 ? 2 : 8);
    const int groupBytes = perGroup * bits / 8;
    std::vector<uint8_t> out;
    for (size_t g = 0; g < codes.size(); g += perGroup) {
        uint64_t v = 0;
        for (int k = 0; k < perGroup; ++k) {
            const uint64_t c = g + k < codes.size() ? static_cast<uint64_t>(codes[g + k]) : 0;
            // For the 2-bit codes 1, 2, 3, 0 the little-endian sum is 1 + 8 + 48 = 0x39 and the
            // big-endian one 64 + 32 + 12 = 0x6C. Codes missing from the last group count as zero.
            v |= c << (bigEndian ? perGroup * bits - (k + 1) * bits : k * bits);
        }
        for (int i = 0; i < groupBytes; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (bigEndian ? 8 * (groupBytes - 1 - i) : 8 * i)));
        }
    }
    return out;
}

// Samples a fresh decoder gives for a code sequence, one code at a time.
std::vector<int16_t> DecodeCodes(const std::vector<int>& codes, int bits) {
    G726State s;
    vela::ResetState(s);
    std::vector<int16_t> out;
    // The cast keeps the low 16 bits of a sample, which matters at 5 bits, where DecodeSample can
    // return more than 32767.
    for (int c : codes) out.push_back(static_cast<int16_t>(vela::g726::DecodeSample(c, bits, s)));
    return out;
}

std::vector<int16_t> Decode(CG726Decoder& dec, const std::vector<uint8_t>& in) {
    // Exactly sized input, so a read past it trips the sanitizer.
    std::vector<uint8_t> exact(in);
    // Eight samples a byte is the worst case, a single byte of a 3- or 5-bit group that still
    // decodes as eight codes. The eight extra samples are a guard.
    std::vector<int16_t> out(in.size() * 8 + 8, int16_t{0x5A5A});
    int outBytes = -1;
    EXPECT_EQ(dec.Decode(exact.data(), static_cast<int>(exact.size()), out.data(), &outBytes), 1);
    EXPECT_GE(outBytes, 0);
    // Everything past the reported length must still hold the fill value, so a decoder that writes
    // more than it reports is caught.
    for (size_t i = static_cast<size_t>(outBytes / 2); i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A5A) << i;
    out.resize(static_cast<size_t>(outBytes / 2));
    return out;
}

std::vector<uint8_t> Encode(CG726Encoder& enc, const std::vector<int16_t>& in) {
    std::vector<int16_t> exact(in);
    // A code takes at most 5 bits, so a byte per sample plus eight covers the output even after
    // the last group is completed: one sample at 40 kbit/s gives 5 bytes out of 9.
    std::vector<uint8_t> out(in.size() + 8, 0xA5);
    int outBytes = -1;
    EXPECT_EQ(enc.Encode(exact.data(), static_cast<int>(exact.size() * 2), out.data(), &outBytes), 1);
    EXPECT_GE(outBytes, 0);
    for (size_t i = static_cast<size_t>(outBytes); i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << i;
    out.resize(static_cast<size_t>(outBytes));
    return out;
}

// The same codes packed in both orders. The rate is in kbit/s, and at 8000 samples a second a rate
// divided by 8 is the number of bits per code.
struct PackingExample {
    int bitRate;
    std::vector<int> codes;
    std::vector<uint8_t> little;
    std::vector<uint8_t> big;
};

const std::vector<PackingExample>& PackingExamples() {
    static const std::vector<PackingExample> examples = {
        {16, {1, 2, 3, 0}, {0x39}, {0x6C}},
        {24, {1, 2, 3, 4, 5, 6, 7, 0}, {0xD1, 0x58, 0x1F}, {0x29, 0xCB, 0xB8}},
        {32, {1, 2}, {0x21}, {0x12}},
        {40, {1, 2, 3, 4, 5, 6, 7, 8}, {0x41, 0x0C, 0x52, 0xCC, 0x41}, {0x08, 0x86, 0x42, 0x98, 0xE8}},
    };
    return examples;
}

// Worked by hand from the two packings: the first code in the least
// significant bits (RFC 3551, section 4.5.4) and in the most significant
// bits (ITU-T I.366.2 Annex E, as AAL2 carries G.726).
TEST(G726Packing, TestPackerReproducesTheWorkedExamples) {
    for (const auto& ex : PackingExamples()) {
        SCOPED_TRACE(ex.bitRate);
        EXPECT_EQ(Pack(ex.codes, ex.bitRate / 8, false), ex.little);
        EXPECT_EQ(Pack(ex.codes, ex.bitRate / 8, true), ex.big);
    }
}

TEST(G726Packing, DecoderUnpacksTheExamplesInCodeOrder) {
    for (const auto& ex : PackingExamples()) {
        SCOPED_TRACE(ex.bitRate);
        const std::vector<int16_t> expected = DecodeCodes(ex.codes, ex.bitRate / 8);
        for (int be = 0; be < 2; ++be) {
            CG726Decoder dec;
            dec.Init(ex.bitRate, be);
            EXPECT_EQ(Decode(dec, be ? ex.big : ex.little), expected) << "bigEndian " << be;
        }
    }
}

TEST(G726Packing, EncoderPacksItsCodesInBothOrders) {
    const std::vector<int16_t> speech = ReadPcm("speech.raw");
    // 1600 is a multiple of 8, so every rate ends on a whole group and no padding enters the
    // comparison.
    ASSERT_EQ(speech.size(), 1600u);
    for (int rate : {16, 24, 32, 40}) {
        SCOPED_TRACE(rate);
        G726State s;
        vela::ResetState(s);
        std::vector<int> codes;
        for (int16_t x : speech) codes.push_back(vela::g726::EncodeSample(x, rate / 8, s));
        for (int be = 0; be < 2; ++be) {
            CG726Encoder enc;
            enc.Init(rate, be);
            EXPECT_EQ(Encode(enc, speech), Pack(codes, rate / 8, be != 0)) << "bigEndian " << be;
        }
    }
}

// Codes and output of an independent ITU-T G.726 conformant coder for the
// same signal (tests/data/g726/README.md).
TEST(G726Engine, MatchesAConformantCoderAtEveryRate) {
    const std::vector<int16_t> speech = ReadPcm("speech.raw");
    ASSERT_EQ(speech.size(), 1600u);
    for (int rate : {16, 24, 32, 40}) {
        SCOPED_TRACE(rate);
        const std::vector<uint8_t> refCodes = ReadFile("codes_" + std::to_string(rate) + ".bin");
        const std::vector<int16_t> refPcm = ReadPcm("decoded_" + std::to_string(rate) + ".raw");
        ASSERT_EQ(refCodes.size(), speech.size());
        ASSERT_EQ(refPcm.size(), speech.size());
        G726State enc;
        G726State dec;
        vela::ResetState(enc);
        vela::ResetState(dec);
        for (size_t i = 0; i < speech.size(); ++i) {
            // Encoder and decoder keep separate states and advance together. The first mismatch
            // ends the test, since the states would have parted and later differences would say
            // nothing new.
            ASSERT_EQ(vela::g726::EncodeSample(speech[i], rate / 8, enc), refCodes[i]) << "sample " << i;
            ASSERT_EQ(vela::g726::DecodeSample(refCodes[i], rate / 8, dec), refPcm[i]) << "sample " << i;
        }
    }
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
    return vela_test::SnrDb(ref.data(), got.data(), ref.size());
}

TEST(G726Engine, RoundTripAtEveryRateAndOrder) {
    // A glide-pitched voiced signal over 2 seconds, loud and quiet parts.
    std::vector<int16_t> signal(16000);
    double ph = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = i / 8000.0;
        // The phase is summed step by step so that the pitch can glide between 40 and 180 Hz
        // without jumps in the waveform.
        ph += 2 * M_PI * (110 + 70 * std::sin(2 * M_PI * 0.7 * t)) / 8000;
        const double env = 0.1 + 0.9 * std::fabs(std::sin(2 * M_PI * 1.5 * t));
        // The three sines add up to at most 1.8, so the peak stays within 9000 and the cast cannot
        // overflow.
        signal[i] = static_cast<int16_t>(env * 5000 * (std::sin(ph) + 0.5 * std::sin(3 * ph) + 0.3 * std::sin(7 * ph)));
    }
    const std::array<std::pair<int, double>, 4> minSnr = {{{16, 5.0}, {24, 12.0}, {32, 18.0}, {40, 24.0}}};
    for (const auto& [rate, snr] : minSnr) {
        for (int be = 0; be < 2; ++be) {
            SCOPED_TRACE(testing::Message() << rate << " kbit/s, bigEndian " << be);
            CG726Encoder enc;
            enc.Init(rate, be);
            CG726Decoder dec;
            dec.Init(rate, be);
            const std::vector<int16_t> back = Decode(dec, Encode(enc, signal));
            ASSERT_EQ(back.size(), signal.size());
            EXPECT_GT(SnrDb(signal, back), snr);
        }
    }
}

TEST(G726Engine, SilenceAndFirstCodes) {
    const std::vector<int16_t> silence(16, 0);
    for (int be = 0; be < 2; ++be) {
        CG726Encoder enc;
        enc.Init(32, be);
        EXPECT_EQ(Encode(enc, silence), std::vector<uint8_t>(8, 0xFF));
        enc.Init(24, be);
        EXPECT_EQ(Encode(enc, silence), std::vector<uint8_t>(6, 0xFF));
    }
    G726State s;
    vela::ResetState(s);
    // At 2 bits silence codes as 0 instead of all ones, and a fresh decoder turns that code into
    // 12, not into zero.
    EXPECT_EQ(vela::g726::EncodeSample(0, 2, s), 0);

    vela::ResetState(s);
    EXPECT_EQ(vela::g726::DecodeSample(0, 2, s), 12);
}

TEST(G726Engine, FourBitDecoderSaturatesAndOthersDoNot) {
    // Code 7 throughout at 32 kbit/s: FFmpeg's G.726 decoder (libavcodec
    // g726) gives the same first eleven values for these bytes; then it
    // wraps where this decoder saturates.
    CG726Decoder dec;
    dec.Init(32, 1);
    // Each byte 0x77 holds code 7 twice, so the eight bytes give sixteen samples, and both
    // packings read the same.
    const std::vector<int16_t> out = Decode(dec, std::vector<uint8_t>(8, 0x77));
    const std::vector<int16_t> expected = {88, 104, 128, 192, 260, 416, 640, 1128,
                                           2244, 5008, 14620, 32767, 32767, 32767, 32767, 32767};
    EXPECT_EQ(out, expected);
    for (const auto& [code, first] : std::array<std::pair<int, int>, 3>{{{8, -88}, {0, 0}, {15, 0}}}) {
        G726State s;
        vela::ResetState(s);
        EXPECT_EQ(vela::g726::DecodeSample(code, 4, s), first) << code;
    }

    // At 40 kbit/s the largest code drives sr past the 14-bit range; the
    // output keeps the low 16 bits of sr * 4.
    G726State s;
    vela::ResetState(s);
    std::vector<int32_t> linear;
    for (int i = 0; i < 16; ++i) linear.push_back(vela::g726::DecodeSample(15, 5, s));
    // Makes sure the run really leaves the 16-bit range; otherwise the cast below would change
    // nothing and the wrap would go untested.
    ASSERT_GT(linear.back(), 32767);
    dec.Init(40, 0);
    const std::vector<int16_t> wrapped = Decode(dec, Pack(std::vector<int>(16, 15), 5, false));
    for (size_t i = 0; i < linear.size(); ++i) EXPECT_EQ(wrapped[i], static_cast<int16_t>(linear[i])) << i;
}

TEST(G726Engine, OutShiftUsesItsLowFiveBits) {
    const std::vector<uint8_t> payload = {0x17, 0x7E, 0x31, 0xC8};
    CG726Decoder full;
    full.Init(32, 0);
    const std::vector<int16_t> ref = Decode(full, payload);
    // Only the low five bits count, so 32 leaves the samples unchanged and 34 shifts by 2. The
    // expected value applies the same mask, because shifting an int by 32 is undefined.
    for (int shift : {2, 32, 34}) {
        SCOPED_TRACE(shift);
        CG726Decoder dec;
        dec.Init(32, 0);
        dec.SetOutShift(shift);
        const std::vector<int16_t> out = Decode(dec, payload);
        ASSERT_EQ(out.size(), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(out[i], ref[i] >> (shift & 31)) << i;
    }
}

TEST(G726Engine, PartialGroupsReadAsZerosAndNeverPastTheInput) {
    struct Case {
        int bitRate;
        std::vector<uint8_t> in;
        size_t padTo;
    };
    const std::array<Case, 4> cases = {{
        {24, {0x9C}, 3},
        {24, {0x9C, 0x41, 0x07, 0xE2}, 6},
        {40, {0x12, 0x34}, 5},
        {40, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}, 10},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitRate << " kbit/s, " << c.in.size() << " bytes");
        for (int be = 0; be < 2; ++be) {
            std::vector<uint8_t> padded = c.in;
            padded.resize(c.padTo, 0);
            CG726Decoder a;
            a.Init(c.bitRate, be);
            CG726Decoder b;
            b.Init(c.bitRate, be);
            const std::vector<int16_t> got = Decode(a, c.in);
            // A started group counts in full: 4 bytes at 24 kbit/s give 6 / 3 * 8 = 16 samples.
            EXPECT_EQ(got.size(), c.padTo / (c.bitRate == 24 ? 3 : 5) * 8);
            EXPECT_EQ(got, Decode(b, padded));
        }
    }

    // Encoding completes the last group with silence, coded like the rest.
    const std::vector<int16_t> pcm = {1200, -3400, 5600, -780, 90};
    for (int rate : {16, 24, 32, 40}) {
        SCOPED_TRACE(rate);
        const size_t group = rate == 16 ? 4 : (rate == 32 ? 2 : 8);
        std::vector<int16_t> padded = pcm;
        // Rounds the five samples up to whole groups: 8 at 16, 24 and 40 kbit/s, 6 at 32 kbit/s.
        padded.resize((pcm.size() + group - 1) / group * group, 0);
        CG726Encoder a;
        a.Init(rate, 1);
        CG726Encoder b;
        b.Init(rate, 1);
        EXPECT_EQ(Encode(a, pcm), Encode(b, padded));
        // The states must match too, so the filling samples have to pass through the encoder;
        // appending zero bits would leave its state behind.
        EXPECT_EQ(std::memcmp(&a.state, &b.state, sizeof a.state), 0);
    }
}

TEST(G726Engine, EmptyOddAndUnknownRates) {
    CG726Encoder enc;
    enc.Init(32, 1);
    const G726State start = enc.state;
    int16_t pcm[2] = {1000, -1000};
    uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    int outBytes = 7;
    EXPECT_EQ(enc.Encode(pcm, 0, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 0);
    outBytes = 7;
    EXPECT_EQ(enc.Encode(pcm, 1, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 0);
    outBytes = 7;
    EXPECT_EQ(enc.Encode(pcm, 3, out, &outBytes), 1);  // the odd byte is ignored
    EXPECT_EQ(outBytes, 1);
    // 48 is not a rate the encoder knows: the call still returns 1, but gives no bytes and does
    // not move the state. Init resets the state even so, as the compare with start shows.
    enc.Init(48, 1);
    const G726State reset = enc.state;
    outBytes = 7;
    EXPECT_EQ(enc.Encode(pcm, 4, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 0);
    EXPECT_EQ(std::memcmp(&enc.state, &reset, sizeof reset), 0);
    EXPECT_EQ(std::memcmp(&start, &reset, sizeof reset), 0);

    CG726Decoder dec;
    // 32000 is the rate in bits per second, where kbit/s is expected. The decoder answers an
    // unknown rate with 0, unlike the encoder, and must leave both the state and the output
    // untouched.
    dec.Init(32000, 1);
    const G726State before = dec.state;
    int16_t pcmOut[4] = {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A};
    outBytes = 7;
    EXPECT_EQ(dec.Decode(out, 1, pcmOut, &outBytes), 0);
    EXPECT_EQ(outBytes, 0);
    EXPECT_EQ(pcmOut[0], 0x5A5A);
    EXPECT_EQ(std::memcmp(&dec.state, &before, sizeof before), 0);
    dec.Init(16, 1);
    outBytes = 7;
    EXPECT_EQ(dec.Decode(out, 0, pcmOut, &outBytes), 1);
    EXPECT_EQ(outBytes, 0);
}

TEST(G726Engine, ConstructorsStartFromZeroState) {
    // No Init is called here, so this pins what the constructors alone give. The defaults differ:
    // the encoder starts at 32 kbit/s big-endian, the decoder at 16 kbit/s little-endian.
    const G726State zero{};
    CG726Encoder enc;
    EXPECT_EQ(enc.bitRate, 32);
    EXPECT_EQ(enc.bigEndian, 1);
    EXPECT_EQ(std::memcmp(&enc.state, &zero, sizeof zero), 0);
    CG726Decoder dec;
    EXPECT_EQ(dec.bitRate, 16);
    EXPECT_EQ(dec.bigEndian, 0);
    EXPECT_EQ(dec.outShift, 0);
    EXPECT_EQ(std::memcmp(&dec.state, &zero, sizeof zero), 0);
}

TEST(G726Helpers, FloatExponentAndFloatingFormBoundaries) {
    using vela::g726::FloatExponent;
    using vela::g726::FloatingForm;
    // The result is the bit length of the value, capped at 15: 131072 needs 18 bits and still
    // gives 15.
    const std::array<std::pair<int32_t, int32_t>, 9> bitLength = {
        {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {16383, 14}, {16384, 15}, {32767, 15}, {131072, 15}}};
    for (const auto& [v, n] : bitLength) EXPECT_EQ(FloatExponent(v), n) << v;
    // The form is 64 * exponent + mantissa, less 1024 for a negative sign. Zero has exponent 0 and
    // mantissa 32, hence 32 and 32 - 1024 = -992.
    EXPECT_EQ(FloatingForm(false, 0), 32);
    EXPECT_EQ(FloatingForm(true, 0), -992);
    EXPECT_EQ(FloatingForm(false, 1), 96);      // exponent 1, mantissa 32
    EXPECT_EQ(FloatingForm(false, 1023), 703);  // exponent 10, mantissa 63
    EXPECT_EQ(FloatingForm(true, 1023), 703 - 1024);
}

// The payload loops quantize by thresholds on |d| and by a table of the
// log difference; both must give the compares' code and the reconstruction
// of that code, for every scale and for differences past 65535, where the
// logarithm's mantissa wraps.
template <int Bits>
void ExpectQuantizersAgree() {
    namespace g726 = vela::g726;
    // The reference is constexpr so that t.levelCount can serve as a template argument below.
    constexpr const g726::RateTables& t = g726::TablesFor<Bits>();
    std::vector<int32_t> ds;
    // Small differences are tried one by one; larger ones in steps of 97, with the values around
    // the 15- and 16-bit limits added because the steps could miss them.
    for (int32_t d = -2100; d <= 2100; ++d) ds.push_back(d);
    for (int32_t d = 2101; d < 140000; d += 97) {
        ds.push_back(d);
        ds.push_back(-d);
    }
    for (int32_t d : {32767, 32768, 65535, 65536, 65537, 70000, 131071}) {
        ds.push_back(d);
        ds.push_back(-d);
    }
    // 544 and 5120 are the limits of the scale factor in G.726. 352 steps of 13 lead from one to
    // the other, so both ends are tested.
    for (int32_t y = 544; y <= 5120; y += 13) {
        for (int32_t d : ds) {
            // The reference result: Quantize compares against the decision levels, and
            // SplitZeroInterval then gets d again to settle the final code. The entry follows from
            // that code and the same y.
            const int32_t c = g726::SplitZeroInterval<Bits>(g726::Quantize<t.levelCount>(d, y, t.decision), d);
            const uint32_t entry = g726::DifferenceEntry(t.dqln[c], y);
            const g726::CodedDifference byThresholds = g726::QuantizeByThresholds<Bits>(d, y);
            const g726::CodedDifference byTable = g726::QuantizeByTable<Bits>(d, y);
            ASSERT_EQ(byThresholds.c, c) << "d " << d << " y " << y;
            ASSERT_EQ(byThresholds.entry, entry) << "d " << d << " y " << y;
            ASSERT_EQ(byTable.c, c) << "d " << d << " y " << y;
            ASSERT_EQ(byTable.entry, entry) << "d " << d << " y " << y;
        }
    }
}

// An ASSERT that fails in the template leaves only that instantiation, so the other code widths
// are still tested.
TEST(G726Helpers, QuantizersByThresholdAndByTableMatchTheDecisionLevels) {
    ExpectQuantizersAgree<2>();
    ExpectQuantizersAgree<3>();
    ExpectQuantizersAgree<4>();
    ExpectQuantizersAgree<5>();
}

// A threshold is the least magnitude whose logarithm reaches its level.
TEST(G726Helpers, ThresholdsAreTheLeastMagnitudesOfEachLogLevel) {
    namespace g726 = vela::g726;
    for (int32_t level = 0; level < 2048; ++level) {
        const int32_t least = g726::kThresholds.at[level];
        EXPECT_GE(g726::LogMagnitude(least), level) << level;
        // Together the two checks fix the threshold exactly: it reaches the level and the next
        // smaller magnitude does not. A threshold of 0 has nothing below it.
        if (least > 0) {
            EXPECT_LT(g726::LogMagnitude(least - 1), level) << level;
        }
    }
}

}  // namespace

namespace {

// The block coders may compute the estimate with vector instructions; the
// per-sample functions do it one product at a time. On hostile input (random
// codes, full-scale noise) both must stay identical sample for sample.
TEST(G726Engine, BlockCodersMatchThePerSampleFunctionsOnHostileInput) {
    // A xorshift generator with a fixed seed, so each run sees the same input. The seed must not
    // be zero, since zero would only produce zeros. The lambda holds x by reference, so the
    // sequence runs on across rates and byte orders.
    uint32_t x = 0x9E3779B9u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int rate : {16, 24, 32, 40}) {
        SCOPED_TRACE(rate);
        const int bits = rate / 8;
        for (int be = 0; be < 2; ++be) {
            std::vector<int> codes(40000);
            for (int& c : codes) c = static_cast<int>(next() & ((1u << bits) - 1));
            CG726Decoder dec;
            dec.Init(rate, be);
            ASSERT_EQ(Decode(dec, Pack(codes, bits, be != 0)), DecodeCodes(codes, bits));

            std::vector<int16_t> pcm(40000);
            for (size_t i = 0; i < pcm.size(); ++i) {
                // Stretches of full-scale noise, square waves and silence.
                const uint32_t r = next();
                // Each stretch is 4000 samples long, and the square wave flips every 7 samples. A
                // random number is drawn for each sample, even where the stretch does not use it.
                pcm[i] = (i / 4000) % 3 == 0 ? static_cast<int16_t>(r) : ((i / 4000) % 3 == 1 ? ((i / 7) % 2 ? 32767 : -32768) : 0);
            }
            G726State s;
            vela::ResetState(s);
            std::vector<int> expected;
            for (int16_t v : pcm) expected.push_back(vela::g726::EncodeSample(v, bits, s));
            CG726Encoder enc;
            enc.Init(rate, be);
            ASSERT_EQ(Encode(enc, pcm), Pack(expected, bits, be != 0));
            // Equal codes could hide a drift that shows only later, so the final states are
            // compared as well.
            EXPECT_EQ(std::memcmp(&enc.state, &s, sizeof s), 0);
        }
    }
}

}  // namespace

namespace {

// ctest runs this program a second time with VELA_SIMD=portable; that run
// only tests the baseline loops if the setting reaches the dispatch.
TEST(SimdDispatch, VelaSimdPortableSelectsTheBaselineLoops) {
    // getenv gives null when the variable is unset, so that is tested before strcmp. An ordinary
    // run skips this test.
    const char* simd = std::getenv("VELA_SIMD");
    if (simd == nullptr || std::strcmp(simd, "portable") != 0) GTEST_SKIP() << "VELA_SIMD is not portable";
    EXPECT_TRUE(vela::PortableSimdForced());
#if VELA_AVX2_BUILDS
    // Even on a processor with AVX2 the query must answer no once the portable loops are forced.
    EXPECT_FALSE(vela::CpuHasAvx2());
#endif
}

}  // namespace
