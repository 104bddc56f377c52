// vela-audio: the command-line face of VelaAudioCodec. A thin host over the
// library's public interface: every command does what a host application
// does, on files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "tool_common.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
};

constexpr Command kCommands[] = {
    {"packet-types", "vela-audio packet-types"},
    {"describe", "vela-audio describe TYPE"},
    {"codecs", "vela-audio codecs"},
    {"decode",
     "vela-audio decode (--packet-type TYPE | --codec NAME [--param Name=Value]... [--rate R] [--channels C] "
     "[--bits B]) [--payload-bytes N] IN OUT.wav"},
    {"encode", "vela-audio encode --codec NAME [--param Name=Value]... IN.wav OUT"},
    {"demo", "vela-audio demo [--out DIR] [--seconds S]"},
};

constexpr const char kToolUsage[] = "vela-audio COMMAND [OPTIONS]... (packet-types, describe, codecs, decode, encode, demo)";

// The usage line of the command named on the command line, if any.
const char* UsageFor(int argc, char** argv) {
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
    app.require_subcommand(1);
    app.fallthrough(false);

    auto* packetTypes = app.add_subcommand("packet-types", "List the packet types the library knows, with their descriptions");

    std::string describeType;
    auto* describe = app.add_subcommand("describe", "Describe one packet type");
    describe->add_option("TYPE", describeType, "Packet type, decimal or 0x hexadecimal")->required();

    auto* codecs = app.add_subcommand("codecs", "List the codec names and whether this build has a decoder and an encoder");

    DecodeOptions dec;
    auto* decode = app.add_subcommand("decode", "Decode a file of raw payloads into a WAV file");
    auto* decType = decode->add_option("--packet-type", dec.packetType, "Packet type announcing the stream (decimal or 0x hex)");
    auto* decCodec = decode->add_option("--codec", dec.codec, "Codec short name (see `vela-audio codecs`)");
    decType->excludes(decCodec);
    decode->add_option("--param", dec.params, "Decoder parameter Name=Value (repeatable)")->allow_extra_args(false);
    decode->add_option("--rate", dec.sampleRate, "Sample rate in Hz (default: the packet type's, else 8000)");
    decode->add_option("--channels", dec.channels, "Channels (default: the packet type's, else 1)");
    decode->add_option("--bits", dec.bitsPerSample, "Bits per sample (default: the packet type's, else 16)");
    decode->add_option("--payload-bytes", dec.payloadBytes, "Bytes per payload (default: the codec's framing)");
    decode->add_option("IN", dec.input, "File of raw payloads")->required();
    decode->add_option("OUT", dec.output, "WAV file to write")->required();

    EncodeOptions enc;
    auto* encode = app.add_subcommand("encode", "Encode a PCM file for talk-back and print the packet type it announces");
    encode->add_option("--codec", enc.codec, "Codec short name (see `vela-audio codecs`)")->required();
    encode->add_option("--param", enc.params, "Encoder parameter Name=Value (repeatable)")->allow_extra_args(false);
    encode->add_option("IN", enc.input, "WAV (or other libsndfile-readable) file of PCM")->required();
    encode->add_option("OUT", enc.output, "File of raw payloads to write")->required();

    DemoOptions demoOptions;
    auto* demo = app.add_subcommand("demo", "Round-trip a built-in speech-like signal through every encoder and decoder");
    demo->add_option("--out", demoOptions.outDir, "Folder for the decoded WAV files")->capture_default_str();
    demo->add_option("--seconds", demoOptions.seconds, "Length of the test signal")->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vela-audio: %s\nusage: %s\n", e.what(), UsageFor(argc, argv));
        return kExitUsage;
    }

    try {
        if (packetTypes->parsed()) return ListPacketTypes();
        if (describe->parsed()) return DescribePacketType(describeType);
        if (codecs->parsed()) return ListCodecs();
        if (decode->parsed()) return Decode(dec);
        if (encode->parsed()) return Encode(enc);
        if (demo->parsed()) return Demo(demoOptions);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vela-audio: %s\n", e.what());
        if (e.exitCode() == kExitUsage) std::fprintf(stderr, "usage: %s\n", UsageFor(argc, argv));
        return e.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vela-audio: %s\n", e.what());
        return kExitFailure;
    }
    std::fprintf(stderr, "usage: %s\n", kToolUsage);
    return kExitUsage;
}
