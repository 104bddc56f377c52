// SPDX-License-Identifier: Apache-2.0
// Categorisation (ITU-T G.722.1 clause 3.6 / 4.3): from the quantised
// region powers and the bits available, the categories of every region and
// the ordered list of regions the categorisation control steps through.
// Encoder and decoder run the same procedure.
#ifndef VELA_ENGINES_G7221_G7221_CATEGORIZE_H
#define VELA_ENGINES_G7221_G7221_CATEGORIZE_H

#include <cstdint>

namespace vela {
namespace g7221 {

// powerIndex: absolute region power indices (regions entries). Writes
// categories (regions entries, 0 to 7) and balances (controlPossibilities - 1
// region numbers).
void Categorize(int16_t availableBits, int regions, int controlPossibilities, const int16_t* powerIndex,
                int16_t* categories, int16_t* balances) noexcept;

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_CATEGORIZE_H
