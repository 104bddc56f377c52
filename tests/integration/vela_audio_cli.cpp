// vela-audio run as a process, as people run it: output, files and exit
// codes.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"

namespace {

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class VelaAudioCli : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(VELA_CLI_WORK_DIR) + "/" + info->test_suite_name() + "." + info->name();
        ASSERT_EQ(std::system(("rm -rf " + Quote(dir_) + " && mkdir -p " + Quote(dir_)).c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    ToolRun Tool(const std::vector<std::string>& args) const {
        std::string command = Quote(VELA_AUDIO_TOOL);
        for (const auto& a : args) command += " " + Quote(a);
        command += " >" + Quote(Path("stdout")) + " 2>" + Quote(Path("stderr")) + " </dev/null";
        const int status = std::system(command.c_str());
        ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Path("stdout")), Slurp(Path("stderr"))};
        return r;
    }

    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string dir_;
};

std::vector<uint8_t> Ramp(std::size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    return data;
}

struct Wav {
    SF_INFO info{};
    std::vector<uint8_t> raw;  // the data bytes as stored
};

Wav ReadWav(const std::string& path) {
    Wav wav;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &wav.info);
    if (f == nullptr) return wav;
    const int width = (wav.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 1 : 2;
    wav.raw.resize(static_cast<std::size_t>(wav.info.frames) * wav.info.channels * width);
    sf_read_raw(f, wav.raw.data(), static_cast<sf_count_t>(wav.raw.size()));
    sf_close(f);
    return wav;
}

int CountLinesStartingWith(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(VelaAudioCli, PacketTypesListsEveryKnownType) {
    const ToolRun r = Tool({"packet-types"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLinesStartingWith(r.out, "0x"), 74) << r.out;
    EXPECT_NE(r.out.find("0x1013"), std::string::npos);
    EXPECT_NE(r.out.find("Bitrate=40 BigEndian=1 SetWavOutShift=2"), std::string::npos);
    EXPECT_NE(r.out.find("auxCode=100"), std::string::npos);  // 0x3100 only
    EXPECT_EQ(r.out.find("0x100E"), std::string::npos);
}

TEST_F(VelaAudioCli, DescribeTakesDecimalAndHex) {
    for (const char* type : {"0x1003", "4099"}) {
        SCOPED_TRACE(type);
        const ToolRun r = Tool({"describe", type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("0x1003 (4099)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("g726 (7)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("8000 Hz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Bitrate=32 BigEndian=1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("maps back to  0x1003"), std::string::npos) << r.out;
    }
}

TEST_F(VelaAudioCli, ErrorsExitWithTheirCodes) {
    WriteBytes("payloads.raw", Ramp(64));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* inStderr;
    };
    const std::string missing = Path("no-such-file.raw");
    const std::vector<Case> cases = {
        {{}, 2, "usage: vela-audio COMMAND"},
        {{"frobnicate"}, 2, "usage:"},
        {{"describe"}, 2, "usage: vela-audio describe TYPE"},
        {{"describe", "zz"}, 2, "not a packet type"},
        {{"describe", "0x1234"}, 1, "0x1234"},
        {{"decode", Path("payloads.raw"), Path("out.wav")}, 2, "--packet-type TYPE or --codec NAME"},
        {{"decode", "--codec", "nosuch", Path("payloads.raw"), Path("out.wav")}, 2, "unknown codec 'nosuch'"},
        {{"decode", "--packet-type", "0x1001", "--codec", "pcm", Path("payloads.raw"), Path("out.wav")}, 2, "usage:"},
        {{"decode", "--codec", "pcm", "--param", "swapbyte", Path("payloads.raw"), Path("out.wav")}, 2, "Name=Value"},
        {{"decode", "--codec", "pcm", "--param", "nosuch=1", Path("payloads.raw"), Path("out.wav")}, 2, "nosuch=1"},
        {{"decode", "--packet-type", "0x1001", missing, Path("out.wav")}, 1, "no-such-file.raw"},
        {{"decode", "--packet-type", "0x1001", Path("payloads.raw"), Path("no-such-dir/out.wav")}, 1, "no-such-dir/out.wav"},
        {{"encode", "--codec", "pcm", missing, Path("out.raw")}, 1, "no-such-file.raw"},
        {{"encode", "--codec", "pcm", Path("payloads.raw"), Path("out.raw")}, 1, "payloads.raw"},  // not audio
        {{"encode", "--codec", "pcm", "--param", "swapbyte=1", Path("in.wav"), Path("out.raw")}, 2, "swapbyte=1"},
        {{"encode", Path("in.wav"), Path("out.raw")}, 2, "--codec"},
        {{"demo", "--seconds", "0"}, 2, "--seconds"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = Tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    }
}

TEST_F(VelaAudioCli, HelpOnEveryCommand) {
    for (const char* command : {"packet-types", "describe", "codecs", "decode", "encode", "demo"}) {
        SCOPED_TRACE(command);
        const ToolRun r = Tool({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(command), std::string::npos) << r.out;
    }
    const ToolRun r = Tool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("decode"), std::string::npos);
}

TEST_F(VelaAudioCli, DecodesPcmPayloadsIntoWav) {
    struct Case {
        std::vector<std::string> how;
        int rate, channels;
        bool eightBit, swapped;
    };
    const std::vector<Case> cases = {
        {{"--packet-type", "0x1001"}, 8000, 1, false, false},
        {{"--packet-type", "0x100D"}, 8000, 1, false, true},
        {{"--packet-type", "0x3005"}, 8000, 1, true, false},
        {{"--packet-type", "0xA019", "--payload-bytes", "7"}, 16000, 1, false, false},
        {{"--codec", "pcm", "--rate", "16000", "--channels", "2"}, 16000, 2, false, false},
        {{"--codec", "pcm", "--param", "swapbyte=1"}, 8000, 1, false, true},
    };
    const std::vector<uint8_t> input = Ramp(1000);
    WriteBytes("in.raw", input);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how.front() + " " + c.how[1]);
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.push_back(Path("in.raw"));
        args.push_back(Path("out.wav"));
        const ToolRun r = Tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav wav = ReadWav(Path("out.wav"));
        EXPECT_EQ(wav.info.samplerate, c.rate);
        EXPECT_EQ(wav.info.channels, c.channels);
        EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, c.eightBit ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        std::vector<uint8_t> expected = input;
        if (c.swapped) {
            for (std::size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
        }
        EXPECT_EQ(wav.raw, expected);
    }
}

TEST_F(VelaAudioCli, DecodesAcmPacketTypesLikeTheDirectDecoder) {
    struct Case {
        const char* type;
        int rate;
        bool eightBit;
        int blockAlign;  // of the format the MS-ADPCM driver offers
    };
    const std::array<Case, 3> cases = {{
        {"0x0008", 16000, false, 256},
        {"0x3000", 22050, false, 512},
        {"0x3100", 8000, true, 256},
    }};
    // Any bytes are Microsoft ADPCM blocks.
    const std::vector<uint8_t> input = Ramp(2048);
    WriteBytes("in.raw", input);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CAudioDecoderBase* direct = CreateAudioDecoder(AUDIO_CODEC_ADPCM_MS);
        ASSERT_NE(direct, nullptr);
        direct->Init(1, 16, c.rate);
        direct->SetParameter("BlockAlign", c.blockAlign);
        std::vector<uint8_t> pcm16(input.size() * 4);
        int outBytes = static_cast<int>(pcm16.size());
        ASSERT_EQ(direct->Decode(input.data(), static_cast<int>(input.size()), pcm16.data(), &outBytes), 1);
        direct->Release();
        pcm16.resize(static_cast<std::size_t>(outBytes));
        std::vector<uint8_t> expected = pcm16;
        if (c.eightBit) {
            // 8-bit PCM: the high byte of each 16-bit sample, plus 128.
            expected.resize(pcm16.size() / 2);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                int16_t s;
                std::memcpy(&s, &pcm16[2 * i], 2);
                expected[i] = static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) + 128);
            }
        }

        const ToolRun r = Tool({"decode", "--packet-type", c.type, Path("in.raw"), Path("out.wav")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav wav = ReadWav(Path("out.wav"));
        EXPECT_EQ(wav.info.samplerate, c.rate);
        EXPECT_EQ(wav.info.channels, 1);
        EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, c.eightBit ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        EXPECT_EQ(wav.raw, expected);
    }
}

// The PCM the library itself makes from the whole input in one call.
std::vector<uint8_t> LibraryDecode(AudioCodecEnum codec, int channels, int blockAlign, const std::vector<uint8_t>& in) {
    CAudioDecoderBase* dec = CreateAudioDecoder(codec);
    if (dec == nullptr) return {};
    dec->Init(channels, 16, 8000);
    if (blockAlign != 0) dec->SetParameter("BlockAlign", blockAlign);
    std::vector<uint8_t> out(in.size() * 4 + 64);
    int outBytes = static_cast<int>(out.size());
    const int ok = dec->Decode(in.data(), static_cast<int>(in.size()), out.data(), &outBytes);
    dec->Release();
    out.resize(ok == 1 ? static_cast<std::size_t>(outBytes) : 0);
    return out;
}

TEST_F(VelaAudioCli, DecodesAdpcmVariantsIntoWav) {
    struct Case {
        std::vector<std::string> how;
        AudioCodecEnum codec;
        int channels;
        int blockAlign;
    };
    const std::vector<Case> cases = {
        {{"--packet-type", "0x1005"}, AUDIO_CODEC_ADPCM_MS_ETROVISION, 2, 0},
        {{"--codec", "etrovision"}, AUDIO_CODEC_ADPCM_MS_ETROVISION, 2, 0},  // stereo whatever --channels says
        {{"--packet-type", "0x4009"}, AUDIO_CODEC_G72X2_ICANTEK, 1, 0},
        {{"--codec", "icantek"}, AUDIO_CODEC_G72X2_ICANTEK, 1, 0},
        {{"--codec", "ms-adpcm", "--param", "BlockAlign=256"}, AUDIO_CODEC_ADPCM_MS, 1, 256},
        {{"--codec", "ms-adpcm", "--param", "BlockAlign=512", "--channels", "2"}, AUDIO_CODEC_ADPCM_MS, 2, 512},
    };
    const std::vector<uint8_t> input = Ramp(4096);  // any bytes are valid payloads for these three
    WriteBytes("in.raw", input);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how.front() + " " + c.how[1]);
        const std::vector<uint8_t> expected = LibraryDecode(c.codec, c.channels, c.blockAlign, input);
        ASSERT_FALSE(expected.empty());
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.push_back(Path("in.raw"));
        args.push_back(Path("out.wav"));
        const ToolRun r = Tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav wav = ReadWav(Path("out.wav"));
        EXPECT_EQ(wav.info.samplerate, 8000);
        EXPECT_EQ(wav.info.channels, c.channels);
        EXPECT_EQ(wav.raw, expected);
    }
    const ToolRun noBlockAlign = Tool({"decode", "--codec", "ms-adpcm", Path("in.raw"), Path("out.wav")});
    EXPECT_NE(noBlockAlign.exitCode, 0);
    EXPECT_NE(noBlockAlign.err.find("BlockAlign"), std::string::npos);
}

TEST_F(VelaAudioCli, EncodesWavAndAnnouncesThePacketType) {
    std::vector<int16_t> samples(1234);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 97 - 20000);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path("in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);

    const ToolRun r = Tool({"encode", "--codec", "pcm", Path("in.wav"), Path("out.raw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("packet type 0x1001 (4097)"), std::string::npos) << r.out;
    const std::string out = Slurp(Path("out.raw"));
    ASSERT_EQ(out.size(), samples.size() * 2);
    EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
}

TEST_F(VelaAudioCli, BadPayloadsAreNamedByOffset) {
    CAudioDecoderBase* g711 = CreateAudioDecoder(AUDIO_CODEC_G711);
    if (g711 == nullptr) GTEST_SKIP() << "no G.711 decoder in this build";
    g711->Release();
    WriteBytes("in.raw", Ramp(400));
    // "Type" 5 is stored but makes every Decode fail.
    const ToolRun r = Tool({"decode", "--codec", "g711", "--param", "Type=5", Path("in.raw"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("in.raw"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("payload offset 0"), std::string::npos) << r.err;
}

// One second of a 150 Hz tone with a few harmonics, 8000 Hz mono.
std::vector<int16_t> Voiced8k() {
    std::vector<int16_t> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(2 * 3.14159265358979 * 150.0 * h * static_cast<double>(i) / 8000.0) / h;
        samples[i] = static_cast<int16_t>(5000.0 * v);
    }
    return samples;
}

void WriteWav8k(const std::string& path, const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

TEST_F(VelaAudioCli, DecodesAdtsFilesFrameByFrame) {
    const ToolRun r = Tool({"decode", "--codec", "aac", std::string(VELA_TEST_DATA_DIR) + "/aac/stereo16k.aac",
                            Path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav wav = ReadWav(Path("out.wav"));
    EXPECT_EQ(wav.info.samplerate, 16000);
    EXPECT_EQ(wav.info.channels, 2);
    // Twelve frames of 1024 samples; faad2 withholds the first.
    EXPECT_EQ(wav.info.frames, 11 * 1024);
}

TEST_F(VelaAudioCli, DecodesAmrStorageFilesAndHeaderlessFrames) {
    // 12.2 kbit/s frames from opencore-amrnb's encoder (which filters its
    // input in place, hence the copy per frame).
    const std::vector<int16_t> speech = Voiced8k();
    void* encoder = Encoder_Interface_init(0);
    std::vector<uint8_t> storage = {'#', '!', 'A', 'M', 'R', '\n'};
    std::vector<uint8_t> headerless;
    constexpr int kFrames = 20;
    for (int f = 0; f < kFrames; ++f) {
        int16_t pcm[160];
        std::memcpy(pcm, speech.data() + f * 160, sizeof pcm);
        uint8_t frame[64];
        const int n = Encoder_Interface_Encode(encoder, MR122, pcm, frame, 0);
        ASSERT_EQ(n, 32);
        storage.insert(storage.end(), frame, frame + n);
        headerless.insert(headerless.end(), frame + 1, frame + n);
    }
    Encoder_Interface_exit(encoder);
    WriteBytes("speech.amr", storage);
    WriteBytes("speech.raw", headerless);

    const ToolRun fromStorage = Tool({"decode", "--codec", "amr", Path("speech.amr"), Path("storage.wav")});
    ASSERT_EQ(fromStorage.exitCode, 0) << fromStorage.err;
    const ToolRun fromRaw =
        Tool({"decode", "--codec", "amr", "--param", "bitrate=12200", Path("speech.raw"), Path("raw.wav")});
    ASSERT_EQ(fromRaw.exitCode, 0) << fromRaw.err;
    const ToolRun fromType = Tool({"decode", "--packet-type", "0x5007", Path("speech.raw"), Path("type.wav")});
    ASSERT_EQ(fromType.exitCode, 0) << fromType.err;
    const Wav a = ReadWav(Path("storage.wav"));
    EXPECT_EQ(a.info.samplerate, 8000);
    EXPECT_EQ(a.info.frames, kFrames * 160);
    EXPECT_EQ(ReadWav(Path("raw.wav")).raw, a.raw);
    EXPECT_EQ(ReadWav(Path("type.wav")).raw, a.raw);

    // Headerless frames need the mode.
    EXPECT_EQ(Tool({"decode", "--codec", "amr", Path("speech.raw"), Path("none.wav")}).exitCode, 2);
}

TEST_F(VelaAudioCli, EncodesAndDecodesG729AndGsm) {
    WriteWav8k(Path("in.wav"), Voiced8k());
    struct Case {
        const char* codec;
        std::size_t codedBytes;  // one second
        const char* announced;
    };
    for (const Case& c : {Case{"g729", 1000, "packet type"}, Case{"gsm", 50 * 33, "packet type 0x100C"}}) {
        SCOPED_TRACE(c.codec);
        const ToolRun enc = Tool({"encode", "--codec", c.codec, Path("in.wav"), Path("coded")});
        ASSERT_EQ(enc.exitCode, 0) << enc.err;
        EXPECT_NE(enc.out.find(c.announced), std::string::npos) << enc.out;
        EXPECT_EQ(Slurp(Path("coded")).size(), c.codedBytes);
        const ToolRun dec = Tool({"decode", "--codec", c.codec, Path("coded"), Path("out.wav")});
        ASSERT_EQ(dec.exitCode, 0) << dec.err;
        const Wav wav = ReadWav(Path("out.wav"));
        EXPECT_EQ(wav.info.samplerate, 8000);
        EXPECT_EQ(wav.info.frames, 8000);
    }
}

TEST_F(VelaAudioCli, DemoRoundTripsPcmAndWritesWavs) {
    const ToolRun r = Tool({"demo", "--seconds", "1", "--out", Path("demo")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("pcm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x1001"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lossless"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Path("demo")), std::string::npos) << r.out;
    const Wav wav = ReadWav(Path("demo/01-pcm-8000-hz.wav"));
    EXPECT_EQ(wav.info.samplerate, 8000);
    EXPECT_EQ(wav.info.frames, 8000);
}

}  // namespace
