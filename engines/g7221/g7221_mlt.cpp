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

// round() of a 2-term L_mac chain, L_mac(L_mac(0, a, x), b, y), shifted
// left by extraShift more (saturating) before the rounding: with no factor
// -32768 the products are exact, the plain sum a * x + b * y stays within
// 32 bits, and the saturations of the chain and of round() become one
// 16-bit saturation of the rounded shift.
template <int extraShift>
inline int16_t RoundSum(int32_t productSum) noexcept {
    constexpr int shift = 15 - extraShift;
    return Saturate16((productSum + (int32_t{1} << (shift - 1))) >> shift);
}

// x shifted left by n (0 to 15) with 16-bit saturation.
inline int16_t ShiftLeftSaturated(int16_t x, int n) noexcept { return Saturate16(int32_t{x} * (int32_t{1} << n)); }

// Rotation butterflies shared by both transforms, from inBuffer up to
// output through outBuffer; synthesis doubles each sum (saturating) before
// rounding. Each stage's sets: element j of the low half and of the high
// half give output j and output setSpan - 1 - j.
template <int extraShift>
void RotationStages(int16_t* inBuffer, int16_t* outBuffer, int16_t* output, int length, int lengthLog,
                    const RotationCoefs& coefs) noexcept {
    int stage = 0;
    for (int setCountLog = lengthLog - 2; setCountLog >= 0; --setCountLog, ++stage) {
        const int setSpan = length >> setCountLog;
        const int half = setSpan / 2;
        const int setCount = 1 << setCountLog;
        int16_t* outBase = setCountLog == 0 ? output : outBuffer;
        const int16_t* __restrict lowFromLow = coefs.lowFromLow + kRotationOffset[stage];
        const int16_t* __restrict lowFromHigh = coefs.lowFromHigh + kRotationOffset[stage];
        const int16_t* __restrict highFromLow = coefs.highFromLow + kRotationOffset[stage];
        const int16_t* __restrict highFromHigh = coefs.highFromHigh + kRotationOffset[stage];
        for (int set = 0; set < setCount; ++set) {
            const int16_t* __restrict in = inBuffer + set * setSpan;
            int16_t* __restrict out = outBase + set * setSpan;
            int16_t highOut[kMaxFrameSamples / 2];
            for (int j = 0; j < half; ++j) {
                const int32_t low = in[j];
                const int32_t high = in[half + j];
                out[j] = RoundSum<extraShift>(lowFromLow[j] * low + lowFromHigh[j] * high);
                highOut[j] = RoundSum<extraShift>(highFromLow[j] * low + highFromHigh[j] * high);
            }
            for (int j = 0; j < half; ++j) out[setSpan - 1 - j] = highOut[j];
        }
        int16_t* swap = inBuffer;
        inBuffer = outBuffer;
        outBuffer = swap;
    }
}

// The sum/difference butterflies from the full length down to blocks of
// ten. The first stage reads input, the others alternate between a and b;
// pairOp(stage, j, low, high, &outLow, &outHigh) forms one pair's two
// outputs, j counting the pairs of the stage. Returns the buffer the last
// stage wrote.
template <class PairOp>
int16_t* ButterflyStages(const int16_t* input, int16_t* a, int16_t* b, int length, int lengthLog,
                         PairOp pairOp) noexcept {
    const int16_t* inBuffer = input;
    int16_t* lastOut = a;
    int16_t* outBuffer = a;
    for (int setCountLog = 0; setCountLog <= lengthLog - 2; ++setCountLog) {
        const int setSpan = length >> setCountLog;
        const int half = setSpan / 2;
        const int setCount = 1 << setCountLog;
        for (int set = 0; set < setCount; ++set) {
            const int16_t* __restrict in = inBuffer + set * setSpan;
            int16_t* __restrict out = outBuffer + set * setSpan;
            int16_t highOut[kMaxFrameSamples / 2];
            for (int j = 0; j < half; ++j) {
                int16_t low;
                int16_t high;
                pairOp(setCountLog, set * half + j, in[2 * j], in[2 * j + 1], low, high);
                out[j] = low;
                highOut[j] = high;
            }
            for (int j = 0; j < half; ++j) out[setSpan - 1 - j] = highOut[j];
        }
        lastOut = outBuffer;
        inBuffer = outBuffer;
        outBuffer = outBuffer == a ? b : a;
    }
    return lastOut;
}

// One 10-point core transform by the saturating L_mac chain of the
// Recommendation, step by step.
inline int16_t CoreOutputSaturating(const int16_t* in, const int16_t (*core)[kCoreSize], int k) noexcept {
    int32_t acc = 0;
    for (int i = 0; i < kCoreSize; ++i) acc = L_mac(acc, in[i], core[i][k]);
    return round(acc);
}

// The 10-point core transform of every block of butterflies into cored,
// then the rotations up to output (butterflies is the other work buffer).
// Below exactInput in magnitude no sum of the chain can saturate, so the
// whole frame is then formed in plain 32-bit sums.
template <int extraShift>
void CoreAndRotations(int16_t* butterflies, int16_t* output, int length, int lengthLog,
                      const int16_t (*core)[kCoreSize], int32_t exactInput, const RotationCoefs& rotations) noexcept {
    int16_t cored[kMaxFrameSamples];
    int32_t peak = 0;
    for (int i = 0; i < length; ++i) {
        const int32_t v = butterflies[i];
        const int32_t magnitude = v < 0 ? -v : v;
        peak = magnitude > peak ? magnitude : peak;
    }
    if (peak <= exactInput) {
        for (int start = 0; start < length; start += kCoreSize) {
            const int16_t* block = butterflies + start;
            int32_t acc[kCoreSize] = {};
            for (int i = 0; i < kCoreSize; ++i) {
                const int32_t x = block[i];
                for (int k = 0; k < kCoreSize; ++k) acc[k] += x * core[i][k];
            }
            for (int k = 0; k < kCoreSize; ++k) {
                cored[start + k] = static_cast<int16_t>((acc[k] + 0x4000) >> 15);
            }
        }
    } else {
        for (int start = 0; start < length; start += kCoreSize) {
            for (int k = 0; k < kCoreSize; ++k) {
                cored[start + k] = CoreOutputSaturating(butterflies + start, core, k);
            }
        }
    }
    RotationStages<extraShift>(cored, butterflies, output, length, lengthLog, rotations);
}

}  // namespace

void DctIvAnalysis(int16_t* input, int16_t* output, int length) noexcept {
    int16_t bufferA[kMaxFrameSamples];
    int16_t bufferB[kMaxFrameSamples];
    int lengthLog = 7;
    if (length == 320) {
        lengthLog = 6;
        for (int i = 0; i < length; ++i) input[i] = Saturate16(int32_t{input[i]} + kAnalysisBias[i]);
    }

    // Halved so the values stay in 16 bits.
    int16_t* butterflies = ButterflyStages(input, bufferA, bufferB, length, lengthLog,
                                           [](int, int, int16_t low, int16_t high, int16_t& outLow,
                                              int16_t& outHigh) noexcept {
                                               outLow = static_cast<int16_t>((int32_t{low} + high) >> 1);
                                               outHigh = static_cast<int16_t>((int32_t{low} - high) >> 1);
                                           });
    CoreAndRotations<0>(butterflies, output, length, lengthLog, kAnalysisCore, kAnalysisCoreExactInput,
                        kAnalysisRotationCoefs);
}

void DctIvSynthesis(const int16_t* input, int16_t* output, int length) noexcept {
    int16_t bufferA[kMaxFrameSamples];
    int16_t bufferB[kMaxFrameSamples];
    const bool narrow = length == 320;
    const int lengthLog = narrow ? 6 : 7;
    const int16_t* dither = narrow ? kDither320 : kDither640;

    int16_t* butterflies = ButterflyStages(
        input, bufferA, bufferB, length, lengthLog,
        [dither](int stage, int j, int16_t low, int16_t high, int16_t& outLow, int16_t& outHigh) noexcept {
            if (stage == 0) {
                // The first stage adds a fixed dither and halves.
                const int32_t lowPlus = add(low, dither[2 * j]);
                const int32_t lowPlus2 = add(low, dither[2 * j + 1]);
                outLow = static_cast<int16_t>((lowPlus + high) >> 1);
                outHigh = static_cast<int16_t>((lowPlus2 - high) >> 1);
            } else {
                // negate() first: -(-32768) is 32767 here.
                const int32_t minusHigh = high == -32768 ? 32767 : -int32_t{high};
                outLow = Saturate16(int32_t{low} + high);
                outHigh = Saturate16(int32_t{low} + minusHigh);
            }
        });
    CoreAndRotations<1>(butterflies, output, length, lengthLog, kSynthesisCore, kSynthesisCoreExactInput,
                        kSynthesisRotationCoefs);

    if (narrow) {
        for (int i = 0; i < length; ++i) output[i] = Saturate16(int32_t{output[i]} + kSynthesisBias[i]);
    }
}

int16_t MltAnalysis(const int16_t* newSamples, int16_t* history, int16_t* coefs, int frameSamples) noexcept {
    int16_t windowed[kMaxFrameSamples];
    const int half = frameSamples / 2;
    const int16_t* window = frameSamples == 320 ? kAnalysisWindow320 : kAnalysisWindow640;

    // round(L_mac(L_mult(w, x), w', x')): the window has no -32768 (see
    // RoundSum).
    for (int i = 0; i < half; ++i) {
        windowed[i] = RoundSum<0>(window[half - 1 - i] * int32_t{history[half - 1 - i]} +
                                  window[half + i] * int32_t{history[half + i]});
    }
    for (int i = 0; i < half; ++i) {
        windowed[half + i] = RoundSum<0>(window[frameSamples - 1 - i] * int32_t{newSamples[i]} -
                                         window[i] * int32_t{newSamples[frameSamples - 1 - i]});
    }
    for (int i = 0; i < frameSamples; ++i) history[i] = newSamples[i];

    // Shift the block up (or down) so the transform works near full scale.
    // The total of 640 magnitudes cannot reach the 32-bit limit.
    int32_t peakWide = 0;
    int32_t total = 0;
    for (int i = 0; i < frameSamples; ++i) {
        const int32_t v = windowed[i];
        const int32_t a = v < 0 ? (v == -32768 ? 32767 : -v) : v;
        peakWide = a > peakWide ? a : peakWide;
        total += a;
    }
    const auto peak = static_cast<int16_t>(peakWide);
    int16_t magShift = 0;
    if (peak < 14000) {
        const int16_t level = peak < 438 ? static_cast<int16_t>(peak + 1) : peak;
        const int16_t scaled = extract_l(L_shr(L_mult(level, 9587), 20));
        const int16_t n = norm_s(scaled);
        magShift = n == 0 ? int16_t{9} : static_cast<int16_t>(n - 6);
    }
    if (peak < L_shr(total, 7)) magShift = static_cast<int16_t>(magShift - 1);

    if (magShift > 0) {
        for (int i = 0; i < frameSamples; ++i) windowed[i] = ShiftLeftSaturated(windowed[i], magShift);
    } else if (magShift < 0) {
        for (int i = 0; i < frameSamples; ++i) windowed[i] = static_cast<int16_t>(windowed[i] >> -magShift);
    }
    DctIvAnalysis(windowed, coefs, frameSamples);
    return magShift;
}

void MltSynthesis(const int16_t* coefs, int16_t* oldSamples, int16_t* out, int frameSamples,
                  int16_t magShift) noexcept {
    int16_t fresh[kMaxFrameSamples];
    const int half = frameSamples / 2;
    DctIvSynthesis(coefs, fresh, frameSamples);
    // The decoder's shift lies in -1 to 9.
    if (magShift > 0) {
        const int n = magShift > 15 ? 15 : magShift;
        for (int i = 0; i < frameSamples; ++i) fresh[i] = static_cast<int16_t>(fresh[i] >> n);
    } else if (magShift < 0) {
        const int n = magShift < -15 ? 15 : -magShift;
        for (int i = 0; i < frameSamples; ++i) fresh[i] = ShiftLeftSaturated(fresh[i], n);
    }

    // round(L_shl(L_mac(L_mult(w, x), w', x'), 2)): see RoundSum.
    const int16_t* window = frameSamples == 320 ? kSynthesisWindow320 : kSynthesisWindow640;
    for (int i = 0; i < half; ++i) {
        out[i] = RoundSum<2>(window[i] * int32_t{fresh[half - 1 - i]} +
                             window[frameSamples - 1 - i] * int32_t{oldSamples[i]});
    }
    for (int i = 0; i < half; ++i) {
        out[half + i] = RoundSum<2>(window[half + i] * int32_t{fresh[i]} -
                                    window[half - 1 - i] * int32_t{oldSamples[half - 1 - i]});
    }
    for (int i = 0; i < half; ++i) oldSamples[i] = fresh[half + i];
}

}  // namespace g7221
}  // namespace vela
