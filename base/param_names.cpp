// SPDX-License-Identifier: Apache-2.0
#include "base/param_names.h"

#include <cstring>

namespace vela {

namespace {
// ASCII only: the host's locale must not change which names match.
constexpr unsigned char FoldCase(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

bool NameEquals(const char* name, const char* expected) noexcept {
    return name != nullptr && expected != nullptr && std::strcmp(name, expected) == 0;
}

bool NameEqualsIgnoreCase(const char* name, const char* expected) noexcept {
    // Two null names are unequal as well, and the check must come before the loop, which
    // dereferences both pointers.
    if (name == nullptr || expected == nullptr) return false;
    const auto* a = reinterpret_cast<const unsigned char*>(name);
    const auto* b = reinterpret_cast<const unsigned char*>(expected);
    for (;; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) return false;
        // Only NUL folds to NUL, so b ends here too; "Type" against "Types" already failed on NUL
        // versus 's', before either pointer passed its end.
        if (*a == 0) return true;
    }
}

}  // namespace vela
