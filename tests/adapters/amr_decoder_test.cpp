// SPDX-License-Identifier: Apache-2.0
// The AMR-NB decoder against opencore-amrnb: frames made by its encoder,
// decoded by the decoder and by the AMR decoder called directly.
#include "adapters/amr_decoder.h"

#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/guarded_output.h"
#include "support/speech_signal.h"
#include "support/expect_params.h"

namespace vela {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = 25;
constexpr std::size_t kGuard = 32;

struct Mode {
    int32_t bitrate;
    enum ::Mode mode;
    uint8_t header;  // RFC 4867, section 5.3: FT in bits 6-3, Q set
    int speechBytes;
};
constexpr std::array<Mode, 8> kModes = {{
    {4750, MR475, 0x04, 12},
    {5150, MR515, 0x0C, 13},
    {5900, MR59, 0x14, 15},
    {6700, MR67, 0x1C, 17},
    {7400, MR74, 0x24, 19},
    {7950, MR795, 0x2C, 20},
    {10200, MR102, 0x34, 26},
    {12200, MR122, 0x3C, 31},
}};

// Storage-format frames (header byte first) from opencore's own encoder.
// It filters the samples it is given in place (const notwithstanding), so it
// gets a copy of each frame.
std::vector<Bytes> EncodeFrames(const std::vector<int16_t>& speech, enum ::Mode mode) {
    void* encoder = Encoder_Interface_init(0);
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + kAmrFrameSamples <= speech.size(); at += kAmrFrameSamples) {
        int16_t samples[kAmrFrameSamples];
        std::memcpy(samples, speech.data() + at, sizeof samples);
        uint8_t frame[64];
        const int n = Encoder_Interface_Encode(encoder, mode, samples, frame, 0);
        frames.emplace_back(frame, frame + n);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

struct Direct {
    void* state = Decoder_Interface_init();
    ~Direct() { Decoder_Interface_exit(state); }
    Bytes Decode(const Bytes& frame) {
        uint8_t padded[64] = {};
        std::memcpy(padded, frame.data(), frame.size());
        int16_t pcm[kAmrFrameSamples] = {};
        Decoder_Interface_Decode(state, padded, pcm, 0);
        Bytes out(sizeof pcm);
        std::memcpy(out.data(), pcm, sizeof pcm);
        return out;
    }
};

// One Decode into 320 bytes of room between guard bytes.
Bytes DecodeGuarded(CAudioDecoderAMR& decoder, const Bytes& payload, int* result, int* outBytes) {
    *outBytes = -7;
    return vela_test::CallGuarded(kAmrFramePcmBytes, kGuard, outBytes, [&](uint8_t* out, int* n) {
        *result = decoder.Decode(payload.data(), static_cast<int>(payload.size()), out, n);
    });
}

TEST(AmrDecoderTest, HeaderBytesAndSpeechBytesAgreeWithTheEncoder) {
    const auto speech = vela_test::SpeechLike(kAmrFrameSamples);
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.bitrate);
        const Bytes frame = EncodeFrames(speech, m.mode).at(0);
        EXPECT_EQ(frame[0], m.header);
        EXPECT_EQ(AmrSpeechBytes(m.header), m.speechBytes);
        EXPECT_EQ(static_cast<int>(frame.size()) - 1, m.speechBytes);
    }
    EXPECT_EQ(AmrSpeechBytes(0x44), 5);  // SID
    for (uint8_t ft = 9; ft < 16; ++ft) EXPECT_EQ(AmrSpeechBytes(static_cast<uint8_t>(ft << 3)), 0);
}

TEST(AmrDecoderTest, EveryModeDecodesLikeTheAmrDecoderWithAndWithoutTheHeaderByte) {
    const auto speech = vela_test::SpeechLike(kFrames * kAmrFrameSamples);
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.bitrate);
        const auto frames = EncodeFrames(speech, m.mode);
        CAudioDecoderAMR bare(AUDIO_CODEC_AMR);
        CAudioDecoderAMR withHeader(AUDIO_CODEC_AMR);
        ASSERT_EQ(bare.Init(1, 16, 8000), 1);
        ASSERT_EQ(withHeader.Init(1, 16, 8000), 1);
        ASSERT_EQ(bare.SetParameter("bitrate", m.bitrate), 1);
        ASSERT_EQ(withHeader.SetParameter("HasFrameHeader", 1), 1);
        Direct direct;
        std::vector<int16_t> decoded;
        for (const Bytes& frame : frames) {
            const Bytes expected = direct.Decode(frame);
            int result = 0;
            int outBytes = 0;
            const Bytes fromBare = DecodeGuarded(bare, Bytes(frame.begin() + 1, frame.end()), &result, &outBytes);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(outBytes, kAmrFramePcmBytes);
            EXPECT_EQ(fromBare, expected);
            EXPECT_EQ(DecodeGuarded(withHeader, frame, &result, &outBytes), expected);
            EXPECT_EQ(result, 1);
            const auto* samples = reinterpret_cast<const int16_t*>(expected.data());
            decoded.insert(decoded.end(), samples, samples + kAmrFrameSamples);
        }
        if (m.bitrate == 12200) {
            // A CELP coder keeps the waveform only roughly; at its top rate
            // the speech must still come through: about 3.4 dB on the
            // signal's glottal pulses and hiss, where silence or a garbled
            // stream gives 0 dB or less.
            EXPECT_GT(vela_test::BestSnrDb(speech, decoded, 5 * kAmrFrameSamples, speech.size() - 80, 80), 2.0);
        }
    }
}

TEST(AmrDecoderTest, UnsetModeGivesSilenceFromNoPayloadBytes) {
    // Frame type 9 carries no speech bytes and opencore writes no samples
    // for it: the output must be silence, not the buffer's old contents.
    struct Case {
        const char* what;
        int32_t hasHeader;
        int32_t bitrate;
        Bytes payload;
    };
    const Case cases[] = {
        {"bitrate never set", 0, 0, Bytes{0x11}},
        {"bitrate 12000", 0, 12000, Bytes{0x11, 0x22}},
        {"header byte 0x4C", 1, 12200, Bytes{0x4C}},
        {"header byte 0x6C (type 13)", 1, 0, Bytes{0x6C, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioDecoderAMR decoder(AUDIO_CODEC_AMR);
        ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
        decoder.SetParameter("HasFrameHeader", c.hasHeader);
        decoder.SetParameter("bitrate", c.bitrate);
        for (int call = 0; call < 3; ++call) {
            int result = 0;
            int outBytes = 0;
            const Bytes pcm = DecodeGuarded(decoder, c.payload, &result, &outBytes);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(pcm, Bytes(kAmrFramePcmBytes, 0));
        }
    }
}

TEST(AmrDecoderTest, ShortPayloadsAreRefusedAndLongOnesKeepTheFirstFrame) {
    const auto speech = vela_test::SpeechLike(2 * kAmrFrameSamples);
    const auto frames = EncodeFrames(speech, MR122);
    const Bytes speechBytes(frames[0].begin() + 1, frames[0].end());

    CAudioDecoderAMR decoder(AUDIO_CODEC_AMR);
    ASSERT_EQ(decoder.Init(1, 16, 8000), 1);
    decoder.SetParameter("bitrate", 12200);
    int result = 0;
    int outBytes = 0;
    // Exact-size copies, so AddressSanitizer sees a read past the payload.
    for (std::size_t n : {0u, 1u, 30u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(DecodeGuarded(decoder, Bytes(speechBytes.begin(), speechBytes.begin() + static_cast<long>(n)),
                                  &result, &outBytes)
                        .empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(outBytes, -7);
    }
    decoder.SetParameter("HasFrameHeader", 1);
    for (std::size_t n : {0u, 1u, 31u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(
            DecodeGuarded(decoder, Bytes(frames[0].begin(), frames[0].begin() + static_cast<long>(n)), &result, &outBytes)
                .empty());
        EXPECT_EQ(result, 0);
    }

    // Two frames in one payload: the first is decoded, the second dropped;
    // the refused calls above left the decoder's history alone.
    Bytes both = frames[0];
    both.insert(both.end(), frames[1].begin(), frames[1].end());
    Direct direct;
    EXPECT_EQ(DecodeGuarded(decoder, both, &result, &outBytes), direct.Decode(frames[0]));
    EXPECT_EQ(result, 1);
}

TEST(AmrDecoderTest, ParametersIgnoreLetterCaseAndReportInOrder) {
    CAudioDecoderAMR decoder(AUDIO_CODEC_AMR);
    AudioCodecInfo info;
    ASSERT_EQ(decoder.GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"HasFrameHeader", 0}, {"bitrate", 0}});

    EXPECT_EQ(decoder.SetParameter("hasframeheader", 7), 1);
    EXPECT_EQ(decoder.SetParameter("Bitrate", 7950), 1);
    EXPECT_EQ(decoder.SetParameter("BigEndian", 1), 0);
    EXPECT_EQ(decoder.SetParameter(nullptr, 1), 0);
    ASSERT_EQ(decoder.GetParameters(&info), 1);
    EXPECT_EQ(info.params[0].value, 1);
    EXPECT_EQ(info.params[1].value, 7950);
    EXPECT_EQ(decoder.SetParameter("BITRATE", 12000), 1);
    EXPECT_EQ(decoder.bitrate, 12000);
}

}  // namespace
}  // namespace vela
