// SPDX-License-Identifier: Apache-2.0
// The codec manager's records, handles, headers and driver registry.
#include "platform/acm/acm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/acm_test_support.h"

namespace {

using namespace vela;
using acmtest::PcmFormat;

// Compares each offset with its neighbour, which pins the order of fields without pinning their
// exact positions. That suits records holding pointers or handles, whose offsets shift with the
// pointer width. The index in the failure message belongs to the later field of the pair.
template <std::size_t N>
void ExpectIncreasing(const std::array<std::size_t, N>& offsets) {
    for (std::size_t i = 1; i < N; ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
}

// The field order and sizes Microsoft documents for the records (mmreg.h
// for WAVEFORMATEX, msacm.h for the ACM records).
TEST(AcmRecords, KeepTheLayoutMicrosoftDocuments) {
    // The last field starts at 16 and takes two bytes, so 18 leaves no tail padding. Natural
    // alignment of the 4-byte members would round the size up to 20, so the record has to stay
    // packed.
    EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
    const std::array<std::size_t, 7> wave = {
        offsetof(WAVEFORMATEX, wFormatTag),     offsetof(WAVEFORMATEX, nChannels),
        offsetof(WAVEFORMATEX, nSamplesPerSec), offsetof(WAVEFORMATEX, nAvgBytesPerSec),
        offsetof(WAVEFORMATEX, nBlockAlign),    offsetof(WAVEFORMATEX, wBitsPerSample),
        offsetof(WAVEFORMATEX, cbSize)};
    // Exact offsets can be demanded here because the record has only fixed-width integers.
    EXPECT_EQ(wave, (std::array<std::size_t, 7>{0, 2, 4, 8, 12, 14, 16}));

    ExpectIncreasing(std::array<std::size_t, 16>{
        offsetof(ACMDRIVERDETAILSA, cbStruct), offsetof(ACMDRIVERDETAILSA, fccType),
        offsetof(ACMDRIVERDETAILSA, fccComp), offsetof(ACMDRIVERDETAILSA, wMid), offsetof(ACMDRIVERDETAILSA, wPid),
        offsetof(ACMDRIVERDETAILSA, vdwACM), offsetof(ACMDRIVERDETAILSA, vdwDriver),
        offsetof(ACMDRIVERDETAILSA, fdwSupport), offsetof(ACMDRIVERDETAILSA, cFormatTags),
        offsetof(ACMDRIVERDETAILSA, cFilterTags), offsetof(ACMDRIVERDETAILSA, hicon),
        offsetof(ACMDRIVERDETAILSA, szShortName), offsetof(ACMDRIVERDETAILSA, szLongName),
        offsetof(ACMDRIVERDETAILSA, szCopyright), offsetof(ACMDRIVERDETAILSA, szLicensing),
        offsetof(ACMDRIVERDETAILSA, szFeatures)});
    // Serves only as an operand of sizeof, which does not evaluate it, so it needs no initial
    // value.
    ACMDRIVERDETAILSA d;
    // Increasing offsets would not reveal a text array of the wrong length, so the lengths are
    // checked separately.
    EXPECT_EQ(sizeof d.szShortName, 32u);
    EXPECT_EQ(sizeof d.szLongName, 128u);
    EXPECT_EQ(sizeof d.szCopyright, 80u);
    EXPECT_EQ(sizeof d.szLicensing, 128u);
    EXPECT_EQ(sizeof d.szFeatures, 512u);

    ExpectIncreasing(std::array<std::size_t, 7>{
        offsetof(ACMFORMATDETAILSA, cbStruct), offsetof(ACMFORMATDETAILSA, dwFormatIndex),
        offsetof(ACMFORMATDETAILSA, dwFormatTag), offsetof(ACMFORMATDETAILSA, fdwSupport),
        offsetof(ACMFORMATDETAILSA, pwfx), offsetof(ACMFORMATDETAILSA, cbwfx), offsetof(ACMFORMATDETAILSA, szFormat)});
    EXPECT_EQ(sizeof(ACMFORMATDETAILSA::szFormat), 128u);

    ExpectIncreasing(std::array<std::size_t, 12>{
        offsetof(ACMSTREAMHEADER, cbStruct), offsetof(ACMSTREAMHEADER, fdwStatus), offsetof(ACMSTREAMHEADER, dwUser),
        offsetof(ACMSTREAMHEADER, pbSrc), offsetof(ACMSTREAMHEADER, cbSrcLength),
        offsetof(ACMSTREAMHEADER, cbSrcLengthUsed), offsetof(ACMSTREAMHEADER, dwSrcUser),
        offsetof(ACMSTREAMHEADER, pbDst), offsetof(ACMSTREAMHEADER, cbDstLength),
        offsetof(ACMSTREAMHEADER, cbDstLengthUsed), offsetof(ACMSTREAMHEADER, dwDstUser),
        offsetof(ACMSTREAMHEADER, dwReservedDriver)});
}

// State for CollectDriver, whose address travels through the enumeration's instance argument.
struct Seen {
    std::vector<HACMDRIVERID> ids;
    int stopAfter = 0;  // 0: never stop
};

// A non-zero result asks for the next driver and zero ends the enumeration. The id is stored
// before the limit is tested, so with stopAfter = 1 the first call leaves one id, 1 < 1 is false,
// and the walk ends with that id kept.
int CollectDriver(HACMDRIVERID id, uintptr_t instance, uint32_t /*support*/) {
    auto* seen = reinterpret_cast<Seen*>(instance);
    seen->ids.push_back(id);
    return seen->stopAfter == 0 || static_cast<int>(seen->ids.size()) < seen->stopAfter;
}

TEST(AcmDrivers, EnumerationFollowsInstallOrderAndStopsOnRequest) {
    acmtest::CTestDriver front("FRONT");
    acmtest::CTestDriver back("BACK");
    // The guards are declared after the drivers they refer to, so they are destroyed first, while
    // the drivers still exist.
    acmtest::ScopedDriver a(&front, AcmInstallPosition::kFirst);
    acmtest::ScopedDriver b(&back, AcmInstallPosition::kLast);
    ASSERT_TRUE(a.installed() && b.installed());

    Seen seen;
    ASSERT_EQ(acmDriverEnum(&CollectDriver, reinterpret_cast<uintptr_t>(&seen), 0), MMSYSERR_NOERROR);
    // The built-in driver is registered without any call here, so two installs give three ids.
    // Installing one at each end shows that the position is honoured on both sides of it.
    ASSERT_EQ(seen.ids.size(), 3u);
    // The id of an installed driver is the address of the driver object itself.
    EXPECT_EQ(seen.ids[0], &front);
    EXPECT_EQ(seen.ids[1], AcmBuiltinDriver());
    EXPECT_EQ(seen.ids[2], &back);

    Seen first;
    first.stopAfter = 1;
    // Stopping early at the callback's request still counts as success, not as an error.
    ASSERT_EQ(acmDriverEnum(&CollectDriver, reinterpret_cast<uintptr_t>(&first), 0), MMSYSERR_NOERROR);
    EXPECT_EQ(first.ids.size(), 1u);

    EXPECT_EQ(acmDriverEnum(nullptr, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmDriverEnum(&CollectDriver, reinterpret_cast<uintptr_t>(&seen), 1), MMSYSERR_INVALFLAG);
}

TEST(AcmDrivers, DetailsNameTheBuiltinDriverAndFillOnlyCbStruct) {
    ACMDRIVERDETAILSA d{};
    d.cbStruct = sizeof d;
    ASSERT_EQ(acmDriverDetailsA(AcmBuiltinDriver(), &d, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(d.cbStruct, sizeof d);
    EXPECT_STREQ(d.szShortName, "MS-ADPCM");
    EXPECT_EQ(d.fdwSupport & ACMDRIVERDETAILS_SUPPORTF_CODEC, ACMDRIVERDETAILS_SUPPORTF_CODEC);

    // A caller with an older, shorter record gets exactly that much.
    std::vector<uint8_t> buf(sizeof(ACMDRIVERDETAILSA), 0xA5);
    // cbStruct is an input as well: it tells the call how many bytes the caller owns. Cutting at
    // szShortName leaves the fields before the names and excludes all the text arrays.
    const uint32_t shortSize = offsetof(ACMDRIVERDETAILSA, szShortName);
    std::memcpy(buf.data(), &shortSize, sizeof shortSize);
    ASSERT_EQ(acmDriverDetailsA(AcmBuiltinDriver(), reinterpret_cast<ACMDRIVERDETAILSA*>(buf.data()), 0),
              MMSYSERR_NOERROR);
    // The 0xA5 filler must survive from the cut to the end of the buffer, so even a single byte
    // written past the announced size shows up.
    for (std::size_t i = shortSize; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << i;

    // A live driver object that was never installed is no valid id: membership in the registry
    // decides, not the object's existence.
    acmtest::CTestDriver stranger("X");
    EXPECT_EQ(acmDriverDetailsA(&stranger, &d, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmDriverDetailsA(nullptr, &d, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmDriverDetailsA(AcmBuiltinDriver(), nullptr, 0), MMSYSERR_INVALPARAM);
}

TEST(AcmDrivers, OpenCloseAndMetrics) {
    HACMDRIVER had = nullptr;
    ASSERT_EQ(acmDriverOpen(&had, AcmBuiltinDriver(), 0), MMSYSERR_NOERROR);
    ASSERT_NE(had, nullptr);
    EXPECT_EQ(AcmCountOpen().drivers, 1);

    uint32_t size = 0;
    ASSERT_EQ(acmMetrics(had, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 50u);  // 18 bytes + wSamplesPerBlock, wNumCoef and seven pairs
    // Cleared before each query so that the 50 from the previous one cannot pass for a new answer.
    // The metric is asked of an open handle, of a driver id and of null, and all three must agree.
    size = 0;
    ASSERT_EQ(acmMetrics(AcmBuiltinDriver(), ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 50u);
    size = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 50u);
    EXPECT_EQ(acmMetrics(had, ACM_METRIC_MAX_SIZE_FORMAT + 1, &size), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(acmMetrics(had, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
    // A valid address that is neither an open handle nor an installed driver must be reported as a
    // bad handle.
    int notAHandle = 0;
    EXPECT_EQ(acmMetrics(&notAHandle, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_INVALHANDLE);

    EXPECT_EQ(acmDriverClose(had, 0), MMSYSERR_NOERROR);
    // The variable still holds the old value, so this shows that a closed handle is no longer
    // recognised.
    EXPECT_EQ(acmDriverClose(had, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(AcmCountOpen().drivers, 0);

    acmtest::CTestDriver refusing("MS-ADPCM");
    refusing.failOpen = true;
    acmtest::ScopedDriver s(&refusing, AcmInstallPosition::kFirst);
    HACMDRIVER none = nullptr;
    // Only failure is required, not a particular code. What matters is that the out parameter
    // stays null and that the failed open leaves nothing in the driver count.
    EXPECT_NE(acmDriverOpen(&none, &refusing, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(AcmCountOpen().drivers, 0);
}

// Returning zero stops the format enumeration at its first result, so the caller's format buffer
// still holds that format afterwards.
int KeepFirst(HACMDRIVERID, ACMFORMATDETAILSA*, uintptr_t, uint32_t) { return 0; }

// An open driver and a stream from its ADPCM format for pcm to pcm.
struct OpenStream {
    // Any failing step leaves stream null and the constructor reports nothing, so tests check
    // stream before they rely on it.
    explicit OpenStream(const WAVEFORMATEX& pcmFormat) : pcm(pcmFormat) {
        if (acmDriverOpen(&driver, AcmBuiltinDriver(), 0) != MMSYSERR_NOERROR) return;
        // The buffer plays two parts: it goes in holding the PCM format to convert from, and the
        // enumeration replaces it with a matching ADPCM format. Hence cbwfx gives the full 50
        // bytes, not just the 18 of the PCM header.
        std::memcpy(adpcm, &pcm, sizeof pcm);
        ACMFORMATDETAILSA fd{};
        fd.cbStruct = sizeof fd;
        fd.pwfx = reinterpret_cast<WAVEFORMATEX*>(adpcm);
        fd.cbwfx = sizeof adpcm;
        if (acmFormatEnumA(driver, &fd, &KeepFirst, 0, ACM_FORMATENUMF_CONVERT) != MMSYSERR_NOERROR) return;
        acmStreamOpen(&stream, driver, reinterpret_cast<WAVEFORMATEX*>(adpcm), &pcm, nullptr, 0, 0, 0);
    }
    // The stream has to go before the driver it was opened on, because a driver with an open
    // stream answers ACMERR_BUSY. A test that closes the stream itself must set the member to
    // null, or it would be closed a second time here.
    ~OpenStream() {
        if (stream != nullptr) acmStreamClose(stream, 0);
        if (driver != nullptr) acmDriverClose(driver, 0);
    }
    WAVEFORMATEX pcm;
    // 50 bytes is the largest format size acmMetrics reports, so the enumerated format fits.
    uint8_t adpcm[50] = {};
    HACMDRIVER driver = nullptr;
    HACMSTREAM stream = nullptr;
};

// The header only borrows the vectors' storage: both must outlive it and must not be resized while
// it is in use. Zero initialisation leaves fdwStatus clear, so the header starts out unprepared.
ACMSTREAMHEADER Header(std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = src.data();
    h.cbSrcLength = static_cast<uint32_t>(src.size());
    h.pbDst = dst.data();
    h.cbDstLength = static_cast<uint32_t>(dst.size());
    return h;
}

TEST(AcmStreams, HeadersMustBePreparedAndHandedBackBeforeClose) {
    {
        OpenStream s(PcmFormat(1, 8000, 16));
        ASSERT_NE(s.stream, nullptr);
        std::vector<uint8_t> src(256, 0);
        std::vector<uint8_t> dst(1000);
        ACMSTREAMHEADER h = Header(src, dst);

        EXPECT_EQ(acmStreamConvert(s.stream, &h, 0), ACMERR_UNPREPARED);
        ASSERT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED, ACMSTREAMHEADER_STATUSF_PREPARED);
        EXPECT_EQ(AcmCountOpen().preparedHeaders, 1);
        ASSERT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_NOERROR);  // again: no second count
        EXPECT_EQ(AcmCountOpen().preparedHeaders, 1);

        // A refused flag must not disturb the header, which converts normally in the next call.
        EXPECT_EQ(acmStreamConvert(s.stream, &h, 0x1), MMSYSERR_INVALFLAG);
        ASSERT_EQ(acmStreamConvert(s.stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(h.cbSrcLengthUsed, 256u);
        // One 256-byte mono block has a 7-byte header that carries two samples; the other 249
        // bytes hold two samples each. That makes 2 + 498 = 500 samples, or 1000 bytes at 16 bits.
        EXPECT_EQ(h.cbDstLengthUsed, 1000u);
        EXPECT_EQ(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, ACMSTREAMHEADER_STATUSF_DONE);

        // Lengths may shrink after preparation, never grow.
        h.cbSrcLength = 512;
        // 512 exceeds the 256 bytes the header was prepared with, so the call is refused before it
        // could read past the source buffer.
        EXPECT_EQ(acmStreamConvert(s.stream, &h, 0), MMSYSERR_INVALPARAM);
        h.cbSrcLength = 256;

        // A prepared header keeps the stream open, and the open stream keeps the driver open. Both
        // refusals leave the handles usable, as the following calls show.
        EXPECT_EQ(acmStreamClose(s.stream, 0), ACMERR_BUSY);
        EXPECT_EQ(acmDriverClose(s.driver, 0), ACMERR_BUSY);
        ASSERT_EQ(acmStreamUnprepareHeader(s.stream, &h, 0), MMSYSERR_NOERROR);
        // Preparing twice is accepted, but unpreparing twice is not.
        EXPECT_EQ(acmStreamUnprepareHeader(s.stream, &h, 0), ACMERR_UNPREPARED);
        EXPECT_EQ(AcmCountOpen().preparedHeaders, 0);

        // A header prepared on one stream is not accepted by another.
        OpenStream other(PcmFormat(1, 8000, 16));
        ASSERT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(other.stream, &h, 0), ACMERR_UNPREPARED);
        EXPECT_EQ(acmStreamUnprepareHeader(other.stream, &h, 0), ACMERR_UNPREPARED);
        // The refusals by the other stream changed nothing, so the owning stream can still release
        // the header.
        ASSERT_EQ(acmStreamUnprepareHeader(s.stream, &h, 0), MMSYSERR_NOERROR);

        EXPECT_EQ(AcmCountOpen().streams, 2);
        EXPECT_EQ(AcmCountOpen().drivers, 2);
        ASSERT_EQ(acmStreamClose(s.stream, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamClose(s.stream, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_INVALHANDLE);
        // Keeps the destructor from closing the stream again; it still closes the driver.
        s.stream = nullptr;
    }
    // Taken after the inner scope, when both OpenStream destructors have run.
    const AcmOpenCounts left = AcmCountOpen();
    EXPECT_EQ(left.drivers, 0);
    EXPECT_EQ(left.streams, 0);
    EXPECT_EQ(left.preparedHeaders, 0);
}

// Many handles at once, closed in a scattered order: the manager keeps
// telling open ones from closed ones through every growth of its handle
// sets, and nothing is left at the end.
TEST(AcmStreams, ManyOpenStreamsStayApartFromClosedOnes) {
    constexpr int kStreams = 300;
    std::vector<std::unique_ptr<OpenStream>> streams;
    for (int i = 0; i < kStreams; ++i) {
        // Held by pointer because a copied OpenStream would share its handles, and both copies
        // would close them.
        streams.push_back(std::make_unique<OpenStream>(PcmFormat(1, 8000, 16)));
        ASSERT_NE(streams.back()->stream, nullptr) << i;
    }
    EXPECT_EQ(AcmCountOpen().streams, kStreams);
    std::vector<uint8_t> src(256, 0);
    std::vector<uint8_t> dst(1000);
    std::vector<HACMSTREAM> closed;
    // A third of them, 21 apart (modulo the count), so the closings fall
    // all over the sets.
    for (int i = 0; i < kStreams; i += 3) {
        // The index is i * 7 modulo 300: i = 42 gives 294 and i = 45 gives 315 - 300 = 15. Over
        // the 100 rounds no index repeats, so 100 streams close and 200 stay open.
        OpenStream& s = *streams[static_cast<std::size_t>((i * 7) % kStreams)];
        if (s.stream == nullptr) continue;
        ASSERT_EQ(acmStreamClose(s.stream, 0), MMSYSERR_NOERROR);
        closed.push_back(s.stream);
        s.stream = nullptr;
    }
    int open = 0;
    for (auto& s : streams) {
        if (s->stream == nullptr) continue;
        ++open;
        // The same two buffers serve every stream, since each header is unprepared before the next
        // one is made.
        ACMSTREAMHEADER h = Header(src, dst);
        ASSERT_EQ(acmStreamPrepareHeader(s->stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(s->stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamUnprepareHeader(s->stream, &h, 0), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(AcmCountOpen().streams, open);
    // No stream has been opened since these were closed, so none of the old values can have become
    // valid again.
    for (HACMSTREAM gone : closed) {
        ACMSTREAMHEADER h = Header(src, dst);
        EXPECT_EQ(acmStreamPrepareHeader(gone, &h, 0), MMSYSERR_INVALHANDLE);
    }
    // Runs the destructors, which close the remaining streams and all 300 drivers, including those
    // whose stream is already gone.
    streams.clear();
    const AcmOpenCounts left = AcmCountOpen();
    EXPECT_EQ(left.drivers, 0);
    EXPECT_EQ(left.streams, 0);
}

TEST(AcmStreams, RefusesWhatIsNotSupported) {
    OpenStream s(PcmFormat(1, 8000, 16));
    ASSERT_NE(s.stream, nullptr);
    HACMSTREAM other = nullptr;
    const auto* adpcm = reinterpret_cast<const WAVEFORMATEX*>(s.adpcm);
    int filter = 0;
    // Each call spoils one argument of an otherwise valid open, so the code returned can be tied
    // to that argument: filter, callback, flags, driver, then source format.
    EXPECT_EQ(acmStreamOpen(&other, s.driver, adpcm, &s.pcm, &filter, 0, 0, 0), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(acmStreamOpen(&other, s.driver, adpcm, &s.pcm, nullptr, 1, 0, 0), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(acmStreamOpen(&other, s.driver, adpcm, &s.pcm, nullptr, 0, 0, 1), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamOpen(&other, nullptr, adpcm, &s.pcm, nullptr, 0, 0, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamOpen(&other, s.driver, nullptr, &s.pcm, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    // None of the refused calls may have written a handle.
    EXPECT_EQ(other, nullptr);

    std::vector<uint8_t> src(256);
    std::vector<uint8_t> dst(1000);
    ACMSTREAMHEADER h = Header(src, dst);
    h.pbSrc = nullptr;
    EXPECT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_INVALPARAM);
    // Rebuilt so that the short cbStruct is the only thing wrong with the header.
    h = Header(src, dst);
    h.cbStruct = sizeof h - 4;
    EXPECT_EQ(acmStreamPrepareHeader(s.stream, &h, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmStreamPrepareHeader(s.stream, nullptr, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(AcmCountOpen().preparedHeaders, 0);
}

TEST(AcmRegistry, InstallAndRemoveAreChecked) {
    acmtest::CTestDriver d("D");
    EXPECT_FALSE(AcmRemoveDriver(&d));
    ASSERT_TRUE(AcmInstallDriver(&d, AcmInstallPosition::kLast));
    EXPECT_FALSE(AcmInstallDriver(&d, AcmInstallPosition::kFirst));
    EXPECT_FALSE(AcmInstallDriver(nullptr, AcmInstallPosition::kFirst));
    // The built-in driver is already registered, so this is refused as a duplicate just like d.
    EXPECT_FALSE(AcmInstallDriver(AcmBuiltinDriver(), AcmInstallPosition::kFirst));

    // The registry holds a bounded number of drivers.
    std::vector<acmtest::CTestDriver> many(20, acmtest::CTestDriver("M"));
    int installed = 0;
    for (auto& m : many) installed += AcmInstallDriver(&m, AcmInstallPosition::kLast) ? 1 : 0;
    EXPECT_EQ(installed, 14);  // 16 slots: the built-in driver and d hold two
    // Six of these were never installed; removing them merely returns false, as the first check of
    // this test showed for d.
    for (auto& m : many) AcmRemoveDriver(&m);

    ASSERT_TRUE(AcmRemoveDriver(&d));
    // Only the built-in driver may remain, so this test leaves the shared registry as other tests
    // expect to find it.
    Seen seen;
    acmDriverEnum(&CollectDriver, reinterpret_cast<uintptr_t>(&seen), 0);
    ASSERT_EQ(seen.ids.size(), 1u);
    EXPECT_EQ(seen.ids[0], AcmBuiltinDriver());
}

}  // namespace
