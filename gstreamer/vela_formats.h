// SPDX-License-Identifier: Apache-2.0
// What the GStreamer elements know about formats: which caps a decoder can
// serve and how to set the library's decoder up for them, and how each talk
// codec is encoded and announced. Only the library's public header is used.
#ifndef VELA_GST_FORMATS_H
#define VELA_GST_FORMATS_H

#include <VelaAudioCodec.h>
#include <VelaAudioCodec_c.h>
#include <gst/gst.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vela_gst {

// How G.726 codes sit in a byte. GStreamer's G.726 elements (avenc_g726,
// avdec_g726, rtpg726pay and rtpg726depay with their default force-aal2)
// hand over the ITU-T I.366.2 (AAL2) order, first code in the most
// significant bits; RFC 3551 puts the first code in the least significant
// bits.
enum class G726Packing { kFromCaps = 0, kAal2 = 1, kRfc3551 = 2 };

// How input is cut into the units the library's decoder takes. Upstream
// buffers need not hold whole units (a file source, a parser-less pipeline,
// a depayloader that splits frames): input is collected and handed over in
// whole units, as GStreamer's parsers would frame it.
enum class Framing {
    kWhole,       // each buffer in one call: device payloads of no known unit
    kGranules,    // as many whole unitBytes groups as there are, in one call
    kFrames,      // one unitBytes frame or block per call
    kAmrStorage,  // AMR storage-format frames (header byte first), one per call
    kAdts,        // ADTS frames, one per call
    kRawAac,      // raw access units, each given an ADTS header from codec_data
};

// How a gap in the input (a lost packet) is filled when concealment is on.
enum class Concealment {
    kSilence,   // the library's decoder has no bad-frame input
    kWaveform,  // pitch-period waveform substitution (ITU-T G.711 Appendix I)
    kAmrNoData, // the AMR engine's own concealment of NO_DATA frames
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
    int unitBytes = 0;        // kGranules and kFrames
    Concealment concealment = Concealment::kSilence;
    int outRate = 8000;       // PCM rate; for AAC the decoder's own report wins
    int outChannels = 1;
    bool pcm8 = false;        // the library passes 8-bit PCM through: widen it
    bool rfc5577Words = false;  // G.722.1 words big-endian on the wire (RFC 5577)
    bool imaHeaderSample = false;  // WAV IMA: the block header's sample is output too
    bool littleEndianPcm = false;  // the decoder writes S16LE on every host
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
// The source caps of both decoders: 16-bit PCM, native-endian except for
// ICanTek's decoder, which writes little-endian samples on every host.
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
bool ConfigureDecoder(VelaDecoder* decoder, const DecoderStream& stream);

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
    bool rfc5577Words = false;  // G.722.1 out in RFC 5577 (big-endian) word order
};

bool TalkSetupFor(TalkAudioCodec talk, TalkSetup* setup);
// The caps of the coded stream (without packet-type), for a negotiated rate.
GstCaps* TalkSrcCaps(TalkAudioCodec talk, int rate);
// The raw caps the encoder takes for a talk codec.
GstCaps* TalkSinkCaps(TalkAudioCodec talk);
// Every coded format the encoder may produce (its source pad template).
GstCaps* EncoderSrcTemplateCaps();

// The library's G.722.1 coders take and give their 16-bit words
// little-endian on every host; RFC 5577 sends them big-endian. The
// conversion is the same in both directions and on every host: the two
// bytes of each word change places (an odd tail byte is left alone).
void ConvertG7221WordOrder(uint8_t* data, size_t bytes);

// Coders owned by the element, through the C interface (whose calls check
// the output capacity and tell the output bound): the deleter hands them
// back to the library.
struct DecoderRelease {
    void operator()(VelaDecoder* d) const noexcept { VelaDecoderRelease(d); }
};
struct EncoderRelease {
    void operator()(VelaEncoder* e) const noexcept { VelaEncoderRelease(e); }
};
using DecoderPtr = std::unique_ptr<VelaDecoder, DecoderRelease>;
using EncoderPtr = std::unique_ptr<VelaEncoder, EncoderRelease>;

}  // namespace vela_gst

#endif  // VELA_GST_FORMATS_H
