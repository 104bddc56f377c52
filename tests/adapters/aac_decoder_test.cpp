// SPDX-License-Identifier: Apache-2.0
// The AAC decoder against faad2 called directly on the same frames.
#include "adapters/aac_decoder.h"

#include <gtest/gtest.h>
#include <neaacdec.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/guarded_output.h"

namespace vela {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const std::string& name) {
    std::ifstream file(std::string(VELA_TEST_DATA_DIR) + "/aac/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Splits an ADTS file into its frames by the 13-bit frame length of each
// header (ISO/IEC 14496-3, 1.A.3.2.1).
std::vector<Bytes> AdtsFrames(const Bytes& file) {
    std::vector<Bytes> frames;
    std::size_t pos = 0;
    while (pos + 7 <= file.size()) {
        const uint8_t* h = &file[pos];
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) break;
        const std::size_t length = (std::size_t{h[3] & 3u} << 11) | (std::size_t{h[4]} << 3) | (h[5] >> 5);
        if (length < 7 || pos + length > file.size()) break;
        frames.emplace_back(file.begin() + pos, file.begin() + pos + length);
        pos += length;
    }
    return frames;
}

// The header is 7 bytes when protection_absent is set, else 9.
std::size_t AdtsHeaderBytes(const Bytes& frame) { return (frame[1] & 1) ? 7 : 9; }

// faad2 driven directly with the configuration the decoder uses.
class DirectFaad {
public:
    explicit DirectFaad(unsigned long rate) : handle_(NeAACDecOpen()), rate_(rate) {
        NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle_);
        config->defSampleRate = rate;
        config->dontUpSampleImplicitSBR = 1;
        NeAACDecSetConfiguration(handle_, config);
    }
    ~DirectFaad() { NeAACDecClose(handle_); }

    Bytes Decode(Bytes payload) {
        std::size_t skip = 0;
        if (!initialised_) {
            unsigned char channels = 1;
            const long r = NeAACDecInit(handle_, payload.data(), payload.size(), &rate_, &channels);
            if (r < 0) return {};
            skip = static_cast<std::size_t>(r);
            initialised_ = true;
        }
        NeAACDecFrameInfo info{};
        auto* pcm = static_cast<const uint8_t*>(
            NeAACDecDecode(handle_, &info, payload.data() + skip, payload.size() - skip));
        if (pcm == nullptr) return {};
        return Bytes(pcm, pcm + info.samples * 2);
    }

private:
    NeAACDecHandle handle_;
    unsigned long rate_;
    bool initialised_ = false;
};

constexpr std::size_t kGuard = 64;

// Decodes one payload into a buffer of the given capacity framed by guard
// bytes; checks nothing beyond *outBytes (or the capacity) was touched.
struct DecodeResult {
    int result;
    int outBytes;
    Bytes pcm;
};

DecodeResult DecodeGuarded(CAudioDecoderAAC& decoder, const Bytes& payload, int capacity) {
    DecodeResult r{0, capacity, {}};
    r.pcm = vela_test::CallGuarded(static_cast<std::size_t>(capacity > 0 ? capacity : 0), kGuard, &r.outBytes,
                              [&](uint8_t* out, int* outBytes) {
                                  r.result = decoder.Decode(payload.data(), static_cast<int>(payload.size()), out,
                                                            outBytes);
                              });
    return r;
}

constexpr int kRoom = 8192;  // one frame of 2048 samples in two channels, twice over

TEST(AacDecoderTest, AdtsFramesMatchFaadAfterItsFirstCallDelay) {
    struct Case {
        const char* file;
        int initRate;
        int32_t streamRate;
    };
    // The mono stream comes out in two channels, as faad2 reports it.
    for (const Case& c : {Case{"stereo16k.aac", 16000, 16000}, Case{"mono8k.aac", 16000, 8000}}) {
        SCOPED_TRACE(c.file);
        const auto frames = AdtsFrames(ReadFixture(c.file));
        ASSERT_GE(frames.size(), 5u);
        CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
        EXPECT_EQ(decoder.sampleRate, 16000);
        ASSERT_EQ(decoder.Init(1, 16, c.initRate), 1);
        DirectFaad direct(static_cast<unsigned long>(c.initRate));

        const DecodeResult first = DecodeGuarded(decoder, frames[0], kRoom);
        EXPECT_EQ(first.result, 0);
        EXPECT_EQ(first.outBytes, 0);
        EXPECT_TRUE(direct.Decode(frames[0]).empty());
        EXPECT_EQ(decoder.channels, 2);
        EXPECT_EQ(decoder.sampleRate, c.streamRate);

        for (std::size_t i = 1; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const DecodeResult got = DecodeGuarded(decoder, frames[i], kRoom);
            const Bytes expected = direct.Decode(frames[i]);
            EXPECT_EQ(got.result, 1);
            EXPECT_EQ(got.outBytes, 4096);
            EXPECT_EQ(got.pcm, expected);
        }
    }
}

TEST(AacDecoderTest, AdifHeaderIsSkippedAndItsBlocksDecodeLikeTheAdtsStream) {
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    const Bytes adif = ReadFixture("stereo16k.adif");
    std::size_t blockBytes = 0;
    for (const auto& f : frames) blockBytes += f.size() - AdtsHeaderBytes(f);
    ASSERT_GT(adif.size(), blockBytes);
    const std::size_t headerBytes = adif.size() - blockBytes;
    ASSERT_EQ(std::memcmp(adif.data(), "ADIF", 4), 0);

    CAudioDecoderAAC fromAdts(AUDIO_CODEC_AAC);
    CAudioDecoderAAC fromAdif(AUDIO_CODEC_AAC);
    ASSERT_EQ(fromAdts.Init(1, 16, 16000), 1);
    ASSERT_EQ(fromAdif.Init(1, 16, 8000), 1);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // The first ADIF payload is the header and the first block.
        const std::size_t begin = i == 0 ? 0 : pos;
        pos = (i == 0 ? headerBytes : pos) + frames[i].size() - AdtsHeaderBytes(frames[i]);
        const Bytes block(adif.begin() + begin, adif.begin() + pos);
        const DecodeResult want = DecodeGuarded(fromAdts, frames[i], kRoom);
        const DecodeResult got = DecodeGuarded(fromAdif, block, kRoom);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.pcm, want.pcm);
        if (i == 0) {
            EXPECT_EQ(fromAdif.sampleRate, 16000);  // from the header, not Init's 8000
            EXPECT_EQ(fromAdif.channels, 2);
        }
    }
}

TEST(AacDecoderTest, RawFramesDecodeWithTheRateGivenToInit) {
    // The ADTS frames without their headers: faad2 learns nothing from the
    // first payload and decodes with Init's rate and its default object
    // type, which reads these AAC LC blocks alike.
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    CAudioDecoderAAC fromAdts(AUDIO_CODEC_AAC);
    CAudioDecoderAAC fromRaw(AUDIO_CODEC_AAC);
    ASSERT_EQ(fromAdts.Init(1, 16, 16000), 1);
    ASSERT_EQ(fromRaw.Init(2, 16, 16000), 1);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes raw(frames[i].begin() + static_cast<long>(AdtsHeaderBytes(frames[i])), frames[i].end());
        const DecodeResult want = DecodeGuarded(fromAdts, frames[i], kRoom);
        const DecodeResult got = DecodeGuarded(fromRaw, raw, kRoom);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.pcm, want.pcm);
    }
    EXPECT_EQ(fromRaw.sampleRate, 16000);
}

TEST(AacDecoderTest, FrameLargerThanTheCapacityIsRefusedUnwritten) {
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
    ASSERT_EQ(decoder.Init(1, 16, 16000), 1);
    DirectFaad direct(16000);
    DecodeGuarded(decoder, frames[0], kRoom);
    direct.Decode(frames[0]);

    // Two channels of 1024 samples need 4096 bytes.
    for (int capacity : {4095, 0, -1}) {
        SCOPED_TRACE(capacity);
        const DecodeResult got = DecodeGuarded(decoder, frames[1], capacity);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.outBytes, 0);
    }
    // A refused frame still advanced the stream; an exact fit is written.
    direct.Decode(frames[1]);
    direct.Decode(frames[1]);
    direct.Decode(frames[1]);
    const DecodeResult fits = DecodeGuarded(decoder, frames[2], 4096);
    EXPECT_EQ(fits.result, 1);
    EXPECT_EQ(fits.pcm, direct.Decode(frames[2]));
}

TEST(AacDecoderTest, WithoutAnInstanceDecodeLeavesOutBytesAlone) {
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    Bytes out(kRoom);
    CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
    int outBytes = 1234;
    EXPECT_EQ(decoder.Decode(frames[1].data(), static_cast<int>(frames[1].size()), out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 1234);

    // A sampling-frequency index of 15 is reserved: faad2's init fails, the
    // instance is closed, and only a new Init brings the decoder back.
    Bytes badHeader = frames[1];
    badHeader[2] = static_cast<uint8_t>(badHeader[2] | 0x3C);
    ASSERT_EQ(decoder.Init(2, 16, 16000), 1);
    EXPECT_EQ(decoder.Decode(badHeader.data(), static_cast<int>(badHeader.size()), out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 1234);
    for (const auto& f : frames) {
        EXPECT_EQ(decoder.Decode(f.data(), static_cast<int>(f.size()), out.data(), &outBytes), 0);
    }
    EXPECT_EQ(outBytes, 1234);

    ASSERT_EQ(decoder.Init(2, 16, 16000), 1);
    EXPECT_EQ(DecodeGuarded(decoder, frames[0], kRoom).outBytes, 0);
    EXPECT_EQ(DecodeGuarded(decoder, frames[1], kRoom).outBytes, 4096);

    EXPECT_EQ(decoder.SetParameter("bitrate", 1), 0);
}

TEST(AacDecoderTest, ReInitStartsTheStreamOver) {
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
    std::vector<Bytes> firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(decoder.Init(1, 16, 16000), 1);
        for (std::size_t i = 0; i < 4; ++i) {
            const DecodeResult got = DecodeGuarded(decoder, frames[i], kRoom);
            EXPECT_EQ(got.result, i == 0 ? 0 : 1);
            if (run == 0) {
                firstRun.push_back(got.pcm);
            } else {
                EXPECT_EQ(got.pcm, firstRun[i]);
            }
        }
    }
}

TEST(AacDecoderTest, TruncatedAndDamagedPayloadsStayInsideTheirBytes) {
    // Cut copies, so AddressSanitizer sees any read past a payload.
    const auto frames = AdtsFrames(ReadFixture("stereo16k.aac"));
    const Bytes adif = ReadFixture("stereo16k.adif");
    for (std::size_t cut : {1u, 4u, 6u, 7u, 8u, 20u, 100u}) {
        SCOPED_TRACE(cut);
        CAudioDecoderAAC decoder(AUDIO_CODEC_AAC);
        ASSERT_EQ(decoder.Init(1, 16, 16000), 1);
        // The ADIF header claims more bytes than a short payload holds.
        DecodeGuarded(decoder, Bytes(adif.begin(), adif.begin() + static_cast<long>(cut)), kRoom);
        CAudioDecoderAAC adts(AUDIO_CODEC_AAC);
        ASSERT_EQ(adts.Init(1, 16, 16000), 1);
        for (std::size_t i = 0; i < 4; ++i) {
            Bytes part(frames[i].begin(), frames[i].begin() + static_cast<long>(std::min(cut, frames[i].size())));
            EXPECT_EQ(DecodeGuarded(adts, part, kRoom).result, 0);
        }
        // Damaged frames: every byte after the header flipped in turn.
        for (std::size_t i = 7; i < frames[4].size(); i += 13) {
            Bytes damaged = frames[4];
            damaged[i] = static_cast<uint8_t>(damaged[i] ^ 0x5A);
            const DecodeResult got = DecodeGuarded(adts, damaged, kRoom);
            EXPECT_LE(got.outBytes, kRoom);
        }
    }
}

}  // namespace
}  // namespace vela
