// SPDX-License-Identifier: Apache-2.0
// The audio compression manager the ACM decoder relies on, in one of two
// forms behind the same names. On Windows it is the system's Audio
// Compression Manager (msacm32) with its own records, constants and result
// codes, and only the few names below are added. On Linux it is the
// library's own small manager, declared in the rest of this file.
//
// The enumeration callbacks' result, instance and flags types differ
// between the two forms; AcmEnumResult, AcmInstance and AcmFlags name them
// and VELA_ACM_CALLBACK gives the calling convention.
#ifndef VELA_PLATFORM_ACM_ACM_H
#define VELA_PLATFORM_ACM_ACM_H

#if defined(_WIN32)

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#define VELA_ACM_CALLBACK CALLBACK

namespace vela {
using AcmEnumResult = BOOL;
using AcmInstance = DWORD_PTR;
using AcmFlags = DWORD;
}  // namespace vela

#else  // the library's own manager

// A small audio compression manager: a registry of codec drivers, format
// enumeration and synchronous conversion streams, with the operations, records
// and result codes of the Windows Audio Compression Manager that the ACM
// decoder relies on. Internal to the library; nothing here is exported.
//
// Records keep the published field order. cbStruct is always this
// platform's sizeof of the record (the 32-bit Windows sizes 920, 152 and 84
// do not apply). Every operation returns 0 on success and one of the error
// codes below otherwise; callbacks run in the calling thread.

#include <cstddef>
#include <cstdint>

namespace vela {

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_BUSY = 513;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_ADPCM = 2;

constexpr uint32_t ACM_METRIC_MAX_SIZE_FORMAT = 50;
constexpr uint32_t ACM_FORMATENUMF_CONVERT = 0x00100000u;
constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004u;
constexpr uint32_t ACM_STREAMCONVERTF_START = 0x00000010u;
constexpr uint32_t ACM_STREAMCONVERTF_END = 0x00000020u;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000u;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000u;
constexpr uint32_t ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001u;
constexpr uint32_t ACMFORMATDETAILS_FORMAT_CHARS = 128;

// The 18-byte wave format record; a format with cbSize extra bytes occupies
// 18 + cbSize bytes, the extra bytes directly behind this part.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is the packed 18-byte record");

class AcmCodecDriver;
struct AcmDriverHandle;
struct AcmStreamHandle;

// A driver id names one installed driver; a driver handle one opened
// instance of it; a stream handle one conversion stream.
using HACMDRIVERID = AcmCodecDriver*;
using HACMDRIVER = AcmDriverHandle*;
using HACMSTREAM = AcmStreamHandle*;
using HACMOBJ = const void*;

struct ACMDRIVERDETAILSA {
    uint32_t cbStruct;
    uint32_t fccType;
    uint32_t fccComp;
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vdwACM;
    uint32_t vdwDriver;
    uint32_t fdwSupport;
    uint32_t cFormatTags;
    uint32_t cFilterTags;
    void* hicon;
    char szShortName[32];
    char szLongName[128];
    char szCopyright[80];
    char szLicensing[128];
    char szFeatures[512];
};

struct ACMFORMATDETAILSA {
    uint32_t cbStruct;
    uint32_t dwFormatIndex;
    uint32_t dwFormatTag;
    uint32_t fdwSupport;
    WAVEFORMATEX* pwfx;
    uint32_t cbwfx;
    char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
};

struct ACMSTREAMHEADER {
    uint32_t cbStruct;
    uint32_t fdwStatus;
    uintptr_t dwUser;
    uint8_t* pbSrc;
    uint32_t cbSrcLength;
    uint32_t cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    uint8_t* pbDst;
    uint32_t cbDstLength;
    uint32_t cbDstLengthUsed;
    uintptr_t dwDstUser;
    uint32_t dwReservedDriver[sizeof(void*) == 8 ? 15 : 10];
};

#define VELA_ACM_CALLBACK

using AcmEnumResult = int;
using AcmInstance = uintptr_t;
using AcmFlags = uint32_t;

// Enumeration callbacks: nonzero goes on to the next item, 0 stops.
using ACMDRIVERENUMCB = AcmEnumResult (*)(HACMDRIVERID hadid, AcmInstance dwInstance, AcmFlags fdwSupport);
using ACMFORMATENUMCBA = AcmEnumResult (*)(HACMDRIVERID hadid, ACMFORMATDETAILSA* pafd, AcmInstance dwInstance,
                                           AcmFlags fdwSupport);

// Calls fnCallback once per installed driver, in installation order, until
// it returns 0. fdwEnum must be 0.
MMRESULT acmDriverEnum(ACMDRIVERENUMCB fnCallback, uintptr_t dwInstance, uint32_t fdwEnum) noexcept;
// Fills padd up to its cbStruct (at least 4) and sets cbStruct to the bytes
// filled.
MMRESULT acmDriverDetailsA(HACMDRIVERID hadid, ACMDRIVERDETAILSA* padd, uint32_t fdwDetails) noexcept;
MMRESULT acmDriverOpen(HACMDRIVER* phad, HACMDRIVERID hadid, uint32_t fdwOpen) noexcept;
// Refused with ACMERR_BUSY while a stream of the driver is open.
MMRESULT acmDriverClose(HACMDRIVER had, uint32_t fdwClose) noexcept;
// ACM_METRIC_MAX_SIZE_FORMAT only: the largest format record, in bytes, of
// an opened driver, a driver id, or (null object) of all installed drivers.
MMRESULT acmMetrics(HACMOBJ hao, uint32_t uMetric, void* pMetric) noexcept;
// ACM_FORMATENUMF_CONVERT only: pafd->pwfx holds a format on entry; each
// format the driver pairs with it is written into pafd->pwfx (at most
// pafd->cbwfx bytes) and passed to fnCallback. ACMERR_NOTPOSSIBLE when the
// driver offers none.
MMRESULT acmFormatEnumA(HACMDRIVER had, ACMFORMATDETAILSA* pafd, ACMFORMATENUMCBA fnCallback, uintptr_t dwInstance,
                        uint32_t fdwEnum) noexcept;
// Synchronous streams only: no filter, no callback, fdwOpen 0. The formats
// are read (18 + cbSize bytes each) during the call only.
MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       const void* pwfltr, uintptr_t dwCallback, uintptr_t dwInstance, uint32_t fdwOpen) noexcept;
// Refused with ACMERR_BUSY while a header of the stream is prepared.
MMRESULT acmStreamClose(HACMSTREAM has, uint32_t fdwClose) noexcept;
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwPrepare) noexcept;
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwUnprepare) noexcept;
// Converts from pbSrc into pbDst, never beyond the lengths given at
// preparation, and sets cbSrcLengthUsed and cbDstLengthUsed.
MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwConvert) noexcept;

// One conversion stream's engine, made by a driver for one pair of formats.
class AcmConverter {
public:
    virtual ~AcmConverter() = default;
    // Converts from src (srcLength bytes) into dst (capacity dstLength bytes)
    // and reports the bytes used on both sides.
    virtual MMRESULT Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength,
                             uint32_t* srcUsed, uint32_t* dstUsed) noexcept = 0;
};

// A codec driver. Installed drivers must outlive their installation and
// every handle opened on them.
class AcmCodecDriver {
public:
    virtual ~AcmCodecDriver() = default;
    // Fills every field but cbStruct.
    virtual void Details(ACMDRIVERDETAILSA& details) const noexcept = 0;
    // Called by acmDriverOpen; nonzero refuses the open.
    virtual MMRESULT Open() noexcept { return MMSYSERR_NOERROR; }
    virtual uint32_t MaxFormatSize() const noexcept = 0;
    // Writes the index-th format that this driver pairs with format into
    // out (capacity outBytes) and fills the tag, support and description
    // of details. ACMERR_NOTPOSSIBLE when there is no such format.
    virtual MMRESULT ConvertFormat(const WAVEFORMATEX& format, uint32_t index, WAVEFORMATEX* out, uint32_t outBytes,
                                   ACMFORMATDETAILSA& details) const noexcept = 0;
    // A converter from src to dst (each 18 + cbSize bytes), or null with
    // *result set to the reason.
    virtual AcmConverter* OpenConverter(const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                                        MMRESULT* result) noexcept = 0;
};

// Test hooks. Installs a driver at the front or the back of the enumeration
// order (false when the registry is full or it is installed already), or
// removes it (false when it is not installed). The built-in "MS-ADPCM"
// driver starts out installed and may be removed and installed again.
enum class AcmInstallPosition { kFirst, kLast };
bool AcmInstallDriver(AcmCodecDriver* driver, AcmInstallPosition position) noexcept;
bool AcmRemoveDriver(AcmCodecDriver* driver) noexcept;
AcmCodecDriver* AcmBuiltinDriver() noexcept;

// What is open right now, so tests can show that nothing is left behind.
struct AcmOpenCounts {
    int drivers;
    int streams;
    int preparedHeaders;
};
AcmOpenCounts AcmCountOpen() noexcept;

}  // namespace vela

#endif  // _WIN32

#endif  // VELA_PLATFORM_ACM_ACM_H
