// SPDX-License-Identifier: Apache-2.0
// Bit access to a G.722.1 coded frame: 16-bit words, the first bit of the
// frame in the most significant bit of the first word.
#ifndef VELA_ENGINES_G7221_G7221_BITSTREAM_H
#define VELA_ENGINES_G7221_G7221_BITSTREAM_H

#include <cstdint>

namespace vela {
namespace g7221 {

// Reads one frame. The frame's own counter of bits left (bitsLeft) is
// kept by the decoder as the Recommendation does, and may go negative when
// a damaged frame asks for more bits than it has; past the last word the
// reader delivers 0 bits and never touches memory beyond the frame.
struct BitReader {
    const uint16_t* words = nullptr;  // the frame
    int16_t wordCount = 0;            // words in the frame
    int16_t nextWord = 0;             // index of the word to load next
    uint16_t currentWord = 0;
    int16_t bitsInWord = 0;           // bits of currentWord not read yet
    int16_t bitsLeft = 0;             // bits of the frame not consumed yet

    void Start(const uint16_t* frame, int16_t frameWords, int16_t frameBits) noexcept {
        words = frame;
        wordCount = frameWords;
        nextWord = 0;
        currentWord = 0;
        bitsInWord = 0;
        bitsLeft = frameBits;
    }

    // The next bit (0 or 1). Does not change bitsLeft.
    int16_t NextBit() noexcept {
        if (bitsInWord == 0) {
            currentWord = nextWord < wordCount ? words[nextWord] : uint16_t{0};
            if (nextWord < wordCount) ++nextWord;
            bitsInWord = 16;
        }
        --bitsInWord;
        return static_cast<int16_t>((currentWord >> bitsInWord) & 1u);
    }
};

// Packs bits most significant first into a frame of a fixed number of bits;
// bits past the end of the frame are dropped.
class BitWriter {
public:
    BitWriter(uint16_t* frame, int frameBits) noexcept : out_(frame), capacity_(frameBits) {}

    // Appends the count (0 to 32) low bits of value.
    void Put(uint32_t value, int count) noexcept;
    // Fills the rest of the frame with 1 bits.
    void PadWithOnes() noexcept;
    int Written() const noexcept { return written_; }

private:
    uint16_t* out_;
    int capacity_;
    int written_ = 0;
};

}  // namespace g7221
}  // namespace vela

#endif  // VELA_ENGINES_G7221_G7221_BITSTREAM_H
