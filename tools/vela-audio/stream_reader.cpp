// SPDX-License-Identifier: Apache-2.0
#include "stream_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "VelaCodecFacts.h"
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

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// The length of the ADTS frame at data when its header is one a decoder
// takes (sync word, layer 0, a sampling rate index in the table), else 0.
std::size_t AdtsHeader(const uint8_t* data, std::size_t size) {
    if (!StartsWithAdts(data, size) || ((data[2] >> 2) & 0x0F) > 12) return 0;
    const std::size_t length = (static_cast<std::size_t>(data[3] & 0x03) << 11) |
                               (static_cast<std::size_t>(data[4]) << 3) | (static_cast<std::size_t>(data[5]) >> 5);
    return length < ((data[1] & 0x01) != 0 ? 7u : 9u) ? 0 : length;
}

// Bytes of the ID3v2 tag (id3.org, ID3v2.4.0 structure, 3.1) at data: a
// 10-byte header with a synchsafe size, and a 10-byte footer when flagged.
std::size_t Id3v2Bytes(const uint8_t* data, std::size_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0 || data[3] == 0xFF || data[4] == 0xFF) return 0;
    if (((data[6] | data[7] | data[8] | data[9]) & 0x80) != 0) return 0;
    const std::size_t body = static_cast<std::size_t>(data[6]) << 21 | static_cast<std::size_t>(data[7]) << 14 |
                             static_cast<std::size_t>(data[8]) << 7 | data[9];
    return 10 + body + ((data[5] & 0x10) != 0 ? 10 : 0);
}

// Bytes of the APE tag whose header starts at data (APEv2: "APETAGEX",
// version, the size of the items and footer, the item count and flags,
// bit 29 set in the header), else 0.
std::size_t ApeTagBytes(const uint8_t* data, std::size_t size) {
    if (size < 32 || std::memcmp(data, "APETAGEX", 8) != 0) return 0;
    const uint32_t body = static_cast<uint32_t>(data[12]) | static_cast<uint32_t>(data[13]) << 8 |
                          static_cast<uint32_t>(data[14]) << 16 | static_cast<uint32_t>(data[15]) << 24;
    const bool header = (data[23] & 0x20) != 0;
    return (header ? 32 : 0) + static_cast<std::size_t>(body);
}

// Skips n bytes of the source (fewer where the input ends).
void Skip(ByteSource& source, uint64_t n) {
    while (n > 0) {
        const std::size_t got = source.Ensure(static_cast<std::size_t>(std::min<uint64_t>(n, 65536)));
        if (got == 0) return;
        const std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(n, got));
        source.Consume(step);
        n -= step;
    }
}

// What the tool recognises but does not read, for a refusal that names it.
const char* UnreadContainer(const uint8_t* d, std::size_t n) {
    auto starts = [&](const char* magic) { return n >= std::strlen(magic) && std::memcmp(d, magic, std::strlen(magic)) == 0; };
    if (starts("#!AMR-WB")) return "an AMR-WB file: AMR-WB (wideband) is not supported";
    if (starts("#!AMR_MC")) return "a multichannel AMR file: multichannel AMR is not supported";
    if (n >= 12 && std::memcmp(d + 4, "ftyp", 4) == 0) {
        return "an MP4/M4A file: MP4 is not supported; remux its AAC to ADTS first "
               "(ffmpeg -i IN -c:a copy -f adts OUT.aac)";
    }
    if (n >= 2 && d[0] == 0x56 && (d[1] & 0xE0) == 0xE0) {
        return "a LATM/LOAS AAC stream: LATM is not supported; remux it to ADTS first (ffmpeg -i IN -c:a copy -f adts OUT.aac)";
    }
    if (n >= 2 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && (d[1] & 0x06) != 0) {
        return "an MPEG audio (MP2/MP3) stream: MPEG audio is not supported";
    }
    if (starts("OggS")) return "an Ogg file: decode reads codec payloads; encode reads PCM files like this one";
    if (starts("fLaC")) return "a FLAC file: decode reads codec payloads; encode reads PCM files like this one";
    if (starts("FORM")) return "an AIFF file: decode reads codec payloads; encode reads PCM files like this one";
    if (starts("RIFF") && n >= 12 && std::memcmp(d + 8, "WAVE", 4) != 0) return "a RIFF file that is not WAVE";
    return nullptr;
}

// Sun/NeXT audio (.au, audio/basic): ".snd", then big-endian data offset,
// data size (all ones: unknown), encoding, sample rate and channels.
struct AuHeader {
    uint32_t offset, size, encoding, rate, channels;
};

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
    if (profile == nullptr) {
        // A decoder the tool has no framing for: the input in payloads of
        // kUnframedPayloadBytes (all of it when shorter), which decodes a
        // codec of whole bytes per sample and any stream that short; a
        // framed codec needs its frame length by hand.
        s.cut = PayloadCut{};
        s.cut.fixedBytes = kUnframedPayloadBytes;
        s.notes.push_back("the tool knows no framing for " + name + ": payloads of up to " +
                          std::to_string(kUnframedPayloadBytes) + " bytes (give --payload-bytes N to cut it by its frames)");
        return;
    }
    if (own.problem != nullptr) UsageError(std::string(own.problem) + " (or give --payload-bytes N)");
    s.cut = own;
    if (s.cut.parser == nullptr && s.cut.fixedBytes <= 0) UsageError("no payload length for " + name + ": give --payload-bytes N");
}

}  // namespace

void AdtsFormat(const uint8_t* header, std::size_t size, int& rate, int& channels) {
    rate = channels = 0;
    if (!StartsWithAdts(header, size)) return;
    rate = kAdtsRates[(header[2] >> 2) & 0x0F];
    channels = kAdtsChannels[((header[2] & 0x01) << 2 | header[3] >> 6) & 0x07];
}

StreamSetup DescribeStream(const StreamOptions& o, ByteSource& source) {
    StreamSetup s;
    if (o.payloadBytes < 0 || o.payloadBytes > kMaxPayloadBytes) {
        UsageError("--payload-bytes must be 1 to " + std::to_string(kMaxPayloadBytes));
    }
    const std::vector<NamedValue> extra = ParseParams(o.params);
    source.Ensure(kLookahead);
    if (source.Available() == 0) Fail(source.Name() + " is empty");
    // ID3v2 tags in front (FFmpeg's -write_id3v2, MP3 habits) are skipped.
    for (std::size_t tag; (tag = Id3v2Bytes(source.Data(), source.Available())) > 0;) {
        s.notes.push_back("skipped an ID3v2 tag of " + std::to_string(tag) + " bytes at offset " +
                          std::to_string(source.Offset()));
        Skip(source, tag);
        source.Ensure(kLookahead);
        if (source.Available() == 0) Fail(source.Name() + " holds nothing but an ID3v2 tag");
    }
    const bool flags = !o.packetType.empty() || !o.codec.empty();
    // A capture that starts inside an ADTS frame: resynchronise on the
    // first header that the next frame's header confirms.
    if (!flags && !StartsWithAdts(source.Data(), source.Available()) &&
        !LooksLikeWav(source.Data(), source.Available()) &&
        FindStorageFormat(static_cast<AudioCodecEnum>(0), source.Data(), source.Available()) == nullptr &&
        UnreadContainer(source.Data(), source.Available()) == nullptr) {
        constexpr std::size_t kSearch = 8192;
        const std::size_t have = source.Ensure(kSearch + 2 * 8192);
        const uint8_t* d = source.Data();
        for (std::size_t at = 1; at < std::min(kSearch, have); ++at) {
            const std::size_t length = AdtsHeader(d + at, have - at);
            if (length == 0 || at + length + 7 > have || AdtsHeader(d + at + length, have - at - length) == 0) continue;
            s.notes.push_back("skipped " + std::to_string(at) + " bytes before the first whole ADTS frame");
            source.Consume(at);
            break;
        }
    }
    if (!flags) {
        if (const char* what = UnreadContainer(source.Data(), source.Available())) Fail(source.Name() + " is " + what);
    }
    const bool wav = LooksLikeWav(source.Data(), source.Available());
    // Sun/NeXT .au.
    AuHeader au{};
    const bool isAu = source.Available() >= 4 && std::memcmp(source.Data(), ".snd", 4) == 0;
    if (isAu) {
        if (source.Ensure(24) < 24) Fail(source.Name() + ": truncated inside its .au header");
        const uint8_t* h = source.Data();
        au = {Be32(h + 4), Be32(h + 8), Be32(h + 12), Be32(h + 16), Be32(h + 20)};
        if (au.offset < 24 || au.offset > (1u << 20)) {
            Fail(source.Name() + ": the .au header gives a data offset of " + std::to_string(au.offset) +
                 " (it is 24 or more)");
        }
        Skip(source, au.offset);
        if (source.Offset() < au.offset) Fail(source.Name() + ": truncated inside its .au header");
        if (au.size != 0xFFFFFFFFu) {
            s.dataLimit = au.size;
            s.checkLength = true;
        }
    }
    const StorageFormat* storage = FindStorageFormat(static_cast<AudioCodecEnum>(0), source.Data(), source.Available());
    const bool adts = StartsWithAdts(source.Data(), source.Available());
    // ADIF (ISO/IEC 14496-3, 1.A.2.1): one header, then raw frames that
    // carry no length, so no payload can be cut without decoding.
    if (source.Available() >= 4 && std::memcmp(source.Data(), "ADIF", 4) == 0 && o.payloadBytes == 0) {
        Fail(source.Name() + " is an ADIF AAC stream, whose frames carry no length for the tool to cut them by; "
                             "remux it to ADTS first");
    }
    int adtsRate = 0;
    if (adts) AdtsFormat(source.Data(), source.Available(), adtsRate, s.containerChannels);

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
        headerWhat = std::string(format.rf64 ? "RF64 " : "") + "WAV format tag " + HexType(format.tag) + (tagName.empty() ? "" : " (" + tagName + ")");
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
        s.container = format.rf64 ? "RF64" : "WAV";
        fromWav = true;
        s.notes.push_back(headerWhat + ", " + std::to_string(format.sampleRate) + " Hz, " +
                          std::to_string(format.channels) + " channel(s)" +
                          (s.record.paramCount > 0 ? ", " + ParamList(s.record) : ""));
        // WAV headers don't tell the G.726 bit order.
        if (s.record.codecType == AUDIO_CODEC_G726 && !HasParam(extra, VELA_PARAM_BIG_ENDIAN)) {
            s.notes.push_back("G.726 codes read with the first code in the high bits (BigEndian=1); "
                              "--param BigEndian=0 reads the other order");
        }
    } else if (isAu) {
        // Encodings 1 (8-bit mu-law), 27 (8-bit A-law) and 3 (16-bit
        // big-endian linear PCM) of the Sun/NeXT header.
        std::string what;
        if (au.rate == 0 || au.rate > 384000) {
            what = "a sample rate no coder takes";
        } else if (au.channels == 0 || au.channels > 8) {
            what = "a channel count no coder takes";
        } else if (au.encoding == 1 || au.encoding == 27) {
            s.record.codecType = AUDIO_CODEC_G711;
            SetRecordParams(s.record, {{VELA_PARAM_TYPE, au.encoding == 1 ? 1 : 0}});
            s.cut.fixedBytes = static_cast<int>(std::max(1u, au.rate / 50) * au.channels);
        } else if (au.encoding == 3) {
            s.record.codecType = AUDIO_CODEC_PCM;
            SetRecordParams(s.record, {{VELA_PARAM_SWAP_BYTE, 1}});
            s.cut.fixedBytes = static_cast<int>(std::max(1u, au.rate / 50) * au.channels * 2);
        } else {
            what = "encoding " + std::to_string(au.encoding) + ", which the tool doesn't read (it reads mu-law, A-law "
                   "and 16-bit PCM)";
        }
        if (!what.empty()) Fail(source.Name() + ": a Sun/NeXT .au file with " + what);
        s.record.sampleRate = static_cast<int32_t>(au.rate);
        s.record.channels = static_cast<int32_t>(au.channels);
        s.record.bitsPerSample = 16;
        fromWav = true;  // the header gives the cutting
        s.container = "AU";
        s.notes.push_back(std::string("Sun/NeXT .au, ") +
                          (au.encoding == 1 ? "mu-law" : au.encoding == 27 ? "A-law" : "16-bit big-endian PCM") + ", " +
                          std::to_string(au.rate) + " Hz, " + std::to_string(au.channels) + " channel(s)");
    } else if (storage != nullptr) {
        s.record.codecType = storage->codec;
        s.record.sampleRate = storage->sampleRate;
        s.record.channels = storage->channels;
        s.record.bitsPerSample = 16;
        s.notes.push_back(CodecLabel(storage->codec) + " storage file");
        s.container = "AMR";
    } else if (adts) {
        s.record.codecType = AUDIO_CODEC_AAC;
        s.record.sampleRate = adtsRate != 0 ? adtsRate : 16000;
        s.record.channels = s.containerChannels > 0 ? s.containerChannels : 2;
        s.record.bitsPerSample = 16;
        s.notes.push_back("ADTS AAC stream");
        s.container = "ADTS";
    } else {
        UsageError(source.Name() + " is not a WAV, RF64, .au, .amr or ADTS file: for raw payloads, give "
                                   "--packet-type TYPE or --codec NAME");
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
    // The same codec as the WAV header but another law, rate, layout or
    // G.726 rate: decoded as the command line says, and said.
    if (!fromWav && wav && headerProblem == nullptr && tagProfile != nullptr && fromHeader.codecType == codec) {
        std::vector<std::string> differ;
        auto both = [&](const std::string& header, const std::string& line) {
            differ.push_back(header + " in the header, " + line + " on the command line");
        };
        if (fromHeader.sampleRate != s.record.sampleRate) {
            both(std::to_string(fromHeader.sampleRate) + " Hz", std::to_string(s.record.sampleRate) + " Hz");
        }
        if (fromHeader.channels != s.record.channels) {
            both(std::to_string(fromHeader.channels) + " channel(s)", std::to_string(s.record.channels) + " channel(s)");
        }
        if (codec == AUDIO_CODEC_PCM && fromHeader.bitsPerSample != s.record.bitsPerSample) {
            both(std::to_string(fromHeader.bitsPerSample) + " bits", std::to_string(s.record.bitsPerSample) + " bits");
        }
        const std::vector<NamedValue> lineParams = RecordParams(s.record);
        for (const auto& h : RecordParams(fromHeader)) {
            for (const auto& l : lineParams) {
                if (strcasecmp(h.name.c_str(), l.name.c_str()) != 0 || h.value == l.value) continue;
                if (codec == AUDIO_CODEC_G711 && strcasecmp(h.name.c_str(), VELA_PARAM_TYPE) == 0) {
                    both(h.value == 0 ? "A-law" : "mu-law", l.value == 0 ? "A-law" : "mu-law");
                } else if (codec == AUDIO_CODEC_G726 && strcasecmp(h.name.c_str(), VELA_PARAM_BITRATE) == 0) {
                    both("G.726 at " + std::to_string(h.value) + " kbit/s", std::to_string(l.value) + " kbit/s");
                }
            }
        }
        if (!differ.empty()) {
            std::string text;
            for (const auto& d : differ) text += (text.empty() ? "" : "; ") + d;
            s.warnings.push_back("warning: the file's header and the command line disagree: " + text +
                                 "; decoded as the command line says");
        }
    }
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

std::size_t PayloadReader::TagAt() {
    const std::size_t have = Available(32);
    const uint8_t* d = source_.Data();
    if (const std::size_t ape = ApeTagBytes(d, have)) return ape;
    if (const std::size_t id3 = Id3v2Bytes(d, have)) return id3;
    // ID3v1: "TAG" and 125 bytes more, the last of the input.
    if (have >= 3 && std::memcmp(d, "TAG", 3) == 0 && Available(129) == 128) return 128;
    return 0;
}

bool PayloadReader::FrameStartsHere() {
    const std::size_t have = Available(kLookahead);
    const std::size_t length = setup_.cut.parser(source_.Data(), have, setup_.record);
    if (length == 0) return false;
    if (setup_.container != "ADTS" || length > static_cast<std::size_t>(kMaxPayloadBytes)) return true;
    const std::size_t more = Available(length + 7);
    if (more <= length) return true;  // the last frame of the input
    return more >= length + 7 && AdtsHeader(source_.Data() + length, more - length) != 0;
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
            // A tag among the frames (an APE or ID3 tag, ID3v1 at the end).
            if (const std::size_t tag = TagAt()) {
                piece.kind = Kind::kTag;
                piece.size = tag;
                for (std::size_t left = tag; left > 0;) {
                    const std::size_t step = std::min(left, Available(std::min<std::size_t>(left, 65536)));
                    if (step == 0) break;
                    Consume(step);
                    left -= step;
                }
                return piece;
            }
            // Lost frame sync: skip to where the next frame starts (for
            // ADTS, a header that the next frame's header confirms).
            piece.kind = Kind::kUnframed;
            do {
                Consume(1);
                ++piece.size;
                have = Available(kLookahead);
            } while (have > 0 && TagAt() == 0 && !FrameStartsHere());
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
