// SPDX-License-Identifier: Apache-2.0
// Parameter names as each coder spells them, and the two ways names are
// matched: exactly, or ignoring ASCII letter case.
#ifndef VELA_BASE_PARAM_NAMES_H
#define VELA_BASE_PARAM_NAMES_H

namespace vela {
namespace param {

constexpr const char kType[] = "Type";                   // G.711
constexpr const char kOutputScale[] = "OutputScale";     // G.711 decoder
constexpr const char kBitrate[] = "Bitrate";             // G.726
constexpr const char kBigEndian[] = "BigEndian";         // G.726
constexpr const char kSetWavOutShift[] = "SetWavOutShift";  // G.726 decoder
constexpr const char kSamplePerBlock[] = "SamplePerBlock";  // Microsoft ADPCM
constexpr const char kBlockAlign[] = "BlockAlign";          // Microsoft ADPCM
constexpr const char kSwapByte[] = "swapbyte";              // PCM decoder
constexpr const char kChannel[] = "channel";                // IMA ADPCM encoder
constexpr const char kLowerBitrate[] = "bitrate";           // AMR-NB, G.722.1
constexpr const char kBandwidth[] = "bandwidth";            // G.722.1
constexpr const char kHasFrameHeader[] = "HasFrameHeader";  // AMR-NB
constexpr const char kPaddingByteCount[] = "paddingByteCount";  // G.729A decoder

}  // namespace param

// Byte-for-byte equality up to and including the terminating NUL. A null
// name equals nothing.
bool NameEquals(const char* name, const char* expected) noexcept;

// Equality ignoring ASCII letter case. A null name equals nothing.
bool NameEqualsIgnoreCase(const char* name, const char* expected) noexcept;

}  // namespace vela

#endif  // VELA_BASE_PARAM_NAMES_H
