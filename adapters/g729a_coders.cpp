// SPDX-License-Identifier: Apache-2.0
#include "adapters/g729a_coders.h"

#include <cstring>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "base/param_names.h"
#include "coders/coders.h"
#include "platform/critical_section.h"

namespace vela {

namespace {

// The process-wide single-holder state of each side: a flag read and
// written only under its side's lock. The locks are static objects, so they
// are created while the library loads, before any export can run, and
// deleted when it unloads.
CriticalSection g729EncoderLock;
int32_t g729EncoderInUse = 0;
CriticalSection g729DecoderLock;
int32_t g729DecoderInUse = 0;

}  // namespace

void Bcg729EncoderCloser::operator()(bcg729EncoderChannelContextStruct* context) const noexcept {
    closeBcg729EncoderChannel(context);
}

void Bcg729DecoderCloser::operator()(bcg729DecoderChannelContextStruct* context) const noexcept {
    closeBcg729DecoderChannel(context);
}

CriticalSection& G729EncoderLock() noexcept { return g729EncoderLock; }
CriticalSection& G729DecoderLock() noexcept { return g729DecoderLock; }

bool G729EncoderHeld() noexcept {
    CriticalSectionGuard guard(g729EncoderLock);
    return g729EncoderInUse != 0;
}

bool G729DecoderHeld() noexcept {
    CriticalSectionGuard guard(g729DecoderLock);
    return g729DecoderInUse != 0;
}

void CAudioEncoderG729::Release() noexcept {
    // The destruction runs under the lock too, so a concurrent Init sees
    // the side free only once the holder is gone.
    CriticalSectionGuard guard(g729EncoderLock);
    if (holdsEngine()) g729EncoderInUse = 0;
    delete this;
}

int CAudioEncoderG729::Init() noexcept {
    CriticalSectionGuard guard(g729EncoderLock);
    if (g729EncoderInUse != 0) return 0;
    context_.reset(initBcg729EncoderChannel(0));  // 0: no VAD, every frame 10 bytes
    if (context_ == nullptr) return 0;
    g729EncoderInUse = 1;
    return 1;
}

int CAudioEncoderG729::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!holdsEngine()) return 0;
    return RunWholeFrames(in, inBytes, kG729FramePcmBytes, out, outBytes, kG729FrameBytes,
                          [this](const uint8_t* pcm, uint8_t* frame) {
                              uint8_t length = 0;
                              if (AlignedForSamples(pcm)) {
                                  bcg729Encoder(context_.get(), reinterpret_cast<const int16_t*>(pcm), frame,
                                                &length);
                                  return;
                              }
                              // The host's buffer need not be aligned for int16_t.
                              int16_t samples[kG729FrameSamples];
                              std::memcpy(samples, pcm, sizeof samples);
                              bcg729Encoder(context_.get(), samples, frame, &length);
                          });
}

void CAudioDecoderG729::Release() noexcept {
    CriticalSectionGuard guard(g729DecoderLock);
    if (holdsEngine()) g729DecoderInUse = 0;
    delete this;
}

int CAudioDecoderG729::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    CriticalSectionGuard guard(g729DecoderLock);
    if (g729DecoderInUse != 0) return 0;
    StoreFormat(channels, bitsPerSample, sampleRate);
    if (channels != 1 || bitsPerSample != 16 || sampleRate != 8000) return 0;
    context_.reset(initBcg729DecoderChannel());
    if (context_ == nullptr) return 0;
    g729DecoderInUse = 1;
    return 1;
}

int CAudioDecoderG729::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!holdsEngine()) return 0;
    // A negative padding would put frames before the payload's start or let
    // units overlap: it takes no frame (unit 0). 64-bit so that a huge
    // padding can't wrap.
    const int64_t padding = paddingByteCount;
    const int64_t unit = padding >= 0 ? padding + kG729FrameBytes : 0;
    return RunWholeFrames(in, inBytes, unit, out, outBytes, kG729FramePcmBytes,
                          [this, padding](const uint8_t* payload, uint8_t* pcm) {
                              if (AlignedForSamples(pcm)) {
                                  bcg729Decoder(context_.get(), payload + padding, kG729FrameBytes, 0, 0, 0,
                                                reinterpret_cast<int16_t*>(pcm));
                                  return;
                              }
                              int16_t samples[kG729FrameSamples];
                              bcg729Decoder(context_.get(), payload + padding, kG729FrameBytes, 0, 0, 0,
                                            samples);
                              std::memcpy(pcm, samples, sizeof samples);
                          });
}

namespace {

// Stored as given: Decode takes no frame for a negative count.
constexpr CoderParam<CAudioDecoderG729> kG729DecoderParams[] = {
    {param::kPaddingByteCount, &CAudioDecoderG729::paddingByteCount},
};

}  // namespace

int CAudioDecoderG729::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG729DecoderParams, NameCase::kIgnore, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderG729::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG729DecoderParams, info);
}

}  // namespace vela
