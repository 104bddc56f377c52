// SPDX-License-Identifier: Apache-2.0
#include "stream_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "byte_source.h"
#include "wav_format.h"

namespace vela_tool {

namespace {

// Bytes a frame parser (or a magic string) may look at.
constexpr std::size_t kLookahead = 16;

bool StartsWithAdts(const uint8_t* data, std::size_t size) {
    return size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

// The sampling rates of the ADTS header's 4-bit index (ISO/IEC 14496-3,
// 1.6.3.4).
constexpr int kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                16000, 12000, 11025, 8000,  7350,  0,     0,     0};
// Channels by channel_configuration (ISO/IEC 14496-3, 1.6.3.5); 0: the
// stream's own program_config_element says.
constexpr int kAdtsChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};

std::vector<NamedValue> RecordParams(const AudioCodecInfo& record) {
    std::vector<NamedValue> out;
    for (int i = 0; record.params != nullptr && i < record.paramCount; ++i) {
        out.push_back({std::string(record.params[i].name, strnlen(record.params[i].name, sizeof record.params[i].name)),
                       record.params[i].value});
    }
    return out;
}

bool HasParam(const std::vector<NamedValue>& params, const char* name) {
    for (const auto& p : params) {
        if (strcasecmp(p.name.c_str(), name) == 0) return true;
    }
    return false;
}

// The record's parameters, each replaced by one of extra with the same
// name; the other names of extra follow in their order.
void MergeParams(AudioCodecInfo& record, const std::vector<NamedValue>& extra) {
    std::vector<NamedValue> merged = RecordParams(record);
    for (const auto& p : extra) {
        bool replaced = false;
        for (auto& m : merged) {
            if (m.name == p.name) {
                m.value = p.value;
                replaced = true;
            }
        }
        if (!replaced) merged.push_back(p);
    }
    SetRecordParams(record, merged);
}

// The payload cutting for the stream: by hand, from the WAV header, or the
// codec's own.
void ChooseCut(const StreamOptions& o, StreamSetup& s, bool fromWav) {
    const auto codec = static_cast<AudioCodecEnum>(s.record.codecType);
    const std::string name = CodecLabel(codec);
    const CodecProfile* profile = FindProfile(codec);
    PayloadCut own;
    if (profile != nullptr) own = profile->cut(s.record);
    if (o.payloadBytes > 0) {
        // The codec's grouping still holds for a length given by hand.
        const PayloadCut& rule = fromWav ? s.cut : own;
        if (rule.problem == nullptr && rule.unit > 0) {
            if (rule.onePerCall && o.payloadBytes != rule.unit) {
                UsageError("--payload-bytes " + std::to_string(o.payloadBytes) + " does not fit " + name +
                           ": its decoder takes one " + std::to_string(rule.unit) + "-byte frame per payload");
            }
            if (o.payloadBytes % rule.unit != 0) {
                UsageError("--payload-bytes " + std::to_string(o.payloadBytes) + " does not fit " + name +
                           " with these settings: payloads are whole groups of " + std::to_string(rule.unit) +
                           " bytes");
            }
        }
        const PayloadCut fromFile = s.cut;
        s.cut = PayloadCut{};
        s.cut.fixedBytes = o.payloadBytes;
        s.cut.headerSamples = fromWav && fromFile.headerSamples;
        s.cut.wholeOnly = fromWav && fromFile.wholeOnly;
        return;
    }
    if (fromWav) return;
    if (profile == nullptr) UsageError("the tool doesn't know how " + name + " payloads are cut: give --payload-bytes N");
    if (own.problem != nullptr) UsageError(std::string(own.problem) + " (or give --payload-bytes N)");
    s.cut = own;
    if (s.cut.parser == nullptr && s.cut.fixedBytes <= 0) UsageError("no payload length for " + name + ": give --payload-bytes N");
}

}  // namespace

StreamSetup DescribeStream(const StreamOptions& o, ByteSource& source) {
    StreamSetup s;
    if (o.payloadBytes < 0 || o.payloadBytes > kMaxPayloadBytes) {
        UsageError("--payload-bytes must be 1 to " + std::to_string(kMaxPayloadBytes));
    }
    const std::vector<NamedValue> extra = ParseParams(o.params);
    source.Ensure(kLookahead);
    if (source.Available() == 0) Fail(source.Name() + " is empty");
    const bool wav = LooksLikeWav(source.Data(), source.Available());
    const StorageFormat* storage = FindStorageFormat(static_cast<AudioCodecEnum>(0), source.Data(), source.Available());
    const bool adts = StartsWithAdts(source.Data(), source.Available());
    // ADIF (ISO/IEC 14496-3, 1.A.2.1): one header, then raw frames that
    // carry no length, so no payload can be cut without decoding.
    if (source.Available() >= 4 && std::memcmp(source.Data(), "ADIF", 4) == 0 && o.payloadBytes == 0) {
        Fail(source.Name() + " is an ADIF AAC stream, whose frames carry no length for the tool to cut them by; "
                             "remux it to ADTS first");
    }
    if (adts) {
        const uint8_t* h = source.Data();
        s.containerChannels = kAdtsChannels[((h[2] & 0x01) << 2 | h[3] >> 6) & 0x07];
    }

    WavFormat format;
    if (wav) {
        format = ReadWavHeader(source);
        if (!format.dataToEnd) {
            s.dataLimit = format.dataBytes;
            s.checkLength = true;
        }
    }
    if (storage != nullptr) source.Consume(storage->magicBytes);

    // What the WAV header says, when it names a format the tool reads.
    AudioCodecInfo fromHeader;
    PayloadCut headerCut;
    const WavTagProfile* tagProfile = wav ? FindWavTag(format.tag) : nullptr;
    const char* headerProblem = nullptr;
    std::string headerWhat;
    if (wav) {
        const std::string tagName = WavTagName(format.tag);
        headerWhat = "WAV format tag " + HexType(format.tag) + (tagName.empty() ? "" : " (" + tagName + ")");
        if (format.sampleRate == 0 || format.sampleRate > 384000) {
            headerProblem = "a sample rate no coder takes";
        } else if (format.channels == 0 || format.channels > 8) {
            headerProblem = "a channel count no coder takes";
        } else if (tagProfile != nullptr) {
            headerProblem = tagProfile->describe(format, fromHeader, headerCut);
        }
    }

    bool fromWav = false;
    if (!o.packetType.empty()) {
        int32_t type = 0;
        if (!ParseInt(o.packetType, type)) UsageError("not a packet type: '" + o.packetType + "'");
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &s.record);
        if (s.record.sampleRate == 0) UsageError("packet type " + HexType(type) + " is not one the library knows");
    } else if (!o.codec.empty()) {
        s.record.codecType = CodecFromArgument(o.codec);
        const CodecProfile* profile = FindProfile(static_cast<AudioCodecEnum>(s.record.codecType));
        s.record.sampleRate = profile != nullptr && profile->defaultRate != 0 ? profile->defaultRate : 8000;
        s.record.channels = 1;
        s.record.bitsPerSample = 16;
    } else if (wav) {
        if (tagProfile == nullptr) Fail(source.Name() + ": " + headerWhat + " is not a format the library decodes");
        if (headerProblem != nullptr) {
            Fail(source.Name() + ": " + headerWhat + ", " + std::to_string(format.sampleRate) + " Hz, " +
                 std::to_string(format.channels) + " channel(s): " + headerProblem);
        }
        s.record = fromHeader;
        s.cut = headerCut;
        s.container = "WAV";
        fromWav = true;
        s.notes.push_back(headerWhat + ", " + std::to_string(format.sampleRate) + " Hz, " +
                          std::to_string(format.channels) + " channel(s)" +
                          (s.record.paramCount > 0 ? ", " + ParamList(s.record) : ""));
        // WAV headers don't tell the G.726 bit order.
        if (s.record.codecType == AUDIO_CODEC_G726 && !HasParam(extra, "BigEndian")) {
            s.notes.push_back("G.726 codes read with the first code in the high bits (BigEndian=1); "
                              "--param BigEndian=0 reads the other order");
        }
    } else if (storage != nullptr) {
        s.record.codecType = storage->codec;
        s.record.sampleRate = storage->sampleRate;
        s.record.channels = storage->channels;
        s.record.bitsPerSample = 16;
        s.notes.push_back(CodecLabel(storage->codec) + " storage file");
        s.container = "AMR";
    } else if (adts) {
        s.record.codecType = AUDIO_CODEC_AAC;
        const int rate = kAdtsRates[(source.Data()[2] >> 2) & 0x0F];
        s.record.sampleRate = rate != 0 ? rate : 16000;
        s.record.channels = s.containerChannels > 0 ? s.containerChannels : 2;
        s.record.bitsPerSample = 16;
        s.notes.push_back("ADTS AAC stream");
        s.container = "ADTS";
    } else {
        UsageError(source.Name() + " is not a WAV, .amr or ADTS file: give --packet-type TYPE or --codec NAME");
    }

    // A file whose own header names another codec than the command line.
    const auto codec = static_cast<AudioCodecEnum>(s.record.codecType);
    if (!fromWav) {
        std::string says;
        AudioCodecEnum named = static_cast<AudioCodecEnum>(0);
        if (wav) {
            says = "its header says " + headerWhat;
            named = static_cast<AudioCodecEnum>(fromHeader.codecType);
        } else if (storage != nullptr) {
            says = "it is a " + CodecLabel(storage->codec) + " storage file";
            named = storage->codec;
        } else if (adts) {
            says = "it starts like an ADTS AAC stream";
            named = AUDIO_CODEC_AAC;
        }
        if (!says.empty() && named != codec) {
            s.warnings.push_back("warning: " + says + ", but it is decoded as " + CodecLabel(codec) +
                                 ", as the command line says");
        }
    }

    // A storage file implies a parameter of its payloads unless the
    // command line sets it.
    if (storage != nullptr && codec == storage->codec && !HasParam(extra, storage->implied.name)) {
        MergeParams(s.record, {{storage->implied.name, storage->implied.value}});
    }
    if (o.sampleRate != 0) s.record.sampleRate = o.sampleRate;
    if (o.channels != 0) s.record.channels = o.channels;
    if (o.bitsPerSample != 0) s.record.bitsPerSample = o.bitsPerSample;
    MergeParams(s.record, extra);
    ChooseCut(o, s, fromWav);
    if (s.cut.fixedBytes > kMaxPayloadBytes) {
        Fail(source.Name() + ": payloads of " + std::to_string(s.cut.fixedBytes) + " bytes are more than the tool takes (" +
             std::to_string(kMaxPayloadBytes) + ")");
    }
    return s;
}

PayloadReader::PayloadReader(ByteSource& source, const StreamSetup& setup)
    : source_(source), setup_(setup), dataLeft_(setup.dataLimit) {}

std::size_t PayloadReader::Available(std::size_t want) {
    const auto capped = static_cast<std::size_t>(std::min<uint64_t>(want, dataLeft_));
    return static_cast<std::size_t>(std::min<uint64_t>(source_.Ensure(capped), dataLeft_));
}

void PayloadReader::Consume(std::size_t n) {
    source_.Consume(n);
    dataLeft_ -= n;
}

PayloadReader::Piece PayloadReader::Next() {
    Consume(pending_);
    pending_ = 0;
    const PayloadCut& cut = setup_.cut;
    Piece piece;
    std::size_t have = Available(cut.parser != nullptr ? kLookahead : static_cast<std::size_t>(cut.fixedBytes));
    if (have == 0) return piece;
    piece.offset = source_.Offset();
    std::size_t length;
    if (cut.parser != nullptr) {
        length = cut.parser(source_.Data(), have, setup_.record);
        if (length == 0) {
            // Lost frame sync: skip to where the next frame starts.
            piece.kind = Kind::kUnframed;
            do {
                Consume(1);
                ++piece.size;
                have = Available(kLookahead);
            } while (have > 0 && cut.parser(source_.Data(), have, setup_.record) == 0);
            return piece;
        }
        length = std::min<std::size_t>(length, static_cast<std::size_t>(kMaxPayloadBytes));
        have = Available(length);
        piece.complete = have >= length;
    } else {
        // The last of a fixed cut may be shorter: the decoders take what
        // is whole in it, unless the payloads are blocks.
        length = static_cast<std::size_t>(cut.fixedBytes);
        piece.complete = !cut.wholeOnly || have >= length;
    }
    length = std::min(length, have);
    piece.kind = Kind::kPayload;
    piece.data = source_.Data();
    piece.size = length;
    pending_ = length;
    return piece;
}

}  // namespace vela_tool
