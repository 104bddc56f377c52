// SPDX-License-Identifier: Apache-2.0
// The C interface: each function forwards to the C++ interface and copies
// records between the C layout, which holds its parameters inline, and
// AudioCodecInfo, which owns a new[] array. Handles are the coder objects
// themselves, cast to an incomplete type, so a handle costs no allocation
// of its own.
#include "VelaAudioCodec_c.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "VelaAudioCodec.h"

static_assert(sizeof(VelaCodecParameter) == sizeof(CodecParameter),
              "a C parameter has the layout of the C++ one");

namespace {

CAudioDecoderBase* Coder(VelaDecoder* handle) noexcept { return reinterpret_cast<CAudioDecoderBase*>(handle); }
CAudioEncoderBase* Coder(VelaEncoder* handle) noexcept { return reinterpret_cast<CAudioEncoderBase*>(handle); }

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

// The C++ coders take an int for the byte count; int32_t need not be the
// same type, so the count goes through a copy.
template <class Base, class Call>
int32_t Convert(Base* coder, const void* in, int32_t inBytes, void* out, int32_t* outBytes, Call call) noexcept {
    if (coder == nullptr) return 0;
    if (outBytes == nullptr) return call(coder, in, inBytes, out, nullptr);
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

VelaDecoder* VelaCreateDecoder(int32_t codec) {
    return reinterpret_cast<VelaDecoder*>(CreateAudioDecoder(static_cast<AudioCodecEnum>(codec)));
}

int32_t VelaDecoderInit(VelaDecoder* decoder, int32_t channels, int32_t bitsPerSample, int32_t sampleRate) {
    return decoder == nullptr ? 0 : Coder(decoder)->Init(channels, bitsPerSample, sampleRate);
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

void VelaEncoderRelease(VelaEncoder* encoder) {
    if (encoder != nullptr) Coder(encoder)->Release();
}
