// SPDX-License-Identifier: Apache-2.0
// The fixtures keep 16-bit PCM little-endian, as WAV files and FFmpeg's
// s16le do, while the library's PCM is in the host's byte order. Tests
// compare samples, so on a big-endian host a fixture is brought into the
// host's order first.
#ifndef VELA_TESTS_SUPPORT_PCM_ORDER_H
#define VELA_TESTS_SUPPORT_PCM_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vela_test {

inline bool HostIsBigEndian() {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// Little-endian 16-bit PCM (an odd last byte left as it is) in host order.
inline std::vector<uint8_t> HostPcmFromLe(std::vector<uint8_t> bytes) {
    if (HostIsBigEndian()) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

// Host-order PCM bytes as samples.
inline std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Little-endian PCM bytes as samples.
inline std::vector<int16_t> LittleEndianSamples(const std::vector<uint8_t>& bytes) {
    return Samples(HostPcmFromLe(bytes));
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_PCM_ORDER_H
