// SPDX-License-Identifier: Apache-2.0
// The built-in "MS-ADPCM" codec driver of the codec manager: pairs each PCM
// format with a Microsoft ADPCM format (WAVE format tag 2) and converts
// whole ADPCM blocks to 16-bit or 8-bit PCM.
//
// The ADPCM format record is the 18-byte WAVEFORMATEX followed by 32 extra
// bytes: wSamplesPerBlock, wNumCoef (7), then the seven standard
// coefficient pairs (iCoef1, iCoef2), each a native 16-bit value.
#ifndef VELA_PLATFORM_ACM_MS_ADPCM_DRIVER_H
#define VELA_PLATFORM_ACM_MS_ADPCM_DRIVER_H

#include <cstdint>

#include "platform/acm/acm.h"

namespace vela {

// The bytes behind the 18-byte part of a Microsoft ADPCM format.
constexpr uint16_t kMsAdpcmFormatExtraBytes = 32;
// The whole Microsoft ADPCM format record.
constexpr uint32_t kMsAdpcmFormatBytes = sizeof(WAVEFORMATEX) + kMsAdpcmFormatExtraBytes;

// Block length the driver offers: 256 x channels x max(1, rate / 11025).
constexpr uint32_t MsAdpcmDriverBlockAlign(uint32_t sampleRate, uint32_t channels) noexcept {
    const uint32_t scale = sampleRate / 11025 > 1 ? sampleRate / 11025 : 1;
    return 256 * channels * scale;
}

// Samples per channel in one block: (blockAlign - 7 x channels) x 2 /
// channels + 2, for a block at least as long as its header.
constexpr uint32_t MsAdpcmDriverSamplesPerBlock(uint32_t blockAlign, uint32_t channels) noexcept {
    return (blockAlign - 7 * channels) * 2 / channels + 2;
}

class CAcmMsAdpcmDriver : public AcmCodecDriver {
public:
    void Details(ACMDRIVERDETAILSA& details) const noexcept override;
    uint32_t MaxFormatSize() const noexcept override { return kMsAdpcmFormatBytes; }
    // Given a PCM format of 8000 to 48000 Hz, 1 or 2 channels and 8 or 16
    // bits (with consistent nBlockAlign and nAvgBytesPerSec), offers one
    // format: the matching Microsoft ADPCM format.
    MMRESULT ConvertFormat(const WAVEFORMATEX& format, uint32_t index, WAVEFORMATEX* out, uint32_t outBytes,
                           ACMFORMATDETAILSA& details) const noexcept override;
    // Microsoft ADPCM (1 or 2 channels, 4 bits, the standard coefficients,
    // wSamplesPerBlock matching nBlockAlign) to PCM of the same rate and
    // channels, 8 or 16 bits. Conversion takes whole blocks, as many as
    // fit the destination.
    AcmConverter* OpenConverter(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, MMRESULT* result) noexcept override;
};

}  // namespace vela

#endif  // VELA_PLATFORM_ACM_MS_ADPCM_DRIVER_H
