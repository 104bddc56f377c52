// SPDX-License-Identifier: Apache-2.0
// The Microsoft ADPCM decoder: whole blocks through the block engine.
#include "adpcm/ms_adpcm.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

int CAudioDecoderADPCM_MS::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    return StoreFormat(channels, bitsPerSample, sampleRate);
}

int CAudioDecoderADPCM_MS::DecodeBlock(const uint8_t* block, uint8_t* out) const noexcept {
    return 2 * DecodeMsAdpcmBlock(block, blockAlign, channels, out);
}

int CAudioDecoderADPCM_MS::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (channels < 1 || channels > 2 || blockAlign <= 0) return 0;
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    // A block shorter than its own header cannot be decoded without reading
    // past it; refuse the setting rather than any particular payload.
    if (blockAlign < MsAdpcmHeaderBytes(channels)) return 0;
    const int blockSamples = MsAdpcmBlockSamples(blockAlign, channels);
    const int blocks = inBytes / blockAlign;
    if (blocks == 0) {
        *outBytes = 0;
        return 1;
    }

    const int64_t blockBytes = int64_t{2} * blockSamples;
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    int64_t written = 0;
    for (int i = 0; i < blocks; ++i) {
        // A block too long for a 32-bit byte count (blockSamples 0) never fits.
        if (blockSamples == 0 || !FitsCapacity(outBytes, written + blockBytes)) return 0;
        DecodeBlock(src + int64_t{i} * blockAlign, dst + written);
        written += blockBytes;
    }
    *outBytes = static_cast<int>(written);
    return 1;
}

namespace {

// Both names match exactly and take any value.
constexpr CoderParam<CAudioDecoderADPCM_MS> kMsAdpcmParams[] = {
    {param::kSamplePerBlock, &CAudioDecoderADPCM_MS::samplePerBlock},
    {param::kBlockAlign, &CAudioDecoderADPCM_MS::blockAlign},
};

}  // namespace

int CAudioDecoderADPCM_MS::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kMsAdpcmParams, NameCase::kExact, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderADPCM_MS::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kMsAdpcmParams, info);
}

}  // namespace vela
