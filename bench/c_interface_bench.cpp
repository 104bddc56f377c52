// SPDX-License-Identifier: Apache-2.0
// G.711 A-law decodes through the C interface, the calls the Python module
// makes: a 160-byte payload (20 ms) and a 1 MiB buffer per call. The Python
// benchmark (bench/python_bench.py) times the same calls from Python and
// reports the difference as the module's cost per call.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VelaAudioCodec_c.h"
#include "bench_signal.h"

namespace {

void DecodeThroughCInterface(benchmark::State& state, std::size_t payloadBytes) {
    const auto& pcm = vela_bench::Speech(8000);
    VelaEncoder* encoder = VelaCreateEncoder(5);
    VelaEncoderSetParameter(encoder, "Type", 0);
    VelaEncoderInit(encoder);
    // The speech repeated up to a whole number of payloads.
    std::vector<uint8_t> codes(pcm.size());
    int32_t coded = static_cast<int32_t>(codes.size());
    VelaEncoderEncode(encoder, pcm.data(), static_cast<int32_t>(pcm.size() * 2), codes.data(), &coded);
    VelaEncoderRelease(encoder);
    while (codes.size() < 2 * payloadBytes) codes.insert(codes.end(), codes.begin(), codes.end());

    VelaDecoder* decoder = VelaCreateDecoder(5);
    VelaDecoderInit(decoder, 1, 16, 8000);
    VelaDecoderSetParameter(decoder, "Type", 0);
    std::vector<int16_t> out(payloadBytes);
    vela_bench::Cursor at(codes.size(), payloadBytes);
    for (auto _ : state) {
        int32_t outBytes = static_cast<int32_t>(out.size() * 2);
        VelaDecoderDecode(decoder, codes.data() + at.Next(), static_cast<int32_t>(payloadBytes), out.data(),
                          &outBytes);
        benchmark::DoNotOptimize(out.data());
    }
    VelaDecoderRelease(decoder);
    vela_bench::ReportThroughput(state, payloadBytes, payloadBytes);
}

void BM_CInterfaceG711Decode160(benchmark::State& state) { DecodeThroughCInterface(state, 160); }
void BM_CInterfaceG711Decode1MiB(benchmark::State& state) { DecodeThroughCInterface(state, 1 << 20); }

BENCHMARK(BM_CInterfaceG711Decode160);
BENCHMARK(BM_CInterfaceG711Decode1MiB);

}  // namespace
