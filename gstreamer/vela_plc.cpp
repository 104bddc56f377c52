// SPDX-License-Identifier: Apache-2.0
#include "vela_plc.h"

#include <algorithm>
#include <cmath>

namespace vela_gst {

namespace {

// ITU-T G.711 Appendix I's durations, in milliseconds.
constexpr int kMinPitchMs10 = 50;    // 5 ms: the shortest pitch period searched (in 0.1 ms)
constexpr int kMaxPitchMs10 = 150;   // 15 ms: the longest
constexpr int kCorrelationMs = 20;   // the stretch of history matched against its past
constexpr int kFullGainMs = 10;      // the substitute keeps full level this long
constexpr int kSilentMs = 60;        // and has faded to nothing here
constexpr int kOlaStepMs10 = 40;     // the closing cross-fade grows 4 ms per further 10 ms lost

// The division drops the fraction, so 5 ms at 11025 Hz is 55 samples, not 55.125.
size_t Ms(int rate, int ms) { return static_cast<size_t>(rate) * static_cast<size_t>(ms) / 1000; }
size_t Ms10(int rate, int ms10) { return static_cast<size_t>(rate) * static_cast<size_t>(ms10) / 10000; }

int16_t Clamp16(double v) {
    const double r = std::lround(v);
    return static_cast<int16_t>(std::min(32767.0, std::max(-32768.0, r)));
}

}  // namespace

// Also discards the history and any loss in progress. A rate or channel count of zero or less
// falls back to 8000 Hz or mono, so the later divisions and strides stay valid.
void WaveformConcealer::Reset(int rate, int channels) {
    rate_ = rate > 0 ? rate : 8000;
    channelCount_ = channels > 0 ? channels : 1;
    erased_ = 0;
    channels_.assign(static_cast<size_t>(channelCount_), Channel{});
}

void WaveformConcealer::Remember(Channel& c, const int16_t* pcm, size_t frames) {
    // three of the longest periods and a quarter more, as Appendix I keeps
    const size_t keep = 3 * Ms10(rate_, kMaxPitchMs10) + Ms10(rate_, kMaxPitchMs10) / 4;
    // The caller has already offset pcm to this channel's first sample, so stepping by the channel
    // count picks out one channel.
    for (size_t i = 0; i < frames; ++i) c.history.push_back(pcm[i * static_cast<size_t>(channelCount_)]);
    // Trimming waits until twice the needed length has built up, so the erase doesn't run on every
    // call. At 8000 Hz keep is 390, and a history above 780 samples is cut back to its latest 390.
    if (c.history.size() > 2 * keep)
        c.history.erase(c.history.begin(), c.history.end() - static_cast<std::ptrdiff_t>(keep));
}

// Slides the newest stretch of history over its own past and returns the lag that matches best, or
// 0 when fewer than two of the shortest periods are held (80 samples at 8000 Hz).
int WaveformConcealer::FindPitch(const std::vector<int16_t>& h) const {
    const size_t minLag = std::max<size_t>(2, Ms10(rate_, kMinPitchMs10));
    const size_t maxLag = std::max(minLag, Ms10(rate_, kMaxPitchMs10));
    const size_t n = h.size();
    if (n < 2 * minLag) return 0;
    // With a short history the window and then the longest lag shrink, so h[i - lag] never reaches
    // before the start. At 8000 Hz with 100 samples, the window is 60 and only lag 40 is tried.
    const size_t window = std::min(Ms(rate_, kCorrelationMs), n - minLag);
    const size_t top = std::min(maxLag, n - window);
    size_t best = minLag;
    double bestScore = -1.0;
    for (size_t lag = minLag; lag <= top; ++lag) {
        double corr = 0.0, energy = 0.0;
        for (size_t i = n - window; i < n; ++i) {
            const double a = h[i], b = h[i - lag];
            corr += a * b;
            energy += b * b;
        }
        // Only the lagged stretch's energy is divided out, because the newest stretch is the same
        // for every lag. Digital silence scores 0, which still beats the initial -1.
        const double score = energy > 0.0 ? corr / std::sqrt(energy) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return static_cast<int>(best);
}

double WaveformConcealer::Gain(size_t erased) const {
    const size_t full = Ms(rate_, kFullGainMs), silent = Ms(rate_, kSilentMs);
    if (erased < full) return 1.0;
    if (erased >= silent) return 0.0;
    // At 8000 Hz the fade runs from sample 80 to 480, so sample 280 gets a gain of 0.5.
    return 1.0 - static_cast<double>(erased - full) / static_cast<double>(silent - full);
}

int16_t WaveformConcealer::Substitute(Channel& c, size_t erased) {
    if (c.pitch <= 0 || c.source.empty()) return 0;
    const size_t pitch = static_cast<size_t>(c.pitch);
    size_t periods = erased < Ms(rate_, 10) ? 1 : erased < Ms(rate_, 20) ? 2 : 3;
    // A short source may not hold two or three periods, so the count is limited to what is there.
    periods = std::max<size_t>(1, std::min(periods, c.source.size() / pitch));
    const size_t span = periods * pitch;
    const size_t start = c.source.size() - span;
    // phase runs on through the whole loss and is not reset when span grows.
    const int16_t v = c.source[start + c.phase % span];
    ++c.phase;
    return v;
}

void WaveformConcealer::Conceal(int16_t* out, size_t frames) {
    if (channels_.empty()) Reset(rate_, channelCount_);
    const size_t stride = static_cast<size_t>(channelCount_);
    // Pitch and source are fixed at the start of a loss. Later calls must not redo this, because
    // history by then ends in faded substitute.
    if (erased_ == 0) {
        for (Channel& c : channels_) {
            c.pitch = FindPitch(c.history);
            const size_t span = std::min(c.history.size(), 3 * static_cast<size_t>(std::max(c.pitch, 0)));
            c.source.assign(c.history.end() - static_cast<std::ptrdiff_t>(span), c.history.end());
            c.phase = 0;
        }
    }
    for (size_t f = 0; f < frames; ++f) {
        const double gain = Gain(erased_ + f);
        for (size_t ch = 0; ch < stride; ++ch)
            out[f * stride + ch] = Clamp16(gain * Substitute(channels_[ch], erased_ + f));
    }
    for (size_t ch = 0; ch < stride; ++ch) Remember(channels_[ch], out + ch, frames);
    erased_ += frames;
}

void WaveformConcealer::Good(int16_t* pcm, size_t frames) {
    if (channels_.empty()) Reset(rate_, channelCount_);
    const size_t stride = static_cast<size_t>(channelCount_);
    if (erased_ > 0) {
        // Appendix I's closing overlap: a quarter period, and 4 ms more for
        // each 10 ms lost after the first, at most 10 ms.
        const size_t tens = erased_ / std::max<size_t>(1, Ms(rate_, 10));
        for (size_t ch = 0; ch < stride; ++ch) {
            Channel& c = channels_[ch];
            // At 8000 Hz with a pitch of 80 and 160 samples lost, this is 20 + 32 = 52 samples.
            size_t length = static_cast<size_t>(std::max(c.pitch, 0)) / 4 +
                            (tens > 1 ? (tens - 1) * Ms10(rate_, kOlaStepMs10) : 0);
            length = std::min({length, Ms(rate_, 10), frames});
            for (size_t i = 0; i < length; ++i) {
                const double synth = Gain(erased_ + i) * Substitute(c, erased_ + i);
                // The weight stays strictly between 0 and 1: for a length of 52 it climbs from
                // 1/53 to 52/53.
                const double w = static_cast<double>(i + 1) / static_cast<double>(length + 1);
                int16_t& s = pcm[i * stride + ch];
                s = Clamp16((1.0 - w) * synth + w * s);
            }
        }
        // Cleared only after every channel is blended, since the gain and overlap length depend on
        // it.
        erased_ = 0;
    }
    for (size_t ch = 0; ch < stride; ++ch) Remember(channels_[ch], pcm + ch, frames);
}

}  // namespace vela_gst
