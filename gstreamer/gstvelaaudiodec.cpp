// SPDX-License-Identifier: Apache-2.0
#include "gstvelaaudiodec.h"

#include <gst/audio/gstaudiodecoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vela_formats.h"

GST_DEBUG_CATEGORY_STATIC(vela_audio_dec_debug);
#define GST_CAT_DEFAULT vela_audio_dec_debug

namespace {

using vela_gst::DecoderStream;
using vela_gst::Framing;
using vela_gst::G726Packing;

// Room for what one library call may produce: the largest ratio is the
// 14 kHz G.722.1 frame (1280 bytes from 60), and an AAC frame brings at
// most 2048 samples in each of 8 channels.
constexpr int kAacFrameRoom = 2048 * 8 * 2;
constexpr int kRoomPerInputByte = 24;

// The stream state lives in a C++ object that the instance points to:
// GObject zero-fills instances and runs no constructors.
struct DecoderState {
    DecoderStream stream;
    CAudioDecoderBase* decoder = nullptr;
    std::vector<uint8_t> scratch;  // one library call's PCM
    std::vector<uint8_t> frame;    // a raw AAC unit behind its ADTS header
    std::vector<uint8_t> pcm;      // one input buffer's PCM
    std::vector<uint8_t> swapped;  // G.722.1 words in the library's order
    int lastGood = 0;
    bool outputSet = false;
    int outRate = 0;
    int outChannels = 0;
    bool primed = false;  // AAC: faad2 holds back its first frame
    int errorRun = 0;     // buffers in a row that failed to decode
    int aacChannels = 0;  // AAC: the channel count the stream declares
    bool aacToMono = false;

    ~DecoderState() { ReleaseDecoder(); }
    void ReleaseDecoder() {
        if (decoder) decoder->Release();
        decoder = nullptr;
    }
};

}  // namespace

struct GstVelaAudioDec {
    GstAudioDecoder parent;
    gint packetType;
    G726Packing packing;
    DecoderState* state;
};

struct GstVelaAudioDecClass {
    GstAudioDecoderClass parent_class;
};

G_DEFINE_TYPE(GstVelaAudioDec, gst_vela_audio_dec, GST_TYPE_AUDIO_DECODER)

#define GST_VELA_AUDIO_DEC(obj) (reinterpret_cast<GstVelaAudioDec*>(obj))

enum { PROP_0, PROP_PACKET_TYPE, PROP_G726_PACKING };

static GType vela_g726_packing_get_type() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {static_cast<gint>(G726Packing::kFromCaps), "As the caps say (AAL2 when they don't)", "caps"},
            {static_cast<gint>(G726Packing::kAal2), "AAL2 (ITU-T I.366.2): first code in the high bits", "aal2"},
            {static_cast<gint>(G726Packing::kRfc3551), "RFC 3551: first code in the low bits", "rfc3551"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstVelaG726Packing", values));
    }
    return type;
}

static bool vela_dec_open_decoder(GstVelaAudioDec* self) {
    DecoderState* st = self->state;
    st->ReleaseDecoder();
    st->decoder = CreateAudioDecoder(st->stream.codec);
    if (st->decoder == nullptr) return false;
    if (!vela_gst::ConfigureDecoder(st->decoder, st->stream)) {
        st->ReleaseDecoder();
        return false;
    }
    st->primed = false;
    return true;
}

static gboolean vela_dec_set_format(GstAudioDecoder* dec, GstCaps* caps) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(dec);
    DecoderState* st = self->state;
    if (gst_caps_get_size(caps) < 1) return FALSE;
    DecoderStream stream;
    const char* why = "";
    if (!vela_gst::StreamFromCaps(gst_caps_get_structure(caps, 0), self->packetType, self->packing, &stream, &why)) {
        GST_WARNING_OBJECT(self, "refusing %" GST_PTR_FORMAT ": %s", caps, why);
        return FALSE;
    }
    st->stream = stream;
    if (!vela_dec_open_decoder(self)) {
        GST_WARNING_OBJECT(self, "the library's decoder refused %" GST_PTR_FORMAT, caps);
        return FALSE;
    }
    st->scratch.clear();
    st->lastGood = 0;
    st->errorRun = 0;
    st->aacChannels = stream.framing == Framing::kRawAac ? stream.outChannels : 0;
    st->aacToMono = false;
    st->outputSet = false;
    if (stream.codec != AUDIO_CODEC_AAC) {
        GstAudioInfo info;
        gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, stream.outRate, stream.outChannels, nullptr);
        if (!gst_audio_decoder_set_output_format(dec, &info)) return FALSE;
        st->outputSet = true;
        st->outRate = stream.outRate;
        st->outChannels = stream.outChannels;
    }
    GST_DEBUG_OBJECT(self, "decoding %" GST_PTR_FORMAT " with codec %d", caps, static_cast<int>(stream.codec));
    return TRUE;
}

// Sets (or changes) the output format from what the AAC decoder reports.
static bool vela_dec_update_aac_format(GstVelaAudioDec* self) {
    DecoderState* st = self->state;
    const int rate = st->decoder->sampleRate;
    int channels = st->decoder->channels;
    // faad2 delivers a mono stream as two equal channels (its parametric
    // stereo support); give the stream its own channel count back.
    st->aacToMono = st->aacChannels == 1 && channels == 2;
    if (st->aacToMono) channels = 1;
    if (st->outputSet && rate == st->outRate && channels == st->outChannels) return true;
    if (rate <= 0 || channels <= 0 || channels > 8) return false;
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, rate, channels, nullptr);
    if (!gst_audio_decoder_set_output_format(GST_AUDIO_DECODER(self), &info)) return false;
    st->outputSet = true;
    st->outRate = rate;
    st->outChannels = channels;
    return true;
}

// One library call. Appends the PCM (or, on failure, silence of the length
// the payload stands for) to st->pcm; returns false when the call failed.
static bool vela_dec_call(GstVelaAudioDec* self, const uint8_t* in, int inBytes) {
    DecoderState* st = self->state;
    const size_t room = static_cast<size_t>(inBytes) * kRoomPerInputByte + kAacFrameRoom;
    if (st->scratch.size() < room) st->scratch.resize(room);
    int outBytes = static_cast<int>(room);
    const int ok = st->decoder->Decode(in, inBytes, st->scratch.data(), &outBytes);
    // A failing coder either leaves the count as it was (the capacity) or
    // reports the whole frames it wrote before it stopped.
    if (outBytes < 0 || static_cast<size_t>(outBytes) > room || (!ok && static_cast<size_t>(outBytes) == room))
        outBytes = 0;
    const uint8_t* pcm = st->scratch.data();
    if (st->stream.pcm8) {
        // 8-bit PCM is unsigned, as in WAVE files: widen it to 16 bits.
        const size_t base = st->pcm.size();
        st->pcm.resize(base + 2 * static_cast<size_t>(outBytes));
        for (int i = 0; i < outBytes; ++i) {
            const int16_t v = static_cast<int16_t>((pcm[i] - 128) * 256);
            std::memcpy(&st->pcm[base + 2 * static_cast<size_t>(i)], &v, 2);
        }
        outBytes *= 2;
    } else {
        st->pcm.insert(st->pcm.end(), pcm, pcm + outBytes);
    }
    if (ok && outBytes > 0) {
        st->lastGood = outBytes;
        st->primed = true;
        return true;
    }
    if (st->stream.codec == AUDIO_CODEC_AAC && !st->primed) {
        // faad2 withholds the PCM of the first frame it decodes.
        st->primed = true;
        return true;
    }
    if (ok) return true;  // nothing to decode in this payload
    const int expected = vela_gst::ExpectedPcmBytes(st->stream, inBytes, st->lastGood);
    if (expected > outBytes) st->pcm.resize(st->pcm.size() + static_cast<size_t>(expected - outBytes), 0);
    return false;
}

// Feeds one input buffer to the library as its framing asks; returns the
// number of failed calls.
static int vela_dec_feed(GstVelaAudioDec* self, const uint8_t* data, size_t size) {
    DecoderState* st = self->state;
    const DecoderStream& s = st->stream;
    const int n = static_cast<int>(std::min<size_t>(size, G_MAXINT / kRoomPerInputByte / 2));
    int failures = 0;
    switch (s.framing) {
        case Framing::kWhole:
            failures += vela_dec_call(self, data, n) ? 0 : 1;
            break;
        case Framing::kGsmFrames:
        case Framing::kImaBlocks: {
            const int unit = s.framing == Framing::kGsmFrames ? 33 : s.blockAlign;
            for (int pos = 0; pos < n; pos += unit)
                failures += vela_dec_call(self, data + pos, std::min(unit, n - pos)) ? 0 : 1;
            break;
        }
        case Framing::kAmrStorage: {
            // RFC 4867 section 5.3: a header byte, then the frame type's
            // speech bytes (Table 1 of 3GPP TS 26.101).
            static constexpr int kSpeechBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
            for (int pos = 0; pos < n;) {
                const int unit = std::min(1 + kSpeechBytes[(data[pos] >> 3) & 15], n - pos);
                failures += vela_dec_call(self, data + pos, unit) ? 0 : 1;
                pos += unit;
            }
            break;
        }
        case Framing::kAdts:
            for (int pos = 0; pos < n;) {
                int unit = n - pos;
                const uint8_t* h = data + pos;
                if (unit >= 7 && h[0] == 0xFF && (h[1] & 0xF6) == 0xF0) {
                    st->aacChannels = ((h[2] & 1) << 2) | (h[3] >> 6);
                    const int length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
                    if (length >= 7 && length <= unit) unit = length;
                }
                failures += vela_dec_call(self, h, unit) ? 0 : 1;
                pos += unit;
            }
            break;
        case Framing::kRawAac: {
            const int length = n + 7;
            if (length > 0x1FFF) {  // too long for an ADTS frame
                failures += vela_dec_call(self, data, 0) ? 0 : 1;
                break;
            }
            st->frame.assign(s.adtsTemplate.begin(), s.adtsTemplate.end());
            st->frame[3] = static_cast<uint8_t>(st->frame[3] | ((length >> 11) & 3));
            st->frame[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
            st->frame[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
            st->frame.insert(st->frame.end(), data, data + n);
            failures += vela_dec_call(self, st->frame.data(), length) ? 0 : 1;
            break;
        }
    }
    return failures;
}

static GstFlowReturn vela_dec_handle_frame(GstAudioDecoder* dec, GstBuffer* buffer) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(dec);
    DecoderState* st = self->state;
    if (buffer == nullptr) return GST_FLOW_OK;  // drain: nothing is held back
    if (st->decoder == nullptr) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("no format set"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, STREAM, DECODE, (nullptr), ("unreadable input buffer"));
        return GST_FLOW_ERROR;
    }
    const uint8_t* data = map.data;
    if (st->stream.swapWords) {
        st->swapped.assign(map.data, map.data + map.size);
        vela_gst::SwapWords(st->swapped.data(), st->swapped.size());
        data = st->swapped.data();
    }
    st->pcm.clear();
    const int failures = map.size > 0 ? vela_dec_feed(self, data, map.size) : 0;
    gst_buffer_unmap(buffer, &map);

    GstFlowReturn ret = GST_FLOW_OK;
    if (failures == 0) st->errorRun = 0;
    if (failures > 0) {
        // The base class forgets its error count whenever a frame is
        // finished with data, as the silence below is; weighing each error
        // with the length of the run keeps max-errors counting errors in a
        // row.
        ++st->errorRun;
        GST_AUDIO_DECODER_ERROR(dec, st->errorRun, STREAM, DECODE, (nullptr),
                                ("the library could not decode %d of the payloads of a %" G_GSIZE_FORMAT
                                 "-byte buffer",
                                 failures, gst_buffer_get_size(buffer)),
                                ret);
        if (ret != GST_FLOW_OK) return ret;
    }
    if (st->stream.codec == AUDIO_CODEC_AAC && failures == 0 && !st->pcm.empty() &&
        !vela_dec_update_aac_format(self)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("cannot set the AAC output format"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    if (st->aacToMono) {
        const size_t pairs = st->pcm.size() / 4;
        for (size_t i = 0; i < pairs; ++i) std::memmove(&st->pcm[2 * i], &st->pcm[4 * i], 2);
        st->pcm.resize(2 * pairs);
    }
    // Whole samples only, and nothing before an output format exists.
    const size_t frameBytes = st->outputSet ? 2 * static_cast<size_t>(st->outChannels) : 0;
    if (frameBytes == 0 || st->pcm.size() < frameBytes) return gst_audio_decoder_finish_frame(dec, nullptr, 1);
    const size_t bytes = st->pcm.size() / frameBytes * frameBytes;
    GstBuffer* out = gst_audio_decoder_allocate_output_buffer(dec, bytes);
    if (out == nullptr) return GST_FLOW_ERROR;
    gst_buffer_fill(out, 0, st->pcm.data(), bytes);
    return gst_audio_decoder_finish_frame(dec, out, 1);
}

// The sink caps as the templates state them. The base class would copy the
// downstream rate and channel ranges into every structure, which leaves caps
// such as a bare audio/x-vela-payload unfixed upstream; the output rate and
// channels follow from the stream here, not from downstream.
static GstCaps* vela_dec_getcaps(GstAudioDecoder* dec, GstCaps* filter) {
    GstCaps* caps = gst_pad_get_pad_template_caps(GST_AUDIO_DECODER_SINK_PAD(dec));
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

static void vela_dec_flush(GstAudioDecoder* dec, gboolean hard) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(dec);
    // After a seek or discontinuity the adaptive state no longer fits the
    // stream: start a fresh decoder with the same settings.
    if (hard && self->state->decoder != nullptr && !vela_dec_open_decoder(self))
        GST_WARNING_OBJECT(self, "could not restart the decoder after a flush");
}

static gboolean vela_dec_stop(GstAudioDecoder* dec) {
    GST_VELA_AUDIO_DEC(dec)->state->ReleaseDecoder();
    return TRUE;
}

static void vela_dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(object);
    switch (id) {
        case PROP_PACKET_TYPE:
            self->packetType = g_value_get_int(value);
            break;
        case PROP_G726_PACKING:
            self->packing = static_cast<G726Packing>(g_value_get_enum(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void vela_dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(object);
    switch (id) {
        case PROP_PACKET_TYPE:
            g_value_set_int(value, self->packetType);
            break;
        case PROP_G726_PACKING:
            g_value_set_enum(value, static_cast<gint>(self->packing));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void vela_dec_finalize(GObject* object) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_vela_audio_dec_parent_class)->finalize(object);
}

static void gst_vela_audio_dec_class_init(GstVelaAudioDecClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstAudioDecoderClass* dec_class = GST_AUDIO_DECODER_CLASS(klass);

    gobject_class->set_property = vela_dec_set_property;
    gobject_class->get_property = vela_dec_get_property;
    gobject_class->finalize = vela_dec_finalize;

    g_object_class_install_property(
        gobject_class, PROP_PACKET_TYPE,
        g_param_spec_int("packet-type", "Packet type",
                         "Packet type of audio/x-vela-payload caps that carry no packet-type field (-1: none)", -1,
                         G_MAXINT, -1,
                         static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                  GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        gobject_class, PROP_G726_PACKING,
        g_param_spec_enum("g726-packing", "G.726 packing",
                          "Bit order of G.726 codes in a byte; rtpg726depay with force-aal2 (its default) passes "
                          "a camera's RFC 3551 bytes on unchanged",
                          vela_g726_packing_get_type(), static_cast<gint>(G726Packing::kFromCaps),
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY)));

    GstCaps* sink = vela_gst::DecoderSinkCaps(false);
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_caps_unref(sink);
    GstCaps* src = vela_gst::DecoderSrcCaps();
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    gst_caps_unref(src);
    gst_element_class_set_static_metadata(
        element_class, "VelaAudioCodec decoder", "Codec/Decoder/Audio",
        "Decodes the audio formats of network cameras and recorders (G.711, G.726, G.722.1, AMR-NB, AAC, GSM, "
        "G.729A, IMA and Microsoft ADPCM, device payloads by packet type) to 16-bit PCM",
        "VelaAudioCodec developers");

    dec_class->stop = GST_DEBUG_FUNCPTR(vela_dec_stop);
    dec_class->set_format = GST_DEBUG_FUNCPTR(vela_dec_set_format);
    dec_class->handle_frame = GST_DEBUG_FUNCPTR(vela_dec_handle_frame);
    dec_class->flush = GST_DEBUG_FUNCPTR(vela_dec_flush);
    dec_class->getcaps = GST_DEBUG_FUNCPTR(vela_dec_getcaps);

    GST_DEBUG_CATEGORY_INIT(vela_audio_dec_debug, "velaaudiodec", 0, "VelaAudioCodec decoder");
}

static void gst_vela_audio_dec_init(GstVelaAudioDec* self) {
    self->packetType = -1;
    self->packing = G726Packing::kFromCaps;
    self->state = new DecoderState;
    GstAudioDecoder* dec = GST_AUDIO_DECODER(self);
    gst_audio_decoder_set_max_errors(dec, GST_VELA_AUDIO_DEC_DEFAULT_MAX_ERRORS);
    gst_audio_decoder_set_needs_format(dec, TRUE);
    gst_audio_decoder_set_use_default_pad_acceptcaps(dec, TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(dec));
}

// velaaudioautodec: the same decoder with the narrower sink caps.
struct GstVelaAudioAutoDec {
    GstVelaAudioDec parent;
};

struct GstVelaAudioAutoDecClass {
    GstVelaAudioDecClass parent_class;
};

G_DEFINE_TYPE(GstVelaAudioAutoDec, gst_vela_audio_auto_dec, gst_vela_audio_dec_get_type())

static void gst_vela_audio_auto_dec_class_init(GstVelaAudioAutoDecClass* klass) {
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstCaps* sink = vela_gst::DecoderSinkCaps(true);
    // A template of the same name replaces the one inherited.
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_caps_unref(sink);
    gst_element_class_set_static_metadata(
        element_class, "VelaAudioCodec decoder (for autoplugging)", "Codec/Decoder/Audio",
        "velaaudiodec for the formats where GStreamer has no decoder of its own or none as exact: G.726 at every "
        "rate and packing, G.722.1 with Annex C, device payloads by packet type",
        "VelaAudioCodec developers");
}

static void gst_vela_audio_auto_dec_init(GstVelaAudioAutoDec*) {}
