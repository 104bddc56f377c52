// SPDX-License-Identifier: Apache-2.0
// The G.711 coders (AUDIO_CODEC_G711A, AUDIO_CODEC_G711U) over the engine
// of engines/g711.
#ifndef VELA_WAVEFORM_G711_CODERS_H
#define VELA_WAVEFORM_G711_CODERS_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "engines/g711/g711.h"

namespace vela {

// Talk-back encoder. "Type": 0 A-law, 1 μ-law (default); any other value is
// kept and reported, and makes Encode fail.
class CAudioEncoderG711 final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderG711(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    int SetParameter(const char* name, int value) noexcept override;
    int GetParameters(AudioCodecInfo* info) noexcept override;
    int Init() noexcept override { return 1; }
    // One code byte per input sample; *outBytes is not read. 0 with nothing
    // written for an unknown "Type", null pointers or a negative inBytes.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    int32_t Type = 1;
    CG711Encoder engine;
};

// Receiving decoder. "Type" as for the encoder; "OutputScale" multiplies
// every sample by its low 16 bits (read as signed), keeping the low 16 bits
// of the product (no saturation).
class CAudioDecoderG711 final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderG711(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Two PCM bytes per code byte; *outBytes is not read. 0 with nothing
    // written for an unknown "Type", null pointers or a negative inBytes.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    int SetParameter(const char* name, int value) noexcept override;
    // "Type", then "OutputScale".
    int GetParameters(AudioCodecInfo* info) noexcept override;

    int32_t Type = 1;
    CG711Decoder engine;
    int32_t OutputScale = 1;
};

}  // namespace vela

#endif  // VELA_WAVEFORM_G711_CODERS_H
