// SPDX-License-Identifier: Apache-2.0
// The C interface against the C++ one: the same catalogue answers, and the
// same bytes out of every coder for the same calls.
#include "VelaAudioCodec_c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"
#include "VelaTalkCodecs.h"
#include "coders/coder_configs.h"
#include "factory/factory.h"
#include "vela_build_config.h"

namespace {

using Bytes = std::vector<uint8_t>;

void ExpectSameParameters(const VelaCodecInfo& c, const AudioCodecInfo& cpp) {
    ASSERT_EQ(c.paramCount, cpp.paramCount);
    for (int i = 0; i < c.paramCount; ++i) {
        EXPECT_STREQ(c.params[i].name, cpp.params[i].name);
        EXPECT_EQ(c.params[i].value, cpp.params[i].value);
    }
}

void ExpectSameRecord(const VelaCodecInfo& c, const AudioCodecInfo& cpp) {
    EXPECT_EQ(c.codecType, cpp.codecType);
    EXPECT_EQ(c.bitsPerSample, cpp.bitsPerSample);
    EXPECT_EQ(c.sampleRate, cpp.sampleRate);
    EXPECT_EQ(c.auxCode, cpp.auxCode);
    EXPECT_EQ(c.channels, cpp.channels);
    ExpectSameParameters(c, cpp);
}

TEST(CInterfaceCatalogue, DescribesStream0x1003AsG726At32kbitBigEndian) {
    VelaCodecInfo info;
    ASSERT_EQ(VelaGetCodecInfoByPacketType(0x1003, &info), 1);
    EXPECT_EQ(info.codecType, 7);
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerSample, 16);
    ASSERT_EQ(info.paramCount, 2);
    EXPECT_STREQ(info.params[0].name, "Bitrate");
    EXPECT_EQ(info.params[0].value, 32);
    EXPECT_STREQ(info.params[1].name, "BigEndian");
    EXPECT_EQ(info.params[1].value, 1);

    // The G.726 encoder's own report maps back to the same packet type.
    VelaEncoder* encoder = VelaCreateEncoder(7);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(VelaEncoderSetParameter(encoder, "Bitrate", 32), 1);
    EXPECT_EQ(VelaEncoderSetParameter(encoder, "BigEndian", 1), 1);
    EXPECT_EQ(VelaEncoderInit(encoder), 1);
    info.paramCount = 0;
    ASSERT_EQ(VelaEncoderGetParameters(encoder, &info), 1);
    VelaEncoderRelease(encoder);
    EXPECT_EQ(info.paramCount, 2);
    EXPECT_EQ(info.codecType, 7);  // untouched
    int32_t type = 0;
    ASSERT_EQ(VelaGetPacketTypeByCodecInfo(&info, &type), 1);
    EXPECT_EQ(type, 0x1003);
}

// The known packet types, their neighbours and a few beyond: the same record both ways,
// 1 exactly for the known ones, and the same packet type back.
TEST(CInterfaceCatalogue, AgreesWithTheCxxLookupsOnEveryPacketType) {
    // The listed types and their neighbours (the list itself is checked
    // against every 16-bit value below), and the extremes.
    std::vector<int32_t> listed(VELA_KNOWN_PACKET_TYPE_COUNT);
    ASSERT_EQ(VelaGetKnownPacketTypes(listed.data(), VELA_KNOWN_PACKET_TYPE_COUNT), VELA_KNOWN_PACKET_TYPE_COUNT);
    std::vector<int32_t> types;
    for (int32_t t : listed) {
        for (int32_t n = t - 1; n <= t + 1; ++n) {
            if (types.empty() || n > types.back()) types.push_back(n);
        }
    }
    for (int32_t t : {0, 0xFFFF, -1, INT32_MIN, INT32_MAX, 0x10000, 0x11003}) types.push_back(t);
    int known = 0;
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        VelaCodecInfo c;
        std::memset(&c, 0x5A, sizeof c);
        const int32_t result = VelaGetCodecInfoByPacketType(type, &c);
        AudioCodecInfo cpp;
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &cpp);
        ExpectSameRecord(c, cpp);
        ASSERT_EQ(result, cpp.sampleRate != 0 ? 1 : 0);
        if (result == 0) continue;
        ++known;

        PacketType::kEnum cppBack = static_cast<PacketType::kEnum>(-7);
        GetPacketTypeByAudioCodecInfo(cppBack, &cpp);
        int32_t cBack = -7;
        EXPECT_EQ(VelaGetPacketTypeByCodecInfo(&c, &cBack), cppBack != -7 ? 1 : 0);
        EXPECT_EQ(cBack, static_cast<int32_t>(cppBack));
    }
    EXPECT_EQ(known, VELA_KNOWN_PACKET_TYPE_COUNT);
}

TEST(CInterfaceCatalogue, RefusesBadArgumentsAndLeavesTheTypeAlone) {
    EXPECT_EQ(VelaGetCodecInfoByPacketType(0x1003, nullptr), 0);
    VelaCodecInfo info;
    ASSERT_EQ(VelaGetCodecInfoByPacketType(0x1003, &info), 1);
    EXPECT_EQ(VelaGetPacketTypeByCodecInfo(&info, nullptr), 0);
    int32_t type = 12345;
    EXPECT_EQ(VelaGetPacketTypeByCodecInfo(nullptr, &type), 0);
    for (int32_t count : {-1, VELA_MAX_PARAMETERS + 1}) {
        info.paramCount = count;
        EXPECT_EQ(VelaGetPacketTypeByCodecInfo(&info, &type), 0);
    }
    info.codecType = 6;  // no codec, so no packet type
    info.paramCount = 0;
    EXPECT_EQ(VelaGetPacketTypeByCodecInfo(&info, &type), 0);
    EXPECT_EQ(type, 12345);
}

// A host's record need not terminate its names: the library reads 255
// bytes of each at most, so a record on the heap with nothing after it is
// safe (the sanitizer build checks), and such a name matches no parameter.
TEST(CInterfaceCatalogue, UnterminatedParameterNamesAreReadWithinTheirBytes) {
    auto info = std::make_unique<VelaCodecInfo>();
    ASSERT_EQ(VelaGetCodecInfoByPacketType(0x1003, info.get()), 1);
    int32_t type = 0;
    ASSERT_EQ(VelaGetPacketTypeByCodecInfo(info.get(), &type), 1);
    EXPECT_EQ(type, 0x1003);
    info->paramCount = VELA_MAX_PARAMETERS;
    for (auto& p : info->params) std::memset(p.name, 'B', sizeof p.name);
    type = 0;
    // Without its "Bitrate" the record reads as the default 16 kbit/s
    // big-endian, the same answer the C++ look-up gives a record with no
    // parameters.
    AudioCodecInfo bare;
    bare.codecType = info->codecType;
    bare.bitsPerSample = info->bitsPerSample;
    bare.sampleRate = info->sampleRate;
    bare.channels = info->channels;
    PacketType::kEnum expected = static_cast<PacketType::kEnum>(0);
    GetPacketTypeByAudioCodecInfo(expected, &bare);
    EXPECT_EQ(VelaGetPacketTypeByCodecInfo(info.get(), &type), expected != 0 ? 1 : 0);
    EXPECT_EQ(type, static_cast<int32_t>(expected));
}

TEST(CInterfaceCatalogue, TalkCodecNamesAgreeWithTheCxxOnes) {
    for (int32_t talk = -1; talk <= 13; ++talk) {
        SCOPED_TRACE(talk);
        const char* name = VelaGetTalkCodecName(talk);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, GetAudioCodecName(static_cast<TalkAudioCodec>(talk)));
        EXPECT_EQ(VelaGetTalkCodecType(name), (talk >= 1 && talk <= 12) ? talk : 0);
    }
    EXPECT_EQ(VelaGetTalkCodecType(nullptr), 0);
    EXPECT_EQ(VelaGetTalkCodecType("no such codec"), 0);
}

// What one run of a coder returned: the result of every call, the bytes of
// every conversion, and the parameters it reported at the end.
struct Trace {
    std::vector<int32_t> results;
    std::vector<Bytes> outputs;
    std::vector<std::pair<std::string, int32_t>> params;
};

void Record(Trace& trace, int32_t result, const VelaCodecInfo& info) {
    trace.results.push_back(result);
    for (int32_t i = 0; i < info.paramCount; ++i) trace.params.emplace_back(info.params[i].name, info.params[i].value);
}

void Record(Trace& trace, int32_t result, const AudioCodecInfo& info) {
    trace.results.push_back(result);
    for (int32_t i = 0; i < info.paramCount; ++i) trace.params.emplace_back(info.params[i].name, info.params[i].value);
}

// The two interfaces in one shape, so one drive runs through either. The
// runs take turns rather than going side by side: G.729 has one encoder and
// one decoder state per process.
struct CDecoder {
    static constexpr bool kInitFirst = true;
    VelaDecoder* h;
    explicit CDecoder(AudioCodecEnum codec) : h(VelaCreateDecoder(codec)) {}
    ~CDecoder() { VelaDecoderRelease(h); }
    int32_t Init(const vela_test::Config& c) { return VelaDecoderInit(h, c.channels, c.bits, c.rate); }
    int32_t Set(const char* name, int32_t value) { return VelaDecoderSetParameter(h, name, value); }
    int32_t Convert(const void* in, int32_t n, void* out, int32_t* outBytes) {
        return VelaDecoderDecode(h, in, n, out, outBytes);
    }
    void Report(Trace& t) {
        VelaCodecInfo info{};
        Record(t, VelaDecoderGetParameters(h, &info), info);
    }
};

struct CxxDecoder {
    static constexpr bool kInitFirst = true;
    CAudioDecoderBase* h;
    explicit CxxDecoder(AudioCodecEnum codec) : h(CreateAudioDecoder(codec)) {}
    ~CxxDecoder() { if (h != nullptr) h->Release(); }
    int32_t Init(const vela_test::Config& c) { return h->Init(c.channels, c.bits, c.rate); }
    int32_t Set(const char* name, int32_t value) { return h->SetParameter(name, value); }
    int32_t Convert(const void* in, int32_t n, void* out, int32_t* outBytes) {
        int count = *outBytes;
        const int result = h->Decode(in, n, out, &count);
        *outBytes = count;
        return result;
    }
    void Report(Trace& t) {
        AudioCodecInfo info;
        Record(t, h->GetParameters(&info), info);
    }
};

struct CEncoder {
    static constexpr bool kInitFirst = false;
    VelaEncoder* h;
    explicit CEncoder(AudioCodecEnum codec) : h(VelaCreateEncoder(codec)) {}
    ~CEncoder() { VelaEncoderRelease(h); }
    int32_t Init(const vela_test::Config&) { return VelaEncoderInit(h); }
    int32_t Set(const char* name, int32_t value) { return VelaEncoderSetParameter(h, name, value); }
    int32_t Convert(const void* in, int32_t n, void* out, int32_t* outBytes) {
        return VelaEncoderEncode(h, in, n, out, outBytes);
    }
    void Report(Trace& t) {
        VelaCodecInfo info{};
        Record(t, VelaEncoderGetParameters(h, &info), info);
        // Only the parameters are the coder's to fill.
        EXPECT_EQ(info.sampleRate, 0);
    }
};

struct CxxEncoder {
    static constexpr bool kInitFirst = false;
    CAudioEncoderBase* h;
    explicit CxxEncoder(AudioCodecEnum codec) : h(CreateAudioEncoder(codec)) {}
    ~CxxEncoder() { if (h != nullptr) h->Release(); }
    int32_t Init(const vela_test::Config&) { return h->Init(); }
    int32_t Set(const char* name, int32_t value) { return h->SetParameter(name, value); }
    int32_t Convert(const void* in, int32_t n, void* out, int32_t* outBytes) {
        int count = *outBytes;
        const int result = h->Encode(in, n, out, &count);
        *outBytes = count;
        return result;
    }
    void Report(Trace& t) {
        AudioCodecInfo info;
        Record(t, h->GetParameters(&info), info);
    }
};

constexpr int kCapacity = 1 << 16;
constexpr uint8_t kGuard = 0xA5;

// A host's session with one coder: configure in the coder's order, convert
// every input in turn (so the state carried between calls must agree too),
// then report the parameters. Bytes past the reported count must keep
// their guard value.
template <class Api>
Trace Drive(AudioCodecEnum codec, const vela_test::Config& config, const std::vector<Bytes>& inputs) {
    Trace trace;
    Api api(codec);
    if (api.h == nullptr) {
        ADD_FAILURE() << "no coder";
        return trace;
    }
    if (Api::kInitFirst) trace.results.push_back(api.Init(config));
    for (const auto& s : config.settings) trace.results.push_back(api.Set(s.name, s.value));
    trace.results.push_back(api.Set("no such parameter", 1));
    if (!Api::kInitFirst) trace.results.push_back(api.Init(config));
    for (const auto& in : inputs) {
        Bytes out(kCapacity + 64, kGuard);
        int32_t outBytes = kCapacity;
        trace.results.push_back(api.Convert(in.data(), static_cast<int32_t>(in.size()), out.data(), &outBytes));
        if (outBytes < 0 || outBytes > kCapacity) {
            ADD_FAILURE() << "count " << outBytes << " outside the buffer";
            outBytes = 0;
        }
        for (std::size_t i = static_cast<std::size_t>(outBytes); i < out.size(); ++i) {
            if (out[i] != kGuard) {
                ADD_FAILURE() << "byte " << i << " written past the count " << outBytes;
                break;
            }
        }
        out.resize(static_cast<std::size_t>(outBytes));
        trace.outputs.push_back(out);
    }
    api.Report(trace);
    return trace;
}

// Conversions that succeeded with some output.
int Successes(const Trace& trace) {
    int n = 0;
    const std::size_t first = trace.results.size() - trace.outputs.size() - 1;
    for (std::size_t i = 0; i < trace.outputs.size(); ++i) {
        if (trace.results[first + i] == 1 && !trace.outputs[i].empty()) ++n;
    }
    return n;
}

template <class CApi, class CxxApi>
int ExpectSameTrace(AudioCodecEnum codec, const vela_test::Config& config, const std::vector<Bytes>& inputs) {
    const Trace viaC = Drive<CApi>(codec, config, inputs);
    const Trace viaCxx = Drive<CxxApi>(codec, config, inputs);
    EXPECT_EQ(viaC.results, viaCxx.results);
    EXPECT_EQ(viaC.params, viaCxx.params);
    EXPECT_EQ(viaC.outputs.size(), viaCxx.outputs.size());
    for (std::size_t i = 0; i < std::min(viaC.outputs.size(), viaCxx.outputs.size()); ++i) {
        EXPECT_TRUE(viaC.outputs[i] == viaCxx.outputs[i])
            << "input " << i << " of " << inputs[i].size() << " bytes: " << viaC.outputs[i].size() << " bytes via C, "
            << viaCxx.outputs[i].size() << " via C++";
    }
    return Successes(viaC);
}

Bytes Tone(int samples, int channels) {
    Bytes pcm(static_cast<std::size_t>(samples * channels) * 2);
    for (int i = 0; i < samples * channels; ++i) {
        // Two square waves of different periods: large and small steps.
        const int16_t s = static_cast<int16_t>(((i / 9) % 2 ? 9000 : -9000) + ((i / 31) % 2 ? 4000 : -4000));
        std::memcpy(&pcm[static_cast<std::size_t>(i) * 2], &s, 2);
    }
    return pcm;
}

Bytes Pattern(std::size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

Bytes ReadFile(const std::string& name) {
    std::ifstream f(std::string(VELA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The first frames of an ADTS stream (ISO/IEC 13818-7: a 13-bit frame
// length from bit 30 of the header).
std::vector<Bytes> AdtsFrames(const Bytes& stream, int count) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (count-- > 0 && at + 7 <= stream.size()) {
        const std::size_t length = ((stream[at + 3] & 3u) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5);
        if (length < 7 || at + length > stream.size()) break;
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

Bytes Head(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

// Sizes for every framing: G.729 and GSM frames, G.722.1 frames at both
// rates, IMA ADPCM blocks, odd lengths and nothing.
constexpr int kToneSamples[] = {80, 160, 320, 505, 640, 1010, 1017, 0};

TEST(CInterfaceCoders, EveryEncoderGivesTheSameBytesAsThroughCxx) {
    const auto table = vela::EncoderFactory();
    for (std::size_t r = 0; r < table.count; ++r) {
        const AudioCodecEnum codec = table.rows[r].codec;
        int successes = 0;
        for (const auto& config : vela_test::EncoderConfigs(codec)) {
            SCOPED_TRACE(testing::Message() << "encoder " << codec << ", " << config.channels << " channel(s)");
            std::vector<Bytes> inputs;
            for (int samples : kToneSamples) inputs.push_back(Tone(samples, config.channels));
            successes += ExpectSameTrace<CEncoder, CxxEncoder>(codec, config, inputs);
        }
        EXPECT_GT(successes, 0) << "nothing encoded for codec " << codec;
    }
}

// Payloads for a decoder: bytes any waveform decoder takes, what the
// library's own encoder of the codec makes, and FFmpeg-made AAC and
// Microsoft ADPCM from the test data.
std::vector<Bytes> Payloads(AudioCodecEnum codec) {
    // The stream decoders (AAC) set up on their first frame, so real frames
    // come first.
    std::vector<Bytes> payloads;
    switch (codec) {
        case AUDIO_CODEC_AAC:
            for (const char* name : {"aac/mono8k.aac", "aac/stereo16k.aac"}) {
                for (auto& frame : AdtsFrames(ReadFile(name), 4)) payloads.push_back(frame);
            }
            break;
        case AUDIO_CODEC_AMR: {
            Bytes frame = Pattern(31, 3);  // a 12.2 kbit/s frame after its header byte
            frame.insert(frame.begin(), 0x3C);
            payloads.push_back(frame);
            break;
        }
        case AUDIO_CODEC_ADPCM_MS:
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
        case AUDIO_CODEC_ACM:
            for (const char* name : {"acm/ms_adpcm_8000_mono.adpcm", "acm/ms_adpcm_22050_mono.adpcm",
                                     "acm/ms_adpcm_16000_mono.adpcm", "ms-adpcm/stereo256.adpcm"}) {
                const Bytes file = ReadFile(name);
                payloads.push_back(file);
                payloads.push_back(Head(file, 256));
                payloads.push_back(Head(file, 512));
            }
            break;
        default:
            break;
    }
    for (const auto& config : vela_test::EncoderConfigs(codec)) {
        CAudioEncoderBase* encoder = CreateAudioEncoder(codec);
        if (encoder == nullptr) break;
        for (const auto& s : config.settings) encoder->SetParameter(s.name, s.value);
        if (encoder->Init() == 1) {
            for (int samples : kToneSamples) {
                const Bytes pcm = Tone(samples, config.channels);
                Bytes out(kCapacity);
                int outBytes = kCapacity;
                if (encoder->Encode(pcm.data(), static_cast<int>(pcm.size()), out.data(), &outBytes) == 1 &&
                    outBytes > 0) {
                    out.resize(static_cast<std::size_t>(outBytes));
                    payloads.push_back(out);
                }
            }
        }
        encoder->Release();
    }
    payloads.push_back(Pattern(960, 1));
    payloads.push_back(Pattern(33, 2));
    return payloads;
}

TEST(CInterfaceCoders, EveryDecoderGivesTheSamePcmAsThroughCxx) {
    const auto table = vela::DecoderFactory();
    for (std::size_t r = 0; r < table.count; ++r) {
        const AudioCodecEnum codec = table.rows[r].codec;
        const std::vector<Bytes> payloads = Payloads(codec);
        int successes = 0;
        for (const auto& config : vela_test::DecoderConfigs(codec)) {
            SCOPED_TRACE(testing::Message() << "decoder " << codec << ", " << config.channels << " channel(s), "
                                            << config.rate << " Hz, " << config.bits << " bits");
            successes += ExpectSameTrace<CDecoder, CxxDecoder>(codec, config, payloads);
        }
        EXPECT_GT(successes, 0) << "no payload decoded for codec " << codec;
    }
}

TEST(CInterfaceCoders, NullHandlesAndArgumentsGiveZero) {
    EXPECT_EQ(VelaCreateDecoder(6), nullptr);
    EXPECT_EQ(VelaCreateEncoder(AUDIO_CODEC_AAC), nullptr);
    EXPECT_EQ(VelaCreateEncoder(-1), nullptr);
    uint8_t buffer[16] = {};
    int32_t outBytes = sizeof buffer;
    VelaCodecInfo info{};
    EXPECT_EQ(VelaDecoderInit(nullptr, 1, 16, 8000), 0);
    EXPECT_EQ(VelaDecoderSetParameter(nullptr, "Type", 0), 0);
    EXPECT_EQ(VelaDecoderDecode(nullptr, buffer, 4, buffer, &outBytes), 0);
    EXPECT_EQ(VelaDecoderGetParameters(nullptr, &info), 0);
    EXPECT_EQ(VelaEncoderInit(nullptr), 0);
    EXPECT_EQ(VelaEncoderSetParameter(nullptr, "Type", 0), 0);
    EXPECT_EQ(VelaEncoderEncode(nullptr, buffer, 4, buffer, &outBytes), 0);
    EXPECT_EQ(VelaEncoderGetParameters(nullptr, &info), 0);
    EXPECT_EQ(outBytes, 16);
    VelaDecoderRelease(nullptr);
    VelaEncoderRelease(nullptr);

    // A live coder with null buffers or a null record answers as the C++
    // coder does, and its parameters stay where GetParameters put them.
    VelaDecoder* decoder = VelaCreateDecoder(AUDIO_CODEC_G711);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(VelaDecoderInit(decoder, 1, 16, 8000), 1);
    EXPECT_EQ(VelaDecoderDecode(decoder, nullptr, 4, buffer, &outBytes), 0);
    EXPECT_EQ(VelaDecoderDecode(decoder, buffer, 4, buffer, nullptr), 0);
    EXPECT_EQ(VelaDecoderGetParameters(decoder, nullptr), 0);
    ASSERT_EQ(VelaDecoderGetParameters(decoder, &info), 1);
    EXPECT_EQ(info.paramCount, 2);
    EXPECT_STREQ(info.params[0].name, "Type");
    VelaDecoderRelease(decoder);
}

// --- the known packet types ------------------------------------------------

TEST(CInterfaceCatalogue, KnownPacketTypesAreExactlyTheDescribedOnesInOrder) {
    // The one scan of every 16-bit value, to check the list against.
    std::vector<int32_t> described;
    for (int32_t type = 0; type <= 0xFFFF; ++type) {
        VelaCodecInfo info;
        if (VelaGetCodecInfoByPacketType(type, &info) == 1) described.push_back(type);
    }
    ASSERT_EQ(VelaGetKnownPacketTypes(nullptr, 0), VELA_KNOWN_PACKET_TYPE_COUNT);
    std::vector<int32_t> known(VELA_KNOWN_PACKET_TYPE_COUNT + 2, -7);
    EXPECT_EQ(VelaGetKnownPacketTypes(known.data(), static_cast<int32_t>(known.size())), VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_EQ(known[VELA_KNOWN_PACKET_TYPE_COUNT], -7) << "written past the count";
    known.resize(VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_EQ(known, described);

    // A short array gets the first entries and nothing past them; the C++
    // form lists the same.
    int32_t first[3] = {-7, -7, -7};
    EXPECT_EQ(VelaGetKnownPacketTypes(first, 2), VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_EQ(first[0], described[0]);
    EXPECT_EQ(first[1], described[1]);
    EXPECT_EQ(first[2], -7);
    EXPECT_EQ(VelaGetKnownPacketTypes(first, -1), VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_EQ(first[0], described[0]);
    std::vector<PacketType::kEnum> cxx(VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_EQ(GetKnownPacketTypes(cxx.data(), static_cast<int>(cxx.size())), VELA_KNOWN_PACKET_TYPE_COUNT);
    EXPECT_TRUE(std::equal(cxx.begin(), cxx.end(), described.begin()));
}

// --- the talk table --------------------------------------------------------

// Each talk codec's settings, applied to a real encoder and reported back
// through GetParameters, announce exactly the row's packet type; and that
// packet type describes the same codec and PCM format.
TEST(CInterfaceTalkTable, EveryRowAnnouncesItsPacketType) {
    static const VelaTalkCodec rows[] = VELA_TALK_CODEC_ROWS;
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(VELA_TALK_CODEC_COUNT));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const VelaTalkCodec& row = rows[i];
        SCOPED_TRACE(testing::Message() << VelaGetTalkCodecName(row.talkCodec));
        EXPECT_EQ(row.talkCodec, static_cast<int32_t>(i) + VELA_TALK_AUDIO_PCM) << "rows in talk-codec order";
        EXPECT_EQ(&row - rows, vela::FindTalkCodec(row.talkCodec) - vela::kTalkCodecs);

        if (row.codec == VELA_CODEC_G729 && VELA_WITH_G729 == 0) continue;  // a build without bcg729
        VelaEncoder* encoder = VelaCreateEncoder(row.codec);
        ASSERT_NE(encoder, nullptr);
        for (int32_t p = 0; p < row.paramCount; ++p) {
            EXPECT_EQ(VelaEncoderSetParameter(encoder, row.params[p].name, row.params[p].value), 1)
                << row.params[p].name;
        }
        EXPECT_EQ(VelaEncoderInit(encoder), 1);
        VelaCodecInfo info{};
        info.codecType = row.codec;
        info.sampleRate = row.sampleRate;
        info.channels = row.channels;
        info.bitsPerSample = row.bitsPerSample;
        info.auxCode = 101;
        VelaEncoderGetParameters(encoder, &info);
        // The encoder takes a frame of the row's PCM.
        const Bytes pcm = Tone(640, row.channels);
        const int32_t room = VelaEncoderMaxOutputBytes(encoder, static_cast<int32_t>(pcm.size()));
        Bytes out(static_cast<std::size_t>(room) + 1);
        int32_t outBytes = room;
        EXPECT_EQ(VelaEncoderEncode(encoder, pcm.data(), static_cast<int32_t>(pcm.size()), out.data(), &outBytes), 1);
        EXPECT_GT(outBytes, 0);
        VelaEncoderRelease(encoder);

        int32_t announced = -1;
        const int32_t found = VelaGetPacketTypeByCodecInfo(&info, &announced);
        if (row.packetType == 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_EQ(announced, row.packetType);
        VelaCodecInfo described{};
        ASSERT_EQ(VelaGetCodecInfoByPacketType(row.packetType, &described), 1);
        EXPECT_EQ(described.codecType, row.codec);
        EXPECT_EQ(described.sampleRate, row.sampleRate);
        EXPECT_EQ(described.channels, row.channels);
        EXPECT_EQ(described.bitsPerSample, row.bitsPerSample);
    }
    // The G.722.1 row is the 24 kbit/s, 7 kHz format at 16 kHz.
    const VelaTalkCodec* g7221 = vela::FindTalkCodec(VELA_TALK_AUDIO_G7221_16K);
    ASSERT_NE(g7221, nullptr);
    EXPECT_EQ(g7221->packetType, 0x4004);
    EXPECT_EQ(g7221->sampleRate, 16000);
    EXPECT_EQ(vela::FindTalkCodec(0), nullptr);
    EXPECT_EQ(vela::FindTalkCodec(VELA_TALK_CODEC_COUNT + 1), nullptr);
}

// --- the output bound and the capacity check --------------------------------

// How far above the real output the bound may be for a codec: one frame
// where a call's output depends on what the payload holds (the AAC frame
// of up to 2048 samples in up to 8 channels, the AMR-NB and GSM frames, an
// ACM block of up to 1024 bytes, the IMA group a stereo payload may cut),
// none where the input size alone fixes it.
int32_t OneFrame(bool decoder, AudioCodecEnum codec) {
    if (!decoder) return codec == AUDIO_CODEC_GSM0610 ? VELA_GSM0610_FRAME_BYTES : 0;
    switch (codec) {
        case AUDIO_CODEC_AAC: return VELA_AAC_MAX_FRAME_SAMPLES * VELA_MAX_CHANNELS * 2;
        case AUDIO_CODEC_ACM: return 2 * (2 * (1024 - 7) + 2);
        case AUDIO_CODEC_AMR: return VELA_AMR_FRAME_SAMPLES * 2;
        case AUDIO_CODEC_GSM0610: return VELA_GSM0610_FRAME_SAMPLES * 2;
        case AUDIO_CODEC_IMA_ADPCM:
        case AUDIO_CODEC_IMA_ADPCM_NOHEADER: return 4 * VELA_IMA_STEREO_GROUP_BYTES;
        default: return 0;
    }
}

// The input sizes a call sees: every payload whole, and cut at sizes
// around the frames of every codec.
std::vector<Bytes> WithCuts(const std::vector<Bytes>& inputs) {
    std::vector<Bytes> all = inputs;
    for (const auto& in : inputs) {
        for (std::size_t n : {0, 1, 3, 4, 7, 9, 10, 11, 32, 33, 34, 59, 61, 255, 257, 319, 321, 513}) {
            if (n < in.size()) all.push_back(Head(in, n));
        }
    }
    return all;
}

struct Call {
    int32_t result;
    int32_t outBytes;
    bool touched = false;  // a byte within the capacity changed
};

// One conversion with the capacity `capacity` in a buffer with guard bytes
// on both sides; fails the test when anything outside [0, written) changed,
// written being the count reported (0 when the count did not change).
template <class Convert>
Call Guarded(const Bytes& in, int32_t capacity, Convert&& convert) {
    constexpr std::size_t kGuardBytes = 32;
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    Bytes buffer(room + 2 * kGuardBytes, kGuard);
    // A copy of exactly the input's size, so a read past it shows under ASan.
    std::unique_ptr<uint8_t[]> input(new uint8_t[in.size() + 1]);
    if (!in.empty()) std::memcpy(input.get(), in.data(), in.size());
    int32_t outBytes = capacity;
    Call call{convert(input.get(), static_cast<int32_t>(in.size()), buffer.data() + kGuardBytes, &outBytes), outBytes};
    EXPECT_TRUE(call.result == 0 || call.result == 1) << call.result;
    const std::size_t written = outBytes != capacity && outBytes > 0 ? static_cast<std::size_t>(outBytes) : 0;
    EXPECT_LE(written, room) << "count beyond the capacity";
    for (std::size_t i = kGuardBytes; i < kGuardBytes + room && !call.touched; ++i) call.touched = buffer[i] != kGuard;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if ((i < kGuardBytes || i >= kGuardBytes + written) && buffer[i] != kGuard &&
            !(outBytes == capacity && i >= kGuardBytes && i < kGuardBytes + room)) {
            ADD_FAILURE() << "byte " << static_cast<long>(i) - static_cast<long>(kGuardBytes)
                          << " changed, count " << outBytes << ", capacity " << capacity;
            break;
        }
    }
    return call;
}

// For every call: a capacity one byte short of the bound (and 0, and -1)
// is refused with nothing written and the count unchanged; the bound
// itself is taken, and the output is at most the bound and at least the
// bound less one frame.
template <class Coder>
void CheckBounds(Coder& coder, bool decoder, AudioCodecEnum codec, const std::vector<Bytes>& inputs, int* taken) {
    const int32_t frame = OneFrame(decoder, codec);
    for (const auto& in : WithCuts(inputs)) {
        SCOPED_TRACE(testing::Message() << in.size() << " input bytes");
        const int32_t n = static_cast<int32_t>(in.size());
        const int32_t bound = coder.Bound(n);
        ASSERT_GE(bound, 0);
        for (int32_t shortOf : {bound - 1, 0, -1}) {
            if (shortOf >= bound) continue;
            const Call refused = Guarded(in, shortOf, [&](const void* i, int32_t k, void* o, int32_t* c) {
                return coder.Convert(i, k, o, c);
            });
            EXPECT_EQ(refused.result, 0) << "capacity " << shortOf << " below the bound " << bound;
            EXPECT_EQ(refused.outBytes, shortOf) << "the count of a refused call";
            EXPECT_FALSE(refused.touched) << "a refused call wrote";
        }
        const Call call = Guarded(in, bound, [&](const void* i, int32_t k, void* o, int32_t* c) {
            return coder.Convert(i, k, o, c);
        });
        // An unchanged count after 0 claims nothing, unless the coder wrote
        // (the whole-frame loops report what they wrote with 0 when input is
        // left over, and that can be the whole capacity).
        const bool unchanged = call.outBytes == bound && call.result == 0;
        const int32_t real = unchanged ? (call.touched ? bound : 0) : call.outBytes;
        EXPECT_LE(real, bound);
        EXPECT_GE(real + frame, bound) << "bound " << bound << " for " << real << " bytes";
        if (call.result == 1 && real > 0) ++*taken;
    }
}

struct BoundedDecoder : CDecoder {
    using CDecoder::CDecoder;
    int32_t Bound(int32_t n) const { return VelaDecoderMaxOutputBytes(h, n); }
};
struct BoundedEncoder : CEncoder {
    using CEncoder::CEncoder;
    int32_t Bound(int32_t n) const { return VelaEncoderMaxOutputBytes(h, n); }
};

TEST(CInterfaceCapacity, EveryDecoderRowStaysWithinItsBoundAndRefusesLess) {
    const auto table = vela::DecoderFactory();
    for (std::size_t r = 0; r < table.count; ++r) {
        const AudioCodecEnum codec = table.rows[r].codec;
        const std::vector<Bytes> payloads = Payloads(codec);
        int taken = 0;
        for (const auto& config : vela_test::DecoderConfigs(codec)) {
            SCOPED_TRACE(testing::Message() << "decoder " << table.rows[r].name << ", " << config.channels
                                            << " channel(s), " << config.rate << " Hz, " << config.bits << " bits");
            BoundedDecoder coder(codec);
            ASSERT_NE(coder.h, nullptr);
            coder.Init(config);
            for (const auto& s : config.settings) coder.Set(s.name, s.value);
            CheckBounds(coder, true, codec, payloads, &taken);
        }
        EXPECT_GT(taken, 0) << "no call with output for " << table.rows[r].name;
    }
}

TEST(CInterfaceCapacity, EveryEncoderRowStaysWithinItsBoundAndRefusesLess) {
    const auto table = vela::EncoderFactory();
    for (std::size_t r = 0; r < table.count; ++r) {
        const AudioCodecEnum codec = table.rows[r].codec;
        int taken = 0;
        for (const auto& config : vela_test::EncoderConfigs(codec)) {
            SCOPED_TRACE(testing::Message() << "encoder " << table.rows[r].name << ", " << config.channels
                                            << " channel(s)");
            BoundedEncoder coder(codec);
            ASSERT_NE(coder.h, nullptr);
            for (const auto& s : config.settings) coder.Set(s.name, s.value);
            coder.Init(config);
            std::vector<Bytes> inputs;
            for (int samples : kToneSamples) inputs.push_back(Tone(samples, config.channels));
            CheckBounds(coder, false, codec, inputs, &taken);
        }
        EXPECT_GT(taken, 0) << "no call with output for " << table.rows[r].name;
    }
}

TEST(CInterfaceCapacity, BoundsOfNoCoderOrNegativeInputAreZero) {
    EXPECT_EQ(VelaDecoderMaxOutputBytes(nullptr, 100), 0);
    EXPECT_EQ(VelaEncoderMaxOutputBytes(nullptr, 100), 0);
    VelaDecoder* decoder = VelaCreateDecoder(VELA_CODEC_G711);
    VelaEncoder* encoder = VelaCreateEncoder(VELA_CODEC_G711);
    ASSERT_NE(decoder, nullptr);
    ASSERT_NE(encoder, nullptr);
    // G.711: two PCM bytes per code, one code per sample.
    EXPECT_EQ(VelaDecoderMaxOutputBytes(decoder, 160), 320);
    EXPECT_EQ(VelaEncoderMaxOutputBytes(encoder, 320), 160);
    EXPECT_EQ(VelaDecoderMaxOutputBytes(decoder, -1), 0);
    EXPECT_EQ(VelaEncoderMaxOutputBytes(encoder, INT32_MIN), 0);
    // An unknown law writes nothing.
    ASSERT_EQ(VelaDecoderSetParameter(decoder, VELA_PARAM_TYPE, 7), 1);
    EXPECT_EQ(VelaDecoderMaxOutputBytes(decoder, 160), 0);
    VelaDecoderRelease(decoder);
    VelaEncoderRelease(encoder);
}

// --- formats --------------------------------------------------------------

TEST(CInterfaceFormat, InitRefusesFormatsNoCoderCarriesAndChangesNothing) {
    struct Format {
        int32_t channels, bits, rate;
    };
    constexpr Format kRefused[] = {{0, 16, 8000},     {-1, 16, 8000}, {9, 16, 8000},  {65537, 16, 8000},
                                   {1, 24, 8000},     {1, 0, 8000},   {1, -16, 8000}, {1, 16, 0},
                                   {1, 16, -8000},    {1, 16, 384001}, {INT32_MIN, 16, 8000}};
    const auto table = vela::DecoderFactory();
    for (std::size_t r = 0; r < table.count; ++r) {
        SCOPED_TRACE(table.rows[r].name);
        VelaDecoder* decoder = VelaCreateDecoder(table.rows[r].codec);
        ASSERT_NE(decoder, nullptr);
        Format before{};
        ASSERT_EQ(VelaDecoderGetFormat(decoder, &before.channels, &before.bits, &before.rate), 1);
        for (const Format& f : kRefused) {
            EXPECT_EQ(VelaDecoderInit(decoder, f.channels, f.bits, f.rate), 0)
                << f.channels << " channels, " << f.bits << " bits, " << f.rate << " Hz";
            Format after{};
            ASSERT_EQ(VelaDecoderGetFormat(decoder, &after.channels, &after.bits, &after.rate), 1);
            EXPECT_EQ(after.channels, before.channels);
            EXPECT_EQ(after.bits, before.bits);
            EXPECT_EQ(after.rate, before.rate);
        }
        VelaDecoderRelease(decoder);
    }
    // The edges of the range reach the coder.
    VelaDecoder* pcm = VelaCreateDecoder(VELA_CODEC_PCM);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(VelaDecoderInit(pcm, VELA_MAX_CHANNELS, 8, VELA_MAX_SAMPLE_RATE), 1);
    EXPECT_EQ(VelaDecoderInit(pcm, VELA_MIN_CHANNELS, 16, VELA_MIN_SAMPLE_RATE), 1);
    VelaDecoderRelease(pcm);
}

Call DecodeOnce(VelaDecoder* decoder, const Bytes& in, int32_t capacity, Bytes* out) {
    out->assign(static_cast<std::size_t>(capacity), 0);
    int32_t outBytes = capacity;
    const int32_t result = VelaDecoderDecode(decoder, in.data(), static_cast<int32_t>(in.size()), out->data(), &outBytes);
    return {result, outBytes};
}

TEST(CInterfaceFormat, GetFormatTellsWhatTheDecoderGives) {
    int32_t channels = 0, bits = 0, rate = 0;
    EXPECT_EQ(VelaDecoderGetFormat(nullptr, &channels, &bits, &rate), 0);

    // A waveform decoder gives the format it was set up with.
    VelaDecoder* g711 = VelaCreateDecoder(VELA_CODEC_G711);
    ASSERT_EQ(VelaDecoderInit(g711, 2, 16, 8000), 1);
    EXPECT_EQ(VelaDecoderGetFormat(g711, nullptr, &bits, &rate), 0);
    ASSERT_EQ(VelaDecoderGetFormat(g711, &channels, &bits, &rate), 1);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 8000);
    VelaDecoderRelease(g711);

    // GSM 06.10 is 8000 Hz mono whatever the host asked for.
    VelaDecoder* gsm = VelaCreateDecoder(VELA_CODEC_GSM0610);
    ASSERT_EQ(VelaDecoderInit(gsm, 2, 16, 16000), 1);
    ASSERT_EQ(VelaDecoderGetFormat(gsm, &channels, &bits, &rate), 1);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 8000);
    VelaDecoderRelease(gsm);

    // G.722.1's 14 kHz band: 640 samples per 20 ms frame, 32 kHz.
    VelaDecoder* g7221 = VelaCreateDecoder(VELA_CODEC_G7221);
    ASSERT_EQ(VelaDecoderSetParameter(g7221, VELA_PARAM_BANDWIDTH, 14000), 1);
    ASSERT_EQ(VelaDecoderSetParameter(g7221, VELA_PARAM_BIT_RATE_BPS, 32000), 1);
    ASSERT_EQ(VelaDecoderInit(g7221, 1, 16, 16000), 1);
    ASSERT_EQ(VelaDecoderGetFormat(g7221, &channels, &bits, &rate), 1);
    EXPECT_EQ(rate, 32000);
    EXPECT_EQ(VelaDecoderMaxOutputBytes(g7221, VELA_G7221_FRAME_BYTES(32000)), 2 * 640);
    VelaDecoderRelease(g7221);

    // AAC: the stream sets the format, and the PCM of each frame is 1024
    // samples in the channels reported.
    if (VELA_WITH_AAC == 0) return;
    VelaDecoder* aac = VelaCreateDecoder(VELA_CODEC_AAC);
    ASSERT_EQ(VelaDecoderInit(aac, 1, 16, 8000), 1);
    int frames = 0;
    for (const Bytes& frame : AdtsFrames(ReadFile("aac/mono8k.aac"), 4)) {
        Bytes out;
        const Call call = DecodeOnce(aac, frame, VelaDecoderMaxOutputBytes(aac, static_cast<int32_t>(frame.size())), &out);
        ASSERT_EQ(VelaDecoderGetFormat(aac, &channels, &bits, &rate), 1);
        EXPECT_EQ(rate, 8000);
        EXPECT_EQ(bits, 16);
        if (call.result == 1) {
            EXPECT_EQ(call.outBytes, 1024 * channels * 2);
            ++frames;
        }
    }
    EXPECT_GT(frames, 0);
    VelaDecoderRelease(aac);
}

}  // namespace

