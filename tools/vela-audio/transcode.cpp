// decode and encode: a host's receive and talk-back flows over files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "audio_files.h"
#include "codec_profiles.h"
#include "commands.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

// The description --packet-type or --codec gives, with --param applied.
void DescribeStream(const DecodeOptions& o, AudioCodecInfo& record, std::vector<NamedValue>& extra) {
    if (!o.packetType.empty()) {
        int32_t type = 0;
        if (!ParseInt(o.packetType, type)) UsageError("not a packet type: '" + o.packetType + "'");
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &record);
        if (record.sampleRate == 0) Fail("packet type " + HexType(type) + " is not one the library knows");
    } else if (!o.codec.empty()) {
        record.codecType = CodecFromArgument(o.codec);
        record.sampleRate = 8000;
        record.channels = 1;
        record.bitsPerSample = 16;
    } else {
        UsageError("decode needs --packet-type TYPE or --codec NAME");
    }
    if (o.sampleRate != 0) record.sampleRate = o.sampleRate;
    if (o.channels != 0) record.channels = o.channels;
    if (o.bitsPerSample != 0) record.bitsPerSample = o.bitsPerSample;
    extra = ParseParams(o.params);
    // The description's parameters, each replaced by a --param of the same
    // name; further --param names follow in their order.
    std::vector<NamedValue> merged;
    for (int i = 0; i < record.paramCount; ++i) {
        merged.push_back({std::string(record.params[i].name, strnlen(record.params[i].name, sizeof record.params[i].name)),
                          record.params[i].value});
    }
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

}  // namespace

int Decode(const DecodeOptions& o) {
    AudioCodecInfo stream;
    std::vector<NamedValue> fromCommandLine;
    DescribeStream(o, stream, fromCommandLine);
    const auto codec = static_cast<AudioCodecEnum>(stream.codecType);
    const std::string name = CodecLabel(codec);
    if (o.payloadBytes < 0) UsageError("--payload-bytes must be positive");

    const std::vector<uint8_t> data = ReadFileBytes(o.input);
    std::size_t start = 0;
    if (const StorageFormat* storage = FindStorageFormat(codec, data.data(), data.size())) {
        start = storage->magicBytes;
        const char* implied = storage->implied.name;
        bool given = false;
        for (const auto& c : fromCommandLine) given = given || strcasecmp(c.name.c_str(), implied) == 0;
        if (!given) {
            std::vector<NamedValue> params;
            for (int i = 0; i < stream.paramCount; ++i) {
                if (strcasecmp(stream.params[i].name, implied) != 0) {
                    params.push_back({stream.params[i].name, stream.params[i].value});
                }
            }
            params.push_back({implied, storage->implied.value});
            SetRecordParams(stream, params);
        }
    }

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
            bool typed = false;
            for (const auto& c : fromCommandLine) typed = typed || c.name == p.name;
            if (typed) UsageError("the " + name + " decoder does not take --param " + what);
            Fail("the " + name + " decoder refused " + what);
        }
    }

    const CodecProfile* profile = FindProfile(codec);
    PayloadCut cut;
    if (o.payloadBytes > 0) {
        cut.fixedBytes = o.payloadBytes;
    } else if (profile != nullptr) {
        cut = profile->cut(stream);
        if (cut.problem != nullptr) UsageError(std::string(cut.problem) + " (or give --payload-bytes N)");
    } else {
        UsageError("the tool doesn't know how " + name + " payloads are cut: give --payload-bytes N");
    }

    WavWriter wav;
    const int wavBits = stream.bitsPerSample == 8 ? 8 : 16;
    const int priming = profile != nullptr ? profile->primingPayloads : 0;
    const bool formatFromDecoder = profile != nullptr && profile->formatFromDecoder;
    std::vector<uint8_t> pcm;
    std::size_t offset = start, payloads = 0, failed = 0, firstFailure = 0, lastGood = 0;
    uint64_t pcmBytes = 0;
    while (offset < data.size()) {
        const std::size_t left = data.size() - offset;
        std::size_t length = 0;
        if (cut.parser != nullptr) {
            length = cut.parser(data.data() + offset, left, stream);
            if (length == 0) {
                Fail(o.input + ": no " + name + " frame starts at payload offset " + std::to_string(offset) +
                     " (give --payload-bytes N for unframed data)");
            }
        } else {
            length = std::min<std::size_t>(static_cast<std::size_t>(cut.fixedBytes), left);
        }
        // Room for the largest output any decoder makes from this payload.
        pcm.assign(length * 64 + 65536, 0);
        int outBytes = static_cast<int>(pcm.size());
        const int ok = decoder->Decode(data.data() + offset, static_cast<int>(length), pcm.data(), &outBytes);
        if (ok != 1 || outBytes < 0 || static_cast<std::size_t>(outBytes) > pcm.size()) {
            const bool primingSilence = payloads < static_cast<std::size_t>(priming) && outBytes == 0;
            if (!primingSilence) {
                if (failed == 0) firstFailure = offset;
                ++failed;
                // Silence in place of the lost payload keeps the timing.
                outBytes = static_cast<int>(lastGood);
                std::fill(pcm.begin(), pcm.begin() + outBytes, stream.bitsPerSample == 8 ? 0x80 : 0);
            } else {
                outBytes = 0;
            }
        } else {
            lastGood = static_cast<std::size_t>(outBytes);
        }
        if (outBytes > 0 && !wav.IsOpen()) {
            const int rate = formatFromDecoder ? decoder->sampleRate : stream.sampleRate;
            const int channels = formatFromDecoder ? decoder->channels : stream.channels;
            wav.Open(o.output, rate, channels, wavBits);
        }
        wav.Write(pcm.data(), static_cast<std::size_t>(outBytes));
        pcmBytes += static_cast<uint64_t>(outBytes);
        offset += length;
        ++payloads;
    }
    if (!wav.IsOpen()) wav.Open(o.output, stream.sampleRate, stream.channels, wavBits);
    wav.Close();
    std::fprintf(stderr, "%s: %zu payloads, %zu bytes in, %llu bytes of PCM out\n", o.output.c_str(), payloads,
                 data.size(), static_cast<unsigned long long>(pcmBytes));
    if (failed > 0) {
        Fail(o.input + ": " + std::to_string(failed) + " of " + std::to_string(payloads) +
             " payloads failed to decode (replaced by silence), the first at payload offset " +
             std::to_string(firstFailure));
    }
    return 0;
}

int Encode(const EncodeOptions& o) {
    const AudioCodecEnum codec = CodecFromArgument(o.codec);
    const std::string name = CodecLabel(codec);
    const std::vector<NamedValue> params = ParseParams(o.params);
    std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(codec));
    if (!encoder) Fail("this library has no " + name + " encoder");
    for (const auto& p : params) {
        if (encoder->SetParameter(p.name.c_str(), p.value) != 1) {
            UsageError("the " + name + " encoder does not take --param " + p.name + "=" + std::to_string(p.value));
        }
    }
    if (encoder->Init() != 1) Fail("the " + name + " encoder refused its settings (Init failed)");

    const PcmAudio audio = ReadPcmFile(o.input);
    // The talk-back announcement: the host's format plus the encoder's
    // parameters, mapped to a packet type.
    AudioCodecInfo settings;
    settings.codecType = codec;
    settings.sampleRate = audio.sampleRate;
    settings.channels = audio.channels;
    settings.bitsPerSample = 16;
    encoder->GetParameters(&settings);

    const CodecProfile* profile = FindProfile(codec);
    EncodeChunk chunk{audio.sampleRate / 50 * audio.channels * 2, audio.channels * 2};
    if (profile != nullptr && profile->encodeChunk != nullptr) chunk = profile->encodeChunk(settings);
    if (chunk.bytes <= 0 || chunk.granule <= 0 || chunk.overlap < 0 || chunk.overlap >= chunk.bytes) Fail("no PCM chunk size for the " + name + " encoder");

    const auto* pcm = reinterpret_cast<const uint8_t*>(audio.samples.data());
    const std::size_t pcmBytes = audio.samples.size() * 2;
    std::vector<uint8_t> out, buffer(static_cast<std::size_t>(chunk.bytes) * 2 + 4096), piece;
    std::size_t payloads = 0;
    const auto step = static_cast<std::size_t>(chunk.bytes - chunk.overlap);
    // Each call but the first starts overlap bytes back; stop when nothing new is left.
    for (std::size_t at = 0; at + static_cast<std::size_t>(chunk.overlap) < pcmBytes; at += step) {
        std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(chunk.bytes), pcmBytes - at);
        piece.assign(pcm + at, pcm + at + length);
        // A short last buffer is padded with silence to a whole frame.
        const std::size_t granule = static_cast<std::size_t>(chunk.granule);
        if (length % granule != 0) piece.resize((length / granule + 1) * granule, 0);
        int outBytes = static_cast<int>(buffer.size());
        if (encoder->Encode(piece.data(), static_cast<int>(piece.size()), buffer.data(), &outBytes) != 1 ||
            outBytes < 0 || static_cast<std::size_t>(outBytes) > buffer.size()) {
            Fail(o.input + ": the " + name + " encoder failed at PCM byte offset " + std::to_string(at));
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + outBytes);
        ++payloads;
    }
    WriteFileBytes(o.output, out);

    int32_t type = 0;
    const std::string params_text = ParamList(settings);
    std::printf("%s: %zu payloads, %zu bytes (%s, %d Hz, %d channel(s)%s%s)\n", o.output.c_str(), payloads, out.size(),
                name.c_str(), audio.sampleRate, audio.channels, params_text.empty() ? "" : ", ", params_text.c_str());
    if (AnnouncedPacketType(settings, type)) {
        std::printf("packet type %s (%d)\n", HexType(type).c_str(), type);
    } else {
        std::printf("packet type none: no packet type announces this format\n");
    }
    return 0;
}

}  // namespace vela_tool
