// SPDX-License-Identifier: Apache-2.0
// Hostile calls on every coder of the factory tables: empty and short
// payloads, a large one, negative sizes, null pointers, no room, parameters
// outside their ranges, and a call before Init. Whatever a coder makes of
// such a call, it must keep the buffer contract of coders/coders.h:
//
//   - the result is 0 or 1;
//   - nothing is written before the output buffer, nor past the count it
//     reports (past the buffer, when it leaves the count as it was);
//   - a count it reports lies inside the buffer, and inside the capacity
//     announced in *outBytes for a coder that reads one;
//   - a refusal (0, count left as it was) writes nothing at all;
//   - a parameter value it refuses leaves it as it was.
//
// The sanitizer build adds reads past the payload. Two more hold every
// coder to the refusals of unusable arguments, in a table, and to giving at
// odd buffer addresses what it gives at aligned ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "VelaAudioCodec.h"
#include "coders/coder_configs.h"
#include "coders/coders.h"
#include "factory/factory.h"
#include "fuzz/fuzz_harness.h"

namespace {

using vela::fuzz::Direction;

struct Case {
    const char* label;
    std::size_t length;  // payload bytes
    uint8_t control;     // the harness's pointer and capacity choices
};

constexpr std::size_t kLarge = 1 << 20;

constexpr Case kCases[] = {
    {"empty", 0, 0x00},
    {"1 byte", 1, 0x00},
    {"3 bytes", 3, 0x00},
    {"1 MiB", kLarge, 0x00},
    {"inBytes -65", 64, vela::fuzz::kCtlNegativeIn},
    {"inBytes INT_MIN", 64, vela::fuzz::kCtlNegativeIn | 0x01},
    {"null in", 64, vela::fuzz::kCtlNullIn},
    {"null out", 64, vela::fuzz::kCtlNullOut},
    {"null outBytes", 64, vela::fuzz::kCtlNullOutBytes},
    {"capacity 0", 640, 0x04},
    {"capacity one short", 640, 0x05},
    {"capacity half", 640, 0x06},
    {"capacity -1", 640, 0x07},
};

constexpr Case kNormal = {"640 bytes", 640, 0x00};

std::vector<uint8_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(n);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

constexpr std::size_t kGuard = 64;
constexpr uint8_t kFill = 0xCD;

// What one call did: its result, the count after it, and the output buffer
// (with a guard on either side) as the call left it.
struct Observed {
    int result = 0;
    int count = 0;
    std::vector<uint8_t> written;  // the bytes the count reports, when it changed
    bool operator==(const Observed& o) const {
        return result == o.result && count == o.count && written == o.written;
    }
};

std::size_t Touched(const std::vector<uint8_t>& bytes, std::size_t begin, std::size_t end) {
    return static_cast<std::size_t>(
        std::count_if(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end),
                      [](uint8_t b) { return b != kFill; }));
}

// Microsoft ADPCM and stereo IMA write the blocks before a bad one, G.729A
// and G.722.1 the frames before a cut one, and report them with result 0.
bool WritesUnitsBeforeFailing(AudioCodecEnum codec) {
    return codec == AUDIO_CODEC_ADPCM_MS || codec == AUDIO_CODEC_IMA_ADPCM || codec == AUDIO_CODEC_G729 ||
           codec == AUDIO_CODEC_G7221;
}

// One call of case k on coder c, checked against the buffer contract. The
// buffer is the capacity announced for a coder that reads one, else the
// most its format can produce for the payload (vela::fuzz::CoderRoom).
template <class Coder>
Observed Call(AudioCodecEnum codec, Coder* c, const Case& k,
              const vela::fuzz::AcceptedParams& accepted) {
    SCOPED_TRACE(k.label);
    const auto payload = Noise(k.length, static_cast<unsigned>(codec));
    const auto room = vela::fuzz::CoderRoom(*c, static_cast<long>(k.length), accepted);
    const long bound = vela::fuzz::Clamp(room.bound, 0, vela::fuzz::kMaxBuffer);
    const long capacity = vela::fuzz::CapacityFor(k.control, bound);
    const std::size_t size =
        static_cast<std::size_t>(room.readsCapacity ? vela::fuzz::Clamp(capacity, 0, vela::fuzz::kMaxBuffer) : bound);
    std::vector<uint8_t> buffer(size + 2 * kGuard, kFill);
    int inBytes = static_cast<int>(k.length);
    if ((k.control & vela::fuzz::kCtlNegativeIn) != 0) inBytes = (k.control & 0x01) != 0 ? INT_MIN : -inBytes - 1;
    const int announced = static_cast<int>(capacity);
    int count = announced;
    const bool nullOutBytes = (k.control & vela::fuzz::kCtlNullOutBytes) != 0;

    Observed seen;
    seen.result = vela::fuzz::CoderOps::Run(c, (k.control & vela::fuzz::kCtlNullIn) != 0 ? nullptr : payload.data(),
                                            inBytes,
                                            (k.control & vela::fuzz::kCtlNullOut) != 0 ? nullptr : buffer.data() + kGuard,
                                            nullOutBytes ? nullptr : &count);
    seen.count = count;
    EXPECT_TRUE(seen.result == 0 || seen.result == 1) << "result " << seen.result;
    EXPECT_EQ(Touched(buffer, 0, kGuard), 0u) << "written before the output buffer";

    const bool unchanged = nullOutBytes || count == announced;
    // The coders that code whole units until one fails write those units
    // and report them with a 0; when they exactly fill the capacity the
    // count reads as unchanged, so for them that is no refusal.
    const bool filledBeforeFailing =
        !nullOutBytes && seen.result == 0 && count == announced && WritesUnitsBeforeFailing(codec);
    std::size_t end;  // how far the call may have written
    if (filledBeforeFailing) {
        end = std::min<std::size_t>(size, announced < 0 ? 0 : static_cast<std::size_t>(announced));
        seen.written.assign(buffer.begin() + kGuard, buffer.begin() + static_cast<long>(kGuard + end));
    } else if (unchanged) {
        end = seen.result == 0 ? 0 : std::min<std::size_t>(size, announced < 0 ? 0 : announced);
        if (seen.result == 0) {
            EXPECT_EQ(Touched(buffer, kGuard, kGuard + size), 0u) << "a refusal wrote output";
        }
    } else {
        EXPECT_GE(count, 0) << "negative count";
        EXPECT_LE(static_cast<std::size_t>(std::max(count, 0)), size) << "count beyond the buffer";
        if (room.readsCapacity && announced >= 0) {
            EXPECT_LE(count, announced) << "count beyond the capacity";
        }
        end = std::min<std::size_t>(size, static_cast<std::size_t>(std::max(count, 0)));
        seen.written.assign(buffer.begin() + kGuard, buffer.begin() + static_cast<long>(kGuard + end));
    }
    EXPECT_EQ(Touched(buffer, kGuard + end, buffer.size()), 0u) << "written past the reported output";
    return seen;
}

// A fresh coder of one row, given its settings as a host would (encoders
// before Init, decoders after it); accepted collects what it took.
template <class Coder, class Row>
Coder* Fresh(Direction dir, const Row& row, const vela_test::Config& cfg, bool init,
             vela::fuzz::AcceptedParams& accepted) {
    Coder* c = row.make(row.codec);
    EXPECT_NE(c, nullptr);
    auto set = [&] {
        for (const auto& s : cfg.settings) {
            if (c->SetParameter(s.name, s.value) == 1) accepted.Record(s.name, s.value);
        }
    };
    if (dir == Direction::kEncoder) set();
    if (init) vela::fuzz::CoderOps::Init(c, cfg.channels, cfg.bits, cfg.rate);
    if (dir == Direction::kDecoder) set();
    return c;
}

// Every case on a fresh coder of the row; each of its parameters set to
// values outside any range; and a payload before Init.
template <class Coder, class Row>
void Probe(Direction dir, const Row& row, const vela_test::Config& cfg) {
    for (const Case& k : kCases) {
        vela::fuzz::AcceptedParams accepted;
        Coder* c = Fresh<Coder>(dir, row, cfg, true, accepted);
        Call(row.codec, c, k, accepted);
        c->Release();
    }
    vela::fuzz::AcceptedParams configured;
    Coder* reference = Fresh<Coder>(dir, row, cfg, true, configured);
    const Observed normal = Call(row.codec, reference, kNormal, configured);
    reference->Release();
    for (const auto& s : cfg.settings) {
        for (const int value : {INT_MIN, -1, INT_MAX}) {
            SCOPED_TRACE(::testing::Message() << s.name << "=" << value);
            vela::fuzz::AcceptedParams accepted;
            Coder* c = Fresh<Coder>(dir, row, cfg, true, accepted);
            const int taken = c->SetParameter(s.name, value);
            EXPECT_TRUE(taken == 0 || taken == 1) << "SetParameter gave " << taken;
            if (taken == 1) accepted.Record(s.name, value);
            Call(row.codec, c, kCases[0], accepted);
            const Observed after = Call(row.codec, c, kNormal, accepted);
            if (taken == 0) {
                EXPECT_EQ(after, normal) << "a refused value changed the coder";
            }
            c->Release();
        }
    }
    SCOPED_TRACE("before Init");
    vela::fuzz::AcceptedParams accepted;
    Coder* c = Fresh<Coder>(dir, row, cfg, false, accepted);
    Call(row.codec, c, kNormal, accepted);
    c->Release();
}

TEST(CoderHostileInput, EveryDecoderKeepsTheBufferContract) {
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        Probe<CAudioDecoderBase>(Direction::kDecoder, table.rows[i],
                                 vela_test::DecoderConfigs(table.rows[i].codec).front());
    }
}

TEST(CoderHostileInput, EveryEncoderKeepsTheBufferContract) {
    const auto table = vela::EncoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        Probe<CAudioEncoderBase>(Direction::kEncoder, table.rows[i],
                                 vela_test::EncoderConfigs(table.rows[i].codec).front());
    }
}

// The calls a coder must refuse, or take as nothing to do, before writing
// anything, and what each leaves in *outBytes. A row for every coder
// (codec kEvery) or for one; each runs on a coder configured as a host
// would, unless it says otherwise. A refusal also leaves the coder as it
// was: the payload it then codes comes out as on a coder that never saw the
// refused call.
constexpr auto kEvery = static_cast<AudioCodecEnum>(-1);
constexpr int kUnchanged = INT_MIN;  // *outBytes as the caller set it
constexpr int kCapacity = 1 << 16;
constexpr int kNoChannels = INT_MIN;  // Init with the configuration's channels

enum class Who { kDecoders, kEncoders, kBoth };

struct Refusal {
    const char* what;
    Who who;
    AudioCodecEnum codec;
    bool nullIn;
    int inBytes;
    bool nullOut;
    bool nullOutBytes;
    int capacity;     // *outBytes on entry
    bool init;        // Init before the call
    int initChannels; // kNoChannels: the configuration's
    int result;
    int outBytes;     // after the call, or kUnchanged
};

constexpr Refusal kRefusals[] = {
    // What no coder may take.
    {"null in", Who::kBoth, kEvery, true, 640, false, false, kCapacity, true, kNoChannels, 0, kUnchanged},
    {"null out", Who::kBoth, kEvery, false, 640, true, false, kCapacity, true, kNoChannels, 0, kUnchanged},
    {"null outBytes", Who::kBoth, kEvery, false, 640, false, true, kCapacity, true, kNoChannels, 0, kUnchanged},
    {"inBytes -1", Who::kBoth, kEvery, false, -1, false, false, kCapacity, true, kNoChannels, 0, kUnchanged},
    {"inBytes INT_MIN", Who::kBoth, kEvery, false, INT_MIN, false, false, kCapacity, true, kNoChannels, 0,
     kUnchanged},
    {"null out, empty input", Who::kBoth, kEvery, false, 0, true, false, kCapacity, true, kNoChannels, 0,
     kUnchanged},
    {"null in and out, empty input", Who::kBoth, kEvery, true, 0, true, false, kCapacity, true, kNoChannels, 0,
     kUnchanged},
    // One coder's own cases.
    {"empty input without an input buffer", Who::kEncoders, AUDIO_CODEC_G726, true, 0, false, false, kCapacity,
     true, kNoChannels, 1, 0},
    {"empty input", Who::kEncoders, AUDIO_CODEC_G7221, false, 0, false, false, kCapacity, true, kNoChannels, 1, 0},
#if !defined(_WIN32)
    // The library's own codec manager takes an empty payload as nothing to
    // do; the system's msacm32 refuses it.
    {"empty input without an input buffer", Who::kDecoders, AUDIO_CODEC_ACM, true, 0, false, false, kCapacity,
     true, kNoChannels, 1, 0},
#endif
    {"negative capacity", Who::kDecoders, AUDIO_CODEC_ACM, false, 512, false, false, -5, true, kNoChannels, 0,
     kUnchanged},
    {"empty input", Who::kDecoders, AUDIO_CODEC_AAC, false, 0, false, false, kCapacity, true, kNoChannels, 0,
     kUnchanged},
    {"before Init", Who::kDecoders, AUDIO_CODEC_AMR, false, 31, false, false, kCapacity, false, kNoChannels, 0,
     kUnchanged},
    {"before Init", Who::kDecoders, AUDIO_CODEC_GSM0610, false, 33, false, false, kCapacity, false, kNoChannels, 0,
     kUnchanged},
    {"before Init", Who::kEncoders, AUDIO_CODEC_GSM0610, false, 320, false, false, kCapacity, false, kNoChannels,
     0, kUnchanged},
    // 16 bytes of output per input byte would pass a 32-bit count: refused
    // before anything is read.
    {"inBytes INT_MAX", Who::kDecoders, AUDIO_CODEC_G72X2_ICANTEK, false, INT_MAX, false, false, kCapacity, true,
     kNoChannels, 0, 0},
    {"Init with 0 channels", Who::kDecoders, AUDIO_CODEC_ADPCM_MS, false, 256, false, false, kCapacity, true, 0, 0,
     kUnchanged},
    {"Init with 3 channels", Who::kDecoders, AUDIO_CODEC_ADPCM_MS, false, 256, false, false, kCapacity, true, 3, 0,
     kUnchanged},
    {"Init with -1 channels", Who::kDecoders, AUDIO_CODEC_ADPCM_MS, false, 256, false, false, kCapacity, true, -1,
     0, kUnchanged},
};

template <class Coder, class Row>
Coder* Prepared(Direction dir, const Row& row, const vela_test::Config& cfg, const Refusal& r) {
    vela::fuzz::AcceptedParams ignored;
    vela_test::Config config = cfg;
    if (r.initChannels != kNoChannels) config.channels = r.initChannels;
    return Fresh<Coder>(dir, row, config, r.init, ignored);
}

// What a coder makes of a normal payload with room to spare.
template <class Coder>
std::vector<uint8_t> CodeNormally(Coder* c, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(kCapacity);
    int outBytes = kCapacity;
    const int result = vela::fuzz::CoderOps::Run(c, payload.data(), static_cast<int>(payload.size()), out.data(),
                                                 &outBytes);
    out.resize(outBytes >= 0 && outBytes <= kCapacity ? static_cast<std::size_t>(outBytes) : 0);
    out.push_back(static_cast<uint8_t>(result));
    return out;
}

template <class Coder, class Row>
void ExpectRefusals(Direction dir, const Row& row, const vela_test::Config& cfg) {
    constexpr uint8_t kByte = 0x5A;
    // The ICanTek decoder alone zeroes *outBytes on entry (its stream
    // format says so), so it is held to that instead.
    const bool zeroesCount = dir == Direction::kDecoder && row.codec == AUDIO_CODEC_G72X2_ICANTEK;
    const auto payload = Noise(640, 7);
    for (const Refusal& r : kRefusals) {
        if (r.who != Who::kBoth && (r.who == Who::kDecoders) != (dir == Direction::kDecoder)) continue;
        if (r.codec != kEvery && r.codec != row.codec) continue;
        SCOPED_TRACE(r.what);
        Coder* c = Prepared<Coder>(dir, row, cfg, r);
        ASSERT_NE(c, nullptr);
        std::vector<uint8_t> out(kCapacity, kByte);
        int outBytes = r.capacity;
        const int result = vela::fuzz::CoderOps::Run(c, r.nullIn ? nullptr : payload.data(), r.inBytes,
                                                     r.nullOut ? nullptr : out.data(),
                                                     r.nullOutBytes ? nullptr : &outBytes);
        EXPECT_EQ(result, r.result);
        const int left = r.nullOutBytes ? r.capacity : (zeroesCount ? 0 : r.capacity);
        EXPECT_EQ(outBytes, r.outBytes == kUnchanged ? left : r.outBytes);
        EXPECT_EQ(std::count(out.begin(), out.end(), kByte), kCapacity) << "output written";
        // Released before the fresh one is made: the G.729A coders hold
        // bcg729's one instance.
        const auto after = CodeNormally(c, payload);
        c->Release();
        Coder* fresh = Prepared<Coder>(dir, row, cfg, r);
        EXPECT_EQ(CodeNormally(fresh, payload), after) << "the refused call changed the coder";
        fresh->Release();
    }
}

TEST(CoderBufferContract, EveryCoderRefusesUnusableArgumentsBeforeWriting) {
    const auto decoders = vela::DecoderFactory();
    for (std::size_t i = 0; i < decoders.count; ++i) {
        SCOPED_TRACE(decoders.rows[i].codec);
        ExpectRefusals<CAudioDecoderBase>(Direction::kDecoder, decoders.rows[i],
                                          vela_test::DecoderConfigs(decoders.rows[i].codec).front());
    }
    const auto encoders = vela::EncoderFactory();
    for (std::size_t i = 0; i < encoders.count; ++i) {
        SCOPED_TRACE(encoders.rows[i].codec);
        ExpectRefusals<CAudioEncoderBase>(Direction::kEncoder, encoders.rows[i],
                                          vela_test::EncoderConfigs(encoders.rows[i].codec).front());
    }
}

// Every row of the table names a coder the build has (or every coder), so
// none goes unchecked by a renamed codec.
TEST(CoderBufferContract, EveryCoderOwnRowNamesACoderOfTheBuild) {
    const auto decoders = vela::DecoderFactory();
    const auto encoders = vela::EncoderFactory();
    for (const Refusal& r : kRefusals) {
        if (r.codec == kEvery) continue;
        bool found = false;
        if (r.who != Who::kEncoders) {
            for (std::size_t i = 0; i < decoders.count; ++i) found = found || decoders.rows[i].codec == r.codec;
        }
        if (r.who != Who::kDecoders) {
            for (std::size_t i = 0; i < encoders.count; ++i) found = found || encoders.rows[i].codec == r.codec;
        }
        // A build without the GPL engines has no AAC decoder.
        if (!found && r.codec == AUDIO_CODEC_AAC) continue;
        EXPECT_TRUE(found) << r.what << " names codec " << r.codec;
    }
}

// Every row and configuration twice on fresh coders, once with in and out
// aligned and once with both one byte off (as a payload taken where it lies
// in an RTP packet): the results, counts and bytes must agree. The
// sanitizer build's alignment check catches any 16-bit access through the
// host's pointer on the way.
template <class Coder, class Row>
void ExpectSameAtOddAddresses(Direction dir, const Row& row, const vela_test::Config& cfg) {
    constexpr std::size_t kPayload = 4096;  // whole blocks of every block codec, several frames of the others
    constexpr int kCapacity = 1 << 18;
    struct Outcome {
        int result[2];
        int count[2];
        std::vector<uint8_t> bytes[2];
    };
    auto run = [&](std::size_t offset) {
        vela::fuzz::AcceptedParams ignored;
        Coder* c = Fresh<Coder>(dir, row, cfg, true, ignored);
        Outcome o{};
        if (c == nullptr) return o;
        std::vector<uint8_t> in(kPayload + offset);
        std::vector<uint8_t> out(static_cast<std::size_t>(kCapacity) + offset);
        for (int call = 0; call < 2; ++call) {  // the second runs on the state the first left
            const auto payload = Noise(kPayload, static_cast<unsigned>(row.codec) * 2 + static_cast<unsigned>(call));
            std::copy(payload.begin(), payload.end(), in.begin() + static_cast<std::ptrdiff_t>(offset));
            int outBytes = kCapacity;
            o.result[call] = vela::fuzz::CoderOps::Run(c, in.data() + offset, static_cast<int>(kPayload),
                                                       out.data() + offset, &outBytes);
            o.count[call] = outBytes;
            const int kept = std::clamp(outBytes, 0, kCapacity);
            o.bytes[call].assign(out.begin() + static_cast<std::ptrdiff_t>(offset),
                                 out.begin() + static_cast<std::ptrdiff_t>(offset) + kept);
        }
        c->Release();
        return o;
    };
    // vector's storage is aligned far beyond 2 bytes: offset 1 makes both odd.
    const Outcome aligned = run(0);
    const Outcome odd = run(1);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(odd.result[call], aligned.result[call]);
        EXPECT_EQ(odd.count[call], aligned.count[call]);
        EXPECT_TRUE(odd.bytes[call] == aligned.bytes[call]) << "output differs at odd addresses";
    }
}

TEST(CoderBufferContract, EveryCoderTakesBuffersAtOddAddresses) {
    const auto decoders = vela::DecoderFactory();
    for (std::size_t i = 0; i < decoders.count; ++i) {
        for (const auto& cfg : vela_test::DecoderConfigs(decoders.rows[i].codec)) {
            SCOPED_TRACE(testing::Message() << "decoder " << decoders.rows[i].codec << " " << cfg.channels << " ch "
                                            << cfg.rate << " Hz");
            ExpectSameAtOddAddresses<CAudioDecoderBase>(Direction::kDecoder, decoders.rows[i], cfg);
        }
    }
    const auto encoders = vela::EncoderFactory();
    for (std::size_t i = 0; i < encoders.count; ++i) {
        for (const auto& cfg : vela_test::EncoderConfigs(encoders.rows[i].codec)) {
            SCOPED_TRACE(testing::Message() << "encoder " << encoders.rows[i].codec);
            ExpectSameAtOddAddresses<CAudioEncoderBase>(Direction::kEncoder, encoders.rows[i], cfg);
        }
    }
}

}  // namespace
