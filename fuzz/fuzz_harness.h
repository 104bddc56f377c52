// SPDX-License-Identifier: Apache-2.0
// The shared fuzz harness: turns an arbitrary byte string into a session
// with one coder (or a sequence of calls on several), and checks after every
// call that nothing outside the reported output changed.
//
// Input layout of a coder session:
//   byte 0        session flags (kFlag*)
//   3 values      decoder Init arguments: channels, bits per sample, rate
//   byte          parameter count n (low 3 bits)
//   n entries     name selector byte, value
//   then payloads: 2-byte little-endian length L, 1 control byte, L bytes
// A "value" is one selector byte: below kPickTableSize it picks an entry of
// kPickValues (the meaningful and the hostile values); above it, the next 4
// bytes are taken raw. Running out of input ends the session; missing
// bytes read as 0.
//
// Every payload is copied into an allocation of exactly its size, so any
// read past inBytes is a heap overflow under AddressSanitizer. Every output
// buffer is allocated with guard bytes before and after, pre-filled with a
// pattern. A coder that reads *outBytes as the capacity gets a buffer of
// exactly that capacity; one that writes a fixed or input-derived amount
// gets a buffer of its largest output for the call (CoderRoom). After each
// call the harness aborts when the count reported is outside the buffer or
// when any byte past the reported output (or the guards) changed.
#ifndef VELA_FUZZ_FUZZ_HARNESS_H
#define VELA_FUZZ_FUZZ_HARNESS_H

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"
#include "coders/coders.h"
#include "factory/coder_output.h"
#include "factory/factory.h"

namespace vela {
namespace fuzz {

// The harness's own byte loops (guard checks, digests) run over up to
// megabytes per call; coverage feedback from them would only slow the
// fuzzer down, so coverage_ignorelist.txt leaves them uninstrumented.
// The index of the first byte in p[0, n) that is not `pattern`, or n.
__attribute__((noinline)) inline std::size_t FirstMismatch(const uint8_t* p, std::size_t n, uint8_t pattern) noexcept {
    uint64_t word;
    std::memset(&word, pattern, sizeof word);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (v != word) break;
    }
    for (; i < n; ++i) {
        if (p[i] != pattern) return i;
    }
    return n;
}

// A 64-bit digest of p[0, n), by words.
__attribute__((noinline)) inline uint64_t HashBytes(const uint8_t* p, std::size_t n) noexcept {
    uint64_t h = 1469598103934665603ULL ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = (h ^ v) * 1099511628211ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

// A finding: print what was broken, and abort so that libFuzzer (or the
// replay driver) records the input.
[[noreturn]] inline void Fail(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "vela-fuzz finding: %s (%ld, %ld)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}

// Reads the fuzz input front to back; past the end every byte is 0.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    bool Empty() const noexcept { return pos_ >= size_; }
    std::size_t Remaining() const noexcept { return pos_ < size_ ? size_ - pos_ : 0; }

    uint8_t Byte() noexcept { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() noexcept {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    uint32_t U32() noexcept {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Up to n bytes (fewer when the input ends); advances past them.
    const uint8_t* Take(std::size_t n, std::size_t* got) noexcept {
        const std::size_t have = Remaining();
        *got = n < have ? n : have;
        const uint8_t* p = data_ + (pos_ < size_ ? pos_ : size_);
        pos_ += *got;
        return p;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Values a selector byte can pick: the in-range values of every parameter
// and Init argument, and their hostile neighbours.
inline constexpr int32_t kPickValues[] = {
    0,         1,          2,          -1,         3,         4,         5,       6,
    7,         8,          9,          10,         12,        15,        16,      24,
    32,        40,         48,         64,         100,       255,       256,     257,
    320,       500,        505,        511,        512,       1000,      1017,    1024,
    2041,      2048,       4096,       4750,       5150,      5900,      6700,    7000,
    7400,      7950,       8000,      10200,      11025,     12000,     12200,   14000,
    16000,     22050,      24000,      32000,      44100,     48000,     65535,   65536,
    -2,        -8,         -256,       -32768,     32767,     -32769,    32768,   0x10000 + 1,
    1 << 20,   1 << 24,    1 << 30,    INT_MAX,    INT_MIN,   INT_MAX - 1, INT_MIN + 1, -1000000,
};
inline constexpr int kPickTableSize = static_cast<int>(sizeof kPickValues / sizeof kPickValues[0]);
static_assert(kPickTableSize < 256, "one selector byte must reach every entry");

inline int32_t PickValue(Reader& r) noexcept {
    const uint8_t sel = r.Byte();
    if (sel < kPickTableSize) return kPickValues[sel];
    return static_cast<int32_t>(r.U32());
}

// Parameter names a selector byte can pick: every name a coder knows, the
// same names in other letter cases, near misses, and null.
inline constexpr const char* kParamNames[] = {
    VELA_PARAM_TYPE,             VELA_PARAM_OUTPUT_SCALE,     VELA_PARAM_BITRATE,
    VELA_PARAM_BIG_ENDIAN,       VELA_PARAM_SET_WAV_OUT_SHIFT, VELA_PARAM_SAMPLE_PER_BLOCK,
    VELA_PARAM_BLOCK_ALIGN,      VELA_PARAM_SWAP_BYTE,        VELA_PARAM_CHANNEL,
    VELA_PARAM_BIT_RATE_BPS,     VELA_PARAM_BANDWIDTH,        VELA_PARAM_HAS_FRAME_HEADER,
    VELA_PARAM_PADDING_BYTE_COUNT,
    "TYPE",           "outputscale",    "BITRATE",        "bigendian",        "setwavoutshift",
    "sampleperblock", "blockalign",     "SWAPBYTE",       "Channel",          "BANDWIDTH",
    "hasframeheader", "PADDINGBYTECOUNT",
    "",               "Typ",            "Types",          "channels",         "swapbyte ",
    "unknown",        nullptr,
};
inline constexpr int kParamNameCount = static_cast<int>(sizeof kParamNames / sizeof kParamNames[0]);

inline const char* PickName(uint8_t sel) noexcept { return kParamNames[sel % kParamNameCount]; }

// The parameters a coder has accepted (SetParameter returned 1), so that the
// output room of a call can follow the configuration in force.
class AcceptedParams {
public:
    void Record(const char* name, int32_t value) noexcept {
        if (name == nullptr) return;
        for (auto& e : entries_) {
            if (e.name != nullptr && EqualIgnoreCase(e.name, name)) {
                e.value = value;
                return;
            }
        }
        if (count_ < kMax) entries_[count_++] = {name, value};
    }
    // The value accepted under this name (any letter case), or fallback.
    int32_t Get(const char* name, int32_t fallback) const noexcept {
        for (int i = 0; i < count_; ++i) {
            if (EqualIgnoreCase(entries_[i].name, name)) return entries_[i].value;
        }
        return fallback;
    }
    void Clear() noexcept { count_ = 0; }

private:
    static bool EqualIgnoreCase(const char* a, const char* b) noexcept {
        for (;; ++a, ++b) {
            const int ca = std::tolower(static_cast<unsigned char>(*a));
            const int cb = std::tolower(static_cast<unsigned char>(*b));
            if (ca != cb) return false;
            if (ca == 0) return true;
        }
    }
    struct Entry {
        const char* name;
        int32_t value;
    };
    static constexpr int kMax = 16;
    Entry entries_[kMax] = {};
    int count_ = 0;
};

enum class Direction { kEncoder, kDecoder };

// How much output a call may produce. readsCapacity: the coder takes
// *outBytes as the size of out, so the harness hands it exactly the
// capacity it announces. Otherwise the coder writes what its format
// dictates and the harness provides `bound` bytes, the library's own bound
// for this call; `bound` is also the capacity a well-behaved caller passes
// to a coder that reads one.
struct Room {
    bool readsCapacity;
    long bound;
};

inline long Clamp(long v, long lo, long hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

// Whether a coder takes *outBytes as the capacity of out: the frame and
// block decoders that fit their output into it, and the encoders whose
// output only the input's length fixes.
inline bool ReadsCapacity(Direction dir, AudioCodecEnum codec, const AcceptedParams& params) noexcept {
    if (dir == Direction::kDecoder) {
        switch (codec) {
            case AUDIO_CODEC_G711:
            case AUDIO_CODEC_G726:
            case AUDIO_CODEC_AMR:
            case AUDIO_CODEC_IMA_ADPCM:
            case AUDIO_CODEC_IMA_ADPCM_NOHEADER:
            case AUDIO_CODEC_G72X2_ICANTEK:
            case AUDIO_CODEC_GSM0610:
                return false;
            default:
                return true;
        }
    }
    switch (codec) {
        case AUDIO_CODEC_G711:
        case AUDIO_CODEC_G726:
        case AUDIO_CODEC_GSM0610:
            return false;
        case AUDIO_CODEC_IMA_ADPCM:
            // Stereo blocks are fitted into the capacity; mono ones are not.
            return params.Get(VELA_PARAM_CHANNEL, 1) == 2;
        default:
            return true;
    }
}

// The output room of one call: the most the coder's next call can write
// (factory/coder_output.h), so that every call checks that bound too.
inline Room CoderRoom(const CAudioDecoderBase& coder, long inBytes, const AcceptedParams& params) noexcept {
    return {ReadsCapacity(Direction::kDecoder, static_cast<AudioCodecEnum>(coder.codecType), params),
            static_cast<long>(DecoderOutputBound(coder, inBytes < 0 ? 0 : inBytes))};
}
inline Room CoderRoom(const CAudioEncoderBase& coder, long inBytes, const AcceptedParams& params) noexcept {
    return {ReadsCapacity(Direction::kEncoder, static_cast<AudioCodecEnum>(coder.codecType), params),
            static_cast<long>(EncoderOutputBound(coder, inBytes < 0 ? 0 : inBytes))};
}

// Bits of the control byte that precedes every payload.
enum : uint8_t {
    kCtlCapacityMask = 0x07,  // which capacity to announce (CapacityFor)
    // With capacity choices 0 .. 3 (the well-behaved capacity), bit 1 puts
    // both buffers at odd addresses instead: a host hands over an RTP
    // payload where it lies in the packet, and no coder may need 16-bit
    // alignment.
    kCtlOddAddress = 0x02,
    kCtlNullIn = 0x08,
    kCtlNullOut = 0x10,
    kCtlNullOutBytes = 0x20,
    kCtlNegativeIn = 0x40,
    kCtlInterject = 0x80,  // re-Init or change a parameter before this payload
};

// Whether a control byte asks for in and out one byte off their alignment.
constexpr bool OddAddresses(uint8_t control) noexcept {
    return (control & kCtlCapacityMask) < 4 && (control & kCtlOddAddress) != 0;
}

// The capacity announced in *outBytes for a control byte: the well-behaved
// one most of the time, and 0, negative, one short, half, or with slack.
inline long CapacityFor(uint8_t control, long bound) noexcept {
    switch (control & kCtlCapacityMask) {
        case 4: return 0;
        case 5: return bound > 0 ? bound - 1 : 0;
        case 6: return bound / 2;
        case 7: return (control & 0x40) != 0 ? INT_MIN : -1;
        default: return bound + ((control & 0x01) != 0 ? 37 : 0);
    }
}

// A cheap running digest of everything a session observed, to check that
// two sessions on fresh coders from the same input see the same thing.
class Digest {
public:
    void Add(uint64_t v) noexcept {
        h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2);
    }
    void AddBytes(const uint8_t* p, std::size_t n) noexcept {
        Add(HashBytes(p, n));
        Add(n);
    }
    uint64_t Value() const noexcept { return h_; }

private:
    uint64_t h_ = 0;
};

constexpr std::size_t kGuard = 64;
constexpr uint8_t kPattern = 0xCD;
constexpr long kMaxBuffer = 8L << 20;  // far above any output for a 64 KiB payload

// One Encode or Decode call with every pointer and size chosen by the
// control byte, and the output checks after it.
// *reported (when not null) receives the count after the call.
template <class Call>
int GuardedCall(uint8_t control, const uint8_t* payload, std::size_t length, const Room& room,
                Digest& digest, Call&& call, int* reported = nullptr) {
    // The payload at the end of an allocation of exactly its length (one
    // byte more when it is to start at an odd address).
    const std::size_t shift = OddAddresses(control) ? 1 : 0;
    std::unique_ptr<uint8_t[]> inStorage(new uint8_t[length + shift]);
    uint8_t* const inStart = inStorage.get() + shift;
    if (length != 0) std::memcpy(inStart, payload, length);

    const long bound = room.bound < 0 ? 0 : (room.bound > kMaxBuffer ? kMaxBuffer : room.bound);
    const long capacity = CapacityFor(control, bound);
    // A capacity reader gets exactly what it is told; the others what they need.
    const long size = room.readsCapacity ? Clamp(capacity, 0, kMaxBuffer) : bound;
    // One buffer for every call, the output at its end so that the heap
    // redzone follows the trailing guard; only the part in use is filled.
    static std::vector<uint8_t> storage(static_cast<std::size_t>(kMaxBuffer) + 2 * kGuard + 16);
    const std::size_t used = static_cast<std::size_t>(size) + 2 * kGuard + shift;
    uint8_t* const storageEnd = storage.data() + storage.size();
    auto start = reinterpret_cast<std::uintptr_t>(storageEnd - used);
    start &= ~static_cast<std::uintptr_t>(15);  // out aligned for samples, or one byte off
    uint8_t* const front = reinterpret_cast<uint8_t*>(start);
    uint8_t* const out = front + kGuard + shift;
    const std::size_t tailRoom = static_cast<std::size_t>(storageEnd - (out + size));
    std::memset(front, kPattern, static_cast<std::size_t>(storageEnd - front));

    int inBytes = static_cast<int>(length);
    if ((control & kCtlNegativeIn) != 0 && (control & kCtlCapacityMask) != 7) {
        inBytes = (control & 0x01) != 0 ? INT_MIN : -inBytes - 1;
    }
    const int announced = static_cast<int>(capacity);
    int outBytes = announced;
    const void* inPtr = (control & kCtlNullIn) != 0 ? nullptr : inStart;
    void* outPtr = (control & kCtlNullOut) != 0 ? nullptr : out;
    int* outBytesPtr = (control & kCtlNullOutBytes) != 0 ? nullptr : &outBytes;

    const int result = call(inPtr, inBytes, outPtr, outBytesPtr);
    if (result != 0 && result != 1) Fail("result is neither 0 nor 1", result);
    if (reported != nullptr) *reported = outBytes;

    // The extent the coder reports as written. An unchanged count claims
    // nothing: it may stand for the capacity (refused or cut input), so only
    // what lies beyond the buffer must be untouched then.
    long written;
    if (outBytesPtr == nullptr || outPtr == nullptr) {
        written = 0;
    } else if (outBytes == announced) {
        written = Clamp(outBytes, 0, size);
    } else {
        if (outBytes < 0 || outBytes > size) Fail("reported output outside the buffer", outBytes, size);
        written = outBytes;
    }
    const std::size_t before = FirstMismatch(front, kGuard + shift, kPattern);
    if (before != kGuard + shift) Fail("write before the output buffer", static_cast<long>(before));
    const std::size_t tailLength = static_cast<std::size_t>(size - written) + tailRoom;
    const std::size_t past = FirstMismatch(out + written, tailLength, kPattern);
    if (past != tailLength) {
        Fail("write past the reported output", written + static_cast<long>(past), written);
    }

    digest.Add(static_cast<uint64_t>(result));
    digest.Add(static_cast<uint64_t>(static_cast<uint32_t>(outBytes)));
    // Output behind an unchanged count is not compared: it may be what the
    // buffer held before, and hashing a whole capacity costs too much.
    if (outPtr != nullptr && outBytesPtr != nullptr && outBytes != announced) {
        digest.AddBytes(out, static_cast<std::size_t>(written));
    }
    return result;
}

// Checks that GetParameters follows the export convention on a record that
// already holds a list (which it must release) and on null.
template <class Coder>
void CheckGetParameters(Coder* coder, Digest& digest) {
    AudioCodecInfo info;
    info.codecType = 77;
    info.sampleRate = 1234;
    info.params = new CodecParameter[2];
    info.paramCount = 2;
    std::memset(info.params, 0, 2 * sizeof(CodecParameter));
    std::strcpy(info.params[0].name, "stale");
    const int result = coder->GetParameters(&info);
    if (result != 0 && result != 1) Fail("GetParameters result", result);
    if (info.codecType != 77 || info.sampleRate != 1234) Fail("GetParameters changed a format field");
    if (result == 1) {
        if (info.paramCount < 0 || (info.paramCount > 0 && info.params == nullptr)) {
            Fail("GetParameters left an inconsistent list", info.paramCount);
        }
        for (int i = 0; i < info.paramCount; ++i) {
            if (std::memchr(info.params[i].name, 0, sizeof info.params[i].name) == nullptr) {
                Fail("parameter name not terminated", i);
            }
            digest.AddBytes(reinterpret_cast<const uint8_t*>(info.params[i].name),
                            std::strlen(info.params[i].name));
            digest.Add(static_cast<uint32_t>(info.params[i].value));
        }
    }
    digest.Add(static_cast<uint64_t>(result));
    coder->GetParameters(nullptr);
}

// Session flags (first byte of a coder session).
enum : uint8_t {
    kFlagSkipInit = 0x01,      // never call Init (decode before Init)
    kFlagInitTwice = 0x02,     // Init twice before the first payload
    kFlagParamsAcross = 0x04,  // parameters on the other side of Init
    kFlagGetParameters = 0x08, // GetParameters after every payload
};

inline const EncoderFactoryRow* FindRow(const EncoderFactoryTable& t, AudioCodecEnum codec) noexcept {
    for (std::size_t i = 0; i < t.count; ++i) {
        if (t.rows[i].codec == codec) return &t.rows[i];
    }
    return nullptr;
}
inline const DecoderFactoryRow* FindRow(const DecoderFactoryTable& t, AudioCodecEnum codec) noexcept {
    for (std::size_t i = 0; i < t.count; ++i) {
        if (t.rows[i].codec == codec) return &t.rows[i];
    }
    return nullptr;
}

// Whether the library has a coder for this codec in this direction.
inline bool HasCoder(Direction dir, AudioCodecEnum codec) noexcept {
    return dir == Direction::kEncoder ? FindRow(EncoderFactory(), codec) != nullptr
                                      : FindRow(DecoderFactory(), codec) != nullptr;
}

// Uniform access to Init and the payload call of either direction.
struct CoderOps {
    static int Init(CAudioEncoderBase* c, int, int, int) { return c->Init(); }
    static int Init(CAudioDecoderBase* c, int ch, int bits, int rate) {
        return c->Init(ch, bits, rate);
    }
    static int Run(CAudioEncoderBase* c, const void* in, int n, void* out, int* outBytes) {
        return c->Encode(in, n, out, outBytes);
    }
    static int Run(CAudioDecoderBase* c, const void* in, int n, void* out, int* outBytes) {
        return c->Decode(in, n, out, outBytes);
    }
};

struct ParamSetting {
    const char* name;
    int32_t value;
};

// One session on one fresh coder; returns the digest of what it observed.
// With a neighbour, a second coder of the same codec, configured its own
// way, decodes (or encodes) every payload right after the session's coder:
// if the two shared any state, the digest would differ from a session
// without one.
template <class Coder, class Row>
uint64_t RunCoderSession(Direction dir, const Row& row, const uint8_t* data, std::size_t size,
                         bool withNeighbour) {
    Reader r(data, size);
    const uint8_t flags = r.Byte();
    const int channels = PickValue(r);
    const int bits = PickValue(r);
    const int rate = PickValue(r);
    ParamSetting settings[8];
    const int settingCount = r.Byte() & 0x07;
    for (int i = 0; i < settingCount; ++i) {
        settings[i].name = PickName(r.Byte());
        settings[i].value = PickValue(r);
    }

    Digest digest;
    Coder* coder = row.make(row.codec);
    if (coder == nullptr) Fail("factory row returned null");
    AcceptedParams accepted;
    auto applySettings = [&] {
        for (int i = 0; i < settingCount; ++i) {
            const int result = coder->SetParameter(settings[i].name, settings[i].value);
            if (result != 0 && result != 1) Fail("SetParameter result", result);
            if (result == 1) accepted.Record(settings[i].name, settings[i].value);
            digest.Add(static_cast<uint64_t>(result));
        }
    };
    auto init = [&] {
        const int result = CoderOps::Init(coder, channels, bits, rate);
        if (result != 0 && result != 1) Fail("Init result", result);
        digest.Add(static_cast<uint64_t>(result));
    };
    // Encoders take their settings before Init and decoders after it; the
    // flag swaps the order.
    const bool paramsFirst = (dir == Direction::kEncoder) != ((flags & kFlagParamsAcross) != 0);
    if (paramsFirst) applySettings();
    if ((flags & kFlagSkipInit) == 0) {
        init();
        if ((flags & kFlagInitTwice) != 0) init();
    }
    if (!paramsFirst) applySettings();

    Coder* neighbour = withNeighbour ? row.make(row.codec) : nullptr;
    if (neighbour != nullptr) CoderOps::Init(neighbour, 2, 16, 16000);
    Digest ignored;

    int nextSetting = 0;
    while (!r.Empty()) {
        const std::size_t want = r.U16();
        const uint8_t control = r.Byte();
        std::size_t length = 0;
        const uint8_t* payload = r.Take(want, &length);
        if ((control & kCtlInterject) != 0) {
            // Mid-stream change: the next setting, or a re-Init when none.
            if (nextSetting < settingCount) {
                const ParamSetting& s = settings[nextSetting++];
                const int result = coder->SetParameter(s.name, s.value);
                if (result == 1) accepted.Record(s.name, s.value);
                digest.Add(static_cast<uint64_t>(result));
            } else {
                init();
            }
        }
        const Room room = CoderRoom(*coder, static_cast<long>(length), accepted);
        GuardedCall(control, payload, length, room, digest,
                    [&](const void* in, int n, void* out, int* outBytes) {
                        return CoderOps::Run(coder, in, n, out, outBytes);
                    });
        if (neighbour != nullptr) {
            const AcceptedParams none;
            GuardedCall(0, payload, length, CoderRoom(*neighbour, static_cast<long>(length), none),
                        ignored, [&](const void* in, int n, void* out, int* outBytes) {
                            return CoderOps::Run(neighbour, in, n, out, outBytes);
                        });
        }
        if ((flags & kFlagGetParameters) != 0) CheckGetParameters(coder, digest);
    }
    if (neighbour != nullptr) neighbour->Release();
    CheckGetParameters(coder, digest);
    coder->Release();
    return digest.Value();
}

// The whole per-coder target: the session twice on two fresh coders, which
// must observe the same (nothing read that was never written), the second
// time beside a neighbour (no state shared between objects). G.729 has no
// neighbour: its one engine state per process is taken by one holder at a
// time by design.
inline int FuzzCoder(Direction dir, AudioCodecEnum codec, const uint8_t* data, std::size_t size) {
    const bool neighbour = codec != AUDIO_CODEC_G729;
    if (dir == Direction::kEncoder) {
        const EncoderFactoryRow* row = FindRow(EncoderFactory(), codec);
        if (row == nullptr) return 0;
        const uint64_t first = RunCoderSession<CAudioEncoderBase>(dir, *row, data, size, false);
        const uint64_t second = RunCoderSession<CAudioEncoderBase>(dir, *row, data, size, neighbour);
        if (first != second) Fail("two fresh encoders disagree on the same input");
    } else {
        const DecoderFactoryRow* row = FindRow(DecoderFactory(), codec);
        if (row == nullptr) return 0;
        const uint64_t first = RunCoderSession<CAudioDecoderBase>(dir, *row, data, size, false);
        const uint64_t second = RunCoderSession<CAudioDecoderBase>(dir, *row, data, size, neighbour);
        if (first != second) Fail("two fresh decoders disagree on the same input");
    }
    return 0;
}

}  // namespace fuzz
}  // namespace vela

#endif  // VELA_FUZZ_FUZZ_HARNESS_H
