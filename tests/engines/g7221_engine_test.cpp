// SPDX-License-Identifier: Apache-2.0
// The G.722.1 engine's own pieces: the basic operators against their ITU
// definitions, the transcribed code tables against each other, and the
// decoder's safety on arbitrary bytes in every mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "engines/g7221/basic_ops.h"
#include "engines/g7221/g7221_engine.h"
#include "engines/g7221/g7221_tables.h"

namespace {

using namespace vela::g7221;

TEST(G7221BasicOps, SixteenBitBoundaries) {
    using namespace basop;
    struct Case {
        const char* what;
        int32_t got;
        int32_t want;
    };
    const std::array<Case, 27> cases = {{
        {"add max", add(32767, 1), 32767},
        {"add min", add(-32768, -1), -32768},
        {"sub min", sub(-32768, 1), -32768},
        {"sub to max", sub(0, -32768), 32767},
        {"negate min", negate(-32768), 32767},
        {"abs min", abs_s(-32768), 32767},
        {"shl saturates", shl(0x4000, 1), 32767},
        {"shl negative saturates", shl(-0x4001, 1), -32768},
        {"shl wide count", shl(1, 16), 32767},
        {"shl negative count", shl(-5, -1), -3},
        {"shr sign fill", shr(-1, 20), -1},
        {"shr negative count", shr(3, -2), 12},
        {"mult min*min", mult(-32768, -32768), 32767},
        {"mult half", mult(16384, 16384), 8192},
        {"mult_r", mult_r(3, 16384), 2},
        {"L_mult min*min", L_mult(-32768, -32768), 0x7FFFFFFF},
        {"L_mult", L_mult(-3, 5), -30},
        {"L_add saturates", L_add(0x7FFFFFFF, 1), 0x7FFFFFFF},
        {"L_sub saturates", L_sub(kMin32, 1), kMin32},
        {"L_shl saturates", L_shl(0x40000000, 1), 0x7FFFFFFF},
        {"L_shl negative", L_shl(-0x40000001, 1), kMin32},
        {"L_shr far", L_shr(-7, 40), -1},
        {"round saturates", round(0x7FFFFFFF), 32767},
        {"round half", round(0x00018000), 2},
        {"div_s half", div_s(1, 2), 16384},
        {"div_s third", div_s(1, 3), 10922},
        {"div_s equal", div_s(7, 7), 32767},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(G7221BasicOps, NormalisationOverTheWholeDomain) {
    using namespace basop;
    for (int32_t v = -32768; v <= 32767; ++v) {
        const auto x = static_cast<int16_t>(v);
        int16_t expect = 0;
        if (x != 0) {
            // The left shift count that brings x into [0x4000, 0x7FFF] or
            // [-0x8000, -0x4001] (15 for -1).
            int32_t y = x;
            while (expect < 15 && ((y >= 0 && y < 0x4000) || (y < 0 && y >= -0x4000))) {
                y *= 2;
                ++expect;
            }
        }
        ASSERT_EQ(norm_s(x), expect) << v;
        ASSERT_EQ(norm_l(int32_t{x} * 65536), x == 0 ? 0 : expect) << v;
    }
}

// Every leaf of a decoding tree must sit at the path spelled by its index's
// code and length: this catches a mistyped entry in either table.
template <class Child>
void WalkTree(Child child, int node, uint32_t path, int depth, std::vector<std::pair<uint32_t, int>>& leaves) {
    for (int bit = 0; bit < 2; ++bit) {
        const int next = child(node, bit);
        const uint32_t nextPath = (path << 1) | static_cast<uint32_t>(bit);
        if (next <= 0) {
            const size_t index = static_cast<size_t>(-next);
            if (leaves.size() <= index) leaves.resize(index + 1, {0, -1});
            leaves[index] = {nextPath, depth + 1};
        } else {
            ASSERT_LT(depth, 24);
            WalkTree(child, next, nextPath, depth + 1, leaves);
        }
    }
}

TEST(G7221Tables, VectorTreesMatchTheirCodes) {
    for (int category = 0; category < kCodedCategories; ++category) {
        SCOPED_TRACE(category);
        const VqCategoryTables& t = kVqTables[category];
        std::vector<std::pair<uint32_t, int>> leaves;
        WalkTree([&](int node, int bit) { return t.tree[2 * node + bit]; }, 0, 0, 0, leaves);
        ASSERT_LE(leaves.size(), static_cast<size_t>(t.indices));
        int found = 0;
        for (size_t index = 0; index < leaves.size(); ++index) {
            if (leaves[index].second < 0) continue;
            ++found;
            EXPECT_EQ(leaves[index].second, t.bits[index]) << index;
            EXPECT_EQ(leaves[index].first, t.codes[index]) << index;
        }
        EXPECT_EQ(found, t.nodes + 1);  // a full binary tree
    }
}

TEST(G7221Tables, PowerTreesMatchTheirCodes) {
    for (int region = 1; region < kMaxRegions; ++region) {
        SCOPED_TRACE(region);
        std::vector<std::pair<uint32_t, int>> leaves;
        WalkTree([&](int node, int bit) { return kDiffPower.tree[region][node][bit]; }, 0, 0, 0, leaves);
        ASSERT_EQ(leaves.size(), static_cast<size_t>(kDiffLevels));
        for (int level = 0; level < kDiffLevels; ++level) {
            EXPECT_EQ(leaves[level].second, kDiffPower.bits[region][level]) << level;
            EXPECT_EQ(leaves[level].first, kDiffPower.codes[region][level]) << level;
        }
    }
}

struct ModeCase {
    int bitrate;
    int bandwidth;
};
constexpr ModeCase kModes[] = {{16000, 7000},  {24000, 7000},  {32000, 7000}, {16000, 14000},
                               {24000, 14000}, {32000, 14000}, {48000, 14000}};

// Arbitrary bytes, including all-0 and all-1 frames, in every mode the
// engine has (14 kHz at 16 kbit/s too, where envelopes can overrun the
// frame): the decoder reads nothing past the frame and writes nothing past
// its buffers (checked by the sanitizer build) and keeps going.
TEST(G7221Engine, DecoderSurvivesArbitraryFrames) {
    std::mt19937 rng(1234);
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.bitrate);
        Mode mode{};
        ASSERT_TRUE(MakeMode(m.bitrate, m.bandwidth, mode));
        static DecoderState state;
        ResetDecoder(state);
        for (int frame = 0; frame < 400; ++frame) {
            std::vector<uint16_t> words(static_cast<size_t>(mode.wordsPerFrame));
            for (auto& w : words) {
                w = frame % 50 == 0 ? 0 : (frame % 50 == 1 ? 0xFFFF : static_cast<uint16_t>(rng()));
            }
            const int16_t mask = DecodeFrame(state, mode, words.data());
            ASSERT_GE(mask, 0);
            ASSERT_LE(mask, 7);
            ASSERT_GE(state.magShift, -1);
            ASSERT_LE(state.magShift, 9);
        }
    }
}

// Full-scale noise at 14 kHz and 16 kbit/s needs more bits than a frame
// has; the encoder must still produce a frame the decoder reads without a
// frame check failing (no bits missing, none left over, powers in range).
TEST(G7221Engine, OverloadedFramesStayInBounds) {
    std::mt19937 rng(99);
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.bitrate);
        Mode mode{};
        ASSERT_TRUE(MakeMode(m.bitrate, m.bandwidth, mode));
        static EncoderState enc;
        static DecoderState dec;
        ResetEncoder(enc);
        ResetDecoder(dec);
        for (int frame = 0; frame < 30; ++frame) {
            int16_t pcm[kMaxFrameSamples];
            for (int i = 0; i < mode.frameSamples; ++i) {
                pcm[i] = frame % 3 == 0 ? static_cast<int16_t>((i & 1) ? 32767 : -32768)
                                        : static_cast<int16_t>(rng());
            }
            EncodeFrame(enc, mode, pcm);
            ASSERT_EQ(DecodeFrame(dec, mode, enc.words), 0) << "frame " << frame;
        }
    }
}

}  // namespace
