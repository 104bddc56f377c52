/* SPDX-License-Identifier: Apache-2.0 */
/* VelaAudioCodec, codec facts for hosts: the names of the coders'
 * parameters, the frame sizes of the framed codecs and the limits of the
 * PCM formats the coders carry. Header-only: macros, so it serves C89, C99
 * and C++ alike, and the library builds its own constants from the same
 * lines. The AMR-NB frame sizes are in amr_frames.h.
 *
 * Sources: ITU-T G.711, G.726, G.722.1 (05/2005, with its Annex C 14 kHz
 * mode), G.729 Annex A; ETSI EN 300 961 (GSM 06.10) as libgsm packs it;
 * the IMA ADPCM block layout of Microsoft's WAVE format notes. */
#ifndef VELA_CODEC_FACTS_H
#define VELA_CODEC_FACTS_H

/* Parameter names, spelled as the coders take them (SetParameter) and
 * report them (GetParameters). Some coders compare names ignoring letter
 * case; the spellings below are the ones they report. */
#define VELA_PARAM_TYPE "Type"                          /* G.711: 0 A-law, 1 mu-law */
#define VELA_PARAM_OUTPUT_SCALE "OutputScale"           /* G.711 decoder: gain */
#define VELA_PARAM_BITRATE "Bitrate"                    /* G.726: kbit/s */
#define VELA_PARAM_BIG_ENDIAN "BigEndian"               /* G.726: code packing */
#define VELA_PARAM_SET_WAV_OUT_SHIFT "SetWavOutShift"   /* G.726 decoder */
#define VELA_PARAM_SAMPLE_PER_BLOCK "SamplePerBlock"    /* Microsoft ADPCM */
#define VELA_PARAM_BLOCK_ALIGN "BlockAlign"             /* Microsoft ADPCM: block bytes */
#define VELA_PARAM_SWAP_BYTE "swapbyte"                 /* PCM decoder */
#define VELA_PARAM_CHANNEL "channel"                    /* IMA ADPCM encoder: 1 or 2 */
#define VELA_PARAM_BIT_RATE_BPS "bitrate"               /* AMR-NB, G.722.1: bit/s */
#define VELA_PARAM_BANDWIDTH "bandwidth"                /* G.722.1: 7000 or 14000 Hz */
#define VELA_PARAM_HAS_FRAME_HEADER "HasFrameHeader"    /* AMR-NB */
#define VELA_PARAM_PADDING_BYTE_COUNT "paddingByteCount" /* G.729A decoder */

/* The PCM formats a decoder can be set up for (VelaDecoderInit refuses
 * any other). */
#define VELA_MIN_CHANNELS 1
#define VELA_MAX_CHANNELS 8
#define VELA_MIN_SAMPLE_RATE 1
#define VELA_MAX_SAMPLE_RATE 384000
#define VELA_IS_PCM_BITS(bits) ((bits) == 8 || (bits) == 16)

/* How many packet types the catalogue knows (VelaGetKnownPacketTypes):
 * VELA_KNOWN_PACKET_TYPE_COUNT, counted from the catalogue's table when
 * the library was built. */
#include "VelaPacketTypeCount.h"

/* G.711: one code byte per 16-bit sample. */
#define VELA_G711_BYTES_PER_SAMPLE 1

/* G.726 at 16, 24, 32 and 40 kbit/s: 2 to 5 bits per sample at 8000 Hz.
 * Codes are packed in groups of whole bytes: 4 codes in 1 byte, 8 in 3,
 * 2 in 1 and 8 in 5. */
#define VELA_G726_IS_RATE(kbps) ((kbps) == 16 || (kbps) == 24 || (kbps) == 32 || (kbps) == 40)
/* The same rates as the elements of an initialiser, and how many. */
#define VELA_G726_RATE_LIST 16, 24, 32, 40
#define VELA_G726_RATE_COUNT 4
#define VELA_G726_BITS_PER_CODE(kbps) ((kbps) / 8)
#define VELA_G726_GROUP_BYTES(kbps) ((kbps) == 24 ? 3 : (kbps) == 40 ? 5 : 1)
#define VELA_G726_GROUP_CODES(kbps) ((kbps) == 16 ? 4 : (kbps) == 32 ? 2 : 8)

/* G.729 Annex A: 10 ms frames of 80 samples in 10 bytes. */
#define VELA_G729_FRAME_SAMPLES 80
#define VELA_G729_FRAME_BYTES 10

/* GSM 06.10 as libgsm packs it: 20 ms frames of 160 samples in 33 bytes,
 * the first byte's high nibble 0xD. */
#define VELA_GSM0610_FRAME_SAMPLES 160
#define VELA_GSM0610_FRAME_BYTES 33

/* AMR-NB: 20 ms frames of 160 samples (their sizes: amr_frames.h). */
#define VELA_AMR_FRAME_SAMPLES 160

/* G.722.1: 20 ms frames; bitrate / 800 16-bit words per frame (30 at
 * 24000 bit/s, 40 at 32000), 320 samples at 16 kHz for the 7 kHz band and
 * 640 at 32 kHz for the 14 kHz band (Annex C). The coders take 24000 and
 * 32000 bit/s; the encoder also 16000. */
#define VELA_G7221_FRAME_WORDS(bitrate) ((bitrate) / 800)
#define VELA_G7221_FRAME_BYTES(bitrate) (2 * VELA_G7221_FRAME_WORDS(bitrate))
#define VELA_G7221_FRAME_SAMPLES(bandwidth) ((bandwidth) == 14000 ? 640 : 320)

/* IMA ADPCM: a 4-byte header per channel (the first sample and the step
 * index), then two 4-bit codes per byte. Stereo data comes in groups of
 * 4 bytes of the left channel then 4 of the right. */
#define VELA_IMA_HEADER_BYTES_PER_CHANNEL 4
#define VELA_IMA_STEREO_GROUP_BYTES 8

/* The EtroVision ADPCM block: 256 bytes give 244 stereo sample pairs. */
#define VELA_ETROVISION_BLOCK_BYTES 256
#define VELA_ETROVISION_BLOCK_PCM_BYTES 976

/* ICanTek G72x2: each 4-byte group gives 8 samples. */
#define VELA_ICANTEK_GROUP_BYTES 4
#define VELA_ICANTEK_GROUP_PCM_BYTES 16

/* Microsoft ADPCM: a 7-byte header per channel holding two samples, then
 * two 4-bit codes per byte. */
#define VELA_MS_ADPCM_HEADER_BYTES_PER_CHANNEL 7

/* AAC: one call decodes one frame of at most 2048 samples per channel
 * (1024, or 2048 with SBR). */
#define VELA_AAC_MAX_FRAME_SAMPLES 2048

#endif /* VELA_CODEC_FACTS_H */
