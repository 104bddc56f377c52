// SPDX-License-Identifier: Apache-2.0
#include "vela_formats.h"

#include <VelaCodecFacts.h>
#include <VelaTalkCodecs.h>
#include <amr_frames.h>
#include <gst/audio/audio.h>

#include <algorithm>
#include <cstring>

namespace vela_gst {

namespace {

// Parameter names as the library's coders spell them.
constexpr const char kG711Type[] = VELA_PARAM_TYPE;
constexpr const char kG726Bitrate[] = VELA_PARAM_BITRATE;
constexpr const char kG726BigEndian[] = VELA_PARAM_BIG_ENDIAN;
constexpr const char kBitrateBps[] = VELA_PARAM_BIT_RATE_BPS;
constexpr const char kBandwidth[] = VELA_PARAM_BANDWIDTH;
constexpr const char kHasFrameHeader[] = VELA_PARAM_HAS_FRAME_HEADER;
constexpr const char kBlockAlign[] = VELA_PARAM_BLOCK_ALIGN;
constexpr const char kPaddingByteCount[] = VELA_PARAM_PADDING_BYTE_COUNT;

// The caps name of payloads that a device SDK hands over with their packet
// type, for hosts that push them into a pipeline themselves.
constexpr const char kPayloadCapsName[] = "audio/x-vela-payload";

constexpr int kGsmFrameBytes = VELA_GSM0610_FRAME_BYTES;
constexpr int kPcmBytesPerGsmFrame = 2 * VELA_GSM0610_FRAME_SAMPLES;
constexpr int kPcmBytesPerAmrFrame = 2 * VELA_AMR_FRAME_SAMPLES;
constexpr int kG729FrameBytes = VELA_G729_FRAME_BYTES;
constexpr int kPcmBytesPerG729Frame = 2 * VELA_G729_FRAME_SAMPLES;

// ADTS sampling frequency indices, ISO/IEC 14496-3 Table 1.18.
constexpr int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};

const char* const kDecoderCaps =
    "audio/x-alaw, rate=(int)[1, MAX], channels=(int)[1, 2]; "
    "audio/x-mulaw, rate=(int)[1, MAX], channels=(int)[1, 2]; "
    "audio/x-adpcm, layout=(string)g726, bitrate=(int){16000, 24000, 32000, 40000}, "
    "rate=(int)8000, channels=(int)1; "
    "audio/AMR, rate=(int)8000, channels=(int)1; "
    "audio/mpeg, mpegversion=(int){2, 4}, stream-format=(string){adts, raw}; "
    "audio/x-gsm, rate=(int)8000, channels=(int)1; "
    "audio/G729, rate=(int)8000, channels=(int)1; "
    // a block holds more than its header: 4 (IMA) or 7 (Microsoft) bytes a channel
    "audio/x-adpcm, layout=(string)dvi, block_align=(int)[5, MAX], rate=(int)[1, MAX], channels=(int)[1, 2]; "
    "audio/x-adpcm, layout=(string)microsoft, block_align=(int)[8, MAX], rate=(int)[1, MAX], "
    "channels=(int)[1, 2]; "
    "audio/G7221, rate=(int){16000, 32000}, bitrate=(int){24000, 32000}, channels=(int)1; "
    "audio/x-vela-payload";

// G.726 at every rate and packing, G.722.1 at both bandwidths and device
// payloads: GStreamer has no decoder for most of these, and avdec_g726
// (rank marginal) is no match for a bit-exact G.726.
const char* const kAutopluggedCaps =
    "audio/x-adpcm, layout=(string)g726, bitrate=(int){16000, 24000, 32000, 40000}, "
    "rate=(int)8000, channels=(int)1; "
    "audio/G7221, rate=(int){16000, 32000}, bitrate=(int){24000, 32000}, channels=(int)1; "
    "audio/x-vela-payload";

void AddParam(DecoderStream* s, const char* name, int value) {
    if (s->paramCount >= kMaxParams) return;
    s->paramNames[s->paramCount] = name;
    s->paramValues[s->paramCount] = value;
    ++s->paramCount;
}

void AddParam(TalkSetup* s, const char* name, int value) {
    if (s->paramCount >= kMaxParams) return;
    s->paramNames[s->paramCount] = name;
    s->paramValues[s->paramCount] = value;
    ++s->paramCount;
}

int IntField(const GstStructure* s, const char* name, int fallback) {
    int v = 0;
    return gst_structure_get_int(s, name, &v) ? v : fallback;
}

bool Fail(const char** why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// The units the decoder takes and how a gap is filled, from the codec and
// its settings; the AMR and AAC framings are set where their caps are read.
void SetUnits(DecoderStream* s) {
    const int channels = std::max(1, s->initChannels);
    switch (s->codec) {
        case AUDIO_CODEC_G711:
            s->framing = Framing::kGranules;
            s->unitBytes = channels;  // one code per sample
            break;
        case AUDIO_CODEC_G726:
            // the bytes of one group of 8 codes, or fewer where whole codes
            // fill a byte (ITU-T G.726 packed as RFC 3551 and I.366.2 do)
            s->framing = Framing::kGranules;
            s->unitBytes = VELA_G726_GROUP_BYTES(s->g726Bitrate);
            break;
        case AUDIO_CODEC_PCM:
            s->framing = Framing::kGranules;
            s->unitBytes = channels * (s->initBits == 8 ? 1 : 2);
            break;
        case AUDIO_CODEC_IMA_ADPCM_NOHEADER:
            s->framing = Framing::kGranules;
            s->unitBytes = channels;  // two codes per byte and channel
            break;
        case AUDIO_CODEC_G729:
            s->framing = Framing::kGranules;
            s->unitBytes = s->g729Padding + kG729FrameBytes;
            break;
        case AUDIO_CODEC_G7221:
            s->framing = Framing::kGranules;
            s->unitBytes = s->g7221FrameBytes;
            break;
        case AUDIO_CODEC_GSM0610:
            s->framing = Framing::kFrames;
            s->unitBytes = kGsmFrameBytes;
            break;
        case AUDIO_CODEC_ADPCM_MS:
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
            s->framing = Framing::kFrames;
            s->unitBytes = s->blockAlign;
            break;
        case AUDIO_CODEC_IMA_ADPCM:
            // WAV blocks have their block_align; a device's payload is one
            // block of whatever size it sends.
            if (s->blockAlign > 0) {
                s->framing = Framing::kFrames;
                s->unitBytes = s->blockAlign;
            }
            break;
        default:
            break;
    }
    if (s->unitBytes <= 0 && (s->framing == Framing::kGranules || s->framing == Framing::kFrames))
        s->framing = Framing::kWhole;
    switch (s->codec) {
        case AUDIO_CODEC_G711:
        case AUDIO_CODEC_G726:
        case AUDIO_CODEC_PCM:
        case AUDIO_CODEC_IMA_ADPCM:
        case AUDIO_CODEC_IMA_ADPCM_NOHEADER:
        case AUDIO_CODEC_ADPCM_MS:
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
        case AUDIO_CODEC_G72X2_ICANTEK:
            s->concealment = Concealment::kWaveform;
            break;
        case AUDIO_CODEC_AMR:
            // NO_DATA frames (frame type 15) only where frames carry their
            // header byte
            if (s->framing == Framing::kAmrStorage) s->concealment = Concealment::kAmrNoData;
            break;
        default:
            break;
    }
}

int AacRateIndex(int rate) {
    for (int i = 0; i < 13; ++i)
        if (kAacRates[i] == rate) return i;
    return -1;
}

// An ADTS header (ISO/IEC 14496-3, 1.A.2.2) for the given object type,
// rate index and channel configuration; the frame length is filled in per
// frame.
std::array<uint8_t, 7> AdtsTemplate(int objectType, int rateIndex, int channelConfig) {
    std::array<uint8_t, 7> h{};
    h[0] = 0xFF;
    h[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    h[2] = static_cast<uint8_t>(((objectType - 1) << 6) | (rateIndex << 2) | ((channelConfig >> 2) & 1));
    h[3] = static_cast<uint8_t>((channelConfig & 3) << 6);
    h[5] = 0x1F;  // buffer fullness 0x7FF: variable rate
    h[6] = 0xFC;
    return h;
}

// Reads the object type, rate index and channel configuration from an
// AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1). An SBR or PS signalling
// prefix gives way to the core object type, as an ADTS stream carries it.
bool ParseAudioSpecificConfig(const uint8_t* d, size_t n, int* objectType, int* rateIndex, int* channels) {
    if (n < 2) return false;
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits = (bits << 8) | (i < n ? d[i] : 0);
    int type = static_cast<int>(bits >> 27);
    int index = static_cast<int>((bits >> 23) & 15);
    int config = static_cast<int>((bits >> 19) & 15);
    if (index == 15) return false;  // an explicit 24-bit rate: no ADTS index
    if (type == 5 || type == 29) {
        if (n < 4) return false;
        // extension rate index (4 bits), then the core object type
        type = static_cast<int>((bits >> 10) & 31);
    }
    if (type < 1 || type > 4 || config > 7) return false;
    *objectType = type;
    *rateIndex = index;
    *channels = config;
    return true;
}

}  // namespace

GstCaps* DecoderSinkCaps(bool autopluggedOnly) {
    return gst_caps_from_string(autopluggedOnly ? kAutopluggedCaps : kDecoderCaps);
}

GstCaps* DecoderSrcCaps() {
    return gst_caps_from_string("audio/x-raw, format=(string){" GST_AUDIO_NE(S16) ", S16LE}"
                                ", layout=(string)interleaved, rate=(int)[1, MAX], channels=(int)[1, 8]");
}

bool StreamFromPacketType(int packetType, DecoderStream* stream, const char** why) {
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(packetType), &info);
    if (info.sampleRate == 0) return Fail(why, "the packet type is unknown to the library");
    DecoderStream s;
    s.codec = static_cast<AudioCodecEnum>(info.codecType);
    s.initChannels = info.channels;
    s.initBits = info.bitsPerSample;
    s.initRate = info.sampleRate;
    for (int i = 0; i < info.paramCount && i < kMaxParams; ++i) {
        // The names live in info, which goes away: map them to our own text.
        static const char* const kKnown[] = {kG711Type,     kG726Bitrate, kG726BigEndian, VELA_PARAM_SET_WAV_OUT_SHIFT,
                                             VELA_PARAM_OUTPUT_SCALE, kBitrateBps, kBandwidth, VELA_PARAM_SWAP_BYTE};
        for (const char* known : kKnown)
            if (std::strcmp(known, info.params[i].name) == 0) AddParam(&s, known, info.params[i].value);
    }
    s.outRate = info.sampleRate;
    s.outChannels = info.channels;
    s.pcm8 = info.bitsPerSample == 8 && (s.codec == AUDIO_CODEC_PCM || s.codec == AUDIO_CODEC_ACM);
    s.packetType = packetType;
    int v = 0;
    if (s.codec == AUDIO_CODEC_G726 && info.GetParameter(kG726Bitrate, v)) s.g726Bitrate = v;
    if (s.codec == AUDIO_CODEC_G7221) {
        int bitrate = 24000, bandwidth = 7000;
        info.GetParameter(kBitrateBps, bitrate);
        info.GetParameter(kBandwidth, bandwidth);
        s.g7221FrameBytes = VELA_G7221_FRAME_BYTES(bitrate);
        s.g7221FrameSamples = VELA_G7221_FRAME_SAMPLES(bandwidth);
        s.outRate = bandwidth == 14000 ? 32000 : 16000;
    }
    if (s.codec == AUDIO_CODEC_ADPCM_MS_ETROVISION) s.blockAlign = VELA_ETROVISION_BLOCK_BYTES;
    // ICanTek's decoder writes its samples little-endian on every host.
    s.littleEndianPcm = s.codec == AUDIO_CODEC_G72X2_ICANTEK;
    SetUnits(&s);
    // Probe the factory so that a packet type without a decoder on this
    // platform is refused at negotiation rather than at the first buffer.
    if (!DecoderPtr(VelaCreateDecoder(s.codec))) return Fail(why, "the library has no decoder for this packet type");
    *stream = s;
    return true;
}

bool StreamFromCaps(const GstStructure* st, int packetType, G726Packing packing, DecoderStream* stream,
                    const char** why) {
    const char* name = gst_structure_get_name(st);
    const int rate = IntField(st, "rate", 8000);
    const int channels = IntField(st, "channels", 1);
    DecoderStream s;
    s.initRate = s.outRate = rate;
    s.initChannels = s.outChannels = channels;

    if (std::strcmp(name, kPayloadCapsName) == 0) {
        int type = IntField(st, "packet-type", packetType);
        if (type < 0) return Fail(why, "no packet-type in the caps and none set on the element");
        return StreamFromPacketType(type, stream, why);
    }
    if (channels < 1 || rate < 1) return Fail(why, "bad rate or channel count");

    if (std::strcmp(name, "audio/x-alaw") == 0 || std::strcmp(name, "audio/x-mulaw") == 0) {
        if (channels > 2) return Fail(why, "G.711 with more than two channels");
        s.codec = AUDIO_CODEC_G711;
        AddParam(&s, kG711Type, name[8] == 'a' ? 0 : 1);
    } else if (std::strcmp(name, "audio/x-adpcm") == 0) {
        const char* layout = gst_structure_get_string(st, "layout");
        if (layout == nullptr) return Fail(why, "ADPCM caps without a layout");
        if (std::strcmp(layout, "g726") == 0) {
            const int bitrate = IntField(st, "bitrate", 0);
            if (bitrate % 1000 != 0 || !VELA_G726_IS_RATE(bitrate / 1000))
                return Fail(why, "G.726 needs a bitrate of 16000, 24000, 32000 or 40000");
            if (rate != 8000 || channels != 1) return Fail(why, "G.726 is 8000 Hz mono");
            bool bigEndian = true;
            const char* caps_packing = gst_structure_get_string(st, "packing");
            if (packing == G726Packing::kRfc3551) bigEndian = false;
            else if (packing == G726Packing::kAal2) bigEndian = true;
            else if (caps_packing && std::strcmp(caps_packing, "rfc3551") == 0) bigEndian = false;
            else if (caps_packing && std::strcmp(caps_packing, "aal2") != 0)
                return Fail(why, "G.726 packing is aal2 or rfc3551");
            s.codec = AUDIO_CODEC_G726;
            s.g726Bitrate = bitrate / 1000;
            AddParam(&s, kG726Bitrate, s.g726Bitrate);
            AddParam(&s, kG726BigEndian, bigEndian ? 1 : 0);
        } else if (std::strcmp(layout, "dvi") == 0 || std::strcmp(layout, "microsoft") == 0) {
            const int blockAlign = IntField(st, "block_align", 0);
            if (channels > 2) return Fail(why, "ADPCM with more than two channels");
            const int header = (layout[0] == 'd' ? VELA_IMA_HEADER_BYTES_PER_CHANNEL : VELA_MS_ADPCM_HEADER_BYTES_PER_CHANNEL) * channels;
            if (blockAlign <= header) return Fail(why, "ADPCM block_align missing or smaller than a block header");
            s.blockAlign = blockAlign;
            if (layout[0] == 'd') {
                s.codec = AUDIO_CODEC_IMA_ADPCM;
                s.imaHeaderSample = true;
            } else {
                s.codec = AUDIO_CODEC_ADPCM_MS;
                AddParam(&s, kBlockAlign, blockAlign);
            }
        } else {
            return Fail(why, "ADPCM layout the library does not decode");
        }
    } else if (std::strcmp(name, "audio/AMR") == 0) {
        if (rate != 8000 || channels != 1) return Fail(why, "AMR-NB is 8000 Hz mono");
        s.codec = AUDIO_CODEC_AMR;
        s.framing = Framing::kAmrStorage;
        AddParam(&s, kHasFrameHeader, 1);
    } else if (std::strcmp(name, "audio/x-gsm") == 0) {
        if (rate != 8000 || channels != 1) return Fail(why, "GSM 06.10 is 8000 Hz mono");
        s.codec = AUDIO_CODEC_GSM0610;
    } else if (std::strcmp(name, "audio/G729") == 0) {
        if (rate != 8000 || channels != 1) return Fail(why, "G.729 is 8000 Hz mono");
        s.codec = AUDIO_CODEC_G729;
        AddParam(&s, kPaddingByteCount, 0);
    } else if (std::strcmp(name, "audio/G7221") == 0) {
        const int bitrate = IntField(st, "bitrate", 24000);
        if (bitrate != 24000 && bitrate != 32000) return Fail(why, "G.722.1 bitrate is 24000 or 32000");
        if ((rate != 16000 && rate != 32000) || channels != 1)
            return Fail(why, "G.722.1 is 16000 Hz (7 kHz) or 32000 Hz (14 kHz, Annex C) mono");
        s.codec = AUDIO_CODEC_G7221;
        // The decoder runs at 16000 Hz in both modes; Annex C frames simply
        // carry twice the samples.
        s.initRate = 16000;
        AddParam(&s, kBitrateBps, bitrate);
        AddParam(&s, kBandwidth, rate == 32000 ? 14000 : 7000);
        s.g7221FrameBytes = VELA_G7221_FRAME_BYTES(bitrate);
        s.g7221FrameSamples = VELA_G7221_FRAME_SAMPLES(rate == 32000 ? 14000 : 7000);
        s.rfc5577Words = true;
    } else if (std::strcmp(name, "audio/mpeg") == 0) {
        const char* format = gst_structure_get_string(st, "stream-format");
        int version = IntField(st, "mpegversion", 0);
        if (version != 2 && version != 4) return Fail(why, "only AAC (MPEG-2/4) of audio/mpeg");
        s.codec = AUDIO_CODEC_AAC;
        if (format && std::strcmp(format, "adts") == 0) {
            s.framing = Framing::kAdts;
        } else if (format && std::strcmp(format, "raw") == 0) {
            int objectType = 2, rateIndex = AacRateIndex(rate), config = channels;
            const GValue* v = gst_structure_get_value(st, "codec_data");
            if (v && GST_VALUE_HOLDS_BUFFER(v)) {
                GstMapInfo map;
                GstBuffer* cd = gst_value_get_buffer(v);
                if (!gst_buffer_map(cd, &map, GST_MAP_READ)) return Fail(why, "unreadable codec_data");
                const bool ok = ParseAudioSpecificConfig(map.data, map.size, &objectType, &rateIndex, &config);
                gst_buffer_unmap(cd, &map);
                if (!ok) return Fail(why, "AAC codec_data the library cannot frame");
                if (config >= 1) s.initChannels = s.outChannels = config;
                s.initRate = s.outRate = kAacRates[rateIndex];
            } else if (!gst_structure_has_field(st, "rate") || !gst_structure_has_field(st, "channels") ||
                       rateIndex < 0 || channels > 7) {
                return Fail(why, "raw AAC needs codec_data (or rate and channels)");
            }
            s.framing = Framing::kRawAac;
            s.adtsTemplate = AdtsTemplate(objectType, rateIndex, config);
        } else {
            return Fail(why, "AAC stream-format is adts or raw");
        }
    } else {
        return Fail(why, "format the library does not decode");
    }
    SetUnits(&s);
    *stream = s;
    return true;
}

bool ConfigureDecoder(VelaDecoder* decoder, const DecoderStream& stream) {
    if (VelaDecoderInit(decoder, stream.initChannels, stream.initBits, stream.initRate) == 0) return false;
    for (int i = 0; i < stream.paramCount; ++i)
        if (VelaDecoderSetParameter(decoder, stream.paramNames[i], stream.paramValues[i]) == 0) return false;
    return true;
}

int ExpectedPcmBytes(const DecoderStream& s, int in, int lastGood) {
    if (in <= 0) return 0;
    const int stereo = s.initChannels == 2 ? 1 : 0;
    switch (s.codec) {
        case AUDIO_CODEC_G711:
            return 2 * in;
        case AUDIO_CODEC_G726:
            if (!VELA_G726_IS_RATE(s.g726Bitrate)) return lastGood;
            // whole packing groups, a partial one rounded up
            return (in + VELA_G726_GROUP_BYTES(s.g726Bitrate) - 1) / VELA_G726_GROUP_BYTES(s.g726Bitrate) * 2 *
                   VELA_G726_GROUP_CODES(s.g726Bitrate);
        case AUDIO_CODEC_PCM:
            return s.pcm8 ? 2 * in : in;
        case AUDIO_CODEC_IMA_ADPCM: {
            const int header = VELA_IMA_HEADER_BYTES_PER_CHANNEL * (stereo ? 2 : 1);
            const int headerSample = s.imaHeaderSample ? 2 * (stereo + 1) : 0;
            return in > header ? 4 * (in - header) + headerSample : 0;
        }
        case AUDIO_CODEC_IMA_ADPCM_NOHEADER:
            return 4 * in;
        case AUDIO_CODEC_ADPCM_MS:
        case AUDIO_CODEC_ADPCM_MS_ETROVISION: {
            const int ba = s.blockAlign;
            const bool two = s.codec == AUDIO_CODEC_ADPCM_MS_ETROVISION || stereo;
            const int header = VELA_MS_ADPCM_HEADER_BYTES_PER_CHANNEL * (two ? 2 : 1);
            if (ba <= header) return 0;
            const int perBlock = two ? 2 * (4 + 2 * (ba - header)) : 2 * (2 + 2 * (ba - header));
            return in / ba * perBlock;
        }
        case AUDIO_CODEC_AMR:
            return s.framing == Framing::kAmrStorage ? kPcmBytesPerAmrFrame : (lastGood > 0 ? lastGood : kPcmBytesPerAmrFrame);
        case AUDIO_CODEC_GSM0610:
            return (in + kGsmFrameBytes - 1) / kGsmFrameBytes * kPcmBytesPerGsmFrame;
        // a frame cut short still stood for a whole frame's time
        case AUDIO_CODEC_G729: {
            const int unit = s.g729Padding + kG729FrameBytes;
            return (in + unit - 1) / unit * kPcmBytesPerG729Frame;
        }
        case AUDIO_CODEC_G7221:
            return s.g7221FrameBytes > 0
                       ? (in + s.g7221FrameBytes - 1) / s.g7221FrameBytes * s.g7221FrameSamples * 2
                       : 0;
        case AUDIO_CODEC_AAC:
            return lastGood > 0 ? lastGood : 2048 * (s.outChannels > 0 ? s.outChannels : 1);
        default:
            return lastGood;
    }
}

bool TalkSetupFor(TalkAudioCodec talk, TalkSetup* setup) {
    // The encoder and its settings come from the talk table; what is the
    // element's own is how much PCM one Encode call takes and how long its
    // output can be.
    const VelaTalkCodec* row = vela::FindTalkCodec(talk);
    if (row == nullptr) return false;
    TalkSetup t;
    t.codec = static_cast<AudioCodecEnum>(row->codec);
    t.rate = row->sampleRate;
    t.channels = row->channels;
    for (int i = 0; i < row->paramCount; ++i) AddParam(&t, row->params[i].name, row->params[i].value);
    switch (talk) {
        case TALK_AUDIO_PCM:
            t.rate = 0;          // any rate: the device takes what it is told
            t.frameSamples = 0;  // 20 ms at the negotiated rate
            break;
        case TALK_AUDIO_G711_ALAW:
        case TALK_AUDIO_G711_MULAW:
            t.maxFrameBytes = 160 * VELA_G711_BYTES_PER_SAMPLE;
            break;
        case TALK_AUDIO_G726_16_B:
        case TALK_AUDIO_G726_32_B:
        case TALK_AUDIO_G726_24_L:
        case TALK_AUDIO_G726_32_L:
            t.maxFrameBytes = 160 * VELA_G726_BITS_PER_CODE(t.paramValues[0]) / 8;
            break;
        case TALK_AUDIO_G7221_16K:
            t.frameSamples = VELA_G7221_FRAME_SAMPLES(t.paramValues[1]);
            t.maxFrameBytes = VELA_G7221_FRAME_BYTES(t.paramValues[0]);
            t.rfc5577Words = true;
            break;
        case TALK_AUDIO_G729A:
            t.frameSamples = VELA_G729_FRAME_SAMPLES;
            t.maxFrameBytes = kG729FrameBytes;
            break;
        case TALK_AUDIO_GSM_0610:
            t.maxFrameBytes = kGsmFrameBytes;
            break;
        case TALK_AUDIO_IMAADPCM_MS_2CH:
            // 504 sample pairs: the two headers and 63 groups fill 512 bytes.
            t.frameSamples = 504;
            t.maxFrameBytes = 512;
            break;
        case TALK_AUDIO_IMAADPCM_MS_1CH:
            // 505 samples: the header's sample and 504 codes fill 256 bytes.
            t.frameSamples = 505;
            t.maxFrameBytes = 256;
            break;
        default:
            return false;
    }
    *setup = t;
    return true;
}

GstCaps* TalkSrcCaps(TalkAudioCodec talk, int rate) {
    TalkSetup t;
    if (!TalkSetupFor(talk, &t)) return nullptr;
    switch (talk) {
        case TALK_AUDIO_PCM:
            return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16), "layout",
                                       G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, rate, "channels",
                                       G_TYPE_INT, 1, nullptr);
        case TALK_AUDIO_G711_ALAW:
        case TALK_AUDIO_G711_MULAW:
            return gst_caps_new_simple(talk == TALK_AUDIO_G711_ALAW ? "audio/x-alaw" : "audio/x-mulaw", "rate",
                                       G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr);
        case TALK_AUDIO_G726_16_B:
        case TALK_AUDIO_G726_32_B:
            // first code in the high bits: the AAL2 order that avdec_g726
            // and rtpg726pay take
            return gst_caps_new_simple("audio/x-adpcm", "layout", G_TYPE_STRING, "g726", "bitrate", G_TYPE_INT,
                                       t.paramValues[0] * 1000, "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT,
                                       1, "packing", G_TYPE_STRING, "aal2", nullptr);
        case TALK_AUDIO_G726_24_L:
        case TALK_AUDIO_G726_32_L:
            // RFC 3551 order, which GStreamer's G.726 decoders would read as
            // AAL2: the device payload caps say what it is (with the packet
            // type the encoder adds)
        case TALK_AUDIO_IMAADPCM_MS_2CH:
            // 504 sample pairs per block, where a WAV reader takes 505 from
            // a block of this size: a device payload, not layout=dvi
            return gst_caps_new_empty_simple(kPayloadCapsName);
        case TALK_AUDIO_G7221_16K:
            return gst_caps_new_simple("audio/G7221", "rate", G_TYPE_INT, 16000, "channels", G_TYPE_INT, 1,
                                       "bitrate", G_TYPE_INT, t.paramValues[0], nullptr);
        case TALK_AUDIO_G729A:
            return gst_caps_new_simple("audio/G729", "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr);
        case TALK_AUDIO_GSM_0610:
            return gst_caps_new_simple("audio/x-gsm", "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr);
        case TALK_AUDIO_IMAADPCM_MS_1CH:
            // a standard WAV IMA block: the header's sample and 504 codes
            return gst_caps_new_simple("audio/x-adpcm", "layout", G_TYPE_STRING, "dvi", "block_align", G_TYPE_INT,
                                       t.maxFrameBytes, "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT,
                                       t.channels, nullptr);
        default:
            return nullptr;
    }
}

GstCaps* TalkSinkCaps(TalkAudioCodec talk) {
    TalkSetup t;
    if (!TalkSetupFor(talk, &t)) return gst_caps_new_empty();
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16), "layout",
                                        G_TYPE_STRING, "interleaved", "channels", G_TYPE_INT, t.channels, nullptr);
    if (t.rate > 0)
        gst_caps_set_simple(caps, "rate", G_TYPE_INT, t.rate, nullptr);
    else
        gst_caps_set_simple(caps, "rate", GST_TYPE_INT_RANGE, 1, G_MAXINT, nullptr);
    return caps;
}

GstCaps* EncoderSrcTemplateCaps() {
    GstCaps* all = gst_caps_new_empty();
    for (int v = TALK_AUDIO_PCM; v <= TALK_AUDIO_IMAADPCM_MS_1CH; ++v) {
        GstCaps* c = TalkSrcCaps(static_cast<TalkAudioCodec>(v), 8000);
        if (c == nullptr) continue;
        if (v == TALK_AUDIO_PCM) gst_caps_set_simple(c, "rate", GST_TYPE_INT_RANGE, 1, G_MAXINT, nullptr);
        if (v == TALK_AUDIO_G7221_16K) gst_caps_set_simple(c, "rate", G_TYPE_INT, 16000, nullptr);
        all = gst_caps_merge(all, c);
    }
    return all;
}

void ConvertG7221WordOrder(uint8_t* data, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint8_t t = data[i];
        data[i] = data[i + 1];
        data[i + 1] = t;
    }
}

}  // namespace vela_gst
