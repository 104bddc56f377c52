// SPDX-License-Identifier: Apache-2.0
// IMA ADPCM (Interactive Multimedia Association, "Recommended Practices for
// Enhancing Digital Audio Compatibility", 1992), 4-bit codes, mono or stereo,
// in the block layout of WAVE files:
//
//   block header per channel (4 bytes): predictor int16 LE, step index, 0
//   mono data:   codes two per byte, earlier sample in the low nibble
//   stereo data: groups of 8 bytes, 4 bytes of 8 left codes then 4 bytes of
//                the 8 right codes of the same instants
//
// Two arithmetic forms: the shift form of the IMA reference (mono encoder)
// and the product form, diff = (2m + 1) * step / 8, quantizer 4|d| / step
// (stereo encoder and the decoder). Both encoders share one per-sample
// chain without a multiplication or division.
#ifndef VELA_ENGINES_IMA_ADPCM_H
#define VELA_ENGINES_IMA_ADPCM_H

#include <cstdint>

namespace vela {

extern const int32_t kImaStepSize[89];
extern const int32_t kImaIndexAdjust[16];

// One channel's coding state.
struct ADPCMState {
    int32_t stepIndex;  // 0 .. 88
    int32_t predictor;  // last reconstructed sample, -32768 .. 32767
};

// Applies one code (product form) and returns the new predictor. A code
// outside 0..15 or a null state returns 0, state unchanged, and prints
// nothing. A step index outside 0..88 is first brought
// into that range.
int DecodeADPCMC(int code, ADPCMState* state);

// Applies lastCode to the state, then quantizes sample against the result
// (product form) and returns the new code; the caller passes that code as
// lastCode with the channel's next sample.
int EncodeADPCMC(int sample, int lastCode, ADPCMState* state);

// The block parts of a WAVE IMA ADPCM stream.
namespace ima {

// The 4-byte block header of one channel.
void WriteHeader(const ADPCMState& state, uint8_t* out) noexcept;
// A step index past the table's end is read as its last entry.
ADPCMState ReadHeader(const uint8_t* in) noexcept;

// A mono block of samples >= 1 samples (shift form) at out: the header
// holds the first sample and step index 0, the rest become codes two per
// byte, an odd last code dropped. Returns the block's bytes,
// 4 + (samples - 1) / 2.
int EncodeMonoBlock(const void* in, int samples, uint8_t* out) noexcept;

// The chunks of a stereo block: 16 interleaved samples each, from samples
// samples (those past the end read as 0), coded in the product form as
// EncodeADPCMC codes them (each code quantized against the state its
// channel's previous code left). state holds each channel's state with its
// last code applied and lastCode that code; both move on over all chunks.
// The first written chunks go to data, 8 bytes each: 4 of the left codes,
// then 4 of the right, earlier code in the low nibble; the rest are coded
// but not stored.
void EncodeStereoChunks(const void* in, int samples, int chunks, int written, ADPCMState (&state)[2],
                        int16_t (&lastCode)[2], uint8_t* data) noexcept;

// The codes of len mono data bytes from start, two samples per byte, to
// pcm; returns the samples written (2 * len).
int DecodeMono(const uint8_t* data, int len, ADPCMState start, void* pcm) noexcept;

// The codes of len stereo data bytes (groups of 4 left then 4 right bytes)
// from left and right, interleaved to pcm; a group cut short yields only
// the instants whose left and right bytes are both present. Returns the
// samples written.
int DecodeStereo(const uint8_t* data, int len, ADPCMState left, ADPCMState right, void* pcm) noexcept;

}  // namespace ima

}  // namespace vela

#endif  // VELA_ENGINES_IMA_ADPCM_H
