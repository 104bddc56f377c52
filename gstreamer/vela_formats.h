// SPDX-License-Identifier: Apache-2.0
// What the GStreamer elements know about formats: which caps a decoder can
// serve and how to set the library's decoder up for them, and how each talk
// codec is encoded and announced. Only the library's public header is used.
#ifndef VELA_GST_FORMATS_H
#define VELA_GST_FORMATS_H

#include <VelaAudioCodec.h>
#include <gst/gst.h>

#include <array>
#include <cstdint>

namespace vela_gst {

// How G.726 codes sit in a byte. GStreamer's G.726 elements (avenc_g726,
// avdec_g726, rtpg726pay and rtpg726depay with their default force-aal2)
// hand over the ITU-T I.366.2 (AAL2) order, first code in the most
// significant bits; RFC 3551 puts the first code in the least significant
// bits.
enum class G726Packing { kFromCaps = 0, kAal2 = 1, kRfc3551 = 2 };

// How the payloads of a buffer reach the library's decoder.
enum class Framing {
    kWhole,       // the whole buffer in one call
    kAmrStorage,  // AMR storage-format frames (header byte first), one per call
    kGsmFrames,   // 33-byte GSM 06.10 frames, one per call
    kAdts,        // ADTS frames, one per call
    kRawAac,      // raw access units, each given an ADTS header from codec_data
    kImaBlocks,   // IMA ADPCM blocks of blockAlign bytes, one per call
};

constexpr int kMaxParams = 4;

// Everything a decoder element needs to build and drive one stream.
struct DecoderStream {
    AudioCodecEnum codec = AudioCodecEnum(0);
    int initChannels = 1;
    int initBits = 16;
    int initRate = 8000;
    int paramCount = 0;
    const char* paramNames[kMaxParams] = {};
    int paramValues[kMaxParams] = {};
    Framing framing = Framing::kWhole;
    int outRate = 8000;       // PCM rate; for AAC the decoder's own report wins
    int outChannels = 1;
    bool pcm8 = false;        // the library passes 8-bit PCM through: widen it
    bool swapWords = false;   // RFC 5577 G.722.1 words, big-endian on the wire
    int blockAlign = 0;       // MS and IMA ADPCM
    int g726Bitrate = 0;      // kbit/s
    int g7221FrameBytes = 0;
    int g7221FrameSamples = 0;
    int g729Padding = 0;
    std::array<uint8_t, 7> adtsTemplate{};  // for Framing::kRawAac
    int packetType = -1;      // when the stream came as a packet type
};

// The sink caps of velaaudiodec (every format) and of velaaudioautodec (the
// formats where the library is the better or the only decoder).
GstCaps* DecoderSinkCaps(bool autopluggedOnly);
// The source caps of both decoders: native-endian 16-bit PCM.
GstCaps* DecoderSrcCaps();

// Fills stream for the caps structure s. packetType is the element's
// property, used when s is the packet-type caps without its field; packing
// overrides the caps' G.726 packing unless kFromCaps. Returns false, with a
// reason in *why (static text), for caps the library cannot serve.
bool StreamFromCaps(const GstStructure* s, int packetType, G726Packing packing, DecoderStream* stream,
                    const char** why);
// Fills stream for a packet type of the library's catalogue.
bool StreamFromPacketType(int packetType, DecoderStream* stream, const char** why);

// Adds the stream's parameters to a freshly created decoder and runs Init.
bool ConfigureDecoder(CAudioDecoderBase* decoder, const DecoderStream& stream);

// PCM bytes a payload of inBytes should have produced: the length of the
// silence that stands in for a payload that fails to decode. lastGood is the
// size of the last decoded frame, used where the payload doesn't tell.
int ExpectedPcmBytes(const DecoderStream& stream, int inBytes, int lastGood);

// Encoder side: one talk codec.
struct TalkSetup {
    AudioCodecEnum codec = AudioCodecEnum(0);
    int rate = 8000;          // 0: any rate
    int channels = 1;
    int frameSamples = 160;   // per channel, per Encode call
    int paramCount = 0;
    const char* paramNames[kMaxParams] = {};
    int paramValues[kMaxParams] = {};
    int maxFrameBytes = 0;    // coded bytes of one full frame
    bool swapWords = false;   // G.722.1 out in RFC 5577 word order
};

bool TalkSetupFor(TalkAudioCodec talk, TalkSetup* setup);
// The caps of the coded stream (without packet-type), for a negotiated rate.
GstCaps* TalkSrcCaps(TalkAudioCodec talk, int rate);
// The raw caps the encoder takes for a talk codec.
GstCaps* TalkSinkCaps(TalkAudioCodec talk);
// Every coded format the encoder may produce (its source pad template).
GstCaps* EncoderSrcTemplateCaps();

// Swaps the two bytes of each 16-bit word in place (odd tail left alone).
void SwapWords(uint8_t* data, size_t bytes);

}  // namespace vela_gst

#endif  // VELA_GST_FORMATS_H
