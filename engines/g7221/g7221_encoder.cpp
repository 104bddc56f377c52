// SPDX-License-Identifier: Apache-2.0
// ITU-T G.722.1 encoder: clause 3.3 (region powers), 3.4 (their
// differential coding), 3.6 (categorisation), 3.7 to 3.9 (quantisation,
// vector coding, rate control) and 3.10 (bit stream).
#include "engines/g7221/g7221_encoder.h"

#include "engines/g7221/basic_ops.h"
#include "engines/g7221/g7221_bitstream.h"
#include "engines/g7221/g7221_categorize.h"
#include "engines/g7221/g7221_tables.h"

namespace vela {
namespace g7221 {

namespace {

using namespace basop;

// Each region's code bits are gathered in four 32-bit words of one shared
// array, as in the Recommendation: a region that needs more than 128 bits
// runs on into the next region's words. The slack after the last region
// holds such a run-on (up to 190 bits a region).
constexpr int kWordsPerRegion = 4;
constexpr int kRegionBitWords = kWordsPerRegion * kMaxRegions + 4;

struct Envelope {
    int16_t powerIndex[kMaxRegions];
    int16_t bits[kMaxRegions + 1];
    uint16_t codes[kMaxRegions + 1];
    int16_t totalBits;
};

void ComputeRegionPowers(const int16_t* coefs, int16_t magShift, int regions, Envelope& env) noexcept {
    int16_t* index = env.powerIndex;
    const int16_t* in = coefs;
    for (int r = 0; r < regions; ++r) {
        int32_t energy = 0;
        for (int j = 0; j < kRegionSize; ++j) {
            energy = L_mac0(energy, *in, *in);
            ++in;
        }
        int16_t powerShift = 0;
        while ((energy & 0x7FFF0000) > 0) {
            energy = L_shr(energy, 1);
            powerShift = add(powerShift, 1);
        }
        while (L_sub(energy, 32767) <= 0 && add(powerShift, 15) >= 0) {
            energy = L_shl(energy, 1);
            --powerShift;
        }
        energy = L_shr(energy, 1);
        // 28963 is sqrt(2) * 20 in this scale: round to the nearer step.
        if (L_sub(energy, 28963) >= 0) powerShift = add(powerShift, 1);
        const int32_t value = L_sub(L_add(35, L_sub(powerShift, L_shl(magShift, 1))), kPowerTableNegatives);
        index[r] = extract_l(value);
    }

    // Lift the valleys so every drop fits the differential code.
    for (int r = regions - 2; r >= 0; --r) {
        const int16_t floor = sub(index[r + 1], kDiffMax);
        if (index[r] < floor) index[r] = floor;
    }
    // Region 0 is sent as 5 bits, 1..31 after the adjustment.
    if (index[0] < 1 - kRmsIndexAdjustment) index[0] = 1 - kRmsIndexAdjustment;
    if (index[0] > 31 - kRmsIndexAdjustment) index[0] = 31 - kRmsIndexAdjustment;
    env.bits[0] = 5;
    env.codes[0] = static_cast<uint16_t>(add(index[0], kRmsIndexAdjustment));
    int16_t total = 5;
    for (int r = 1; r < regions; ++r) {
        if (index[r] < -8 - kRmsIndexAdjustment) index[r] = -8 - kRmsIndexAdjustment;
        if (index[r] > 31 - kRmsIndexAdjustment) index[r] = 31 - kRmsIndexAdjustment;
    }
    for (int r = 1; r < regions; ++r) {
        int16_t step = sub(index[r], index[r - 1]);
        if (step < kDiffMin) step = kDiffMin;
        const int16_t level = sub(step, kDiffMin);
        index[r] = add(add(index[r - 1], level), kDiffMin);
        env.bits[r] = kDiffPower.bits[r][level];
        env.codes[r] = kDiffPower.codes[r][level];
        total = add(total, env.bits[r]);
    }
    env.totalBits = total;
}

// Scales down regions too loud for the quantiser tables and lowers their
// power index to match.
void AdjustLoudRegions(int16_t* powerIndex, int16_t* coefs, int regions) noexcept {
    for (int r = 0; r < regions; ++r) {
        const int16_t n = shr(sub(powerIndex[r], 39), 1);
        if (n > 0) {
            int16_t* c = coefs + r * kRegionSize;
            for (int i = 0; i < kRegionSize; ++i) {
                int32_t v = L_shl(c[i], 16);
                v = L_add(v, 32768);
                v = L_shr(v, n);
                c[i] = extract_l(L_shr(v, 16));
            }
            powerIndex[r] = sub(powerIndex[r], shl(n, 1));
        }
    }
}

// Quantises and codes one region in a category below 7; returns its bit
// count. The code bits go most significant first into words.
int16_t VectorHuffman(int16_t category, int16_t powerIndex, const int16_t* coefs, uint32_t* words) noexcept {
    const int16_t dimension = kVectorDimension[category];
    const int16_t vectors = kVectorCount[category];
    const int16_t kmax = kMaxBin[category];
    const int16_t kmaxPlusOne = add(kmax, 1);
    const VqCategoryTables& table = kVqTables[category];

    int32_t acc = L_mult(kStepSizeInverse[category], kStdDevInverse[powerIndex]);
    acc = L_shr(acc, 1);
    acc = L_add(acc, 4096);
    acc = L_shr(acc, 13);
    // The two bits below the inverse step size refine the dead zone.
    const int16_t lowBits = static_cast<int16_t>(acc & 3);
    acc = L_shr(acc, 2);
    const int16_t inverseStep = extract_l(acc);

    uint32_t currentWord = 0;
    int16_t bitsFree = 32;
    int16_t regionBits = 0;
    for (int n = 0; n < vectors; ++n) {
        int16_t index = 0;
        int16_t signs = 0;
        int16_t nonZero = 0;
        for (int j = 0; j < dimension; ++j) {
            // The basic operations of the Recommendation in plain arithmetic
            // where they cannot saturate: magnitude * inverseStep stays
            // below 2^30, the dead-zone terms are small, and a vector
            // holds at most 5 sign bits. The 16-bit wraps are its own.
            const int16_t magnitude = abs_s(*coefs);
            int16_t fine = Wrap16(2 * int32_t{magnitude} * lowBits);
            fine = static_cast<int16_t>(fine >> 1);
            fine = Wrap16(int32_t{fine} + kDeadZoneLowBits[category]);
            fine = static_cast<int16_t>(fine >> 2);
            const int32_t q = (int32_t{magnitude} * inverseStep + kDeadZone[category] + fine) >> 13;
            int16_t k = Wrap16(q);
            // Without branches: whether a coefficient is zero is as good
            // as random.
            const int32_t coded = k != 0 ? 1 : 0;
            const int32_t positive = *coefs > 0 ? 1 : 0;
            nonZero = static_cast<int16_t>(nonZero + coded);
            // signs * 2 + positive when coded, signs otherwise.
            signs = static_cast<int16_t>((int32_t{signs} << coded) + (positive & coded));
            k = k > kmax ? kmax : k;
            index = add(Wrap16(int32_t{index} * kmaxPlusOne), k);
            ++coefs;
        }

        const int16_t codeLength = add(table.bits[index], nonZero);
        regionBits = add(regionBits, codeLength);
        const uint32_t code = (static_cast<uint32_t>(table.codes[index]) << nonZero) + static_cast<uint16_t>(signs);

        const int16_t room = sub(bitsFree, codeLength);
        if (room >= 0) {
            currentWord += code << room;
            bitsFree = room;
        } else {
            const int16_t spill = negate(room);
            currentWord += code >> spill;
            *words++ = currentWord;
            bitsFree = sub(32, spill);
            currentWord = code << bitsFree;
        }
    }
    *words = currentWord;
    return regionBits;
}

inline int16_t CodedCategory(int16_t category) noexcept {
    // Categories stay within 0..7 by construction; the clamp keeps the
    // table access safe whatever the rate control does.
    return category < 0 ? int16_t{0} : category;
}

void QuantizeRegion(int r, const int16_t* categories, const int16_t* powerIndex, const int16_t* coefs,
                    int16_t* regionBitCounts, uint32_t* regionBits) noexcept {
    const int16_t category = CodedCategory(categories[r]);
    if (category < kCategories - 1) {
        regionBitCounts[r] = VectorHuffman(category, powerIndex[r], coefs + r * kRegionSize,
                                           regionBits + r * kWordsPerRegion);
    } else {
        regionBitCounts[r] = 0;
    }
}

// Rate control over the categorisations: starts in the middle of the
// control range and steps towards the first one that fits the bits.
int16_t VectorQuantizeMlts(int16_t availableBits, int regions, int controlPossibilities, const int16_t* coefs,
                           const int16_t* powerIndex, int16_t* categories, const int16_t* balances,
                           int16_t* regionBitCounts, uint32_t* regionBits) noexcept {
    int16_t control = 0;
    const int16_t middle = sub(shr(static_cast<int16_t>(controlPossibilities), 1), 1);
    for (control = 0; control < middle; ++control) {
        const int16_t r = balances[control];
        categories[r] = add(categories[r], 1);
    }

    int16_t total = 0;
    for (int r = 0; r < regions; ++r) {
        QuantizeRegion(r, categories, powerIndex, coefs, regionBitCounts, regionBits);
        total = add(total, regionBitCounts[r]);
    }

    while (sub(total, availableBits) < 0 && control > 0) {
        --control;
        const int16_t r = balances[control];
        categories[r] = sub(categories[r], 1);
        total = sub(total, regionBitCounts[r]);
        QuantizeRegion(r, categories, powerIndex, coefs, regionBitCounts, regionBits);
        total = add(total, regionBitCounts[r]);
    }

    const int16_t last = sub(static_cast<int16_t>(controlPossibilities), 1);
    while (sub(total, availableBits) > 0 && sub(control, last) < 0) {
        const int16_t r = balances[control];
        categories[r] = add(categories[r], 1);
        total = sub(total, regionBitCounts[r]);
        QuantizeRegion(r, categories, powerIndex, coefs, regionBitCounts, regionBits);
        total = add(total, regionBitCounts[r]);
        ++control;
    }
    return control;
}

}  // namespace

void EncodeFrame(int bitsPerFrame, int regions, int16_t* coefs, int16_t magShift, uint16_t* words) noexcept {
    const int controlBits = regions == 14 ? 4 : 5;
    const int controlPossibilities = 1 << controlBits;

    Envelope env;
    ComputeRegionPowers(coefs, magShift, regions, env);

    const int16_t availableBits =
        sub(sub(static_cast<int16_t>(bitsPerFrame), env.totalBits), static_cast<int16_t>(controlBits));
    int16_t categories[kMaxRegions];
    int16_t balances[31];
    Categorize(availableBits, regions, controlPossibilities, env.powerIndex, categories, balances);

    // From here on the power index addresses the quantiser tables, which
    // take the magnitude shift into account.
    const int16_t offset = add(shl(magShift, 1), kPowerTableNegatives);
    for (int r = 0; r < regions; ++r) env.powerIndex[r] = add(env.powerIndex[r], offset);
    AdjustLoudRegions(env.powerIndex, coefs, regions);

    int16_t regionBitCounts[kMaxRegions];
    uint32_t regionBits[kRegionBitWords] = {};
    const int16_t control = VectorQuantizeMlts(availableBits, regions, controlPossibilities, coefs, env.powerIndex,
                                               categories, balances, regionBitCounts, regionBits);

    // Envelope, categorisation control, then the regions in order, cut at
    // the end of the frame; unused bits are 1.
    BitWriter writer(words, bitsPerFrame);
    for (int r = 0; r < regions; ++r) writer.Put(env.codes[r], env.bits[r]);
    writer.Put(static_cast<uint16_t>(control), controlBits);
    for (int r = 0; r < regions && writer.Written() < bitsPerFrame; ++r) {
        int remaining = regionBitCounts[r];
        const uint32_t* w = regionBits + r * kWordsPerRegion;
        while (remaining > 0) {
            const int count = remaining < 32 ? remaining : 32;
            writer.Put(*w >> (32 - count), count);
            remaining -= count;
            ++w;
        }
    }
    writer.PadWithOnes();
}

}  // namespace g7221
}  // namespace vela
