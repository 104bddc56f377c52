// SPDX-License-Identifier: Apache-2.0
// The catalogue under arbitrary records: packet-type look-ups in both
// directions, record copies and parameter reads, on records whose fields and
// parameter lists come from the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "fuzz/fuzz_harness.h"

namespace {

using vela::fuzz::Fail;
using vela::fuzz::Reader;

// PickType indexes this table by selector byte, so inserting or reordering entries changes what an
// existing input means.
constexpr int32_t kKnownTypes[] = {
    PacketType::kAcm16000,           PacketType::kOther16000,         PacketType::kPcm8000,
    PacketType::kG726_24_LittleEndian, PacketType::kG726_32_BigEndian, PacketType::kAac16000Stereo,
    PacketType::kAdpcmEtroVision,    PacketType::kG726_16_BigEndian,  PacketType::kG726_16_LittleEndian,
    PacketType::kG726_24_BigEndian,  PacketType::kG726_32_LittleEndian, PacketType::kG726_40_BigEndian,
    PacketType::kG726_40_LittleEndian, PacketType::kGsm0610,          PacketType::kPcm8000Swapped,
    PacketType::kG726_16_Shift2,     PacketType::kG726_24_Shift3,     PacketType::kG726_32_Shift2,
    PacketType::kG726_40_Shift2,     PacketType::kAcm22050,           PacketType::kImaAdpcm8000Stereo,
    PacketType::kImaAdpcm16000,      PacketType::kPcm8000Bits8,       PacketType::kAcm8000Bits8,
    PacketType::kG711MuLaw,           PacketType::kG711ALaw,          PacketType::kG7221_24000,
    PacketType::kG7221_32000,        PacketType::kG711MuLawStereo,     PacketType::kG711MuLawScale8,
    PacketType::kG72x2ICanTek,       PacketType::kG711_12000,         PacketType::kAmr4750,
    PacketType::kAmr12200,           PacketType::kImaAdpcm8000Mono,
};
// PickType spends two selector ranges of this size, so with 128 entries or more its raw branch
// could no longer be reached.
constexpr int kKnownTypeCount = static_cast<int>(sizeof kKnownTypes / sizeof kKnownTypes[0]);

// A packet type: a known one, a neighbour of one (the table has runs), or raw.
int32_t PickType(Reader& r) {
    // With 35 entries, selectors 0-34 give a known type, 35-69 a neighbour and 70-255 a raw value.
    // The neighbour's offset is signed, from -128 to 127: selector 36 followed by 0xFF gives entry
    // 1 minus 1.
    const uint8_t sel = r.Byte();
    if (sel < kKnownTypeCount) return kKnownTypes[sel];
    if (sel < 2 * kKnownTypeCount) {
        return kKnownTypes[sel - kKnownTypeCount] + static_cast<int8_t>(r.Byte());
    }
    return static_cast<int32_t>(r.U32());
}

// Every record the library fills must hold a consistent, terminated list.
// A copy may carry over a hostile negative count of a record without a list.
void CheckRecord(const AudioCodecInfo& info, bool copied = false) {
    // A negative count is tolerated only in a copy without a list; the loop below then runs zero
    // times.
    if (info.paramCount < 0 && !(copied && info.params == nullptr)) {
        Fail("negative paramCount", info.paramCount);
    }
    // Must come before the loop, which reads through params.
    if (info.paramCount > 0 && info.params == nullptr) Fail("paramCount without params");
    for (int i = 0; i < info.paramCount; ++i) {
        // The search is limited to the name's own array, so a missing terminator is reported
        // without reading past it.
        if (std::memchr(info.params[i].name, 0, sizeof info.params[i].name) == nullptr) {
            Fail("unterminated parameter name", i);
        }
    }
}

// Fills a record with input-chosen fields and parameters. Names are known
// ones or raw text, always terminated within their 256 bytes, as the record
// layout requires.
void BuildRecord(Reader& r, AudioCodecInfo& info) {
    info.codecType = vela::fuzz::PickValue(r);
    info.bitsPerSample = vela::fuzz::PickValue(r);
    info.sampleRate = vela::fuzz::PickValue(r);
    info.auxCode = vela::fuzz::PickValue(r);
    info.channels = vela::fuzz::PickValue(r);
    // The record owns its list as a new[] array, so the one from an earlier step is freed before
    // the pointer is replaced. Resetting pointer and count together keeps the record consistent on
    // the path without a list.
    delete[] info.params;
    info.params = nullptr;
    info.paramCount = 0;
    // The low three bits give 0 to 7 parameters. With none, bit 3 asks for a negative count whose
    // size is the high four bits: 0x58 gives -5, while 0x08 gives 0.
    const uint8_t shape = r.Byte();
    const int count = shape & 0x07;
    if (count == 0) {
        // No list; the count may still be hostile.
        info.paramCount = (shape & 0x08) != 0 ? -static_cast<int>(shape >> 4) : 0;
        return;
    }
    info.params = new CodecParameter[count];
    info.paramCount = count;
    for (int i = 0; i < count; ++i) {
        CodecParameter& p = info.params[i];
        // Both copies below write at most one byte less than the array, so the zero in the last
        // byte survives as the terminator. The raw copy adds none of its own and depends on this.
        std::memset(p.name, 0, sizeof p.name);
        const uint8_t sel = r.Byte();
        const char* known = vela::fuzz::PickName(sel);
        // Raw text is used when the top bit is set, and also when the selector lands on the null
        // entry of the name table, as 31 does.
        if ((sel & 0x80) == 0 && known != nullptr) {
            std::strncpy(p.name, known, sizeof p.name - 1);
        } else {
            std::size_t got = 0;
            // Raw text may contain zero bytes, which end the name early, or be empty when the
            // input has run out.
            const uint8_t* text = r.Take(r.Byte(), &got);
            std::memcpy(p.name, text, got < sizeof p.name - 1 ? got : sizeof p.name - 1);
        }
        p.value = vela::fuzz::PickValue(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader r(data, size);
    // The records live through the whole input, so a look-up or an assignment often meets a record
    // that already holds a list from an earlier step.
    AudioCodecInfo records[3];
    int steps = 0;
    while (!r.Empty() && steps++ < 256) {
        const uint8_t op = r.Byte();
        // The two selectors share bits of the same byte and may name the same record. For example,
        // 0x2B is operation 3 with 5 % 3 = 2 and 1 % 3 = 1, so record 1 is assigned to record 2.
        AudioCodecInfo& a = records[(op >> 3) % 3];
        AudioCodecInfo& b = records[(op >> 5) % 3];
        switch (op & 0x07) {
            case 0: {
                const int32_t type = PickType(r);
                GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &a);
                // Runs whether or not the type was known, and in the strict form: a negative count
                // left in the record by a build step must not survive the look-up.
                CheckRecord(a);
                // A null record must be tolerated; the call only has to return.
                GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), nullptr);
                break;
            }
            case 1:
                BuildRecord(r, a);
                break;
            case 2: {
                // A marker to tell a hit from a miss: the look-up reports its answer through this
                // variable, so any other value afterwards counts as a found type.
                auto type = static_cast<PacketType::kEnum>(0x5A5A5A5A);
                GetPacketTypeByAudioCodecInfo(type, &a);
                GetPacketTypeByAudioCodecInfo(type, nullptr);
                // A type the look-up gives must describe a format again.
                if (type != static_cast<PacketType::kEnum>(0x5A5A5A5A)) {
                    // Only the consistency of the new record is checked. Its fields are not
                    // compared with those of the record the type came from.
                    AudioCodecInfo back;
                    GetAudioCodecInfoByPacketType(type, &back);
                    CheckRecord(back);
                }
                break;
            }
            case 3:
                a = b;  // also self-assignment when the selectors agree
                CheckRecord(a, true);
                // Each record frees its own array, so a shared one would be freed twice.
                // Self-assignment is excluded because there the pointers agree by nature.
                if (a.paramCount > 0 && b.paramCount > 0 && a.params == b.params && &a != &b) {
                    Fail("two records share one parameter array");
                }
                break;
            case 4: {
                // Exercises the copy constructor, where the assignment steps exercise operator=.
                // The reads below go to the copy, so they also test the list it carries.
                AudioCodecInfo copy(a);
                CheckRecord(copy, true);
                // A marker value that a failed look-up must leave alone. The name tried may be
                // unknown, empty or null.
                int value = 12345;
                const char* name = vela::fuzz::PickName(r.Byte());
                const int found = copy.GetParameter(name, value);
                if (found != 0 && found != 1) Fail("GetParameter result", found);
                if (found == 0 && value != 12345) Fail("GetParameter changed the value on a miss");
                // Keeps the remainder below from dividing by zero, or by a hostile negative count.
                if (copy.paramCount > 0) {
                    // Every stored name finds a parameter.
                    const CodecParameter& p = copy.params[r.Byte() % copy.paramCount];
                    // Only the result is tested, not the value: two entries may carry the same
                    // name, and the look-up may then answer with the other one.
                    if (copy.GetParameter(p.name, value) != 1) Fail("GetParameter misses a stored name");
                }
                break;
            }
            case 5: {
                const int32_t code = vela::fuzz::PickValue(r);
                const char* name = GetAudioCodecName(static_cast<TalkAudioCodec>(code));
                if (name == nullptr) Fail("GetAudioCodecName gave null", code);
                // An empty name is accepted as the answer for a code without one; any other name
                // must lead back to exactly the same code. The null test above has to come first,
                // since this line reads the first character.
                if (name[0] != '\0' && GetAudioCodecType(name) != code) {
                    Fail("talk codec name does not map back", code);
                }
                break;
            }
            case 6: {
                std::size_t got = 0;
                const uint8_t* text = r.Take(r.Byte(), &got);
                // The text is copied to the heap with a terminator added, so a read past the end
                // of the name is visible to AddressSanitizer. A zero byte inside the text ends the
                // name sooner.
                std::vector<char> name(text, text + got);
                name.push_back('\0');
                const TalkAudioCodec codec = GetAudioCodecType(name.data());
                // Holds for arbitrary text too: an unknown name must still give a value from 0 to
                // 12.
                if (codec < 0 || codec > 12) Fail("talk codec out of range", codec);
                GetAudioCodecType(nullptr);
                break;
            }
            default: {
                AudioCodecInfo moved;
                // Both assignments copy, since a named variable stands on the right of each. The
                // first fills a fresh record, the second replaces the list of one in use. The
                // temporary ends with this step, so the record must keep an array of its own for
                // later steps to read.
                moved = a;
                a = moved;
                CheckRecord(a, true);
                break;
            }
        }
    }
    return 0;
}
