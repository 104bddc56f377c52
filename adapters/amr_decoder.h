// SPDX-License-Identifier: Apache-2.0
// AMR-NB (3GPP TS 26.071) speech frames through opencore-amrnb: one frame
// per Decode, 160 samples of 8000 Hz mono PCM out.
//
// The frame header byte of the AMR storage format (RFC 4867, section 5.3):
//
//   bit  7   6..3   2   1..0
//        0    FT    Q    0
//
// followed by the frame type's speech bytes. With "HasFrameHeader" 0 the
// payload is the speech bytes alone and the header is built from "bitrate";
// with 1 the payload is a storage-format frame, header byte first.
#ifndef VELA_ADAPTERS_AMR_DECODER_H
#define VELA_ADAPTERS_AMR_DECODER_H

#include <cstdint>
#include <memory>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"

namespace vela {

constexpr int kAmrFrameSamples = VELA_AMR_FRAME_SAMPLES;
constexpr int kAmrFramePcmBytes = kAmrFrameSamples * 2;
constexpr int kAmrMaxSpeechBytes = 31;

// The speech bytes that follow a header byte, by its frame type.
int AmrSpeechBytes(uint8_t header) noexcept;

struct AmrDecoderCloser {
    void operator()(void* state) const noexcept;
};

class CAudioDecoderAMR final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderAMR(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Stores the format (decoding is always 8000 Hz mono) and starts a fresh
    // AMR decoder state; 1.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Decodes one frame into 320 bytes at out (the caller provides the
    // room; *outBytes is not read) and returns 1. Frames the AMR decoder
    // can't use come out as silence or its concealment. 0 (*outBytes
    // untouched) when the payload is shorter than its frame, before Init,
    // or for bad arguments.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    // "HasFrameHeader" (nonzero stored as 1) and "bitrate" (stored as
    // given), any letter case.
    int SetParameter(const char* name, int value) noexcept override;
    int GetParameters(AudioCodecInfo* info) noexcept override;

    uint8_t qualityBit = 1;
    int32_t HasFrameHeader = 0;
    int32_t bitrate = 0;

private:
    std::unique_ptr<void, AmrDecoderCloser> state_;
};

}  // namespace vela

#endif  // VELA_ADAPTERS_AMR_DECODER_H
