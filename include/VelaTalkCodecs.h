/* SPDX-License-Identifier: Apache-2.0 */
/* VelaAudioCodec, the talk-back table for hosts: for each talk codec a
 * device accepts (TALK_AUDIO_* / VELA_TALK_AUDIO_*), the encoder to build,
 * the PCM it takes, the parameters to set before VelaEncoderInit, and the
 * packet type that announces the stream (what GetParameters followed by
 * GetPacketTypeByAudioCodecInfo gives for such an encoder).
 *
 * The mapping belongs to the host, not to the library, so it is data in a
 * header and no exported function. Header-only; C89 with <stdint.h>, C99
 * and C++. A C host makes its copy of the table with
 *     static const VelaTalkCodec talk[] = VELA_TALK_CODEC_ROWS;
 * C++ hosts also get vela::kTalkCodecs and vela::FindTalkCodec. */
#ifndef VELA_TALK_CODECS_H
#define VELA_TALK_CODECS_H

#include <stdint.h>

#include "VelaAudioCodec_c.h"
#include "VelaCodecFacts.h"

/* One parameter to set on the encoder. */
typedef struct VelaTalkCodecParam {
    const char* name; /* a VELA_PARAM_* name; null in unused entries */
    int32_t value;
} VelaTalkCodecParam;

/* The most parameters a talk codec sets. */
#define VELA_TALK_CODEC_MAX_PARAMS 2

typedef struct VelaTalkCodec {
    int32_t talkCodec;     /* VELA_TALK_AUDIO_* */
    int32_t codec;         /* VELA_CODEC_* of the encoder */
    int32_t sampleRate;    /* Hz of the PCM the encoder takes */
    int32_t channels;      /* interleaved channels of that PCM */
    int32_t bitsPerSample; /* always 16 */
    int32_t paramCount;    /* entries used in params */
    VelaTalkCodecParam params[VELA_TALK_CODEC_MAX_PARAMS];
    int32_t packetType;    /* the packet type it announces; 0 when none does */
} VelaTalkCodec;

/* How many talk codecs there are: VELA_TALK_AUDIO_PCM to
 * VELA_TALK_AUDIO_IMAADPCM_MS_1CH, one row each, in that order. */
#define VELA_TALK_CODEC_COUNT 12

/* G.729A has no packet type of its own in the catalogue, so its talk-back
 * stream is announced by other means. TALK_AUDIO_G7221_16K is G.722.1 at
 * 16 kHz sampling (the 7 kHz band) and 24 kbit/s, the rate the catalogue's
 * 0x4004 describes and every decoder of the format takes. */
#define VELA_TALK_CODEC_ROWS                                                                              \
    {                                                                                                     \
        {VELA_TALK_AUDIO_PCM, VELA_CODEC_PCM, 8000, 1, 16, 0, {{0, 0}, {0, 0}}, 0x1001},                  \
        {VELA_TALK_AUDIO_G711_ALAW, VELA_CODEC_G711, 8000, 1, 16, 1, {{VELA_PARAM_TYPE, 0}, {0, 0}}, 0x4003}, \
        {VELA_TALK_AUDIO_G711_MULAW, VELA_CODEC_G711, 8000, 1, 16, 1, {{VELA_PARAM_TYPE, 1}, {0, 0}}, 0x4000}, \
        {VELA_TALK_AUDIO_G726_16_B, VELA_CODEC_G726, 8000, 1, 16, 2,                                      \
         {{VELA_PARAM_BITRATE, 16}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0x1006},                                 \
        {VELA_TALK_AUDIO_G726_32_B, VELA_CODEC_G726, 8000, 1, 16, 2,                                      \
         {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 1}}, 0x1003},                                 \
        {VELA_TALK_AUDIO_G726_24_L, VELA_CODEC_G726, 8000, 1, 16, 2,                                      \
         {{VELA_PARAM_BITRATE, 24}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0x1002},                                 \
        {VELA_TALK_AUDIO_G726_32_L, VELA_CODEC_G726, 8000, 1, 16, 2,                                      \
         {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 0}}, 0x1009},                                 \
        {VELA_TALK_AUDIO_G7221_16K, VELA_CODEC_G7221, 16000, 1, 16, 2,                                    \
         {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}, 0x4004},                       \
        {VELA_TALK_AUDIO_G729A, VELA_CODEC_G729, 8000, 1, 16, 0, {{0, 0}, {0, 0}}, 0},                    \
        {VELA_TALK_AUDIO_GSM_0610, VELA_CODEC_GSM0610, 8000, 1, 16, 0, {{0, 0}, {0, 0}}, 0x100C},         \
        {VELA_TALK_AUDIO_IMAADPCM_MS_2CH, VELA_CODEC_IMA_ADPCM, 8000, 2, 16, 1,                           \
         {{VELA_PARAM_CHANNEL, 2}, {0, 0}}, 0x3004},                                                      \
        {VELA_TALK_AUDIO_IMAADPCM_MS_1CH, VELA_CODEC_IMA_ADPCM, 8000, 1, 16, 1,                           \
         {{VELA_PARAM_CHANNEL, 1}, {0, 0}}, 0xA018},                                                      \
    }

#ifdef __cplusplus
namespace vela {

inline constexpr VelaTalkCodec kTalkCodecs[VELA_TALK_CODEC_COUNT] = VELA_TALK_CODEC_ROWS;

/* The row of a talk codec, or null for any other value. */
inline constexpr const VelaTalkCodec* FindTalkCodec(int32_t talkCodec) noexcept {
    for (const VelaTalkCodec& row : kTalkCodecs) {
        if (row.talkCodec == talkCodec) return &row;
    }
    return nullptr;
}

}  // namespace vela
#endif

#endif /* VELA_TALK_CODECS_H */
