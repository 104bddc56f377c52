// SPDX-License-Identifier: Apache-2.0
// ITU-T G.722.1 decoder: clause 4.2 (envelope), 4.3 (categorisation and its
// control), 4.4 to 4.6 (vector decoding, noise fill), and the frame checks
// and concealment of the Recommendation's reference decoder.
#include "engines/g7221/g7221_decoder.h"

#include "engines/g7221/basic_ops.h"
#include "engines/g7221/g7221_categorize.h"
#include "engines/g7221/g7221_tables.h"

namespace vela {
namespace g7221 {

namespace {

using namespace basop;

constexpr int16_t kNoiseFillFactor[3] = {5793, 8192, 23170};  // categories 5, 6, 7

int16_t NextRandom(RandomState& r) noexcept {
    int16_t word = extract_l(L_add(r.seed0, r.seed3));
    if ((word & 0x8000) != 0) word = add(word, 1);
    r.seed3 = r.seed2;
    r.seed2 = r.seed1;
    r.seed1 = r.seed0;
    r.seed0 = word;
    return word;
}

// A random envelope can reach indices far outside the power tables; such a
// frame fails the range check and its values are discarded, so any table
// entry will do for it.
inline int16_t StdDevAt(int32_t index) noexcept {
    if (index < 0) index = 0;
    if (index > kPowerTableSize - 1) index = kPowerTableSize - 1;
    return kRegionStdDev[index];
}

void DecodeEnvelope(BitReader& reader, int regions, int16_t* stdDev, int16_t* powerIndex,
                    int16_t* magShift) noexcept {
    int16_t differential[kMaxRegions];
    int16_t index = 0;
    for (int i = 0; i < 5; ++i) index = add(shl(index, 1), reader.NextBit());
    reader.bitsLeft = sub(reader.bitsLeft, 5);
    differential[0] = sub(index, kRmsIndexAdjustment);

    for (int r = 1; r < regions; ++r) {
        const int16_t(*tree)[2] = kDiffPower.tree[r];
        int16_t node = 0;
        do {
            node = tree[node][reader.NextBit()];
            reader.bitsLeft = sub(reader.bitsLeft, 1);
        } while (node > 0);
        differential[r] = negate(node);
    }

    powerIndex[0] = differential[0];
    for (int r = 1; r < regions; ++r) {
        powerIndex[r] = extract_l(L_add(L_add(powerIndex[r - 1], differential[r]), kDiffMin));
    }

    // The shift and the shifted deviations together: each power step is a
    // factor sqrt(2) in deviation.
    int16_t sum = 0;
    int16_t maxIndex = 0;
    for (int r = 0; r < regions; ++r) {
        const int16_t i = extract_l(L_add(powerIndex[r], kPowerTableNegatives));
        if (i > maxIndex) maxIndex = i;
        sum = add(sum, StdDevAt(i));
    }
    int16_t shift = 9;
    while (shift >= 0 && (sub(sum, 8) >= 0 || sub(maxIndex, 28) > 0)) {
        shift = sub(shift, 1);
        sum = shr(sum, 1);
        maxIndex = sub(maxIndex, 2);
    }
    *magShift = shift;

    const int16_t base = static_cast<int16_t>(kPowerTableNegatives + shift * 2);
    for (int r = 0; r < regions; ++r) stdDev[r] = StdDevAt(L_add(powerIndex[r], base));
}

// Splits a vector index into its per-coefficient bins; returns how many
// are non-zero (each of those has a sign bit).
int16_t IndexToArray(int16_t index, int16_t* bins, int16_t category) noexcept {
    int16_t nonZero = 0;
    int16_t p = index;
    const int16_t maxBinPlusOne = add(kMaxBin[category], 1);
    const int16_t inverse = kMaxBinPlusOneInverse[category];
    for (int j = kVectorDimension[category] - 1; j >= 0; --j) {
        const int16_t q = mult(p, inverse);
        bins[j] = sub(p, extract_l(L_mult0(q, maxBinPlusOne)));
        p = q;
        // At most 5 bins: the count cannot saturate. No branch: a bin is
        // zero or not as the data falls.
        nonZero = static_cast<int16_t>(nonZero + (bins[j] != 0 ? 1 : 0));
    }
    return nonZero;
}

void FillNoise(int16_t* coefs, int16_t fill, RandomState& random, bool onlyZeros) noexcept {
    const int16_t negative = negate(fill);
    for (int half = 0; half < 2; ++half) {
        int16_t word = NextRandom(random);
        for (int j = 0; j < 10; ++j) {
            if (!onlyZeros || *coefs == 0) {
                *coefs = (word & 1) == 0 ? negative : fill;
                word = shr(word, 1);
            }
            ++coefs;
        }
    }
}

void DecodeVectors(BitReader& reader, RandomState& random, int regions, const int16_t* stdDev,
                   int16_t* categories, int16_t* coefs) noexcept {
    bool outOfBits = false;
    for (int region = 0; region < regions; ++region) {
        int16_t category = categories[region];
        int16_t* out = coefs + region * kRegionSize;
        const int16_t deviation = stdDev[region];

        if (category < kCategories - 1) {
            const VqCategoryTables& table = kVqTables[category];
            const int16_t dimension = kVectorDimension[category];
            for (int n = 0; n < kVectorCount[category]; ++n) {
                int16_t node = 0;
                do {
                    if (reader.bitsLeft <= 0) {
                        outOfBits = true;
                        break;
                    }
                    node = table.tree[2 * node + reader.NextBit()];
                    reader.bitsLeft = sub(reader.bitsLeft, 1);
                } while (node > 0);
                if (outOfBits) break;

                int16_t bins[kMaxVectorDimension];
                const int16_t signBits = IndexToArray(negate(node), bins, category);
                if (sub(reader.bitsLeft, signBits) < 0) {
                    outOfBits = true;
                    break;
                }
                int16_t signs = 0;
                int16_t bit = 0;
                if (signBits != 0) {
                    for (int j = 0; j < signBits; ++j) {
                        signs = add(shl(signs, 1), reader.NextBit());
                        reader.bitsLeft = sub(reader.bitsLeft, 1);
                    }
                    bit = shl(1, sub(signBits, 1));
                }
                for (int j = 0; j < dimension; ++j) {
                    // The product can exceed 16 bits; the wrap is the
                    // Recommendation's.
                    const int16_t value = extract_l(L_shr(L_mult0(deviation, kCentroid[category][bins[j]]), 12));
                    // A non-zero value takes the next sign bit (0:
                    // negative); formed with masks, as it follows the data.
                    const int32_t coded = value != 0 ? 1 : 0;
                    const int32_t flip = -(coded & ((signs & bit) == 0 ? 1 : 0));
                    const int32_t minus = value == -32768 ? 32767 : -int32_t{value};
                    *out++ = static_cast<int16_t>((int32_t{value} & ~flip) | (minus & flip));
                    bit = static_cast<int16_t>(bit >> coded);
                }
            }
            // Out of bits: the rest of the frame, this region included, is
            // noise.
            if (outOfBits) {
                for (int j = region + 1; j < regions; ++j) categories[j] = kCategories - 1;
                category = kCategories - 1;
            }
        }

        if (category == 5 || category == 6) {
            FillNoise(coefs + region * kRegionSize, mult(deviation, kNoiseFillFactor[category - 5]), random, true);
        }
        if (category == kCategories - 1) {
            FillNoise(coefs + region * kRegionSize, mult(deviation, kNoiseFillFactor[2]), random, false);
        }
    }
    if (outOfBits) reader.bitsLeft = sub(reader.bitsLeft, 1);
}

}  // namespace

int16_t DecodeFrame(BitReader& reader, RandomState& random, int regions, int16_t* coefs, int16_t* magShift,
                    int16_t* oldMagShift, int16_t* oldCoefs, int16_t frameErrorFlag) noexcept {
    const bool narrow = regions == 14;
    const int controlBits = narrow ? 4 : 5;
    const int controlPossibilities = 1 << controlBits;
    const int coefCount = narrow ? 320 : 640;
    const int validCoefs = regions * kRegionSize;

    if (frameErrorFlag == 0) {
        int16_t powerIndex[kMaxRegions];
        int16_t stdDev[kMaxRegions];
        int16_t categories[kMaxRegions];
        int16_t balances[31];
        DecodeEnvelope(reader, regions, stdDev, powerIndex, magShift);

        int16_t control = 0;
        for (int i = 0; i < controlBits; ++i) control = add(shl(control, 1), reader.NextBit());
        reader.bitsLeft = sub(reader.bitsLeft, static_cast<int16_t>(controlBits));

        Categorize(reader.bitsLeft, regions, controlPossibilities, powerIndex, categories, balances);
        for (int i = 0; i < control; ++i) {
            const int16_t r = balances[i];
            // Categorize keeps every category in 0..7, and a region is
            // listed once per step, so this stays at most 7.
            if (categories[r] < kCategories - 1) categories[r] = add(categories[r], 1);
        }
        DecodeVectors(reader, random, regions, stdDev, categories, coefs);

        // Frame checks.
        if (reader.bitsLeft > 0) {
            for (int i = 0; i < reader.bitsLeft; ++i) {
                if (reader.NextBit() == 0) frameErrorFlag = kFrameBitsLeftOver;
            }
        } else if (control < controlPossibilities - 1 && reader.bitsLeft < 0) {
            frameErrorFlag = static_cast<int16_t>(frameErrorFlag | kFrameOutOfBits);
        }
        for (int r = 0; r < regions; ++r) {
            const int32_t adjusted = L_add(powerIndex[r], kRmsIndexAdjustment);
            if (L_sub(adjusted, 31) > 0 || L_add(adjusted, 8) < 0) {
                frameErrorFlag = static_cast<int16_t>(frameErrorFlag | kFramePowerOutOfRange);
            }
        }
    }

    if (frameErrorFlag != 0) {
        for (int i = 0; i < validCoefs; ++i) coefs[i] = oldCoefs[i];
        for (int i = 0; i < validCoefs; ++i) oldCoefs[i] = 0;
        *magShift = *oldMagShift;
        *oldMagShift = 0;
    } else {
        for (int i = 0; i < validCoefs; ++i) oldCoefs[i] = coefs[i];
        *oldMagShift = *magShift;
    }
    // The top eighth of the band is never coded.
    for (int i = validCoefs; i < coefCount; ++i) coefs[i] = 0;
    return frameErrorFlag;
}

}  // namespace g7221
}  // namespace vela
