// SPDX-License-Identifier: Apache-2.0
// One fuzz target per coder: the build compiles this file once per factory
// row with VELA_FUZZ_DIRECTION (0 encoder, 1 decoder) and VELA_FUZZ_CODEC.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_harness.h"

#if !defined(VELA_FUZZ_DIRECTION) || !defined(VELA_FUZZ_CODEC)
#error "VELA_FUZZ_DIRECTION and VELA_FUZZ_CODEC select the coder"
#endif

namespace {
constexpr vela::fuzz::Direction kDirection =
    VELA_FUZZ_DIRECTION == 0 ? vela::fuzz::Direction::kEncoder : vela::fuzz::Direction::kDecoder;
constexpr AudioCodecEnum kCodec = static_cast<AudioCodecEnum>(VELA_FUZZ_CODEC);
}  // namespace

// A codec without a coder in this direction (not built into this library)
// has nothing to fuzz: exit with the code the test driver reads as skipped.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!vela::fuzz::HasCoder(kDirection, kCodec)) {
        std::fprintf(stderr, "no %s for codec %d in this build: skipped\n",
                     kDirection == vela::fuzz::Direction::kEncoder ? "encoder" : "decoder",
                     static_cast<int>(kCodec));
        std::exit(77);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return vela::fuzz::FuzzCoder(kDirection, kCodec, data, size);
}
