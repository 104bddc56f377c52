// SPDX-License-Identifier: Apache-2.0
// The output rules, codec by codec. Each reads the state its coder's
// Decode or Encode reads, so the bound follows every parameter and Init.
// A coder a build leaves out (vela_build_config.h) has no rule: no handle
// of it can exist.
#include "factory/coder_output.h"

#include <climits>
#include <cstring>

#include "VelaCodecFacts.h"
#include "vela_build_config.h"
#include "factory/factory.h"
#include "adapters/aac_decoder.h"
#include "adapters/amr_decoder.h"
#include "adapters/g7221_coders.h"
#include "adapters/g729a_coders.h"
#include "adapters/gsm0610_coders.h"
#include "adpcm/acm_decoder.h"
#include "adpcm/etrovision_adpcm.h"
#include "adpcm/icantek_g72x2.h"
#include "adpcm/ms_adpcm.h"
#include "coders/pcm_coders.h"
#include "engines/ms_adpcm/ms_adpcm_block.h"
#include "waveform/g711_coders.h"
#include "waveform/g726_coders.h"
#include "waveform/ima_adpcm_coders.h"

namespace vela {

namespace {

constexpr int64_t kPcmSampleBytes = 2;
static_assert(kMsAdpcmHeaderBytesPerChannel == VELA_MS_ADPCM_HEADER_BYTES_PER_CHANNEL, "the header hosts are told");

// The coder as the class the factory builds for its codec, or null when it
// is some other object. A class whose engine the build leaves out is never
// named (the #if VELA_WITH_* cases below), so a build without faad2 or
// bcg729 needs none of their coders.
template <class Coder, class Base>
const Coder* As(const Base& coder) noexcept {
    return dynamic_cast<const Coder*>(&coder);
}

int64_t CeilDiv(int64_t a, int64_t b) noexcept { return (a + b - 1) / b; }

// The coders keep their byte counts in an int: a larger output is refused
// by the coder itself, so it is no output at all.
int64_t Fitting(int64_t bytes) noexcept { return bytes > INT_MAX ? 0 : bytes; }

int64_t G726DecodedBytes(int32_t kbps, int64_t in) noexcept {
    if (!VELA_G726_IS_RATE(kbps)) return 0;
    // Every started group counts whole (the decoder pads it with zero bits).
    return CeilDiv(in, VELA_G726_GROUP_BYTES(kbps)) * VELA_G726_GROUP_CODES(kbps) * kPcmSampleBytes;
}

int64_t G726EncodedBytes(int32_t kbps, int64_t in) noexcept {
    if (!VELA_G726_IS_RATE(kbps)) return 0;
    // A last group the samples do not fill is completed with silence.
    return CeilDiv(in / kPcmSampleBytes, VELA_G726_GROUP_CODES(kbps)) * VELA_G726_GROUP_BYTES(kbps);
}

// Whole units of inUnit bytes, outUnit bytes each (RunWholeFrames).
int64_t WholeUnits(int64_t in, int64_t inUnit, int64_t outUnit) noexcept {
    return inUnit <= 0 ? 0 : in / inUnit * outUnit;
}

int64_t AcmBound(const CAudioDecoderACM& acm, int64_t in) noexcept {
    if (acm.stream == nullptr || acm.dstFormat == nullptr || acm.srcFormat == nullptr ||
        acm.srcFormatBytes < sizeof(WAVEFORMATEX)) {
        return 0;
    }
    WAVEFORMATEX source;
    std::memcpy(&source, acm.srcFormat.get(), sizeof source);
    const int channels = acm.dstFormat->nChannels;
    const int64_t sampleBytes = acm.dstFormat->wBitsPerSample / 8;
    const int blockSamples = MsAdpcmBlockSamples(source.nBlockAlign, channels);
    if (source.nBlockAlign == 0 || blockSamples == 0) return 0;
    // A driver may also decode a last partial block; counting it whole keeps
    // the bound within one block of what whole-block drivers give.
    return CeilDiv(in, source.nBlockAlign) * blockSamples * sampleBytes;
}

int64_t ImaDecodedBytes(const CAudioDecoderIMA_ADPCM& ima, int64_t in) noexcept {
    if (in > INT_MAX / 4) return 0;
    const int64_t header = ima.noHeader != 0 ? 0 : VELA_IMA_HEADER_BYTES_PER_CHANNEL * (ima.channels == 2 ? 2 : 1);
    // Two samples per data byte; a stereo group cut short gives less.
    return in <= header ? 0 : (in - header) * 2 * kPcmSampleBytes;
}

int64_t ImaEncodedBytes(const CAudioEncoderIMA_ADPCM& ima, int64_t in) noexcept {
    const int64_t samples = in / kPcmSampleBytes;
    if (ima.channel == 2) {
        // The two headers, then 8 bytes per 16 interleaved samples.
        return 2 * VELA_IMA_HEADER_BYTES_PER_CHANNEL + CeilDiv(samples, 16) * VELA_IMA_STEREO_GROUP_BYTES;
    }
    return samples < 1 ? 0 : VELA_IMA_HEADER_BYTES_PER_CHANNEL + (samples - 1) / 2;
}

int64_t DecoderBytes(const CAudioDecoderBase& decoder, int64_t in) noexcept {
    switch (decoder.codecType) {
#if VELA_WITH_AAC
        case AUDIO_CODEC_AAC:
            // One frame per call, whose size only the stream tells.
            return As<CAudioDecoderAAC>(decoder) == nullptr || in == 0
                       ? 0
                       : int64_t{VELA_AAC_MAX_FRAME_SAMPLES} * VELA_MAX_CHANNELS * kPcmSampleBytes;
#endif
        case AUDIO_CODEC_ACM: {
            const auto* acm = As<CAudioDecoderACM>(decoder);
            return acm == nullptr ? 0 : AcmBound(*acm, in);
        }
        case AUDIO_CODEC_ADPCM_MS: {
            const auto* ms = As<CAudioDecoderADPCM_MS>(decoder);
            if (ms == nullptr || ms->channels < 1 || ms->channels > 2 || ms->blockAlign <= 0) return 0;
            return in / ms->blockAlign * MsAdpcmBlockSamples(ms->blockAlign, ms->channels) * kPcmSampleBytes;
        }
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
            return As<CAudioDecoderADPCM_MS_EtroVision>(decoder) == nullptr
                       ? 0
                       : in / VELA_ETROVISION_BLOCK_BYTES * VELA_ETROVISION_BLOCK_PCM_BYTES;
        case AUDIO_CODEC_G711: {
            const auto* g711 = As<CAudioDecoderG711>(decoder);
            if (g711 == nullptr || (g711->Type != 0 && g711->Type != 1)) return 0;
            return in * kPcmSampleBytes;
        }
        case AUDIO_CODEC_G726: {
            const auto* g726 = As<CAudioDecoderG726>(decoder);
            return g726 == nullptr ? 0 : G726DecodedBytes(g726->engine.bitRate, in);
        }
#if VELA_WITH_G729
        case AUDIO_CODEC_G729: {
            const auto* g729 = As<CAudioDecoderG729>(decoder);
            if (g729 == nullptr || !g729->holdsEngine() || g729->paddingByteCount < 0) return 0;
            return WholeUnits(in, int64_t{g729->paddingByteCount} + VELA_G729_FRAME_BYTES,
                              VELA_G729_FRAME_SAMPLES * kPcmSampleBytes);
        }
#endif
        case AUDIO_CODEC_AMR: {
            // One frame, when the payload holds one. Without header bytes a
            // "bitrate" of a frame type with no speech bits decodes from no
            // input at all.
            const auto* amr = As<CAudioDecoderAMR>(decoder);
            if (amr == nullptr || (amr->HasFrameHeader != 0 && in == 0)) return 0;
            return VELA_AMR_FRAME_SAMPLES * kPcmSampleBytes;
        }
        case AUDIO_CODEC_PCM:
            return As<CAudioDecoderPCM>(decoder) == nullptr ? 0 : in;
        case AUDIO_CODEC_IMA_ADPCM:
        case AUDIO_CODEC_IMA_ADPCM_NOHEADER: {
            const auto* ima = As<CAudioDecoderIMA_ADPCM>(decoder);
            return ima == nullptr ? 0 : ImaDecodedBytes(*ima, in);
        }
        case AUDIO_CODEC_G7221: {
            const auto* g7221 = As<CAudioDecoderG7221>(decoder);
            if (g7221 == nullptr || g7221->frame.wordsPerFrame == 0) return 0;
            return WholeUnits(in, 2 * int64_t{g7221->frame.wordsPerFrame}, kPcmSampleBytes * g7221->frame.samplesPerFrame);
        }
        case AUDIO_CODEC_G72X2_ICANTEK:
            return As<CAudioDecoderG72x2_ICanTek>(decoder) == nullptr
                       ? 0
                       : in / VELA_ICANTEK_GROUP_BYTES * VELA_ICANTEK_GROUP_PCM_BYTES;
        case AUDIO_CODEC_GSM0610:
            return As<CAudioDecoderGSM0610>(decoder) == nullptr || in < VELA_GSM0610_FRAME_BYTES
                       ? 0
                       : VELA_GSM0610_FRAME_SAMPLES * kPcmSampleBytes;
        default:
            return 0;
    }
}

int64_t EncoderBytes(const CAudioEncoderBase& encoder, int64_t in) noexcept {
    switch (encoder.codecType) {
        case AUDIO_CODEC_G711: {
            const auto* g711 = As<CAudioEncoderG711>(encoder);
            if (g711 == nullptr || (g711->Type != 0 && g711->Type != 1)) return 0;
            return in / kPcmSampleBytes * VELA_G711_BYTES_PER_SAMPLE;
        }
        case AUDIO_CODEC_G726: {
            // The engine codes at the rate of the last successful Init.
            const auto* g726 = As<CAudioEncoderG726>(encoder);
            return g726 == nullptr ? 0 : G726EncodedBytes(g726->engine.bitRate, in);
        }
#if VELA_WITH_G729
        case AUDIO_CODEC_G729: {
            const auto* g729 = As<CAudioEncoderG729>(encoder);
            if (g729 == nullptr || !g729->holdsEngine()) return 0;
            return WholeUnits(in, VELA_G729_FRAME_SAMPLES * kPcmSampleBytes, VELA_G729_FRAME_BYTES);
        }
#endif
        case AUDIO_CODEC_PCM:
            return As<CAudioEncoderPCM>(encoder) == nullptr ? 0 : in;
        case AUDIO_CODEC_IMA_ADPCM: {
            const auto* ima = As<CAudioEncoderIMA_ADPCM>(encoder);
            return ima == nullptr ? 0 : ImaEncodedBytes(*ima, in);
        }
        case AUDIO_CODEC_G7221: {
            const auto* g7221 = As<CAudioEncoderG7221>(encoder);
            if (g7221 == nullptr || g7221->frame.wordsPerFrame == 0) return 0;
            return WholeUnits(in, kPcmSampleBytes * g7221->frame.samplesPerFrame, 2 * int64_t{g7221->frame.wordsPerFrame});
        }
        case AUDIO_CODEC_GSM0610:
            return As<CAudioEncoderGSM0610>(encoder) == nullptr || in < VELA_GSM0610_FRAME_SAMPLES * kPcmSampleBytes
                       ? 0
                       : VELA_GSM0610_FRAME_BYTES;
        default:
            return 0;
    }
}

}  // namespace

// The rule a coder class states itself, from its factory row, or the one
// above.
template <class Table, class Coder>
int64_t RowBound(const Table& table, const Coder& coder, int64_t in, int64_t (*rule)(const Coder&, int64_t) noexcept) noexcept {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].codec == coder.codecType && table.rows[i].outputBound != nullptr) {
            return table.rows[i].outputBound(coder, in);
        }
    }
    return rule(coder, in);
}

int64_t DecoderOutputBound(const CAudioDecoderBase& decoder, int64_t inBytes) noexcept {
    return inBytes < 0 ? 0 : Fitting(RowBound(DecoderFactory(), decoder, inBytes, &DecoderBytes));
}

int64_t EncoderOutputBound(const CAudioEncoderBase& encoder, int64_t inBytes) noexcept {
    return inBytes < 0 ? 0 : Fitting(RowBound(EncoderFactory(), encoder, inBytes, &EncoderBytes));
}

PcmFormat DecoderOutputFormat(const CAudioDecoderBase& decoder) noexcept {
    constexpr PcmFormat kNarrowband{1, 16, 8000};
    const PcmFormat stored{decoder.channels, decoder.bitsPerSample, decoder.sampleRate};
    switch (decoder.codecType) {
        case AUDIO_CODEC_ACM:
        case AUDIO_CODEC_PCM:
            // PCM in the format set up: the ACM stream converts to it, the
            // PCM decoder passes its samples through.
            return stored;
        case AUDIO_CODEC_AMR:
        case AUDIO_CODEC_G729:
        case AUDIO_CODEC_GSM0610:
            return kNarrowband;
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
            return {2, 16, decoder.sampleRate};
        case AUDIO_CODEC_G7221: {
            // 20 ms frames: 320 samples at 16 kHz, 640 at 32 kHz for the 14 kHz band.
            const auto* g7221 = As<CAudioDecoderG7221>(decoder);
            if (g7221 != nullptr && g7221->frame.samplesPerFrame > 0) return {1, 16, g7221->frame.samplesPerFrame * 50};
            return {1, 16, decoder.sampleRate};
        }
        default:
            // AAC's fields follow the stream once it has started.
            return {decoder.channels, 16, decoder.sampleRate};
    }
}

}  // namespace vela
