// SPDX-License-Identifier: Apache-2.0
// The codec-specific knowledge of vela-audio, one table each.
//
// Adding a codec to the tool:
//  - kProfiles: one row {codec, cut, encodeChunk, primingPayloads,
//    formatFromDecoder, fixedChannels, encodeFormat}.
//    `cut` tells how a raw capture splits into payloads: usually a fixed
//    length worked out from the stream's record (rate, channels and the
//    parameters a packet type or --param gave), or a FrameParser for
//    streams whose frames carry their own length. `encodeChunk` (null for
//    decoder-only codecs) is the PCM one Encode call takes.
//  - kDemoModes: one row per mode the demo should round-trip (codec,
//    label, rate, channels, encoder parameters). A row whose codec has no
//    encoder in this build (G.729A in a build without bcg729) is skipped.
//  - kWavTags: one row per WAVE format tag the tool knows by name; those
//    that `decode IN.wav` reads without flags have a function that
//    configures the stream from the fmt chunk (or says why a layout can't
//    be decoded).
// The coder and settings behind each TALK_AUDIO_* name are the installed
// talk table (VelaTalkCodecs.h), which hosts use too.
// The codec's short name comes from codec_names.h, generated from the
// factory's rows; whether the library has a coder is asked from
// CreateAudioEncoder/CreateAudioDecoder.
#include "codec_profiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <iterator>
#include <string>
#include <vector>

#include "VelaCodecFacts.h"
#include "amr_frames.h"
#include "tool_common.h"
#include "wav_format.h"

namespace vela_tool {

namespace {

// A parameter of the record, names compared ignoring letter case as the
// coders that spell "bitrate" in lower case do; fallback when absent.
int Param(const AudioCodecInfo& record, const char* name, int fallback) {
    if (record.params == nullptr) return fallback;
    for (int i = 0; i < record.paramCount; ++i) {
        const char* a = record.params[i].name;
        const char* b = name;
        while (*a != 0 && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (*a == 0 && *b == 0) return record.params[i].value;
    }
    return fallback;
}

int Channels(const AudioCodecInfo& record) { return record.channels > 0 ? record.channels : 1; }
int Rate(const AudioCodecInfo& record) { return record.sampleRate > 0 ? record.sampleRate : 8000; }

// Samples of one channel in 20 ms, the usual packet time of these devices.
int SamplesPer20ms(const AudioCodecInfo& record) { return Rate(record) / 50; }

// Payloads of bytes bytes; a hand-given length must be a multiple of unit
// (0: any), or exactly bytes for a decoder that takes one frame per call.
PayloadCut Fixed(int bytes, int unit = 0, bool onePerCall = false) {
    PayloadCut cut;
    cut.fixedBytes = bytes;
    cut.unit = onePerCall ? bytes : unit;
    cut.onePerCall = onePerCall;
    return cut;
}

PayloadCut Problem(const char* why) {
    PayloadCut cut;
    cut.problem = why;
    return cut;
}

// --- payload cutting -------------------------------------------------------

PayloadCut CutPcm(const AudioCodecInfo& s) {
    const int bytesPerSample = s.bitsPerSample == 8 ? 1 : 2;
    return Fixed(SamplesPer20ms(s) * Channels(s) * bytesPerSample, Channels(s) * bytesPerSample);
}

// One code byte per sample.
PayloadCut CutG711(const AudioCodecInfo& s) { return Fixed(SamplesPer20ms(s) * Channels(s), Channels(s)); }

// 20 ms of codes: "Bitrate" kbit/s (the decoder starts at 16) over 8 bits.
// The codes pack into whole bytes in groups of 4 (2 bits), 8 (3 bits), 2
// (4 bits) or 8 (5 bits): 1, 3, 1 and 5 bytes.
PayloadCut CutG726(const AudioCodecInfo& s) {
    const int kbit = Param(s, VELA_PARAM_BITRATE, 16);
    if (!VELA_G726_IS_RATE(kbit)) return Problem("G.726 \"Bitrate\" must be 16, 24, 32 or 40");
    return Fixed(kbit * 20 / 8, VELA_G726_GROUP_BYTES(kbit));
}

// 4-bit codes in groups of 4 bytes: 20 ms at 8000 Hz is 80 bytes.
PayloadCut CutICanTek(const AudioCodecInfo&) { return Fixed(80, 4); }

// The WAVE block sizes for 8 kHz IMA ADPCM: 256 bytes per channel.
PayloadCut CutImaAdpcm(const AudioCodecInfo& s) { return Fixed(256 * (Channels(s) == 2 ? 2 : 1)); }

// Bare codes, two per byte: 20 ms of them.
PayloadCut CutImaAdpcmNoHeader(const AudioCodecInfo& s) {
    const int group = Channels(s) == 2 ? 8 : 4;
    return Fixed(SamplesPer20ms(s) * (Channels(s) == 2 ? 2 : 1) / 2, group);
}

PayloadCut CutMsAdpcm(const AudioCodecInfo& s) {
    const int blockAlign = Param(s, VELA_PARAM_BLOCK_ALIGN, 0);
    if (blockAlign <= 0) return Problem("Microsoft ADPCM needs --param BlockAlign=N (the block length of the stream)");
    return Fixed(blockAlign, blockAlign);
}

PayloadCut CutEtroVision(const AudioCodecInfo&) { return Fixed(256, 256); }

// One block of the format the "MS-ADPCM" driver offers:
// 256 x channels x max(1, rate / 11025) bytes.
PayloadCut CutAcm(const AudioCodecInfo& s) {
    const int scale = Rate(s) / 11025 > 1 ? Rate(s) / 11025 : 1;
    return Fixed(256 * Channels(s) * scale, 256 * Channels(s) * scale);
}

// One 10-byte frame behind "paddingByteCount" bytes.
PayloadCut CutG729(const AudioCodecInfo& s) {
    const int padding = Param(s, VELA_PARAM_PADDING_BYTE_COUNT, 0);
    if (padding < 0) return Problem("G.729 \"paddingByteCount\" must not be negative");
    return Fixed(padding + VELA_G729_FRAME_BYTES, padding + VELA_G729_FRAME_BYTES);
}

PayloadCut CutGsm(const AudioCodecInfo&) { return Fixed(VELA_GSM0610_FRAME_BYTES, VELA_GSM0610_FRAME_BYTES, true); }

// One 20 ms frame: "bitrate" / 400 bytes.
PayloadCut CutG7221(const AudioCodecInfo& s) {
    const int bitrate = Param(s, VELA_PARAM_BIT_RATE_BPS, 24000);
    if (bitrate != 16000 && bitrate != 24000 && bitrate != 32000) {
        return Problem("G.722.1 \"bitrate\" must be 16000, 24000 or 32000");
    }
    return Fixed(bitrate / 400, bitrate / 400);
}

// A storage-format frame: its header byte, then the speech bytes of its
// type. The whole length, even when fewer bytes are at hand: the reader
// fetches the rest.
std::size_t AmrStorageFrame(const uint8_t* data, std::size_t size, const AudioCodecInfo&) {
    if (size == 0) return 0;
    return 1 + static_cast<std::size_t>(vela::AmrSpeechBytesAfter(data[0]));
}

PayloadCut CutAmr(const AudioCodecInfo& s) {
    if (Param(s, VELA_PARAM_HAS_FRAME_HEADER, 0) != 0) {
        PayloadCut cut;
        cut.parser = &AmrStorageFrame;
        return cut;
    }
    const int bitrate = Param(s, VELA_PARAM_BIT_RATE_BPS, 0);
    for (int mode = 0; mode < 8; ++mode) {
        if (vela::kAmrModeBitrate[mode] == bitrate) return Fixed(vela::kAmrSpeechBytes[mode], 0, true);
    }
    return Problem("AMR-NB without frame headers needs --param bitrate=N (4750 ... 12200), "
                   "or --param HasFrameHeader=1");
}

// An ADTS frame (ISO/IEC 13818-7, ISO/IEC 14496-3 1.A.2): 12-bit sync word,
// the frame length in 13 bits from bit 30 of the header, counting the
// header. The whole length, even when fewer bytes are at hand.
std::size_t AdtsFrame(const uint8_t* data, std::size_t size, const AudioCodecInfo&) {
    if (size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return 0;
    const std::size_t length = (static_cast<std::size_t>(data[3] & 0x03) << 11) |
                               (static_cast<std::size_t>(data[4]) << 3) | (static_cast<std::size_t>(data[5]) >> 5);
    const std::size_t header = (data[1] & 0x01) != 0 ? 7 : 9;  // protection_absent 0: a CRC follows
    return length < header ? 0 : length;
}

PayloadCut CutAac(const AudioCodecInfo&) {
    PayloadCut cut;
    cut.parser = &AdtsFrame;
    return cut;
}

// --- PCM per Encode call -----------------------------------------------------

// 20 ms of samples, any number of which can be coded.
EncodeChunk EncodeSamples(const AudioCodecInfo& s) {
    return {SamplesPer20ms(s) * Channels(s) * 2, Channels(s) * 2};
}

// G.726 codes come in groups of 8 samples at 24 and 40 kbit/s.
EncodeChunk EncodeG726(const AudioCodecInfo& s) { return {(SamplesPer20ms(s) / 8) * 8 * 2, 8 * 2}; }

// Mono: 505 samples make one 256-byte block; the first rides in the header
// only and the library's decoder starts after it, so each block begins
// with the last sample of the one before and the decoded blocks join
// without a gap. Stereo: 63 chunks of 8 sample pairs make one 512-byte
// block.
EncodeChunk EncodeImaAdpcm(const AudioCodecInfo& s) {
    if (Param(s, VELA_PARAM_CHANNEL, 1) == 2) return {1008 * 2, 1008 * 2};
    return {505 * 2, 505 * 2, 2};
}

// Two 80-sample frames per call.
EncodeChunk EncodeG729(const AudioCodecInfo&) { return {2 * VELA_G729_FRAME_SAMPLES * 2, VELA_G729_FRAME_SAMPLES * 2}; }

// One frame: 320 samples at 7 kHz bandwidth, 640 at 14 kHz.
EncodeChunk EncodeG7221(const AudioCodecInfo& s) {
    const int bytes = Param(s, VELA_PARAM_BANDWIDTH, 7000) == 14000 ? 1280 : 640;
    return {bytes, bytes};
}

// One 160-sample frame per call.
EncodeChunk EncodeGsm(const AudioCodecInfo&) { return {VELA_GSM0610_FRAME_SAMPLES * 2, VELA_GSM0610_FRAME_SAMPLES * 2}; }

// --- PCM an encoder needs ----------------------------------------------------

PcmFormat NarrowbandMono(const AudioCodecInfo&) { return {8000, 1}; }

// 16 kHz PCM for the 7 kHz bandwidth; the 14 kHz mode codes 32 kHz PCM.
PcmFormat G7221Format(const AudioCodecInfo& s) { return {Param(s, VELA_PARAM_BANDWIDTH, 7000) == 14000 ? 32000 : 16000, 1}; }

// The channel count of the blocks, at any rate.
PcmFormat ImaFormat(const AudioCodecInfo& s) { return {0, Param(s, VELA_PARAM_CHANNEL, 1) == 2 ? 2 : 1}; }

constexpr CodecProfile kProfiles[] = {
    // codec                        cut                   encodeChunk      priming  formatFromDecoder
    {AUDIO_CODEC_AAC,                 &CutAac,              nullptr,         1,       true},
    {AUDIO_CODEC_ACM,                 &CutAcm,              nullptr,         0,       false, 0, nullptr, 0, {}, nullptr,
     "a format the MS-ADPCM driver offers", 2},
    {AUDIO_CODEC_ADPCM_MS,            &CutMsAdpcm,          nullptr,         0,       false, 0, nullptr, 0, {}, nullptr,
     nullptr, 2},
    {AUDIO_CODEC_ADPCM_MS_ETROVISION, &CutEtroVision,       nullptr,         0,       false, 2},
    {AUDIO_CODEC_G711,                &CutG711,             &EncodeSamples,  0,       false},
    // The encoder's own bit order is the other one than the decoder's; the
    // tool makes both read and write the first code in the high bits.
    {AUDIO_CODEC_G726,                &CutG726,             &EncodeG726,     0,       false, 0, nullptr, 0,
     {{VELA_PARAM_BIG_ENDIAN, 1}}},
    {AUDIO_CODEC_G729,                &CutG729,             &EncodeG729,     0,       false, 0, &NarrowbandMono, 0, {},
     nullptr, "8000 Hz, 1 channel, 16 bits (and one G.729 decoder at a time)", 1},
    {AUDIO_CODEC_AMR,                 &CutAmr,              nullptr,         0,       false},
    {AUDIO_CODEC_PCM,                 &CutPcm,              &EncodeSamples,  0,       false},
    {AUDIO_CODEC_IMA_ADPCM,           &CutImaAdpcm,         &EncodeImaAdpcm, 0,       false, 0, &ImaFormat, 0,
     {}, VELA_PARAM_CHANNEL, nullptr, 2},
    {AUDIO_CODEC_IMA_ADPCM_NOHEADER,  &CutImaAdpcmNoHeader, nullptr,         0,       false, 0, nullptr, 0, {}, nullptr,
     nullptr, 2},
    // The decoder's own defaults, given to the encoder too.
    {AUDIO_CODEC_G7221,               &CutG7221,            &EncodeG7221,    0,       false, 0, &G7221Format, 16000,
     {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}, nullptr,
     "16000 Hz, 1 channel, 16 bits (for the 14 kHz bandwidth too), with bitrate 24000 or 32000", 1},
    {AUDIO_CODEC_G72X2_ICANTEK,       &CutICanTek,          nullptr,         0,       false},
    {AUDIO_CODEC_GSM0610,             &CutGsm,              &EncodeGsm,      0,       false, 0, &NarrowbandMono},
};

// The parameters whose values the coders restrict (G.711, G.726, IMA ADPCM,
// AMR-NB and G.722.1).
constexpr ParamValues kParamValues[] = {
    {AUDIO_CODEC_G711, Direction::kBoth, VELA_PARAM_TYPE, {0, 1}, 2, "0 A-law, 1 mu-law"},
    {AUDIO_CODEC_G726, Direction::kBoth, VELA_PARAM_BITRATE, {VELA_G726_RATE_LIST}, VELA_G726_RATE_COUNT, "kbit/s"},
    {AUDIO_CODEC_IMA_ADPCM, Direction::kEncode, VELA_PARAM_CHANNEL, {1, 2}, 2, "channels"},
    {AUDIO_CODEC_AMR, Direction::kDecode, VELA_PARAM_BIT_RATE_BPS,
     {vela::kAmrModeBitrate[0], vela::kAmrModeBitrate[1], vela::kAmrModeBitrate[2], vela::kAmrModeBitrate[3],
      vela::kAmrModeBitrate[4], vela::kAmrModeBitrate[5], vela::kAmrModeBitrate[6], vela::kAmrModeBitrate[7]},
     8, "bit/s"},
    {AUDIO_CODEC_G7221, Direction::kEncode, VELA_PARAM_BIT_RATE_BPS, {16000, 24000, 32000}, 3, "bit/s"},
    {AUDIO_CODEC_G7221, Direction::kDecode, VELA_PARAM_BIT_RATE_BPS, {24000, 32000}, 2, "bit/s"},
    {AUDIO_CODEC_G7221, Direction::kBoth, VELA_PARAM_BANDWIDTH, {7000, 14000}, 2, "Hz"},
};

// AMR storage files (RFC 4867, section 5): "#!AMR\n", then frames each
// with its header byte.
constexpr StorageFormat kStorageFormats[] = {
    {AUDIO_CODEC_AMR, "#!AMR\n", 6, {VELA_PARAM_HAS_FRAME_HEADER, 1}, 8000, 1},
};

// The demo's round trips, in the order the table prints them.
constexpr DemoMode kDemoModes[] = {
    {AUDIO_CODEC_PCM, "8000 Hz", 8000, 1, {}, 0},
    {AUDIO_CODEC_PCM, "16000 Hz", 16000, 1, {}, 0},
    {AUDIO_CODEC_G711, "A-law", 8000, 1, {{VELA_PARAM_TYPE, 0}}, 0},
    {AUDIO_CODEC_G711, "mu-law", 8000, 1, {{VELA_PARAM_TYPE, 1}}, 0},
    {AUDIO_CODEC_G726, "16 kbit/s BE", 8000, 1, {{VELA_PARAM_BITRATE, 16}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0},
    {AUDIO_CODEC_G726, "16 kbit/s LE", 8000, 1, {{VELA_PARAM_BITRATE, 16}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0},
    {AUDIO_CODEC_G726, "24 kbit/s BE", 8000, 1, {{VELA_PARAM_BITRATE, 24}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0},
    {AUDIO_CODEC_G726, "24 kbit/s LE", 8000, 1, {{VELA_PARAM_BITRATE, 24}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0},
    {AUDIO_CODEC_G726, "32 kbit/s BE", 8000, 1, {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0},
    {AUDIO_CODEC_G726, "32 kbit/s LE", 8000, 1, {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0},
    {AUDIO_CODEC_G726, "40 kbit/s BE", 8000, 1, {{VELA_PARAM_BITRATE, 40}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0},
    {AUDIO_CODEC_G726, "40 kbit/s LE", 8000, 1, {{VELA_PARAM_BITRATE, 40}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0},
    {AUDIO_CODEC_IMA_ADPCM, "mono", 8000, 1, {{VELA_PARAM_CHANNEL, 1}}, 0},
    {AUDIO_CODEC_IMA_ADPCM, "stereo", 8000, 2, {{VELA_PARAM_CHANNEL, 2}}, 0},
    {AUDIO_CODEC_G729, "Annex A", 8000, 1, {}, 0},
    {AUDIO_CODEC_GSM0610, "full rate", 8000, 1, {}, 0},
    {AUDIO_CODEC_G7221, "24 kbit/s 7 kHz", 16000, 1, {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}, 0},
    {AUDIO_CODEC_G7221, "32 kbit/s 7 kHz", 16000, 1, {{VELA_PARAM_BIT_RATE_BPS, 32000}, {VELA_PARAM_BANDWIDTH, 7000}}, 0},
    // The 14 kHz mode codes 32 kHz PCM while the coders are told 16000 Hz.
    {AUDIO_CODEC_G7221, "24 kbit/s 14 kHz", 16000, 1, {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 14000}}, 32000},
    {AUDIO_CODEC_G7221, "32 kbit/s 14 kHz", 16000, 1, {{VELA_PARAM_BIT_RATE_BPS, 32000}, {VELA_PARAM_BANDWIDTH, 14000}}, 32000},
};

// --- WAV files in codec formats ----------------------------------------------

void SetFormat(AudioCodecInfo& stream, AudioCodecEnum codec, const WavFormat& wav, int bits) {
    stream.codecType = codec;
    stream.sampleRate = static_cast<int32_t>(wav.sampleRate);
    stream.channels = wav.channels;
    stream.bitsPerSample = bits;
}

// 20 ms of a format with whole blocks of blockAlign bytes (one per frame of samples).
// (The rate is at most 384000 Hz here.) Payloads stay within 1 MiB.
int BlocksPer20ms(const WavFormat& wav) {
    const int block = std::max<int>(1, wav.blockAlign);
    const int frames = std::min(std::max(1, static_cast<int>(wav.sampleRate / 50)), std::max(1, (1 << 20) / block));
    return frames * block;
}

const char* WavPcm(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.bitsPerSample != 8 && wav.bitsPerSample != 16) return "PCM of other widths than 8 and 16 bits";
    SetFormat(stream, AUDIO_CODEC_PCM, wav, wav.bitsPerSample);
    cut = Fixed(BlocksPer20ms(wav));
    return nullptr;
}

const char* WavG711(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut, int type) {
    if (wav.bitsPerSample != 8) return "G.711 with other than 8 bits per code";
    SetFormat(stream, AUDIO_CODEC_G711, wav, 16);
    SetRecordParams(stream, {{VELA_PARAM_TYPE, type}});
    cut = Fixed(BlocksPer20ms(wav));
    return nullptr;
}
const char* WavALaw(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) { return WavG711(wav, stream, cut, 0); }
const char* WavMuLaw(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) { return WavG711(wav, stream, cut, 1); }

const char* WavMsAdpcm(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.channels != 1 && wav.channels != 2) return "Microsoft ADPCM with more than two channels";
    if (wav.blockAlign < 7 * wav.channels) return "Microsoft ADPCM blocks shorter than their headers";
    SetFormat(stream, AUDIO_CODEC_ADPCM_MS, wav, 16);
    const int samplesPerBlock = wav.extra.size() >= 2 ? (wav.extra[0] | wav.extra[1] << 8) : 0;
    std::vector<NamedValue> params;
    if (samplesPerBlock > 0) params.push_back({VELA_PARAM_SAMPLE_PER_BLOCK, samplesPerBlock});
    params.push_back({VELA_PARAM_BLOCK_ALIGN, wav.blockAlign});
    SetRecordParams(stream, params);
    cut = Fixed(wav.blockAlign);
    cut.wholeOnly = true;
    return nullptr;
}

const char* WavImaAdpcm(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.channels != 1 && wav.channels != 2) return "IMA ADPCM with more than two channels";
    if (wav.bitsPerSample != 4) return "IMA ADPCM with other than 4 bits per code";
    if (wav.blockAlign <= 4 * wav.channels) return "IMA ADPCM blocks no longer than their headers";
    SetFormat(stream, AUDIO_CODEC_IMA_ADPCM, wav, 16);
    cut = Fixed(wav.blockAlign);
    cut.wholeOnly = true;
    cut.headerSamples = true;
    return nullptr;
}

// G.726 in WAV: the rate from the bits per code. The codes are read in the
// big-endian packing, the decoder's default; --param BigEndian=0 reads the
// other.
const char* WavG726(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.channels != 1) return "G.726 with more than one channel";
    if (wav.bitsPerSample < 2 || wav.bitsPerSample > 5) return "G.726 with other than 2 to 5 bits per code";
    SetFormat(stream, AUDIO_CODEC_G726, wav, 16);
    SetRecordParams(stream, {{VELA_PARAM_BITRATE, wav.bitsPerSample * 8}, {VELA_PARAM_BIG_ENDIAN, 1}});
    cut = Fixed(wav.bitsPerSample * 20);  // 20 ms: 160 codes
    return nullptr;
}

const char* WavG721(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.channels != 1) return "G.721 with more than one channel";
    SetFormat(stream, AUDIO_CODEC_G726, wav, 16);
    SetRecordParams(stream, {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 1}});
    cut = Fixed(80);
    return nullptr;
}

const char* WavGsm(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.blockAlign == 65) return "GSM 06.10 in WAV49 framing (65-byte blocks of two frames); the library decodes plain 33-byte frames";
    if (wav.blockAlign != VELA_GSM0610_FRAME_BYTES || wav.channels != 1) return "GSM 06.10 other than mono 33-byte frames";
    SetFormat(stream, AUDIO_CODEC_GSM0610, wav, 16);
    cut = Fixed(VELA_GSM0610_FRAME_BYTES);
    cut.wholeOnly = true;
    return nullptr;
}

const char* WavG729(const WavFormat& wav, AudioCodecInfo& stream, PayloadCut& cut) {
    if (wav.channels != 1) return "G.729 with more than one channel";
    if (wav.blockAlign != 0 && wav.blockAlign % 10 != 0) return "G.729 blocks that are not whole 10-byte frames";
    SetFormat(stream, AUDIO_CODEC_G729, wav, 16);
    cut = Fixed(wav.blockAlign != 0 ? wav.blockAlign : 10);
    cut.wholeOnly = true;
    return nullptr;
}

constexpr WavTagProfile kWavTags[] = {
    {0x0001, "PCM", &WavPcm},
    {0x0002, "Microsoft ADPCM", &WavMsAdpcm},
    {0x0003, "IEEE float", nullptr},
    {0x0006, "A-law", &WavALaw},
    {0x0007, "mu-law", &WavMuLaw},
    {0x0011, "IMA ADPCM", &WavImaAdpcm},
    {0x0031, "GSM 06.10", &WavGsm},
    {0x0040, "G.721 ADPCM", &WavG721},  // G.726 at 32 kbit/s
    {0x0045, "G.726 ADPCM", &WavG726},
    {0x0050, "MPEG audio", nullptr},
    {0x0055, "MP3", nullptr},
    {0x0064, "G.726 ADPCM", &WavG726},
    {0x0083, "G.729A", &WavG729},
    {0x00FF, "AAC", nullptr},
    {0x0140, "G.726 ADPCM", &WavG726},
    {0xA106, "AAC", nullptr},
};

}  // namespace

const ParamValues* FindParamValues(AudioCodecEnum codec, Direction direction, const char* name) {
    for (const auto& row : kParamValues) {
        if (row.codec == codec && (static_cast<int>(row.direction) & static_cast<int>(direction)) != 0 &&
            strcasecmp(row.name, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

std::string ValueList(const ParamValues& values) {
    std::string out;
    for (int i = 0; i < values.count; ++i) {
        if (i > 0) out += i + 1 == values.count ? " or " : ", ";
        out += std::to_string(values.values[i]);
    }
    if (values.meaning[0] != 0) out += std::string(" (") + values.meaning + ")";
    return out;
}

std::string AcceptedParams(AudioCodecEnum codec, Direction direction) {
    std::string out;
    for (const auto& row : kParamValues) {
        if (row.codec != codec || (static_cast<int>(row.direction) & static_cast<int>(direction)) == 0) continue;
        out += std::string(out.empty() ? "" : "; ") + row.name + " " + ValueList(row);
    }
    return out;
}

const WavTagProfile* FindWavTag(uint16_t tag) {
    for (const auto& row : kWavTags) {
        if (row.tag == tag && row.describe != nullptr) return &row;
    }
    return nullptr;
}

std::string WavTagName(uint16_t tag) {
    for (const auto& row : kWavTags) {
        if (row.tag == tag) return row.name;
    }
    return "";
}

const CodecProfile* FindProfile(AudioCodecEnum codec) {
    for (const auto& row : kProfiles) {
        if (row.codec == codec) return &row;
    }
    return nullptr;
}

const StorageFormat* FindStorageFormat(AudioCodecEnum codec, const uint8_t* data, std::size_t size) {
    for (const auto& row : kStorageFormats) {
        if ((codec == 0 || row.codec == codec) && size >= row.magicBytes && std::memcmp(data, row.magic, row.magicBytes) == 0) {
            return &row;
        }
    }
    return nullptr;
}

DemoModeTable DemoModes() { return {kDemoModes, std::size(kDemoModes)}; }

}  // namespace vela_tool
