// SPDX-License-Identifier: Apache-2.0
// No coder allocates on its per-call path: for every row of both factory
// tables, configured as a host configures it, Encode and Decode calls of
// payloads small and large make no allocation through the C++ allocation
// functions (what the library's own code uses). A host decoding hundreds
// of streams calls them thousands of times a second.
#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "VelaAudioCodec.h"
#include "coders/coder_configs.h"
#include "coders/coders.h"
#include "factory/factory.h"
#include "support/alloc_hook.h"

namespace {

using vela_test::Config;
using vela_test::DecoderConfigs;
using vela_test::EncoderConfigs;
using vela_test::Setting;
using vela_test::alloc_hook::allocations;
using vela_test::alloc_hook::counting;

// Payload lengths in bytes: a 20 ms packet, a few blocks or frames, and a
// large buffer.
constexpr int kLengths[] = {320, 1000, 4096, 65536};
constexpr std::size_t kRoom = 1 << 21;  // beyond any coder's output for these

// Counts the allocations of a few calls of one coder on random payloads of
// each length.
template <class Coder>
int CountCallAllocations(Coder* coder, std::vector<uint8_t>& out) {
    std::mt19937 rng(7);
    int total = 0;
    for (int length : kLengths) {
        for (int call = 0; call < 3; ++call) {
            std::vector<uint8_t> in(static_cast<std::size_t>(length));
            for (auto& b : in) b = static_cast<uint8_t>(rng() >> 24);
            int outBytes = static_cast<int>(out.size());
            allocations = 0;
            counting = true;
            if constexpr (std::is_same_v<Coder, CAudioDecoderBase>) {
                coder->Decode(in.data(), length, out.data(), &outBytes);
            } else {
                coder->Encode(in.data(), length, out.data(), &outBytes);
            }
            counting = false;
            total += allocations;
        }
    }
    return total;
}

TEST(CoderAllocation, NoDecoderAllocatesWhileDecoding) {
    std::vector<uint8_t> out(kRoom);
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& row = table.rows[i];
        for (const Config& cfg : DecoderConfigs(row.codec)) {
            SCOPED_TRACE(testing::Message() << "decoder " << row.codec << ", " << cfg.channels << " ch, "
                                            << cfg.rate << " Hz, " << cfg.settings.size() << " parameters");
            CAudioDecoderBase* coder = row.make(row.codec);
            ASSERT_NE(coder, nullptr);
            coder->Init(cfg.channels, cfg.bits, cfg.rate);
            for (const Setting& s : cfg.settings) coder->SetParameter(s.name, s.value);
            EXPECT_EQ(CountCallAllocations(coder, out), 0);
            coder->Release();
        }
    }
}

TEST(CoderAllocation, NoEncoderAllocatesWhileEncoding) {
    std::vector<uint8_t> out(kRoom);
    const auto table = vela::EncoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& row = table.rows[i];
        for (const Config& cfg : EncoderConfigs(row.codec)) {
            SCOPED_TRACE(testing::Message() << "encoder " << row.codec << ", " << cfg.settings.size()
                                            << " parameters");
            CAudioEncoderBase* coder = row.make(row.codec);
            ASSERT_NE(coder, nullptr);
            for (const Setting& s : cfg.settings) coder->SetParameter(s.name, s.value);
            coder->Init();
            EXPECT_EQ(CountCallAllocations(coder, out), 0);
            coder->Release();
        }
    }
}

}  // namespace
