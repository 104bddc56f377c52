// SPDX-License-Identifier: Apache-2.0
// Little-endian 16-bit fields, read and written a byte at a time so that
// they mean the same on every host and at any address. PCM itself is in the
// host's order throughout the library; these are for the fields a format
// fixes (block headers, ICanTek's output, G.722.1's coded words).
#ifndef VELA_BASE_BYTE_ORDER_H
#define VELA_BASE_BYTE_ORDER_H

#include <cstdint>

namespace vela {

// The signed 16-bit value whose low byte is p[0] and high byte p[1].
constexpr int16_t ReadLe16(const uint8_t* p) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Stores v at p, low byte first.
constexpr void WriteLe16(uint8_t* p, int32_t v) noexcept {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace vela

#endif  // VELA_BASE_BYTE_ORDER_H
