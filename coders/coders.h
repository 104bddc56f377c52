// SPDX-License-Identifier: Apache-2.0
// The coder framework: what every concrete coder shares. The interfaces
// themselves are public (VelaAudioCodec.h); the factory tables that build
// the coders sit above every coder, in factory/factory.h.
#ifndef VELA_CODERS_CODERS_H
#define VELA_CODERS_CODERS_H

#include <cstddef>
#include <cstdint>

#include "VelaAudioCodec.h"
#include "base/param_names.h"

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

// How a coder compares the parameter names it is given with its own.
enum class NameCase { kExact, kIgnore };

// One named parameter of a coder: its name as the coder spells it, the
// field that holds it, and which values it takes: every value, the values
// `accepts` allows, or (flag) every value, nonzero stored as 1. A coder's
// table of these, in its export order, serves both SetParameter and
// GetParameters.
template <class Coder>
struct CoderParam {
    const char* name;
    int32_t Coder::*field;
    bool (*accepts)(int32_t value) = nullptr;  // null: every value
    bool flag = false;
};

// SetParameter through a table: the first row whose name matches takes the
// value into its field and is returned. Null, with nothing changed, for a
// name no row has or a value its row refuses.
template <class Coder, std::size_t N>
const CoderParam<Coder>* SetFromTable(Coder& coder, const CoderParam<Coder> (&table)[N], NameCase match,
                                      const char* name, int32_t value) noexcept {
    for (const auto& row : table) {
        const bool same = match == NameCase::kExact ? NameEquals(name, row.name) : NameEqualsIgnoreCase(name, row.name);
        if (!same) continue;
        if (row.accepts != nullptr && !row.accepts(value)) return nullptr;
        coder.*row.field = row.flag ? (value != 0 ? 1 : 0) : value;
        return &row;
    }
    return nullptr;
}

// GetParameters through a table: every row's current value, in table order.
template <class Coder, std::size_t N>
int ExportTable(const Coder& coder, const CoderParam<Coder> (&table)[N], AudioCodecInfo* info) noexcept {
    ParamValue values[N];
    for (std::size_t i = 0; i < N; ++i) values[i] = {table[i].name, coder.*table[i].field};
    return ExportParameters(info, values);
}

// The buffer contract of every Encode and Decode.
//
// A call is refused before anything is written when its arguments can't be
// used: a null out or outBytes, a negative inBytes, or a null in with
// inBytes above 0 (an empty input needs no buffer, so in may be null then,
// as the data() of an empty std::vector is). A refused call returns 0,
// leaves out as it was and leaves *outBytes as the caller set it. Coders
// that take *outBytes as the capacity of out check the room they need with
// FitsCapacity before they write, and refuse the same way when it is not
// there. A failed Init changes nothing.
//
// Some coders keep a behaviour their format's description fixes:
// - the G.711, G.726, ICanTek, AMR-NB and GSM 06.10 coders and the mono
//   IMA ADPCM encoder write what their format gives for the input and don't
//   read *outBytes: the caller provides the room;
// - the PCM encoder also refuses an empty input and a capacity of 0 or
//   less, and cuts a longer input at the capacity (result 1, *outBytes
//   unchanged, as it is the count written);
// - the Microsoft ADPCM decoder and the stereo IMA ADPCM encoder fill block
//   after block (chunk after chunk) and return 0 at the first that doesn't
//   fit, with the earlier ones written and *outBytes unchanged;
// - the G.729A and G.722.1 coders run RunWholeFrames: room that runs out
//   ends the loop with 0 and *outBytes set to the bytes written so far;
// - the ICanTek decoder sets *outBytes to 0 on entry, the G.726 decoder at
//   an unknown rate sets it to 0, and the AAC decoder sets it to 0 when
//   faad2 delivers no PCM (or a frame larger than the capacity);
// - the G.726 engine's CG726Encoder::Encode always returns 1, also for a
//   null outBytes, which CAudioEncoderG726 refuses before the engine sees it;
// - the G.729A and G.722.1 decoders store the format of an Init before they
//   refuse it, and the ACM decoder releases what an earlier Init set up
//   before it tries a new format.
inline bool BuffersUsable(const void* in, int inBytes, const void* out, const int* outBytes) noexcept {
    return out != nullptr && outBytes != nullptr && inBytes >= 0 && (in != nullptr || inBytes == 0);
}

// Whether a host buffer can be handed to an engine as 16-bit samples
// directly; one that is not aligned for them goes through a copy.
inline bool AlignedForSamples(const void* p) noexcept {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(int16_t) == 0;
}

// Whether `needed` bytes fit the capacity in *outBytes; a negative capacity
// holds nothing.
inline bool FitsCapacity(const int* outBytes, int64_t needed) noexcept { return needed <= *outBytes; }

// The whole-frame loop of the G.729A and G.722.1 coders: while a whole unit
// of inUnit bytes remains and outUnit bytes of room are left in the
// capacity *outBytes, frame(unit, output) codes the unit at `unit` into the
// outUnit bytes at `output`. A frame without room is not coded, so the
// input left over can be passed again. *outBytes receives the bytes
// written; 1 when the whole input was used, 0 when some was left over. An
// inUnit of 0 or less takes no frame. Refused calls follow BuffersUsable.
template <class Frame>
int RunWholeFrames(const void* in, int inBytes, int64_t inUnit, void* out, int* outBytes, int outUnit,
                   Frame&& frame) noexcept {
    if (!BuffersUsable(in, inBytes, out, outBytes)) return 0;
    const int capacity = *outBytes;
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    int written = 0;
    int64_t remaining = inBytes;
    while (inUnit > 0 && remaining >= inUnit && capacity - written >= outUnit) {
        frame(src, dst + written);
        src += inUnit;
        remaining -= inUnit;
        written += outUnit;
    }
    *outBytes = written;
    return remaining == 0 ? 1 : 0;
}

}  // namespace vela

#endif  // VELA_CODERS_CODERS_H
