/* SPDX-License-Identifier: Apache-2.0 */
/* The same host in miniature as consumer.cpp, in C89 through the C
 * interface: it receives G.711 mu-law announced by packet type 0x4000 and
 * answers with PCM talk-back, announcing the talk-back format. */
#include <VelaAudioCodec_c.h>
#include <VelaCodecFacts.h>
#include <VelaTalkCodecs.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    /* ITU-T G.711 Table 2a: mu-law 0x00, 0x80 and 0xFF decode to -8031,
     * +8031 and 0 in 14-bit units, which are -32124, 32124 and 0 as 16-bit
     * samples. */
    static const unsigned char payload[3] = {0x00, 0x80, 0xFF};
    static const int16_t expected[3] = {-32124, 32124, 0};
    static const VelaTalkCodec talkCodecs[] = VELA_TALK_CODEC_ROWS;
    int32_t known[VELA_KNOWN_PACKET_TYPE_COUNT];
    VelaCodecInfo info;
    VelaCodecInfo talk;
    VelaDecoder* decoder;
    VelaEncoder* encoder;
    int16_t pcm[3];
    unsigned char out[6];
    int32_t pcmBytes = sizeof pcm;
    int32_t outBytes = sizeof out;
    int32_t type = 0;
    int32_t i;

    /* Receiving: packet type -> description -> decoder. */
    if (VelaGetCodecInfoByPacketType(0x4000, &info) != 1) return 1;
    decoder = VelaCreateDecoder(info.codecType);
    if (decoder == NULL) return 2;
    if (VelaDecoderInit(decoder, info.channels, info.bitsPerSample, info.sampleRate) != 1) return 3;
    for (i = 0; i < info.paramCount; ++i) VelaDecoderSetParameter(decoder, info.params[i].name, info.params[i].value);
    if (VelaDecoderMaxOutputBytes(decoder, sizeof payload) != sizeof pcm) return 3;
    if (VelaDecoderDecode(decoder, payload, sizeof payload, pcm, &pcmBytes) != 1 || pcmBytes != 6 ||
        memcmp(pcm, expected, sizeof pcm) != 0) {
        VelaDecoderRelease(decoder);
        return 4;
    }
    VelaDecoderRelease(decoder);

    /* Talking back: parameters, Init, Encode, then the announcing type. */
    if (talkCodecs[VELA_TALK_AUDIO_PCM - 1].talkCodec != VELA_TALK_AUDIO_PCM) return 5;
    encoder = VelaCreateEncoder(talkCodecs[VELA_TALK_AUDIO_PCM - 1].codec);
    if (encoder == NULL) return 5;
    if (VelaEncoderInit(encoder) != 1 || VelaEncoderEncode(encoder, pcm, sizeof pcm, out, &outBytes) != 1 ||
        outBytes != 6 || memcmp(out, pcm, sizeof pcm) != 0) {
        VelaEncoderRelease(encoder);
        return 6;
    }
    memset(&talk, 0, sizeof talk);
    talk.codecType = talkCodecs[VELA_TALK_AUDIO_PCM - 1].codec;
    talk.bitsPerSample = talkCodecs[VELA_TALK_AUDIO_PCM - 1].bitsPerSample;
    talk.sampleRate = talkCodecs[VELA_TALK_AUDIO_PCM - 1].sampleRate;
    talk.channels = talkCodecs[VELA_TALK_AUDIO_PCM - 1].channels;
    VelaEncoderGetParameters(encoder, &talk);
    VelaEncoderRelease(encoder);
    if (VelaGetPacketTypeByCodecInfo(&talk, &type) != 1 || type != talkCodecs[VELA_TALK_AUDIO_PCM - 1].packetType) return 7;
    if (VelaGetKnownPacketTypes(known, VELA_KNOWN_PACKET_TYPE_COUNT) != VELA_KNOWN_PACKET_TYPE_COUNT ||
        known[0] != 0x0008) {
        return 9;
    }

    if (VelaGetTalkCodecType(VelaGetTalkCodecName(VELA_TALK_AUDIO_PCM)) != VELA_TALK_AUDIO_PCM) return 8;
    printf("C consumer ok: %s, talk-back packet type 0x%04X\n", VelaGetTalkCodecName(1), (unsigned)type);
    return 0;
}
