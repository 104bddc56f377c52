// SPDX-License-Identifier: Apache-2.0
// What a coder's next call gives: the most bytes one Decode or Encode can
// write for an input size, and the PCM format a decoder puts out. One rule
// per codec, beside the factory table that builds the coders, so that the
// C interface (which checks every call against the bound), and through it
// the hosts, need no size formula of their own.
#ifndef VELA_FACTORY_CODER_OUTPUT_H
#define VELA_FACTORY_CODER_OUTPUT_H

#include <cstdint>

#include "VelaAudioCodec.h"

namespace vela {

// The most bytes the next Decode (Encode) with inBytes of input can write
// with the coder's present state: exact, or at most one frame (a block, a
// packing group) above. 0 for a negative inBytes, for a coder the factory
// did not build, and for calls that write nothing (a required Init not
// done, an unusable parameter, an input shorter than a frame).
int64_t DecoderOutputBound(const CAudioDecoderBase& decoder, int64_t inBytes) noexcept;
int64_t EncoderOutputBound(const CAudioEncoderBase& encoder, int64_t inBytes) noexcept;

struct PcmFormat {
    int32_t channels;
    int32_t bitsPerSample;
    int32_t sampleRate;
};

// The PCM a decoder gives now: the format it was set up with, except where
// the codec or the stream fixes it.
PcmFormat DecoderOutputFormat(const CAudioDecoderBase& decoder) noexcept;

}  // namespace vela

#endif  // VELA_FACTORY_CODER_OUTPUT_H
