// SPDX-License-Identifier: Apache-2.0
#include "engines/g7221/g7221_engine.h"

#include "engines/g7221/g7221_encoder.h"
#include "engines/g7221/g7221_mlt.h"

namespace vela {
namespace g7221 {

// Turns a bit rate and bandwidth into a frame layout, then takes frames through transform and bit
// coding, in opposite orders for the two directions. History, overlap and shifts carry over
// between frames, so a stream needs its own state, reset before its first frame.
bool MakeMode(int32_t bitRate, int32_t bandwidth, Mode& mode) noexcept {
    if (bandwidth != 7000 && bandwidth != 14000) return false;
    // Steps of 800 keep a frame in whole 16-bit words: 24000 gives 480 bits, 30 words. The 48000
    // ceiling gives 60, filling kMaxFrameWords.
    if (bitRate < 16000 || bitRate > 48000 || bitRate % 800 != 0) return false;
    mode.bitsPerFrame = static_cast<int16_t>(bitRate / 50);
    mode.wordsPerFrame = static_cast<int16_t>(bitRate / 800);
    mode.regions = static_cast<int16_t>(bandwidth == 7000 ? 14 : 28);
    mode.frameSamples = static_cast<int16_t>(bandwidth == 7000 ? 320 : 640);
    return true;
}

void ResetEncoder(EncoderState& state) noexcept { state = EncoderState{}; }

void ResetDecoder(DecoderState& state) noexcept {
    state = DecoderState{};
    state.random = RandomState{};
}

void EncodeFrame(EncoderState& state, const Mode& mode, const int16_t* pcm) noexcept {
    state.magShift = MltAnalysis(pcm, state.history, state.coefs, mode.frameSamples);
    // Overwrites state.coefs while coding; 14 regions use 280 of the 320 coefficients.
    EncodeFrame(mode.bitsPerFrame, mode.regions, state.coefs, state.magShift, state.words);
}

int16_t DecodeFrame(DecoderState& state, const Mode& mode, const uint16_t* words) noexcept {
    state.reader.Start(words, mode.wordsPerFrame, mode.bitsPerFrame);
    const int16_t mask = DecodeFrame(state.reader, state.random, mode.regions, state.coefs, &state.magShift,
                                     &state.oldMagShift, state.oldCoefs, state.frameErrorFlag);
    // Runs whatever the mask says, so output is written even for a frame that failed checks.
    MltSynthesis(state.coefs, state.oldSamples, state.output, mode.frameSamples, state.magShift);
    return mask;
}

}  // namespace g7221
}  // namespace vela
