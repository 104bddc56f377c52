// The codec catalogue: the packet-type table and the talk codec names. The
// record and the enumerations themselves are public (VelaAudioCodec.h).
#ifndef VELA_CATALOGUE_CATALOGUE_H
#define VELA_CATALOGUE_CATALOGUE_H

#include "VelaAudioCodec.h"

namespace vela {

// Releases a record's parameter array and leaves it with none.
void ClearParameters(AudioCodecInfo& info) noexcept;

}  // namespace vela

#endif  // VELA_CATALOGUE_CATALOGUE_H
