// SPDX-License-Identifier: Apache-2.0
// The decode side's readers: what a stream is (from the command line or
// from the input's own WAV, .amr or ADTS header) and how its payloads are
// cut out of the input as it arrives. The cutting depends only on the
// bytes, never on how the input was read: a file read whole and the same
// stream through a pipe in small pieces give the same payloads.
#ifndef VELA_TOOLS_STREAM_READER_H
#define VELA_TOOLS_STREAM_READER_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "codec_profiles.h"
#include "stream_options.h"
#include "tool_common.h"

namespace vela_tool {

class ByteSource;

// Decode sizes its output from the payload, so a payload stays well below
// what an int byte count can hold.
constexpr int kMaxPayloadBytes = 1 << 20;
// The payload length of a codec whose framing the tool doesn't know (no
// row of codec_profiles.cpp) when the command line gives none.
constexpr int kUnframedPayloadBytes = 1 << 16;

// What the stream is and how its payloads come.
struct StreamSetup {
    AudioCodecInfo record;                 // codec, format and parameters, the command line's merged in
    PayloadCut cut;                        // how the payloads are cut
    uint64_t dataLimit = std::numeric_limits<uint64_t>::max();  // bytes of payload data
    bool checkLength = false;              // a WAV data chunk of known length
    int containerChannels = 0;             // the channel count an ADTS header gives, else 0
    std::string container = "raw";         // "WAV", "RF64", "AU", "AMR", "ADTS" or "raw"
    std::vector<std::string> notes;        // what was found, for the progress output
    std::vector<std::string> warnings;     // said even with --quiet
};

// The sampling rate and channel count an ADTS header gives (ISO/IEC
// 14496-3, 1.6.3.4 and 1.6.3.5), 0 where it doesn't say or where header
// holds no ADTS header.
void AdtsFormat(const uint8_t* header, std::size_t size, int& rate, int& channels);

// Reads the input's header (leaving the source at the first payload byte)
// and works out the stream and its cutting. Usage errors for what the
// command line got wrong, failures for what the file got wrong.
StreamSetup DescribeStream(const StreamOptions& options, ByteSource& source);

// Cuts payloads from the source one at a time.
class PayloadReader {
public:
    enum class Kind {
        kPayload,   // one payload, to be decoded
        kUnframed,  // bytes where no frame starts, skipped
        kTag,       // an APE, ID3v2 or ID3v1 tag among the frames, skipped
        kEnd,
    };
    struct Piece {
        Kind kind = Kind::kEnd;
        uint64_t offset = 0;            // input offset of the first byte
        const uint8_t* data = nullptr;  // kPayload: valid until the next call
        std::size_t size = 0;           // bytes of the payload, or bytes skipped
        bool complete = true;           // false: the input ended inside this frame
    };

    PayloadReader(ByteSource& source, const StreamSetup& setup);
    Piece Next();

private:
    std::size_t Available(std::size_t want);
    void Consume(std::size_t n);
    std::size_t TagAt();
    bool FrameStartsHere();

    ByteSource& source_;
    const StreamSetup& setup_;
    uint64_t dataLeft_;
    std::size_t pending_ = 0;  // bytes of the last payload, consumed at the next call
};

}  // namespace vela_tool

#endif  // VELA_TOOLS_STREAM_READER_H
