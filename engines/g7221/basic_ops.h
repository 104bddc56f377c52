// SPDX-License-Identifier: Apache-2.0
// The fixed-point basic operators of the ITU-T Software Tool Library
// (basicop) that G.722.1 is specified in, as inline functions. Each returns
// exactly what the ITU operator returns, saturation included; none of them
// keeps an overflow flag, because no result of the G.722.1 algorithm
// depends on it.
#ifndef VELA_ENGINES_G7221_BASIC_OPS_H
#define VELA_ENGINES_G7221_BASIC_OPS_H

#include <cstdint>

#include "base/fixed_point.h"

namespace vela {
namespace g7221 {
namespace basop {

constexpr int32_t kMax32 = 0x7FFFFFFF;
constexpr int32_t kMin32 = -0x7FFFFFFF - 1;

// 32-bit value clamped to the 32-bit range (from a 64-bit intermediate).
constexpr int32_t Saturate32(int64_t x) noexcept {
    return x > kMax32 ? kMax32 : (x < kMin32 ? kMin32 : static_cast<int32_t>(x));
}

constexpr int16_t add(int16_t a, int16_t b) noexcept { return Saturate16(int32_t{a} + b); }
constexpr int16_t sub(int16_t a, int16_t b) noexcept { return Saturate16(int32_t{a} - b); }
constexpr int16_t negate(int16_t a) noexcept { return a == -32768 ? int16_t{32767} : static_cast<int16_t>(-a); }
constexpr int16_t abs_s(int16_t a) noexcept {
    return a == -32768 ? int16_t{32767} : static_cast<int16_t>(a < 0 ? -a : a);
}
constexpr int16_t extract_h(int32_t x) noexcept { return static_cast<int16_t>(x >> 16); }
constexpr int16_t extract_l(int32_t x) noexcept { return Wrap16(x); }

// Arithmetic right shift of a 16-bit value; a negative count shifts left.
constexpr int16_t shl(int16_t a, int n) noexcept;
constexpr int16_t shr(int16_t a, int n) noexcept {
    if (n < 0) return shl(a, n < -16 ? 16 : -n);
    if (n >= 15) return a < 0 ? int16_t{-1} : int16_t{0};
    return static_cast<int16_t>(a >> n);
}
// Saturating left shift; a negative count shifts right.
constexpr int16_t shl(int16_t a, int n) noexcept {
    if (n < 0) return shr(a, n < -16 ? 16 : -n);
    if (n > 15) return a == 0 ? int16_t{0} : (a > 0 ? int16_t{32767} : int16_t{-32768});
    return Saturate16(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(a)) << n));
}

// Q15 product, saturating (only -32768 * -32768 overflows).
constexpr int16_t mult(int16_t a, int16_t b) noexcept {
    return Saturate16((int32_t{a} * b) >> 15);
}
constexpr int16_t mult_r(int16_t a, int16_t b) noexcept {
    return Saturate16((int32_t{a} * b + 0x4000) >> 15);
}

constexpr int32_t L_add(int32_t a, int32_t b) noexcept { return Saturate32(int64_t{a} + b); }
constexpr int32_t L_sub(int32_t a, int32_t b) noexcept { return Saturate32(int64_t{a} - b); }
constexpr int32_t L_negate(int32_t a) noexcept { return a == kMin32 ? kMax32 : -a; }
// Doubled product, saturating at 0x7FFFFFFF for -32768 * -32768.
constexpr int32_t L_mult(int16_t a, int16_t b) noexcept {
    const int32_t p = int32_t{a} * b;
    return p == 0x40000000 ? kMax32 : p * 2;
}
// Plain product (basicop's L_mult0).
constexpr int32_t L_mult0(int16_t a, int16_t b) noexcept { return int32_t{a} * b; }
constexpr int32_t L_mac(int32_t acc, int16_t a, int16_t b) noexcept { return L_add(acc, L_mult(a, b)); }
constexpr int32_t L_msu(int32_t acc, int16_t a, int16_t b) noexcept { return L_sub(acc, L_mult(a, b)); }
constexpr int32_t L_mac0(int32_t acc, int16_t a, int16_t b) noexcept { return L_add(acc, L_mult0(a, b)); }

constexpr int32_t L_shl(int32_t x, int n) noexcept;
// Arithmetic right shift; a negative count is a saturating left shift.
constexpr int32_t L_shr(int32_t x, int n) noexcept {
    if (n < 0) return L_shl(x, n < -32 ? 32 : -n);
    if (n >= 31) return x < 0 ? -1 : 0;
    return x >> n;
}
// Saturating left shift; a negative count shifts right.
constexpr int32_t L_shl(int32_t x, int n) noexcept {
    if (n <= 0) return L_shr(x, n < -32 ? 32 : -n);
    if (n >= 32) return x == 0 ? 0 : (x > 0 ? kMax32 : kMin32);
    return Saturate32(static_cast<int64_t>(x) * (int64_t{1} << n));
}

// Rounds the upper half: extract_h(L_add(x, 0x8000)).
constexpr int16_t round(int32_t x) noexcept { return extract_h(L_add(x, 0x8000)); }

// Left shifts that normalise a value: 0 for 0, 15 (31) for -1.
constexpr int16_t norm_s(int16_t a) noexcept {
    if (a == 0) return 0;
    if (a == -1) return 15;
    int32_t v = a < 0 ? ~int32_t{a} : int32_t{a};
    int16_t n = 0;
    while (v < 0x4000) {
        v <<= 1;
        ++n;
    }
    return n;
}
constexpr int16_t norm_l(int32_t a) noexcept {
    if (a == 0) return 0;
    if (a == -1) return 31;
    uint32_t v = static_cast<uint32_t>(a < 0 ? ~a : a);
    int16_t n = 0;
    while (v < 0x40000000u) {
        v <<= 1;
        ++n;
    }
    return n;
}

// Fractional division num / den in Q15 for 0 <= num <= den, den > 0; 0 for
// anything else (the ITU operator aborts there).
constexpr int16_t div_s(int16_t num, int16_t den) noexcept {
    if (num < 0 || den <= 0 || num > den) return 0;
    if (num == 0) return 0;
    if (num == den) return 32767;
    int32_t n = num;
    int32_t d = den;
    int16_t out = 0;
    for (int i = 0; i < 15; ++i) {
        out = static_cast<int16_t>(out << 1);
        n <<= 1;
        if (n >= d) {
            n -= d;
            out = static_cast<int16_t>(out + 1);
        }
    }
    return out;
}

}  // namespace basop
}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_BASIC_OPS_H
