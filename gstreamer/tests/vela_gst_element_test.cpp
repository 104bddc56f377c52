// SPDX-License-Identifier: Apache-2.0
// gst-check (GstHarness) tests of velaaudiodec and velaaudioenc on their
// own: caps negotiation, timestamps, talk codecs and bad payloads.
#include <gst/check/gstharness.h>

#include <random>

#include "gst_test_support.h"

using namespace vela_gst_test;

namespace {

GstBuffer* MakeBuffer(const Bytes& bytes, GstClockTime pts = GST_CLOCK_TIME_NONE) {
    GstBuffer* b = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(b, 0, bytes.data(), bytes.size());
    GST_BUFFER_PTS(b) = pts;
    return b;
}

Bytes Pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

Bytes BufferBytes(GstBuffer* b) {
    Bytes out(gst_buffer_get_size(b));
    gst_buffer_extract(b, 0, out.data(), out.size());
    return out;
}

// Output caps of a harness's sink pad, as rate and channels.
void OutputFormat(GstHarness* h, int* rate, int* channels) {
    *rate = *channels = 0;
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    if (caps == nullptr) return;
    GstStructure* s = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(s, "rate", rate);
    gst_structure_get_int(s, "channels", channels);
    EXPECT_STREQ(gst_structure_get_string(s, "format"), G_BYTE_ORDER == G_LITTLE_ENDIAN ? "S16LE" : "S16BE");
    gst_caps_unref(caps);
}

struct DecodeCase {
    const char* caps;
    size_t payloadBytes;
    int rate;
    int channels;
    size_t pcmBytes;
};

// Payload and PCM sizes as the formats define them: one A-law byte per
// sample, 3 bytes per 8 samples of G.726-24, 5 per 8 of G.726-40, 80-byte
// Annex C frames of 640 samples, 33-byte GSM frames of 160 samples, and so
// on.
const DecodeCase kDecodeCases[] = {
    {"audio/x-alaw, rate=8000, channels=1", 160, 8000, 1, 320},
    {"audio/x-mulaw, rate=16000, channels=2", 320, 16000, 2, 640},
    {"audio/x-adpcm, layout=g726, bitrate=16000, rate=8000, channels=1", 40, 8000, 1, 320},
    {"audio/x-adpcm, layout=g726, bitrate=24000, rate=8000, channels=1", 60, 8000, 1, 320},
    {"audio/x-adpcm, layout=g726, bitrate=32000, rate=8000, channels=1, packing=rfc3551", 80, 8000, 1, 320},
    {"audio/x-adpcm, layout=g726, bitrate=40000, rate=8000, channels=1", 100, 8000, 1, 320},
    {"audio/G7221, rate=16000, bitrate=24000, channels=1", 60, 16000, 1, 640},
    {"audio/G7221, rate=32000, bitrate=32000, channels=1", 80, 32000, 1, 1280},
    {"audio/x-vela-payload, packet-type=(int)4099", 80, 8000, 1, 320},    // G.726-32, 0x1003
    {"audio/x-vela-payload, packet-type=(int)16389", 80, 16000, 1, 640},  // G.722.1-32, 0x4005
    {"audio/x-vela-payload, packet-type=(int)4108", 33, 8000, 1, 320},    // GSM, 0x100C
    {"audio/x-vela-payload, packet-type=(int)12293", 160, 8000, 1, 320},  // 8-bit PCM, 0x3005
    {"audio/x-adpcm, layout=microsoft, block_align=256, rate=8000, channels=1", 256, 8000, 1, 1000},
    {"audio/x-adpcm, layout=dvi, block_align=256, rate=8000, channels=1", 256, 8000, 1, 1010},
    {"audio/G729, rate=8000, channels=1", 20, 8000, 1, 320},
    {"audio/AMR, rate=8000, channels=1", 32, 8000, 1, 320},
};

Bytes ValidPayload(const DecodeCase& c, uint32_t seed) {
    Bytes p = Pattern(c.payloadBytes, seed);
    if (c.payloadBytes == 33) p[0] = static_cast<uint8_t>(0xD0 | (p[0] & 0x0F));  // GSM signature
    if (std::strncmp(c.caps, "audio/AMR", 9) == 0) p[0] = 0x3C;                 // 12.2 kbit/s, good frame
    if (std::strstr(c.caps, "microsoft") != nullptr) p[0] = 1;                  // a valid predictor index
    return p;
}

TEST(VelaAudioDec, NegotiatesEachFormatAndDecodesAPayloadToItsPcmLength) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.caps);
        GstHarness* h = gst_harness_new("velaaudiodec");
        gst_harness_set_src_caps_str(h, c.caps);
        ASSERT_EQ(gst_harness_push(h, MakeBuffer(ValidPayload(c, 1), 0)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(gst_buffer_get_size(out), c.pcmBytes);
        gst_buffer_unref(out);
        int rate = 0, channels = 0;
        OutputFormat(h, &rate, &channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        gst_harness_teardown(h);
    }
}

TEST(VelaAudioDec, RefusesCapsTheLibraryCannotServe) {
    const char* const refused[] = {
        "audio/x-adpcm, layout=g726, bitrate=8000, rate=8000, channels=1",
        "audio/x-adpcm, layout=g726, bitrate=32000, rate=8000, channels=1, packing=msb",
        "audio/x-adpcm, layout=microsoft, rate=8000, channels=1",  // no block_align
        "audio/G7221, rate=8000, bitrate=24000, channels=1",
        "audio/mpeg, mpegversion=4, stream-format=raw",  // no codec_data, rate or channels
        "audio/x-vela-payload, packet-type=(int)9",      // described, but no decoder exists
        "audio/x-vela-payload, packet-type=(int)28672",  // 0x7000: not a packet type
        "audio/x-vela-payload",                          // no packet type anywhere
        "audio/x-raw, format=S16LE, rate=8000, channels=1",
    };
    for (const char* caps : refused) {
        SCOPED_TRACE(caps);
        GstHarness* h = gst_harness_new("velaaudiodec");
        gst_harness_set_src_caps_str(h, caps);
        EXPECT_EQ(gst_harness_push(h, MakeBuffer(Bytes(100, 0x55))), GST_FLOW_NOT_NEGOTIATED);
        gst_harness_teardown(h);
    }
}

TEST(VelaAudioDec, OffersItsSinkCapsWithoutDownstreamRates) {
    // Upstream sees the payload caps as they are: a capsfilter of a bare
    // audio/x-vela-payload must stay fixed, so no rate or channel range
    // from downstream may be copied into them.
    GstHarness* h = gst_harness_new("velaaudiodec");
    GstCaps* caps = gst_pad_peer_query_caps(h->srcpad, nullptr);
    bool seen = false;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, "audio/x-vela-payload")) continue;
        seen = true;
        EXPECT_FALSE(gst_structure_has_field(s, "rate"));
        EXPECT_FALSE(gst_structure_has_field(s, "channels"));
    }
    EXPECT_TRUE(seen);
    gst_caps_unref(caps);
    gst_harness_teardown(h);
}

TEST(VelaAudioDec, DecodesPacketTypesExactlyAsTheLibraryDoes) {
    // G.726 at every rate, packing and output shift, plus G.711, IMA ADPCM
    // and byte-swapped PCM: each payload's PCM must equal a host's own
    // decode of the same payloads.
    const int types[] = {0x1002, 0x1003, 0x1006, 0x1007, 0x1008, 0x1009, 0x100A, 0x100B, 0x1010,
                         0x1011, 0x1012, 0x1013, 0x4000, 0x4003, 0x4008, 0xA018, 0x100D, 0x4009};
    for (int type : types) {
        SCOPED_TRACE(type);
        std::vector<Bytes> payloads;
        for (uint32_t i = 0; i < 6; ++i) payloads.push_back(Pattern(120, 100 + i));
        GstHarness* h = gst_harness_new("velaaudiodec");
        gchar* caps = g_strdup_printf("audio/x-vela-payload, packet-type=(int)%d", type);
        gst_harness_set_src_caps_str(h, caps);
        g_free(caps);
        Bytes got;
        for (const Bytes& p : payloads) {
            ASSERT_EQ(gst_harness_push(h, MakeBuffer(p)), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            ASSERT_NE(out, nullptr);
            const Bytes b = BufferBytes(out);
            got.insert(got.end(), b.begin(), b.end());
            gst_buffer_unref(out);
        }
        EXPECT_EQ(got, DirectDecode(static_cast<PacketType::kEnum>(type), payloads));
        gst_harness_teardown(h);
    }
}

TEST(VelaAudioDec, PropertiesSupplyThePacketTypeAndOverrideTheG726Packing) {
    const Bytes payload = Pattern(80, 7);
    GstHarness* h = gst_harness_new_parse("velaaudiodec packet-type=4105");  // 0x1009: G.726-32, RFC 3551
    gst_harness_set_src_caps_str(h, "audio/x-vela-payload");
    ASSERT_EQ(gst_harness_push(h, MakeBuffer(payload)), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    ASSERT_NE(out, nullptr);
    const Bytes fromProperty = BufferBytes(out);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
    EXPECT_EQ(fromProperty, DirectDecode(PacketType::kG726_32_LittleEndian, {payload}));

    h = gst_harness_new_parse("velaaudiodec g726-packing=rfc3551");
    gst_harness_set_src_caps_str(h, "audio/x-adpcm, layout=g726, bitrate=32000, rate=8000, channels=1");
    ASSERT_EQ(gst_harness_push(h, MakeBuffer(payload)), GST_FLOW_OK);
    out = gst_harness_pull(h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(BufferBytes(out), fromProperty);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}

TEST(VelaAudioDec, OutputTimestampsAndDurationsFollowTheInput) {
    GstHarness* h = gst_harness_new("velaaudiodec");
    gst_harness_set_src_caps_str(h, "audio/x-alaw, rate=8000, channels=1");
    for (int i = 0; i < 5; ++i) {
        // 160 codes: 20 ms at 8000 Hz
        ASSERT_EQ(gst_harness_push(h, MakeBuffer(Pattern(160, i), i * 20 * GST_MSECOND)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(GST_BUFFER_PTS(out), static_cast<GstClockTime>(i * 20 * GST_MSECOND));
        EXPECT_EQ(GST_BUFFER_DURATION(out), 20 * GST_MSECOND);
        gst_buffer_unref(out);
    }
    gst_harness_teardown(h);
}

TEST(VelaAudioDec, AFlushRestartsTheAdaptiveState) {
    // G.726 carries its predictor from payload to payload; after a seek
    // (a flush) the same payload must decode as it did at the start.
    GstHarness* h = gst_harness_new("velaaudiodec");
    gst_harness_set_src_caps_str(h, "audio/x-adpcm, layout=g726, bitrate=32000, rate=8000, channels=1");
    const Bytes payload = Pattern(80, 21);
    Bytes first, later, afterFlush;
    for (Bytes* out : {&first, &later}) {
        ASSERT_EQ(gst_harness_push(h, MakeBuffer(payload)), GST_FLOW_OK);
        GstBuffer* b = gst_harness_pull(h);
        ASSERT_NE(b, nullptr);
        *out = BufferBytes(b);
        gst_buffer_unref(b);
    }
    EXPECT_NE(first, later);  // the state moved on
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start()));
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment)));
    ASSERT_EQ(gst_harness_push(h, MakeBuffer(payload)), GST_FLOW_OK);
    GstBuffer* b = gst_harness_pull(h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BufferBytes(b), first);
    gst_buffer_unref(b);
    gst_harness_teardown(h);
}

TEST(VelaAudioDec, BadPayloadsBecomeSilenceUntilTooManyInARow) {
    // GSM frames without the 0xD signature: libgsm refuses them.
    GstHarness* h = gst_harness_new_parse("velaaudiodec max-errors=3");
    gst_harness_set_src_caps_str(h, "audio/x-gsm, rate=8000, channels=1");
    const Bytes bad(33, 0x00);
    Bytes good = Pattern(33, 3);
    good[0] = static_cast<uint8_t>(0xD0 | (good[0] & 0x0F));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(gst_harness_push(h, MakeBuffer(bad, (round * 4 + i) * 20 * GST_MSECOND)), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(BufferBytes(out), Bytes(320, 0));  // 20 ms of silence keeps the timing
            EXPECT_EQ(GST_BUFFER_DURATION(out), 20 * GST_MSECOND);
            gst_buffer_unref(out);
        }
        // A good frame ends the run of errors.
        ASSERT_EQ(gst_harness_push(h, MakeBuffer(good, (round * 4 + 3) * 20 * GST_MSECOND)), GST_FLOW_OK);
        gst_buffer_unref(gst_harness_pull(h));
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(gst_harness_push(h, MakeBuffer(bad)), GST_FLOW_OK);
    EXPECT_EQ(gst_harness_push(h, MakeBuffer(bad)), GST_FLOW_ERROR);
    gst_harness_teardown(h);
}

TEST(VelaAudioDec, SurvivesArbitraryBytesInEveryFormat) {
    // Nothing here has to decode; the element must only stay well-behaved
    // (the sanitizer builds check memory) and never stop the stream.
    std::mt19937 rng(11);
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.caps);
        GstHarness* h = gst_harness_new_parse("velaaudiodec max-errors=-1");
        gst_harness_set_src_caps_str(h, c.caps);
        for (int i = 0; i < 40; ++i) {
            const size_t n = rng() % 700;
            EXPECT_EQ(gst_harness_push(h, MakeBuffer(Pattern(n, rng()))), GST_FLOW_OK);
            while (GstBuffer* out = gst_harness_try_pull(h)) gst_buffer_unref(out);
        }
        gst_harness_teardown(h);
    }
}

struct TalkCase {
    const char* name;
    int rate;
    int channels;
    int frameSamples;
    const char* media;
    size_t codedBytes;
    int packetType;  // -1: no packet type announces it
};

// Coded sizes from the formats (one byte per G.711 sample, 4 bits per
// G.726-32 sample, 60-byte G.722.1 frames at 24 kbit/s, 10-byte G.729
// frames, 33-byte GSM frames, 256- and 512-byte IMA blocks) and the packet
// types a device is told about.
const TalkCase kTalkCases[] = {
    {"TALK_AUDIO_PCM", 8000, 1, 160, "audio/x-raw", 320, 0x1001},
    {"TALK_AUDIO_G711_ALAW", 8000, 1, 160, "audio/x-alaw", 160, 0x4003},
    {"TALK_AUDIO_G711_MULAW", 8000, 1, 160, "audio/x-mulaw", 160, 0x4000},
    {"TALK_AUDIO_G726_16_B", 8000, 1, 160, "audio/x-adpcm", 40, 0x1006},
    {"TALK_AUDIO_G726_32_B", 8000, 1, 160, "audio/x-adpcm", 80, 0x1003},
    // RFC 3551 packing, which avdec_g726 would misread: device payload caps
    {"TALK_AUDIO_G726_24_L", 8000, 1, 160, "audio/x-vela-payload", 60, 0x1002},
    {"TALK_AUDIO_G726_32_L", 8000, 1, 160, "audio/x-vela-payload", 80, 0x1009},
    {"TALK_AUDIO_G7221_16K", 16000, 1, 320, "audio/G7221", 60, 0x4004},
    {"TALK_AUDIO_G729A", 8000, 1, 80, "audio/G729", 10, -1},
    {"TALK_AUDIO_GSM_0610", 8000, 1, 160, "audio/x-gsm", 33, 0x100C},
    // 504 pairs a block, not a WAV reader's 505: device payload caps
    {"TALK_AUDIO_IMAADPCM_MS_2CH", 8000, 2, 504, "audio/x-vela-payload", 512, 0x3004},
    {"TALK_AUDIO_IMAADPCM_MS_1CH", 8000, 1, 505, "audio/x-adpcm", 256, 0xA018},
};

Bytes Tone(int samples, int channels, int rate) {
    Bytes b(static_cast<size_t>(samples) * channels * 2);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) {
            const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
            std::memcpy(&b[(static_cast<size_t>(i) * channels + c) * 2], &v, 2);
        }
    return b;
}

TEST(VelaAudioEnc, EachTalkCodecCodesFramesAndAnnouncesItsPacketType) {
    for (const TalkCase& t : kTalkCases) {
        SCOPED_TRACE(t.name);
        gchar* launch = g_strdup_printf("velaaudioenc talk-codec=%s", TalkNick(t.name).c_str());
        GstHarness* h = gst_harness_new_parse(launch);
        g_free(launch);
        gchar* caps = g_strdup_printf("audio/x-raw, format=%s, layout=interleaved, rate=%d, channels=%d",
                                      G_BYTE_ORDER == G_LITTLE_ENDIAN ? "S16LE" : "S16BE", t.rate, t.channels);
        gst_harness_set_src_caps_str(h, caps);
        g_free(caps);
        // Two frames' worth: two coded frames, the second 20 ms (or the
        // frame's length) after the first.
        ASSERT_EQ(gst_harness_push(h, MakeBuffer(Tone(2 * t.frameSamples, t.channels, t.rate), 0)), GST_FLOW_OK);
        for (int i = 0; i < 2; ++i) {
            GstBuffer* out = gst_harness_pull(h);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(gst_buffer_get_size(out), t.codedBytes);
            EXPECT_EQ(GST_BUFFER_PTS(out), gst_util_uint64_scale_int(i * t.frameSamples, GST_SECOND, t.rate));
            EXPECT_EQ(GST_BUFFER_DURATION(out), gst_util_uint64_scale_int(t.frameSamples, GST_SECOND, t.rate));
            gst_buffer_unref(out);
        }
        GstCaps* out_caps = gst_pad_get_current_caps(h->sinkpad);
        ASSERT_NE(out_caps, nullptr);
        const GstStructure* s = gst_caps_get_structure(out_caps, 0);
        EXPECT_STREQ(gst_structure_get_name(s), t.media);
        int type = -1;
        gst_structure_get_int(s, "packet-type", &type);
        EXPECT_EQ(type, t.packetType);
        gst_caps_unref(out_caps);
        GstElement* enc = gst_harness_find_element(h, "velaaudioenc");
        int property = 0;
        g_object_get(enc, "packet-type", &property, nullptr);
        EXPECT_EQ(property, t.packetType);
        gst_object_unref(enc);
        gst_harness_teardown(h);
    }
}

TEST(VelaAudioEnc, RefusesRawAudioTheTalkCodecCannotTake) {
    GstHarness* h = gst_harness_new_parse("velaaudioenc talk-codec=g7221-16k");
    gst_harness_set_src_caps_str(h, "audio/x-raw, format=S16LE, layout=interleaved, rate=8000, channels=1");
    EXPECT_EQ(gst_harness_push(h, MakeBuffer(Bytes(640, 0))), GST_FLOW_NOT_NEGOTIATED);
    gst_harness_teardown(h);
}

TEST(VelaAudioEnc, TalkBackRoundTripsThroughTheDecoder) {
    // What the encoder sends, decoded again by velaaudiodec, resembles the
    // microphone's tone (codec noise aside).
    const struct {
        const char* name;
        double minSnrDb;
    } cases[] = {{"TALK_AUDIO_G711_ALAW", 25}, {"TALK_AUDIO_G726_32_B", 15}, {"TALK_AUDIO_G726_24_L", 10},
                 {"TALK_AUDIO_GSM_0610", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string description = std::string("audiotestsrc num-buffers=10 samplesperbuffer=800 freq=440 "
                                                    "volume=0.25 ! audio/x-raw, rate=8000, channels=1 ! tee name=t "
                                                    "t. ! queue ! appsink name=mic t. ! queue ! velaaudioenc "
                                                    "talk-codec=") +
                                        TalkNick(c.name) + " ! velaaudiodec ! appsink name=out";
        PipelineResult r = RunPipeline(description, {"mic", "out"});
        ASSERT_TRUE(r.eos) << r.error;
        ASSERT_GE(r.sinks["out"].bytes.size(), 12000u);
        // Skip the codecs' start-up.
        EXPECT_GT(SnrDb(r.sinks["mic"].bytes, r.sinks["out"].bytes, 400), c.minSnrDb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GstEnvironment);
    return RUN_ALL_TESTS();
}
