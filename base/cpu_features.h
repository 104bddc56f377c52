// The run-time choice between a loop's baseline build and its AVX2 build
// (G.711, G.726 and ICanTek have both). VELA_AVX2_BUILDS is 1 where the
// compiler can build for AVX2 beside the baseline (x86-64, GCC or Clang).
#ifndef VELA_BASE_CPU_FEATURES_H
#define VELA_BASE_CPU_FEATURES_H

#if defined(__x86_64__) && defined(__GNUC__)
#define VELA_AVX2_BUILDS 1

namespace vela {

// True when this CPU runs AVX2 code.
inline bool CpuHasAvx2() noexcept { return __builtin_cpu_supports("avx2") != 0; }

}  // namespace vela
#endif

#endif  // VELA_BASE_CPU_FEATURES_H
