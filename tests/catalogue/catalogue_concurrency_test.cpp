// SPDX-License-Identifier: Apache-2.0
// The catalogue and the factories keep no state, so hosts call them from
// any number of threads at once. Run under ThreadSanitizer (ctest -L
// concurrency in a VELA_SANITIZE=thread build) this shows any shared state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VelaAudioCodec.h"
#include "catalogue/catalogue.h"
#include "coders/coders.h"
#include "factory/factory.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

TEST(Concurrency, CatalogueAndFactoriesFromManyThreads) {
    const auto packetTypes = vela::PacketTypes();
    const auto encoders = vela::EncoderFactory();
    const auto decoders = vela::DecoderFactory();
    // What each row maps back to and its "Type", looked up on one thread.
    std::vector<int32_t> expectedBack(packetTypes.count);
    std::vector<int> expectedType(packetTypes.count);
    for (size_t i = 0; i < packetTypes.count; ++i) {
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(packetTypes.rows[i].type, &info);
        PacketType::kEnum back = static_cast<PacketType::kEnum>(-1);
        GetPacketTypeByAudioCodecInfo(back, &info);
        expectedBack[i] = back;
        expectedType[i] = -1;
        info.GetParameter("Type", expectedType[i]);
    }
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            AudioCodecInfo info;
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < packetTypes.count; ++i) {
                    // Each thread walks the table from its own offset so that
                    // different threads hit different rows at the same time.
                    const size_t at = (i + static_cast<size_t>(t) * 9) % packetTypes.count;
                    const auto& row = packetTypes.rows[at];
                    GetAudioCodecInfoByPacketType(row.type, &info);
                    if (info.sampleRate != row.sampleRate || info.paramCount != row.paramCount) ++mismatches;
                    AudioCodecInfo copy;
                    copy = info;
                    PacketType::kEnum back = static_cast<PacketType::kEnum>(-1);
                    GetPacketTypeByAudioCodecInfo(back, &copy);
                    if (back != expectedBack[at]) ++mismatches;
                    int value = -1;
                    copy.GetParameter("Type", value);
                    if (value != expectedType[at]) ++mismatches;
                }
                for (int v = 0; v <= 13; ++v) {
                    const auto codec = static_cast<TalkAudioCodec>(v);
                    if (v >= 1 && v <= 12 && GetAudioCodecType(GetAudioCodecName(codec)) != codec) ++mismatches;
                }
                // Every row of both factories builds its coder.
                const auto everyRow = [&](const auto& table, auto create) {
                    for (size_t i = 0; i < table.count; ++i) {
                        auto* coder = create(table.rows[i].codec);
                        if (coder == nullptr) {
                            ++mismatches;
                            continue;
                        }
                        coder->GetParameters(&info);
                        coder->Release();
                    }
                };
                everyRow(encoders, &CreateAudioEncoder);
                everyRow(decoders, &CreateAudioDecoder);
                if (CreateAudioDecoder(static_cast<AudioCodecEnum>(6)) != nullptr) ++mismatches;
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
