// SPDX-License-Identifier: Apache-2.0
// Hostile calls on every coder of the factory tables: empty and short
// payloads, a large one, negative sizes, null pointers, no room, parameters
// outside their ranges, and a call before Init. Each call runs through the
// fuzz harness's guarded buffers, which abort on any write past the
// reported output (or the capacity) and on a result other than 0 or 1; the
// sanitizer build adds reads past the payload. What each case gives
// (result/count) is compared with a table of expected outcomes per coder.
// Two more hold every coder to the buffer contract of coders/coders.h:
// unusable arguments are refused before anything is written, and buffers
// at odd addresses give what aligned ones give.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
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
    {"capacity -1", 640, 0x07},
};

std::vector<uint8_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(n);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

// "result/count"; a failure that left *outBytes as the caller set it reads
// "0/=", whatever room the harness gave.
std::string Outcome(int result, int count, int announced, uint8_t control) {
    if ((control & vela::fuzz::kCtlNullOutBytes) != 0) return std::to_string(result);
    if (result == 0 && count == announced) return "0/=";
    return std::to_string(result) + "/" + std::to_string(count);
}

// The cases on fresh coders of one row, configured as a host would; then
// each of the coder's parameters set to values outside any range, and a
// payload decoded before Init. Returns the printed line.
template <class Coder, class Row>
std::string Probe(Direction dir, const Row& row, const vela_test::Config& cfg) {
    std::string line;
    vela::fuzz::Digest digest;
    auto fresh = [&](bool init, vela::fuzz::AcceptedParams& accepted) {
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
    };
    auto run = [&](Coder* c, const Case& k, const vela::fuzz::AcceptedParams& accepted) {
        const auto payload = Noise(k.length, static_cast<unsigned>(row.codec));
        const auto room = vela::fuzz::CoderRoom(*c, static_cast<long>(k.length), accepted);
        const long bound = vela::fuzz::Clamp(room.bound, 0, vela::fuzz::kMaxBuffer);
        const int announced = static_cast<int>(vela::fuzz::CapacityFor(k.control, bound));
        int count = 0;
        const int result = vela::fuzz::GuardedCall(
            k.control, payload.data(), payload.size(), room, digest,
            [&](const void* in, int n, void* out, int* outBytes) {
                return vela::fuzz::CoderOps::Run(c, in, n, out, outBytes);
            },
            &count);
        return Outcome(result, count, announced, k.control);
    };
    for (const Case& k : kCases) {
        vela::fuzz::AcceptedParams accepted;
        Coder* c = fresh(true, accepted);
        line += std::string(k.label) + " " + run(c, k, accepted) + ";";
        c->Release();
    }
    // Out-of-range values for each parameter this configuration names.
    for (const auto& s : cfg.settings) {
        for (const int value : {INT_MIN, -1, INT_MAX}) {
            vela::fuzz::AcceptedParams accepted;
            Coder* c = fresh(true, accepted);
            const int taken = c->SetParameter(s.name, value);
            if (taken == 1) accepted.Record(s.name, value);
            line += std::string(s.name) + "=" + std::to_string(value) + " set " +
                    std::to_string(taken) + " then " + run(c, kCases[0], accepted) + ",";
            const Case normal{"", 640, 0x00};
            line += run(c, normal, accepted) + ";";
            c->Release();
        }
    }
    {
        vela::fuzz::AcceptedParams accepted;
        Coder* c = fresh(false, accepted);
        const Case normal{"", 640, 0x00};
        line += "before Init " + run(c, normal, accepted) + ";";
        c->Release();
    }
    return line;
}

struct Expected {
    AudioCodecEnum codec;
    const char* outcomes;
};

// What every decoder gives for each case, in the order of kCases, then the
// parameter cases, then the call before Init.
const Expected kDecoderOutcomes[] = {
    {AUDIO_CODEC_AAC,
     "empty 0/=;"
     "1 byte 0/0;"
     "3 bytes 0/0;"
     "1 MiB 0/0;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/0;"
     "before Init 0/=;"},
#if defined(_WIN32)
    // The system's codec manager at 22050 Hz (Wine's msacm32): a payload of
    // less than a block is refused, and a long one fills the room given.
    {AUDIO_CODEC_ACM,
     "empty 0/=;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 1/8192;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/0;"
     "capacity -1 0/=;"
     "before Init 0/=;"},
#else
    {AUDIO_CODEC_ACM,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/0;"
     "1 MiB 1/4096000;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/0;"
     "capacity -1 0/=;"
     "before Init 0/=;"},
#endif
    {AUDIO_CODEC_ADPCM_MS,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/0;"
     "1 MiB 1/4096000;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/=;"
     "BlockAlign=-2147483648 set 1 then 0/=,0/=;"
     "BlockAlign=-1 set 1 then 0/=,0/=;"
     "BlockAlign=2147483647 set 1 then 1/0,1/0;"
     "SamplePerBlock=-2147483648 set 1 then 1/0,1/2000;"
     "SamplePerBlock=-1 set 1 then 1/0,1/2000;"
     "SamplePerBlock=2147483647 set 1 then 1/0,1/2000;"
     "before Init 1/2000;"},
    {AUDIO_CODEC_ADPCM_MS_ETROVISION,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/0;"
     "1 MiB 1/3997696;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/=;"
     "before Init 1/1952;"},
    {AUDIO_CODEC_G711,
     "empty 1/0;"
     "1 byte 1/2;"
     "3 bytes 1/6;"
     "1 MiB 1/2097152;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/1280;"
     "capacity -1 1/1280;"
     "Type=-2147483648 set 1 then 0/=,0/=;"
     "Type=-1 set 1 then 0/=,0/=;"
     "Type=2147483647 set 1 then 0/=,0/=;"
     "before Init 1/1280;"},
    {AUDIO_CODEC_G726,
     "empty 1/0;"
     "1 byte 1/16;"
     "3 bytes 1/16;"
     "1 MiB 1/5592416;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/3424;"
     "capacity -1 1/3424;"
     "Bitrate=-2147483648 set 1 then 0/=,0/=;"
     "Bitrate=-1 set 1 then 0/=,0/=;"
     "Bitrate=2147483647 set 1 then 0/=,0/=;"
     "BigEndian=-2147483648 set 1 then 1/0,1/3424;"
     "BigEndian=-1 set 1 then 1/0,1/3424;"
     "BigEndian=2147483647 set 1 then 1/0,1/3424;"
     "before Init 1/3424;"},
    {AUDIO_CODEC_G729,
     "empty 1/0;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 0/8388480;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/0;"
     "before Init 0/=;"},
    {AUDIO_CODEC_AMR,
     "empty 0/=;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 1/320;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/320;"
     "capacity -1 1/320;"
     "bitrate=-2147483648 set 1 then 1/320,1/320;"
     "bitrate=-1 set 1 then 1/320,1/320;"
     "bitrate=2147483647 set 1 then 1/320,1/320;"
     "before Init 0/=;"},
    {AUDIO_CODEC_PCM,
     "empty 1/0;"
     "1 byte 1/1;"
     "3 bytes 1/3;"
     "1 MiB 1/1048576;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/=;"
     "before Init 1/640;"},
    {AUDIO_CODEC_IMA_ADPCM,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/0;"
     "1 MiB 1/4194272;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/2528;"
     "capacity -1 1/2528;"
     "before Init 1/2544;"},
    {AUDIO_CODEC_IMA_ADPCM_NOHEADER,
     "empty 1/0;"
     "1 byte 1/4;"
     "3 bytes 1/12;"
     "1 MiB 1/4194304;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/2560;"
     "capacity -1 1/2560;"
     "before Init 1/2560;"},
    {AUDIO_CODEC_G7221,
     "empty 1/0;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 0/8388480;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/0;"
     "bitrate=-2147483648 set 0 then 1/0,0/=;"
     "bitrate=-1 set 0 then 1/0,0/=;"
     "bitrate=2147483647 set 0 then 1/0,0/=;"
     "bandwidth=-2147483648 set 0 then 1/0,0/=;"
     "bandwidth=-1 set 0 then 1/0,0/=;"
     "bandwidth=2147483647 set 0 then 1/0,0/=;"
     "before Init 0/=;"},
    {AUDIO_CODEC_G72X2_ICANTEK,
     "empty 0/=;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 1/4194304;"
     "inBytes -65 0/0;"
     "inBytes INT_MIN 0/0;"
     "null in 0/0;"
     "null out 0/0;"
     "null outBytes 0;"
     "capacity 0 1/2560;"
     "capacity -1 1/2560;"
     "before Init 1/2560;"},
    {AUDIO_CODEC_GSM0610,
     "empty 0/=;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 0/=;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/=;"
     "before Init 0/=;"},
};

// What every encoder gives for each case, in the order of kCases, then the
// parameter cases, then the call before Init.
const Expected kEncoderOutcomes[] = {
    {AUDIO_CODEC_G711,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/1;"
     "1 MiB 1/524288;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/320;"
     "capacity -1 1/320;"
     "Type=-2147483648 set 1 then 0/=,0/=;"
     "Type=-1 set 1 then 0/=,0/=;"
     "Type=2147483647 set 1 then 0/=,0/=;"
     "before Init 1/320;"},
    {AUDIO_CODEC_G726,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/1;"
     "1 MiB 1/131072;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/80;"
     "capacity -1 1/80;"
     "Bitrate=-2147483648 set 1 then 1/0,1/80;"
     "Bitrate=-1 set 1 then 1/0,1/80;"
     "Bitrate=2147483647 set 1 then 1/0,1/80;"
     "BigEndian=-2147483648 set 1 then 1/0,1/80;"
     "BigEndian=-1 set 1 then 1/0,1/80;"
     "BigEndian=2147483647 set 1 then 1/0,1/80;"
     "before Init 1/160;"},
    {AUDIO_CODEC_G729,
     "empty 1/0;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 0/=;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/0;"
     "before Init 0/=;"},
    {AUDIO_CODEC_PCM,
     "empty 0/=;"
     "1 byte 1/1;"
     "3 bytes 1/3;"
     "1 MiB 1/1048576;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/=;"
     "before Init 1/640;"},
    {AUDIO_CODEC_IMA_ADPCM,
     "empty 1/0;"
     "1 byte 1/0;"
     "3 bytes 1/4;"
     "1 MiB 1/262147;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/163;"
     "capacity -1 1/163;"
     "channel=-2147483648 set 0 then 1/0,1/163;"
     "channel=-1 set 0 then 1/0,1/163;"
     "channel=2147483647 set 0 then 1/0,1/163;"
     "before Init 1/163;"},
    {AUDIO_CODEC_G7221,
     "empty 1/0;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 0/=;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 0/=;"
     "capacity -1 0/0;"
     "bitrate=-2147483648 set 0 then 1/0,1/60;"
     "bitrate=-1 set 0 then 1/0,1/60;"
     "bitrate=2147483647 set 0 then 1/0,1/60;"
     "bandwidth=-2147483648 set 0 then 1/0,1/60;"
     "bandwidth=-1 set 0 then 1/0,1/60;"
     "bandwidth=2147483647 set 0 then 1/0,1/60;"
     "before Init 0/=;"},
    {AUDIO_CODEC_GSM0610,
     "empty 0/=;"
     "1 byte 0/=;"
     "3 bytes 0/=;"
     "1 MiB 1/33;"
     "inBytes -65 0/=;"
     "inBytes INT_MIN 0/=;"
     "null in 0/=;"
     "null out 0/=;"
     "null outBytes 0;"
     "capacity 0 1/33;"
     "capacity -1 1/33;"
     "before Init 0/=;"},
};

template <std::size_t N>
const char* ExpectedFor(const Expected (&table)[N], AudioCodecEnum codec) {
    for (const auto& e : table) {
        if (e.codec == codec) return e.outcomes;
    }
    return "";
}

TEST(CoderHostileInput, EveryDecoderStaysInsideItsBuffers) {
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        const auto configs = vela_test::DecoderConfigs(table.rows[i].codec);
        EXPECT_EQ(Probe<CAudioDecoderBase>(Direction::kDecoder, table.rows[i], configs.front()),
                  ExpectedFor(kDecoderOutcomes, table.rows[i].codec));
    }
}

TEST(CoderHostileInput, EveryEncoderStaysInsideItsBuffers) {
    const auto table = vela::EncoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        const auto configs = vela_test::EncoderConfigs(table.rows[i].codec);
        EXPECT_EQ(Probe<CAudioEncoderBase>(Direction::kEncoder, table.rows[i], configs.front()),
                  ExpectedFor(kEncoderOutcomes, table.rows[i].codec));
    }
}

// The arguments no coder may use, and what each refusal must leave: result
// 0, the output buffer as it was and *outBytes as the caller set it. The
// ICanTek decoder alone zeroes *outBytes on entry (its stream format says
// so), so it is held to that instead.
template <class Coder, class Row>
void ExpectRefusals(Direction dir, const Row& row, const vela_test::Config& cfg) {
    struct Refusal {
        const char* what;
        bool nullIn;
        bool nullOut;
        bool nullOutBytes;
        int inBytes;
    };
    constexpr Refusal kRefusals[] = {
        {"null in", true, false, false, 640},   {"null out", false, true, false, 640},
        {"null outBytes", false, false, true, 640}, {"inBytes -1", false, false, false, -1},
        {"inBytes INT_MIN", false, false, false, INT_MIN}, {"null out, empty input", false, true, false, 0},
    };
    constexpr int kCapacity = 1 << 16;
    constexpr uint8_t kFill = 0x5A;
    const int leftCount = dir == Direction::kDecoder && row.codec == AUDIO_CODEC_G72X2_ICANTEK ? 0 : kCapacity;
    const auto payload = Noise(640, 7);
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.what);
        Coder* c = row.make(row.codec);
        ASSERT_NE(c, nullptr);
        if (dir == Direction::kEncoder) {
            for (const auto& set : cfg.settings) c->SetParameter(set.name, set.value);
        }
        vela::fuzz::CoderOps::Init(c, cfg.channels, cfg.bits, cfg.rate);
        if (dir == Direction::kDecoder) {
            for (const auto& set : cfg.settings) c->SetParameter(set.name, set.value);
        }
        std::vector<uint8_t> out(kCapacity, kFill);
        int outBytes = kCapacity;
        const int result = vela::fuzz::CoderOps::Run(c, r.nullIn ? nullptr : payload.data(), r.inBytes,
                                                     r.nullOut ? nullptr : out.data(),
                                                     r.nullOutBytes ? nullptr : &outBytes);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(outBytes, r.nullOutBytes ? kCapacity : leftCount);
        EXPECT_EQ(std::count(out.begin(), out.end(), kFill), kCapacity) << "output written";
        c->Release();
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
        Coder* c = row.make(row.codec);
        EXPECT_NE(c, nullptr);
        Outcome o{};
        if (c == nullptr) return o;
        if (dir == Direction::kEncoder) {
            for (const auto& set : cfg.settings) c->SetParameter(set.name, set.value);
        }
        vela::fuzz::CoderOps::Init(c, cfg.channels, cfg.bits, cfg.rate);
        if (dir == Direction::kDecoder) {
            for (const auto& set : cfg.settings) c->SetParameter(set.name, set.value);
        }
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
