// G.711 encode and decode, both laws, 20 ms payloads and 1-second buffers.
#include <benchmark/benchmark.h>

#include "VelaAudioCodec.h"
#include "waveform_bench_util.h"

namespace {

void BM_G711Encode(benchmark::State& state) {
    const int law = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G711);
    enc->SetParameter("Type", law);
    enc->Init();
    const std::vector<uint8_t> in = vela_bench::AsBytes(vela_bench::SpeechLike(samples));
    vela_bench::RunCoder(state, enc, &CAudioEncoderBase::Encode, in, static_cast<std::size_t>(samples), 0, samples);
    enc->Release();
}

void BM_G711Decode(benchmark::State& state) {
    const int law = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G711);
    enc->SetParameter("Type", law);
    const std::vector<uint8_t> pcm = vela_bench::AsBytes(vela_bench::SpeechLike(samples));
    std::vector<uint8_t> codes(static_cast<std::size_t>(samples));
    int n = 0;
    enc->Encode(pcm.data(), static_cast<int>(pcm.size()), codes.data(), &n);
    enc->Release();
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G711);
    dec->SetParameter("Type", law);
    dec->Init(1, 16, 8000);
    vela_bench::RunCoder(state, dec, &CAudioDecoderBase::Decode, codes, 2 * codes.size(), 0, samples);
    dec->Release();
}

// Arguments: law (0 A-law, 1 μ-law), samples per call.
BENCHMARK(BM_G711Encode)->ArgsProduct({{0, 1}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});
BENCHMARK(BM_G711Decode)->ArgsProduct({{0, 1}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});

}  // namespace
