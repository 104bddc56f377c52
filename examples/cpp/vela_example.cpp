// SPDX-License-Identifier: Apache-2.0
// A host in C++: a camera sends 16-bit PCM at 8 kHz announced by packet
// type 0x1001. Look the type up, decode the payload, then encode the PCM
// as talk-back in the same format and find the packet type that announces
// it.
#include <VelaAudioCodec.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
    const int16_t payload[4] = {1, -2, 300, -400};

    // Receiving: packet type -> description -> decoder.
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(PacketType::kPcm8000, &info);
    CAudioDecoderBase* decoder = CreateAudioDecoder(static_cast<AudioCodecEnum>(info.codecType));
    if (decoder == nullptr) return 2;
    int ok = decoder->Init(info.channels, info.bitsPerSample, info.sampleRate);
    for (int i = 0; ok && i < info.paramCount; ++i) ok = decoder->SetParameter(info.params[i].name, info.params[i].value);
    int16_t pcm[4] = {};
    int pcmBytes = sizeof pcm;  // the room in pcm; the bytes written after
    ok = ok && decoder->Decode(payload, sizeof payload, pcm, &pcmBytes);
    decoder->Release();
    if (!ok) return 3;
    std::printf("decoded %d samples: %d %d %d %d\n", pcmBytes / 2, pcm[0], pcm[1], pcm[2], pcm[3]);

    // Talking back: Init, Encode, then the packet type that announces it.
    CAudioEncoderBase* encoder = CreateAudioEncoder(AUDIO_CODEC_PCM);
    if (encoder == nullptr) return 4;
    uint8_t talk[8];
    int talkBytes = sizeof talk;
    ok = encoder->Init() && encoder->Encode(pcm, pcmBytes, talk, &talkBytes);
    AudioCodecInfo talkInfo;
    talkInfo.codecType = AUDIO_CODEC_PCM;
    talkInfo.sampleRate = 8000;
    talkInfo.channels = 1;
    talkInfo.bitsPerSample = 16;
    encoder->GetParameters(&talkInfo);
    encoder->Release();
    if (!ok) return 5;
    PacketType::kEnum type = static_cast<PacketType::kEnum>(0);  // stays 0 when no type matches
    GetPacketTypeByAudioCodecInfo(type, &talkInfo);
    std::printf("talk-back: %d bytes, packet type 0x%04X (%s)\n", talkBytes, static_cast<unsigned>(type),
                GetAudioCodecName(TALK_AUDIO_PCM));

    // PCM passes through unchanged.
    return talkBytes == 8 && std::memcmp(talk, payload, sizeof payload) == 0 && type == PacketType::kPcm8000 ? 0 : 6;
}
