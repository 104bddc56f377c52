// SPDX-License-Identifier: Apache-2.0
#include "coders/coders.h"
#include "factory/factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec.h"
#include "vela_build_config.h"

namespace {

using Param = std::pair<std::string, int>;

// Copies the list into strings of its own, so that two lists compare by content and order rather
// than by pointer. Exactly paramCount entries are read; with a count of 0 the params pointer isn't
// touched, so it may be null.
std::vector<Param> ParamsOf(const AudioCodecInfo& info) {
    std::vector<Param> out;
    for (int i = 0; i < info.paramCount; ++i) out.emplace_back(info.params[i].name, info.params[i].value);
    return out;
}

// Frees the list the record holds before giving it a new one, so params must be null or come from
// new[] on entry. Names and values follow the index: a count of 2 gives old0 = 100 and old1 = 101,
// which lets a test tell an untouched list from a replaced one.
void GiveParams(AudioCodecInfo& info, int count) {
    delete[] info.params;
    info.params = new CodecParameter[count];
    info.paramCount = count;
    for (int i = 0; i < count; ++i) {
        std::snprintf(info.params[i].name, sizeof info.params[i].name, "old%d", i);
        info.params[i].value = 100 + i;
    }
}

// The cast is unchecked on purpose: the factory tests need to ask for values that stand in no
// table.
AudioCodecEnum Codec(int value) { return static_cast<AudioCodecEnum>(value); }

// ---- Factory tables ------------------------------------------------------

TEST(Factories, ValuesWithoutACoderGiveNull) {
    // Values that have no coder in a direction whatever rows the library
    // gains: 6 and 16 are no coder, 1, 9, 12 and 14 are decoders only, and
    // nothing lies above the last row.
    int beyond = 0;
    // The maximum runs over both tables, so that one value can serve the encoder and the decoder
    // checks alike. If the highest row in either were 15, the increment below would make it 16.
    for (std::size_t i = 0; i < vela::DecoderFactory().count; ++i) beyond = std::max<int>(beyond, vela::DecoderFactory().rows[i].codec);
    for (std::size_t i = 0; i < vela::EncoderFactory().count; ++i) beyond = std::max<int>(beyond, vela::EncoderFactory().rows[i].codec);
    ++beyond;
    for (int value : {1, 2, 3, 4, 6, 9, 12, 14, 16, 0, -1, beyond, 0x7FFFFFFF}) {
        EXPECT_EQ(CreateAudioEncoder(Codec(value)), nullptr) << value;
    }
    // Shorter than the encoder list, because 1, 2, 3, 4, 9, 12 and 14 may have a decoder row and
    // so can't be expected to give null here.
    for (int value : {6, 16, 0, -1, beyond, 0x7FFFFFFF}) {
        EXPECT_EQ(CreateAudioDecoder(Codec(value)), nullptr) << value;
    }
}

TEST(Factories, TablesHoldOnlyCodersTheirDirectionMayHave) {
    // The codecs of the camera formats (up to AUDIO_CODEC_OTHER) and the
    // directions the library codes them in; a codec added after them is
    // held to one row per direction only.
    const auto known = [](int32_t codec) { return codec <= AUDIO_CODEC_OTHER; };
    // Both sets are upper limits, not required contents: a row outside its set fails, while a
    // codec without a row passes, as a build configured without an engine needs. Only PCM is
    // demanded, at the end of the test.
    const std::set<int> encoders = {5, 7, 8, 10, 11, 13, 15};
    const std::set<int> decoders = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::set<int> seen;
    const auto enc = vela::EncoderFactory();
    for (size_t i = 0; i < enc.count; ++i) {
        if (known(enc.rows[i].codec)) {
            EXPECT_EQ(encoders.count(enc.rows[i].codec), 1u) << enc.rows[i].codec;
        }
        // insert reports false for a value already in the set, so a second row for one codec fails
        // here. This stands outside the known() condition, so codecs above AUDIO_CODEC_OTHER are
        // held to it too.
        EXPECT_TRUE(seen.insert(enc.rows[i].codec).second) << "twice: " << enc.rows[i].codec;
    }
    // Emptied between the tables, since one codec may well have a row in each direction; without
    // this, PCM would count as a duplicate.
    seen.clear();
    const auto dec = vela::DecoderFactory();
    for (size_t i = 0; i < dec.count; ++i) {
        if (known(dec.rows[i].codec)) {
            EXPECT_EQ(decoders.count(dec.rows[i].codec), 1u) << dec.rows[i].codec;
        }
        EXPECT_TRUE(seen.insert(dec.rows[i].codec).second) << "twice: " << dec.rows[i].codec;
    }
    // PCM is the codec every build has in both directions.
    EXPECT_NE(std::find_if(enc.rows, enc.rows + enc.count, [](const auto& r) { return r.codec == AUDIO_CODEC_PCM; }),
              enc.rows + enc.count);
    EXPECT_NE(std::find_if(dec.rows, dec.rows + dec.count, [](const auto& r) { return r.codec == AUDIO_CODEC_PCM; }),
              dec.rows + dec.count);
}

TEST(Factories, CodersOfTheGplEnginesFollowTheBuild) {
    // Configured without faad2 or bcg729, the library has no coder for
    // their codec, while the catalogue still describes it.
    const bool aac = VELA_WITH_AAC != 0;
    const bool g729 = VELA_WITH_G729 != 0;
    // Each coder is compared with its build flag and released only if there is one, because null
    // is the right answer in a build without the engine. AAC is asked for as a decoder only, G.729
    // in both directions.
    CAudioDecoderBase* aacDecoder = CreateAudioDecoder(AUDIO_CODEC_AAC);
    EXPECT_EQ(aacDecoder != nullptr, aac);
    if (aacDecoder != nullptr) aacDecoder->Release();
    CAudioDecoderBase* g729Decoder = CreateAudioDecoder(AUDIO_CODEC_G729);
    EXPECT_EQ(g729Decoder != nullptr, g729);
    if (g729Decoder != nullptr) g729Decoder->Release();
    CAudioEncoderBase* g729Encoder = CreateAudioEncoder(AUDIO_CODEC_G729);
    EXPECT_EQ(g729Encoder != nullptr, g729);
    if (g729Encoder != nullptr) g729Encoder->Release();

    AudioCodecInfo info;
    // Runs whatever the flags say: looking up the packet type must give codec and rate even when
    // no decoder could be created above.
    GetAudioCodecInfoByPacketType(PacketType::kAac16000, &info);
    EXPECT_EQ(info.codecType, AUDIO_CODEC_AAC);
    EXPECT_EQ(info.sampleRate, 16000);
    // The || binds tighter than the ?:, so either engine alone is enough to expect the GPL string;
    // Apache-2.0 is expected only when both flags are 0.
    EXPECT_STREQ(VELA_BUILD_LICENSE, aac || g729 ? "GPL-3.0-or-later" : "Apache-2.0");
}

TEST(Factories, EveryEncoderRowBuildsItsCodec) {
    const auto table = vela::EncoderFactory();
    for (size_t i = 0; i < table.count; ++i) {
        const AudioCodecEnum codec = table.rows[i].codec;
        SCOPED_TRACE(codec);
        CAudioEncoderBase* enc = CreateAudioEncoder(codec);
        ASSERT_NE(enc, nullptr);
        EXPECT_EQ(enc->codecType, codec);
        // Created while the first is still alive, so a factory that handed out one shared object
        // would fail the pointer comparison below.
        CAudioEncoderBase* second = CreateAudioEncoder(codec);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, enc);
        second->Release();
        enc->Release();
    }
}

// Init is not called here, so the fields checked are those the constructor left.
TEST(Factories, EveryDecoderRowBuildsItsCodecWithTheBaseFormat) {
    const auto table = vela::DecoderFactory();
    for (size_t i = 0; i < table.count; ++i) {
        const AudioCodecEnum codec = table.rows[i].codec;
        SCOPED_TRACE(codec);
        CAudioDecoderBase* dec = CreateAudioDecoder(codec);
        ASSERT_NE(dec, nullptr);
        EXPECT_EQ(dec->codecType, codec);
        EXPECT_EQ(dec->reserved, 0);
        // AAC and ICanTek start at their own rate; every other decoder
        // reports the base format until its Init.
        if (codec != AUDIO_CODEC_AAC && codec != AUDIO_CODEC_G72X2_ICANTEK) {
            EXPECT_EQ(dec->channels, 1);
            EXPECT_EQ(dec->sampleRate, 8000);
            EXPECT_EQ(dec->bitsPerSample, 16);
        }
        dec->Release();
    }
}

// The coders are fresh from the factory, with no Init, and must still answer 0 to an unknown name,
// a null name and a null record instead of reading through the pointer.
TEST(Factories, UnknownNamesAreRefusedByEveryCoder) {
    AudioCodecInfo info;
    const auto enc = vela::EncoderFactory();
    for (size_t i = 0; i < enc.count; ++i) {
        CAudioEncoderBase* coder = CreateAudioEncoder(enc.rows[i].codec);
        ASSERT_NE(coder, nullptr);
        EXPECT_EQ(coder->SetParameter("no such parameter", 1), 0) << enc.rows[i].codec;
        EXPECT_EQ(coder->SetParameter(nullptr, 1), 0) << enc.rows[i].codec;
        EXPECT_EQ(coder->GetParameters(nullptr), 0) << enc.rows[i].codec;
        coder->Release();
    }
    const auto dec = vela::DecoderFactory();
    for (size_t i = 0; i < dec.count; ++i) {
        CAudioDecoderBase* coder = CreateAudioDecoder(dec.rows[i].codec);
        ASSERT_NE(coder, nullptr);
        EXPECT_EQ(coder->SetParameter("no such parameter", 1), 0) << dec.rows[i].codec;
        EXPECT_EQ(coder->SetParameter(nullptr, 1), 0) << dec.rows[i].codec;
        EXPECT_EQ(coder->GetParameters(nullptr), 0) << dec.rows[i].codec;
        coder->Release();
    }
}

// ---- Base classes --------------------------------------------------------

class BareEncoder final : public CAudioEncoderBase {
public:
    BareEncoder() : CAudioEncoderBase(99) {}
    // Deletes itself, so Release is valid only for an object made with new. The tests below keep
    // these coders on the stack and therefore must not call it.
    void Release() noexcept override { delete this; }
    int Init() noexcept override { return 1; }
    int Encode(const void*, int, void*, int*) noexcept override { return 0; }
};

// Leaves SetParameter and GetParameters as inherited, so the tests reach the base class versions.
// Init passes its arguments straight to StoreFormat, whose effect then shows in the public fields.
class BareDecoder final : public CAudioDecoderBase {
public:
    BareDecoder() : CAudioDecoderBase(42) {}
    void Release() noexcept override { delete this; }
    int Init(int ch, int bits, int rate) noexcept override { return StoreFormat(ch, bits, rate); }
    int Decode(const void*, int, void*, int*) noexcept override { return 0; }
};

TEST(CoderBases, BaseParametersAreNoneAndLeaveTheRecordAlone) {
    BareEncoder enc;
    BareDecoder dec;
    for (const char* name : {"Type", "swapbyte", "", "Bitrate"}) {
        EXPECT_EQ(enc.SetParameter(name, 1), 0) << name;
        EXPECT_EQ(dec.SetParameter(name, 1), 0) << name;
    }
    AudioCodecInfo info;
    info.codecType = 5;
    GiveParams(info, 2);
    // Kept to tell two things apart: an equal pointer shows that the list wasn't reallocated, and
    // the comparison of contents shows that it wasn't rewritten in place.
    const CodecParameter* before = info.params;
    EXPECT_EQ(enc.GetParameters(&info), 0);
    EXPECT_EQ(dec.GetParameters(&info), 0);
    EXPECT_EQ(info.params, before);
    EXPECT_EQ(ParamsOf(info), (std::vector<Param>{{"old0", 100}, {"old1", 101}}));
    EXPECT_EQ(enc.codecType, 99);
}

TEST(CoderBases, DecoderFieldsAndStoreFormat) {
    BareDecoder dec;
    EXPECT_EQ(dec.codecType, 42);
    EXPECT_EQ(dec.channels, 1);
    EXPECT_EQ(dec.sampleRate, 8000);
    EXPECT_EQ(dec.bitsPerSample, 16);
    EXPECT_EQ(dec.reserved, 0);
    // The argument order is channels, bits, rate. All three differ from each other and from the
    // defaults 1, 16 and 8000, so a mixed-up or forgotten field shows.
    EXPECT_EQ(dec.Init(2, 8, 44100), 1);
    EXPECT_EQ(dec.channels, 2);
    EXPECT_EQ(dec.bitsPerSample, 8);
    EXPECT_EQ(dec.sampleRate, 44100);
    EXPECT_EQ(dec.codecType, 42);
    EXPECT_EQ(dec.reserved, 0);
}

// ---- Parameter export convention -----------------------------------------

TEST(ExportParameters, ReplacesAnExistingListAndTouchesNothingElse) {
    AudioCodecInfo info;
    info.codecType = 7;
    info.bitsPerSample = 8;
    info.sampleRate = 12000;
    info.auxCode = 100;
    info.channels = 2;
    // Longer than the three entries exported below, so a count left over from the old list would
    // be noticed.
    GiveParams(info, 5);
    const vela::ParamValue params[] = {{"Bitrate", 32}, {"BigEndian", 1}, {"SetWavOutShift", 0}};
    ASSERT_EQ(vela::ExportParameters(&info, params), 1);
    EXPECT_EQ(ParamsOf(info), (std::vector<Param>{{"Bitrate", 32}, {"BigEndian", 1}, {"SetWavOutShift", 0}}));
    EXPECT_EQ(info.codecType, 7);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.sampleRate, 12000);
    EXPECT_EQ(info.auxCode, 100);
    EXPECT_EQ(info.channels, 2);
}

TEST(ExportParameters, NamesAreBoundedAndTerminated) {
    AudioCodecInfo info;
    // Longer than a name can be stored: of the 400 characters 255 are kept, and the terminator
    // takes one more byte. The export still returns 1, so an overlong name is cut, not refused,
    // and its value -7 arrives unchanged.
    const std::string longName(400, 'n');
    const vela::ParamValue params[] = {{longName.c_str(), -7}};
    ASSERT_EQ(vela::ExportParameters(&info, params), 1);
    ASSERT_EQ(info.paramCount, 1);
    EXPECT_EQ(std::strlen(info.params[0].name), 255u);
    EXPECT_EQ(info.params[0].value, -7);
}

TEST(ExportParameters, NoListOrNoRecordGivesZero) {
    AudioCodecInfo info;
    GiveParams(info, 2);
    // Returning 0 does not mean the record was left alone: the two entries given above are gone
    // afterwards, with params null and the count 0. This differs from GetParameters of the base
    // classes, which returns 0 and keeps the host's list.
    EXPECT_EQ(vela::ExportParameters(&info, nullptr, 0), 0);
    EXPECT_EQ(info.params, nullptr);
    EXPECT_EQ(info.paramCount, 0);
    const vela::ParamValue params[] = {{"a", 1}};
    // A negative count is handled like an empty list, even though the array itself is valid.
    EXPECT_EQ(vela::ExportParameters(&info, params, -1), 0);
    EXPECT_EQ(info.paramCount, 0);
    EXPECT_EQ(vela::ExportParameters(nullptr, params), 0);
}

TEST(ExportParameters, ACoderWithParametersReplacesTheHostsList) {
    // Walks every decoder row that reports parameters: each must leave
    // exactly its own list in a record that held another.
    const auto table = vela::DecoderFactory();
    int reporting = 0;
    for (size_t i = 0; i < table.count; ++i) {
        CAudioDecoderBase* dec = CreateAudioDecoder(table.rows[i].codec);
        ASSERT_NE(dec, nullptr);
        // The same coder fills an empty record and one that already holds four entries. Its state
        // doesn't change in between, so result and list must agree.
        AudioCodecInfo fresh;
        const int freshResult = dec->GetParameters(&fresh);
        AudioCodecInfo used;
        GiveParams(used, 4);
        const int usedResult = dec->GetParameters(&used);
        EXPECT_EQ(usedResult, freshResult) << table.rows[i].codec;
        if (freshResult == 1) {
            ++reporting;
            EXPECT_EQ(ParamsOf(used), ParamsOf(fresh)) << table.rows[i].codec;
            EXPECT_GT(fresh.paramCount, 0);
        } else {
            // A decoder that reports nothing must leave the host's four entries in place.
            EXPECT_EQ(used.paramCount, 4) << table.rows[i].codec;
        }
        dec->Release();
    }
    // Without this the loop would also pass if every decoder returned 0 and no list was ever
    // compared.
    EXPECT_GE(reporting, 1);  // the PCM decoder's "swapbyte"
}

}  // namespace
