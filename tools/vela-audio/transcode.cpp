// decode and encode: a host's receive and talk-back flows over files and
// pipes.
#include <soxr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio_files.h"
#include "byte_source.h"
#include "codec_profiles.h"
#include "commands.h"
#include "progress.h"
#include "tool_common.h"
#include "wav_format.h"

namespace vela_tool {

namespace {

// Bytes a frame parser (or a magic string) may look at.
constexpr std::size_t kLookahead = 16;

bool StartsWithAdts(const uint8_t* data, std::size_t size) {
    return size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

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

// The sampling rates of the ADTS header's 4-bit index (ISO/IEC 13818-7).
constexpr int kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// What the stream is and how its payloads come: from the command line, or
// from the input's own header.
struct StreamSetup {
    AudioCodecInfo record;
    PayloadCut cut;
    bool cutGiven = false;                 // cut from the WAV header
    uint64_t dataLimit = std::numeric_limits<uint64_t>::max();
    bool checkLength = false;              // a WAV data chunk of known length
    std::vector<std::string> notes;
};

void Describe(const DecodeOptions& o, ByteSource& source, StreamSetup& s) {
    source.Ensure(kLookahead);
    const bool wav = LooksLikeWav(source.Data(), source.Available());
    const StorageFormat* storage = FindStorageFormat(static_cast<AudioCodecEnum>(0), source.Data(), source.Available());
    const bool adts = StartsWithAdts(source.Data(), source.Available());
    const std::vector<NamedValue> extra = ParseParams(o.params);

    WavFormat format;
    if (wav) {
        format = ReadWavHeader(source);
        if (!format.dataToEnd) {
            s.dataLimit = format.dataBytes;
            s.checkLength = true;
        }
    }
    if (storage != nullptr) source.Consume(storage->magicBytes);

    if (!o.packetType.empty()) {
        int32_t type = 0;
        if (!ParseInt(o.packetType, type)) UsageError("not a packet type: '" + o.packetType + "'");
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &s.record);
        if (s.record.sampleRate == 0) Fail("packet type " + HexType(type) + " is not one the library knows");
    } else if (!o.codec.empty()) {
        s.record.codecType = CodecFromArgument(o.codec);
        s.record.sampleRate = 8000;
        s.record.channels = 1;
        s.record.bitsPerSample = 16;
    } else if (wav) {
        const WavTagProfile* profile = FindWavTag(format.tag);
        const std::string tagName = WavTagName(format.tag);
        const std::string what = "WAV format tag " + HexType(format.tag) + (tagName.empty() ? "" : " (" + tagName + ")");
        if (profile == nullptr) Fail(source.Name() + ": " + what + " is not a format the library decodes");
        const char* problem = profile->describe(format, s.record, s.cut);
        if (problem != nullptr) Fail(source.Name() + ": " + what + ": " + problem);
        s.cutGiven = true;
        s.notes.push_back(what + ", " + std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
                          " channel(s)" + (s.record.paramCount > 0 ? ", " + ParamList(s.record) : ""));
        // WAV headers don't tell the G.726 bit order.
        if (s.record.codecType == AUDIO_CODEC_G726 && !HasParam(extra, "BigEndian")) {
            s.notes.push_back("G.726 codes read big-endian; --param BigEndian=0 reads the other order");
        }
    } else if (storage != nullptr) {
        s.record.codecType = storage->codec;
        s.record.sampleRate = storage->sampleRate;
        s.record.channels = storage->channels;
        s.record.bitsPerSample = 16;
        s.notes.push_back(CodecLabel(storage->codec) + " storage file");
    } else if (adts) {
        s.record.codecType = AUDIO_CODEC_AAC;
        const int rate = kAdtsRates[(source.Data()[2] >> 2) & 0x0F];
        s.record.sampleRate = rate != 0 ? rate : 16000;
        const int channels = ((source.Data()[2] & 0x01) << 2) | (source.Data()[3] >> 6);
        s.record.channels = channels > 0 ? channels : 2;
        s.record.bitsPerSample = 16;
        s.notes.push_back("ADTS AAC stream");
    } else {
        UsageError(source.Name() + " is not a WAV, .amr or ADTS file: give --packet-type TYPE or --codec NAME");
    }

    // A storage file implies a parameter of its payloads unless the
    // command line sets it.
    if (storage != nullptr && s.record.codecType == storage->codec && !HasParam(extra, storage->implied.name)) {
        MergeParams(s.record, {{storage->implied.name, storage->implied.value}});
    }
    if (o.sampleRate != 0) s.record.sampleRate = o.sampleRate;
    if (o.channels != 0) s.record.channels = o.channels;
    if (o.bitsPerSample != 0) s.record.bitsPerSample = o.bitsPerSample;
    MergeParams(s.record, extra);
}

std::string OffsetList(const std::vector<uint64_t>& offsets, std::size_t total) {
    std::string out;
    for (uint64_t at : offsets) out += (out.empty() ? "" : ", ") + std::to_string(at);
    if (total > offsets.size()) out += ", ...";
    return out;
}

}  // namespace

int Decode(const DecodeOptions& o) {
    // Decode output is sized from the payload, so a payload stays well below
    // what an int byte count can hold.
    constexpr int kMaxPayloadBytes = 1 << 20;
    if (o.payloadBytes < 0 || o.payloadBytes > kMaxPayloadBytes) UsageError("--payload-bytes must be 1 to 1048576");
    ByteSource source(o.input);
    StreamSetup s;
    Describe(o, source, s);
    AudioCodecInfo& stream = s.record;
    const auto codec = static_cast<AudioCodecEnum>(stream.codecType);
    const std::string name = CodecLabel(codec);
    const std::vector<NamedValue> typed = ParseParams(o.params);

    std::unique_ptr<CAudioDecoderBase, DecoderDeleter> decoder(CreateAudioDecoder(codec));
    if (!decoder) Fail("this library has no " + name + " decoder");
    if (decoder->Init(stream.channels, stream.bitsPerSample, stream.sampleRate) != 1) {
        Fail("the " + name + " decoder refused " + std::to_string(stream.sampleRate) + " Hz, " +
             std::to_string(stream.channels) + " channel(s), " + std::to_string(stream.bitsPerSample) + " bits");
    }
    for (int i = 0; i < stream.paramCount; ++i) {
        const CodecParameter& p = stream.params[i];
        if (decoder->SetParameter(p.name, p.value) != 1) {
            const std::string what = std::string(p.name) + "=" + std::to_string(p.value);
            if (HasParam(typed, p.name)) UsageError("the " + name + " decoder does not take --param " + what);
            Fail("the " + name + " decoder refused " + what);
        }
    }

    const CodecProfile* profile = FindProfile(codec);
    PayloadCut cut = s.cut;
    if (o.payloadBytes > 0) {
        cut = PayloadCut{};
        cut.fixedBytes = o.payloadBytes;
    } else if (!s.cutGiven) {
        if (profile == nullptr) UsageError("the tool doesn't know how " + name + " payloads are cut: give --payload-bytes N");
        cut = profile->cut(stream);
        if (cut.problem != nullptr) UsageError(std::string(cut.problem) + " (or give --payload-bytes N)");
    }
    if (cut.parser == nullptr && cut.fixedBytes <= 0) UsageError("no payload length for " + name + ": give --payload-bytes N");
    if (!o.quiet) {
        for (const auto& note : s.notes) std::fprintf(stderr, "%s: %s\n", source.Name().c_str(), note.c_str());
    }

    WavWriter out;
    const int outBits = stream.bitsPerSample == 8 ? 8 : 16;
    const int priming = profile != nullptr ? profile->primingPayloads : 0;
    const bool formatFromDecoder = profile != nullptr && profile->formatFromDecoder;
    int outRate = stream.sampleRate, outChannels = stream.channels;
    auto openOutput = [&] {
        if (out.IsOpen()) return;
        if (formatFromDecoder) {
            outRate = decoder->sampleRate;
            outChannels = decoder->channels;
        }
        if (profile != nullptr && profile->fixedChannels != 0) outChannels = profile->fixedChannels;
        out.Open(o.output, outRate, outChannels, outBits, o.raw);
    };

    Progress progress(!o.quiet, "decoding " + source.Name(), source.KnownSize());
    std::vector<uint8_t> pcm;
    std::vector<uint64_t> failedAt;
    std::size_t payloads = 0, failed = 0, lastGood = 0;
    uint64_t pcmBytes = 0, dataLeft = s.dataLimit;
    const uint64_t dataStart = source.Offset();
    auto available = [&](std::size_t want) -> std::size_t {
        const std::size_t capped = static_cast<std::size_t>(std::min<uint64_t>(want, dataLeft));
        return static_cast<std::size_t>(std::min<uint64_t>(source.Ensure(capped), dataLeft));
    };
    auto fail = [&](uint64_t offset) {
        if (failedAt.size() < 5) failedAt.push_back(offset);
        ++failed;
        // Silence in place of the lost payload keeps the timing.
        if (lastGood > 0) {
            openOutput();
            pcm.assign(lastGood, outBits == 8 ? 0x80 : 0);
            out.Write(pcm.data(), pcm.size());
            pcmBytes += pcm.size();
        }
    };
    for (;;) {
        std::size_t have = available(cut.parser != nullptr ? kLookahead : static_cast<std::size_t>(cut.fixedBytes));
        if (have == 0) break;
        const uint64_t offset = source.Offset();
        std::size_t length;
        if (cut.parser != nullptr) {
            length = cut.parser(source.Data(), have, stream);
            if (length == 0) {
                // Lost frame sync: skip to where the next frame starts.
                fail(offset);
                do {
                    source.Consume(1);
                    --dataLeft;
                    have = available(kLookahead);
                } while (have > 0 && cut.parser(source.Data(), have, stream) == 0);
                continue;
            }
            have = available(length);
            length = std::min(length, have);
        } else {
            length = std::min<std::size_t>(static_cast<std::size_t>(cut.fixedBytes), have);
        }
        // Room for the largest output any decoder makes from this payload.
        length = std::min<std::size_t>(length, static_cast<std::size_t>(kMaxPayloadBytes));
        const std::size_t room = length * 64 + 65536;
        if (pcm.size() < room) pcm.resize(room);
        int outBytes = static_cast<int>(room);
        const int ok = decoder->Decode(source.Data(), static_cast<int>(length), pcm.data(), &outBytes);
        if (ok == 1 && outBytes >= 0 && static_cast<std::size_t>(outBytes) <= room) {
            if (outBytes > 0) {
                openOutput();
                out.Write(pcm.data(), static_cast<std::size_t>(outBytes));
                pcmBytes += static_cast<uint64_t>(outBytes);
                lastGood = static_cast<std::size_t>(outBytes);
            }
        } else if (!(payloads < static_cast<std::size_t>(priming) && outBytes == 0)) {
            fail(offset);
        }
        source.Consume(length);
        dataLeft -= length;
        ++payloads;
        const double bytesPerSecond = static_cast<double>(outRate) * outChannels * (outBits / 8);
        progress.Update(source.Offset(), bytesPerSecond > 0 ? static_cast<double>(pcmBytes) / bytesPerSecond : 0.0);
    }
    openOutput();
    out.Close();
    progress.Clear();

    const uint64_t dataRead = source.Offset() - dataStart;
    const bool truncated = s.checkLength && dataRead < s.dataLimit;
    if (!o.quiet) {
        const double bytesPerSecond = static_cast<double>(outRate) * outChannels * (outBits / 8);
        std::string line = source.Name() + ": " + std::to_string(payloads) + " payloads, " + std::to_string(dataRead) +
                           " bytes in, ";
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.2f s of audio out",
                      bytesPerSecond > 0 ? static_cast<double>(pcmBytes) / bytesPerSecond : 0.0);
        line += seconds;
        if (failed > 0) line += ", " + std::to_string(failed) + " failed (at offsets " + OffsetList(failedAt, failed) + ")";
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::string problem;
    if (failed > 0) {
        problem = std::to_string(failed) + " of " + std::to_string(payloads) +
                  " payloads failed to decode (replaced by silence), the first at payload offset " +
                  std::to_string(failedAt.front());
    }
    if (truncated) {
        problem += std::string(problem.empty() ? "" : "; ") + "truncated: the data chunk declares " +
                   std::to_string(s.dataLimit) + " bytes, the file ends after " + std::to_string(dataRead) +
                   " (at offset " + std::to_string(source.Offset()) + ")";
    }
    if (!problem.empty()) Fail(source.Name() + ": " + problem);
    return 0;
}

namespace {

TalkAudioCodec TalkFromArgument(const std::string& text) {
    TalkAudioCodec talk = GetAudioCodecType(text.c_str());
    int32_t number = 0;
    if (talk == 0 && ParseInt(text, number) && std::strlen(GetAudioCodecName(static_cast<TalkAudioCodec>(number))) > 0) {
        talk = static_cast<TalkAudioCodec>(number);
    }
    // The names are long; the part after TALK_AUDIO_ in any case will do.
    for (int v = 1; talk == 0 && v <= 12; ++v) {
        const char* full = GetAudioCodecName(static_cast<TalkAudioCodec>(v));
        if (std::strlen(full) > 11 && strcasecmp(full + 11, text.c_str()) == 0) talk = static_cast<TalkAudioCodec>(v);
    }
    if (talk == 0) UsageError("unknown talk codec '" + text + "' (see `vela-audio talk-codecs`)");
    return talk;
}

// Mixes or spreads channels, then resamples with libsoxr.
std::vector<int16_t> ConvertPcm(const PcmAudio& in, int rate, int channels) {
    std::vector<int16_t> mixed;
    const auto frames = in.samples.size() / static_cast<std::size_t>(in.channels);
    if (channels == in.channels) {
        mixed = in.samples;
    } else if (channels == 1) {
        mixed.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            int64_t sum = 0;
            for (int c = 0; c < in.channels; ++c) sum += in.samples[i * static_cast<std::size_t>(in.channels) + static_cast<std::size_t>(c)];
            mixed[i] = static_cast<int16_t>(sum / in.channels);
        }
    } else if (in.channels == 1) {
        mixed.resize(frames * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) mixed[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = in.samples[i];
        }
    } else {
        Fail("can't turn " + std::to_string(in.channels) + " channels into " + std::to_string(channels));
    }
    if (rate == in.sampleRate) return mixed;

    const std::size_t inFrames = mixed.size() / static_cast<std::size_t>(channels);
    const std::size_t outFrames = static_cast<std::size_t>(static_cast<double>(inFrames) * rate / in.sampleRate + 0.5);
    std::vector<int16_t> out(outFrames * static_cast<std::size_t>(channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(in.sampleRate, rate, static_cast<unsigned>(channels), mixed.data(), inFrames,
                                            nullptr, out.data(), outFrames, &done, &io, &quality, nullptr);
    if (error != nullptr) Fail(std::string("resampling failed: ") + error);
    out.resize(done * static_cast<std::size_t>(channels));
    return out;
}

}  // namespace

int Encode(const EncodeOptions& o) {
    AudioCodecEnum codec;
    std::vector<NamedValue> params;
    int wantRate = o.sampleRate, wantChannels = o.channels;
    std::string talkName;
    if (!o.talk.empty()) {
        const TalkAudioCodec talk = TalkFromArgument(o.talk);
        talkName = GetAudioCodecName(talk);
        const TalkProfileTable table = TalkProfiles();
        const TalkProfile* profile = nullptr;
        for (std::size_t i = 0; i < table.count; ++i) {
            if (table.rows[i].talk == talk) profile = &table.rows[i];
        }
        if (profile == nullptr) Fail("the tool has no coder settings for " + talkName);
        codec = profile->codec;
        for (const auto& p : profile->params) {
            if (p.name != nullptr) params.push_back({p.name, p.value});
        }
        if (wantRate == 0) wantRate = profile->sampleRate;
        if (wantChannels == 0) wantChannels = profile->channels;
    } else if (!o.codec.empty()) {
        codec = CodecFromArgument(o.codec);
    } else {
        UsageError("encode needs --codec NAME or --talk NAME");
    }
    for (const auto& p : ParseParams(o.params)) {
        bool replaced = false;
        for (auto& q : params) {
            if (q.name == p.name) {
                q.value = p.value;
                replaced = true;
            }
        }
        if (!replaced) params.push_back(p);
    }
    const std::string name = CodecLabel(codec);
    std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(codec));
    if (!encoder) Fail("this library has no " + name + " encoder");
    for (const auto& p : params) {
        if (encoder->SetParameter(p.name.c_str(), p.value) != 1) {
            UsageError("the " + name + " encoder does not take --param " + p.name + "=" + std::to_string(p.value));
        }
    }
    if (encoder->Init() != 1) Fail("the " + name + " encoder refused its settings (Init failed)");

    // The format the encoder's settings need, unless the command line or the
    // talk codec said; what is still open follows the input.
    const CodecProfile* profile = FindProfile(codec);
    if (profile != nullptr && profile->encodeFormat != nullptr) {
        AudioCodecInfo current;
        current.codecType = codec;
        encoder->GetParameters(&current);
        const PcmFormat needs = profile->encodeFormat(current);
        if (wantRate == 0) wantRate = needs.sampleRate;
        if (wantChannels == 0) wantChannels = needs.channels;
    }
    const PcmAudio input = ReadPcmFile(o.input);
    const std::string inputName = o.input == "-" ? "standard input" : o.input;
    if (wantRate == 0) wantRate = input.sampleRate;
    if (wantChannels == 0) wantChannels = input.channels;
    if (wantRate <= 0 || wantRate > 384000 || wantChannels <= 0 || wantChannels > 8) UsageError("--rate or --channels out of range");
    std::vector<int16_t> samples;
    if (wantRate != input.sampleRate || wantChannels != input.channels) {
        samples = ConvertPcm(input, wantRate, wantChannels);
        if (!o.quiet) {
            std::fprintf(stderr, "%s: converted %d Hz, %d channel(s) to %d Hz, %d channel(s) for the %s encoder\n",
                         inputName.c_str(), input.sampleRate, input.channels, wantRate, wantChannels, name.c_str());
        }
    } else {
        samples = input.samples;
    }

    // The talk-back announcement: the host's format plus the encoder's
    // parameters, mapped to a packet type.
    const AudioCodecInfo settings = TalkBackRecord(*encoder, codec, wantRate, wantChannels);

    EncodeChunk chunk{wantRate / 50 * wantChannels * 2, wantChannels * 2};
    if (profile != nullptr && profile->encodeChunk != nullptr) chunk = profile->encodeChunk(settings);
    if (chunk.bytes <= 0 || chunk.granule <= 0 || chunk.overlap < 0 || chunk.overlap >= chunk.bytes) {
        Fail("no PCM chunk size for the " + name + " encoder");
    }

    WavWriter out;
    out.Open(o.output, 1, 1, 8, true);  // payload bytes, written as they are
    const auto* pcm = reinterpret_cast<const uint8_t*>(samples.data());
    const std::size_t pcmBytes = samples.size() * 2;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(chunk.bytes) * 2 + 4096), piece;
    std::size_t payloads = 0;
    uint64_t encodedBytes = 0;
    Progress progress(!o.quiet, "encoding " + inputName, pcmBytes);
    const auto step = static_cast<std::size_t>(chunk.bytes - chunk.overlap);
    // Each call but the first starts overlap bytes back; stop when nothing new is left.
    for (std::size_t at = 0; at + static_cast<std::size_t>(chunk.overlap) < pcmBytes; at += step) {
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(chunk.bytes), pcmBytes - at);
        piece.assign(pcm + at, pcm + at + length);
        // A short last buffer is padded with silence to a whole frame.
        const auto granule = static_cast<std::size_t>(chunk.granule);
        if (length % granule != 0) piece.resize((length / granule + 1) * granule, 0);
        int outBytes = static_cast<int>(buffer.size());
        if (encoder->Encode(piece.data(), static_cast<int>(piece.size()), buffer.data(), &outBytes) != 1 ||
            outBytes < 0 || static_cast<std::size_t>(outBytes) > buffer.size()) {
            Fail(inputName + ": the " + name + " encoder failed at PCM byte offset " + std::to_string(at));
        }
        out.Write(buffer.data(), static_cast<std::size_t>(outBytes));
        encodedBytes += static_cast<uint64_t>(outBytes);
        ++payloads;
        progress.Update(at, static_cast<double>(at) / 2.0 / wantChannels / wantRate);
    }
    out.Close();
    progress.Clear();

    // The packet type is the command's answer; it moves to standard error
    // when standard output carries the payloads.
    std::FILE* report = o.output == "-" ? stderr : stdout;
    const std::string outputName = o.output == "-" ? "standard output" : o.output;
    const std::string paramsText = ParamList(settings);
    if (!o.quiet) {
        std::fprintf(stderr, "%s: %zu payloads, %llu bytes (%s%s%s, %d Hz, %d channel(s)%s%s)\n", outputName.c_str(),
                     payloads, static_cast<unsigned long long>(encodedBytes), name.c_str(),
                     talkName.empty() ? "" : " for ", talkName.c_str(), wantRate, wantChannels,
                     paramsText.empty() ? "" : ", ", paramsText.c_str());
    }
    int32_t type = 0;
    if (AnnouncedPacketType(settings, type)) {
        std::fprintf(report, "packet type %s (%d)\n", HexType(type).c_str(), type);
    } else {
        std::fprintf(report, "packet type none: no packet type announces this format\n");
    }
    return 0;
}

}  // namespace vela_tool
