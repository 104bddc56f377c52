// SPDX-License-Identifier: Apache-2.0
// IMA ADPCM, mono and stereo: 20 ms and 1-second blocks through the coders.
// A stereo frame is two samples, so stereo figures count both channels.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_signal.h"
#include "waveform/ima_adpcm_coders.h"

namespace {

// Times encoding of blocks of `frames` samples per channel. The last argument gives 8 + samples
// bytes for a block's output, ample for 4-bit codes: 168 bytes for 160 mono samples.
void EncodeBlocks(benchmark::State& state, int channels, int frames) {
    vela::CAudioEncoderIMA_ADPCM encoder(AUDIO_CODEC_IMA_ADPCM);
    encoder.SetParameter("channel", channels);
    encoder.Init();
    const int samples = channels * frames;
    vela_bench::EncodeSpeech(state, encoder, samples, static_cast<std::size_t>(8 + samples));
}

// Encodes the whole speech buffer up front, so the timed loop holds only decoding.
void DecodeBlocks(benchmark::State& state, int channels, int frames) {
    const auto& pcm = vela_bench::Speech(8000);
    vela::CAudioEncoderIMA_ADPCM encoder(AUDIO_CODEC_IMA_ADPCM);
    encoder.SetParameter("channel", channels);
    encoder.Init();
    const int samples = channels * frames;
    // Every block the minute makes, back to back, each of blockBytes.
    int blockBytes = 0;
    std::vector<uint8_t> blocks;
    // Takes whole blocks only and drops a shorter tail. The speech must fill at least one block,
    // because blockBytes sizes everything below.
    for (std::size_t at = 0; at + static_cast<std::size_t>(samples) <= pcm.size(); at += samples) {
        std::vector<uint8_t> block(static_cast<std::size_t>(8 + samples));
        // Goes in as the room in block and comes back as the bytes written, so it is reset for
        // each block.
        int n = static_cast<int>(block.size());
        encoder.Encode(pcm.data() + at, samples * 2, block.data(), &n);
        // Only the last size is kept, which serves for all blocks because each codes the same
        // number of samples.
        blockBytes = n;
        blocks.insert(blocks.end(), block.begin(), block.begin() + n);
    }
    vela::CAudioDecoderIMA_ADPCM decoder(AUDIO_CODEC_IMA_ADPCM, 0);
    decoder.Init(channels, 16, 8000);
    // Leaves out 4 header bytes per channel and counts two samples per remaining byte: a mono
    // block of 84 bytes gives 2 * (84 - 4) = 160.
    const std::size_t decoded = 2 * static_cast<std::size_t>(blockBytes - 4 * channels);
    std::vector<int16_t> out(decoded);
    // Steps by one block, as each Decode call must start on a block header.
    vela_bench::Cursor at(blocks.size(), static_cast<std::size_t>(blockBytes));
    for (auto _ : state) {
        int outBytes = 0;
        decoder.Decode(blocks.data() + at.Next(), blockBytes, out.data(), &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    vela_bench::ReportThroughput(state, static_cast<std::size_t>(blockBytes), decoded);
}

// Lengths are per channel at 8000 Hz: 160 is 20 ms and 8000 is one second, so the stereo 20 ms
// case handles 320 samples.
void BM_ImaAdpcmMonoEncode20ms(benchmark::State& state) { EncodeBlocks(state, 1, 160); }
void BM_ImaAdpcmMonoEncode1s(benchmark::State& state) { EncodeBlocks(state, 1, 8000); }
void BM_ImaAdpcmStereoEncode20ms(benchmark::State& state) { EncodeBlocks(state, 2, 160); }
void BM_ImaAdpcmStereoEncode1s(benchmark::State& state) { EncodeBlocks(state, 2, 8000); }
void BM_ImaAdpcmMonoDecode20ms(benchmark::State& state) { DecodeBlocks(state, 1, 160); }
void BM_ImaAdpcmMonoDecode1s(benchmark::State& state) { DecodeBlocks(state, 1, 8000); }
void BM_ImaAdpcmStereoDecode20ms(benchmark::State& state) { DecodeBlocks(state, 2, 160); }
void BM_ImaAdpcmStereoDecode1s(benchmark::State& state) { DecodeBlocks(state, 2, 8000); }

BENCHMARK(BM_ImaAdpcmMonoEncode20ms);
BENCHMARK(BM_ImaAdpcmMonoEncode1s);
BENCHMARK(BM_ImaAdpcmStereoEncode20ms);
BENCHMARK(BM_ImaAdpcmStereoEncode1s);
BENCHMARK(BM_ImaAdpcmMonoDecode20ms);
BENCHMARK(BM_ImaAdpcmMonoDecode1s);
BENCHMARK(BM_ImaAdpcmStereoDecode20ms);
BENCHMARK(BM_ImaAdpcmStereoDecode1s);

}  // namespace
