// SPDX-License-Identifier: Apache-2.0
// Signed 16-bit PCM samples in the host's byte order, read and written at
// any address. Hosts hand over buffers at whatever offset their packets put
// them (an RTP payload starts 12 bytes or more into its packet), so no coder
// may treat a host's pointer as an int16_t array: every sample load and
// store goes through these two, which compilers turn into plain moves (and
// into vector moves inside vectorised loops).
#ifndef VELA_BASE_PCM_SAMPLES_H
#define VELA_BASE_PCM_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vela {

// Sample number index of the PCM at base.
inline int16_t LoadSample16(const void* base, std::ptrdiff_t index) noexcept {
    int16_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + 2 * index, sizeof v);
    return v;
}

// Stores the low 16 bits of value as sample number index of the PCM at base.
inline void StoreSample16(void* base, std::ptrdiff_t index, int32_t value) noexcept {
    const auto v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
    std::memcpy(static_cast<unsigned char*>(base) + 2 * index, &v, sizeof v);
}

}  // namespace vela

#endif  // VELA_BASE_PCM_SAMPLES_H
