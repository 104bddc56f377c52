// SPDX-License-Identifier: Apache-2.0
// G.729A coders against bcg729 called directly on the same second of speech.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "adapters/g729a_coders.h"
#include "bench_signal.h"

namespace {

// Compares G.729A through the library's coder classes with the same work done by calling bcg729
// directly, so the gap between an Adapter and a Direct run shows the cost of the wrapper. Speech
// supplies the PCM, and Frames codes it once with bcg729 for both decode runs. One iteration is
// 100 frames of 10 ms: the adapter runs pass them in a single call, the direct runs loop frame by
// frame. Codecs are created before the timed loop and reused by all its iterations.
constexpr int kFrames = 100;  // one second

std::vector<int16_t> Speech() { return vela_bench::ModulatedTone(kFrames * vela::kG729FrameSamples); }

std::vector<uint8_t> Frames(const std::vector<int16_t>& pcm) {
    // The 0 turns voice activity detection off, so frames come out at full size and can sit at
    // fixed offsets of kG729FrameBytes. That is why length is not looked at.
    auto* encoder = initBcg729EncoderChannel(0);
    std::vector<uint8_t> frames(kFrames * vela::kG729FrameBytes);
    for (int f = 0; f < kFrames; ++f) {
        uint8_t length = 0;
        bcg729Encoder(encoder, pcm.data() + f * vela::kG729FrameSamples, frames.data() + f * vela::kG729FrameBytes,
                      &length);
    }
    closeBcg729EncoderChannel(encoder);
    return frames;
}

void BM_G729EncodeAdapter(benchmark::State& state) {
    const auto pcm = Speech();
    std::vector<uint8_t> out(kFrames * vela::kG729FrameBytes);
    auto* encoder = new vela::CAudioEncoderG729(AUDIO_CODEC_G729);
    // After SkipWithError the timed loop runs no iterations, but the function carries on, so
    // Release is still reached.
    if (encoder->Init() != 1) state.SkipWithError("the G.729 encoder side is held");
    for (auto _ : state) {
        // Set again on each pass, since Encode gets its address: it goes in as the size of the
        // output buffer.
        int outBytes = static_cast<int>(out.size());
        benchmark::DoNotOptimize(
            encoder->Encode(pcm.data(), static_cast<int>(pcm.size() * 2), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    encoder->Release();
    // Items are frames, so 100 items per second is real time.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_G729EncodeDirect(benchmark::State& state) {
    const auto pcm = Speech();
    std::vector<uint8_t> out(kFrames * vela::kG729FrameBytes);
    auto* encoder = initBcg729EncoderChannel(0);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            uint8_t length = 0;
            bcg729Encoder(encoder, pcm.data() + f * vela::kG729FrameSamples, out.data() + f * vela::kG729FrameBytes,
                          &length);
        }
        benchmark::ClobberMemory();
    }
    closeBcg729EncoderChannel(encoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_G729DecodeAdapter(benchmark::State& state) {
    const auto frames = Frames(Speech());
    std::vector<int16_t> out(kFrames * vela::kG729FrameSamples);
    auto* decoder = new vela::CAudioDecoderG729(AUDIO_CODEC_G729);
    if (decoder->Init(1, 16, 8000) != 1) state.SkipWithError("the G.729 decoder side is held");
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size() * 2);
        benchmark::DoNotOptimize(
            decoder->Decode(frames.data(), static_cast<int>(frames.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    decoder->Release();
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_G729DecodeDirect(benchmark::State& state) {
    const auto frames = Frames(Speech());
    std::vector<int16_t> out(kFrames * vela::kG729FrameSamples);
    auto* decoder = initBcg729DecoderChannel();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            // The three zeros say that the frame is not erased, is not a SID frame and holds no
            // RFC 3389 payload, so it is decoded as ordinary speech.
            bcg729Decoder(decoder, frames.data() + f * vela::kG729FrameBytes, vela::kG729FrameBytes, 0, 0, 0,
                          out.data() + f * vela::kG729FrameSamples);
        }
        benchmark::ClobberMemory();
    }
    closeBcg729DecoderChannel(decoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_G729EncodeAdapter);
BENCHMARK(BM_G729EncodeDirect);
BENCHMARK(BM_G729DecodeAdapter);
BENCHMARK(BM_G729DecodeDirect);

}  // namespace
