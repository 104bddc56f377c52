// SPDX-License-Identifier: Apache-2.0
// The readers of vela-audio on untrusted files: the RIFF/WAV chunk reader,
// the ADTS and .amr framing and the raw-payload cutting, then the decoder
// the stream names. Each input is read twice, once as a file read whole
// and once as a pipe that hands over odd-sized pieces; both readings must
// refuse it with the same message or cut the same payloads and decode the
// same PCM. The sanitizers catch any read past the input.
//
// Input: byte 0 picks the command line (no flags, --codec, --packet-type,
// or --codec with --payload-bytes), byte 1 its codec or packet type, byte
// 2 the payload length and the seed of the pipe's piece sizes; the rest
// is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "file_reader.h"
#include "tool_common.h"

namespace {

using namespace vela_tool;

constexpr const char* kCodecs[] = {"pcm", "g711", "g726", "g729", "g7221", "gsm", "ima-adpcm",
                                   "ima-adpcm-noheader", "ms-adpcm", "etrovision", "icantek", "amr", "aac"};
constexpr const char* kPacketTypes[] = {"0x1001", "0x1003", "0x1005", "0x100C", "0x3002", "0x3005", "0x4000",
                                        "0x4008", "0x4009", "0x5007", "0xA018", "0x1004"};

// Everything a decode makes of the input, for comparing two readings.
struct Outcome {
    std::string error;
    std::vector<uint64_t> pieces;  // offset, size and completeness of each piece
    std::vector<uint8_t> pcm;
};

Outcome Read(const StreamOptions& options, const uint8_t* data, std::size_t size, uint32_t pieceSeed) {
    Outcome outcome;
    std::size_t at = 0;
    uint32_t state = pieceSeed;
    ByteSource::ReadFunction read = [&](uint8_t* buffer, std::size_t n) -> std::size_t {
        std::size_t piece = size - at;
        if (pieceSeed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<std::size_t>(piece, 1 + 2 * ((state >> 16) % 50));  // odd, 1 to 99 bytes
        }
        piece = std::min(piece, n);
        std::memcpy(buffer, data + at, piece);
        at += piece;
        return piece;
    };
    try {
        FileReader reader("input", read, options);
        const AudioCodecInfo& record = reader.Record();
        const auto codec = static_cast<AudioCodecEnum>(record.codecType);
        std::unique_ptr<CAudioDecoderBase, DecoderDeleter> decoder(CreateAudioDecoder(codec));
        bool decoding = decoder != nullptr && decoder->Init(record.channels, record.bitsPerSample, record.sampleRate) == 1;
        for (int i = 0; decoding && i < record.paramCount; ++i) {
            decoding = decoder->SetParameter(record.params[i].name, record.params[i].value) == 1;
        }
        std::vector<uint8_t> pcm;
        FileReader::Payload piece;
        for (int count = 0; count < 4096 && reader.Next(piece); ++count) {
            outcome.pieces.insert(outcome.pieces.end(), {piece.offset, piece.size, piece.complete ? 1u : 0u});
            if (piece.skipped || piece.tag || !piece.complete || !decoding) continue;
            // A copy of exactly the payload, so a decoder reading past it is seen.
            const std::vector<uint8_t> payload(piece.data, piece.data + piece.size);
            const std::size_t room = payload.size() * 64 + 65536;
            pcm.assign(room, 0);
            int outBytes = static_cast<int>(room);
            if (decoder->Decode(payload.data(), static_cast<int>(payload.size()), pcm.data(), &outBytes) == 1 &&
                outBytes > 0 && static_cast<std::size_t>(outBytes) <= room) {
                outcome.pcm.insert(outcome.pcm.end(), pcm.begin(), pcm.begin() + outBytes);
            }
        }
    } catch (const ToolError& e) {
        outcome.error = std::to_string(e.exitCode()) + " " + e.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    StreamOptions options;
    switch (data[0] % 4) {
        case 0:
            break;
        case 1:
            options.codec = kCodecs[data[1] % std::size(kCodecs)];
            break;
        case 2:
            options.packetType = kPacketTypes[data[1] % std::size(kPacketTypes)];
            break;
        default:
            options.codec = kCodecs[data[1] % std::size(kCodecs)];
            options.payloadBytes = 1 + data[2];
            break;
    }
    if (options.codec == "ms-adpcm") options.params.push_back("BlockAlign=" + std::to_string(32 + data[2]));
    const Outcome whole = Read(options, data + 3, size - 3, 0);
    const Outcome piped = Read(options, data + 3, size - 3, 1u + data[2]);
    if (whole.error != piped.error || whole.pieces != piped.pieces || whole.pcm != piped.pcm) {
        std::fprintf(stderr, "the reading depends on how the input arrives:\n  whole: %s, %zu pieces, %zu PCM bytes\n"
                             "  piped: %s, %zu pieces, %zu PCM bytes\n",
                     whole.error.c_str(), whole.pieces.size() / 3, whole.pcm.size(), piped.error.c_str(),
                     piped.pieces.size() / 3, piped.pcm.size());
        std::abort();
    }
    return 0;
}
