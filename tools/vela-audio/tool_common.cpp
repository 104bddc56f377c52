// SPDX-License-Identifier: Apache-2.0
#include "tool_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codec_names.h"

namespace vela_tool {

// Shared helpers that turn command-line text into codecs, parameters and numbers, and codec
// records back into text. Text enters through ParseInt, which CodecFromArgument and ParseParams
// both use; wrong codec or parameter text ends in a usage error, while ParseInt itself only
// returns false. Parsed pairs move into a record through SetRecordParams, and ParamList prints
// them again. TalkBackRecord builds the record that AnnouncedPacketType can map to a packet type.
bool ParseInt(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    bool negative = false;
    if (*begin == '-' || *begin == '+') {
        negative = *begin == '-';
        ++begin;
    }
    int base = 10;
    if (begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    // strtoull takes a sign of its own, so a second one ("--5", "0x-5") is refused here; a bare
    // "0x" ends here too.
    if (*begin == 0 || *begin == '-' || *begin == '+' || *begin == ' ') return false;
    // strtoull reports overflow through errno and doesn't clear it, so an older error would fail a
    // good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(begin, &end, base);
    if (errno != 0 || end == nullptr || *end != 0) return false;
    // Hexadecimal spells a 32-bit pattern (0xFFFFFFFF is -1); decimal a value.
    if (base == 16 && !negative) {
        if (magnitude > 0xFFFFFFFFull) return false;
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        return true;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" doesn't. Signed
    // hexadecimal comes here too, so "-0x10" gives -16.
    const long long limit = negative ? 2147483648ll : 2147483647ll;
    if (magnitude > static_cast<unsigned long long>(limit)) return false;
    const long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    value = static_cast<int32_t>(signedValue);
    return true;
}

std::string CodecLabel(int32_t codec) {
    const char* name = vela::CodecShortName(static_cast<AudioCodecEnum>(codec));
    if (name != nullptr) return name;
    if (codec == AUDIO_CODEC_OTHER) return "other";
    return "codec " + std::to_string(codec);
}

AudioCodecEnum CodecFromArgument(const std::string& text) {
    AudioCodecEnum codec = vela::CodecFromShortName(text.c_str());
    int32_t number = 0;
    // A number counts only when it has a short name, so a codec without one can't be chosen by
    // number.
    if (codec == 0 && ParseInt(text, number) && vela::CodecShortName(static_cast<AudioCodecEnum>(number)) != nullptr) {
        codec = static_cast<AudioCodecEnum>(number);
    }
    if (codec == 0) {
        std::string known;
        for (const auto& row : vela::kCodecNames) known += std::string(known.empty() ? "" : ", ") + row.name;
        UsageError("unknown codec '" + text + "' (known: " + known + ")");
    }
    return codec;
}

std::string HexType(int32_t type) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(static_cast<uint32_t>(type)));
    return text;
}

std::string ParamList(const AudioCodecInfo& record) {
    std::string out;
    if (record.params == nullptr) return out;
    for (int i = 0; i < record.paramCount; ++i) {
        if (!out.empty()) out += ' ';
        // strnlen stops at the end of the array, so a name that fills its field without a
        // terminator is still read within bounds.
        out += std::string(record.params[i].name, strnlen(record.params[i].name, sizeof record.params[i].name));
        out += '=' + std::to_string(record.params[i].value);
    }
    return out;
}

std::vector<NamedValue> ParseParams(const std::vector<std::string>& texts) {
    std::vector<NamedValue> out;
    for (const auto& text : texts) {
        const auto eq = text.find('=');
        int32_t value = 0;
        // "Name=" fails because ParseInt refuses empty text, and "=5" because the name is empty.
        // UsageError throws, so eq is a real position below.
        if (eq == std::string::npos || eq == 0 || !ParseInt(text.substr(eq + 1), value)) {
            UsageError("--param wants Name=Value with an integer value, not '" + text + "'");
        }
        // A name must be shorter than the field, which leaves room for the terminator
        // SetRecordParams relies on.
        if (eq >= sizeof(CodecParameter::name)) UsageError("parameter name too long: '" + text.substr(0, eq) + "'");
        out.push_back({text.substr(0, eq), value});
    }
    return out;
}

void SetRecordParams(AudioCodecInfo& record, const std::vector<NamedValue>& params) {
    // The old array must come from new[] or be null. Clearing pointer and count first leaves a
    // consistent empty record if the allocation throws.
    delete[] record.params;
    record.params = nullptr;
    record.paramCount = 0;
    if (params.empty()) return;
    record.params = new CodecParameter[params.size()];
    record.paramCount = static_cast<int32_t>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        std::memset(record.params[i].name, 0, sizeof record.params[i].name);
        // Copies without a length check: names must already fit the field, as those from
        // ParseParams do.
        std::memcpy(record.params[i].name, params[i].name.data(), params[i].name.size());
        record.params[i].value = params[i].value;
    }
}

bool AnnouncedPacketType(const AudioCodecInfo& record, int32_t& type) {
    // A sentinel no rule writes tells "untouched" apart from any real type.
    constexpr int32_t kUntouched = std::numeric_limits<int32_t>::min();
    auto announced = static_cast<PacketType::kEnum>(kUntouched);
    GetPacketTypeByAudioCodecInfo(announced, &record);
    // type keeps the caller's value on this path, so it may be read only after true.
    if (announced == kUntouched) return false;
    type = announced;
    return true;
}

AudioCodecInfo TalkBackRecord(CAudioEncoderBase& encoder, int32_t codec, int32_t rate, int32_t channels) {
    AudioCodecInfo record;
    record.codecType = codec;
    record.sampleRate = rate;
    record.channels = channels;
    record.bitsPerSample = 16;
    // Called after the format fields are set, so whatever the encoder writes into the record is
    // what stays.
    encoder.GetParameters(&record);
    return record;
}

}  // namespace vela_tool
