// SPDX-License-Identifier: Apache-2.0
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"

namespace {

using Param = std::pair<std::string, int>;

// Gives a record exactly these parameters, as a host writing the fields
// directly would.
void SetParams(AudioCodecInfo& info, const std::vector<Param>& params) {
    // The array is taken to be owned by the record and allocated with new[], so the old one is
    // released here before being replaced; on a fresh record this is delete[] on null, which does
    // nothing. Pointer and count are cleared before the early return, so an empty list leaves null
    // and 0 rather than a dangling array.
    delete[] info.params;
    info.params = nullptr;
    info.paramCount = 0;
    if (params.empty()) return;
    info.params = new CodecParameter[params.size()];
    info.paramCount = static_cast<int32_t>(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // The field is zeroed first and strncpy stops one byte short of its size, so the last byte
        // stays zero. A name that is too long is therefore cut but still terminated, which
        // ParamsOf and the string comparisons need.
        std::memset(info.params[i].name, 0, sizeof info.params[i].name);
        std::strncpy(info.params[i].name, params[i].first.c_str(), sizeof info.params[i].name - 1);
        info.params[i].value = params[i].second;
    }
}

// The count alone drives the loop: zero or a negative count gives an empty list without touching
// the array, while a positive count needs a real array with terminated names. Array order is kept,
// so comparing two results also compares the order of their parameters.
std::vector<Param> ParamsOf(const AudioCodecInfo& info) {
    std::vector<Param> out;
    for (int i = 0; i < info.paramCount; ++i) out.emplace_back(info.params[i].name, info.params[i].value);
    return out;
}

// The cast lets the tests pass values that no table row has, such as 0x4001 or -1, and lets the
// expectations be written as plain numbers.
PacketType::kEnum Pt(int32_t value) { return static_cast<PacketType::kEnum>(value); }

// ---- The record ----------------------------------------------------------

TEST(AudioCodecInfo, NewRecordHoldsTheDefaults) {
    AudioCodecInfo info;
    EXPECT_EQ(info.codecType, 0);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.auxCode, 101);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.paramCount, 0);
    EXPECT_EQ(info.params, nullptr);
}

TEST(AudioCodecInfo, GetParameterIsExactAndFirstEntryWins) {
    AudioCodecInfo info;
    // "Type" appears twice, with 0 first and 9 last. Reading 0 shows that the search stops at the
    // first match, and the return value of 1 tells this stored zero apart from a name that was not
    // found.
    SetParams(info, {{"Type", 0}, {"Bitrate", 24}, {"Type", 9}});
    struct Case {
        const char* name;
        int result;
        int value;
    };
    // The last five names must all miss: different case, a mere prefix, a trailing space, an empty
    // name and null. A miss returns 0 and leaves the caller's variable alone, so each of these
    // expects the preset -5 back; callers can use that to supply a default.
    const std::array<Case, 7> cases = {{
        {"Type", 1, 0},
        {"Bitrate", 1, 24},
        {"type", 0, -5},
        {"Typ", 0, -5},
        {"Type ", 0, -5},
        {"", 0, -5},
        {nullptr, 0, -5},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        int v = -5;
        EXPECT_EQ(info.GetParameter(c.name, v), c.result);
        EXPECT_EQ(v, c.value);
    }
}

TEST(AudioCodecInfo, NoCountMeansNoParameters) {
    AudioCodecInfo info;
    SetParams(info, {{"Type", 1}});
    const int32_t realCount = info.paramCount;
    // The array still holds a valid "Type" entry during this loop, so only the count can stop the
    // search. The negative value matters because a count converted to an unsigned type would
    // become huge.
    for (int32_t count : {0, -3}) {
        info.paramCount = count;
        int v = 42;
        EXPECT_EQ(info.GetParameter("Type", v), 0);
        EXPECT_EQ(v, 42);
    }
    // The true count is put back so that count and array agree again before the record is
    // destroyed.
    info.paramCount = realCount;
}

TEST(AudioCodecInfo, UnterminatedNameFieldIsNotReadPastItsEnd) {
    AudioCodecInfo info;
    SetParams(info, {{"x", 1}});
    // Every byte of the field becomes 'a', leaving no terminator inside it. A plain string
    // comparison would run on into the value and beyond. None of the names tried, of 300, 256 and
    // 255 characters, may match, since a field without an end holds no complete name.
    std::memset(info.params[0].name, 'a', sizeof info.params[0].name);
    const std::string longName(300, 'a');
    const std::string fieldName(256, 'a');
    int v = 0;
    EXPECT_EQ(info.GetParameter(longName.c_str(), v), 0);
    EXPECT_EQ(info.GetParameter(fieldName.c_str(), v), 0);
    EXPECT_EQ(info.GetParameter(std::string(255, 'a').c_str(), v), 0);
}

TEST(AudioCodecInfo, AssignmentMakesAnIndependentCopy) {
    AudioCodecInfo target;
    // The target starts with three parameters and the source has two, so an assignment that kept
    // or appended old entries would show up in the final list.
    SetParams(target, {{"old", 1}, {"old2", 2}, {"old3", 3}});
    {
        // The inner block ends the source's life before the target is checked, so a target that
        // merely shared the array would be reading released memory. Each plain field is set to
        // something other than its default, so a field missed by the copy would show.
        AudioCodecInfo source;
        source.codecType = 7;
        source.bitsPerSample = 8;
        source.sampleRate = 11025;
        source.auxCode = 100;
        source.channels = 2;
        SetParams(source, {{"Bitrate", 40}, {"BigEndian", 0}});
        target = source;
        ASSERT_NE(target.params, source.params);
        // Changing the source after the assignment must not reach the target, which is still
        // expected to hold "Bitrate" 40 and "BigEndian" 0.
        std::strcpy(source.params[0].name, "changed");
        source.params[1].value = 77;
    }
    EXPECT_EQ(target.codecType, 7);
    EXPECT_EQ(target.bitsPerSample, 8);
    EXPECT_EQ(target.sampleRate, 11025);
    EXPECT_EQ(target.auxCode, 100);
    EXPECT_EQ(target.channels, 2);
    EXPECT_EQ(ParamsOf(target), (std::vector<Param>{{"Bitrate", 40}, {"BigEndian", 0}}));

    // The copy constructor is a separate path from assignment and has to allocate its own array
    // too; otherwise two records would hold the same one.
    AudioCodecInfo copy(target);
    EXPECT_NE(copy.params, target.params);
    EXPECT_EQ(ParamsOf(copy), ParamsOf(target));
}

TEST(AudioCodecInfo, SelfAssignmentChangesNothing) {
    AudioCodecInfo info;
    info.codecType = 5;
    SetParams(info, {{"Type", 1}, {"OutputScale", 8}});
    // Assignment normally replaces the target's array, and when both sides are the same record,
    // releasing it first would destroy the data about to be copied. The saved pointer shows that
    // the array stays where it was.
    const CodecParameter* before = info.params;
    AudioCodecInfo& alias = info;
    info = alias;
    EXPECT_EQ(info.params, before);
    EXPECT_EQ(info.codecType, 5);
    EXPECT_EQ(ParamsOf(info), (std::vector<Param>{{"Type", 1}, {"OutputScale", 8}}));
}

TEST(AudioCodecInfo, AssigningARecordWithoutAnArrayLeavesNoParameters) {
    // A host-built record may carry a count with no array, or an array with
    // no count; the copy must not claim parameters it does not hold.
    AudioCodecInfo source;
    // Three parameters are claimed while the pointer is still null. A copy that trusted the count
    // would read through null, so both fields decide whether there is anything to copy.
    source.paramCount = 3;
    AudioCodecInfo target;
    SetParams(target, {{"Type", 1}});
    target = source;
    EXPECT_EQ(target.params, nullptr);
    EXPECT_EQ(target.paramCount, 0);

    SetParams(source, {{"Type", 1}});
    source.paramCount = 0;
    target = source;
    EXPECT_EQ(target.params, nullptr);
    EXPECT_EQ(target.paramCount, 0);
    // The array has one entry, so the count is restored to 1 to match it before the record goes
    // away.
    source.paramCount = 1;
}

// ---- Talk codec names ----------------------------------------------------

TEST(TalkCodecNames, NamesAndValuesRoundTrip) {
    EXPECT_STREQ(GetAudioCodecName(TALK_AUDIO_PCM), "TALK_AUDIO_PCM");
    EXPECT_STREQ(GetAudioCodecName(TALK_AUDIO_IMAADPCM_MS_1CH), "TALK_AUDIO_IMAADPCM_MS_1CH");
    for (int v = 1; v <= 12; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(GetAudioCodecType(GetAudioCodecName(static_cast<TalkAudioCodec>(v))), v);
    }
    // These values sit just outside the valid range 1 to 12 and at both ends of the int range. The
    // answer is an empty string and not null, a difference EXPECT_STREQ does notice, so callers
    // can print the result without a check.
    for (int v : {0, 13, -1, 0x7FFFFFFF, static_cast<int>(0x80000000u)}) {
        EXPECT_STREQ(GetAudioCodecName(static_cast<TalkAudioCodec>(v)), "") << v;
    }
}

TEST(TalkCodecNames, LookupIsExact) {
    EXPECT_EQ(GetAudioCodecType("TALK_AUDIO_G729A"), TALK_AUDIO_G729A);
    EXPECT_EQ(GetAudioCodecType("TALK_AUDIO_G726_24_L"), TALK_AUDIO_G726_24_L);
    // Each name is a near miss: wrong case, one letter short, a trailing space, empty, or one
    // letter too long. The result 0 lies outside the codec values 1 to 12, so it can only mean
    // "not found".
    for (const char* name : {"talk_audio_g729a", "TALK_AUDIO_G729", "TALK_AUDIO_G729A ", "", "TALK_AUDIO_PCMX"}) {
        EXPECT_EQ(GetAudioCodecType(name), 0) << name;
    }
    EXPECT_EQ(GetAudioCodecType(nullptr), 0);
}

// ---- Packet type to description ------------------------------------------

// The table's order and size are checked where it is written
// (catalogue/catalogue.cpp, at compile time); here, that the look-up finds
// every row and that each family of types (the high byte: PCM, G.711,
// G.726, AMR, ...) holds the number of types the camera formats define.
TEST(PacketTypeTable, LookUpFindsEveryRowAndEachFamilyHoldsItsTypes) {
    const auto table = vela::PacketTypes();
    std::map<int32_t, int> families;
    for (size_t i = 0; i < table.count; ++i) {
        // Shifting by 8 keeps the high byte, so 0x4008 counts towards family 0x40, and 0x3100 is
        // counted apart from the 0x30 types.
        ++families[static_cast<int32_t>(table.rows[i].type) >> 8];
        // Addresses are compared, not contents. The look-up must return the table's own row, and a
        // type listed twice would fail here because one of its two rows could never be the one
        // returned.
        EXPECT_EQ(vela::FindPacketType(table.rows[i].type), &table.rows[i]);
    }
    // The counts add up to 74 rows. Comparing whole maps also fails on a family that is not listed
    // here, so adding a packet type means updating this map.
    const std::map<int32_t, int> expected = {{0x00, 2},  {0x10, 17}, {0x20, 21}, {0x30, 5},
                                             {0x31, 1},  {0x40, 9},  {0x50, 8},  {0xA0, 11}};
    EXPECT_EQ(families, expected);
}

TEST(PacketTypeTable, EveryRowDescribesWhatItsTypeIsLookedUpAs) {
    const auto table = vela::PacketTypes();
    for (size_t i = 0; i < table.count; ++i) {
        const auto& row = table.rows[i];
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(row.type, &info);
        EXPECT_EQ(info.codecType, row.codec);
        EXPECT_EQ(info.sampleRate, row.sampleRate);
        EXPECT_EQ(info.channels, row.channels);
        EXPECT_EQ(info.bitsPerSample, row.bitsPerSample);
        // The expectations around this line come from the row itself, but here the value depends
        // on the type: 100 for this one ACM type and 101 for the rest.
        EXPECT_EQ(info.auxCode, row.type == PacketType::kAcm8000Bits8 ? 100 : 101);
        // This has to be an ASSERT because the loop below indexes the record's array by the row's
        // count; a shorter array would be read past its end.
        ASSERT_EQ(info.paramCount, row.paramCount);
        EXPECT_EQ(info.params == nullptr, row.paramCount == 0);
        for (int k = 0; k < row.paramCount; ++k) {
            EXPECT_STREQ(info.params[k].name, row.params[k].name);
            EXPECT_EQ(info.params[k].value, row.params[k].value);
        }
        // No row uses the reset record's zero rate or width, which is how a
        // host tells an unknown type apart.
        EXPECT_NE(row.sampleRate, 0);
        EXPECT_NE(row.bitsPerSample, 0);
    }
}

// These expectations are literal numbers, unlike those of the row-by-row test above, which takes
// them from the table and so cannot notice a wrong value in a row.
struct DescriptionCase {
    int32_t type;
    int32_t codec;
    int32_t sampleRate;
    int32_t channels;
    int32_t bits;
    int32_t auxCode;
    std::vector<Param> params;
};

TEST(GetAudioCodecInfoByPacketType, DescribesKnownTypes) {
    const std::vector<DescriptionCase> cases = {
        {0x3100, AUDIO_CODEC_ACM, 8000, 1, 8, 100, {}},
        {0x3000, AUDIO_CODEC_ACM, 22050, 1, 16, 101, {}},
        {0x1013, AUDIO_CODEC_G726, 8000, 1, 16, 101, {{"Bitrate", 40}, {"BigEndian", 1}, {"SetWavOutShift", 2}}},
        {0x1003, AUDIO_CODEC_G726, 8000, 1, 16, 101, {{"Bitrate", 32}, {"BigEndian", 1}}},
        {0x5007, AUDIO_CODEC_AMR, 8000, 1, 16, 101, {{"bitrate", 12200}}},
        {0xA017, AUDIO_CODEC_PCM, 11950, 1, 16, 101, {}},
        {0xA011, AUDIO_CODEC_PCM, 12000, 1, 16, 101, {{"swapbyte", 1}}},
        {0x0009, AUDIO_CODEC_OTHER, 16000, 1, 16, 101, {}},
        {0x1005, AUDIO_CODEC_ADPCM_MS_ETROVISION, 8000, 2, 16, 101, {}},
        {0x4004, AUDIO_CODEC_G7221, 16000, 1, 16, 101, {{"bitrate", 24000}, {"bandwidth", 7000}}},
        {0x4008, AUDIO_CODEC_G711, 8000, 1, 16, 101, {{"Type", 1}, {"OutputScale", 8}}},
        {0x400A, AUDIO_CODEC_G711, 12000, 1, 16, 101, {}},
        {0x2014, AUDIO_CODEC_AAC, 40000, 1, 16, 101, {}},
        {0xA018, AUDIO_CODEC_IMA_ADPCM, 8000, 1, 16, 101, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        AudioCodecInfo info;
        // The preset 5 is neither 100 nor 101, so a look-up that left this field alone would fail
        // even for types that expect the default.
        info.auxCode = 5;
        GetAudioCodecInfoByPacketType(Pt(c.type), &info);
        EXPECT_EQ(info.codecType, c.codec);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        EXPECT_EQ(info.auxCode, c.auxCode);
        EXPECT_EQ(ParamsOf(info), c.params);
    }
}

TEST(GetAudioCodecInfoByPacketType, UnlistedTypesResetTheRecord) {
    // The list mixes gaps inside families with values just past a listed one: 0x1014 follows
    // 0x1013, and 0x201C follows 0x201B.
    const std::array<int32_t, 18> unlisted = {
        0,      7,      10,     0x1000, 0x100E, 0x100F, 0x1014, 0x2006, 0x201C,
        0x3001, 0x3006, 0x3101, 0x4001, 0x400B, 0x5008, 0xA00F, 0xA01B, -1,
    };
    for (int32_t type : unlisted) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        AudioCodecInfo info;
        // Codec and channel count are preset because an unlisted type leaves them as they were,
        // while rate, width, auxiliary code and parameters are reset. In a reused record the codec
        // may thus be left over from an earlier call, so the zero sample rate is what marks the
        // type as unknown.
        info.codecType = 3;
        info.channels = 6;
        info.auxCode = 100;
        SetParams(info, {{"Type", 1}});
        GetAudioCodecInfoByPacketType(Pt(type), &info);
        EXPECT_EQ(info.sampleRate, 0);
        EXPECT_EQ(info.bitsPerSample, 0);
        EXPECT_EQ(info.auxCode, 101);
        EXPECT_EQ(info.paramCount, 0);
        EXPECT_EQ(info.params, nullptr);
        EXPECT_EQ(info.codecType, 3);
        EXPECT_EQ(info.channels, 6);
    }
}

TEST(GetAudioCodecInfoByPacketType, OnlyTheListedTypesAreKnown) {
    // The listed types and their neighbours (the C interface's test checks
    // the list against every 16-bit value), and the extremes: exactly the
    // rows fill a record.
    std::vector<PacketType::kEnum> listed(VELA_KNOWN_PACKET_TYPE_COUNT);
    // The capacity is passed in and the full count must come back. Stopping here on a mismatch
    // keeps the loops below from working on a partly filled list.
    ASSERT_EQ(GetKnownPacketTypes(listed.data(), static_cast<int>(listed.size())), VELA_KNOWN_PACKET_TYPE_COUNT);
    std::set<int32_t> known;
    for (PacketType::kEnum listedType : listed) {
        // For 0x3100 this tries 0x30FF, 0x3100 and 0x3101. Neighbouring types overlap, and the set
        // absorbs the repeats.
        for (int32_t type = listedType - 1; type <= listedType + 1; ++type) {
            AudioCodecInfo info;
            GetAudioCodecInfoByPacketType(Pt(type), &info);
            if (info.sampleRate != 0) known.insert(type);
        }
    }
    // 0x11001 and 0x13100 have the low 16 bits of the listed types 0x1001 and 0x3100, so a look-up
    // that narrowed the value to 16 bits would wrongly find them.
    for (int32_t type : {-1, static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, 0x11001, 0x13100}) {
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(Pt(type), &info);
        EXPECT_EQ(info.sampleRate, 0) << type;
    }
    const auto table = vela::PacketTypes();
    std::set<int32_t> rows;
    for (size_t i = 0; i < table.count; ++i) rows.insert(table.rows[i].type);
    EXPECT_EQ(known, rows);
}

TEST(GetAudioCodecInfoByPacketType, ParametersAreReplacedNotAppended) {
    // One record is reused throughout, with the parameter count going from 2 to 1 and then to 0.
    // Zero is reached in two ways: through an unlisted type, which resets the record, and through
    // a listed type that has no parameters.
    AudioCodecInfo info;
    GetAudioCodecInfoByPacketType(PacketType::kG711MuLawScale8, &info);
    ASSERT_EQ(info.paramCount, 2);
    GetAudioCodecInfoByPacketType(PacketType::kG711MuLaw, &info);
    EXPECT_EQ(ParamsOf(info), (std::vector<Param>{{"Type", 1}}));

    GetAudioCodecInfoByPacketType(PacketType::kG711MuLawScale8, &info);
    GetAudioCodecInfoByPacketType(Pt(0x4001), &info);
    EXPECT_EQ(info.paramCount, 0);
    EXPECT_EQ(info.params, nullptr);

    GetAudioCodecInfoByPacketType(PacketType::kG726_40_Shift2, &info);
    GetAudioCodecInfoByPacketType(PacketType::kPcm8000, &info);
    EXPECT_EQ(info.paramCount, 0);
    EXPECT_EQ(info.params, nullptr);
}

void ExpectSameRecord(const AudioCodecInfo& first, const AudioCodecInfo& second) {
    EXPECT_EQ(first.codecType, second.codecType);
    EXPECT_EQ(first.sampleRate, second.sampleRate);
    EXPECT_EQ(first.channels, second.channels);
    EXPECT_EQ(first.bitsPerSample, second.bitsPerSample);
    EXPECT_EQ(first.auxCode, second.auxCode);
    EXPECT_EQ(ParamsOf(first), ParamsOf(second));
}

TEST(GetAudioCodecInfoByPacketType, PairsDescribeTheSameRecord) {
    // Since both types of a pair fill in equal records, the reverse look-up cannot tell them apart
    // and has to settle on one answer. 0x2015 and 0x201B both come back as 0x200F, as the
    // exceptions in the round-trip test below show.
    const std::array<std::pair<int32_t, int32_t>, 3> pairs = {{{0x2015, 0x201B}, {0x3002, 0x3004}, {0x4003, 0x4007}}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << a << " " << b);
        AudioCodecInfo first;
        AudioCodecInfo second;
        GetAudioCodecInfoByPacketType(Pt(a), &first);
        GetAudioCodecInfoByPacketType(Pt(b), &second);
        ExpectSameRecord(first, second);
    }
}

// A null record is refused without effect: the call returns (a write
// through the pointer would end the program), and the look-ups after it
// answer as before.
TEST(GetAudioCodecInfoByPacketType, NullRecordIsIgnored) {
    // One listed and one unlisted type are used, so null is tried where a record would be filled
    // and where it would be reset.
    for (const PacketType::kEnum type : {PacketType::kG711MuLaw, Pt(7)}) {
        SCOPED_TRACE(static_cast<int>(type));
        AudioCodecInfo before;
        GetAudioCodecInfoByPacketType(type, &before);
        GetAudioCodecInfoByPacketType(type, nullptr);
        AudioCodecInfo after;
        GetAudioCodecInfoByPacketType(type, &after);
        ExpectSameRecord(after, before);
    }
}

// ---- Description to packet type ------------------------------------------

TEST(GetPacketTypeByAudioCodecInfo, EveryPacketTypeMapsBackToItselfOrItsListedException) {
    constexpr int32_t kUntouched = 0x7A7A7A7A;
    // These types do not survive the round trip. For example, 0x400A is described as G.711 at
    // 12000 Hz without parameters, and that description maps to 0x4000. Entries with kUntouched
    // have a description that no rule accepts, so the output must keep its preset value.
    const std::map<int32_t, int32_t> exceptions = {
        {0x2011, 0x2008},     {0x2012, 0x1004},     {0x2013, 0x200E},     {0x2015, 0x200F},
        {0x201B, 0x200F},     {0x2014, kUntouched}, {0x2016, kUntouched}, {0x2017, kUntouched},
        {0x2018, kUntouched}, {0x2019, kUntouched}, {0x201A, kUntouched}, {0x3002, 0x3004},
        {0x4007, 0x4003},     {0x400A, 0x4000},
    };
    const auto table = vela::PacketTypes();
    int selfMapped = 0;
    for (size_t i = 0; i < table.count; ++i) {
        const int32_t type = table.rows[i].type;
        SCOPED_TRACE(testing::Message() << std::hex << type);
        AudioCodecInfo info;
        GetAudioCodecInfoByPacketType(Pt(type), &info);
        PacketType::kEnum back = Pt(kUntouched);
        GetPacketTypeByAudioCodecInfo(back, &info);
        const auto exception = exceptions.find(type);
        const int32_t expected = exception == exceptions.end() ? type : exception->second;
        EXPECT_EQ(back, expected);
        if (back == type) ++selfMapped;
    }
    // Every exception is a row of the table, and none maps to itself.
    for (const auto& [type, back] : exceptions) {
        EXPECT_NE(vela::FindPacketType(Pt(type)), nullptr) << std::hex << type;
        EXPECT_NE(back, type);
    }
    // With 74 rows and 14 exceptions, 60 types map back to themselves.
    EXPECT_EQ(selfMapped, static_cast<int>(table.count - exceptions.size()));
}

struct ReverseCase {
    const char* what;
    int32_t codec;
    int32_t sampleRate;
    int32_t channels;
    int32_t bits;
    std::vector<Param> params;
    int32_t expected;  // kLeft: type untouched
};

// No packet type is negative, so finding this value after the call proves that nothing was
// written.
constexpr int32_t kLeft = -12345;

void RunReverseCases(const std::vector<ReverseCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioCodecInfo info;
        info.codecType = c.codec;
        info.sampleRate = c.sampleRate;
        info.channels = c.channels;
        info.bitsPerSample = c.bits;
        SetParams(info, c.params);
        // The output is preset because the function returns no status: an unmapped description
        // shows only as an unchanged type. The auxiliary code keeps its default here, and a later
        // test covers it.
        PacketType::kEnum type = Pt(kLeft);
        GetPacketTypeByAudioCodecInfo(type, &info);
        EXPECT_EQ(type, c.expected) << std::hex << "got 0x" << static_cast<int32_t>(type);
        // The record is only read.
        EXPECT_EQ(info.codecType, c.codec);
        EXPECT_EQ(ParamsOf(info), c.params);
    }
}

TEST(GetPacketTypeByAudioCodecInfo, G711Rules) {
    // The order of the rules shows in the mixed cases. "Type" 0 gives 0x4003 whatever the rate,
    // channels or scale; otherwise stereo is decided before the scale. Scale 8 gives 0x4008 even
    // at 12000 Hz, while scale 3 is accepted at 12000 Hz and not at 8000. A missing "Type" acts
    // like 1.
    RunReverseCases({
        {"defaults, mono", AUDIO_CODEC_G711, 8000, 1, 16, {}, 0x4000},
        {"defaults, stereo", AUDIO_CODEC_G711, 8000, 2, 16, {}, 0x4006},
        {"stereo wins over scale 8", AUDIO_CODEC_G711, 8000, 2, 16, {{"OutputScale", 8}}, 0x4006},
        {"scale 8", AUDIO_CODEC_G711, 8000, 1, 16, {{"Type", 1}, {"OutputScale", 8}}, 0x4008},
        {"12000 Hz, scale 3", AUDIO_CODEC_G711, 12000, 1, 16, {{"Type", 1}, {"OutputScale", 3}}, 0x400A},
        {"12000 Hz, scale 8 replaces it", AUDIO_CODEC_G711, 12000, 1, 16, {{"OutputScale", 8}}, 0x4008},
        {"8000 Hz, scale 3", AUDIO_CODEC_G711, 8000, 1, 16, {{"Type", 1}, {"OutputScale", 3}}, kLeft},
        {"A-law whatever else", AUDIO_CODEC_G711, 12000, 2, 8, {{"Type", 0}, {"OutputScale", 8}}, 0x4003},
        {"type 2", AUDIO_CODEC_G711, 8000, 1, 16, {{"Type", 2}}, kLeft},
        {"lower-case name is absent", AUDIO_CODEC_G711, 8000, 1, 16, {{"type", 0}}, 0x4000},
        {"first entry wins", AUDIO_CODEC_G711, 8000, 1, 16, {{"Type", 0}, {"Type", 1}}, 0x4003},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, G726Rules) {
    // Rate, channels and width play no part, as the first case with zeros shows. A missing
    // "Bitrate" reads as 16 and a missing "BigEndian" as set, so "Bitrate" 40 alone gives 0x100A.
    // Each shift goes with certain bitrates: 2 works with 16 and 3 with 24, but 3 with 16 matches
    // nothing.
    RunReverseCases({
        {"defaults", AUDIO_CODEC_G726, 0, 0, 0, {}, 0x1006},
        {"BigEndian 2 counts as set", AUDIO_CODEC_G726, 8000, 1, 16, {{"BigEndian", 2}, {"Bitrate", 24}}, 0x1008},
        {"24 little", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 24}, {"BigEndian", 0}}, 0x1002},
        {"32 big", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 32}, {"BigEndian", 1}}, 0x1003},
        {"32 little", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 32}, {"BigEndian", 0}}, 0x1009},
        {"40 big", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 40}}, 0x100A},
        {"40 little", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 40}, {"BigEndian", 0}}, 0x100B},
        {"shift 2, 16", AUDIO_CODEC_G726, 8000, 1, 16, {{"SetWavOutShift", 2}}, 0x1010},
        {"shift 3, 24", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 24}, {"SetWavOutShift", 3}}, 0x1011},
        {"shift 2, 32", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 32}, {"SetWavOutShift", 2}}, 0x1012},
        {"shift 2, little", AUDIO_CODEC_G726, 8000, 1, 16, {{"SetWavOutShift", 2}, {"BigEndian", 0}}, kLeft},
        {"shift 3, 16", AUDIO_CODEC_G726, 8000, 1, 16, {{"SetWavOutShift", 3}}, kLeft},
        {"shift 1", AUDIO_CODEC_G726, 8000, 1, 16, {{"SetWavOutShift", 1}}, kLeft},
        {"bitrate 48", AUDIO_CODEC_G726, 8000, 1, 16, {{"Bitrate", 48}}, kLeft},
        {"lower-case bitrate reads the default", AUDIO_CODEC_G726, 8000, 1, 16, {{"bitrate", 40}}, 0x1006},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, PcmRules) {
    // Any non-zero "swapbyte" counts as set, as the value 2 shows. Its effect depends on the rate:
    // at 8000 Hz and 16 bits it selects 0x100D instead of 0x1001, at 8 bits it changes nothing,
    // and 12000 Hz without it has no type.
    RunReverseCases({
        {"8000/16", AUDIO_CODEC_PCM, 8000, 1, 16, {}, 0x1001},
        {"8000/16 swapbyte 2", AUDIO_CODEC_PCM, 8000, 1, 16, {{"swapbyte", 2}}, 0x100D},
        {"8000/8", AUDIO_CODEC_PCM, 8000, 1, 8, {}, 0x3005},
        {"8000/8 swapbyte", AUDIO_CODEC_PCM, 8000, 1, 8, {{"swapbyte", 1}}, 0x3005},
        {"stereo", AUDIO_CODEC_PCM, 8000, 2, 16, {}, kLeft},
        {"11025/8", AUDIO_CODEC_PCM, 11025, 1, 8, {}, kLeft},
        {"11025/16 swapbyte", AUDIO_CODEC_PCM, 11025, 1, 16, {{"swapbyte", 1}}, 0xA01A},
        {"11950/16 swapbyte", AUDIO_CODEC_PCM, 11950, 1, 16, {{"swapbyte", 1}}, 0xA017},
        {"12000/16 plain", AUDIO_CODEC_PCM, 12000, 1, 16, {}, kLeft},
        {"16000/16 swapbyte", AUDIO_CODEC_PCM, 16000, 1, 16, {{"swapbyte", 1}}, 0xA016},
        {"16000/8", AUDIO_CODEC_PCM, 16000, 1, 8, {}, kLeft},
        {"24000/8", AUDIO_CODEC_PCM, 24000, 1, 8, {}, 0xA012},
        {"48000/16 plain", AUDIO_CODEC_PCM, 48000, 1, 16, {}, kLeft},
        {"8000/24 bits", AUDIO_CODEC_PCM, 8000, 1, 24, {}, kLeft},
        {"44100", AUDIO_CODEC_PCM, 44100, 1, 16, {}, kLeft},
        {"SwapByte is another name", AUDIO_CODEC_PCM, 8000, 1, 16, {{"SwapByte", 1}}, 0x1001},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, RateRules) {
    // The fields consulted differ by codec and rate. ACM at 8000 Hz gives 0x3100 even with 16
    // bits, although that type is described with 8. IMA ADPCM looks at channels at 8000 Hz, where
    // three match nothing, but accepts five at 16000 Hz.
    RunReverseCases({
        {"AAC 16000 mono", AUDIO_CODEC_AAC, 16000, 1, 16, {}, 0x1004},
        {"AAC 44100 any width", AUDIO_CODEC_AAC, 44100, 6, 8, {}, 0x2007},
        {"AAC 1000", AUDIO_CODEC_AAC, 1000, 1, 16, {}, 0x200D},
        {"AAC 24000", AUDIO_CODEC_AAC, 24000, 2, 16, {}, 0x2010},
        {"AAC 22050", AUDIO_CODEC_AAC, 22050, 1, 16, {}, kLeft},
        {"ACM 8000 any width", AUDIO_CODEC_ACM, 8000, 1, 16, {}, 0x3100},
        {"ACM 11025 shares PCM's code", AUDIO_CODEC_ACM, 11025, 1, 16, {}, 0xA01A},
        {"ACM 16000", AUDIO_CODEC_ACM, 16000, 2, 16, {}, 0x0008},
        {"ACM 22050", AUDIO_CODEC_ACM, 22050, 1, 16, {}, 0x3000},
        {"ACM 44100", AUDIO_CODEC_ACM, 44100, 1, 16, {}, kLeft},
        {"IMA 8000 mono", AUDIO_CODEC_IMA_ADPCM, 8000, 1, 16, {}, 0xA018},
        {"IMA 8000 stereo", AUDIO_CODEC_IMA_ADPCM, 8000, 2, 16, {}, 0x3004},
        {"IMA 16000 any channels", AUDIO_CODEC_IMA_ADPCM, 16000, 5, 16, {}, 0x3003},
        {"IMA 8000 three channels", AUDIO_CODEC_IMA_ADPCM, 8000, 3, 16, {}, kLeft},
        {"IMA 11025", AUDIO_CODEC_IMA_ADPCM, 11025, 1, 16, {}, kLeft},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, BitrateRules) {
    // The bitrate must match exactly and has no default: 12000 is not rounded to AMR's 12200. The
    // parameter is spelled "bitrate" here but "Bitrate" for G.726, and names are case-sensitive,
    // so the wrong spelling counts as missing.
    RunReverseCases({
        {"AMR 4750", AUDIO_CODEC_AMR, 8000, 1, 16, {{"bitrate", 4750}}, 0x5000},
        {"AMR 7950", AUDIO_CODEC_AMR, 8000, 1, 16, {{"bitrate", 7950}}, 0x5005},
        {"AMR 10200", AUDIO_CODEC_AMR, 0, 0, 0, {{"bitrate", 10200}}, 0x5006},
        {"AMR no bitrate", AUDIO_CODEC_AMR, 8000, 1, 16, {}, kLeft},
        {"AMR Bitrate is another name", AUDIO_CODEC_AMR, 8000, 1, 16, {{"Bitrate", 4750}}, kLeft},
        {"AMR 12000", AUDIO_CODEC_AMR, 8000, 1, 16, {{"bitrate", 12000}}, kLeft},
        {"G.722.1 24000", AUDIO_CODEC_G7221, 16000, 1, 16, {{"bitrate", 24000}}, 0x4004},
        {"G.722.1 32000, bandwidth ignored", AUDIO_CODEC_G7221, 16000, 1, 16,
         {{"bandwidth", 14000}, {"bitrate", 32000}}, 0x4005},
        {"G.722.1 no bitrate", AUDIO_CODEC_G7221, 16000, 1, 16, {{"bandwidth", 7000}}, kLeft},
        {"G.722.1 48000", AUDIO_CODEC_G7221, 32000, 1, 16, {{"bitrate", 48000}}, kLeft},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, FixedAndUnmappedCodecs) {
    // The value after the last codec any packet type announces.
    int32_t beyond = 0;
    const auto table = vela::PacketTypes();
    for (size_t i = 0; i < table.count; ++i) beyond = std::max<int32_t>(beyond, table.rows[i].codec);
    // Taking the highest codec in the table plus one keeps this case out of range when a row with
    // a higher codec is added.
    ++beyond;
    // The first three cases carry odd rates, channels and widths, such as 0 Hz with 7 channels and
    // 3 bits, because for these codecs the codec value alone decides the type.
    RunReverseCases({
        {"EtroVision", AUDIO_CODEC_ADPCM_MS_ETROVISION, 0, 7, 3, {}, 0x1005},
        {"ICanTek", AUDIO_CODEC_G72X2_ICANTEK, 44100, 2, 8, {}, 0x4009},
        {"GSM", AUDIO_CODEC_GSM0610, 16000, 2, 8, {}, 0x100C},
        {"other", AUDIO_CODEC_OTHER, 8000, 1, 16, {}, 0x0009},
        {"none", 0, 8000, 1, 16, {}, kLeft},
        {"MS ADPCM", AUDIO_CODEC_ADPCM_MS, 8000, 1, 16, {}, kLeft},
        {"6", 6, 8000, 1, 16, {}, kLeft},
        {"G.729", AUDIO_CODEC_G729, 8000, 1, 16, {}, kLeft},
        {"IMA without headers", AUDIO_CODEC_IMA_ADPCM_NOHEADER, 8000, 1, 16, {}, kLeft},
        {"beyond the table's codecs", beyond, 8000, 1, 16, {}, kLeft},
        {"negative", -1, 8000, 1, 16, {}, kLeft},
    });
}

TEST(GetPacketTypeByAudioCodecInfo, AuxCodeIsNotConsultedAndNullIsIgnored) {
    AudioCodecInfo info;
    info.codecType = AUDIO_CODEC_ACM;
    info.sampleRate = 8000;
    info.bitsPerSample = 16;
    info.auxCode = 7;
    PacketType::kEnum type = Pt(kLeft);
    GetPacketTypeByAudioCodecInfo(type, &info);
    EXPECT_EQ(type, 0x3100);

    // The first call left 0x3100 in the variable, so it is preset again; otherwise an unchanged
    // value could not be told from a repeated answer.
    type = Pt(kLeft);
    GetPacketTypeByAudioCodecInfo(type, nullptr);
    EXPECT_EQ(type, kLeft);
}

}  // namespace
