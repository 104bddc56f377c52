// ICanTek G72x2: ITU-T G.726 ADPCM at 32 kbit/s (the former G.721) in a
// 16-bit fixed-point form. The per-sample steps and constants are those of
// the library's G.726 engine (waveform/g726_engine.h), whose tables and
// helpers this decoder shares; what is its own is the width of its state
// and working values: everything but yl is held in 16 bits and wraps there,
// and the output is not saturated.
//
// Payload: groups of 4 bytes read as one big-endian 32-bit value, eight
// 4-bit codes taken from the top down (so each byte gives its high nibble,
// then its low nibble). Bytes after the last whole group are ignored. Each
// code yields one signed 16-bit sample.
#ifndef VELA_ADPCM_ICANTEK_G72X2_H
#define VELA_ADPCM_ICANTEK_G72X2_H

#include <cstdint>
#include <type_traits>

#include "VelaAudioCodec.h"

namespace vela {

// The ADPCM state of one stream: the quantities of G726State at the widths
// this format keeps them.
struct G721State {
    int32_t yl;     // slow scale factor, 64 times the scale of yu
    int16_t yu;     // fast scale factor (544 .. 5120)
    int16_t dms;    // short-term average of F
    int16_t dml;    // long-term average of F (times 4)
    int16_t ap;     // adaptation speed control (0 .. 512)
    int16_t a[2];   // pole predictor coefficients A1, A2 (Q14)
    int16_t b[6];   // zero predictor coefficients B1 .. B6 (Q14); wrap past 32767
    int16_t pk[2];  // signs of the last two partial reconstructed signals, newest first
    int16_t dq[6];  // last quantized differences, floating form, newest first
    int16_t sr[2];  // last reconstructed signals, floating form, newest first
    int8_t td;      // tone detected (0 or 1)
};
static_assert(std::is_trivially_copyable_v<G721State>);

// Sets every field to the value G.726 starts from.
void ResetG721State(G721State& state) noexcept;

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
