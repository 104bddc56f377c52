// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM (WAVE format tag 0x0002) as a decoder:
// CAudioDecoderADPCM_MS adapts the block engine
// (engines/ms_adpcm/ms_adpcm_block.h) to the decoder interface.
#ifndef VELA_ADPCM_MS_ADPCM_H
#define VELA_ADPCM_MS_ADPCM_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "engines/ms_adpcm/ms_adpcm_block.h"

namespace vela {

// Decoder for AUDIO_CODEC_ADPCM_MS. Blocks are blockAlign bytes long, set
// by "BlockAlign"; nothing carries over from block to block.
class CAudioDecoderADPCM_MS final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderADPCM_MS(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Stores the format; only channels (1 or 2) matters to decoding. Always 1.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Decodes every whole block of in; a trailing partial block is ignored.
    // *outBytes is read as the capacity of out. 0 with *outBytes untouched
    // when channels is not 1 or 2, blockAlign is shorter than the block
    // header, inBytes is negative or a pointer is null; 0 with *outBytes
    // untouched but the earlier blocks written when the next block does not
    // fit. Otherwise *outBytes receives the bytes written (0 when inBytes is
    // below blockAlign) and the result is 1.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    // "SamplePerBlock" and "BlockAlign", exact case; any value is stored.
    int SetParameter(const char* name, int value) noexcept override;
    // "SamplePerBlock", then "BlockAlign".
    int GetParameters(AudioCodecInfo* info) noexcept override;

    int32_t blockAlign = 0;
    int32_t samplePerBlock = 512;  // reported only; decoding ignores it

private:
    // Decodes one block of blockAlign bytes; returns the bytes written.
    int DecodeBlock(const uint8_t* block, uint8_t* out) const noexcept;
};

}  // namespace vela

#endif  // VELA_ADPCM_MS_ADPCM_H
