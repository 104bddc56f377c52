// SPDX-License-Identifier: Apache-2.0
// velaaudioenc: a GstAudioEncoder that codes talk-back audio in one of a
// device's talk codecs and announces the packet type of what it sends.
#ifndef VELA_GST_AUDIO_ENC_H
#define VELA_GST_AUDIO_ENC_H

#include <gst/gst.h>

G_BEGIN_DECLS

GType gst_vela_audio_enc_get_type(void);

G_END_DECLS

#endif  // VELA_GST_AUDIO_ENC_H
