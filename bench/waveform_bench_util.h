// Test signal and loop shared by the waveform coder benchmarks: 20 ms
// payloads and 1-second buffers of 8 kHz speech-like PCM.
#ifndef VELA_BENCH_WAVEFORM_BENCH_UTIL_H
#define VELA_BENCH_WAVEFORM_BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"

namespace vela_bench {

// Supplies a repeatable speech-like signal, its view as bytes, and one timing loop for the
// waveform coders. RunCoder takes a pointer to the Encode or Decode member, so the same loop
// serves both directions.
constexpr int kPayload20ms = 160;
constexpr int kBuffer1s = 8000;

inline std::vector<int16_t> SpeechLike(int samples) {
    std::vector<int16_t> s(static_cast<std::size_t>(samples));
    double ph = 0;
    uint32_t noise = 0x2468ACEu;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 8000.0;
        // The phase is accumulated, so the pitch glides between 70 and 170 Hz without jumps in the
        // waveform.
        ph += 2 * M_PI * (120 + 50 * std::sin(2 * M_PI * 0.7 * t)) / 8000;
        const double env = 0.1 + 0.9 * std::fabs(std::sin(2 * M_PI * 2.3 * t));
        noise = noise * 1664525u + 1013904223u;
        // The harmonics sum to at most 1.75, which the division removes, leaving 9000 at most; the
        // noise adds -2048 to 2047. The total stays within 11048, so the cast to int16_t needs no
        // clipping.
        const double v = env * 9000 * (std::sin(ph) + 0.5 * std::sin(3 * ph) + 0.25 * std::sin(7 * ph)) / 1.75 +
                         static_cast<int32_t>(noise >> 20) - 2048;
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

// Runs Encode or Decode over the same input, reporting samples per second.
template <class Coder, class Method>
void RunCoder(benchmark::State& state, Coder* coder, Method method, const std::vector<uint8_t>& in,
              std::size_t outRoom, int capacity, int64_t samplesPerCall) {
    // outRoom is what is allocated and capacity is what the coder is told, so capacity must not
    // exceed outRoom.
    std::vector<uint8_t> out(outRoom);
    for (auto _ : state) {
        int outBytes = capacity;
        benchmark::DoNotOptimize((coder->*method)(in.data(), static_cast<int>(in.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samplesPerCall);
}

inline std::vector<uint8_t> AsBytes(const std::vector<int16_t>& pcm) {
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
    return std::vector<uint8_t>(p, p + pcm.size() * 2);
}

}  // namespace vela_bench

#endif  // VELA_BENCH_WAVEFORM_BENCH_UTIL_H
