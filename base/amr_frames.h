// SPDX-License-Identifier: Apache-2.0
// AMR-NB frame facts that the AMR decoder and vela-audio's .amr framing
// share: the mode rates in frame-type order (3GPP TS 26.071) and the
// speech bytes that follow a frame's header byte, by frame type (RFC 4867,
// section 5.3: the eight modes, the SID frame, then nothing for 9 to 15).
// Header-only data, so a host-side tool can use it without linking
// anything internal.
#ifndef VELA_BASE_AMR_FRAMES_H
#define VELA_BASE_AMR_FRAMES_H

#include <cstdint>

namespace vela {

inline constexpr int32_t kAmrModeBitrate[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

inline constexpr uint8_t kAmrSpeechBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

// The speech bytes of the frame that starts with this header byte (the
// frame type FT sits in bits 6 to 3).
constexpr int AmrSpeechBytesAfter(uint8_t header) noexcept { return kAmrSpeechBytes[(header >> 3) & 0x0Fu]; }

}  // namespace vela

#endif  // VELA_BASE_AMR_FRAMES_H
