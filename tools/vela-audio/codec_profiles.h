// SPDX-License-Identifier: Apache-2.0
// What the tool knows about each codec beyond the library's interface: how
// a file of raw payloads is cut into the payloads of single Decode calls,
// how much PCM one Encode call takes, and the configurations the demo runs.
// The rows live in codec_profiles.cpp; the talk codecs' settings are the
// installed VelaTalkCodecs.h table.
#ifndef VELA_TOOLS_CODEC_PROFILES_H
#define VELA_TOOLS_CODEC_PROFILES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "VelaAudioCodec.h"

namespace vela_tool {

// The length of the payload that starts at data (size bytes available),
// read from the data itself, or 0 when no payload starts there.
using FrameParser = std::size_t (*)(const uint8_t* data, std::size_t size, const AudioCodecInfo& stream);

// How a raw file of one stream is cut into payloads.
struct PayloadCut {
    int fixedBytes = 0;              // every payload this long (the last may be shorter)
    FrameParser parser = nullptr;    // or each payload's length from its own header
    const char* problem = nullptr;   // why the stream can't be cut (e.g. a missing --param)
    // A payload length given by hand must be a multiple of this (a whole
    // number of frames, blocks or code groups), or exactly this when the
    // decoder takes one frame per call; 0: any length.
    int unit = 0;
    bool onePerCall = false;
    // Each block's header carries the first sample of each channel, which
    // the decoder starts from without putting it out (IMA ADPCM in WAV
    // files, whose readers put it out as the block's first sample).
    bool headerSamples = false;
    // Fixed-length payloads are blocks that decode only whole (a WAV
    // file's blocks): a short last one is reported, not decoded.
    bool wholeOnly = false;
};

// PCM per Encode call: bytes, the unit a short last buffer is padded up to
// with silence (a whole frame, or one sample for sample coders), and the
// bytes each call shares with the one before (a block whose header carries
// a sample that its decoder doesn't output again).
struct EncodeChunk {
    int bytes;
    int granule;
    int overlap = 0;
};

// A PCM format; 0 in a field means any.
struct PcmFormat {
    int sampleRate;
    int channels;
};

struct ParamSetting {
    const char* name;
    int value;
};

struct CodecProfile {
    AudioCodecEnum codec;
    // Cutting for a stream described by the record (after the host's
    // parameters are in it).
    PayloadCut (*cut)(const AudioCodecInfo& stream);
    // The PCM one Encode call takes for the encoder's settings (the record
    // holds the encoder's parameters, rate and channels); null when the
    // codec has no encoder.
    EncodeChunk (*encodeChunk)(const AudioCodecInfo& settings);
    // Payloads at the start of a stream that may legitimately give no PCM
    // (a decoder that withholds its first frame).
    int primingPayloads;
    // The decoder learns rate and channels from the stream and reports them
    // in its base fields; for the others the description says.
    bool formatFromDecoder;
    // The channel count of the PCM whatever the description says (the
    // EtroVision stream is always stereo), or 0.
    int fixedChannels = 0;
    // The PCM format the encoder needs for its settings (0: any rate or
    // channel count), which encode converts its input to; null: any.
    PcmFormat (*encodeFormat)(const AudioCodecInfo& settings) = nullptr;
    // The sample rate a decode assumes when nothing says (0: 8000 Hz).
    int defaultRate = 0;
    // Encoder parameters the tool sets unless the command line does, so
    // that encode and decode agree without flags.
    ParamSetting encodeDefaults[2] = {};
    // The encoder parameter that carries the channel count, or null.
    const char* channelsParam = nullptr;
    // The PCM formats the decoder's Init takes, for the message when it
    // refuses one, or null.
    const char* decoderFormats = nullptr;
    // The most channels the decoder's layout has (0: any); more is a
    // usage error rather than PCM under a wrong channel count.
    int maxChannels = 0;
};

// The profile of a codec, or null.
const CodecProfile* FindProfile(AudioCodecEnum codec);

// The values a coder accepts for one parameter, where it accepts only a
// few: the command line is checked against them before any work, and the
// messages name them.
enum class Direction { kDecode = 1, kEncode = 2, kBoth = 3 };
struct ParamValues {
    AudioCodecEnum codec;
    Direction direction;
    const char* name;        // compared ignoring letter case
    int values[8];
    int count;
    const char* meaning;     // what the values mean, or ""
};
// The accepted values of a parameter, or null when any value is taken.
const ParamValues* FindParamValues(AudioCodecEnum codec, Direction direction, const char* name);
// "16, 24, 32 or 40".
std::string ValueList(const ParamValues& values);
// Every restricted parameter of a coder, "Bitrate 16, 24, 32 or 40; ...".
std::string AcceptedParams(AudioCodecEnum codec, Direction direction);

// A storage file format whose files start with a magic string: the magic
// is skipped, and its payloads need a decoder parameter the file implies
// (unless the command line sets that parameter itself).
struct StorageFormat {
    AudioCodecEnum codec;
    const char* magic;
    std::size_t magicBytes;
    ParamSetting implied;
    int sampleRate;  // the stream such a file holds, for decoding without flags
    int channels;
};

// The storage format of a codec (any codec for 0) whose file begins with
// its magic, or null.
const StorageFormat* FindStorageFormat(AudioCodecEnum codec, const uint8_t* data, std::size_t size);

// One configuration the demo runs through an encoder and back.
struct DemoMode {
    AudioCodecEnum codec;
    const char* settings;       // shown in the table and in the WAV's name
    int sampleRate;             // the format the coders are told
    int channels;
    ParamSetting params[3];     // encoder parameters, set before Init
    int signalRate;             // rate of the PCM itself when it differs, else 0
};

struct DemoModeTable {
    const DemoMode* rows;
    std::size_t count;
};
DemoModeTable DemoModes();

struct WavFormat;

// A WAV format tag the decode command reads without codec flags. describe
// fills the stream's record (codec, format, parameters) and the cutting of
// the data chunk from the file's fmt fields, and returns null, or why this
// file's layout can't be decoded.
// Tags the tool only names have no describe.
struct WavTagProfile {
    uint16_t tag;
    const char* name;
    const char* (*describe)(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut);
};
// The row of a tag the tool decodes, or null.
const WavTagProfile* FindWavTag(uint16_t tag);
// "G.726 ADPCM" for a tag the tool knows by name, else "".
std::string WavTagName(uint16_t tag);


}  // namespace vela_tool

#endif  // VELA_TOOLS_CODEC_PROFILES_H
