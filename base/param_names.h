// SPDX-License-Identifier: Apache-2.0
// Parameter names as each coder spells them, and the two ways names are
// matched: exactly, or ignoring ASCII letter case.
#ifndef VELA_BASE_PARAM_NAMES_H
#define VELA_BASE_PARAM_NAMES_H

#include "VelaCodecFacts.h"

namespace vela {
namespace param {

// The spellings hosts see in VelaCodecFacts.h, as typed constants.
constexpr const char kType[] = VELA_PARAM_TYPE;                        // G.711
constexpr const char kOutputScale[] = VELA_PARAM_OUTPUT_SCALE;         // G.711 decoder
constexpr const char kBitrate[] = VELA_PARAM_BITRATE;                  // G.726, in kbit/s
constexpr const char kBigEndian[] = VELA_PARAM_BIG_ENDIAN;             // G.726
constexpr const char kSetWavOutShift[] = VELA_PARAM_SET_WAV_OUT_SHIFT; // G.726 decoder
constexpr const char kSamplePerBlock[] = VELA_PARAM_SAMPLE_PER_BLOCK;  // Microsoft ADPCM
constexpr const char kBlockAlign[] = VELA_PARAM_BLOCK_ALIGN;           // Microsoft ADPCM
constexpr const char kSwapByte[] = VELA_PARAM_SWAP_BYTE;               // PCM decoder
constexpr const char kChannel[] = VELA_PARAM_CHANNEL;                  // IMA ADPCM encoder
constexpr const char kBitrateBps[] = VELA_PARAM_BIT_RATE_BPS;          // AMR-NB, G.722.1, in bit/s
constexpr const char kBandwidth[] = VELA_PARAM_BANDWIDTH;              // G.722.1
constexpr const char kHasFrameHeader[] = VELA_PARAM_HAS_FRAME_HEADER;  // AMR-NB
constexpr const char kPaddingByteCount[] = VELA_PARAM_PADDING_BYTE_COUNT;  // G.729A decoder

}  // namespace param

// Byte-for-byte equality up to and including the terminating NUL. A null
// name equals nothing.
bool NameEquals(const char* name, const char* expected) noexcept;

// Equality ignoring ASCII letter case. A null name equals nothing.
bool NameEqualsIgnoreCase(const char* name, const char* expected) noexcept;

}  // namespace vela

#endif  // VELA_BASE_PARAM_NAMES_H
