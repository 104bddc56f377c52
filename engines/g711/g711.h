// SPDX-License-Identifier: Apache-2.0
// ITU-T G.711 A-law and μ-law on a 16-bit scale: the encoders apply the
// G.711 decision levels to the top 13 (A-law) or 14 (μ-law) bits of a
// sample; the expansions give the G.711 output values times 8 (A-law,
// ±8 .. ±32256) or times 4 (μ-law, 0 .. ±32124). One code byte per sample,
// no header, no history.
#ifndef VELA_ENGINES_G711_H
#define VELA_ENGINES_G711_H

#include <cstdint>

namespace vela {

uint8_t LinearToULaw(int sample) noexcept;
uint8_t LinearToALaw(int sample) noexcept;
int16_t ULawToLinear(uint8_t code) noexcept;
int16_t ALawToLinear(uint8_t code) noexcept;

// 16-bit PCM to code bytes. The caller provides one output byte per sample.
class CG711Encoder {
public:
    // inBytes / 2 samples (an odd last byte is ignored) to as many codes;
    // sets *outBytes to their count and returns 1.
    int EncodeULaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept;
    int EncodeALaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept;
};

// Code bytes to 16-bit PCM. The caller provides two output bytes per code.
class CG711Decoder {
public:
    CG711Decoder() noexcept;
    // inBytes codes to as many samples; sets *outBytes to 2 * inBytes (0 for
    // a negative inBytes) and returns 1.
    int DecodeALaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept;
    int DecodeULaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept;

    int16_t uLawTable[256];
};

}  // namespace vela

#endif  // VELA_ENGINES_G711_H
