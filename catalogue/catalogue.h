// SPDX-License-Identifier: Apache-2.0
// The codec catalogue: the packet-type table and the talk codec names. The
// record and the enumerations themselves are public (VelaAudioCodec.h).
#ifndef VELA_CATALOGUE_CATALOGUE_H
#define VELA_CATALOGUE_CATALOGUE_H

#include <cstddef>
#include <cstdint>

#include "VelaAudioCodec.h"

namespace vela {

// Releases a record's parameter array and leaves it with none.
void ClearParameters(AudioCodecInfo& info) noexcept;

// One parameter of a packet-type description.
struct PacketTypeParam {
    const char* name;
    int32_t value;
};

// Which records map back to a packet type (GetPacketTypeByAudioCodecInfo).
enum : uint8_t {
    kBackNone = 0,  // none: its format maps back to another type, or to none
    kBackOwn = 1,   // records of the row's own codec, matched by its fields
    kBackAcm = 2,   // also AUDIO_CODEC_ACM records of its sample rate
};

// One packet type and the stream it describes. auxCode is 101 for every
// row but 0x3100 (100), so it is not stored.
struct PacketTypeRow {
    PacketType::kEnum type;
    AudioCodecEnum codec;
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
    int32_t paramCount;
    PacketTypeParam params[3];
    uint8_t back = kBackOwn;
};

struct PacketTypeTable {
    const PacketTypeRow* rows;  // sorted by type, no type twice
    std::size_t count;
};

// Every packet type the catalogue knows, for tests and tools that walk it.
PacketTypeTable PacketTypes() noexcept;

// The row of a packet type, or null when the catalogue does not know it.
const PacketTypeRow* FindPacketType(PacketType::kEnum type) noexcept;

}  // namespace vela

#endif  // VELA_CATALOGUE_CATALOGUE_H
