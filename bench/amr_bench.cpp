// SPDX-License-Identifier: Apache-2.0
// AMR-NB decoder against opencore-amrnb called directly on the same second
// of 12.2 kbit/s frames, one frame per call in both.
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/amr_decoder.h"

namespace {

constexpr int kFrames = 50;  // one second
constexpr int kFrameBytes = 32;  // 12.2 kbit/s: header byte and 31 speech bytes

std::vector<uint8_t> Frames() {
    // The 0 turns discontinuous transmission off, so no frame shrinks to a short SID frame and the
    // fixed 32-byte stride holds.
    void* encoder = Encoder_Interface_init(0);
    std::vector<uint8_t> frames(kFrames * kFrameBytes);
    int16_t pcm[vela::kAmrFrameSamples];
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < vela::kAmrFrameSamples; ++i) {
            // Time runs on across frames, so the tones have no phase jump at a frame border. The
            // two amplitudes add up to at most 8000, well inside 16 bits.
            const double t = static_cast<double>(f * vela::kAmrFrameSamples + i) / 8000.0;
            pcm[i] = static_cast<int16_t>(6000.0 * std::sin(2 * 3.14159265 * 140.0 * t) +
                                          2000.0 * std::sin(2 * 3.14159265 * 1130.0 * t));
        }
        Encoder_Interface_Encode(encoder, MR122, pcm, frames.data() + f * kFrameBytes, 0);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

void BM_AmrDecodeAdapter(benchmark::State& state) {
    const auto frames = Frames();
    std::vector<int16_t> out(kFrames * vela::kAmrFrameSamples);
    vela::CAudioDecoderAMR decoder(AUDIO_CODEC_AMR);
    decoder.Init(1, 16, 8000);
    // The frames keep their header byte: 0x3C holds frame type 7, which means 31 speech bytes
    // follow.
    decoder.SetParameter("HasFrameHeader", 1);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            int outBytes = 0;
            // Each frame has its own slot: frame 2 is read from byte 64 and written from sample
            // 320.
            benchmark::DoNotOptimize(decoder.Decode(frames.data() + f * kFrameBytes, kFrameBytes,
                                                    out.data() + f * vela::kAmrFrameSamples, &outBytes));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_AmrDecodeDirect(benchmark::State& state) {
    const auto frames = Frames();
    std::vector<int16_t> out(kFrames * vela::kAmrFrameSamples);
    // Opened once, as the adapter is, so on both sides the state after the last frame carries into
    // the next pass.
    void* decoder = Decoder_Interface_init();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            // No size is passed: the decoder takes the length from the header byte, so the whole
            // frame must be there. The final 0 marks the frame as undamaged.
            Decoder_Interface_Decode(decoder, frames.data() + f * kFrameBytes, out.data() + f * vela::kAmrFrameSamples,
                                     0);
        }
        benchmark::ClobberMemory();
    }
    Decoder_Interface_exit(decoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_AmrDecodeAdapter);
BENCHMARK(BM_AmrDecodeDirect);

}  // namespace
