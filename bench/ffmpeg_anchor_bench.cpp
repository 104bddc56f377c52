// SPDX-License-Identifier: Apache-2.0
// Anchors from FFmpeg's libavcodec: pcm_alaw, pcm_mulaw, g726, g726le,
// adpcm_ima_wav and adpcm_ms, decoders and encoders, driven through the
// send/receive API as a host drives them (one packet or frame per payload).
// Built only when the benchmark build found libavcodec.
//
// The decoders' frames are not copied out: a host could use them in place,
// so the anchors are not charged for a copy the library's coders do not make
// either (they write into the caller's buffer).
#if defined(VELA_BENCH_HAVE_LIBAVCODEC)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "bench/bench_compare.h"

namespace vela_bench {
namespace {

struct CodecContext {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~CodecContext() {
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

struct Config {
    const char* name;
    int channels = 1;
    int bitsPerCodedSample = 0;  // G.726: the code width
    int blockAlign = 0;          // ADPCM decoders: the block length
    int blockSize = 0;           // ADPCM encoders: the block length
    int bitRate = 0;
};

std::shared_ptr<CodecContext> Open(const Config& config, bool encoder, std::string* why) {
    const AVCodec* codec =
        encoder ? avcodec_find_encoder_by_name(config.name) : avcodec_find_decoder_by_name(config.name);
    if (!codec) {
        *why = std::string("libavcodec has no ") + config.name;
        return nullptr;
    }
    auto c = std::make_shared<CodecContext>();
    c->ctx = avcodec_alloc_context3(codec);
    c->ctx->sample_rate = 8000;
    av_channel_layout_default(&c->ctx->ch_layout, config.channels);
    if (encoder) {
        c->ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (config.bitRate) c->ctx->bit_rate = config.bitRate;
        if (config.blockSize) av_opt_set_int(c->ctx->priv_data, "block_size", config.blockSize, 0);
    } else {
        c->ctx->bits_per_coded_sample = config.bitsPerCodedSample;
        c->ctx->block_align = config.blockAlign;
    }
    if (avcodec_open2(c->ctx, codec, nullptr) < 0) {
        *why = std::string("libavcodec refused ") + config.name;
        return nullptr;
    }
    return c;
}

// Sends one packet and takes every frame it gives; returns the samples (all
// channels) or -1.
int64_t DecodePacket(CodecContext& c, const uint8_t* data, int size) {
    c.packet->data = const_cast<uint8_t*>(data);
    c.packet->size = size;
    if (avcodec_send_packet(c.ctx, c.packet) < 0) return -1;
    int64_t samples = 0;
    while (avcodec_receive_frame(c.ctx, c.frame) == 0) {
        samples += int64_t{c.frame->nb_samples} * c.frame->ch_layout.nb_channels;
        benchmark::DoNotOptimize(c.frame->data[0]);
        av_frame_unref(c.frame);
    }
    return samples;
}

Setup DecodePass(Config config, std::function<const Payloads*()> input) {
    return [=](std::string* why) -> Pass {
        const Payloads* payloads = input();
        if (!payloads) {
            *why = "no input: the encoder that makes it is missing";
            return nullptr;
        }
        auto c = Open(config, false, why);
        if (!c) return nullptr;
        return [=]() -> int64_t {
            int64_t samples = 0;
            for (std::size_t i = 0; i < payloads->Count(); ++i) {
                const int64_t n = DecodePacket(*c, payloads->Data(i), payloads->Size(i));
                if (n < 0) return -1;
                samples += n;
            }
            benchmark::ClobberMemory();
            return samples;
        };
    };
}

// Encodes the minute in frames of chunk sample instants (per channel). With
// chunk 0 the encoder's own frame size (its block) is used. Planar sample
// formats get the planes prepared beforehand.
Setup EncodePass(Config config, std::size_t chunk) {
    return [=](std::string* why) -> Pass {
        auto c = Open(config, true, why);
        if (!c) return nullptr;
        std::size_t frameSamples = chunk;
        if (chunk == 0) {
            frameSamples = static_cast<std::size_t>(c->ctx->frame_size);
        } else if (c->ctx->frame_size != 0 && static_cast<std::size_t>(c->ctx->frame_size) != chunk) {
            // The G.726 encoder picks a frame of about 1 KiB; a host sending
            // 20 ms packets asks for 160 samples instead, which the encoder
            // handles (each frame ends on a byte boundary at every rate).
            c->ctx->frame_size = static_cast<int>(chunk);
        }
        const int channels = config.channels;
        const bool planar = av_sample_fmt_is_planar(c->ctx->sample_fmt) && channels > 1;
        auto planes = std::make_shared<std::vector<std::vector<int16_t>>>(
            planar ? Planar(SpeechPcm(8000, channels), channels) : std::vector<std::vector<int16_t>>{});
        const auto* pcm = &SpeechPcm(8000, channels);
        return [=]() -> int64_t {
            const std::size_t frames = pcm->size() / channels;
            const std::size_t n = frames - frames % frameSamples;
            AVFrame* f = c->frame;
            for (std::size_t at = 0; at < n; at += frameSamples) {
                f->nb_samples = static_cast<int>(frameSamples);
                f->format = c->ctx->sample_fmt;
                f->sample_rate = 8000;
                av_channel_layout_copy(&f->ch_layout, &c->ctx->ch_layout);
                if (planar) {
                    for (int ch = 0; ch < channels; ++ch) {
                        f->data[ch] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>((*planes)[ch].data() + at));
                    }
                    f->linesize[0] = static_cast<int>(frameSamples * 2);
                } else {
                    f->data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm->data() + at * channels));
                    f->linesize[0] = static_cast<int>(frameSamples * 2 * channels);
                }
                f->extended_data = f->data;
                if (avcodec_send_frame(c->ctx, f) < 0) return -1;
                while (avcodec_receive_packet(c->ctx, c->packet) == 0) {
                    benchmark::DoNotOptimize(c->packet->data);
                    av_packet_unref(c->packet);
                }
            }
            benchmark::ClobberMemory();
            return static_cast<int64_t>(n * channels);
        };
    };
}

const Payloads* Joined(const std::string& key, const Payloads* packets) {
    return JoinedPayloads(key + "_joined", packets);
}

void RegisterG711() {
    const struct {
        const char* codec;
        int type;
        const char* name;
    } laws[] = {{"g711_alaw", 0, "pcm_alaw"}, {"g711_ulaw", 1, "pcm_mulaw"}};
    for (const auto& law : laws) {
        const int type = law.type;
        Config config;
        config.name = law.name;
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            Register({law.codec, "encode", framing, "ffmpeg"},
                     EncodePass(config, large ? SpeechPcm(8000).size() : kPacketSamples));
            Register({law.codec, "decode", framing, "ffmpeg"}, DecodePass(config, [=]() {
                         const Payloads* p = G711Packets(type);
                         return large ? Joined("g711_" + std::to_string(type), p) : p;
                     }));
        }
    }
}

// FFmpeg's "g726" is the big-endian packing (first code in the high bits),
// "g726le" the little-endian one of RFC 3551.
void RegisterG726() {
    for (const auto& row : kG726Rows) {
        const int kbps = row.kbps;
        const int bigEndian = row.bigEndian;
        Config config;
        config.name = bigEndian ? "g726" : "g726le";
        config.bitsPerCodedSample = kbps / 8;
        config.bitRate = kbps * 1000;
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            Register({row.codec, "encode", framing, "ffmpeg"},
                     EncodePass(config, large ? SpeechPcm(8000).size() : kPacketSamples));
            auto input = [=]() {
                const Payloads* p = G726Packets(kbps, bigEndian);
                return large ? Joined("g726_" + std::to_string(kbps) + std::to_string(bigEndian), p) : p;
            };
            Register({row.codec, "decode", framing, "ffmpeg"}, DecodePass(config, input));
            if (kbps == 32 && bigEndian) {
                // The ICanTek stream is the same 4-bit codes, high nibble first.
                Register({"icantek", "decode", framing, "ffmpeg"}, DecodePass(config, input));
            }
        }
    }
}

// adpcm_ima_wav reads the library's own blocks (the WAVE layout); its
// encoder makes blocks of the same length, one frame each. A large packet
// holds every block of the minute (the decoder still works block by block).
void RegisterIma() {
    for (int channels : {1, 2}) {
        const std::string codec = channels == 1 ? "ima_adpcm_mono" : "ima_adpcm_stereo";
        Config config;
        config.name = "adpcm_ima_wav";
        config.channels = channels;
        config.bitsPerCodedSample = 4;
        config.blockAlign = channels == 1 ? 256 : 512;
        config.blockSize = config.blockAlign;
        // The encoder takes whole blocks only: a large buffer is coded as a
        // run of blocks, which makes it the anchor for both framings.
        Register({codec, "encode", "block", "ffmpeg", 8000, channels}, EncodePass(config, 0));
        Register({codec, "encode", "large", "ffmpeg", 8000, channels}, EncodePass(config, 0));
        Register({codec, "decode", "block", "ffmpeg", 8000, channels},
                 DecodePass(config, [=]() { return ImaBlocks(channels, false); }));
        Register({codec, "decode", "large", "ffmpeg", 8000, channels}, DecodePass(config, [=]() {
                     return Joined("ima_" + std::to_string(channels), ImaBlocks(channels, false));
                 }));
    }
}

// adpcm_ms (and, for the EtroVision stream, the same stereo blocks).
void RegisterMsAdpcm() {
    for (int channels : {1, 2}) {
        const std::string codec = channels == 1 ? "ms_adpcm_mono" : "ms_adpcm_stereo";
        Config config;
        config.name = "adpcm_ms";
        config.channels = channels;
        config.blockAlign = kMsBlockAlign;
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "block";
            auto input = [=]() {
                const Payloads* p = MsBlocks(channels);
                return large ? Joined("ms_" + std::to_string(channels), p) : p;
            };
            Register({codec, "decode", framing, "ffmpeg", 8000, channels}, DecodePass(config, input));
            if (channels == 2) {
                Register({"etrovision", "decode", framing, "ffmpeg", 8000, 2}, DecodePass(config, input));
            }
        }
    }
}

const bool kRegistered = [] {
    av_log_set_level(AV_LOG_ERROR);
    RegisterG711();
    RegisterG726();
    RegisterIma();
    RegisterMsAdpcm();
    return true;
}();

}  // namespace
}  // namespace vela_bench

#endif  // VELA_BENCH_HAVE_LIBAVCODEC
