// SPDX-License-Identifier: Apache-2.0
#include "engines/g7221/g7221_bitstream.h"

namespace vela {
namespace g7221 {

void BitWriter::Put(uint32_t value, int count) noexcept {
    for (int i = count - 1; i >= 0 && written_ < capacity_; --i) {
        const int word = written_ >> 4;
        const int shift = 15 - (written_ & 15);
        if (shift == 15) out_[word] = 0;
        out_[word] = static_cast<uint16_t>(out_[word] | (((value >> i) & 1u) << shift));
        ++written_;
    }
}

void BitWriter::PadWithOnes() noexcept {
    while (written_ < capacity_) {
        const int free = 16 - (written_ & 15);
        const int count = free < capacity_ - written_ ? free : capacity_ - written_;
        Put((1u << count) - 1u, count);
    }
}

}  // namespace g7221
}  // namespace vela
