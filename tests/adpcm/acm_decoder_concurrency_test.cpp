// SPDX-License-Identifier: Apache-2.0
// One ACM decoder decoding in one thread while another re-initialises it
// with other formats; and decoders in several threads at once, sharing only
// the codec manager.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "VelaAudioCodec.h"
#include "platform/acm/acm.h"
#include "platform/acm_test_support.h"

namespace {

using acmtest::ReadTestFile;
using acmtest::ReadTestPcm;

TEST(AcmDecoderConcurrency, DecodeRacingReInitSeesOneWholeFormat) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");  // 1024 bytes
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_22050_mono.s16");
    ASSERT_EQ(in.size(), 1024u);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    ASSERT_NE(dec, nullptr);
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);

    // Only done and calls are shared while both threads run, so only they are atomic. The plain
    // counters belong to the decoder thread and may be read here only after join.
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    int decodedAs22050 = 0;
    int decodedAs8000 = 0;
    int refused = 0;
    int wrong = 0;
    std::thread decoder([&] {
        std::vector<uint8_t> out(8192);
        while (!done.load()) {
            // Reset on every pass: Decode takes the room from outBytes and writes the size of the
            // result back into it.
            int outBytes = static_cast<int>(out.size());
            calls.fetch_add(1);
            if (dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes) == 0) {
                ++refused;
            } else if (outBytes == 4048) {
                // Decoded through the 22050 Hz stream: 2 blocks of 512 bytes.
                ++decodedAs22050;
                // A mono block of 512 bytes holds 2 + (512 - 7) * 2 = 1012 samples, so two blocks
                // give 4048 bytes of 16-bit PCM.
                if (!std::equal(expected.begin(), expected.end(), out.begin())) ++wrong;
            } else if (outBytes == 2000) {
                ++decodedAs8000;  // 4 blocks of 256 bytes, 8-bit output
            } else {
                ++wrong;
            }
        }
    });
    // Each format stays a moment, so the other thread decodes with both as
    // well as in the gaps of the set-up.
    for (int i = 0; i < 300 || (calls.load() < 300 && i < 200000); ++i) {
        // At least 300 rounds, then more until the decoder has made 300 calls, with 200000 as the
        // limit if it makes no progress. EXPECT rather than ASSERT, because returning while the
        // thread is still joinable would terminate the process.
        EXPECT_EQ(dec->Init(1, 8, 8000), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_EQ(dec->Init(1, 16, 22050), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    done.store(true);
    decoder.join();
    EXPECT_EQ(wrong, 0);
    // A result of any other size raises only wrong, so the sum matches calls when every pass was
    // refused or had one of the two known sizes.
    EXPECT_EQ(decodedAs22050 + decodedAs8000 + refused, calls.load());
    EXPECT_GT(decodedAs22050, 0);
    EXPECT_GT(decodedAs8000, 0);
    dec->Release();

    const vela::AcmOpenCounts left = vela::AcmCountOpen();
    EXPECT_EQ(left.drivers, 0);
    EXPECT_EQ(left.streams, 0);
    EXPECT_EQ(left.preparedHeaders, 0);
}

TEST(AcmDecoderConcurrency, SeparateDecodersInSeparateThreads) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_16000_mono.adpcm");
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_16000_mono.s16");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share in and expected by reference without a lock, as they only read them.
        // Both outlive the threads, which are joined below.
        threads.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
                if (dec == nullptr || dec->Init(1, 16, 16000) != 1) {
                    ++mismatches;
                    if (dec != nullptr) dec->Release();
                    continue;
                }
                // Sized to the expected PCM, so the whole vector can be compared; a short decode
                // leaves zeros at the end.
                std::vector<uint8_t> out(expected.size());
                int outBytes = static_cast<int>(out.size());
                if (dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes) != 1 || out != expected) {
                    ++mismatches;
                }
                dec->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(vela::AcmCountOpen().streams, 0);
}

}  // namespace
