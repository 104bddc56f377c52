// SPDX-License-Identifier: Apache-2.0
// EtroVision ADPCM decoding. The tables are those of Microsoft ADPCM
// (engines/ms_adpcm/ms_adpcm_block.h); the arithmetic is this format's own.
#include "adpcm/etrovision_adpcm.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "base/fixed_point.h"
#include "base/pcm_samples.h"
#include "coders/coders.h"
#include "engines/ms_adpcm/ms_adpcm_block.h"

namespace vela {

namespace {

// Pair 0 stands in for every index without a pair of its own.
constexpr unsigned kPredictorPairs = 7;

struct ChannelSetup {
    int32_t coef1;
    int32_t coef2;
    int32_t step;
};

inline ChannelSetup SetUpChannel(int channels, int k, const unsigned char* header) noexcept {
    const unsigned predictor = header[k];
    const unsigned index = predictor < kPredictorPairs ? predictor : 0;
    return {AdaptCoeff1[index], AdaptCoeff2[index], ReadLe16(header + channels + 2 * k)};
}

// One code of a channel from its two previous samples; advances the step.
inline int32_t DecodeCode(unsigned code, int32_t sample1, int32_t sample2, ChannelSetup& c) noexcept {
    // An arithmetic shift: a sum of -1 ... -255 predicts -1, not 0.
    const int32_t prediction = (sample1 * c.coef1 + sample2 * c.coef2) >> 8;
    const int32_t e = code >= 8 ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
    // The step has no upper bound: its products wrap modulo 2^32, and only
    // the final sum is limited to 16 bits.
    const int32_t sample = Saturate16(WrapAdd32(prediction, WrapMul32(e, c.step)));
    const int32_t next = WrapMul32(c.step, AdaptationTable[code]) >> 8;
    c.step = next < 16 ? 16 : next;
    return sample;
}

inline void WriteHeaderSamples(int channels, const unsigned char* block, void* out) noexcept {
    const unsigned char* const samples1 = block + 3 * channels;
    const unsigned char* const samples2 = block + 5 * channels;
    for (int k = 0; k < channels; ++k) {
        StoreSample16(out, k, ReadLe16(samples2 + 2 * k));
        StoreSample16(out, channels + k, ReadLe16(samples1 + 2 * k));
    }
}

// The fixed stereo shape: each code byte is one frame, channel 0 in the
// high nibble; both channels advance together, their history in registers.
void DecodeStereoBlock(const unsigned char* block, void* out, int samplesPerChannel) noexcept {
    WriteHeaderSamples(2, block, out);
    ChannelSetup c0 = SetUpChannel(2, 0, block);
    ChannelSetup c1 = SetUpChannel(2, 1, block);
    int32_t a2 = ReadLe16(block + 10);  // channel 0: sample2, sample1
    int32_t a1 = ReadLe16(block + 6);
    int32_t b2 = ReadLe16(block + 12);  // channel 1
    int32_t b1 = ReadLe16(block + 8);
    const unsigned char* codes = block + 14;
    for (int n = 2; n < samplesPerChannel; ++n, ++codes) {
        const int32_t a = DecodeCode(*codes >> 4, a1, a2, c0);
        const int32_t b = DecodeCode(*codes & 15u, b1, b2, c1);
        StoreSample16(out, 2 * n, a);
        StoreSample16(out, 2 * n + 1, b);
        a2 = a1;
        a1 = a;
        b2 = b1;
        b1 = b;
    }
}

// Any shape: channel k's n-th code is nibble k + n x channels of the code
// area, high nibble first. The history is read back from the output:
// sample1 sits one frame (channels samples) back, sample2 two frames back.
void DecodeGeneralBlock(int channels, const unsigned char* block, void* out, int samplesPerChannel) noexcept {
    WriteHeaderSamples(channels, block, out);
    const unsigned char* const codes = block + 7 * channels;
    for (int k = 0; k < channels; ++k) {
        ChannelSetup c = SetUpChannel(channels, k, block);
        int nibble = k;
        std::ptrdiff_t at = 2 * channels + k;
        for (int n = 2; n < samplesPerChannel; ++n, nibble += channels, at += channels) {
            const unsigned byte = codes[nibble >> 1];
            const unsigned code = (nibble & 1) ? (byte & 15u) : (byte >> 4);
            StoreSample16(out, at,
                          DecodeCode(code, LoadSample16(out, at - channels), LoadSample16(out, at - 2 * channels), c));
        }
    }
}

// The PCM byte count of a shape, or 0 when it is refused.
int64_t ShapePcmBytes(int channels, int samplesPerChannel) noexcept {
    if (channels < 1 || samplesPerChannel < 2) return 0;
    const int64_t bytes = int64_t{2} * channels * samplesPerChannel;
    return bytes > INT_MAX ? 0 : bytes;
}

}  // namespace

int EtroVisionBlockBytes(int channels, int samplesPerChannel) noexcept {
    if (ShapePcmBytes(channels, samplesPerChannel) == 0) return 0;
    const int64_t codes = int64_t{channels} * (samplesPerChannel - 2);
    const int64_t bytes = int64_t{7} * channels + (codes + 1) / 2;
    return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

int DecodeEtroVisionBlock(int channels, const unsigned char* block, void* out,
                          int samplesPerChannel) noexcept {
    if (block == nullptr || out == nullptr || EtroVisionBlockBytes(channels, samplesPerChannel) == 0) return 0;
    if (channels == 2) {
        DecodeStereoBlock(block, out, samplesPerChannel);
    } else {
        DecodeGeneralBlock(channels, block, out, samplesPerChannel);
    }
    return 2 * channels * samplesPerChannel;
}

int CAudioDecoderADPCM_MS_EtroVision::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    return StoreFormat(channels, bitsPerSample, sampleRate);
}

int CAudioDecoderADPCM_MS_EtroVision::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    static_assert(kEtroVisionBlockBytes == 7 * kEtroVisionChannels +
                                               kEtroVisionChannels * (kEtroVisionSamplesPerChannel - 2) / 2);
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    const int blocks = inBytes / kEtroVisionBlockBytes;
    if (blocks == 0) {
        *outBytes = 0;
        return 1;
    }
    // Checked before anything is written, so a refused call leaves out as
    // it was; 64 bits because the total can pass a 32-bit count.
    const int64_t needed = int64_t{kEtroVisionPcmBytes} * blocks;
    if (!FitsCapacity(outBytes, needed)) return 0;

    const auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < blocks; ++i) {
        DecodeStereoBlock(src + int64_t{i} * kEtroVisionBlockBytes, dst + int64_t{i} * kEtroVisionPcmBytes,
                          kEtroVisionSamplesPerChannel);
    }
    *outBytes = static_cast<int>(needed);
    return 1;
}

}  // namespace vela
