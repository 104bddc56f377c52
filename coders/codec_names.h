// The short names by which people and tools call the codecs ("g726",
// "ima-adpcm"...). Header-only data, so a host-side tool can share it
// without linking anything internal.
#ifndef VELA_CODERS_CODEC_NAMES_H
#define VELA_CODERS_CODEC_NAMES_H

#include <cstring>

#include "VelaAudioCodec.h"

namespace vela {

struct CodecName {
    AudioCodecEnum codec;
    const char* name;
};

inline constexpr CodecName kCodecNames[] = {
    {AUDIO_CODEC_AAC, "aac"},
    {AUDIO_CODEC_ACM, "acm"},
    {AUDIO_CODEC_ADPCM_MS, "ms-adpcm"},
    {AUDIO_CODEC_ADPCM_MS_ETROVISION, "etrovision"},
    {AUDIO_CODEC_G711, "g711"},
    {AUDIO_CODEC_G726, "g726"},
    {AUDIO_CODEC_G729, "g729"},
    {AUDIO_CODEC_AMR, "amr"},
    {AUDIO_CODEC_PCM, "pcm"},
    {AUDIO_CODEC_IMA_ADPCM, "ima-adpcm"},
    {AUDIO_CODEC_IMA_ADPCM_NOHEADER, "ima-adpcm-noheader"},
    {AUDIO_CODEC_G7221, "g7221"},
    {AUDIO_CODEC_G72X2_ICANTEK, "icantek"},
    {AUDIO_CODEC_GSM0610, "gsm"},
};

// The short name of a codec, or null.
inline const char* CodecShortName(AudioCodecEnum codec) noexcept {
    for (const auto& row : kCodecNames) {
        if (row.codec == codec) return row.name;
    }
    return nullptr;
}

// The codec with this short name, or 0.
inline AudioCodecEnum CodecFromShortName(const char* name) noexcept {
    if (name == nullptr) return static_cast<AudioCodecEnum>(0);
    for (const auto& row : kCodecNames) {
        if (std::strcmp(row.name, name) == 0) return row.codec;
    }
    return static_cast<AudioCodecEnum>(0);
}

}  // namespace vela

#endif  // VELA_CODERS_CODEC_NAMES_H
