// SPDX-License-Identifier: Apache-2.0
#include "signal_compare.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>
#include <limits>

namespace vela_tool {

namespace {

// Frames of reference and test that overlap at this lag.
struct Overlap {
    // All three count frames, so callers multiply the starts by the channel count before indexing
    // interleaved samples.
    std::size_t refStart, testStart, frames;
};

// A positive lag drops the first frames of test, a negative one those of reference. With 100
// frames in each, lag 30 gives testStart 30 and 70 frames, and lag -30 gives refStart 30 and 70
// frames. A shift past the end leaves frames at 0.
Overlap OverlapAt(std::size_t refFrames, std::size_t testFrames, int lag) {
    Overlap o{0, 0, 0};
    if (lag >= 0) {
        const auto l = static_cast<std::size_t>(lag);
        if (l >= testFrames) return o;
        o.testStart = l;
        o.frames = std::min(refFrames, testFrames - l);
    } else {
        // Widened before negating, since the lowest int has no positive counterpart in int.
        const auto l = static_cast<std::size_t>(-static_cast<long long>(lag));
        if (l >= refFrames) return o;
        o.refStart = l;
        o.frames = std::min(refFrames - l, testFrames);
    }
    return o;
}

// In-place radix-2 FFT of n (a power of two) complex values.
void Fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    // Bit-reversal reordering: j counts in step with i but carries from the top bit down, so for n
    // = 8, i = 1 pairs with j = 4. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Butterflies join transforms of len / 2 into transforms of len, which relies on the reordered
    // input above.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectrum (bins 0 to n/2) of one channel's frames [start, start +
// length) under a Hann window, zero-padded to n.
std::vector<double> PowerSpectrum(const int16_t* samples, std::size_t channels, std::size_t length, std::size_t n) {
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < length; ++i) {
        // The half-sample offset makes the window symmetric and keeps its end weights above zero;
        // a length of 1 gets weight 1.
        const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * (static_cast<double>(i) + 0.5) /
                                              static_cast<double>(length));
        x[i] = w * samples[i * channels];
    }
    Fft(x);
    std::vector<double> power(n / 2 + 1);
    // The input is real, so the bins above n / 2 would only mirror these.
    for (std::size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(x[k]);
    return power;
}

}  // namespace

// The lag is settled first, and every figure is then measured over that one overlap. A channel
// count of zero or less returns the defaults.
Comparison CompareSignals(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, int channels,
                          int sampleRate, int maxLagFrames) {
    Comparison result;
    if (channels <= 0) return result;
    const auto ch = static_cast<std::size_t>(channels);
    // Integer division leaves out a trailing partial frame.
    const std::size_t refFrames = reference.size() / ch;
    const std::size_t testFrames = test.size() / ch;

    // The lag of the highest normalised correlation.
    double best = -std::numeric_limits<double>::infinity();
    for (int lag = -maxLagFrames; lag <= maxLagFrames; ++lag) {
        const Overlap o = OverlapAt(refFrames, testFrames, lag);
        if (o.frames == 0) continue;
        double cross = 0, energy = 0;
        const int16_t* r = reference.data() + o.refStart * ch;
        const int16_t* t = test.data() + o.testStart * ch;
        for (std::size_t i = 0; i < o.frames * ch; ++i) {
            cross += static_cast<double>(r[i]) * t[i];
            energy += static_cast<double>(t[i]) * t[i];
        }
        // Only the energy of test is divided out. The score therefore can't exceed the root of the
        // reference energy in the overlap, which stops a few well-matched frames at the edge from
        // beating a long match.
        const double score = energy > 0 ? cross / std::sqrt(energy) : 0.0;
        // The strict comparison keeps the lowest lag on a tie.
        if (score > best) {
            best = score;
            result.lagFrames = lag;
        }
    }

    const Overlap o = OverlapAt(refFrames, testFrames, result.lagFrames);
    result.frames = o.frames;
    const int16_t* r = reference.data() + o.refStart * ch;
    const int16_t* t = test.data() + o.testStart * ch;
    // Counted in samples across channels: 8000 Hz stereo gives 160 * 2 = 320. The minimum of one
    // frame keeps the loops advancing at rates from 0 to 49.
    const std::size_t segment = std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate / 50)) * ch;
    double signal = 0, noise = 0, segmentSum = 0;
    std::size_t segments = 0;
    for (std::size_t start = 0; start < o.frames * ch; start += segment) {
        // The last segment may be short and still counts here, unlike in the spectral loop below.
        const std::size_t end = std::min(o.frames * ch, start + segment);
        double s = 0, n = 0;
        for (std::size_t i = start; i < end; ++i) {
            const double d = static_cast<double>(r[i]) - t[i];
            s += static_cast<double>(r[i]) * r[i];
            n += d * d;
        }
        // The overall SNR includes quiet segments, so this precedes the loudness test.
        signal += s;
        noise += n;
        // Segments of near silence say nothing about the codec.
        const double meanSquare = s / static_cast<double>(end - start);
        // Compares the mean square with 100 squared, an RMS of 100, without taking a root.
        if (meanSquare > 100.0 * 100.0) {
            // A segment without error scores the cap of 35 dB, as the ratio would divide by zero.
            const double snr = n > 0 ? 10.0 * std::log10(s / n) : 35.0;
            segmentSum += std::clamp(snr, -10.0, 35.0);
            ++segments;
        }
    }
    // Log-spectral distance, channel by channel, over the segments with
    // sound; each spectrum is floored 40 dB under the reference's peak so
    // that empty bins don't dominate.
    const std::size_t segmentFrames = segment / ch;
    // Fft needs a power of two, so 160 frames are padded to 256.
    std::size_t fftSize = 1;
    while (fftSize < segmentFrames) fftSize <<= 1;
    double lsdSum = 0;
    std::size_t lsdSegments = 0;
    for (std::size_t start = 0; start + segmentFrames <= o.frames; start += segmentFrames) {
        for (std::size_t c = 0; c < ch; ++c) {
            double energy = 0;
            for (std::size_t i = 0; i < segmentFrames; ++i) {
                const double v = r[(start + i) * ch + c];
                energy += v * v;
            }
            // Judged on the reference channel alone, so a test channel that has gone silent still
            // adds its distance.
            if (energy / static_cast<double>(segmentFrames) <= 100.0 * 100.0) continue;
            const std::vector<double> a = PowerSpectrum(r + start * ch + c, ch, segmentFrames, fftSize);
            const std::vector<double> b = PowerSpectrum(t + start * ch + c, ch, segmentFrames, fftSize);
            // A power ratio of 1e-4 is -40 dB. The same floor serves both spectra and keeps zeros
            // out of the logarithm: a bin at the reference peak that is empty in test differs by
            // 40 dB.
            const double floor = *std::max_element(a.begin(), a.end()) * 1e-4;
            double sum = 0;
            for (std::size_t k = 0; k < a.size(); ++k) {
                const double d = 10.0 * std::log10(std::max(a[k], floor) / std::max(b[k], floor));
                sum += d * d;
            }
            // The mean is taken over segment and channel pairs, each weighing the same.
            lsdSum += std::sqrt(sum / static_cast<double>(a.size()));
            ++lsdSegments;
        }
    }
    result.logSpectralDistanceDb = lsdSegments > 0 ? lsdSum / static_cast<double>(lsdSegments) : 0.0;
    // Equal signals give infinity, or 0 when both are silent or nothing overlaps.
    result.snrDb = noise > 0 ? 10.0 * std::log10(signal / noise)
                             : (signal > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    result.segmentalSnrDb = segments > 0 ? segmentSum / static_cast<double>(segments) : 0.0;
    return result;
}

}  // namespace vela_tool
