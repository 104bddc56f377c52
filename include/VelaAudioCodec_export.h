/* VelaAudioCodec: the export macro shared by the C++ and the C interface.
 *
 * Plain C, so that VelaAudioCodec_c.h can include it as well. */
#ifndef VELA_AUDIO_CODEC_EXPORT_H
#define VELA_AUDIO_CODEC_EXPORT_H

#if defined(_WIN32)
#define VELA_API
#else
#define VELA_API __attribute__((visibility("default")))
#endif

#endif /* VELA_AUDIO_CODEC_EXPORT_H */
