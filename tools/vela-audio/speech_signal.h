// SPDX-License-Identifier: Apache-2.0
// A deterministic speech-like test signal: syllables of voiced sound (a
// glottal pulse train with a wandering pitch through formant resonators),
// fricative noise bursts and short pauses, at any sample rate. Codecs built
// for speech behave on it roughly as on a voice, and every run produces
// the same samples, so figures from the demo and the benchmarks compare
// across runs and machines. Header-only and independent of the library.
#ifndef VELA_TOOLS_SPEECH_SIGNAL_H
#define VELA_TOOLS_SPEECH_SIGNAL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela_tool {

namespace speech_detail {

// Small linear congruential generator: the same numbers on every platform.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 8) / 16777216.0; }
    double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint32_t state_;
};

// A two-pole resonator, y = a x + b y[-1] + c y[-2], in the two tunings the
// signal uses.
class Resonator {
public:
    // Unity gain at the centre frequency.
    void TunePeak(double frequency, double bandwidth, double rate) {
        const double r = std::exp(-kPi * bandwidth / rate);
        const double theta = 2.0 * kPi * frequency / rate;
        b_ = 2.0 * r * std::cos(theta);
        c_ = -r * r;
        a_ = (1.0 - r) * std::sqrt(1.0 - 2.0 * r * std::cos(2.0 * theta) + r * r);
    }
    // Klatt's digital resonator (J. Acoust. Soc. Am. 67, 1980): unity gain
    // at 0 Hz, so a cascade of them shapes the spectrum as a vocal tract
    // does, with the natural fall between and above the formants.
    void TuneCascade(double frequency, double bandwidth, double rate) {
        c_ = -std::exp(-2.0 * kPi * bandwidth / rate);
        b_ = 2.0 * std::exp(-kPi * bandwidth / rate) * std::cos(2.0 * kPi * frequency / rate);
        a_ = 1.0 - b_ - c_;
    }
    double Run(double x) {
        const double y = a_ * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    static constexpr double kPi = 3.14159265358979323846;
    double a_ = 1, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

struct Vowel {
    double f1, f2, f3;
};

// Formant frequencies of a few vowels of an adult voice, in Hz.
constexpr Vowel kVowels[] = {
    {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410},
    {300, 870, 2240},  {660, 1720, 2410}, {490, 1350, 1690}, {440, 1020, 2240},
};

}  // namespace speech_detail

// seconds of mono speech-like PCM at rate Hz, peaking near -6 dBFS. seed
// picks the talker (pitch range, syllable order); the same arguments give
// the same samples.
inline std::vector<int16_t> SpeechLikeSignal(int rate, double seconds, uint32_t seed = 1) {
    using namespace speech_detail;
    const auto total = static_cast<std::size_t>(std::max(0.0, seconds) * rate);
    std::vector<double> wave(total, 0.0);
    if (rate <= 0 || total == 0) return std::vector<int16_t>(total, 0);

    Random random(seed);
    const double nyquist = rate / 2.0;
    const double basePitch = random.Between(100.0, 180.0);
    Resonator formant[5];
    Resonator hiss;
    double glottal = 0;   // glottal flow at the previous sample
    double phase = 0;     // position within the current pitch period
    double lastNoise = 0;
    double jitter = 0, shimmer = 1;
    bool formantUsed[5] = {true, true, true, false, false};

    std::size_t at = 0;
    while (at < total) {
        // One syllable: an optional fricative onset, a vowel, then a pause.
        const bool fricative = random.Uniform() < 0.35;
        const auto fricativeLen = static_cast<std::size_t>(rate * random.Between(0.04, 0.10));
        const auto vowelLen = static_cast<std::size_t>(rate * random.Between(0.12, 0.30));
        const auto pauseLen = static_cast<std::size_t>(rate * random.Between(0.03, 0.25));
        const Vowel& from = kVowels[random.Next() % 8];
        const Vowel& to = kVowels[random.Next() % 8];
        const double pitchStart = basePitch * random.Between(0.85, 1.25);
        const double pitchEnd = pitchStart * random.Between(0.75, 1.05);
        const double level = random.Between(0.45, 1.0);
        const double hissCentre = std::min(random.Between(2500.0, 6000.0), nyquist * 0.8);
        hiss.TunePeak(hissCentre, hissCentre * 0.5, rate);

        if (fricative) {
            for (std::size_t i = 0; i < fricativeLen && at < total; ++i, ++at) {
                const double t = static_cast<double>(i) / static_cast<double>(fricativeLen);
                const double envelope = std::sin(3.14159265358979323846 * t);
                const double noise = random.Between(-1.0, 1.0);
                // First difference tilts the noise up, as in a hiss.
                const double sample = hiss.Run(noise - lastNoise) * envelope * 0.05 * level;
                lastNoise = noise;
                wave[at] = sample;
            }
        }

        for (std::size_t i = 0; i < vowelLen && at < total; ++i, ++at) {
            const double t = static_cast<double>(i) / static_cast<double>(vowelLen);
            if (i % 32 == 0) {
                // Formants glide from one vowel to the next.
                const double f[5] = {from.f1 + (to.f1 - from.f1) * t, from.f2 + (to.f2 - from.f2) * t,
                                     from.f3 + (to.f3 - from.f3) * t, 3500.0, 4500.0};
                const double bw[5] = {80.0, 100.0, 140.0, 200.0, 250.0};
                for (int k = 0; k < 5; ++k) {
                    formantUsed[k] = f[k] < nyquist * 0.9;
                    formant[k].TuneCascade(std::min(f[k], nyquist * 0.9), bw[k], rate);
                }
            }
            // A little cycle-to-cycle jitter and shimmer, as a voice has.
            const double pitch = (pitchStart + (pitchEnd - pitchStart) * t) * (1.0 + jitter);
            phase += pitch / rate;
            if (phase >= 1.0) {
                phase -= 1.0;
                jitter = random.Between(-0.01, 0.01);
                shimmer = random.Between(0.9, 1.1);
            }
            // Rosenberg glottal pulse: the flow opens over 40 % of the
            // period and closes over 16 %; its rate of change (as radiated
            // from the lips) excites the vocal tract, with breath noise
            // while the glottis is open.
            double flow = 0;
            if (phase < 0.40) {
                flow = 0.5 * (1.0 - std::cos(3.14159265358979323846 * phase / 0.40));
            } else if (phase < 0.56) {
                flow = std::cos(3.14159265358979323846 * (phase - 0.40) / (2.0 * 0.16));
            }
            const double breath = 0.04 * flow * random.Between(-1.0, 1.0);
            const double source = ((flow - glottal) * shimmer + breath) * (rate / 8000.0) * 6.0 +
                                  0.002 * random.Between(-1.0, 1.0);
            glottal = flow;
            double voiced = source;
            for (int k = 0; k < 5; ++k) {
                if (k < 3 || formantUsed[k]) voiced = formant[k].Run(voiced);
            }
            // Raised-cosine attack and release over the syllable.
            const double envelope = t < 0.2 ? 0.5 - 0.5 * std::cos(3.14159265358979323846 * t / 0.2)
                                   : t > 0.75 ? 0.5 + 0.5 * std::cos(3.14159265358979323846 * (t - 0.75) / 0.25)
                                              : 1.0;
            wave[at] = voiced * envelope * level;
        }

        for (std::size_t i = 0; i < pauseLen && at < total; ++i, ++at) {
            // Room noise well below the speech.
            wave[at] = random.Between(-1.0, 1.0) * 2e-3;
        }
    }
    // Scale the loudest sample to half of full scale (-6 dBFS).
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0 ? 16384.0 / peak : 0.0;
    std::vector<int16_t> out(total);
    for (std::size_t i = 0; i < total; ++i) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(wave[i] * scale, -32767.0, 32767.0)));
    }
    return out;
}

// Interleaves channel signals of one length into frames (left first).
inline std::vector<int16_t> Interleave(const std::vector<std::vector<int16_t>>& channels) {
    if (channels.empty()) return {};
    const std::size_t frames = channels.front().size();
    std::vector<int16_t> out(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels.size(); ++c) out[i * channels.size() + c] = channels[c][i];
    }
    return out;
}

// seconds of speech-like PCM with channels interleaved; each channel is a
// different talker.
inline std::vector<int16_t> SpeechLikeSignal(int rate, double seconds, int channels, uint32_t seed) {
    if (channels <= 1) return SpeechLikeSignal(rate, seconds, seed);
    std::vector<std::vector<int16_t>> each;
    for (int c = 0; c < channels; ++c) each.push_back(SpeechLikeSignal(rate, seconds, seed + 101u * c));
    return Interleave(each);
}

}  // namespace vela_tool

#endif  // VELA_TOOLS_SPEECH_SIGNAL_H
