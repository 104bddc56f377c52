/* SPDX-License-Identifier: Apache-2.0 */
/* VelaAudioCodec: the export macro shared by the C++ and the C interface.
 *
 * Plain C, so that VelaAudioCodec_c.h can include it as well.
 *
 * On Windows the library is a DLL: its own sources are compiled with
 * VELA_BUILDING_LIBRARY and export these names, and a host imports them.
 * A host that links the library as a static archive on Windows defines
 * VELA_STATIC (the CMake package does so for a static build). */
#ifndef VELA_AUDIO_CODEC_EXPORT_H
#define VELA_AUDIO_CODEC_EXPORT_H

#if defined(_WIN32)
#if defined(VELA_BUILDING_LIBRARY)
#define VELA_API __declspec(dllexport)
#elif defined(VELA_STATIC)
#define VELA_API
#else
#define VELA_API __declspec(dllimport)
#endif
#else
#define VELA_API __attribute__((visibility("default")))
#endif

#endif /* VELA_AUDIO_CODEC_EXPORT_H */
