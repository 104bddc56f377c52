// SPDX-License-Identifier: Apache-2.0
// The per-sample arithmetic of ITU-T G.726 ADPCM (blocks FMULT, ACCUM,
// QUAN, RECONST and the adaptation of section 4.2 of the Recommendation),
// written once for the two widths the library codes in:
//
//   g726::Wide32     every quantity a 32-bit integer, intermediate values
//                    not wrapped, the 32 kbit/s decoder's output saturated
//                    (the G.726 engine, engines/g726/g726_engine.h);
//   g726::Wrapped16  every quantity but yl held in 16 bits, each stored or
//                    compared value keeping its low 16 bits, the output not
//                    saturated (the ICanTek decoder, adpcm/icantek_g72x2.h).
//
// The two forms agree wherever nothing leaves 16 bits. Everything here is
// inline so that each coder's loops, built once for the baseline and once
// for AVX2, inline the whole sample.
#ifndef VELA_ENGINES_G726_CORE_H
#define VELA_ENGINES_G726_CORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/fixed_point.h"

namespace vela {

namespace g726 {

// The adaptive state of one coding direction, in the symbols of G.726, with
// Word the width of the quantities the form keeps narrow and Flag that of td.
template <class Word, class Flag>
struct BasicState {
    int32_t yl;     // slow scale factor, 64 times the scale of yu
    Word yu;        // fast scale factor, log2 in 1/512 units (544 .. 5120)
    Word dms;       // short-term average of F
    Word dml;       // long-term average of F (times 4)
    Word ap;        // adaptation speed control (0 .. 512)
    Word a[2];      // pole predictor coefficients A1, A2 (Q14)
    Word b[6];      // zero predictor coefficients B1 .. B6 (Q14)
    Word pk[2];     // signs of the last two partial reconstructed signals, newest first
    int16_t dq[6];  // last quantized differences, floating form, newest first
    Word sr[2];     // last reconstructed signals, floating form, newest first
    Flag td;        // tone detected (0 or 1)
};

}  // namespace g726

using G726State = g726::BasicState<int32_t, int32_t>;
using G721State = g726::BasicState<int16_t, int8_t>;
static_assert(std::is_trivially_copyable<G726State>::value, "states are snapshotted by copy");
static_assert(std::is_trivially_copyable<G721State>::value, "states are snapshotted by copy");

// Sets every field to the value G.726 starts from.
template <class Word, class Flag>
inline void ResetState(g726::BasicState<Word, Flag>& state) noexcept {
    state = {};
    state.yl = 34816;
    state.yu = 544;
    for (int16_t& v : state.dq) v = 32;
    state.sr[0] = 32;
    state.sr[1] = 32;
}

namespace g726 {

// The quantizer and adaptation tables of one rate (ITU-T G.726 Tables 1-4
// in fixed-point form). Entries beyond the rate's code count are zero.
struct RateTables {
    int32_t bitRate;       // kbit/s
    int32_t bits;          // code width
    int32_t signBit;       // the code's sign: 1 << (bits - 1)
    int32_t levelCount;    // number of decision levels (1, 3, 7, 15)
    int16_t decision[15];  // quantizer decision levels, log2 in 1/128 units
    int16_t dqln[32];      // reconstruction log level by code, 1/128 units
    int16_t w[32];         // scale-factor multiplier W by code, before wShift
    int16_t f[32];         // speed-control value F by code
    int32_t wShift;        // W is used shifted left by this (5 at 32 kbit/s)
    int32_t magnitudeMask; // mask of a negative dq's magnitude in D3
    int32_t leakShift;     // zero-predictor leak of U7
};

// ITU-T G.726 Tables 1 (40 kbit/s), 2 (32), 3 (24) and 4 (16): decision
// levels, log levels of the reconstruction, W and F, in the fixed-point
// scale of the Recommendation's reference arithmetic.
inline constexpr RateTables kRate16 = {
    16, 2, 2, 1,
    {261},
    {116, 365, 365, 116},
    {-704, 14048, 14048, -704},
    {0, 3584, 3584, 0},
    0, 0x3FFF, 8,
};

inline constexpr RateTables kRate24 = {
    24, 3, 4, 3,
    {8, 218, 331},
    {-2048, 135, 273, 373, 373, 273, 135, -2048},
    {-128, 960, 4384, 18624, 18624, 4384, 960, -128},
    {0, 512, 1024, 3584, 3584, 1024, 512, 0},
    0, 0x3FFF, 8,
};

inline constexpr RateTables kRate32 = {
    32, 4, 8, 7,
    {-124, 80, 178, 246, 300, 349, 400},
    {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048},
    {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12},
    {0, 0, 0, 512, 512, 512, 1536, 3584, 3584, 1536, 512, 512, 512, 0, 0, 0},
    5, 0x3FFF, 8,
};

inline constexpr RateTables kRate40 = {
    40, 5, 16, 15,
    {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553},
    {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
     566, 539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28, -66, -2048},
    {448, 448, 768, 1248, 1280, 1312, 1856, 3200, 4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272,
     22272, 16928, 14080, 11456, 8960, 7008, 5728, 4512, 3200, 1856, 1312, 1280, 1248, 768, 448, 448},
    {0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 1024, 1536, 2048, 2560, 3072, 3072,
     3072, 3072, 2560, 2048, 1536, 1024, 512, 512, 512, 512, 512, 0, 0, 0, 0, 0},
    0, 0x7FFF, 9,
};

template <int Bits>
constexpr const RateTables& TablesFor() noexcept {
    static_assert(Bits >= 2 && Bits <= 5, "G.726 codes are 2 to 5 bits wide");
    if constexpr (Bits == 2) return kRate16;
    if constexpr (Bits == 3) return kRate24;
    if constexpr (Bits == 4) return kRate32;
    if constexpr (Bits == 5) return kRate40;
}

// The two widths. Narrow is applied to every value the form stores or
// compares at its narrow width.
struct Wide32 {
    using State = G726State;
    using Word = int32_t;
    static constexpr Word Narrow(int32_t x) noexcept { return x; }
    // The 32 kbit/s decoder clips sr * 4 to 16 bits; the other rates do not.
    static constexpr bool kSaturates4Bit = true;
};

struct Wrapped16 {
    using State = G721State;
    using Word = int16_t;
    static constexpr Word Narrow(int32_t x) noexcept { return Wrap16(x); }
    // sr * 4 leaves unclipped; its low 16 bits are the sample.
    static constexpr bool kSaturates4Bit = false;
};

// The exponent of the floating form: the smallest i in 0..14 with v < 2^i,
// or 15 when v >= 16384 (v >= 0). Unlike vela::BitLength it stops at 15.
constexpr int32_t FloatExponent(int32_t v) noexcept {
    // (v << 1 | 1) is never 0, so clz is defined; its bit length is one more
    // than v's. v below 2^30 is all the arithmetic ever passes.
    const int32_t n = 31 - __builtin_clz((static_cast<uint32_t>(v) << 1) | 1u);
    return n < 15 ? n : 15;
}

// A value in floating form: (e * 64) + ((mag * 64) >> e) with e =
// FloatExponent(mag), 1024 less when negative; magnitude 0 is 32 (or -992).
constexpr int32_t FloatingForm(bool negative, int32_t mag) noexcept {
    const int32_t e = FloatExponent(mag);
    const int32_t mant = mag == 0 ? 32 : (mag << 6) >> e;
    return (e << 6) + mant - (negative ? 1024 : 0);
}

// FMULT: a predictor coefficient an (Q14 >> 2) times srn in floating form,
// one product at a time. The shifts by exp and wexp, whose direction
// depends on the data, are each done as one shift of a widened value (same
// results for every input), so the compiler emits no data-dependent branch.
constexpr int32_t FloatMultiply(int32_t an, int32_t srn) noexcept {
    // The sign choices are masks rather than conditions: they follow the
    // signs of speech, which no branch predicts.
    const int32_t positive = -static_cast<int32_t>(an > 0);  // all ones when an > 0
    const int32_t mag = (an & positive) | ((-an) & 0x1FFF & ~positive);
    const int32_t bits = FloatExponent(mag);
    const int32_t exp = bits - 6;
    // mag >> exp for exp >= 0, mag << -exp otherwise: the top six bits.
    const int32_t mant = mag == 0 ? 32 : (mag << 6) >> bits;
    const int32_t wexp = exp + ((srn >> 6) & 15) - 13;  // -19 .. 11
    const int32_t wmant = (mant * (srn & 63) + 48) >> 4;
    // wmant << wexp (masked) for wexp >= 0, wmant >> -wexp otherwise.
    const int32_t r = static_cast<int32_t>(((static_cast<uint64_t>(wmant) << 19) >> (19 - wexp)) & 0x7FFF);
    const int32_t sign = (an ^ srn) >> 31;  // all ones when the signs differ
    return (r ^ sign) - sign;
}

// Lanes of 32-bit integers and of floats in the compiler's generic vectors:
// four (one SSE2 or NEON register) and eight (one AVX2 register).
typedef int32_t Lanes4 __attribute__((vector_size(16)));
typedef float FloatLanes4 __attribute__((vector_size(16)));
typedef int32_t Lanes8 __attribute__((vector_size(32)));
typedef float FloatLanes8 __attribute__((vector_size(32)));

// FloatMultiply lane by lane, for every an with a magnitude below 2^15 (the
// coefficients stay well inside) and every srn. The bit length and the
// six-bit mantissa are read off the exponent and the leading bits of the
// exact float conversion of the magnitude. The last shift, whose direction
// depends on the data, is a multiplication by 2^wexp in floats (exact:
// wmant * 2^wexp stays below 2^24) in the four-lane build, as SSE2 has no
// per-lane shift, and two per-lane shifts in the AVX2 build (ShiftLanes).
// The vectors go by reference: eight lanes by value would be passed in
// another way in baseline code than in AVX2 code.
template <class Lanes, class FloatLanes, bool ShiftLanes>
__attribute__((always_inline)) inline void FloatMultiplyLanes(const Lanes& an, const Lanes& srn,
                                                              Lanes& product) noexcept {
    // Masks from sign shifts rather than lane compares, which GCC splits
    // into scalar code where a vector is wider than the build's registers.
    const Lanes positive = (-an) >> 31;  // all ones where an > 0
    const Lanes mag = (an & positive) | ((-an) & 0x1FFF & ~positive);
    const auto bits = reinterpret_cast<Lanes>(__builtin_convertvector(mag, FloatLanes));
    // Biased exponent 127 + len - 1 (0 for 0); the five bits after the
    // leading one with it make the six-bit mantissa (32 for 0).
    const Lanes biased = bits >> 23;
    const Lanes len = (biased - 126) & ((126 - biased) >> 31);
    const Lanes mant = 32 | ((bits >> 18) & 31);
    const Lanes wexp = len + ((srn >> 6) & 15) - 19;  // -19 .. 11
    // mant and srn & 63 fill only the low half of each lane (both below 64),
    // so multiplying the 16-bit halves gives the 32-bit products (and 0 for
    // the high halves): one 16-bit multiply, which SSE2 has for 32 bits only
    // in several steps.
    typedef int16_t Halves __attribute__((vector_size(sizeof(Lanes))));
    const Lanes low = srn & 63;
    const auto prod = reinterpret_cast<Lanes>(reinterpret_cast<Halves>(mant) * reinterpret_cast<Halves>(low));
    const Lanes wmant = (prod + 48) >> 4;
    Lanes r;
    if constexpr (ShiftLanes) {
        const Lanes down = wexp >> 31;  // all ones where the shift is to the right
        r = ((wmant << (wexp & ~down)) & 0x7FFF & ~down) | ((wmant >> (-wexp & down)) & down);
    } else {
        const auto scale = reinterpret_cast<FloatLanes>((wexp + 127) << 23);  // 2^wexp
        r = __builtin_convertvector(__builtin_convertvector(wmant, FloatLanes) * scale, Lanes) & 0x7FFF;
    }
    const Lanes sign = (an ^ srn) >> 31;
    product = (r ^ sign) - sign;
}

// Step E4: the quantizer scale factor y mixed from yu and yl by ap. The
// sign of yu - yl / 64 follows the signal, so the rounding toward zero is a
// mask rather than a branch.
constexpr int32_t ScaleFactor(int32_t yl, int32_t yu, int32_t ap) noexcept {
    const int32_t y = yl >> 6;
    const int32_t dif = yu - y;
    const int32_t mixed = y + ((dif * (ap >> 2) + ((dif >> 31) & 63)) >> 6);
    return ap >= 256 ? yu : mixed;
}

// The quantized difference for a log level at scale y. A negative result
// carries its magnitude in the low 15 bits (it is magnitude - 32768).
constexpr int32_t ReconstructDifference(int32_t sign, int32_t logLevel, int32_t y) noexcept {
    const int32_t dql = logLevel + (y >> 2);
    if (dql < 0) return sign != 0 ? -32768 : 0;
    const int32_t dex = (dql >> 7) & 15;
    const int32_t dqt = 128 + (dql & 127);
    const int32_t dq = static_cast<int16_t>((dqt << 7) >> (14 - dex));
    return dq - (32768 & -static_cast<int32_t>(sign != 0));
}

// Step U2: the threshold above which a quantized difference magnitude ends
// a detected tone, from the slow scale factor yl.
constexpr int32_t TransitionThreshold(int32_t yl) noexcept {
    const int32_t ylint = yl >> 15;
    const int32_t ylfrac = (yl >> 10) & 31;
    const int32_t thr = ylint > 9 ? 31744 : (32 + ylfrac) << ylint;
    return (thr + (thr >> 1)) >> 1;
}

// QUAN, first half: the log2 of |d| in 1/128 units, (exponent << 7) + the
// seven bits after the leading one, 0 .. 2047 for every d the coder forms.
constexpr int32_t LogMagnitude(int32_t d) noexcept {
    const int32_t neg = d >> 31;
    const int32_t m = (d ^ neg) - neg;
    const int32_t exp = FloatExponent(m >> 1);
    const int32_t mant = ((m << 7) >> exp) & 0x7F;
    return (exp << 7) + mant;
}

// QUAN, second half: the code from the count i of decision levels at or
// below the log difference, and the sign of d (neg all ones when d < 0).
// d < 0: 2 * Levels + 1 - i; d >= 0: i, or 2 * Levels + 1 when i is 0.
template <int32_t Levels>
constexpr int32_t CodeFromLevelCount(int32_t i, int32_t neg) noexcept {
    const int32_t top = 2 * Levels + 1;
    const int32_t positive = i == 0 ? top : i;
    const int32_t negative = top - i;
    return positive ^ ((positive ^ negative) & neg);
}

// QUAN: the code for the difference d at scale y against Levels ascending
// decision levels (sign in the code's top bit). With the count known the
// count of levels at or below dln unrolls into compares without branches.
template <int32_t Levels>
inline int32_t Quantize(int32_t d, int32_t y, const int16_t* decision) noexcept {
    const int32_t dln = LogMagnitude(d) - (y >> 2);
    int32_t i = 0;
    for (int32_t k = 0; k < Levels; ++k) i += static_cast<int32_t>(decision[k] <= dln);
    return CodeFromLevelCount<Levels>(i, d >> 31);
}

// The signal estimate of steps E1 to E4, formed before each sample, at the
// form's width.
template <class P>
struct Estimate {
    typename P::Word sez;  // partial estimate from the zero predictor
    typename P::Word se;   // full signal estimate
    typename P::Word y;    // quantizer scale factor
};

// E2 to E4 from the zero-predictor sum and the two pole products.
template <class P, class S>
inline Estimate<P> MakeEstimate(int32_t zeroSum, int32_t pole, const S& s) noexcept {
    using Word = typename P::Word;
    const Word sezi = P::Narrow(zeroSum);
    return {static_cast<Word>(sezi >> 1), static_cast<Word>(P::Narrow(sezi + pole) >> 1),
            P::Narrow(ScaleFactor(s.yl, s.yu, s.ap))};
}

// The pole predictor's two products, A2 SR2 + A1 SR1, one FMULT at a time.
template <class S>
inline int32_t PoleSum(const S& s) noexcept {
    return FloatMultiply(s.a[1] >> 2, s.sr[1]) + FloatMultiply(s.a[0] >> 2, s.sr[0]);
}

// The estimate one FMULT at a time.
template <class P>
inline Estimate<P> EstimateOneByOne(const typename P::State& s) noexcept {
    int32_t sezi = 0;
    for (int i = 0; i < 6; ++i) sezi += FloatMultiply(s.b[i] >> 2, s.dq[i]);
    return MakeEstimate<P>(sezi, PoleSum(s), s);
}

// Steps U1 to U13 but for the zero predictor and the two histories: the
// scale factors, the pole coefficients, the signs pk, the tone and the
// speed control. Returns tr, the transition the zero predictor is reset by.
// wi and fi stay at the width of their tables (W times 32 reaches 35904).
template <class P, class S>
inline int32_t UpdateScalars(typename P::Word y, int32_t wi, int32_t fi, typename P::Word mag,
                             typename P::Word dqsez, S& s) noexcept {
    // Each field is written at its own width. Where a value can leave 16
    // bits it is narrowed as the form says; the others stay inside 16 bits
    // for every 16-bit state (a leak or a step toward a bound never leaves
    // the range of its operands), and are kept at 32 bits so that the 16-bit
    // form spends no sign extensions on them.
    using Field = std::remove_reference_t<decltype(s.yu)>;
    using FlagField = std::remove_reference_t<decltype(s.td)>;
    const int32_t pk0 = dqsez < 0 ? 1 : 0;

    // The transition test reads yl and td from before this sample. A tone
    // is rarely detected, so its threshold is formed only then.
    int32_t tr = 0;
    if (__builtin_expect(s.td == 1, 0)) tr = mag > TransitionThreshold(s.yl) ? 1 : 0;

    int32_t yu = y + ((wi - y) >> 5);
    yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
    s.yu = static_cast<Field>(yu);
    s.yl = s.yl + yu + ((-s.yl) >> 6);

    int32_t a2p = 0;
    int32_t a1 = 0;
    if (tr != 1) {
        const int32_t pks1 = pk0 ^ s.pk[0];
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            // The signs steer every choice here, so each is a select of
            // values rather than a branch.
            const int32_t fa1 = P::Narrow(pks1 != 0 ? s.a[0] : -s.a[0]);
            // fa1 below -8191 adds -256 and above 8191 adds 255: exactly
            // fa1 >> 5 held to -256 .. 255.
            const int32_t pull = fa1 >> 5;
            a2p += pull < -256 ? -256 : (pull > 255 ? 255 : pull);
            const bool flip = (pk0 ^ s.pk[1]) != 0;
            const int32_t low = flip ? -12160 : -12416;
            const int32_t high = flip ? 12416 : 12160;
            // Taken only between low and high.
            const int32_t nudged = a2p + (flip ? -128 : 128);
            a2p = a2p <= low ? -12288 : (a2p >= high ? 12288 : nudged);
        }

        a1 = s.a[0] - (s.a[0] >> 8);
        if (dqsez != 0) a1 = P::Narrow(a1 + (pks1 == 0 ? 192 : -192));
        const int32_t lim = P::Narrow(15360 - a2p);
        a1 = a1 < -lim ? P::Narrow(-lim) : (a1 > lim ? lim : a1);
    }
    s.a[0] = static_cast<Field>(a1);
    s.a[1] = static_cast<Field>(a2p);

    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<Field>(pk0);

    s.td = static_cast<FlagField>(tr == 1 ? 0 : (a2p < -11776 ? 1 : 0));

    s.dms = static_cast<Field>(s.dms + ((fi - s.dms) >> 5));
    s.dml = static_cast<Field>(s.dml + ((fi * 4 - s.dml) >> 7));

    if (tr == 1) {
        s.ap = 256;
    } else {
        const int32_t spread = s.dms * 4 - s.dml;
        const bool fast = (y < 1536) | (s.td == 1) | ((spread < 0 ? -spread : spread) >= (s.dml >> 3));
        // ap moves a sixteenth of the way toward 512 (fast) or 0; the choice
        // follows the signal, so it selects the target, not a branch.
        const int32_t target = 512 & -static_cast<int32_t>(fast);
        s.ap = static_cast<Field>(s.ap + ((target - s.ap) >> 4));
    }
    return tr;
}

// The floating form of a reconstructed signal for the pole history: 0 is
// the positive zero (32); at or below -32768, which has no magnitude in 15
// bits, the negative zero.
// In the 16-bit form sr above -32768 has a 15-bit magnitude, so its form
// stays in -1024 .. 1023 and needs no narrowing.
constexpr int32_t SignalFloatingForm(int32_t sr) noexcept {
    const int32_t srMag = sr < 0 ? -sr : sr;
    return sr <= -32768 ? -992 : FloatingForm(sr < 0, srMag);
}

// Steps U1 to U13 on the state's own fields, one value at a time.
template <class P, int Bits>
inline void UpdateState(typename P::Word y, int32_t wi, int32_t fi, typename P::Word dq, typename P::Word sr,
                        typename P::Word dqsez, typename P::State& s) noexcept {
    using Word = typename P::Word;
    constexpr int kLeak = TablesFor<Bits>().leakShift;
    const Word mag = P::Narrow(dq & 0x7FFF);
    const int32_t tr = UpdateScalars<P>(y, wi, fi, mag, dqsez, s);
    for (int i = 0; i < 6; ++i) {
        Word bi = P::Narrow(s.b[i] - (s.b[i] >> kLeak));
        // At 16 bits a coefficient driven past 32767 turns negative.
        if (mag != 0) bi = P::Narrow(bi + ((dq ^ int32_t{s.dq[i]}) >= 0 ? 128 : -128));
        s.b[i] = tr == 1 ? Word{0} : bi;
    }
    for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
    s.dq[0] = static_cast<int16_t>(FloatingForm(dq < 0, mag));
    s.sr[1] = s.sr[0];
    s.sr[0] = SignalFloatingForm(sr);
}

// Steps D1 to D5 for code c; returns the reconstructed signal sr.
template <class P, int Bits>
inline typename P::Word Reconstruct(int32_t c, const Estimate<P>& e, typename P::State& s) noexcept {
    using Word = typename P::Word;
    constexpr const RateTables& t = TablesFor<Bits>();
    const Word dq = P::Narrow(ReconstructDifference(c & t.signBit, t.dqln[c], e.y));
    // A negative dq subtracts its magnitude (low bits), a positive one adds
    // itself; the sign is the signal's, so it is applied as a mask.
    const int32_t neg = int32_t{dq} >> 31;
    const Word sr = P::Narrow(e.se + ((dq & ~neg) | (-(dq & t.magnitudeMask) & neg)));
    const Word dqsez = P::Narrow(sr + e.sez - e.se);
    UpdateState<P, Bits>(e.y, int32_t{t.w[c]} * (1 << t.wShift), t.f[c], dq, sr, dqsez, s);
    return sr;
}

// The 16 kbit/s quantizer's "zero" interval is split by bit 15 of d.
template <int Bits>
constexpr int32_t SplitZeroInterval(int32_t c, int32_t d) noexcept {
    return (Bits == 2 && c == 3 && (d & 0x8000) == 0) ? 0 : c;
}

// The 32 kbit/s decoder of the 32-bit form clips sr * 4 to 16 bits.
template <class P, int Bits>
constexpr int32_t LinearOutput(int32_t sr) noexcept {
    const int32_t linear = sr * 4;
    if constexpr (Bits == 4 && P::kSaturates4Bit) return Saturate16(linear);
    return linear;
}

// One sample through the encoder; returns its code and advances s. Coded
// one value at a time, this is the reference the payload loops below are
// tested against.
template <class P, int Bits>
inline int32_t EncodeSample(int16_t sample, typename P::State& s) noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    const Estimate<P> e = EstimateOneByOne<P>(s);
    const int32_t d = (int32_t{sample} >> 2) - e.se;
    const int32_t c = SplitZeroInterval<Bits>(Quantize<t.levelCount>(d, e.y, t.decision), d);
    Reconstruct<P, Bits>(c, e, s);
    return c;
}

// One code (its low Bits bits) through the decoder; returns the
// reconstructed signal times 4, saturated where the form says, and
// advances s.
template <class P, int Bits>
inline int32_t DecodeSample(int32_t code, typename P::State& s) noexcept {
    const int32_t c = code & ((1 << Bits) - 1);
    const Estimate<P> e = EstimateOneByOne<P>(s);
    return LinearOutput<P, Bits>(Reconstruct<P, Bits>(c, e, s));
}

// Copies every field but the zero predictor's b and dq from one form of the
// state to another.
template <class From, class To>
__attribute__((always_inline)) inline void CopyScalars(const From& from, To& to) noexcept {
    using Word = std::remove_reference_t<decltype(to.yu)>;
    using Flag = std::remove_reference_t<decltype(to.td)>;
    to.yl = from.yl;
    to.yu = static_cast<Word>(from.yu);
    to.dms = static_cast<Word>(from.dms);
    to.dml = static_cast<Word>(from.dml);
    to.ap = static_cast<Word>(from.ap);
    for (int i = 0; i < 2; ++i) {
        to.a[i] = static_cast<Word>(from.a[i]);
        to.pk[i] = static_cast<Word>(from.pk[i]);
        to.sr[i] = static_cast<Word>(from.sr[i]);
    }
    to.td = static_cast<Flag>(from.td);
}

// The payload loops keep a stream's zero predictor in lanes 2 .. 7 of two
// vectors of eight 32-bit lanes for the whole payload: the coefficients
// B1 .. B6 and, lane for lane, the history DQ1 .. DQ6 they multiply (lanes
// 0 and 1 are left out of every sum). Its six FMULTs and six updates are
// then vector operations on registers, with no trip through the state in
// memory. The pole predictor, whose coefficients and newest history value
// come last in each sample, stays scalar, so that its two FMULTs wait for
// nothing else: the sample-to-sample chain runs through them and not
// through the vectors. Width is the lanes of one vector: eight (one AVX2
// register) or four (two SSE2 or NEON registers, lanes 0 .. 3 and 4 .. 7).
// The scalars stay in `s`; its b and dq are written back only at the end of
// the payload.
template <int Width>
struct Octet;

template <>
struct Octet<8> {
    Lanes8 v;
    int32_t operator[](int i) const noexcept { return v[i]; }
};

template <>
struct Octet<4> {
    Lanes4 lo;
    Lanes4 hi;
    int32_t operator[](int i) const noexcept { return i < 4 ? lo[i] : hi[i - 4]; }
};

// The vectors go by reference: eight lanes by value would be passed in
// another way in baseline code than in AVX2 code.
template <int Width>
__attribute__((always_inline)) inline void SetOctet(Octet<Width>& o, int32_t x0, int32_t x1, int32_t x2,
                                                    int32_t x3, int32_t x4, int32_t x5, int32_t x6,
                                                    int32_t x7) noexcept {
    if constexpr (Width == 8) {
        o.v = Lanes8{x0, x1, x2, x3, x4, x5, x6, x7};
    } else {
        o.lo = Lanes4{x0, x1, x2, x3};
        o.hi = Lanes4{x4, x5, x6, x7};
    }
}

// B1 .. B6 (and whatever lanes 0 and 1 hold) after a sample: leak, then 128
// toward the product of the signs of dq (neg) and each older dq when dq is
// not 0 (moved all ones); all 0 after a transition (kept 0).
template <class Word, int Leak, class Lanes>
__attribute__((always_inline)) inline void UpdateZeroLanes(const Lanes& coef, const Lanes& hist, int32_t neg,
                                                           int32_t moved, int32_t kept, Lanes& out) noexcept {
    const Lanes differ = (hist ^ neg) >> 31;  // all ones where the signs differ
    Lanes b = coef - (coef >> Leak) + (((128 ^ differ) - differ) & moved);
    // At 16 bits a coefficient driven past 32767 turns negative.
    if constexpr (sizeof(Word) == 2) b = (b << 16) >> 16;
    out = b & kept;
}

// The scalars are held at 32 bits in either form (each holds the value its
// form stores, sign-extended): 16-bit fields of a local struct would be
// kept in memory, and their stores and reloads would sit on the chain.
template <class P, int Width>
struct LaneState {
    G726State s;
    Octet<Width> coef;
    Octet<Width> hist;
};

template <class P, int Width>
__attribute__((always_inline)) inline void LoadLanes(const typename P::State& s, LaneState<P, Width>& l) noexcept {
    CopyScalars(s, l.s);
    SetOctet(l.coef, 0, 0, s.b[0], s.b[1], s.b[2], s.b[3], s.b[4], s.b[5]);
    SetOctet(l.hist, 0, 0, s.dq[0], s.dq[1], s.dq[2], s.dq[3], s.dq[4], s.dq[5]);
}

template <class P, int Width>
__attribute__((always_inline)) inline void StoreLanes(const LaneState<P, Width>& l, typename P::State& s) noexcept {
    using Word = typename P::Word;
    CopyScalars(l.s, s);
    for (int i = 0; i < 6; ++i) {
        s.b[i] = static_cast<Word>(l.coef[2 + i]);
        s.dq[i] = static_cast<int16_t>(l.hist[2 + i]);
    }
}

// The estimate: the zero predictor from the lanes, the pole predictor one
// FMULT at a time. Eight lanes shift lane by lane (AVX2); four lanes scale
// by floats (see FloatMultiplyLanes).
template <class P, int Width>
__attribute__((always_inline)) inline Estimate<P> EstimateLanes(const LaneState<P, Width>& l) noexcept {
    Lanes4 lo;
    Lanes4 hi;
    if constexpr (Width == 8) {
        Lanes8 r;
        FloatMultiplyLanes<Lanes8, FloatLanes8, true>(l.coef.v >> 2, l.hist.v, r);
        lo = __builtin_shufflevector(r, r, 0, 1, 2, 3);
        hi = __builtin_shufflevector(r, r, 4, 5, 6, 7);
    } else {
        FloatMultiplyLanes<Lanes4, FloatLanes4, false>(l.coef.lo >> 2, l.hist.lo, lo);
        FloatMultiplyLanes<Lanes4, FloatLanes4, false>(l.coef.hi >> 2, l.hist.hi, hi);
    }
    // Lanes 2 .. 7 summed in two halving steps.
    Lanes4 z = hi + (lo & Lanes4{0, 0, -1, -1});
    z += __builtin_shufflevector(z, z, 2, 3, 0, 1);
    z += __builtin_shufflevector(z, z, 1, 0, 3, 2);
    return MakeEstimate<P>(z[0], PoleSum(l.s), l.s);
}

// A table over every index a bounded quantity can take, filled at compile
// time. Lookups through [] mask the index with N - 1 (N a power of two), so
// no value reads outside the table.
template <class T, int N>
struct IndexTable {
    static_assert((N & (N - 1)) == 0, "a power of two, for the mask");
    T at[N];
    constexpr T operator[](int32_t i) const noexcept { return at[i & (N - 1)]; }
};

// QUAN and the code's log level by table, for a log difference dln =
// LogMagnitude(d) - (y >> 2) indexed by dln + 1280 (LogMagnitude is
// 0 .. 2047 and y >> 2 is 136 .. 1280, as y stays in 544 .. 5120, so the
// index stays in 0 .. 3191): the count i of the rate's decision levels at
// or below dln (low 4 bits) and dqln + 2048 of the code it gives (above
// them). The code and its mirror of the other sign (c and 2^bits - 1 - c)
// have one log level, so the level follows from i alone, one load after
// the difference instead of two.
inline constexpr int32_t kLevelOffset = 1280;

template <int Bits>
constexpr bool LogLevelsAreSymmetric() noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    for (int32_t c = 0; c < (1 << Bits); ++c) {
        if (t.dqln[c] != t.dqln[(1 << Bits) - 1 - c]) return false;
    }
    return true;
}

template <int Bits>
constexpr IndexTable<uint16_t, 4096> MakeQuantizer() noexcept {
    static_assert(LogLevelsAreSymmetric<Bits>(), "the level is read off the count of either sign");
    constexpr const RateTables& t = TablesFor<Bits>();
    IndexTable<uint16_t, 4096> table{};
    // The levels ascend, so the count only grows along the table (one pass
    // keeps the compile-time evaluation short).
    int32_t i = 0;
    for (int32_t k = 0; k < 4096; ++k) {
        while (i < t.levelCount && t.decision[i] <= k - kLevelOffset) ++i;
        table.at[k] = static_cast<uint16_t>(((t.dqln[i] + 2048) << 4) | i);
    }
    return table;
}

template <int Bits>
inline constexpr IndexTable<uint16_t, 4096> kQuantizer = MakeQuantizer<Bits>();

// The magnitude of the quantized difference (low 16 bits) and its floating
// form (high 16 bits) for a log level dql = dqln + (y >> 2), indexed by
// dql + 1 with every negative dql at 0 (magnitude 0): ReconstructDifference
// and FloatingForm in one load. dql stays below 1920 (dqln <= 566).
constexpr IndexTable<uint32_t, 2048> MakeDifferences() noexcept {
    IndexTable<uint32_t, 2048> table{};
    for (int32_t k = 0; k < 2048; ++k) {
        // Indexes from 1921 on (exponent 15) are never reached; they repeat
        // the last reachable entry.
        const int32_t dql = k - 1 < 1919 ? k - 1 : 1919;
        const int32_t mag = ReconstructDifference(0, dql, 0);
        table.at[k] = static_cast<uint32_t>(mag) | (static_cast<uint32_t>(FloatingForm(false, mag)) << 16);
    }
    return table;
}

inline constexpr IndexTable<uint32_t, 2048> kDifferences = MakeDifferences();

// A code and the entry of kDifferences for its quantized difference.
struct CodedDifference {
    int32_t c;
    uint32_t entry;
};

// The entry of kDifferences for log level dqln at scale y.
__attribute__((always_inline)) inline uint32_t DifferenceEntry(int32_t dqln, int32_t y) noexcept {
    const int32_t dql = dqln + (y >> 2);
    return kDifferences[dql < 0 ? 0 : dql + 1];
}

// QUAN by table.
template <int Bits>
__attribute__((always_inline)) inline CodedDifference QuantizeByTable(int32_t d, int32_t y) noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    const int32_t entry = kQuantizer<Bits>[LogMagnitude(d) - (y >> 2) + kLevelOffset];
    const int32_t c = SplitZeroInterval<Bits>(CodeFromLevelCount<t.levelCount>(entry & 15, d >> 31), d);
    return {c, DifferenceEntry((entry >> 4) - 2048, y)};
}

// The least magnitude m whose LogMagnitude is L or more, for every L of
// 0 .. 2047: with L = 128 e + M, ceil((128 + M) 2^e / 128), as a magnitude
// from 2^e up has LogMagnitude 128 e + (its leading eight bits - 128). Up
// to 65535 LogMagnitude never decreases, so there a magnitude is at or
// above a decision level L - y / 4 exactly when it is at or above this.
constexpr IndexTable<uint16_t, 2048> MakeThresholds() noexcept {
    IndexTable<uint16_t, 2048> table{};
    for (int32_t level = 0; level < 2048; ++level) {
        const int32_t e = level >> 7;
        const int32_t mant = level & 127;
        const int32_t least = e == 0 ? (mant == 0 ? 0 : 2) : (((128 + mant) << e) + 127) >> 7;
        table.at[level] = static_cast<uint16_t>(least);
    }
    return table;
}

inline constexpr IndexTable<uint16_t, 2048> kThresholds = MakeThresholds();

// QUAN against the decision levels turned into magnitudes at this sample's
// scale, which y gives before the estimate does: the difference is then
// compared at once, without its logarithm, and the count of levels it
// reaches picks the reconstruction through the per-level steps of dqln.
// Magnitudes above 65535 (the estimate can drive d there), where
// LogMagnitude wraps, take the table.
template <int Bits>
__attribute__((always_inline)) inline CodedDifference QuantizeByThresholds(int32_t d, int32_t y) noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    constexpr int32_t kLevels = t.levelCount;
    // The lowest level is the zero difference in every rate but 16 kbit/s;
    // its entry is read apart, and the level sum starts one level up.
    constexpr bool kZeroLevel = t.dqln[0] == -2048;
    const int32_t neg = d >> 31;
    const int32_t m = (d ^ neg) - neg;
    if (__builtin_expect(m > 0xFFFF, 0)) return QuantizeByTable<Bits>(d, y);
    // y stays in 544 .. 5120; held there, every index below is in range.
    const int32_t yq = (y >> 2) < 136 ? 136 : ((y >> 2) > 1280 ? 1280 : (y >> 2));
    int32_t i = 0;
    int32_t dqln = kZeroLevel ? t.dqln[1] : t.dqln[0];
    for (int32_t k = 0; k < kLevels; ++k) {
        const int32_t reached = -static_cast<int32_t>(m >= kThresholds.at[t.decision[k] + yq]);
        i -= reached;
        if (!kZeroLevel || k > 0) dqln += reached & (t.dqln[k + 1] - t.dqln[k]);
    }
    uint32_t entry = kDifferences.at[dqln + yq + 1];
    if (kZeroLevel && i == 0) entry = kDifferences.at[0];
    return {SplitZeroInterval<Bits>(CodeFromLevelCount<kLevels>(i, neg), d), entry};
}

// Steps D1 to D5 and U1 to U13 for code c on the lanes; returns sr. The
// same arithmetic as Reconstruct and UpdateState.
template <class P, int Bits, int Width>
__attribute__((always_inline)) inline typename P::Word ReconstructLanes(CodedDifference code, const Estimate<P>& e,
                                                                          LaneState<P, Width>& l) noexcept {
    using Word = typename P::Word;
    constexpr const RateTables& t = TablesFor<Bits>();
    const int32_t c = code.c;
    const int32_t neg = -static_cast<int32_t>((c & t.signBit) != 0);  // all ones for a negative dq
    const uint32_t entry = code.entry;
    const int32_t mag = static_cast<int32_t>(entry & 0xFFFF);
    const Word sr = P::Narrow(e.se + ((mag & ~neg) | (-(mag & t.magnitudeMask) & neg)));
    const Word dqsez = P::Narrow(sr + e.sez - e.se);
    const int32_t tr = UpdateScalars<P>(e.y, int32_t{t.w[c]} * (1 << t.wShift), t.f[c], static_cast<Word>(mag),
                                        dqsez, l.s);

    constexpr int kLeak = t.leakShift;
    const int32_t moved = -static_cast<int32_t>(mag != 0);
    const int32_t kept = -static_cast<int32_t>(tr != 1);
    Octet<Width> b;
    if constexpr (Width == 8) {
        UpdateZeroLanes<Word, kLeak>(l.coef.v, l.hist.v, neg, moved, kept, b.v);
    } else {
        UpdateZeroLanes<Word, kLeak>(l.coef.lo, l.hist.lo, neg, moved, kept, b.lo);
        UpdateZeroLanes<Word, kLeak>(l.coef.hi, l.hist.hi, neg, moved, kept, b.hi);
    }
    l.coef = b;
    const int32_t dqForm = static_cast<int32_t>(entry >> 16) - (1024 & neg);
    if constexpr (Width == 8) {
        l.hist.v = __builtin_shufflevector(l.hist.v, Lanes8{0, 0, dqForm}, 8, 9, 10, 2, 3, 4, 5, 6);
    } else {
        l.hist.hi = __builtin_shufflevector(l.hist.lo, l.hist.hi, 3, 4, 5, 6);
        l.hist.lo = __builtin_shufflevector(l.hist.lo, Lanes4{0, 0, dqForm}, 4, 5, 6, 2);
    }
    l.s.sr[1] = l.s.sr[0];
    l.s.sr[0] = SignalFloatingForm(sr);
    return sr;
}

template <class P, int Bits, int Width>
__attribute__((always_inline)) inline int32_t EncodeLanes(int16_t sample, LaneState<P, Width>& l) noexcept {
    const Estimate<P> e = EstimateLanes<P, Width>(l);
    const int32_t d = (int32_t{sample} >> 2) - e.se;
    // Fifteen compares a sample cost 40 kbit/s more than the logarithm
    // and table they replace (measured); up to seven cost less.
    const CodedDifference code = Bits <= 4 ? QuantizeByThresholds<Bits>(d, e.y) : QuantizeByTable<Bits>(d, e.y);
    ReconstructLanes<P, Bits, Width>(code, e, l);
    return code.c;
}

template <class P, int Bits, int Width>
__attribute__((always_inline)) inline int32_t DecodeLanes(int32_t code, LaneState<P, Width>& l) noexcept {
    const int32_t c = code & ((1 << Bits) - 1);
    const Estimate<P> e = EstimateLanes<P, Width>(l);
    return LinearOutput<P, Bits>(ReconstructLanes<P, Bits, Width>({c, DifferenceEntry(TablesFor<Bits>().dqln[c], e.y)}, e, l));
}

}  // namespace g726

}  // namespace vela

#endif  // VELA_ENGINES_G726_CORE_H
