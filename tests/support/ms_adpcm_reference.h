// SPDX-License-Identifier: Apache-2.0
// What the library's own Microsoft ADPCM decoder makes of a stream, for the
// tests that hold a codec-manager decoder against it: 16-bit PCM, and the
// 8-bit PCM a codec manager writes (the high byte of each sample plus 128).
#ifndef VELA_TESTS_SUPPORT_MS_ADPCM_REFERENCE_H
#define VELA_TESTS_SUPPORT_MS_ADPCM_REFERENCE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adpcm/ms_adpcm.h"

namespace vela_test {

inline std::vector<uint8_t> ReferencePcm16(const std::vector<uint8_t>& in, int channels, int blockAlign) {
    vela::CAudioDecoderADPCM_MS ref(AUDIO_CODEC_ADPCM_MS);
    ref.Init(channels, 16, 8000);
    ref.SetParameter("BlockAlign", blockAlign);
    std::vector<uint8_t> out(in.size() * 8);
    int outBytes = static_cast<int>(out.size());
    EXPECT_EQ(ref.Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
    out.resize(static_cast<std::size_t>(outBytes));
    return out;
}

inline std::vector<uint8_t> HighBytePlus128(const std::vector<uint8_t>& pcm16) {
    std::vector<uint8_t> out(pcm16.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int16_t s;
        std::memcpy(&s, &pcm16[2 * i], 2);
        out[i] = static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) + 128);
    }
    return out;
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_MS_ADPCM_REFERENCE_H
