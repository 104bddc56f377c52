// SPDX-License-Identifier: Apache-2.0
// G.722.1 conformance: every stream of the vector folder (when it is there)
// and the committed subset are reproduced byte for byte, by the engine and,
// in the modes the library accepts, through the coders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "base/param_names.h"
#include "engines/g7221/g7221_engine.h"
#include "support/pcm_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One stream of the set. The stem names its .bit, .out and .flags files; the other fields decide
// which checks run on it. CheckEngine looks at pcm and hasFlags, CheckCoders at pcm and the two
// accept fields. Both tables fill the struct by position, so the field order has to stay in step
// with them.
struct Vector {
    std::string stem;
    int bandwidth;
    int bitrate;
    std::string pcm;    // encoder input, empty for decoder-only streams
    bool hasFlags;
    bool encoderAccepts;
    bool decoderAccepts;
};

// False means the file could not be opened, and out is then left as it was. An empty file counts
// as read and gives an empty vector.
bool ReadFile(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Drops the header line, then takes pairs of frame number and mask until one fails to parse. The
// frame number is only stepped over, so the masks must be listed in frame order. A file that
// cannot be opened gives an empty list, which the count check in CheckEngine reports for a stream
// that has frames.
std::vector<int> ReadFlags(const std::string& path) {
    std::ifstream f(path);
    std::string header;
    std::getline(f, header);
    std::vector<int> flags;
    int frame = 0;
    int mask = 0;
    while (f >> frame >> mask) flags.push_back(mask);
    return flags;
}

// First differing frame of two streams cut into frameBytes, or -1.
int FirstBadFrame(const Bytes& got, const Bytes& want, int frameBytes) {
    // The length is compared first so the loop can index both; -2 keeps this case apart from a
    // frame number and from -1 for equal.
    if (got.size() != want.size()) return -2;
    for (size_t i = 0; i < got.size(); ++i) {
        // With 60-byte frames, a first difference at byte 130 is reported as frame 2.
        if (got[i] != want[i]) return static_cast<int>(i / static_cast<size_t>(frameBytes));
    }
    return -1;
}

// Decodes the .bit stream against .out and the masks, then encodes the PCM, if there is any,
// against the same .bit. A failed ASSERT leaves only this function, so the caller goes on with the
// coders and the next stream.
void CheckEngine(const std::string& dir, const Vector& v) {
    SCOPED_TRACE(v.stem);
    vela::g7221::Mode mode{};
    ASSERT_TRUE(vela::g7221::MakeMode(v.bitrate, v.bandwidth, mode));
    const int codedBytes = 2 * mode.wordsPerFrame;
    const int pcmBytes = 2 * mode.frameSamples;

    Bytes bit;
    Bytes out;
    ASSERT_TRUE(ReadFile(dir + "/" + v.stem + ".bit", bit));
    ASSERT_TRUE(ReadFile(dir + "/" + v.stem + ".out", out));
    const std::vector<int> flags = v.hasFlags ? ReadFlags(dir + "/" + v.stem + ".flags") : std::vector<int>();

    // One static object serves every call, so without the reset the history of the previous stream
    // would leak into this one.
    static vela::g7221::DecoderState decoder;
    vela::g7221::ResetDecoder(decoder);
    Bytes decoded;
    const size_t frames = bit.size() / static_cast<size_t>(codedBytes);
    for (size_t f = 0; f < frames; ++f) {
        // The vector files hold 16-bit words little-endian.
        const uint8_t* frame = bit.data() + f * static_cast<size_t>(codedBytes);
        uint16_t words[vela::g7221::kMaxFrameWords];
        for (int i = 0; i < mode.wordsPerFrame; ++i) words[i] = static_cast<uint16_t>(frame[2 * i] | (frame[2 * i + 1] << 8));
        const int mask = vela::g7221::DecodeFrame(decoder, mode, words);
        if (f < flags.size()) {
            ASSERT_EQ(mask, flags[f]) << "frame " << f;
        }
        for (int i = 0; i < mode.frameSamples; ++i) {
            // The two lowest bits are cleared before the compare, so 7 becomes 4 and -1 becomes
            // -4; the .out samples must have them clear too.
            const auto s = static_cast<uint16_t>(decoder.output[i] & ~int16_t{3});
            decoded.push_back(static_cast<uint8_t>(s & 0xFF));
            decoded.push_back(static_cast<uint8_t>(s >> 8));
        }
    }
    EXPECT_EQ(FirstBadFrame(decoded, out, pcmBytes), -1) << "decoder";
    if (v.hasFlags) {
        EXPECT_EQ(flags.size(), frames);
    }

    if (v.pcm.empty()) return;
    Bytes pcm;
    ASSERT_TRUE(ReadFile(dir + "/" + v.pcm, pcm));
    static vela::g7221::EncoderState encoder;
    vela::g7221::ResetEncoder(encoder);
    Bytes encoded;
    for (size_t f = 0; f + static_cast<size_t>(pcmBytes) <= pcm.size(); f += static_cast<size_t>(pcmBytes)) {
        int16_t samples[vela::g7221::kMaxFrameSamples];
        for (int i = 0; i < mode.frameSamples; ++i) {
            samples[i] = static_cast<int16_t>(pcm[f + 2 * i] | (pcm[f + 2 * i + 1] << 8));
        }
        vela::g7221::EncodeFrame(encoder, mode, samples);
        for (int i = 0; i < mode.wordsPerFrame; ++i) {
            encoded.push_back(static_cast<uint8_t>(encoder.words[i] & 0xFF));
            encoded.push_back(static_cast<uint8_t>(encoder.words[i] >> 8));
        }
    }
    EXPECT_EQ(FirstBadFrame(encoded, bit, codedBytes), -1) << "encoder";
}

// The same through the coders: the encoder fed in runs of 1, 2, 3... frames,
// the decoder given the whole stream at once.
void CheckCoders(const std::string& dir, const Vector& v) {
    SCOPED_TRACE(v.stem);
    const int samples = v.bandwidth == 7000 ? 320 : 640;
    const int pcmBytes = 2 * samples;
    // Frames last 20 ms, so 50 a second times 8 bits gives the divisor: 24000 / 400 is 60 bytes.
    const int codedBytes = v.bitrate / 400;
    Bytes bit;
    Bytes out;
    ASSERT_TRUE(ReadFile(dir + "/" + v.stem + ".bit", bit));
    ASSERT_TRUE(ReadFile(dir + "/" + v.stem + ".out", out));

    if (v.decoderAccepts) {
        CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G7221);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(dec->Init(1, 16, 16000), 1);
        ASSERT_EQ(dec->SetParameter("bitrate", v.bitrate), 1);
        ASSERT_EQ(dec->SetParameter("bandwidth", v.bandwidth), 1);
        // Sixteen guard bytes follow the expected PCM. They must still be 0xA5 after the call, and
        // are checked before the resize cuts them off.
        Bytes decoded(out.size() + 16, 0xA5);
        int outBytes = static_cast<int>(out.size());
        EXPECT_EQ(dec->Decode(bit.data(), static_cast<int>(bit.size()), decoded.data(), &outBytes), 1);
        EXPECT_EQ(outBytes, static_cast<int>(out.size()));
        for (size_t i = out.size(); i < decoded.size(); ++i) ASSERT_EQ(decoded[i], 0xA5);
        decoded.resize(out.size());
        // The coder's PCM is in host order, the file's little-endian.
        EXPECT_EQ(FirstBadFrame(decoded, vela_test::HostPcmFromLe(out), pcmBytes), -1) << "decoder coder";
        dec->Release();
    }
    if (v.encoderAccepts && !v.pcm.empty()) {
        Bytes pcm;
        ASSERT_TRUE(ReadFile(dir + "/" + v.pcm, pcm));
        pcm = vela_test::HostPcmFromLe(pcm);
        CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G7221);
        ASSERT_NE(enc, nullptr);
        ASSERT_EQ(enc->SetParameter("BitRate", v.bitrate), 1);
        ASSERT_EQ(enc->SetParameter("bandwidth", v.bandwidth), 1);
        ASSERT_EQ(enc->Init(), 1);
        Bytes encoded;
        size_t pos = 0;
        for (int run = 1; pos < pcm.size(); ++run) {
            // The runs are 2, 3, 4, 1, 2... frames long, so the encoder has to carry its history
            // from call to call; the last run takes what is left.
            const size_t take = std::min(pcm.size() - pos, static_cast<size_t>(run % 4 + 1) * pcmBytes);
            Bytes chunk(static_cast<size_t>(run % 4 + 1) * codedBytes);
            int outBytes = static_cast<int>(chunk.size());
            EXPECT_EQ(enc->Encode(pcm.data() + pos, static_cast<int>(take), chunk.data(), &outBytes), 1);
            encoded.insert(encoded.end(), chunk.begin(), chunk.begin() + outBytes);
            pos += take;
        }
        EXPECT_EQ(FirstBadFrame(encoded, bit, codedBytes), -1) << "encoder coder";
        enc->Release();
    }
}

std::vector<Vector> ReadVectorTable(const std::string& dir) {
    std::vector<Vector> rows;
    std::ifstream f(dir + "/vectors.tsv");
    std::string line;
    std::getline(f, line);  // column names
    while (std::getline(f, line)) {
        std::istringstream cols(line);
        std::string stem, kind, bw, br, rate, frames, pcm, bit, out, flags, enc, dec;
        // Columns are split on any white space, so an absent value has to be written as a dash or
        // the later ones would shift. Lines with fewer than twelve columns are skipped.
        if (!(cols >> stem >> kind >> bw >> br >> rate >> frames >> pcm >> bit >> out >> flags >> enc >> dec)) continue;
        rows.push_back({stem, std::stoi(bw), std::stoi(br), pcm == "-" ? "" : pcm, flags != "-", enc == "yes",
                        dec == "yes"});
    }
    return rows;
}

TEST(G7221Vectors, CommittedSubset) {
    const std::string dir = std::string(VELA_TEST_DATA_DIR) + "/g7221";
    // The last two rows have no PCM, so nothing is encoded for them. The fourth is accepted by
    // neither coder: the engine alone decodes it, and CheckCoders just loads its files.
    const Vector subset[] = {
        {"speech1_bw7000_br24000", 7000, 24000, "speech1_bw7000.pcm", false, true, true},
        {"square_bw14000_br32000", 14000, 32000, "square_bw14000.pcm", false, true, true},
        {"damagedA_bw7000_br24000", 7000, 24000, "", true, false, true},
        {"speech1_bw14000_br48000", 14000, 48000, "", false, false, false},
    };
    for (const auto& v : subset) {
        CheckEngine(dir, v);
        CheckCoders(dir, v);
    }
}

TEST(G7221Vectors, FullSet) {
    const std::string dir = VELA_G7221_VECTOR_DIR;
    std::ifstream probe(dir + "/vectors.tsv");
    if (!probe) GTEST_SKIP() << "no G.722.1 vectors at " << dir;
    const std::vector<Vector> rows = ReadVectorTable(dir);
    // A table that exists but yields no rows fails here instead of passing with nothing checked.
    ASSERT_FALSE(rows.empty());
    for (const auto& v : rows) {
        CheckEngine(dir, v);
        CheckCoders(dir, v);
    }
}

}  // namespace
