// SPDX-License-Identifier: Apache-2.0
// Microsoft ADPCM blocks of a speech-like test signal for the benchmarks,
// coded by a greedy search over the decoder's own ExpandCode (for each
// sample the code whose decoded value is nearest the signal).
#ifndef VELA_BENCH_MS_ADPCM_BENCH_DATA_H
#define VELA_BENCH_MS_ADPCM_BENCH_DATA_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engines/ms_adpcm/ms_adpcm_block.h"

namespace vela_bench {

inline double TestSignal(int channel, long i) {
    const double t = static_cast<double>(i) / 8000.0;
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 3.0 * t + channel);
    return env * (7000 * std::sin(2 * M_PI * (440 + 110 * channel) * t) + 3000 * std::sin(2 * M_PI * 1270 * t));
}

inline int16_t Clip(double v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// blocks blocks of blockAlign bytes, the predictor pair changing from
// block to block and channel to channel through all seven.
inline std::vector<uint8_t> MakeMsAdpcmBlocks(int channels, int blockAlign, int blocks) {
    std::vector<uint8_t> out(static_cast<size_t>(blockAlign) * blocks);
    const int header = 7 * channels;
    const int codesPerChannel = (blockAlign - header) * 2 / channels;
    long pos = 0;
    for (int b = 0; b < blocks; ++b) {
        uint8_t* blk = out.data() + static_cast<size_t>(b) * blockAlign;
        for (int c = 0; c < channels; ++c) {
            const int predictor = (b + c) % 7;
            vela::MSADPCMChannel s{64, Clip(TestSignal(c, pos + 1)), Clip(TestSignal(c, pos)),
                                   vela::AdaptCoeff1[predictor], vela::AdaptCoeff2[predictor]};
            blk[c] = static_cast<uint8_t>(predictor);
            auto put = [&](int offset, int16_t v) {
                blk[offset] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
                blk[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            };
            put(channels + 2 * c, s.delta);
            put(3 * channels + 2 * c, s.sample1);
            put(5 * channels + 2 * c, s.sample2);
            for (int k = 0; k < codesPerChannel; ++k) {
                const double target = TestSignal(c, pos + 2 + k);
                int best = 0;
                double bestErr = 1e30;
                for (int code = 0; code < 16; ++code) {
                    vela::MSADPCMChannel trial = s;
                    const double err = std::fabs(vela::ExpandCode(code, trial) - target);
                    if (err < bestErr) {
                        bestErr = err;
                        best = code;
                    }
                }
                vela::ExpandCode(best, s);
                // Mono: two codes per byte in order; stereo: channel 0 high.
                const int nibble = channels == 1 ? k : 2 * k + c;
                uint8_t& byte = blk[header + nibble / 2];
                byte = static_cast<uint8_t>((nibble & 1) ? ((byte & 0xF0) | best) : ((byte & 0x0F) | (best << 4)));
            }
        }
        pos += 2 + codesPerChannel;
    }
    return out;
}

}  // namespace vela_bench

#endif  // VELA_BENCH_MS_ADPCM_BENCH_DATA_H
