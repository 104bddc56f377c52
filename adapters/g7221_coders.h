// SPDX-License-Identifier: Apache-2.0
// G.722.1 (7 kHz, 16000 Hz PCM, 320-sample frames) and its Annex C (14 kHz,
// 32000 Hz PCM, 640-sample frames) over the library's own engine
// (engines/g7221). A coded frame is bitrate / 800 16-bit words, the frame's
// first bit in the most significant bit of the first word, each word stored
// little-endian (low byte first) on every host:
//
//   word 0: b0 b1 ... b15   word 1: b16 ... b31   ...
//   bytes:  [b8..b15] [b0..b7]   [b24..b31] [b16..b23]   ...
//
// RFC 5577 carries the same words big-endian, so an RTP host swaps the two
// bytes of each word, whatever its own byte order.
//
// Frames follow each other with no header. Every coder object carries its
// own engine state.
#ifndef VELA_ADAPTERS_G7221_CODERS_H
#define VELA_ADAPTERS_G7221_CODERS_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "engines/g7221/g7221_engine.h"

namespace vela {

// Frame quantities of one mode, worked out by Init.
struct G7221Frame {
    int32_t bitsPerFrame = 0;     // bitrate / 50
    int32_t regions = 0;          // 14 or 28
    int32_t samplesPerFrame = 0;  // 320 or 640
    int32_t wordsPerFrame = 0;    // 0 until a successful Init
};

class CAudioEncoderG7221 final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderG7221(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // "bitrate" 16000, 24000 or 32000 and "bandwidth" 7000 or 14000, any
    // letter case; stored only, applied by the next Init.
    int SetParameter(const char* name, int value) noexcept override;
    // "bitrate", then "bandwidth".
    int GetParameters(AudioCodecInfo* info) noexcept override;
    // 1 with both parameters valid: frame quantities set, history cleared.
    // 0 otherwise, nothing changed.
    int Init() noexcept override;
    // The whole-frame loop (RunWholeFrames): frames of 2 * samplesPerFrame
    // PCM bytes into 2 * wordsPerFrame bytes each while they fit the
    // capacity in *outBytes. 0 with *outBytes untouched before a successful
    // Init.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    int32_t bitrate = 0;
    int32_t bandwidth = 0;
    G7221Frame frame;

private:
    g7221::Mode mode_{};
    g7221::EncoderState engine_{};
};

class CAudioDecoderG7221 final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderG7221(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Stores the format; 1 only for 1 channel, 16 bits, 16000 Hz (also for
    // the 14 kHz bandwidth) with "bitrate" 24000 or 32000: frame quantities
    // set and the decoder state cleared. 0 otherwise, nothing else changed.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // 0 without touching *outBytes before a successful Init. Otherwise the
    // whole-frame loop (RunWholeFrames): frames of 2 * wordsPerFrame bytes
    // into 2 * samplesPerFrame bytes each, every sample with its two low bits
    // cleared.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    // "bitrate" 24000 or 32000, "bandwidth" 7000 or 14000, any letter case:
    // stored, then Init runs again with the stored format; 1 whatever it
    // returns.
    int SetParameter(const char* name, int value) noexcept override;
    // "bitrate", then "bandwidth".
    int GetParameters(AudioCodecInfo* info) noexcept override;

    int32_t bitrate = 24000;
    int32_t bandwidth = 7000;
    G7221Frame frame;

private:
    g7221::Mode mode_{};
    g7221::DecoderState engine_{};
};

}  // namespace vela

#endif  // VELA_ADAPTERS_G7221_CODERS_H
