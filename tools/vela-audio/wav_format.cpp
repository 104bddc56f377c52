// SPDX-License-Identifier: Apache-2.0
#include "wav_format.h"

#include <cstring>

#include "byte_source.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

// Walks the chunks of a RIFF-style WAVE file from the first byte to the start of its sample data,
// filling one WavFormat on the way. Little-endian helpers decode the fields, and a signature check
// on the first 12 bytes gates the walk. The loop picks up ds64 and fmt contents as they come and
// steps over other chunks; the data chunk ends it, so both must precede the data they describe.
// The source only moves forward, and the checks rely on Fail not returning.
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 on a promoted int could overflow
    // into the sign bit. Bytes 24 08 00 00 (hex) give 0x824 whatever the host's byte order or
    // alignment.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kExtensible = 0xFFFE;

uint64_t Le64(const uint8_t* p) { return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// RF64 (EBU Tech 3306) and BW64 (ITU-R BS.2088) files: a RIFF layout whose
// 32-bit sizes are all ones, the real ones in a ds64 chunk first.
bool IsRf64(const uint8_t* data) { return std::memcmp(data, "RF64", 4) == 0 || std::memcmp(data, "BW64", 4) == 0; }

}  // namespace

bool LooksLikeWav(const uint8_t* data, std::size_t size) {
    // The size test comes first because the comparisons read up to byte 11. Bytes 4 to 7, the RIFF
    // size, are not checked.
    return size >= 12 && (std::memcmp(data, "RIFF", 4) == 0 || IsRf64(data)) && std::memcmp(data + 8, "WAVE", 4) == 0;
}

WavFormat ReadWavHeader(ByteSource& source) {
    const std::string& name = source.Name();
    if (source.Ensure(12) < 12 || !LooksLikeWav(source.Data(), 12)) Fail(name + ": not a RIFF WAVE file");
    WavFormat format;
    format.rf64 = IsRf64(source.Data());
    const uint32_t riffBytes = Le32(source.Data() + 4);
    source.Consume(12);
    bool haveFormat = false;
    bool haveDs64 = false;
    uint64_t ds64Data = 0;
    for (;;) {
        // Taken before the chunk header is consumed, so that error messages point at the chunk's
        // id.
        const uint64_t at = source.Offset();
        if (source.Ensure(8) < 8) {
            Fail(name + ": truncated: no data chunk" + std::string(haveFormat ? "" : " and no fmt chunk") +
                 " before the end at offset " + std::to_string(source.Offset() + source.Available()));
        }
        char id[5] = {};
        std::memcpy(id, source.Data(), 4);
        const uint32_t size = Le32(source.Data() + 4);
        source.Consume(8);
        if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) Fail(name + ": the data chunk comes before any fmt chunk");
            format.dataBytes = size;
            // An RF64 data chunk with an ordinary 32-bit size keeps that size; ds64 counts only
            // when the field is all ones.
            if (format.rf64 && size == 0xFFFFFFFFu) {
                if (!haveDs64) Fail(name + ": an RF64 file without a ds64 chunk before its data");
                format.dataBytes = ds64Data;
                // A writer that could not go back leaves the ds64 sizes open too.
                format.dataToEnd = ds64Data == 0 || ds64Data == ~uint64_t{0};
                return format;
            }
            // Writers that could not go back to fill the size in: 0 or all
            // ones (FFmpeg), or sox's 0x7FFFF000 with a RIFF size to match.
            const uint64_t dataStart = source.Offset();
            // The RIFF size leaves out the file's first 8 bytes. With data starting at offset 44,
            // the last case needs riffBytes == 0x7FFFF000 + 36 = 0x7FFFF024; any other RIFF size
            // leaves 0x7FFFF000 as a real length.
            format.dataToEnd = size == 0 || size == 0xFFFFFFFFu ||
                               (size == 0x7FFFF000u && !format.rf64 && riffBytes == size + dataStart - 8);
            return format;
        }
        const std::size_t padded = size + (size & 1u);
        if (format.rf64 && std::memcmp(id, "ds64", 4) == 0) {
            if (size < 24 || size > 65536) {
                Fail(name + ": the ds64 chunk at offset " + std::to_string(at) + " declares " + std::to_string(size) +
                     " bytes (it has 28 or more)");
            }
            // Only the declared bytes must be present: a pad byte missing at the end of the file
            // is tolerated, hence the min in the Consume below.
            if (source.Ensure(padded) < size) Fail(name + ": truncated inside the ds64 chunk at offset " + std::to_string(at));
            // The first 8 bytes hold the 64-bit RIFF size, which goes unused; the data size
            // follows.
            ds64Data = Le64(source.Data() + 8);
            haveDs64 = true;
            source.Consume(std::min(padded, source.Available()));
            continue;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || size > 65536) {
                Fail(name + ": the fmt chunk at offset " + std::to_string(at) + " declares " + std::to_string(size) +
                     " bytes (a WAVE fmt chunk has 16 to 65536)");
            }
            if (source.Ensure(padded) < size) Fail(name + ": truncated inside the fmt chunk at offset " + std::to_string(at));
            const uint8_t* p = source.Data();
            format.tag = Le16(p);
            format.channels = Le16(p + 2);
            format.sampleRate = Le32(p + 4);
            format.byteRate = Le32(p + 8);
            format.blockAlign = Le16(p + 12);
            format.bitsPerSample = Le16(p + 14);
            if (size >= 18) {
                // The declared extra length is cut to what the chunk holds: 60 claimed in a
                // 40-byte chunk yields 22. The size >= 18 test keeps the subtraction from
                // wrapping.
                const std::size_t cb = std::min<std::size_t>(Le16(p + 16), size - 18);
                format.extra.assign(p + 18, p + 18 + cb);
            }
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the subformat GUID.
            if (format.tag == kExtensible && format.extra.size() >= 22) format.tag = Le16(format.extra.data() + 6);
            haveFormat = true;
            source.Consume(std::min(padded, source.Available()));
            continue;
        }
        // Any other chunk (LIST, fact, ...) is skipped.
        for (std::size_t left = padded; left > 0;) {
            // Asking for at most 64 KiB at a time avoids requesting a large chunk whole.
            const std::size_t got = source.Ensure(std::min<std::size_t>(left, 65536));
            if (got == 0) Fail(name + ": truncated inside the '" + std::string(id) + "' chunk at offset " + std::to_string(at));
            // Ensure may report more than was asked for; the min stops the skip at this chunk's
            // end.
            const std::size_t step = std::min(left, got);
            source.Consume(step);
            left -= step;
        }
    }
}

}  // namespace vela_tool
