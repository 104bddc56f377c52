#include "waveform/g726_coders.h"

#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

bool IsG726Rate(int32_t rate) noexcept { return g726::FindRate(rate) != nullptr; }

}  // namespace

int CAudioEncoderG726::SetParameter(const char* name, int value) noexcept {
    if (NameEquals(name, param::kBitrate)) {
        Bitrate = value;
        return 1;
    }
    if (NameEquals(name, param::kBigEndian)) {
        BigEndian = value != 0 ? 1 : 0;
        return 1;
    }
    return 0;
}

int CAudioEncoderG726::GetParameters(AudioCodecInfo* info) noexcept {
    const ParamValue params[] = {{param::kBitrate, Bitrate}, {param::kBigEndian, BigEndian}};
    return ExportParameters(info, params);
}

int CAudioEncoderG726::Init() noexcept {
    if (!IsG726Rate(Bitrate)) return 0;
    engine.Init(Bitrate, BigEndian);
    return 1;
}

int CAudioEncoderG726::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    return engine.Encode(static_cast<const int16_t*>(in), inBytes, static_cast<uint8_t*>(out), outBytes);
}

CAudioDecoderG726::CAudioDecoderG726(int32_t codec) noexcept : CAudioDecoderBase(codec) {
    engine.Init(16, 1);
    engine.SetOutShift(0);
}

int CAudioDecoderG726::Init(int ch, int bits, int rate) noexcept {
    StoreFormat(ch, bits, rate);
    engine.Init(Bitrate, BigEndian);
    engine.SetOutShift(SetWavOutShift);
    return 1;
}

int CAudioDecoderG726::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    return engine.Decode(static_cast<const uint8_t*>(in), inBytes, static_cast<int16_t*>(out), outBytes);
}

int CAudioDecoderG726::SetParameter(const char* name, int value) noexcept {
    if (NameEquals(name, param::kBitrate)) {
        Bitrate = value;
        engine.Init(Bitrate, BigEndian);
        return 1;
    }
    if (NameEquals(name, param::kBigEndian)) {
        BigEndian = value != 0 ? 1 : 0;
        engine.Init(Bitrate, BigEndian);
        return 1;
    }
    if (NameEquals(name, param::kSetWavOutShift)) {
        SetWavOutShift = value;
        engine.SetOutShift(value);
        return 1;
    }
    return 0;
}

int CAudioDecoderG726::GetParameters(AudioCodecInfo* info) noexcept {
    const ParamValue params[] = {
        {param::kBitrate, Bitrate}, {param::kBigEndian, BigEndian}, {param::kSetWavOutShift, SetWavOutShift}};
    return ExportParameters(info, params);
}

}  // namespace vela
