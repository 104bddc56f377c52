// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "support/expect_params.h"

namespace {

// Fills output buffers before a call, so that a byte written beyond the expected length shows up
// as a changed guard.
constexpr uint8_t kGuard = 0xA5;

// capacity goes in through the outBytes argument and expectOutBytes is what it holds afterwards.
// expectCopied is separate because the two can differ: for empty input the call fails, outBytes
// stays at 320 and nothing is copied.
struct EncodeCase {
    const char* what;
    int inBytes;
    int capacity;
    int expectResult;
    int expectOutBytes;
    int expectCopied;
};

TEST(PcmEncoder, CopiesUpToCapacity) {
    const std::array<EncodeCase, 5> cases = {{
        {"fits exactly", 320, 320, 1, 320, 320},
        {"cut at capacity", 400, 320, 1, 320, 320},
        {"smaller than capacity", 100, 320, 1, 100, 100},
        {"empty input", 0, 320, 0, 320, 0},
        {"no capacity", 320, 0, 0, 0, 0},
    }};
    // Sized for the largest inBytes in the table. As 7 is odd, the pattern repeats only after 256
    // bytes, so a copy from a wrong offset doesn't match by chance.
    std::vector<uint8_t> in(400);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_PCM);
        ASSERT_NE(enc, nullptr);
        ASSERT_EQ(enc->Init(), 1);
        // Larger than the longest input, so an encoder that ignored the capacity and copied all
        // 400 bytes would still stay inside the buffer and be caught by the guard check.
        std::vector<uint8_t> out(420, kGuard);
        int outBytes = c.capacity;
        EXPECT_EQ(enc->Encode(in.data(), c.inBytes, out.data(), &outBytes), c.expectResult);
        EXPECT_EQ(outBytes, c.expectOutBytes);
        EXPECT_EQ(std::memcmp(out.data(), in.data(), static_cast<size_t>(c.expectCopied)), 0);
        for (size_t i = static_cast<size_t>(c.expectCopied); i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << i;
        enc->Release();
    }
}

TEST(PcmEncoder, TakesNoParameters) {
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_PCM);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->SetParameter("swapbyte", 1), 0);
    AudioCodecInfo info;
    EXPECT_EQ(enc->GetParameters(&info), 0);
    EXPECT_EQ(info.paramCount, 0);
    enc->Release();
}

TEST(PcmDecoder, CopiesOrSwapsAndRefusesSmallOutput) {
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_PCM);
    ASSERT_NE(dec, nullptr);
    const uint8_t in[5] = {1, 2, 3, 4, 5};

    uint8_t out[8];
    std::memset(out, kGuard, sizeof out);
    int outBytes = 8;
    ASSERT_EQ(dec->Decode(in, 4, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 4);
    EXPECT_EQ(std::memcmp(out, in, 4), 0);

    // The name matches in any case, and a nonzero value is stored as 1: the 5 set here is read
    // back as 1 further down.
    ASSERT_EQ(dec->SetParameter("SWAPBYTE", 5), 1);
    std::memset(out, kGuard, sizeof out);
    // outBytes is capacity on entry and length on return, so it must be set again before each
    // call; the previous one left 4.
    outBytes = 8;
    ASSERT_EQ(dec->Decode(in, 4, out, &outBytes), 1);
    const uint8_t swapped[4] = {2, 1, 4, 3};
    EXPECT_EQ(std::memcmp(out, swapped, 4), 0);
    EXPECT_EQ(out[4], kGuard);

    // An odd last byte has no partner: it is copied and nothing beyond it.
    std::memset(out, kGuard, sizeof out);
    outBytes = 8;
    ASSERT_EQ(dec->Decode(in, 5, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 5);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[5], kGuard);

    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"swapbyte", 1}});

    std::vector<uint8_t> big(101, 0x11);
    std::vector<uint8_t> small(100, kGuard);
    outBytes = 100;
    // The encoder cuts at the capacity, but the decoder refuses: 101 bytes for 100 give 0, with
    // outBytes and the buffer unchanged.
    EXPECT_EQ(dec->Decode(big.data(), 101, small.data(), &outBytes), 0);
    EXPECT_EQ(outBytes, 100);
    for (uint8_t b : small) ASSERT_EQ(b, kGuard);

    outBytes = 100;
    // Empty input succeeds here with 0 bytes, whereas the encoder answers it with 0.
    EXPECT_EQ(dec->Decode(in, 0, out, &outBytes), 1);
    EXPECT_EQ(outBytes, 0);

    outBytes = 100;
    EXPECT_EQ(dec->Decode(in, -1, out, &outBytes), 0);
    EXPECT_EQ(dec->Decode(nullptr, 4, out, &outBytes), 0);
    EXPECT_EQ(dec->Decode(in, 4, nullptr, &outBytes), 0);
    EXPECT_EQ(dec->Decode(in, 4, out, nullptr), 0);
    dec->Release();
}

TEST(PcmDecoder, DecodesInPlace) {
    // Hosts may hand the payload buffer back as the output.
    CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_PCM);
    ASSERT_NE(dec, nullptr);
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    int outBytes = 6;
    ASSERT_EQ(dec->Decode(buf, 6, buf, &outBytes), 1);
    const uint8_t same[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(buf, same, 6), 0);
    ASSERT_EQ(dec->SetParameter("swapbyte", 1), 1);
    outBytes = 6;
    // Both bytes of a pair must be read before either is written; otherwise 1, 2 would become 2, 2
    // when input and output are the same buffer.
    ASSERT_EQ(dec->Decode(buf, 6, buf, &outBytes), 1);
    const uint8_t swapped[6] = {2, 1, 4, 3, 6, 5};
    EXPECT_EQ(std::memcmp(buf, swapped, 6), 0);
    // Zero switches swapping off again, and the export below must report the current value, not
    // the earlier 1.
    ASSERT_EQ(dec->SetParameter("SwapByte", 0), 1);
    AudioCodecInfo info;
    ASSERT_EQ(dec->GetParameters(&info), 1);
    EXPECT_EQ(info.params[0].value, 0);
    dec->Release();
}

}  // namespace
