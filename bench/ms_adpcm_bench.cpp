// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM block decoding of coded test audio: one block per call
// and one second of audio per call, mono and stereo, 256-byte blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"
#include "bench_signal.h"
#include "ms_adpcm_bench_data.h"

namespace {

void Run(benchmark::State& state, int channels, int blocks) {
    constexpr int kBlockAlign = 256;
    const auto in = vela_bench::MakeMsAdpcmBlocks(channels, kBlockAlign, blocks);
    const int samplesPerBlock = channels == 1 ? 500 : 488;
    std::vector<int16_t> out(static_cast<size_t>(samplesPerBlock) * blocks);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS);
    dec->Init(channels, 16, 8000);
    dec->SetParameter("BlockAlign", kBlockAlign);
    vela_bench::DecodePayloadAndRelease(state, dec, in, out);
}

// One second at 8 kHz: 16 mono blocks (8000 samples), 33 stereo blocks.
void BM_MsAdpcmMonoBlock(benchmark::State& state) { Run(state, 1, 1); }
void BM_MsAdpcmMonoSecond(benchmark::State& state) { Run(state, 1, 16); }
void BM_MsAdpcmStereoBlock(benchmark::State& state) { Run(state, 2, 1); }
void BM_MsAdpcmStereoSecond(benchmark::State& state) { Run(state, 2, 33); }

BENCHMARK(BM_MsAdpcmMonoBlock);
BENCHMARK(BM_MsAdpcmMonoSecond);
BENCHMARK(BM_MsAdpcmStereoBlock);
BENCHMARK(BM_MsAdpcmStereoSecond);

}  // namespace
