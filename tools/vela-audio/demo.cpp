// SPDX-License-Identifier: Apache-2.0
// demo: a built-in speech-like signal through every encoder the library
// has and back through the matching decoder, the way a host does talk-back
// and receiving.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_files.h"
#include "codec_names.h"
#include "codec_profiles.h"
#include "commands.h"
#include "signal_compare.h"
#include "speech_signal.h"
#include "tool_common.h"

namespace vela_tool {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the coder reports a parameter of this name: a name it reports is
// one it takes.
bool ReportsParam(const AudioCodecInfo& reported, const char* name) {
    if (reported.params == nullptr) return false;
    for (int i = 0; i < reported.paramCount; ++i) {
        // Ignores case and reads no more than sizeof name characters, so the length of the field
        // bounds the comparison.
        if (strncasecmp(reported.params[i].name, name, sizeof reported.params[i].name) == 0) return true;
    }
    return false;
}

// Makes a file name part: letters become lower case, digits stay, and each run of other characters
// becomes one dash, with none at either end. "G.726 / 32k" gives "g-726-32k".
std::string Slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Creates every missing level in turn: for "a/b/c" it tries "a", "a/b" and "a/b/c". A leading
// slash leaves partial empty at the first test, so no mkdir is tried for the root.
void MakeDirectories(const std::string& path) {
    std::string partial;
    // Runs one index past the last character so that the final component, which has no slash after
    // it, is created as well.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                Fail(partial + ": " + std::strerror(errno));
            }
        }
        if (i < path.size()) partial += path[i];
    }
    // EEXIST is accepted above even when a plain file holds the name, so this check is what proves
    // that the result is a folder.
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) Fail(path + ": not a folder");
}

// cpuSeconds is elapsed time taken from Clock. A zero reading gives "-" instead of a division by
// zero; 10 s of audio in 0.05 s gives "200x".
std::string Speed(double audioSeconds, double cpuSeconds) {
    if (cpuSeconds <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0fx", audioSeconds / cpuSeconds);
    return text;
}

std::string Decibels(double db) {
    if (std::isinf(db)) return "lossless";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

// One printed table row. The columns start as "-", so when Run returns early the steps it never
// reached show a dash and note holds the reason.
struct RoundTrip {
    std::string packetType = "-";
    std::string bytesPerSecond = "-";
    std::string snr = "-", segmentalSnr = "-", lsd = "-";
    std::string encodeSpeed = "-", decodeSpeed = "-";
    std::string note;
};

// Encodes the signal into payloads, sets up a decoder from the encoder's record, decodes the
// payloads and compares the result with the input. Each failed setup step or Encode call returns
// the row as filled so far, before any WAV file is written. The caller must have checked that the
// codec has an encoder, because the pointer is used without a test.
RoundTrip Run(const DemoMode& mode, const std::vector<int16_t>& signal, int signalRate,
              const std::string& wavPath) {
    RoundTrip row;
    const std::string name = CodecLabel(mode.codec);
    std::unique_ptr<CAudioEncoderBase, EncoderDeleter> encoder(CreateAudioEncoder(mode.codec));
    // Parameters go in before Init. Entries with a null name are passed over, so a mode can leave
    // slots unused.
    for (const auto& p : mode.params) {
        if (p.name != nullptr && encoder->SetParameter(p.name, p.value) != 1) {
            row.note = std::string("encoder refused ") + p.name + "=" + std::to_string(p.value);
            return row;
        }
    }
    if (encoder->Init() != 1) {
        row.note = "encoder Init failed";
        return row;
    }

    // Talk-back: announce the format as a host does.
    const AudioCodecInfo settings = TalkBackRecord(*encoder, mode.codec, mode.sampleRate, mode.channels);
    int32_t type = 0;
    if (AnnouncedPacketType(settings, type)) row.packetType = HexType(type);

    const CodecProfile* profile = FindProfile(mode.codec);
    // The fallback is 20 ms of 16-bit PCM: 8000 Hz mono gives 160 samples, or 320 bytes. A profile
    // with its own encodeChunk replaces it.
    EncodeChunk chunk{mode.sampleRate / 50 * mode.channels * 2, mode.channels * 2};
    if (profile != nullptr && profile->encodeChunk != nullptr) chunk = profile->encodeChunk(settings);

    // Encode whole chunks; each call's output is one payload.
    const auto* pcm = reinterpret_cast<const uint8_t*>(signal.data());
    const auto bytes = static_cast<std::size_t>(chunk.bytes);
    // Neighbouring chunks share overlap bytes, so the position advances by less than a chunk. The
    // overlap must stay below the chunk size or the loop would not move forward.
    const auto step = bytes - static_cast<std::size_t>(chunk.overlap);
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> buffer(bytes * 2 + 4096);
    std::size_t encodedBytes = 0, usable = 0;
    const auto encodeStart = Clock::now();
    // Only whole chunks are encoded; a shorter remainder at the end of the signal is left out.
    for (std::size_t at = 0; at + bytes <= signal.size() * 2; at += step) {
        // Counts the PCM by steps and not by chunks, so overlapping bytes enter the duration once.
        usable = at + step;
        // outBytes carries the buffer's capacity in and the payload's size out, so it has to be
        // reset for each call.
        int outBytes = static_cast<int>(buffer.size());
        if (encoder->Encode(pcm + at, chunk.bytes, buffer.data(), &outBytes) != 1 || outBytes < 0 ||
            static_cast<std::size_t>(outBytes) > buffer.size()) {
            row.note = "Encode failed at PCM byte " + std::to_string(at);
            return row;
        }
        payloads.emplace_back(buffer.begin(), buffer.begin() + outBytes);
        encodedBytes += static_cast<std::size_t>(outBytes);
    }
    const double encodeSeconds = std::chrono::duration<double>(Clock::now() - encodeStart).count();
    // Bytes become seconds through 2 bytes per sample, the channels and the signal's own rate,
    // which may differ from the mode's sampleRate: 16000 mono bytes at 8000 Hz are 1 s.
    const double codedSeconds = static_cast<double>(usable) / 2.0 / mode.channels / signalRate;
    row.encodeSpeed = Speed(codedSeconds, encodeSeconds);
    row.bytesPerSecond = std::to_string(static_cast<long long>(std::llround(encodedBytes / codedSeconds)));

    // Receiving: the decoder takes the encoder's settings.
    std::unique_ptr<CAudioDecoderBase, DecoderDeleter> decoder(CreateAudioDecoder(mode.codec));
    if (!decoder) {
        row.note = "no decoder";
        return row;
    }
    if (decoder->Init(mode.channels, 16, mode.sampleRate) != 1) {
        row.note = "decoder Init failed";
        return row;
    }
    // The decoder is asked which parameters it knows first, so settings that matter only to the
    // encoder are not forced on it and reported as refusals.
    AudioCodecInfo taken;
    decoder->GetParameters(&taken);
    for (int i = 0; i < settings.paramCount; ++i) {
        const CodecParameter& p = settings.params[i];
        if (ReportsParam(taken, p.name) && decoder->SetParameter(p.name, p.value) != 1) {
            row.note = std::string("decoder refused ") + p.name + "=" + std::to_string(p.value);
            return row;
        }
    }
    std::size_t largest = 0;
    for (const auto& payload : payloads) largest = std::max(largest, payload.size());
    // Sized from the largest payload, with room for 64 times its bytes plus 64 KiB, so one buffer
    // serves all the Decode calls.
    std::vector<uint8_t> out(largest * 64 + 65536);
    std::vector<int16_t> decoded;
    decoded.reserve(signal.size() + 65536);
    const auto decodeStart = Clock::now();
    for (const auto& payload : payloads) {
        int outBytes = static_cast<int>(out.size());
        const int ok = decoder->Decode(payload.data(), static_cast<int>(payload.size()), out.data(), &outBytes);
        // A call that fails or yields nothing adds no samples, and decoding goes on with the next
        // payload.
        if (ok == 1 && outBytes > 0 && static_cast<std::size_t>(outBytes) <= out.size()) {
            const std::size_t start = decoded.size();
            // Halving rounds down to whole 16-bit samples, and the copy below uses the same
            // rounding, so an odd last byte is dropped.
            decoded.resize(start + static_cast<std::size_t>(outBytes) / 2);
            std::memcpy(decoded.data() + start, out.data(), static_cast<std::size_t>(outBytes) / 2 * 2);
        }
    }
    const double decodeSeconds = std::chrono::duration<double>(Clock::now() - decodeStart).count();
    row.decodeSpeed = Speed(codedSeconds, decodeSeconds);

    // The search for the codec's delay is limited to 30 ms, which is 240 frames at 8000 Hz.
    const Comparison c = CompareSignals(signal, decoded, mode.channels, signalRate, signalRate * 30 / 1000);
    row.snr = Decibels(c.snrDb);
    // An infinite overall SNR means the signals match, so both columns then say "lossless".
    row.segmentalSnr = std::isinf(c.snrDb) ? row.snr : Decibels(c.segmentalSnrDb);
    char lsd[32];
    std::snprintf(lsd, sizeof lsd, "%.2f", c.logSpectralDistanceDb);
    row.lsd = lsd;
    if (c.lagFrames != 0) row.note = "delay " + std::to_string(c.lagFrames) + " samples";
    WriteWav16(wavPath, signalRate, mode.channels, decoded);
    return row;
}

}  // namespace

int Demo(const DemoOptions& o) {
    if (!(o.seconds > 0 && o.seconds <= 600)) UsageError("--seconds must be between 0 and 600");
    MakeDirectories(o.outDir);
    std::printf("Speech-like test signal, %.1f s, through every encoder of the library and back.\n\n", o.seconds);
    std::printf("%-10s %-18s %-8s %8s %9s %9s %7s %10s %10s  %s\n", "codec", "settings", "packet", "bytes/s", "SNR dB",
                "segSNR dB", "LSD dB", "encode", "decode", "");

    std::map<std::pair<int, int>, std::vector<int16_t>> signals;  // by (rate, channels)
    std::vector<std::string> skipped;
    const DemoModeTable modes = DemoModes();
    int index = 0, ran = 0;
    for (std::size_t i = 0; i < modes.count; ++i) {
        const DemoMode& mode = modes.rows[i];
        const std::string name = CodecLabel(mode.codec);
        {
            // This encoder only shows whether the codec can be encoded; the inner scope frees it
            // before Run creates its own.
            std::unique_ptr<CAudioEncoderBase, EncoderDeleter> probe(CreateAudioEncoder(mode.codec));
            if (!probe) {
                // Comparing with the last name alone is enough to list a codec once when its modes
                // stand next to each other in the table.
                if (skipped.empty() || skipped.back() != name) skipped.push_back(name);
                continue;
            }
        }
        // A zero signalRate in the table means the signal has the mode's sample rate.
        const int signalRate = mode.signalRate != 0 ? mode.signalRate : mode.sampleRate;
        // The lookup inserts an empty vector for a new rate and channel count, and emptiness then
        // marks a signal still to be made. Modes that share the pair reuse the signal and its one
        // reference file.
        auto& signal = signals[{signalRate, mode.channels}];
        if (signal.empty()) {
            signal = SpeechLikeSignal(signalRate, o.seconds, mode.channels, 1);
            WriteWav16(o.outDir + "/reference-" + std::to_string(signalRate) + "hz-" + std::to_string(mode.channels) +
                           "ch.wav",
                       signalRate, mode.channels, signal);
        }
        char prefix[16];
        // The number grows only for modes that have an encoder, so skipped ones leave no gaps, and
        // it keeps names apart when two modes give the same slug.
        std::snprintf(prefix, sizeof prefix, "%02d-", ++index);
        const std::string wav = o.outDir + "/" + prefix + name + "-" + Slug(mode.settings) + ".wav";
        const RoundTrip row = Run(mode, signal, signalRate, wav);
        std::printf("%-10s %-18s %-8s %8s %9s %9s %7s %10s %10s  %s\n", name.c_str(), mode.settings,
                    row.packetType.c_str(), row.bytesPerSecond.c_str(), row.snr.c_str(), row.segmentalSnr.c_str(),
                    row.lsd.c_str(), row.encodeSpeed.c_str(), row.decodeSpeed.c_str(), row.note.c_str());
        ++ran;
    }
    std::printf("\n%d round trips; speeds are multiples of real time.\n", ran);
    std::printf("SNR and segSNR compare waveforms and suit the waveform coders (PCM, G.711, G.726, IMA ADPCM).\n"
                "LSD is the log-spectral distance: the RMS difference in dB between the log power spectra of input\n"
                "and output over the 20 ms segments with sound; 0 is identical, lower is closer. G.729A, GSM 06.10\n"
                "and G.722.1 rebuild the spectrum rather than the waveform, so their SNR is low even when they work:\n"
                "read their rows by LSD.\n");
    if (!skipped.empty()) {
        std::string list;
        for (const auto& s : skipped) list += (list.empty() ? "" : ", ") + s;
        std::printf("No encoder in this build for: %s.\n", list.c_str());
    }
    std::string decodersOnly;
    // Creating both coders for each known name finds the codecs this build can decode but not
    // encode, which the table above cannot show.
    for (const auto& row : vela::kCodecNames) {
        std::unique_ptr<CAudioEncoderBase, EncoderDeleter> e(CreateAudioEncoder(row.codec));
        std::unique_ptr<CAudioDecoderBase, DecoderDeleter> d(CreateAudioDecoder(row.codec));
        if (d && !e) decodersOnly += std::string(decodersOnly.empty() ? "" : ", ") + row.name;
    }
    if (!decodersOnly.empty()) std::printf("Decoders only (nothing to round-trip): %s.\n", decodersOnly.c_str());
    std::printf("Decoded WAV files and the reference signals are in %s/\n", o.outDir.c_str());
    return 0;
}

}  // namespace vela_tool
