// The two factory tables. Adding a codec is one row here plus its files.
#include "factory/factory.h"

#include <iterator>
#include <new>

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
#include "waveform/g711.h"
#include "waveform/g726_coders.h"
#include "waveform/ima_adpcm.h"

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

constexpr EncoderFactoryRow kEncoderRows[] = {
    {AUDIO_CODEC_G711, &MakeEncoder<CAudioEncoderG711>},
    {AUDIO_CODEC_G726, &MakeEncoder<CAudioEncoderG726>},
    {AUDIO_CODEC_G729, &MakeEncoder<CAudioEncoderG729>},
    {AUDIO_CODEC_PCM, &MakeEncoder<CAudioEncoderPCM>},
    {AUDIO_CODEC_IMA_ADPCM, &MakeEncoder<CAudioEncoderIMA_ADPCM, 0>},
    {AUDIO_CODEC_G7221, &MakeEncoder<CAudioEncoderG7221>},
    {AUDIO_CODEC_GSM0610, &MakeEncoder<CAudioEncoderGSM0610>},
};

constexpr DecoderFactoryRow kDecoderRows[] = {
    {AUDIO_CODEC_AAC, &MakeDecoder<CAudioDecoderAAC>},
    {AUDIO_CODEC_ACM, &MakeDecoder<CAudioDecoderACM>},
    {AUDIO_CODEC_ADPCM_MS, &MakeDecoder<CAudioDecoderADPCM_MS>},
    {AUDIO_CODEC_ADPCM_MS_ETROVISION, &MakeDecoder<CAudioDecoderADPCM_MS_EtroVision>},
    {AUDIO_CODEC_G711, &MakeDecoder<CAudioDecoderG711>},
    {AUDIO_CODEC_G726, &MakeDecoder<CAudioDecoderG726>},
    {AUDIO_CODEC_G729, &MakeDecoder<CAudioDecoderG729>},
    {AUDIO_CODEC_AMR, &MakeDecoder<CAudioDecoderAMR>},
    {AUDIO_CODEC_PCM, &MakeDecoder<CAudioDecoderPCM>},
    {AUDIO_CODEC_IMA_ADPCM, &MakeDecoder<CAudioDecoderIMA_ADPCM, 0>},
    {AUDIO_CODEC_IMA_ADPCM_NOHEADER, &MakeDecoder<CAudioDecoderIMA_ADPCM, 1>},
    {AUDIO_CODEC_G7221, &MakeDecoder<CAudioDecoderG7221>},
    {AUDIO_CODEC_G72X2_ICANTEK, &MakeDecoder<CAudioDecoderG72x2_ICanTek>},
    {AUDIO_CODEC_GSM0610, &MakeDecoder<CAudioDecoderGSM0610>},
};

}  // namespace

EncoderFactoryTable EncoderFactory() noexcept { return {kEncoderRows, std::size(kEncoderRows)}; }
DecoderFactoryTable DecoderFactory() noexcept { return {kDecoderRows, std::size(kDecoderRows)}; }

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
