// SPDX-License-Identifier: Apache-2.0
// AAC (ADTS frames, an ADIF stream or raw access units) through faad2: one
// frame per Decode, interleaved 16-bit PCM out.
//
// faad2 is initialised from the first payload after Init, with the sample
// rate given to Init as its default and implicit SBR left at the core rate;
// an ADIF header at the start of that payload is skipped in the same call.
#ifndef VELA_ADAPTERS_AAC_DECODER_H
#define VELA_ADAPTERS_AAC_DECODER_H

#include <cstdint>
#include <memory>

#include "VelaAudioCodec.h"

namespace vela {

struct FaadCloser {
    void operator()(void* handle) const noexcept;
};

class CAudioDecoderAAC final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderAAC(int32_t codec) noexcept : CAudioDecoderBase(codec) { sampleRate = 16000; }
    void Release() noexcept override { delete this; }
    // Closes any earlier faad2 instance, stores the format and opens a new
    // one; 1 (also when faad2 could not open one).
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Reads *outBytes as the capacity of out. Decodes one frame; bytes after
    // it are dropped. 1 with *outBytes the PCM bytes written; 0 with
    // *outBytes 0 when faad2 produced nothing (its start-up delay, a damaged
    // or short frame) or the frame doesn't fit the capacity. Without a faad2
    // instance (before Init, after a failed stream initialisation), and for
    // bad arguments, 0 with *outBytes untouched.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    int32_t streamInitialised = 0;

private:
    std::unique_ptr<void, FaadCloser> instance_;
};

}  // namespace vela

#endif  // VELA_ADAPTERS_AAC_DECODER_H
