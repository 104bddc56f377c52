// SPDX-License-Identifier: Apache-2.0
#include "platform/critical_section.h"

namespace vela {

// Since Windows Vista InitializeCriticalSection cannot fail (Microsoft's
// Win32 documentation), so construction needs no result.
CriticalSection::CriticalSection() noexcept { InitializeCriticalSection(&section_); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(&section_); }

void CriticalSection::Enter() noexcept { EnterCriticalSection(&section_); }
void CriticalSection::Leave() noexcept { LeaveCriticalSection(&section_); }

}  // namespace vela
