// SPDX-License-Identifier: Apache-2.0
// Linked into every test and benchmark program: VELA_SIMD=portable, read
// once at start-up, makes the loops that have an AVX2 build take their
// baseline (SSE2) build instead, so that path is tested and measured on a
// machine with AVX2 too. Any other value, or none, leaves the choice to
// the CPU.
#include <cstdlib>
#include <cstring>

#include "base/cpu_features.h"

namespace {

const bool kSimdChosen = [] {
    const char* v = std::getenv("VELA_SIMD");
    if (v != nullptr && std::strcmp(v, "portable") == 0) vela::ForcePortableSimd(true);
    return true;
}();

}  // namespace
