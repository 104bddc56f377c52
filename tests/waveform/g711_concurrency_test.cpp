// SPDX-License-Identifier: Apache-2.0
// G.711 decoders share one process-wide A-law expansion table. Decoders
// built in some threads while others decode must all see the same, fixed
// table: run under ThreadSanitizer (the "concurrency" label), any write to
// shared state during construction is a reported race.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "VelaAudioCodec.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 400;

// All 256 codes once, as one payload.
std::array<uint8_t, 256> AllCodes() {
    std::array<uint8_t, 256> codes{};
    for (int c = 0; c < 256; ++c) codes[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c);
    return codes;
}

// The 256 samples a fresh decoder of this Type gives for all codes.
std::vector<int16_t> Decoded(int type) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G711);
    EXPECT_NE(dec, nullptr);
    if (dec == nullptr) return {};
    dec->Init(1, 16, 8000);
    dec->SetParameter("Type", type);
    const auto codes = AllCodes();
    std::vector<int16_t> pcm(256);
    int outBytes = 512;
    EXPECT_EQ(dec->Decode(codes.data(), 256, pcm.data(), &outBytes), 1);
    EXPECT_EQ(outBytes, 512);
    dec->Release();
    return pcm;
}

TEST(G711Concurrency, DecodersBuiltWhileOthersDecodeSeeOneTable) {
    const std::vector<int16_t> alaw = Decoded(0);
    const std::vector<int16_t> ulaw = Decoded(1);
    ASSERT_EQ(alaw.size(), 256u);
    // Spot values of the A-law expansion (ITU-T G.711 Table 1): code 0xD5
    // is the smallest positive level, 0x55 its negative.
    EXPECT_EQ(alaw[0xD5], 8);
    EXPECT_EQ(alaw[0x55], -8);

    std::atomic<bool> go{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            const auto codes = AllCodes();
            std::vector<int16_t> pcm(256);
            const bool builder = (t % 2) == 0;
            CAudioDecoderBase* kept = builder ? nullptr : CreateAudioDecoder(AUDIO_CODEC_G711);
            if (kept != nullptr) kept->Init(1, 16, 8000);
            for (int round = 0; round < kRounds; ++round) {
                const int type = (round + t) % 2;
                // Builders make a new decoder every round; the others keep
                // decoding with the one they hold.
                CAudioDecoderBase* dec = builder ? CreateAudioDecoder(AUDIO_CODEC_G711) : kept;
                if (dec == nullptr) {
                    mismatches.fetch_add(1);
                    return;
                }
                if (builder) dec->Init(1, 16, 8000);
                dec->SetParameter("Type", type);
                int outBytes = 512;
                if (dec->Decode(codes.data(), 256, pcm.data(), &outBytes) != 1 || outBytes != 512 ||
                    pcm != (type == 0 ? alaw : ulaw)) {
                    mismatches.fetch_add(1);
                }
                if (builder) dec->Release();
            }
            if (kept != nullptr) kept->Release();
        });
    }
    go.store(true, std::memory_order_release);
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
