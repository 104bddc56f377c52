// SPDX-License-Identifier: Apache-2.0
// compare: how close two decodes of the same audio are.
#include <cmath>
#include <cstdio>
#include <string>

#include "audio_files.h"
#include "commands.h"
#include "signal_compare.h"
#include "tool_common.h"

namespace vela_tool {

// Reads two PCM files, refuses them when their rates or channel counts differ, and has
// CompareSignals align and measure them. The result goes to standard output before the optional
// SNR threshold is tested, so a run that fails the threshold still shows its figures. Lags are
// counted in frames and turned into milliseconds for printing.
int Compare(const CompareOptions& o) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(o.maxLagMs >= 0 && o.maxLagMs <= 1000)) UsageError("--max-lag-ms must be between 0 and 1000");
    const std::string nameA = o.reference == "-" ? "standard input" : o.reference;
    const std::string nameB = o.test == "-" ? "standard input" : o.test;
    const PcmAudio a = ReadPcmFile(o.reference);
    const PcmAudio b = ReadPcmFile(o.test);
    if (a.sampleRate != b.sampleRate) {
        Fail(nameB + ": " + std::to_string(b.sampleRate) + " Hz, but " + nameA + " has " + std::to_string(a.sampleRate) + " Hz");
    }
    if (a.channels != b.channels) {
        Fail(nameB + ": " + std::to_string(b.channels) + " channel(s), but " + nameA + " has " +
             std::to_string(a.channels));
    }
    // The cast drops the fraction: 0.1 ms at 44100 Hz is 4.41, so 4 frames.
    const int maxLag = static_cast<int>(o.maxLagMs * a.sampleRate / 1000.0);
    const Comparison c = CompareSignals(a.samples, b.samples, a.channels, a.sampleRate, maxLag);
    if (c.frames == 0) Fail("nothing to compare: " + std::string(a.samples.empty() ? nameA : nameB) + " has no audio");
    const double lagMs = 1000.0 * c.lagFrames / a.sampleRate;
    if (std::isinf(c.snrDb)) {
        std::printf("identical (after aligning %s by %d samples, %.1f ms); %zu frames compared\n", nameB.c_str(),
                    c.lagFrames, lagMs, c.frames);
    } else {
        // The sign of the lag becomes a word: -80 frames at 8000 Hz prints as 80 samples (10.0 ms)
        // ahead of.
        std::printf("SNR %.2f dB, segmental SNR %.2f dB, log-spectral distance %.2f dB; %s is %d samples (%.1f ms) %s "
                    "%s; %zu frames compared\n",
                    c.snrDb, c.segmentalSnrDb, c.logSpectralDistanceDb, nameB.c_str(), c.lagFrames < 0 ? -c.lagFrames : c.lagFrames,
                    std::fabs(lagMs), c.lagFrames >= 0 ? "behind" : "ahead of", nameA.c_str(), c.frames);
    }
    if (c.snrDb < o.minSnrDb) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f dB is below --min-snr %.2f dB", c.snrDb, o.minSnrDb);
        Fail(text);
    }
    return 0;
}

}  // namespace vela_tool
