// SPDX-License-Identifier: Apache-2.0
// The library's one kind of lock: a recursive critical section. On Windows
// it is the system's CRITICAL_SECTION (InitializeCriticalSection when the
// object is constructed, DeleteCriticalSection when it is destroyed); on
// Linux a recursive mutex of the C++ library. It guards the G.729 coders'
// single-holder flags and each ACM decoder's set-up and conversions.
#ifndef VELA_PLATFORM_CRITICAL_SECTION_H
#define VELA_PLATFORM_CRITICAL_SECTION_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace vela {

class CriticalSection {
public:
    CriticalSection() noexcept;
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // The thread that holds the section may enter it again; each Enter
    // needs its Leave.
    void Enter() noexcept;
    void Leave() noexcept;

private:
#if defined(_WIN32)
    CRITICAL_SECTION section_;
#else
    std::recursive_mutex mutex_;
#endif
};

// Holds a section for the lifetime of a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
    ~CriticalSectionGuard() { section_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& section_;
};

}  // namespace vela

#endif  // VELA_PLATFORM_CRITICAL_SECTION_H
