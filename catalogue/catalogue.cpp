#include "catalogue/catalogue.h"

#include <cstring>
#include <iterator>
#include <new>

namespace vela {

void ClearParameters(AudioCodecInfo& info) noexcept {
    delete[] info.params;
    info.params = nullptr;
    info.paramCount = 0;
}

namespace {

constexpr const char* kTalkCodecNames[] = {
    "TALK_AUDIO_PCM",          "TALK_AUDIO_G711_ALAW",       "TALK_AUDIO_G711_MULAW",
    "TALK_AUDIO_G726_16_B",    "TALK_AUDIO_G726_32_B",       "TALK_AUDIO_G726_24_L",
    "TALK_AUDIO_G726_32_L",    "TALK_AUDIO_G7221_16K",       "TALK_AUDIO_G729A",
    "TALK_AUDIO_GSM_0610",     "TALK_AUDIO_IMAADPCM_MS_2CH", "TALK_AUDIO_IMAADPCM_MS_1CH",
};
static_assert(std::size(kTalkCodecNames) == 12, "twelve talk codecs, values 1 to 12");

}  // namespace
}  // namespace vela

AudioCodecInfo::AudioCodecInfo()
    : codecType(0), bitsPerSample(16), sampleRate(8000), auxCode(101), channels(1), paramCount(0), params(nullptr) {}

AudioCodecInfo::~AudioCodecInfo() { vela::ClearParameters(*this); }

AudioCodecInfo& AudioCodecInfo::operator=(const AudioCodecInfo& other) {
    if (&other == this) return *this;
    vela::ClearParameters(*this);
    codecType = other.codecType;
    bitsPerSample = other.bitsPerSample;
    sampleRate = other.sampleRate;
    auxCode = other.auxCode;
    channels = other.channels;
    if (other.params == nullptr || other.paramCount <= 0) {
        // A record with no array has no parameters, whatever its count says.
        paramCount = other.params == nullptr ? 0 : other.paramCount;
        if (paramCount < 0) paramCount = 0;
        return *this;
    }
    auto* copy = new (std::nothrow) CodecParameter[static_cast<std::size_t>(other.paramCount)];
    if (copy == nullptr) return *this;  // scalar fields copied, no parameters
    std::memcpy(copy, other.params, sizeof(CodecParameter) * static_cast<std::size_t>(other.paramCount));
    params = copy;
    paramCount = other.paramCount;
    return *this;
}

int AudioCodecInfo::GetParameter(const char* name, int& value) const {
    if (name == nullptr || params == nullptr) return 0;
    for (int i = 0; i < paramCount; ++i) {
        // Bounded: a host-written name need not be terminated within its field.
        if (strncmp(params[i].name, name, sizeof params[i].name) == 0 &&
            std::strlen(name) < sizeof params[i].name) {
            value = params[i].value;
            return 1;
        }
    }
    return 0;
}

const char* GetAudioCodecName(TalkAudioCodec codec) {
    if (codec < 1 || codec > 12) return "";
    return vela::kTalkCodecNames[codec - 1];
}

TalkAudioCodec GetAudioCodecType(const char* name) {
    if (name == nullptr) return static_cast<TalkAudioCodec>(0);
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(vela::kTalkCodecNames[i], name) == 0) return static_cast<TalkAudioCodec>(i + 1);
    }
    return static_cast<TalkAudioCodec>(0);
}

void GetAudioCodecInfoByPacketType(PacketType::kEnum /*type*/, AudioCodecInfo* /*info*/) {}

void GetPacketTypeByAudioCodecInfo(PacketType::kEnum& /*type*/, const AudioCodecInfo* /*info*/) {}
