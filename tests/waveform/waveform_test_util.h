// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the waveform coder tests: a speech-like test signal,
// SNR, and coder calls on exactly sized inputs with guarded outputs.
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

namespace vela_test {

// A voiced, pitch-gliding signal with a syllable-like envelope and a little
// noise; channel selects a different pitch and phase.
inline std::vector<int16_t> SpeechLike(size_t samples, int channel = 0, double level = 6000) {
    std::vector<int16_t> s(samples);
    double ph = 0;
    uint32_t noise = 12345u + 977u * static_cast<uint32_t>(channel);
    for (size_t i = 0; i < samples; ++i) {
        const double t = i / 8000.0;
        ph += 2 * M_PI * (115 + 25 * channel + 60 * std::sin(2 * M_PI * (0.6 + 0.2 * channel) * t)) / 8000;
        const double env = 0.08 + 0.92 * std::fabs(std::sin(2 * M_PI * (2.1 + 0.3 * channel) * t + channel));
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
        const double v = env * level * (std::sin(ph) + 0.6 * std::sin(2 * ph + 1) + 0.4 * std::sin(4 * ph + 2)
                                        + 0.2 * std::sin(9 * ph)) / 2.2 + 80 * n;
        s[i] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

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
