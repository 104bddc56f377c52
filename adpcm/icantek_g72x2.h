// SPDX-License-Identifier: Apache-2.0
// ICanTek G72x2: ITU-T G.726 ADPCM at 32 kbit/s (the former G.721) in a
// 16-bit fixed-point form. The per-sample steps and constants are those of
// the library's G.726 engine, computed by the same core in its 16-bit form
// (engines/g726/g726_core.h): everything but yl is held in 16 bits and wraps
// there, and the output is not saturated.
//
// Payload: groups of 4 bytes read as one big-endian 32-bit value, eight
// 4-bit codes taken from the top down (so each byte gives its high nibble,
// then its low nibble). Bytes after the last whole group are ignored. Each
// code yields one signed 16-bit sample.
#ifndef VELA_ADPCM_ICANTEK_G72X2_H
#define VELA_ADPCM_ICANTEK_G72X2_H

#include <cstdint>

#include "VelaAudioCodec.h"
#include "engines/g726/g726_core.h"

namespace vela {

// Sets every field of a stream's state (G721State: the quantities of
// G726State with all but yl in 16 bits) to the value G.726 starts from.
inline void ResetG721State(G721State& state) noexcept { ResetState(state); }

// One 4-bit code (only its low 4 bits count) through the decoder; returns
// the reconstructed signal times 4, unsaturated (its low 16 bits are the
// sample), and advances state.
int32_t DecodeG721Sample(int32_t code, G721State& state) noexcept;

// Decoder for AUDIO_CODEC_G72X2_ICANTEK. The state runs on from payload to
// payload; Init restarts the stream. The state is valid from construction.
class CAudioDecoderG72x2_ICanTek final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderG72x2_ICanTek(int32_t codec) noexcept;
    void Release() noexcept override { delete this; }
    // Resets the state and stores the format (which decoding ignores). 1.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Decodes the whole 4-byte groups of in, 16 output bytes per group.
    // *outBytes is not read as a capacity: out must hold 4 bytes per input
    // byte. *outBytes is set to 0 on entry and then to the bytes written;
    // the result is 1 when a sample was written. 0 (state unchanged) for
    // fewer than 4 bytes, a null pointer, or a payload whose output would
    // not fit a signed 32-bit byte count.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    G721State state;
};

}  // namespace vela

#endif  // VELA_ADPCM_ICANTEK_G72X2_H
