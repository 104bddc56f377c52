// SPDX-License-Identifier: Apache-2.0
// CAudioDecoderACM: the packet types it serves, the driver search, set-up,
// capacity, and that nothing is left open with the codec manager.
#include "adpcm/acm_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/acm_test_support.h"
#include "support/guarded_output.h"
#include "support/ms_adpcm_reference.h"

namespace {

using namespace vela;
using acmtest::CTestDriver;
using acmtest::ReadTestFile;
using acmtest::ReadTestPcm;
using acmtest::ScopedDriver;
using vela_test::HighBytePlus128;
using vela_test::ReferencePcm16;

// outBytes is kept as Decode left it, so a test can also see that a refused call did not change
// it.
struct Decoded {
    int result;
    int outBytes;
    std::vector<uint8_t> bytes;  // the first outBytes bytes (or none)
};

// Decodes into a buffer of capacity bytes with guards on both sides.
Decoded Decode(CAudioDecoderBase* dec, const std::vector<uint8_t>& in, int capacity) {
    // A negative capacity gets an empty buffer, but the negative number itself is still passed to
    // Decode.
    vela_test::GuardedBuffer out(static_cast<std::size_t>(capacity > 0 ? capacity : 0), 32);
    int outBytes = capacity;
    const int result = dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes);
    // After a refusal or an empty result written is 0, so the check below demands that the whole
    // buffer and its guards are untouched. After a success only the bytes past outBytes must be.
    const std::size_t written = result == 1 && outBytes > 0 ? static_cast<std::size_t>(outBytes) : 0;
    long changed = 0;
    EXPECT_TRUE(out.UntouchedFrom(written, &changed)) << "byte " << changed;
    return {result, outBytes, out.Bytes(written)};
}

// Owns one decoder and gives it back through Release, also when an ASSERT leaves the test early.
// It must not be copied, since each copy would release the same decoder.
struct Owned {
    explicit Owned(CAudioDecoderBase* d) : dec(d) {}
    ~Owned() {
        if (dec != nullptr) dec->Release();
    }
    CAudioDecoderBase* operator->() const { return dec; }
    CAudioDecoderBase* dec;
};

Owned NewDecoder() { return Owned(CreateAudioDecoder(AUDIO_CODEC_ACM)); }

TEST(AcmDecoder, DecodesTheThreeAcmPacketTypesLikeTheDirectDecoder) {
    struct Case {
        PacketType::kEnum type;
        const char* stream;
        const char* independent;  // PCM from another decoder
        int blockAlign;           // of the format the driver offers
    };
    const std::array<Case, 3> cases = {{
        {PacketType::kAcm16000, "ms_adpcm_16000_mono.adpcm", "ms_adpcm_16000_mono.s16", 256},
        {PacketType::kAcm22050, "ms_adpcm_22050_mono.adpcm", "ms_adpcm_22050_mono.s16", 512},
        {PacketType::kAcm8000Bits8, "ms_adpcm_8000_mono.adpcm", "ms_adpcm_8000_mono.u8", 256},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "packet type 0x" << std::hex << c.type);
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(c.type, &info);
        ASSERT_EQ(info.codecType, AUDIO_CODEC_ACM);
        const std::vector<uint8_t> in = ReadTestFile(c.stream);
        ASSERT_FALSE(in.empty());
        const std::vector<uint8_t> direct16 = ReferencePcm16(in, 1, c.blockAlign);
        const std::vector<uint8_t> direct = info.bitsPerSample == 16 ? direct16 : HighBytePlus128(direct16);
        // The two references are compared with each other before the ACM decoder runs, so a
        // failure here points at the test data or the direct decoder.
        ASSERT_EQ(direct, ReadTestPcm(c.independent));

        Owned dec(CreateAudioDecoder(static_cast<AudioCodecEnum>(info.codecType)));
        ASSERT_NE(dec.dec, nullptr);
        ASSERT_EQ(dec->Init(info.channels, info.bitsPerSample, info.sampleRate), 1);
        // The 100 spare bytes let a result that is too long show up as a different size instead of
        // being cut off by the capacity.
        const Decoded d = Decode(dec.dec, in, static_cast<int>(direct.size()) + 100);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.bytes, direct);
        // The base fields keep their construction values.
        EXPECT_EQ(dec->channels, 1);
        // Init was given other values, such as 22050 Hz or 8 bits, yet these fields do not follow
        // it. They can't be used to learn the format in use.
        EXPECT_EQ(dec->sampleRate, 8000);
        EXPECT_EQ(dec->bitsPerSample, 16);
    }
}

TEST(AcmDecoder, DecodesNothingWithoutASetUp) {
    const std::vector<uint8_t> in(512, 0);
    {
        Owned dec = NewDecoder();
        EXPECT_EQ(Decode(dec.dec, in, 4000).result, 0);
        EXPECT_EQ(Decode(dec.dec, in, 4000).outBytes, 4000);
    }
    // Second case: Init was called but found no driver. Decode must behave as it does on an object
    // that was never set up, with outBytes left at 4000.
    acmtest::HiddenBuiltinDriver hidden;
    Owned dec = NewDecoder();
    EXPECT_EQ(dec->Init(1, 16, 22050), 0);
    const Decoded d = Decode(dec.dec, in, 4000);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.outBytes, 4000);
}

TEST(AcmDecoder, UsesOnlyADriverNamedExactlyMsAdpcm) {
    // Near misses of MS-ADPCM: lower case, one character more, a trailing space, and the last
    // letter missing.
    const std::array<const char*, 4> names = {"ms-adpcm", "MS-ADPCM2", "MS-ADPCM ", "MS-ADPC"};
    // Filled completely before any address is taken below, because growth of the vector would move
    // the drivers and leave the installed pointers stale.
    std::vector<CTestDriver> drivers;
    for (const char* n : names) drivers.emplace_back(n);
    {
        acmtest::HiddenBuiltinDriver hidden;
        // A deque builds each ScopedDriver in place and does not move the earlier ones as it
        // grows. It is declared after drivers, so it is destroyed before them.
        std::deque<ScopedDriver> installed;
        for (auto& d : drivers) installed.emplace_back(&d, AcmInstallPosition::kFirst);
        Owned dec = NewDecoder();
        EXPECT_EQ(dec->Init(1, 16, 22050), 0);
        // Zero opens shows that the name is compared before a driver is opened, not after.
        for (const auto& d : drivers) EXPECT_EQ(d.opens, 0) << d.shortName;
    }
    std::deque<ScopedDriver> installed;
    for (auto& d : drivers) installed.emplace_back(&d, AcmInstallPosition::kFirst);
    Owned dec = NewDecoder();
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);  // the built-in driver, behind them
    for (const auto& d : drivers) EXPECT_EQ(d.opens, 0) << d.shortName;
    EXPECT_EQ(static_cast<CAudioDecoderACM*>(dec.dec)->driver != nullptr, true);
}

TEST(AcmDecoder, PassesOverDriversThatCannotOpenOrOfferNothing) {
    CTestDriver refusing("MS-ADPCM");
    refusing.failOpen = true;
    CTestDriver empty("MS-ADPCM");
    empty.offerNone = true;
    CTestDriver behind("MS-ADPCM");
    ScopedDriver a(&refusing, AcmInstallPosition::kFirst);
    ScopedDriver b(&empty, AcmInstallPosition::kFirst);
    ScopedDriver c(&behind, AcmInstallPosition::kLast);  // after the built-in: never reached
    ASSERT_TRUE(a.installed() && b.installed() && c.installed());
    Owned dec = NewDecoder();
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    // The count includes the attempt that failed: the search tried this driver once and went on to
    // the next.
    EXPECT_EQ(refusing.opens, 1);
    EXPECT_EQ(empty.opens, 1);
    EXPECT_EQ(behind.opens, 0);
    EXPECT_EQ(AcmCountOpen().drivers, 1);  // the empty one was closed again
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    EXPECT_EQ(Decode(dec.dec, in, 4048).bytes, ReadTestPcm("ms_adpcm_22050_mono.s16"));
}

TEST(AcmDecoder, BuildsThePcmFormatFromInitAndKeepsTheFirstOfferedFormat) {
    struct Case {
        int channels;
        int bits;
        int rate;
        uint16_t blockAlign;
        uint32_t avgBytesPerSec;
    };
    // The last two columns follow from the first three: blockAlign is channels * bits / 8 and
    // avgBytesPerSec is rate * blockAlign. For 2 channels of 16 bits at 48000 Hz that is 4 and
    // 192000.
    const std::array<Case, 3> cases = {{{1, 8, 8000, 1, 8000}, {1, 16, 22050, 2, 44100}, {2, 16, 48000, 4, 192000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.bits << " bits, " << c.rate << " Hz");
        CTestDriver watcher("MS-ADPCM");
        // Installed in front of the built-in driver, so the search reaches the watcher first and
        // it records the formats it is handed.
        ScopedDriver s(&watcher, AcmInstallPosition::kFirst);
        Owned dec = NewDecoder();
        ASSERT_EQ(dec->Init(c.channels, c.bits, c.rate), 1);
        // lastPcm is the format given to the enumeration, lastDst the one given to the stream
        // open. They agree in everything but cbSize, which is checked separately below.
        for (const WAVEFORMATEX& f : {watcher.lastPcm, watcher.lastDst}) {
            // The unary plus makes a plain value of the field, so the macro's reference parameters
            // don't bind to a member of the structure.
            EXPECT_EQ(+f.wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(+f.nChannels, c.channels);
            EXPECT_EQ(+f.nSamplesPerSec, static_cast<uint32_t>(c.rate));
            EXPECT_EQ(+f.wBitsPerSample, c.bits);
            EXPECT_EQ(+f.nBlockAlign, c.blockAlign);
            EXPECT_EQ(+f.nAvgBytesPerSec, c.avgBytesPerSec);
        }
        EXPECT_EQ(+watcher.lastPcm.cbSize, 32);  // the buffer behind it, as the enumeration got it
        // The 18 bytes of WAVEFORMATEX plus the 32 that cbSize announces.
        EXPECT_EQ(watcher.lastFormatBytes, 50u);
        EXPECT_EQ(+watcher.lastDst.cbSize, 0);
        const auto* acm = static_cast<CAudioDecoderACM*>(dec.dec);
        WAVEFORMATEX src;
        // srcFormat is a buffer holding a longer ADPCM format; only its common WAVEFORMATEX head
        // is copied out.
        std::memcpy(&src, acm->srcFormat.get(), sizeof src);
        EXPECT_EQ(+src.wFormatTag, WAVE_FORMAT_ADPCM);
        EXPECT_EQ(+src.nBlockAlign, MsAdpcmDriverBlockAlign(static_cast<uint32_t>(c.rate), c.channels));
    }
}

TEST(AcmDecoder, RepeatedInitSetsUpOnceAndOtherValuesSetUpAgain) {
    CTestDriver counting("MS-ADPCM");
    ScopedDriver s(&counting, AcmInstallPosition::kFirst);
    Owned dec = NewDecoder();
    auto* acm = static_cast<CAudioDecoderACM*>(dec.dec);
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    // Kept to show that the second Init leaves the very same stream in place, rather than opening
    // an equal one.
    const HACMSTREAM first = acm->stream;
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    EXPECT_EQ(counting.opens, 1);
    EXPECT_EQ(counting.streamOpens, 1);
    EXPECT_EQ(acm->stream, first);

    ASSERT_EQ(dec->Init(1, 8, 8000), 1);
    EXPECT_EQ(counting.opens, 2);
    EXPECT_EQ(counting.streamOpens, 2);
    // Two opens were counted but only one driver and one stream are open now, so the first set-up
    // was closed when the values changed.
    const AcmOpenCounts open = AcmCountOpen();
    EXPECT_EQ(open.drivers, 1);
    EXPECT_EQ(open.streams, 1);
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_8000_mono.adpcm");
    EXPECT_EQ(Decode(dec.dec, in, 1500).bytes, ReadTestFile("ms_adpcm_8000_mono.u8"));
}

TEST(AcmDecoder, RepeatedInitAfterAFailedSetUpTriesAgain) {
    // With the built-in driver hidden, flaky is the only match. Otherwise the search would go on
    // past it and Init would succeed.
    acmtest::HiddenBuiltinDriver hidden;
    CTestDriver flaky("MS-ADPCM");
    ScopedDriver s(&flaky, AcmInstallPosition::kFirst);
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_22050_mono.s16");
    Owned dec = NewDecoder();

    flaky.failOpen = true;  // the driver search fails
    EXPECT_EQ(dec->Init(1, 16, 22050), 0);
    EXPECT_EQ(Decode(dec.dec, in, 4048).result, 0);
    flaky.failOpen = false;
    flaky.failStream = true;  // the stream open fails
    EXPECT_EQ(dec->Init(1, 16, 22050), 0);
    EXPECT_EQ(Decode(dec.dec, in, 4048).result, 0);
    flaky.failStream = false;
    // The same values as in the two failed calls: a failed set-up must not count as done, or this
    // Init would return early without a stream.
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    EXPECT_EQ(Decode(dec.dec, in, 4048).bytes, expected);
    // One open that failed, one whose stream then failed, and one that worked. The count of open
    // drivers below shows that the second was closed again.
    EXPECT_EQ(flaky.opens, 3);
    EXPECT_EQ(AcmCountOpen().drivers, 1);
}

TEST(AcmDecoder, WritesNoMoreThanTheCapacity) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");  // 2 blocks: 2 x 2024 bytes
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_22050_mono.s16");
    Owned dec = NewDecoder();
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    struct Case {
        int capacity;
        int outBytes;
    };
    // Only whole blocks of 2024 bytes are written: 4047 has room for one, 2023 for none. Too
    // little room is still a success with result 1, even when outBytes becomes 0.
    const std::array<Case, 5> cases = {{{4048, 4048}, {4047, 2024}, {2024, 2024}, {2023, 0}, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        const Decoded d = Decode(dec.dec, in, c.capacity);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.outBytes, c.outBytes);
        // Compares only as many bytes as were written, so a smaller capacity must give a prefix of
        // the full PCM.
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), expected.begin()));
    }
    // A trailing partial block is left, not kept for the next call.
    std::vector<uint8_t> longer = in;
    // 300 bytes are less than one block of 512, so they add no output: 1324 bytes in still give
    // 4048 out.
    longer.resize(in.size() + 300, 0x11);
    EXPECT_EQ(Decode(dec.dec, longer, 8000).bytes, expected);
    // Had the 300 bytes been kept, this call would start with them and every block would be cut in
    // the wrong place.
    EXPECT_EQ(Decode(dec.dec, in, 8000).bytes, expected);
}

// What each of these calls gives is in the buffer contract's table
// (tests/coders/coder_hostile_input_test.cpp); here, that none of them
// leaves a stream header prepared in the codec manager.
TEST(AcmDecoder, RefusedCallsLeaveNoHeaderPrepared) {
    Owned dec = NewDecoder();
    ASSERT_EQ(dec->Init(1, 16, 22050), 1);
    // One whole block and exactly the room its PCM needs, so each call below differs from a valid
    // one only in the argument it varies.
    uint8_t in[512] = {};
    uint8_t out[2024];
    int outBytes = sizeof out;
    dec->Decode(in, 512, out, nullptr);
    dec->Decode(nullptr, 512, out, &outBytes);
    dec->Decode(in, 512, nullptr, &outBytes);
    dec->Decode(in, -1, out, &outBytes);
    outBytes = -5;
    dec->Decode(in, 512, out, &outBytes);
    // Restored because the call before had a negative capacity; here the empty input alone is
    // under test.
    outBytes = sizeof out;
    dec->Decode(nullptr, 0, out, &outBytes);
    EXPECT_EQ(AcmCountOpen().preparedHeaders, 0);
}

TEST(AcmDecoder, HasNoParameters) {
    Owned dec = NewDecoder();
    EXPECT_EQ(dec->SetParameter("BlockAlign", 256), 0);
    EXPECT_EQ(dec->SetParameter("", 0), 0);
    EXPECT_EQ(dec->SetParameter(nullptr, 0), 0);
    AudioCodecInfo info;
    info.codecType = AUDIO_CODEC_ACM;
    // An arbitrary mark: GetParameters must report no parameters and leave this field as it was.
    info.sampleRate = 1234;
    EXPECT_EQ(dec->GetParameters(&info), 0);
    EXPECT_EQ(info.paramCount, 0);
    EXPECT_EQ(info.params, nullptr);
    EXPECT_EQ(info.sampleRate, 1234);
}

TEST(AcmDecoder, LeavesNothingOpenWithTheCodecManager) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    {
        Owned dec = NewDecoder();
        ASSERT_EQ(dec->Init(1, 16, 22050), 1);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Decode(dec.dec, in, 4048).result, 1);
        EXPECT_EQ(AcmCountOpen().preparedHeaders, 0);
        ASSERT_EQ(dec->Init(2, 16, 44100), 1);
        // The failing Init also gives up the working set-up for 44100 Hz, so both counts fall to 0
        // instead of staying at 1.
        ASSERT_EQ(dec->Init(1, 16, 96000), 0);  // no format for it: the driver is closed again
        EXPECT_EQ(AcmCountOpen().drivers, 0);
        EXPECT_EQ(AcmCountOpen().streams, 0);
        // A failed Init leaves the object usable, and a later one with an offered format opens a
        // stream again.
        ASSERT_EQ(dec->Init(1, 16, 16000), 1);
        EXPECT_EQ(AcmCountOpen().streams, 1);
    }
    {
        // Destroyed without Release: the destructor hands everything back too.
        CAudioDecoderACM direct(AUDIO_CODEC_ACM);
        ASSERT_EQ(direct.Init(1, 16, 22050), 1);
    }
    // Counted after both scopes have closed, so Release and the plain destructor are covered
    // together.
    const AcmOpenCounts left = AcmCountOpen();
    EXPECT_EQ(left.drivers, 0);
    EXPECT_EQ(left.streams, 0);
    EXPECT_EQ(left.preparedHeaders, 0);
}

}  // namespace
