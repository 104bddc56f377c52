// SPDX-License-Identifier: Apache-2.0
// The IMA ADPCM coders (AUDIO_CODEC_IMA_ADPCM and its headerless form) over
// the engine of engines/ima_adpcm.
#ifndef VELA_WAVEFORM_IMA_ADPCM_CODERS_H
#define VELA_WAVEFORM_IMA_ADPCM_CODERS_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "engines/ima_adpcm/ima_adpcm.h"

namespace vela {

// Talk-back encoder: one block per call. "channel" (any letter case): 1 mono
// (default) or 2 stereo.
class CAudioEncoderIMA_ADPCM final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderIMA_ADPCM(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // "channel" with 1 or 2; anything else gives 0 and changes nothing.
    int SetParameter(const char* name, int value) noexcept override;
    int GetParameters(AudioCodecInfo* info) noexcept override;
    // Starts a new stereo stream: both channels at predictor 0, step index 0.
    int Init() noexcept override;
    // Mono: inBytes / 2 samples; the header carries the first one, the rest
    // become codes, two per byte. *outBytes = 4 + (n - 1) / 2: an odd last
    // code has no byte of its own and is dropped, so nothing is written past
    // *outBytes. *outBytes is not read. No whole sample: *outBytes 0.
    //
    // Stereo: interleaved PCM in chunks of 16 samples; reads *outBytes as the
    // capacity and returns 0 when the block would exceed it (the headers and
    // the chunks that fit stay written, *outBytes unchanged; nothing at all
    // when the capacity is below the 8 header bytes). *outBytes = 8 + 8 per
    // chunk. A last chunk the input does not fill is completed with samples
    // of 0. Each channel's state runs on from block to block and each block's
    // headers hold the state its first codes start from, so every block
    // decodes on its own; the first block after Init has zero headers.
    //
    // 0 for null pointers or a negative inBytes.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    int16_t lastCode[2] = {0, 0};
    int32_t channel = 1;
    ADPCMState stereoState[2] = {{0, 0}, {0, 0}};  // with lastCode applied

private:
    int EncodeMono(const void* in, int samples, uint8_t* out, int* outBytes) noexcept;
    int EncodeStereo(const void* in, int samples, uint8_t* out, int* outBytes) noexcept;
};

// Receiving decoder; noHeader 0 for blocks with headers
// (AUDIO_CODEC_IMA_ADPCM), 1 for bare codes (AUDIO_CODEC_IMA_ADPCM_NOHEADER).
// Init's channel count 2 means stereo, anything else mono.
class CAudioDecoderIMA_ADPCM final : public CAudioDecoderBase {
public:
    CAudioDecoderIMA_ADPCM(int32_t codec, int32_t noHeaderFlag) noexcept
        : CAudioDecoderBase(codec), noHeader(noHeaderFlag) {}
    void Release() noexcept override { delete this; }
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // One payload, from its own header(s) or from predictor 0, step index 0.
    // Two samples per data byte (4 PCM bytes): out needs 4 * (inBytes - h)
    // bytes, h being the header length (4 mono, 8 stereo, 0 headerless).
    // A stereo group cut short yields only the instants whose left and right
    // bytes are both present. A payload shorter than its header gives no
    // samples. A header step index above 88 is read as 88. *outBytes is not
    // read. Returns 1 (0 for null pointers or a negative inBytes).
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    int32_t noHeader;
};

}  // namespace vela

#endif  // VELA_WAVEFORM_IMA_ADPCM_CODERS_H
