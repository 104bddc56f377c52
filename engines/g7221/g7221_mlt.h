// SPDX-License-Identifier: Apache-2.0
// The modulated lapped transform of G.722.1 (its "reversed" MLT): windowing
// with the previous frame and a type IV DCT, in the Recommendation's
// fixed-point arithmetic. Frame lengths are 320 (7 kHz) or 640 (14 kHz).
#ifndef VELA_ENGINES_G7221_G7221_MLT_H
#define VELA_ENGINES_G7221_G7221_MLT_H

#include <cstdint>

namespace vela {
namespace g7221 {

// MLT analysis: windows history (the previous frameSamples input samples)
// with newSamples, scales the result and transforms it into frameSamples
// coefficients. history receives newSamples. Returns the magnitude shift
// (-1 to 9) the coefficients carry.
int16_t MltAnalysis(const int16_t* newSamples, int16_t* history, int16_t* coefs, int frameSamples) noexcept;

// MLT synthesis: inverse transform of frameSamples coefficients scaled by
// magShift, overlapped with oldSamples (frameSamples / 2 values, updated)
// into frameSamples output samples.
void MltSynthesis(const int16_t* coefs, int16_t* oldSamples, int16_t* out, int frameSamples,
                  int16_t magShift) noexcept;

// The two type IV DCTs on their own. The analysis transform adds its bias
// to input (7 kHz) and so modifies it.
void DctIvAnalysis(int16_t* input, int16_t* output, int length) noexcept;
void DctIvSynthesis(const int16_t* input, int16_t* output, int length) noexcept;

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_MLT_H
