// EtroVision decoding: one 256-byte stereo block per call and one second
// of audio (33 blocks, 8052 sample pairs) per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"
#include "bench_signal.h"
#include "ms_adpcm_bench_data.h"

namespace {

void Run(benchmark::State& state, int blocks) {
    const auto in = vela_bench::MakeMsAdpcmBlocks(2, 256, blocks);
    std::vector<int16_t> out(static_cast<size_t>(488) * blocks);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS_ETROVISION);
    dec->Init(2, 16, 8000);
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size() * 2);
        benchmark::DoNotOptimize(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    dec->Release();
    vela_bench::ReportPerSample(state, out.size());
}

void BM_EtroVisionBlock(benchmark::State& state) { Run(state, 1); }
void BM_EtroVisionSecond(benchmark::State& state) { Run(state, 33); }

BENCHMARK(BM_EtroVisionBlock);
BENCHMARK(BM_EtroVisionSecond);

}  // namespace
