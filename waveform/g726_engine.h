// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2, 3, 4 and 5 bits per
// 8 kHz sample) in its fixed-point form, with the packing of the codes into
// payload bytes in either bit order.
//
// Shared with other components (the 16-bit G.721 form reuses them rather
// than copying): the per-rate tables g726::kRate16, kRate24, kRate32,
// kRate40 (g726::RateTables: decision levels, reconstruction log levels
// `dqln`, multipliers `w` (scaled by 1 << wShift when used), speed-control
// values `f`, all int16_t) and the per-sample helpers g726::BitLength,
// FloatMultiply, FloatingForm, ScaleFactor, QuantizeDifference,
// ReconstructDifference, TransitionThreshold. The helpers take and return
// 32-bit values; every result fits in 16 bits for 16-bit inputs, so a
// 16-bit variant can wrap their results where its own widths demand.
//
// Packing: codes fill groups of whole bytes (2 bits: 4 codes in 1 byte,
// 3 bits: 8 in 3, 4 bits: 2 in 1, 5 bits: 8 in 5). Read a group as one
// unsigned integer of G = 8, 24 or 40 bits:
//   little-endian order: first byte least significant, code k at bits
//       k*n .. k*n+n-1 (RFC 3551 packing for RTP);
//   big-endian order:    first byte most significant, code k in the n bits
//       just below bit G - k*n.
#ifndef VELA_WAVEFORM_G726_ENGINE_H
#define VELA_WAVEFORM_G726_ENGINE_H

#include <cstdint>
#include <type_traits>

namespace vela {

// The adaptive state of one coding direction, in the symbols of G.726.
struct G726State {
    int32_t yl;     // slow scale factor, 64 times the scale of yu
    int32_t yu;     // fast scale factor, log2 in 1/512 units (544 .. 5120)
    int32_t dms;    // short-term average of F
    int32_t dml;    // long-term average of F (times 4)
    int32_t ap;     // adaptation speed control (0 .. 512)
    int32_t a[2];   // pole predictor coefficients A1, A2 (Q14)
    int32_t b[6];   // zero predictor coefficients B1 .. B6 (Q14)
    int32_t pk[2];  // signs of the last two partial reconstructed signals, newest first
    int16_t dq[6];  // last quantized differences, floating form, newest first
    int32_t sr[2];  // last reconstructed signals, floating form, newest first
    int32_t td;     // tone detected (0 or 1)
};
static_assert(std::is_trivially_copyable<G726State>::value, "states are snapshotted by copy");

// Sets every field to the value G.726 starts from.
void ResetState(G726State& state) noexcept;

namespace g726 {

// The quantizer and adaptation tables of one rate (ITU-T G.726 Tables 1-4
// in fixed-point form). Entries beyond the rate's code count are zero.
struct RateTables {
    int32_t bitRate;            // kbit/s
    int32_t bits;               // code width
    int32_t signBit;            // the code's sign: 1 << (bits - 1)
    int32_t levelCount;         // number of decision levels (1, 3, 7, 15)
    int16_t decision[15];       // quantizer decision levels, log2 in 1/128 units
    int16_t dqln[32];           // reconstruction log level by code, 1/128 units
    int16_t w[32];              // scale-factor multiplier W by code, before wShift
    int16_t f[32];              // speed-control value F by code
    int32_t wShift;             // W is used shifted left by this (5 at 32 kbit/s)
    int32_t magnitudeMask;      // mask of a negative dq's magnitude in D3
    int32_t leakShift;          // zero-predictor leak of U7
};

extern const RateTables kRate16;
extern const RateTables kRate24;
extern const RateTables kRate32;
extern const RateTables kRate40;

// The tables for a rate in kbit/s, or null for any rate G.726 lacks.
const RateTables* FindRate(int32_t bitRate) noexcept;

// Smallest i in 0..14 with v < 2^i, or 15 when v >= 16384 (v >= 0).
constexpr int32_t BitLength(int32_t v) noexcept {
    // (v << 1 | 1) is never 0, so clz is defined; its bit length is one more
    // than v's. v below 2^30 is all the arithmetic ever passes.
    const int32_t n = 31 - __builtin_clz((static_cast<uint32_t>(v) << 1) | 1u);
    return n < 15 ? n : 15;
}

// A value in floating form: (e * 64) + ((mag * 64) >> e) with e =
// BitLength(mag), 1024 less when negative; magnitude 0 is 32 (or -992).
constexpr int32_t FloatingForm(bool negative, int32_t mag) noexcept {
    const int32_t e = BitLength(mag);
    const int32_t mant = mag == 0 ? 32 : (mag << 6) >> e;
    return (e << 6) + mant - (negative ? 1024 : 0);
}

// FMULT: a predictor coefficient an (Q14 >> 2) times srn in floating form.
// The shifts by exp and wexp, whose direction depends on the data, are each
// done as one shift of a widened value (same results for every input), so
// the compiler emits no data-dependent branch.
constexpr int32_t FloatMultiply(int32_t an, int32_t srn) noexcept {
    // The sign choices are masks rather than conditions: they follow the
    // signs of speech, which no branch predicts.
    const int32_t positive = -static_cast<int32_t>(an > 0);  // all ones when an > 0
    const int32_t mag = (an & positive) | ((-an) & 0x1FFF & ~positive);
    const int32_t bits = BitLength(mag);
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

// Step E4: the quantizer scale factor y mixed from yu and yl by ap.
constexpr int32_t ScaleFactor(int32_t yl, int32_t yu, int32_t ap) noexcept {
    if (ap >= 256) return yu;
    int32_t y = yl >> 6;
    const int32_t dif = yu - y;
    const int32_t al = ap >> 2;
    if (dif > 0) {
        y += (dif * al) >> 6;
    } else if (dif < 0) {
        y += (dif * al + 63) >> 6;
    }
    return y;
}

// Quantizes the difference d at scale y against levelCount decision
// levels; returns a code of that rate's width (sign in the top bit).
inline int32_t QuantizeDifference(int32_t d, int32_t y, const int16_t* decision,
                                  int32_t levelCount) noexcept {
    const int32_t m = d < 0 ? -d : d;
    const int32_t exp = BitLength(m >> 1);
    const int32_t mant = ((m << 7) >> exp) & 0x7F;
    const int32_t dln = (exp << 7) + mant - (y >> 2);
    // The levels ascend, so the first level above dln is at the count of
    // those at or below it; counting needs no data-dependent branch.
    int32_t i = 0;
    for (int32_t k = 0; k < levelCount; ++k) i += decision[k] <= dln ? 1 : 0;
    if (d < 0) return 2 * levelCount + 1 - i;
    if (i == 0) return 2 * levelCount + 1;
    return i;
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

// One sample through the encoder of width bits (2 to 5); returns its code
// and advances state. The 40 kbit/s (5-bit) encoder goes beyond the rates
// G.726 devices are usually asked to send.
int32_t EncodeSample(int16_t sample, int32_t bits, G726State& state) noexcept;

// One code through the decoder of width bits (2 to 5); returns the linear
// sample (the reconstructed signal times 4, saturated to 16 bits only at
// 4 bits) and advances state. A width outside 2..5 returns 0 and leaves
// state alone.
int32_t DecodeSample(int32_t code, int32_t bits, G726State& state) noexcept;

}  // namespace g726

// Linear PCM to packed codes.
class CG726Encoder {
public:
    virtual ~CG726Encoder() = default;

    // Resets the state and stores the rate (kbit/s, not validated) and the
    // bit order (nonzero: big-endian).
    void Init(int bitRate, int bigEndian) noexcept;
    // Codes inBytes / 2 samples (an odd last byte is ignored) at 16, 24, 32
    // or 40 kbit/s, rounding the group count up: a last group the input does
    // not fill is completed with samples of 0, which are coded (and advance
    // the state) like the others. out needs 1 byte per 4 samples (16),
    // 3 per 8 (24), 1 per 2 (32), 5 per 8 (40). Any other rate writes
    // nothing. Sets *outBytes and returns 1.
    int Encode(const int16_t* in, int inBytes, uint8_t* out, int* outBytes) noexcept;

    G726State state{};
    int32_t bitRate = 32;
    int32_t bigEndian = 1;
};

// Packed codes to linear PCM.
class CG726Decoder {
public:
    virtual ~CG726Decoder() = default;

    // Resets the state and stores the rate (kbit/s) and the bit order.
    void Init(int bitRate, int bigEndian) noexcept;
    // Right shift applied to every decoded sample (only its low 5 bits count).
    void SetOutShift(int shift) noexcept { outShift = shift; }
    // Decodes every code of inBytes bytes; at 24 and 40 kbit/s a last group
    // the input does not fill is read with its missing bytes as 0 and still
    // yields its 8 samples. out needs 8 bytes per input byte (16 kbit/s),
    // 16 per 3 (24, group count rounded up), 4 per byte (32), 16 per 5 (40,
    // rounded up). Returns 1, or 0 with *outBytes 0 for any other rate.
    int Decode(const uint8_t* in, int inBytes, int16_t* out, int* outBytes) noexcept;

    G726State state{};
    int32_t bitRate = 16;
    int32_t bigEndian = 0;
    int32_t outShift = 0;
};

}  // namespace vela

#endif  // VELA_WAVEFORM_G726_ENGINE_H
