// SPDX-License-Identifier: Apache-2.0
// The G.729 single-holder rule under threads: many coders race for each
// side; at no moment may two of one side believe they hold it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "adapters/g729a_coders.h"
#include "platform/critical_section.h"

namespace vela {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 300;

TEST(G729aConcurrencyTest, AtMostOneHolderPerSideAcrossThreads) {
    std::atomic<int> encoderHolders{0};
    std::atomic<int> decoderHolders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> encoderWins{0};
    std::atomic<int> decoderWins{0};

    auto encoderWorker = [&] {
        int16_t pcm[kG729FrameSamples];
        for (int i = 0; i < kG729FrameSamples; ++i) pcm[i] = static_cast<int16_t>((i * 397) % 4000 - 2000);
        uint8_t frame[kG729FrameBytes];
        for (int round = 0; round < kRounds; ++round) {
            auto* encoder = new CAudioEncoderG729(AUDIO_CODEC_G729);
            if (encoder->Init() == 1) {
                if (encoderHolders.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++encoderWins;
                int outBytes = sizeof frame;
                EXPECT_EQ(encoder->Encode(pcm, sizeof pcm, frame, &outBytes), 1);
                encoderHolders.fetch_sub(1);
            }
            encoder->Release();
        }
    };
    auto decoderWorker = [&] {
        uint8_t frame[kG729FrameBytes] = {0x78, 0x52, 0x80, 0xA0, 0x00, 0xFA, 0xC2, 0x00, 0x07, 0xD6};
        int16_t pcm[kG729FrameSamples];
        for (int round = 0; round < kRounds; ++round) {
            auto* decoder = new CAudioDecoderG729(AUDIO_CODEC_G729);
            // Every other attempt asks for a format the engine refuses.
            const int rate = (round % 2 == 0) ? 8000 : 16000;
            if (decoder->Init(1, 16, rate) == 1) {
                EXPECT_EQ(rate, 8000);
                if (decoderHolders.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++decoderWins;
                int outBytes = sizeof pcm;
                EXPECT_EQ(decoder->Decode(frame, sizeof frame, pcm, &outBytes), 1);
                decoderHolders.fetch_sub(1);
            }
            decoder->Release();
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(t % 2 == 0 ? std::function<void()>(encoderWorker) : std::function<void()>(decoderWorker));
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(encoderWins.load(), 0);
    EXPECT_GT(decoderWins.load(), 0);
    EXPECT_FALSE(G729EncoderHeld());
    EXPECT_FALSE(G729DecoderHeld());
}

// The two sides have locks of their own: while one thread holds the
// encoder lock, a decoder's Init and Release in another thread go through.
// With one lock shared, the other thread would wait until the Leave below.
TEST(G729aConcurrencyTest, TheSidesDoNotShareALock) {
    ASSERT_NE(&G729EncoderLock(), &G729DecoderLock());
    G729EncoderLock().Enter();
    std::atomic<bool> finished{false};
    std::thread other([&] {
        auto* decoder = new CAudioDecoderG729(AUDIO_CODEC_G729);
        EXPECT_EQ(decoder->Init(1, 16, 8000), 1);
        decoder->Release();
        finished.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(finished.load());
    G729EncoderLock().Leave();
    other.join();
}

}  // namespace
}  // namespace vela
