// SPDX-License-Identifier: Apache-2.0
// GSM 06.10 full-rate speech (RPE-LTP, 13 kbit/s) through libgsm with no
// options: one 160-sample frame of 8000 Hz mono PCM (320 bytes) per Encode,
// one 33-byte frame per Decode.
//
// Frame: 33 bytes, the 4-bit signature 0xD in the upper half of the first
// byte, then the 260 parameter bits, most significant bit first.
#ifndef VELA_ADAPTERS_GSM0610_CODERS_H
#define VELA_ADAPTERS_GSM0610_CODERS_H

#include <cstdint>
#include <memory>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"

struct gsm_state;

namespace vela {

constexpr int kGsmFrameSamples = VELA_GSM0610_FRAME_SAMPLES;
constexpr int kGsmFramePcmBytes = kGsmFrameSamples * 2;
constexpr int kGsmFrameBytes = VELA_GSM0610_FRAME_BYTES;
constexpr uint8_t kGsmSignature = 0xD;

struct GsmStateCloser {
    void operator()(gsm_state* state) const noexcept;
};
using GsmStatePtr = std::unique_ptr<gsm_state, GsmStateCloser>;

class CAudioEncoderGSM0610 final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderGSM0610(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Starts from a fresh libgsm state; 1 (also when none could be made).
    int Init() noexcept override;
    // Encodes the first 320 bytes of in into 33 bytes at out (the caller
    // provides the room; *outBytes is not read). 0, with out and *outBytes
    // as the caller left them, for fewer than 320 bytes, no state or bad
    // arguments. Input past the first frame is ignored.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

private:
    GsmStatePtr state_;
};

class CAudioDecoderGSM0610 final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderGSM0610(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // Stores the format and starts from a fresh libgsm state; 1.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Decodes the first 33 bytes of in into 320 bytes at out (the caller
    // provides the room; *outBytes is not read). 0, with out and *outBytes
    // as the caller left them, for fewer than 33 bytes, a frame without the
    // 0xD signature, no state or bad arguments. Bytes past the first frame
    // are ignored.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

private:
    GsmStatePtr state_;
};

}  // namespace vela

#endif  // VELA_ADAPTERS_GSM0610_CODERS_H
