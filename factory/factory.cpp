// SPDX-License-Identifier: Apache-2.0
// The two factory tables. Adding a codec is one row here plus its files.
#include "factory/factory.h"

#include <array>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "adapters/aac_decoder.h"
#include "adapters/amr_decoder.h"
#include "adapters/g7221_coders.h"
#include "adapters/g729a_coders.h"
#include "adapters/gsm0610_coders.h"
#include "adpcm/acm_decoder.h"
#include "adpcm/etrovision_adpcm.h"
#include "adpcm/icantek_g72x2.h"
#include "adpcm/ms_adpcm.h"
#include "coders/pcm_coders.h"
#include "waveform/g711_coders.h"
#include "waveform/g726_coders.h"
#include "waveform/ima_adpcm_coders.h"
#include "vela_build_config.h"

namespace vela {

namespace {

template <class Coder, auto... Args>
CAudioEncoderBase* MakeEncoder(AudioCodecEnum codec) noexcept {
    return new (std::nothrow) Coder(codec, Args...);
}

template <class Coder, auto... Args>
CAudioDecoderBase* MakeDecoder(AudioCodecEnum codec) noexcept {
    return new (std::nothrow) Coder(codec, Args...);
}

// The output bound a coder class states itself (factory.h), for an object
// of that class; 0 for any other.
template <class Coder, class Base>
int64_t OwnBound(const Base& coder, int64_t inBytes) noexcept {
    const auto* own = dynamic_cast<const Coder*>(&coder);
    return own == nullptr ? 0 : Coder::MaxOutputBytes(*own, inBytes);
}

template <class Coder, class Base, class = void>
constexpr int64_t (*kOwnBound)(const Base&, int64_t) noexcept = nullptr;
template <class Coder, class Base>
constexpr int64_t (*kOwnBound<Coder, Base,
                              std::void_t<decltype(Coder::MaxOutputBytes(std::declval<const Coder&>(), int64_t{}))>>)(
    const Base&, int64_t) noexcept = &OwnBound<Coder, Base>;

// A coder's builder, or none. Whether there is one is its own flag rather
// than a comparison of the address with null, which GCC cannot evaluate at
// compile time once the sanitizers keep null-pointer checks.
template <class Base>
struct Builder {
    Base* (*make)(AudioCodecEnum codec) noexcept;
    bool present;
    int64_t (*bound)(const Base& coder, int64_t inBytes) noexcept;
};
using EncoderBuilder = Builder<CAudioEncoderBase>;
using DecoderBuilder = Builder<CAudioDecoderBase>;

template <class Coder, auto... Args>
constexpr EncoderBuilder kEncoder{&MakeEncoder<Coder, Args...>, true, kOwnBound<Coder, CAudioEncoderBase>};
template <class Coder, auto... Args>
constexpr DecoderBuilder kDecoder{&MakeDecoder<Coder, Args...>, true, kOwnBound<Coder, CAudioDecoderBase>};
constexpr EncoderBuilder kNoEncoder{nullptr, false, nullptr};
constexpr DecoderBuilder kNoDecoder{nullptr, false, nullptr};

// The builder of a coder whose engine a build may leave out (VELA_WITH_AAC,
// VELA_WITH_G729 in vela_build_config.h): without it, no builder, and the
// coder's constructor is never referenced.
template <bool Built, class Coder, auto... Args>
constexpr EncoderBuilder kEncoderIf = kEncoder<Coder, Args...>;
template <class Coder, auto... Args>
constexpr EncoderBuilder kEncoderIf<false, Coder, Args...> = kNoEncoder;
template <bool Built, class Coder, auto... Args>
constexpr DecoderBuilder kDecoderIf = kDecoder<Coder, Args...>;
template <class Coder, auto... Args>
constexpr DecoderBuilder kDecoderIf<false, Coder, Args...> = kNoDecoder;

// One row per codec: its value, the short name that people, the tool and
// the fuzz targets call it by, and the builders of its encoder and decoder.
// factory/CMakeLists.txt and fuzz/CMakeLists.txt read these rows
// (cmake/VelaCodecRows.cmake): one row per line, in this shape, with a
// builder that depends on the build naming its option (kDecoderIf<VELA_WITH_...).
struct CodecRow {
    AudioCodecEnum codec;
    const char* name;
    EncoderBuilder encoder;
    DecoderBuilder decoder;
};

constexpr CodecRow kCodecRows[] = {
    {AUDIO_CODEC_AAC, "aac", kNoEncoder, kDecoderIf<VELA_WITH_AAC, CAudioDecoderAAC>},
    {AUDIO_CODEC_ACM, "acm", kNoEncoder, kDecoder<CAudioDecoderACM>},
    {AUDIO_CODEC_ADPCM_MS, "ms-adpcm", kNoEncoder, kDecoder<CAudioDecoderADPCM_MS>},
    {AUDIO_CODEC_ADPCM_MS_ETROVISION, "etrovision", kNoEncoder, kDecoder<CAudioDecoderADPCM_MS_EtroVision>},
    {AUDIO_CODEC_G711, "g711", kEncoder<CAudioEncoderG711>, kDecoder<CAudioDecoderG711>},
    {AUDIO_CODEC_G726, "g726", kEncoder<CAudioEncoderG726>, kDecoder<CAudioDecoderG726>},
    {AUDIO_CODEC_G729, "g729", kEncoderIf<VELA_WITH_G729, CAudioEncoderG729>, kDecoderIf<VELA_WITH_G729, CAudioDecoderG729>},
    {AUDIO_CODEC_AMR, "amr", kNoEncoder, kDecoder<CAudioDecoderAMR>},
    {AUDIO_CODEC_PCM, "pcm", kEncoder<CAudioEncoderPCM>, kDecoder<CAudioDecoderPCM>},
    {AUDIO_CODEC_IMA_ADPCM, "ima-adpcm", kEncoder<CAudioEncoderIMA_ADPCM>, kDecoder<CAudioDecoderIMA_ADPCM, 0>},
    {AUDIO_CODEC_IMA_ADPCM_NOHEADER, "ima-adpcm-noheader", kNoEncoder, kDecoder<CAudioDecoderIMA_ADPCM, 1>},
    {AUDIO_CODEC_G7221, "g7221", kEncoder<CAudioEncoderG7221>, kDecoder<CAudioDecoderG7221>},
    {AUDIO_CODEC_G72X2_ICANTEK, "icantek", kNoEncoder, kDecoder<CAudioDecoderG72x2_ICanTek>},
    {AUDIO_CODEC_GSM0610, "gsm", kEncoder<CAudioEncoderGSM0610>, kDecoder<CAudioDecoderGSM0610>},
};

// The encoder and decoder tables: the codec rows with a coder of that
// kind, in the same order.
template <class Base>
constexpr std::size_t CountRows(Builder<Base> CodecRow::*builder) noexcept {
    std::size_t n = 0;
    for (const auto& row : kCodecRows) n += (row.*builder).present ? 1 : 0;
    return n;
}

template <class Row, std::size_t N, class Base>
constexpr std::array<Row, N> SelectRows(Builder<Base> CodecRow::*builder) noexcept {
    std::array<Row, N> rows{};
    std::size_t i = 0;
    for (const auto& row : kCodecRows) {
        if ((row.*builder).present) rows[i++] = Row{row.codec, row.name, (row.*builder).make, (row.*builder).bound};
    }
    return rows;
}

constexpr auto kEncoderRows = SelectRows<EncoderFactoryRow, CountRows(&CodecRow::encoder)>(&CodecRow::encoder);
constexpr auto kDecoderRows = SelectRows<DecoderFactoryRow, CountRows(&CodecRow::decoder)>(&CodecRow::decoder);

}  // namespace

EncoderFactoryTable EncoderFactory() noexcept { return {kEncoderRows.data(), kEncoderRows.size()}; }
DecoderFactoryTable DecoderFactory() noexcept { return {kDecoderRows.data(), kDecoderRows.size()}; }

}  // namespace vela

CAudioEncoderBase* CreateAudioEncoder(AudioCodecEnum codec) {
    for (const auto& row : vela::kEncoderRows) {
        if (row.codec == codec) return row.make(codec);
    }
    return nullptr;
}

CAudioDecoderBase* CreateAudioDecoder(AudioCodecEnum codec) {
    for (const auto& row : vela::kDecoderRows) {
        if (row.codec == codec) return row.make(codec);
    }
    return nullptr;
}
