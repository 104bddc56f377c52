// SPDX-License-Identifier: Apache-2.0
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
    vela_bench::DecodePayloadAndRelease(state, dec, in, out);
}

void BM_EtroVisionBlock(benchmark::State& state) { Run(state, 1); }
void BM_EtroVisionSecond(benchmark::State& state) { Run(state, 33); }

BENCHMARK(BM_EtroVisionBlock);
BENCHMARK(BM_EtroVisionSecond);

}  // namespace
