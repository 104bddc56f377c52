// SPDX-License-Identifier: Apache-2.0
// The codec values the call-sequence fuzzers hand the factories: every
// defined one, and the gaps and bounds around them.
#ifndef VELA_FUZZ_CODEC_VALUES_H
#define VELA_FUZZ_CODEC_VALUES_H

#include <climits>
#include <cstdint>

namespace vela::fuzz {

inline constexpr int32_t kCodecValues[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                           0, 6, 16, 17, -1, INT_MIN, INT_MAX, 100};

inline constexpr int32_t PickCodec(uint8_t sel) noexcept {
    return kCodecValues[sel % (sizeof kCodecValues / sizeof kCodecValues[0])];
}

}  // namespace vela::fuzz

#endif  // VELA_FUZZ_CODEC_VALUES_H
