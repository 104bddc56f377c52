// SPDX-License-Identifier: Apache-2.0
// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2, 3, 4 and 5 bits per
// 8 kHz sample) in its fixed-point form, with the packing of the codes into
// payload bytes in either bit order. The per-sample arithmetic is the
// 32-bit form of engines/g726/g726_core.h.
//
// Packing: codes fill groups of whole bytes (2 bits: 4 codes in 1 byte,
// 3 bits: 8 in 3, 4 bits: 2 in 1, 5 bits: 8 in 5). Read a group as one
// unsigned integer of G = 8, 24 or 40 bits:
//   little-endian order: first byte least significant, code k at bits
//       k*n .. k*n+n-1 (RFC 3551 packing for RTP);
//   big-endian order:    first byte most significant, code k in the n bits
//       just below bit G - k*n.
#ifndef VELA_ENGINES_G726_ENGINE_H
#define VELA_ENGINES_G726_ENGINE_H

#include <cstdint>

#include "engines/g726/g726_core.h"

namespace vela {

namespace g726 {

// The tables for a rate in kbit/s, or null for any rate G.726 lacks.
const RateTables* FindRate(int32_t bitRate) noexcept;

// One sample through the encoder of width bits (2 to 5); returns its code
// and advances state. The 40 kbit/s (5-bit) encoder goes beyond the rates
// G.726 devices are usually asked to send.
int32_t EncodeSample(int16_t sample, int32_t bits, G726State& state) noexcept;

// One code through the decoder of width bits (2 to 5); returns the linear
// sample (the reconstructed signal times 4, saturated to 16 bits only at
// 4 bits) and advances state. A width outside 2..5 returns 0 and leaves
// state alone.
int32_t DecodeSample(int32_t code, int32_t bits, G726State& state) noexcept;

}  // namespace g726

// Linear PCM to packed codes.
class CG726Encoder {
public:
    // Resets the state and stores the rate (kbit/s, not validated) and the
    // bit order (nonzero: big-endian).
    void Init(int bitRate, int bigEndian) noexcept;
    // Codes inBytes / 2 samples (an odd last byte is ignored) at 16, 24, 32
    // or 40 kbit/s, rounding the group count up: a last group the input does
    // not fill is completed with samples of 0, which are coded (and advance
    // the state) like the others. out needs 1 byte per 4 samples (16),
    // 3 per 8 (24), 1 per 2 (32), 5 per 8 (40). Any other rate writes
    // nothing. Sets *outBytes and returns 1.
    int Encode(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept;

    G726State state{};
    int32_t bitRate = 32;
    int32_t bigEndian = 1;
};

// Packed codes to linear PCM.
class CG726Decoder {
public:
    // Resets the state and stores the rate (kbit/s) and the bit order.
    void Init(int bitRate, int bigEndian) noexcept;
    // Right shift applied to every decoded sample (only its low 5 bits count).
    void SetOutShift(int shift) noexcept { outShift = shift; }
    // Decodes every code of inBytes bytes; at 24 and 40 kbit/s a last group
    // the input does not fill is read with its missing bytes as 0 and still
    // yields its 8 samples. out needs 8 bytes per input byte (16 kbit/s),
    // 16 per 3 (24, group count rounded up), 4 per byte (32), 16 per 5 (40,
    // rounded up). Returns 1, or 0 with *outBytes 0 for any other rate.
    int Decode(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept;

    G726State state{};
    int32_t bitRate = 16;
    int32_t bigEndian = 0;
    int32_t outShift = 0;
};

}  // namespace vela

#endif  // VELA_ENGINES_G726_ENGINE_H
