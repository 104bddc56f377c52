// SPDX-License-Identifier: Apache-2.0
// decode and encode: a host's receive and talk-back flows over files and
// pipes.
#include <soxr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "VelaTalkCodecs.h"
#include "audio_files.h"
#include "byte_order.h"
#include "codec_profiles.h"
#include "commands.h"
#include "progress.h"
#include "file_reader.h"
#include "stream_reader.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

// Decode pulls payloads from the input one at a time, decodes each and writes PCM, putting silence
// where a payload fails and collecting problems that fail the run at the end. Encode goes the
// other way: it settles codec, parameters and format, converts the input's PCM, cuts it into
// chunks for the encoder and prints the packet type. Both use PcmConverter, Encode for all its
// input and Decode only after an ADTS stream changes format. A converter must be flushed once
// after its last input, or the resampler's tail is lost.
std::string OffsetList(const std::vector<uint64_t>& offsets, std::size_t total) {
    std::string out;
    for (uint64_t at : offsets) out += (out.empty() ? "" : ", ") + std::to_string(at);
    if (total > offsets.size()) out += ", ...";
    return out;
}

// Tells a parameter the user typed from one the stream brought, which decides between a usage
// error and a failure. The comparison is exact, case included.
bool GivenOnCommandLine(const std::vector<NamedValue>& params, const char* name) {
    for (const auto& p : params) {
        if (p.name == name) return true;
    }
    return false;
}

// Mixes or spreads channels, then resamples with libsoxr, block by block:
// the same output as converting the whole input at once.
class PcmConverter {
public:
    PcmConverter(int inRate, int inChannels, int rate, int channels)
        : inRate_(inRate), inChannels_(inChannels), rate_(rate), channels_(channels) {
        // Only three channel changes are possible: none, any count down to one, and one up to any
        // count. Stereo to six channels, for example, fails here.
        if (channels != inChannels && channels != 1 && inChannels != 1) {
            Fail("can't turn " + std::to_string(inChannels) + " channels into " + std::to_string(channels));
        }
        // With equal rates soxr_ stays null, and Convert then only mixes channels and has nothing
        // to flush.
        if (rate == inRate) return;
        // No dither: the same input gives the same bytes on every run, and
        // digital silence stays silent.
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        // The resampler gets the output's channel count because Convert mixes before it resamples.
        soxr_ = soxr_create(inRate, rate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
        if (soxr_ == nullptr) Fail(std::string("resampling failed: ") + (error != nullptr ? error : "no resampler"));
    }
    // The converter owns the soxr handle, so a copy would delete it twice.
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;
    ~PcmConverter() {
        if (soxr_ != nullptr) soxr_delete(soxr_);
    }

    // Converts frames of in and appends the result to out; in == nullptr
    // flushes the resampler at the end of the input.
    void Convert(const int16_t* in, std::size_t frames, std::vector<int16_t>& out) {
        // Frames are counted per channel set: a stereo block of 100 frames holds 200 samples.
        // mixed_ is a member so that its memory is reused from block to block.
        const auto ic = static_cast<std::size_t>(inChannels_), oc = static_cast<std::size_t>(channels_);
        mixed_.clear();
        if (in != nullptr) {
            inFrames_ += frames;
            if (oc == ic) {
                mixed_.assign(in, in + frames * ic);
            } else if (oc == 1) {
                mixed_.resize(frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    int64_t sum = 0;
                    for (std::size_t c = 0; c < ic; ++c) sum += in[i * ic + c];
                    // The average truncates toward zero: 100 and -103 sum to -3 and give -1. The
                    // 64-bit sum can't overflow, and an average of 16-bit values fits 16 bits
                    // again.
                    mixed_[i] = static_cast<int16_t>(sum / inChannels_);
                }
            } else {
                mixed_.resize(frames * oc);
                for (std::size_t i = 0; i < frames; ++i) {
                    for (std::size_t c = 0; c < oc; ++c) mixed_[i * oc + c] = in[i];
                }
            }
            if (soxr_ == nullptr) {
                out.insert(out.end(), mixed_.begin(), mixed_.end());
                return;
            }
        } else if (soxr_ == nullptr) {
            // Without a resampler nothing is held back, so a flush adds nothing.
            return;
        }
        // The whole input's length at the new rate, which the output never passes.
        const auto limit = static_cast<uint64_t>(static_cast<double>(inFrames_) * rate_ / inRate_ + 0.5);
        const std::size_t inCount = in != nullptr ? frames : 0;
        std::size_t used = 0;
        for (;;) {
            // Space for what the unread input should yield, plus 4096 frames for samples the
            // resampler still holds. 8192 frames from 8000 to 48000 Hz ask for 49152 + 4096 =
            // 53248.
            std::size_t room = static_cast<std::size_t>(static_cast<double>(inCount - used) * rate_ / inRate_) + 4096;
            const std::size_t at = out.size();
            // out grows by the full room first and is cut back to the frames really made after the
            // call.
            out.resize(at + room * oc);
            std::size_t done = 0, took = 0;
            const soxr_error_t error = soxr_process(soxr_, in != nullptr ? mixed_.data() + used * oc : nullptr,
                                                    inCount - used, &took, out.data() + at, room, &done);
            if (error != nullptr) Fail(std::string("resampling failed: ") + error);
            used += took;
            // The flush can yield more than the input's length at the new rate, so the surplus is
            // dropped: with 100 frames out, a limit of 105 and 8 new ones, 5 are kept. The inner
            // min keeps the unsigned subtraction from wrapping when the output is already past the
            // limit.
            if (in == nullptr && outFrames_ + done > limit) done = static_cast<std::size_t>(limit - std::min(limit, outFrames_));
            outFrames_ += done;
            out.resize(at + done * oc);
            // A full buffer may mean more output is waiting, so the loop ends only when the
            // resampler left room unused and took all the input.
            if (done < room && used >= inCount) break;
            if (in == nullptr && outFrames_ >= limit) break;
        }
    }

private:
    int inRate_, inChannels_, rate_, channels_;
    soxr_t soxr_ = nullptr;
    std::vector<int16_t> mixed_;
    uint64_t inFrames_ = 0, outFrames_ = 0;
};

}  // namespace

int Decode(const DecodeOptions& o) {
    RefuseSameFile(o.input, o.output);
    FileReader source(o.input, o);
    const StreamSetup& s = source.Setup();
    const AudioCodecInfo& stream = s.record;
    const auto codec = static_cast<AudioCodecEnum>(stream.codecType);
    const std::string name = CodecLabel(codec);
    // The record already has these merged with the stream's own parameters; the separate list is
    // kept only to tell whose value was refused.
    const std::vector<NamedValue> typed = ParseParams(o.params);

    std::unique_ptr<CAudioDecoderBase, DecoderDeleter> decoder(CreateAudioDecoder(codec));
    if (!decoder) Fail("this library has no " + name + " decoder");
    const CodecProfile* profile = FindProfile(codec);
    const std::string format = std::to_string(stream.sampleRate) + " Hz, " + std::to_string(stream.channels) +
                               " channel(s), " + std::to_string(stream.bitsPerSample) + " bits";
    if (profile != nullptr && profile->maxChannels != 0 && stream.channels > profile->maxChannels) {
        const std::string what = "the " + name + " decoder has no layout for " + std::to_string(stream.channels) +
                                 " channels (at most " + std::to_string(profile->maxChannels) + ")";
        // The same mismatch is a usage error when the channel count was typed and a failure of the
        // input when it came from there.
        if (o.channels != 0) UsageError(what);
        Fail(source.Name() + ": " + what);
    }
    if (decoder->Init(stream.channels, stream.bitsPerSample, stream.sampleRate) != 1) {
        const std::string what = "the " + name + " decoder refused " + format +
                                 (profile != nullptr && profile->decoderFormats != nullptr
                                      ? std::string("; it takes ") + profile->decoderFormats
                                      : std::string());
        if (o.sampleRate != 0 || o.channels != 0 || o.bitsPerSample != 0) UsageError(what);
        Fail(what);
    }
    // Decoder parameters are set after Init, the reverse of the order Encode uses.
    for (int i = 0; i < stream.paramCount; ++i) {
        const CodecParameter& p = stream.params[i];
        const std::string what = std::string(p.name) + "=" + std::to_string(p.value);
        const ParamValues* accepted = FindParamValues(codec, Direction::kDecode, p.name);
        const bool typedHere = GivenOnCommandLine(typed, p.name);
        if (decoder->SetParameter(p.name, p.value) != 1) {
            const std::string because = accepted != nullptr ? " (" + std::string(accepted->name) + " takes " + ValueList(*accepted) + ")" : "";
            if (typedHere) UsageError("the " + name + " decoder does not take --param " + what + because);
            Fail("the " + name + " decoder refused " + what + because);
        }
        // Some decoders store any value and fail every payload later.
        if (accepted != nullptr && std::find(accepted->values, accepted->values + accepted->count, p.value) ==
                                       accepted->values + accepted->count) {
            const std::string message = "the " + name + " decoder does not take " + what + ": " + accepted->name +
                                        " takes " + ValueList(*accepted);
            if (typedHere) UsageError(message);
            Fail(message);
        }
    }
    const PayloadCut& cut = s.cut;
    // Messages wait until the decoder has taken the format and every parameter, so a refused setup
    // prints only its error.
    for (const auto& w : s.warnings) std::fprintf(stderr, "%s: %s\n", source.Name().c_str(), w.c_str());
    if (!o.quiet) {
        for (const auto& note : s.notes) std::fprintf(stderr, "%s: %s\n", source.Name().c_str(), note.c_str());
    }

    WavWriter out;
    // Any depth other than 8 is written as 16-bit samples.
    const int outBits = stream.bitsPerSample == 8 ? 8 : 16;
    const int priming = profile != nullptr ? profile->primingPayloads : 0;
    const bool formatFromDecoder = profile != nullptr && profile->formatFromDecoder;
    int outRate = stream.sampleRate, outChannels = stream.channels;
    // faad2 puts out a mono stream as two equal channels; the WAV gets the
    // stream's own count from its header.
    bool firstChannelOnly = false;
    // Opening waits for the first output because some decoders know their rate and channel count
    // only after decoding. Later calls return at once, so the format settled first holds for the
    // whole file.
    auto openOutput = [&] {
        if (out.IsOpen()) return;
        if (formatFromDecoder) {
            outRate = decoder->sampleRate;
            outChannels = decoder->channels;
            // A --channels given on the command line turns this off, and the decoder's two
            // channels are then written as they come.
            if (s.containerChannels == 1 && outChannels == 2 && o.channels == 0) {
                firstChannelOnly = true;
                outChannels = 1;
            }
        }
        // Comes last, so a profile's fixed channel count wins over both the stream's and the
        // decoder's.
        if (profile != nullptr && profile->fixedChannels != 0) outChannels = profile->fixedChannels;
        out.Open(o.output, outRate, outChannels, outBits, o.raw);
    };

    Progress progress(!o.quiet, "decoding " + source.Name(), source.KnownSize());
    std::vector<uint8_t> pcm;
    std::vector<uint64_t> failedAt;
    std::size_t payloads = 0, failed = 0, lastGood = 0;
    uint64_t cutShortAt = 0;
    std::size_t cutShortBytes = 0;
    uint64_t pcmBytes = 0;
    // Taken before the first payload is read, so the byte count at the end leaves out the header.
    const uint64_t dataStart = source.Offset();
    auto write = [&](const uint8_t* bytes, std::size_t n) {
        openOutput();
        out.Write(bytes, n);
        pcmBytes += n;
    };
    auto fail = [&](uint64_t offset) {
        // The first five offsets are enough for the message; failed goes on counting, and
        // OffsetList adds dots when it is larger.
        if (failedAt.size() < 5) failedAt.push_back(offset);
        ++failed;
        // Silence in place of the lost payload keeps the timing.
        if (lastGood > 0) {
            // Unsigned 8-bit PCM is silent at 0x80, 16-bit PCM at 0. The length is that of the
            // last good output, so before the first good payload nothing is written. This resizes
            // pcm, and the decode loop grows it again before use.
            pcm.assign(lastGood, outBits == 8 ? 0x80 : 0);
            write(pcm.data(), pcm.size());
        }
    };
    // The header sample of each channel, put out ahead of the block's codes.
    const auto headerSampleChannels = static_cast<std::size_t>(source.HeaderSampleChannels());
    // Two bytes for each header sample, kept free at the front of pcm so that the samples can go
    // ahead of the decoded ones without moving them. It is 0 for streams without header samples.
    const std::size_t lead = headerSampleChannels * 2;
    // An ADTS stream whose encoder restarts at another rate or channel
    // count: each part gets a decoder of its own, converted to the first
    // part's format.
    const bool followAdts = codec == AUDIO_CODEC_AAC && cut.parser != nullptr && o.channels == 0 && o.sampleRate == 0;
    int partRate = 0, partChannels = 0;
    std::size_t partStart = 0;
    // Null while the first part lasts; its samples need no conversion because they set the
    // output's format.
    std::unique_ptr<PcmConverter> converter;
    std::vector<int16_t> partIn, partOut;
    auto flushConverter = [&] {
        // Runs at each format change and once after the loop; without a converter it does nothing.
        if (!converter) return;
        partOut.clear();
        converter->Convert(nullptr, 0, partOut);
        write(reinterpret_cast<const uint8_t*>(partOut.data()), partOut.size() * 2);
    };
    FileReader::Payload piece;
    while (source.Next(piece)) {
        // Only whole frames are examined, so skipped bytes, tags and a frame cut off by the end
        // can't be taken for a format change.
        if (followAdts && piece.complete && !piece.skipped && !piece.tag) {
            int rate = 0, channels = 0;
            AdtsFormat(piece.data, piece.size, rate, channels);
            // The first frame that states a rate sets the format to compare with. Later frames
            // whose header leaves the rate or channel count at 0 don't count as a change.
            if (partRate == 0) {
                partRate = rate;
                partChannels = channels;
            } else if (rate != 0 && channels != 0 && (rate != partRate || channels != partChannels)) {
                // The old part's tail has to be written before any sample of the new part, and
                // before its converter is dropped below.
                flushConverter();
                std::fprintf(stderr, "%s: the stream changes at offset %llu from %d Hz, %d channel(s) to %d Hz, %d channel(s): "
                                     "a new decoder, converted to %d Hz, %d channel(s)\n",
                             source.Name().c_str(), static_cast<unsigned long long>(piece.offset), partRate, partChannels,
                             rate, channels, out.IsOpen() ? outRate : rate, out.IsOpen() ? outChannels : channels);
                decoder.reset(CreateAudioDecoder(codec));
                if (!decoder || decoder->Init(channels, 16, rate) != 1) Fail("the " + name + " decoder refused the new format");
                // A new decoder knows none of the stream's parameters, so they are applied again.
                for (int i = 0; i < stream.paramCount; ++i) decoder->SetParameter(stream.params[i].name, stream.params[i].value);
                partRate = rate;
                partChannels = channels;
                // Priming is counted from here, so the new decoder may also give nothing for its
                // first payloads.
                partStart = payloads;
                converter.reset();
                // If nothing has been written yet there is no format to convert to, and this part
                // sets the output's format itself.
                if (out.IsOpen()) converter = std::make_unique<PcmConverter>(rate, channels, outRate, outChannels);
            }
        }
        if (piece.tag) {
            if (!o.quiet) {
                std::fprintf(stderr, "%s: skipped a tag of %zu bytes at offset %llu\n", source.Name().c_str(), piece.size,
                             static_cast<unsigned long long>(piece.offset));
            }
            // A tag is no audio, so it counts neither as a payload nor as a failure and adds no
            // silence.
            continue;
        }
        if (piece.skipped) {
            // Bytes where no frame starts are treated as one lost payload, however many there are.
            fail(piece.offset);
            ++payloads;
            continue;
        }
        std::size_t size = piece.size;
        if (!piece.complete) {
            cutShortAt = piece.offset;
            cutShortBytes = piece.size;
            // A frame cut short can't be decoded; a block is decoded as far
            // as it is whole: for IMA ADPCM, whole groups of 4 bytes per
            // channel after the headers, as FFmpeg reads a short last block.
            if (cut.parser != nullptr) continue;
            if (cut.headerSamples) {
                const std::size_t unit = 4 * headerSampleChannels;
                // The headers take one unit and each whole group another. In stereo a unit is 8
                // bytes, so a last block of 21 is cut to 8 + 13 / 8 * 8 = 16, and one under 8 to
                // nothing.
                size = size < unit ? 0 : unit + (size - unit) / unit * unit;
            }
            if (size == 0) continue;
        }
        // Room for the largest output any decoder makes from this payload.
        const std::size_t room = lead + size * 64 + 65536;
        // The buffer grows but isn't cut back here, so the decoder is told room - lead rather than
        // the vector's size. A payload of 160 bytes without header samples gets 160 * 64 + 65536 =
        // 75776 bytes.
        if (pcm.size() < room) pcm.resize(room);
        // Goes in as the space available and comes back as the bytes written, so it has to be set
        // again for each payload.
        int outBytes = static_cast<int>(room - lead);
        const int ok = decoder->Decode(piece.data, static_cast<int>(size), pcm.data() + lead, &outBytes);
        // The reported count is checked against the space given before it is used as a length.
        if (ok == 1 && outBytes >= 0 && static_cast<std::size_t>(outBytes) <= room - lead) {
            std::size_t bytes = static_cast<std::size_t>(outBytes);
            std::size_t begin = lead;
            if (lead > 0 && size >= headerSampleChannels * 4) {
                for (std::size_t c = 0; c < headerSampleChannels; ++c) {
                    // Each channel's header takes 4 bytes and starts with its sample,
                    // little-endian. In stereo the samples are read at bytes 0 and 4 and stored in
                    // host order at 0 and 2, right before the decoder's output at 4.
                    const int16_t first = vela::ReadLe16(piece.data + 4 * c);
                    std::memcpy(pcm.data() + 2 * c, &first, 2);
                }
                begin = 0;
                bytes += lead;
            }
            openOutput();  // settles the output's channel count
            if (converter) {
                // A later part: faad2's two channels for mono back to one,
                // then the first part's rate and channels.
                const std::size_t decoded = static_cast<std::size_t>(std::max(1, static_cast<int>(decoder->channels)));
                // Every second sample is taken when the header says mono and the decoder gave two
                // channels: 4096 bytes become 4096 / 2 / 2 = 1024 samples.
                const std::size_t step = partChannels == 1 && decoded == 2 ? 2 : 1;
                partIn.resize(bytes / 2 / step);
                for (std::size_t i = 0; i < partIn.size(); ++i) std::memcpy(&partIn[i], pcm.data() + begin + 2 * i * step, 2);
                partOut.clear();
                converter->Convert(partIn.data(), partIn.size() / static_cast<std::size_t>(partChannels), partOut);
                write(reinterpret_cast<const uint8_t*>(partOut.data()), partOut.size() * 2);
                lastGood = partOut.size() * 2;
                // The converted samples are already written, so this keeps the write below from
                // adding the unconverted ones.
                bytes = 0;
            } else if (firstChannelOnly) {
                std::size_t kept = 0;
                for (std::size_t at = begin; at + 4 <= begin + bytes; at += 4, kept += 2) {
                    // Packs the first sample of each 4-byte pair in place. The write position
                    // never passes the read position, so no sample is overwritten before it is
                    // read.
                    std::memmove(pcm.data() + begin + kept, pcm.data() + at, 2);
                }
                bytes = kept;
            }
            // A payload that decodes to nothing leaves lastGood alone, so a later failure still
            // has a length for its silence.
            if (bytes > 0) {
                write(pcm.data() + begin, bytes);
                lastGood = bytes;
            }
        } else if (!(payloads - partStart < static_cast<std::size_t>(priming) && outBytes == 0)) {
            // A payload that gives no bytes is let off while its part is still within the priming
            // count. With a priming of 1 only the part's first payload is excused, and any other
            // failure counts.
            fail(piece.offset);
        }
        ++payloads;
        const double bytesPerSecond = static_cast<double>(outRate) * outChannels * (outBits / 8);
        progress.Update(source.Offset(), bytesPerSecond > 0 ? static_cast<double>(pcmBytes) / bytesPerSecond : 0.0);
    }
    // Has to come before Close, since the last part's resampler may still hold samples.
    flushConverter();
    // Makes an output with a header even when no payload gave any audio.
    openOutput();
    progress.Clear();

    const uint64_t dataRead = source.Offset() - dataStart;
    // Only a declared length that is known can show missing data; without one the input's end is
    // simply the end.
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
    if (cutShortBytes > 0 && cut.parser != nullptr) {
        problem += std::string(problem.empty() ? "" : "; ") + "the input ends inside the frame at offset " +
                   std::to_string(cutShortAt) + " (" + std::to_string(cutShortBytes) +
                   " bytes of it are there), which was not decoded";
    } else if (cutShortBytes > 0) {
        // A short last block is only a warning and leaves the exit code at 0, while a frame cut
        // short is added to the problems and fails the run.
        std::fprintf(stderr, "%s: warning: the last block, at offset %llu, holds %zu of %d bytes; decoded as far as it is whole\n",
                     source.Name().c_str(), static_cast<unsigned long long>(cutShortAt), cutShortBytes, cut.fixedBytes);
    }
    if (truncated) {
        problem += std::string(problem.empty() ? "" : "; ") + "truncated: the data chunk declares " +
                   std::to_string(s.dataLimit) + " bytes, the file ends after " + std::to_string(dataRead) +
                   " (at offset " + std::to_string(source.Offset()) + ")";
    }
    // A failed run leaves an existing output file as it was (and makes no
    // new one); standard output has had what was decoded.
    if (!problem.empty()) {
        out.Abandon();
        Fail(source.Name() + ": " + problem);
    }
    // Reached only without problems, because Fail throws.
    out.Close();
    return 0;
}

namespace {

// Tries the catalogue's full name first, then a number that has a name, then the name without its
// prefix.
TalkAudioCodec TalkFromArgument(const std::string& text) {
    TalkAudioCodec talk = GetAudioCodecType(text.c_str());
    int32_t number = 0;
    if (talk == 0 && ParseInt(text, number) && std::strlen(GetAudioCodecName(static_cast<TalkAudioCodec>(number))) > 0) {
        talk = static_cast<TalkAudioCodec>(number);
    }
    // The names are long; the part after TALK_AUDIO_ in any case will do.
    // The catalogue names every talk codec from 1 up, and none after the last.
    for (int v = 1; talk == 0 && std::strlen(GetAudioCodecName(static_cast<TalkAudioCodec>(v))) > 0; ++v) {
        const char* full = GetAudioCodecName(static_cast<TalkAudioCodec>(v));
        // The prefix is 11 characters long. The length test keeps a name with nothing after it
        // from matching.
        if (std::strlen(full) > 11 && strcasecmp(full + 11, text.c_str()) == 0) talk = static_cast<TalkAudioCodec>(v);
    }
    if (talk == 0) UsageError("unknown talk codec '" + text + "' (see `vela-audio talk-codecs`)");
    return talk;
}

}  // namespace

int Encode(const EncodeOptions& o) {
    RefuseSameFile(o.input, o.output);
    AudioCodecEnum codec;
    std::vector<NamedValue> params;
    // 0 means still open. The command line comes first, then the talk codec, then what the
    // encoder's settings need, and the input's own format last.
    int wantRate = o.sampleRate, wantChannels = o.channels;
    std::string talkName;
    // With both --talk and --codec given, --talk decides the codec.
    if (!o.talk.empty()) {
        const TalkAudioCodec talk = TalkFromArgument(o.talk);
        talkName = GetAudioCodecName(talk);
        const VelaTalkCodec* profile = vela::FindTalkCodec(talk);
        if (profile == nullptr) Fail("the tool has no coder settings for " + talkName);
        codec = static_cast<AudioCodecEnum>(profile->codec);
        for (int i = 0; i < profile->paramCount; ++i) params.push_back({profile->params[i].name, profile->params[i].value});
        if (wantRate == 0) wantRate = profile->sampleRate;
        if (wantChannels == 0) wantChannels = profile->channels;
    } else if (!o.codec.empty()) {
        codec = CodecFromArgument(o.codec);
    } else {
        UsageError("encode needs --codec NAME or --talk NAME");
    }
    // Typed parameters replace the talk codec's values of the same name and are added otherwise,
    // so each name in the list keeps its place.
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
    const CodecProfile* profile = FindProfile(codec);
    // Ignores case, so a parameter typed in another spelling still keeps the tool's default from
    // being added.
    auto given = [&](const char* param) {
        for (const auto& q : params) {
            if (strcasecmp(q.name.c_str(), param) == 0) return true;
        }
        return false;
    };
    if (profile != nullptr) {
        // The tool's defaults, where the command line leaves them open.
        for (const auto& d : profile->encodeDefaults) {
            if (d.name != nullptr && !given(d.name)) params.push_back({d.name, d.value});
        }
        // A coder whose blocks carry the channel count follows --channels.
        if (profile->channelsParam != nullptr && wantChannels != 0) {
            // The channel count goes to the encoder as a parameter of its own. If that parameter
            // is already in the list the two must agree: 2 channels against a value of 1 is a
            // usage error.
            if (!given(profile->channelsParam)) {
                params.push_back({profile->channelsParam, wantChannels});
            } else {
                for (const auto& q : params) {
                    if (strcasecmp(q.name.c_str(), profile->channelsParam) == 0 && q.value != wantChannels) {
                        UsageError("--channels " + std::to_string(wantChannels) + " and --param " + q.name + "=" +
                                   std::to_string(q.value) + " disagree");
                    }
                }
            }
        }
    }
    std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(codec));
    if (!encoder) Fail("this library has no " + name + " encoder");
    const std::string accepted = AcceptedParams(codec, Direction::kEncode);
    // Encoder parameters go in before Init, which then judges the settings together.
    for (const auto& p : params) {
        const ParamValues* values = FindParamValues(codec, Direction::kEncode, p.name.c_str());
        const bool refused = encoder->SetParameter(p.name.c_str(), p.value) != 1;
        // Checks the known values even when the encoder took the parameter, so a value outside the
        // list is reported here and not at the first chunk.
        const bool outside = values != nullptr &&
                             std::find(values->values, values->values + values->count, p.value) == values->values + values->count;
        if (refused || outside) {
            const std::string what = p.name + "=" + std::to_string(p.value);
            if (values != nullptr) {
                UsageError("the " + name + " encoder does not take " + what + ": " + values->name + " takes " +
                           ValueList(*values));
            }
            UsageError("the " + name + " encoder does not take --param " + what +
                       (accepted.empty() ? "" : " (it takes " + accepted + ")"));
        }
    }
    if (encoder->Init() != 1) {
        AudioCodecInfo current;
        current.codecType = codec;
        // Asks the encoder for its current settings, so the message can also show values that
        // nobody typed.
        encoder->GetParameters(&current);
        const std::string settings = ParamList(current);
        UsageError("the " + name + " encoder refused its settings" + (settings.empty() ? "" : " " + settings) +
                   (accepted.empty() ? "" : "; it takes " + accepted + " (set them with --param Name=Value)"));
    }

    // The format the encoder's settings need, unless the command line or the
    // talk codec said; what is still open follows the input.
    if (profile != nullptr && profile->encodeFormat != nullptr) {
        AudioCodecInfo current;
        current.codecType = codec;
        encoder->GetParameters(&current);
        // Worked out from the settings the encoder reports after Init, and used only for what is
        // still open.
        const PcmFormat needs = profile->encodeFormat(current);
        if (wantRate == 0) wantRate = needs.sampleRate;
        if (wantChannels == 0) wantChannels = needs.channels;
    }
    PcmReader input(o.input);
    const std::string& inputName = input.Name();
    if (wantRate == 0) wantRate = input.SampleRate();
    if (wantChannels == 0) wantChannels = input.Channels();
    // Checked once all sources have had their say. Both values divide further down, so neither may
    // be 0.
    if (wantRate <= 0 || wantRate > 384000 || wantChannels <= 0 || wantChannels > 8) UsageError("--rate or --channels out of range");
    PcmConverter converter(input.SampleRate(), input.Channels(), wantRate, wantChannels);
    if (!o.quiet && (wantRate != input.SampleRate() || wantChannels != input.Channels())) {
        std::fprintf(stderr, "%s: converted %d Hz, %d channel(s) to %d Hz, %d channel(s) for the %s encoder\n",
                     inputName.c_str(), input.SampleRate(), input.Channels(), wantRate, wantChannels, name.c_str());
    }

    // The talk-back announcement: the host's format plus the encoder's
    // parameters, mapped to a packet type.
    const AudioCodecInfo settings = TalkBackRecord(*encoder, codec, wantRate, wantChannels);

    // The default is 20 ms of 16-bit PCM, padded to whole sample frames: 8000 Hz mono gives 8000 /
    // 50 * 1 * 2 = 320 bytes and a granule of 2.
    EncodeChunk chunk{wantRate / 50 * wantChannels * 2, wantChannels * 2};
    if (profile != nullptr && profile->encodeChunk != nullptr) chunk = profile->encodeChunk(settings);
    // An overlap as large as the chunk would make the step 0 and the loops below endless, and a
    // granule of 0 would divide by zero.
    if (chunk.bytes <= 0 || chunk.granule <= 0 || chunk.overlap < 0 || chunk.overlap >= chunk.bytes) {
        Fail("no PCM chunk size for the " + name + " encoder");
    }

    WavWriter out;
    out.Open(o.output, 1, 1, 8, true);  // payload bytes, written as they are
    // Twice the chunk plus 4096 bytes for one encoded payload: 4736 for a chunk of 320. encodeOne
    // fails if the encoder reports more.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(chunk.bytes) * 2 + 4096), piece;
    std::size_t payloads = 0;
    uint64_t encodedBytes = 0;
    // The expected size after conversion, for the progress display only. 16000 frames at 16000 Hz
    // turned into 8000 Hz mono come to 16000 bytes.
    const uint64_t inputBytes = input.Frames() * 2 * static_cast<uint64_t>(wantChannels) *
                                static_cast<uint64_t>(wantRate) / static_cast<uint64_t>(input.SampleRate());
    Progress progress(!o.quiet, "encoding " + inputName, inputBytes);
    // How far each call moves on. A chunk of 1000 with an overlap of 200 starts every 800 bytes.
    const auto step = static_cast<std::size_t>(chunk.bytes - chunk.overlap);
    const auto chunkBytes = static_cast<std::size_t>(chunk.bytes);
    const auto granule = static_cast<std::size_t>(chunk.granule);
    const auto overlap = static_cast<std::size_t>(chunk.overlap);
    // The converted PCM waiting for the encoder, as bytes in host order:
    // pending[begin] is the PCM byte at offset `at` of the whole input.
    std::vector<int16_t> converted;
    std::vector<uint8_t> pending;
    std::size_t begin = 0;
    uint64_t at = 0;
    auto encodeOne = [&](std::size_t length) {
        // Works on a copy, so the padding doesn't end up in pending. With a granule of 320, a last
        // piece of 500 bytes becomes 640.
        piece.assign(pending.begin() + static_cast<std::ptrdiff_t>(begin),
                     pending.begin() + static_cast<std::ptrdiff_t>(begin + length));
        // A short last buffer is padded with silence to a whole frame.
        if (length % granule != 0) piece.resize((length / granule + 1) * granule, 0);
        // Set to the whole buffer before each call, because the encoder replaces it with the
        // payload's size.
        int outBytes = static_cast<int>(buffer.size());
        if (encoder->Encode(piece.data(), static_cast<int>(piece.size()), buffer.data(), &outBytes) != 1 ||
            outBytes < 0 || static_cast<std::size_t>(outBytes) > buffer.size()) {
            Fail(inputName + ": the " + name + " encoder failed at PCM byte offset " + std::to_string(at));
        }
        out.Write(buffer.data(), static_cast<std::size_t>(outBytes));
        encodedBytes += static_cast<uint64_t>(outBytes);
        ++payloads;
        progress.Update(at, static_cast<double>(at) / 2.0 / wantChannels / wantRate);
        // After a short last piece begin can lie past the end of pending, so the final loop
        // compares the two before it subtracts.
        begin += step;
        at += step;
    };
    const std::size_t blockFrames = 8192;
    std::vector<int16_t> block(blockFrames * static_cast<std::size_t>(input.Channels()));
    // The read that returns nothing still goes through the body once, with a null block that
    // flushes the converter; its tail is encoded like any other PCM.
    for (bool ended = false; !ended;) {
        const std::size_t got = input.Read(block.data(), blockFrames);
        ended = got == 0;
        converted.clear();
        converter.Convert(ended ? nullptr : block.data(), got, converted);
        // Drops what no later call needs. The overlap stays, because begin moves on only by the
        // step, and at goes on counting from the start of the input.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(std::min(begin, pending.size())));
        begin = 0;
        const std::size_t old = pending.size();
        pending.resize(old + converted.size() * 2);
        if (!converted.empty()) std::memcpy(pending.data() + old, converted.data(), converted.size() * 2);
        // Whole calls while the input lasts; each call but the first starts
        // overlap bytes back.
        while (pending.size() - begin >= chunkBytes) encodeOne(chunkBytes);
    }
    // Then what is left, until nothing new remains.
    while (pending.size() > begin && pending.size() - begin > overlap) {
        // A rest no longer than the overlap was already part of the previous call. With chunks of
        // 1000 and an overlap of 200, 1800 bytes take two calls and the 200 left over are not sent
        // again.
        encodeOne(std::min(chunkBytes, pending.size() - begin));
    }
    out.Close();
    progress.Clear();

    // The packet type is the command's answer; it moves to standard error
    // when standard output carries the payloads.
    std::FILE* report = o.output == "-" ? stderr : stdout;
    const std::string outputName = o.output == "-" ? "standard output" : o.output;
    const std::string paramsText = ParamList(settings);
    // --quiet drops this summary but not the packet type below.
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
        // Having no packet type is an answer and not an error, so the command still returns 0.
        std::fprintf(report, "packet type none: no packet type announces this format\n");
    }
    return 0;
}

}  // namespace vela_tool
