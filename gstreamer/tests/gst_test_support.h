// SPDX-License-Identifier: Apache-2.0
// Helpers of the GStreamer element tests: GStreamer start-up, pipelines that
// collect what their appsinks receive, and the library's direct decode.
#ifndef VELA_GST_TEST_SUPPORT_H
#define VELA_GST_TEST_SUPPORT_H

#include <VelaAudioCodec.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/pcm_order.h"
#include "support/snr.h"

namespace vela_gst_test {

using Bytes = std::vector<uint8_t>;

// GStreamer for the whole test program; the plugin comes from
// GST_PLUGIN_PATH, which the test registration points at the build tree.
class GstEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gst_init(nullptr, nullptr); }
    void TearDown() override { gst_deinit(); }
};

// What one appsink received: the bytes of every buffer, each buffer apart,
// and the caps of the last sample.
struct SinkData {
    std::mutex lock;  // the streaming thread appends while the test polls
    Bytes bytes;
    std::vector<Bytes> buffers;
    std::vector<GstClockTime> pts;  // of each buffer
    std::string caps;
};

struct PipelineResult {
    bool eos = false;
    std::string error;
    std::map<std::string, SinkData> sinks;
};

inline GstFlowReturn OnNewSample(GstAppSink* sink, gpointer user) {
    auto* data = static_cast<SinkData*>(user);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    std::lock_guard<std::mutex> hold(data->lock);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        data->bytes.insert(data->bytes.end(), map.data, map.data + map.size);
        data->buffers.emplace_back(map.data, map.data + map.size);
        data->pts.push_back(GST_BUFFER_PTS(buffer));
        gst_buffer_unmap(buffer, &map);
    }
    if (GstCaps* caps = gst_sample_get_caps(sample)) {
        gchar* s = gst_caps_to_string(caps);
        data->caps = s;
        g_free(s);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Runs a gst-launch style description until EOS, an error, the timeout, or
// (when stopBytes > 0) until the sink named stopSink holds stopBytes bytes.
// Every appsink named in sinkNames is collected. Never waits longer than
// the timeout.
inline PipelineResult RunPipeline(const std::string& description, const std::vector<std::string>& sinkNames,
                                  int timeoutMs = 20000, const std::string& stopSink = "", size_t stopBytes = 0) {
    PipelineResult result;
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
    if (err != nullptr) {
        result.error = err->message;
        g_error_free(err);
        if (pipeline) gst_object_unref(pipeline);
        return result;
    }
    for (const std::string& name : sinkNames) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name.c_str());
        if (sink == nullptr) {
            result.error = "no sink " + name;
            gst_object_unref(pipeline);
            return result;
        }
        GstAppSinkCallbacks callbacks = {};
        callbacks.new_sample = OnNewSample;
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &result.sinks[name], nullptr);
        gst_object_unref(sink);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg != nullptr) {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
                result.eos = true;
            } else {
                GError* e = nullptr;
                gst_message_parse_error(msg, &e, nullptr);
                result.error = e ? e->message : "error";
                if (e) g_error_free(e);
            }
            gst_message_unref(msg);
            break;
        }
        if (stopBytes > 0) {
            SinkData& watched = result.sinks[stopSink];
            std::lock_guard<std::mutex> hold(watched.lock);
            const size_t have = watched.bytes.size();
            if (have >= stopBytes) break;
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return result;
}

// The library's own decode of a sequence of payloads, one Decode call
// each, configured from a packet type as a host would.
inline Bytes DirectDecode(PacketType::kEnum type, const std::vector<Bytes>& payloads) {
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(type, &info);
    CAudioDecoderBase* decoder = CreateAudioDecoder(static_cast<AudioCodecEnum>(info.codecType));
    Bytes pcm;
    if (decoder == nullptr) return pcm;
    decoder->Init(info.channels, info.bitsPerSample, info.sampleRate);
    for (int i = 0; i < info.paramCount; ++i) decoder->SetParameter(info.params[i].name, info.params[i].value);
    Bytes out(1 << 16);
    for (const Bytes& p : payloads) {
        int outBytes = static_cast<int>(out.size());
        if (decoder->Decode(p.data(), static_cast<int>(p.size()), out.data(), &outBytes) && outBytes > 0)
            pcm.insert(pcm.end(), out.begin(), out.begin() + outBytes);
    }
    decoder->Release();
    return pcm;
}

// The talk-codec property's nick of a library talk name, in GStreamer's
// style: TALK_AUDIO_G726_32_B is g726-32-b.
inline std::string TalkNick(const std::string& talkName) {
    std::string nick = talkName.substr(talkName.rfind("TALK_AUDIO_", 0) == 0 ? 11 : 0);
    for (char& c : nick) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return nick;
}

using vela_test::Samples;  // host-order PCM bytes as samples

// Signal-to-noise ratio in dB of decoded against reference, over the
// samples both have, after the first skip samples.
inline double SnrDb(const Bytes& reference, const Bytes& decoded, size_t skip = 0) {
    const auto r = Samples(reference), d = Samples(decoded);
    const size_t n = std::min(r.size(), d.size());
    return n > skip ? vela_test::SnrDb(r.data() + skip, d.data() + skip, n - skip) : 0.0;
}

}  // namespace vela_gst_test

#endif  // VELA_GST_TEST_SUPPORT_H
