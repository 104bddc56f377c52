// SPDX-License-Identifier: Apache-2.0
// The C interface: each function forwards to the C++ interface and copies
// records between the C layout, which holds its parameters inline, and
// AudioCodecInfo, which owns a new[] array. Handles are the coder objects
// themselves, cast to an incomplete type, so a handle costs no allocation
// of its own.
#include "VelaAudioCodec_c.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"
#include "factory/coder_output.h"

static_assert(sizeof(VelaCodecParameter) == sizeof(CodecParameter),
              "a C parameter has the layout of the C++ one");

// The C constants are the C++ enumerators.
static_assert(VELA_CODEC_AAC == AUDIO_CODEC_AAC && VELA_CODEC_ACM == AUDIO_CODEC_ACM &&
                  VELA_CODEC_ADPCM_MS == AUDIO_CODEC_ADPCM_MS &&
                  VELA_CODEC_ADPCM_MS_ETROVISION == AUDIO_CODEC_ADPCM_MS_ETROVISION &&
                  VELA_CODEC_G711 == AUDIO_CODEC_G711 && VELA_CODEC_G726 == AUDIO_CODEC_G726 &&
                  VELA_CODEC_G729 == AUDIO_CODEC_G729 && VELA_CODEC_AMR == AUDIO_CODEC_AMR &&
                  VELA_CODEC_PCM == AUDIO_CODEC_PCM && VELA_CODEC_IMA_ADPCM == AUDIO_CODEC_IMA_ADPCM &&
                  VELA_CODEC_IMA_ADPCM_NOHEADER == AUDIO_CODEC_IMA_ADPCM_NOHEADER &&
                  VELA_CODEC_G7221 == AUDIO_CODEC_G7221 && VELA_CODEC_G72X2_ICANTEK == AUDIO_CODEC_G72X2_ICANTEK &&
                  VELA_CODEC_GSM0610 == AUDIO_CODEC_GSM0610 && VELA_CODEC_OTHER == AUDIO_CODEC_OTHER,
              "VELA_CODEC_* equal AudioCodecEnum");
static_assert(VELA_TALK_AUDIO_PCM == TALK_AUDIO_PCM && VELA_TALK_AUDIO_G711_ALAW == TALK_AUDIO_G711_ALAW &&
                  VELA_TALK_AUDIO_G711_MULAW == TALK_AUDIO_G711_MULAW &&
                  VELA_TALK_AUDIO_G726_16_B == TALK_AUDIO_G726_16_B &&
                  VELA_TALK_AUDIO_G726_32_B == TALK_AUDIO_G726_32_B &&
                  VELA_TALK_AUDIO_G726_24_L == TALK_AUDIO_G726_24_L &&
                  VELA_TALK_AUDIO_G726_32_L == TALK_AUDIO_G726_32_L &&
                  VELA_TALK_AUDIO_G7221_16K == TALK_AUDIO_G7221_16K && VELA_TALK_AUDIO_G729A == TALK_AUDIO_G729A &&
                  VELA_TALK_AUDIO_GSM_0610 == TALK_AUDIO_GSM_0610 &&
                  VELA_TALK_AUDIO_IMAADPCM_MS_2CH == TALK_AUDIO_IMAADPCM_MS_2CH &&
                  VELA_TALK_AUDIO_IMAADPCM_MS_1CH == TALK_AUDIO_IMAADPCM_MS_1CH,
              "VELA_TALK_AUDIO_* equal TalkAudioCodec");

namespace {

CAudioDecoderBase* Coder(VelaDecoder* handle) noexcept { return reinterpret_cast<CAudioDecoderBase*>(handle); }
CAudioEncoderBase* Coder(VelaEncoder* handle) noexcept { return reinterpret_cast<CAudioEncoderBase*>(handle); }
const CAudioDecoderBase* Coder(const VelaDecoder* handle) noexcept {
    return reinterpret_cast<const CAudioDecoderBase*>(handle);
}
const CAudioEncoderBase* Coder(const VelaEncoder* handle) noexcept {
    return reinterpret_cast<const CAudioEncoderBase*>(handle);
}

int64_t OutputBound(const CAudioDecoderBase& coder, int64_t inBytes) noexcept {
    return vela::DecoderOutputBound(coder, inBytes);
}
int64_t OutputBound(const CAudioEncoderBase& coder, int64_t inBytes) noexcept {
    return vela::EncoderOutputBound(coder, inBytes);
}

int32_t ToInt32(int64_t bytes) noexcept { return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes); }

// A PCM format some coder can carry.
bool CarriedFormat(int32_t channels, int32_t bitsPerSample, int32_t sampleRate) noexcept {
    return channels >= VELA_MIN_CHANNELS && channels <= VELA_MAX_CHANNELS && VELA_IS_PCM_BITS(bitsPerSample) &&
           sampleRate >= VELA_MIN_SAMPLE_RATE && sampleRate <= VELA_MAX_SAMPLE_RATE;
}

void CopyName(char (&to)[256], const char (&from)[256]) noexcept {
    // The C++ record does not promise a terminator within its 256 bytes.
    std::size_t n = 0;
    while (n < sizeof to - 1 && from[n] != '\0') ++n;
    std::memcpy(to, from, n);
    std::memset(to + n, 0, sizeof to - n);
}

void ClearParameters(VelaCodecInfo& info) noexcept {
    info.paramCount = 0;
    std::memset(info.params, 0, sizeof info.params);
}

// The parameters of a C++ record into a C one; 0 (and none) when they do
// not fit.
int32_t CopyParameters(const AudioCodecInfo& from, VelaCodecInfo& to) noexcept {
    ClearParameters(to);
    if (from.params == nullptr || from.paramCount <= 0) return 1;
    if (from.paramCount > VELA_MAX_PARAMETERS) return 0;
    for (int32_t i = 0; i < from.paramCount; ++i) {
        CopyName(to.params[i].name, from.params[i].name);
        to.params[i].value = from.params[i].value;
    }
    to.paramCount = from.paramCount;
    return 1;
}

// A C record into a C++ one (which starts with no parameters); 0 when the
// count is out of range or memory runs out.
bool ToRecord(const VelaCodecInfo& from, AudioCodecInfo& to) noexcept {
    if (from.paramCount < 0 || from.paramCount > VELA_MAX_PARAMETERS) return false;
    to.codecType = from.codecType;
    to.bitsPerSample = from.bitsPerSample;
    to.sampleRate = from.sampleRate;
    to.auxCode = from.auxCode;
    to.channels = from.channels;
    if (from.paramCount == 0) return true;
    auto* params = new (std::nothrow) CodecParameter[static_cast<std::size_t>(from.paramCount)];
    if (params == nullptr) return false;
    for (int32_t i = 0; i < from.paramCount; ++i) {
        CopyName(params[i].name, from.params[i].name);
        params[i].value = from.params[i].value;
    }
    to.params = params;
    to.paramCount = from.paramCount;
    return true;
}

template <class Base>
int32_t GetParameters(Base* coder, VelaCodecInfo* info) noexcept {
    if (coder == nullptr || info == nullptr) return 0;
    // The coder replaces only the parameter list, so an empty record is
    // enough; info keeps its own fields and, on 0, its parameters.
    AudioCodecInfo record;
    if (coder->GetParameters(&record) != 1) return 0;
    return CopyParameters(record, *info);
}

// *outBytes is the capacity of out for every codec here: a call whose
// output could exceed it is refused before the coder runs, so no coder's
// own handling of a short buffer (some read no capacity) is ever reached.
// The C++ coders take an int for the byte count; int32_t need not be the
// same type, so the count goes through a copy.
template <class Base, class Call>
int32_t Convert(Base* coder, const void* in, int32_t inBytes, void* out, int32_t* outBytes, Call call) noexcept {
    if (coder == nullptr || outBytes == nullptr || out == nullptr || inBytes < 0) return 0;
    if (in == nullptr && inBytes > 0) return 0;
    if (OutputBound(*coder, inBytes) > *outBytes) return 0;
    int count = *outBytes;
    const int32_t result = call(coder, in, inBytes, out, &count);
    *outBytes = count;
    return result;
}

}  // namespace

int32_t VelaGetCodecInfoByPacketType(int32_t packetType, VelaCodecInfo* info) {
    if (info == nullptr) return 0;
    AudioCodecInfo record;
    GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(packetType), &record);
    info->codecType = record.codecType;
    info->bitsPerSample = record.bitsPerSample;
    info->sampleRate = record.sampleRate;
    info->auxCode = record.auxCode;
    info->channels = record.channels;
    // Every known packet type has a sample rate; an unknown one resets it.
    return CopyParameters(record, *info) == 1 && record.sampleRate != 0 ? 1 : 0;
}

int32_t VelaGetPacketTypeByCodecInfo(const VelaCodecInfo* info, int32_t* packetType) {
    if (info == nullptr || packetType == nullptr) return 0;
    AudioCodecInfo record;
    if (!ToRecord(*info, record)) return 0;
    // The C++ look-up leaves the type alone when nothing matches, so an
    // answer shows as a change from one of two different starting values.
    for (const int32_t start : {-1, 0}) {
        PacketType::kEnum type = static_cast<PacketType::kEnum>(start);
        GetPacketTypeByAudioCodecInfo(type, &record);
        if (type != start) {
            *packetType = type;
            return 1;
        }
    }
    return 0;
}

const char* VelaGetTalkCodecName(int32_t talkCodec) {
    return GetAudioCodecName(static_cast<TalkAudioCodec>(talkCodec));
}

int32_t VelaGetTalkCodecType(const char* name) { return GetAudioCodecType(name); }

int32_t VelaGetKnownPacketTypes(int32_t* types, int32_t capacity) {
    PacketType::kEnum known[VELA_KNOWN_PACKET_TYPE_COUNT];
    const int count = GetKnownPacketTypes(known, VELA_KNOWN_PACKET_TYPE_COUNT);
    if (types != nullptr) {
        const int n = capacity < count ? capacity : count;
        for (int i = 0; i < n; ++i) types[i] = known[i];
    }
    return count;
}

VelaDecoder* VelaCreateDecoder(int32_t codec) {
    return reinterpret_cast<VelaDecoder*>(CreateAudioDecoder(static_cast<AudioCodecEnum>(codec)));
}

int32_t VelaDecoderInit(VelaDecoder* decoder, int32_t channels, int32_t bitsPerSample, int32_t sampleRate) {
    if (decoder == nullptr || !CarriedFormat(channels, bitsPerSample, sampleRate)) return 0;
    return Coder(decoder)->Init(channels, bitsPerSample, sampleRate);
}

int32_t VelaDecoderSetParameter(VelaDecoder* decoder, const char* name, int32_t value) {
    return decoder == nullptr ? 0 : Coder(decoder)->SetParameter(name, value);
}

int32_t VelaDecoderDecode(VelaDecoder* decoder, const void* in, int32_t inBytes, void* out, int32_t* outBytes) {
    return Convert(Coder(decoder), in, inBytes, out, outBytes,
                   [](CAudioDecoderBase* coder, const void* i, int n, void* o, int* outCount) {
                       return coder->Decode(i, n, o, outCount);
                   });
}

int32_t VelaDecoderGetParameters(VelaDecoder* decoder, VelaCodecInfo* info) {
    return GetParameters(Coder(decoder), info);
}

int32_t VelaDecoderMaxOutputBytes(const VelaDecoder* decoder, int32_t inBytes) {
    return decoder == nullptr ? 0 : ToInt32(OutputBound(*Coder(decoder), inBytes));
}

int32_t VelaDecoderGetFormat(const VelaDecoder* decoder, int32_t* channels, int32_t* bitsPerSample,
                             int32_t* sampleRate) {
    if (decoder == nullptr || channels == nullptr || bitsPerSample == nullptr || sampleRate == nullptr) return 0;
    const vela::PcmFormat format = vela::DecoderOutputFormat(*Coder(decoder));
    *channels = format.channels;
    *bitsPerSample = format.bitsPerSample;
    *sampleRate = format.sampleRate;
    return 1;
}

void VelaDecoderRelease(VelaDecoder* decoder) {
    if (decoder != nullptr) Coder(decoder)->Release();
}

VelaEncoder* VelaCreateEncoder(int32_t codec) {
    return reinterpret_cast<VelaEncoder*>(CreateAudioEncoder(static_cast<AudioCodecEnum>(codec)));
}

int32_t VelaEncoderSetParameter(VelaEncoder* encoder, const char* name, int32_t value) {
    return encoder == nullptr ? 0 : Coder(encoder)->SetParameter(name, value);
}

int32_t VelaEncoderInit(VelaEncoder* encoder) { return encoder == nullptr ? 0 : Coder(encoder)->Init(); }

int32_t VelaEncoderEncode(VelaEncoder* encoder, const void* in, int32_t inBytes, void* out, int32_t* outBytes) {
    return Convert(Coder(encoder), in, inBytes, out, outBytes,
                   [](CAudioEncoderBase* coder, const void* i, int n, void* o, int* outCount) {
                       return coder->Encode(i, n, o, outCount);
                   });
}

int32_t VelaEncoderGetParameters(VelaEncoder* encoder, VelaCodecInfo* info) {
    return GetParameters(Coder(encoder), info);
}

int32_t VelaEncoderMaxOutputBytes(const VelaEncoder* encoder, int32_t inBytes) {
    return encoder == nullptr ? 0 : ToInt32(OutputBound(*Coder(encoder), inBytes));
}

void VelaEncoderRelease(VelaEncoder* encoder) {
    if (encoder != nullptr) Coder(encoder)->Release();
}
