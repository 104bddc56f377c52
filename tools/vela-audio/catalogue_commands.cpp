// packet-types, describe and codecs: what the library knows, asked through
// its public interface only.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "codec_profiles.h"
#include "coders/codec_names.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

// The library publishes no list of its packet types, but every type it knows
// describes a sample rate, and an unknown one leaves it 0. All known types
// lie below 0x10000, so asking each of those finds them all.
std::vector<int32_t> KnownPacketTypes() {
    std::vector<int32_t> types;
    AudioCodecInfo record;
    for (int32_t type = 0; type <= 0xFFFF; ++type) {
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
        if (record.sampleRate != 0) types.push_back(type);
    }
    return types;
}

bool HasDecoder(int32_t codec) {
    std::unique_ptr<CAudioDecoderBase, DecoderDeleter> decoder(CreateAudioDecoder(static_cast<AudioCodecEnum>(codec)));
    return decoder != nullptr;
}

bool HasEncoder(int32_t codec) {
    std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(static_cast<AudioCodecEnum>(codec)));
    return encoder != nullptr;
}

}  // namespace

int ListPacketTypes() {
    const std::vector<int32_t> types = KnownPacketTypes();
    std::printf("%-8s %6s  %-18s %6s %3s %4s  %s\n", "type", "dec", "codec", "rate", "ch", "bits", "parameters");
    AudioCodecInfo record;
    for (int32_t type : types) {
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
        std::string params = ParamList(record);
        if (record.auxCode != 101) params += (params.empty() ? "" : " ") + std::string("auxCode=") + std::to_string(record.auxCode);
        std::printf("%-8s %6d  %-18s %6d %3d %4d  %s\n", HexType(type).c_str(), type,
                    CodecLabel(record.codecType).c_str(), record.sampleRate, record.channels, record.bitsPerSample,
                    params.c_str());
    }
    std::printf("%zu packet types\n", types.size());
    return 0;
}

int DescribePacketType(const std::string& text) {
    int32_t type = 0;
    if (!ParseInt(text, type)) UsageError("not a packet type: '" + text + "' (decimal, or hexadecimal with 0x)");
    AudioCodecInfo record;
    GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
    if (record.sampleRate == 0) Fail("packet type " + HexType(type) + " (" + std::to_string(type) + ") is not one the library knows");
    std::printf("packet type   %s (%d)\n", HexType(type).c_str(), type);
    std::printf("codec         %s (%d)\n", CodecLabel(record.codecType).c_str(), record.codecType);
    std::printf("sample rate   %d Hz\n", record.sampleRate);
    std::printf("channels      %d\n", record.channels);
    std::printf("bits          %d\n", record.bitsPerSample);
    std::printf("auxCode       %d\n", record.auxCode);
    const std::string params = ParamList(record);
    std::printf("parameters    %s\n", params.empty() ? "none" : params.c_str());
    int32_t back = 0;
    if (AnnouncedPacketType(record, back)) {
        std::printf("maps back to  %s\n", HexType(back).c_str());
    } else {
        std::printf("maps back to  no packet type\n");
    }
    std::printf("decoder       %s\n", HasDecoder(record.codecType) ? "yes" : "not in this build");
    return 0;
}

int ListCodecs() {
    std::printf("%-20s %5s  %-8s %-8s\n", "codec", "value", "decoder", "encoder");
    for (const auto& row : vela::kCodecNames) {
        std::printf("%-20s %5d  %-8s %-8s\n", row.name, static_cast<int>(row.codec), HasDecoder(row.codec) ? "yes" : "-",
                    HasEncoder(row.codec) ? "yes" : "-");
    }
    return 0;
}

}  // namespace vela_tool

namespace vela_tool {

int ListTalkCodecs() {
    std::printf("%-3s %-28s %-10s %-28s %6s %3s  %s\n", "#", "talk codec", "codec", "parameters", "rate", "ch",
                "packet type");
    const TalkProfileTable table = TalkProfiles();
    for (std::size_t i = 0; i < table.count; ++i) {
        const TalkProfile& row = table.rows[i];
        std::string params;
        for (const auto& p : row.params) {
            if (p.name != nullptr) params += std::string(params.empty() ? "" : " ") + p.name + "=" + std::to_string(p.value);
        }
        // What the encoder announces with these settings, asked as a host asks.
        std::string announced = "encoder not in this build";
        std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(row.codec));
        if (encoder) {
            bool taken = true;
            for (const auto& p : row.params) {
                if (p.name != nullptr) taken = taken && encoder->SetParameter(p.name, p.value) == 1;
            }
            if (!taken || encoder->Init() != 1) {
                announced = "encoder refuses these settings";
            } else {
                const AudioCodecInfo settings = TalkBackRecord(*encoder, row.codec, row.sampleRate, row.channels);
                int32_t type = 0;
                announced = AnnouncedPacketType(settings, type) ? HexType(type) : "none";
            }
        }
        std::printf("%-3d %-28s %-10s %-28s %6d %3d  %s\n", static_cast<int>(row.talk), GetAudioCodecName(row.talk),
                    CodecLabel(row.codec).c_str(), params.c_str(), row.sampleRate, row.channels, announced.c_str());
    }
    return 0;
}

}  // namespace vela_tool
