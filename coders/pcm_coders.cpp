// SPDX-License-Identifier: Apache-2.0
#include "coders/pcm_coders.h"

#include <cstdint>
#include <cstring>

#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

// Moves PCM straight between caller buffers and keeps no samples from one call to the next. An
// input larger than the output is cut by the encoder but refused by the decoder. One parameter
// table serves both SetParameter and GetParameters, and its swapbyte field picks the copy path in
// Decode.
constexpr CoderParam<CAudioDecoderPCM> kPcmDecoderParams[] = {
    {param::kSwapByte, &CAudioDecoderPCM::swapbyte, nullptr, true},
};

}  // namespace

int CAudioEncoderPCM::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    // The capacity must be positive before the size_t cast below, where a negative count would
    // become a huge length.
    if (!BuffersUsable(in, inBytes, out, outBytes) || inBytes == 0 || *outBytes <= 0) return 0;
    const int capacity = *outBytes;
    if (inBytes > capacity) {
        // Talk-back keeps the start of an oversized buffer; *outBytes already
        // holds the count written.
        std::memmove(out, in, static_cast<std::size_t>(capacity));
        return 1;
    }
    // memmove keeps the copy correct when in and out overlap.
    std::memmove(out, in, static_cast<std::size_t>(inBytes));
    *outBytes = inBytes;
    return 1;
}

int CAudioDecoderPCM::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    return StoreFormat(channels, bitsPerSample, sampleRate);
}

int CAudioDecoderPCM::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes) || !FitsCapacity(outBytes, inBytes)) return 0;
    if (inBytes > 0) {
        const auto* src = static_cast<const uint8_t*>(in);
        auto* dst = static_cast<uint8_t*>(out);
        const auto n = static_cast<std::size_t>(inBytes);
        if (swapbyte == 0) {
            std::memmove(dst, src, n);
        } else {
            std::size_t i = 0;
            // Needs a whole pair: with n = 5, bytes 0-1 and 2-3 are exchanged and i stops at 4,
            // the leftover byte.
            for (; i + 1 < n; i += 2) {
                // Saved first, so the exchange also works in place when out equals in.
                const uint8_t first = src[i];
                dst[i] = src[i + 1];
                dst[i + 1] = first;
            }
            if (i < n) dst[i] = src[i];
        }
    }
    *outBytes = inBytes;
    return 1;
}

int CAudioDecoderPCM::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kPcmDecoderParams, NameCase::kIgnore, name, value) != nullptr ? 1 : 0;
}

int CAudioDecoderPCM::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kPcmDecoderParams, info);
}

}  // namespace vela
