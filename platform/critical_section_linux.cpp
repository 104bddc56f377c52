// SPDX-License-Identifier: Apache-2.0
#include "platform/critical_section.h"

namespace vela {

CriticalSection::CriticalSection() noexcept = default;
CriticalSection::~CriticalSection() = default;

// lock() reports only deadlock or a broken mutex by throwing; neither can
// happen with a recursive mutex used through CriticalSectionGuard, and a
// throw here would end the process through noexcept anyway.
void CriticalSection::Enter() noexcept { mutex_.lock(); }
void CriticalSection::Leave() noexcept { mutex_.unlock(); }

}  // namespace vela
