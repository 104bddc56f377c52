// SPDX-License-Identifier: Apache-2.0
// Many independent streams at once, as a recorder or gateway runs them: for
// each codec and direction, K streams per thread (each its own coder object
// and output buffer, each starting at its own place in the coded minute of
// speech) across T threads, T from 1 to the machine's cores. Every thread
// takes its streams in turn, one 20 ms packet (or one block or frame) each,
// for the same number of calls whatever T is, so that with no shared state
// the wall time stays flat and the throughput grows with T.
//
// Reported per row: the throughput (million samples per second, all
// threads) at each T, the scaling efficiency throughput(T) / (T x
// throughput(1)) in wall time and per CPU second of the threads (the second
// is unmoved by waiting, for a lock or for a core of a shared machine, and
// still shows false sharing), and the heap bytes one live coder holds after
// its first calls, engines included. The bytes are counted by replacing
// malloc and its kin in this program (glibc allows it): the engines and
// operator new both come here, so nothing a coder allocates is missed. Two
// machine baseline rows come first: kernels with no library code and no
// memory shared between threads, so that what the machine itself loses as
// threads are added is seen beside the codecs.
//
//   vela_streams [--threads N] [--streams K] [--ms M] [--repeat R] [--filter TEXT] [--pad] [--markdown]
//
// --threads: largest T (default: the cores this process may run on);
// --streams: K per thread (4); --ms: wall time of one measurement at T = 1
// (200); --repeat: measurements per point, each paired with one at T = 1,
// the medians are kept (5); --pad:
// a 64-byte block allocated after each stream's coder, so that coders made
// one after another share no cache line (a run with and one without shows
// whether neighbouring coders slow each other down).
#include <malloc.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelaCodecFacts.h"
#include "bench/bench_compare.h"
#include "bench/bench_engine_inputs.h"

// ---------------------------------------------------------------------------
// The allocation hook: live heap bytes of the calling thread (usable sizes,
// so a block counts the same when it is freed).

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
thread_local int64_t tLiveBytes = 0;

inline void* Counted(void* p) {
    if (p != nullptr) tLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) { return Counted(__libc_malloc(n)); }
void* calloc(std::size_t count, std::size_t n) { return Counted(__libc_calloc(count, n)); }
void free(void* p) {
    if (p == nullptr) return;
    tLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    __libc_free(p);
}
void* realloc(void* p, std::size_t n) {
    const int64_t before = p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q != nullptr) {
        tLiveBytes += static_cast<int64_t>(malloc_usable_size(q)) - before;
    } else if (n == 0) {
        tLiveBytes -= before;  // realloc(p, 0) freed p
    }
    return q;
}
void* memalign(std::size_t alignment, std::size_t n) { return Counted(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) { return Counted(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = Counted(p);
    return 0;
}
void* valloc(std::size_t n) { return Counted(__libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), n)); }
}

namespace vela_bench {
namespace {

// ---------------------------------------------------------------------------
// One stream: a coder, its own output buffer and its own place in the input.

struct Row {
    const char* codec;
    bool encode;
    AudioCodecEnum type;
    int channels;
    int rate;
    Params params;
    std::function<const Payloads*()> payloads;  // decoders
    std::size_t chunkSamples;                   // encoders: samples (all channels) per call
    std::size_t outBytes;                       // room for one call's output
    const char* note;                           // why the row has no scaling figures, or null
    int baseline = 0;                           // 0: a codec; else a machine baseline kernel (below)
};

// ---------------------------------------------------------------------------
// The machine baseline: two kernels that run no library code and share no
// memory between threads, measured exactly like the codec rows. When they
// lose efficiency as threads are added, the loss is the machine's (a clock
// that falls as more cores run, the hypervisor), not the library's.
//
// kCompute: an ADPCM-style integer quantiser (multiplies, shifts, compares,
// a small step table) over 160 samples per call from the stream's own 4 KiB
// of speech and 1 KiB of state and output: everything stays in L1.
// kMemory: a table expansion like the G.711 decoder's, each call the next
// 160 bytes of the thread's own companded copy of the minute of speech (the
// 469 KiB the G.711 rows walk through, but private) through the stream's own
// 512-byte table into 320 bytes: as fast and as bound by the caches beyond
// L1 as the fastest codec rows.
enum Baseline { kCodec = 0, kCompute = 1, kMemory = 2 };

constexpr std::size_t kKernelSamples = 160;
constexpr std::size_t kComputeBufferSamples = 2048;  // 4 KiB

const int16_t* KernelSteps() {
    static const auto steps = [] {
        std::vector<int16_t> t(89);
        double v = 7.0;
        for (auto& x : t) {
            x = static_cast<int16_t>(std::min(v, 32767.0));
            v *= 1.1;
        }
        return t;
    }();
    return steps.data();
}

struct KernelState {
    int32_t predicted = 0;
    int32_t index = 0;
    int16_t steps[89];   // the stream's own copy, so no table is shared
    int16_t table[256];  // kMemory: the stream's own expansion table
};

// One call of the quantiser over n samples; returns a value the caller
// keeps, so the loop cannot be dropped.
inline uint32_t Quantise(KernelState& st, const int16_t* in, std::size_t n, uint8_t* out) {
    static const int8_t kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t step = st.steps[st.index];
        int32_t diff = in[i] - st.predicted;
        uint32_t code = diff < 0 ? 8 : 0;
        if (diff < 0) diff = -diff;
        int32_t delta = step >> 3;
        if (diff >= step) { code |= 4; diff -= step; delta += step; }
        if (diff >= step >> 1) { code |= 2; diff -= step >> 1; delta += step >> 1; }
        if (diff >= step >> 2) { code |= 1; delta += step >> 2; }
        st.predicted += (code & 8) != 0 ? -delta : delta;
        st.predicted = std::clamp(st.predicted, -32768, 32767);
        st.index = std::clamp(st.index + kIndexStep[code & 7], 0, 88);
        out[i >> 1] = static_cast<uint8_t>(i & 1 ? out[i >> 1] | (code << 4) : code);
        sum += code * 0x9E3779B1u;
    }
    return sum;
}

// A-law-style companding of n samples (a segment from the leading zeros).
inline uint32_t Compand(const int16_t* in, std::size_t n, uint8_t* out) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t v = in[i];
        const uint32_t sign = v < 0 ? 0x80u : 0u;
        const uint32_t mag = static_cast<uint32_t>(v < 0 ? ~v : v) >> 3;  // 12 bits
        const uint32_t seg = mag < 32 ? 0u : static_cast<uint32_t>(27 - __builtin_clz(mag));
        const uint32_t mant = seg == 0 ? (mag >> 1) & 15 : (mag >> seg) & 15;
        const uint8_t code = static_cast<uint8_t>((sign | (std::min(seg, 7u) << 4) | mant) ^ 0x55u);
        out[i] = code;
        sum += code;
    }
    return sum;
}

// On cache lines of its own: its position advances on every call.
class alignas(64) Stream {
public:
    // A stream of row, starting at call `start` of its input; empty when the
    // coder cannot be built.
    // threadCodes: the thread's own companded minute of speech (kMemory).
    Stream(const Row& row, std::size_t start, const uint8_t* threadCodes = nullptr) : row_(row) {
        if (row.baseline != kCodec) {
            const std::vector<int16_t>& speech = SpeechPcm(8000);
            if (row.baseline == kCompute) {
                // The stream's own 4 KiB of speech from its place in the minute.
                local_.reset(static_cast<int16_t*>(std::aligned_alloc(64, kComputeBufferSamples * 2)));
                const std::size_t from = start * kKernelSamples % (speech.size() - kComputeBufferSamples);
                std::memcpy(local_.get(), speech.data() + from, kComputeBufferSamples * 2);
                std::memcpy(kernel_.steps, KernelSteps(), sizeof kernel_.steps);
                calls_ = kComputeBufferSamples / kKernelSamples;
            } else {
                threadCodes_ = threadCodes;
                for (int c = 0; c < 256; ++c) kernel_.table[c] = static_cast<int16_t>((c ^ 0x55) * 129 - 16384);
                calls_ = speech.size() / kKernelSamples;
            }
            next_ = start % calls_;
            out_.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (row.outBytes + 63) / 64 * 64)));
            return;
        }
        if (row.encode) {
            encoder_ = MakeEncoder(row.type, row.params);
            pcm_ = &SpeechPcm(row.rate, row.channels);
            calls_ = pcm_->size() / row.chunkSamples;
        } else {
            payloads_ = row.payloads();
            if (payloads_ != nullptr) decoder_ = MakeDecoder(row.type, row.channels, row.rate, row.params);
            calls_ = payloads_ != nullptr ? payloads_->Count() : 0;
        }
        if (calls_ == 0) return;
        next_ = start % calls_;
        // Each stream's output on cache lines of its own.
        out_.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (row.outBytes + 63) / 64 * 64)));
    }

    bool Ready() const {
        return (encoder_ || decoder_ || (row_.baseline == kCompute && local_) ||
                (row_.baseline == kMemory && threadCodes_ != nullptr)) &&
               out_ != nullptr;
    }

    uint32_t Checksum() const { return checksum_; }

    // One call; returns the samples (all channels) it coded, or -1.
    int64_t Step() {
        const std::size_t i = next_;
        next_ = next_ + 1 == calls_ ? 0 : next_ + 1;
        if (row_.baseline == kCompute) {
            checksum_ += Quantise(kernel_, local_.get() + i * kKernelSamples, kKernelSamples, out_.get());
            return static_cast<int64_t>(kKernelSamples);
        }
        if (row_.baseline == kMemory) {
            const uint8_t* codes = threadCodes_ + i * kKernelSamples;
            auto* pcm = reinterpret_cast<int16_t*>(out_.get());
            for (std::size_t k = 0; k < kKernelSamples; ++k) pcm[k] = kernel_.table[codes[k]];
            checksum_ += static_cast<uint16_t>(pcm[kKernelSamples - 1]);
            return static_cast<int64_t>(kKernelSamples);
        }
        int outBytes = static_cast<int>(row_.outBytes);
        if (encoder_) {
            const int16_t* pcm = pcm_->data() + i * row_.chunkSamples;
            if (!encoder_->Encode(pcm, static_cast<int>(row_.chunkSamples * 2), out_.get(), &outBytes)) return -1;
            return static_cast<int64_t>(row_.chunkSamples);
        }
        decoder_->Decode(payloads_->Data(i), payloads_->Size(i), out_.get(), &outBytes);
        return outBytes / 2;
    }

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    const Row& row_;
    Encoder encoder_;
    Decoder decoder_;
    const std::vector<int16_t>* pcm_ = nullptr;
    const Payloads* payloads_ = nullptr;
    std::size_t calls_ = 0;
    std::size_t next_ = 0;
    std::unique_ptr<uint8_t, FreeDeleter> out_;
    // The baseline kernels' own data.
    KernelState kernel_;
    std::unique_ptr<int16_t, FreeDeleter> local_;
    const uint8_t* threadCodes_ = nullptr;
    uint32_t checksum_ = 0;
};

std::vector<Row> Rows() {
    const auto g711 = [](int type) { return [type] { return G711Packets(type); }; };
    const auto ms = [] { return MsBlocks(1); };
    const auto etro = [] { return MsBlocks(2); };
    const auto g726 = [] { return G726Packets(32, 1); };
    const auto g7221 = [] { return G7221Frames(7000, 24000); };
    const char* g729 = "one encoder and one decoder per process";
    return {
        {"baseline_l1", true, AUDIO_CODEC_PCM, 1, 8000, {}, nullptr, kKernelSamples, 80, nullptr, kCompute},
        {"baseline_mem", true, AUDIO_CODEC_PCM, 1, 8000, {}, nullptr, kKernelSamples, 320, nullptr, kMemory},
        {"pcm", false, AUDIO_CODEC_PCM, 1, 8000, {}, g711(0), 0, 320, nullptr},
        {"g711_alaw", false, AUDIO_CODEC_G711, 1, 8000, {{VELA_PARAM_TYPE, 0}}, g711(0), 0, 320, nullptr},
        {"g711_ulaw", false, AUDIO_CODEC_G711, 1, 8000, {{VELA_PARAM_TYPE, 1}}, g711(1), 0, 320, nullptr},
        {"g726_32", false, AUDIO_CODEC_G726, 1, 8000, {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 1}}, g726, 0, 320, nullptr},
        {"ima_adpcm_mono", false, AUDIO_CODEC_IMA_ADPCM, 1, 8000, {}, [] { return ImaBlocks(1, false); }, 0,
         kImaMonoBlockSamples * 2 + 64, nullptr},
        {"ms_adpcm_mono", false, AUDIO_CODEC_ADPCM_MS, 1, 8000, {{VELA_PARAM_BLOCK_ALIGN, kMsBlockAlign}}, ms, 0, 1000,
         nullptr},
        {"acm_ms_adpcm", false, AUDIO_CODEC_ACM, 1, 16000, {}, ms, 0, 1000, nullptr},
        {"etrovision", false, AUDIO_CODEC_ADPCM_MS_ETROVISION, 2, 8000, {}, etro, 0, 976, nullptr},
        {"icantek", false, AUDIO_CODEC_G72X2_ICANTEK, 1, 8000, {}, g726, 0, 320, nullptr},
        {"g7221_7k_24", false, AUDIO_CODEC_G7221, 1, 16000, {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}, g7221, 0,
         640, nullptr},
        {"gsm0610", false, AUDIO_CODEC_GSM0610, 1, 8000, {}, GsmFrames, 0, 320, nullptr},
        {"g729a", false, AUDIO_CODEC_G729, 1, 8000, {}, G729Frames, 0, 160, g729},
        {"amr_nb", false, AUDIO_CODEC_AMR, 1, 8000, {{VELA_PARAM_BIT_RATE_BPS, kAmrBitrate}}, AmrSpeechBytes, 0, 320, nullptr},
        {"aac", false, AUDIO_CODEC_AAC, 1, kAacRate, {}, AacAdtsFrames, 0, 8192, nullptr},
        {"pcm", true, AUDIO_CODEC_PCM, 1, 8000, {}, nullptr, 160, 320, nullptr},
        {"g711_alaw", true, AUDIO_CODEC_G711, 1, 8000, {{VELA_PARAM_TYPE, 0}}, nullptr, 160, 160, nullptr},
        {"g726_32", true, AUDIO_CODEC_G726, 1, 8000, {{VELA_PARAM_BITRATE, 32}, {VELA_PARAM_BIG_ENDIAN, 1}}, nullptr, 160, 80, nullptr},
        {"ima_adpcm_mono", true, AUDIO_CODEC_IMA_ADPCM, 1, 8000, {{VELA_PARAM_CHANNEL, 1}}, nullptr, kImaMonoBlockSamples,
         256, nullptr},
        {"g7221_7k_24", true, AUDIO_CODEC_G7221, 1, 16000, {{VELA_PARAM_BIT_RATE_BPS, 24000}, {VELA_PARAM_BANDWIDTH, 7000}}, nullptr, 320,
         60, nullptr},
        {"gsm0610", true, AUDIO_CODEC_GSM0610, 1, 8000, {}, nullptr, 160, 33, nullptr},
        {"g729a", true, AUDIO_CODEC_G729, 1, 8000, {}, nullptr, 80, 10, g729},
    };
}

// Heap bytes one coder of row holds after construction, Init, its
// parameters and 50 calls (engines that allocate on their first frame
// included); -1 when it cannot be built.
int64_t HeapBytesPerCoder(const Row& row) {
    if (row.baseline != kCodec) return 0;  // no coder
    // The inputs are built (and cached) before the count starts.
    const Payloads* payloads = row.encode ? nullptr : row.payloads();
    if (!row.encode && payloads == nullptr) return -1;
    const std::vector<int16_t>& pcm = SpeechPcm(row.rate, row.channels);
    std::vector<uint8_t> out(row.outBytes);
    const int64_t before = tLiveBytes;
    if (row.encode) {
        Encoder coder = MakeEncoder(row.type, row.params);
        if (!coder) return -1;
        for (std::size_t i = 0; i < 50 && (i + 1) * row.chunkSamples <= pcm.size(); ++i) {
            int outBytes = static_cast<int>(out.size());
            coder->Encode(pcm.data() + i * row.chunkSamples, static_cast<int>(row.chunkSamples * 2), out.data(),
                          &outBytes);
        }
        return tLiveBytes - before;
    }
    Decoder coder = MakeDecoder(row.type, row.channels, row.rate, row.params);
    if (!coder) return -1;
    for (std::size_t i = 0; i < 50 && i < payloads->Count(); ++i) {
        int outBytes = static_cast<int>(out.size());
        coder->Decode(payloads->Data(i), payloads->Size(i), out.data(), &outBytes);
    }
    return tLiveBytes - before;
}

struct Rate {
    double wall = 0.0;  // samples per second of wall time, all threads together
    double cpu = 0.0;   // samples per second of CPU time, summed over the threads
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Samples per second of T threads with K streams each, `calls` calls per
// stream; 0 when a coder is missing or fails.
bool gPad = false;  // --pad

Rate Throughput(const Row& row, int threads, int streamsPerThread, int64_t calls) {
    std::vector<std::vector<std::unique_ptr<Stream>>> work(static_cast<std::size_t>(threads));
    std::vector<std::unique_ptr<uint8_t[]>> pads;
    // kMemory: each thread's own companded minute of speech, on lines of its own.
    std::vector<std::vector<uint8_t>> codes;
    if (row.baseline == kMemory) {
        const std::vector<int16_t>& pcm = SpeechPcm(8000);
        for (int t = 0; t < threads; ++t) {
            codes.emplace_back(pcm.size());
            Compand(pcm.data(), pcm.size(), codes.back().data());
            pads.emplace_back(new uint8_t[64]);
        }
    }
    // Created in turn for each thread, as a host hands out new streams, so
    // coders made one after another serve different threads.
    for (int k = 0; k < streamsPerThread; ++k) {
        for (int t = 0; t < threads; ++t) {
            const std::size_t index = static_cast<std::size_t>(t * streamsPerThread + k);
            // Each stream somewhere else in the minute (97 calls apart).
            auto s = std::make_unique<Stream>(row, index * 97,
                                              codes.empty() ? nullptr : codes[static_cast<std::size_t>(t)].data());
            if (gPad) pads.emplace_back(new uint8_t[64]);
            if (!s->Ready()) return {};
            work[static_cast<std::size_t>(t)].push_back(std::move(s));
        }
    }
    std::atomic<int> arrived{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    std::vector<int64_t> samples(static_cast<std::size_t>(threads) * 16, 0);  // a cache line apart
    std::vector<double> cpu(static_cast<std::size_t>(threads) * 8, 0.0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            auto& mine = work[static_cast<std::size_t>(t)];
            arrived.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            int64_t coded = 0;
            const double cpuStart = ThreadCpuSeconds();
            for (int64_t c = 0; c < calls; ++c) {
                for (auto& s : mine) {
                    const int64_t n = s->Step();
                    if (n < 0) failed = true;
                    coded += n;
                }
            }
            cpu[static_cast<std::size_t>(t) * 8] = ThreadCpuSeconds() - cpuStart;
            uint32_t check = 0;
            for (auto& s : mine) check += s->Checksum();
            if (check == 0x5EED5EEDu) std::fputc('\0', stderr);  // keeps the kernels' results alive
            samples[static_cast<std::size_t>(t) * 16] = coded;
        });
    }
    while (arrived.load() < threads) {
    }
    const auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (auto& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) return {};
    int64_t total = 0;
    double cpuSeconds = 0.0;
    for (int t = 0; t < threads; ++t) {
        total += samples[static_cast<std::size_t>(t) * 16];
        cpuSeconds += cpu[static_cast<std::size_t>(t) * 8];
    }
    return {static_cast<double>(total) / seconds, static_cast<double>(total) / std::max(cpuSeconds, 1e-9)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int CpusAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace vela_bench

int main(int argc, char** argv) {
    using namespace vela_bench;
    int maxThreads = CpusAvailable();
    int streams = 4;
    double ms = 200;
    int repeat = 5;
    std::string filter;
    bool markdown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--threads" && more) {
            maxThreads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--streams" && more) {
            streams = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--ms" && more) {
            ms = std::max(1.0, std::atof(argv[++i]));
        } else if (a == "--repeat" && more) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--filter" && more) {
            filter = argv[++i];
        } else if (a == "--pad") {
            gPad = true;
        } else if (a == "--markdown") {
            markdown = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--threads N] [--streams K] [--ms M] [--repeat R] [--filter TEXT] [--pad] [--markdown]\n",
                         argv[0]);
            return 2;
        }
    }
    std::vector<int> counts;
    for (int t = 1; t <= maxThreads; t = t < 4 ? t + 1 : t * 2) counts.push_back(t);
    if (counts.back() != maxThreads) counts.push_back(maxThreads);

    std::printf("%d streams per thread, threads 1 to %d; throughput in million samples per second (all threads),\n"
                "eff = throughput(T) / (T x throughput(1)) in wall time; cpu = the same per CPU second of the\n"
                "threads, which leaves out waiting (for a lock, or for a core of a busy machine) and keeps what\n"
                "sharing costs the running threads (false sharing, memory bandwidth); heap = bytes one coder\n"
                "holds, engines included.\n\n",
                streams, maxThreads);
    std::string head = markdown ? "| codec | dir | heap bytes |" : "codec           dir     heap B ";
    for (int t : counts) {
        char cell[64];
        std::snprintf(cell, sizeof cell, markdown ? " T=%d: Ms/s (eff., CPU eff.) |" : "  T=%-2d Ms/s (eff cpu)", t);
        head += cell;
    }
    std::printf("%s\n", head.c_str());
    if (markdown) {
        std::string rule = "|---|---|---:|";
        for (std::size_t i = 0; i < counts.size(); ++i) rule += "---:|";
        std::printf("%s\n", rule.c_str());
    }
    for (const Row& row : Rows()) {
        const char* dir = row.baseline != kCodec ? "machine" : row.encode ? "encode" : "decode";
        const std::string name = std::string(row.codec) + "/" + dir;
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        const int64_t heap = HeapBytesPerCoder(row);
        std::string line;
        char cell[96];
        if (row.baseline != kCodec) {
            std::snprintf(cell, sizeof cell, markdown ? "| %s | %s | – |" : "%-15s %-7s %7s ", row.codec, dir, "-");
        } else {
            std::snprintf(cell, sizeof cell, markdown ? "| %s | %s | %lld |" : "%-15s %-7s %7lld ", row.codec, dir,
                          static_cast<long long>(heap));
        }
        line = cell;
        if (heap < 0) {
            std::printf("%s %s\n", line.c_str(), "(not available in this build)");
            continue;
        }
        if (row.note != nullptr) {
            std::printf("%s %s\n", line.c_str(), row.note);
            continue;
        }
        // Calls per stream for about ms of wall time at T = 1.
        int64_t calls = 64;
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            (void)Throughput(row, 1, streams, calls);
            const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (took >= ms / 4 || calls > (int64_t{1} << 30)) {
                calls = static_cast<int64_t>(static_cast<double>(calls) * ms / std::max(took, 1e-3));
                break;
            }
            calls *= 4;
        }
        for (int t : counts) {
            // Each measurement at T threads is paired with one at a single
            // thread taken just before it, and the efficiency is the median
            // of the pairs' ratios: a shared machine's slow and fast moments
            // then fall on both halves of a pair.
            std::vector<double> wall;
            std::vector<double> efficiency;
            std::vector<double> cpuEfficiency;
            for (int r = 0; r < repeat; ++r) {
                const Rate one = Throughput(row, 1, streams, calls);
                const Rate many = t == 1 ? one : Throughput(row, t, streams, calls);
                wall.push_back(many.wall);
                efficiency.push_back(one.wall > 0 ? many.wall / (t * one.wall) : 0.0);
                cpuEfficiency.push_back(one.cpu > 0 ? many.cpu / one.cpu : 0.0);
            }
            std::snprintf(cell, sizeof cell, markdown ? " %.0f (%.2f, %.2f) |" : "  %8.1f (%.2f %.2f)",
                          Median(wall) / 1e6, Median(efficiency), Median(cpuEfficiency));
            line += cell;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    return 0;
}
