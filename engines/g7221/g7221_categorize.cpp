// SPDX-License-Identifier: Apache-2.0
#include "engines/g7221/g7221_categorize.h"

#include "engines/g7221/basic_ops.h"
#include "engines/g7221/g7221_tables.h"

namespace vela {
namespace g7221 {

namespace {

using namespace basop;

constexpr int kMaxControlPossibilities = 32;

inline int16_t CategoryForOffset(int16_t offset, int16_t powerIndex) noexcept {
    int16_t j = shr(sub(offset, powerIndex), 1);
    if (j < 0) j = 0;
    if (j > kCategories - 1) j = kCategories - 1;
    return j;
}

// Expected bits of a category. Categories stay within 0..7 (see below), so
// the clamp only documents the table's bound.
inline int16_t ExpectedBits(int16_t category) noexcept {
    if (category < 0) category = 0;
    if (category > kCategories - 1) category = kCategories - 1;
    return kExpectedBits[category];
}

// The offset for which the raw categories spend about availableBits - 32
// bits: a binary search over -32..31.
int16_t CalcOffset(const int16_t* powerIndex, int regions, int16_t availableBits) noexcept {
    int16_t answer = -32;
    int16_t delta = 32;
    do {
        const int16_t testOffset = add(answer, delta);
        int16_t bits = 0;
        for (int r = 0; r < regions; ++r) bits = add(bits, kExpectedBits[CategoryForOffset(testOffset, powerIndex[r])]);
        if (sub(bits, sub(availableBits, 32)) >= 0) answer = testOffset;
        delta = shr(delta, 1);
    } while (delta > 0);
    return answer;
}

}  // namespace

void Categorize(int16_t availableBits, int regions, int controlPossibilities, const int16_t* powerIndex,
                int16_t* categories, int16_t* balances) noexcept {
    // Higher rates spend more bits per region than the table expects, so
    // the bits beyond one per sample count for 5/8 only.
    const int16_t frameSize = regions == 14 ? 320 : 640;
    if (sub(availableBits, frameSize) > 0) {
        availableBits = sub(availableBits, frameSize);
        availableBits = extract_l(L_mult0(availableBits, 5));
        availableBits = shr(availableBits, 3);
        availableBits = add(availableBits, frameSize);
    }

    const int16_t offset = CalcOffset(powerIndex, regions, availableBits);
    int16_t maxRate[kMaxRegions];
    int16_t minRate[kMaxRegions];
    int16_t expected = 0;
    for (int r = 0; r < regions; ++r) {
        categories[r] = CategoryForOffset(offset, powerIndex[r]);
        maxRate[r] = categories[r];
        minRate[r] = categories[r];
        expected = add(expected, kExpectedBits[categories[r]]);
    }

    // Step the categorisation both ways from the raw one: towards more bits
    // (lower categories) from the top of the list down, towards fewer bits
    // from the middle up.
    int16_t balanceList[2 * kMaxControlPossibilities];
    int16_t maxBits = expected;
    int16_t minBits = expected;
    int maxPointer = controlPossibilities;
    int minPointer = controlPossibilities;
    int16_t rawMinIndex = 0;
    int16_t rawMaxIndex = 0;
    const int16_t twiceAvailable = shl(availableBits, 1);
    for (int step = 0; step < controlPossibilities - 1; ++step) {
        if (sub(add(maxBits, minBits), twiceAvailable) <= 0) {
            // Select without branches (which region wins is data): the
            // first region of the smallest value. The values are small
            // (offset -32..31, power indices within the tables,
            // categories 0..7), so sub() and shl() cannot saturate.
            int32_t rawMin = 99;
            int16_t found = rawMinIndex;
            for (int r = 0; r < regions; ++r) {
                const int32_t value = int32_t{offset} - powerIndex[r] - 2 * int32_t{maxRate[r]};
                const bool better = maxRate[r] > 0 && value < rawMin;
                rawMin = better ? value : rawMin;
                found = better ? static_cast<int16_t>(r) : found;
            }
            rawMinIndex = found;
            balanceList[--maxPointer] = rawMinIndex;
            maxBits = sub(maxBits, ExpectedBits(maxRate[rawMinIndex]));
            // When no region can move (every one is at category 0) the
            // Recommendation's procedure would step the last region found to
            // category -1 and read before its table; it stays at 0 here.
            if (maxRate[rawMinIndex] > 0) maxRate[rawMinIndex] = sub(maxRate[rawMinIndex], 1);
            maxBits = add(maxBits, ExpectedBits(maxRate[rawMinIndex]));
        } else {
            int32_t rawMax = -99;
            int16_t found = rawMaxIndex;
            for (int r = regions - 1; r >= 0; --r) {
                const int32_t value = int32_t{offset} - powerIndex[r] - 2 * int32_t{minRate[r]};
                const bool better = minRate[r] < kCategories - 1 && value > rawMax;
                rawMax = better ? value : rawMax;
                found = better ? static_cast<int16_t>(r) : found;
            }
            rawMaxIndex = found;
            balanceList[minPointer++] = rawMaxIndex;
            minBits = sub(minBits, ExpectedBits(minRate[rawMaxIndex]));
            // Likewise at the top: with every region at category 7 the
            // category would reach 8, past the end of the tables.
            if (minRate[rawMaxIndex] < kCategories - 1) minRate[rawMaxIndex] = add(minRate[rawMaxIndex], 1);
            minBits = add(minBits, ExpectedBits(minRate[rawMaxIndex]));
        }
    }

    for (int r = 0; r < regions; ++r) categories[r] = maxRate[r];
    for (int j = 0; j < controlPossibilities - 1; ++j) balances[j] = balanceList[maxPointer++];
}

}  // namespace g7221
}  // namespace vela
