// SPDX-License-Identifier: Apache-2.0
// ITU-T G.711 A-law and μ-law on a 16-bit scale: the encoders apply the
// G.711 decision levels to the top 13 (A-law) or 14 (μ-law) bits of a
// sample; the expansions give the G.711 output values times 8 (A-law,
// ±8 .. ±32256) or times 4 (μ-law, 0 .. ±32124). One code byte per sample,
// no header, no history.
#ifndef VELA_WAVEFORM_G711_H
#define VELA_WAVEFORM_G711_H

#include <cstdint>

#include "VelaAudioCodec.h"

namespace vela {

uint8_t LinearToULaw(int sample) noexcept;
uint8_t LinearToALaw(int sample) noexcept;
int16_t ULawToLinear(uint8_t code) noexcept;
int16_t ALawToLinear(uint8_t code) noexcept;

// 16-bit PCM to code bytes. The caller provides one output byte per sample.
class CG711Encoder {
public:
    virtual ~CG711Encoder() = default;
    // inBytes / 2 samples (an odd last byte is ignored) to as many codes;
    // sets *outBytes to their count and returns 1.
    int EncodeULaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept;
    int EncodeALaw(const void* in, int inBytes, uint8_t* out, int* outBytes) noexcept;
};

// Code bytes to 16-bit PCM. The caller provides two output bytes per code.
class CG711Decoder {
public:
    CG711Decoder() noexcept;
    virtual ~CG711Decoder() = default;
    // inBytes codes to as many samples; sets *outBytes to 2 * inBytes (0 for
    // a negative inBytes) and returns 1.
    int DecodeALaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept;
    int DecodeULaw(const uint8_t* in, int inBytes, void* out, int* outBytes) noexcept;

    int16_t uLawTable[256];
};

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

#endif  // VELA_WAVEFORM_G711_H
