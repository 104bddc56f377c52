// SPDX-License-Identifier: Apache-2.0
#include "engines/g7221/g7221_bitstream.h"

namespace vela {
namespace g7221 {

void BitWriter::Put(uint32_t value, int count) noexcept {
    const int room = capacity_ - written_;
    if (count <= 0 || room <= 0) return;
    if (count > room) {  // the bits that still fit are the first ones
        value >>= count - room;
        count = room;
    }
    // Whole runs of a word at a time, most significant bit first; a word
    // starts from 0.
    while (count > 0) {
        const int word = written_ >> 4;
        const int used = written_ & 15;
        const int free = 16 - used;
        const int n = count < free ? count : free;
        const uint32_t bits = (value >> (count - n)) & ((1u << n) - 1u);
        const uint32_t current = used == 0 ? 0u : out_[word];
        out_[word] = static_cast<uint16_t>(current | (bits << (free - n)));
        written_ += n;
        count -= n;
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
