// SPDX-License-Identifier: Apache-2.0
// CAudioDecoderACM on Windows, against the system's Audio Compression
// Manager and its "MS-ADPCM" driver (Wine's msacm32 in the test runs): the
// packet types whose format the driver offers decode the FFmpeg-made
// streams exactly as the library's own Microsoft ADPCM decoder does, and a
// PCM format the driver offers no ADPCM format for fails Init cleanly.
#include "adpcm/acm_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "support/ms_adpcm_reference.h"

namespace {

using namespace vela;

std::vector<uint8_t> ReadTestFile(const std::string& name) {
    std::ifstream file(std::string(VELA_TEST_DATA_DIR) + "/acm/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What the library's own Microsoft ADPCM decoder makes of the blocks, as
// 16-bit PCM or (as the codec manager writes 8-bit PCM) the high byte of
// each sample offset by 128.
std::vector<uint8_t> DirectPcm(const std::vector<uint8_t>& in, int blockAlign, int bits) {
    std::vector<uint8_t> pcm = vela_test::ReferencePcm16(in, 1, blockAlign);
    return bits == 16 ? pcm : vela_test::HighBytePlus128(pcm);
}

struct Released {
    void operator()(CAudioDecoderBase* d) const { d->Release(); }
};
using Decoder = std::unique_ptr<CAudioDecoderBase, Released>;

TEST(AcmDecoderMsacm32, DecodesTheOfferedPacketTypesLikeTheDirectDecoder) {
    struct Case {
        PacketType::kEnum type;
        const char* stream;
        const char* independent;  // FFmpeg's decode of the same stream
        int blockAlign;           // of the first format the driver offers
    };
    const std::array<Case, 2> cases = {{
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
        const std::vector<uint8_t> direct = DirectPcm(in, c.blockAlign, info.bitsPerSample);
        ASSERT_EQ(direct, ReadTestFile(c.independent));

        Decoder dec(CreateAudioDecoder(AUDIO_CODEC_ACM));
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(dec->Init(info.channels, info.bitsPerSample, info.sampleRate), 1);
        const auto* acm = static_cast<CAudioDecoderACM*>(dec.get());
        EXPECT_NE(acm->driver, nullptr);
        EXPECT_NE(acm->stream, nullptr);
        const auto* format = reinterpret_cast<const WAVEFORMATEX*>(acm->srcFormat.get());
        EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_ADPCM);
        EXPECT_EQ(format->nBlockAlign, c.blockAlign);

        // Guard bytes behind the room given show nothing is written past it.
        std::vector<uint8_t> out(direct.size() + 64, 0xA5);
        int outBytes = static_cast<int>(direct.size()) + 32;
        ASSERT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
        ASSERT_EQ(outBytes, static_cast<int>(direct.size()));
        EXPECT_TRUE(std::equal(direct.begin(), direct.end(), out.begin()));
        for (std::size_t i = direct.size() + 32; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;

        // Block by block, as a stream arrives, gives the same PCM.
        std::vector<uint8_t> joined;
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(c.blockAlign)) {
            std::vector<uint8_t> part(4096);
            int partBytes = static_cast<int>(part.size());
            ASSERT_EQ(dec->Decode(in.data() + at, c.blockAlign, part.data(), &partBytes), 1);
            joined.insert(joined.end(), part.begin(), part.begin() + partBytes);
        }
        EXPECT_EQ(joined, direct);

        // The same format again keeps the set-up.
        EXPECT_EQ(dec->Init(info.channels, info.bitsPerSample, info.sampleRate), 1);
        EXPECT_EQ(acm->stream != nullptr, true);
    }
}

// Wine's driver enumerates no ADPCM format for 16000 Hz PCM, so packet type
// 0x0008 can't be set up there: Init fails, nothing stays open, Decode
// refuses, and the object can be set up for an offered format afterwards.
TEST(AcmDecoderMsacm32, AFormatTheDriverDoesNotOfferFailsInitCleanly) {
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(PacketType::kAcm16000, &info);
    ASSERT_EQ(info.codecType, AUDIO_CODEC_ACM);
    Decoder dec(CreateAudioDecoder(AUDIO_CODEC_ACM));
    ASSERT_NE(dec, nullptr);
    const auto* acm = static_cast<CAudioDecoderACM*>(dec.get());
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(dec->Init(info.channels, info.bitsPerSample, info.sampleRate), 0);
        EXPECT_EQ(acm->driver, nullptr);
        EXPECT_EQ(acm->stream, nullptr);
        EXPECT_EQ(acm->srcFormat, nullptr);
    }
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_16000_mono.adpcm");
    std::vector<uint8_t> out(8192);
    int outBytes = static_cast<int>(out.size());
    EXPECT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, static_cast<int>(out.size()));

    EXPECT_EQ(dec->Init(1, 16, 22050), 1);
    EXPECT_NE(acm->stream, nullptr);
}

// The bytes in use on every heap of the process, the codec manager's own
// heap included.
std::size_t HeapBytesInUse() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    std::size_t total = 0;
    for (DWORD h = 0; h < count && h < 64; ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
        }
        HeapUnlock(heaps[h]);
    }
    return total;
}

// Every set-up and conversion hands back what it took from the codec
// manager (streams closed, headers unprepared, drivers closed): many
// decoders set up, used, set up again and released leave the heaps as they
// were.
TEST(AcmDecoderMsacm32, ReleasingHandsEverythingBack) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    std::vector<uint8_t> out(8192);
    auto cycle = [&] {
        Decoder dec(CreateAudioDecoder(AUDIO_CODEC_ACM));
        ASSERT_EQ(dec->Init(1, 16, 22050), 1);
        int outBytes = static_cast<int>(out.size());
        ASSERT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
        EXPECT_EQ(dec->Init(1, 8, 8000), 1);
        EXPECT_EQ(dec->Init(1, 16, 16000), 0);
    };
    for (int i = 0; i < 10; ++i) cycle();  // the manager's own first-use allocations
    const std::size_t before = HeapBytesInUse();
    for (int i = 0; i < 60; ++i) cycle();
    const std::size_t after = HeapBytesInUse();
    EXPECT_LE(after, before + 4096) << "before " << before << ", after " << after;
}

}  // namespace
