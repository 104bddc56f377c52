// SPDX-License-Identifier: Apache-2.0
#include "waveform/ima_adpcm_coders.h"

#include <climits>

#include "base/param_names.h"
#include "base/pcm_samples.h"
#include "coders/coders.h"

namespace vela {

namespace {

constexpr CoderParam<CAudioEncoderIMA_ADPCM> kImaEncoderParams[] = {
    {param::kChannel, &CAudioEncoderIMA_ADPCM::channel, [](int32_t v) { return v == 1 || v == 2; }},
};

}  // namespace

int CAudioEncoderIMA_ADPCM::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kImaEncoderParams, NameCase::kIgnore, name, value) != nullptr ? 1 : 0;
}

int CAudioEncoderIMA_ADPCM::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kImaEncoderParams, info);
}

int CAudioEncoderIMA_ADPCM::Init() noexcept {
    lastCode[0] = 0;
    lastCode[1] = 0;
    stereoState[0] = {0, 0};
    stereoState[1] = {0, 0};
    return 1;
}

int CAudioEncoderIMA_ADPCM::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    auto* block = static_cast<uint8_t*>(out);
    const int samples = inBytes / 2;
    return channel == 2 ? EncodeStereo(in, samples, block, outBytes) : EncodeMono(in, samples, block, outBytes);
}

int CAudioEncoderIMA_ADPCM::EncodeMono(const void* in, int samples, uint8_t* out, int* outBytes) noexcept {
    *outBytes = samples < 1 ? 0 : ima::EncodeMonoBlock(in, samples, out);
    return 1;
}

int CAudioEncoderIMA_ADPCM::EncodeStereo(const void* in, int samples, uint8_t* out, int* outBytes) noexcept {
    if (!FitsCapacity(outBytes, 8)) return 0;
    // The first code of this block is quantized against the state the
    // previous block's last code left: that is what the headers hold.
    ima::WriteHeader(stereoState[0], out);
    ima::WriteHeader(stereoState[1], out + 4);
    const int chunks = samples / 16 + (samples % 16 != 0 ? 1 : 0);
    const int room = (*outBytes - 8) / 8;
    if (chunks <= room) {
        ima::EncodeStereoChunks(in, samples, chunks, chunks, stereoState, lastCode, out + 8);
        *outBytes = 8 + 8 * chunks;
        return 1;
    }
    // The chunk that does not fit is still coded, so both channels have
    // moved on over it, as when the chunks are coded one by one.
    ima::EncodeStereoChunks(in, samples, room + 1, room, stereoState, lastCode, out + 8);
    return 0;
}

int CAudioDecoderIMA_ADPCM::Init(int ch, int bits, int rate) noexcept {
    return StoreFormat(ch, bits, rate);
}

int CAudioDecoderIMA_ADPCM::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    // Up to four PCM bytes per code byte: the count must fit *outBytes.
    if (!BuffersUsable(in, inBytes, out, outBytes) || inBytes > INT_MAX / 4) return 0;
    const auto* src = static_cast<const uint8_t*>(in);
    void* const pcm = out;
    const bool stereo = channels == 2;
    const int h = noHeader != 0 ? 0 : (stereo ? 8 : 4);
    *outBytes = 0;
    if (inBytes <= h) return 1;

    ADPCMState left{0, 0};
    ADPCMState right{0, 0};
    if (h != 0) {
        left = ima::ReadHeader(src);
        if (stereo) right = ima::ReadHeader(src + 4);
    }
    const uint8_t* data = src + h;
    const int len = inBytes - h;
    const int n = stereo ? ima::DecodeStereo(data, len, left, right, pcm) : ima::DecodeMono(data, len, left, pcm);
    *outBytes = 2 * n;
    return 1;
}

}  // namespace vela
