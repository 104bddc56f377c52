// SPDX-License-Identifier: Apache-2.0
// Output buffers framed by guard bytes, for every test that checks a coder
// writes only what it reports: a run of guard bytes before the buffer and
// one after it, so a write on either side shows.
#ifndef VELA_TESTS_SUPPORT_GUARDED_OUTPUT_H
#define VELA_TESTS_SUPPORT_GUARDED_OUTPUT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vela_test {

constexpr uint8_t kGuardFill = 0xA5;

// size bytes of output, filled with kGuardFill, between two runs of guard
// bytes of the same fill.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size, std::size_t guard = 64)
        : size_(size), guard_(guard), storage_(size + 2 * guard, kGuardFill) {}

    uint8_t* data() noexcept { return storage_.data() + guard_; }
    int16_t* samples() noexcept { return reinterpret_cast<int16_t*>(data()); }
    std::size_t size() const noexcept { return size_; }
    int16_t sample(std::size_t i) const noexcept {
        int16_t v;
        std::memcpy(&v, storage_.data() + guard_ + 2 * i, 2);
        return v;
    }
    // The first n bytes of the output.
    std::vector<uint8_t> Bytes(std::size_t n) const {
        const auto begin = storage_.begin() + static_cast<std::ptrdiff_t>(guard_);
        return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(n < size_ ? n : size_));
    }
    // The index (from the start of the output, negative before it) of the
    // first changed byte outside the output's first `written` bytes, or
    // none: true when the guard before and everything from `written` on,
    // the guard after included, still hold the fill.
    bool UntouchedFrom(std::size_t written, long* changed = nullptr) const noexcept {
        for (std::size_t i = 0; i < storage_.size(); ++i) {
            const bool inside = i >= guard_ && i < guard_ + written;
            if (!inside && storage_[i] != kGuardFill) {
                if (changed != nullptr) *changed = static_cast<long>(i) - static_cast<long>(guard_);
                return false;
            }
        }
        return true;
    }

private:
    std::size_t size_;
    std::size_t guard_;
    std::vector<uint8_t> storage_;
};

// Runs call(out, outBytes) on `room` bytes of guarded output, with *outBytes
// as the caller set it, and fails the test when anything outside the first
// *outBytes bytes changed. Returns those bytes (none when the count is not
// positive).
template <class Call>
std::vector<uint8_t> CallGuarded(std::size_t room, std::size_t guard, int* outBytes, Call call) {
    GuardedBuffer buffer(room, guard);
    call(buffer.data(), outBytes);
    const std::size_t written = *outBytes > 0 ? static_cast<std::size_t>(*outBytes) : 0;
    long changed = 0;
    if (!buffer.UntouchedFrom(written, &changed)) {
        ADD_FAILURE() << "byte " << changed << " written outside the reported " << written;
    }
    return buffer.Bytes(written);
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_GUARDED_OUTPUT_H
