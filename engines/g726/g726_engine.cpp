// SPDX-License-Identifier: Apache-2.0
// ITU-T G.726 ADPCM: the engine around the 32-bit form of the per-sample
// core (engines/g726/g726_core.h), and the packing of the codes into bytes.
#include "engines/g726/g726_engine.h"

#include <climits>
#include <cstdint>

#include "base/cpu_features.h"
#include "base/fixed_point.h"
#include "base/pcm_samples.h"

namespace vela {

namespace g726 {

// Turns 16-bit PCM into packed G.726 codes and back, a payload at a time. Encode and Decode pick a
// template instance by bit rate, and EncodeStream or DecodeStream then picks the AVX2 or the plain
// build of the same group loop. The loop copies the G726State into a local lane form, runs samples
// through the core one by one, moves codes through a 64-bit group integer, and copies the state
// back. Init has to come before the first payload of a stream, and payloads must follow in stream
// order, because each sample's coding depends on the state left by the one before.
const RateTables* FindRate(int32_t bitRate) noexcept {
    switch (bitRate) {
        case 16: return &kRate16;
        case 24: return &kRate24;
        case 32: return &kRate32;
        case 40: return &kRate40;
        default: return nullptr;
    }
}

namespace {

// Packs or unpacks one group of Codes codes of Bits bits in GroupBytes bytes.
template <int Bits, int Codes>
inline uint64_t PackGroup(const int32_t* codes, bool bigEndian) noexcept {
    // The group integer is 64 bits wide because a 5-bit group takes 40.
    constexpr int kGroupBits = Bits * Codes;
    uint64_t v = 0;
    for (int k = 0; k < Codes; ++k) {
        // With 3-bit codes, code 0 lands at bit 21 in big-endian order and at bit 0 in
        // little-endian order, code 1 at 18 or 3.
        const int pos = bigEndian ? kGroupBits - (k + 1) * Bits : k * Bits;
        // Codes are merged without a mask, so each must already lie in 0 .. 2^Bits - 1; a higher
        // bit would spill into a neighbouring code.
        v |= static_cast<uint64_t>(codes[k]) << pos;
    }
    return v;
}

template <int GroupBytes>
inline void StoreGroup(uint64_t v, bool bigEndian, uint8_t* out) noexcept {
    for (int i = 0; i < GroupBytes; ++i) {
        // For three bytes the shifts run 16, 8, 0 in big-endian order and 0, 8, 16 in
        // little-endian order. With one-byte groups both orders give 0, and only the code
        // positions within the byte differ.
        const int shift = bigEndian ? 8 * (GroupBytes - 1 - i) : 8 * i;
        out[i] = static_cast<uint8_t>(v >> shift);
    }
}

// Inverse of StoreGroup; both must use the same shifts for a payload to survive the round trip.
template <int GroupBytes>
inline uint64_t LoadGroup(const uint8_t* in, bool bigEndian) noexcept {
    uint64_t v = 0;
    for (int i = 0; i < GroupBytes; ++i) {
        const int shift = bigEndian ? 8 * (GroupBytes - 1 - i) : 8 * i;
        v |= static_cast<uint64_t>(in[i]) << shift;
    }
    return v;
}

template <int Bits, int Codes, int GroupBytes, int Width>
__attribute__((flatten)) int EncodeGroups(const void* in, int samples, uint8_t* out, bool bigEndian,
                                          G726State& state) noexcept {
    // The state in a local for the whole payload: the byte stores to out
    // may alias the object, which would have the compiler reload it after
    // every store.
    LaneState<Wide32, Width> s;
    LoadLanes(state, s);
    int32_t codes[Codes];
    int written = 0;
    int i = 0;
    // Takes whole groups only, leaving 0 to Codes - 1 samples for the block below.
    for (; i + Codes <= samples; i += Codes) {
        for (int k = 0; k < Codes; ++k) codes[k] = EncodeLanes<Wide32, Bits, Width>(LoadSample16(in, i + k), s);
        StoreGroup<GroupBytes>(PackGroup<Bits, Codes>(codes, bigEndian), bigEndian, out + written);
        written += GroupBytes;
    }
    // With 10 samples at 24 kbit/s, the loop codes 8 and this block codes 2 plus 6 zeros, giving 6
    // bytes in all. A stream split over several calls therefore gains no extra samples only if
    // each call but the last brings whole groups.
    if (i < samples) {
        // The group is completed with silence so that a decoder reading the
        // whole group stays in step with this state.
        for (int k = 0; k < Codes; ++k) codes[k] = EncodeLanes<Wide32, Bits, Width>(i + k < samples ? LoadSample16(in, i + k) : int16_t{0}, s);
        StoreGroup<GroupBytes>(PackGroup<Bits, Codes>(codes, bigEndian), bigEndian, out + written);
        written += GroupBytes;
    }
    // Without this copy the next payload would start again from the state this one began with.
    StoreLanes(s, state);
    return written;
}

template <int Bits, int Codes, int GroupBytes, int Width>
__attribute__((flatten)) int DecodeGroups(const uint8_t* in, int inBytes, void* out, bool bigEndian, int shift,
                 G726State& state) noexcept {
    LaneState<Wide32, Width> s;
    LoadLanes(state, s);
    constexpr int kGroupBits = Bits * Codes;
    constexpr uint64_t kMask = (uint64_t{1} << Bits) - 1;
    int samples = 0;
    for (int pos = 0; pos < inBytes; pos += GroupBytes) {
        uint64_t v;
        if (pos + GroupBytes <= inBytes) {
            v = LoadGroup<GroupBytes>(in + pos, bigEndian);
        } else {
            // The copy keeps LoadGroup from reading beyond inBytes. In either bit order the zero
            // bytes fall on the later codes of the group: at 24 kbit/s, 4 input bytes make two
            // groups and 16 samples.
            uint8_t padded[GroupBytes] = {};
            for (int i = 0; pos + i < inBytes; ++i) padded[i] = in[pos + i];
            v = LoadGroup<GroupBytes>(padded, bigEndian);
        }
        for (int k = 0; k < Codes; ++k) {
            // Must mirror the position formula in PackGroup.
            const int at = bigEndian ? kGroupBits - (k + 1) * Bits : k * Bits;
            const int32_t code = static_cast<int32_t>((v >> at) & kMask);
            // The shift touches only the stored value, not the state, so it can change between
            // payloads without disturbing the decoding.
            StoreSample16(out, samples++, DecodeLanes<Wide32, Bits, Width>(code, s) >> shift);
        }
    }
    StoreLanes(s, state);
    return samples;
}

#if VELA_AVX2_BUILDS
// May run only after CpuHasAvx2 has said yes, since its instructions fault on other processors.
// Flatten pulls the group loop into this function so that it is compiled for AVX2 too.
template <int Bits, int Codes, int GroupBytes>
__attribute__((target("avx2"), flatten)) int EncodeStreamAvx2(const void* in, int samples, uint8_t* out,
                                                             bool bigEndian, G726State& s) noexcept {
    return EncodeGroups<Bits, Codes, GroupBytes, 8>(in, samples, out, bigEndian, s);
}

template <int Bits, int Codes, int GroupBytes>
__attribute__((target("avx2"), flatten)) int DecodeStreamAvx2(const uint8_t* in, int inBytes, void* out,
                                                             bool bigEndian, int shift, G726State& s) noexcept {
    return DecodeGroups<Bits, Codes, GroupBytes, 8>(in, inBytes, out, bigEndian, shift, s);
}
#endif

// The group loops, compiled once for any x86-64 and once with AVX2 for the
// estimate; the results are the same bit for bit.
template <int Bits, int Codes, int GroupBytes>
int EncodeStream(const void* in, int samples, uint8_t* out, bool bigEndian, G726State& s) noexcept {
#if VELA_AVX2_BUILDS
    // Tested once per payload, outside the sample loop.
    if (CpuHasAvx2()) return EncodeStreamAvx2<Bits, Codes, GroupBytes>(in, samples, out, bigEndian, s);
#endif
    return EncodeGroups<Bits, Codes, GroupBytes, 4>(in, samples, out, bigEndian, s);
}

template <int Bits, int Codes, int GroupBytes>
int DecodeStream(const uint8_t* in, int inBytes, void* out, bool bigEndian, int shift, G726State& s) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) return DecodeStreamAvx2<Bits, Codes, GroupBytes>(in, inBytes, out, bigEndian, shift, s);
#endif
    return DecodeGroups<Bits, Codes, GroupBytes, 4>(in, inBytes, out, bigEndian, shift, s);
}

}  // namespace

int32_t EncodeSample(int16_t sample, int32_t bits, G726State& state) noexcept {
    switch (bits) {
        // The explicit template arguments select the core's template, so this is not a recursive
        // call. An unsupported width returns 0 and leaves the state alone.
        case 2: return EncodeSample<Wide32, 2>(sample, state);
        case 3: return EncodeSample<Wide32, 3>(sample, state);
        case 4: return EncodeSample<Wide32, 4>(sample, state);
        case 5: return EncodeSample<Wide32, 5>(sample, state);
        default: return 0;
    }
}

// The code is handed on as given, whereas DecodeGroups masks each one to its width first.
int32_t DecodeSample(int32_t code, int32_t bits, G726State& state) noexcept {
    switch (bits) {
        case 2: return DecodeSample<Wide32, 2>(code, state);
        case 3: return DecodeSample<Wide32, 3>(code, state);
        case 4: return DecodeSample<Wide32, 4>(code, state);
        case 5: return DecodeSample<Wide32, 5>(code, state);
        default: return 0;
    }
}

}  // namespace g726

void CG726Encoder::Init(int rate, int order) noexcept {
    // The decoder of this stream has to start from the same reset state, as both sides adapt from
    // the codes alone.
    ResetState(state);
    bitRate = rate;
    bigEndian = order;
}

int CG726Encoder::Encode(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    if (outBytes == nullptr) return 1;
    const int samples = inBytes / 2;
    int written = 0;
    // When a pointer is null or there is no whole sample, the state stays put and *outBytes
    // becomes 0.
    if (samples > 0 && in != nullptr && out != nullptr) {
        const bool be = bigEndian != 0;
        switch (bitRate) {
            // The arguments are bits per code, codes per group and bytes per group; the first two
            // must multiply to 8 times the third, as in 3 * 8 = 8 * 3.
            case 16: written = g726::EncodeStream<2, 4, 1>(in, samples, out, be, state); break;
            case 24: written = g726::EncodeStream<3, 8, 3>(in, samples, out, be, state); break;
            case 32: written = g726::EncodeStream<4, 2, 1>(in, samples, out, be, state); break;
            case 40: written = g726::EncodeStream<5, 8, 5>(in, samples, out, be, state); break;
            default: break;
        }
    }
    *outBytes = written;
    return 1;
}

// Leaves outShift as it is, so a shift set earlier survives a restart.
void CG726Decoder::Init(int rate, int order) noexcept {
    ResetState(state);
    bitRate = rate;
    bigEndian = order;
}

int CG726Decoder::Decode(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept {
    // Checked first, so that below bitRate / 8 is 2 to 5 and the division by it cannot be by zero.
    if (g726::FindRate(bitRate) == nullptr) {
        if (outBytes != nullptr) *outBytes = 0;
        return 0;
    }
    if (outBytes == nullptr) return 0;
    // Every started group of `bits` bytes yields 8 samples; refuse a payload
    // whose PCM byte count would not fit *outBytes.
    const int64_t bits = bitRate / 8;
    // Computed in 64 bits so the test itself cannot overflow. At 40 kbit/s, 11 bytes give (11 + 4)
    // / 5 = 3 groups, or 48 PCM bytes. At 16 and 32 kbit/s it is an upper bound: 3 bytes at 16
    // count as 32, while 24 are written.
    if (inBytes > 0 && (int64_t{inBytes} + bits - 1) / bits * 8 * 2 > INT_MAX) return 0;
    int samples = 0;
    if (inBytes > 0 && in != nullptr && out != nullptr) {
        const bool be = bigEndian != 0;
        // Keeps the count in 0 .. 31, the range C++ defines for shifting a 32-bit value; 33 acts
        // as 1.
        const int shift = outShift & 31;
        switch (bitRate) {
            case 16: samples = g726::DecodeStream<2, 4, 1>(in, inBytes, out, be, shift, state); break;
            case 24: samples = g726::DecodeStream<3, 8, 3>(in, inBytes, out, be, shift, state); break;
            case 32: samples = g726::DecodeStream<4, 2, 1>(in, inBytes, out, be, shift, state); break;
            case 40: samples = g726::DecodeStream<5, 8, 5>(in, inBytes, out, be, shift, state); break;
            default: break;
        }
    }
    *outBytes = 2 * samples;
    return 1;
}

}  // namespace vela
