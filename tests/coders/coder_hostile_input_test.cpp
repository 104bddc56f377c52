// Hostile calls on every coder of the factory tables: empty and short
// payloads, a large one, negative sizes, null pointers, no room, parameters
// outside their ranges, and a call before Init. Each call runs through the
// fuzz harness's guarded buffers, which abort on any write past the
// reported output (or the capacity) and on a result other than 0 or 1; the
// sanitizer build adds reads past the payload. The test prints one line per
// coder with what each case gave (result/count).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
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

std::string Outcome(int result, int count, uint8_t control) {
    if ((control & vela::fuzz::kCtlNullOutBytes) != 0) return std::to_string(result);
    return std::to_string(result) + "/" + std::to_string(count);
}

// The cases on fresh coders of one row, configured as a host would; then
// each of the coder's parameters set to values outside any range, and a
// payload decoded before Init. Returns the printed line.
template <class Coder, class Row>
std::string Probe(Direction dir, const Row& row, const vela_test::Config& cfg) {
    std::string line = std::to_string(row.codec) + ":";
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
        const auto room = vela::fuzz::CoderRoom(dir, row.codec, static_cast<long>(k.length), accepted);
        int count = 0;
        const int result = vela::fuzz::GuardedCall(
            k.control, payload.data(), payload.size(), room, digest,
            [&](const void* in, int n, void* out, int* outBytes) {
                return vela::fuzz::CoderOps::Run(c, in, n, out, outBytes);
            },
            &count);
        return Outcome(result, count, k.control);
    };
    for (const Case& k : kCases) {
        vela::fuzz::AcceptedParams accepted;
        Coder* c = fresh(true, accepted);
        line += std::string(" ") + k.label + " " + run(c, k, accepted) + ";";
        c->Release();
    }
    // Out-of-range values for each parameter this configuration names.
    for (const auto& s : cfg.settings) {
        for (const int value : {INT_MIN, -1, INT_MAX}) {
            vela::fuzz::AcceptedParams accepted;
            Coder* c = fresh(true, accepted);
            const int taken = c->SetParameter(s.name, value);
            if (taken == 1) accepted.Record(s.name, value);
            line += std::string(" ") + s.name + "=" + std::to_string(value) + " set " +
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
        line += " before Init " + run(c, normal, accepted) + ";";
        c->Release();
    }
    return line;
}

TEST(CoderHostileInput, EveryDecoderStaysInsideItsBuffers) {
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        const auto configs = vela_test::DecoderConfigs(table.rows[i].codec);
        const std::string line =
            Probe<CAudioDecoderBase>(Direction::kDecoder, table.rows[i], configs.front());
        std::printf("decoder %s\n", line.c_str());
    }
}

TEST(CoderHostileInput, EveryEncoderStaysInsideItsBuffers) {
    const auto table = vela::EncoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        const auto configs = vela_test::EncoderConfigs(table.rows[i].codec);
        const std::string line =
            Probe<CAudioEncoderBase>(Direction::kEncoder, table.rows[i], configs.front());
        std::printf("encoder %s\n", line.c_str());
    }
}

}  // namespace
