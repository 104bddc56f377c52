// SPDX-License-Identifier: Apache-2.0
// What a caller of the readers may say about a stream beyond what its file
// tells: the codec flags of `vela-audio decode`, all empty for "as the
// file's own header says".
#ifndef VELA_TOOLS_STREAM_OPTIONS_H
#define VELA_TOOLS_STREAM_OPTIONS_H

#include <string>
#include <vector>

namespace vela_tool {

struct StreamOptions {
    std::string packetType;              // or
    std::string codec;                   // with rate, channels and bits
    std::vector<std::string> params;     // Name=Value, applied after the description's
    int sampleRate = 0;                  // 0: from the packet type, else 8000
    int channels = 0;                    // 0: from the packet type, else 1
    int bitsPerSample = 0;               // 0: from the packet type, else 16
    int payloadBytes = 0;                // 0: the codec's own cutting
};

}  // namespace vela_tool

#endif  // VELA_TOOLS_STREAM_OPTIONS_H
