// SPDX-License-Identifier: Apache-2.0
// A host in miniature, built against the installed package: it receives a
// PCM stream announced by packet type 0x1001 and answers with PCM talk-back,
// announcing the talk-back format as a packet type.
#include <VelaAudioCodec.h>
#include <VelaTalkCodecs.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// The host headers are constant data a C++ host can use at compile time.
static_assert(vela::FindTalkCodec(TALK_AUDIO_G7221_16K)->packetType == PacketType::kG7221_24000,
              "the talk table is constexpr");

int main() {
    // Receiving: packet type -> description -> decoder.
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(PacketType::kPcm8000, &info);
    CAudioDecoderBase* decoder = CreateAudioDecoder(static_cast<AudioCodecEnum>(info.codecType));
    if (decoder == nullptr) return 1;
    decoder->Init(info.channels, info.bitsPerSample, info.sampleRate);
    for (int i = 0; i < info.paramCount; ++i) decoder->SetParameter(info.params[i].name, info.params[i].value);
    const int16_t payload[4] = {1, -2, 300, -400};
    int16_t pcm[4] = {};
    int pcmBytes = sizeof pcm;
    const int decoded = decoder->Decode(payload, sizeof payload, pcm, &pcmBytes);
    decoder->Release();
    if (decoded != 1 || pcmBytes != 8 || std::memcmp(pcm, payload, sizeof pcm) != 0) return 2;

    // Talking back: encoder -> payload, and the packet type that announces it.
    CAudioEncoderBase* encoder = CreateAudioEncoder(AUDIO_CODEC_PCM);
    if (encoder == nullptr || encoder->Init() != 1) return 3;
    uint8_t out[8];
    int outBytes = sizeof out;
    const int encoded = encoder->Encode(pcm, sizeof pcm, out, &outBytes);
    AudioCodecInfo talk;
    talk.codecType = AUDIO_CODEC_PCM;
    talk.sampleRate = 8000;
    talk.channels = 1;
    talk.bitsPerSample = 16;
    encoder->GetParameters(&talk);
    encoder->Release();
    PacketType::kEnum type = static_cast<PacketType::kEnum>(0);
    GetPacketTypeByAudioCodecInfo(type, &talk);
    if (encoded != 1 || outBytes != 8 || type != PacketType::kPcm8000) return 4;
    PacketType::kEnum known[VELA_KNOWN_PACKET_TYPE_COUNT];
    if (GetKnownPacketTypes(known, VELA_KNOWN_PACKET_TYPE_COUNT) != VELA_KNOWN_PACKET_TYPE_COUNT ||
        known[0] != PacketType::kAcm16000) {
        return 5;
    }

    std::printf("consumer ok: %s, talk-back packet type 0x%04X\n", GetAudioCodecName(TALK_AUDIO_PCM),
                static_cast<unsigned>(type));
    return 0;
}
