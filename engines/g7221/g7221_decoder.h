// SPDX-License-Identifier: Apache-2.0
// Frame decoding of ITU-T G.722.1 (clause 4): envelope, categorisation,
// vector decoding with noise fill, and the frame checks with their error
// concealment.
#ifndef VELA_ENGINES_G7221_G7221_DECODER_H
#define VELA_ENGINES_G7221_G7221_DECODER_H

#include <cstdint>

#include "engines/g7221/g7221_bitstream.h"

namespace vela {
namespace g7221 {

// The decoder's noise generator (four 16-bit seeds, all 1 after a reset).
struct RandomState {
    int16_t seed0 = 1;
    int16_t seed1 = 1;
    int16_t seed2 = 1;
    int16_t seed3 = 1;
};

// What the frame checks found (0 for a good frame): bits left over that are
// not all 1, the frame running out of bits, a power index out of range.
enum FrameError : int16_t {
    kFrameBitsLeftOver = 1,
    kFrameOutOfBits = 2,
    kFramePowerOutOfRange = 4,
};

// Decodes one frame from reader (set to the frame) into coefs (frame
// samples entries: 320 for 14 regions, 640 for 28) and *magShift. A frame
// that fails the checks (or frameErrorFlag != 0) is replaced by the stored
// coefficients and shift of the last good frame, which are then cleared;
// a good frame is stored. Returns the checks' mask.
int16_t DecodeFrame(BitReader& reader, RandomState& random, int regions, int16_t* coefs, int16_t* magShift,
                    int16_t* oldMagShift, int16_t* oldCoefs, int16_t frameErrorFlag) noexcept;

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_DECODER_H
