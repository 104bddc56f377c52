// ICanTek G72x2 decoding: the G.726 32 kbit/s decoder (ITU-T G.726 blocks
// FMULT, ACCUM, RECONST, and the adaptation of section 4.2) with its state
// and working values in 16 bits. Every value stored in a 16-bit quantity
// keeps its low 16 bits as a two's-complement value; the wraps are part of
// the format (an overloaded sample shows wrapped, not clipped).
#include "adpcm/icantek_g72x2.h"

#include <climits>
#include <cstdint>

#include "base/cpu_features.h"
#include "base/fixed_point.h"
#include "coders/coders.h"
#include "waveform/g726_engine.h"

namespace vela {

namespace {

constexpr const g726::RateTables& kTables = g726::kRate32;

// Steps U1 to U13 on 16-bit values (yl alone is 32-bit). wi and fi stay at
// the width of their tables (W times 32 reaches 35904).
inline void UpdateState(int16_t y, int32_t wi, int32_t fi, int16_t dq, int16_t sr, int16_t dqsez,
                        G721State& s) noexcept {
    const int16_t pk0 = dqsez < 0 ? 1 : 0;
    const int16_t mag = Wrap16(dq & 0x7FFF);

    // The transition test reads yl and td from before this sample.
    const int16_t dqthr = Wrap16(g726::TransitionThreshold(s.yl));
    const int16_t tr = (s.td == 1 && mag > dqthr) ? 1 : 0;

    int32_t yu = y + ((wi - y) >> 5);
    yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
    s.yu = static_cast<int16_t>(yu);
    s.yl = s.yl + yu + ((-s.yl) >> 6);

    int16_t a2p = 0;
    if (tr == 1) {
        s.a[0] = 0;
        s.a[1] = 0;
        for (int16_t& bi : s.b) bi = 0;
    } else {
        const int16_t pks1 = pk0 ^ s.pk[0];
        a2p = Wrap16(s.a[1] - (s.a[1] >> 7));
        if (dqsez != 0) {
            // Written as selections rather than branches: the signs they
            // test change from sample to sample.
            const int16_t fa1 = Wrap16(pks1 != 0 ? s.a[0] : -s.a[0]);
            const int32_t rise = fa1 < -8191 ? -256 : (fa1 > 8191 ? 255 : (fa1 >> 5));
            a2p = Wrap16(a2p + rise);
            const bool differ = (pk0 ^ s.pk[1]) != 0;
            const int16_t low = differ ? -12160 : -12416;
            const int16_t high = differ ? 12416 : 12160;
            const int16_t nudged = Wrap16(a2p + (differ ? -128 : 128));
            a2p = a2p <= low ? int16_t{-12288} : (a2p >= high ? int16_t{12288} : nudged);
        }
        s.a[1] = a2p;

        int16_t a1 = Wrap16(s.a[0] - (s.a[0] >> 8));
        if (dqsez != 0) a1 = Wrap16(a1 + (pks1 == 0 ? 192 : -192));
        const int16_t lim = Wrap16(15360 - a2p);
        a1 = a1 < -lim ? Wrap16(-lim) : (a1 > lim ? lim : a1);
        s.a[0] = a1;

        for (int i = 0; i < 6; ++i) {
            int16_t bi = Wrap16(s.b[i] - (s.b[i] >> kTables.leakShift));
            // A coefficient driven past 32767 turns negative here.
            if (mag != 0) bi = Wrap16(bi + ((dq ^ s.dq[i]) >= 0 ? 128 : -128));
            s.b[i] = bi;
        }
    }

    for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
    s.dq[0] = Wrap16(g726::FloatingForm(dq < 0, mag));

    // 0 gives 32 (positive zero); -32768 has no magnitude in 15 bits and
    // is stored as the negative zero.
    s.sr[1] = s.sr[0];
    const int16_t srFloat = Wrap16(g726::FloatingForm(sr < 0, sr < 0 ? -int32_t{sr} : sr));
    s.sr[0] = sr == -32768 ? int16_t{-992} : srFloat;

    s.pk[1] = s.pk[0];
    s.pk[0] = pk0;

    s.td = static_cast<int8_t>(tr == 1 ? 0 : (a2p < -11776 ? 1 : 0));

    s.dms = Wrap16(s.dms + ((fi - s.dms) >> 5));
    s.dml = Wrap16(s.dml + ((fi * 4 - s.dml) >> 7));

    if (tr == 1) {
        s.ap = 256;
    } else {
        const int32_t spread = s.dms * 4 - s.dml;
        const bool fast = y < 1536 || s.td == 1 || (spread < 0 ? -spread : spread) >= (s.dml >> 3);
        s.ap = Wrap16(s.ap + (fast ? ((512 - s.ap) >> 4) : ((-s.ap) >> 4)));
    }
}

// Steps E1 to E3: the two partial estimates, each reduced to 16 bits.
struct Estimate {
    int16_t sez;
    int16_t se;
};

// The estimate one FMULT at a time: the per-sample function, and the
// reference the block decoder's lanes are tested against.
struct ScalarPredictor {
    static Estimate Run(const G721State& s) noexcept {
        int32_t sum = 0;
        for (int i = 0; i < 6; ++i) sum += g726::FloatMultiply(s.b[i] >> 2, s.dq[i]);
        const int16_t sezi = Wrap16(sum);
        const int16_t sez = static_cast<int16_t>(sezi >> 1);
        const int16_t se = static_cast<int16_t>(
            Wrap16(sezi + g726::FloatMultiply(s.a[1] >> 2, s.sr[1]) + g726::FloatMultiply(s.a[0] >> 2, s.sr[0])) >>
            1);
        return {sez, se};
    }
};

// Four 32-bit lanes, in the compiler's generic vectors (SSE2, NEON...).
typedef int32_t Lanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(16)));

// FMULT lane by lane: the result of g726::FloatMultiply for every an of 14
// bits and srn of 16 (the widths here). The bit length and the
// data-dependent shifts are read off float exponents, all exact (mag below
// 2^13, wmant * 2^wexp below 2^24), so no lane needs a variable shift.
inline Lanes FloatMultiplyLanes(Lanes an, Lanes srn) noexcept {
    const Lanes positive = an > 0;  // all ones where an > 0
    const Lanes mag = (an & positive) | ((-an) & 0x1FFF & ~positive);
    const auto bits = reinterpret_cast<Lanes>(__builtin_convertvector(mag, FloatLanes));
    // Biased exponent 127 + len - 1 (0 for 0); the five bits after the
    // leading one with it make the six-bit mantissa (32 for 0).
    const Lanes biased = bits >> 23;
    const Lanes len = (biased - 126) & (biased > 126);
    const Lanes mant = 32 | ((bits >> 18) & 31);
    const Lanes wexp = len + ((srn >> 6) & 15) - 19;  // -19 .. 11
    const Lanes wmant = (mant * (srn & 63) + 48) >> 4;
    const auto scale = reinterpret_cast<FloatLanes>((wexp + 127) << 23);  // 2^wexp
    const Lanes r = __builtin_convertvector(__builtin_convertvector(wmant, FloatLanes) * scale, Lanes) & 0x7FFF;
    const Lanes sign = (an ^ srn) >> 31;
    return (r ^ sign) - sign;
}

// The estimate in two vectors of four lanes, the eight FMULTs side by side
// (a1 a2 b1 .. b6 against sr1 sr2 dq1 .. dq6); the sums wrap to 16 bits as
// in the scalar form.
struct LanePredictor {
    static Estimate Run(const G721State& s) noexcept {
        const Lanes an0 = {s.a[0] >> 2, s.a[1] >> 2, s.b[0] >> 2, s.b[1] >> 2};
        const Lanes an1 = {s.b[2] >> 2, s.b[3] >> 2, s.b[4] >> 2, s.b[5] >> 2};
        const Lanes srn0 = {s.sr[0], s.sr[1], s.dq[0], s.dq[1]};
        const Lanes srn1 = {s.dq[2], s.dq[3], s.dq[4], s.dq[5]};
        const Lanes r0 = FloatMultiplyLanes(an0, srn0);
        const Lanes r1 = FloatMultiplyLanes(an1, srn1);
        const int16_t sezi = Wrap16(r0[2] + r0[3] + r1[0] + r1[1] + r1[2] + r1[3]);
        return {static_cast<int16_t>(sezi >> 1), static_cast<int16_t>(Wrap16(sezi + r0[0] + r0[1]) >> 1)};
    }
};

template <class Predictor>
inline int32_t DecodeSample(int32_t code, G721State& s) noexcept {
    const int32_t c = code & 15;

    // E1 to E4, each result reduced to 16 bits.
    const Estimate e = Predictor::Run(s);
    const int16_t sez = e.sez;
    const int16_t se = e.se;
    const int16_t y = Wrap16(g726::ScaleFactor(s.yl, s.yu, s.ap));

    // D1 to D5.
    const int16_t dq = Wrap16(g726::ReconstructDifference(c & kTables.signBit, kTables.dqln[c], y));
    const int16_t sr = Wrap16(dq >= 0 ? se + dq : se - (dq & kTables.magnitudeMask));
    const int16_t dqsez = Wrap16(sr + sez - se);
    UpdateState(y, int32_t{kTables.w[c]} * (1 << kTables.wShift), kTables.f[c], dq, sr, dqsez, s);
    return int32_t{sr} * 4;
}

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
template <class Predictor>
inline int DecodeGroups(const uint8_t* in, int inBytes, uint8_t* dst, G721State& state) noexcept {
    CodeReader reader(in, inBytes);
    int written = 0;
    int32_t code;
    while (reader.ReadCode(code)) {
        // Little-endian on every host: low byte first.
        const uint16_t sample = static_cast<uint16_t>(DecodeSample<Predictor>(code, state));
        dst[written] = static_cast<uint8_t>(sample & 0xFF);
        dst[written + 1] = static_cast<uint8_t>(sample >> 8);
        written += 2;
    }
    return written;
}

#if VELA_AVX2_BUILDS
// The same loop built for AVX2 (everything inlined into it): the lanes get
// the wider instruction set's multiply and conversions.
__attribute__((target("avx2"), flatten)) int DecodeGroupsAvx2(const uint8_t* in, int inBytes, uint8_t* dst,
                                                             G721State& state) noexcept {
    return DecodeGroups<LanePredictor>(in, inBytes, dst, state);
}
#endif

}  // namespace

void ResetG721State(G721State& state) noexcept {
    state = {};
    state.yl = 34816;
    state.yu = 544;
    for (int16_t& v : state.dq) v = 32;
    state.sr[0] = 32;
    state.sr[1] = 32;
}

int32_t DecodeG721Sample(int32_t code, G721State& state) noexcept {
    return DecodeSample<ScalarPredictor>(code, state);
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
                                  : DecodeGroups<LanePredictor>(src, inBytes, dst, state);
#else
    const int written = DecodeGroups<LanePredictor>(src, inBytes, dst, state);
#endif
    *outBytes = written;
    return written > 0 ? 1 : 0;
}

}  // namespace vela
