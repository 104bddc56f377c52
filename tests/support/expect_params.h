// SPDX-License-Identifier: Apache-2.0
// Checks a record's parameter list, as a coder's GetParameters or the
// catalogue filled it: exactly these names and values, in this order.
#ifndef VELA_TESTS_SUPPORT_EXPECT_PARAMS_H
#define VELA_TESTS_SUPPORT_EXPECT_PARAMS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"

namespace vela_test {

inline void ExpectParams(const AudioCodecInfo& info, const std::vector<std::pair<const char*, int>>& expected) {
    ASSERT_EQ(info.paramCount, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(info.params[i].name, expected[i].first);
        EXPECT_EQ(info.params[i].value, expected[i].second) << expected[i].first;
    }
}

}  // namespace vela_test

#endif  // VELA_TESTS_SUPPORT_EXPECT_PARAMS_H
