// SPDX-License-Identifier: Apache-2.0
// Call sequences through the C interface on up to four live handles of any
// codec: create, Init with any format, SetParameter with known, unknown
// and very long names, Decode/Encode with a capacity around the announced
// bound, GetParameters, GetFormat and Release in any order. The C layer
// promises more than the C++ coders do, and every call is checked for it:
// - VelaDecoderInit takes no format outside 1-8 channels, 8 or 16 bits,
//   1-384000 Hz;
// - a conversion whose capacity is below VelaDecoderMaxOutputBytes
//   (VelaEncoderMaxOutputBytes) returns 0, leaves the count and writes
//   nothing; so do unusable arguments;
// - any other conversion writes at most the bound and reports at most it;
// - records come back with counts in range and terminated names.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "VelaAudioCodec_c.h"
#include "VelaCodecFacts.h"
#include "fuzz/codec_values.h"
#include "fuzz/fuzz_harness.h"

namespace {

using namespace vela::fuzz;

struct Slot {
    VelaEncoder* encoder = nullptr;
    VelaDecoder* decoder = nullptr;

    bool Live() const { return encoder != nullptr || decoder != nullptr; }
    void Release() {
        VelaEncoderRelease(encoder);
        VelaDecoderRelease(decoder);
        encoder = nullptr;
        decoder = nullptr;
    }
};

bool CarriedFormat(int32_t channels, int32_t bits, int32_t rate) {
    return channels >= VELA_MIN_CHANNELS && channels <= VELA_MAX_CHANNELS && VELA_IS_PCM_BITS(bits) &&
           rate >= VELA_MIN_SAMPLE_RATE && rate <= VELA_MAX_SAMPLE_RATE;
}

// A parameter name in an allocation of exactly its length and terminator:
// one the coders know (in any case), an unknown one, a long run of the
// input's bytes, or a name of 255 or more letters.
std::vector<char> PickParamName(Reader& r) {
    const uint8_t kind = r.Byte();
    std::vector<char> name;
    switch (kind & 0x03) {
        case 0:
        case 1: {
            const char* picked = PickName(kind >> 2);
            if (picked != nullptr) name.assign(picked, picked + std::strlen(picked));
            break;
        }
        case 2: {
            std::size_t got = 0;
            const uint8_t* bytes = r.Take(r.Byte(), &got);
            for (std::size_t i = 0; i < got; ++i) {
                if (bytes[i] != 0) name.push_back(static_cast<char>(bytes[i]));
            }
            break;
        }
        default: {
            // A known name followed by padding: 255 letters, 256, or far more.
            const char* base = PickName(kind >> 2);
            if (base != nullptr) name.assign(base, base + std::strlen(base));
            const std::size_t lengths[] = {255, 256, 257, 4096};
            name.resize(lengths[(kind >> 6) & 0x03], 'a');
            break;
        }
    }
    name.push_back('\0');
    name.shrink_to_fit();
    return name;
}

constexpr std::size_t kGuardBytes = 64;
constexpr uint8_t kFill = 0xCD;
constexpr int32_t kMaxRoom = 4 << 20;

// The capacity a control byte announces around the bound.
int32_t CapacityAround(uint8_t control, int32_t bound) {
    switch (control & 0x07) {
        case 0: return bound;
        case 1: return bound + 1;
        case 2: return bound + 37;
        case 3: return bound > 0 ? bound - 1 : 0;
        case 4: return 0;
        case 5: return bound / 2;
        case 6: return -1;
        default: return INT_MIN;
    }
}

// One conversion with the checks of the C interface's contract.
template <class Convert, class Bound>
void CheckedConvert(Reader& r, Convert&& convert, Bound&& boundOf) {
    const std::size_t want = r.U16();
    const uint8_t control = r.Byte();
    std::size_t length = 0;
    const uint8_t* payload = r.Take(want, &length);
    // The payload in an allocation of exactly its size.
    std::unique_ptr<uint8_t[]> in(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(in.get(), payload, length);

    int32_t inBytes = static_cast<int32_t>(length);
    if ((control & 0x40) != 0) inBytes = (control & 0x01) != 0 ? INT_MIN : -inBytes - 1;
    const int32_t bound = boundOf(inBytes);
    if (bound < 0) Fail("negative bound", bound);
    if (inBytes < 0 && bound != 0) Fail("bound for a negative input", bound);

    const int32_t capacity = CapacityAround(control, bound);
    // Room for the larger of capacity and bound, so a write up to the bound
    // lands in checked memory; the output at the storage's end, so the heap
    // redzone follows the trailing guard.
    const int32_t room = std::max(std::max(capacity, bound), int32_t{0});
    if (room > kMaxRoom) return;
    // The output starts on a 16-byte boundary, as a host's buffer does.
    static std::vector<uint8_t> storage(static_cast<std::size_t>(kMaxRoom) + 2 * kGuardBytes + 16);
    uint8_t* const end = storage.data() + storage.size();
    auto start = reinterpret_cast<std::uintptr_t>(end - (static_cast<std::size_t>(room) + 2 * kGuardBytes));
    start &= ~static_cast<std::uintptr_t>(15);
    uint8_t* const front = reinterpret_cast<uint8_t*>(start);
    uint8_t* const out = front + kGuardBytes;
    const std::size_t used = static_cast<std::size_t>(end - front);
    std::memset(front, kFill, used);

    int32_t outBytes = capacity;
    const bool nullIn = (control & 0x08) != 0;
    const bool nullOut = (control & 0x10) != 0;
    const bool nullCount = (control & 0x20) != 0;
    const int32_t result = convert(nullIn ? nullptr : in.get(), inBytes, nullOut ? nullptr : out,
                                   nullCount ? nullptr : &outBytes);
    if (result != 0 && result != 1) Fail("result is neither 0 nor 1", result);

    const bool unusable = nullOut || nullCount || inBytes < 0 || (nullIn && inBytes > 0);
    if (unusable || capacity < bound) {
        if (result != 0) Fail("a refused call returned 1", capacity, bound);
        if (outBytes != capacity) Fail("a refused call changed the count", outBytes, capacity);
        if (FirstMismatch(front, used, kFill) != used) Fail("a refused call wrote", capacity, bound);
        return;
    }
    const bool counted = outBytes != capacity || result == 1;
    if (counted && (outBytes < 0 || outBytes > bound)) Fail("count beyond the bound", outBytes, bound);
    const std::size_t extent = static_cast<std::size_t>(counted ? outBytes : bound);
    if (FirstMismatch(front, kGuardBytes, kFill) != kGuardBytes) Fail("write before the output");
    const std::size_t tail = used - kGuardBytes - extent;
    if (FirstMismatch(out + extent, tail, kFill) != tail) {
        Fail("write past the reported output", static_cast<long>(extent), bound);
    }
}

// GetParameters on a record full of stale entries, then the record through
// the packet-type look-up, its names unterminated when the input says so.
template <class Get>
void CheckParameters(Reader& r, Get&& get) {
    VelaCodecInfo info;
    std::memset(&info, 0x7A, sizeof info);
    info.paramCount = VELA_MAX_PARAMETERS;
    const int32_t result = get(&info);
    if (result != 0 && result != 1) Fail("GetParameters result", result);
    if (info.paramCount < 0 || info.paramCount > VELA_MAX_PARAMETERS) Fail("parameter count", info.paramCount);
    if (result == 1) {
        for (int32_t i = 0; i < info.paramCount; ++i) {
            if (std::memchr(info.params[i].name, 0, sizeof info.params[i].name) == nullptr) {
                Fail("parameter name not terminated", i);
            }
        }
    }
    const uint8_t how = r.Byte();
    info.codecType = PickCodec(how);
    if ((how & 0x80) != 0 && info.paramCount > 0) std::memset(info.params[0].name, 'b', sizeof info.params[0].name);
    int32_t type = 0x5A5A;
    const int32_t found = VelaGetPacketTypeByCodecInfo(&info, &type);
    if (found != 0 && found != 1) Fail("look-up result", found);
    if (found == 0 && type != 0x5A5A) Fail("a failed look-up wrote the type", type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader r(data, size);
    Slot slots[4];
    int steps = 0;
    while (!r.Empty() && steps++ < 512) {
        const uint8_t op = r.Byte();
        Slot& s = slots[(op >> 4) & 0x03];
        switch (op & 0x07) {
            case 0:
            case 1: {
                s.Release();
                const int32_t codec = PickCodec(r.Byte());
                if ((op & 0x01) == 0) {
                    s.encoder = VelaCreateEncoder(codec);
                } else {
                    s.decoder = VelaCreateDecoder(codec);
                }
                break;
            }
            case 2: {
                const std::vector<char> name = PickParamName(r);
                const int32_t value = PickValue(r);
                // A null name now and then.
                const char* passed = (op & 0x08) != 0 ? nullptr : name.data();
                int32_t result = 0;
                if (s.encoder != nullptr) result = VelaEncoderSetParameter(s.encoder, passed, value);
                if (s.decoder != nullptr) result = VelaDecoderSetParameter(s.decoder, passed, value);
                if (result != 0 && result != 1) Fail("SetParameter result", result);
                if (passed == nullptr && result != 0) Fail("a null name was taken");
                break;
            }
            case 3: {
                const int32_t channels = PickValue(r);
                const int32_t bits = PickValue(r);
                const int32_t rate = PickValue(r);
                if (s.encoder != nullptr) {
                    const int32_t result = VelaEncoderInit(s.encoder);
                    if (result != 0 && result != 1) Fail("Init result", result);
                }
                if (s.decoder != nullptr) {
                    const int32_t result = VelaDecoderInit(s.decoder, channels, bits, rate);
                    if (result != 0 && result != 1) Fail("Init result", result);
                    if (result == 1 && !CarriedFormat(channels, bits, rate)) Fail("Init took a format", channels, bits);
                }
                break;
            }
            case 4:
            case 5:
                if (s.encoder != nullptr) {
                    CheckedConvert(
                        r, [&](const void* in, int32_t n, void* out, int32_t* count) {
                            return VelaEncoderEncode(s.encoder, in, n, out, count);
                        },
                        [&](int32_t n) { return VelaEncoderMaxOutputBytes(s.encoder, n); });
                } else if (s.decoder != nullptr) {
                    CheckedConvert(
                        r, [&](const void* in, int32_t n, void* out, int32_t* count) {
                            return VelaDecoderDecode(s.decoder, in, n, out, count);
                        },
                        [&](int32_t n) { return VelaDecoderMaxOutputBytes(s.decoder, n); });
                } else {
                    // No coder: the same reads, no call.
                    std::size_t got = 0;
                    const std::size_t want = r.U16();
                    r.Byte();
                    r.Take(want, &got);
                }
                break;
            case 6:
                if (s.encoder != nullptr) {
                    CheckParameters(r, [&](VelaCodecInfo* info) { return VelaEncoderGetParameters(s.encoder, info); });
                } else if (s.decoder != nullptr) {
                    CheckParameters(r, [&](VelaCodecInfo* info) { return VelaDecoderGetParameters(s.decoder, info); });
                    int32_t channels = -5, bits = -5, rate = -5;
                    if (VelaDecoderGetFormat(s.decoder, &channels, &bits, &rate) != 1) Fail("GetFormat refused");
                    if (VelaDecoderGetFormat(s.decoder, nullptr, &bits, &rate) != 0) Fail("GetFormat took null");
                }
                break;
            default:
                s.Release();
                break;
        }
    }
    for (Slot& s : slots) s.Release();
    return 0;
}
