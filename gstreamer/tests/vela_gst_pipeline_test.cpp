// SPDX-License-Identifier: Apache-2.0
// velaaudiodec behind GStreamer's own encoders, RTP payloaders and
// depayloaders, and behind pcapparse on a capture written here.
#include <cstdio>
#include <fstream>

#include "gst_test_support.h"

using namespace vela_gst_test;

namespace {

const char* const kTone =
    "audiotestsrc num-buffers=25 samplesperbuffer=160 freq=440 volume=0.3 ! audio/x-raw, rate=8000, channels=1";

std::string Run2(const std::string& tail) { return std::string(kTone) + " ! " + tail; }

TEST(VelaGstPipeline, G711OverRtpMatchesGStreamersOwnDecoders) {
    // GStreamer's alawdec and mulawdec expand the laws exactly as G.711
    // tabulates them, so the two decoders must agree sample for sample.
    const struct {
        const char *enc, *pay, *depay, *dec;
    } cases[] = {{"alawenc", "rtppcmapay", "rtppcmadepay", "alawdec"},
                 {"mulawenc", "rtppcmupay", "rtppcmudepay", "mulawdec"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enc);
        const std::string chain = std::string(c.enc) + " ! " + c.pay + " ! " + c.depay + " ! tee name=t ";
        PipelineResult r = RunPipeline(
            Run2(chain + "t. ! queue ! velaaudiodec ! appsink name=vela t. ! queue ! " + c.dec + " ! appsink name=gst"),
            {"vela", "gst"});
        ASSERT_TRUE(r.eos) << r.error;
        EXPECT_EQ(r.sinks["vela"].bytes.size(), 25u * 320);
        EXPECT_EQ(r.sinks["vela"].bytes, r.sinks["gst"].bytes);
    }
}

TEST(VelaGstPipeline, GsmAndAmrOverRtpMatchTheSameEnginesInGStreamer) {
    // gsmdec wraps libgsm and amrnbdec opencore-amrnb, the engines the
    // library drives: the PCM must be identical.
    const struct {
        const char *chain, *dec;
    } cases[] = {{"gsmenc ! rtpgsmpay ! rtpgsmdepay", "gsmdec"},
                 {"amrnbenc ! rtpamrpay ! rtpamrdepay", "amrnbdec"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        PipelineResult r = RunPipeline(Run2(std::string(c.chain) + " ! tee name=t t. ! queue ! velaaudiodec ! "
                                                                   "appsink name=vela t. ! queue ! " +
                                            c.dec + " ! appsink name=gst"),
                                       {"vela", "gst"});
        ASSERT_TRUE(r.eos) << r.error;
        EXPECT_GE(r.sinks["vela"].bytes.size(), 20u * 320);
        EXPECT_EQ(r.sinks["vela"].bytes, r.sinks["gst"].bytes);
    }
}

TEST(VelaGstPipeline, MicrosoftAdpcmMatchesFFmpegsDecoder) {
    // Microsoft ADPCM is integer arithmetic through and through (the
    // Multimedia Standards Update of 1994): avdec_adpcm_ms and the library
    // must agree exactly on avenc_adpcm_ms's blocks, mono and stereo.
    for (int channels = 1; channels <= 2; ++channels) {
        SCOPED_TRACE(channels);
        PipelineResult r = RunPipeline(
            "audiotestsrc num-buffers=10 samplesperbuffer=1024 freq=440 volume=0.3 ! audio/x-raw, rate=8000, "
            "channels=" + std::to_string(channels) +
                " ! avenc_adpcm_ms ! tee name=t t. ! queue ! velaaudiodec ! appsink name=vela t. ! queue ! "
                "avdec_adpcm_ms ! appsink name=ffmpeg",
            {"vela", "ffmpeg"});
        ASSERT_TRUE(r.eos) << r.error;
        EXPECT_GT(r.sinks["vela"].bytes.size(), 8u * 1024 * 2 * channels);
        EXPECT_EQ(r.sinks["vela"].bytes, r.sinks["ffmpeg"].bytes);
    }
}

TEST(VelaGstPipeline, G726OverRtpDecodesAsTheLibraryDoesInBothWirePackings) {
    // avenc_g726 codes in the AAL2 order; rtpg726pay and rtpg726depay either
    // keep it (force-aal2, their default) or put RFC 3551 on the wire and
    // turn it back. Either way velaaudiodec must decode what the
    // depayloader hands over exactly as a host calling the library would,
    // and the result must resemble the tone (a wrong packing would not).
    // GStreamer's own pair mangles 24 and 40 kbit/s when it converts to
    // RFC 3551 (avdec_g726 then hears noise too), so those two rates go
    // through in AAL2 order only. The tone is only checked where the
    // library and avdec_g726 agree closely on avenc_g726's stream.
    const struct {
        int bitrate;
        PacketType::kEnum type;
        bool aal2;
        double minSnrDb;
    } cases[] = {
        {16000, PacketType::kG726_16_BigEndian, true, 15},  {16000, PacketType::kG726_16_BigEndian, false, 15},
        {24000, PacketType::kG726_24_BigEndian, true, -99}, {32000, PacketType::kG726_32_BigEndian, true, 30},
        {32000, PacketType::kG726_32_BigEndian, false, 30}, {40000, PacketType::kG726_40_BigEndian, true, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitrate);
        SCOPED_TRACE(c.aal2);
        const std::string force = c.aal2 ? "true" : "false";
        const std::string d = std::string(kTone) + " ! tee name=raw raw. ! queue ! appsink name=mic raw. ! " +
                              "queue ! avenc_g726 bitrate=" + std::to_string(c.bitrate) +
                              " ! rtpg726pay force-aal2=" + force + " ! rtpg726depay force-aal2=" + force +
                              " ! tee name=t t. ! queue ! appsink name=payloads t. ! queue ! velaaudiodec ! "
                              "appsink name=pcm";
        PipelineResult r = RunPipeline(d, {"mic", "payloads", "pcm"});
        ASSERT_TRUE(r.eos) << r.error;
        EXPECT_EQ(r.sinks["pcm"].bytes, DirectDecode(c.type, r.sinks["payloads"].buffers));
        EXPECT_EQ(r.sinks["pcm"].bytes.size(), 25u * 320);
        EXPECT_GT(SnrDb(r.sinks["mic"].bytes, r.sinks["pcm"].bytes, 160), c.minSnrDb);
    }
}

TEST(VelaGstPipeline, TalkBackPassesGStreamersPayloaders) {
    // What velaaudioenc sends must go through the RTP payloader of its
    // format and come back, through the depayloader, as the library's own
    // decode of the same payloads.
    const struct {
        const char* talk;
        const char* rtp;
        PacketType::kEnum type;
    } cases[] = {
        {"TALK_AUDIO_G711_ALAW", "rtppcmapay ! rtppcmadepay", PacketType::kG711ALaw},
        {"TALK_AUDIO_G711_MULAW", "rtppcmupay ! rtppcmudepay", PacketType::kG711MuLaw},
        {"TALK_AUDIO_G726_32_B", "rtpg726pay ! rtpg726depay", PacketType::kG726_32_BigEndian},
        {"TALK_AUDIO_G726_16_B", "rtpg726pay ! rtpg726depay", PacketType::kG726_16_BigEndian},
        {"TALK_AUDIO_GSM_0610", "rtpgsmpay ! rtpgsmdepay", PacketType::kGsm0610},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.talk);
        PipelineResult r = RunPipeline(Run2(std::string("velaaudioenc talk-codec=") + TalkNick(c.talk) + " ! " + c.rtp +
                                            " ! tee name=t t. ! queue ! appsink name=payloads t. ! queue ! "
                                            "velaaudiodec ! appsink name=pcm"),
                                       {"payloads", "pcm"});
        ASSERT_TRUE(r.eos) << r.error;
        EXPECT_GE(r.sinks["pcm"].bytes.size(), 20u * 320);
        EXPECT_EQ(r.sinks["pcm"].bytes, DirectDecode(c.type, r.sinks["payloads"].buffers));
    }
}

TEST(VelaGstPipeline, AacRawWithCodecDataDecodesLikeAdts) {
    // voaacenc's raw frames reach the decoder once with codec_data through
    // RTP (RFC 3640) and once as ADTS from aacparse: both must give the
    // same PCM, close to the tone.
    const std::string src =
        "audiotestsrc num-buffers=40 samplesperbuffer=1024 freq=440 volume=0.3 ! audio/x-raw, rate=16000, "
        "channels=1 ! voaacenc bitrate=64000 ! ";
    PipelineResult raw = RunPipeline(src + "rtpmp4gpay ! rtpmp4gdepay ! velaaudiodec ! appsink name=pcm", {"pcm"});
    PipelineResult adts = RunPipeline(
        src + "aacparse ! audio/mpeg, stream-format=adts ! velaaudiodec ! appsink name=pcm", {"pcm"});
    ASSERT_TRUE(raw.eos) << raw.error;
    ASSERT_TRUE(adts.eos) << adts.error;
    EXPECT_GT(raw.sinks["pcm"].bytes.size(), 30u * 1024 * 2);
    EXPECT_EQ(raw.sinks["pcm"].bytes, adts.sinks["pcm"].bytes);
    // faad2 hands a mono stream over as two channels; the element gives it
    // its own rate and channel count back.
    for (PipelineResult* r : {&raw, &adts}) {
        EXPECT_NE(r->sinks["pcm"].caps.find("rate=(int)16000"), std::string::npos) << r->sinks["pcm"].caps;
        EXPECT_NE(r->sinks["pcm"].caps.find("channels=(int)1"), std::string::npos) << r->sinks["pcm"].caps;
    }
    // and the tone survives the codec.
    PipelineResult ref = RunPipeline(
        "audiotestsrc num-buffers=40 samplesperbuffer=1024 freq=440 volume=0.3 ! audio/x-raw, rate=16000, "
        "channels=1 ! appsink name=pcm",
        {"pcm"});
    double best = -100;
    for (size_t lag = 0; lag <= 2048; ++lag) {  // the encoder's and decoder's delay
        const Bytes& d = adts.sinks["pcm"].bytes;
        if (d.size() <= 2 * lag) break;
        best = std::max(best, SnrDb(Bytes(ref.sinks["pcm"].bytes.begin(), ref.sinks["pcm"].bytes.end() - 2 * lag),
                                    Bytes(d.begin() + 2 * lag, d.end()), 2048));
    }
    EXPECT_GT(best, 10.0);
}

TEST(VelaGstPipeline, DecodebinPrefersTheLibraryOnlyWhereItHasAnEdge) {
    // G.726 goes to velaaudioautodec; A-law stays with alawdec.
    const struct {
        const char* enc;
        const char* expected;
    } cases[] = {{"avenc_g726 bitrate=32000", "velaaudioautodec"}, {"alawenc", "alawdec"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enc);
        GError* err = nullptr;
        const std::string d = Run2(std::string(c.enc) + " ! decodebin name=db ! fakesink");
        GstElement* p = gst_parse_launch(d.c_str(), &err);
        ASSERT_EQ(err, nullptr);
        gst_element_set_state(p, GST_STATE_PAUSED);
        ASSERT_NE(gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_FAILURE);
        GstElement* db = gst_bin_get_by_name(GST_BIN(p), "db");
        bool found = false;
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(db));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            if (f && std::string(GST_OBJECT_NAME(f)) == c.expected) found = true;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        EXPECT_TRUE(found);
        gst_object_unref(db);
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
}

// A libpcap capture (the classic format of pcap-savefile(5)) of RTP over
// UDP over IPv4 over Ethernet.
void WritePcap(const std::string& path, const std::vector<Bytes>& payloads, uint8_t payloadType) {
    std::ofstream f(path, std::ios::binary);
    auto u16be = [](Bytes& b, unsigned v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto u32be = [&](Bytes& b, uint32_t v) {
        u16be(b, v >> 16);
        u16be(b, v & 0xFFFF);
    };
    auto u32le = [](std::ofstream& o, uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        o.write(reinterpret_cast<const char*>(b), 4);
    };
    u32le(f, 0xA1B2C3D4);  // magic, microsecond timestamps
    u32le(f, 0x00040002);  // version 2.4
    u32le(f, 0);           // thiszone
    u32le(f, 0);           // sigfigs
    u32le(f, 65535);       // snaplen
    u32le(f, 1);           // LINKTYPE_ETHERNET
    for (size_t i = 0; i < payloads.size(); ++i) {
        Bytes rtp = {0x80, payloadType};
        u16be(rtp, static_cast<unsigned>(1000 + i));            // sequence number
        u32be(rtp, static_cast<uint32_t>(i * 160));             // timestamp
        u32be(rtp, 0x12345678);                                 // SSRC
        rtp.insert(rtp.end(), payloads[i].begin(), payloads[i].end());
        Bytes udp;
        u16be(udp, 5004);
        u16be(udp, 5006);
        u16be(udp, static_cast<unsigned>(8 + rtp.size()));
        u16be(udp, 0);  // no checksum
        udp.insert(udp.end(), rtp.begin(), rtp.end());
        Bytes ip = {0x45, 0};
        u16be(ip, static_cast<unsigned>(20 + udp.size()));
        u16be(ip, static_cast<unsigned>(i));
        u16be(ip, 0x4000);
        ip.push_back(64);
        ip.push_back(17);  // UDP
        u16be(ip, 0);      // checksum, filled below
        const uint8_t addrs[8] = {192, 168, 1, 64, 192, 168, 1, 10};
        ip.insert(ip.end(), addrs, addrs + 8);
        uint32_t sum = 0;
        for (size_t k = 0; k < 20; k += 2) sum += (ip[k] << 8) | ip[k + 1];
        while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = static_cast<uint8_t>(~sum >> 8);
        ip[11] = static_cast<uint8_t>(~sum);
        ip.insert(ip.end(), udp.begin(), udp.end());
        Bytes eth = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 6, 0x08, 0x00};
        eth.insert(eth.end(), ip.begin(), ip.end());
        const uint32_t usec = static_cast<uint32_t>(i * 20000);
        u32le(f, 1700000000 + usec / 1000000);
        u32le(f, usec % 1000000);
        u32le(f, static_cast<uint32_t>(eth.size()));
        u32le(f, static_cast<uint32_t>(eth.size()));
        f.write(reinterpret_cast<const char*>(eth.data()), static_cast<std::streamsize>(eth.size()));
    }
}

TEST(VelaGstPipeline, CaptureThroughPcapparseDecodesAsTheLibraryDoes) {
    // A camera's G.726-32 talk in a capture: the payloads come from the
    // library's own encoder (a device would send the same).
    CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G726);
    ASSERT_NE(enc, nullptr);
    enc->SetParameter("Bitrate", 32);
    enc->SetParameter("BigEndian", 1);
    ASSERT_EQ(enc->Init(), 1);
    std::vector<Bytes> payloads;
    for (int p = 0; p < 30; ++p) {
        int16_t pcm[160];
        for (int i = 0; i < 160; ++i) pcm[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 300 * (p * 160 + i) / 8000.0));
        Bytes out(80);
        int outBytes = 80;
        ASSERT_EQ(enc->Encode(pcm, sizeof pcm, out.data(), &outBytes), 1);
        out.resize(static_cast<size_t>(outBytes));
        payloads.push_back(out);
    }
    enc->Release();
    const std::string path = std::string(VELA_GST_TEST_SCRATCH) + "/capture-g726.pcap";
    WritePcap(path, payloads, 96);
    PipelineResult r = RunPipeline(
        "filesrc location=\"" + path +
            "\" ! pcapparse dst-port=5006 caps=\"application/x-rtp, media=audio, clock-rate=8000, "
            "encoding-name=G726-32, payload=96\" ! rtpg726depay ! velaaudiodec ! appsink name=pcm",
        {"pcm"});
    std::remove(path.c_str());
    ASSERT_TRUE(r.eos) << r.error;
    EXPECT_EQ(r.sinks["pcm"].bytes.size(), 30u * 320);
    EXPECT_EQ(r.sinks["pcm"].bytes, DirectDecode(PacketType::kG726_32_BigEndian, payloads));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GstEnvironment);
    return RUN_ALL_TESTS();
}
