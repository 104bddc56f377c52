// SPDX-License-Identifier: Apache-2.0
// Frame encoding of ITU-T G.722.1 (clause 3): region power envelope,
// categorisation, scalar-quantised vector Huffman coding and packing.
#ifndef VELA_ENGINES_G7221_G7221_ENCODER_H
#define VELA_ENGINES_G7221_G7221_ENCODER_H

#include <cstdint>

namespace vela {
namespace g7221 {

// Encodes one frame of MLT coefficients (regions * 20 used, modified in
// place) carrying magShift into bitsPerFrame / 16 words. regions is 14 or
// 28; bitsPerFrame a multiple of 16 up to 960.
void EncodeFrame(int bitsPerFrame, int regions, int16_t* coefs, int16_t magShift, uint16_t* words) noexcept;

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_ENCODER_H
