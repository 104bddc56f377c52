/* SPDX-License-Identifier: Apache-2.0 */
// VelaAudioCodec: converts audio between the formats networked cameras and
// recorders send or accept and 16-bit linear PCM.
//
// A host describes a stream with GetAudioCodecInfoByPacketType, builds a
// decoder with CreateAudioDecoder, and for talk-back builds an encoder with
// CreateAudioEncoder and announces its format with GetParameters followed by
// GetPacketTypeByAudioCodecInfo. Every result is 1 for success and 0 for
// failure; nothing throws across this interface.
//
// C++17; the export macro comes from VelaAudioCodec_export.h. Hosts in C,
// or built with another C++ compiler, use VelaAudioCodec_c.h instead.
#ifndef VELA_AUDIO_CODEC_H
#define VELA_AUDIO_CODEC_H

#include <cstddef>
#include <cstdint>

#include "VelaAudioCodec_export.h"

static_assert(sizeof(int) == 4, "the record layouts need a 32-bit int");

// The codec implementations the factories take. 6 belongs to no codec.
enum AudioCodecEnum : int32_t {
    AUDIO_CODEC_AAC = 1,
    AUDIO_CODEC_ACM = 2,
    AUDIO_CODEC_ADPCM_MS = 3,
    AUDIO_CODEC_ADPCM_MS_ETROVISION = 4,
    AUDIO_CODEC_G711 = 5,
    AUDIO_CODEC_G726 = 7,
    AUDIO_CODEC_G729 = 8,
    AUDIO_CODEC_AMR = 9,
    AUDIO_CODEC_PCM = 10,
    AUDIO_CODEC_IMA_ADPCM = 11,
    AUDIO_CODEC_IMA_ADPCM_NOHEADER = 12,
    AUDIO_CODEC_G7221 = 13,
    AUDIO_CODEC_G72X2_ICANTEK = 14,
    AUDIO_CODEC_GSM0610 = 15,
    AUDIO_CODEC_OTHER = 16,
};

// The talk-back formats a device accepts; 0 stands for none. Each
// enumerator is spelled like the name GetAudioCodecName returns for it.
enum TalkAudioCodec : int32_t {
    TALK_AUDIO_PCM = 1,
    TALK_AUDIO_G711_ALAW = 2,
    TALK_AUDIO_G711_MULAW = 3,
    TALK_AUDIO_G726_16_B = 4,
    TALK_AUDIO_G726_32_B = 5,
    TALK_AUDIO_G726_24_L = 6,
    TALK_AUDIO_G726_32_L = 7,
    TALK_AUDIO_G7221_16K = 8,
    TALK_AUDIO_G729A = 9,
    TALK_AUDIO_GSM_0610 = 10,
    TALK_AUDIO_IMAADPCM_MS_2CH = 11,
    TALK_AUDIO_IMAADPCM_MS_1CH = 12,
};

// The code with which a device's stream announces its audio format. Any
// 32-bit value may be passed; the named ones are those the catalogue knows.
namespace PacketType {
enum kEnum : int32_t {
    kAcm16000 = 0x0008,
    kOther16000 = 0x0009,

    kPcm8000 = 0x1001,
    kG726_24_LittleEndian = 0x1002,
    kG726_32_BigEndian = 0x1003,
    kAac16000Stereo = 0x1004,
    kAdpcmEtroVision = 0x1005,
    kG726_16_BigEndian = 0x1006,
    kG726_16_LittleEndian = 0x1007,
    kG726_24_BigEndian = 0x1008,
    kG726_32_LittleEndian = 0x1009,
    kG726_40_BigEndian = 0x100A,
    kG726_40_LittleEndian = 0x100B,
    kGsm0610 = 0x100C,
    kPcm8000Swapped = 0x100D,
    kG726_16_Shift2 = 0x1010,
    kG726_24_Shift3 = 0x1011,
    kG726_32_Shift2 = 0x1012,
    kG726_40_Shift2 = 0x1013,

    kAac44100Stereo = 0x2007,
    kAac8000Stereo = 0x2008,
    kAac6000 = 0x2009,
    kAac4000 = 0x200A,
    kAac3000 = 0x200B,
    kAac2000 = 0x200C,
    kAac1000 = 0x200D,
    kAac32000Stereo = 0x200E,
    kAac48000Stereo = 0x200F,
    kAac24000 = 0x2010,
    kAac8000 = 0x2011,
    kAac16000 = 0x2012,
    kAac32000 = 0x2013,
    kAac40000 = 0x2014,
    kAac48000 = 0x2015,
    kAac56000 = 0x2016,
    kAac64000 = 0x2017,
    kAac72000 = 0x2018,
    kAac80000 = 0x2019,
    kAac88000 = 0x201A,
    kAac48000Alt = 0x201B,

    kAcm22050 = 0x3000,
    kImaAdpcm8000StereoAlt = 0x3002,
    kImaAdpcm16000 = 0x3003,
    kImaAdpcm8000Stereo = 0x3004,
    kPcm8000Bits8 = 0x3005,
    kAcm8000Bits8 = 0x3100,

    kG711MuLaw = 0x4000,
    kG711ALaw = 0x4003,
    kG7221_24000 = 0x4004,
    kG7221_32000 = 0x4005,
    kG711MuLawStereo = 0x4006,
    kG711ALawAlt = 0x4007,
    kG711MuLawScale8 = 0x4008,
    kG72x2ICanTek = 0x4009,
    kG711_12000 = 0x400A,

    kAmr4750 = 0x5000,
    kAmr5150 = 0x5001,
    kAmr5900 = 0x5002,
    kAmr6700 = 0x5003,
    kAmr7400 = 0x5004,
    kAmr7950 = 0x5005,
    kAmr10200 = 0x5006,
    kAmr12200 = 0x5007,

    kPcm12000Bits8 = 0xA010,
    kPcm12000Swapped = 0xA011,
    kPcm24000Bits8 = 0xA012,
    kPcm24000Swapped = 0xA013,
    kPcm48000Bits8 = 0xA014,
    kPcm48000Swapped = 0xA015,
    kPcm16000Swapped = 0xA016,
    kPcm11950 = 0xA017,
    kImaAdpcm8000Mono = 0xA018,
    kPcm16000 = 0xA019,
    kPcm11025 = 0xA01A,
};
}  // namespace PacketType

// One named integer parameter.
struct CodecParameter {
    char name[256];  // NUL-terminated, at most 255 characters
    int32_t value;
};

// The description of one stream. The layout is part of the interface:
// seven 32-bit-sized fields in this order (the last a pointer). The record
// owns its params array, allocated with new[] and released with delete[].
class AudioCodecInfo {
public:
    int32_t codecType;      // an AudioCodecEnum value; 0 means none
    int32_t bitsPerSample;  // bits per PCM sample
    int32_t sampleRate;     // Hz, per channel
    int32_t auxCode;        // carried for the host, never interpreted
    int32_t channels;
    int32_t paramCount;     // entries in params
    CodecParameter* params; // null when there are none

    // codec 0, 16 bits, 8000 Hz, auxCode 101, 1 channel, no parameters.
    VELA_API AudioCodecInfo();
    // Releases the parameter array; the other fields keep their values.
    VELA_API ~AudioCodecInfo();
    // Makes this record an independent copy of other (self-assignment is a
    // no-op). If the copy of the parameters cannot be allocated, the record
    // keeps the scalar fields and ends with no parameters.
    VELA_API AudioCodecInfo& operator=(const AudioCodecInfo& other);
    // Copy construction is assignment onto a new record, so two records
    // never share one array.
    AudioCodecInfo(const AudioCodecInfo& other) : AudioCodecInfo() { *this = other; }
    // Finds the first parameter whose name equals name exactly
    // (case-sensitive). Returns 1 and stores its value, or 0 and leaves value
    // untouched. A null name finds nothing.
    VELA_API int GetParameter(const char* name, int& value) const;
};

// The name of a talk codec (1 to 12), or "" for any other value. The text
// is static.
VELA_API const char* GetAudioCodecName(TalkAudioCodec codec);
// The talk codec whose name equals name exactly, or 0 (also for null).
VELA_API TalkAudioCodec GetAudioCodecType(const char* name);

// Fills info with the description of a packet type. An unknown type leaves
// the record reset: auxCode 101, sampleRate 0, bitsPerSample 0, no
// parameters, codecType and channels as they were. A null info is ignored.
VELA_API void GetAudioCodecInfoByPacketType(PacketType::kEnum type, AudioCodecInfo* info);
// Writes the packet type that announces the format of info, or leaves type
// untouched when no packet type does (or info is null).
VELA_API void GetPacketTypeByAudioCodecInfo(PacketType::kEnum& type, const AudioCodecInfo* info);

// Returns how many packet types the catalogue knows (74) and writes the
// first min(count, capacity) of them to types, in ascending order. types
// may be null when capacity is 0 or less; nothing is written then.
VELA_API int GetKnownPacketTypes(PacketType::kEnum* types, int capacity);

// Talk-back encoder: 16-bit PCM in, codec payload out.
// Buffer convention: in/inBytes give the input, out receives the output and
// *outBytes the number of bytes written. Whether *outBytes is also read on
// entry as the capacity of out depends on the coder; always pass it:
// - read as the capacity (a call that does not fit returns 0): the AAC,
//   ACM, Microsoft ADPCM, EtroVision, G.729A, G.722.1 and PCM coders and
//   the stereo IMA ADPCM encoder. The PCM encoder cuts a longer input at the
//   capacity (1, *outBytes unchanged); the Microsoft ADPCM decoder and the
//   stereo IMA ADPCM encoder leave the blocks that fitted written; the
//   G.729A and G.722.1 coders set *outBytes to the whole frames written.
// - not read, out needs room for the whole output: the G.711, G.726,
//   ICanTek G72x2, AMR-NB and GSM 06.10 coders, the IMA ADPCM decoders and
//   the mono IMA ADPCM encoder.
// The C interface (VelaAudioCodec_c.h) instead always takes *outBytes as
// the capacity and tells the most a call can write.
class CAudioEncoderBase {
public:
    int32_t codecType;

    explicit CAudioEncoderBase(int32_t codec) noexcept : codecType(codec) {}
    CAudioEncoderBase(const CAudioEncoderBase&) = delete;
    CAudioEncoderBase& operator=(const CAudioEncoderBase&) = delete;

    virtual ~CAudioEncoderBase() {}
    // Frees the engine's resources and the object itself.
    virtual void Release() = 0;
    // 1 when the name is known and the value taken, else 0 (nothing changes).
    virtual int SetParameter(const char* /*name*/, int /*value*/) { return 0; }
    // Replaces info's parameter list with the coder's parameters; the other
    // fields of info are not touched. 0 when the coder has none.
    virtual int GetParameters(AudioCodecInfo* /*info*/) { return 0; }
    virtual int Init() = 0;
    virtual int Encode(const void* in, int inBytes, void* out, int* outBytes) = 0;
};

// Receiving decoder: codec payload in, 16-bit PCM out (same buffer
// convention as the encoder).
class CAudioDecoderBase {
public:
    int32_t codecType;
    int32_t channels;
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t reserved;

    explicit CAudioDecoderBase(int32_t codec) noexcept
        : codecType(codec), channels(1), sampleRate(8000), bitsPerSample(16), reserved(0) {}
    CAudioDecoderBase(const CAudioDecoderBase&) = delete;
    CAudioDecoderBase& operator=(const CAudioDecoderBase&) = delete;

    virtual ~CAudioDecoderBase() {}
    virtual void Release() = 0;
    virtual int Init(int channels, int bitsPerSample, int sampleRate) = 0;
    virtual int Decode(const void* in, int inBytes, void* out, int* outBytes) = 0;
    virtual int SetParameter(const char* /*name*/, int /*value*/) { return 0; }
    virtual int GetParameters(AudioCodecInfo* /*info*/) { return 0; }

    // Stores the stream format in the base fields; returns 1.
    int StoreFormat(int ch, int bits, int rate) noexcept {
        channels = ch;
        bitsPerSample = bits;
        sampleRate = rate;
        return 1;
    }
};

// A new encoder or decoder for codec, or null when the library has none in
// that direction (or memory ran out). End its life with Release().
VELA_API CAudioEncoderBase* CreateAudioEncoder(AudioCodecEnum codec);
VELA_API CAudioDecoderBase* CreateAudioDecoder(AudioCodecEnum codec);

static_assert(sizeof(CodecParameter) == 260, "CodecParameter is 256 name bytes and a 32-bit value");
static_assert(offsetof(AudioCodecInfo, codecType) == 0 && offsetof(AudioCodecInfo, bitsPerSample) == 4 &&
                  offsetof(AudioCodecInfo, sampleRate) == 8 && offsetof(AudioCodecInfo, auxCode) == 12 &&
                  offsetof(AudioCodecInfo, channels) == 16 && offsetof(AudioCodecInfo, paramCount) == 20 &&
                  offsetof(AudioCodecInfo, params) == 24,
              "AudioCodecInfo fields are laid out in their published order");

#endif  // VELA_AUDIO_CODEC_H
