// IMA ADPCM encode and decode, mono and stereo, 20 ms and 1-second blocks.
#include <benchmark/benchmark.h>

#include "VelaAudioCodec.h"
#include "waveform_bench_util.h"

namespace {

CAudioEncoderBase* MakeEncoder(int channels) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_IMA_ADPCM);
    enc->SetParameter("channel", channels);
    enc->Init();
    return enc;
}

// frames per channel: 20 ms or 1 s at 8 kHz.
std::vector<uint8_t> Pcm(int channels, int frames) {
    return vela_bench::AsBytes(vela_bench::SpeechLike(channels * frames));
}

void BM_ImaAdpcmEncode(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = MakeEncoder(channels);
    const std::vector<uint8_t> in = Pcm(channels, frames);
    const int room = 8 + channels * frames;
    vela_bench::RunCoder(state, enc, &CAudioEncoderBase::Encode, in, static_cast<std::size_t>(room), room,
                         int64_t{channels} * frames);
    enc->Release();
}

void BM_ImaAdpcmDecode(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    CAudioEncoderBase* enc = MakeEncoder(channels);
    const std::vector<uint8_t> in = Pcm(channels, frames);
    std::vector<uint8_t> block(static_cast<std::size_t>(8 + channels * frames));
    int n = static_cast<int>(block.size());
    enc->Encode(in.data(), static_cast<int>(in.size()), block.data(), &n);
    block.resize(static_cast<std::size_t>(n));
    enc->Release();
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_IMA_ADPCM);
    dec->Init(channels, 16, 8000);
    const int64_t samples = 2 * (static_cast<int64_t>(block.size()) - 4 * channels);
    vela_bench::RunCoder(state, dec, &CAudioDecoderBase::Decode, block, static_cast<std::size_t>(4 * block.size()), 0,
                         samples);
    dec->Release();
}

// Arguments: channels, frames per call.
BENCHMARK(BM_ImaAdpcmEncode)->ArgsProduct({{1, 2}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});
BENCHMARK(BM_ImaAdpcmDecode)->ArgsProduct({{1, 2}, {vela_bench::kPayload20ms, vela_bench::kBuffer1s}});

}  // namespace
