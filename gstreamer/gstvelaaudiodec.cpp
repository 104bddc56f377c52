// SPDX-License-Identifier: Apache-2.0
#include "gstvelaaudiodec.h"

#include <VelaCodecFacts.h>
#include <amr_frames.h>
#include <gst/audio/gstaudiodecoder.h>
#include <gst/base/gstadapter.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vela_formats.h"
#include "vela_plc.h"

GST_DEBUG_CATEGORY_STATIC(vela_audio_dec_debug);
#define GST_CAT_DEFAULT vela_audio_dec_debug

#include "vela_guard.h"

namespace {

using vela_gst::DecoderStream;
using vela_gst::Framing;
using vela_gst::G726Packing;
using vela_gst::Guarded;

// AMR storage frame header of a NO_DATA frame (frame type 15, RFC 4867
// section 5.3).
constexpr uint8_t kAmrNoData = 0x7C;
constexpr int kAmrFrameSamples = VELA_AMR_FRAME_SAMPLES;

// The stream state lives in a C++ object that the instance points to:
// GObject zero-fills instances and runs no constructors.
struct DecoderState {
    DecoderStream stream;
    vela_gst::DecoderPtr decoder;
    GstAdapter* adapter = gst_adapter_new();  // input not yet in whole units
    std::vector<uint8_t> scratch;  // one library call's PCM
    std::vector<uint8_t> unit;     // one unit of input, in the library's order
    std::vector<uint8_t> pcm;      // one input buffer's PCM
    vela_gst::WaveformConcealer concealer;
    std::vector<int16_t> samples;  // PCM the concealer works on
    uint64_t offset = 0;    // stream offset of the next input byte the library sees
    int lastGood = 0;
    int lastAmrUnit = 0;    // bytes of the last well-formed AMR frame
    bool outputSet = false;
    int outRate = 0;
    int outChannels = 0;
    bool primed = false;  // AAC: faad2 holds back its first frame
    int errorRun = 0;     // buffers in a row that failed to decode
    int aacChannels = 0;  // AAC: the channel count the stream declares
    bool aacToMono = false;
    GstClockTime nextPts = GST_CLOCK_TIME_NONE;  // where the output would go on

    DecoderState() = default;
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
    ~DecoderState() { g_object_unref(adapter); }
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

static void vela_dec_reset_stream(DecoderState* st) {
    gst_adapter_clear(st->adapter);
    st->offset = 0;
    st->primed = false;
    st->nextPts = GST_CLOCK_TIME_NONE;
    st->concealer.Reset(st->stream.outRate, st->stream.outChannels);
}

static bool vela_dec_open_decoder(GstVelaAudioDec* self) {
    DecoderState* st = self->state;
    st->decoder.reset();
    vela_gst::DecoderPtr decoder(VelaCreateDecoder(st->stream.codec));
    if (!decoder || !vela_gst::ConfigureDecoder(decoder.get(), st->stream)) return false;
    st->decoder = std::move(decoder);
    vela_dec_reset_stream(st);
    return true;
}

static gboolean vela_dec_set_format_impl(GstAudioDecoder* dec, GstCaps* caps) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(dec);
    DecoderState* st = self->state;
    if (st == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory"), (nullptr));
        return FALSE;
    }
    if (gst_caps_get_size(caps) < 1) return FALSE;
    DecoderStream stream;
    const char* why = "";
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (!vela_gst::StreamFromCaps(structure, self->packetType, self->packing, &stream, &why)) {
        int type = self->packetType;
        gst_structure_get_int(structure, "packet-type", &type);
        if (gst_structure_has_name(structure, "audio/x-vela-payload") && type >= 0)
            GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("Packet type %d (0x%04X): %s", type, type, why),
                              ("caps %" GST_PTR_FORMAT, caps));
        else
            GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("Cannot decode this format: %s", why),
                              ("caps %" GST_PTR_FORMAT, caps));
        return FALSE;
    }
    st->stream = stream;
    if (!vela_dec_open_decoder(self)) {
        if (stream.codec == AUDIO_CODEC_G729)
            GST_ELEMENT_ERROR(self, RESOURCE, BUSY,
                              ("The G.729A decoder could not start: G.729A allows one encoder and one decoder "
                               "per process, and this process has its decoder already"),
                              ("caps %" GST_PTR_FORMAT, caps));
        else
            GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("The library's decoder refused this format"),
                              ("caps %" GST_PTR_FORMAT, caps));
        return FALSE;
    }
    st->lastGood = 0;
    st->lastAmrUnit = 0;
    st->errorRun = 0;
    st->aacChannels = stream.framing == Framing::kRawAac ? stream.outChannels : 0;
    st->aacToMono = false;
    st->outputSet = false;
    if (stream.codec != AUDIO_CODEC_AAC) {
        GstAudioInfo info;
        gst_audio_info_set_format(&info, stream.littleEndianPcm ? GST_AUDIO_FORMAT_S16LE : GST_AUDIO_FORMAT_S16,
                                  stream.outRate, stream.outChannels, nullptr);
        if (!gst_audio_decoder_set_output_format(dec, &info)) return FALSE;
        st->outputSet = true;
        st->outRate = stream.outRate;
        st->outChannels = stream.outChannels;
    }
    GST_DEBUG_OBJECT(self, "decoding %" GST_PTR_FORMAT " with codec %d", caps, static_cast<int>(stream.codec));
    return TRUE;
}

static gboolean vela_dec_set_format(GstAudioDecoder* dec, GstCaps* caps) {
    return Guarded(GST_ELEMENT(dec), [&] { return vela_dec_set_format_impl(dec, caps); }, FALSE);
}

// Sets (or changes) the output format from what the AAC decoder reports.
static bool vela_dec_update_aac_format(GstVelaAudioDec* self) {
    DecoderState* st = self->state;
    int32_t channels = 0, bits = 0, rate = 0;
    if (!VelaDecoderGetFormat(st->decoder.get(), &channels, &bits, &rate)) return false;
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

static void vela_dec_append_silence(DecoderState* st, size_t bytes) { st->pcm.resize(st->pcm.size() + bytes, 0); }

// Reports a payload the library could not decode, with where it was.
static void vela_dec_warn(GstVelaAudioDec* self, uint64_t offset, int bytes, int silence) {
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("A payload could not be decoded"),
                        ("%d bytes at stream offset %" G_GUINT64_FORMAT
                         " did not decode; %d bytes of silence stand in for them",
                         bytes, offset, silence));
}

// One library call. Appends the PCM (or, on failure, silence of the length
// the payload stands for) to st->pcm; returns false when the call failed.
static bool vela_dec_call(GstVelaAudioDec* self, const uint8_t* in, int inBytes) {
    DecoderState* st = self->state;
    const uint64_t offset = st->offset;
    st->offset += static_cast<uint64_t>(std::max(inBytes, 0));
    if (st->stream.rfc5577Words) {
        st->unit.assign(in, in + inBytes);
        vela_gst::ConvertG7221WordOrder(st->unit.data(), st->unit.size());
        in = st->unit.data();
    }
    // Room for exactly what the call may write, as the library tells it.
    const int room = std::max<int32_t>(0, VelaDecoderMaxOutputBytes(st->decoder.get(), inBytes));
    if (st->scratch.size() < static_cast<size_t>(room) + 1) st->scratch.resize(static_cast<size_t>(room) + 1);
    int32_t outBytes = room;
    const int ok = VelaDecoderDecode(st->decoder.get(), in, inBytes, st->scratch.data(), &outBytes);
    // A failing coder either leaves the count as it was (the capacity) or
    // reports the whole frames it wrote before it stopped.
    if (outBytes < 0 || outBytes > room || (!ok && outBytes == room)) outBytes = 0;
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
    } else if (st->stream.imaHeaderSample && outBytes > 0) {
        // A WAV IMA block starts with each channel's first sample in its
        // header (little-endian, Microsoft's IMA ADPCM block layout), and
        // every WAV reader plays it: the library decodes the codes after it.
        const int channels = st->stream.initChannels == 2 ? 2 : 1;
        for (int c = 0; c < channels; ++c) {
            const int16_t v = static_cast<int16_t>(in[4 * c] | (in[4 * c + 1] << 8));
            uint8_t b[2];
            std::memcpy(b, &v, 2);
            st->pcm.insert(st->pcm.end(), b, b + 2);
        }
        st->pcm.insert(st->pcm.end(), pcm, pcm + outBytes);
        outBytes += 2 * channels;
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
    const int silence = std::max(0, expected - outBytes);
    vela_dec_append_silence(st, static_cast<size_t>(silence));
    vela_dec_warn(self, offset, inBytes, silence);
    return false;
}

// Takes the next len bytes of the adapter through the library.
static bool vela_dec_take(GstVelaAudioDec* self, size_t len) {
    GstAdapter* adapter = self->state->adapter;
    const uint8_t* data = static_cast<const uint8_t*>(gst_adapter_map(adapter, len));
    if (data == nullptr) return true;
    const bool ok = vela_dec_call(self, data, static_cast<int>(len));
    gst_adapter_unmap(adapter);
    gst_adapter_flush(adapter, len);
    return ok;
}

// The length of the next AMR storage frame, 0 when more input is needed;
// a header the format forbids (the F bit or padding set, reserved frame
// types 9 to 14) gives -1.
static int vela_dec_amr_unit(uint8_t header, size_t available) {
    const int type = (header >> 3) & 15;
    if ((header & 0x83) != 0 || (type >= 9 && type <= 14)) return -1;
    const int unit = 1 + vela::AmrSpeechBytesAfter(header);
    return static_cast<size_t>(unit) <= available ? unit : 0;
}

// Feeds what the adapter holds to the library in whole units; at the end
// of the stream (drain) what is left goes too. Returns the failed calls.
static int vela_dec_feed(GstVelaAudioDec* self, bool drain) {
    DecoderState* st = self->state;
    const DecoderStream& s = st->stream;
    GstAdapter* adapter = st->adapter;
    // Bounded so that one call's output size stays an int.
    const size_t kMaxCall = G_MAXINT / 64;
    int failures = 0;
    for (;;) {
        const size_t available = gst_adapter_available(adapter);
        if (available == 0) break;
        size_t len = 0;
        switch (s.framing) {
            case Framing::kWhole:
            case Framing::kRawAac:  // never queued: each buffer is one access unit
                len = available;
                break;
            case Framing::kGranules: {
                const size_t unit = static_cast<size_t>(s.unitBytes);
                len = std::min(available / unit * unit, kMaxCall / unit * unit);
                break;
            }
            case Framing::kFrames:
                len = available >= static_cast<size_t>(s.unitBytes) ? static_cast<size_t>(s.unitBytes) : 0;
                break;
            case Framing::kAmrStorage: {
                uint8_t header = 0;
                gst_adapter_copy(adapter, &header, 0, 1);
                const int unit = vela_dec_amr_unit(header, available);
                if (unit < 0) {
                    // The frame boundaries are lost: drop what there is, and
                    // give it the time the frames it held stood for.
                    const int frames = std::max<int>(
                        1, static_cast<int>((available + static_cast<size_t>(st->lastAmrUnit) / 2) /
                                            static_cast<size_t>(std::max(st->lastAmrUnit, 1))));
                    const int silence = frames * kAmrFrameSamples * 2;
                    vela_dec_append_silence(st, static_cast<size_t>(silence));
                    vela_dec_warn(self, st->offset, static_cast<int>(available), silence);
                    st->offset += available;
                    gst_adapter_flush(adapter, available);
                    ++failures;
                    continue;
                }
                len = static_cast<size_t>(unit);
                if (unit > 0) st->lastAmrUnit = unit;
                break;
            }
            case Framing::kAdts: {
                if (available < 7) break;
                uint8_t h[7];
                gst_adapter_copy(adapter, h, 0, 7);
                if (h[0] == 0xFF && (h[1] & 0xF6) == 0xF0) {
                    const size_t length = static_cast<size_t>(((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5));
                    if (length >= 7) {
                        st->aacChannels = ((h[2] & 1) << 2) | (h[3] >> 6);
                        len = length <= available ? length : 0;
                        break;
                    }
                }
                // No frame starts here: up to the next sync word is junk.
                len = 1;
                while (len < available) {
                    uint8_t b[2] = {0, 0};
                    gst_adapter_copy(adapter, b, len, std::min<size_t>(2, available - len));
                    if (b[0] == 0xFF && (available - len < 2 || (b[1] & 0xF6) == 0xF0)) break;
                    ++len;
                }
                break;
            }
        }
        if (len == 0) {
            if (!drain) break;
            len = available;  // the stream ends inside a unit
        }
        failures += vela_dec_take(self, std::min(len, kMaxCall)) ? 0 : 1;
    }
    return failures;
}
// A raw AAC access unit behind an ADTS header made from codec_data.
static bool vela_dec_raw_aac(GstVelaAudioDec* self, const uint8_t* data, size_t n) {
    DecoderState* st = self->state;
    const size_t length = n + 7;
    if (length > 0x1FFF) return vela_dec_call(self, data, 0);  // too long for an ADTS frame
    const auto& h = st->stream.adtsTemplate;
    st->unit.assign(h.begin(), h.end());
    st->unit[3] = static_cast<uint8_t>(st->unit[3] | ((length >> 11) & 3));
    st->unit[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    st->unit[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
    st->unit.insert(st->unit.end(), data, data + n);
    std::vector<uint8_t> frame;
    frame.swap(st->unit);  // vela_dec_call may use st->unit itself
    const bool ok = vela_dec_call(self, frame.data(), static_cast<int>(length));
    frame.swap(st->unit);
    return ok;
}

// Fills a gap of the given duration: the waveform codecs repeat the last
// pitch period, AMR-NB runs its engine's concealment, the others put in
// silence.
static void vela_dec_conceal(GstVelaAudioDec* self, GstClockTime duration) {
    DecoderState* st = self->state;
    if (!st->outputSet || !GST_CLOCK_TIME_IS_VALID(duration) || duration == 0) return;
    const size_t frames = static_cast<size_t>(
        gst_util_uint64_scale_round(duration, static_cast<guint64>(st->outRate), GST_SECOND));
    if (frames == 0) return;
    const size_t channels = static_cast<size_t>(st->outChannels);
    const size_t base = st->pcm.size();
    switch (st->stream.concealment) {
        case vela_gst::Concealment::kWaveform:
            if (!st->stream.littleEndianPcm || G_BYTE_ORDER == G_LITTLE_ENDIAN) {
                st->samples.resize(frames * channels);
                st->concealer.Conceal(st->samples.data(), frames);
                st->pcm.resize(base + 2 * st->samples.size());
                std::memcpy(&st->pcm[base], st->samples.data(), 2 * st->samples.size());
                return;
            }
            break;
        case vela_gst::Concealment::kAmrNoData: {
            // NO_DATA frames (RFC 4867 section 5.3, frame type 15), from which
            // the engine conceals; they measured better than damaged frames.
            const uint8_t header = kAmrNoData;
            const size_t unit = 1 + static_cast<size_t>(vela::AmrSpeechBytesAfter(header));
            const size_t count = std::max<size_t>(1, (frames + kAmrFrameSamples / 2) / kAmrFrameSamples);
            std::vector<uint8_t> bad(unit, 0);
            bad[0] = header;
            const int room = std::max<int32_t>(0, VelaDecoderMaxOutputBytes(st->decoder.get(), static_cast<int>(unit)));
            if (st->scratch.size() < static_cast<size_t>(room) + 1) st->scratch.resize(static_cast<size_t>(room) + 1);
            for (size_t i = 0; i < count; ++i) {
                int32_t outBytes = room;
                if (VelaDecoderDecode(st->decoder.get(), bad.data(), static_cast<int>(unit), st->scratch.data(),
                                      &outBytes) &&
                    outBytes > 0 && outBytes <= static_cast<int>(st->scratch.size()))
                    st->pcm.insert(st->pcm.end(), st->scratch.begin(), st->scratch.begin() + outBytes);
                else
                    vela_dec_append_silence(st, 2 * kAmrFrameSamples);
            }
            return;
        }
        case vela_gst::Concealment::kSilence:
            break;
    }
    vela_dec_append_silence(st, 2 * frames * channels);
}

// Shows the concealer the good PCM from byte from on (its history, and
// the end of a loss to blend); the samples go through a copy of their own
// type, as the byte buffer holds them.
static void vela_dec_observe(DecoderState* st, size_t from) {
    if (!st->outputSet || st->outChannels <= 0 || st->pcm.size() <= from) return;
    const size_t frames = (st->pcm.size() - from) / (2 * static_cast<size_t>(st->outChannels));
    st->samples.resize(frames * static_cast<size_t>(st->outChannels));
    std::memcpy(st->samples.data(), st->pcm.data() + from, 2 * st->samples.size());
    st->concealer.Good(st->samples.data(), frames);
    std::memcpy(st->pcm.data() + from, st->samples.data(), 2 * st->samples.size());
}

static GstFlowReturn vela_dec_push_pcm(GstVelaAudioDec* self, int failures, gsize inputBytes) {
    GstAudioDecoder* dec = GST_AUDIO_DECODER(self);
    DecoderState* st = self->state;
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
                                 failures, inputBytes),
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
    if (GST_CLOCK_TIME_IS_VALID(st->nextPts))
        st->nextPts += gst_util_uint64_scale_int(bytes / frameBytes, GST_SECOND, st->outRate);
    return gst_audio_decoder_finish_frame(dec, out, 1);
}

static GstFlowReturn vela_dec_handle_frame_impl(GstAudioDecoder* dec, GstBuffer* buffer) {
    GstVelaAudioDec* self = GST_VELA_AUDIO_DEC(dec);
    DecoderState* st = self->state;
    if (st == nullptr || st->decoder == nullptr) {
        if (buffer == nullptr) return GST_FLOW_OK;
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("no format set"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    const bool plc = gst_audio_decoder_get_plc(dec);
    const bool waveformPlc = plc && st->stream.concealment == vela_gst::Concealment::kWaveform;
    st->pcm.clear();
    if (buffer == nullptr) {
        // drain: the stream ends, and with it any unit cut short
        if (gst_adapter_available(st->adapter) == 0) return GST_FLOW_OK;
        const int failures = vela_dec_feed(self, true);
        if (waveformPlc) vela_dec_observe(st, 0);
        return vela_dec_push_pcm(self, failures, 0);
    }
    const gsize size = gst_buffer_get_size(buffer);
    if (size == 0) {
        // A gap to cover (the base class hands it over only with plc on).
        vela_dec_conceal(self, GST_BUFFER_DURATION(buffer));
        if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
            st->nextPts = GST_BUFFER_PTS(buffer);
        return vela_dec_push_pcm(self, 0, 0);
    }
    int failures = 0;
    const bool unitFramed = st->stream.framing == Framing::kGranules || st->stream.framing == Framing::kFrames;
    const size_t unit = static_cast<size_t>(std::max(st->stream.unitBytes, 1));
    const bool wholeUnits = unitFramed && size >= unit && size % unit == 0;
    if ((GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) || wholeUnits) &&
        gst_adapter_available(st->adapter) > 0) {
        // Units are not carried across a discontinuity, nor into a buffer
        // of whole units (a depayloader's next payload): what was left of
        // the last unit stood for a payload cut short.
        failures += vela_dec_feed(self, true);
        if (waveformPlc) vela_dec_observe(st, 0);
    }
    if (plc && GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) && GST_BUFFER_PTS_IS_VALID(buffer) &&
        GST_CLOCK_TIME_IS_VALID(st->nextPts) && GST_BUFFER_PTS(buffer) > st->nextPts + GST_MSECOND) {
        // Time went missing without a gap event (a depayloader that saw
        // sequence numbers missing). The base class restarts its timestamps
        // at this buffer, so the stand-in goes out on its own, where the
        // lost audio belonged.
        const GstClockTime gap = GST_BUFFER_PTS(buffer) - st->nextPts;
        vela_dec_conceal(self, gap);
        if (st->outputSet && st->pcm.size() > 0) {
            GstBuffer* stand = gst_buffer_new_allocate(nullptr, st->pcm.size(), nullptr);
            gst_buffer_fill(stand, 0, st->pcm.data(), st->pcm.size());
            GST_BUFFER_PTS(stand) = st->nextPts;
            GST_BUFFER_DURATION(stand) = gst_util_uint64_scale_int(
                st->pcm.size() / (2 * static_cast<size_t>(st->outChannels)), GST_SECOND, st->outRate);
            GST_BUFFER_FLAG_SET(stand, GST_BUFFER_FLAG_DISCONT);
            st->pcm.clear();
            const GstFlowReturn pushed = gst_pad_push(GST_AUDIO_DECODER_SRC_PAD(dec), stand);
            if (pushed != GST_FLOW_OK) return pushed;
        }
    }
    if (GST_BUFFER_PTS_IS_VALID(buffer) && gst_adapter_available(st->adapter) == 0) st->nextPts = GST_BUFFER_PTS(buffer);
    const size_t concealed = st->pcm.size();
    if (st->stream.framing == Framing::kRawAac) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            GST_ELEMENT_ERROR(self, STREAM, DECODE, (nullptr), ("unreadable input buffer"));
            return GST_FLOW_ERROR;
        }
        failures += vela_dec_raw_aac(self, map.data, map.size) ? 0 : 1;
        gst_buffer_unmap(buffer, &map);
    } else {
        gst_adapter_push(st->adapter, gst_buffer_ref(buffer));
        failures += vela_dec_feed(self, false);
    }
    if (waveformPlc) vela_dec_observe(st, concealed);
    return vela_dec_push_pcm(self, failures, size);
}

static GstFlowReturn vela_dec_handle_frame(GstAudioDecoder* dec, GstBuffer* buffer) {
    return Guarded(GST_ELEMENT(dec), [&] { return vela_dec_handle_frame_impl(dec, buffer); }, GST_FLOW_ERROR);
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
    // After a seek the adaptive state no longer fits the stream: start a
    // fresh decoder with the same settings.
    if (!hard || self->state == nullptr || self->state->decoder == nullptr) return;
    Guarded(
        GST_ELEMENT(dec),
        [&] {
            if (!vela_dec_open_decoder(self)) GST_WARNING_OBJECT(self, "could not restart the decoder after a flush");
            return true;
        },
        false);
}

static gboolean vela_dec_stop(GstAudioDecoder* dec) {
    DecoderState* st = GST_VELA_AUDIO_DEC(dec)->state;
    if (st == nullptr) return TRUE;
    st->decoder.reset();
    gst_adapter_clear(st->adapter);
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
        "G.729A, IMA and Microsoft ADPCM, device payloads by packet type) to 16-bit PCM; input need not come in "
        "whole frames, and with plc=true lost packets are concealed",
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
    // no exception may leave a GObject constructor: a failed allocation
    // leaves no state, and the element refuses to start
    self->state = new (std::nothrow) DecoderState;
    GstAudioDecoder* dec = GST_AUDIO_DECODER(self);
    gst_audio_decoder_set_max_errors(dec, GST_VELA_AUDIO_DEC_DEFAULT_MAX_ERRORS);
    gst_audio_decoder_set_needs_format(dec, TRUE);
    // gaps reach handle_frame as empty buffers when plc is set
    gst_audio_decoder_set_plc_aware(dec, TRUE);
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
