// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the ADPCM decoder tests.
#ifndef VELA_TESTS_ADPCM_TEST_UTIL_H
#define VELA_TESTS_ADPCM_TEST_UTIL_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/guarded_output.h"
#include "support/pcm_order.h"
#include "support/snr.h"

namespace vela_test {

inline std::vector<uint8_t> ReadDataFile(const std::string& relative) {
    std::ifstream f(std::string(VELA_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Appends v as a 16-bit little-endian field (the block headers' byte order).
inline void PutLe16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Signal-to-noise ratio of decoded against source, in dB.
inline double SnrDb(const std::vector<int16_t>& source, const int16_t* decoded, size_t count) {
    return SnrDb(source.data(), decoded, count);
}

// Input that ends exactly at the end of its own heap block, so that a read
// past inBytes trips AddressSanitizer.
struct TightInput {
    explicit TightInput(const std::vector<uint8_t>& bytes) : data(new uint8_t[bytes.empty() ? 1 : bytes.size()]) {
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    }
    ~TightInput() { delete[] data; }
    TightInput(const TightInput&) = delete;
    TightInput& operator=(const TightInput&) = delete;
    uint8_t* data;
};

}  // namespace vela_test

#endif  // VELA_TESTS_ADPCM_TEST_UTIL_H
