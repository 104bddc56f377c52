// SPDX-License-Identifier: Apache-2.0
// vela-audio: the command-line face of VelaAudioCodec. A thin host over the
// library's public interface: every command does what a host application
// does, on files.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "stream_reader.h"
#include "tool_common.h"

namespace {

// Turns the command line into a call of one command function and its outcome into an exit code.
// CLI11 fills one options struct per subcommand during parsing, and the parsed subcommand then
// picks the function that receives it. Usage mistakes print the matching usage line from the table
// here, and errors thrown by a command are reported on standard error. Output is flushed before
// success is returned.
struct Command {
    const char* name;
    const char* usage;
};

// Serves both the check for unknown commands and the usage lines. A subcommand added to CLI11
// needs a row here as well, or main rejects its name before parsing starts.
constexpr Command kCommands[] = {
    {"packet-types", "vela-audio packet-types"},
    {"describe", "vela-audio describe TYPE"},
    {"codecs", "vela-audio codecs"},
    {"talk-codecs", "vela-audio talk-codecs"},
    {"decode",
     "vela-audio decode [--packet-type TYPE | --codec NAME [--rate R] [--channels C] [--bits B]] "
     "[--param Name=Value]... [--payload-bytes N] [--raw] [--quiet] IN OUT.wav"},
    {"encode",
     "vela-audio encode (--codec NAME | --talk NAME) [--param Name=Value]... [--rate R] [--channels C] [--quiet] "
     "IN.wav OUT"},
    {"compare", "vela-audio compare [--max-lag-ms MS] [--min-snr DB] A.wav B.wav"},
    {"demo", "vela-audio demo [--out DIR] [--seconds S]"},
};

// Shown when no single command is recognised. Its list of names is written out by hand, so it has
// to follow kCommands.
constexpr const char kToolUsage[] =
    "vela-audio COMMAND [OPTIONS]... (packet-types, describe, codecs, talk-codecs, decode, encode, compare, demo)";

// The usage line of the command named on the command line, if any.
const char* UsageFor(int argc, char** argv) {
    // The first argument that equals a command name decides, wherever it stands; the program name
    // in argv[0] is passed over.
    for (int i = 1; i < argc; ++i) {
        for (const auto& c : kCommands) {
            if (std::strcmp(argv[i], c.name) == 0) return c.usage;
        }
    }
    return kToolUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vela_tool;
    CLI::App app{"Converts audio between the formats of networked cameras and recorders and 16-bit PCM.",
                 "vela-audio"};
    // Exactly one subcommand is required, and with fallthrough off an option that a subcommand
    // doesn't know is not handed up to the main app.
    app.require_subcommand(1);
    app.fallthrough(false);

    auto* packetTypes = app.add_subcommand("packet-types", "List the packet types the library knows, with their descriptions");

    std::string describeType;
    auto* describe = app.add_subcommand("describe", "Describe one packet type");
    describe->add_option("TYPE", describeType, "Packet type, decimal or 0x hexadecimal")->required();

    auto* codecs = app.add_subcommand("codecs", "List the codec names and whether this build has a decoder and an encoder");

    auto* talkCodecs = app.add_subcommand("talk-codecs", "List the talk codecs, the coder settings behind each and the packet type it announces");

    // CLI11 keeps references to these fields and writes them during parse, so the struct must
    // outlive the parsing. The other option structs are bound the same way.
    DecodeOptions dec;
    auto* decode = app.add_subcommand(
        "decode", "Decode raw payloads, or a WAV, RF64, .au, .amr or ADTS file in a codec format, into a WAV file (- for standard input/output)");
    auto* decType = decode->add_option("--packet-type", dec.packetType, "Packet type announcing the stream (decimal or 0x hex)");
    auto* decCodec = decode->add_option("--codec", dec.codec, "Codec short name (see `vela-audio codecs`)");
    // Both options name the codec, so giving them together is a usage error; one call covers
    // either order.
    decType->excludes(decCodec);
    // Without allow_extra_args(false), a list option would also take the words after its value.
    // With it, "--param A=1 IN OUT" leaves IN and OUT to the positional arguments.
    decode->add_option("--param", dec.params,
                       "Decoder parameter Name=Value (repeatable). G.726: BigEndian=1 (the default, both ways) reads the "
                       "first code from the high bits of each byte, BigEndian=0 from the low bits (RFC 3551)")
        ->allow_extra_args(false);
    decode->add_option("--rate", dec.sampleRate, "Sample rate in Hz (default: the stream's, else 16000 for g7221 and 8000 for the others)")
        ->check(CLI::Range(1, 384000));
    decode->add_option("--channels", dec.channels, "Channels (default: the stream's, else 1)")->check(CLI::Range(1, 8));
    decode->add_option("--bits", dec.bitsPerSample, "Bits per sample of the PCM: 8 or 16 (default: the stream's, else 16)")
        ->check(CLI::IsMember({8, 16}));
    // The default in the help text is built from the constant, so the two can't drift apart. The
    // upper limit is 1048576 bytes.
    decode->add_option("--payload-bytes", dec.payloadBytes, "Bytes per payload (default: the codec's framing, else " + std::to_string(vela_tool::kUnframedPayloadBytes) +
                                            "); a whole number of the codec's frames or code groups")
        ->check(CLI::Range(1, 1 << 20));
    decode->add_flag("--raw", dec.raw, "Write raw PCM instead of a WAV file");
    decode->add_flag("--quiet,-q", dec.quiet, "No progress line and no summary");
    decode->add_option("IN", dec.input, "File of raw payloads, or a WAV/RF64/.au/.amr/ADTS file; - for standard input")->required();
    decode->add_option("OUT", dec.output, "WAV (or --raw PCM) file to write; - for standard output")->required();

    EncodeOptions enc;
    auto* encode = app.add_subcommand("encode", "Encode PCM for talk-back and print the packet type it announces");
    auto* encCodec = encode->add_option("--codec", enc.codec, "Codec short name (see `vela-audio codecs`)");
    auto* encTalk = encode->add_option("--talk", enc.talk, "Talk codec: a TALK_AUDIO_* name or its number (see `vela-audio talk-codecs`)");
    encCodec->excludes(encTalk);
    // Takes one value per --param for the same reason as in decode, so IN and OUT are not
    // swallowed.
    encode->add_option("--param", enc.params,
                       "Encoder parameter Name=Value (repeatable). G.726 needs Bitrate=16|24|32|40; BigEndian=1 (the "
                       "default, both ways) puts the first code in the high bits of each byte, BigEndian=0 in the low "
                       "bits (RFC 3551). G.722.1 defaults to bitrate=24000 bandwidth=7000")
        ->allow_extra_args(false);
    encode->add_option("--rate", enc.sampleRate, "Convert the PCM to this rate first (a talk codec sets its own)")
        ->check(CLI::Range(1, 384000));
    encode->add_option("--channels", enc.channels, "Convert the PCM to this many channels first (ima-adpcm: 1 or 2, and the blocks follow)")
        ->check(CLI::Range(1, 8));
    encode->add_flag("--quiet,-q", enc.quiet, "No notes, progress or summary");
    encode->add_option("IN", enc.input, "WAV (or other libsndfile-readable) file of PCM; - for standard input")->required();
    encode->add_option("OUT", enc.output, "File of raw payloads to write; - for standard output")->required();

    CompareOptions cmp;
    auto* compare = app.add_subcommand("compare", "SNR, segmental SNR and log-spectral distance between two PCM files, after the best alignment");
    // No range check is attached here; Compare tests the value itself and reports a bad one
    // through UsageError.
    compare->add_option("--max-lag-ms", cmp.maxLagMs, "Largest delay between the files to try")->capture_default_str();
    compare->add_option("--min-snr", cmp.minSnrDb, "Exit with 1 when the SNR is below this many dB");
    compare->add_option("A", cmp.reference, "Reference PCM file")->required();
    compare->add_option("B", cmp.test, "PCM file to compare with it")->required();

    DemoOptions demoOptions;
    auto* demo = app.add_subcommand("demo", "Round-trip a built-in speech-like signal through every encoder and decoder");
    demo->add_option("--out", demoOptions.outDir, "Folder for the decoded WAV files")->capture_default_str();
    // The range is likewise left to Demo, which accepts values above 0 and up to 600.
    demo->add_option("--seconds", demoOptions.seconds, "Length of the test signal")->capture_default_str();

    // CLI11 says only that a subcommand is required; name the word instead.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (const auto& c : kCommands) known = known || std::strcmp(argv[1], c.name) == 0;
        if (!known) {
            std::fprintf(stderr, "vela-audio: unknown command '%s'\nusage: %s\n", argv[1], kToolUsage);
            return kExitUsage;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help requests arrive as exceptions derived from ParseError, so they must be caught ahead
        // of it or asking for help would be reported as an error. exit prints the text and returns
        // the code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vela-audio: %s\nusage: %s\n", e.what(), UsageFor(argc, argv));
        return kExitUsage;
    }

    try {
        // A negative value means that no command ran. Only one of the tests below can succeed,
        // because the parser insists on a single subcommand.
        int result = -1;
        if (packetTypes->parsed()) result = ListPacketTypes();
        if (describe->parsed()) result = DescribePacketType(describeType);
        if (codecs->parsed()) result = ListCodecs();
        if (talkCodecs->parsed()) result = ListTalkCodecs();
        if (compare->parsed()) result = Compare(cmp);
        if (decode->parsed()) result = Decode(dec);
        if (encode->parsed()) result = Encode(enc);
        if (demo->parsed()) result = Demo(demoOptions);
        if (result >= 0) {
            // What the command printed must have reached standard output.
            errno = 0;
            // fflush catches output still in the buffer, and ferror an earlier write that failed.
            // A full disk or closed pipe thus doesn't end in exit code 0.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                // errno was cleared first so that a stale value isn't reported; if it is still 0,
                // EIO supplies a message.
                Fail(std::string("can't write standard output: ") + std::strerror(errno != 0 ? errno : EIO));
            }
            return result;
        }
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vela-audio: %s\n", e.what());
        // The usage line is added only when the options were at fault; for a bad file it would
        // hide the cause.
        if (e.exitCode() == kExitUsage) std::fprintf(stderr, "usage: %s\n", UsageFor(argc, argv));
        return e.exitCode();
    } catch (const std::exception& e) {
        // Catches what is not a ToolError, such as a failed allocation. It has to come second
        // because ToolError is itself a std::exception.
        std::fprintf(stderr, "vela-audio: %s\n", e.what());
        return kExitFailure;
    }
    std::fprintf(stderr, "usage: %s\n", kToolUsage);
    return kExitUsage;
}
