// SPDX-License-Identifier: Apache-2.0
// The catalogue look-ups a host makes once per stream; they should stay
// far below a microsecond.
#include <benchmark/benchmark.h>

#include <vector>

#include "VelaAudioCodec.h"

namespace {

// Every type the catalogue knows.
const std::vector<PacketType::kEnum>& KnownTypes() {
    // The list is built on the first call and kept, so the benchmarks share one copy and later
    // calls cost no catalogue query.
    static const std::vector<PacketType::kEnum> types = [] {
        // Called with no buffer, the function is used for its count alone, which sizes the vector
        // that the next call fills.
        std::vector<PacketType::kEnum> listed(static_cast<std::size_t>(GetKnownPacketTypes(nullptr, 0)));
        GetKnownPacketTypes(listed.data(), static_cast<int>(listed.size()));
        return listed;
    }();
    return types;
}

void BM_DescribePacketType(benchmark::State& state) {
    const auto& types = KnownTypes();
    AudioCodecInfo info;
    std::size_t i = 0;
    for (auto _ : state) {
        GetAudioCodecInfoByPacketType(types[i], &info);
        benchmark::DoNotOptimize(info.params);
        // Steps to the next type and wraps at the end: with three types the index runs 0, 1, 2, 0.
        i = i + 1 == types.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribePacketType);

void BM_DescribeUnknownPacketType(benchmark::State& state) {
    AudioCodecInfo info;
    for (auto _ : state) {
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(0x100E), &info);
        benchmark::DoNotOptimize(info.sampleRate);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribeUnknownPacketType);

void BM_PacketTypeFromDescription(benchmark::State& state) {
    const auto& types = KnownTypes();
    std::vector<AudioCodecInfo> records(types.size());
    // Filled before the timed loop, so that the iterations below measure only the way back from
    // record to type.
    for (std::size_t k = 0; k < types.size(); ++k) GetAudioCodecInfoByPacketType(types[k], &records[k]);
    std::size_t i = 0;
    for (auto _ : state) {
        // Reset for each record, so a result left by the previous look-up cannot pass for this
        // one.
        PacketType::kEnum type = static_cast<PacketType::kEnum>(0);
        GetPacketTypeByAudioCodecInfo(type, &records[i]);
        benchmark::DoNotOptimize(type);
        i = i + 1 == records.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacketTypeFromDescription);

void BM_TalkCodecNameRoundTrip(benchmark::State& state) {
    int v = 1;
    for (auto _ : state) {
        // The name from the inner call feeds the outer one, so an iteration times both look-ups
        // together.
        const TalkAudioCodec codec = GetAudioCodecType(GetAudioCodecName(static_cast<TalkAudioCodec>(v)));
        benchmark::DoNotOptimize(codec);
        // Cycles through 1 to 12: after 12 comes 1, and 0 is not passed.
        v = v == 12 ? 1 : v + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TalkCodecNameRoundTrip);

}  // namespace
