// SPDX-License-Identifier: Apache-2.0
#include "waveform/ima_adpcm_coders.h"

#include <climits>
#include <cstring>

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
    for (int ch = 0; ch < 2; ++ch) {
        // The first code of this block is decoded from the state after the
        // previous block's last code: that is what the header must hold.
        ADPCMState start = stereoState[ch];
        DecodeADPCMC(lastCode[ch], &start);
        ima::WriteHeader(start, out + 4 * ch);
    }
    int written = 8;
    for (int base = 0; base < samples; base += 16) {
        uint8_t bytes[8];
        ima::EncodeStereoChunk(in, base, samples, stereoState, lastCode, bytes);
        if (!FitsCapacity(outBytes, written + 8)) return 0;
        std::memcpy(out + written, bytes, sizeof bytes);
        written += 8;
    }
    *outBytes = written;
    return 1;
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
