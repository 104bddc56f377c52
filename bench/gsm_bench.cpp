// SPDX-License-Identifier: Apache-2.0
// GSM 06.10 coders against libgsm called directly on the same second of
// speech, one frame per call in both.
#include <benchmark/benchmark.h>
#include <gsm.h>

#include <cstdint>
#include <vector>

#include "adapters/gsm0610_coders.h"
#include "bench_signal.h"

namespace {

// Compares GSM 06.10 through the library's coder classes with direct libgsm calls. One iteration
// is 50 frames of 20 ms, and both sides loop over them one frame per call, so the difference
// between them is the wrapper's cost per frame. Speech supplies the PCM and Frames codes it with
// libgsm, giving both decode runs the same input. Each codec is set up before the timed loop and
// serves all its iterations.
constexpr int kFrames = 50;  // one second

std::vector<int16_t> Speech() { return vela_bench::ModulatedTone(kFrames * vela::kGsmFrameSamples); }

// Taken by value because gsm_encode wants a pointer to non-const samples; the callers pass a
// temporary, so nothing is copied.
std::vector<uint8_t> Frames(std::vector<int16_t> pcm) {
    gsm encoder = gsm_create();
    std::vector<uint8_t> frames(kFrames * vela::kGsmFrameBytes);
    for (int f = 0; f < kFrames; ++f) {
        gsm_encode(encoder, pcm.data() + f * vela::kGsmFrameSamples, frames.data() + f * vela::kGsmFrameBytes);
    }
    gsm_destroy(encoder);
    return frames;
}

void BM_GsmEncodeAdapter(benchmark::State& state) {
    const auto pcm = Speech();
    std::vector<uint8_t> out(kFrames * vela::kGsmFrameBytes);
    vela::CAudioEncoderGSM0610 encoder(AUDIO_CODEC_GSM0610);
    encoder.Init();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            int outBytes = 0;
            benchmark::DoNotOptimize(encoder.Encode(pcm.data() + f * vela::kGsmFrameSamples, vela::kGsmFramePcmBytes,
                                                    out.data() + f * vela::kGsmFrameBytes, &outBytes));
        }
        // Makes the compiler assume that memory is read here, so the stores into the output buffer
        // are not optimized away.
        benchmark::ClobberMemory();
    }
    // Items are frames, so 50 items per second is real time.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_GsmEncodeDirect(benchmark::State& state) {
    // Not const, unlike in the adapter run, because gsm_encode takes a non-const sample pointer.
    auto pcm = Speech();
    std::vector<uint8_t> out(kFrames * vela::kGsmFrameBytes);
    gsm encoder = gsm_create();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            gsm_encode(encoder, pcm.data() + f * vela::kGsmFrameSamples, out.data() + f * vela::kGsmFrameBytes);
        }
        benchmark::ClobberMemory();
    }
    gsm_destroy(encoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_GsmDecodeAdapter(benchmark::State& state) {
    const auto frames = Frames(Speech());
    std::vector<int16_t> out(kFrames * vela::kGsmFrameSamples);
    vela::CAudioDecoderGSM0610 decoder(AUDIO_CODEC_GSM0610);
    decoder.Init(1, 16, 8000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            int outBytes = 0;
            benchmark::DoNotOptimize(decoder.Decode(frames.data() + f * vela::kGsmFrameBytes, vela::kGsmFrameBytes,
                                                    out.data() + f * vela::kGsmFrameSamples, &outBytes));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_GsmDecodeDirect(benchmark::State& state) {
    // Not const for the same reason: gsm_decode takes a non-const frame pointer.
    auto frames = Frames(Speech());
    std::vector<int16_t> out(kFrames * vela::kGsmFrameSamples);
    gsm decoder = gsm_create();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            // gsm_decode returns non-zero when a frame lacks the GSM signature in its first four
            // bits. The value is kept alive for timing but not checked; the frames come straight
            // from gsm_encode, which writes that signature.
            benchmark::DoNotOptimize(gsm_decode(decoder, frames.data() + f * vela::kGsmFrameBytes,
                                                out.data() + f * vela::kGsmFrameSamples));
        }
        benchmark::ClobberMemory();
    }
    gsm_destroy(decoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_GsmEncodeAdapter);
BENCHMARK(BM_GsmEncodeDirect);
BENCHMARK(BM_GsmDecodeAdapter);
BENCHMARK(BM_GsmDecodeDirect);

}  // namespace
