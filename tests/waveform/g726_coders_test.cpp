// SPDX-License-Identifier: Apache-2.0
#include "waveform/g726_coders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "waveform/waveform_test_util.h"

namespace {

using vela_test::Bytes;
using vela_test::Samples;

// Owns a G.726 encoder for the length of a test. It does not call Init, since some tests examine
// the state before it. impl() is an unchecked downcast that relies on the factory returning this
// class for AUDIO_CODEC_G726; tests use it to look at the engine behind the interface.
struct Encoder {
    CAudioEncoderBase* p = CreateAudioEncoder(AUDIO_CODEC_G726);
    Encoder() { EXPECT_NE(p, nullptr); }
    ~Encoder() { p->Release(); }
    vela::CAudioEncoderG726& impl() { return *static_cast<vela::CAudioEncoderG726*>(p); }
};

// The decoder's counterpart. It needs no Init before use: a decoder starts with working settings,
// unlike the encoder.
struct Decoder {
    CAudioDecoderBase* p = CreateAudioDecoder(AUDIO_CODEC_G726);
    Decoder() { EXPECT_NE(p, nullptr); }
    ~Decoder() { p->Release(); }
    vela::CAudioDecoderG726& impl() { return *static_cast<vela::CAudioDecoderG726*>(p); }
};

// The reference for whole payloads: feeds separate codes through DecodeSample from a reset state,
// carrying the state from one code to the next. No bytes are unpacked here, so comparing with it
// checks the decoder's code order.
std::vector<int16_t> DecodeCodes(const std::vector<int>& codes, int bits) {
    vela::G726State s;
    vela::ResetState(s);
    std::vector<int16_t> out;
    for (int c : codes) out.push_back(static_cast<int16_t>(vela::g726::DecodeSample(c, bits, s)));
    return out;
}

// The encoder keeps two sets of settings: those SetParameter stores and those the engine runs on.
// Init checks the stored ones and hands them over, or refuses and leaves the engine untouched.
TEST(G726Encoder, StoresParametersAndAppliesThemInInit) {
    Encoder enc;
    AudioCodecInfo info;
    ASSERT_EQ(enc.p->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Bitrate", 0}, {"BigEndian", 0}});
    // The stored Bitrate is still 0, which is not a rate the engine knows.
    EXPECT_EQ(enc.p->Init(), 0);

    // Before a successful Init the engine codes at 32 kbit/s, big-endian,
    // from a zero state, whatever is stored.
    const std::vector<int16_t> pcm = vela_test::SpeechLike(64);
    vela::CG726Encoder fresh;
    std::vector<uint8_t> expected(32);
    int n = 0;
    // 64 samples are 128 bytes of input, and at 4 bits each they make 32 bytes of codes. At the
    // stored 24 kbit/s they would make 24, so the comparison below shows which rate is in force.
    fresh.Encode(pcm.data(), 128, expected.data(), &n);
    EXPECT_EQ(enc.p->SetParameter("Bitrate", 24), 1);
    EXPECT_EQ(vela_test::Encode(enc.p, Bytes(pcm), 32).out, expected);

    // BigEndian is kept as a flag: 5 reads back as 1.
    EXPECT_EQ(enc.p->SetParameter("BigEndian", 5), 1);
    ASSERT_EQ(enc.p->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Bitrate", 24}, {"BigEndian", 1}});
    EXPECT_EQ(enc.impl().engine.bitRate, 32);

    for (int rate : {16, 24, 32, 40}) {
        EXPECT_EQ(enc.p->SetParameter("Bitrate", rate), 1);
        EXPECT_EQ(enc.p->Init(), 1) << rate;
        // The last pass leaves the engine at 40 kbit/s, which is the setting the refusals below
        // must preserve.
        EXPECT_EQ(enc.impl().engine.bitRate, rate);
    }
    // A refused Init keeps the engine's rate, order and running state.
    vela_test::Encode(enc.p, Bytes(pcm), 64);
    // A copy, taken after some speech has been coded, so the state to be preserved is one that has
    // adapted.
    const vela::CG726Encoder before = enc.impl().engine;
    for (int bad : {0, 32000, 8, -32}) {
        EXPECT_EQ(enc.p->SetParameter("Bitrate", bad), 1);
        // The order is changed along with the bad rate, to show that a refused Init does not apply
        // the part that was valid.
        EXPECT_EQ(enc.p->SetParameter("BigEndian", 0), 1);
        EXPECT_EQ(enc.p->Init(), 0) << bad;
        EXPECT_EQ(enc.impl().engine.bitRate, before.bitRate);
        EXPECT_EQ(enc.impl().engine.bigEndian, before.bigEndian);
        EXPECT_EQ(std::memcmp(&enc.impl().engine.state, &before.state, sizeof before.state), 0);
    }
    for (const char* name : {"bitrate", "Bitrate ", "SetWavOutShift", "bigendian", ""}) {
        EXPECT_EQ(enc.p->SetParameter(name, 16), 0) << name;
    }
}

TEST(G726Decoder, IsReadyAtConstructionFor16kBigEndian) {
    Decoder dec;
    AudioCodecInfo info;
    ASSERT_EQ(dec.p->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Bitrate", 16}, {"BigEndian", 1}, {"SetWavOutShift", 0}});
    // 0x1B is 00 01 10 11 in binary. Big-endian order takes the first code from the top bits,
    // giving 0, 1, 2, 3, and four samples fill 8 bytes.
    const auto r = vela_test::Decode(dec.p, {0x1B}, 8);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.outBytes, 8);
    EXPECT_EQ(Samples(r.out), DecodeCodes({0, 1, 2, 3}, 2));
}

TEST(G726Decoder, RateOrOrderChangesRestartTheState) {
    const std::vector<int16_t> pcm = vela_test::SpeechLike(400);
    Encoder enc;
    enc.p->SetParameter("Bitrate", 32);
    enc.p->SetParameter("BigEndian", 1);
    ASSERT_EQ(enc.p->Init(), 1);
    const std::vector<uint8_t> payload = vela_test::Encode(enc.p, Bytes(pcm), 200).out;

    Decoder fresh;
    fresh.p->SetParameter("Bitrate", 32);
    // What the payload decodes to from a fresh state. A later decode equal to this shows that the
    // state was restarted.
    const std::vector<uint8_t> first = vela_test::Decode(fresh.p, payload, 800).out;

    struct Change {
        const char* name;
        int value;
    };
    // The first two entries set the value already in force, so the restart comes from the call
    // itself and not from a change of value.
    const std::array<Change, 3> changes = {{{"Bitrate", 32}, {"BigEndian", 1}, {"BigEndian", 7}}};
    for (const auto& ch : changes) {
        SCOPED_TRACE(ch.name);
        Decoder dec;
        dec.p->SetParameter("Bitrate", 32);
        vela_test::Decode(dec.p, payload, 800);
        // Without this check the equality below would prove nothing, as a decoder that kept no
        // state would pass it too.
        EXPECT_NE(vela_test::Decode(dec.p, payload, 800).out, first);  // the state ran on
        EXPECT_EQ(dec.p->SetParameter(ch.name, ch.value), 1);
        EXPECT_EQ(vela_test::Decode(dec.p, payload, 800).out, first);
    }
    // Init restarts too; the output shift does not.
    Decoder dec;
    dec.p->SetParameter("Bitrate", 32);
    vela_test::Decode(dec.p, payload, 800);
    EXPECT_EQ(dec.p->Init(1, 16, 8000), 1);
    EXPECT_EQ(vela_test::Decode(dec.p, payload, 800).out, first);
    EXPECT_EQ(dec.p->SetParameter("SetWavOutShift", 0), 1);
    // The decode two lines up moved the state on, and setting the shift did not reset it, so the
    // output differs from first.
    EXPECT_NE(vela_test::Decode(dec.p, payload, 800).out, first);
}

TEST(G726Decoder, OutShiftKeepsFiveBitsAndReportsItsValue) {
    const std::vector<uint8_t> payload = {0x37, 0x7A, 0xC1, 0x58};
    Decoder plain;
    const std::vector<int16_t> full = Samples(vela_test::Decode(plain.p, payload, 32).out);
    Decoder dec;
    EXPECT_EQ(dec.p->SetParameter("SetWavOutShift", 33), 1);
    const std::vector<int16_t> shifted = Samples(vela_test::Decode(dec.p, payload, 32).out);
    ASSERT_EQ(shifted.size(), full.size());
    // 33 & 31 is 1, so each sample is shifted right by one. The shift touches the output alone:
    // were it fed back into the state, later samples would drift from full[i] >> 1.
    for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(shifted[i], full[i] >> 1) << i;
    AudioCodecInfo info;
    ASSERT_EQ(dec.p->GetParameters(&info), 1);
    vela_test::ExpectParams(info, {{"Bitrate", 16}, {"BigEndian", 1}, {"SetWavOutShift", 33}});
    // Init hands the stored shift to the engine again.
    EXPECT_EQ(dec.p->Init(1, 16, 8000), 1);
    // Equality needs both halves of what Init does: the state starts again and the shift of 1
    // still applies.
    EXPECT_EQ(Samples(vela_test::Decode(dec.p, payload, 32).out), shifted);
}

// SetParameter stores and reports any rate; the failure comes at Decode, which sets the byte count
// to 0 in place of the caller's 99.
TEST(G726Decoder, UnknownRateFailsWithNoOutput) {
    Decoder dec;
    EXPECT_EQ(dec.p->SetParameter("Bitrate", 32000), 1);
    AudioCodecInfo info;
    ASSERT_EQ(dec.p->GetParameters(&info), 1);
    EXPECT_EQ(info.params[0].value, 32000);
    const auto r = vela_test::Decode(dec.p, {0x12, 0x34}, 16, 99);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.outBytes, 0);
    EXPECT_EQ(dec.p->SetParameter("bitrate", 32), 0);
    EXPECT_EQ(dec.p->SetParameter(nullptr, 32), 0);
}

// Every rate, both orders, through the coders: the 40 kbit/s encoder's
// stream is read back by the 40 kbit/s decoder like the others.
TEST(G726Coders, RoundTripAtEveryRateAndOrder) {
    const std::vector<int16_t> pcm = vela_test::SpeechLike(8000 * 2);
    // Lower bounds in dB for each rate. One more bit per sample halves the quantizer step, roughly
    // 6 dB, and the bounds rise by 5 or 6.
    const std::array<std::pair<int, double>, 4> minSnr = {{{16, 5.0}, {24, 11.0}, {32, 17.0}, {40, 22.0}}};
    for (const auto& [rate, snr] : minSnr) {
        for (int be = 0; be < 2; ++be) {
            SCOPED_TRACE(testing::Message() << rate << " kbit/s, BigEndian " << be);
            // One encoder and one decoder serve the whole signal, so their states must stay in
            // step across payload borders.
            Encoder enc;
            enc.p->SetParameter("Bitrate", rate);
            enc.p->SetParameter("BigEndian", be);
            ASSERT_EQ(enc.p->Init(), 1);
            Decoder dec;
            dec.p->SetParameter("Bitrate", rate);
            dec.p->SetParameter("BigEndian", be);
            // 20 ms payloads, one after another.
            std::vector<int16_t> back;
            // 16000 samples divide into exactly 100 chunks of 160, so no slice runs past the end.
            for (size_t at = 0; at < pcm.size(); at += 160) {
                const std::vector<int16_t> chunk(pcm.begin() + at, pcm.begin() + at + 160);
                const auto coded = vela_test::Encode(enc.p, Bytes(chunk), 160);
                ASSERT_EQ(coded.result, 1);
                // rate / 8 bits per sample at 8 kHz: at 24 kbit/s, 160 samples of 3 bits are 480
                // bits, or 60 bytes.
                ASSERT_EQ(coded.outBytes, 160 * rate / 64);
                const auto pcmOut = Samples(vela_test::Decode(dec.p, coded.out, 320).out);
                back.insert(back.end(), pcmOut.begin(), pcmOut.end());
            }
            ASSERT_EQ(back.size(), pcm.size());
            EXPECT_GT(vela_test::SnrDb(pcm.data(), back.data(), pcm.size()), snr);
        }
    }
}

}  // namespace
