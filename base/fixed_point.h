// SPDX-License-Identifier: Apache-2.0
// Fixed-point helpers shared by the library's own codecs. Each is a
// constexpr function whose name states the width it works in.
#ifndef VELA_BASE_FIXED_POINT_H
#define VELA_BASE_FIXED_POINT_H

#include <cstdint>

namespace vela {

static_assert((-1 >> 1) == -1, "right shifts of negative values must be arithmetic");

// Clamps a 32-bit value to the signed 16-bit range.
constexpr int16_t Saturate16(int32_t x) noexcept {
    return static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
}

// Keeps the low 16 bits of x as a signed value (two's-complement wrap).
constexpr int16_t Wrap16(int32_t x) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(x) & 0xFFFFu));
}

// Adds two 32-bit values with two's-complement wrap, without the undefined
// behaviour of signed overflow.
constexpr int32_t WrapAdd32(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Multiplies two 32-bit values keeping the low 32 bits of the product.
constexpr int32_t WrapMul32(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Number of bits needed to hold x (x >= 0): 0 for 0, 1 for 1, 15 for 0x4000.
constexpr int BitLength(int32_t x) noexcept {
    int n = 0;
    uint32_t v = static_cast<uint32_t>(x);
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace vela

#endif  // VELA_BASE_FIXED_POINT_H
