// SPDX-License-Identifier: Apache-2.0
#include "waveform/g711_coders.h"

#include <climits>

#include "base/fixed_point.h"
#include "base/param_names.h"
#include "base/pcm_samples.h"
#include "coders/coders.h"

namespace vela {

namespace {

// Every value is kept; Encode and Decode refuse a "Type" other than 0 and 1.
constexpr CoderParam<CAudioEncoderG711> kG711EncoderParams[] = {{param::kType, &CAudioEncoderG711::Type}};
constexpr CoderParam<CAudioDecoderG711> kG711DecoderParams[] = {
    {param::kType, &CAudioDecoderG711::Type},
    {param::kOutputScale, &CAudioDecoderG711::OutputScale},
};

}  // namespace

// A null result from SetFromTable becomes 0. Nothing is handed to the engine: the next Encode
// reads Type afresh, so a new law applies from that call on without another Init.
int CAudioEncoderG711::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG711EncoderParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioEncoderG711::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG711EncoderParams, info);
}

int CAudioEncoderG711::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    // Tested before the buffers, so an unknown Type leaves *outBytes as it was. Without this test
    // the choice below would take every value but 1 as A-law.
    if (Type != 0 && Type != 1) return 0;
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    auto* codes = static_cast<uint8_t*>(out);
    return Type == 1 ? engine.EncodeULaw(in, inBytes, codes, outBytes)
                     : engine.EncodeALaw(in, inBytes, codes, outBytes);
}

// Stores the format only: Type and OutputScale keep their values, and there is no coding history
// to reset.
int CAudioDecoderG711::Init(int ch, int bits, int rate) noexcept { return StoreFormat(ch, bits, rate); }

int CAudioDecoderG711::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (Type != 0 && Type != 1) return 0;
    // The PCM byte count must fit *outBytes: above 1 GiB of codes it would not.
    if (!BuffersUsable(in, inBytes, out, outBytes) || inBytes > INT_MAX / 2) return 0;
    const auto* codes = static_cast<const uint8_t*>(in);
    const int result = Type == 0 ? engine.DecodeALaw(codes, inBytes, out, outBytes)
                                 : engine.DecodeULaw(codes, inBytes, out, outBytes);
    // The engine has already written the PCM to out, so the gain is applied there in place. With a
    // scale of 2 the largest A-law value, 32256, becomes 64512 and is stored as -1024.
    if (result != 0 && OutputScale != 1) {
        // Only the low 16 bits of the gain take part, and the product wraps.
        const int32_t gain = Wrap16(OutputScale);
        // The engine has set *outBytes to 2 * inBytes, so n equals the number of codes.
        const int n = *outBytes / 2;
        for (int i = 0; i < n; ++i) StoreSample16(out, i, WrapMul32(LoadSample16(out, i), gain));
    }
    return result;
}

int CAudioDecoderG711::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG711DecoderParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderG711::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG711DecoderParams, info);
}

}  // namespace vela
