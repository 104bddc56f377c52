// SPDX-License-Identifier: Apache-2.0
#include "adpcm/icantek_g72x2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "adpcm_test_util.h"
#include "engines/g726/g726_engine.h"

namespace {

using vela_test::GuardedBuffer;
using vela_test::TightInput;

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu)); }

// An ordinary test signal: a few tones with an envelope plus a little noise.
std::vector<int16_t> Signal(int samples, double amplitude, uint32_t seed) {
    std::vector<int16_t> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double t = i / 8000.0;
        seed = seed * 1103515245u + 12345u;
        const double noise = (((seed >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.1;
        const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 2.1 * t);
        const double v = env * (0.5 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * (900 + 600 * t) * t)) +
                         noise;
        s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(amplitude * v));
    }
    return s;
}

std::vector<uint8_t> EncodeG726At32BigEndian(const std::vector<int16_t>& pcm) {
    vela::CG726Encoder enc;
    enc.Init(32, 1);
    std::vector<uint8_t> out(pcm.size() / 2);
    int outBytes = 0;
    EXPECT_EQ(enc.Encode(pcm.data(), static_cast<int>(pcm.size() * 2), out.data(), &outBytes), 1);
    EXPECT_EQ(outBytes, static_cast<int>(out.size()));
    return out;
}

struct ICanTek {
    ICanTek() : d(CreateAudioDecoder(AUDIO_CODEC_G72X2_ICANTEK)) { d->Init(1, 16, 8000); }
    ~ICanTek() { d->Release(); }
    CAudioDecoderBase* operator->() { return d; }
    // Decodes one payload; the output is little-endian whatever the host.
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& in) {
        const size_t samples = (in.size() / 4) * 8;
        GuardedBuffer out(samples * 2);
        int outBytes = -7;
        const int result = d->Decode(in.data(), static_cast<int>(in.size()), out.samples(), &outBytes);
        EXPECT_EQ(result, samples > 0 ? 1 : 0);
        EXPECT_EQ(outBytes, static_cast<int>(samples * 2));
        EXPECT_TRUE(out.UntouchedFrom(samples * 2));
        return vela_test::LittleEndianSamples(out.Bytes(samples * 2));
    }
    CAudioDecoderBase* d;
};

TEST(ICanTekDecoder, CodeSevenThroughoutWrapsWhereG726Saturates) {
    const std::vector<int16_t> expect = {88, 104, 128, 192, 260, 416, 640, 1128, 2244, 5008, 14620, -18256};
    const std::vector<uint8_t> payload(8, 0x77);  // 16 codes of 7

    ICanTek dec;
    const auto out = dec.DecodeAll(payload);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 12), expect);

    vela::CG726Decoder g726;
    g726.Init(32, 1);
    std::vector<int16_t> ref(16);
    int outBytes = 0;
    ASSERT_EQ(g726.Decode(payload.data(), 8, ref.data(), &outBytes), 1);
    EXPECT_EQ(std::vector<int16_t>(ref.begin(), ref.begin() + 11), std::vector<int16_t>(expect.begin(), expect.begin() + 11));
    EXPECT_EQ(ref[11], 32767);
}

TEST(ICanTekDecoder, FirstCodeAfterInit) {
    struct Case {
        uint8_t firstByte;
        int16_t expect;
    };
    const std::array<Case, 5> cases = {{{0x70, 88}, {0x7F, 88}, {0x80, -88}, {0x00, 0}, {0xF3, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.firstByte});
        ICanTek dec;
        EXPECT_EQ(dec.DecodeAll({c.firstByte, 0, 0, 0}).front(), c.expect);
    }
}

TEST(ICanTekDecoder, CodesAreReadHighNibbleFirstInByteOrder) {
    // 0x12 0x34 0x56 0x78 carries the codes 1 to 8; decoding them one by one
    // through the sample function must give the same samples.
    vela::G721State state;
    vela::ResetG721State(state);
    std::vector<int16_t> expect;
    for (int code = 1; code <= 8; ++code) expect.push_back(Low16(vela::DecodeG721Sample(code, state)));
    ICanTek dec;
    EXPECT_EQ(dec.DecodeAll({0x12, 0x34, 0x56, 0x78}), expect);
}

// Where nothing overflows 16 bits, the 16-bit form is the 32 kbit/s G.726
// decoder: the library's G.726 decoder, set up for big-endian 32 kbit/s,
// must agree sample for sample on ordinary audio coded by the G.726 encoder.
TEST(ICanTekDecoder, MatchesG726At32kbitBigEndianOnOrdinaryAudio) {
    struct Case {
        const char* what;
        double amplitude;
        uint32_t seed;
    };
    const std::array<Case, 4> cases = {{
        {"quiet", 300, 1}, {"speech level", 6000, 2}, {"loud", 16000, 3}, {"silence", 0, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto payload = EncodeG726At32BigEndian(Signal(16000, c.amplitude, c.seed));
        // The G.726 decoder as a host sets it up for packet type 0x1003.
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(PacketType::kG726_32_BigEndian, &info);
        CAudioDecoderBase* g726 = CreateAudioDecoder(static_cast<AudioCodecEnum>(info.codecType));
        ASSERT_NE(g726, nullptr);
        g726->Init(info.channels, info.bitsPerSample, info.sampleRate);
        for (int i = 0; i < info.paramCount; ++i) g726->SetParameter(info.params[i].name, info.params[i].value);
        std::vector<int16_t> ref(payload.size() * 2);
        int refBytes = static_cast<int>(ref.size() * 2);
        ASSERT_EQ(g726->Decode(payload.data(), static_cast<int>(payload.size()), ref.data(), &refBytes), 1);
        ASSERT_EQ(refBytes, static_cast<int>(ref.size() * 2));
        g726->Release();

        ICanTek dec;
        // Three payloads of different whole-group lengths: the state runs on.
        std::vector<int16_t> out;
        const size_t cuts[] = {0, 4000, 4400, payload.size()};
        for (int k = 0; k < 3; ++k) {
            const auto part = dec.DecodeAll(std::vector<uint8_t>(payload.begin() + cuts[k], payload.begin() + cuts[k + 1]));
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_EQ(out, ref);
    }
}

struct SizeCase {
    const char* what;
    int inBytes;
    int expectResult;
    int expectOutBytes;
};

TEST(ICanTekDecoder, WholeGroupsOnly) {
    const std::array<SizeCase, 5> cases = {{
        {"one group", 4, 1, 16},
        {"last two bytes ignored", 6, 1, 16},
        {"two groups and three bytes", 11, 1, 32},
        {"less than a group", 3, 0, 0},
        {"empty", 0, 0, 0},
    }};
    const std::vector<uint8_t> bytes = {0x7A, 0x31, 0xC4, 0x09, 0x5E, 0xB2, 0x68, 0xF0, 0x13, 0x57, 0x9B};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TightInput in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.inBytes));
        ICanTek dec;
        GuardedBuffer out(64);
        int outBytes = 12345;
        EXPECT_EQ(dec->Decode(in.data, c.inBytes, out.samples(), &outBytes), c.expectResult);
        EXPECT_EQ(outBytes, c.expectOutBytes);
        EXPECT_TRUE(out.UntouchedFrom(static_cast<size_t>(c.expectOutBytes)));
    }
}

TEST(ICanTekDecoder, StateRunsOnAcrossPayloadsAndInitRestartsIt) {
    const std::vector<uint8_t> a = {0x17, 0x9E, 0x42, 0xC5};
    const std::vector<uint8_t> b = {0x6B, 0x08, 0xF3, 0x7D};
    std::vector<uint8_t> ab = a;
    ab.insert(ab.end(), b.begin(), b.end());

    ICanTek whole;
    const auto expect = whole.DecodeAll(ab);

    ICanTek split;
    auto out = split.DecodeAll(a);
    // A refused short payload leaves the state alone.
    std::vector<int16_t> scratch(8);
    int outBytes = 0;
    EXPECT_EQ(split->Decode(b.data(), 3, scratch.data(), &outBytes), 0);
    const auto second = split.DecodeAll(b);
    out.insert(out.end(), second.begin(), second.end());
    EXPECT_EQ(out, expect);

    ASSERT_EQ(split->Init(1, 16, 8000), 1);
    EXPECT_EQ(split.DecodeAll(b), std::vector<int16_t>(ICanTek().DecodeAll(b)));
}

TEST(ICanTekDecoder, ValidBeforeInitAndStartsAt16000Hz) {
    CAudioDecoderBase* fresh = CreateAudioDecoder(AUDIO_CODEC_G72X2_ICANTEK);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sampleRate, 16000);
    EXPECT_EQ(fresh->channels, 1);
    EXPECT_EQ(fresh->bitsPerSample, 16);
    const std::vector<uint8_t> payload(8, 0x77);
    std::vector<uint8_t> out(32);
    int outBytes = 0;
    ASSERT_EQ(fresh->Decode(payload.data(), 8, out.data(), &outBytes), 1);
    const std::vector<int16_t> samples = vela_test::LittleEndianSamples(out);  // little-endian on every host
    EXPECT_EQ(samples[0], 88);
    EXPECT_EQ(samples[11], -18256);
    EXPECT_EQ(fresh->SetParameter("Bitrate", 32), 0);
    AudioCodecInfo info;
    EXPECT_EQ(fresh->GetParameters(&info), 0);
    fresh->Release();
}

// A zero-predictor coefficient raised past 32767 wraps negative here; the
// 32-bit G.726 state keeps 32768.
TEST(ICanTekDecoder, ZeroPredictorCoefficientWrapsAt16Bits) {
    vela::G721State s;
    vela::ResetG721State(s);
    s.b[0] = 32767;
    vela::DecodeG721Sample(7, s);  // positive dq, same sign as dq[0]
    EXPECT_EQ(s.b[0], -32768);

    vela::G726State wide;
    vela::ResetState(wide);
    wide.b[0] = 32767;
    vela::g726::DecodeSample(7, 4, wide);
    EXPECT_EQ(wide.b[0], 32768);
}

// The block decoder (which forms the eight products of each estimate in
// vector lanes) gives exactly the samples of the per-sample function, which
// forms them one at a time, also on random codes and on runs that drive the
// 16-bit state into its wraps.
TEST(ICanTekDecoder, BlockDecodeMatchesPerSampleDecode) {
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    const struct {
        const char* name;
        int bytes;
        int kind;  // 0 random, 1 code 7 throughout, 2 runs of one code, 3 ordinary audio
    } cases[] = {{"random", 40000, 0}, {"sevens", 4000, 1}, {"runs", 40000, 2}, {"audio", 16000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> in(static_cast<size_t>(c.bytes));
        if (c.kind == 3) {
            in = EncodeG726At32BigEndian(Signal(c.bytes * 2, 30000.0, 5));
        } else {
            uint32_t run = 0;
            uint8_t byte = 0x77;
            for (auto& v : in) {
                if (c.kind == 0) {
                    v = static_cast<uint8_t>(next());
                } else if (c.kind == 2) {
                    if (run == 0) {
                        run = 1 + next() % 64;
                        byte = static_cast<uint8_t>((next() & 15) * 0x11);
                    }
                    --run;
                    v = byte;
                } else {
                    v = 0x77;
                }
            }
        }
        vela::G721State s;
        vela::ResetG721State(s);
        std::vector<int16_t> expected;
        for (uint8_t v : in) {
            expected.push_back(Low16(vela::DecodeG721Sample(v >> 4, s)));
            expected.push_back(Low16(vela::DecodeG721Sample(v & 15, s)));
        }
        ICanTek dec;
        // Payloads of varied whole-group lengths: the state runs across them.
        std::vector<int16_t> got;
        for (size_t at = 0; at < in.size();) {
            const size_t size = std::min(in.size() - at, size_t{4} * (1 + next() % 50));
            const auto part = dec.DecodeAll(std::vector<uint8_t>(in.begin() + at, in.begin() + at + size));
            got.insert(got.end(), part.begin(), part.end());
            at += size;
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

}  // namespace
