// SPDX-License-Identifier: Apache-2.0
// Replaces the global allocation functions of a test program so that it can
// count the allocations made while a call runs, and make the n-th
// non-throwing allocation fail. Everything goes through malloc and free, so
// the sanitizers still see every block.
//
// The replacements are definitions: include this header in exactly one
// source file of a program (each *_test.cpp is a program of its own).
#ifndef VELA_TESTS_SUPPORT_ALLOC_HOOK_H
#define VELA_TESTS_SUPPORT_ALLOC_HOOK_H

#include <cstdlib>
#include <new>

namespace vela_test {
namespace alloc_hook {

// While counting is set, every allocation adds one to allocations.
inline thread_local bool counting = false;
inline thread_local int allocations = 0;

// Every non-throwing allocation adds one to nothrowCalls; the one numbered
// failNothrowAt (0: none) returns null.
inline thread_local int nothrowCalls = 0;
inline thread_local int failNothrowAt = 0;

inline void* Allocate(std::size_t size) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

inline void* AllocateOrFail(std::size_t size) noexcept {
    ++nothrowCalls;
    if (failNothrowAt != 0 && nothrowCalls == failNothrowAt) return nullptr;
    return Allocate(size);
}

inline void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace alloc_hook
}  // namespace vela_test

void* operator new(std::size_t size) { return vela_test::alloc_hook::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return vela_test::alloc_hook::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return vela_test::alloc_hook::AllocateOrFail(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return vela_test::alloc_hook::AllocateOrFail(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // VELA_TESTS_SUPPORT_ALLOC_HOOK_H
