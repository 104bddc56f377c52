// SPDX-License-Identifier: Apache-2.0
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "VelaCodecFacts.h"
#include "base/param_names.h"

namespace vela {

// Translates between packet types and codec records in both directions from one constant table,
// and maps talk codec values to their names and back. From type to record, a binary search finds
// the row and its fields are copied into the record. From record to type, a switch on the codec
// picks a rule, and the rule scans the same table in order for the first row that agrees. A record
// owns its parameter array, so assignment, refilling and destruction release it through the
// function below, which leaves pointer and count agreeing and can be repeated without harm.
void ClearParameters(AudioCodecInfo& info) noexcept {
    delete[] info.params;
    info.params = nullptr;
    info.paramCount = 0;
}

namespace {

// Indexed by codec value minus 1, so the order is part of the meaning: value 1 reads entry 0,
// value 12 reads entry 11. The assertion below checks the length but not the order.
constexpr const char* kTalkCodecNames[] = {
    "TALK_AUDIO_PCM",          "TALK_AUDIO_G711_ALAW",       "TALK_AUDIO_G711_MULAW",
    "TALK_AUDIO_G726_16_B",    "TALK_AUDIO_G726_32_B",       "TALK_AUDIO_G726_24_L",
    "TALK_AUDIO_G726_32_L",    "TALK_AUDIO_G7221_16K",       "TALK_AUDIO_G729A",
    "TALK_AUDIO_GSM_0610",     "TALK_AUDIO_IMAADPCM_MS_2CH", "TALK_AUDIO_IMAADPCM_MS_1CH",
};
static_assert(std::size(kTalkCodecNames) == 12, "twelve talk codecs, values 1 to 12");

using namespace PacketType;

// Parameter names spelled as the decoders that take them spell them.
using param::kBandwidth;
using param::kBigEndian;
using param::kBitrate;
using param::kBitrateBps;
using param::kOutputScale;
using param::kSetWavOutShift;
using param::kSwapByte;
using param::kType;

// The AudioCodecInfo constructor writes the same 101 as a literal, so a change here has to be made
// there too.
constexpr int32_t kDefaultAuxCode = 101;
constexpr int32_t kAcm8000Bits8AuxCode = 100;

// The packet types the library knows, sorted by type. Columns: type, codec,
// sample rate, channels, bits per sample, parameter count, parameters in the
// order a decoder is to be given them, and (when not kBackOwn) which records
// map back to the type.
constexpr PacketTypeRow kPacketTypes[] = {
    {kAcm16000, AUDIO_CODEC_ACM, 16000, 1, 16, 0, {}},
    {kOther16000, AUDIO_CODEC_OTHER, 16000, 1, 16, 0, {}},

    {kPcm8000, AUDIO_CODEC_PCM, 8000, 1, 16, 0, {}},
    {kG726_24_LittleEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 24}, {kBigEndian, 0}}},
    {kG726_32_BigEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 32}, {kBigEndian, 1}}},
    {kAac16000Stereo, AUDIO_CODEC_AAC, 16000, 2, 16, 0, {}},
    {kAdpcmEtroVision, AUDIO_CODEC_ADPCM_MS_ETROVISION, 8000, 2, 16, 0, {}},
    {kG726_16_BigEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 16}, {kBigEndian, 1}}},
    {kG726_16_LittleEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 16}, {kBigEndian, 0}}},
    {kG726_24_BigEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 24}, {kBigEndian, 1}}},
    {kG726_32_LittleEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 32}, {kBigEndian, 0}}},
    {kG726_40_BigEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 40}, {kBigEndian, 1}}},
    {kG726_40_LittleEndian, AUDIO_CODEC_G726, 8000, 1, 16, 2, {{kBitrate, 40}, {kBigEndian, 0}}},
    {kGsm0610, AUDIO_CODEC_GSM0610, 8000, 1, 16, 0, {}},
    {kPcm8000Swapped, AUDIO_CODEC_PCM, 8000, 1, 16, 1, {{kSwapByte, 1}}},
    {kG726_16_Shift2, AUDIO_CODEC_G726, 8000, 1, 16, 3, {{kBitrate, 16}, {kBigEndian, 1}, {kSetWavOutShift, 2}}},
    {kG726_24_Shift3, AUDIO_CODEC_G726, 8000, 1, 16, 3, {{kBitrate, 24}, {kBigEndian, 1}, {kSetWavOutShift, 3}}},
    {kG726_32_Shift2, AUDIO_CODEC_G726, 8000, 1, 16, 3, {{kBitrate, 32}, {kBigEndian, 1}, {kSetWavOutShift, 2}}},
    {kG726_40_Shift2, AUDIO_CODEC_G726, 8000, 1, 16, 3, {{kBitrate, 40}, {kBigEndian, 1}, {kSetWavOutShift, 2}}},

    {kAac44100Stereo, AUDIO_CODEC_AAC, 44100, 2, 16, 0, {}},
    {kAac8000Stereo, AUDIO_CODEC_AAC, 8000, 2, 16, 0, {}},
    {kAac6000, AUDIO_CODEC_AAC, 6000, 1, 16, 0, {}},
    {kAac4000, AUDIO_CODEC_AAC, 4000, 1, 16, 0, {}},
    {kAac3000, AUDIO_CODEC_AAC, 3000, 1, 16, 0, {}},
    {kAac2000, AUDIO_CODEC_AAC, 2000, 1, 16, 0, {}},
    {kAac1000, AUDIO_CODEC_AAC, 1000, 1, 16, 0, {}},
    {kAac32000Stereo, AUDIO_CODEC_AAC, 32000, 2, 16, 0, {}},
    {kAac48000Stereo, AUDIO_CODEC_AAC, 48000, 2, 16, 0, {}},
    {kAac24000, AUDIO_CODEC_AAC, 24000, 1, 16, 0, {}},
    {kAac8000, AUDIO_CODEC_AAC, 8000, 1, 16, 0, {}, kBackNone},
    {kAac16000, AUDIO_CODEC_AAC, 16000, 1, 16, 0, {}, kBackNone},
    {kAac32000, AUDIO_CODEC_AAC, 32000, 1, 16, 0, {}, kBackNone},
    {kAac40000, AUDIO_CODEC_AAC, 40000, 1, 16, 0, {}, kBackNone},
    {kAac48000, AUDIO_CODEC_AAC, 48000, 1, 16, 0, {}, kBackNone},
    {kAac56000, AUDIO_CODEC_AAC, 56000, 1, 16, 0, {}, kBackNone},
    {kAac64000, AUDIO_CODEC_AAC, 64000, 1, 16, 0, {}, kBackNone},
    {kAac72000, AUDIO_CODEC_AAC, 72000, 1, 16, 0, {}, kBackNone},
    {kAac80000, AUDIO_CODEC_AAC, 80000, 1, 16, 0, {}, kBackNone},
    {kAac88000, AUDIO_CODEC_AAC, 88000, 1, 16, 0, {}, kBackNone},
    {kAac48000Alt, AUDIO_CODEC_AAC, 48000, 1, 16, 0, {}, kBackNone},

    {kAcm22050, AUDIO_CODEC_ACM, 22050, 1, 16, 0, {}},
    {kImaAdpcm8000StereoAlt, AUDIO_CODEC_IMA_ADPCM, 8000, 2, 16, 0, {}, kBackNone},
    {kImaAdpcm16000, AUDIO_CODEC_IMA_ADPCM, 16000, 2, 16, 0, {}},
    {kImaAdpcm8000Stereo, AUDIO_CODEC_IMA_ADPCM, 8000, 2, 16, 0, {}},
    {kPcm8000Bits8, AUDIO_CODEC_PCM, 8000, 1, 8, 0, {}},
    {kAcm8000Bits8, AUDIO_CODEC_ACM, 8000, 1, 8, 0, {}},

    {kG711MuLaw, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 1}}},
    {kG711ALaw, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 0}}},
    {kG7221_24000, AUDIO_CODEC_G7221, 16000, 1, 16, 2, {{kBitrateBps, 24000}, {kBandwidth, 7000}}},
    {kG7221_32000, AUDIO_CODEC_G7221, 16000, 1, 16, 2, {{kBitrateBps, 32000}, {kBandwidth, 7000}}},
    {kG711MuLawStereo, AUDIO_CODEC_G711, 8000, 2, 16, 1, {{kType, 1}}},
    {kG711ALawAlt, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 0}}, kBackNone},
    {kG711MuLawScale8, AUDIO_CODEC_G711, 8000, 1, 16, 2, {{kType, 1}, {kOutputScale, 8}}},
    {kG72x2ICanTek, AUDIO_CODEC_G72X2_ICANTEK, 8000, 1, 16, 0, {}},
    {kG711_12000, AUDIO_CODEC_G711, 12000, 1, 16, 0, {}},

    {kAmr4750, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 4750}}},
    {kAmr5150, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 5150}}},
    {kAmr5900, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 5900}}},
    {kAmr6700, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 6700}}},
    {kAmr7400, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 7400}}},
    {kAmr7950, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 7950}}},
    {kAmr10200, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 10200}}},
    {kAmr12200, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kBitrateBps, 12200}}},

    {kPcm12000Bits8, AUDIO_CODEC_PCM, 12000, 1, 8, 0, {}},
    {kPcm12000Swapped, AUDIO_CODEC_PCM, 12000, 1, 16, 1, {{kSwapByte, 1}}},
    {kPcm24000Bits8, AUDIO_CODEC_PCM, 24000, 1, 8, 0, {}},
    {kPcm24000Swapped, AUDIO_CODEC_PCM, 24000, 1, 16, 1, {{kSwapByte, 1}}},
    {kPcm48000Bits8, AUDIO_CODEC_PCM, 48000, 1, 8, 0, {}},
    {kPcm48000Swapped, AUDIO_CODEC_PCM, 48000, 1, 16, 1, {{kSwapByte, 1}}},
    {kPcm16000Swapped, AUDIO_CODEC_PCM, 16000, 1, 16, 1, {{kSwapByte, 1}}},
    {kPcm11950, AUDIO_CODEC_PCM, 11950, 1, 16, 0, {}},
    {kImaAdpcm8000Mono, AUDIO_CODEC_IMA_ADPCM, 8000, 1, 16, 0, {}},
    {kPcm16000, AUDIO_CODEC_PCM, 16000, 1, 16, 0, {}},
    {kPcm11025, AUDIO_CODEC_PCM, 11025, 1, 16, 0, {}, kBackOwn | kBackAcm},
};
// The count hosts are told is counted from these lines at configure time
// (vela_count_packet_type_rows); the compiler counts them again.
static_assert(std::size(kPacketTypes) == VELA_KNOWN_PACKET_TYPE_COUNT, "the count hosts are told is the count of rows");

// Strictly less, so two rows with the same type fail the build just as rows out of order do. The
// loop starts at 1 because each step looks back one row.
constexpr bool StrictlySortedByType() {
    for (std::size_t i = 1; i < std::size(kPacketTypes); ++i) {
        if (!(kPacketTypes[i - 1].type < kPacketTypes[i].type)) return false;
    }
    return true;
}
// std::lower_bound in FindPacketType needs this order, and BackRow depends on it too: where
// several rows agree, the lowest type wins.
static_assert(StrictlySortedByType(), "the look-up is a binary search");

// Checks that each count lies between 0 and the three slots a row has. A count lower than the
// number of entries written still passes, and the surplus entries are then not read.
constexpr bool ParamCountsFit() {
    for (const auto& row : kPacketTypes) {
        if (row.paramCount < 0 || row.paramCount > static_cast<int32_t>(std::size(row.params))) return false;
        for (int32_t i = 0; i < row.paramCount; ++i) {
            // Slots left out of a row's braces are zeroed, so a count of 2 with one parameter
            // written meets a null name here. FindRowParameter hands these names to strcmp, which
            // needs them non-null.
            if (row.params[i].name == nullptr) return false;
        }
    }
    return true;
}
static_assert(ParamCountsFit(), "every listed parameter has a name");

// Pins how many rows the way back skips, so that adding or dropping a kBackNone mark is a
// deliberate change that also updates the number below.
constexpr std::size_t RowsNoRecordMapsBackTo() {
    std::size_t n = 0;
    for (const auto& row : kPacketTypes) n += row.back == kBackNone ? 1 : 0;
    return n;
}
static_assert(RowsNoRecordMapsBackTo() == 13, "eleven AAC types, 0x3002 and 0x4007 map back to none");

// The way back. Each rule below says which fields of a record select a
// packet type; the type itself is the first row of kPacketTypes that maps
// back (its back column) and whose fields agree.

const PacketTypeParam* FindRowParameter(const PacketTypeRow& row, const char* name) noexcept {
    // Returns a pointer into the constant table, or null when the name is missing. A row without
    // parameters skips the loop. The comparison is case-sensitive.
    for (int32_t i = 0; i < row.paramCount; ++i) {
        if (std::strcmp(row.params[i].name, name) == 0) return &row.params[i];
    }
    return nullptr;
}

// Tells a row that spells a parameter out from one that is silent about it, a difference
// RowParameter hides when the value equals the default.
bool NamesParameter(const PacketTypeRow& row, const char* name) noexcept {
    return FindRowParameter(row, name) != nullptr;
}

// A parameter of a row, or its default when the row lacks it.
int32_t RowParameter(const PacketTypeRow& row, const char* name, int32_t fallback) noexcept {
    const PacketTypeParam* p = FindRowParameter(row, name);
    return p != nullptr ? p->value : fallback;
}

// Walks the table from the lowest type up and returns the first row that may map back for this
// codec and that satisfies match, or null. Rows marked kBackNone fail both tests below, whatever
// their fields.
template <class Match>
const PacketTypeRow* BackRow(int32_t codec, Match&& match) noexcept {
    for (const auto& row : kPacketTypes) {
        // The second test lets a row of another codec answer for ACM: kPcm11025 carries both
        // flags, so it serves PCM records and also ACM records of 11025 Hz.
        const bool back = (row.codec == codec && (row.back & kBackOwn) != 0) ||
                          (codec == AUDIO_CODEC_ACM && (row.back & kBackAcm) != 0);
        if (back && match(row)) return &row;
    }
    return nullptr;
}

// A parameter of the record, or its default when the record lacks it.
int32_t ParameterOr(const AudioCodecInfo& info, const char* name, int32_t fallback) noexcept {
    // GetParameter writes value only when it finds the name, so the fallback set here survives a
    // miss and the result code can be ignored.
    int value = fallback;
    info.GetParameter(name, value);
    return value;
}

// Serves AAC and ACM, and ignores channels and bit depth. A mono AAC record at 16000 Hz therefore
// yields kAac16000Stereo, since the mono row is kBackNone, and AAC at 40000 Hz yields null.
const PacketTypeRow* BySampleRate(const AudioCodecInfo& info) noexcept {
    return BackRow(info.codecType, [&](const PacketTypeRow& row) { return row.sampleRate == info.sampleRate; });
}

// "Type" 0 (A-law) has one code whatever the format. For μ-law, stereo has
// its own code; in mono an "OutputScale" that a row names decides, and
// otherwise the rate of the row that names no parameters at all (12000 Hz).
const PacketTypeRow* ForG711(const AudioCodecInfo& info) noexcept {
    // A record without a type counts as μ-law.
    const int32_t law = ParameterOr(info, kType, 1);
    // Rows without a type read as μ-law too, which makes kG711_12000 pass this test; the lambdas
    // below have to allow for that.
    const auto lawOf = [](const PacketTypeRow& row) { return RowParameter(row, kType, 1); };
    // kG711ALawAlt is kBackNone, so this finds kG711ALaw.
    if (law == 0) return BackRow(AUDIO_CODEC_G711, [&](const PacketTypeRow& row) { return lawOf(row) == 0; });
    if (law != 1) return nullptr;
    // Sample rate and output scale play no part for stereo. A channel count other than 2 goes on
    // as mono.
    if (info.channels == 2) {
        return BackRow(AUDIO_CODEC_G711, [&](const PacketTypeRow& row) { return lawOf(row) == 1 && row.channels == 2; });
    }
    // A missing scale reads as 1 in the record and in the row alike, so no scale or 1 selects
    // kG711MuLaw and 8 selects kG711MuLawScale8.
    const int32_t scale = ParameterOr(info, kOutputScale, 1);
    const PacketTypeRow* byScale = BackRow(AUDIO_CODEC_G711, [&](const PacketTypeRow& row) {
        // Requiring the type to be named keeps kG711_12000 out of this step, as its defaults would
        // otherwise pass for law 1 and scale 1.
        return NamesParameter(row, kType) && lawOf(row) == 1 && row.channels == 1 &&
               RowParameter(row, kOutputScale, 1) == scale;
    });
    if (byScale != nullptr) return byScale;
    // Reached with a scale that no mono row has. A scale of 4 at 12000 Hz gives kG711_12000, and
    // at 8000 Hz gives null.
    return BackRow(AUDIO_CODEC_G711, [&](const PacketTypeRow& row) {
        return row.paramCount == 0 && row.sampleRate == info.sampleRate;
    });
}

// The record and the row take the same defaults, so a record with no parameters means 16,
// big-endian, no shift, and gives kG726_16_BigEndian. The three values must agree together: 24
// with shift 3 finds kG726_24_Shift3, while 24 with shift 2 finds nothing. Sample rate and
// channels aren't compared.
const PacketTypeRow* ForG726(const AudioCodecInfo& info) noexcept {
    const int32_t bitrate = ParameterOr(info, kBitrate, 16);
    // Reduced to a bool on both sides, so any nonzero value in a record matches a row's 1.
    const bool bigEndian = ParameterOr(info, kBigEndian, 1) != 0;
    const int32_t outShift = ParameterOr(info, kSetWavOutShift, 0);
    return BackRow(AUDIO_CODEC_G726, [&](const PacketTypeRow& row) {
        return RowParameter(row, kBitrate, 16) == bitrate && (RowParameter(row, kBigEndian, 1) != 0) == bigEndian &&
               RowParameter(row, kSetWavOutShift, 0) == outShift;
    });
}

// Mono only. A row that names no byte order serves a 16-bit record with
// "swapbyte" set as well, when no row of that rate names it; at 8 bits the
// byte order plays no part.
const PacketTypeRow* ForPcm(const AudioCodecInfo& info) noexcept {
    if (info.channels != 1) return nullptr;
    // Forced to false at other depths, so an 8-bit record with the swap parameter set still
    // matches its 8-bit row.
    const bool swapped = info.bitsPerSample == 16 && ParameterOr(info, kSwapByte, 0) != 0;
    const auto format = [&](const PacketTypeRow& row) {
        return row.channels == 1 && row.sampleRate == info.sampleRate && row.bitsPerSample == info.bitsPerSample;
    };
    // The exact byte order goes first because 8000 Hz and 16000 Hz have both a plain and a swapped
    // row; the looser search below would return the plain one for a swapped record.
    const PacketTypeRow* exact = BackRow(AUDIO_CODEC_PCM, [&](const PacketTypeRow& row) {
        return format(row) && (RowParameter(row, kSwapByte, 0) != 0) == swapped;
    });
    if (exact != nullptr || info.bitsPerSample != 16) return exact;
    // Swapped 16-bit audio at 11025 Hz ends up here and gets kPcm11025. An unswapped record at
    // 12000 Hz gets null, because the one 16-bit row of that rate names the swap.
    return BackRow(AUDIO_CODEC_PCM,
                   [&](const PacketTypeRow& row) { return format(row) && !NamesParameter(row, kSwapByte); });
}

// By rate and channel count; a rate the catalogue codes only once takes any
// channel count.
const PacketTypeRow* ForImaAdpcm(const AudioCodecInfo& info) noexcept {
    const auto rate = [&](const PacketTypeRow& row) { return row.sampleRate == info.sampleRate; };
    const PacketTypeRow* exact = BackRow(AUDIO_CODEC_IMA_ADPCM, [&](const PacketTypeRow& row) {
        return rate(row) && row.channels == info.channels;
    });
    if (exact != nullptr) return exact;
    // No row has both rate and channel count, so the rate alone may decide, provided it is
    // unambiguous. At 16000 Hz there is one row, and a mono record gets kImaAdpcm16000. At 8000 Hz
    // a stereo and a mono row both qualify, so a record with 3 channels gets null.
    const PacketTypeRow* first = BackRow(AUDIO_CODEC_IMA_ADPCM, rate);
    const PacketTypeRow* other = first == nullptr ? nullptr : BackRow(AUDIO_CODEC_IMA_ADPCM, [&](const PacketTypeRow& row) {
        // Comparing addresses works because both scans walk the same array.
        return rate(row) && &row != first;
    });
    return other == nullptr ? first : nullptr;
}

// AMR and G.722.1 have no default rate: without "bitrate" there is no code.
const PacketTypeRow* ByBitrate(const AudioCodecInfo& info) noexcept {
    int bitrate = 0;
    // The result code matters here, as there is no fallback to stand in for a missing bitrate.
    if (info.GetParameter(kBitrateBps, bitrate) == 0) return nullptr;
    return BackRow(info.codecType, [&](const PacketTypeRow& row) {
        // Rows are matched on the bitrate alone; the bandwidth of the G.722.1 rows and the
        // record's sample rate are not compared.
        const PacketTypeParam* p = FindRowParameter(row, kBitrateBps);
        return p != nullptr && p->value == bitrate;
    });
}

// The maker formats, GSM 06.10 and the unnamed 16000 Hz codec have one code
// each, whatever the record says.
const PacketTypeRow* ByCodecAlone(const AudioCodecInfo& info) noexcept {
    // Depends on each of these codecs having a single row that maps back. With a second one, the
    // row of the lower type would win.
    return BackRow(info.codecType, [](const PacketTypeRow&) { return true; });
}

}  // namespace

PacketTypeTable PacketTypes() noexcept { return {kPacketTypes, std::size(kPacketTypes)}; }

const PacketTypeRow* FindPacketType(PacketType::kEnum type) noexcept {
    // lower_bound returns the first row whose type is not below the one sought, which may be a
    // different type or the end, so the end is ruled out before the row is read.
    const auto* end = std::end(kPacketTypes);
    const auto* it = std::lower_bound(std::begin(kPacketTypes), end, type,
                                      [](const PacketTypeRow& row, PacketType::kEnum t) { return row.type < t; });
    return (it != end && it->type == type) ? it : nullptr;
}

}  // namespace vela

// The null params matters most: the destructor, assignment and refilling all pass the pointer to
// delete[], which accepts null but not an indeterminate value.
AudioCodecInfo::AudioCodecInfo()
    : codecType(0), bitsPerSample(16), sampleRate(8000), auxCode(101), channels(1), paramCount(0), params(nullptr) {}

// Code that fills params itself must allocate it with new CodecParameter[n], since it is freed
// with delete[].
AudioCodecInfo::~AudioCodecInfo() { vela::ClearParameters(*this); }

AudioCodecInfo& AudioCodecInfo::operator=(const AudioCodecInfo& other) {
    // Without this, self-assignment would release the very array it is about to copy.
    if (&other == this) return *this;
    // Leaves the count at 0 and the pointer null until the copy is complete, so each early return
    // below hands back a consistent record. The old parameters are gone even if the allocation
    // then fails.
    vela::ClearParameters(*this);
    codecType = other.codecType;
    bitsPerSample = other.bitsPerSample;
    sampleRate = other.sampleRate;
    auxCode = other.auxCode;
    channels = other.channels;
    if (other.params == nullptr || other.paramCount <= 0) {
        // A record with no array has no parameters, whatever its count says.
        paramCount = other.params == nullptr ? 0 : other.paramCount;
        // An array with a count of zero or less is not copied, and a negative count becomes 0.
        if (paramCount < 0) paramCount = 0;
        return *this;
    }
    auto* copy = new (std::nothrow) CodecParameter[static_cast<std::size_t>(other.paramCount)];
    if (copy == nullptr) return *this;  // scalar fields copied, no parameters
    // Copies whole entries as bytes, so a name that fills its field without a terminator arrives
    // unchanged.
    std::memcpy(copy, other.params, sizeof(CodecParameter) * static_cast<std::size_t>(other.paramCount));
    params = copy;
    paramCount = other.paramCount;
    return *this;
}

// Returns 1 and sets value for the first entry with this name, or returns 0 and leaves value
// alone, which ParameterOr relies on. The match is case-sensitive, and a name as long as the field
// or longer never matches, so a stored name cut to fit is not mistaken for it.
int AudioCodecInfo::GetParameter(const char* name, int& value) const {
    if (name == nullptr || params == nullptr) return 0;
    for (int i = 0; i < paramCount; ++i) {
        // Bounded: a host-written name need not be terminated within its field.
        if (strncmp(params[i].name, name, sizeof params[i].name) == 0 &&
            std::strlen(name) < sizeof params[i].name) {
            value = params[i].value;
            return 1;
        }
    }
    return 0;
}

const char* GetAudioCodecName(TalkAudioCodec codec) {
    // Values outside 1 to 12 give an empty string, not null, so the result can be printed or
    // compared without a check.
    if (codec < 1 || codec > 12) return "";
    return vela::kTalkCodecNames[codec - 1];
}

// The inverse of GetAudioCodecName: entry i stands for value i + 1. A null or unknown name gives
// 0, which lies outside the valid range.
TalkAudioCodec GetAudioCodecType(const char* name) {
    if (name == nullptr) return static_cast<TalkAudioCodec>(0);
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(vela::kTalkCodecNames[i], name) == 0) return static_cast<TalkAudioCodec>(i + 1);
    }
    return static_cast<TalkAudioCodec>(0);
}

// The record must already be constructed, because its old array is released first. For a type with
// no row, the rate and bit depth of 0 set below are what the caller can test.
void GetAudioCodecInfoByPacketType(PacketType::kEnum type, AudioCodecInfo* info) {
    if (info == nullptr) return;
    vela::ClearParameters(*info);
    info->auxCode = vela::kDefaultAuxCode;
    info->sampleRate = 0;
    info->bitsPerSample = 0;
    const vela::PacketTypeRow* row = vela::FindPacketType(type);
    if (row == nullptr) return;  // codecType and channels stay as they were
    info->codecType = row->codec;
    info->channels = row->channels;
    info->sampleRate = row->sampleRate;
    info->bitsPerSample = row->bitsPerSample;
    // The one row whose auxiliary code differs from the default; the table has no column for it.
    if (row->type == PacketType::kAcm8000Bits8) info->auxCode = vela::kAcm8000Bits8AuxCode;
    // A row without parameters leaves params null instead of pointing to an empty array.
    if (row->paramCount == 0) return;
    auto* params = new (std::nothrow) CodecParameter[static_cast<std::size_t>(row->paramCount)];
    if (params == nullptr) return;  // the record stays consistent: no parameters
    for (int32_t i = 0; i < row->paramCount; ++i) {
        std::memset(params[i].name, 0, sizeof params[i].name);
        // Copies at most one byte less than the field after zeroing it, so the last byte stays 0
        // and a longer name is cut but still terminated.
        std::strncpy(params[i].name, row->params[i].name, sizeof params[i].name - 1);
        params[i].value = row->params[i].value;
    }
    // Attached once the entries are filled, pointer and count together.
    info->params = params;
    info->paramCount = row->paramCount;
}

// Leaves type untouched when info is null or no row agrees, so the caller should set it beforehand
// to a value it can recognise. A round trip need not return the starting type: kAac16000 becomes
// an AAC record of 16000 Hz, which maps back to kAac16000Stereo.
void GetPacketTypeByAudioCodecInfo(PacketType::kEnum& type, const AudioCodecInfo* info) {
    if (info == nullptr) return;
    const vela::PacketTypeRow* row = nullptr;
    switch (info->codecType) {
        case AUDIO_CODEC_AAC:
        case AUDIO_CODEC_ACM:
            row = vela::BySampleRate(*info);
            break;
        case AUDIO_CODEC_G711:
            row = vela::ForG711(*info);
            break;
        case AUDIO_CODEC_G726:
            row = vela::ForG726(*info);
            break;
        case AUDIO_CODEC_AMR:
        case AUDIO_CODEC_G7221:
            row = vela::ByBitrate(*info);
            break;
        case AUDIO_CODEC_PCM:
            row = vela::ForPcm(*info);
            break;
        case AUDIO_CODEC_IMA_ADPCM:
            row = vela::ForImaAdpcm(*info);
            break;
        default:  // no row maps back for ADPCM_MS, G.729, IMA ADPCM without headers
            row = vela::ByCodecAlone(*info);
            break;
    }
    if (row != nullptr) type = row->type;
}

// Returns the full number of types whatever the capacity, so a caller can pass null to learn the
// size, allocate, and call again. Types come out in ascending order.
int GetKnownPacketTypes(PacketType::kEnum* types, int capacity) {
    const vela::PacketTypeTable table = vela::PacketTypes();
    const int count = static_cast<int>(table.count);
    if (types != nullptr) {
        // A capacity below the count fills that many entries, and a zero or negative one writes
        // nothing because the loop doesn't start.
        const int n = capacity < count ? capacity : count;
        for (int i = 0; i < n; ++i) types[i] = table.rows[i].type;
    }
    return count;
}
