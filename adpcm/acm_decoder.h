// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM decoded through the codec manager: Init finds the codec
// driver named exactly "MS-ADPCM", takes the first ADPCM format it pairs
// with the stream's PCM format and opens a conversion stream from that
// format to the PCM format; Decode hands each payload to the stream in one
// conversion. Payloads are whole blocks of the driver's format.
#ifndef VELA_ADPCM_ACM_DECODER_H
#define VELA_ADPCM_ACM_DECODER_H

#include <cstdint>
#include <memory>

#include "VelaAudioCodec.h"
#include "platform/acm/acm.h"
#include "platform/critical_section.h"

namespace vela {

// Decoder for AUDIO_CODEC_ACM. The base format fields keep their
// construction values; the format lives in dstFormat. One recursive lock
// serialises set-up, release and conversion, so a Decode racing a re-Init
// from another thread sees either the old stream, the new one, or none.
// Set-up and release also hold the process's one codec manager lock
// (platform/acm/acm_setup_lock.h), so that decoders of different threads
// never open or close drivers and streams at the same time; their
// conversions run side by side.
class CAudioDecoderACM final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderACM(int32_t codec) noexcept : CAudioDecoderBase(codec) {}
    ~CAudioDecoderACM() override;
    void Release() noexcept override;
    // Sets up driver, formats and stream for this PCM format; 1 on success,
    // 0 when any step fails. With the values of the last completed set-up it
    // returns 1 and changes nothing; after a failed set-up it tries again.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Converts the whole payload in one conversion. *outBytes is read as the
    // capacity of out and receives the bytes produced, never more than the
    // capacity. 0 with *outBytes untouched when there is no stream, an
    // argument is unusable, or the conversion fails.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    HACMDRIVER driver = nullptr;                // the opened "MS-ADPCM" driver
    HACMSTREAM stream = nullptr;                // the open stream, ADPCM to PCM
    std::unique_ptr<uint8_t[]> srcFormat;       // the ADPCM format, srcFormatBytes long
    uint32_t srcFormatBytes = 0;                // the driver's largest format size
    std::unique_ptr<WAVEFORMATEX> dstFormat;    // the PCM format of the output

private:
    // Closes the stream and the driver and frees both formats; returns 1.
    int ReleaseResources() noexcept;
    // Builds dstFormat and opens the driver; 1 when driver is open.
    int FindDriver(int channels, int sampleRate, int bitsPerSample) noexcept;
    // Opens stream from srcFormat to dstFormat; 1 on success.
    int OpenStream() noexcept;
    // Called once per installed driver; 0 ends the enumeration.
    int TryDriver(HACMDRIVERID id) noexcept;
    static AcmEnumResult VELA_ACM_CALLBACK DriverEnumCallback(HACMDRIVERID id, AcmInstance instance,
                                                              AcmFlags support) noexcept;
    static AcmEnumResult VELA_ACM_CALLBACK FormatEnumCallback(HACMDRIVERID id, ACMFORMATDETAILSA* details,
                                                              AcmInstance instance, AcmFlags support) noexcept;

    CriticalSection lock;
    bool formatKept_ = false;  // the format enumeration found a partner
};

}  // namespace vela

#endif  // VELA_ADPCM_ACM_DECODER_H
