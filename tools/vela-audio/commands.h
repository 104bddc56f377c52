// The vela-audio commands. Each returns the process exit code or throws a
// ToolError.
#ifndef VELA_TOOLS_COMMANDS_H
#define VELA_TOOLS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vela_tool {

int ListPacketTypes();
int DescribePacketType(const std::string& type);
int ListCodecs();

struct DecodeOptions {
    std::string packetType;              // or
    std::string codec;                   // with rate, channels and bits
    std::vector<std::string> params;     // Name=Value, applied after the description's
    int sampleRate = 0;                  // 0: from the packet type, else 8000
    int channels = 0;                    // 0: from the packet type, else 1
    int bitsPerSample = 0;               // 0: from the packet type, else 16
    int payloadBytes = 0;                // 0: the codec's own cutting
    std::string input;
    std::string output;
};
int Decode(const DecodeOptions& options);

struct EncodeOptions {
    std::string codec;
    std::vector<std::string> params;
    std::string input;
    std::string output;
};
int Encode(const EncodeOptions& options);

struct DemoOptions {
    std::string outDir = "vela-audio-demo";
    double seconds = 4.0;
};
int Demo(const DemoOptions& options);

}  // namespace vela_tool

#endif  // VELA_TOOLS_COMMANDS_H
