// SPDX-License-Identifier: Apache-2.0
// CAudioDecoderACM when memory runs out: every allocation of the set-up, in
// the decoder and in the codec manager, is made to fail in turn. Init then
// fails cleanly, Decode refuses, and an Init once memory is back succeeds.
#include <gtest/gtest.h>

#include <vector>

#include "VelaAudioCodec.h"
#include "platform/acm/acm.h"
#include "platform/acm_test_support.h"
#include "support/alloc_hook.h"

namespace {

using acmtest::ReadTestFile;
using acmtest::ReadTestPcm;
using vela_test::alloc_hook::failNothrowAt;
using vela_test::alloc_hook::nothrowCalls;

TEST(AcmDecoderAllocation, EveryFailedAllocationFailsInitCleanly) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    const std::vector<uint8_t> expected = ReadTestPcm("ms_adpcm_22050_mono.s16");
    ASSERT_FALSE(in.empty());

    // How many non-throwing allocations a whole set-up makes.
    CAudioDecoderBase* probe = CreateAudioDecoder(AUDIO_CODEC_ACM);
    ASSERT_NE(probe, nullptr);
    nothrowCalls = 0;
    ASSERT_EQ(probe->Init(1, 16, 22050), 1);
    const int allocations = nothrowCalls;
    probe->Release();
    // dstFormat, srcFormat, the driver handle, the stream handle, its
    // converter and the converter's block buffer.
    EXPECT_GE(allocations, 6);

    for (int n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations << " fails");
        CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_ACM);
        ASSERT_NE(dec, nullptr);
        nothrowCalls = 0;
        failNothrowAt = n;
        EXPECT_EQ(dec->Init(1, 16, 22050), 0);
        failNothrowAt = 0;
        std::vector<uint8_t> out(4048);
        int outBytes = 4048;
        EXPECT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 0);
        EXPECT_EQ(outBytes, 4048);

        // Memory is back: the same values set up.
        ASSERT_EQ(dec->Init(1, 16, 22050), 1);
        ASSERT_EQ(dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes), 1);
        EXPECT_EQ(out, expected);
        dec->Release();
        const vela::AcmOpenCounts left = vela::AcmCountOpen();
        EXPECT_EQ(left.drivers, 0);
        EXPECT_EQ(left.streams, 0);
    }
}

}  // namespace
