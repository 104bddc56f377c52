// SPDX-License-Identifier: Apache-2.0
// Call sequences chosen by the input on up to four live coders of any codec
// at once, through the exported factories: create, SetParameter, Init,
// Encode/Decode, GetParameters and Release in any order. Coders of the same
// codec side by side exercise the state that objects must not share.
#include <cstdint>

#include "VelaAudioCodec.h"
#include "fuzz/codec_values.h"
#include "fuzz/fuzz_harness.h"

namespace {

using namespace vela::fuzz;

// Holds one coder at most, an encoder or a decoder: the create step empties the slot first and
// then fills one pointer. Both null means an empty slot, which the other steps must tolerate.
struct Slot {
    CAudioEncoderBase* encoder = nullptr;
    CAudioDecoderBase* decoder = nullptr;
    AudioCodecEnum codec = static_cast<AudioCodecEnum>(0);
    AcceptedParams accepted;

    bool Live() const { return encoder != nullptr || decoder != nullptr; }
    void Release() {
        // Both pointers go back to null after the release, so releasing an empty slot does nothing
        // and the sweep at the end cannot release a coder twice.
        if (encoder != nullptr) encoder->Release();
        if (decoder != nullptr) decoder->Release();
        encoder = nullptr;
        decoder = nullptr;
        accepted.Clear();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader r(data, size);
    Slot slots[4];
    Digest digest;  // not compared: the sequences have no twin to agree with
    int steps = 0;
    // The step cap bounds the time one input can take. An input that ends inside a step still
    // completes it, since missing bytes read as 0.
    while (!r.Empty() && steps++ < 512) {
        const uint8_t op = r.Byte();
        // The low three bits choose the operation and bits 4 and 5 the slot: 0x25 runs operation
        // 5, a payload, on slot 2.
        Slot& s = slots[(op >> 4) & 0x03];
        switch (op & 0x07) {
            case 0:
            case 1: {
                s.Release();
                // The selector wraps over the value table, which also holds undefined codecs: byte
                // 18 gives -1, and byte 22 starts again at 1.
                s.codec = static_cast<AudioCodecEnum>(PickCodec(r.Byte()));
                if ((op & 0x01) == 0) {
                    s.encoder = CreateAudioEncoder(s.codec);
                } else {
                    s.decoder = CreateAudioDecoder(s.codec);
                }
                // The factory and its rows must agree.
                const Direction dir = (op & 0x01) == 0 ? Direction::kEncoder : Direction::kDecoder;
                // Checked both ways: a codec without a row must give null, and one with a row must
                // give a coder, so a failed creation counts as a finding too.
                if (s.Live() != HasCoder(dir, s.codec)) Fail("factory and rows disagree", s.codec);
                if (s.decoder != nullptr && s.decoder->codecType != s.codec) Fail("decoder codecType");
                if (s.encoder != nullptr && s.encoder->codecType != s.codec) Fail("encoder codecType");
                break;
            }
            case 2: {
                // The arguments are read before the test for an empty slot, here and in the steps
                // below. The bytes a later step sees therefore do not depend on which coders this
                // build has.
                const char* name = PickName(r.Byte());
                const int32_t value = PickValue(r);
                if (!s.Live()) break;
                const int result = s.encoder != nullptr ? s.encoder->SetParameter(name, value)
                                                        : s.decoder->SetParameter(name, value);
                if (result != 0 && result != 1) Fail("SetParameter result", result);
                if (result == 1) s.accepted.Record(name, value);
                break;
            }
            case 3: {
                const int ch = PickValue(r);
                const int bits = PickValue(r);
                const int rate = PickValue(r);
                if (!s.Live()) break;
                // An encoder's Init takes no format, so the three values are consumed but unused
                // there.
                const int result = s.encoder != nullptr ? s.encoder->Init() : s.decoder->Init(ch, bits, rate);
                if (result != 0 && result != 1) Fail("Init result", result);
                break;
            }
            case 4:
            case 5: {
                const std::size_t want = r.U16();
                const uint8_t control = r.Byte();
                std::size_t length = 0;
                // The payload still points into the fuzz input and may be shorter than asked;
                // GuardedCall makes the exact-size copy.
                const uint8_t* payload = r.Take(want, &length);
                if (!s.Live()) break;
                // Worked out anew for each payload, because the bound depends on the coder as it
                // stands at this moment.
                const Room room = s.encoder != nullptr ? CoderRoom(*s.encoder, static_cast<long>(length), s.accepted)
                                                       : CoderRoom(*s.decoder, static_cast<long>(length), s.accepted);
                GuardedCall(control, payload, length, room, digest,
                            [&](const void* in, int n, void* out, int* outBytes) {
                                return s.encoder != nullptr ? s.encoder->Encode(in, n, out, outBytes)
                                                            : s.decoder->Decode(in, n, out, outBytes);
                            });
                break;
            }
            case 6:
                if (s.encoder != nullptr) CheckGetParameters(s.encoder, digest);
                if (s.decoder != nullptr) CheckGetParameters(s.decoder, digest);
                break;
            default:
                s.Release();
                break;
        }
    }
    // Coders still live when the input ends would otherwise leak on every run.
    for (Slot& s : slots) s.Release();
    return 0;
}
