#include "signal_compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vela_tool {

namespace {

// Frames of reference and test that overlap at this lag.
struct Overlap {
    std::size_t refStart, testStart, frames;
};

Overlap OverlapAt(std::size_t refFrames, std::size_t testFrames, int lag) {
    Overlap o{0, 0, 0};
    if (lag >= 0) {
        const auto l = static_cast<std::size_t>(lag);
        if (l >= testFrames) return o;
        o.testStart = l;
        o.frames = std::min(refFrames, testFrames - l);
    } else {
        const auto l = static_cast<std::size_t>(-static_cast<long long>(lag));
        if (l >= refFrames) return o;
        o.refStart = l;
        o.frames = std::min(refFrames - l, testFrames);
    }
    return o;
}

}  // namespace

Comparison CompareSignals(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, int channels,
                          int sampleRate, int maxLagFrames) {
    Comparison result;
    if (channels <= 0) return result;
    const auto ch = static_cast<std::size_t>(channels);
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
        const double score = energy > 0 ? cross / std::sqrt(energy) : 0.0;
        if (score > best) {
            best = score;
            result.lagFrames = lag;
        }
    }

    const Overlap o = OverlapAt(refFrames, testFrames, result.lagFrames);
    result.frames = o.frames;
    const int16_t* r = reference.data() + o.refStart * ch;
    const int16_t* t = test.data() + o.testStart * ch;
    const std::size_t segment = std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate / 50)) * ch;
    double signal = 0, noise = 0, segmentSum = 0;
    std::size_t segments = 0;
    for (std::size_t start = 0; start < o.frames * ch; start += segment) {
        const std::size_t end = std::min(o.frames * ch, start + segment);
        double s = 0, n = 0;
        for (std::size_t i = start; i < end; ++i) {
            const double d = static_cast<double>(r[i]) - t[i];
            s += static_cast<double>(r[i]) * r[i];
            n += d * d;
        }
        signal += s;
        noise += n;
        // Segments of near silence say nothing about the codec.
        const double meanSquare = s / static_cast<double>(end - start);
        if (meanSquare > 100.0 * 100.0) {
            const double snr = n > 0 ? 10.0 * std::log10(s / n) : 35.0;
            segmentSum += std::clamp(snr, -10.0, 35.0);
            ++segments;
        }
    }
    result.snrDb = noise > 0 ? 10.0 * std::log10(signal / noise)
                             : (signal > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    result.segmentalSnrDb = segments > 0 ? segmentSum / static_cast<double>(segments) : 0.0;
    return result;
}

}  // namespace vela_tool
