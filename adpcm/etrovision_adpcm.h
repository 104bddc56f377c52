// SPDX-License-Identifier: Apache-2.0
// EtroVision ADPCM: Microsoft ADPCM in fixed stereo blocks of 256 bytes,
// with arithmetic of its own. Against the general Microsoft ADPCM decoder
// it differs in three places: a predictor index of 7 or more selects pair 0,
// the prediction is shifted (rounding toward minus infinity) instead of
// divided, and the step is an unbounded 32-bit value instead of a 16-bit one.
//
// Block (256 bytes): [pred0][pred1][delta0:2][delta1:2][sample1 0:2]
// [sample1 1:2][sample2 0:2][sample2 1:2], then 242 code bytes, high nibble
// for channel 0, low nibble for channel 1. Header fields are signed 16-bit
// little-endian. One block gives 244 sample pairs (976 bytes).
#ifndef VELA_ADPCM_ETROVISION_ADPCM_H
#define VELA_ADPCM_ETROVISION_ADPCM_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"

namespace vela {

inline constexpr int kEtroVisionBlockBytes = VELA_ETROVISION_BLOCK_BYTES;
inline constexpr int kEtroVisionChannels = 2;
inline constexpr int kEtroVisionSamplesPerChannel = 244;
inline constexpr int kEtroVisionPcmBytes = 2 * kEtroVisionChannels * kEtroVisionSamplesPerChannel;  // 976
static_assert(kEtroVisionPcmBytes == VELA_ETROVISION_BLOCK_PCM_BYTES, "the block size hosts are told");

// The bytes a block of this shape occupies: 7 header bytes per channel,
// then channels x (samplesPerChannel - 2) codes, two per byte. 0 for a
// shape DecodeEtroVisionBlock refuses.
int EtroVisionBlockBytes(int channels, int samplesPerChannel) noexcept;

// Decodes one block in the general form: channels predictor indexes, then
// channels deltas, channels values of sample1 and channels values of
// sample2, then the codes, high nibble first, the channel advancing with
// every code. Writes channels x samplesPerChannel interleaved samples (all
// sample2 values, then all sample1 values, then one per code) at out (any
// address) and returns
// the bytes written. block must hold EtroVisionBlockBytes(channels,
// samplesPerChannel) bytes. Returns 0 and touches nothing for channels
// below 1, samplesPerChannel below 2, a null pointer, or a block whose PCM
// byte count would not fit a signed 32-bit count.
int DecodeEtroVisionBlock(int channels, const unsigned char* block, void* out,
                          int samplesPerChannel) noexcept;

// Decoder for AUDIO_CODEC_ADPCM_MS_ETROVISION. Always stereo 256-byte
// blocks, whatever Init was given; no parameters, no state between blocks.
class CAudioDecoderADPCM_MS_EtroVision final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderADPCM_MS_EtroVision(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Stores the format, which decoding does not use. Always 1.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Decodes every whole 256-byte block into 976 bytes; trailing bytes are
    // ignored. *outBytes is read as the capacity of out: a capacity below
    // 976 bytes per whole block is refused with 0 before anything is written,
    // as are a negative inBytes and null pointers (*outBytes untouched).
    // Otherwise *outBytes = 976 x blocks (0 for input below 256 bytes), 1.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
};

}  // namespace vela

#endif  // VELA_ADPCM_ETROVISION_ADPCM_H
