// SPDX-License-Identifier: Apache-2.0
// PCM pass-through: the floor every other coder is measured against.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_signal.h"
#include "coders/pcm_coders.h"

namespace {

// Times the PCM coder in both directions on 8 kHz speech, at 160 and 8000 samples per call, with
// the decoder's swapbyte parameter at 0 and 1. Two helpers take the sizes, and the thin BM_
// functions only bind them, so each registered name stands for one fixed case. Encoding hands its
// loop to the shared EncodeSpeech, while decoding sets up the coder and runs a loop of its own.
void EncodeFrames(benchmark::State& state, int samples) {
    vela::CAudioEncoderPCM encoder(AUDIO_CODEC_PCM);
    encoder.Init();
    vela_bench::EncodeSpeech(state, encoder, samples, static_cast<std::size_t>(samples) * 2);
}

void DecodeFrames(benchmark::State& state, int samples, int swapbyte) {
    const auto& pcm = vela_bench::Speech(8000);
    vela::CAudioDecoderPCM decoder(AUDIO_CODEC_PCM);
    decoder.Init(1, 16, 8000);
    decoder.SetParameter("swapbyte", swapbyte);
    std::vector<uint8_t> out(static_cast<std::size_t>(samples) * 2);
    vela_bench::Cursor at(pcm.size(), static_cast<std::size_t>(samples));
    for (auto _ : state) {
        // Decode gets the address of this count, which goes in as the capacity of out. Setting it
        // again on each pass keeps a count written by one call from becoming the next call's
        // capacity.
        int outBytes = static_cast<int>(out.size());
        decoder.Decode(pcm.data() + at.Next(), samples * 2, out.data(), &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    vela_bench::ReportThroughput(state, static_cast<std::size_t>(samples) * 2, static_cast<std::size_t>(samples));
}

void BM_PcmEncode20ms(benchmark::State& state) { EncodeFrames(state, 160); }
void BM_PcmEncode1s(benchmark::State& state) { EncodeFrames(state, 8000); }
void BM_PcmDecode20ms(benchmark::State& state) { DecodeFrames(state, 160, 0); }
void BM_PcmDecode1s(benchmark::State& state) { DecodeFrames(state, 8000, 0); }
void BM_PcmDecodeSwapbyte20ms(benchmark::State& state) { DecodeFrames(state, 160, 1); }
void BM_PcmDecodeSwapbyte1s(benchmark::State& state) { DecodeFrames(state, 8000, 1); }

BENCHMARK(BM_PcmEncode20ms);
BENCHMARK(BM_PcmEncode1s);
BENCHMARK(BM_PcmDecode20ms);
BENCHMARK(BM_PcmDecode1s);
BENCHMARK(BM_PcmDecodeSwapbyte20ms);
BENCHMARK(BM_PcmDecodeSwapbyte1s);

}  // namespace
