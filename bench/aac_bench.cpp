// SPDX-License-Identifier: Apache-2.0
// AAC decoder against faad2 called directly on the same ADTS frames (the
// test fixture: 16 kHz stereo AAC LC), one frame per call in both.
#include <benchmark/benchmark.h>
#include <neaacdec.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/aac_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> AdtsFrames() {
    // The fixture is found relative to this source file's path; a file that cannot be opened reads
    // as no data and gives an empty list.
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/../tests/data/aac/stereo16k.aac";
    std::ifstream file(path, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Bytes> frames;
    std::size_t pos = 0;
    while (pos + 7 <= data.size()) {
        // The ADTS length is 13 bits over three bytes and counts the header: bytes 3 to 5 of 0x80,
        // 0x20, 0x5F give 0 + 256 + 2 = 258.
        const std::size_t length = (std::size_t{data[pos + 3] & 3u} << 11) | (std::size_t{data[pos + 4]} << 3) |
                                   (data[pos + 5] >> 5);
        // A length below the 7-byte header is malformed, and 0 would keep pos in place for ever; a
        // frame cut off by the end of the data is dropped.
        if (length < 7 || pos + length > data.size()) break;
        frames.emplace_back(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + length));
        pos += length;
    }
    return frames;
}

// Both sides start a fresh stream every pass, so each pass decodes the same
// frames from the same state.
void BM_AacDecodeAdapter(benchmark::State& state) {
    const auto frames = AdtsFrames();
    if (frames.empty()) state.SkipWithError("AAC fixture not found");
    Bytes out(8192);
    vela::CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
    for (auto _ : state) {
        decoder.Init(1, 16, 16000);
        for (const Bytes& frame : frames) {
            // Goes in as the buffer's capacity and comes back as the bytes written, so it is set
            // again for each frame.
            int outBytes = static_cast<int>(out.size());
            benchmark::DoNotOptimize(
                decoder.Decode(frame.data(), static_cast<int>(frame.size()), out.data(), &outBytes));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}

void BM_AacDecodeDirect(benchmark::State& state) {
    auto frames = AdtsFrames();
    // The loop body does not run after SkipWithError, so frames[0] below is not reached with an
    // empty list.
    if (frames.empty()) state.SkipWithError("AAC fixture not found");
    Bytes out(8192);
    for (auto _ : state) {
        NeAACDecHandle decoder = NeAACDecOpen();
        NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
        config->defSampleRate = 16000;
        // Without this faad2 doubles the output rate of streams at 24 kHz or below, 16000 to 32000
        // here. It has to be set before NeAACDecInit, which acts on it.
        config->dontUpSampleImplicitSBR = 1;
        NeAACDecSetConfiguration(decoder, config);
        unsigned long rate = 16000;
        unsigned char channels = 1;
        // Reads the stream's rate and channel count from the first header, replacing the values
        // above; the loop still decodes that frame.
        NeAACDecInit(decoder, frames[0].data(), frames[0].size(), &rate, &channels);
        for (Bytes& frame : frames) {
            NeAACDecFrameInfo info{};
            const void* pcm = NeAACDecDecode(decoder, &info, frame.data(), frame.size());
            // The PCM belongs to the decoder, so it is copied out before the next call. samples
            // counts all channels: 1024 stereo pairs are 2048 samples, 4096 bytes.
            if (pcm != nullptr && info.samples > 0) std::memcpy(out.data(), pcm, info.samples * 2);
        }
        NeAACDecClose(decoder);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}

BENCHMARK(BM_AacDecodeAdapter);
BENCHMARK(BM_AacDecodeDirect);

}  // namespace
