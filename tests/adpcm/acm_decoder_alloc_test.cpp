// CAudioDecoderACM when memory runs out: every allocation of the set-up, in
// the decoder and in the codec manager, is made to fail in turn. Init then
// fails cleanly, Decode refuses, and an Init once memory is back succeeds.
//
// This program replaces the global allocation functions so that the n-th
// non-throwing allocation can be refused; everything goes through malloc
// and free, so the sanitizers still see every block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "VelaAudioCodec.h"
#include "platform/acm/acm.h"
#include "platform/acm_test_support.h"

namespace {

// Non-throwing allocations from now on: the one numbered failAt fails.
thread_local int nothrowCalls = 0;
thread_local int failAt = 0;  // 0: none fails

void* Allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* AllocateOrFail(std::size_t size) noexcept {
    ++nothrowCalls;
    if (failAt != 0 && nothrowCalls == failAt) return nullptr;
    return Allocate(size);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrFail(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrFail(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using acmtest::ReadTestFile;

TEST(AcmDecoderAllocation, EveryFailedAllocationFailsInitCleanly) {
    const std::vector<uint8_t> in = ReadTestFile("ms_adpcm_22050_mono.adpcm");
    const std::vector<uint8_t> expected = ReadTestFile("ms_adpcm_22050_mono.s16");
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
        failAt = n;
        EXPECT_EQ(dec->Init(1, 16, 22050), 0);
        failAt = 0;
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
