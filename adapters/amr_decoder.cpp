// SPDX-License-Identifier: Apache-2.0
#include "adapters/amr_decoder.h"

#include <cstring>

#include <opencore-amrnb/interf_dec.h>

#include "base/amr_frames.h"
#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

constexpr uint8_t kAmrUnknownFrameType = 9;

constexpr uint8_t HeaderByte(uint8_t frameType, uint8_t quality) noexcept {
    return static_cast<uint8_t>(((frameType & 0x0Fu) << 3) | ((quality & 1u) << 2));
}

constexpr uint8_t FrameType(int32_t bitrate) noexcept {
    for (uint8_t ft = 0; ft < 8; ++ft) {
        if (kAmrModeBitrate[ft] == bitrate) return ft;
    }
    return kAmrUnknownFrameType;
}

}  // namespace

int AmrSpeechBytes(uint8_t header) noexcept { return AmrSpeechBytesAfter(header); }

void AmrDecoderCloser::operator()(void* state) const noexcept { Decoder_Interface_exit(state); }

int CAudioDecoderAMR::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    StoreFormat(channels, bitsPerSample, sampleRate);
    state_.reset();
    state_.reset(Decoder_Interface_init());
    return 1;
}

int CAudioDecoderAMR::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (state_ == nullptr || !BuffersUsable(in, inBytes, out, outBytes)) return 0;
    const auto* payload = static_cast<const uint8_t*>(in);
    // Zeroed so the decoder never sees stale bytes past a short mode's
    // speech bits.
    uint8_t frame[1 + kAmrMaxSpeechBytes] = {};
    int headerBytes = 0;
    if (HasFrameHeader != 0) {
        if (inBytes < 1) return 0;
        frame[0] = payload[0];
        headerBytes = 1;
    } else {
        frame[0] = HeaderByte(FrameType(bitrate), qualityBit);
    }
    const int speechBytes = AmrSpeechBytes(frame[0]);
    // A truncated frame is refused rather than decoded from invented bits.
    if (inBytes - headerBytes < speechBytes) return 0;
    // A frame type without speech bits may come with no payload at all
    // (in null, inBytes 0), which memcpy may not be handed even for 0 bytes.
    if (speechBytes > 0) std::memcpy(frame + 1, payload + headerBytes, static_cast<std::size_t>(speechBytes));

    // opencore-amrnb writes no samples for frame types 9 to 14; cleared, such
    // frames come out as silence instead of whatever the buffer held.
    int16_t samples[kAmrFrameSamples] = {};
    Decoder_Interface_Decode(state_.get(), frame, samples, 0);
    std::memcpy(out, samples, sizeof samples);
    *outBytes = kAmrFramePcmBytes;
    return 1;
}

namespace {

// Any "bitrate" is kept: it only picks the frame type of bare frames.
constexpr CoderParam<CAudioDecoderAMR> kAmrDecoderParams[] = {
    {param::kHasFrameHeader, &CAudioDecoderAMR::HasFrameHeader, nullptr, true},
    {param::kBitrateBps, &CAudioDecoderAMR::bitrate},
};

}  // namespace

int CAudioDecoderAMR::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kAmrDecoderParams, NameCase::kIgnore, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderAMR::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kAmrDecoderParams, info);
}

}  // namespace vela
