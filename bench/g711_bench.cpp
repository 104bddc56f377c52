// SPDX-License-Identifier: Apache-2.0
// G.711, both laws: 20 ms payloads and 1-second buffers through the coders.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_signal.h"
#include "waveform/g711_coders.h"

namespace {

// Times the G.711 coders with law 0 for A-law and 1 for mu-law, at either 160 samples (20 ms at 8
// kHz) or 8000 samples (one second) per call. Encoding hands the coder to the shared speech loop;
// decoding first codes the whole speech buffer outside the timed loop and then steps through those
// bytes. The BM_ wrappers just fix the law and the length.
void EncodeFrames(benchmark::State& state, int law, int samples) {
    vela::CAudioEncoderG711 encoder(AUDIO_CODEC_G711);
    encoder.SetParameter("Type", law);
    encoder.Init();
    vela_bench::EncodeSpeech(state, encoder, samples, static_cast<std::size_t>(samples));
}

void DecodeFrames(benchmark::State& state, int law, int samples) {
    const auto& pcm = vela_bench::Speech(8000);
    vela::CAudioEncoderG711 encoder(AUDIO_CODEC_G711);
    encoder.SetParameter("Type", law);
    // G.711 turns one 16-bit sample into one byte, so this buffer has as many bytes as the speech
    // has samples, while Encode below is told the input size in bytes, twice that count.
    std::vector<uint8_t> codes(pcm.size());
    int coded = 0;
    encoder.Encode(pcm.data(), static_cast<int>(pcm.size() * 2), codes.data(), &coded);
    vela::CAudioDecoderG711 decoder(AUDIO_CODEC_G711);
    decoder.SetParameter("Type", law);
    decoder.Init(1, 16, 8000);
    std::vector<int16_t> out(static_cast<std::size_t>(samples));
    // For the same reason the step is the sample count itself: a 160-sample call reads 160 bytes
    // and needs room for 320 bytes of PCM.
    vela_bench::Cursor at(codes.size(), static_cast<std::size_t>(samples));
    for (auto _ : state) {
        int outBytes = 0;
        decoder.Decode(codes.data() + at.Next(), samples, out.data(), &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    vela_bench::ReportThroughput(state, static_cast<std::size_t>(samples), static_cast<std::size_t>(samples));
}

void BM_G711ALawEncode20ms(benchmark::State& state) { EncodeFrames(state, 0, 160); }
void BM_G711ALawEncode1s(benchmark::State& state) { EncodeFrames(state, 0, 8000); }
void BM_G711ULawEncode20ms(benchmark::State& state) { EncodeFrames(state, 1, 160); }
void BM_G711ULawEncode1s(benchmark::State& state) { EncodeFrames(state, 1, 8000); }
void BM_G711ALawDecode20ms(benchmark::State& state) { DecodeFrames(state, 0, 160); }
void BM_G711ALawDecode1s(benchmark::State& state) { DecodeFrames(state, 0, 8000); }
void BM_G711ULawDecode20ms(benchmark::State& state) { DecodeFrames(state, 1, 160); }
void BM_G711ULawDecode1s(benchmark::State& state) { DecodeFrames(state, 1, 8000); }

BENCHMARK(BM_G711ALawEncode20ms);
BENCHMARK(BM_G711ALawEncode1s);
BENCHMARK(BM_G711ULawEncode20ms);
BENCHMARK(BM_G711ULawEncode1s);
BENCHMARK(BM_G711ALawDecode20ms);
BENCHMARK(BM_G711ALawDecode1s);
BENCHMARK(BM_G711ULawDecode20ms);
BENCHMARK(BM_G711ULawDecode1s);

}  // namespace
