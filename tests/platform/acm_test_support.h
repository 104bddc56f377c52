// SPDX-License-Identifier: Apache-2.0
// Shared by the codec-manager and ACM decoder tests: test data, and drivers
// that wrap the built-in one with another name, a failing open, no formats
// or a failing stream, and count what is asked of them.
#ifndef VELA_TESTS_PLATFORM_ACM_TEST_SUPPORT_H
#define VELA_TESTS_PLATFORM_ACM_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/acm/acm.h"
#include "platform/acm/ms_adpcm_driver.h"
#include "support/pcm_order.h"

namespace acmtest {

inline std::vector<uint8_t> ReadTestFile(const std::string& name) {
    const std::string path = std::string(VELA_TEST_DATA_DIR) + "/acm/" + name;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// A PCM fixture as the decoders write PCM: a .s16 file (16-bit
// little-endian) in the host's byte order, a .u8 file as it stands.
inline std::vector<uint8_t> ReadTestPcm(const std::string& name) {
    const bool eightBit = name.size() >= 3 && name.compare(name.size() - 3, 3, ".u8") == 0;
    return eightBit ? ReadTestFile(name) : vela_test::HostPcmFromLe(ReadTestFile(name));
}

class CTestDriver : public vela::CAcmMsAdpcmDriver {
public:
    explicit CTestDriver(const char* name) : shortName(name) {}

    void Details(vela::ACMDRIVERDETAILSA& details) const noexcept override {
        CAcmMsAdpcmDriver::Details(details);
        std::snprintf(details.szShortName, sizeof details.szShortName, "%s", shortName.c_str());
    }
    vela::MMRESULT Open() noexcept override {
        ++opens;
        return failOpen ? vela::MMSYSERR_ERROR : vela::MMSYSERR_NOERROR;
    }
    vela::MMRESULT ConvertFormat(const vela::WAVEFORMATEX& format, uint32_t index, vela::WAVEFORMATEX* out,
                                 uint32_t outBytes, vela::ACMFORMATDETAILSA& details) const noexcept override {
        lastPcm = format;
        lastFormatBytes = outBytes;
        if (offerNone) return vela::ACMERR_NOTPOSSIBLE;
        return CAcmMsAdpcmDriver::ConvertFormat(format, index, out, outBytes, details);
    }
    vela::AcmConverter* OpenConverter(const vela::WAVEFORMATEX* src, const vela::WAVEFORMATEX* dst,
                                      vela::MMRESULT* result) noexcept override {
        ++streamOpens;
        lastDst = *dst;
        if (failStream) {
            *result = vela::ACMERR_NOTPOSSIBLE;
            return nullptr;
        }
        return CAcmMsAdpcmDriver::OpenConverter(src, dst, result);
    }

    std::string shortName;
    bool failOpen = false;
    bool offerNone = false;
    bool failStream = false;
    int opens = 0;
    int streamOpens = 0;
    mutable vela::WAVEFORMATEX lastPcm{};
    mutable uint32_t lastFormatBytes = 0;
    vela::WAVEFORMATEX lastDst{};
};

// Installs a driver for the scope of a test.
class ScopedDriver {
public:
    ScopedDriver(vela::AcmCodecDriver* driver, vela::AcmInstallPosition position) : driver_(driver) {
        installed_ = vela::AcmInstallDriver(driver, position);
    }
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;
    ~ScopedDriver() {
        if (installed_) vela::AcmRemoveDriver(driver_);
    }
    bool installed() const { return installed_; }

private:
    vela::AcmCodecDriver* driver_;
    bool installed_;
};

// Takes the built-in driver out of the registry for the scope of a test.
class HiddenBuiltinDriver {
public:
    HiddenBuiltinDriver() { removed_ = vela::AcmRemoveDriver(vela::AcmBuiltinDriver()); }
    HiddenBuiltinDriver(const HiddenBuiltinDriver&) = delete;
    HiddenBuiltinDriver& operator=(const HiddenBuiltinDriver&) = delete;
    ~HiddenBuiltinDriver() {
        if (removed_) vela::AcmInstallDriver(vela::AcmBuiltinDriver(), vela::AcmInstallPosition::kFirst);
    }

private:
    bool removed_;
};

inline vela::WAVEFORMATEX PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    vela::WAVEFORMATEX f{};
    f.wFormatTag = vela::WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    f.cbSize = 0;
    return f;
}

}  // namespace acmtest

#endif  // VELA_TESTS_PLATFORM_ACM_TEST_SUPPORT_H
