// SPDX-License-Identifier: Apache-2.0
// ITU-T G.722.1 clause 3 (MLT analysis) and clause 4.7 (MLT synthesis):
// the DCT-IV is split into sum/difference butterflies down to blocks of
// ten, a 10-point core transform, then rotation butterflies back up.
#include "engines/g7221/g7221_mlt.h"

#include "engines/g7221/basic_ops.h"
#include "engines/g7221/g7221_tables.h"

namespace vela {
namespace g7221 {

namespace {

using namespace basop;

constexpr int kCoreSize = 10;

struct Rotations {
    const CosMinusSine* table[6];
};
constexpr Rotations kAnalysisRotations = {{kAnalysisRotation20, kAnalysisRotation40, kAnalysisRotation80,
                                           kAnalysisRotation160, kAnalysisRotation320, kAnalysisRotation640}};
constexpr Rotations kSynthesisRotations = {{kSynthesisRotation20, kSynthesisRotation40,
                                            kSynthesisRotation80, kSynthesisRotation160,
                                            kSynthesisRotation320, kSynthesisRotation640}};

// One 10-point core transform: the saturating multiply-accumulate chain of
// the Recommendation. Partial sums are exact in 64 bits; only a partial sum
// beyond the 32-bit range needs the step-by-step saturation.
inline int16_t CoreOutput(const int16_t* in, const int16_t (*core)[kCoreSize], int k) noexcept {
    int64_t sum = 0;
    bool exact = true;
    for (int i = 0; i < kCoreSize; ++i) {
        sum += 2 * (int32_t{in[i]} * core[i][k]);
        exact = exact && sum <= kMax32 && sum >= kMin32;
    }
    if (!exact) {
        int32_t acc = 0;
        for (int i = 0; i < kCoreSize; ++i) acc = L_mac(acc, in[i], core[i][k]);
        return round(acc);
    }
    return round(static_cast<int32_t>(sum));
}

// Two-term rotation: L_mac(L_mac(0, a, x), b, y).
inline int32_t Rotate(int16_t a, int16_t x, int16_t b, int16_t y) noexcept {
    return Saturate32(int64_t{L_mult(a, x)} + L_mult(b, y));
}

// Rotation butterflies shared by both transforms; synthesis doubles each
// sum (saturating) before rounding.
void RotationStages(int16_t* inBuffer, int16_t* outBuffer, int16_t* output, int length, int lengthLog,
                    const Rotations& rotations, bool synthesis) noexcept {
    int stage = 0;
    for (int setCountLog = lengthLog - 2; setCountLog >= 0; --setCountLog, ++stage) {
        const int setSpan = length >> setCountLog;
        const int setCount = 1 << setCountLog;
        int16_t* outBase = setCountLog == 0 ? output : outBuffer;
        const int16_t* inBase = inBuffer;
        for (int set = 0; set < setCount; ++set) {
            const int16_t* inLow = inBase;
            const int16_t* inHigh = inBase + setSpan / 2;
            int16_t* outLow = outBase;
            int16_t* outHigh = outBase + setSpan;
            const CosMinusSine* t = rotations.table[stage];
            for (int pair = 0; pair < setSpan / 4; ++pair) {
                const int16_t lowEven = inLow[0];
                const int16_t lowOdd = inLow[1];
                const int16_t highEven = inHigh[0];
                const int16_t highOdd = inHigh[1];
                inLow += 2;
                inHigh += 2;
                const int16_t cosEven = t[0].cosine;
                const int16_t msinEven = t[0].minusSine;
                const int16_t cosOdd = t[1].cosine;
                const int16_t msinOdd = t[1].minusSine;
                t += 2;
                int32_t s0 = Rotate(cosEven, lowEven, negate(msinEven), highEven);
                int32_t s1 = Rotate(msinEven, lowEven, cosEven, highEven);
                int32_t s2 = Rotate(cosOdd, lowOdd, msinOdd, highOdd);
                int32_t s3 = Rotate(msinOdd, lowOdd, negate(cosOdd), highOdd);
                if (synthesis) {
                    s0 = L_shl(s0, 1);
                    s1 = L_shl(s1, 1);
                    s2 = L_shl(s2, 1);
                    s3 = L_shl(s3, 1);
                }
                *outLow++ = round(s0);
                *--outHigh = round(s1);
                *outLow++ = round(s2);
                *--outHigh = round(s3);
            }
            inBase += setSpan;
            outBase += setSpan;
        }
        int16_t* swap = inBuffer;
        inBuffer = outBuffer;
        outBuffer = swap;
    }
}

// The sum/difference butterflies from the full length down to blocks of
// ten. The first stage reads input, the others alternate between a and b;
// pairOp(stage, low, high, outLow, outHigh) writes one pair's two outputs.
// Returns the buffer the last stage wrote.
template <class PairOp>
int16_t* ButterflyStages(const int16_t* input, int16_t* a, int16_t* b, int length, int lengthLog,
                         PairOp pairOp) noexcept {
    const int16_t* inBuffer = input;
    int16_t* lastOut = a;
    int16_t* outBuffer = a;
    for (int setCountLog = 0; setCountLog <= lengthLog - 2; ++setCountLog) {
        const int setSpan = length >> setCountLog;
        const int setCount = 1 << setCountLog;
        const int16_t* in = inBuffer;
        int16_t* outBase = outBuffer;
        for (int set = 0; set < setCount; ++set) {
            int16_t* outLow = outBase;
            int16_t* outHigh = outBase + setSpan;
            for (int pair = 0; pair < setSpan / 2; ++pair) {
                pairOp(setCountLog, in[0], in[1], outLow++, --outHigh);
                in += 2;
            }
            outBase += setSpan;
        }
        lastOut = outBuffer;
        inBuffer = outBuffer;
        outBuffer = outBuffer == a ? b : a;
    }
    return lastOut;
}

// The 10-point core transform of every block of butterflies (in place,
// through a scratch copy), then the rotations up to output; spare is the
// other work buffer.
void CoreAndRotations(int16_t* butterflies, int16_t* spare, int16_t* output, int length, int lengthLog,
                      const int16_t (*core)[kCoreSize], const Rotations& rotations, bool synthesis) noexcept {
    int16_t cored[kMaxFrameSamples];
    const int16_t* block = butterflies;
    for (int start = 0; start < length; start += kCoreSize) {
        for (int k = 0; k < kCoreSize; ++k) cored[start + k] = CoreOutput(block, core, k);
        block += kCoreSize;
    }
    for (int i = 0; i < length; ++i) butterflies[i] = cored[i];
    RotationStages(butterflies, spare, output, length, lengthLog, rotations, synthesis);
}

}  // namespace

void DctIvAnalysis(int16_t* input, int16_t* output, int length) noexcept {
    int16_t bufferA[kMaxFrameSamples];
    int16_t bufferB[kMaxFrameSamples];
    int lengthLog = 7;
    if (length == 320) {
        lengthLog = 6;
        for (int i = 0; i < length; ++i) input[i] = add(input[i], kAnalysisBias[i]);
    }

    // Halved so the values stay in 16 bits.
    int16_t* butterflies =
        ButterflyStages(input, bufferA, bufferB, length, lengthLog,
                        [](int, int16_t low, int16_t high, int16_t* outLow, int16_t* outHigh) noexcept {
                            *outLow = extract_l((int32_t{low} + high) >> 1);
                            *outHigh = extract_l((int32_t{low} - high) >> 1);
                        });
    int16_t* spare = butterflies == bufferA ? bufferB : bufferA;
    CoreAndRotations(butterflies, spare, output, length, lengthLog, kAnalysisCore, kAnalysisRotations, false);
}

void DctIvSynthesis(const int16_t* input, int16_t* output, int length) noexcept {
    int16_t bufferA[kMaxFrameSamples];
    int16_t bufferB[kMaxFrameSamples];
    const bool narrow = length == 320;
    const int lengthLog = narrow ? 6 : 7;
    const int16_t* dither = narrow ? kDither320 : kDither640;

    int ditherIndex = 0;
    int16_t* butterflies = ButterflyStages(
        input, bufferA, bufferB, length, lengthLog,
        [&](int stage, int16_t low, int16_t high, int16_t* outLow, int16_t* outHigh) noexcept {
            if (stage == 0) {
                // The first stage adds a fixed dither and halves.
                const int32_t lowPlus = add(low, dither[ditherIndex++]);
                const int32_t lowPlus2 = add(low, dither[ditherIndex++]);
                *outLow = extract_l((lowPlus + high) >> 1);
                *outHigh = extract_l((lowPlus2 - high) >> 1);
            } else {
                *outLow = add(low, high);
                *outHigh = add(low, negate(high));
            }
        });
    int16_t* spare = butterflies == bufferA ? bufferB : bufferA;
    CoreAndRotations(butterflies, spare, output, length, lengthLog, kSynthesisCore, kSynthesisRotations, true);

    if (narrow) {
        for (int i = 0; i < length; ++i) output[i] = Saturate16(int32_t{output[i]} + kSynthesisBias[i]);
    }
}

int16_t MltAnalysis(const int16_t* newSamples, int16_t* history, int16_t* coefs, int frameSamples) noexcept {
    int16_t windowed[kMaxFrameSamples];
    const int half = frameSamples / 2;
    const int16_t* window = frameSamples == 320 ? kAnalysisWindow320 : kAnalysisWindow640;

    for (int i = 0; i < half; ++i) {
        int32_t acc = L_mult(window[half - 1 - i], history[half - 1 - i]);
        acc = L_mac(acc, window[half + i], history[half + i]);
        windowed[i] = round(acc);
    }
    for (int i = 0; i < half; ++i) {
        int32_t acc = L_mult(window[frameSamples - 1 - i], newSamples[i]);
        acc = L_mac(acc, negate(window[i]), newSamples[frameSamples - 1 - i]);
        windowed[half + i] = round(acc);
    }
    for (int i = 0; i < frameSamples; ++i) history[i] = newSamples[i];

    // Shift the block up (or down) so the transform works near full scale.
    int16_t peak = 0;
    int32_t total = 0;
    for (int i = 0; i < frameSamples; ++i) {
        const int16_t a = abs_s(windowed[i]);
        if (a > peak) peak = a;
        total = L_add(total, a);
    }
    int16_t magShift = 0;
    if (peak < 14000) {
        const int16_t level = peak < 438 ? static_cast<int16_t>(peak + 1) : peak;
        const int16_t scaled = extract_l(L_shr(L_mult(level, 9587), 20));
        const int16_t n = norm_s(scaled);
        magShift = n == 0 ? int16_t{9} : static_cast<int16_t>(n - 6);
    }
    if (peak < L_shr(total, 7)) magShift = static_cast<int16_t>(magShift - 1);

    if (magShift > 0) {
        for (int i = 0; i < frameSamples; ++i) windowed[i] = shl(windowed[i], magShift);
    } else if (magShift < 0) {
        for (int i = 0; i < frameSamples; ++i) windowed[i] = shr(windowed[i], -magShift);
    }
    DctIvAnalysis(windowed, coefs, frameSamples);
    return magShift;
}

void MltSynthesis(const int16_t* coefs, int16_t* oldSamples, int16_t* out, int frameSamples,
                  int16_t magShift) noexcept {
    int16_t fresh[kMaxFrameSamples];
    const int half = frameSamples / 2;
    DctIvSynthesis(coefs, fresh, frameSamples);
    if (magShift > 0) {
        for (int i = 0; i < frameSamples; ++i) fresh[i] = shr(fresh[i], magShift);
    } else if (magShift < 0) {
        for (int i = 0; i < frameSamples; ++i) fresh[i] = shl(fresh[i], -magShift);
    }

    const int16_t* window = frameSamples == 320 ? kSynthesisWindow320 : kSynthesisWindow640;
    for (int i = 0; i < half; ++i) {
        int32_t sum = L_mult(window[i], fresh[half - 1 - i]);
        sum = L_mac(sum, window[frameSamples - 1 - i], oldSamples[i]);
        out[i] = round(L_shl(sum, 2));
    }
    for (int i = 0; i < half; ++i) {
        int32_t sum = L_mult(window[half + i], fresh[i]);
        sum = L_mac(sum, negate(window[half - 1 - i]), oldSamples[half - 1 - i]);
        out[half + i] = round(L_shl(sum, 2));
    }
    for (int i = 0; i < half; ++i) oldSamples[i] = fresh[half + i];
}

}  // namespace g7221
}  // namespace vela
