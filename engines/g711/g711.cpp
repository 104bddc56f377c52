// SPDX-License-Identifier: Apache-2.0
// ITU-T G.711. The encoders find the segment from the bit length of the
// magnitude, read off the exponent of its exact float conversion: the
// exponent is the segment and the top four mantissa bits are the step
// within it, which lets the loops run branch-free and vectorised. The
// expansions run the same correspondence the other way: segment and step
// written into the bits of a float give the magnitude exactly on its
// conversion to an integer, so the decoding loops are vectorised too; the
// two 256-entry tables built from the laws' rules expand what is left
// after the last whole vector.
#include "engines/g711/g711.h"

#include <cstring>

#include "base/cpu_features.h"
#include "base/fixed_point.h"
#include "base/pcm_samples.h"

namespace vela {

namespace {

// The laws below run on one sample (V = int32_t) or on a vector of them
// in the compiler's generic vectors (V = Lanes8, the AVX2 loop); only
// FloatBits differs between the two.
typedef int32_t Lanes8 __attribute__((vector_size(32)));

// The other element types at the width of a lane vector.
template <class V>
struct LaneTypes;
template <>
struct LaneTypes<Lanes8> {
    typedef uint32_t Unsigned __attribute__((vector_size(32)));
    typedef float Floats __attribute__((vector_size(32)));
    typedef int16_t Halves __attribute__((vector_size(32)));
    typedef uint8_t Bytes __attribute__((vector_size(16)));
};

// The float bits of small non-negative integers (exact below 2^24). (The
// vectors go by reference here and below: eight lanes by value would be
// passed in another way in baseline code than in AVX2 code.)
inline void FloatBits(int32_t v, int32_t& bits) noexcept {
    const float f = static_cast<float>(v);
    std::memcpy(&bits, &f, sizeof bits);
}
template <class V>
inline void FloatBits(const V& v, V& bits) noexcept {
    bits = reinterpret_cast<V>(__builtin_convertvector(v, typename LaneTypes<V>::Floats));
}

// Each law gives the code (0 .. 255) of a 16-bit sample widened to 32 bits.
// A mask "all ones where v < k" is (v - k) >> 31, the same for one sample
// and for lanes (no value here comes near the 32-bit limits).
struct ULaw {
    template <class V>
    static void Codes(const V& sample, V& code) noexcept {
        V m = sample >> 2;
        const V neg = m >> 31;  // all ones when negative
        m = (m ^ neg) - neg;
        // Clipping at 8158 rather than 8159 lands the top of the range on
        // code 0x7F of segment 7, which is what the overflow segment
        // encodes to.
        const V below = (m - 8158) >> 31;
        m = ((m & below) | (8158 & ~below)) + 33;
        // m is 33 .. 8191: bit length 6 .. 13, float exponent 5 .. 12. Bits
        // 19 and up of the float hold (exponent + 127) << 4 | the four bits
        // after the leading one, i.e. (segment + 132) << 4 | step.
        V bits;
        FloatBits(m, bits);
        code = ((bits >> 19) - (132 << 4)) ^ (0xFF ^ (neg & 0x80));
    }
};

struct ALaw {
    template <class V>
    static void Codes(const V& sample, V& code) noexcept {
        V m = sample >> 3;
        const V neg = m >> 31;
        m ^= neg;  // one's complement of a negative value, m is 0 .. 4095
        // Segment 0 has the same step as segment 1: lift m into segment 1
        // and take the segment bit off again.
        const V small = (m - 32) >> 31;
        const V lifted = m | (small & 32);
        V bits;
        FloatBits(lifted, bits);
        code = ((bits >> 19) - (131 << 4) - (small & 16)) ^ (0xD5 ^ (neg & 0x80));
    }
};

// Eight samples in 16-bit lanes, the form the baseline build runs: the
// magnitudes fit 16 bits, so only the float conversion that finds the
// segment widens them (two four-lane conversions), and the codes leave
// narrowed by one pack per sixteen samples.
typedef int16_t Shorts8 __attribute__((vector_size(16)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
typedef float Floats8 __attribute__((vector_size(32)));

// The float bits of v (0 .. 8191) shifted down by 19, per lane.
inline void FloatTop(const Shorts8& v, Shorts8& top) noexcept {
    const Ints8 wide = __builtin_convertvector(v, Ints8);
    const Ints8 bits = reinterpret_cast<Ints8>(__builtin_convertvector(wide, Floats8));
    top = __builtin_convertvector(bits >> 19, Shorts8);
}

struct ULaw16 {
    static void Codes(const Shorts8& sample, Shorts8& code) noexcept {
        const Shorts8 neg = sample >> 15;
        Shorts8 m = sample >> 2;
        m = (m ^ neg) - neg;
        m = (m < 8158 ? m : Shorts8{} + 8158) + 33;
        Shorts8 top;
        FloatTop(m, top);
        code = (top - (132 << 4)) ^ (0xFF ^ (neg & 0x80));
    }
};

struct ALaw16 {
    static void Codes(const Shorts8& sample, Shorts8& code) noexcept {
        const Shorts8 neg = sample >> 15;
        const Shorts8 m = (sample >> 3) ^ neg;
        const Shorts8 small = m < 32;
        Shorts8 top;
        FloatTop(m | (small & 32), top);
        code = (top - (131 << 4) - (small & 16)) ^ (0xD5 ^ (neg & 0x80));
    }
};

template <class Law>
inline uint8_t Code(int32_t sample) noexcept {
    int32_t code;
    Law::Codes(sample, code);
    return static_cast<uint8_t>(code);
}

constexpr int16_t ULawValue(uint8_t code) noexcept {
    const int32_t u = static_cast<uint8_t>(~code);
    const int32_t t = static_cast<int16_t>((((u & 0x0F) << 3) + 132) << ((u >> 4) & 7));
    return static_cast<int16_t>((u & 0x80) != 0 ? 132 - t : t - 132);
}

constexpr int16_t ALawValue(uint8_t code) noexcept {
    const int32_t a = code ^ 0x55;
    int32_t t = (a & 0x0F) << 4;
    const int32_t seg = (a >> 4) & 7;
    if (seg == 0) {
        t += 8;
    } else if (seg == 1) {
        t += 0x108;
    } else {
        t = (t + 0x108) << (seg - 1);
    }
    return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

struct Expansion {
    int16_t v[256];
};

template <int16_t (*Law)(uint8_t)>
constexpr Expansion Expand() noexcept {
    Expansion e{};
    for (int c = 0; c < 256; ++c) e.v[c] = Law(static_cast<uint8_t>(c));
    return e;
}

constexpr Expansion kULawExpansion = Expand<ULawValue>();
constexpr Expansion kALawExpansion = Expand<ALawValue>();

}  // namespace

uint8_t LinearToULaw(int sample) noexcept { return Code<ULaw>(sample); }
uint8_t LinearToALaw(int sample) noexcept { return Code<ALaw>(sample); }
int16_t ULawToLinear(uint8_t code) noexcept { return ULawValue(code); }
int16_t ALawToLinear(uint8_t code) noexcept { return ALawValue(code); }

namespace {

// The encoding loop in lanes V of 32-bit integers, each holding two
// samples as they lie in memory: the law runs on the low and the high half
// of every lane, and each code goes back into the half its sample came
// from, so the codes leave as 16-bit values in sample order on either byte
// order, and only their narrowing to bytes is left. Built for AVX2, where
// it measures faster than the 16-bit lanes below.
template <class Law, class V>
__attribute__((always_inline)) inline void EncodeLanes(const void* in, int n, uint8_t* out) noexcept {
    using Unsigned = typename LaneTypes<V>::Unsigned;
    using Halves = typename LaneTypes<V>::Halves;
    using Bytes = typename LaneTypes<V>::Bytes;
    constexpr int kSamples = static_cast<int>(sizeof(V) / sizeof(int16_t));
    int i = 0;
    for (; i + kSamples <= n; i += kSamples) {
        V pairs;
        std::memcpy(&pairs, static_cast<const unsigned char*>(in) + 2 * i, sizeof pairs);
        const V low = reinterpret_cast<V>(reinterpret_cast<Unsigned>(pairs) << 16) >> 16;
        const V high = pairs >> 16;
        V lowCodes;
        V highCodes;
        Law::Codes(low, lowCodes);
        Law::Codes(high, highCodes);
        const V codes = lowCodes | (highCodes << 16);
        const Bytes bytes = __builtin_convertvector(reinterpret_cast<Halves>(codes), Bytes);
        std::memcpy(out + i, &bytes, sizeof bytes);
    }
    for (; i < n; ++i) out[i] = Code<Law>(LoadSample16(in, i));
}

// The baseline loop: sixteen samples per step in two vectors of 16-bit
// lanes, their codes packed to bytes together.
template <class Law, class Law16>
void EncodeLoop(const void* in, int n, uint8_t* out) noexcept {
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef int16_t Shorts16 __attribute__((vector_size(32)));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        Shorts8 a;
        Shorts8 b;
        std::memcpy(&a, static_cast<const unsigned char*>(in) + 2 * i, sizeof a);
        std::memcpy(&b, static_cast<const unsigned char*>(in) + 2 * i + 16, sizeof b);
        Shorts8 ca;
        Shorts8 cb;
        Law16::Codes(a, ca);
        Law16::Codes(b, cb);
        const Shorts16 codes = __builtin_shufflevector(ca, cb, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const Bytes16 bytes = __builtin_convertvector(codes, Bytes16);
        std::memcpy(out + i, &bytes, sizeof bytes);
    }
    for (; i < n; ++i) out[i] = Code<Law>(LoadSample16(in, i));
}

#if VELA_AVX2_BUILDS
template <class Law>
__attribute__((target("avx2"))) void EncodeLoopAvx2(const void* in, int n, uint8_t* out) noexcept {
    EncodeLanes<Law, Lanes8>(in, n, out);
}
#endif

template <class Law>
struct LawLanes16;
template <>
struct LawLanes16<ULaw> {
    using Type = ULaw16;
};
template <>
struct LawLanes16<ALaw> {
    using Type = ALaw16;
};

template <class Law>
void EncodeAll(const void* in, int n, uint8_t* out) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) {
        EncodeLoopAvx2<Law>(in, n, out);
        return;
    }
#endif
    EncodeLoop<Law, typename LawLanes16<Law>::Type>(in, n, out);
}

// The expansion loops read the codes in 32-bit lanes of four, as they lie
// in memory; kBytes is the vector width (16 in the baseline build, 32 in
// the AVX2 one).
template <int kBytes>
struct CodeLanes {
    typedef uint32_t Words __attribute__((vector_size(kBytes)));
    typedef int32_t Ints __attribute__((vector_size(kBytes)));
    typedef float Floats __attribute__((vector_size(kBytes)));
    typedef int16_t Halves __attribute__((vector_size(kBytes)));
    typedef uint8_t Bytes __attribute__((vector_size(kBytes)));
};

constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The magnitude of code byte k (in memory order) of every lane, after the
// law's inversion of the code bits: with step m (bits 0-3) and segment e
// (bits 4-6), the float whose exponent is e + 7 and whose mantissa is m
// followed by a one is (2m + 33) << (e + 2), i.e. ((8m + 132) << e); it is
// the μ-law t before the bias of 132 comes off, and the A-law magnitude of
// segments 1 to 7.
// With kScale 16 the magnitudes come out shifted into the upper half of
// their lanes, the exponent taking the shift (they stay below 2^31).
template <int kBytes, int k, int kScale>
__attribute__((always_inline)) inline void LaneMagnitudes(const typename CodeLanes<kBytes>::Words& codes,
                                                          typename CodeLanes<kBytes>::Words& t) noexcept {
    using L = CodeLanes<kBytes>;
    constexpr int kShift = kHostLittleEndian ? 8 * k : 8 * (3 - k);
    constexpr uint32_t kField = 0x7Fu << 19;
    const typename L::Words field = kShift <= 19 ? (codes << (19 - kShift)) & kField : (codes >> (kShift - 19)) & kField;
    const typename L::Words bits = field + (((134u + kScale) << 23) | (1u << 18));
    t = reinterpret_cast<typename L::Words>(
        __builtin_convertvector(reinterpret_cast<typename L::Floats>(bits), typename L::Ints));
}

// Every code byte twice, in 16-bit lanes in sample order: a lane is then
// negative exactly when the code's bit 7 is set, on either byte order.
template <int kBytes>
struct Doubled;
template <>
struct Doubled<16> {
    typedef CodeLanes<16>::Bytes Bytes;
    typedef CodeLanes<16>::Halves Halves;
    static void Get(const Bytes& b, Halves& lo, Halves& hi) noexcept {
        lo = reinterpret_cast<Halves>(__builtin_shufflevector(b, b, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
        hi = reinterpret_cast<Halves>(
            __builtin_shufflevector(b, b, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
    }
};
template <>
struct Doubled<32> {
    typedef CodeLanes<32>::Bytes Bytes;
    typedef CodeLanes<32>::Halves Halves;
    static void Get(const Bytes& b, Halves& lo, Halves& hi) noexcept {
        lo = reinterpret_cast<Halves>(__builtin_shufflevector(b, b, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,
                                                              8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
        hi = reinterpret_cast<Halves>(__builtin_shufflevector(b, b, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22,
                                                              22, 23, 23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29,
                                                              29, 30, 30, 31, 31));
    }
};

// The magnitudes of code bytes 0, 1 and 2, 3 of each lane, paired in
// 32-bit lanes, interleaved to 16-bit lanes in sample order.
template <int kBytes>
struct Joined;
template <>
struct Joined<16> {
    typedef CodeLanes<16>::Words Words;
    static void Get(const Words& p01, const Words& p23, Words& lo, Words& hi) noexcept {
        lo = __builtin_shufflevector(p01, p23, 0, 4, 1, 5);
        hi = __builtin_shufflevector(p01, p23, 2, 6, 3, 7);
    }
};
template <>
struct Joined<32> {
    typedef CodeLanes<32>::Words Words;
    static void Get(const Words& p01, const Words& p23, Words& lo, Words& hi) noexcept {
        lo = __builtin_shufflevector(p01, p23, 0, 8, 1, 9, 2, 10, 3, 11);
        hi = __builtin_shufflevector(p01, p23, 4, 12, 5, 13, 6, 14, 7, 15);
    }
};

// The two laws' last steps on the magnitudes t, in 16-bit lanes, with the
// inverted codes doubled (Doubled above) beside them.
struct ULawExpansion {
    static constexpr uint8_t kInversion = 0xFF;
    // Whether the baseline build expands in lanes too (see ALawExpansion).
    static constexpr bool kBaselineLanes = true;
    template <class Halves>
    static void Finish(const Halves& code2, Halves& t) noexcept {
        const Halves negative = code2 >> 15;
        t = ((t - 132) ^ negative) - negative;
    }
};

struct ALawExpansion {
    static constexpr uint8_t kInversion = 0x55;
    // The segment 0 step below costs the 16-byte lanes of the baseline
    // build more than they gain over the table lookup on large buffers
    // (measured 1.43 against 1.55 times FFmpeg's speed); in the 32-byte
    // lanes of the AVX2 build it is well ahead.
    static constexpr bool kBaselineLanes = false;
    template <class Halves>
    static void Finish(const Halves& code2, Halves& t) noexcept {
        // Segment 0 has the step of segment 1 and starts at 8 where
        // segment 1 starts at 264: (8m + 132) * 2 - 256 is 16m + 8.
        const Halves segment0 = (code2 & 0x7070) == 0;
        t += segment0 & (t - 256);
        const Halves negative = code2 >= 0;
        t = (t ^ negative) - negative;
    }
};

// The caller's buffers never overlap the table: saying so lets the
// compiler keep the lookups apart from the stores.
inline void ExpandBytes(const uint8_t* __restrict in, int n, void* __restrict out,
                        const int16_t* __restrict table) noexcept {
    for (int i = 0; i < n; ++i) StoreSample16(out, i, table[in[i]]);
}

template <class Law, int kBytes>
__attribute__((always_inline)) inline void ExpandLanes(const uint8_t* in, int n, void* out,
                                                       const int16_t* table) noexcept {
    using L = CodeLanes<kBytes>;
    constexpr uint32_t kInversion = Law::kInversion * 0x01010101u;
    int i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        typename L::Words codes;
        std::memcpy(&codes, in + i, sizeof codes);
        codes ^= kInversion;
        // Samples 4j, 4j + 1 and 4j + 2, 4j + 3 as pairs of 16-bit halves,
        // each in the half of its lane where it lies in memory.
        constexpr int kUpper0 = kHostLittleEndian ? 0 : 16;
        constexpr int kUpper1 = 16 - kUpper0;
        typename L::Words t0;
        typename L::Words t1;
        typename L::Words t2;
        typename L::Words t3;
        LaneMagnitudes<kBytes, 0, kUpper0>(codes, t0);
        LaneMagnitudes<kBytes, 1, kUpper1>(codes, t1);
        LaneMagnitudes<kBytes, 2, kUpper0>(codes, t2);
        LaneMagnitudes<kBytes, 3, kUpper1>(codes, t3);
        const typename L::Words p01 = t0 | t1;
        const typename L::Words p23 = t2 | t3;
        typename L::Words lo32;
        typename L::Words hi32;
        Joined<kBytes>::Get(p01, p23, lo32, hi32);
        auto lo = reinterpret_cast<typename L::Halves>(lo32);
        auto hi = reinterpret_cast<typename L::Halves>(hi32);
        typename L::Halves code2lo;
        typename L::Halves code2hi;
        Doubled<kBytes>::Get(reinterpret_cast<typename L::Bytes>(codes), code2lo, code2hi);
        Law::Finish(code2lo, lo);
        Law::Finish(code2hi, hi);
        std::memcpy(static_cast<unsigned char*>(out) + 2 * i, &lo, sizeof lo);
        std::memcpy(static_cast<unsigned char*>(out) + 2 * i + kBytes, &hi, sizeof hi);
    }
    ExpandBytes(in + i, n - i, static_cast<unsigned char*>(out) + 2 * i, table);
}

#if VELA_AVX2_BUILDS
template <class Law>
__attribute__((target("avx2"))) void ExpandLoopAvx2(const uint8_t* in, int n, void* out,
                                                    const int16_t* table) noexcept {
    ExpandLanes<Law, 32>(in, n, out, table);
}
#endif

template <class Law>
void ExpandAll(const uint8_t* in, int n, void* out, const int16_t* table) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) {
        ExpandLoopAvx2<Law>(in, n, out, table);
        return;
    }
#endif
    if constexpr (Law::kBaselineLanes) {
        ExpandLanes<Law, 16>(in, n, out, table);
        return;
    }
    ExpandBytes(in, n, out, table);
}

}  // namespace

int CG711Encoder::EncodeULaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes / 2 : 0;
    EncodeAll<ULaw>(in, n, out);
    *outBytes = n;
    return 1;
}

int CG711Encoder::EncodeALaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes / 2 : 0;
    EncodeAll<ALaw>(in, n, out);
    *outBytes = n;
    return 1;
}

CG711Decoder::CG711Decoder() noexcept { std::memcpy(uLawTable, kULawExpansion.v, sizeof uLawTable); }

int CG711Decoder::DecodeALaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes : 0;
    ExpandAll<ALawExpansion>(in, n, out, kALawExpansion.v);
    *outBytes = 2 * n;
    return 1;
}

int CG711Decoder::DecodeULaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes : 0;
    ExpandAll<ULawExpansion>(in, n, out, uLawTable);
    *outBytes = 2 * n;
    return 1;
}

}  // namespace vela
