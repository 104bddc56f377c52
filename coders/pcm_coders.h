// SPDX-License-Identifier: Apache-2.0
// Linear PCM pass-through: the encoder copies the host's PCM, the decoder
// copies received PCM or exchanges the bytes of every 16-bit sample. No
// width, rate or channel conversion: bytes pass through as they are.
#ifndef VELA_CODERS_PCM_CODERS_H
#define VELA_CODERS_PCM_CODERS_H

#include "VelaAudioCodec.h"

namespace vela {

class CAudioEncoderPCM final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderPCM(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    int Init() noexcept override { return 1; }
    // Reads *outBytes as the capacity. Copies min(inBytes, capacity) bytes;
    // when the input is cut at the capacity, *outBytes keeps its value.
    // 0 for null buffers, inBytes <= 0 or a capacity <= 0.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
};

class CAudioDecoderPCM final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderPCM(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Reads *outBytes as the capacity and refuses (0, nothing written) an
    // input larger than it. With "swapbyte" set, the bytes of each pair are
    // exchanged; an odd last byte is copied as it is.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    // "swapbyte", any letter case; nonzero is stored as 1.
    int SetParameter(const char* name, int value) noexcept override;
    int GetParameters(AudioCodecInfo* info) noexcept override;

    int32_t swapbyte = 0;
};

}  // namespace vela

#endif  // VELA_CODERS_PCM_CODERS_H
