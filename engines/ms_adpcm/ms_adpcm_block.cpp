// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM block decoding. Tables: the adaptation table and the
// standard coefficient pairs of the published format (WAVE tag 0x0002).
#include "engines/ms_adpcm/ms_adpcm_block.h"

#include <climits>
#include <cstdint>

#include "base/byte_order.h"

namespace vela {

namespace {

// The largest predictor index with a coefficient pair; larger ones in a
// header use the last pair.
constexpr unsigned kMaxPredictor = 6;

inline void StartChannel(MSADPCMChannel& s, unsigned predictor, const uint8_t* delta,
                         const uint8_t* sample1, const uint8_t* sample2) noexcept {
    const unsigned index = predictor > kMaxPredictor ? kMaxPredictor : predictor;
    s.coef1 = AdaptCoeff1[index];
    s.coef2 = AdaptCoeff2[index];
    s.delta = ReadLe16(delta);  // taken as it stands, not limited
    s.sample1 = ReadLe16(sample1);
    s.sample2 = ReadLe16(sample2);
}

}  // namespace

int MsAdpcmBlockSamples(int blockAlign, int channels) noexcept {
    const int header = MsAdpcmHeaderBytes(channels);
    if (header == 0 || blockAlign < header) return 0;
    // Two header samples per channel, then two codes per code byte.
    const int64_t samples = int64_t{2} * channels + int64_t{2} * (int64_t{blockAlign} - header);
    if (samples > INT_MAX / 2) return 0;
    return static_cast<int>(samples);
}

int DecodeMsAdpcmBlock(const uint8_t* block, int blockAlign, int channels, int16_t* out) noexcept {
    const int samples = MsAdpcmBlockSamples(blockAlign, channels);
    if (samples == 0 || block == nullptr || out == nullptr) return 0;
    const uint8_t* const end = block + blockAlign;
    if (channels == 1) {
        MSADPCMChannel s;
        StartChannel(s, block[0], block + 1, block + 3, block + 5);
        out[0] = s.sample2;
        out[1] = s.sample1;
        int16_t* dst = out + 2;
        for (const uint8_t* p = block + 7; p != end; ++p) {
            *dst++ = ExpandCode(*p >> 4, s);
            *dst++ = ExpandCode(*p & 15u, s);
        }
    } else {
        MSADPCMChannel s0;
        MSADPCMChannel s1;
        StartChannel(s0, block[0], block + 2, block + 6, block + 10);
        StartChannel(s1, block[1], block + 4, block + 8, block + 12);
        out[0] = s0.sample2;
        out[1] = s1.sample2;
        out[2] = s0.sample1;
        out[3] = s1.sample1;
        int16_t* dst = out + 4;
        for (const uint8_t* p = block + 14; p != end; ++p) {
            *dst++ = ExpandCode(*p >> 4, s0);
            *dst++ = ExpandCode(*p & 15u, s1);
        }
    }
    return samples;
}

}  // namespace vela
