// SPDX-License-Identifier: Apache-2.0
#include "waveform/g726_coders.h"

#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

// Puts the G.726 engines behind the coder interfaces, with parameters stored in fields through
// name tables and then handed to the engine. The encoder hands them over only in Init, the decoder
// at construction, in Init and after each accepted SetParameter. Both engines carry adaptive state
// from call to call, so data must be passed in stream order, and engine.Init discards that state.
bool IsG726Rate(int32_t rate) noexcept { return g726::FindRate(rate) != nullptr; }

// Every rate is kept (Init and Decode judge it); "BigEndian" is a flag.
constexpr CoderParam<CAudioEncoderG726> kG726EncoderParams[] = {
    {param::kBitrate, &CAudioEncoderG726::Bitrate},
    {param::kBigEndian, &CAudioEncoderG726::BigEndian, nullptr, true},
};
constexpr CoderParam<CAudioDecoderG726> kG726DecoderParams[] = {
    {param::kBitrate, &CAudioDecoderG726::Bitrate},
    {param::kBigEndian, &CAudioDecoderG726::BigEndian, nullptr, true},
    {param::kSetWavOutShift, &CAudioDecoderG726::SetWavOutShift},
};

}  // namespace

int CAudioEncoderG726::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG726EncoderParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioEncoderG726::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG726EncoderParams, info);
}

int CAudioEncoderG726::Init() noexcept {
    // Bitrate starts at 0, so Init fails until a valid rate is set. CG726Encoder::Init takes any
    // rate unchecked, hence the test before it.
    if (!IsG726Rate(Bitrate)) return 0;
    engine.Init(Bitrate, BigEndian);
    return 1;
}

// A partly filled group is padded with zero samples that also advance the state, so split a stream
// only at group boundaries. At 24 kbit/s, 10 samples make two groups of 8, or 6 bytes.
int CAudioEncoderG726::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    return engine.Encode(in, inBytes, static_cast<uint8_t*>(out), outBytes);
}

CAudioDecoderG726::CAudioDecoderG726(int32_t codec) noexcept : CAudioDecoderBase(codec) {
    // These literals must match the member defaults in the header, which GetParameters reports.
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
    return engine.Decode(static_cast<const uint8_t*>(in), inBytes, out, outBytes);
}

int CAudioDecoderG726::SetParameter(const char* name, int value) noexcept {
    const auto* row = SetFromTable(*this, kG726DecoderParams, NameCase::kExact, name, value);
    if (row == nullptr) return 0;
    // The rate and the bit order restart the engine; the shift only scales
    // its output.
    if (row->field == &CAudioDecoderG726::SetWavOutShift) {
        engine.SetOutShift(SetWavOutShift);
    } else {
        // Restarts even when the value is unchanged.
        engine.Init(Bitrate, BigEndian);
    }
    return 1;
}

int CAudioDecoderG726::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG726DecoderParams, info);
}

}  // namespace vela
