// SPDX-License-Identifier: Apache-2.0
// Coded input for the decoders whose encoders the library does not have:
// AMR-NB frames from opencore-amrnb's encoder and AAC frames from
// libavcodec's AAC encoder (when the benchmark build found libavcodec).
// Built once from the comparison's minute of speech.
#ifndef VELA_BENCH_BENCH_ENGINE_INPUTS_H
#define VELA_BENCH_BENCH_ENGINE_INPUTS_H

extern "C" {  // bcg729 declares its functions without C linkage
#include <bcg729/encoder.h>
}
#include <gsm.h>
#include <opencore-amrnb/interf_enc.h>

#include "bench/bench_compare.h"

#if defined(VELA_BENCH_HAVE_LIBAVCODEC)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#endif

namespace vela_bench {

inline constexpr int kAmrBitrate = 12200;
inline constexpr int kAacRate = 16000;

// AMR-NB 12.2 kbit/s storage-format frames (header byte first), one per
// 160 samples.
inline const Payloads* AmrFrames() {
    return CachedPayloads("amr_12200", [](Payloads& out) {
        void* encoder = Encoder_Interface_init(0);
        if (!encoder) return false;
        const auto& pcm = SpeechPcm(8000);
        unsigned char frame[64];
        for (std::size_t at = 0; at + 160 <= pcm.size(); at += 160) {
            const int size = Encoder_Interface_Encode(encoder, MR122, pcm.data() + at, frame, 0);
            if (size > 0) out.Add(frame, static_cast<std::size_t>(size));
        }
        Encoder_Interface_exit(encoder);
        return out.Count() > 0;
    });
}

// The same frames without their header byte, as the library's decoder takes
// them by default (the mode comes from its "bitrate").
inline const Payloads* AmrSpeechBytes() {
    return CachedPayloads("amr_12200_bare", [](Payloads& out) {
        const Payloads* frames = AmrFrames();
        if (!frames) return false;
        for (std::size_t i = 0; i < frames->Count(); ++i) out.Add(frames->Data(i) + 1, frames->Size(i) - 1);
        return true;
    });
}

// GSM 06.10 frames of 33 bytes, one per 160 samples, from libgsm.
inline const Payloads* GsmFrames() {
    return CachedPayloads("gsm", [](Payloads& out) {
        gsm state = gsm_create();
        if (!state) return false;
        std::vector<int16_t> pcm = SpeechPcm(8000);
        gsm_byte frame[33];
        for (std::size_t at = 0; at + 160 <= pcm.size(); at += 160) {
            gsm_encode(state, pcm.data() + at, frame);
            out.Add(frame, sizeof frame);
        }
        gsm_destroy(state);
        return true;
    });
}

// G.729 Annex A frames of 10 bytes, one per 80 samples, from bcg729.
inline const Payloads* G729Frames() {
    return CachedPayloads("g729", [](Payloads& out) {
        bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
        if (!encoder) return false;
        const auto& pcm = SpeechPcm(8000);
        uint8_t frame[16];
        for (std::size_t at = 0; at + 80 <= pcm.size(); at += 80) {
            uint8_t size = 0;
            bcg729Encoder(encoder, pcm.data() + at, frame, &size);
            out.Add(frame, size);
        }
        closeBcg729EncoderChannel(encoder);
        return true;
    });
}

// AAC-LC frames of 16 kHz mono at 32 kbit/s, each behind an ADTS header.
inline const Payloads* AacAdtsFrames() {
    return CachedPayloads("aac_adts", [](Payloads& out) {
#if defined(VELA_BENCH_HAVE_LIBAVCODEC)
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) return false;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = kAacRate;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->bit_rate = 32000;
        ctx->profile = FF_PROFILE_AAC_LOW;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        const auto& pcm = SpeechPcm(kAacRate);
        // ADTS header, 7 bytes without CRC: MPEG-4, AAC LC (profile 1),
        // sampling index 8 (16000 Hz), 1 channel.
        auto addFrame = [&](const AVPacket* p) {
            const int length = p->size + 7;
            uint8_t header[7] = {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (8 << 2)),
                                 static_cast<uint8_t>((1 << 6) | ((length >> 11) & 3)),
                                 static_cast<uint8_t>((length >> 3) & 0xFF),
                                 static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC};
            std::vector<uint8_t> whole(header, header + 7);
            whole.insert(whole.end(), p->data, p->data + p->size);
            out.Add(whole.data(), whole.size());
        };
        bool ok = true;
        const int frameSize = ctx->frame_size;
        for (std::size_t at = 0; ok && at + frameSize <= pcm.size(); at += frameSize) {
            frame->nb_samples = frameSize;
            frame->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            frame->sample_rate = kAacRate;
            if (av_frame_get_buffer(frame, 0) < 0) ok = false;
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            for (int i = 0; ok && i < frameSize; ++i) samples[i] = pcm[at + i] / 32768.0f;
            if (ok && avcodec_send_frame(ctx, frame) < 0) ok = false;
            av_frame_unref(frame);
            while (ok && avcodec_receive_packet(ctx, packet) == 0) {
                addFrame(packet);
                av_packet_unref(packet);
            }
        }
        avcodec_send_frame(ctx, nullptr);
        while (avcodec_receive_packet(ctx, packet) == 0) {
            addFrame(packet);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        return ok && out.Count() > 0;
#else
        (void)out;
        return false;
#endif
    });
}

}  // namespace vela_bench

#endif  // VELA_BENCH_BENCH_ENGINE_INPUTS_H
