// SPDX-License-Identifier: Apache-2.0
// A deterministic speech-like test signal and a signal-to-noise measure
// for the round trips through the speech coders.
#ifndef VELA_TESTS_ADAPTERS_SPEECH_SIGNAL_H
#define VELA_TESTS_ADAPTERS_SPEECH_SIGNAL_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/snr.h"

namespace vela {
namespace test {

// Voiced sound: harmonics of a gliding pitch (110-150 Hz) shaped by two
// formant humps near 700 and 1800 Hz, under a syllable-rate envelope, at
// 8000 Hz. Peaks stay well inside the 16-bit range.
inline std::vector<int16_t> SpeechLike(std::size_t samples, double rate = 8000.0) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<int16_t> out(samples);
    double phase = 0.0;
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = 130.0 + 20.0 * std::sin(2 * kPi * 1.7 * t);
        phase += 2 * kPi * f0 / rate;
        double v = 0.0;
        for (int h = 1; h * f0 < 3400.0; ++h) {
            const double f = h * f0;
            const double gain = std::exp(-std::pow((f - 700.0) / 250.0, 2)) +
                                0.6 * std::exp(-std::pow((f - 1800.0) / 350.0, 2)) + 0.05;
            v += gain * std::sin(h * phase + 0.5 * h);
        }
        const double envelope = 0.6 + 0.4 * std::sin(2 * kPi * 3.0 * t);
        out[i] = static_cast<int16_t>(std::lround(3000.0 * envelope * v));
    }
    return out;
}

// SNR in dB of decoded against reference over [begin, end), with decoded
// delayed by lag samples against the reference.
inline double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                    std::size_t begin, std::size_t end, std::size_t lag = 0) {
    // Only the samples decoded still holds once delayed.
    const std::size_t held = decoded.size() > lag ? decoded.size() - lag : 0;
    const std::size_t stop = end < held ? end : held;
    if (stop <= begin) return vela_test::SnrDb(reference.data(), decoded.data(), 0);  // no samples: -infinity
    return vela_test::SnrDb(reference.data() + begin, decoded.data() + begin + lag, stop - begin);
}

// The best SNR over lags 0 to maxLag: for coders whose output trails the
// input by a delay of their own.
inline double BestSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                        std::size_t begin, std::size_t end, std::size_t maxLag) {
    double best = -1e9;
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        const double snr = SnrDb(reference, decoded, begin, end, lag);
        if (snr > best) best = snr;
    }
    return best;
}

}  // namespace test
}  // namespace vela

#endif  // VELA_TESTS_ADAPTERS_SPEECH_SIGNAL_H
