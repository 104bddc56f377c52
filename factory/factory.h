// SPDX-License-Identifier: Apache-2.0
// The two factory tables: the top of the library, which knows every coder.
// CreateAudioEncoder and CreateAudioDecoder walk them, and so do the tests
// and the fuzzers.
#ifndef VELA_FACTORY_FACTORY_H
#define VELA_FACTORY_FACTORY_H

#include <cstddef>
#include <cstdint>

#include "VelaAudioCodec.h"

namespace vela {


// A factory row: the codec value, its short name ("g726", "ima-adpcm"),
// the function that builds its coder (null when memory runs out) and the
// coder's own output bound (coder_output.h), when its class states one as
//     static int64_t MaxOutputBytes(const Coder& coder, int64_t inBytes) noexcept;
// (null: the rule is in coder_output.cpp). Walked by the factories, the
// output bound, the tests and the fuzzers alike.
struct EncoderFactoryRow {
    AudioCodecEnum codec;
    const char* name;
    CAudioEncoderBase* (*make)(AudioCodecEnum codec) noexcept;
    int64_t (*outputBound)(const CAudioEncoderBase& coder, int64_t inBytes) noexcept;
};
struct DecoderFactoryRow {
    AudioCodecEnum codec;
    const char* name;
    CAudioDecoderBase* (*make)(AudioCodecEnum codec) noexcept;
    int64_t (*outputBound)(const CAudioDecoderBase& coder, int64_t inBytes) noexcept;
};

struct EncoderFactoryTable {
    const EncoderFactoryRow* rows;
    std::size_t count;
};
struct DecoderFactoryTable {
    const DecoderFactoryRow* rows;
    std::size_t count;
};

EncoderFactoryTable EncoderFactory() noexcept;
DecoderFactoryTable DecoderFactory() noexcept;

}  // namespace vela

#endif  // VELA_FACTORY_FACTORY_H
