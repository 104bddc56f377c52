// SPDX-License-Identifier: Apache-2.0
// velaaudiodec: a GstAudioDecoder around the library's decoders, and
// velaaudioautodec, the same element offered to autopluggers for the formats
// where it should win.
#ifndef VELA_GST_AUDIO_DEC_H
#define VELA_GST_AUDIO_DEC_H

#include <gst/gst.h>

G_BEGIN_DECLS

GType gst_vela_audio_dec_get_type(void);
GType gst_vela_audio_auto_dec_get_type(void);

// Decode errors in a row before the element gives up with an error.
#define GST_VELA_AUDIO_DEC_DEFAULT_MAX_ERRORS 10

G_END_DECLS

#endif  // VELA_GST_AUDIO_DEC_H
