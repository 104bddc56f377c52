// SPDX-License-Identifier: Apache-2.0
#include "platform/acm/ms_adpcm_driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engines/ms_adpcm/ms_adpcm_block.h"

namespace vela {

namespace {

// Offers Microsoft ADPCM as the counterpart of a mono or stereo PCM format and decodes ADPCM
// blocks to 8-bit or 16-bit PCM. ConvertFormat builds the ADPCM record for a given PCM format;
// OpenConverter takes such a record with a PCM target, checks both, and hands back a converter
// that decodes whole blocks. The two sides must agree on samples per block and on the coefficient
// table, since OpenConverter refuses a record that differs in either. Converters keep their own
// sizes and buffer, so they share no mutable state with the driver.
constexpr uint16_t kNumCoef = 7;
// Both bounds are inclusive and limit only what ConvertFormat offers; OpenConverter accepts other
// nonzero rates if source and target agree.
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 48000;

// Byte offsets of the Microsoft ADPCM fields behind the 18-byte part.
constexpr std::size_t kSamplesPerBlockOffset = sizeof(WAVEFORMATEX);
constexpr std::size_t kNumCoefOffset = kSamplesPerBlockOffset + 2;
constexpr std::size_t kCoefOffset = kNumCoefOffset + 2;
static_assert(kCoefOffset + 4 * kNumCoef == kMsAdpcmFormatBytes);

// Format records may sit at any address: every field goes through memcpy.
WAVEFORMATEX ReadFormat(const void* p) noexcept {
    WAVEFORMATEX f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The caller must know that offset + sizeof(T) bytes are present; nothing here checks cbSize.
template <class T>
T ReadField(const void* format, std::size_t offset) noexcept {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(format) + offset, sizeof v);
    return v;
}

template <class T>
void WriteField(void* format, std::size_t offset, T v) noexcept {
    std::memcpy(static_cast<uint8_t*>(format) + offset, &v, sizeof v);
}

// The derived fields must match exactly: 16-bit stereo at 44100 Hz needs nBlockAlign 2 * 16 / 8 =
// 4 and nAvgBytesPerSec 176400. The product is taken in 64 bits so that a huge rate cannot wrap
// round to a matching value.
bool IsConsistentPcm(const WAVEFORMATEX& f) noexcept {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec == 0) return false;
    const uint32_t blockAlign = uint32_t{f.nChannels} * f.wBitsPerSample / 8;
    return f.nBlockAlign == blockAlign && uint64_t{f.nAvgBytesPerSec} == uint64_t{blockAlign} * f.nSamplesPerSec;
}

// Reads all 50 bytes of the record, so cbSize has to be checked first. The coefficients lie as
// interleaved pairs, 4 bytes apart, and their order counts.
bool HasStandardCoefficients(const WAVEFORMATEX* format) noexcept {
    if (ReadField<uint16_t>(format, kNumCoefOffset) != kNumCoef) return false;
    for (uint16_t i = 0; i < kNumCoef; ++i) {
        if (ReadField<int16_t>(format, kCoefOffset + 4u * i) != AdaptCoeff1[i]) return false;
        if (ReadField<int16_t>(format, kCoefOffset + 4u * i + 2) != AdaptCoeff2[i]) return false;
    }
    return true;
}

// Convert overwrites scratch_, so calls on one converter must not overlap.
class CMsAdpcmConverter final : public AcmConverter {
public:
    CMsAdpcmConverter(int channels, int blockAlign, int blockSamples, bool eightBit,
                      std::unique_ptr<int16_t[]> scratch) noexcept
        : channels_(channels),
          blockAlign_(blockAlign),
          blockSamples_(blockSamples),
          eightBit_(eightBit),
          scratch_(std::move(scratch)) {}

    // Decodes as many whole blocks as both buffers allow and leaves the rest unused. With 256-byte
    // blocks of 500 samples and 16-bit output, 1000 source bytes hold 3 blocks, but 2500 output
    // bytes take only 2, so 512 and 2000 bytes are reported. Less than one block is still a
    // success, with 0 used on both sides. OpenConverter rules out a zero block size, which both
    // divisions rely on.
    MMRESULT Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, uint32_t* srcUsed,
                     uint32_t* dstUsed) noexcept override {
        const uint32_t blockOut = static_cast<uint32_t>(blockSamples_) * (eightBit_ ? 1u : 2u);
        uint32_t blocks = srcLength / static_cast<uint32_t>(blockAlign_);
        if (dstLength / blockOut < blocks) blocks = dstLength / blockOut;
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint8_t* block = src + std::size_t{i} * static_cast<uint32_t>(blockAlign_);
            uint8_t* out = dst + std::size_t{i} * blockOut;
            // The decoder writes int16_t values, so it may write straight into the output only at
            // an aligned address; otherwise the block goes through scratch_.
            if (!eightBit_ && reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
                DecodeMsAdpcmBlock(block, blockAlign_, channels_, reinterpret_cast<int16_t*>(out));
                continue;
            }
            DecodeMsAdpcmBlock(block, blockAlign_, channels_, scratch_.get());
            if (!eightBit_) {
                std::memcpy(out, scratch_.get(), blockOut);
                continue;
            }
            // 8-bit PCM is unsigned: the high byte of the 16-bit sample,
            // offset by 128.
            for (int k = 0; k < blockSamples_; ++k) {
                // For example, -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
                out[k] = static_cast<uint8_t>((static_cast<uint16_t>(scratch_[k]) >> 8) ^ 0x80u);
            }
        }
        *srcUsed = blocks * static_cast<uint32_t>(blockAlign_);
        *dstUsed = blocks * blockOut;
        return MMSYSERR_NOERROR;
    }

private:
    int channels_;
    int blockAlign_;
    int blockSamples_;  // all channels together
    bool eightBit_;
    std::unique_ptr<int16_t[]> scratch_;  // one block, for 8-bit or unaligned output
};

}  // namespace

void CAcmMsAdpcmDriver::Details(ACMDRIVERDETAILSA& details) const noexcept {
    details.fccType = 0x63647561u;  // 'audc', an audio codec
    details.fccComp = 0;
    details.wMid = 0;
    details.wPid = 0;
    details.vdwACM = 0x01000000u;
    details.vdwDriver = 0x01000000u;
    details.fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
    details.cFormatTags = 2;
    details.cFilterTags = 0;
    details.hicon = nullptr;
    std::snprintf(details.szShortName, sizeof details.szShortName, "%s", "MS-ADPCM");
    std::snprintf(details.szLongName, sizeof details.szLongName, "%s", "Microsoft ADPCM decoder");
    details.szCopyright[0] = '\0';
    details.szLicensing[0] = '\0';
    std::snprintf(details.szFeatures, sizeof details.szFeatures, "%s",
                  "Decodes Microsoft ADPCM blocks to 8-bit or 16-bit PCM");
}

// Each PCM format has one partner, at index 0, so an enumeration ends at index 1. An unsuitable
// format is reported before out is checked.
MMRESULT CAcmMsAdpcmDriver::ConvertFormat(const WAVEFORMATEX& format, uint32_t index, WAVEFORMATEX* out,
                                          uint32_t outBytes, ACMFORMATDETAILSA& details) const noexcept {
    if (index != 0 || !IsConsistentPcm(format)) return ACMERR_NOTPOSSIBLE;
    if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate) return ACMERR_NOTPOSSIBLE;
    if (out == nullptr || outBytes < kMsAdpcmFormatBytes) return MMSYSERR_INVALPARAM;

    const uint32_t channels = format.nChannels;
    const uint32_t rate = format.nSamplesPerSec;
    const uint32_t blockAlign = MsAdpcmDriverBlockAlign(rate, channels);
    const uint32_t samplesPerBlock = MsAdpcmDriverSamplesPerBlock(blockAlign, channels);
    WAVEFORMATEX adpcm;
    adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
    adpcm.nChannels = static_cast<uint16_t>(channels);
    adpcm.nSamplesPerSec = rate;
    // Rounded down; a 256-byte block of 500 samples at 8000 Hz gives 4096 bytes per second.
    adpcm.nAvgBytesPerSec = static_cast<uint32_t>(uint64_t{rate} * blockAlign / samplesPerBlock);
    adpcm.nBlockAlign = static_cast<uint16_t>(blockAlign);
    adpcm.wBitsPerSample = 4;
    adpcm.cbSize = kMsAdpcmFormatExtraBytes;
    // format is not read from here on, so out may be the same record.
    std::memcpy(out, &adpcm, sizeof adpcm);
    WriteField<uint16_t>(out, kSamplesPerBlockOffset, static_cast<uint16_t>(samplesPerBlock));
    WriteField<uint16_t>(out, kNumCoefOffset, kNumCoef);
    for (uint16_t i = 0; i < kNumCoef; ++i) {
        WriteField<int16_t>(out, kCoefOffset + 4u * i, static_cast<int16_t>(AdaptCoeff1[i]));
        WriteField<int16_t>(out, kCoefOffset + 4u * i + 2, static_cast<int16_t>(AdaptCoeff2[i]));
    }

    details.dwFormatTag = WAVE_FORMAT_ADPCM;
    details.fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
    // The remainder is padded to three digits: 22050 gives "22.050 kHz".
    std::snprintf(details.szFormat, sizeof details.szFormat, "%u.%03u kHz, 4 Bit, %s", rate / 1000, rate % 1000,
                  channels == 1 ? "Mono" : "Stereo");
    return MMSYSERR_NOERROR;
}

// src must be readable for 18 + cbSize bytes. The caller owns the returned converter.
AcmConverter* CAcmMsAdpcmDriver::OpenConverter(const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                                               MMRESULT* result) noexcept {
    *result = ACMERR_NOTPOSSIBLE;
    const WAVEFORMATEX in = ReadFormat(src);
    const WAVEFORMATEX out = ReadFormat(dst);
    // The cbSize test must precede the reads of the fields behind the 18-byte part.
    if (in.wFormatTag != WAVE_FORMAT_ADPCM || in.wBitsPerSample != 4 || in.cbSize < kMsAdpcmFormatExtraBytes) {
        return nullptr;
    }
    if (in.nChannels != 1 && in.nChannels != 2) return nullptr;
    const int channels = in.nChannels;
    const int blockSamples = MsAdpcmBlockSamples(in.nBlockAlign, channels);
    if (blockSamples == 0) return nullptr;
    if (ReadField<uint16_t>(src, kSamplesPerBlockOffset) !=
        MsAdpcmDriverSamplesPerBlock(in.nBlockAlign, static_cast<uint32_t>(channels))) {
        return nullptr;
    }
    // The block engine knows the standard pairs only; a format carrying
    // others would decode to the wrong signal.
    if (!HasStandardCoefficients(src)) return nullptr;
    // Only the sample width may change; there is no resampling or channel mixing.
    if (!IsConsistentPcm(out) || out.nChannels != in.nChannels || out.nSamplesPerSec != in.nSamplesPerSec) {
        return nullptr;
    }

    *result = MMSYSERR_NOMEM;
    // Sized for one block over all channels, the most a single decode writes.
    std::unique_ptr<int16_t[]> scratch(new (std::nothrow) int16_t[static_cast<std::size_t>(blockSamples)]);
    if (!scratch) return nullptr;
    auto* converter = new (std::nothrow)
        CMsAdpcmConverter(channels, in.nBlockAlign, blockSamples, out.wBitsPerSample == 8, std::move(scratch));
    if (converter == nullptr) return nullptr;
    *result = MMSYSERR_NOERROR;
    return converter;
}

}  // namespace vela
