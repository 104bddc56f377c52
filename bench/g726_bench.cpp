// G.726 encode and decode at every rate, 20 ms payloads and 1-second
// buffers, through the coders.
#include <benchmark/benchmark.h>

#include "VelaAudioCodec.h"
#include "waveform_bench_util.h"

namespace {

CAudioEncoderBase* MakeEncoder(int rate) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G726);
    enc->SetParameter("Bitrate", rate);
    enc->SetParameter("BigEndian", 1);
    enc->Init();
    return enc;
}

void BM_G726Encode(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = MakeEncoder(rate);
    const std::vector<uint8_t> in = vela_bench::AsBytes(vela_bench::SpeechLike(samples));
    vela_bench::RunCoder(state, enc, &CAudioEncoderBase::Encode, in, static_cast<std::size_t>(samples), 0, samples);
    enc->Release();
}

void BM_G726Decode(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = MakeEncoder(rate);
    const std::vector<uint8_t> pcm = vela_bench::AsBytes(vela_bench::SpeechLike(samples));
    std::vector<uint8_t> codes(static_cast<std::size_t>(samples));
    int n = 0;
    enc->Encode(pcm.data(), static_cast<int>(pcm.size()), codes.data(), &n);
    codes.resize(static_cast<std::size_t>(n));
    enc->Release();
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G726);
    dec->SetParameter("Bitrate", rate);
    dec->SetParameter("BigEndian", 1);
    vela_bench::RunCoder(state, dec, &CAudioDecoderBase::Decode, codes, 2 * static_cast<std::size_t>(samples) + 64, 0,
                         samples);
    dec->Release();
}

// Arguments: rate in kbit/s, samples per call.
BENCHMARK(BM_G726Encode)->ArgsProduct({{16, 24, 32, 40}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});
BENCHMARK(BM_G726Decode)->ArgsProduct({{16, 24, 32, 40}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});

}  // namespace
