// SPDX-License-Identifier: Apache-2.0
// A live case: an RTSP server in this process plays a camera that sends
// G.726 audio, on 127.0.0.1 only, and rtspsrc ! rtpg726depay ! velaaudiodec
// receives it. Bounded in time: the source ends by itself, the client stops
// at EOS, at enough audio, or at its deadline, and the server's loop stops
// with the test.
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <thread>

#include "gst_test_support.h"

using namespace vela_gst_test;

namespace {

class RtspCamera {
public:
    explicit RtspCamera(const std::string& launch) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        server_ = gst_rtsp_server_new();
        gst_rtsp_server_set_address(server_, "127.0.0.1");
        gst_rtsp_server_set_service(server_, "0");  // any free port
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, launch.c_str());
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
        gst_rtsp_mount_points_add_factory(mounts, "/audio", factory);
        g_object_unref(mounts);
        source_ = gst_rtsp_server_attach(server_, context_);
        port_ = gst_rtsp_server_get_bound_port(server_);
        thread_ = std::thread([this] { g_main_loop_run(loop_); });
    }
    ~RtspCamera() {
        g_main_loop_quit(loop_);
        thread_.join();
        if (source_) g_source_remove_by_id_in(context_, source_);
        GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
        gst_rtsp_session_pool_cleanup(pool);
        g_object_unref(pool);
        g_object_unref(server_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    int port() const { return port_; }

private:
    static void g_source_remove_by_id_in(GMainContext* context, guint id) {
        if (GSource* s = g_main_context_find_source_by_id(context, id)) g_source_destroy(s);
    }
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    guint source_ = 0;
    int port_ = 0;
    std::thread thread_;
};

TEST(VelaGstRtsp, CameraStreamDecodesAsTheLibraryDoes) {
    RtspCamera camera(
        "( audiotestsrc num-buffers=100 samplesperbuffer=160 freq=440 volume=0.3 is-live=true ! "
        "audio/x-raw, rate=8000, channels=1 ! avenc_g726 bitrate=32000 ! rtpg726pay name=pay0 pt=96 )");
    ASSERT_GT(camera.port(), 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/audio";
    // TCP interleaving: no UDP ports to find, and nothing leaves the host.
    const std::string client = "rtspsrc location=" + url + " protocols=tcp latency=100 ! rtpg726depay ! tee name=t "
                               "t. ! queue ! appsink name=payloads t. ! queue ! velaaudiodec ! appsink name=pcm";
    // One second of audio is enough; the source itself lasts two.
    PipelineResult r = RunPipeline(client, {"payloads", "pcm"}, 15000, "pcm", 16000);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const Bytes& pcm = r.sinks["pcm"].bytes;
    ASSERT_GE(pcm.size(), 8000u);
    const Bytes direct = DirectDecode(PacketType::kG726_32_BigEndian, r.sinks["payloads"].buffers);
    // Either branch of the tee may be a little ahead when the client
    // stops: compare what both have.
    const size_t n = std::min(direct.size(), pcm.size());
    ASSERT_GE(n, 8000u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(n), direct.begin()));
    EXPECT_NE(r.sinks["pcm"].caps.find("rate=(int)8000"), std::string::npos) << r.sinks["pcm"].caps;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GstEnvironment);
    return RUN_ALL_TESTS();
}
