// SPDX-License-Identifier: Apache-2.0
// G.729 Annex A (CS-ACELP, 8 kbit/s) through bcg729: 80 samples of 8000 Hz
// mono PCM are one 10-byte frame in the bit order of RFC 3551, section
// 4.5.6. No silence compression.
//
// Only one encoder and one decoder in the process may hold the engine at a
// time: Init takes the side's single-holder flag under its lock
// (G729EncoderLock / G729DecoderLock) and Release gives it back. The engine
// context itself is kept per object, created when the flag is taken.
#ifndef VELA_ADAPTERS_G729A_CODERS_H
#define VELA_ADAPTERS_G729A_CODERS_H

#include <cstdint>
#include <memory>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace vela {

constexpr int kG729FrameSamples = VELA_G729_FRAME_SAMPLES;
constexpr int kG729FramePcmBytes = kG729FrameSamples * 2;
constexpr int kG729FrameBytes = VELA_G729_FRAME_BYTES;

struct Bcg729EncoderCloser {
    void operator()(bcg729EncoderChannelContextStruct_struct* context) const noexcept;
};
struct Bcg729DecoderCloser {
    void operator()(bcg729DecoderChannelContextStruct_struct* context) const noexcept;
};

class CriticalSection;

// The two process-wide locks, one per side, each guarding its side's
// single-holder flag. Neither operation takes both.
CriticalSection& G729EncoderLock() noexcept;
CriticalSection& G729DecoderLock() noexcept;

// Whether an encoder / a decoder holds the process's G.729 engine state now
// (read under the side's lock).
bool G729EncoderHeld() noexcept;
bool G729DecoderHeld() noexcept;

class CAudioEncoderG729 final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderG729(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    // Gives the encoder side back when this object holds it, then frees the
    // object; both under the encoder lock.
    void Release() noexcept override;
    // 1 and the encoder side taken when it was free; 0 when any encoder
    // (this one included) holds it, or the engine can't be created.
    int Init() noexcept override;
    // The whole-frame loop (RunWholeFrames): 160-byte frames into 10 bytes
    // each while they fit the capacity in *outBytes. 0 with *outBytes
    // untouched when this object doesn't hold the encoder side.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    bool holdsEngine() const noexcept { return context_ != nullptr; }

private:
    std::unique_ptr<bcg729EncoderChannelContextStruct_struct, Bcg729EncoderCloser> context_;
};

class CAudioDecoderG729 final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderG729(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override;
    // 0 without storing anything while any decoder holds the decoder side.
    // Otherwise stores the format; takes the side and returns 1 only for
    // 1 channel, 16 bits, 8000 Hz.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // The whole-frame loop (RunWholeFrames) over units of paddingByteCount
    // unread bytes followed by one 10-byte frame, 160 bytes each. A negative
    // paddingByteCount decodes nothing. 0 with *outBytes untouched when this
    // object doesn't hold the decoder side.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    // "paddingByteCount", any letter case; the value is stored as given.
    int SetParameter(const char* name, int value) noexcept override;
    int GetParameters(AudioCodecInfo* info) noexcept override;

    bool holdsEngine() const noexcept { return context_ != nullptr; }

    int32_t paddingByteCount = 0;

private:
    std::unique_ptr<bcg729DecoderChannelContextStruct_struct, Bcg729DecoderCloser> context_;
};

}  // namespace vela

#endif  // VELA_ADAPTERS_G729A_CODERS_H
