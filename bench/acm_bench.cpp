// SPDX-License-Identifier: Apache-2.0
// The ACM decoder (through the codec manager and its MS-ADPCM driver)
// against the direct Microsoft ADPCM decoder, on the same blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VelaAudioCodec.h"
#include "bench/bench_compare.h"

namespace {

// Any bytes are a valid Microsoft ADPCM block; a fixed pseudo-random
// payload keeps the runs comparable.
std::vector<uint8_t> Payload(int blocks, int blockAlign) {
    std::vector<uint8_t> p(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(blockAlign));
    uint32_t x = 0x12345678u;
    for (auto& b : p) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return p;
}

void Run(benchmark::State& state, CAudioDecoderBase* dec, const std::vector<uint8_t>& in, int samplesPerCall) {
    std::vector<uint8_t> out(static_cast<std::size_t>(samplesPerCall) * 2);
    for (auto _ : state) {
        int outBytes = static_cast<int>(out.size());
        benchmark::DoNotOptimize(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samplesPerCall);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// 22050 Hz mono, as packet type 0x3000: 512-byte blocks of 1012 samples.
constexpr int kBlockAlign = 512;
constexpr int kSamplesPerBlock = 1012;

void BM_AcmDecoder(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    if (dec == nullptr || dec->Init(1, 16, 22050) != 1) {
        state.SkipWithError("no ACM set-up");
        if (dec != nullptr) dec->Release();
        return;
    }
    Run(state, dec, Payload(blocks, kBlockAlign), blocks * kSamplesPerBlock);
    dec->Release();
}

void BM_AcmDecoder8Bit(benchmark::State& state) {
    // 8000 Hz, 8-bit output, as packet type 0x3100: 256-byte blocks of 500.
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    if (dec == nullptr || dec->Init(1, 8, 8000) != 1) {
        state.SkipWithError("no ACM set-up");
        if (dec != nullptr) dec->Release();
        return;
    }
    Run(state, dec, Payload(blocks, 256), blocks * 500);
    dec->Release();
}

void BM_DirectMsAdpcmDecoder(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS);
    if (dec == nullptr) {
        state.SkipWithError("no Microsoft ADPCM decoder");
        return;
    }
    dec->Init(1, 16, 22050);
    dec->SetParameter("BlockAlign", kBlockAlign);
    Run(state, dec, Payload(blocks, kBlockAlign), blocks * kSamplesPerBlock);
    dec->Release();
}

// One stream's decode beside 512 other open ACM decoders, against the same
// decode beside one other, as the comparison row cmp/acm_streams/decode/block
// (bench_compare.h's counters, so report.py shows it with its bar): a
// conversion must cost the same however many streams are open. Each round
// opens the others, times one pass of the minute's 256-byte blocks (8 kHz
// mono, one block per call) and closes them again, the two counts in turns.
void BM_AcmManyStreams(benchmark::State& state) {
    const vela_bench::Payloads* blocks = vela_bench::MsBlocks(1);
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
    if (blocks == nullptr || dec == nullptr || dec->Init(1, 16, 8000) != 1) {
        state.SkipWithError("no ACM set-up");
        if (dec != nullptr) dec->Release();
        return;
    }
    std::vector<uint8_t> out(4096);
    auto pass = [&](int others) -> double {
        std::vector<CAudioDecoderBase*> open;
        for (int i = 0; i < others; ++i) {
            CAudioDecoderBase* other = CreateAudioDecoder(AUDIO_CODEC_ACM);
            if (other == nullptr) break;
            if (other->Init(1, 16, 8000) != 1) {
                other->Release();
                break;
            }
            open.push_back(other);
        }
        int64_t bytes = 0;
        const double start = vela_bench::detail::ThreadCpuNs();
        for (std::size_t i = 0; i < blocks->Count(); ++i) {
            int outBytes = static_cast<int>(out.size());
            dec->Decode(blocks->Data(i), blocks->Size(i), out.data(), &outBytes);
            benchmark::DoNotOptimize(out.data());
            bytes += outBytes;
        }
        const double spent = vela_bench::detail::ThreadCpuNs() - start;
        for (CAudioDecoderBase* other : open) other->Release();
        if (static_cast<int>(open.size()) != others || bytes <= 0) return -1.0;
        return spent / static_cast<double>(bytes / 2);
    };
    constexpr int kMany = 512;
    if (pass(kMany) < 0) {  // untimed warm-up, and a check that 512 open
        state.SkipWithError("could not open the other decoders");
        dec->Release();
        return;
    }
    pass(1);
    std::vector<double> many;
    std::vector<double> one;
    std::vector<double> ratios;
    int64_t round = 0;
    for (auto _ : state) {
        double nsMany;
        double nsOne;
        if (round % 2 == 0) {
            nsMany = pass(kMany);
            nsOne = pass(1);
        } else {
            nsOne = pass(1);
            nsMany = pass(kMany);
        }
        many.push_back(nsMany);
        one.push_back(nsOne);
        ratios.push_back(nsOne / nsMany);
        ++round;
    }
    state.counters["ns:vela"] = vela_bench::detail::Median(many);
    state.counters["ns:one_other_open"] = vela_bench::detail::Median(one);
    state.counters["ratio:one_other_open"] = vela_bench::detail::Median(ratios);
    state.counters["samples"] = static_cast<double>(blocks->Count() * 500);
    state.counters["rate"] = 8000;
    state.counters["channels"] = 1;
    state.counters["rounds"] = static_cast<double>(round);
    dec->Release();
}

}  // namespace

BENCHMARK(BM_AcmManyStreams)->Name("cmp/acm_streams/decode/block")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcmDecoder)->Arg(1)->Arg(16);
BENCHMARK(BM_DirectMsAdpcmDecoder)->Arg(1)->Arg(16);
BENCHMARK(BM_AcmDecoder8Bit)->Arg(1)->Arg(16);
