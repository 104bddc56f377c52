/* SPDX-License-Identifier: Apache-2.0 */
/* VelaAudioCodec, C interface: the same catalogue, decoders and encoders as
 * VelaAudioCodec.h, for hosts that cannot use the C++ classes: programs in C,
 * programs built with a C++ compiler whose name mangling or virtual table
 * layout differs from the library's, and bindings from other languages.
 *
 * Coders are opaque handles. Every integer is a fixed-width type and every
 * record is made of int32_t fields and char arrays only, so the layouts are
 * the same for every compiler. Results are 1 for success and 0 for failure;
 * a null handle or pointer gives 0 (or does nothing) and no call throws.
 *
 * C89 with <stdint.h>, or C99 and later; also valid C++. */
#ifndef VELA_AUDIO_CODEC_C_H
#define VELA_AUDIO_CODEC_C_H

#include <stdint.h>

#include "VelaAudioCodec_export.h"
#include "VelaCodecFacts.h" /* the parameter names VELA_PARAM_* */

#ifdef __cplusplus
extern "C" {
#endif

/* The codec numbers the factories take (AudioCodecEnum in VelaAudioCodec.h).
 * 6 belongs to no codec. */
#define VELA_CODEC_AAC 1
#define VELA_CODEC_ACM 2
#define VELA_CODEC_ADPCM_MS 3
#define VELA_CODEC_ADPCM_MS_ETROVISION 4
#define VELA_CODEC_G711 5
#define VELA_CODEC_G726 7
#define VELA_CODEC_G729 8
#define VELA_CODEC_AMR 9
#define VELA_CODEC_PCM 10
#define VELA_CODEC_IMA_ADPCM 11
#define VELA_CODEC_IMA_ADPCM_NOHEADER 12
#define VELA_CODEC_G7221 13
#define VELA_CODEC_G72X2_ICANTEK 14
#define VELA_CODEC_GSM0610 15
#define VELA_CODEC_OTHER 16

/* The talk-back formats a device accepts (TalkAudioCodec); 0 is none. The
 * settings behind each are in VelaTalkCodecs.h. */
#define VELA_TALK_AUDIO_PCM 1
#define VELA_TALK_AUDIO_G711_ALAW 2
#define VELA_TALK_AUDIO_G711_MULAW 3
#define VELA_TALK_AUDIO_G726_16_B 4
#define VELA_TALK_AUDIO_G726_32_B 5
#define VELA_TALK_AUDIO_G726_24_L 6
#define VELA_TALK_AUDIO_G726_32_L 7
#define VELA_TALK_AUDIO_G7221_16K 8
#define VELA_TALK_AUDIO_G729A 9
#define VELA_TALK_AUDIO_GSM_0610 10
#define VELA_TALK_AUDIO_IMAADPCM_MS_2CH 11
#define VELA_TALK_AUDIO_IMAADPCM_MS_1CH 12

/* The most parameters one VelaCodecInfo holds; no packet type and no coder
 * has more than three. */
#define VELA_MAX_PARAMETERS 16

/* One named integer parameter, laid out like the C++ CodecParameter. */
typedef struct VelaCodecParameter {
    char name[256]; /* NUL-terminated, at most 255 characters */
    int32_t value;
} VelaCodecParameter;

/* The description of one stream: the fields of the C++ AudioCodecInfo, with
 * the parameters held in the record itself, so nothing is allocated or
 * released across the interface. */
typedef struct VelaCodecInfo {
    int32_t codecType;     /* an AudioCodecEnum value (VelaAudioCodec.h); 0 means none */
    int32_t bitsPerSample; /* bits per PCM sample */
    int32_t sampleRate;    /* Hz, per channel */
    int32_t auxCode;       /* carried for the host, never interpreted */
    int32_t channels;
    int32_t paramCount;    /* entries used in params, 0 to VELA_MAX_PARAMETERS */
    VelaCodecParameter params[VELA_MAX_PARAMETERS];
} VelaCodecInfo;

typedef struct VelaDecoder VelaDecoder;
typedef struct VelaEncoder VelaEncoder;

/* Catalogue. */

/* Fills info with the description of a packet type and returns 1, or returns
 * 0 for a packet type the library does not know; info then holds codec 0,
 * 0 bits, 0 Hz, auxCode 101, 1 channel and no parameters. */
VELA_API int32_t VelaGetCodecInfoByPacketType(int32_t packetType, VelaCodecInfo* info);
/* Writes the packet type that announces the format of info and returns 1, or
 * returns 0 and leaves *packetType alone when no packet type does (also for
 * a paramCount outside 0 to VELA_MAX_PARAMETERS). */
VELA_API int32_t VelaGetPacketTypeByCodecInfo(const VelaCodecInfo* info, int32_t* packetType);
/* The name of a talk codec (TalkAudioCodec, 1 to 12), or "" for any other
 * value. The text is static. */
VELA_API const char* VelaGetTalkCodecName(int32_t talkCodec);
/* The talk codec whose name equals name exactly, or 0 (also for null). */
VELA_API int32_t VelaGetTalkCodecType(const char* name);
/* Returns how many packet types the catalogue knows
 * (VELA_KNOWN_PACKET_TYPE_COUNT) and writes the first min(count, capacity)
 * of them to types, in ascending order. types may be null when capacity is
 * 0 or less; nothing is written then. */
VELA_API int32_t VelaGetKnownPacketTypes(int32_t* types, int32_t capacity);

/* Decoders: codec payload in, 16-bit PCM out. in/inBytes give the input;
 * *outBytes on entry is the capacity of out, in bytes. Before a coder runs,
 * the capacity is compared with the most the call could write
 * (VelaDecoderMaxOutputBytes for this inBytes): a call that could exceed it
 * returns 0, writes nothing and leaves *outBytes as it was. Otherwise
 * *outBytes receives the number of bytes written.
 *
 * A handle may be used from one thread at a time. Using a handle after its
 * Release call is undefined behaviour, as for any freed memory. */

/* A decoder for an AudioCodecEnum value, or null when there is none (or
 * memory ran out). End it with VelaDecoderRelease. */
VELA_API VelaDecoder* VelaCreateDecoder(int32_t codec);
/* Sets the decoder up for a PCM format; 0 for formats no coder carries
 * (channels outside VELA_MIN_CHANNELS to VELA_MAX_CHANNELS, bits other than
 * 8 or 16, a rate outside VELA_MIN_SAMPLE_RATE to VELA_MAX_SAMPLE_RATE),
 * without calling the coder, and for formats this codec refuses. */
VELA_API int32_t VelaDecoderInit(VelaDecoder* decoder, int32_t channels, int32_t bitsPerSample,
                                 int32_t sampleRate);
/* 1 when the name is known and the value taken, else 0. */
VELA_API int32_t VelaDecoderSetParameter(VelaDecoder* decoder, const char* name, int32_t value);
VELA_API int32_t VelaDecoderDecode(VelaDecoder* decoder, const void* in, int32_t inBytes, void* out,
                                   int32_t* outBytes);
/* Replaces the parameters of info with the decoder's; the other fields are
 * not touched. 0 when the decoder has none (info is then left alone). */
VELA_API int32_t VelaDecoderGetParameters(VelaDecoder* decoder, VelaCodecInfo* info);
/* The most bytes one VelaDecoderDecode call with inBytes of input can write
 * with the decoder's present format and parameters: exactly what it writes,
 * or at most one frame (one block, one packing group) above. 0 for a null
 * decoder or a negative inBytes, and when the call would write nothing
 * (for instance before a required Init). A host sizes out with it. */
VELA_API int32_t VelaDecoderMaxOutputBytes(const VelaDecoder* decoder, int32_t inBytes);
/* Writes the format the decoder outputs now and returns 1; 0 (nothing
 * written) for a null decoder or pointer. The format can differ from the
 * one given to VelaDecoderInit: an AAC stream sets its own (faad2 gives mono
 * AAC as two equal channels), AMR-NB, G.729A and GSM 06.10 always give
 * 8000 Hz mono. */
VELA_API int32_t VelaDecoderGetFormat(const VelaDecoder* decoder, int32_t* channels, int32_t* bitsPerSample,
                                      int32_t* sampleRate);
/* Frees the decoder; a null handle is ignored. */
VELA_API void VelaDecoderRelease(VelaDecoder* decoder);

/* Encoders: 16-bit PCM in, codec payload out (the same buffer convention).
 * Set parameters before VelaEncoderInit: some encoders apply them there. */

VELA_API VelaEncoder* VelaCreateEncoder(int32_t codec);
VELA_API int32_t VelaEncoderSetParameter(VelaEncoder* encoder, const char* name, int32_t value);
VELA_API int32_t VelaEncoderInit(VelaEncoder* encoder);
VELA_API int32_t VelaEncoderEncode(VelaEncoder* encoder, const void* in, int32_t inBytes, void* out,
                                   int32_t* outBytes);
/* Replaces the parameters of info with the encoder's, as for decoders; with
 * VelaGetPacketTypeByCodecInfo it tells which packet type announces the
 * talk-back stream. */
VELA_API int32_t VelaEncoderGetParameters(VelaEncoder* encoder, VelaCodecInfo* info);
/* The most bytes one VelaEncoderEncode call with inBytes of input can write,
 * as for decoders; 0 for a null encoder, a negative inBytes, or before a
 * required Init. */
VELA_API int32_t VelaEncoderMaxOutputBytes(const VelaEncoder* encoder, int32_t inBytes);
VELA_API void VelaEncoderRelease(VelaEncoder* encoder);

#ifdef __cplusplus
}
#endif

#endif /* VELA_AUDIO_CODEC_C_H */
