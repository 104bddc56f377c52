// SPDX-License-Identifier: Apache-2.0
#include "gstvelaaudioenc.h"

#include <gst/audio/gstaudioencoder.h>

#include <algorithm>
#include <new>
#include <vector>

#include "vela_formats.h"

// Wraps the library's talk-back encoders as a GStreamer audio encoder that turns 16-bit PCM into
// one coded frame per output buffer. The talk codec property decides which raw caps getcaps
// offers; set_format then builds the matching encoder, sizes the frame buffers, works out the
// packet type and sets the source caps. After that the base class hands handle_frame one frame of
// samples at a time, which goes through the buffers in EncoderState. A successful set_format must
// come before the first frame, and again after stop, which drops the encoder.
GST_DEBUG_CATEGORY_STATIC(vela_audio_enc_debug);
#define GST_CAT_DEFAULT vela_audio_enc_debug

#include "vela_guard.h"

namespace {

using vela_gst::Guarded;

// Used both as the property's declared default and as the value set in the instance init, so the
// two agree.
constexpr TalkAudioCodec kDefaultTalkCodec = TALK_AUDIO_G711_MULAW;

// What one negotiated stream needs. It is kept behind a pointer because GObject hands out zeroed
// memory and runs no C++ constructors, which the vectors and the owning pointer here depend on.
struct EncoderState {
    vela_gst::TalkSetup setup;
    vela_gst::EncoderPtr encoder;
    int frameSamples = 0;  // per channel
    int channels = 1;
    std::vector<uint8_t> pcm;  // one frame, padded with silence at the end
    std::vector<uint8_t> out;
    int32_t outRoom = 0;  // the most one frame's call may write
};


// What each talk codec is, for gst-inspect: the library's name first, and
// what its _B/_L suffix means (the order of G.726 codes in a byte).
struct TalkDescription {
    TalkAudioCodec talk;
    const char* nick;
    const char* description;
};
// The source of the talk-codec enumeration: a new row becomes a new property value without other
// changes to the registration. The strings must be literals or otherwise live for the whole
// process, since the registered type keeps pointing at them.
constexpr TalkDescription kTalkDescriptions[] = {
    {TALK_AUDIO_PCM, "pcm", "TALK_AUDIO_PCM: 16-bit PCM, as it comes"},
    {TALK_AUDIO_G711_ALAW, "g711-alaw", "TALK_AUDIO_G711_ALAW: G.711 A-law, 8000 Hz"},
    {TALK_AUDIO_G711_MULAW, "g711-mulaw", "TALK_AUDIO_G711_MULAW: G.711 mu-law, 8000 Hz"},
    {TALK_AUDIO_G726_16_B, "g726-16-b",
     "TALK_AUDIO_G726_16_B: G.726 at 16 kbit/s, B = big-endian packing (first code in a byte's high bits, "
     "AAL2 order)"},
    {TALK_AUDIO_G726_32_B, "g726-32-b",
     "TALK_AUDIO_G726_32_B: G.726 at 32 kbit/s, B = big-endian packing (first code in a byte's high bits, "
     "AAL2 order)"},
    {TALK_AUDIO_G726_24_L, "g726-24-l",
     "TALK_AUDIO_G726_24_L: G.726 at 24 kbit/s, L = little-endian packing (first code in a byte's low bits, "
     "RFC 3551 order)"},
    {TALK_AUDIO_G726_32_L, "g726-32-l",
     "TALK_AUDIO_G726_32_L: G.726 at 32 kbit/s, L = little-endian packing (first code in a byte's low bits, "
     "RFC 3551 order)"},
    {TALK_AUDIO_G7221_16K, "g7221-16k", "TALK_AUDIO_G7221_16K: G.722.1 at 16000 Hz (7 kHz band), 24 kbit/s"},
    {TALK_AUDIO_G729A, "g729a", "TALK_AUDIO_G729A: G.729 Annex A, 8 kbit/s (one encoder per process)"},
    {TALK_AUDIO_GSM_0610, "gsm-0610", "TALK_AUDIO_GSM_0610: GSM 06.10 full rate, 33-byte frames"},
    {TALK_AUDIO_IMAADPCM_MS_2CH, "imaadpcm-ms-2ch",
     "TALK_AUDIO_IMAADPCM_MS_2CH: IMA ADPCM, stereo, 512-byte blocks of 504 sample pairs (a device format)"},
    {TALK_AUDIO_IMAADPCM_MS_1CH, "imaadpcm-ms-1ch",
     "TALK_AUDIO_IMAADPCM_MS_1CH: IMA ADPCM, mono, 256-byte WAV blocks of 505 samples"},
};

}  // namespace

// The parent must stay the first member, because GObject casts between the instance and its base.
// packetType is written while negotiating and read by the property getter, so both take the object
// lock.
struct GstVelaAudioEnc {
    GstAudioEncoder parent;
    TalkAudioCodec talkCodec;
    gint packetType;
    EncoderState* state;
};

struct GstVelaAudioEncClass {
    GstAudioEncoderClass parent_class;
};

G_DEFINE_TYPE(GstVelaAudioEnc, gst_vela_audio_enc, GST_TYPE_AUDIO_ENCODER)

#define GST_VELA_AUDIO_ENC(obj) (reinterpret_cast<GstVelaAudioEnc*>(obj))

enum { PROP_0, PROP_TALK_CODEC, PROP_PACKET_TYPE };

// The talk codecs as an enumeration: nicks in GStreamer's style
// (talk-codec=g726-32-b), descriptions that start with the library's
// TALK_AUDIO_* name.
static GType vela_talk_codec_get_type() {
    static GType type = 0;
    // Elements may be created from several threads; only one of them gets in here to register the
    // type, and the others wait until g_once_init_leave publishes it.
    if (g_once_init_enter(&type)) {
        // Static because g_enum_register_static keeps the pointer instead of copying the array.
        // The extra element holds the all-null entry that ends the list.
        static GEnumValue values[G_N_ELEMENTS(kTalkDescriptions) + 1];
        size_t n = 0;
        // The description goes in the value's name field, which is what gst-inspect prints beside
        // the nick.
        for (const TalkDescription& d : kTalkDescriptions) values[n++] = {d.talk, d.description, d.nick};
        values[n] = {0, nullptr, nullptr};
        g_once_init_leave(&type, g_enum_register_static("GstVelaTalkCodec", values));
    }
    return type;
}

// Narrows the wide sink template to what the chosen talk codec takes, then lets the base class
// combine it with downstream's rate and channel limits and with the filter. The proxy call returns
// caps of its own, so the local reference is dropped here and the result belongs to the caller.
static GstCaps* vela_enc_getcaps(GstAudioEncoder* enc, GstCaps* filter) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(enc);
    GstCaps* caps = vela_gst::TalkSinkCaps(self->talkCodec);
    GstCaps* result = gst_audio_encoder_proxy_getcaps(enc, caps, filter);
    gst_caps_unref(caps);
    return result;
}

// Builds the encoder for a newly negotiated input format. The encoder comes first because the
// output buffer size and the packet type are asked of it, and the packet type must be known before
// the source caps are set. A FALSE from here refuses the format.
static gboolean vela_enc_set_format_impl(GstAudioEncoder* enc, GstAudioInfo* info) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(enc);
    EncoderState* st = self->state;
    if (st == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory"), (nullptr));
        return FALSE;
    }
    vela_gst::TalkSetup setup;
    if (!vela_gst::TalkSetupFor(self->talkCodec, &setup)) return FALSE;
    const int rate = GST_AUDIO_INFO_RATE(info);
    const int channels = GST_AUDIO_INFO_CHANNELS(info);
    // A setup rate of 0 or less means the codec has no fixed rate, so only the channel count is
    // checked then.
    if ((setup.rate > 0 && rate != setup.rate) || channels != setup.channels) {
        GST_WARNING_OBJECT(self, "%s takes %d channel(s) at %d Hz", GetAudioCodecName(self->talkCodec),
                           setup.channels, setup.rate);
        return FALSE;
    }
    // The old encoder goes before the new one is created: G.729A allows one encoder per process,
    // so on a renegotiation the old one would still hold that place and the new one could not
    // start.
    st->encoder.reset();
    vela_gst::EncoderPtr encoder(VelaCreateEncoder(setup.codec));
    if (encoder) {
        for (int i = 0; i < setup.paramCount; ++i)
            VelaEncoderSetParameter(encoder.get(), setup.paramNames[i], setup.paramValues[i]);
        // Dropping an encoder that failed to start lets the check below treat failed creation and
        // failed start alike.
        if (VelaEncoderInit(encoder.get()) == 0) encoder.reset();
    }
    if (!encoder) {
        if (setup.codec == AUDIO_CODEC_G729)
            GST_ELEMENT_ERROR(self, RESOURCE, BUSY,
                              ("The G.729A encoder could not start: G.729A allows one encoder and one decoder "
                               "per process, and this process has its encoder already"),
                              (nullptr));
        else
            GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                              ("The library's %s encoder did not start", GetAudioCodecName(self->talkCodec)),
                              (nullptr));
        return FALSE;
    }
    st->encoder = std::move(encoder);
    st->setup = setup;
    st->channels = channels;
    // Codecs without a frame size of their own get 20 ms: 8000 Hz gives 8000 / 50 = 160 samples.
    // The sink template admits rates from 1 Hz, and below 50 Hz the division gives 0, hence the
    // minimum of 1.
    st->frameSamples = setup.frameSamples > 0 ? setup.frameSamples : std::max(1, rate / 50);
    // Two bytes per sample and channel: 160 mono samples take 320 bytes, 504 stereo pairs take
    // 2016.
    const size_t frameBytes = static_cast<size_t>(st->frameSamples) * 2 * static_cast<size_t>(channels);
    st->pcm.assign(frameBytes, 0);
    // room for exactly what one frame's call may write, as the library tells it
    const int32_t room = VelaEncoderMaxOutputBytes(st->encoder.get(), static_cast<int32_t>(frameBytes));
    // The extra byte keeps the vector from being empty when the reported room is 0 or negative. It
    // isn't counted in outRoom, so the encoder isn't told about it.
    st->out.assign(static_cast<size_t>(std::max<int32_t>(room, 0)) + 1, 0);
    st->outRoom = std::max<int32_t>(room, 0);

    // The packet type a device is told about: the encoder's parameters on
    // a record of the stream's format, mapped back by the catalogue.
    VelaCodecInfo record = {};
    record.codecType = setup.codec;
    record.sampleRate = rate;
    record.channels = channels;
    record.bitsPerSample = 16;
    VelaEncoderGetParameters(st->encoder.get(), &record);
    // Stays negative when no packet type announces the format, as with G.729A; the property then
    // reads -1 and the caps below carry no packet-type field.
    int32_t type = -1;
    VelaGetPacketTypeByCodecInfo(&record, &type);
    GST_OBJECT_LOCK(self);
    self->packetType = type;
    GST_OBJECT_UNLOCK(self);
    // Notified after unlocking: a handler may read the property at once, and the getter takes the
    // same lock, which isn't recursive.
    g_object_notify(G_OBJECT(self), "packet-type");

    GstCaps* caps = vela_gst::TalkSrcCaps(self->talkCodec, rate);
    if (caps == nullptr) return FALSE;
    if (type >= 0) gst_caps_set_simple(caps, "packet-type", G_TYPE_INT, static_cast<int>(type), nullptr);
    const gboolean ok = gst_audio_encoder_set_output_format(enc, caps);
    // Setting the output format doesn't take over the caps, so this reference is released whether
    // or not it succeeded.
    gst_caps_unref(caps);
    if (!ok) return FALSE;

    // Equal minimum and maximum, with one frame per call, make the base class cut its input into
    // exact codec frames: 320 samples pushed at a frame size of 160 arrive as two calls. Only the
    // remainder at a drain can be shorter.
    gst_audio_encoder_set_frame_samples_min(enc, st->frameSamples);
    gst_audio_encoder_set_frame_samples_max(enc, st->frameSamples);
    gst_audio_encoder_set_frame_max(enc, 1);
    return TRUE;
}

static gboolean vela_enc_set_format(GstAudioEncoder* enc, GstAudioInfo* info) {
    return Guarded(GST_ELEMENT(enc), [&] { return vela_enc_set_format_impl(enc, info); }, FALSE);
}

// Codes one frame: input is copied into the fixed-size pcm buffer, encoded into out, then copied
// to a buffer from the base class, so both vectors are reused from frame to frame without
// allocating.
static GstFlowReturn vela_enc_handle_frame_impl(GstAudioEncoder* enc, GstBuffer* buffer) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(enc);
    EncoderState* st = self->state;
    if (buffer == nullptr) return GST_FLOW_OK;  // drain: nothing is held back
    // There is no encoder before a successful set_format or after stop.
    if (st == nullptr || st->encoder == nullptr) return GST_FLOW_NOT_NEGOTIATED;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    // The last buffer of a stream may be short: code it as a whole frame
    // padded with silence, so the codecs that need whole frames take it.
    const size_t frameBytes = st->pcm.size();
    // With a 320-byte frame, a last buffer of 200 bytes is copied whole and the remaining 120
    // bytes are zeroed, which also clears what the previous frame left there.
    const size_t take = std::min(map.size, frameBytes);
    std::copy(map.data, map.data + take, st->pcm.begin());
    std::fill(st->pcm.begin() + static_cast<std::ptrdiff_t>(take), st->pcm.end(), 0);
    // Counted from the real input, not the padded frame, so the base class times the output by the
    // audio it was given: 200 mono bytes are 100 samples, though 160 are coded.
    const int samples = static_cast<int>(map.size / (2 * static_cast<size_t>(st->channels)));
    gst_buffer_unmap(buffer, &map);

    // Goes in as the room available and comes back as the bytes written, so it is set afresh for
    // each call.
    int32_t outBytes = st->outRoom;
    const int ok = VelaEncoderEncode(st->encoder.get(), st->pcm.data(), static_cast<int32_t>(frameBytes),
                                     st->out.data(), &outBytes);
    if (!ok || outBytes <= 0 || outBytes > st->outRoom) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, (nullptr),
                          ("the library's %s encoder failed", GetAudioCodecName(self->talkCodec)));
        return GST_FLOW_ERROR;
    }
    // Swapped in place before the copy below, so the buffer sent downstream already has the
    // converted order.
    if (st->setup.rfc5577Words) vela_gst::ConvertG7221WordOrder(st->out.data(), static_cast<size_t>(outBytes));
    GstBuffer* out = gst_audio_encoder_allocate_output_buffer(enc, static_cast<gsize>(outBytes));
    if (out == nullptr) return GST_FLOW_ERROR;
    gst_buffer_fill(out, 0, st->out.data(), static_cast<gsize>(outBytes));
    // Takes ownership of the output buffer and marks this many input samples as consumed.
    return gst_audio_encoder_finish_frame(enc, out, samples);
}

static GstFlowReturn vela_enc_handle_frame(GstAudioEncoder* enc, GstBuffer* buffer) {
    return Guarded(GST_ELEMENT(enc), [&] { return vela_enc_handle_frame_impl(enc, buffer); }, GST_FLOW_ERROR);
}

// Releases the encoder but keeps the state for a restart, where set_format creates a new one. For
// G.729A this also gives back the process's single encoder place while the element is idle.
static gboolean vela_enc_stop(GstAudioEncoder* enc) {
    EncoderState* st = GST_VELA_AUDIO_ENC(enc)->state;
    if (st != nullptr) st->encoder.reset();
    return TRUE;
}

static void vela_enc_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(object);
    switch (id) {
        case PROP_TALK_CODEC:
            // Only stores the choice; a running encoder is left as it is, and the value is read at
            // the next negotiation. That is why the property is declared changeable only up to the
            // READY state.
            self->talkCodec = static_cast<TalkAudioCodec>(g_value_get_enum(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void vela_enc_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(object);
    switch (id) {
        case PROP_TALK_CODEC:
            g_value_set_enum(value, self->talkCodec);
            break;
        case PROP_PACKET_TYPE:
            GST_OBJECT_LOCK(self);
            g_value_set_int(value, self->packetType);
            GST_OBJECT_UNLOCK(self);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void vela_enc_finalize(GObject* object) {
    GstVelaAudioEnc* self = GST_VELA_AUDIO_ENC(object);
    // Also destroys an encoder that is still held, through its owning pointer. Deleting null is
    // fine if the allocation in init failed. The parent's finalize comes last, as it takes down
    // the base object.
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_vela_audio_enc_parent_class)->finalize(object);
}

static void gst_vela_audio_enc_class_init(GstVelaAudioEncClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstAudioEncoderClass* enc_class = GST_AUDIO_ENCODER_CLASS(klass);

    // The accessors must be set before the properties are installed, because GObject refuses a
    // writable or readable property on a class that lacks the matching one.
    gobject_class->set_property = vela_enc_set_property;
    gobject_class->get_property = vela_enc_get_property;
    gobject_class->finalize = vela_enc_finalize;

    g_object_class_install_property(
        gobject_class, PROP_TALK_CODEC,
        g_param_spec_enum("talk-codec", "Talk codec", "The device's talk-back format (its TALK_AUDIO_* name)",
                          vela_talk_codec_get_type(),
                          kDefaultTalkCodec,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        gobject_class, PROP_PACKET_TYPE,
        g_param_spec_int("packet-type", "Packet type",
                         "The packet type that announces the coded stream to a device, once negotiated (-1: none "
                         "announces it); the source caps carry it too",
                         -1, G_MAXINT, -1, static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    // As wide as the talk codecs together need, in the host's byte order; getcaps and set_format
    // narrow it to the selected codec.
    GstCaps* sink = gst_caps_from_string("audio/x-raw, format=(string)" GST_AUDIO_NE(
        S16) ", layout=(string)interleaved, rate=(int)[1, MAX], channels=(int)[1, 2]");
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    // The template holds its own reference to the caps, so the local one is released, here and for
    // the source pad.
    gst_caps_unref(sink);
    GstCaps* src = vela_gst::EncoderSrcTemplateCaps();
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    gst_caps_unref(src);
    gst_element_class_set_static_metadata(
        element_class, "VelaAudioCodec talk-back encoder", "Codec/Encoder/Audio",
        "Encodes 16-bit PCM for talk-back to a network camera or recorder in the device's talk codec "
        "(TALK_AUDIO_*), and announces the packet type that tells the device the format; device-only formats "
        "go out as audio/x-vela-payload with that packet type",
        "VelaAudioCodec developers");

    enc_class->stop = GST_DEBUG_FUNCPTR(vela_enc_stop);
    enc_class->set_format = GST_DEBUG_FUNCPTR(vela_enc_set_format);
    enc_class->handle_frame = GST_DEBUG_FUNCPTR(vela_enc_handle_frame);
    enc_class->getcaps = GST_DEBUG_FUNCPTR(vela_enc_getcaps);

    GST_DEBUG_CATEGORY_INIT(vela_audio_enc_debug, "velaaudioenc", 0, "VelaAudioCodec talk-back encoder");
}

static void gst_vela_audio_enc_init(GstVelaAudioEnc* self) {
    self->talkCodec = kDefaultTalkCodec;
    // Set explicitly because the zeroed instance would otherwise report packet type 0 instead of
    // none before negotiation.
    self->packetType = -1;
    // no exception may leave a GObject constructor
    self->state = new (std::nothrow) EncoderState;
}
