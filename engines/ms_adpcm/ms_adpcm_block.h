// SPDX-License-Identifier: Apache-2.0
// The Microsoft ADPCM block engine (WAVE format tag 0x0002): 4-bit block
// ADPCM, mono or stereo, with the seven standard predictor coefficient
// pairs. Pure arithmetic over one block, shared by the Microsoft ADPCM and
// EtroVision decoders and by the codec manager's Microsoft ADPCM driver.
//
// Mono block:    [pred][delta:2][sample1:2][sample2:2] codes...
// Stereo block:  [pred0][pred1][delta0:2][delta1:2][sample1 0:2][sample1 1:2]
//                [sample2 0:2][sample2 1:2] codes...
// Header fields are signed 16-bit little-endian. Each code byte holds two
// 4-bit codes, high nibble first; in stereo the high nibble belongs to
// channel 0 and the low nibble to channel 1.
#ifndef VELA_ENGINES_MS_ADPCM_MS_ADPCM_BLOCK_H
#define VELA_ENGINES_MS_ADPCM_MS_ADPCM_BLOCK_H

#include <cstdint>
#include <type_traits>

#include "base/fixed_point.h"

namespace vela {

// The step adaptation factors by 4-bit code, in units of 1/256.
inline constexpr int32_t AdaptationTable[16] = {
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230,
};

// The seven standard predictor coefficient pairs, in units of 1/256,
// indexed by the predictor index of a block header.
inline constexpr int32_t AdaptCoeff1[7] = {256, 512, 0, 192, 240, 460, 392};
inline constexpr int32_t AdaptCoeff2[7] = {0, -256, 0, 64, 0, -208, -232};

// The decoding state of one channel; it lives only while one block is
// decoded, because every block header restarts it.
struct MSADPCMChannel {
    int16_t delta;    // current step
    int16_t sample1;  // most recent sample
    int16_t sample2;  // the sample before sample1
    int32_t coef1;    // coefficient for sample1, 1/256 units
    int32_t coef2;    // coefficient for sample2, 1/256 units
};
static_assert(std::is_trivially_copyable_v<MSADPCMChannel>);

// Bytes of block header per channel.
inline constexpr int kMsAdpcmHeaderBytesPerChannel = 7;

// The header length of a block with this channel count (7 or 14), or 0
// when channels is not 1 or 2.
constexpr int MsAdpcmHeaderBytes(int channels) noexcept {
    return (channels == 1 || channels == 2) ? kMsAdpcmHeaderBytesPerChannel * channels : 0;
}

// The number of 16-bit samples (all channels together) that one block of
// blockAlign bytes decodes to: 2 + 2 x (blockAlign - 7) for mono,
// 4 + 2 x (blockAlign - 14) for stereo. 0 when the block cannot be decoded:
// channels not 1 or 2, blockAlign shorter than the header, or a block so
// long that its PCM byte count would not fit a signed 32-bit count.
int MsAdpcmBlockSamples(int blockAlign, int channels) noexcept;

// Turns one 4-bit code into one sample and advances s; bits above the low
// four are ignored.
inline int16_t ExpandCode(unsigned code, MSADPCMChannel& s) noexcept {
    code &= 15u;
    // |sample| <= 32768 and |coef| <= 512, so the sum stays far inside 32
    // bits; the division truncates toward zero, unlike a shift.
    const int32_t predictor = (int32_t{s.sample1} * s.coef1 + int32_t{s.sample2} * s.coef2) / 256;
    const int32_t e = code >= 8 ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
    const int16_t sample = Saturate16(predictor + int32_t{s.delta} * e);
    s.sample2 = s.sample1;
    s.sample1 = sample;
    // The step is kept in 16 bits: a step above 32767 wraps, and anything
    // below the floor (a wrapped or a negative step) restarts at 16.
    const int16_t delta = Wrap16((int32_t{s.delta} * AdaptationTable[code]) >> 8);
    s.delta = delta < 16 ? int16_t{16} : delta;
    return sample;
}

// Decodes the block of blockAlign bytes at block into interleaved signed
// 16-bit samples at out (any address). Reads exactly blockAlign bytes and writes exactly
// MsAdpcmBlockSamples(blockAlign, channels) samples, which it returns;
// returns 0 and touches nothing when that count is 0 (a block shorter than
// its header is refused, never read past its end).
int DecodeMsAdpcmBlock(const uint8_t* block, int blockAlign, int channels, void* out) noexcept;

}  // namespace vela

#endif  // VELA_ENGINES_MS_ADPCM_MS_ADPCM_BLOCK_H
