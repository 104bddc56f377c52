// SPDX-License-Identifier: Apache-2.0
// A payload so large that its PCM byte count would not fit the 32-bit
// *outBytes must be refused before a single byte is read: the buffer here is
// tiny, so any read of the claimed length would run off its end.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

#include "VelaAudioCodec.h"

namespace {

struct Case {
    const char* what;
    AudioCodecEnum codec;
    int channels;
    const char* param;
    int value;
    int inBytes;
};

TEST(OversizedPayload, IsRefusedWithoutReading) {
    const std::array<Case, 9> cases = {{
        {"G.711 mu-law", AUDIO_CODEC_G711, 1, "Type", 1, INT_MAX / 2 + 1},
        {"G.711 A-law", AUDIO_CODEC_G711, 1, "Type", 0, INT_MAX},
        {"G.726 16 kbit/s", AUDIO_CODEC_G726, 1, "Bitrate", 16, INT_MAX / 8 + 2},
        {"G.726 24 kbit/s", AUDIO_CODEC_G726, 1, "Bitrate", 24, INT_MAX},
        {"G.726 32 kbit/s", AUDIO_CODEC_G726, 1, "Bitrate", 32, INT_MAX},
        {"G.726 40 kbit/s", AUDIO_CODEC_G726, 1, "Bitrate", 40, INT_MAX},
        {"IMA mono", AUDIO_CODEC_IMA_ADPCM, 1, nullptr, 0, INT_MAX / 4 + 1},
        {"IMA stereo", AUDIO_CODEC_IMA_ADPCM, 2, nullptr, 0, INT_MAX},
        {"IMA without headers", AUDIO_CODEC_IMA_ADPCM_NOHEADER, 1, nullptr, 0, INT_MAX},
    }};
    const std::array<uint8_t, 16> in{};
    std::array<int16_t, 16> out{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioDecoderBase* dec = CreateAudioDecoder(c.codec);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(dec->Init(c.channels, 16, 8000), 1);
        if (c.param != nullptr) {
            ASSERT_EQ(dec->SetParameter(c.param, c.value), 1);
        }
        int outBytes = 12345;
        EXPECT_EQ(dec->Decode(in.data(), c.inBytes, out.data(), &outBytes), 0);
        EXPECT_EQ(outBytes, 12345);
        dec->Release();
    }
}

}  // namespace
