// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM block decoding. Tables: the adaptation table and the
// standard coefficient pairs of the published format (WAVE tag 0x0002).
#include "engines/ms_adpcm/ms_adpcm_block.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/fixed_point.h"
#include "base/pcm_samples.h"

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

// One channel's expansion with the clamp taken off the sample chain, which
// is the channel's dependency chain: while every sample stays in 16 bits
// the clamp changes nothing, so the samples are ExpandCode's; outside
// collects a bit when one leaves them. Wrapping products keep the values
// after such a sample defined.
class UnclampedChannel {
public:
    explicit UnclampedChannel(const MSADPCMChannel& s) noexcept
        : sample1_(s.sample1), sample2_(s.sample2), delta_(s.delta), coef1_(s.coef1), coef2_(s.coef2) {}

    int32_t Expand(unsigned code, uint32_t& outside) noexcept {
        const int32_t e = code >= 8 ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
        const int32_t predictor = WrapAdd32(WrapMul32(sample1_, coef1_), WrapMul32(sample2_, coef2_)) / 256;
        const int32_t sample = WrapAdd32(predictor, delta_ * e);
        outside |= static_cast<uint32_t>(WrapAdd32(sample, 32768)) >> 16;
        sample2_ = sample1_;
        sample1_ = sample;
        const int32_t next = Wrap16((delta_ * AdaptationTable[code]) >> 8);
        delta_ = next < 16 ? 16 : next;
        return sample;
    }

private:
    int32_t sample1_;
    int32_t sample2_;
    int32_t delta_;
    int32_t coef1_;
    int32_t coef2_;
};

// The codes of one block (high nibble to first, low nibble to second, the
// same channel in mono) without the clamp. Returns false when a sample
// left 16 bits (speech rarely does): the caller then decodes the block
// again with the clamp.
bool ExpandUnclamped(const uint8_t* p, const uint8_t* end, const MSADPCMChannel& first,
                     const MSADPCMChannel* second, void* out) noexcept {
    uint32_t outside = 0;
    UnclampedChannel a(first);
    std::ptrdiff_t n = 0;
    if (second == nullptr) {
        for (; p != end; ++p, n += 2) {
            StoreSample16(out, n, a.Expand(*p >> 4, outside));
            StoreSample16(out, n + 1, a.Expand(*p & 15u, outside));
        }
    } else {
        UnclampedChannel b(*second);
        for (; p != end; ++p, n += 2) {
            StoreSample16(out, n, a.Expand(*p >> 4, outside));
            StoreSample16(out, n + 1, b.Expand(*p & 15u, outside));
        }
    }
    return outside == 0;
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

int DecodeMsAdpcmBlock(const uint8_t* block, int blockAlign, int channels, void* out) noexcept {
    const int samples = MsAdpcmBlockSamples(blockAlign, channels);
    if (samples == 0 || block == nullptr || out == nullptr) return 0;
    const uint8_t* const end = block + blockAlign;
    if (channels == 1) {
        MSADPCMChannel s;
        StartChannel(s, block[0], block + 1, block + 3, block + 5);
        StoreSample16(out, 0, s.sample2);
        StoreSample16(out, 1, s.sample1);
        if (ExpandUnclamped(block + 7, end, s, nullptr, static_cast<unsigned char*>(out) + 4)) return samples;
        std::ptrdiff_t n = 2;
        for (const uint8_t* p = block + 7; p != end; ++p, n += 2) {
            StoreSample16(out, n, ExpandCode(*p >> 4, s));
            StoreSample16(out, n + 1, ExpandCode(*p & 15u, s));
        }
    } else {
        MSADPCMChannel s0;
        MSADPCMChannel s1;
        StartChannel(s0, block[0], block + 2, block + 6, block + 10);
        StartChannel(s1, block[1], block + 4, block + 8, block + 12);
        StoreSample16(out, 0, s0.sample2);
        StoreSample16(out, 1, s1.sample2);
        StoreSample16(out, 2, s0.sample1);
        StoreSample16(out, 3, s1.sample1);
        if (ExpandUnclamped(block + 14, end, s0, &s1, static_cast<unsigned char*>(out) + 8)) return samples;
        std::ptrdiff_t n = 4;
        for (const uint8_t* p = block + 14; p != end; ++p, n += 2) {
            StoreSample16(out, n, ExpandCode(*p >> 4, s0));
            StoreSample16(out, n + 1, ExpandCode(*p & 15u, s1));
        }
    }
    return samples;
}

}  // namespace vela
