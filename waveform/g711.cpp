// ITU-T G.711. The encoders find the segment from the bit length of the
// magnitude, read off the exponent of its exact float conversion: the
// exponent is the segment and the top four mantissa bits are the step
// within it, which lets the loops run branch-free and vectorised. The
// expansions are two 256-entry tables built from the laws' rules.
#include "waveform/g711.h"

#include <climits>
#include <cstring>

#include "base/cpu_features.h"
#include "base/fixed_point.h"
#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

// The float bits of a small non-negative integer (exact below 2^24).
inline int32_t FloatBits(int32_t v) noexcept {
    const float f = static_cast<float>(v);
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline uint8_t ULawCode(int32_t sample) noexcept {
    int32_t m = sample >> 2;
    const int32_t neg = m >> 31;  // all ones when negative
    m = (m ^ neg) - neg;
    // Clipping at 8158 rather than 8159 lands the top of the range on code
    // 0x7F of segment 7, which is what the overflow segment encodes to.
    m = (m < 8158 ? m : 8158) + 33;
    // m is 33 .. 8191: bit length 6 .. 13, float exponent 5 .. 12. Bits 19
    // and up of the float hold (exponent + 127) << 4 | the four bits after
    // the leading one, i.e. (segment + 132) << 4 | step.
    const int32_t code = (FloatBits(m) >> 19) - (132 << 4);
    return static_cast<uint8_t>(code ^ (0xFF ^ (neg & 0x80)));
}

inline uint8_t ALawCode(int32_t sample) noexcept {
    int32_t m = sample >> 3;
    const int32_t neg = m >> 31;
    m ^= neg;  // one's complement of a negative value, m is 0 .. 4095
    // Segment 0 has the same step as segment 1: lift m into segment 1 and
    // take the segment bit off again.
    const int32_t small = m < 32 ? 1 : 0;
    const int32_t lifted = m | (small << 5);
    const int32_t code = (FloatBits(lifted) >> 19) - (131 << 4) - (small << 4);
    return static_cast<uint8_t>(code ^ (0xD5 ^ (neg & 0x80)));
}

constexpr int16_t ULawValue(uint8_t code) noexcept {
    const int32_t u = static_cast<uint8_t>(~code);
    const int32_t t = static_cast<int16_t>((((u & 0x0F) << 3) + 132) << ((u >> 4) & 7));
    return static_cast<int16_t>((u & 0x80) != 0 ? 132 - t : t - 132);
}

constexpr int16_t ALawValue(uint8_t code) noexcept {
    const int32_t a = code ^ 0x55;
    int32_t t = (a & 0x0F) << 4;
    const int32_t seg = (a >> 4) & 7;
    if (seg == 0) {
        t += 8;
    } else if (seg == 1) {
        t += 0x108;
    } else {
        t = (t + 0x108) << (seg - 1);
    }
    return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

struct Expansion {
    int16_t v[256];
};

template <int16_t (*Law)(uint8_t)>
constexpr Expansion Expand() noexcept {
    Expansion e{};
    for (int c = 0; c < 256; ++c) e.v[c] = Law(static_cast<uint8_t>(c));
    return e;
}

constexpr Expansion kULawExpansion = Expand<ULawValue>();
constexpr Expansion kALawExpansion = Expand<ALawValue>();

}  // namespace

uint8_t LinearToULaw(int sample) noexcept { return ULawCode(sample); }
uint8_t LinearToALaw(int sample) noexcept { return ALawCode(sample); }
int16_t ULawToLinear(uint8_t code) noexcept { return ULawValue(code); }
int16_t ALawToLinear(uint8_t code) noexcept { return ALawValue(code); }

namespace {

// The encoding loops vectorise; where the CPU has AVX2 they run eight
// samples to a vector instead of four.
template <uint8_t (*Law)(int32_t)>
inline void EncodeLoop(const int16_t* __restrict in, int n, uint8_t* __restrict out) noexcept {
    for (int i = 0; i < n; ++i) out[i] = Law(in[i]);
}

#if VELA_AVX2_BUILDS
template <uint8_t (*Law)(int32_t)>
__attribute__((target("avx2"))) void EncodeLoopAvx2(const int16_t* __restrict in, int n,
                                                    uint8_t* __restrict out) noexcept {
    for (int i = 0; i < n; ++i) out[i] = Law(in[i]);
}
#endif

template <uint8_t (*Law)(int32_t)>
void EncodeAll(const int16_t* in, int n, uint8_t* out) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) {
        EncodeLoopAvx2<Law>(in, n, out);
        return;
    }
#endif
    EncodeLoop<Law>(in, n, out);
}

// The caller's buffers never overlap the table: saying so lets the
// compiler keep the lookups apart from the stores.
inline void ExpandAll(const uint8_t* __restrict in, int n, int16_t* __restrict out,
                      const int16_t* __restrict table) noexcept {
    for (int i = 0; i < n; ++i) out[i] = table[in[i]];
}

}  // namespace

int CG711Encoder::EncodeULaw(const int16_t* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes / 2 : 0;
    EncodeAll<ULawCode>(in, n, out);
    *outBytes = n;
    return 1;
}

int CG711Encoder::EncodeALaw(const int16_t* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes / 2 : 0;
    EncodeAll<ALawCode>(in, n, out);
    *outBytes = n;
    return 1;
}

CG711Decoder::CG711Decoder() noexcept { std::memcpy(uLawTable, kULawExpansion.v, sizeof uLawTable); }

int CG711Decoder::DecodeALaw(const uint8_t* in, int inBytes, int16_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes : 0;
    ExpandAll(in, n, out, kALawExpansion.v);
    *outBytes = 2 * n;
    return 1;
}

int CG711Decoder::DecodeULaw(const uint8_t* in, int inBytes, int16_t* out, int* outBytes) noexcept {
    const int n = inBytes > 0 ? inBytes : 0;
    ExpandAll(in, n, out, uLawTable);
    *outBytes = 2 * n;
    return 1;
}

namespace {

// Every value is kept; Encode and Decode refuse a "Type" other than 0 and 1.
constexpr CoderParam<CAudioEncoderG711> kG711EncoderParams[] = {{param::kType, &CAudioEncoderG711::Type}};
constexpr CoderParam<CAudioDecoderG711> kG711DecoderParams[] = {
    {param::kType, &CAudioDecoderG711::Type},
    {param::kOutputScale, &CAudioDecoderG711::OutputScale},
};

}  // namespace

int CAudioEncoderG711::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG711EncoderParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioEncoderG711::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG711EncoderParams, info);
}

int CAudioEncoderG711::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (Type != 0 && Type != 1) return 0;
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    const auto* pcm = static_cast<const int16_t*>(in);
    auto* codes = static_cast<uint8_t*>(out);
    return Type == 1 ? engine.EncodeULaw(pcm, inBytes, codes, outBytes)
                     : engine.EncodeALaw(pcm, inBytes, codes, outBytes);
}

int CAudioDecoderG711::Init(int ch, int bits, int rate) noexcept { return StoreFormat(ch, bits, rate); }

int CAudioDecoderG711::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (Type != 0 && Type != 1) return 0;
    // The PCM byte count must fit *outBytes: above 1 GiB of codes it would not.
    if (!BuffersUsable(in, inBytes, out, outBytes) || inBytes > INT_MAX / 2) return 0;
    const auto* codes = static_cast<const uint8_t*>(in);
    auto* pcm = static_cast<int16_t*>(out);
    const int result = Type == 0 ? engine.DecodeALaw(codes, inBytes, pcm, outBytes)
                                 : engine.DecodeULaw(codes, inBytes, pcm, outBytes);
    if (result != 0 && OutputScale != 1) {
        // Only the low 16 bits of the gain take part, and the product wraps.
        const int32_t gain = Wrap16(OutputScale);
        const int n = *outBytes / 2;
        for (int i = 0; i < n; ++i) pcm[i] = Wrap16(WrapMul32(pcm[i], gain));
    }
    return result;
}

int CAudioDecoderG711::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG711DecoderParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderG711::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG711DecoderParams, info);
}

}  // namespace vela
