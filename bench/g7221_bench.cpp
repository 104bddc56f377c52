// SPDX-License-Identifier: Apache-2.0
// G.722.1 coders per mode, one 20 ms frame per Encode or Decode call over a
// minute of speech-like PCM; "x_realtime" is audio seconds coded per second.
// 14 kHz at 48 kbit/s, which the coders refuse, is measured on the engine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/g7221_coders.h"
#include "bench_signal.h"
#include "engines/g7221/g7221_engine.h"

namespace {

// Times G.722.1 one 20 ms frame per iteration, through the library's coder classes and, for 48
// kbit/s, on the engine functions directly. The decode runs need a bit stream first, so Coded
// makes one with the engine before timing starts. Every benchmark ends in Report, which turns the
// frame's byte count, sample count and rate into counters; the library multiplies these by the
// iteration count and divides by the elapsed time.
void Report(benchmark::State& state, int pcmBytes, int samples, int rate) {
    vela_bench::ReportThroughput(state, static_cast<std::size_t>(pcmBytes), static_cast<std::size_t>(samples));
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    // One iteration covers samples / rate seconds of audio, for example 640 / 32000 = 0.02, so
    // 5000 iterations in a second show as 100. The cast keeps the division from truncating to
    // zero.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsIterationInvariantRate);
}

// The minute of speech at the mode's rate, coded once.
std::vector<uint8_t> Coded(int bitrate, int bandwidth, const std::vector<int16_t>& pcm) {
    vela::g7221::Mode mode{};
    vela::g7221::MakeMode(bitrate, bandwidth, mode);
    // Static state outlives the call and is shared by later ones, so it has to be reset before
    // each new stream.
    static vela::g7221::EncoderState encoder;
    vela::g7221::ResetEncoder(encoder);
    std::vector<uint8_t> coded;
    // A tail shorter than one frame is dropped, so the result holds whole frames.
    for (std::size_t at = 0; at + mode.frameSamples <= pcm.size(); at += mode.frameSamples) {
        vela::g7221::EncodeFrame(encoder, mode, pcm.data() + at);
        // The words are copied in the host's byte order; BM_G7221EngineDecode48k relies on this
        // when it copies them back into words.
        const auto* bytes = reinterpret_cast<const uint8_t*>(encoder.words);
        coded.insert(coded.end(), bytes, bytes + 2 * mode.wordsPerFrame);
    }
    return coded;
}

void BM_G7221Encode(benchmark::State& state) {
    const int bitrate = static_cast<int>(state.range(0));
    const int bandwidth = static_cast<int>(state.range(1));
    const int rate = bandwidth == 7000 ? 16000 : 32000;
    // There are 50 frames in a second: 16000 / 50 = 320 samples, 32000 / 50 = 640.
    const int samples = rate / 50;
    const auto& pcm = vela_bench::Speech(rate);
    vela::CAudioEncoderG7221 encoder(AUDIO_CODEC_G7221);
    encoder.SetParameter("bitrate", bitrate);
    encoder.SetParameter("bandwidth", bandwidth);
    encoder.Init();
    uint8_t out[120];
    vela_bench::Cursor at(pcm.size(), static_cast<std::size_t>(samples));
    for (auto _ : state) {
        int outBytes = sizeof out;
        benchmark::DoNotOptimize(encoder.Encode(pcm.data() + at.Next(), 2 * samples, out, &outBytes));
        benchmark::ClobberMemory();
    }
    Report(state, 2 * samples, samples, rate);
}

void BM_G7221Decode(benchmark::State& state) {
    const int bitrate = static_cast<int>(state.range(0));
    const int bandwidth = static_cast<int>(state.range(1));
    const int rate = bandwidth == 7000 ? 16000 : 32000;
    const int samples = rate / 50;
    // Bits per second over 50 frames and 8 bits: 24000 / 400 = 60 bytes. This must equal the 2 *
    // wordsPerFrame bytes that Coded appends per frame, or the cursor would drift off the frame
    // starts.
    const int frameBytes = bitrate / 400;
    const std::vector<uint8_t> coded = Coded(bitrate, bandwidth, vela_bench::Speech(rate));
    vela::CAudioDecoderG7221 decoder(AUDIO_CODEC_G7221);
    decoder.Init(1, 16, 16000);
    decoder.SetParameter("bitrate", bitrate);
    decoder.SetParameter("bandwidth", bandwidth);
    std::vector<int16_t> out(static_cast<std::size_t>(samples));
    vela_bench::Cursor at(coded.size(), static_cast<std::size_t>(frameBytes));
    for (auto _ : state) {
        int outBytes = 2 * samples;
        benchmark::DoNotOptimize(decoder.Decode(coded.data() + at.Next(), frameBytes, out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    Report(state, frameBytes, samples, rate);
}

void BM_G7221EngineEncode48k(benchmark::State& state) {
    const auto& pcm = vela_bench::Speech(32000);
    vela::g7221::Mode mode{};
    vela::g7221::MakeMode(48000, 14000, mode);
    static vela::g7221::EncoderState encoder;
    vela::g7221::ResetEncoder(encoder);
    vela_bench::Cursor at(pcm.size(), 640);
    for (auto _ : state) {
        vela::g7221::EncodeFrame(encoder, mode, pcm.data() + at.Next());
        benchmark::ClobberMemory();
    }
    Report(state, 1280, 640, 32000);
}

void BM_G7221EngineDecode48k(benchmark::State& state) {
    const std::vector<uint8_t> coded = Coded(48000, 14000, vela_bench::Speech(32000));
    vela::g7221::Mode mode{};
    vela::g7221::MakeMode(48000, 14000, mode);
    static vela::g7221::DecoderState decoder;
    vela::g7221::ResetDecoder(decoder);
    vela_bench::Cursor at(coded.size(), 120);
    uint16_t words[vela::g7221::kMaxFrameWords];
    for (auto _ : state) {
        // DecodeFrame takes 16-bit words but the stream is a byte vector; memcpy moves the 120
        // bytes (60 words) without alignment or aliasing trouble. The copy is inside the timed
        // loop, so its small cost is counted.
        std::memcpy(words, coded.data() + at.Next(), 120);
        benchmark::DoNotOptimize(vela::g7221::DecodeFrame(decoder, mode, words));
        benchmark::ClobberMemory();
    }
    Report(state, 120, 640, 32000);
}

}  // namespace

// Each pair is bitrate then bandwidth, read back as range(0) and range(1). A bandwidth other than
// 7000 is run at 32 kHz.
BENCHMARK(BM_G7221Encode)
    ->ArgNames({"bitrate", "bandwidth"})
    ->Args({16000, 7000})
    ->Args({24000, 7000})
    ->Args({32000, 7000})
    ->Args({16000, 14000})
    ->Args({24000, 14000})
    ->Args({32000, 14000});
BENCHMARK(BM_G7221Decode)
    ->ArgNames({"bitrate", "bandwidth"})
    ->Args({24000, 7000})
    ->Args({32000, 7000})
    ->Args({24000, 14000})
    ->Args({32000, 14000});
BENCHMARK(BM_G7221EngineEncode48k);
BENCHMARK(BM_G7221EngineDecode48k);
