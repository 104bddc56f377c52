/* SPDX-License-Identifier: Apache-2.0 */
/* A host in C89: a camera sends G.711 mu-law audio announced by packet
 * type 0x4000. Look the type up, decode the payload to 16-bit PCM, then
 * encode the PCM as talk-back in the same format and find the packet type
 * that announces it. */
#include <VelaAudioCodec_c.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    static const unsigned char payload[4] = {0x00, 0x80, 0xFF, 0x9C};
    VelaCodecInfo info;
    VelaDecoder* decoder;
    VelaEncoder* encoder;
    int16_t pcm[4];
    unsigned char talk[4];
    int32_t pcmBytes = sizeof pcm;
    int32_t talkBytes = sizeof talk;
    int32_t type = 0;
    int32_t i;
    int32_t ok;

    /* Receiving: packet type -> description -> decoder. */
    if (!VelaGetCodecInfoByPacketType(0x4000, &info) || info.codecType != VELA_CODEC_G711) return 1;
    decoder = VelaCreateDecoder(info.codecType);
    ok = decoder != NULL && VelaDecoderInit(decoder, info.channels, info.bitsPerSample, info.sampleRate);
    for (i = 0; ok && i < info.paramCount; ++i) {
        ok = VelaDecoderSetParameter(decoder, info.params[i].name, info.params[i].value);
    }
    /* pcmBytes is the room in pcm on entry and the bytes written after. */
    ok = ok && VelaDecoderMaxOutputBytes(decoder, sizeof payload) <= pcmBytes &&
         VelaDecoderDecode(decoder, payload, sizeof payload, pcm, &pcmBytes);
    VelaDecoderRelease(decoder);
    if (!ok) return 2;
    printf("decoded %d samples:", (int)(pcmBytes / 2));
    for (i = 0; i < pcmBytes / 2; ++i) printf(" %d", pcm[i]);
    printf("\n");

    /* Talking back: parameters (mu-law), Init, Encode, the announcing type. */
    encoder = VelaCreateEncoder(VELA_CODEC_G711);
    ok = encoder != NULL && VelaEncoderSetParameter(encoder, VELA_PARAM_TYPE, 1) && VelaEncoderInit(encoder) &&
         VelaEncoderMaxOutputBytes(encoder, pcmBytes) <= talkBytes &&
         VelaEncoderEncode(encoder, pcm, pcmBytes, talk, &talkBytes) && VelaEncoderGetParameters(encoder, &info) &&
         VelaGetPacketTypeByCodecInfo(&info, &type);
    VelaEncoderRelease(encoder);
    if (!ok) return 3;
    printf("talk-back: %d bytes, packet type 0x%04X\n", (int)talkBytes, (unsigned)type);

    /* G.711 is exact on its own codes (ITU-T G.711): the bytes come back. */
    return talkBytes == sizeof payload && memcmp(talk, payload, sizeof payload) == 0 && type == 0x4000 ? 0 : 4;
}
