// SPDX-License-Identifier: Apache-2.0
// The ACM decoder (through the codec manager and its MS-ADPCM driver)
// against the direct Microsoft ADPCM decoder, on the same blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"

namespace {

// Any bytes are a valid Microsoft ADPCM block; a fixed pseudo-random
// payload keeps the runs comparable.
std::vector<uint8_t> Payload(int blocks, int blockAlign) {
    std::vector<uint8_t> p(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(blockAlign));
    uint32_t x = 0x12345678u;
    for (auto& b : p) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return p;
}

void Run(benchmark::State& state, CAudioDecoderBase* dec, const std::vector<uint8_t>& in, int samplesPerCall) {
    std::vector<uint8_t> out(static_cast<std::size_t>(samplesPerCall) * 2);
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size());
        benchmark::DoNotOptimize(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samplesPerCall);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// 22050 Hz mono, as packet type 0x3000: 512-byte blocks of 1012 samples.
constexpr int kBlockAlign = 512;
constexpr int kSamplesPerBlock = 1012;

void BM_AcmDecoder(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    if (dec == nullptr || dec->Init(1, 16, 22050) != 1) {
        state.SkipWithError("no ACM set-up");
        if (dec != nullptr) dec->Release();
        return;
    }
    Run(state, dec, Payload(blocks, kBlockAlign), blocks * kSamplesPerBlock);
    dec->Release();
}

void BM_AcmDecoder8Bit(benchmark::State& state) {
    // 8000 Hz, 8-bit output, as packet type 0x3100: 256-byte blocks of 500.
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    if (dec == nullptr || dec->Init(1, 8, 8000) != 1) {
        state.SkipWithError("no ACM set-up");
        if (dec != nullptr) dec->Release();
        return;
    }
    Run(state, dec, Payload(blocks, 256), blocks * 500);
    dec->Release();
}

void BM_DirectMsAdpcmDecoder(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS);
    if (dec == nullptr) {
        state.SkipWithError("no Microsoft ADPCM decoder");
        return;
    }
    dec->Init(1, 16, 22050);
    dec->SetParameter("BlockAlign", kBlockAlign);
    Run(state, dec, Payload(blocks, kBlockAlign), blocks * kSamplesPerBlock);
    dec->Release();
}

}  // namespace

BENCHMARK(BM_AcmDecoder)->Arg(1)->Arg(16);
BENCHMARK(BM_DirectMsAdpcmDecoder)->Arg(1)->Arg(16);
BENCHMARK(BM_AcmDecoder8Bit)->Arg(1)->Arg(16);
