// SPDX-License-Identifier: Apache-2.0
// The run-time choice between a loop's baseline build and its AVX2 build
// (G.711, G.726 and ICanTek have both). VELA_AVX2_BUILDS is 1 where the
// compiler can build for AVX2 beside the baseline (x86-64, GCC or Clang).
#ifndef VELA_BASE_CPU_FEATURES_H
#define VELA_BASE_CPU_FEATURES_H

namespace vela {

// True once ForcePortableSimd(true) was called: the loops then take their
// baseline build whatever the CPU has. The library never sets it; test and
// benchmark programs do, so that both builds run (and are compared) on a
// machine with AVX2.
inline bool& PortableSimdForced() noexcept {
    static bool forced = false;
    return forced;
}

// Call before any coder runs (the flag is not synchronised).
inline void ForcePortableSimd(bool on) noexcept { PortableSimdForced() = on; }

}  // namespace vela

#if defined(__x86_64__) && defined(__GNUC__)
#define VELA_AVX2_BUILDS 1

namespace vela {

// True when this CPU runs AVX2 code and the baseline is not forced.
inline bool CpuHasAvx2() noexcept { return !PortableSimdForced() && __builtin_cpu_supports("avx2") != 0; }

}  // namespace vela
#endif

#endif  // VELA_BASE_CPU_FEATURES_H
