// SPDX-License-Identifier: Apache-2.0
// What the benchmarks share: a minute of speech-like PCM at the codec's
// rate, a short test tone for the comparisons with the engine libraries,
// and the reporting pattern every codec's benchmark follows.
//
// The pattern: one benchmark that codes 20 ms payloads (one Encode or
// Decode call per iteration, walking through the minute) and one that codes
// a 1-second buffer per call where the codec takes any length, both reporting
// bytes per second of input and samples per second of audio:
//
//   static void BM_FooEncode20ms(benchmark::State& state) {
//       const auto& pcm = vela_bench::Speech(8000);
//       vela_bench::Cursor at(pcm.size(), 160);
//       for (auto _ : state) { ... Encode(pcm.data() + at.Next(), 320, ...) ... }
//       vela_bench::ReportThroughput(state, 320, 160);
//   }
#ifndef VELA_BENCH_BENCH_SIGNAL_H
#define VELA_BENCH_BENCH_SIGNAL_H

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tools/vela-audio/speech_signal.h"

namespace vela_bench {

constexpr double kSpeechSeconds = 60.0;

// A minute of mono speech-like PCM at rate Hz (made once per rate).
inline const std::vector<int16_t>& Speech(int rate) {
    static std::mutex lock;
    static std::map<int, std::vector<int16_t>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto& signal = made[rate];
    if (signal.empty()) signal = vela_tool::SpeechLikeSignal(rate, kSpeechSeconds, 1);
    return signal;
}

// samples of an 8 kHz test tone: a 140 Hz voice swelling at 3 Hz over a
// steady 1130 Hz tone (what the engine-against-library comparisons code).
inline std::vector<int16_t> ModulatedTone(std::size_t samples) {
    std::vector<int16_t> pcm(samples);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pcm[i] = static_cast<int16_t>(6000.0 * std::sin(2 * 3.14159265 * 140.0 * t) *
                                      (0.6 + 0.4 * std::sin(2 * 3.14159265 * 3.0 * t)) +
                                      2000.0 * std::sin(2 * 3.14159265 * 1130.0 * t));
    }
    return pcm;
}

// Steps through a buffer of total items in strides of step, wrapping
// before a stride would run past the end.
class Cursor {
public:
    Cursor(std::size_t total, std::size_t step) : total_(total), step_(step) {}
    std::size_t Next() {
        if (at_ + step_ > total_) at_ = 0;
        const std::size_t here = at_;
        at_ += step_;
        return here;
    }

private:
    std::size_t total_, step_, at_ = 0;
};

// Input bytes and audio samples handled per iteration, as rates.
inline void ReportThroughput(benchmark::State& state, std::size_t bytesPerIteration, std::size_t samplesPerIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samplesPerIteration),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// The encode benchmark of a codec that takes any number of samples: each
// iteration encodes the next `samples` samples of the 8000 Hz minute into
// outSize bytes of output (announced as the capacity), and the throughput
// is reported.
template <class Encoder>
void EncodeSpeech(benchmark::State& state, Encoder& encoder, int samples, std::size_t outSize) {
    const auto& pcm = Speech(8000);
    std::vector<uint8_t> out(outSize);
    Cursor at(pcm.size(), static_cast<std::size_t>(samples));
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size());
        encoder.Encode(pcm.data() + at.Next(), samples * 2, out.data(), &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    ReportThroughput(state, static_cast<std::size_t>(samples) * 2, static_cast<std::size_t>(samples));
}

// Samples decoded per iteration as items per second, and as nanoseconds
// per sample.
inline void ReportPerSample(benchmark::State& state, std::size_t samplesPerIteration) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The decode benchmark of one payload: each iteration decodes all of `in`
// into out (its size announced as the capacity); then the decoder is
// released and the rate per output sample reported.
template <class Decoder>
void DecodePayloadAndRelease(benchmark::State& state, Decoder* dec, const std::vector<uint8_t>& in,
                             std::vector<int16_t>& out) {
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size() * 2);
        benchmark::DoNotOptimize(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    dec->Release();
    ReportPerSample(state, out.size());
}

}  // namespace vela_bench

#endif  // VELA_BENCH_BENCH_SIGNAL_H
