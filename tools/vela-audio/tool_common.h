// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the vela-audio commands: errors with their exit codes,
// the host-side helpers over the public interface, and number parsing.
#ifndef VELA_TOOLS_TOOL_COMMON_H
#define VELA_TOOLS_TOOL_COMMON_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"

namespace vela_tool {

constexpr int kExitFailure = 1;  // a file, the data or the library failed
constexpr int kExitUsage = 2;    // the command line is wrong

// Thrown by the commands; main prints the message and exits with the code.
class ToolError : public std::runtime_error {
public:
    ToolError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

[[noreturn]] inline void Fail(const std::string& message) { throw ToolError(kExitFailure, message); }
[[noreturn]] inline void UsageError(const std::string& message) { throw ToolError(kExitUsage, message); }

// A decimal or 0x-hexadecimal 32-bit integer; false when text is not one.
bool ParseInt(const std::string& text, int32_t& value);

// The short name of a codec ("g726"), or "codec N" for one without a name.
std::string CodecLabel(int32_t codec);
// The codec a short name or an AudioCodecEnum number stands for; a usage
// error naming the known names otherwise.
AudioCodecEnum CodecFromArgument(const std::string& text);

// "0x1003".
std::string HexType(int32_t type);
// "Bitrate=32 BigEndian=1", or "" when the record has no parameters.
std::string ParamList(const AudioCodecInfo& record);

// A parameter given as Name=Value on the command line.
struct NamedValue {
    std::string name;
    int32_t value;
};
std::vector<NamedValue> ParseParams(const std::vector<std::string>& texts);
// Replaces record's parameters with these (host-side: the record owns the
// new array and releases it as usual).
void SetRecordParams(AudioCodecInfo& record, const std::vector<NamedValue>& params);

// Owning handles for the library's coders.
struct EncoderDeleter {
    void operator()(CAudioEncoderBase* e) const { if (e != nullptr) e->Release(); }
};
struct DecoderDeleter {
    void operator()(CAudioDecoderBase* d) const { if (d != nullptr) d->Release(); }
};

// The packet type GetPacketTypeByAudioCodecInfo gives for record; false
// when it leaves the type untouched.
bool AnnouncedPacketType(const AudioCodecInfo& record, int32_t& type);

// The record a host announces talk-back with: codec, 16-bit PCM at rate
// and channels, and the parameters of the (initialised) encoder.
AudioCodecInfo TalkBackRecord(CAudioEncoderBase& encoder, int32_t codec, int32_t rate, int32_t channels);

}  // namespace vela_tool

#endif  // VELA_TOOLS_TOOL_COMMON_H
