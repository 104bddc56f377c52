// SPDX-License-Identifier: Apache-2.0
// The G.726 coders: CG726Encoder and CG726Decoder behind the coder
// interfaces, with the parameters "Bitrate" (kbit/s), "BigEndian" and, for
// the decoder, "SetWavOutShift". Names are compared exactly.
#ifndef VELA_WAVEFORM_G726_CODERS_H
#define VELA_WAVEFORM_G726_CODERS_H

#include "VelaAudioCodec.h"
#include "engines/g726/g726_engine.h"

namespace vela {

// Talk-back encoder at 16, 24, 32 or 40 kbit/s. Parameters are only stored
// by SetParameter and applied by the next Init; until the first successful
// Init the engine codes at 32 kbit/s, big-endian, from an all-zero state.
class CAudioEncoderG726 final : public CAudioEncoderBase {
public:
    explicit CAudioEncoderG726(int32_t codec) noexcept : CAudioEncoderBase(codec) {}
    void Release() noexcept override { delete this; }
    // "Bitrate" stores the value; "BigEndian" stores 1 for nonzero, else 0.
    int SetParameter(const char* name, int value) noexcept override;
    // "Bitrate", then "BigEndian".
    int GetParameters(AudioCodecInfo* info) noexcept override;
    // Applies the stored rate and bit order and restarts the state; 0 (and
    // the engine untouched) for a rate other than 16, 24, 32, 40.
    int Init() noexcept override;
    // inBytes / 2 samples (an odd last byte is ignored) into packed codes; a
    // last packing group the input does not fill is completed with silence.
    // out needs 1 byte per 4 samples (16), 3 per 8 (24), 1 per 2 (32), 5 per
    // 8 (40), rounded up to whole groups; *outBytes is not read. Returns 1,
    // or 0 for null pointers or a negative inBytes.
    int Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;

    CG726Encoder engine;
    int32_t Bitrate = 0;
    int32_t BigEndian = 0;
};

// Receiving decoder at 16, 24, 32 or 40 kbit/s; ready at construction for
// 16 kbit/s big-endian payloads. Every "Bitrate" or "BigEndian" change
// restarts the ADPCM state.
class CAudioDecoderG726 final : public CAudioDecoderBase {
public:
    explicit CAudioDecoderG726(int32_t codec) noexcept;
    void Release() noexcept override { delete this; }
    // Stores the format and restarts the engine with the stored parameters.
    int Init(int channels, int bitsPerSample, int sampleRate) noexcept override;
    // Packed codes to PCM; out needs 2 bytes per code (8, 16/3, 4 and 16/5
    // bytes per payload byte at 16, 24, 32 and 40 kbit/s, a last partial
    // group of 3 or 5 bytes counting whole); *outBytes is not read. Returns
    // 0 with *outBytes 0 for any other rate, 0 for null pointers or a
    // negative inBytes.
    int Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept override;
    int SetParameter(const char* name, int value) noexcept override;
    // "Bitrate", "BigEndian", "SetWavOutShift".
    int GetParameters(AudioCodecInfo* info) noexcept override;

    int32_t Bitrate = 16;
    int32_t BigEndian = 1;
    int32_t SetWavOutShift = 0;
    CG726Decoder engine;
};

}  // namespace vela

#endif  // VELA_WAVEFORM_G726_CODERS_H
