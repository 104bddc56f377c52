// SPDX-License-Identifier: Apache-2.0
// packet-types, describe and codecs: what the library knows, asked through
// its public interface only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VelaTalkCodecs.h"
#include "codec_names.h"
#include "codec_profiles.h"
#include "commands.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

// Prints the tables and the single-type report that show packet types, codecs and talk codecs to
// the user. For packet types, a number goes to the library, comes back as an AudioCodecInfo
// record, and that record feeds both the printed columns and PayloadLayout, which puts the payload
// format into words. Whether a codec can be used is found by creating a decoder or encoder and
// looking at the result, not by reading a table alone. The talk codec list goes further and
// configures an encoder to learn which packet type its settings lead to.
std::vector<int32_t> KnownPacketTypes() {
    // The call with no buffer gives the count to allocate; the second call fills the list, and its
    // own result sets the final length.
    std::vector<PacketType::kEnum> listed(static_cast<std::size_t>(GetKnownPacketTypes(nullptr, 0)));
    listed.resize(static_cast<std::size_t>(GetKnownPacketTypes(listed.data(), static_cast<int>(listed.size()))));
    return std::vector<int32_t>(listed.begin(), listed.end());
}

// Looks a parameter up by name in the record; the first match wins, and a record without
// parameters gives the fallback. The comparison stops at the size of the name field, so a name
// that fills it without a terminating zero is not read past its end.
int RecordParam(const AudioCodecInfo& record, const char* name, int fallback) {
    for (int i = 0; record.params != nullptr && i < record.paramCount; ++i) {
        if (std::strncmp(record.params[i].name, name, sizeof record.params[i].name) == 0) return record.params[i].value;
    }
    return fallback;
}

// How a payload of the stream is laid out, where a host could get it
// wrong: a short form for the list and a sentence for describe.
struct Layout {
    std::string brief;
    std::string full;
};

// Both texts stay empty for a codec without a case here, and callers take that as nothing worth
// saying. The block sizes come from the codec's profile, computed for this very record, so they
// follow its rate and parameters; a codec without a profile gets a default PayloadCut.
Layout PayloadLayout(const AudioCodecInfo& record) {
    Layout l;
    const auto codec = static_cast<AudioCodecEnum>(record.codecType);
    const CodecProfile* profile = FindProfile(codec);
    const PayloadCut cut = profile != nullptr ? profile->cut(record) : PayloadCut{};
    switch (codec) {
        case AUDIO_CODEC_G711: {
            const int type = RecordParam(record, VELA_PARAM_TYPE, 1);
            l.brief = type == 0 ? "A-law" : type == 1 ? "mu-law" : "no law";
            l.full = std::string("one ") + l.brief + " code per byte (ITU-T G.711); Type=0 is A-law, Type=1 mu-law";
            // The cast cuts the factor to 16 bits before it is judged, so a stored 65537 counts as
            // 1 and is not mentioned. A factor of 4 gives "x4 wraps" and a limit of 1/4 of full
            // scale; the sign is dropped for that fraction.
            const int scale = static_cast<int16_t>(RecordParam(record, VELA_PARAM_OUTPUT_SCALE, 1));
            if (scale != 1) {
                l.brief += ", x" + std::to_string(scale) + " wraps";
                l.full += "; every sample is multiplied by " + std::to_string(scale) +
                          " and kept to 16 bits, so input louder than 1/" + std::to_string(scale < 0 ? -scale : scale) +
                          " of full scale wraps around instead of clipping";
            }
            break;
        }
        case AUDIO_CODEC_G726: {
            const bool big = RecordParam(record, VELA_PARAM_BIG_ENDIAN, 1) != 0;
            const int kbit = RecordParam(record, VELA_PARAM_BITRATE, 16);
            l.brief = big ? "first code high" : "first code low";
            // The code width is the bit rate divided by 8, the G.726 rate of 8000 samples a
            // second: 16 kbit/s gives 2-bit codes, 40 kbit/s gives 5-bit ones.
            l.full = std::string(big ? "BigEndian=1: the first code in the high bits of each byte"
                                     : "BigEndian=0: the first code in the low bits of each byte (the RFC 3551 packing)") +
                     "; " + std::to_string(kbit / 8) + "-bit codes";
            if (cut.unit > 1) l.full += " in groups of " + std::to_string(cut.unit) + " bytes";
            // Just the low five bits count, so a shift of 32 reads as 0 and is left out. One bit
            // halves the sample, about 6 dB, so a shift of 2 is shown as 12 dB quieter.
            const int shift = RecordParam(record, VELA_PARAM_SET_WAV_OUT_SHIFT, 0) & 31;
            if (shift != 0) {
                l.brief += ", >>" + std::to_string(shift);
                l.full += "; every sample shifted right by " + std::to_string(shift) + " bits (" +
                          std::to_string(6 * shift) + " dB quieter)";
            }
            break;
        }
        case AUDIO_CODEC_ACM:
            l.brief = std::to_string(cut.fixedBytes) + "-byte blocks";
            l.full = "Microsoft ADPCM blocks of " + std::to_string(cut.fixedBytes) +
                     " bytes, the block the ACM driver uses for this rate";
            break;
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
            l.brief = "256-byte stereo blocks";
            l.full = "stereo Microsoft ADPCM blocks of 256 bytes, whatever the channel count says";
            break;
        case AUDIO_CODEC_AMR:
            // With a frame header, or without a fixed frame size, both texts stay empty and
            // describe prints no payloads line.
            if (RecordParam(record, VELA_PARAM_HAS_FRAME_HEADER, 0) == 0 && cut.fixedBytes > 0) {
                l.brief = "bare " + std::to_string(cut.fixedBytes) + "-byte frames";
                l.full = "bare frames of " + std::to_string(cut.fixedBytes) +
                         " speech bytes, without the storage-format header byte (RFC 4867, section 5.3)";
            }
            break;
        case AUDIO_CODEC_IMA_ADPCM:
            l.brief = record.channels == 2 ? "stereo blocks" : "mono blocks";
            l.full = "IMA ADPCM blocks with a 4-byte header per channel; the header's sample is the starting "
                     "state and is not put out (a WAV file's reader puts it out)";
            break;
        case AUDIO_CODEC_G72X2_ICANTEK:
            l.brief = "32 kbit/s, high nibble first";
            l.full = "G.726 codes at 32 kbit/s, the high nibble of each byte first, read in groups of 4 bytes";
            break;
        default:
            break;
    }
    return l;
}

// Creates a decoder just to see whether the library returns one; the unique_ptr hands it to
// DecoderDeleter on return, so nothing outlives the question.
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
    // The widths here match those of the row format below, so a changed column has to be changed
    // in both. A longer value is not cut; it pushes the rest of its row to the right.
    std::printf("%-8s %6s  %-18s %6s %3s %4s  %-40s %s\n", "type", "dec", "codec", "rate", "ch", "bits", "parameters",
                "payload layout");
    AudioCodecInfo record;
    for (int32_t type : types) {
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
        std::string params = ParamList(record);
        // auxCode joins the parameters column when it differs from 101. The space goes in if
        // parameters come before it, so a record without them shows "auxCode=" at the start of the
        // column.
        if (record.auxCode != 101) params += (params.empty() ? "" : " ") + std::string("auxCode=") + std::to_string(record.auxCode);
        std::printf("%-8s %6d  %-18s %6d %3d %4d  %-40s %s\n", HexType(type).c_str(), type,
                    CodecLabel(record.codecType).c_str(), record.sampleRate, record.channels, record.bitsPerSample,
                    params.c_str(), PayloadLayout(record).brief.c_str());
    }
    std::printf("%zu packet types\n", types.size());
    return 0;
}

int DescribePacketType(const std::string& text) {
    int32_t type = 0;
    if (!ParseInt(text, type)) UsageError("not a packet type: '" + text + "' (decimal, or hexadecimal with 0x)");
    AudioCodecInfo record;
    GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
    // A sample rate of 0 marks a type the library doesn't know. The check comes before the first
    // printf, so a failed lookup leaves no partial report on standard output.
    if (record.sampleRate == 0) Fail("packet type " + HexType(type) + " (" + std::to_string(type) + ") is not one the library knows");
    std::printf("packet type   %s (%d)\n", HexType(type).c_str(), type);
    std::printf("codec         %s (%d)\n", CodecLabel(record.codecType).c_str(), record.codecType);
    std::printf("sample rate   %d Hz\n", record.sampleRate);
    std::printf("channels      %d\n", record.channels);
    std::printf("bits          %d\n", record.bitsPerSample);
    std::printf("auxCode       %d\n", record.auxCode);
    const std::string params = ParamList(record);
    std::printf("parameters    %s\n", params.empty() ? "none" : params.c_str());
    const Layout layout = PayloadLayout(record);
    if (!layout.full.empty()) std::printf("payloads      %s\n", layout.full.c_str());
    // Sends the record back through the reverse lookup, so that the type it maps to can be
    // compared with the one asked for.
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
        // A codec marked as outside the build is listed with its value, and no decoder or encoder
        // is asked for.
        if (!row.inBuild) {
            std::printf("%-20s %5d  not in this build\n", row.name, static_cast<int>(row.codec));
            continue;
        }
        std::printf("%-20s %5d  %-8s %-8s\n", row.name, static_cast<int>(row.codec), HasDecoder(row.codec) ? "yes" : "-",
                    HasEncoder(row.codec) ? "yes" : "-");
    }
    return 0;
}

}  // namespace vela_tool

namespace vela_tool {

// Lists each talk codec with its settings and the packet type that a freshly configured encoder
// leads to. The last column holds a hexadecimal type, "none" when the settings match no type, or
// the reason no encoder could be asked.
int ListTalkCodecs() {
    std::printf("%-3s %-28s %-10s %-28s %6s %3s  %s\n", "#", "talk codec", "codec", "parameters", "rate", "ch",
                "packet type");
    for (const VelaTalkCodec& row : vela::kTalkCodecs) {
        const auto codec = static_cast<AudioCodecEnum>(row.codec);
        std::string params;
        for (int i = 0; i < row.paramCount; ++i) {
            params += std::string(params.empty() ? "" : " ") + row.params[i].name + "=" + std::to_string(row.params[i].value);
        }
        // What the encoder announces with these settings, asked as a host asks.
        std::string announced = "encoder not in this build";
        std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(codec));
        if (encoder) {
            bool taken = true;
            for (int i = 0; i < row.paramCount; ++i) {
                // The && stops at the first refused parameter: later ones are not set, and Init is
                // not tried.
                taken = taken && encoder->SetParameter(row.params[i].name, row.params[i].value) == 1;
            }
            // Parameters go in before Init, and the encoder is asked for its record only after
            // both have succeeded.
            if (!taken || encoder->Init() != 1) {
                announced = "encoder refuses these settings";
            } else {
                const AudioCodecInfo settings = TalkBackRecord(*encoder, codec, row.sampleRate, row.channels);
                int32_t type = 0;
                // The condition runs first and fills type, so HexType sees the value that was
                // found.
                announced = AnnouncedPacketType(settings, type) ? HexType(type) : "none";
            }
        }
        const auto talk = static_cast<TalkAudioCodec>(row.talkCodec);
        std::printf("%-3d %-28s %-10s %-28s %6d %3d  %s\n", static_cast<int>(talk), GetAudioCodecName(talk),
                    CodecLabel(codec).c_str(), params.c_str(), row.sampleRate, row.channels, announced.c_str());
    }
    return 0;
}

}  // namespace vela_tool
