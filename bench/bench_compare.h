// SPDX-License-Identifier: Apache-2.0
// Side-by-side benchmarks: the library's coders and other implementations of
// the same codecs (the anchors) run on the same minute of speech-like input,
// with the same framing, in one process.
//
// Every implementation registers under cmp/<codec>/<direction>/<framing>
// with its name (vela, spandsp, ffmpeg, libgsm...). All implementations of
// one row run in a single benchmark of that name, in alternating passes: an
// iteration is one round in which each of them codes the whole input once,
// in an order that turns from round to round, and each pass is timed on its
// own in CPU time of the benchmark thread (a busy machine's waits for a core
// stay out of the figures). A slow moment of the machine therefore falls on
// neighbouring passes of every implementation alike, and the ratio of two
// passes of the same round stays near its true value where separate
// benchmarks, minutes apart, would drift.
//
// Each repetition reports, besides "samples" (PCM samples, all channels, per
// pass), "rate" (sampling rate in Hz), "channels" and "rounds":
//   ns:<impl>     median CPU time per sample over its passes
//   ratio:<impl>  (anchors only) median over the rounds of the library's
//                 throughput over this implementation's in the same round
// bench/report.py takes the median of each over the repetitions and the
// spread of the ratio, and calls a row below its bar only when the whole
// spread lies below it.
//
// Header-only: every bench/*_bench.cpp of the comparison includes it, and
// the inline functions share one copy of each input.
#ifndef VELA_BENCH_BENCH_COMPARE_H
#define VELA_BENCH_BENCH_COMPARE_H

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"
#include "bench/bench_signal.h"
#include "tools/vela-audio/speech_signal.h"

namespace vela_bench {

// The payload of a host's 20 ms packet at 8 kHz.
inline constexpr int kPacketSamples = 160;

// The minute of speech-like PCM every benchmark codes (bench_signal.h), with
// the channels interleaved; the first channel is the mono signal.
inline const std::vector<int16_t>& SpeechPcm(int rate, int channels = 1) {
    if (channels <= 1) return Speech(rate);
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::vector<int16_t>> cache;
    std::lock_guard<std::mutex> hold(lock);
    auto& pcm = cache[{rate, channels}];
    if (pcm.empty()) pcm = vela_tool::SpeechLikeSignal(rate, kSpeechSeconds, channels, 1u);
    return pcm;
}

// A run of payloads stored back to back: payload i is bytes[ends[i-1] .. ends[i]).
struct Payloads {
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> ends;

    std::size_t Count() const { return ends.size(); }
    const uint8_t* Data(std::size_t i) const { return bytes.data() + (i == 0 ? 0 : ends[i - 1]); }
    int Size(std::size_t i) const { return static_cast<int>(ends[i] - (i == 0 ? 0 : ends[i - 1])); }
    void Add(const uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        ends.push_back(bytes.size());
    }
    // The same bytes as one payload.
    Payloads Joined() const {
        Payloads one;
        one.bytes = bytes;
        one.ends.push_back(bytes.size());
        return one;
    }
    // The same bytes cut into payloads of size bytes (the last may be short).
    Payloads Cut(std::size_t size) const {
        Payloads out;
        out.bytes = bytes;
        for (std::size_t at = size; at < bytes.size(); at += size) out.ends.push_back(at);
        if (!bytes.empty()) out.ends.push_back(bytes.size());
        return out;
    }
};

// Payloads built once per key and kept for the whole run. make returns false
// when it cannot build them (a coder missing); the failure is remembered.
// make may itself ask for other cached payloads.
inline const Payloads* CachedPayloads(const std::string& key, const std::function<bool(Payloads&)>& make) {
    static std::recursive_mutex lock;
    static std::map<std::string, std::unique_ptr<Payloads>> cache;
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    auto built = std::make_unique<Payloads>();
    if (!make(*built)) built.reset();
    return (cache[key] = std::move(built)).get();
}

// The G.726 rows every implementation is run on (the report pairs them by
// codec): every rate in the big-endian order, and 32 kbit/s in the
// little-endian order of RFC 3551.
struct G726Row {
    const char* codec;
    int kbps;
    int bigEndian;
};
constexpr G726Row kG726Rows[] = {
    {"g726_16", 16, 1}, {"g726_24", 24, 1}, {"g726_32", 32, 1}, {"g726_40", 40, 1}, {"g726_32le", 32, 0},
};

// packets as one payload, built once under key; null when packets is.
inline const Payloads* JoinedPayloads(const std::string& key, const Payloads* packets) {
    if (!packets) return nullptr;
    return CachedPayloads(key, [packets](Payloads& out) {
        out = packets->Joined();
        return true;
    });
}

// One pass over a benchmark's input: returns the PCM samples it coded (all
// channels), or a negative value when a coder failed.
using Pass = std::function<int64_t()>;
// Builds a benchmark's coder and buffers outside the timed loop. Returns an
// empty Pass, with the reason in *why, when the implementation is missing.
using Setup = std::function<Pass(std::string* why)>;

struct Case {
    std::string codec;      // "g711_alaw", "g726_32", "ima_adpcm_mono", ...
    std::string direction;  // "decode" or "encode"
    std::string framing;    // "160", "block", "frame", "large"
    std::string impl;       // "vela", "spandsp", "ffmpeg", "libgsm", ...
    int rate = 8000;
    int channels = 1;
};

namespace detail {

struct Row {
    int rate = 8000;
    int channels = 1;
    std::vector<std::pair<std::string, Setup>> impls;  // in registration order
};

inline std::map<std::string, Row>& Rows() {
    static std::map<std::string, Row> rows;
    return rows;
}

inline double ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
}

inline void RunRow(benchmark::State& state, const Row& row) {
    std::vector<std::string> names;
    std::vector<Pass> passes;
    std::string vela_why;
    for (const auto& impl : row.impls) {
        std::string why;
        Pass pass = impl.second(&why);
        if (impl.first == "vela" && !pass) vela_why = why.empty() ? "not available" : why;
        if (!pass) continue;  // an anchor missing from this build: the row goes on without it
        names.push_back(impl.first);
        passes.push_back(std::move(pass));
    }
    if (!vela_why.empty() || passes.empty()) {
        state.SkipWithError(vela_why.empty() ? "not available" : vela_why.c_str());
        return;
    }
    const std::size_t n = passes.size();
    std::vector<int64_t> samples(n, 0);
    // One untimed pass each: first-touch page faults and cold caches fall
    // on no implementation.
    for (std::size_t i = 0; i < n; ++i) {
        samples[i] = passes[i]();
        if (samples[i] <= 0) {
            state.SkipWithError(("a coder call failed (" + names[i] + ")").c_str());
            return;
        }
    }
    std::vector<std::vector<double>> perSample(n);
    std::size_t round = 0;
    int64_t total = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) {
            // Round r starts at implementation r mod n and runs forwards on
            // even rounds, backwards on odd ones.
            const std::size_t i = (round % 2 == 0) ? (round + k) % n : (round + n - k) % n;
            const double start = ThreadCpuNs();
            const int64_t coded = passes[i]();
            const double spent = ThreadCpuNs() - start;
            if (coded < 0) {
                state.SkipWithError(("a coder call failed (" + names[i] + ")").c_str());
                return;
            }
            perSample[i].push_back(spent / static_cast<double>(coded > 0 ? coded : 1));
            if (names[i] == "vela") total += coded;
        }
        ++round;
    }
    const std::size_t vela = static_cast<std::size_t>(std::find(names.begin(), names.end(), "vela") - names.begin());
    for (std::size_t i = 0; i < n; ++i) {
        state.counters["ns:" + names[i]] = Median(perSample[i]);
        if (i == vela) continue;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < perSample[i].size() && r < perSample[vela].size(); ++r) {
            ratios.push_back(perSample[i][r] / perSample[vela][r]);
        }
        state.counters["ratio:" + names[i]] = Median(ratios);
    }
    state.SetItemsProcessed(total);
    state.counters["samples"] = static_cast<double>(samples[vela]);
    state.counters["rate"] = row.rate;
    state.counters["channels"] = row.channels;
    state.counters["rounds"] = static_cast<double>(round);
}

}  // namespace detail

// Adds implementation c.impl to the row cmp/<codec>/<direction>/<framing>;
// the row's benchmark is registered with its first implementation.
inline void Register(const Case& c, Setup setup) {
    const std::string name = "cmp/" + c.codec + "/" + c.direction + "/" + c.framing;
    detail::Row& row = detail::Rows()[name];
    const bool first = row.impls.empty();
    row.rate = c.rate;
    row.channels = c.channels;
    row.impls.emplace_back(c.impl, std::move(setup));
    if (!first) return;
    benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State& state) {
        detail::RunRow(state, detail::Rows().at(name));
    })->Unit(benchmark::kMillisecond);
}

// ---------------------------------------------------------------------------
// The library's side, through the public interface a host uses.

struct EncoderRelease {
    void operator()(CAudioEncoderBase* coder) const { coder->Release(); }
};
struct DecoderRelease {
    void operator()(CAudioDecoderBase* coder) const { coder->Release(); }
};
using Encoder = std::unique_ptr<CAudioEncoderBase, EncoderRelease>;
using Decoder = std::unique_ptr<CAudioDecoderBase, DecoderRelease>;
using Params = std::vector<std::pair<const char*, int>>;

// An encoder with its parameters set and Init done, or null.
inline Encoder MakeEncoder(AudioCodecEnum codec, const Params& params) {
    Encoder coder(CreateAudioEncoder(codec));
    if (!coder) return nullptr;
    for (const auto& p : params) {
        if (!coder->SetParameter(p.first, p.second)) return nullptr;
    }
    if (!coder->Init()) return nullptr;
    return coder;
}

// A decoder after Init(channels, 16, rate) and its parameters, or null.
inline Decoder MakeDecoder(AudioCodecEnum codec, int channels, int rate, const Params& params) {
    Decoder coder(CreateAudioDecoder(codec));
    if (!coder) return nullptr;
    const int init = coder->Init(channels, 16, rate);
    for (const auto& p : params) {
        if (!coder->SetParameter(p.first, p.second)) return nullptr;
    }
    // Some decoders check the format only once their parameters are set.
    if (!init && !coder->Init(channels, 16, rate)) return nullptr;
    return coder;
}

// Encodes pcm with the library's encoder in chunks of chunkSamples (all
// channels), one payload per call. False when the encoder is missing or
// fails.
inline bool EncodeWithVela(AudioCodecEnum codec, const Params& params, const std::vector<int16_t>& pcm,
                           std::size_t chunkSamples, Payloads& out) {
    Encoder coder = MakeEncoder(codec, params);
    if (!coder) return false;
    std::vector<uint8_t> buffer(chunkSamples * 2 + 4096);
    for (std::size_t at = 0; at + chunkSamples <= pcm.size(); at += chunkSamples) {
        int outBytes = static_cast<int>(buffer.size());
        if (!coder->Encode(pcm.data() + at, static_cast<int>(chunkSamples * 2), buffer.data(), &outBytes)) {
            return false;
        }
        out.Add(buffer.data(), static_cast<std::size_t>(outBytes));
    }
    return !out.bytes.empty();
}

// A pass of the library's encoder over pcm, chunkSamples per call. Every
// call gets *outBytes as the capacity of its buffer.
inline Setup VelaEncodePass(AudioCodecEnum codec, Params params, const std::vector<int16_t>* pcm,
                            std::size_t chunkSamples) {
    return [=](std::string* why) -> Pass {
        auto coder = std::make_shared<Encoder>(MakeEncoder(codec, params));
        if (!*coder) {
            *why = "this build of the library has no such encoder";
            return nullptr;
        }
        auto buffer = std::make_shared<std::vector<uint8_t>>(chunkSamples * 2 + 4096);
        return [=]() -> int64_t {
            const std::size_t n = pcm->size() - pcm->size() % chunkSamples;
            for (std::size_t at = 0; at < n; at += chunkSamples) {
                int outBytes = static_cast<int>(buffer->size());
                if (!(*coder)->Encode(pcm->data() + at, static_cast<int>(chunkSamples * 2), buffer->data(),
                                      &outBytes)) {
                    return -1;
                }
                benchmark::DoNotOptimize(buffer->data());
            }
            benchmark::ClobberMemory();
            return static_cast<int64_t>(n);
        };
    };
}

// A pass of the library's decoder over payloads, one call each. Results
// are not checked call by call (a decoder may hold back its first frame),
// but a pass must produce PCM.
inline Setup VelaDecodePass(AudioCodecEnum codec, int channels, int rate, Params params,
                            std::function<const Payloads*()> input, std::size_t maxPcmBytesPerPayload) {
    return [=](std::string* why) -> Pass {
        const Payloads* payloads = input();
        if (!payloads) {
            *why = "no input: the encoder that makes it is missing";
            return nullptr;
        }
        auto coder = std::make_shared<Decoder>(MakeDecoder(codec, channels, rate, params));
        if (!*coder) {
            *why = "this build of the library has no such decoder";
            return nullptr;
        }
        auto buffer = std::make_shared<std::vector<uint8_t>>(maxPcmBytesPerPayload + 64);
        return [=]() -> int64_t {
            int64_t bytes = 0;
            for (std::size_t i = 0; i < payloads->Count(); ++i) {
                int outBytes = static_cast<int>(buffer->size());
                (*coder)->Decode(payloads->Data(i), payloads->Size(i), buffer->data(), &outBytes);
                benchmark::DoNotOptimize(buffer->data());
                bytes += outBytes;
            }
            benchmark::ClobberMemory();
            return bytes > 0 ? bytes / 2 : -1;
        };
    };
}

// ---------------------------------------------------------------------------
// Input that no coder of the library makes: Microsoft ADPCM blocks.

// Microsoft ADPCM blocks of blockAlign bytes from interleaved PCM: a plain
// greedy coder (each code the one nearest to the prediction error, with the
// decoder's own reconstruction), only to give the decoders speech-like
// blocks. Header per channel: predictor index, delta, sample1, sample2.
inline Payloads MsAdpcmBlocks(const std::vector<int16_t>& pcm, int channels, int blockAlign) {
    // The published Microsoft ADPCM adaptation table and coefficient pairs.
    static constexpr int32_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                           768, 614, 512, 409, 307, 230, 230, 230};
    static constexpr int32_t kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
    static constexpr int32_t kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};
    constexpr int kPredictor = 6;
    const int header = 7 * channels;
    const int perChannel = 2 + (blockAlign - header) * 2 / channels;
    const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
    Payloads out;
    std::vector<uint8_t> block(static_cast<std::size_t>(blockAlign));
    for (std::size_t start = 0; start + static_cast<std::size_t>(perChannel) <= frames; start += perChannel) {
        auto at = [&](int frame, int ch) {
            return int32_t{pcm[(start + static_cast<std::size_t>(frame)) * channels + ch]};
        };
        int32_t delta[2], s1[2], s2[2];
        for (int ch = 0; ch < channels; ++ch) {
            s2[ch] = at(0, ch);
            s1[ch] = at(1, ch);
            delta[ch] = std::max<int32_t>(16, std::abs(s1[ch] - s2[ch]) / 2);
            block[static_cast<std::size_t>(ch)] = kPredictor;
            auto put16 = [&](int offset, int32_t v) {
                block[static_cast<std::size_t>(offset)] = static_cast<uint8_t>(v & 0xFF);
                block[static_cast<std::size_t>(offset + 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
            };
            put16(channels + 2 * ch, delta[ch]);
            put16(3 * channels + 2 * ch, s1[ch]);
            put16(5 * channels + 2 * ch, s2[ch]);
        }
        int nibble = 0;
        for (int frame = 2; frame < perChannel; ++frame) {
            for (int ch = 0; ch < channels; ++ch) {
                const int32_t predicted = (s1[ch] * kCoef1[kPredictor] + s2[ch] * kCoef2[kPredictor]) / 256;
                const int32_t error = at(frame, ch) - predicted;
                int32_t e = (error >= 0 ? error + delta[ch] / 2 : error - delta[ch] / 2) / delta[ch];
                e = std::clamp<int32_t>(e, -8, 7);
                const int32_t value = std::clamp<int32_t>(predicted + delta[ch] * e, -32768, 32767);
                const int code = e & 15;
                s2[ch] = s1[ch];
                s1[ch] = value;
                delta[ch] = static_cast<int16_t>((delta[ch] * kAdapt[code]) >> 8);
                if (delta[ch] < 16) delta[ch] = 16;
                uint8_t& byte = block[static_cast<std::size_t>(header + nibble / 2)];
                byte = (nibble % 2 == 0) ? static_cast<uint8_t>(code << 4) : static_cast<uint8_t>(byte | code);
                ++nibble;
            }
        }
        out.Add(block.data(), block.size());
    }
    return out;
}

// Planar copies of interleaved PCM (one vector per channel).
inline std::vector<std::vector<int16_t>> Planar(const std::vector<int16_t>& pcm, int channels) {
    std::vector<std::vector<int16_t>> planes(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < pcm.size(); ++i) planes[i % channels].push_back(pcm[i]);
    return planes;
}

// ---------------------------------------------------------------------------
// The coded inputs of the library's own codecs, shared by all
// implementations that decode them. Null when the library's encoder is
// missing.

inline int G726Bits(int kbps) { return kbps / 8; }

// G.711 bytes of the minute, one payload per 160 samples.
inline const Payloads* G711Packets(int type) {
    return CachedPayloads("g711_" + std::to_string(type), [type](Payloads& out) {
        return EncodeWithVela(AUDIO_CODEC_G711, {{"Type", type}}, SpeechPcm(8000), kPacketSamples, out);
    });
}

// G.726 codes of the minute at kbps in the given bit order, one payload per
// 160 samples (whole packing groups at every rate).
inline const Payloads* G726Packets(int kbps, int bigEndian) {
    return CachedPayloads("g726_" + std::to_string(kbps) + "_" + std::to_string(bigEndian), [=](Payloads& out) {
        return EncodeWithVela(AUDIO_CODEC_G726, {{"Bitrate", kbps}, {"BigEndian", bigEndian}}, SpeechPcm(8000),
                              kPacketSamples, out);
    });
}

// IMA ADPCM blocks of the minute: mono blocks of 505 samples (256 bytes),
// stereo blocks of 504 sample pairs (512 bytes); with large, the whole
// minute as one block.
inline constexpr int kImaMonoBlockSamples = 505;
inline constexpr int kImaStereoBlockFrames = 504;
inline std::size_t ImaChunkSamples(int channels, bool large) {
    if (large) return SpeechPcm(8000, channels).size();
    return channels == 2 ? kImaStereoBlockFrames * 2 : kImaMonoBlockSamples;
}
inline const Payloads* ImaBlocks(int channels, bool large) {
    return CachedPayloads("ima_" + std::to_string(channels) + (large ? "_large" : ""), [=](Payloads& out) {
        return EncodeWithVela(AUDIO_CODEC_IMA_ADPCM, {{"channel", channels}}, SpeechPcm(8000, channels),
                              ImaChunkSamples(channels, large), out);
    });
}

// Microsoft ADPCM blocks of 256 bytes (mono: 500 samples; stereo: 244 pairs).
inline constexpr int kMsBlockAlign = 256;
inline const Payloads* MsBlocks(int channels) {
    return CachedPayloads("ms_" + std::to_string(channels), [=](Payloads& out) {
        out = MsAdpcmBlocks(SpeechPcm(8000, channels), channels, kMsBlockAlign);
        return out.Count() > 0;
    });
}

// G.722.1 frames of the minute (bandwidth 7000 or 14000 Hz).
inline int G7221Rate(int bandwidth) { return bandwidth == 14000 ? 32000 : 16000; }
inline int G7221FrameSamples(int bandwidth) { return bandwidth == 14000 ? 640 : 320; }
inline const Payloads* G7221Frames(int bandwidth, int bitrate) {
    return CachedPayloads("g7221_" + std::to_string(bandwidth) + "_" + std::to_string(bitrate), [=](Payloads& out) {
        return EncodeWithVela(AUDIO_CODEC_G7221, {{"bitrate", bitrate}, {"bandwidth", bandwidth}},
                              SpeechPcm(G7221Rate(bandwidth)), static_cast<std::size_t>(G7221FrameSamples(bandwidth)),
                              out);
    });
}

}  // namespace vela_bench

#endif  // VELA_BENCH_BENCH_COMPARE_H
