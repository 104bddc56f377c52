// SPDX-License-Identifier: Apache-2.0
// Stand-ins for the C interface's output bounds, format query, packet type
// listing and talk table until the library exports them: each has the
// shape of the exported call, so the module switches by deleting this file.
#ifndef VELA_PYTHON_CAPI_PENDING_H
#define VELA_PYTHON_CAPI_PENDING_H

#include <cstdint>
#include <vector>

#include "VelaAudioCodec_c.h"

namespace vela_pending {

// Generous per-codec bounds: the most PCM bytes one call of inBytes can
// give, from each format's densest frame (G.726 at 16 kbit/s: 4 samples a
// byte; G.722.1 at 14 kHz and 24 kbit/s: 640 samples from 60 bytes; one AAC
// frame of 2048 samples in up to 8 channels).
inline int64_t DecoderMaxOutputBytes(int32_t codec, int64_t in) {
    switch (codec) {
        case 1: return 2048 * 8 * 2;
        case 5: return 2 * in;
        case 7: return 8 * in;
        case 8: return 16 * in + 160;
        case 9: return 16 * in + 320;
        case 10: return in;
        case 13: return 22 * in + 1280;
        case 14: return 8 * in + 64;
        case 15: return 10 * in + 320;
        default: return 4 * in + 64;  // the ADPCM forms: 4 bits a sample
    }
}
// No encoder's payload is longer than its PCM.
inline int64_t EncoderMaxOutputBytes(int64_t in) { return in + 4096; }

inline std::vector<int32_t> KnownPacketTypes() {
    std::vector<int32_t> types;
    VelaCodecInfo info;
    for (int32_t t = 0; t <= 0xFFFF; ++t)
        if (VelaGetCodecInfoByPacketType(t, &info) == 1) types.push_back(t);
    return types;
}

struct TalkRow {
    int32_t talk, codec, sampleRate, channels;
    const char* names[2];
    int32_t values[2];
};
inline const std::vector<TalkRow>& TalkRows() {
    static const std::vector<TalkRow> rows = {
        {1, 10, 8000, 1, {nullptr, nullptr}, {0, 0}},
        {2, 5, 8000, 1, {"Type", nullptr}, {0, 0}},
        {3, 5, 8000, 1, {"Type", nullptr}, {1, 0}},
        {4, 7, 8000, 1, {"Bitrate", "BigEndian"}, {16, 1}},
        {5, 7, 8000, 1, {"Bitrate", "BigEndian"}, {32, 1}},
        {6, 7, 8000, 1, {"Bitrate", "BigEndian"}, {24, 0}},
        {7, 7, 8000, 1, {"Bitrate", "BigEndian"}, {32, 0}},
        {8, 13, 16000, 1, {"bitrate", "bandwidth"}, {24000, 7000}},
        {9, 8, 8000, 1, {nullptr, nullptr}, {0, 0}},
        {10, 15, 8000, 1, {nullptr, nullptr}, {0, 0}},
        {11, 11, 8000, 2, {"channel", nullptr}, {2, 0}},
        {12, 11, 8000, 1, {"channel", nullptr}, {1, 0}},
    };
    return rows;
}

}  // namespace vela_pending

#endif  // VELA_PYTHON_CAPI_PENDING_H
