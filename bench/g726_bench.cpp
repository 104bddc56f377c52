// SPDX-License-Identifier: Apache-2.0
// G.726 at every rate: 20 ms payloads and 1-second buffers through the
// coders, encoding and decoding one continuous stream.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_signal.h"
#include "waveform/g726_coders.h"

namespace {

// Bytes of code for a number of samples (whole groups).
std::size_t CodedBytes(int rate, int samples) { return static_cast<std::size_t>(samples) * rate / 64; }

// The last argument is the code size of one call plus 8 spare bytes: 160 samples at 24 kbit/s make
// 160 * 24 / 64 = 60, so 68.
void EncodeFrames(benchmark::State& state, int rate, int samples) {
    vela::CAudioEncoderG726 encoder(AUDIO_CODEC_G726);
    encoder.SetParameter("Bitrate", rate);
    encoder.SetParameter("BigEndian", 1);
    encoder.Init();
    vela_bench::EncodeSpeech(state, encoder, samples, CodedBytes(rate, samples) + 8);
}

void DecodeFrames(benchmark::State& state, int rate, int samples) {
    const auto& pcm = vela_bench::Speech(8000);
    vela::CAudioEncoderG726 encoder(AUDIO_CODEC_G726);
    encoder.SetParameter("Bitrate", rate);
    encoder.SetParameter("BigEndian", 1);
    encoder.Init();
    std::vector<uint8_t> codes(CodedBytes(rate, static_cast<int>(pcm.size())) + 8);
    int coded = 0;
    // The whole speech is coded in one call because G.726 adapts its state from code to code: the
    // payloads cut from the result are consecutive pieces of one stream.
    encoder.Encode(pcm.data(), static_cast<int>(pcm.size() * 2), codes.data(), &coded);
    vela::CAudioDecoderG726 decoder(AUDIO_CODEC_G726);
    // Rate and packing must match the encoder's above. The codes carry neither, so other values
    // here would split the same bytes into different codes.
    decoder.SetParameter("Bitrate", rate);
    decoder.SetParameter("BigEndian", 1);
    // Payloads end on byte borders because 8 codes of n bits fill n bytes and both lengths used
    // are multiples of 8: at 40 kbit/s, 160 samples give 100 bytes.
    const std::size_t payload = CodedBytes(rate, samples);
    std::vector<int16_t> out(static_cast<std::size_t>(samples));
    // The cursor covers the byte count Encode reported, not codes.size(), which includes the spare
    // bytes.
    vela_bench::Cursor at(static_cast<std::size_t>(coded), payload);
    for (auto _ : state) {
        int outBytes = 0;
        decoder.Decode(codes.data() + at.Next(), static_cast<int>(payload), out.data(), &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    vela_bench::ReportThroughput(state, payload, static_cast<std::size_t>(samples));
}

// Arguments: rate in kbit/s.
void BM_G726Encode20ms(benchmark::State& state) { EncodeFrames(state, static_cast<int>(state.range(0)), 160); }
void BM_G726Encode1s(benchmark::State& state) { EncodeFrames(state, static_cast<int>(state.range(0)), 8000); }
void BM_G726Decode20ms(benchmark::State& state) { DecodeFrames(state, static_cast<int>(state.range(0)), 160); }
void BM_G726Decode1s(benchmark::State& state) { DecodeFrames(state, static_cast<int>(state.range(0)), 8000); }

BENCHMARK(BM_G726Encode20ms)->Arg(16)->Arg(24)->Arg(32)->Arg(40);
BENCHMARK(BM_G726Encode1s)->Arg(16)->Arg(24)->Arg(32)->Arg(40);
BENCHMARK(BM_G726Decode20ms)->Arg(16)->Arg(24)->Arg(32)->Arg(40);
BENCHMARK(BM_G726Decode1s)->Arg(16)->Arg(24)->Arg(32)->Arg(40);

}  // namespace
