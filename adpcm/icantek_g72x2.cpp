// SPDX-License-Identifier: Apache-2.0
// ICanTek G72x2 decoding: the G.726 32 kbit/s decoder in the 16-bit form
// of the per-sample core (engines/g726/g726_core.h). Every value stored in a
// 16-bit quantity keeps its low 16 bits as a two's-complement value; the
// wraps are part of the format (an overloaded sample shows wrapped, not
// clipped).
#include "adpcm/icantek_g72x2.h"

#include <climits>
#include <cstdint>

#include "base/cpu_features.h"
#include "coders/coders.h"
#include "engines/g726/g726_core.h"

namespace vela {

namespace {

// Hands out the codes of one payload: whole 4-byte groups only, each read
// as a big-endian 32-bit value from its top nibble down.
class CodeReader {
public:
    CodeReader(const uint8_t* in, int inBytes) noexcept : next_(in), groups_(inBytes / 4) {}

    // The next code, or false when no whole group is left.
    bool ReadCode(int32_t& code) noexcept {
        if (unread_ < 4) {
            if (groups_ == 0) return false;
            buffer_ = (uint32_t{next_[0]} << 24) | (uint32_t{next_[1]} << 16) | (uint32_t{next_[2]} << 8) |
                      uint32_t{next_[3]};
            next_ += 4;
            --groups_;
            unread_ = 32;
        }
        code = static_cast<int32_t>(buffer_ >> 28);
        buffer_ <<= 4;
        unread_ -= 4;
        return true;
    }

private:
    const uint8_t* next_;
    int groups_;
    uint32_t buffer_ = 0;
    int unread_ = 0;
};

// Decodes every code of the whole groups of a payload into little-endian
// PCM at dst; returns the bytes written.
template <int Width>
__attribute__((flatten)) int DecodeGroups(const uint8_t* in, int inBytes, uint8_t* dst, G721State& state) noexcept {
    g726::LaneState<g726::Wrapped16, Width> s;
    g726::LoadLanes(state, s);
    CodeReader reader(in, inBytes);
    int written = 0;
    int32_t code;
    while (reader.ReadCode(code)) {
        // Little-endian on every host: low byte first.
        const uint16_t sample = static_cast<uint16_t>(g726::DecodeLanes<g726::Wrapped16, 4, Width>(code, s));
        dst[written] = static_cast<uint8_t>(sample & 0xFF);
        dst[written + 1] = static_cast<uint8_t>(sample >> 8);
        written += 2;
    }
    g726::StoreLanes(s, state);
    return written;
}

#if VELA_AVX2_BUILDS
// The same loop built for AVX2 (everything inlined into it), with the zero
// predictor's products in one vector of eight lanes.
__attribute__((target("avx2"), flatten)) int DecodeGroupsAvx2(const uint8_t* in, int inBytes, uint8_t* dst,
                                                             G721State& state) noexcept {
    return DecodeGroups<8>(in, inBytes, dst, state);
}
#endif

}  // namespace

int32_t DecodeG721Sample(int32_t code, G721State& state) noexcept {
    return g726::DecodeSample<g726::Wrapped16, 4>(code, state);
}

CAudioDecoderG72x2_ICanTek::CAudioDecoderG72x2_ICanTek(int32_t codec) noexcept
    : CAudioDecoderBase(codec), state{} {
    sampleRate = 16000;
    ResetG721State(state);
}

int CAudioDecoderG72x2_ICanTek::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    ResetG721State(state);
    return StoreFormat(channels, bitsPerSample, sampleRate);
}

int CAudioDecoderG72x2_ICanTek::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (outBytes == nullptr) return 0;
    *outBytes = 0;
    // 16 output bytes per 4-byte group must stay a valid 32-bit count.
    if (!BuffersUsable(in, inBytes, out, outBytes) || inBytes < 4 || inBytes / 4 > INT_MAX / 16) return 0;

    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
#if VELA_AVX2_BUILDS
    const int written = CpuHasAvx2() ? DecodeGroupsAvx2(src, inBytes, dst, state)
                                  : DecodeGroups<4>(src, inBytes, dst, state);
#else
    const int written = DecodeGroups<4>(src, inBytes, dst, state);
#endif
    *outBytes = written;
    return written > 0 ? 1 : 0;
}

}  // namespace vela
