// SPDX-License-Identifier: Apache-2.0
// Packet-loss concealment for the waveform codecs (G.711, G.726, the ADPCM
// variants, PCM): pitch-period waveform substitution after ITU-T G.711
// Appendix I. A lost stretch is filled by repeating the last pitch period
// of the good signal (two, then three periods after 10 and 20 ms, so long
// losses don't buzz), faded out linearly from 10 ms to silence at 60 ms;
// the first good samples after a loss are cross-faded with the continued
// substitute so no step is heard. Good audio passes unchanged otherwise.
#ifndef VELA_GST_PLC_H
#define VELA_GST_PLC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela_gst {

class WaveformConcealer {
public:
    // Starts afresh (no history) for interleaved 16-bit PCM.
    void Reset(int rate, int channels);
    // Good decoded frames (interleaved samples, frames * channels of them):
    // kept as history; right after a loss their start is cross-faded.
    void Good(int16_t* pcm, size_t frames);
    // Fills frames lost frames.
    void Conceal(int16_t* out, size_t frames);
    // The pitch period (in samples per channel) the last loss repeated.
    int Pitch() const { return channels_.empty() ? 0 : channels_[0].pitch; }

private:
    struct Channel {
        std::vector<int16_t> history;  // the latest good (or substituted) samples
        std::vector<int16_t> source;   // the periods being repeated
        int pitch = 0;
        size_t phase = 0;  // samples of the substitute produced so far
    };
    int16_t Substitute(Channel& c, size_t erased);
    double Gain(size_t erased) const;
    int FindPitch(const std::vector<int16_t>& history) const;
    void Remember(Channel& c, const int16_t* pcm, size_t frames);

    int rate_ = 8000;
    int channelCount_ = 1;
    size_t erased_ = 0;  // samples per channel lost in the current run
    std::vector<Channel> channels_;
};

}  // namespace vela_gst

#endif  // VELA_GST_PLC_H
