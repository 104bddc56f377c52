// SPDX-License-Identifier: Apache-2.0
// Signal-to-noise ratio of a decoded signal against its reference, for the
// round-trip tests of every coder family.
#ifndef VELA_TESTS_SUPPORT_SNR_H
#define VELA_TESTS_SUPPORT_SNR_H

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vela_test {

// In dB over count samples; a noiseless match gives a very large value.
inline double SnrDb(const int16_t* reference, const int16_t* decoded, std::size_t count) {
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double r = reference[i];
        const double e = r - decoded[i];
        signal += r * r;
        noise += e * e;
    }
    return 10.0 * std::log10(signal / (noise > 0.0 ? noise : 1e-9));
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_SNR_H
