// SPDX-License-Identifier: Apache-2.0
// How close one PCM signal is to another: SNR and segmental SNR after the
// best alignment within a small lag, for round trips through lossy codecs
// whose output is delayed.
#ifndef VELA_TOOLS_SIGNAL_COMPARE_H
#define VELA_TOOLS_SIGNAL_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela_tool {

struct Comparison {
    double snrDb = 0;            // +inf when the aligned signals are equal
    double segmentalSnrDb = 0;   // mean over 20 ms segments with sound, each within [-10, 35] dB
    // Mean log-spectral distance over 20 ms segments with sound: the RMS
    // difference of the two log power spectra, in dB (0 when they match).
    // It follows what a parametric speech coder keeps (the spectral
    // envelope) where the waveform SNR does not.
    double logSpectralDistanceDb = 0;
    int lagFrames = 0;           // test frame i + lag is compared with reference frame i
    std::size_t frames = 0;      // frames compared
};

// Compares interleaved signals of channels channels; lags from -maxLag to
// maxLag frames are tried and the one with the highest correlation kept.
Comparison CompareSignals(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, int channels,
                          int sampleRate, int maxLagFrames);

}  // namespace vela_tool

#endif  // VELA_TOOLS_SIGNAL_COMPARE_H
