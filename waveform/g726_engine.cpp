// ITU-T G.726 ADPCM: the adaptive predictor (blocks FMULT, ACCUM), the
// quantizer and inverse quantizer (QUAN, RECONST), the scale-factor and
// speed-control adaptation (blocks of section 4.2 of the Recommendation)
// and the packing of the codes into bytes.
//
// Every quantity is a 32-bit integer and intermediate values are not
// wrapped to 16 bits; only the stored quantized differences are 16-bit.
#include "waveform/g726_engine.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/cpu_features.h"
#include "base/fixed_point.h"

#if VELA_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace vela {

namespace g726 {

// ITU-T G.726 Tables 1 (40 kbit/s), 2 (32), 3 (24) and 4 (16): decision
// levels, log levels of the reconstruction, W and F, in the fixed-point
// scale of the Recommendation's reference arithmetic.
constexpr RateTables kRate16 = {
    16, 2, 2, 1,
    {261},
    {116, 365, 365, 116},
    {-704, 14048, 14048, -704},
    {0, 3584, 3584, 0},
    0, 0x3FFF, 8,
};

constexpr RateTables kRate24 = {
    24, 3, 4, 3,
    {8, 218, 331},
    {-2048, 135, 273, 373, 373, 273, 135, -2048},
    {-128, 960, 4384, 18624, 18624, 4384, 960, -128},
    {0, 512, 1024, 3584, 3584, 1024, 512, 0},
    0, 0x3FFF, 8,
};

constexpr RateTables kRate32 = {
    32, 4, 8, 7,
    {-124, 80, 178, 246, 300, 349, 400},
    {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048},
    {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12},
    {0, 0, 0, 512, 512, 512, 1536, 3584, 3584, 1536, 512, 512, 512, 0, 0, 0},
    5, 0x3FFF, 8,
};

constexpr RateTables kRate40 = {
    40, 5, 16, 15,
    {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553},
    {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
     566, 539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28, -66, -2048},
    {448, 448, 768, 1248, 1280, 1312, 1856, 3200, 4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272,
     22272, 16928, 14080, 11456, 8960, 7008, 5728, 4512, 3200, 1856, 1312, 1280, 1248, 768, 448, 448},
    {0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 1024, 1536, 2048, 2560, 3072, 3072,
     3072, 3072, 2560, 2048, 1536, 1024, 512, 512, 512, 512, 512, 0, 0, 0, 0, 0},
    0, 0x7FFF, 9,
};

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

template <int Bits>
constexpr const RateTables& TablesFor() noexcept {
    static_assert(Bits >= 2 && Bits <= 5, "G.726 codes are 2 to 5 bits wide");
    if constexpr (Bits == 2) return kRate16;
    if constexpr (Bits == 3) return kRate24;
    if constexpr (Bits == 4) return kRate32;
    if constexpr (Bits == 5) return kRate40;
}

// The signal estimate of steps E1 to E4, formed before each sample.
struct Estimate {
    int32_t sez;  // partial estimate from the zero predictor
    int32_t se;   // full signal estimate
    int32_t y;    // quantizer scale factor
};

// The estimate one FMULT at a time.
struct ScalarPredictor {
    static Estimate Run(const G726State& s) noexcept {
        int32_t sezi = 0;
        for (int i = 0; i < 6; ++i) sezi += FloatMultiply(s.b[i] >> 2, s.dq[i]);
        const int32_t pole = FloatMultiply(s.a[1] >> 2, s.sr[1]) + FloatMultiply(s.a[0] >> 2, s.sr[0]);
        return {sezi >> 1, (sezi + pole) >> 1, ScaleFactor(s.yl, s.yu, s.ap)};
    }
};

#if VELA_AVX2_BUILDS
// The eight FMULTs of one estimate side by side, in the lanes
// a1 a2 b1 .. b6 (the order of the state's fields) against sr1 sr2 dq1 .. dq6.
// Lane for lane the same operations as FloatMultiply; the bit length comes
// from the exponent of the exact float conversion of the magnitude.
struct Avx2Predictor {
    __attribute__((target("avx2"))) static Estimate Run(const G726State& s) noexcept {
        static_assert(offsetof(G726State, b) == offsetof(G726State, a) + 2 * sizeof(int32_t),
                      "a and b are loaded as one vector");
        static_assert(offsetof(G726State, dq) + 16 <= sizeof(G726State), "dq is loaded 16 bytes wide");
        const __m256i zero = _mm256_setzero_si256();
        const __m256i an = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.a)), 2);
        const __m256i dq = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.dq)));
        const __m256i sr = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.sr)));
        const __m256i srn =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(dq, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)), sr, 0x03);

        const __m256i positive = _mm256_cmpgt_epi32(an, zero);
        const __m256i negMag = _mm256_and_si256(_mm256_sub_epi32(zero, an), _mm256_set1_epi32(0x1FFF));
        const __m256i mag = _mm256_blendv_epi8(negMag, an, positive);
        const __m256i floatBits = _mm256_castps_si256(_mm256_cvtepi32_ps(mag));
        __m256i len = _mm256_sub_epi32(_mm256_srli_epi32(floatBits, 23), _mm256_set1_epi32(126));
        len = _mm256_min_epi32(_mm256_max_epi32(len, zero), _mm256_set1_epi32(15));
        __m256i mant = _mm256_srlv_epi32(_mm256_slli_epi32(mag, 6), len);
        mant = _mm256_blendv_epi8(mant, _mm256_set1_epi32(32), _mm256_cmpeq_epi32(mag, zero));
        const __m256i srExp = _mm256_and_si256(_mm256_srai_epi32(srn, 6), _mm256_set1_epi32(15));
        const __m256i wexp = _mm256_add_epi32(_mm256_add_epi32(len, srExp), _mm256_set1_epi32(-6 - 13));
        const __m256i wmant = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(mant, _mm256_and_si256(srn, _mm256_set1_epi32(63))),
                             _mm256_set1_epi32(48)),
            4);
        const __m256i up = _mm256_and_si256(_mm256_sllv_epi32(wmant, _mm256_max_epi32(wexp, zero)),
                                            _mm256_set1_epi32(0x7FFF));
        const __m256i down = _mm256_srlv_epi32(wmant, _mm256_max_epi32(_mm256_sub_epi32(zero, wexp), zero));
        __m256i r = _mm256_blendv_epi8(up, down, _mm256_cmpgt_epi32(zero, wexp));
        const __m256i sign = _mm256_srai_epi32(_mm256_xor_si256(an, srn), 31);
        r = _mm256_sub_epi32(_mm256_xor_si256(r, sign), sign);

        const __m128i lo = _mm256_castsi256_si128(r);
        const int32_t pole = _mm_cvtsi128_si32(lo) + _mm_extract_epi32(lo, 1);
        __m128i z = _mm_add_epi32(_mm256_extracti128_si256(r, 1), _mm_blend_epi32(lo, _mm_setzero_si128(), 0x03));
        z = _mm_add_epi32(z, _mm_shuffle_epi32(z, 0x4E));
        z = _mm_add_epi32(z, _mm_shuffle_epi32(z, 0xB1));
        const int32_t sezi = _mm_cvtsi128_si32(z);
        return {sezi >> 1, (sezi + pole) >> 1, ScaleFactor(s.yl, s.yu, s.ap)};
    }
};
#endif

// Steps U1 to U13.
template <int Bits>
inline void UpdateState(int32_t y, int32_t wi, int32_t fi, int32_t dq, int32_t sr, int32_t dqsez,
                        G726State& s) noexcept {
    constexpr int kLeak = TablesFor<Bits>().leakShift;
    const int32_t pk0 = dqsez < 0 ? 1 : 0;
    const int32_t mag = dq & 0x7FFF;

    // The transition test reads yl and td from before this sample.
    const int32_t tr = (s.td == 1 && mag > TransitionThreshold(s.yl)) ? 1 : 0;

    int32_t yu = y + ((wi - y) >> 5);
    yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
    s.yu = yu;
    s.yl = s.yl + yu + ((-s.yl) >> 6);

    int32_t a2p = 0;
    if (tr == 1) {
        s.a[0] = 0;
        s.a[1] = 0;
        for (int32_t& bi : s.b) bi = 0;
    } else {
        const int32_t pks1 = pk0 ^ s.pk[0];
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            // The signs steer every choice here, so each is a select of
            // values rather than a branch.
            const int32_t fa1 = pks1 != 0 ? s.a[0] : -s.a[0];
            // fa1 below -8191 adds -256 and above 8191 adds 255: exactly
            // fa1 >> 5 held to -256 .. 255.
            const int32_t pull = fa1 >> 5;
            a2p += pull < -256 ? -256 : (pull > 255 ? 255 : pull);
            const bool flip = (pk0 ^ s.pk[1]) != 0;
            const int32_t low = flip ? -12160 : -12416;
            const int32_t high = flip ? 12416 : 12160;
            const int32_t nudge = flip ? -128 : 128;
            a2p = a2p <= low ? -12288 : (a2p >= high ? 12288 : a2p + nudge);
        }
        s.a[1] = a2p;

        int32_t a1 = s.a[0] - (s.a[0] >> 8);
        if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
        const int32_t lim = 15360 - a2p;
        a1 = a1 < -lim ? -lim : (a1 > lim ? lim : a1);
        s.a[0] = a1;

        for (int i = 0; i < 6; ++i) {
            int32_t bi = s.b[i] - (s.b[i] >> kLeak);
            if (mag != 0) bi += (dq ^ int32_t{s.dq[i]}) >= 0 ? 128 : -128;
            s.b[i] = bi;
        }
    }

    for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
    s.dq[0] = static_cast<int16_t>(FloatingForm(dq < 0, mag));

    s.sr[1] = s.sr[0];
    // 0 is the positive zero (32); at or below -32768 the negative zero.
    const int32_t srMag = sr < 0 ? -sr : sr;
    s.sr[0] = sr <= -32768 ? -992 : FloatingForm(sr < 0, srMag);

    s.pk[1] = s.pk[0];
    s.pk[0] = pk0;

    s.td = tr == 1 ? 0 : (a2p < -11776 ? 1 : 0);

    s.dms += (fi - s.dms) >> 5;
    s.dml += (fi * 4 - s.dml) >> 7;

    if (tr == 1) {
        s.ap = 256;
    } else {
        const int32_t spread = s.dms * 4 - s.dml;
        const bool fast = (y < 1536) | (s.td == 1) | ((spread < 0 ? -spread : spread) >= (s.dml >> 3));
        s.ap += fast ? ((512 - s.ap) >> 4) : ((-s.ap) >> 4);
    }
}

// Steps D1 to D5 for code c; returns the reconstructed signal sr.
template <int Bits>
inline int32_t Reconstruct(int32_t c, const Estimate& e, G726State& s) noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    const int32_t dq = ReconstructDifference(c & t.signBit, t.dqln[c], e.y);
    // A negative dq subtracts its magnitude (low bits), a positive one adds
    // itself; the sign is the signal's, so it is applied as a mask.
    const int32_t neg = dq >> 31;
    const int32_t sr = e.se + ((dq & ~neg) | (-(dq & t.magnitudeMask) & neg));
    const int32_t dqsez = sr + e.sez - e.se;
    UpdateState<Bits>(e.y, int32_t{t.w[c]} * (1 << t.wShift), t.f[c], dq, sr, dqsez, s);
    return sr;
}

// QuantizeDifference with the level count known, so the count of levels
// at or below dln unrolls into compares without branches.
template <int32_t Levels>
inline int32_t Quantize(int32_t d, int32_t y, const int16_t* decision) noexcept {
    const int32_t neg = d >> 31;
    const int32_t m = (d ^ neg) - neg;
    const int32_t exp = BitLength(m >> 1);
    const int32_t mant = ((m << 7) >> exp) & 0x7F;
    const int32_t dln = (exp << 7) + mant - (y >> 2);
    int32_t i = 0;
    for (int32_t k = 0; k < Levels; ++k) i += static_cast<int32_t>(decision[k] <= dln);
    // d < 0: 2 * Levels + 1 - i; d >= 0: i, or 2 * Levels + 1 when i is 0.
    const int32_t top = 2 * Levels + 1;
    const int32_t positive = i == 0 ? top : i;
    const int32_t negative = top - i;
    return positive ^ ((positive ^ negative) & neg);
}

template <int Bits, class Predictor = ScalarPredictor>
inline int32_t Encode1(int16_t sample, G726State& s) noexcept {
    constexpr const RateTables& t = TablesFor<Bits>();
    const Estimate e = Predictor::Run(s);
    const int32_t d = (int32_t{sample} >> 2) - e.se;
    int32_t c = Quantize<t.levelCount>(d, e.y, t.decision);
    // At 16 kbit/s the quantizer's "zero" interval is split by the sign of d.
    if (Bits == 2 && c == 3 && (d & 0x8000) == 0) c = 0;
    Reconstruct<Bits>(c, e, s);
    return c;
}

template <int Bits, class Predictor = ScalarPredictor>
inline int32_t Decode1(int32_t code, G726State& s) noexcept {
    const int32_t c = code & ((1 << Bits) - 1);
    const Estimate e = Predictor::Run(s);
    const int32_t sr = Reconstruct<Bits>(c, e, s);
    const int32_t linear = sr * 4;
    if (Bits == 4) return Saturate16(linear);
    return linear;
}

// Packs or unpacks one group of Codes codes of Bits bits in GroupBytes bytes.
template <int Bits, int Codes>
inline uint64_t PackGroup(const int32_t* codes, bool bigEndian) noexcept {
    constexpr int kGroupBits = Bits * Codes;
    uint64_t v = 0;
    for (int k = 0; k < Codes; ++k) {
        const int pos = bigEndian ? kGroupBits - (k + 1) * Bits : k * Bits;
        v |= static_cast<uint64_t>(codes[k]) << pos;
    }
    return v;
}

template <int GroupBytes>
inline void StoreGroup(uint64_t v, bool bigEndian, uint8_t* out) noexcept {
    for (int i = 0; i < GroupBytes; ++i) {
        const int shift = bigEndian ? 8 * (GroupBytes - 1 - i) : 8 * i;
        out[i] = static_cast<uint8_t>(v >> shift);
    }
}

template <int GroupBytes>
inline uint64_t LoadGroup(const uint8_t* in, bool bigEndian) noexcept {
    uint64_t v = 0;
    for (int i = 0; i < GroupBytes; ++i) {
        const int shift = bigEndian ? 8 * (GroupBytes - 1 - i) : 8 * i;
        v |= static_cast<uint64_t>(in[i]) << shift;
    }
    return v;
}

template <int Bits, int Codes, int GroupBytes, class Predictor>
inline int EncodeGroups(const int16_t* in, int samples, uint8_t* out, bool bigEndian, G726State& s) noexcept {
    int32_t codes[Codes];
    int written = 0;
    int i = 0;
    for (; i + Codes <= samples; i += Codes) {
        for (int k = 0; k < Codes; ++k) codes[k] = Encode1<Bits, Predictor>(in[i + k], s);
        StoreGroup<GroupBytes>(PackGroup<Bits, Codes>(codes, bigEndian), bigEndian, out + written);
        written += GroupBytes;
    }
    if (i < samples) {
        // The group is completed with silence so that a decoder reading the
        // whole group stays in step with this state.
        for (int k = 0; k < Codes; ++k) codes[k] = Encode1<Bits, Predictor>(i + k < samples ? in[i + k] : int16_t{0}, s);
        StoreGroup<GroupBytes>(PackGroup<Bits, Codes>(codes, bigEndian), bigEndian, out + written);
        written += GroupBytes;
    }
    return written;
}

template <int Bits, int Codes, int GroupBytes, class Predictor>
inline int DecodeGroups(const uint8_t* in, int inBytes, int16_t* out, bool bigEndian, int shift,
                 G726State& s) noexcept {
    constexpr int kGroupBits = Bits * Codes;
    constexpr uint64_t kMask = (uint64_t{1} << Bits) - 1;
    int samples = 0;
    for (int pos = 0; pos < inBytes; pos += GroupBytes) {
        uint64_t v;
        if (pos + GroupBytes <= inBytes) {
            v = LoadGroup<GroupBytes>(in + pos, bigEndian);
        } else {
            uint8_t padded[GroupBytes] = {};
            for (int i = 0; pos + i < inBytes; ++i) padded[i] = in[pos + i];
            v = LoadGroup<GroupBytes>(padded, bigEndian);
        }
        for (int k = 0; k < Codes; ++k) {
            const int at = bigEndian ? kGroupBits - (k + 1) * Bits : k * Bits;
            const int32_t code = static_cast<int32_t>((v >> at) & kMask);
            out[samples++] = Wrap16(Decode1<Bits, Predictor>(code, s) >> shift);
        }
    }
    return samples;
}

#if VELA_AVX2_BUILDS
template <int Bits, int Codes, int GroupBytes>
__attribute__((target("avx2"), flatten)) int EncodeStreamAvx2(const int16_t* in, int samples, uint8_t* out,
                                                             bool bigEndian, G726State& s) noexcept {
    return EncodeGroups<Bits, Codes, GroupBytes, Avx2Predictor>(in, samples, out, bigEndian, s);
}

template <int Bits, int Codes, int GroupBytes>
__attribute__((target("avx2"), flatten)) int DecodeStreamAvx2(const uint8_t* in, int inBytes, int16_t* out,
                                                             bool bigEndian, int shift, G726State& s) noexcept {
    return DecodeGroups<Bits, Codes, GroupBytes, Avx2Predictor>(in, inBytes, out, bigEndian, shift, s);
}
#endif

// The group loops, compiled once for any x86-64 and once with AVX2 for the
// estimate; the results are the same bit for bit.
template <int Bits, int Codes, int GroupBytes>
int EncodeStream(const int16_t* in, int samples, uint8_t* out, bool bigEndian, G726State& s) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) return EncodeStreamAvx2<Bits, Codes, GroupBytes>(in, samples, out, bigEndian, s);
#endif
    return EncodeGroups<Bits, Codes, GroupBytes, ScalarPredictor>(in, samples, out, bigEndian, s);
}

template <int Bits, int Codes, int GroupBytes>
int DecodeStream(const uint8_t* in, int inBytes, int16_t* out, bool bigEndian, int shift, G726State& s) noexcept {
#if VELA_AVX2_BUILDS
    if (CpuHasAvx2()) return DecodeStreamAvx2<Bits, Codes, GroupBytes>(in, inBytes, out, bigEndian, shift, s);
#endif
    return DecodeGroups<Bits, Codes, GroupBytes, ScalarPredictor>(in, inBytes, out, bigEndian, shift, s);
}

}  // namespace

int32_t EncodeSample(int16_t sample, int32_t bits, G726State& state) noexcept {
    switch (bits) {
        case 2: return Encode1<2>(sample, state);
        case 3: return Encode1<3>(sample, state);
        case 4: return Encode1<4>(sample, state);
        case 5: return Encode1<5>(sample, state);
        default: return 0;
    }
}

int32_t DecodeSample(int32_t code, int32_t bits, G726State& state) noexcept {
    switch (bits) {
        case 2: return Decode1<2>(code, state);
        case 3: return Decode1<3>(code, state);
        case 4: return Decode1<4>(code, state);
        case 5: return Decode1<5>(code, state);
        default: return 0;
    }
}

}  // namespace g726

void ResetState(G726State& state) noexcept {
    state = {};
    state.yl = 34816;
    state.yu = 544;
    for (int16_t& v : state.dq) v = 32;
    state.sr[0] = 32;
    state.sr[1] = 32;
}

void CG726Encoder::Init(int rate, int order) noexcept {
    ResetState(state);
    bitRate = rate;
    bigEndian = order;
}

int CG726Encoder::Encode(const int16_t* in, int inBytes, uint8_t* out, int* outBytes) noexcept {
    if (outBytes == nullptr) return 1;
    const int samples = inBytes / 2;
    int written = 0;
    if (samples > 0 && in != nullptr && out != nullptr) {
        const bool be = bigEndian != 0;
        switch (bitRate) {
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

void CG726Decoder::Init(int rate, int order) noexcept {
    ResetState(state);
    bitRate = rate;
    bigEndian = order;
}

int CG726Decoder::Decode(const uint8_t* in, int inBytes, int16_t* out, int* outBytes) noexcept {
    if (g726::FindRate(bitRate) == nullptr) {
        if (outBytes != nullptr) *outBytes = 0;
        return 0;
    }
    if (outBytes == nullptr) return 0;
    // Every started group of `bits` bytes yields 8 samples; refuse a payload
    // whose PCM byte count would not fit *outBytes.
    const int64_t bits = bitRate / 8;
    if (inBytes > 0 && (int64_t{inBytes} + bits - 1) / bits * 8 * 2 > INT_MAX) return 0;
    int samples = 0;
    if (inBytes > 0 && in != nullptr && out != nullptr) {
        const bool be = bigEndian != 0;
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
