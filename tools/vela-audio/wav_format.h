// SPDX-License-Identifier: Apache-2.0
// The parts of a RIFF WAVE file that libsndfile doesn't hand over for codec
// formats: the format tag with its fields and extra bytes, and where the
// raw data chunk lies.
#ifndef VELA_TOOLS_WAV_FORMAT_H
#define VELA_TOOLS_WAV_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

namespace vela_tool {

class ByteSource;

struct WavFormat {
    uint16_t tag = 0;             // WAVE format tag (the subformat's, for WAVE_FORMAT_EXTENSIBLE)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;   // the bytes after cbSize
    uint64_t dataBytes = 0;       // as the data chunk declares them
    bool dataToEnd = false;       // the chunk's size was left open (a stream): data runs to the end
    bool rf64 = false;            // an RF64 or BW64 file, its sizes in the ds64 chunk
};

// Whether the bytes start a RIFF WAVE, RF64 or BW64 file (needs 12 bytes).
bool LooksLikeWav(const uint8_t* data, std::size_t size);

// Reads the header chunks up to the start of the data chunk, leaving the
// source there. Failures name the file.
WavFormat ReadWavHeader(ByteSource& source);

}  // namespace vela_tool

#endif  // VELA_TOOLS_WAV_FORMAT_H
