// SPDX-License-Identifier: Apache-2.0
// The velaaudio plugin: velaaudiodec, velaaudioautodec and velaaudioenc.
//
// Ranks: velaaudiodec takes every format the library decodes but has rank
// none, so decodebin keeps GStreamer's own decoders (alawdec, mulawdec,
// avdec_aac, amrnbdec, gsmdec at primary) for the formats where the library
// brings nothing better. velaaudioautodec is the same element limited to
// G.726, G.722.1 and device payloads, at primary + 1, so decodebin prefers
// it there. GST_PLUGIN_FEATURE_RANK=velaaudiodec:257 (primary + 1) makes
// decodebin use the library for everything.
#include <gst/gst.h>

#include "gstvelaaudiodec.h"
#include "gstvelaaudioenc.h"
#include "vela_build_config.h"

#ifndef PACKAGE
#define PACKAGE "velaaudiocodec"
#endif
#ifndef VELA_GST_VERSION
#define VELA_GST_VERSION "1.0.0"
#endif
// The licence GStreamer is told is that of the plugin as distributed: a
// build that links faad2 (GPL-2.0-or-later) or bcg729 (GPL-3.0-or-later) is
// GPL-3.0-or-later as a whole, "GPL" in GStreamer's list. Without either it
// is the project's Apache-2.0, which that list doesn't name: "unknown" is
// GStreamer's word for any other licence.
#if VELA_WITH_AAC || VELA_WITH_G729
#define VELA_GST_LICENSE "GPL"
#else
#define VELA_GST_LICENSE GST_LICENSE_UNKNOWN
#endif
// GStreamer's own word for a plugin without a home page.
#define VELA_GST_ORIGIN "Unknown package origin"

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "velaaudiodec", GST_RANK_NONE, gst_vela_audio_dec_get_type()) &&
           gst_element_register(plugin, "velaaudioautodec", GST_RANK_PRIMARY + 1,
                                gst_vela_audio_auto_dec_get_type()) &&
           gst_element_register(plugin, "velaaudioenc", GST_RANK_NONE, gst_vela_audio_enc_get_type());
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velaaudio,
                  "Audio of network cameras and recorders through VelaAudioCodec", plugin_init, VELA_GST_VERSION,
                  VELA_GST_LICENSE, "VelaAudioCodec", VELA_GST_ORIGIN)
