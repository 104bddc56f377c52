// SPDX-License-Identifier: Apache-2.0
// The library's side of the comparison: every coder through the public
// interface, framed as a host uses it. The anchors' side is in
// spandsp_anchor_bench.cpp, ffmpeg_anchor_bench.cpp and
// engine_anchor_bench.cpp; bench/bench_compare.h explains the names.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_compare.h"
#include "bench/bench_engine_inputs.h"

namespace vela_bench {
namespace {

// Registers benchmark rows, named by codec, direction and framing, for the library's own coders.
// Each Register function loops over the variants of a codec, picks the samples per call from the
// framing, and pairs the row's names with a pass that encodes shared PCM or decodes prepared
// payloads. Decode rows get their input as a callable, which for the large framing usually joins
// the packets under a string key, and an output capacity in bytes. The limit rows set two decoders
// beside a plain memcpy. A constant at the end runs all the registrations during static
// initialization.
void RegisterG711() {
    const struct {
        const char* codec;
        int type;
    } laws[] = {{"g711_alaw", 0}, {"g711_ulaw", 1}};
    for (const auto& law : laws) {
        const auto* pcm = &SpeechPcm(8000);
        const int type = law.type;
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            // Counted in samples. The decode row turns it into bytes as chunk * 2, because each
            // coded byte expands to one 16-bit sample.
            const std::size_t chunk = large ? pcm->size() : kPacketSamples;
            Register({law.codec, "encode", framing, "vela"},
                     VelaEncodePass(AUDIO_CODEC_G711, {{"Type", type}}, pcm, chunk));
            Register({law.codec, "decode", framing, "vela"},
                     VelaDecodePass(AUDIO_CODEC_G711, 1, 8000, {{"Type", type}},
                                    [type, large]() -> const Payloads* {
                                        const Payloads* packets = G711Packets(type);
                                        // The type is part of the key so that the two laws have
                                        // separate joined streams, g711_large_0 and g711_large_1.
                                        // RegisterLimits asks for the second by its literal name,
                                        // so a change of the pattern has to be made there too.
                                        const std::string key = "g711_large_" + std::to_string(type);
                                        return large ? JoinedPayloads(key, packets) : packets;
                                    },
                                    chunk * 2));
        }
    }
}

// Bit rate and byte order go both to the coder, as parameters, and to the packet look-up, so the
// decoder is set to the packing its input was made with.
void RegisterG726() {
    for (const auto& row : kG726Rows) {
        const auto* pcm = &SpeechPcm(8000);
        const int kbps = row.kbps;
        const int bigEndian = row.bigEndian;
        const Params params = {{"Bitrate", kbps}, {"BigEndian", bigEndian}};
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "160";
            const std::size_t chunk = large ? pcm->size() : kPacketSamples;
            Register({row.codec, "encode", framing, "vela"}, VelaEncodePass(AUDIO_CODEC_G726, params, pcm, chunk));
            Register({row.codec, "decode", framing, "vela"},
                     VelaDecodePass(AUDIO_CODEC_G726, 1, 8000, params,
                                    [=]() -> const Payloads* {
                                        const Payloads* packets = G726Packets(kbps, bigEndian);
                                        // Both values are in the key because either one changes
                                        // the coded bytes. 32 kbit/s with bigEndian 1 gives
                                        // g726_large_32_1, the key RegisterICanTek also uses.
                                        const std::string key =
                                            "g726_large_" + std::to_string(kbps) + "_" + std::to_string(bigEndian);
                                        return large ? JoinedPayloads(key, packets) : packets;
                                    },
                                    chunk * 2));
        }
    }
}

void RegisterIma() {
    for (int channels : {1, 2}) {
        const std::string codec = channels == 1 ? "ima_adpcm_mono" : "ima_adpcm_stereo";
        const auto* pcm = &SpeechPcm(8000, channels);
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "block";
            const std::size_t chunk = ImaChunkSamples(channels, large);
            // An encoder's Init takes no format, so the channel count travels as a parameter here.
            // The decoder below gets it through its format arguments and has an empty parameter
            // list.
            Register({codec, "encode", framing, "vela", 8000, channels},
                     VelaEncodePass(AUDIO_CODEC_IMA_ADPCM, {{"channel", channels}}, pcm, chunk));
            Register({codec, "decode", framing, "vela", 8000, channels},
                     VelaDecodePass(AUDIO_CODEC_IMA_ADPCM, channels, 8000, {},
                                    [=]() { return ImaBlocks(channels, large); }, chunk * 2 + 64));
        }
    }
}

// Microsoft ADPCM and EtroVision: one 256-byte block per call, or all the
// blocks of the minute in one call.
void RegisterMsAdpcm() {
    for (int channels : {1, 2}) {
        const std::string codec = channels == 1 ? "ms_adpcm_mono" : "ms_adpcm_stereo";
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "block";
            // Shared by the Microsoft and EtroVision rows, so both decoders read the same bytes.
            // It captures by copy because it outlives this loop.
            auto input = [=]() -> const Payloads* {
                const Payloads* blocks = MsBlocks(channels);
                return large ? JoinedPayloads("ms_large_" + std::to_string(channels), blocks) : blocks;
            };
            // PCM bytes from one 256-byte block. Mono: a 7-byte header leaves 249 bytes, or 498
            // codes, and the header itself holds 2 samples, so 500 samples or 1000 bytes. Stereo:
            // a 14-byte header leaves 242 bytes, or 242 codes per channel, so 244 samples per
            // channel and 244 * 2 * 2 = 976 bytes.
            const std::size_t blockPcm = channels == 1 ? 1000 : 976;
            // The large capacity is counted from the separate blocks, not the joined payload, with
            // room for one block more. This calls MsBlocks during registration, not just through
            // input.
            const std::size_t capacity = large ? blockPcm * (MsBlocks(channels)->Count() + 1) : blockPcm;
            Register({codec, "decode", framing, "vela", 8000, channels},
                     VelaDecodePass(AUDIO_CODEC_ADPCM_MS, channels, 8000, {{"BlockAlign", kMsBlockAlign}}, input,
                                    capacity));
            // EtroVision has a stereo row only, and it is given no BlockAlign, unlike the decoder
            // above.
            if (channels == 2) {
                Register({"etrovision", "decode", framing, "vela", 8000, 2},
                         VelaDecodePass(AUDIO_CODEC_ADPCM_MS_ETROVISION, 2, 8000, {}, input, capacity));
            }
        }
    }
}

// ICanTek: G.726 at 32 kbit/s, high nibble first, in groups of 4 bytes.
void RegisterICanTek() {
    for (bool large : {false, true}) {
        const std::string framing = large ? "large" : "160";
        Register({"icantek", "decode", framing, "vela"},
                 VelaDecodePass(AUDIO_CODEC_G72X2_ICANTEK, 1, 8000, {},
                                [large]() -> const Payloads* {
                                    const Payloads* packets = G726Packets(32, 1);
                                    // This is the key RegisterG726 forms for 32 kbit/s big-endian
                                    // packets. Both places must join the same packets under it.
                                    return large ? JoinedPayloads("g726_large_32_1", packets) : packets;
                                },
                                large ? SpeechPcm(8000).size() * 2 : kPacketSamples * 2));
    }
}

// The sample rate and the frame length both follow from the bandwidth, so the PCM is chosen per
// mode. The encode row is registered first, which lets a mode without a decoder leave the loop
// body before the decode row.
void RegisterG7221() {
    // The decoder takes 24 and 32 kbit/s, the encoder 16 kbit/s as well.
    const struct {
        const char* codec;
        int bandwidth;
        int bitrate;
        bool decode;
    } modes[] = {{"g7221_7k_16", 7000, 16000, false},   {"g7221_7k_24", 7000, 24000, true},
                 {"g7221_7k_32", 7000, 32000, true},    {"g7221_14k_16", 14000, 16000, false},
                 {"g7221_14k_24", 14000, 24000, true},  {"g7221_14k_32", 14000, 32000, true}};
    for (const auto& mode : modes) {
        const int bandwidth = mode.bandwidth;
        const int bitrate = mode.bitrate;
        const int rate = G7221Rate(bandwidth);
        const auto* pcm = &SpeechPcm(rate);
        const Params params = {{"bitrate", bitrate}, {"bandwidth", bandwidth}};
        const auto frame = static_cast<std::size_t>(G7221FrameSamples(bandwidth));
        for (bool large : {false, true}) {
            const std::string framing = large ? "large" : "frame";
            // Cut to whole frames, so that the single large call ends on a frame boundary: with a
            // frame of 320, 1000 samples would become 960.
            const std::size_t chunk = large ? pcm->size() - pcm->size() % frame : frame;
            Register({mode.codec, "encode", framing, "vela", rate},
                     VelaEncodePass(AUDIO_CODEC_G7221, params, pcm, chunk));
            if (!mode.decode) continue;
            Register({mode.codec, "decode", framing, "vela", rate},
                     VelaDecodePass(AUDIO_CODEC_G7221, 1, 16000, params,
                                    [=]() -> const Payloads* {
                                        const Payloads* frames = G7221Frames(bandwidth, bitrate);
                                        const std::string key =
                                            "g7221_large_" + std::to_string(bandwidth) + "_" + std::to_string(bitrate);
                                        return large ? JoinedPayloads(key, frames) : frames;
                                    },
                                    chunk * 2));
        }
    }
}

// The adapters: one frame per call (GSM 06.10, AMR-NB and AAC take nothing
// else); G.729A also with the whole minute in one call.
void RegisterAdapters() {
    const auto* pcm = &SpeechPcm(8000);
    // Encode sizes count samples and decode sizes count bytes, so the same GSM frame is 160 here
    // and 320 in the next row.
    Register({"gsm0610", "encode", "frame", "vela"}, VelaEncodePass(AUDIO_CODEC_GSM0610, {}, pcm, 160));
    Register({"gsm0610", "decode", "frame", "vela"},
             VelaDecodePass(AUDIO_CODEC_GSM0610, 1, 8000, {}, GsmFrames, 320));
    for (bool large : {false, true}) {
        const std::string framing = large ? "large" : "frame";
        // 80 samples are one 10 ms G.729 frame at 8 kHz; the remainder is dropped so the large
        // call holds whole frames.
        const std::size_t chunk = large ? pcm->size() - pcm->size() % 80 : 80;
        Register({"g729a", "encode", framing, "vela"}, VelaEncodePass(AUDIO_CODEC_G729, {}, pcm, chunk));
        Register({"g729a", "decode", framing, "vela"},
                 VelaDecodePass(AUDIO_CODEC_G729, 1, 8000, {},
                                [large]() -> const Payloads* {
                                    const Payloads* frames = G729Frames();
                                    return large ? JoinedPayloads("g729_large", frames) : frames;
                                },
                                chunk * 2));
    }
    Register({"amr_nb", "decode", "frame", "vela"},
             VelaDecodePass(AUDIO_CODEC_AMR, 1, 8000, {{"bitrate", kAmrBitrate}}, AmrSpeechBytes, 320));
    // faad2 delivers a mono stream as two channels (parametric stereo).
    Register({"aac", "decode", "frame", "vela", kAacRate, 2},
             VelaDecodePass(AUDIO_CODEC_AAC, 1, kAacRate, {}, AacAdtsFrames, 8192));
}

// The limit rows: the fastest paths (G.711 expansion, PCM pass-through)
// over the whole minute in one call, beside memcpy of the same number of
// output bytes in the same rounds; the ratio says how close they come to
// memory speed.
Setup MemcpyPass(std::size_t bytes) {
    return [bytes](std::string*) -> Pass {
        // Both buffers are filled here, before the pass first runs, so the cost of touching new
        // pages stays out of the copy. The shared pointers keep them alive after this setup call
        // has returned.
        auto from = std::make_shared<std::vector<uint8_t>>(bytes, uint8_t{0x55});
        auto to = std::make_shared<std::vector<uint8_t>>(bytes + 64);
        return [=]() -> int64_t {
            std::memcpy(to->data(), from->data(), bytes);
            // Nothing reads the copy, so without this and the clobber below the compiler could
            // drop the memcpy.
            benchmark::DoNotOptimize(to->data());
            benchmark::ClobberMemory();
            // A pass reports samples, not bytes, so two copied bytes count as one sample.
            return static_cast<int64_t>(bytes / 2);
        };
    };
}

// The two rows of a pair differ only in their last name, vela or memcpy. All four write pcmBytes;
// G.711 reads half as many bytes as it writes, while PCM reads the same number.
void RegisterLimits() {
    const auto* pcm = &SpeechPcm(8000);
    const std::size_t pcmBytes = pcm->size() * 2;
    Register({"limit_g711_ulaw", "decode", "large", "vela"},
             VelaDecodePass(AUDIO_CODEC_G711, 1, 8000, {{"Type", 1}},
                            []() { return JoinedPayloads("g711_large_1", G711Packets(1)); }, pcmBytes));
    Register({"limit_g711_ulaw", "decode", "large", "memcpy"}, MemcpyPass(pcmBytes));
    Register({"limit_pcm", "decode", "large", "vela"},
             VelaDecodePass(AUDIO_CODEC_PCM, 1, 8000, {},
                            [pcm, pcmBytes]() {
                                // The inner lambda borrows the captures of the outer one, so it
                                // has to run before CachedPayloads returns.
                                return CachedPayloads("pcm_large", [&](Payloads& out) {
                                    out.Add(reinterpret_cast<const uint8_t*>(pcm->data()), pcmBytes);
                                    return true;
                                });
                            },
                            pcmBytes));
    Register({"limit_pcm", "decode", "large", "memcpy"}, MemcpyPass(pcmBytes));
}

// Initializing this constant is what runs the registrations. Nothing outside refers to this object
// file, so if it were put in a static library the linker could leave it out, and its rows with it.
const bool kRegistered = [] {
    RegisterG711();
    RegisterG726();
    RegisterIma();
    RegisterMsAdpcm();
    RegisterICanTek();
    RegisterG7221();
    RegisterAdapters();
    RegisterLimits();
    return true;
}();

}  // namespace
}  // namespace vela_bench
