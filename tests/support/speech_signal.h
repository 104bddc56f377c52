// SPDX-License-Identifier: Apache-2.0
// The speech-like signal the round-trip tests code: the one of vela-audio's
// demo and the benchmarks (tools/vela-audio/speech_signal.h), so every
// figure in the tree comes from the same voice, and the signal-to-noise
// measures the tests hold coders to.
#ifndef VELA_TESTS_SUPPORT_SPEECH_SIGNAL_H
#define VELA_TESTS_SUPPORT_SPEECH_SIGNAL_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/snr.h"
#include "tools/vela-audio/speech_signal.h"

namespace vela_test {

// The first samples of talker's speech-like signal at rate Hz, scaled from
// its -6 dBFS peak to peak. The signal is made in whole seconds, so a
// shorter cut is the start of a longer one.
inline std::vector<int16_t> SpeechLike(std::size_t samples, int talker = 0, double peak = 16384.0,
                                       int rate = 8000) {
    const auto perSecond = static_cast<std::size_t>(rate);
    const auto seconds = static_cast<double>((samples + perSecond - 1) / perSecond);
    std::vector<int16_t> made = vela_tool::SpeechLikeSignal(rate, seconds, 1u + static_cast<uint32_t>(talker));
    made.resize(samples);
    const double scale = peak / 16384.0;
    for (auto& s : made) s = static_cast<int16_t>(std::lround(s * scale));
    return made;
}

// SNR in dB of decoded against reference over [begin, end), with decoded
// delayed by lag samples against the reference.
inline double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, std::size_t begin,
                    std::size_t end, std::size_t lag = 0) {
    // Only the samples decoded still holds once delayed.
    const std::size_t held = decoded.size() > lag ? decoded.size() - lag : 0;
    const std::size_t stop = end < held ? end : held;
    if (stop <= begin) return SnrDb(reference.data(), decoded.data(), 0);  // no samples: -infinity
    return SnrDb(reference.data() + begin, decoded.data() + begin + lag, stop - begin);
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

// Root-mean-square level of count samples, in dB below full scale.
inline double LevelDbfs(const int16_t* samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return 10.0 * std::log10((count == 0 ? 0.0 : sum / static_cast<double>(count)) / (32768.0 * 32768.0) + 1e-30);
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_SPEECH_SIGNAL_H
