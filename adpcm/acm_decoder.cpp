// SPDX-License-Identifier: Apache-2.0
#include "adpcm/acm_decoder.h"

#include <cstring>
#include <new>

#include "coders/coders.h"
#include "platform/acm/acm_setup_lock.h"

namespace vela {

namespace {

constexpr char kDriverShortName[] = "MS-ADPCM";

// Enumeration callback results.
constexpr AcmEnumResult kContinue = 1;
constexpr AcmEnumResult kStop = 0;

// A format record is the 18-byte part plus at most 65535 extra bytes, so a
// larger size reported by a driver is not worth allocating.
constexpr uint32_t kLargestFormatBytes = sizeof(WAVEFORMATEX) + 0xFFFFu;

// The whole short name, case-sensitive; the field need not be terminated.
bool IsDriverShortName(const char (&name)[32]) noexcept {
    constexpr std::size_t length = sizeof kDriverShortName;  // with the NUL
    static_assert(length <= sizeof name);
    return std::memcmp(name, kDriverShortName, length) == 0;
}

}  // namespace

CAudioDecoderACM::~CAudioDecoderACM() { ReleaseResources(); }

void CAudioDecoderACM::Release() noexcept {
    ReleaseResources();
    delete this;
}

int CAudioDecoderACM::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    {
        CriticalSectionGuard guard(lock);
        // Only a completed set-up (one with a stream) counts as "the same
        // format": a failed one is tried again.
        if (stream != nullptr && dstFormat != nullptr && int{dstFormat->nChannels} == channels &&
            static_cast<int64_t>(dstFormat->nSamplesPerSec) == sampleRate &&
            int{dstFormat->wBitsPerSample} == bitsPerSample) {
            return 1;
        }
    }
    ReleaseResources();
    if (FindDriver(channels, sampleRate, bitsPerSample) == 0) return 0;
    if (OpenStream() == 0) return 0;
    return 1;
}

int CAudioDecoderACM::FindDriver(int channels, int sampleRate, int bitsPerSample) noexcept {
    CriticalSectionGuard guard(lock);
    CriticalSectionGuard setup(AcmSetupLock());
    dstFormat.reset(new (std::nothrow) WAVEFORMATEX{});
    if (dstFormat == nullptr) return 0;
    WAVEFORMATEX& f = *dstFormat;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<uint16_t>(channels);
    f.nSamplesPerSec = static_cast<uint32_t>(sampleRate);
    f.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    f.nBlockAlign = static_cast<uint16_t>(uint32_t{f.nChannels} * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = uint32_t{f.nBlockAlign} * f.nSamplesPerSec;
    f.cbSize = 0;
    acmDriverEnum(&DriverEnumCallback, reinterpret_cast<AcmInstance>(this), 0);
    return driver != nullptr ? 1 : 0;
}

AcmEnumResult VELA_ACM_CALLBACK CAudioDecoderACM::DriverEnumCallback(HACMDRIVERID id, AcmInstance instance,
                                                                    AcmFlags /*support*/) noexcept {
    return reinterpret_cast<CAudioDecoderACM*>(instance)->TryDriver(id);
}

AcmEnumResult VELA_ACM_CALLBACK CAudioDecoderACM::FormatEnumCallback(HACMDRIVERID /*id*/,
                                                                    ACMFORMATDETAILSA* details,
                                                                    AcmInstance instance,
                                                                    AcmFlags /*support*/) noexcept {
    // The enumeration has written the format into srcFormat. Windows
    // enumerates only the formats the PCM format converts to, and the
    // first is the one kept; Wine's msacm32 ignores ACM_FORMATENUMF_CONVERT
    // and lists every format of the driver, PCM ones and other rates
    // included, so a format that doesn't pair with the PCM one is passed
    // over on the way to the first that does.
    auto* self = reinterpret_cast<CAudioDecoderACM*>(instance);
    const WAVEFORMATEX* offered = details != nullptr ? details->pwfx : nullptr;
    if (offered == nullptr || offered->wFormatTag != WAVE_FORMAT_ADPCM ||
        offered->nChannels != self->dstFormat->nChannels ||
        offered->nSamplesPerSec != self->dstFormat->nSamplesPerSec) {
        return kContinue;
    }
    self->formatKept_ = true;
    return kStop;
}

int CAudioDecoderACM::TryDriver(HACMDRIVERID id) noexcept {
    CriticalSectionGuard guard(lock);
    CriticalSectionGuard setup(AcmSetupLock());
    ACMDRIVERDETAILSA details{};
    details.cbStruct = sizeof details;
    if (acmDriverDetailsA(id, &details, 0) != MMSYSERR_NOERROR) return kContinue;
    if (!IsDriverShortName(details.szShortName)) return kContinue;
    if (acmDriverOpen(&driver, id, 0) != MMSYSERR_NOERROR) {
        driver = nullptr;
        return kContinue;
    }

    uint32_t size = 0;
    if (acmMetrics(reinterpret_cast<HACMOBJ>(driver), ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR) size = 0;
    if (size < sizeof(WAVEFORMATEX)) size = sizeof(WAVEFORMATEX);
    if (size > kLargestFormatBytes) size = kLargestFormatBytes;
    srcFormat.reset(new (std::nothrow) uint8_t[size]);
    if (srcFormat == nullptr) {
        // Out of memory: no later driver would fare better.
        acmDriverClose(driver, 0);
        driver = nullptr;
        return kStop;
    }
    srcFormatBytes = size;
    WAVEFORMATEX start = *dstFormat;
    start.cbSize = static_cast<uint16_t>(size - sizeof(WAVEFORMATEX));
    std::memcpy(srcFormat.get(), &start, sizeof start);

    ACMFORMATDETAILSA format{};
    format.cbStruct = sizeof format;
    format.pwfx = reinterpret_cast<WAVEFORMATEX*>(srcFormat.get());
    format.cbwfx = size;
    formatKept_ = false;
    if (acmFormatEnumA(driver, &format, &FormatEnumCallback, reinterpret_cast<AcmInstance>(this),
                       ACM_FORMATENUMF_CONVERT) == MMSYSERR_NOERROR &&
        formatKept_) {
        return kStop;
    }
    acmDriverClose(driver, 0);
    driver = nullptr;
    srcFormat.reset();
    srcFormatBytes = 0;
    return kContinue;
}

int CAudioDecoderACM::OpenStream() noexcept {
    CriticalSectionGuard guard(lock);
    CriticalSectionGuard setup(AcmSetupLock());
    if (driver == nullptr || srcFormat == nullptr || dstFormat == nullptr) return 0;
    if (acmStreamOpen(&stream, driver, reinterpret_cast<WAVEFORMATEX*>(srcFormat.get()), dstFormat.get(),
                      nullptr, 0, 0, 0) != MMSYSERR_NOERROR) {
        stream = nullptr;
        return 0;
    }
    return 1;
}

int CAudioDecoderACM::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    CriticalSectionGuard guard(lock);
    if (stream == nullptr || !BuffersUsable(in, inBytes, out, outBytes) || !FitsCapacity(outBytes, 0)) return 0;
    const int capacity = *outBytes;

    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    // The manager only reads the source.
    header.pbSrc = const_cast<uint8_t*>(static_cast<const uint8_t*>(in));
    header.cbSrcLength = static_cast<uint32_t>(inBytes);
    header.pbDst = static_cast<uint8_t*>(out);
    header.cbDstLength = static_cast<uint32_t>(capacity);
    if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR) return 0;
    const MMRESULT converted = acmStreamConvert(stream, &header, 0);
    // Hand the header back whatever the conversion did, so the stream can
    // be closed later.
    acmStreamUnprepareHeader(stream, &header, 0);
    if (converted != MMSYSERR_NOERROR) return 0;
    if (header.cbDstLengthUsed > static_cast<uint32_t>(capacity)) return 0;
    *outBytes = static_cast<int>(header.cbDstLengthUsed);
    return 1;
}

int CAudioDecoderACM::ReleaseResources() noexcept {
    CriticalSectionGuard guard(lock);
    CriticalSectionGuard setup(AcmSetupLock());
    if (stream != nullptr) {
        acmStreamClose(stream, 0);
        stream = nullptr;
    }
    if (driver != nullptr) {
        acmDriverClose(driver, 0);
        driver = nullptr;
    }
    srcFormat.reset();
    srcFormatBytes = 0;
    dstFormat.reset();
    return 1;
}

}  // namespace vela
