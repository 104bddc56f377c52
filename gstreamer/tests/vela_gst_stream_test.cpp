// SPDX-License-Identifier: Apache-2.0
// velaaudiodec and velaaudioenc on streams as GStreamer delivers them: WAV
// IMA from wavparse against adpcmdec, input cut at any byte, lost packets
// (with and without concealment, on real speech), the messages a user
// sees on the bus, what gst-inspect shows, and fixed wire orders.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "gst_test_support.h"
#include "vela_build_config.h"

using namespace vela_gst_test;

namespace {

std::string Scratch(const std::string& name) { return std::string(VELA_GST_TEST_SCRATCH) + "/" + name; }

GstBuffer* MakeBuffer(const Bytes& bytes) {
    GstBuffer* b = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(b, 0, bytes.data(), bytes.size());
    return b;
}

Bytes PullAll(GstHarness* h) {
    Bytes out;
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        const size_t base = out.size();
        out.resize(base + gst_buffer_get_size(b));
        gst_buffer_extract(b, 0, out.data() + base, gst_buffer_get_size(b));
        gst_buffer_unref(b);
    }
    return out;
}

// A harness whose element posts to a bus the test reads.
struct BusHarness {
    GstHarness* h;
    GstBus* bus;
    explicit BusHarness(const char* launch) : h(gst_harness_new_parse(launch)), bus(gst_bus_new()) {
        gst_element_set_bus(h->element, bus);
    }
    ~BusHarness() {
        gst_harness_teardown(h);
        gst_object_unref(bus);
    }
    // The text and details of every message of this type so far.
    std::string Messages(GstMessageType type) {
        std::string all;
        while (GstMessage* m = gst_bus_pop_filtered(bus, type)) {
            GError* e = nullptr;
            gchar* debug = nullptr;
            if (type == GST_MESSAGE_WARNING) gst_message_parse_warning(m, &e, &debug);
            else gst_message_parse_error(m, &e, &debug);
            all += std::string(e ? e->message : "") + " | " + (debug ? debug : "") + "\n";
            if (e) g_error_free(e);
            g_free(debug);
            gst_message_unref(m);
        }
        return all;
    }
};

// The library's decode through velaaudiodec of coded buffers, pushed as
// they came (chunk 0) or cut into chunk-byte pieces; drained at the end.
Bytes DecodeInChunks(const std::string& caps, const std::vector<Bytes>& coded, size_t chunk) {
    GstHarness* h = gst_harness_new("velaaudiodec");
    gst_harness_set_src_caps_str(h, caps.c_str());
    Bytes all;
    for (const Bytes& b : coded) all.insert(all.end(), b.begin(), b.end());
    Bytes out;
    if (chunk == 0) {
        for (const Bytes& b : coded) EXPECT_EQ(gst_harness_push(h, MakeBuffer(b)), GST_FLOW_OK);
    } else {
        for (size_t pos = 0; pos < all.size(); pos += chunk) {
            const Bytes piece(all.begin() + static_cast<std::ptrdiff_t>(pos),
                              all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), pos + chunk)));
            EXPECT_EQ(gst_harness_push(h, MakeBuffer(piece)), GST_FLOW_OK);
            const Bytes got = PullAll(h);
            out.insert(out.end(), got.begin(), got.end());
        }
    }
    gst_harness_push_event(h, gst_event_new_eos());
    const Bytes rest = PullAll(h);
    out.insert(out.end(), rest.begin(), rest.end());
    gst_harness_teardown(h);
    return out;
}

TEST(VelaGstStream, WavImaThroughWavparseEqualsAdpcmdec) {
    // ffmpeg's adpcm_ima_wav files, mono and stereo, blocks of 256 to 2048
    // bytes: every WAV reader plays the header's sample of each block.
    const struct {
        int channels;
        int blockAlign;
    } cases[] = {{1, 256}, {1, 512}, {1, 1024}, {1, 2048}, {2, 256}, {2, 512}, {2, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        SCOPED_TRACE(c.blockAlign);
        const std::string path = Scratch("ima-" + std::to_string(c.channels) + "-" + std::to_string(c.blockAlign) +
                                         ".wav");
        const std::string expr = c.channels == 1 ? "0.3*sin(2*PI*440*t)" : "0.3*sin(2*PI*440*t)|0.2*sin(2*PI*620*t)";
        const std::string cmd = "ffmpeg -hide_banner -loglevel error -f lavfi -i \"aevalsrc=" + expr +
                                ":s=8000:d=1.3\" -c:a adpcm_ima_wav -block_size " + std::to_string(c.blockAlign) +
                                " -y \"" + path + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        PipelineResult r = RunPipeline("filesrc location=\"" + path +
                                           "\" ! wavparse ! tee name=t t. ! queue ! velaaudiodec ! appsink name=vela "
                                           "t. ! queue ! adpcmdec ! appsink name=ref",
                                       {"vela", "ref"});
        std::remove(path.c_str());
        ASSERT_TRUE(r.eos) << r.error;
        const size_t perBlock = static_cast<size_t>((c.blockAlign - 4 * c.channels) * 2 / c.channels + 1);
        const Bytes& vela = r.sinks["vela"].bytes;
        EXPECT_EQ(vela.size() % (perBlock * 2 * c.channels), 0u);
        EXPECT_GE(vela.size(), 10000u);
        EXPECT_EQ(vela, r.sinks["ref"].bytes);
    }
}

TEST(VelaGstStream, TalkImaBlocksNeverMisleadAStandardDecoder) {
    // The mono talk codec's blocks are WAV blocks: adpcmdec reads them as
    // velaaudiodec does. The stereo one (504 pairs a block) goes out as a
    // device payload, which adpcmdec doesn't take.
    PipelineResult r = RunPipeline(
        "audiotestsrc num-buffers=8 samplesperbuffer=505 freq=440 volume=0.3 ! audio/x-raw, rate=8000, channels=1 ! "
        "velaaudioenc talk-codec=imaadpcm-ms-1ch ! tee name=t t. ! queue ! velaaudiodec ! appsink name=vela t. ! "
        "queue ! adpcmdec ! appsink name=ref",
        {"vela", "ref"});
    ASSERT_TRUE(r.eos) << r.error;
    EXPECT_EQ(r.sinks["vela"].bytes.size(), 8u * 505 * 2);
    EXPECT_EQ(r.sinks["vela"].bytes, r.sinks["ref"].bytes);

    PipelineResult stereo = RunPipeline(
        "audiotestsrc num-buffers=4 samplesperbuffer=504 ! audio/x-raw, rate=8000, channels=2 ! "
        "velaaudioenc talk-codec=imaadpcm-ms-2ch ! adpcmdec ! appsink name=ref",
        {"ref"});
    EXPECT_FALSE(stereo.eos);
    EXPECT_TRUE(stereo.sinks["ref"].bytes.empty());
}

TEST(VelaGstStream, InputCutAtAnyByteDecodesAsWholeFrames) {
    // GStreamer's own encoders (and the library's for G.729A and G.722.1)
    // make the coded stream; cut into 1-, 7- and 61-byte buffers it must
    // decode to exactly the PCM of its whole frames.
    const struct {
        const char* chain;
        int rate;
        int channels;
        bool built;
    } cases[] = {
        {"alawenc", 8000, 1, true},
        {"mulawenc", 8000, 2, true},
        {"avenc_g726 bitrate=16000", 8000, 1, true},
        {"avenc_g726 bitrate=24000", 8000, 1, true},
        {"avenc_g726 bitrate=32000", 8000, 1, true},
        {"avenc_g726 bitrate=40000", 8000, 1, true},
        {"gsmenc", 8000, 1, true},
        {"amrnbenc", 8000, 1, true},
        {"voaacenc ! aacparse ! audio/mpeg, stream-format=adts", 16000, 1, VELA_WITH_AAC != 0},
        {"avenc_adpcm_ms", 8000, 2, true},
        {"avenc_adpcm_ima_wav", 8000, 1, true},
        {"velaaudioenc talk-codec=g729a", 8000, 1, VELA_WITH_G729 != 0},
        {"velaaudioenc talk-codec=g7221-16k", 16000, 1, true},
    };
    for (const auto& c : cases) {
        if (!c.built) continue;
        SCOPED_TRACE(c.chain);
        PipelineResult coded = RunPipeline("audiotestsrc num-buffers=12 samplesperbuffer=400 freq=440 volume=0.3 ! "
                                           "audio/x-raw, rate=" + std::to_string(c.rate) +
                                               ", channels=" + std::to_string(c.channels) + " ! " + c.chain +
                                               " ! appsink name=coded",
                                           {"coded"});
        ASSERT_TRUE(coded.eos) << coded.error;
        const SinkData& s = coded.sinks["coded"];
        const Bytes whole = DecodeInChunks(s.caps, s.buffers, 0);
        EXPECT_GE(whole.size(), 2000u);
        for (size_t chunk : {1, 7, 61}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(DecodeInChunks(s.caps, s.buffers, chunk), whole);
        }
    }
}

// Log-spectral distance (dB) between two 8000 Hz signals: per 256-sample
// Hann frame (half overlap) the RMS difference of the 10*log10 power
// spectra, averaged over the frames where the reference is not silent.
double LogSpectralDistance(const std::vector<int16_t>& ref, const std::vector<int16_t>& x) {
    constexpr size_t kN = 256, kBins = kN / 2 + 1;
    std::vector<double> window(kN), cosT(kN), sinT(kN);
    for (size_t i = 0; i < kN; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kN);
        cosT[i] = std::cos(2 * M_PI * static_cast<double>(i) / kN);
        sinT[i] = std::sin(2 * M_PI * static_cast<double>(i) / kN);
    }
    auto spectrum = [&](const std::vector<int16_t>& s, size_t start, std::array<double, kBins>& p) {
        double energy = 0;
        for (size_t k = 0; k < kBins; ++k) {
            double re = 0, im = 0;
            for (size_t n = 0; n < kN; ++n) {
                const double v = window[n] * s[start + n];
                re += v * cosT[(k * n) % kN];
                im -= v * sinT[(k * n) % kN];
            }
            p[k] = re * re + im * im;
            energy += p[k];
        }
        return energy;
    };
    const size_t n = std::min(ref.size(), x.size());
    std::vector<std::pair<double, double>> frames;  // reference energy, distance
    double peak = 0;
    std::array<double, kBins> pr{}, px{};
    for (size_t start = 0; start + kN <= n; start += kN / 2) {
        const double e = spectrum(ref, start, pr);
        spectrum(x, start, px);
        double sum = 0;
        for (size_t k = 0; k < kBins; ++k) {
            const double d = 10 * std::log10(pr[k] + 1e2) - 10 * std::log10(px[k] + 1e2);
            sum += d * d;
        }
        frames.emplace_back(e, std::sqrt(sum / kBins));
        peak = std::max(peak, e);
    }
    double total = 0;
    int count = 0;
    for (const auto& f : frames)
        if (f.first > peak * 1e-4) {
            total += f.second;
            ++count;
        }
    return count > 0 ? total / count : 0.0;
}

// Places an appsink's buffers on the timeline by their timestamps, so that
// what never came out (a gap nobody filled) is silence.
std::vector<int16_t> OnTimeline(const SinkData& s, int rate) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < s.buffers.size(); ++i) {
        if (!GST_CLOCK_TIME_IS_VALID(s.pts[i])) continue;
        const size_t at = static_cast<size_t>(gst_util_uint64_scale_round(s.pts[i], static_cast<guint64>(rate), GST_SECOND));
        const auto samples = Samples(s.buffers[i]);
        if (out.size() < at + samples.size()) out.resize(at + samples.size(), 0);
        std::copy(samples.begin(), samples.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

struct LossRun {
    std::vector<int16_t> pcm;  // on the timeline
    Bytes bytes;               // as it came out
    size_t dropped = 0;
};

struct DropProbe {
    std::mt19937 rng;
    double probability;
    size_t dropped = 0;
};

GstPadProbeReturn DropPackets(GstPad*, GstPadProbeInfo*, gpointer user) {
    auto* p = static_cast<DropProbe*>(user);
    if (std::uniform_real_distribution<double>(0, 1)(p->rng) < p->probability) {
        ++p->dropped;
        return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// RTP packets of the speech lost at random (seeded) between payloader and
// depayloader (or the jitter buffer behind it), decoded with plc on or off.
LossRun RunWithLoss(const std::string& speech, const std::string& rtpChain, double loss, bool plc, uint32_t seed) {
    const std::string d = "filesrc location=\"" + speech +
                          "\" ! wavparse ! audioconvert ! audioresample ! audio/x-raw, rate=8000, channels=1 ! " +
                          rtpChain + " ! velaaudiodec plc=" + (plc ? "true" : "false") + " ! appsink name=out";
    LossRun run;
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(d.c_str(), &err);
    EXPECT_EQ(err, nullptr) << (err ? err->message : "");
    if (err) {
        g_error_free(err);
        return run;
    }
    DropProbe probe{std::mt19937(seed), loss};
    GstElement* pay = gst_bin_get_by_name(GST_BIN(pipeline), "pay");
    GstPad* src = gst_element_get_static_pad(pay, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, DropPackets, &probe, nullptr);
    gst_object_unref(src);
    gst_object_unref(pay);
    SinkData data;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = OnNewSample;
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &data, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_NE(msg, nullptr);
    if (msg) {
        EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
        gst_message_unref(msg);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    run.pcm = OnTimeline(data, 8000);
    run.bytes = data.bytes;
    run.dropped = probe.dropped;
    return run;
}

// Real speech from espeak-ng, a few seconds of it.
std::string MakeSpeech() {
    const std::string path = Scratch("speech.wav");
    const std::string cmd =
        "espeak-ng -s 150 -w \"" + path +
        "\" \"Concealment of lost packets keeps a voice going: the last pitch period is repeated and faded out, "
        "so that a listener hears a short hold instead of a click and a hole.\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
}

TEST(VelaGstStream, ConcealmentLowersTheLogSpectralDistanceUnderLoss) {
    // Depayloaders mark the buffer after missing sequence numbers as a
    // discontinuity; with plc the decoder fills the time, without it the
    // time stays empty (silence on the timeline), exactly as before.
    const std::string speech = MakeSpeech();
    const struct {
        const char* name;
        const char* rtp;
    } codecs[] = {
        {"G.711 A-law", "alawenc ! rtppcmapay name=pay max-ptime=20000000 ! rtppcmadepay"},
        {"G.726-32", "avenc_g726 bitrate=32000 ! rtpg726pay name=pay max-ptime=20000000 ! rtpg726depay"},
        {"AMR-NB 12.2", "amrnbenc ! rtpamrpay name=pay max-ptime=20000000 ! rtpamrdepay"},
    };
    std::printf("log-spectral distance to the loss-free decode, dB (concealment / silence)\n");
    for (const auto& c : codecs) {
        SCOPED_TRACE(c.name);
        const LossRun clean = RunWithLoss(speech, c.rtp, 0.0, false, 1);
        const LossRun cleanPlc = RunWithLoss(speech, c.rtp, 0.0, true, 1);
        ASSERT_GT(clean.pcm.size(), 16000u);
        EXPECT_EQ(cleanPlc.bytes, clean.bytes);  // without loss, plc changes nothing
        std::printf("  %-12s", c.name);
        for (double loss : {0.05, 0.10, 0.20}) {
            SCOPED_TRACE(loss);
            const LossRun concealed = RunWithLoss(speech, c.rtp, loss, true, 7);
            const LossRun silent = RunWithLoss(speech, c.rtp, loss, false, 7);
            EXPECT_GT(concealed.dropped, 0u);
            const double withPlc = LogSpectralDistance(clean.pcm, concealed.pcm);
            const double withSilence = LogSpectralDistance(clean.pcm, silent.pcm);
            std::printf("  %2.0f%%: %5.2f / %5.2f", loss * 100, withPlc, withSilence);
            // At 5 % the few holes are short and the two come close; from
            // 10 % on, concealment must be clearly nearer.
            if (loss < 0.07) {
                EXPECT_LT(withPlc, 1.15 * withSilence);
            } else {
                EXPECT_LT(withPlc, 0.97 * withSilence);
            }
            // the concealed stream keeps the loss-free stream's length
            EXPECT_NEAR(static_cast<double>(concealed.pcm.size()), static_cast<double>(clean.pcm.size()), 160.0);
        }
        std::printf("\n");
    }
    std::remove(speech.c_str());
}

TEST(VelaGstStream, RtpJitterbufferLostPacketsAreConcealed) {
    // rtpjitterbuffer do-lost=true tells of lost packets; the depayloader
    // turns that into a gap event, which plc fills.
    const std::string speech = MakeSpeech();
    const std::string rtp = "alawenc ! rtppcmapay name=pay max-ptime=20000000 ! rtpjitterbuffer do-lost=true latency=20 ! rtppcmadepay";
    const LossRun clean = RunWithLoss(speech, "alawenc ! rtppcmapay name=pay max-ptime=20000000 ! rtppcmadepay", 0.0, false, 1);
    const LossRun concealed = RunWithLoss(speech, rtp, 0.1, true, 3);
    const LossRun silent = RunWithLoss(speech, rtp, 0.1, false, 3);
    std::remove(speech.c_str());
    ASSERT_GT(concealed.dropped, 0u);
    // every lost 20 ms packet is filled, but for a lost last one (no
    // later packet tells of it)
    EXPECT_NEAR(static_cast<double>(concealed.bytes.size()), static_cast<double>(clean.bytes.size()), 320.0);
    // without plc the lost time stays empty
    EXPECT_LT(silent.bytes.size() + concealed.dropped * 160, concealed.bytes.size());
    EXPECT_LT(LogSpectralDistance(clean.pcm, concealed.pcm), LogSpectralDistance(clean.pcm, silent.pcm));
}

TEST(VelaGstStream, FailedPayloadsPostAWarningAndStandInForTheirDuration) {
    {
        // GSM: a frame without libgsm's signature
        BusHarness b("velaaudiodec");
        gst_harness_set_src_caps_str(b.h, "audio/x-gsm, rate=8000, channels=1");
        Bytes good(33, 0x55);
        good[0] = 0xD5;
        for (const Bytes& f : {good, Bytes(33, 0), good}) ASSERT_EQ(gst_harness_push(b.h, MakeBuffer(f)), GST_FLOW_OK);
        EXPECT_EQ(PullAll(b.h).size(), 3u * 320);
        const std::string w = b.Messages(GST_MESSAGE_WARNING);
        EXPECT_NE(w.find("33 bytes at stream offset 33"), std::string::npos) << w;
    }
    {
        // AMR-NB: a header with the F bit set in the middle of a buffer of
        // three 12.2 kbit/s frames: three frames' time comes out.
        BusHarness b("velaaudiodec");
        gst_harness_set_src_caps_str(b.h, "audio/AMR, rate=8000, channels=1");
        Bytes frames;
        for (int i = 0; i < 3; ++i) {
            Bytes f(32, static_cast<uint8_t>(0x11 * (i + 1)));
            f[0] = i == 1 ? 0xBC : 0x3C;
            frames.insert(frames.end(), f.begin(), f.end());
        }
        ASSERT_EQ(gst_harness_push(b.h, MakeBuffer(frames)), GST_FLOW_OK);
        EXPECT_EQ(PullAll(b.h).size(), 3u * 320);
        const std::string w = b.Messages(GST_MESSAGE_WARNING);
        EXPECT_NE(w.find("64 bytes at stream offset 32"), std::string::npos) << w;
    }
    if (VELA_WITH_G729) {
        // G.729: a payload cut 5 bytes into its third frame, then whole
        // ones: the cut frame's 10 ms are silence.
        BusHarness b("velaaudiodec");
        gst_harness_set_src_caps_str(b.h, "audio/G729, rate=8000, channels=1");
        ASSERT_EQ(gst_harness_push(b.h, MakeBuffer(Bytes(25, 0x35))), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(b.h, MakeBuffer(Bytes(20, 0x53))), GST_FLOW_OK);
        EXPECT_EQ(PullAll(b.h).size(), 2u * 160 + 160 + 2 * 160);
        const std::string w = b.Messages(GST_MESSAGE_WARNING);
        EXPECT_NE(w.find("5 bytes at stream offset 20"), std::string::npos) << w;
    }
}

TEST(VelaGstStream, ErrorsSayWhy) {
    {
        BusHarness b("velaaudiodec");
        gst_harness_set_src_caps_str(b.h, "audio/x-vela-payload, packet-type=(int)28672");
        EXPECT_EQ(gst_harness_push(b.h, MakeBuffer(Bytes(10, 0))), GST_FLOW_NOT_NEGOTIATED);
        const std::string e = b.Messages(GST_MESSAGE_ERROR);
        EXPECT_NE(e.find("Packet type 28672 (0x7000): the packet type is unknown to the library"), std::string::npos)
            << e;
    }
    if (VELA_WITH_G729) {
        // G.729A has one decoder per process.
        BusHarness first("velaaudiodec"), second("velaaudiodec");
        gst_harness_set_src_caps_str(first.h, "audio/G729, rate=8000, channels=1");
        ASSERT_EQ(gst_harness_push(first.h, MakeBuffer(Bytes(10, 0x11))), GST_FLOW_OK);
        gst_harness_set_src_caps_str(second.h, "audio/G729, rate=8000, channels=1");
        EXPECT_EQ(gst_harness_push(second.h, MakeBuffer(Bytes(10, 0x11))), GST_FLOW_NOT_NEGOTIATED);
        const std::string e = second.Messages(GST_MESSAGE_ERROR);
        EXPECT_NE(e.find("G.729A allows one encoder and one decoder per process"), std::string::npos) << e;
    }
    if (VELA_WITH_G729) {
        // and one encoder
        BusHarness first("velaaudioenc talk-codec=g729a"), second("velaaudioenc talk-codec=g729a");
        const char* raw = "audio/x-raw, format=" GST_AUDIO_NE(S16) ", layout=interleaved, rate=8000, channels=1";
        gst_harness_set_src_caps_str(first.h, raw);
        ASSERT_EQ(gst_harness_push(first.h, MakeBuffer(Bytes(160, 0))), GST_FLOW_OK);
        gst_harness_set_src_caps_str(second.h, raw);
        EXPECT_EQ(gst_harness_push(second.h, MakeBuffer(Bytes(160, 0))), GST_FLOW_NOT_NEGOTIATED);
        const std::string e = second.Messages(GST_MESSAGE_ERROR);
        EXPECT_NE(e.find("G.729A allows one encoder and one decoder per process"), std::string::npos) << e;
    }
}

TEST(VelaGstStream, InspectShowsLicenceOriginAndReadableTalkCodecs) {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "velaaudio");
    ASSERT_NE(plugin, nullptr);
    // GPL with faad2 or bcg729 linked; otherwise Apache-2.0, which GStreamer names "unknown"
    EXPECT_STREQ(gst_plugin_get_license(plugin), VELA_WITH_AAC || VELA_WITH_G729 ? "GPL" : "unknown");
    EXPECT_STREQ(gst_plugin_get_origin(plugin), "Unknown package origin");
    gst_object_unref(plugin);
    GstElement* enc = gst_element_factory_make("velaaudioenc", nullptr);
    ASSERT_NE(enc, nullptr);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(enc), "talk-codec");
    ASSERT_NE(spec, nullptr);
    GEnumClass* e = G_PARAM_SPEC_ENUM(spec)->enum_class;
    EXPECT_EQ(e->n_values, 12u);
    for (guint i = 0; i < e->n_values; ++i) {
        const GEnumValue& v = e->values[i];
        SCOPED_TRACE(v.value_nick);
        for (const char* p = v.value_nick; *p; ++p) EXPECT_TRUE((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-');
        const std::string name = GetAudioCodecName(static_cast<TalkAudioCodec>(v.value));
        EXPECT_EQ(std::string(v.value_name).rfind(name + ": ", 0), 0u);
        EXPECT_EQ(TalkNick(name), v.value_nick);
        if (name.back() == 'B') {
            EXPECT_NE(std::string(v.value_name).find("big-endian"), std::string::npos);
        }
        if (name.back() == 'L') {
            EXPECT_NE(std::string(v.value_name).find("little-endian"), std::string::npos);
        }
    }
    gst_object_unref(enc);
}

TEST(VelaGstStream, G7221WordsAreBigEndianOnTheWireOnEveryHost) {
    // A fixture frame of RFC 5577 G.722.1 (24 kbit/s, 30 words): written
    // big-endian on the wire, handed to the library little-endian.
    Bytes wire, library;
    for (int i = 0; i < 30; ++i) {
        const unsigned word = (0x1357u * static_cast<unsigned>(i + 1)) & 0xFFFFu;
        wire.push_back(static_cast<uint8_t>(word >> 8));
        wire.push_back(static_cast<uint8_t>(word & 0xFF));
        library.push_back(static_cast<uint8_t>(word & 0xFF));
        library.push_back(static_cast<uint8_t>(word >> 8));
    }
    GstHarness* h = gst_harness_new("velaaudiodec");
    gst_harness_set_src_caps_str(h, "audio/G7221, rate=16000, bitrate=24000, channels=1");
    ASSERT_EQ(gst_harness_push(h, MakeBuffer(wire)), GST_FLOW_OK);
    const Bytes decoded = PullAll(h);
    gst_harness_teardown(h);
    EXPECT_EQ(decoded.size(), 640u);
    EXPECT_EQ(decoded, DirectDecode(PacketType::kG7221_24000, {library}));

    // and velaaudioenc sends the library's words big-endian
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G7221);
    ASSERT_NE(enc, nullptr);
    enc->SetParameter("bitrate", 24000);
    enc->SetParameter("bandwidth", 7000);
    ASSERT_EQ(enc->Init(), 1);
    PipelineResult r = RunPipeline(
        "audiotestsrc num-buffers=1 samplesperbuffer=320 freq=440 volume=0.3 ! audio/x-raw, rate=16000, channels=1 ! "
        "tee name=t t. ! queue ! appsink name=mic t. ! queue ! velaaudioenc talk-codec=g7221-16k ! appsink name=coded",
        {"mic", "coded"});
    ASSERT_TRUE(r.eos) << r.error;
    Bytes mine(60);
    int outBytes = 60;
    ASSERT_EQ(enc->Encode(r.sinks["mic"].bytes.data(), 640, mine.data(), &outBytes), 1);
    enc->Release();
    ASSERT_EQ(outBytes, 60);
    const Bytes& sent = r.sinks["coded"].bytes;
    ASSERT_EQ(sent.size(), 60u);
    for (size_t i = 0; i < 60; i += 2) {
        EXPECT_EQ(sent[i], mine[i + 1]);
        EXPECT_EQ(sent[i + 1], mine[i]);
    }
}

TEST(VelaGstStream, ICanTekPcmIsAnnouncedLittleEndian) {
    GstHarness* h = gst_harness_new("velaaudiodec");
    gst_harness_set_src_caps_str(h, "audio/x-vela-payload, packet-type=(int)16393");  // 0x4009
    ASSERT_EQ(gst_harness_push(h, MakeBuffer(Bytes(120, 0x5A))), GST_FLOW_OK);
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    ASSERT_NE(caps, nullptr);
    EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(caps, 0), "format"), "S16LE");
    gst_caps_unref(caps);
    gst_harness_teardown(h);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GstEnvironment);
    return RUN_ALL_TESTS();
}
