// SPDX-License-Identifier: Apache-2.0
// The G.722.1 engine (ITU-T G.722.1 and Annex C) as the coders use it: the
// per-object state records, their reset, and one frame through the four
// stage operations (MLT analysis + frame encoding, frame decoding + MLT
// synthesis). Everything works only on the state passed in.
#ifndef VELA_ENGINES_G7221_G7221_ENGINE_H
#define VELA_ENGINES_G7221_G7221_ENGINE_H

#include <cstdint>
#include <type_traits>

#include "engines/g7221/g7221_bitstream.h"
#include "engines/g7221/g7221_decoder.h"
#include "engines/g7221/g7221_tables.h"

namespace vela {
namespace g7221 {

constexpr int kMaxFrameWords = 60;  // 48000 bit/s

// Frame layout of one mode.
struct Mode {
    int16_t bitsPerFrame;  // bit rate / 50
    int16_t regions;       // 14 (7 kHz) or 28 (14 kHz)
    int16_t frameSamples;  // 320 or 640
    int16_t wordsPerFrame; // bitsPerFrame / 16
};

// The mode for a bit rate (16000 to 48000, a multiple of 800) and a
// bandwidth (7000 or 14000); false for anything else.
bool MakeMode(int32_t bitRate, int32_t bandwidth, Mode& mode) noexcept;

struct EncoderState {
    int16_t history[kMaxFrameSamples];  // previous frame's input samples
    int16_t magShift;                   // current frame's shift
    int16_t coefs[kMaxFrameSamples];    // current frame's MLT coefficients
    uint16_t words[kMaxFrameWords];     // current coded frame
};

struct DecoderState {
    int16_t oldCoefs[kMaxFrameSamples];        // last good frame's coefficients
    int16_t oldSamples[kMaxFrameSamples / 2];  // overlap of the synthesis
    int16_t coefs[kMaxFrameSamples];           // current frame's coefficients
    int16_t magShift;
    int16_t oldMagShift;
    BitReader reader;
    RandomState random;
    int16_t frameErrorFlag;                    // always 0: no erasures signalled
    int16_t output[kMaxFrameSamples];
};

static_assert(std::is_trivially_copyable<EncoderState>::value, "encoder state is plain data");
static_assert(std::is_trivially_copyable<DecoderState>::value, "decoder state is plain data");

// History zero.
void ResetEncoder(EncoderState& state) noexcept;
// Coefficients and overlap zero, seeds 1, shifts and erasure flag 0.
void ResetDecoder(DecoderState& state) noexcept;

// Analyses mode.frameSamples samples and codes them into state.words
// (mode.wordsPerFrame words).
void EncodeFrame(EncoderState& state, const Mode& mode, const int16_t* pcm) noexcept;

// Decodes mode.wordsPerFrame words into state.output (mode.frameSamples
// samples). Returns the frame checks' mask (FrameError bits).
int16_t DecodeFrame(DecoderState& state, const Mode& mode, const uint16_t* words) noexcept;

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_ENGINE_H
