// SPDX-License-Identifier: Apache-2.0
#include "adapters/aac_decoder.h"

#include <cstring>

#include <neaacdec.h>

#include "coders/coders.h"

namespace vela {

void FaadCloser::operator()(void* handle) const noexcept { NeAACDecClose(handle); }

int CAudioDecoderAAC::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    instance_.reset();
    StoreFormat(channels, bitsPerSample, sampleRate);
    streamInitialised = 0;
    instance_.reset(NeAACDecOpen());
    return 1;
}

int CAudioDecoderAAC::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (instance_ == nullptr || !BuffersUsable(in, inBytes, out, outBytes) || inBytes == 0) return 0;
    const int64_t capacity = *outBytes;
    // faad2 takes non-const buffers but only reads them.
    auto* payload = const_cast<unsigned char*>(static_cast<const unsigned char*>(in));
    unsigned long size = static_cast<unsigned long>(inBytes);

    if (streamInitialised == 0) {
        NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(instance_.get());
        config->defSampleRate = static_cast<unsigned long>(sampleRate > 0 ? sampleRate : 0);
        config->dontUpSampleImplicitSBR = 1;
        NeAACDecSetConfiguration(instance_.get(), config);

        unsigned long rate = static_cast<unsigned long>(sampleRate > 0 ? sampleRate : 0);
        auto channelCount = static_cast<unsigned char>(channels);
        const long headerBytes = NeAACDecInit(instance_.get(), payload, size, &rate, &channelCount);
        if (headerBytes < 0) {
            instance_.reset();
            return 0;
        }
        // faad2 never reports more header than it was given; clamped anyway,
        // so the pointer can't leave the payload.
        const unsigned long skip =
            static_cast<unsigned long>(headerBytes) < size ? static_cast<unsigned long>(headerBytes) : size;
        payload += skip;
        size -= skip;
        sampleRate = static_cast<int32_t>(rate);
        channels = channelCount;
        streamInitialised = 1;
    }

    *outBytes = 0;
    if (size == 0) return 0;
    NeAACDecFrameInfo frameInfo{};
    const void* pcm = NeAACDecDecode(instance_.get(), &frameInfo, payload, size);
    if (pcm == nullptr || frameInfo.samples == 0) return 0;
    // How much PCM a frame yields depends on the stream (channels, SBR),
    // which the host can't know in advance: a frame larger than the
    // capacity is refused rather than written past the host's buffer.
    const uint64_t bytes = uint64_t{frameInfo.samples} * sizeof(int16_t);
    if (capacity < 0 || bytes > static_cast<uint64_t>(capacity)) return 0;
    std::memcpy(out, pcm, static_cast<std::size_t>(bytes));
    *outBytes = static_cast<int>(bytes);
    return 1;
}

}  // namespace vela
