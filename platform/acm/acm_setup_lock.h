// SPDX-License-Identifier: Apache-2.0
// The one lock of the process that every opening and closing of a codec
// manager driver or stream is made under (with the driver enumeration and
// the format queries of a set-up). Wine's msacm32 keeps its driver list
// unguarded: drivers opened and closed from several threads at once leave
// it looping forever when the process unloads it. Conversions are not made
// under this lock; each stream serialises its own.
#ifndef VELA_PLATFORM_ACM_ACM_SETUP_LOCK_H
#define VELA_PLATFORM_ACM_ACM_SETUP_LOCK_H

#include "platform/critical_section.h"

namespace vela {

// Recursive, like every CriticalSection. Taken after a decoder's own lock,
// never before it. Never destroyed, so that a decoder released while the
// process ends still finds it.
CriticalSection& AcmSetupLock() noexcept;

}  // namespace vela

#endif  // VELA_PLATFORM_ACM_ACM_SETUP_LOCK_H
