// The coder framework: what every concrete coder shares. The interfaces
// themselves are public (VelaAudioCodec.h); the factory tables that build
// the coders sit above every coder, in factory/factory.h.
#ifndef VELA_CODERS_CODERS_H
#define VELA_CODERS_CODERS_H

#include <cstddef>
#include <cstdint>

#include "VelaAudioCodec.h"

namespace vela {

// One parameter as a coder reports it.
struct ParamValue {
    const char* name;
    int32_t value;
};

// The export convention every GetParameters with parameters follows:
// releases info's list, stores exactly these count entries in order, and
// leaves every other field of info alone. Returns 1, or 0 (with no
// parameters in info) when the array cannot be allocated or count is not
// positive; a null info is left alone and gives 0.
int ExportParameters(AudioCodecInfo* info, const ParamValue* params, int count) noexcept;

template <std::size_t N>
int ExportParameters(AudioCodecInfo* info, const ParamValue (&params)[N]) noexcept {
    return ExportParameters(info, params, static_cast<int>(N));
}

// The decoder Init shared by the PCM, IMA ADPCM, Microsoft ADPCM and
// EtroVision decoders: stores the format and succeeds.
inline int SharedDecoderInit(CAudioDecoderBase& decoder, int channels, int bitsPerSample,
                             int sampleRate) noexcept {
    return decoder.StoreFormat(channels, bitsPerSample, sampleRate);
}

}  // namespace vela

#endif  // VELA_CODERS_CODERS_H
