// SPDX-License-Identifier: Apache-2.0
// The vela-audio commands. Each returns the process exit code or throws a
// ToolError.
#ifndef VELA_TOOLS_COMMANDS_H
#define VELA_TOOLS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "stream_options.h"

namespace vela_tool {

int ListPacketTypes();
int DescribePacketType(const std::string& type);
int ListCodecs();
int ListTalkCodecs();

struct CompareOptions {
    std::string reference;
    std::string test;
    double maxLagMs = 50;
    double minSnrDb = -1e9;              // exit 1 below this SNR
};
int Compare(const CompareOptions& options);

// The readers' options (StreamOptions, file_reader.h) plus where the PCM goes.
struct DecodeOptions : StreamOptions {
    bool raw = false;                    // raw PCM out instead of WAV
    bool quiet = false;                  // no progress line, no summary
    std::string input;                   // "-": standard input
    std::string output;                  // "-": standard output
};
int Decode(const DecodeOptions& options);

struct EncodeOptions {
    std::string codec;                   // or
    std::string talk;                    // a TALK_AUDIO_* name or number
    std::vector<std::string> params;
    int sampleRate = 0;                  // PCM format the encoder gets: 0 keeps
    int channels = 0;                    // the talk codec's, else the input's
    bool quiet = false;
    std::string input;                   // "-": standard input
    std::string output;                  // "-": standard output
};
int Encode(const EncodeOptions& options);

struct DemoOptions {
    std::string outDir = "vela-audio-demo";
    double seconds = 4.0;
};
int Demo(const DemoOptions& options);

}  // namespace vela_tool

#endif  // VELA_TOOLS_COMMANDS_H
