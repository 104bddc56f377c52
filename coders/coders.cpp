// SPDX-License-Identifier: Apache-2.0
#include "coders/coders.h"

#include <cstring>
#include <new>

namespace vela {

int ExportParameters(AudioCodecInfo* info, const ParamValue* params, int count) noexcept {
    if (info == nullptr) return 0;
    delete[] info->params;
    info->params = nullptr;
    info->paramCount = 0;
    // An empty list is no array at all, so paramCount and params agree.
    if (count <= 0 || params == nullptr) return 0;
    auto* array = new (std::nothrow) CodecParameter[static_cast<std::size_t>(count)];
    if (array == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        std::memset(array[i].name, 0, sizeof array[i].name);
        if (params[i].name != nullptr) std::strncpy(array[i].name, params[i].name, sizeof array[i].name - 1);
        array[i].value = params[i].value;
    }
    info->params = array;
    info->paramCount = count;
    return 1;
}

}  // namespace vela
