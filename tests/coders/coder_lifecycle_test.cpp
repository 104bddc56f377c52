// SPDX-License-Identifier: Apache-2.0
// Lifecycles: every factory row through thousands of create / SetParameter
// / Init / re-Init / Encode or Decode / GetParameters / Release cycles, in
// the orders hosts use and in some they should not. Every build checks the
// results (0 or 1), that GetParameters gives the same list twice, that a
// coder set up as hosts do codes as a fresh one set up the same, whatever
// cycles ran before it, and that coders set up alike decode alike; in the sanitizer build LeakSanitizer
// also fails the program for anything a coder (or the engine behind it:
// faad2, opencore, libgsm, the ACM layer) keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <random>
#include <vector>

#include "VelaAudioCodec.h"
#include "coders/coders.h"
#include "factory/factory.h"
#include "coders/coder_configs.h"
#include "fuzz/fuzz_harness.h"

namespace {

using vela_test::Config;
using vela_test::DecoderConfigs;
using vela_test::EncoderConfigs;
using vela_test::Setting;

// Parameter values no configuration uses: the coders must refuse or store
// them without holding on to anything.
constexpr int kHostileValues[] = {0, -1, INT_MIN, INT_MAX, 3, 65536};

// A payload of some shape the codec's decoder can chew on: an ADTS-looking
// AAC frame, a GSM frame signature, otherwise noise.
std::vector<uint8_t> Payload(AudioCodecEnum codec, std::mt19937& rng, std::size_t n) {
    std::vector<uint8_t> p(n);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    if (codec == AUDIO_CODEC_AAC && n >= 7) {
        const uint8_t adts[7] = {0xFF, 0xF1, 0x60, static_cast<uint8_t>(0x80 | ((n >> 11) & 3)),
                                 static_cast<uint8_t>(n >> 3), static_cast<uint8_t>(((n & 7) << 5) | 0x1F),
                                 0xFC};
        std::copy(adts, adts + 7, p.begin());
    }
    if (codec == AUDIO_CODEC_GSM0610 && n >= 1) p[0] = static_cast<uint8_t>(0xD0 | (p[0] & 0x0F));
    return p;
}

std::vector<uint8_t> Tone(std::size_t bytes) {
    std::vector<uint8_t> pcm(bytes);
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const auto s = static_cast<int16_t>((i * 397) % 20000 - 10000);
        std::memcpy(&pcm[i], &s, 2);  // host order, as the coders take PCM
    }
    return pcm;
}

// What one call gave: its result and the bytes it reported.
struct Output {
    int result;
    std::vector<uint8_t> bytes;
    bool operator==(const Output& o) const { return result == o.result && bytes == o.bytes; }
};

// One Encode or Decode with room as the harness sizes it, the capacity
// announced.
template <class Coder>
Output RunOnce(Coder* c, const std::vector<uint8_t>& in,
               const vela::fuzz::AcceptedParams& params) {
    const auto room = vela::fuzz::CoderRoom(*c, static_cast<long>(in.size()), params);
    std::vector<uint8_t> out(static_cast<std::size_t>(room.bound) + 16);
    int outBytes = static_cast<int>(room.bound);
    const int result = vela::fuzz::CoderOps::Run(c, in.data(), static_cast<int>(in.size()), out.data(), &outBytes);
    out.resize(static_cast<std::size_t>(std::clamp(outBytes, 0, static_cast<int>(room.bound))));
    return {result, out};
}

int InitWith(CAudioDecoderBase* c, const Config& cfg) { return c->Init(cfg.channels, cfg.bits, cfg.rate); }
int InitWith(CAudioEncoderBase* c, const Config&) { return c->Init(); }

constexpr int kCyclesPerRow = 1500;

// The cycle, shared by both directions. Decoders take parameters after
// Init and encoders before, as hosts drive them; every few cycles the
// order is swapped, Init is skipped or repeated, or a hostile value or a
// different configuration is set mid-stream.
template <class Coder, class Row>
void Cycle(const Row& row, const std::vector<Config>& configs, bool decoder) {
    std::mt19937 rng(static_cast<unsigned>(row.codec) * 7919u);
    for (int cycle = 0; cycle < kCyclesPerRow; ++cycle) {
        const Config& cfg = configs[static_cast<std::size_t>(cycle) % configs.size()];
        const Config& other = configs[static_cast<std::size_t>(cycle + 1) % configs.size()];
        Coder* coder = row.make(row.codec);
        ASSERT_NE(coder, nullptr);
        vela::fuzz::AcceptedParams accepted;
        auto set = [&](const Config& c) {
            for (const Setting& s : c.settings) {
                if (coder->SetParameter(s.name, s.value) == 1) accepted.Record(s.name, s.value);
            }
        };
        const bool paramsFirst = decoder == (cycle % 4 == 3);
        if (paramsFirst) set(cfg);
        if (cycle % 7 != 6) InitWith(coder, cfg);
        if (!paramsFirst) set(cfg);
        if (cycle % 5 == 1) {
            // Re-Init, with the same and then another configuration.
            InitWith(coder, cfg);
            InitWith(coder, other);
            set(other);
        }
        if (cycle % 11 == 2 && !cfg.settings.empty()) {
            const Setting& s = cfg.settings[static_cast<std::size_t>(cycle) % cfg.settings.size()];
            const int hostile = kHostileValues[static_cast<std::size_t>(cycle) % std::size(kHostileValues)];
            if (coder->SetParameter(s.name, hostile) == 1) accepted.Record(s.name, hostile);
        }
        // A cycle that set the coder up as a host does, once and in order;
        // those numbered a multiple of eight are compared with a fresh
        // coder (under Wine each ACM set-up costs milliseconds).
        const bool asHostsDo = !paramsFirst == decoder && cycle % 7 != 6 && cycle % 5 != 1 &&
                               !(cycle % 11 == 2 && !cfg.settings.empty());
        const bool compare = asHostsDo && cycle % 8 == 0;
        std::vector<uint8_t> in;
        std::vector<Output> outputs;
        if (cycle % 13 != 12) {
            const std::size_t n = decoder ? 1 + rng() % 700 : 2 * (1 + rng() % 700);
            in = decoder ? Payload(row.codec, rng, n) : Tone(n);
            const int calls = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < calls; ++i) {
                outputs.push_back(RunOnce(coder, in, accepted));
                ASSERT_TRUE(outputs.back().result == 0 || outputs.back().result == 1);
            }
        }
        if (cycle % 3 == 0) {
            // The second export replaces the first list with an equal one.
            AudioCodecInfo info;
            const int first = coder->GetParameters(&info);
            const int count = info.paramCount;
            ASSERT_EQ(coder->GetParameters(&info), first);
            ASSERT_EQ(info.paramCount, count);
            ASSERT_EQ(info.params != nullptr, first == 1);
        }
        coder->Release();
        if (compare && !outputs.empty()) {
            // Whatever cycles ran before, a coder set up the same way codes
            // the same calls the same (made after the release: G.729A has
            // one engine state).
            Coder* fresh = row.make(row.codec);
            ASSERT_NE(fresh, nullptr);
            auto setUp = [&] {
                for (const Setting& s : cfg.settings) fresh->SetParameter(s.name, s.value);
            };
            if (!decoder) setUp();
            InitWith(fresh, cfg);
            if (decoder) setUp();
            for (const Output& seen : outputs) {
                ASSERT_EQ(RunOnce(fresh, in, accepted), seen) << "cycle " << cycle;
            }
            fresh->Release();
        }
    }
}

TEST(CoderLifecycle, EveryDecoderRowCyclesWithoutLeaking) {
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        Cycle<CAudioDecoderBase>(table.rows[i], DecoderConfigs(table.rows[i].codec), true);
    }
}

TEST(CoderLifecycle, EveryEncoderRowCyclesWithoutLeaking) {
    const auto table = vela::EncoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(table.rows[i].codec);
        Cycle<CAudioEncoderBase>(table.rows[i], EncoderConfigs(table.rows[i].codec), false);
    }
}

// Several coders of one codec alive at once, released in another order
// than created: one object's Release must free its own resources only, and
// coders set up alike decode alike whoever else is alive (G.729's one
// engine state goes to the first; the others' Init fails, and they agree
// among themselves).
TEST(CoderLifecycle, InterleavedCodersOfOneCodecReleaseTheirOwn) {
    const auto table = vela::DecoderFactory();
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& row = table.rows[i];
        SCOPED_TRACE(row.codec);
        const Config cfg = DecoderConfigs(row.codec).front();
        std::mt19937 rng(42);
        for (int round = 0; round < 100; ++round) {
            CAudioDecoderBase* coders[3];
            int initResults[3];
            for (int k = 0; k < 3; ++k) {
                coders[k] = row.make(row.codec);
                ASSERT_NE(coders[k], nullptr);
                initResults[k] = coders[k]->Init(cfg.channels, cfg.bits, cfg.rate);
                for (const Setting& s : cfg.settings) coders[k]->SetParameter(s.name, s.value);
            }
            vela::fuzz::AcceptedParams accepted;
            for (const Setting& s : cfg.settings) accepted.Record(s.name, s.value);
            const auto in = Payload(row.codec, rng, 320);
            Output first[3];
            for (int k = 0; k < 3; ++k) first[k] = RunOnce(coders[k], in, accepted);
            coders[1]->Release();
            const Output second2 = RunOnce(coders[2], in, accepted);
            const Output second0 = RunOnce(coders[0], in, accepted);
            if (initResults[0] == initResults[2]) {
                EXPECT_TRUE(first[0] == first[2]);
                EXPECT_TRUE(second0 == second2);
            }
            if (initResults[1] == initResults[2]) {
                EXPECT_TRUE(first[1] == first[2]);
            }
            coders[0]->Release();
            coders[2]->Release();
        }
    }
}

}  // namespace
