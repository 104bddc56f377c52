// SPDX-License-Identifier: Apache-2.0
// ACM decoders on the system's codec manager used from several threads.
// One decoder decoding in one thread while another sets it up again and
// again for other formats: each Decode sees one whole set-up (the old
// stream, the new one) or none, never a stream being released or rebuilt
// under it. Many decoders created, used and released at once in eight
// threads: every decode is right and the process still exits (Wine's
// msacm32 loops forever at unload when drivers were opened and closed
// concurrently; ctest's timeout for this program is the deadline).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "VelaAudioCodec.h"

namespace {

std::vector<uint8_t> ReadTestFile(const std::string& name) {
    std::ifstream file(std::string(VELA_TEST_DATA_DIR) + "/acm/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What a decoder of its own, set up for the format, makes of the payload.
std::vector<uint8_t> DecodedAlone(const std::vector<uint8_t>& in, int bits, int rate) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    std::vector<uint8_t> out(8192);
    int outBytes = static_cast<int>(out.size());
    EXPECT_EQ(dec->Init(1, bits, rate), 1);
    EXPECT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
    dec->Release();
    out.resize(static_cast<std::size_t>(outBytes));
    return out;
}

TEST(AcmDecoderMsacm32Concurrency, DecodeRacingReInitSeesOneWholeFormat) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");  // 2 blocks of 512 bytes
    const std::vector<uint8_t> expected = ReadTestFile("ms_adpcm_22050_mono.s16");
    ASSERT_EQ(in.size(), 1024u);
    ASSERT_EQ(expected.size(), 4048u);
    ASSERT_EQ(DecodedAlone(in, 16, 22050), expected);
    // The same bytes through the 8000 Hz format's 256-byte blocks: what
    // the driver makes of blocks cut in the wrong places.
    const std::vector<uint8_t> as8000Alone = DecodedAlone(in, 8, 8000);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    ASSERT_NE(dec, nullptr);
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);

    std::atomic<bool> done{false};
    std::atomic<int> as22050{0};
    std::atomic<int> as8000{0};
    std::atomic<int> wrong{0};
    std::thread decoder([&] {
        std::vector<uint8_t> out(8192);
        while (!done.load()) {
            // Wine's driver may leave some of the bytes it reports for a
            // misplaced block unwritten: start from the zeros DecodedAlone had.
            std::fill(out.begin(), out.end(), 0);
            int outBytes = static_cast<int>(out.size());
            if (dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes) == 0) continue;
            const auto n = static_cast<std::size_t>(outBytes);
            if (n == expected.size() && std::equal(expected.begin(), expected.end(), out.begin())) {
                ++as22050;
            } else if (n == as8000Alone.size() && std::equal(as8000Alone.begin(), as8000Alone.end(), out.begin())) {
                ++as8000;
            } else {
                ++wrong;
            }
        }
    });
    // Set-ups go on until the decoder has converted through both formats a
    // number of times (waiting for its progress, not on sleeps), or a
    // minute has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int setUps = 0;
    while ((as22050.load() < 50 || as8000.load() < 50 || setUps < 200) &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(dec->Init(1, 8, 8000), 1);
        const int seen8000 = as8000.load();
        while (as8000.load() == seen8000 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(dec->Init(1, 16, 22050), 1);
        const int seen22050 = as22050.load();
        while (as22050.load() == seen22050 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        setUps += 2;
    }
    done.store(true);
    decoder.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(as22050.load(), 50);
    EXPECT_GE(as8000.load(), 50);
    dec->Release();
}

TEST(AcmDecoderMsacm32Concurrency, EightThreadsCreateUseAndReleaseDecoders) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    const std::vector<uint8_t> expected = ReadTestFile("ms_adpcm_22050_mono.s16");
    ASSERT_EQ(expected.size(), 4048u);
    constexpr int kThreads = 8;
    constexpr int kDecodersPerThread = 100;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<uint8_t> out(8192);
            for (int i = 0; i < kDecodersPerThread; ++i) {
                CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
                if (dec == nullptr) continue;
                int outBytes = static_cast<int>(out.size());
                if (dec->Init(1, 16, 22050) == 1 &&
                    dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes) == 1 &&
                    static_cast<std::size_t>(outBytes) == expected.size() &&
                    std::equal(expected.begin(), expected.end(), out.begin())) {
                    ++right;
                }
                dec->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(right.load(), kThreads * kDecodersPerThread);
}

}  // namespace
