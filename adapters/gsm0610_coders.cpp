// SPDX-License-Identifier: Apache-2.0
#include "adapters/gsm0610_coders.h"

#include <cstring>

#include <gsm.h>

#include "coders/coders.h"

namespace vela {

static_assert(sizeof(gsm_signal) == sizeof(int16_t), "libgsm samples are 16-bit");
static_assert(sizeof(gsm_frame) == kGsmFrameBytes, "libgsm frames are 33 bytes");
static_assert(GSM_MAGIC == kGsmSignature, "the frame signature is 0xD");

void GsmStateCloser::operator()(gsm_state* state) const noexcept { gsm_destroy(state); }

int CAudioEncoderGSM0610::Init() noexcept {
    state_.reset();
    state_.reset(gsm_create());
    return 1;
}

int CAudioEncoderGSM0610::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (state_ == nullptr || !BuffersUsable(in, inBytes, out, outBytes) || inBytes < kGsmFramePcmBytes) return 0;
    // libgsm takes a non-const, aligned sample array; the host's need be
    // neither.
    gsm_signal samples[kGsmFrameSamples];
    std::memcpy(samples, in, sizeof samples);
    gsm_encode(state_.get(), samples, static_cast<gsm_byte*>(out));
    *outBytes = kGsmFrameBytes;
    return 1;
}

int CAudioDecoderGSM0610::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    StoreFormat(channels, bitsPerSample, sampleRate);
    state_.reset();
    state_.reset(gsm_create());
    return 1;
}

int CAudioDecoderGSM0610::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (state_ == nullptr || !BuffersUsable(in, inBytes, out, outBytes) || inBytes < kGsmFrameBytes) return 0;
    gsm_frame frame;
    std::memcpy(frame, in, sizeof frame);
    // libgsm refuses a frame without the signature and writes nothing;
    // that is a failed frame, not 320 bytes of whatever out held. An
    // aligned out takes the samples directly.
    if (AlignedForSamples(out)) {
        if (gsm_decode(state_.get(), frame, static_cast<gsm_signal*>(out)) != 0) return 0;
    } else {
        gsm_signal samples[kGsmFrameSamples];
        if (gsm_decode(state_.get(), frame, samples) != 0) return 0;
        std::memcpy(out, samples, sizeof samples);
    }
    *outBytes = kGsmFramePcmBytes;
    return 1;
}

}  // namespace vela
