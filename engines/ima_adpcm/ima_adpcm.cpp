// SPDX-License-Identifier: Apache-2.0
#include "engines/ima_adpcm/ima_adpcm.h"

#include <cstddef>
#include <cstring>

#include "base/pcm_samples.h"

namespace vela {

// IMA ADPCM step sizes and step index adjustments (IMA Recommended
// Practices, 1992; the tables of the Microsoft WAVE IMA ADPCM format).
constexpr int32_t kImaStepSize[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
constexpr int32_t kImaIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int32_t kMaxStepIndex = 88;

constexpr int32_t ClampIndex(int32_t i) noexcept { return i < 0 ? 0 : (i > kMaxStepIndex ? kMaxStepIndex : i); }
constexpr int32_t Clamp16(int32_t v) noexcept { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
constexpr bool InRange16(int32_t v) noexcept { return static_cast<uint32_t>(v + 32768) <= 0xFFFFu; }

// The product form of one decoded code; code is a nibble and the step index
// is in range.
inline int32_t ApplyCode(int32_t code, ADPCMState& s) noexcept {
    const int32_t step = kImaStepSize[s.stepIndex];
    s.stepIndex = ClampIndex(s.stepIndex + kImaIndexAdjust[code]);
    const int32_t diff = ((2 * (code & 7) + 1) * step) >> 3;
    s.predictor = Clamp16((code & 8) != 0 ? s.predictor - diff : s.predictor + diff);
    return s.predictor;
}

// The product form as one table: for step index i and code c, entry
// 16 * i + c holds the signed difference c adds (times 2048) and 16 times
// the next step index, so that decoding a code is one load, one add and a
// clamp, and the step index never leaves the table's own units.
struct DecodeSteps {
    int32_t entry[89 * 16];
};

constexpr DecodeSteps MakeDecodeSteps() noexcept {
    DecodeSteps t{};
    for (int32_t i = 0; i <= kMaxStepIndex; ++i) {
        for (int32_t c = 0; c < 16; ++c) {
            const int32_t diff = ((2 * (c & 7) + 1) * kImaStepSize[i]) >> 3;
            const int32_t next = ClampIndex(i + kImaIndexAdjust[c]);
            t.entry[16 * i + c] = ((c & 8) != 0 ? -diff : diff) * 2048 + 16 * next;
        }
    }
    return t;
}

constexpr DecodeSteps kDecodeSteps = MakeDecodeSteps();

// The step index after both codes of a byte, for step index i and byte b at
// 256 * i + b: in mono the index chain then takes one load per byte, and
// the two differences are looked up beside it.
struct PairSteps {
    uint8_t next[89 * 256];
};

constexpr PairSteps MakePairSteps() noexcept {
    PairSteps t{};
    for (int32_t i = 0; i <= kMaxStepIndex; ++i) {
        for (int32_t b = 0; b < 256; ++b) {
            const int32_t mid = ClampIndex(i + kImaIndexAdjust[b & 15]);
            t.next[256 * i + b] = static_cast<uint8_t>(ClampIndex(mid + kImaIndexAdjust[b >> 4]));
        }
    }
    return t;
}

constexpr PairSteps kPairSteps = MakePairSteps();

// One channel's decoding state in the table's units.
struct TableState {
    int32_t at;         // 16 x step index
    int32_t predictor;  // -32768 .. 32767
};

inline int32_t ApplyTableCode(uint32_t code, TableState& s) noexcept {
    const int32_t e = kDecodeSteps.entry[s.at + static_cast<int32_t>(code)];
    s.at = e & 0x7F0;
    s.predictor = Clamp16(s.predictor + (e >> 11));
    return s.predictor;
}

inline int32_t Quantize(int32_t sample, const ADPCMState& s) noexcept {
    const int32_t d = sample - s.predictor;
    const int32_t mag = d < 0 ? -d : d;
    int32_t c = (mag * 4) / kImaStepSize[s.stepIndex];
    if (c > 7) c = 7;
    return d < 0 ? c + 8 : c;
}

// The step index update merged with the step lookup: for step index i and
// the three magnitude bits m of a code, entry 8 * i + m holds 8 times the
// next step index and, above bit 16, that index's step, so the encoder's
// step chain is one load per sample (a row of 8 entries per index).
struct ShiftSteps {
    uint32_t entry[89 * 8];
};

constexpr ShiftSteps MakeShiftSteps() noexcept {
    ShiftSteps t{};
    for (int32_t i = 0; i <= kMaxStepIndex; ++i) {
        for (int32_t m = 0; m < 8; ++m) {
            const int32_t next = ClampIndex(i + kImaIndexAdjust[m]);
            t.entry[8 * i + m] = static_cast<uint32_t>(8 * next) | (static_cast<uint32_t>(kImaStepSize[next]) << 16);
        }
    }
    return t;
}

constexpr ShiftSteps kShiftSteps = MakeShiftSteps();

// One channel of the encoder in the table's units. The predictor is held
// as base - offset (times 4 in the product form), the form in which each
// sample leaves it (see EncodeSample).
struct ShiftState {
    uint32_t at;     // 8 x step index
    uint32_t step;   // kImaStepSize of that index
    int32_t base;    // base - offset is the predictor, -32768 .. 32767
    int32_t offset;
};

// The two arithmetic forms share the quantizer's structure: the shift form
// compares |d| with step, step/2 and step/4; the product form's
// 4|d| / step (at most 7) is the same three decisions on 4|d| against
// 4 step, 2 step and step, exact without a division.
enum class ImaForm { kShift, kProduct };

// ifAtLeast when a >= b, else ifBelow. The encoder's decisions are in
// series and follow the signal, which no branch predictor follows: each
// must be a compare and a conditional move. Written as below, with the
// operands already formed, GCC emits exactly that (checked in the compiled
// loop); arranged otherwise (the condition recomputed from a difference,
// or the select between two loaded values) it branched, at half the speed.
inline uint32_t SelectAtLeast(uint32_t a, uint32_t b, uint32_t ifBelow, uint32_t ifAtLeast) noexcept {
    return a >= b ? ifAtLeast : ifBelow;
}

// a - b when a >= b, else a: the subtraction runs beside the compare.
inline uint32_t SubtractIfAtLeast(uint32_t a, uint32_t b) noexcept { return SelectAtLeast(a, b, a, a - b); }

// One sample of the encoder; returns the code, the state moved on by it.
// The samples form one serial chain (difference, magnitude, three
// decisions, new predictor, next difference), so all that can be is worked
// beside it. The magnitude left after the three subtractions (rest) gives
// the new predictor without the reconstructed difference:
//  - shift form: the difference is step/8 + |d| - rest, so with s the sign
//    mask of d (0 or all ones) the predictor becomes
//    sample + (step/8 ^ s) - (rest ^ s). Its first part (base) waits only
//    for the sign, which leaves the next difference one xor and one add
//    behind the last decision.
//  - product form (all in units of 1/4): m step = 4|d| - rest, so
//    (2m + 1) step / 8 = |d| + F with F = (step - 2 rest) / 8 rounded down,
//    and the predictor is sample + (F ^ s) - s. Held times 4 as
//    4 (sample + ~s) - 4 (F ^ ~s), where 4F = (step/2 - rest) & -4: the
//    next difference is three operations behind the last decision.
// The next step comes from the two table entries the first two decisions
// leave, picked by the last one (the index update is the same in both
// forms). The clamp is a branch: the predictor rarely leaves 16 bits.
template <ImaForm kForm>
inline int32_t EncodeSample(int32_t sample, ShiftState& s) noexcept {
    constexpr int kScale = kForm == ImaForm::kProduct ? 2 : 0;
    const uint32_t* row = &kShiftSteps.entry[s.at];
    const uint32_t step = s.step;
    const uint32_t t0 = step << kScale;
    const uint32_t t1 = t0 >> 1;
    const uint32_t t2 = t0 >> 2;
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(sample) << kScale);
    const int32_t d = (x - s.base) + s.offset;  // (sample - predictor) << kScale
    const int32_t sign = d >> 31;               // all ones when negative
    const uint32_t a = static_cast<uint32_t>(d < 0 ? -d : d);
    const uint32_t a1 = SubtractIfAtLeast(a, t0);
    const uint32_t a2 = SubtractIfAtLeast(a1, t1);
    const uint32_t rest = SubtractIfAtLeast(a2, t2);
    const uint32_t high = (a >= t0 ? 4u : 0u) | (a1 >= t1 ? 2u : 0u);
    const uint32_t low = a2 >= t2 ? 1u : 0u;
    const uint32_t e0 = row[high];
    const uint32_t e1 = row[high + 1];
    const uint32_t e = SelectAtLeast(a2, t2, e0, e1);
    int32_t base;
    int32_t offset;
    int32_t p;
    if constexpr (kForm == ImaForm::kShift) {
        base = sample + (static_cast<int32_t>(step >> 3) ^ sign);
        offset = static_cast<int32_t>(rest) ^ sign;
        p = base - offset;
    } else {
        const uint32_t notSign4 = static_cast<uint32_t>(~sign) << 2;
        base = static_cast<int32_t>(static_cast<uint32_t>(sample + ~sign) << 2);
        offset = static_cast<int32_t>((((step >> 1) - rest) & ~3u) ^ notSign4);
        p = (base - offset) >> 2;  // base - offset is a multiple of 4
    }
    if (__builtin_expect(!InRange16(p), 0)) {
        s.base = static_cast<int32_t>(static_cast<uint32_t>(Clamp16(p)) << kScale);
        s.offset = 0;
    } else {
        s.base = base;
        s.offset = offset;
    }
    s.at = e & 0xFFFFu;
    s.step = e >> 16;
    return static_cast<int32_t>(high | low) | (sign & 8);
}

inline ShiftState ToShiftState(const ADPCMState& st, int scale) noexcept {
    const int32_t index = ClampIndex(st.stepIndex);
    const auto base = static_cast<int32_t>(static_cast<uint32_t>(Clamp16(st.predictor)) << scale);
    return {static_cast<uint32_t>(8 * index), static_cast<uint32_t>(kImaStepSize[index]), base, 0};
}

inline ADPCMState FromShiftState(const ShiftState& s, int scale) noexcept {
    return {static_cast<int32_t>(s.at / 8), (s.base - s.offset) >> scale};
}

}  // namespace

int DecodeADPCMC(int code, ADPCMState* state) {
    if (code < 0 || code > 15 || state == nullptr) return 0;
    state->stepIndex = ClampIndex(state->stepIndex);
    state->predictor = Clamp16(state->predictor);
    return ApplyCode(code, *state);
}

int EncodeADPCMC(int sample, int lastCode, ADPCMState* state) {
    DecodeADPCMC(lastCode, state);
    if (state == nullptr) return 0;
    state->stepIndex = ClampIndex(state->stepIndex);
    return Quantize(sample, *state);
}

namespace ima {

void WriteHeader(const ADPCMState& s, uint8_t* out) noexcept {
    const auto p = static_cast<uint16_t>(s.predictor);
    out[0] = static_cast<uint8_t>(p & 0xFF);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(s.stepIndex);
    out[3] = 0;
}

ADPCMState ReadHeader(const uint8_t* in) noexcept {
    const auto predictor = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
    return {ClampIndex(in[2]), predictor};
}

int EncodeMonoBlock(const void* in, int samples, uint8_t* out) noexcept {
    const ADPCMState start{0, LoadSample16(in, 0)};
    WriteHeader(start, out);
    ShiftState s = ToShiftState(start, 0);
    uint8_t* data = out + 4;
    int i = 1;
    for (; i + 1 < samples; i += 2) {
        const int32_t lo = EncodeSample<ImaForm::kShift>(LoadSample16(in, i), s);
        const int32_t hi = EncodeSample<ImaForm::kShift>(LoadSample16(in, i + 1), s);
        *data++ = static_cast<uint8_t>(lo | (hi << 4));
    }
    // An odd last code has no partner for its byte and is not counted in the
    // block; it is left out rather than written past the reported size.
    return 4 + (samples - 1) / 2;
}

namespace {

// One chunk of 8 instants from 16 interleaved samples: the two channels'
// chains are independent and run side by side.
inline void EncodeStereoChunk(const unsigned char* pcm, ShiftState& l, ShiftState& r, int32_t (&last)[2],
                              uint8_t* bytes) noexcept {
    for (int j = 0; j < 4; ++j) {
        const int32_t l0 = EncodeSample<ImaForm::kProduct>(LoadSample16(pcm, 4 * j), l);
        const int32_t r0 = EncodeSample<ImaForm::kProduct>(LoadSample16(pcm, 4 * j + 1), r);
        const int32_t l1 = EncodeSample<ImaForm::kProduct>(LoadSample16(pcm, 4 * j + 2), l);
        const int32_t r1 = EncodeSample<ImaForm::kProduct>(LoadSample16(pcm, 4 * j + 3), r);
        bytes[j] = static_cast<uint8_t>(l0 | (l1 << 4));
        bytes[4 + j] = static_cast<uint8_t>(r0 | (r1 << 4));
        last[0] = l1;
        last[1] = r1;
    }
}

}  // namespace

void EncodeStereoChunks(const void* in, int samples, int chunks, int written, ADPCMState (&state)[2],
                        int16_t (&lastCode)[2], uint8_t* data) noexcept {
    ShiftState l = ToShiftState(state[0], 2);
    ShiftState r = ToShiftState(state[1], 2);
    int32_t last[2] = {lastCode[0], lastCode[1]};
    const auto* pcm = static_cast<const unsigned char*>(in);
    uint8_t spare[8];
    unsigned char tail[32];
    for (int c = 0; c < chunks; ++c) {
        const int base = 16 * c;
        uint8_t* bytes = c < written ? data + 8 * c : spare;
        const unsigned char* src = pcm + 2 * base;
        if (base + 16 > samples) {
            // The input ends inside this chunk: the rest reads as 0.
            const size_t n = samples > base ? 2 * static_cast<size_t>(samples - base) : 0;
            std::memcpy(tail, src, n);
            std::memset(tail + n, 0, sizeof tail - n);
            src = tail;
        }
        EncodeStereoChunk(src, l, r, last, bytes);
    }
    state[0] = FromShiftState(l, 2);
    state[1] = FromShiftState(r, 2);
    lastCode[0] = static_cast<int16_t>(last[0]);
    lastCode[1] = static_cast<int16_t>(last[1]);
}

int DecodeMono(const uint8_t* data, int len, ADPCMState start, void* pcm) noexcept {
    int32_t index = start.stepIndex;
    int32_t predictor = start.predictor;
    int n = 0;
    for (int i = 0; i < len; ++i, n += 2) {
        const int32_t byte = data[i];
        const int32_t first = kDecodeSteps.entry[16 * index + (byte & 0x0F)];
        const int32_t second = kDecodeSteps.entry[(first & 0x7F0) + (byte >> 4)];
        index = kPairSteps.next[256 * index + byte];
        // Speech rarely drives the predictor to full scale, so the clamp is
        // taken as a predicted branch rather than a data dependency: the
        // predictor chain is then one add per sample, not an add and two
        // conditional moves.
        int32_t a = predictor + (first >> 11);
        int32_t b = a + (second >> 11);
        if (__builtin_expect(!InRange16(a) || !InRange16(b), 0)) {
            a = Clamp16(a);
            b = Clamp16(a + (second >> 11));
        }
        predictor = b;
        StoreSample16(pcm, n, a);
        StoreSample16(pcm, n + 1, b);
    }
    return n;
}

int DecodeStereo(const uint8_t* data, int len, ADPCMState left, ADPCMState right, void* pcm) noexcept {
    TableState l{16 * left.stepIndex, left.predictor};
    TableState r{16 * right.stepIndex, right.predictor};
    int n = 0;
    for (int g = 0; g < len; g += 8) {
        const int avail = len - g;
        const int pairs = avail >= 8 ? 4 : (avail > 4 ? avail - 4 : 0);
        for (int i = 0; i < pairs; ++i, n += 4) {
            const uint32_t lb = data[g + i];
            const uint32_t rb = data[g + 4 + i];
            StoreSample16(pcm, n, ApplyTableCode(lb & 0x0F, l));
            StoreSample16(pcm, n + 1, ApplyTableCode(rb & 0x0F, r));
            StoreSample16(pcm, n + 2, ApplyTableCode(lb >> 4, l));
            StoreSample16(pcm, n + 3, ApplyTableCode(rb >> 4, r));
        }
    }
    return n;
}

}  // namespace ima

}  // namespace vela
