// SPDX-License-Identifier: Apache-2.0
// Constant tables of ITU-T G.722.1 and its Annex C, shared by the stages of
// the engine. Values are those of the Recommendation's fixed-point
// reference; see g7221_tables.cpp.
#ifndef VELA_ENGINES_G7221_G7221_TABLES_H
#define VELA_ENGINES_G7221_G7221_TABLES_H

#include <cstdint>

namespace vela {
namespace g7221 {

constexpr int kRegionSize = 20;          // MLT coefficients per region
constexpr int kMaxRegions = 28;          // Annex C
constexpr int kMaxFrameSamples = 640;    // Annex C
constexpr int kCategories = 8;           // 0 (finest) to 7 (noise only)
constexpr int kCodedCategories = 7;      // categories with a vector code
constexpr int kPowerTableSize = 64;      // region power tables
constexpr int kPowerTableNegatives = 24; // offset of power index 0
constexpr int kDiffLevels = 24;          // differential power levels
constexpr int kDiffMin = -12;            // smallest power step between regions
constexpr int kDiffMax = 11;             // largest power step between regions
constexpr int kRmsIndexAdjustment = 7;   // scale of the MLT against the envelope
constexpr int kMaxVectorDimension = 5;

struct CosMinusSine {
    int16_t cosine;
    int16_t minusSine;
};

extern const int16_t kRegionStdDev[kPowerTableSize];
extern const int16_t kStdDevInverse[kPowerTableSize];
extern const int16_t kStepSizeInverse[kCategories];
extern const int16_t kVectorDimension[kCategories];
extern const int16_t kVectorCount[kCategories];
extern const int16_t kMaxBin[kCategories];
extern const int16_t kMaxBinPlusOneInverse[kCategories];
extern const int16_t kDeadZone[kCategories];
extern const int16_t kDeadZoneLowBits[kCategories];
extern const int16_t kExpectedBits[kCategories];
extern const int16_t kCentroid[kCategories][16];

extern const int16_t kAnalysisWindow320[320];
extern const int16_t kSynthesisWindow320[320];
extern const int16_t kAnalysisWindow640[640];
extern const int16_t kSynthesisWindow640[640];

extern const int16_t kAnalysisBias[320];
extern const int16_t kAnalysisCore[10][10];
extern const CosMinusSine kAnalysisRotation20[10];
extern const CosMinusSine kAnalysisRotation40[20];
extern const CosMinusSine kAnalysisRotation80[40];
extern const CosMinusSine kAnalysisRotation160[80];
extern const CosMinusSine kAnalysisRotation320[160];
extern const CosMinusSine kAnalysisRotation640[320];

extern const int16_t kSynthesisCore[10][10];
extern const int16_t kSynthesisBias[320];
extern const int16_t kDither320[320];
extern const int16_t kDither640[640];
extern const CosMinusSine kSynthesisRotation20[10];
extern const CosMinusSine kSynthesisRotation40[20];
extern const CosMinusSine kSynthesisRotation80[40];
extern const CosMinusSine kSynthesisRotation160[80];
extern const CosMinusSine kSynthesisRotation320[160];
extern const CosMinusSine kSynthesisRotation640[320];

// The rotation butterflies of every stage of a transform (20 to 640
// points, stage s from kRotationOffset[s]) as four coefficients per
// element j: low output = lowFromLow * low + lowFromHigh * high, high
// output = highFromLow * low + highFromHigh * high. The signs of the
// even/odd pattern are folded in, so every element takes the same
// arithmetic. No coefficient is -32768 (checked where they are built), so
// the 2-term sums never need the 32-bit saturation.
constexpr int kRotationStages = 6;
constexpr int kRotationOffset[kRotationStages + 1] = {0, 10, 30, 70, 150, 310, 630};
struct RotationCoefs {
    int16_t lowFromLow[630];
    int16_t lowFromHigh[630];
    int16_t highFromLow[630];
    int16_t highFromHigh[630];
};
extern const RotationCoefs kAnalysisRotationCoefs;
extern const RotationCoefs kSynthesisRotationCoefs;

// The largest input magnitude of a core transform for which no partial
// sum of its 10-term L_mac chains, nor their rounding, can leave the 32-bit
// range.
extern const int32_t kAnalysisCoreExactInput;
extern const int32_t kSynthesisCoreExactInput;

// Differential region power code of every region: code lengths, codes
// (right-aligned) and decoding tree.
struct DiffPowerTables {
    int16_t bits[kMaxRegions][kDiffLevels];
    uint16_t codes[kMaxRegions][kDiffLevels];
    int16_t tree[kMaxRegions][kDiffLevels - 1][2];
};
extern const DiffPowerTables kDiffPower;

// The vector code of one category: per vector index its length and code,
// and the decoding tree as node pairs {next on 0, next on 1}, where a value
// <= 0 is a leaf holding the negated vector index.
struct VqCategoryTables {
    const int16_t* bits;
    const uint16_t* codes;
    const int16_t* tree;  // nodes * 2 entries
    int16_t indices;
    int16_t nodes;
};
extern const VqCategoryTables kVqTables[kCodedCategories];

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_TABLES_H
