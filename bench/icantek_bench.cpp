// SPDX-License-Identifier: Apache-2.0
// ICanTek G72x2 decoding of coded speech-like audio: one 20 ms payload
// (80 bytes, 160 samples) per call and one second (4000 bytes) per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"
#include "bench_signal.h"
#include "engines/g726/g726_engine.h"

namespace {

std::vector<uint8_t> CodedSecond() {
    std::vector<int16_t> pcm(8000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pcm[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1270 * t));
    }
    vela::CG726Encoder enc;
    enc.Init(32, 1);
    std::vector<uint8_t> out(pcm.size() / 2);
    int outBytes = 0;
    enc.Encode(pcm.data(), static_cast<int>(pcm.size() * 2), out.data(), &outBytes);
    return out;
}

void Run(benchmark::State& state, int payloadBytes) {
    const auto coded = CodedSecond();
    std::vector<int16_t> out(static_cast<size_t>(payloadBytes) * 2);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G72X2_ICANTEK);
    dec->Init(1, 16, 8000);
    size_t pos = 0;
    for (auto _ : state) {
        // Walk through the coded second so the state sees real audio.
        if (pos + static_cast<size_t>(payloadBytes) > coded.size()) pos = 0;
        int outBytes = 0;
        benchmark::DoNotOptimize(dec->Decode(coded.data() + pos, payloadBytes, out.data(), &outBytes));
        benchmark::ClobberMemory();
        pos += static_cast<size_t>(payloadBytes);
    }
    dec->Release();
    vela_bench::ReportPerSample(state, out.size());
}

void BM_ICanTek20ms(benchmark::State& state) { Run(state, 80); }
void BM_ICanTekSecond(benchmark::State& state) { Run(state, 4000); }

BENCHMARK(BM_ICanTek20ms);
BENCHMARK(BM_ICanTekSecond);

}  // namespace
