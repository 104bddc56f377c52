// One coder call into an output buffer framed by guard bytes, for the
// adapter tests: whatever the call reports in *outBytes, nothing outside
// that many bytes of the buffer may change.
#ifndef VELA_TESTS_ADAPTERS_GUARDED_OUTPUT_H
#define VELA_TESTS_ADAPTERS_GUARDED_OUTPUT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela {
namespace test {

constexpr uint8_t kGuardFill = 0xA5;

// Runs call(out, outBytes) with out room bytes between guard runs of guard
// bytes each, and *outBytes as the caller set it. Returns the first
// *outBytes bytes of the output (none when it is not positive).
template <class Call>
std::vector<uint8_t> CallGuarded(std::size_t room, std::size_t guard, int* outBytes, Call call) {
    std::vector<uint8_t> buffer(room + 2 * guard, kGuardFill);
    call(buffer.data() + guard, outBytes);
    const std::size_t written = *outBytes > 0 ? static_cast<std::size_t>(*outBytes) : 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if ((i < guard || i >= guard + written) && buffer[i] != kGuardFill) {
            ADD_FAILURE() << "byte " << static_cast<long>(i) - static_cast<long>(guard)
                          << " written outside the reported output";
            break;
        }
    }
    return std::vector<uint8_t>(buffer.begin() + static_cast<long>(guard),
                                buffer.begin() + static_cast<long>(guard + written));
}

}  // namespace test
}  // namespace vela

#endif  // VELA_TESTS_ADAPTERS_GUARDED_OUTPUT_H
