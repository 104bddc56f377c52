// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the waveform coder tests: the speech-like test signal
// and SNR (support/speech_signal.h), and coder calls on exactly sized
// inputs with guarded outputs.
#ifndef VELA_TESTS_WAVEFORM_TEST_UTIL_H
#define VELA_TESTS_WAVEFORM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "support/expect_params.h"
#include "support/guarded_output.h"
#include "support/pcm_order.h"
#include "support/snr.h"
#include "support/speech_signal.h"

namespace vela_test {

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> b(pcm.size() * 2);
    if (!b.empty()) std::memcpy(b.data(), pcm.data(), b.size());
    return b;
}

struct CallResult {
    int result;
    int outBytes;
    std::vector<uint8_t> out;  // the reported bytes
};

// Runs one Encode or Decode with the input in an allocation of exactly its
// size and an output of room bytes between guards; checks that nothing
// outside the reported bytes changed. capacity is what *outBytes holds on
// entry.
template <class Coder, class Method>
CallResult GuardedCall(Coder* coder, Method method, const std::vector<uint8_t>& in, size_t room,
                       int capacity = 0) {
    std::vector<uint8_t> exact(in);
    GuardedBuffer out(room);
    int outBytes = capacity;
    CallResult r;
    r.result = (coder->*method)(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()), out.data(),
                                &outBytes);
    r.outBytes = outBytes;
    const size_t reported = outBytes > 0 && r.result != 0 ? static_cast<size_t>(outBytes) : 0;
    EXPECT_LE(reported, room);
    long changed = 0;
    if (!out.UntouchedFrom(reported, &changed)) {
        ADD_FAILURE() << "byte " << changed << " outside the reported " << reported << " changed";
    }
    r.out = out.Bytes(reported);
    return r;
}

inline CallResult Encode(CAudioEncoderBase* enc, const std::vector<uint8_t>& in, size_t room, int capacity = 0) {
    return GuardedCall(enc, &CAudioEncoderBase::Encode, in, room, capacity);
}

inline CallResult Decode(CAudioDecoderBase* dec, const std::vector<uint8_t>& in, size_t room, int capacity = 0) {
    return GuardedCall(dec, &CAudioDecoderBase::Decode, in, room, capacity);
}

}  // namespace vela_test

#endif  // VELA_TESTS_WAVEFORM_TEST_UTIL_H
