// SPDX-License-Identifier: Apache-2.0
// The built-in "MS-ADPCM" driver: the formats it offers and its conversion,
// checked against streams and PCM made by an independent encoder and decoder.
#include "platform/acm/ms_adpcm_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/acm_test_support.h"

namespace {

using namespace vela;
using acmtest::PcmFormat;
using acmtest::ReadTestFile;
using acmtest::ReadTestPcm;

// Fill for the bytes around a conversion's output. Convert expects it to be unchanged wherever the
// conversion reports no output.
constexpr uint8_t kGuard = 0xA5;

// What Record keeps from an enumeration. The format bytes are copied out separately because
// details holds only a pointer to them, and a test reads them after the callback has returned.
struct Offered {
    int calls = 0;
    ACMFORMATDETAILSA details{};
    uint8_t format[64] = {};
};

// The enumeration hands back the address of the Offered that Enumerate passed as instance.
// Counting calls lets a test tell one offer from none or several.
int Record(HACMDRIVERID, ACMFORMATDETAILSA* pafd, uintptr_t instance, uint32_t) {
    auto* o = reinterpret_cast<Offered*>(instance);
    ++o->calls;
    o->details = *pafd;
    // The copy is capped at the 64 bytes of format. A 50-byte record fits whole and the last 14
    // bytes stay zero.
    std::memcpy(o->format, pafd->pwfx, pafd->cbwfx < sizeof o->format ? pafd->cbwfx : sizeof o->format);
    return 1;  // ask for more: the driver has only one
}

// Enumerates the formats the built-in driver pairs with pcm into a buffer
// of bufferBytes (pre-filled with the PCM format, as the decoder does).
MMRESULT Enumerate(const WAVEFORMATEX& pcm, Offered& offered, std::vector<uint8_t>& buffer) {
    // The buffer must hold at least a WAVEFORMATEX, since the PCM format is copied in without a
    // size check. Its size is then passed on as cbwfx, so a caller tests the driver's size check
    // by passing a shorter vector.
    HACMDRIVER had = nullptr;
    if (acmDriverOpen(&had, AcmBuiltinDriver(), 0) != MMSYSERR_NOERROR) return MMSYSERR_ERROR;
    std::memcpy(buffer.data(), &pcm, sizeof pcm);
    ACMFORMATDETAILSA fd{};
    fd.cbStruct = sizeof fd;
    fd.pwfx = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
    fd.cbwfx = static_cast<uint32_t>(buffer.size());
    // With the CONVERT flag the format in pwfx is the input: the enumeration looks for formats
    // that pair with it. The result is held in r so that the driver is closed on failure too.
    const MMRESULT r = acmFormatEnumA(had, &fd, &Record, reinterpret_cast<uintptr_t>(&offered), ACM_FORMATENUMF_CONVERT);
    acmDriverClose(had, 0);
    return r;
}

// Reads through memcpy because a field's offset need not suit the alignment of T. The caller must
// keep offset plus the size of T inside the record.
template <class T>
T At(const uint8_t* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

TEST(MsAdpcmDriver, OffersTheMatchingAdpcmFormatForEachPcmFormat) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        uint16_t blockAlign;
        uint16_t samplesPerBlock;
        uint32_t avgBytesPerSec;
    };
    // Samples per block follow from the block: a channel's share less its 7 header bytes gives two
    // samples a byte, plus two held in the header, so 256 gives 249 * 2 + 2 = 500. The byte rate
    // is rate * blockAlign / samplesPerBlock, rounded down: 11025 * 256 / 500 = 5644.8 becomes
    // 5644.
    const std::array<Case, 14> cases = {{
        {8000, 1, 256, 500, 4096},     {8000, 2, 512, 500, 8192},     {11025, 1, 256, 500, 5644},
        {11025, 2, 512, 500, 11289},   {16000, 1, 256, 500, 8192},    {16000, 2, 512, 500, 16384},
        {22050, 1, 512, 1012, 11155},  {22050, 2, 1024, 1012, 22311}, {32000, 1, 512, 1012, 16189},
        {32000, 2, 1024, 1012, 32379}, {44100, 1, 1024, 2036, 22179}, {44100, 2, 2048, 2036, 44359},
        {48000, 1, 1024, 2036, 24141}, {48000, 2, 2048, 2036, 48282},
    }};
    // The seven standard predictor coefficient pairs of the format.
    const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    for (const auto& c : cases) {
        // The expected values do not depend on bits: 8-bit and 16-bit PCM of the same rate and
        // channels must lead to the same ADPCM format.
        for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << bits << " bits");
            Offered offered;
            // 50 bytes is the exact size of the record: 18 for WAVEFORMATEX, 2 for the samples per
            // block, 2 for the coefficient count and 7 * 4 for the pairs. The 32 bytes after the
            // first 18 are what cbSize must report.
            std::vector<uint8_t> buffer(50);
            ASSERT_EQ(Enumerate(PcmFormat(c.channels, c.rate, bits), offered, buffer), MMSYSERR_NOERROR);
            ASSERT_EQ(offered.calls, 1);
            EXPECT_EQ(offered.details.dwFormatTag, WAVE_FORMAT_ADPCM);
            EXPECT_EQ(offered.details.dwFormatIndex, 0u);
            const uint8_t* f = offered.format;
            WAVEFORMATEX w;
            std::memcpy(&w, f, sizeof w);
            // The unary plus passes a copy of the value, so the macro does not bind a reference to
            // a field of the record.
            EXPECT_EQ(+w.wFormatTag, 2);
            EXPECT_EQ(+w.nChannels, c.channels);
            EXPECT_EQ(+w.nSamplesPerSec, c.rate);
            EXPECT_EQ(+w.nAvgBytesPerSec, c.avgBytesPerSec);
            EXPECT_EQ(+w.nBlockAlign, c.blockAlign);
            EXPECT_EQ(+w.wBitsPerSample, 4);
            EXPECT_EQ(+w.cbSize, 32);
            EXPECT_EQ(At<uint16_t>(f, 18), c.samplesPerBlock);
            EXPECT_EQ(At<uint16_t>(f, 20), 7);
            // The pairs start at offset 22 and take 4 bytes each, so the last one is read at 46
            // and 48 and ends the record at 50.
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(At<int16_t>(f, 22 + 4 * i), coefficients[i][0]) << i;
                EXPECT_EQ(At<int16_t>(f, 24 + 4 * i), coefficients[i][1]) << i;
            }
        }
    }
    Offered named;
    std::vector<uint8_t> buffer(50);
    ASSERT_EQ(Enumerate(PcmFormat(1, 22050, 16), named, buffer), MMSYSERR_NOERROR);
    EXPECT_STREQ(named.details.szFormat, "22.050 kHz, 4 Bit, Mono");
}

TEST(MsAdpcmDriver, OffersNothingForOtherFormats) {
    struct Case {
        const char* what;
        WAVEFORMATEX format;
    };
    // Each of these three starts as valid mono 16-bit PCM at 8000 Hz, with nBlockAlign 2 and
    // nAvgBytesPerSec 16000, and has one field changed, so only that field can cause the refusal.
    WAVEFORMATEX notPcm = PcmFormat(1, 8000, 16);
    notPcm.wFormatTag = 3;
    WAVEFORMATEX badAlign = PcmFormat(1, 8000, 16);
    badAlign.nBlockAlign = 4;
    WAVEFORMATEX badRate = PcmFormat(1, 8000, 16);
    badRate.nAvgBytesPerSec = 8000;
    // The two rates lie one step outside the range 8000 to 48000. PcmFormat computes the derived
    // fields for the odd widths too, so 24 bits has a matching nBlockAlign of 3 and is refused for
    // its width.
    const std::array<Case, 9> cases = {{
        {"7999 Hz", PcmFormat(1, 7999, 16)},
        {"48001 Hz", PcmFormat(1, 48001, 16)},
        {"no channels", PcmFormat(0, 8000, 16)},
        {"3 channels", PcmFormat(3, 8000, 16)},
        {"12 bits", PcmFormat(1, 8000, 12)},
        {"24 bits", PcmFormat(1, 8000, 24)},
        {"float tag", notPcm},
        {"inconsistent nBlockAlign", badAlign},
        {"inconsistent nAvgBytesPerSec", badRate},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Offered offered;
        std::vector<uint8_t> buffer(50);
        EXPECT_EQ(Enumerate(c.format, offered, buffer), ACMERR_NOTPOSSIBLE);
        EXPECT_EQ(offered.calls, 0);
        // A refusal must leave the caller's PCM format in the buffer as it was.
        EXPECT_EQ(std::memcmp(buffer.data(), &c.format, sizeof c.format), 0);
    }
    Offered offered;
    // One byte short of the 50-byte record. The PCM format is one the driver accepts, so the size
    // alone is at fault, and the result differs from that of an unsupported format.
    std::vector<uint8_t> small(49);
    EXPECT_EQ(Enumerate(PcmFormat(1, 8000, 16), offered, small), MMSYSERR_INVALPARAM);
    EXPECT_EQ(offered.calls, 0);
}

// A stream for pcm, opened from the format the driver offers, after edit
// has changed it; null when the driver refuses.
struct Stream {
    // Each early return leaves stream null and openResult at MMSYSERR_ERROR, which tells a failed
    // setup from a refusal by acmStreamOpen. The edit works on the adpcm member and on a local
    // copy of the PCM format, so the pcm member keeps what the caller gave.
    Stream(const WAVEFORMATEX& pcmFormat, void (*edit)(uint8_t* adpcm, WAVEFORMATEX& pcm) = nullptr)
        : pcm(pcmFormat) {
        Offered offered;
        std::vector<uint8_t> buffer(50);
        if (Enumerate(pcm, offered, buffer) != MMSYSERR_NOERROR) return;
        std::memcpy(adpcm, offered.format, sizeof adpcm);
        WAVEFORMATEX dst = pcm;
        if (edit != nullptr) edit(adpcm, dst);
        if (acmDriverOpen(&driver, AcmBuiltinDriver(), 0) != MMSYSERR_NOERROR) return;
        // ADPCM is the source and PCM the destination, so the stream decodes.
        openResult = acmStreamOpen(&stream, driver, reinterpret_cast<WAVEFORMATEX*>(adpcm), &dst, nullptr, 0, 0, 0);
    }
    // The stream was opened on the driver, so it is closed first. The null checks cover a
    // constructor that stopped early.
    ~Stream() {
        if (stream != nullptr) acmStreamClose(stream, 0);
        if (driver != nullptr) acmDriverClose(driver, 0);
    }
    // Converts src into a buffer of capacity bytes placed at offset bytes
    // past an aligned address; returns the bytes produced (guards checked).
    std::vector<uint8_t> Convert(const std::vector<uint8_t>& src, uint32_t capacity, uint32_t* srcUsed = nullptr,
                                 std::size_t offset = 0) {
        // The extra 16 bytes keep a guard behind the output even when it fills the whole capacity.
        // The stream must be open; callers assert that first.
        std::vector<uint8_t> out(capacity + offset + 16, kGuard);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = const_cast<uint8_t*>(src.data());
        h.cbSrcLength = static_cast<uint32_t>(src.size());
        h.pbDst = out.data() + offset;
        h.cbDstLength = capacity;
        // The header has to be prepared before the conversion and unprepared after it. An empty
        // src must pass all three calls as well. These are EXPECTs because a fatal gtest assertion
        // cannot be used in a function that returns a value.
        EXPECT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
        EXPECT_LE(h.cbDstLengthUsed, capacity);
        for (std::size_t i = 0; i < offset; ++i) EXPECT_EQ(out[i], kGuard) << i;
        // The check starts at the end of the reported output, not at the end of the capacity. With
        // capacity 2999 and 2000 bytes used, the 999 unused bytes must hold the fill as well as
        // the 16 behind them.
        for (std::size_t i = offset + h.cbDstLengthUsed; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << i;
        if (srcUsed != nullptr) *srcUsed = h.cbSrcLengthUsed;
        return std::vector<uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(offset),
                                    out.begin() + static_cast<std::ptrdiff_t>(offset + h.cbDstLengthUsed));
    }

    WAVEFORMATEX pcm;
    uint8_t adpcm[50] = {};
    HACMDRIVER driver = nullptr;
    HACMSTREAM stream = nullptr;
    MMRESULT openResult = MMSYSERR_ERROR;
};

TEST(MsAdpcmDriver, ConvertsLikeAnIndependentDecoder) {
    struct Case {
        const char* stream;
        const char* pcm;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    const std::array<Case, 4> cases = {{
        {"ms_adpcm_22050_mono.adpcm", "ms_adpcm_22050_mono.s16", 1, 22050, 16},
        {"ms_adpcm_16000_mono.adpcm", "ms_adpcm_16000_mono.s16", 1, 16000, 16},
        {"ms_adpcm_8000_mono.adpcm", "ms_adpcm_8000_mono.u8", 1, 8000, 8},
        {"ms_adpcm_8000_stereo.adpcm", "ms_adpcm_8000_stereo.s16", 2, 8000, 16},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::vector<uint8_t> src = ReadTestFile(c.stream);
        const std::vector<uint8_t> expected = ReadTestPcm(c.pcm);
        ASSERT_FALSE(src.empty());
        ASSERT_FALSE(expected.empty());
        Stream s(PcmFormat(c.channels, c.rate, c.bits));
        ASSERT_NE(s.stream, nullptr);
        uint32_t used = 0;
        // The capacity is exactly the expected size, so one byte more would land in the guard.
        EXPECT_EQ(s.Convert(src, static_cast<uint32_t>(expected.size()), &used), expected);
        EXPECT_EQ(used, src.size());
        // Only 16-bit samples can be misaligned by an odd address. This second pass on the same
        // stream also shows that a conversion starts afresh, with nothing carried over from the
        // one before.
        if (c.bits == 16) {
            // An odd destination address gives the same bytes.
            EXPECT_EQ(s.Convert(src, static_cast<uint32_t>(expected.size()), nullptr, 1), expected);
        }
    }
}

TEST(MsAdpcmDriver, ConvertsWholeBlocksThatFit) {
    const std::vector<uint8_t> src = ReadTestFile("ms_adpcm_16000_mono.adpcm");  // 3 blocks of 256 bytes
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_16000_mono.s16");
    ASSERT_EQ(src.size(), 768u);
    Stream s(PcmFormat(1, 16000, 16));
    ASSERT_NE(s.stream, nullptr);
    struct Case {
        uint32_t srcBytes;
        uint32_t capacity;
        uint32_t srcUsed;
        uint32_t dstUsed;
    };
    // A mono block of 256 bytes decodes to 500 samples, or 1000 bytes. The number of blocks
    // converted is the smaller of srcBytes / 256 and capacity / 1000, both rounded down: 768 bytes
    // into 2999 gives min(3, 2) = 2 blocks, so 512 bytes used and 2000 written. One stream serves
    // all rows, so a partial block left by one call must not turn up in the next.
    const std::array<Case, 6> cases = {{
        {768, 3000, 768, 3000},
        {768, 2999, 512, 2000},  // the last block does not fit
        {768, 999, 0, 0},        // not even one
        {700, 3000, 512, 2000},  // the partial block is left
        {255, 3000, 0, 0},
        {0, 3000, 0, 0},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcBytes << " bytes into " << c.capacity);
        // No row expects 99, so a count that Convert did not set would fail the check.
        uint32_t used = 99;
        const std::vector<uint8_t> part(src.begin(), src.begin() + c.srcBytes);
        const std::vector<uint8_t> out = s.Convert(part, c.capacity, &used);
        EXPECT_EQ(used, c.srcUsed);
        // A wrong size stops the test here, because the comparison below walks expected by the
        // length of out.
        ASSERT_EQ(out.size(), c.dstUsed);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    }
}

// A 16-bit field of a format record, which is the host's own structure (its
// fields in host order), by byte offset.
uint16_t Field16(const uint8_t* format, int offset) {
    uint16_t v;
    std::memcpy(&v, format + offset, sizeof v);
    return v;
}
void SetField16(uint8_t* format, int offset, uint16_t v) { std::memcpy(format + offset, &v, sizeof v); }

TEST(MsAdpcmDriver, StreamsOnlyFromItsOwnFormatToTheSamePcm) {
    struct Case {
        const char* what;
        void (*edit)(uint8_t* adpcm, WAVEFORMATEX& pcm);
    };
    // Offsets into the ADPCM record: 0 is the format tag, 12 nBlockAlign, 16 cbSize, 18 the
    // samples per block (500 becomes 501) and 22 the first coefficient (256 becomes 257). A mono
    // block header takes 7 bytes, so a block of 6 cannot hold it. The PCM edits put in a whole
    // consistent format, so what is refused is the pairing or the width.
    const std::array<Case, 8> cases = {{
        {"other rate", [](uint8_t*, WAVEFORMATEX& p) { p = PcmFormat(1, 16000, 16); }},
        {"other channels", [](uint8_t*, WAVEFORMATEX& p) { p = PcmFormat(2, 8000, 16); }},
        {"24-bit output", [](uint8_t*, WAVEFORMATEX& p) { p = PcmFormat(1, 8000, 24); }},
        {"not ADPCM", [](uint8_t* a, WAVEFORMATEX&) { SetField16(a, 0, 1); }},
        {"no coefficients", [](uint8_t* a, WAVEFORMATEX&) { SetField16(a, 16, 0); }},
        {"other coefficient", [](uint8_t* a, WAVEFORMATEX&) { SetField16(a, 22, static_cast<uint16_t>(Field16(a, 22) + 1)); }},
        {"samples per block off by one", [](uint8_t* a, WAVEFORMATEX&) { SetField16(a, 18, static_cast<uint16_t>(Field16(a, 18) ^ 1)); }},
        {"block shorter than its header", [](uint8_t* a, WAVEFORMATEX&) { SetField16(a, 12, 6); }},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s(PcmFormat(1, 8000, 16), c.edit);
        EXPECT_EQ(s.stream, nullptr);
        // This result also proves that acmStreamOpen was reached, since a setup that stopped
        // earlier would leave MMSYSERR_ERROR.
        EXPECT_EQ(s.openResult, ACMERR_NOTPOSSIBLE);
    }
    // The same format without an edit must open, which ties the refusals above to the edits.
    Stream plain(PcmFormat(1, 8000, 16));
    EXPECT_EQ(plain.openResult, MMSYSERR_NOERROR);
}

}  // namespace
