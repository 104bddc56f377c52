// SPDX-License-Identifier: Apache-2.0
// Configurations a host gives each coder, for the tests that walk every
// factory row: Init arguments and parameters as the catalogue describes
// them for decoders, and the talk-back settings for encoders.
#ifndef VELA_TESTS_CODERS_CODER_CONFIGS_H
#define VELA_TESTS_CODERS_CODER_CONFIGS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"
#include "fuzz/fuzz_harness.h"

namespace vela_test {

struct Setting {
    const char* name;
    int value;
};

// One configuration a host gives a coder: Init arguments and parameters.
struct Config {
    int channels = 1;
    int bits = 16;
    int rate = 8000;
    std::vector<Setting> settings;
};

// The configurations the catalogue describes for a decoder codec, one per
// packet type; a codec no packet type selects gets its own.
inline std::vector<Config> DecoderConfigs(AudioCodecEnum codec) {
    std::vector<Config> configs;
    for (int32_t type = 0; type <= 0xFFFF; ++type) {
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &info);
        if (info.codecType != codec || info.sampleRate == 0) continue;
        Config c;
        c.channels = info.channels;
        c.bits = info.bitsPerSample;
        c.rate = info.sampleRate;
        for (int i = 0; i < info.paramCount; ++i) {
            // Names live in a static table so the settings outlive the record.
            for (const char* known : vela::fuzz::kParamNames) {
                if (known != nullptr && std::strcmp(known, info.params[i].name) == 0) {
                    c.settings.push_back({known, info.params[i].value});
                }
            }
        }
        configs.push_back(c);
    }
    if (codec == AUDIO_CODEC_ADPCM_MS) {
        configs.push_back({1, 16, 8000, {{VELA_PARAM_BLOCK_ALIGN, 256}, {VELA_PARAM_SAMPLE_PER_BLOCK, 500}}});
        configs.push_back({2, 16, 8000, {{VELA_PARAM_BLOCK_ALIGN, 512}, {VELA_PARAM_SAMPLE_PER_BLOCK, 1012}}});
        configs.push_back({1, 16, 8000, {{VELA_PARAM_BLOCK_ALIGN, 2048}}});
    }
#if defined(_WIN32)
    // The system's "MS-ADPCM" driver need not offer a format for 16000 Hz
    // PCM (Wine's doesn't), so the ACM decoder's first configuration, which
    // several tests take as the usual one, is one it serves.
    if (codec == AUDIO_CODEC_ACM) {
        std::stable_partition(configs.begin(), configs.end(), [](const Config& c) { return c.rate != 16000; });
    }
#endif
    if (configs.empty()) configs.push_back({});
    return configs;
}

inline std::vector<Config> EncoderConfigs(AudioCodecEnum codec) {
    switch (codec) {
        case AUDIO_CODEC_G711:
            return {{1, 16, 8000, {{VELA_PARAM_TYPE, 0}}}, {1, 16, 8000, {{VELA_PARAM_TYPE, 1}}}};
        case AUDIO_CODEC_G726:
            return {{1, 16, 8000, {{VELA_PARAM_BITRATE, 16}, {VELA_PARAM_BIG_ENDIAN, 1}}},
                    {1, 16, 8000, {{VELA_PARAM_BITRATE, 24}, {VELA_PARAM_BIG_ENDIAN, 0}}},
                    {1, 16, 8000, {{VELA_PARAM_BITRATE, 32}}},
                    {1, 16, 8000, {{VELA_PARAM_BITRATE, 40}}}};
        case AUDIO_CODEC_IMA_ADPCM:
            return {{1, 16, 8000, {{VELA_PARAM_CHANNEL, 1}}}, {2, 16, 8000, {{VELA_PARAM_CHANNEL, 2}}}};
        case AUDIO_CODEC_G7221:
            return {{1, 16, 16000, {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}},
                    {1, 16, 16000, {{VELA_PARAM_BIT_RATE_BPS, 32000}, {VELA_PARAM_BANDWIDTH, 7000}}},
                    {1, 16, 32000, {{VELA_PARAM_BIT_RATE_BPS, 48000}, {VELA_PARAM_BANDWIDTH, 14000}}}};
        default:
            return {{}};
    }
}

}  // namespace vela_test

#endif  // VELA_TESTS_CODERS_CODER_CONFIGS_H
