#include "catalogue/catalogue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "base/param_names.h"

namespace vela {

void ClearParameters(AudioCodecInfo& info) noexcept {
    delete[] info.params;
    info.params = nullptr;
    info.paramCount = 0;
}

namespace {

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
using param::kLowerBitrate;
using param::kOutputScale;
using param::kSetWavOutShift;
using param::kSwapByte;
using param::kType;

constexpr int32_t kDefaultAuxCode = 101;
constexpr int32_t kAcm8000Bits8AuxCode = 100;

// The packet types the library knows, sorted by type. Columns: type, codec,
// sample rate, channels, bits per sample, parameter count, parameters in the
// order a decoder is to be given them.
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
    {kAac8000, AUDIO_CODEC_AAC, 8000, 1, 16, 0, {}},
    {kAac16000, AUDIO_CODEC_AAC, 16000, 1, 16, 0, {}},
    {kAac32000, AUDIO_CODEC_AAC, 32000, 1, 16, 0, {}},
    {kAac40000, AUDIO_CODEC_AAC, 40000, 1, 16, 0, {}},
    {kAac48000, AUDIO_CODEC_AAC, 48000, 1, 16, 0, {}},
    {kAac56000, AUDIO_CODEC_AAC, 56000, 1, 16, 0, {}},
    {kAac64000, AUDIO_CODEC_AAC, 64000, 1, 16, 0, {}},
    {kAac72000, AUDIO_CODEC_AAC, 72000, 1, 16, 0, {}},
    {kAac80000, AUDIO_CODEC_AAC, 80000, 1, 16, 0, {}},
    {kAac88000, AUDIO_CODEC_AAC, 88000, 1, 16, 0, {}},
    {kAac48000Alt, AUDIO_CODEC_AAC, 48000, 1, 16, 0, {}},

    {kAcm22050, AUDIO_CODEC_ACM, 22050, 1, 16, 0, {}},
    {kImaAdpcm8000StereoAlt, AUDIO_CODEC_IMA_ADPCM, 8000, 2, 16, 0, {}},
    {kImaAdpcm16000, AUDIO_CODEC_IMA_ADPCM, 16000, 2, 16, 0, {}},
    {kImaAdpcm8000Stereo, AUDIO_CODEC_IMA_ADPCM, 8000, 2, 16, 0, {}},
    {kPcm8000Bits8, AUDIO_CODEC_PCM, 8000, 1, 8, 0, {}},
    {kAcm8000Bits8, AUDIO_CODEC_ACM, 8000, 1, 8, 0, {}},

    {kG711MuLaw, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 1}}},
    {kG711ALaw, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 0}}},
    {kG7221_24000, AUDIO_CODEC_G7221, 16000, 1, 16, 2, {{kLowerBitrate, 24000}, {kBandwidth, 7000}}},
    {kG7221_32000, AUDIO_CODEC_G7221, 16000, 1, 16, 2, {{kLowerBitrate, 32000}, {kBandwidth, 7000}}},
    {kG711MuLawStereo, AUDIO_CODEC_G711, 8000, 2, 16, 1, {{kType, 1}}},
    {kG711ALawAlt, AUDIO_CODEC_G711, 8000, 1, 16, 1, {{kType, 0}}},
    {kG711MuLawScale8, AUDIO_CODEC_G711, 8000, 1, 16, 2, {{kType, 1}, {kOutputScale, 8}}},
    {kG72x2ICanTek, AUDIO_CODEC_G72X2_ICANTEK, 8000, 1, 16, 0, {}},
    {kG711_12000, AUDIO_CODEC_G711, 12000, 1, 16, 0, {}},

    {kAmr4750, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 4750}}},
    {kAmr5150, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 5150}}},
    {kAmr5900, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 5900}}},
    {kAmr6700, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 6700}}},
    {kAmr7400, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 7400}}},
    {kAmr7950, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 7950}}},
    {kAmr10200, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 10200}}},
    {kAmr12200, AUDIO_CODEC_AMR, 8000, 1, 16, 1, {{kLowerBitrate, 12200}}},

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
    {kPcm11025, AUDIO_CODEC_PCM, 11025, 1, 16, 0, {}},
};
static_assert(std::size(kPacketTypes) == 74, "the catalogue knows 74 packet types");

constexpr bool StrictlySortedByType() {
    for (std::size_t i = 1; i < std::size(kPacketTypes); ++i) {
        if (!(kPacketTypes[i - 1].type < kPacketTypes[i].type)) return false;
    }
    return true;
}
static_assert(StrictlySortedByType(), "the look-up is a binary search");

constexpr bool ParamCountsFit() {
    for (const auto& row : kPacketTypes) {
        if (row.paramCount < 0 || row.paramCount > static_cast<int32_t>(std::size(row.params))) return false;
        for (int32_t i = 0; i < row.paramCount; ++i) {
            if (row.params[i].name == nullptr) return false;
        }
    }
    return true;
}
static_assert(ParamCountsFit(), "every listed parameter has a name");

// The way back, one small table per codec whose rule is a plain mapping.
struct RateToType {
    int32_t sampleRate;
    PacketType::kEnum type;
};

// AAC by sample rate alone: mono and stereo rates share one code.
constexpr RateToType kAacByRate[] = {
    {1000, kAac1000},         {2000, kAac2000},         {3000, kAac3000},
    {4000, kAac4000},         {6000, kAac6000},         {8000, kAac8000Stereo},
    {16000, kAac16000Stereo}, {24000, kAac24000},       {32000, kAac32000Stereo},
    {44100, kAac44100Stereo}, {48000, kAac48000Stereo},
};

// 11025 Hz has no ACM row of its own; it shares the PCM code.
constexpr RateToType kAcmByRate[] = {
    {8000, kAcm8000Bits8},
    {11025, kPcm11025},
    {16000, kAcm16000},
    {22050, kAcm22050},
};

struct BitrateToType {
    int32_t bitrate;
    PacketType::kEnum type;
};

constexpr BitrateToType kAmrByBitrate[] = {
    {4750, kAmr4750}, {5150, kAmr5150}, {5900, kAmr5900},   {6700, kAmr6700},
    {7400, kAmr7400}, {7950, kAmr7950}, {10200, kAmr10200}, {12200, kAmr12200},
};

constexpr BitrateToType kG7221ByBitrate[] = {
    {24000, kG7221_24000},
    {32000, kG7221_32000},
};

// 0 marks a combination no packet type announces.
constexpr PacketType::kEnum kNoType = static_cast<PacketType::kEnum>(0);

struct G726Row {
    int32_t outShift;
    int32_t bitrate;
    PacketType::kEnum bigEndian;
    PacketType::kEnum littleEndian;
};

constexpr G726Row kG726Rows[] = {
    {0, 16, kG726_16_BigEndian, kG726_16_LittleEndian},
    {0, 24, kG726_24_BigEndian, kG726_24_LittleEndian},
    {0, 32, kG726_32_BigEndian, kG726_32_LittleEndian},
    {0, 40, kG726_40_BigEndian, kG726_40_LittleEndian},
    {2, 16, kG726_16_Shift2, kNoType},
    {2, 32, kG726_32_Shift2, kNoType},
    {2, 40, kG726_40_Shift2, kNoType},
    {3, 24, kG726_24_Shift3, kNoType},
};

// Mono PCM by sample rate and sample width.
struct PcmRow {
    int32_t sampleRate;
    PacketType::kEnum bits8;
    PacketType::kEnum bits16Swapped;
    PacketType::kEnum bits16;
};

constexpr PcmRow kPcmRows[] = {
    {8000, kPcm8000Bits8, kPcm8000Swapped, kPcm8000},
    {11025, kNoType, kPcm11025, kPcm11025},
    {11950, kNoType, kPcm11950, kPcm11950},
    {12000, kPcm12000Bits8, kPcm12000Swapped, kNoType},
    {16000, kNoType, kPcm16000Swapped, kPcm16000},
    {24000, kPcm24000Bits8, kPcm24000Swapped, kNoType},
    {48000, kPcm48000Bits8, kPcm48000Swapped, kNoType},
};

template <class Row, std::size_t N, class Key>
const Row* FindRow(const Row (&rows)[N], Key Row::*key, int32_t value) noexcept {
    for (const auto& row : rows) {
        if (row.*key == value) return &row;
    }
    return nullptr;
}

// A parameter of the record, or its default when the record lacks it.
int32_t ParameterOr(const AudioCodecInfo& info, const char* name, int32_t fallback) noexcept {
    int value = fallback;
    info.GetParameter(name, value);
    return value;
}

bool PacketTypeForG711(const AudioCodecInfo& info, PacketType::kEnum& type) noexcept {
    const int32_t law = ParameterOr(info, kType, 1);
    if (law == 0) {
        type = kG711ALaw;
        return true;
    }
    if (law != 1) return false;
    if (info.channels == 2) {
        type = kG711MuLawStereo;
        return true;
    }
    bool written = false;
    if (info.sampleRate == 12000) {
        type = kG711_12000;
        written = true;
    }
    // The output scale decides over the 12000 Hz code when it is one a
    // packet type names.
    const int32_t scale = ParameterOr(info, kOutputScale, 1);
    if (scale == 1) {
        type = kG711MuLaw;
        written = true;
    } else if (scale == 8) {
        type = kG711MuLawScale8;
        written = true;
    }
    return written;
}

bool PacketTypeForG726(const AudioCodecInfo& info, PacketType::kEnum& type) noexcept {
    const int32_t bitrate = ParameterOr(info, kBitrate, 16);
    const bool bigEndian = ParameterOr(info, kBigEndian, 1) != 0;
    const int32_t outShift = ParameterOr(info, kSetWavOutShift, 0);
    for (const auto& row : kG726Rows) {
        if (row.outShift != outShift || row.bitrate != bitrate) continue;
        const PacketType::kEnum found = bigEndian ? row.bigEndian : row.littleEndian;
        if (found == kNoType) return false;
        type = found;
        return true;
    }
    return false;
}

bool PacketTypeForPcm(const AudioCodecInfo& info, PacketType::kEnum& type) noexcept {
    if (info.channels != 1) return false;
    const PcmRow* row = FindRow(kPcmRows, &PcmRow::sampleRate, info.sampleRate);
    if (row == nullptr) return false;
    PacketType::kEnum found = kNoType;
    if (info.bitsPerSample == 8) {
        found = row->bits8;
    } else if (info.bitsPerSample == 16) {
        found = ParameterOr(info, kSwapByte, 0) != 0 ? row->bits16Swapped : row->bits16;
    }
    if (found == kNoType) return false;
    type = found;
    return true;
}

bool PacketTypeForImaAdpcm(const AudioCodecInfo& info, PacketType::kEnum& type) noexcept {
    if (info.sampleRate == 8000 && info.channels == 1) {
        type = kImaAdpcm8000Mono;
    } else if (info.sampleRate == 8000 && info.channels == 2) {
        type = kImaAdpcm8000Stereo;
    } else if (info.sampleRate == 16000) {
        type = kImaAdpcm16000;
    } else {
        return false;
    }
    return true;
}

// AMR and G.722.1 have no default rate: without "bitrate" there is no code.
template <std::size_t N>
bool PacketTypeByBitrate(const AudioCodecInfo& info, const BitrateToType (&rows)[N],
                         PacketType::kEnum& type) noexcept {
    int bitrate = 0;
    if (info.GetParameter(kLowerBitrate, bitrate) == 0) return false;
    const BitrateToType* row = FindRow(rows, &BitrateToType::bitrate, bitrate);
    if (row == nullptr) return false;
    type = row->type;
    return true;
}

template <std::size_t N>
bool PacketTypeByRate(const AudioCodecInfo& info, const RateToType (&rows)[N], PacketType::kEnum& type) noexcept {
    const RateToType* row = FindRow(rows, &RateToType::sampleRate, info.sampleRate);
    if (row == nullptr) return false;
    type = row->type;
    return true;
}

}  // namespace

PacketTypeTable PacketTypes() noexcept { return {kPacketTypes, std::size(kPacketTypes)}; }

const PacketTypeRow* FindPacketType(PacketType::kEnum type) noexcept {
    const auto* end = std::end(kPacketTypes);
    const auto* it = std::lower_bound(std::begin(kPacketTypes), end, type,
                                      [](const PacketTypeRow& row, PacketType::kEnum t) { return row.type < t; });
    return (it != end && it->type == type) ? it : nullptr;
}

}  // namespace vela

AudioCodecInfo::AudioCodecInfo()
    : codecType(0), bitsPerSample(16), sampleRate(8000), auxCode(101), channels(1), paramCount(0), params(nullptr) {}

AudioCodecInfo::~AudioCodecInfo() { vela::ClearParameters(*this); }

AudioCodecInfo& AudioCodecInfo::operator=(const AudioCodecInfo& other) {
    if (&other == this) return *this;
    vela::ClearParameters(*this);
    codecType = other.codecType;
    bitsPerSample = other.bitsPerSample;
    sampleRate = other.sampleRate;
    auxCode = other.auxCode;
    channels = other.channels;
    if (other.params == nullptr || other.paramCount <= 0) {
        // A record with no array has no parameters, whatever its count says.
        paramCount = other.params == nullptr ? 0 : other.paramCount;
        if (paramCount < 0) paramCount = 0;
        return *this;
    }
    auto* copy = new (std::nothrow) CodecParameter[static_cast<std::size_t>(other.paramCount)];
    if (copy == nullptr) return *this;  // scalar fields copied, no parameters
    std::memcpy(copy, other.params, sizeof(CodecParameter) * static_cast<std::size_t>(other.paramCount));
    params = copy;
    paramCount = other.paramCount;
    return *this;
}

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
    if (codec < 1 || codec > 12) return "";
    return vela::kTalkCodecNames[codec - 1];
}

TalkAudioCodec GetAudioCodecType(const char* name) {
    if (name == nullptr) return static_cast<TalkAudioCodec>(0);
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(vela::kTalkCodecNames[i], name) == 0) return static_cast<TalkAudioCodec>(i + 1);
    }
    return static_cast<TalkAudioCodec>(0);
}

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
    if (row->type == PacketType::kAcm8000Bits8) info->auxCode = vela::kAcm8000Bits8AuxCode;
    if (row->paramCount == 0) return;
    auto* params = new (std::nothrow) CodecParameter[static_cast<std::size_t>(row->paramCount)];
    if (params == nullptr) return;  // the record stays consistent: no parameters
    for (int32_t i = 0; i < row->paramCount; ++i) {
        std::memset(params[i].name, 0, sizeof params[i].name);
        std::strncpy(params[i].name, row->params[i].name, sizeof params[i].name - 1);
        params[i].value = row->params[i].value;
    }
    info->params = params;
    info->paramCount = row->paramCount;
}

void GetPacketTypeByAudioCodecInfo(PacketType::kEnum& type, const AudioCodecInfo* info) {
    if (info == nullptr) return;
    PacketType::kEnum found = type;
    bool written = false;
    switch (info->codecType) {
        case AUDIO_CODEC_AAC:
            written = vela::PacketTypeByRate(*info, vela::kAacByRate, found);
            break;
        case AUDIO_CODEC_ACM:
            written = vela::PacketTypeByRate(*info, vela::kAcmByRate, found);
            break;
        case AUDIO_CODEC_ADPCM_MS_ETROVISION:
            found = PacketType::kAdpcmEtroVision;
            written = true;
            break;
        case AUDIO_CODEC_G711:
            written = vela::PacketTypeForG711(*info, found);
            break;
        case AUDIO_CODEC_G726:
            written = vela::PacketTypeForG726(*info, found);
            break;
        case AUDIO_CODEC_AMR:
            written = vela::PacketTypeByBitrate(*info, vela::kAmrByBitrate, found);
            break;
        case AUDIO_CODEC_PCM:
            written = vela::PacketTypeForPcm(*info, found);
            break;
        case AUDIO_CODEC_IMA_ADPCM:
            written = vela::PacketTypeForImaAdpcm(*info, found);
            break;
        case AUDIO_CODEC_G7221:
            written = vela::PacketTypeByBitrate(*info, vela::kG7221ByBitrate, found);
            break;
        case AUDIO_CODEC_G72X2_ICANTEK:
            found = PacketType::kG72x2ICanTek;
            written = true;
            break;
        case AUDIO_CODEC_GSM0610:
            found = PacketType::kGsm0610;
            written = true;
            break;
        case AUDIO_CODEC_OTHER:
            found = PacketType::kOther16000;
            written = true;
            break;
        default:  // no code announces ADPCM_MS, G.729, IMA ADPCM without headers
            break;
    }
    if (written) type = found;
}
