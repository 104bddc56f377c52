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

#ifdef __cplusplus
extern "C" {
#endif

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

/* Decoders: codec payload in, 16-bit PCM out. in/inBytes give the input, out
 * receives the output and *outBytes the number of bytes written; some codecs
 * also read *outBytes on entry as the capacity of out, so always set it. */

/* A decoder for an AudioCodecEnum value, or null when there is none (or
 * memory ran out). End it with VelaDecoderRelease. */
VELA_API VelaDecoder* VelaCreateDecoder(int32_t codec);
VELA_API int32_t VelaDecoderInit(VelaDecoder* decoder, int32_t channels, int32_t bitsPerSample,
                                 int32_t sampleRate);
/* 1 when the name is known and the value taken, else 0. */
VELA_API int32_t VelaDecoderSetParameter(VelaDecoder* decoder, const char* name, int32_t value);
VELA_API int32_t VelaDecoderDecode(VelaDecoder* decoder, const void* in, int32_t inBytes, void* out,
                                   int32_t* outBytes);
/* Replaces the parameters of info with the decoder's; the other fields are
 * not touched. 0 when the decoder has none (info is then left alone). */
VELA_API int32_t VelaDecoderGetParameters(VelaDecoder* decoder, VelaCodecInfo* info);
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
VELA_API void VelaEncoderRelease(VelaEncoder* encoder);

#ifdef __cplusplus
}
#endif

#endif /* VELA_AUDIO_CODEC_C_H */
