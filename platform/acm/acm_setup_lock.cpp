// SPDX-License-Identifier: Apache-2.0
#include "platform/acm/acm_setup_lock.h"

#include <new>

namespace vela {

CriticalSection& AcmSetupLock() noexcept {
    // Built on first use (thread-safe in C++11 and later) in storage of its
    // own and deliberately never destroyed.
    alignas(CriticalSection) static unsigned char storage[sizeof(CriticalSection)];
    static CriticalSection* const lock = new (storage) CriticalSection();
    return *lock;
}

}  // namespace vela
