// SPDX-License-Identifier: Apache-2.0
// vela-audio run as a process, as people run it: output, files and exit
// codes.
#include <gtest/gtest.h>
#include <neaacdec.h>
#include <opencore-amrnb/interf_enc.h>
#include <unistd.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "VelaCodecFacts.h"
#include "support/pcm_order.h"
#include "support/snr.h"
#include "tools/vela-audio/speech_signal.h"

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

// The tool as a shell word, behind the emulator a cross build runs its
// programs through (VELA_TOOL_LAUNCHER is empty for a native build).
std::string ToolCommand() { return VELA_TOOL_LAUNCHER + Quote(VELA_AUDIO_TOOL); }

class VelaAudioCli : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(VELA_CLI_WORK_DIR) + "/" + info->test_suite_name() + "." + info->name();
        ASSERT_EQ(std::system(("rm -rf " + Quote(dir_) + " && mkdir -p " + Quote(dir_)).c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    ToolRun Tool(const std::vector<std::string>& args) const { return Run(args, "<" + Quote("/dev/null")); }

    // The tool with standard output on a file or device (its text is not kept).
    ToolRun ToolWithOutput(const std::vector<std::string>& args, const std::string& output) const {
        std::string command = ToolCommand();
        for (const auto& a : args) command += " " + Quote(a);
        command += " >" + Quote(output) + " 2>" + Quote(Path("stderr")) + " </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", Slurp(Path("stderr"))};
    }

    // The tool with standard input from a file of this folder.
    ToolRun ToolWithInput(const std::vector<std::string>& args, const std::string& input) const {
        return Run(args, "<" + Quote(Path(input)));
    }

    // The tool reading a file of this folder through a pipe, written into
    // it in pieces of pieceBytes.
    ToolRun ToolThroughPipe(const std::vector<std::string>& args, const std::string& input, int pieceBytes) const {
        return Run(args, "", "dd status=none bs=" + std::to_string(pieceBytes) + " if=" + Quote(Path(input)) + " | ");
    }

    // Another program (FFmpeg, sox) run in this folder; true when it exits 0.
    bool External(const std::string& command) const {
        return std::system(("cd " + Quote(dir_) + " && ( " + command + " ) >external.log 2>&1").c_str()) == 0;
    }

    // command, then the options in how, then files in and out of this folder.
    ToolRun ToolOnFiles(const std::string& command, const std::vector<std::string>& how, const std::string& in,
                        const std::string& out) const {
        std::vector<std::string> args = {command};
        args.insert(args.end(), how.begin(), how.end());
        args.insert(args.end(), {Path(in), Path(out)});
        return Tool(args);
    }

    // A command line the tool refuses: its exit code and a piece of what it
    // writes to standard error.
    struct Refusal {
        std::vector<std::string> args;
        int exitCode;
        const char* inStderr;
    };

    // Runs each refused command line; neverInStderr, where given, must not
    // appear in any of the messages.
    void ExpectRefusals(const std::vector<Refusal>& cases, const char* neverInStderr = nullptr) const {
        for (const auto& c : cases) {
            std::string line;
            for (const auto& a : c.args) line += a + " ";
            SCOPED_TRACE(line);
            const ToolRun r = Tool(c.args);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
            if (neverInStderr != nullptr) {
                EXPECT_EQ(r.err.find(neverInStderr), std::string::npos) << r.err;
            }
        }
    }

    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string dir_;

private:
    // The one place the tool is started: stdin is a redirection, or empty
    // when feed (a command ending in a pipe) provides standard input.
    ToolRun Run(const std::vector<std::string>& args, const std::string& stdinRedirect, const std::string& feed = "") const {
        std::string command = feed + ToolCommand();
        for (const auto& a : args) command += " " + Quote(a);
        command += " >" + Quote(Path("stdout")) + " 2>" + Quote(Path("stderr")) + " " + stdinRedirect;
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Path("stdout")), Slurp(Path("stderr"))};
    }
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

// 16-bit samples written through libsndfile, in its `format`.
void WriteSndfile(const std::string& path, int format, int rate, int channels, const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

void WritePcmWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    WriteSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, samples);
}

int CountLinesStartingWith(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

bool HasDecoder(AudioCodecEnum codec) {
    CAudioDecoderBase* d = CreateAudioDecoder(codec);
    if (d == nullptr) return false;
    d->Release();
    return true;
}

bool HasEncoder(AudioCodecEnum codec) {
    CAudioEncoderBase* e = CreateAudioEncoder(codec);
    if (e == nullptr) return false;
    e->Release();
    return true;
}

bool HasEncoderAndDecoder(AudioCodecEnum codec) {
    CAudioEncoderBase* e = CreateAudioEncoder(codec);
    CAudioDecoderBase* d = CreateAudioDecoder(codec);
    const bool both = e != nullptr && d != nullptr;
    if (e != nullptr) e->Release();
    if (d != nullptr) d->Release();
    return both;
}

TEST_F(VelaAudioCli, PacketTypesListsEveryKnownType) {
    const ToolRun r = Tool({"packet-types"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLinesStartingWith(r.out, "0x"), VELA_KNOWN_PACKET_TYPE_COUNT) << r.out;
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
    const std::string missing = Path("no-such-file.raw");
    const std::vector<Refusal> cases = {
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
    ExpectRefusals(cases);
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
    // compare prints the log-spectral distance as well.
    EXPECT_NE(r.out.find("SNR, segmental SNR and log-spectral distance"), std::string::npos) << r.out;
}

// The manual page formats without a warning (groff, and mandoc's lint
// where it is installed), and every item's tag stays on its own line.
TEST_F(VelaAudioCli, ManualPageFormatsCleanly) {
    const std::string page = Quote(std::string(VELA_SOURCE_DIR) + "/debian/vela-audio.1");
    EXPECT_EQ(std::system(("groff -ww -z -man " + page + " >" + Quote(Path("groff.log")) + " 2>&1").c_str()), 0);
    EXPECT_EQ(Slurp(Path("groff.log")), "");
    if (std::system("command -v mandoc >/dev/null") == 0) {
        EXPECT_EQ(std::system(("mandoc -T lint " + page + " >" + Quote(Path("mandoc.log")) + " 2>&1").c_str()), 0)
            << Slurp(Path("mandoc.log"));
    }
    ASSERT_EQ(std::system(("MANWIDTH=200 man -l " + page + " 2>/dev/null | col -b >" + Quote(Path("page.txt"))).c_str()), 0);
    const std::string text = Slurp(Path("page.txt"));
    for (const char* tag : {"demo [--out DIR] [--seconds S]", "compare [--max-lag-ms MS] [--min-snr DB] A.wav B.wav",
                            "log-spectral distance"}) {
        EXPECT_NE(text.find(tag), std::string::npos) << tag << "\n" << text;
    }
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
        {{"--packet-type", "0xA019", "--payload-bytes", "6"}, 16000, 1, false, false},
        {{"--codec", "pcm", "--rate", "16000", "--channels", "2"}, 16000, 2, false, false},
        {{"--codec", "pcm", "--param", "swapbyte=1"}, 8000, 1, false, true},
    };
    const std::vector<uint8_t> input = Ramp(1000);
    WriteBytes("in.raw", input);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how.front() + " " + c.how[1]);
        const ToolRun r = ToolOnFiles("decode", c.how, "in.raw", "out.wav");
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
        const ToolRun r = ToolOnFiles("decode", c.how, "in.raw", "out.wav");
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
    ASSERT_NO_FATAL_FAILURE(WritePcmWav(Path("in.wav"), 8000, 1, samples));

    const ToolRun r = Tool({"encode", "--codec", "pcm", Path("in.wav"), Path("out.raw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("packet type 0x1001 (4097)"), std::string::npos) << r.out;
    const std::string out = Slurp(Path("out.raw"));
    ASSERT_EQ(out.size(), samples.size() * 2);
    EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
}

TEST_F(VelaAudioCli, BadPayloadsAreNamedByOffset) {
    if (!HasDecoder(AUDIO_CODEC_GSM0610)) GTEST_SKIP() << "no GSM 06.10 decoder in this build";
    // 33 bytes of code 0 lack the 0xD signature of a GSM 06.10 frame.
    WriteBytes("in.raw", std::vector<uint8_t>(400, 0));
    const ToolRun r = Tool({"decode", "--codec", "gsm", Path("in.raw"), Path("out.wav")});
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
    WritePcmWav(path, 8000, 1, samples);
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
    EXPECT_NE(r.out.find("LSD dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("read their rows by LSD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Path("demo")), std::string::npos) << r.out;
    const Wav wav = ReadWav(Path("demo/01-pcm-8000-hz.wav"));
    EXPECT_EQ(wav.info.samplerate, 8000);
    EXPECT_EQ(wav.info.frames, 8000);
}

// --- captures from the field -------------------------------------------------

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct WavFields {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
    uint16_t bits;
    std::vector<uint8_t> extra;  // after cbSize
};

// A WAV file in a codec format, as devices and recorders write them; the
// data chunk may declare more bytes than it holds.
std::vector<uint8_t> CodecWav(const WavFields& f, const std::vector<uint8_t>& data, uint32_t declared = 0) {
    std::vector<uint8_t> fmt;
    PutLe(fmt, f.tag, 2);
    PutLe(fmt, f.channels, 2);
    PutLe(fmt, f.rate, 4);
    PutLe(fmt, f.rate * f.channels * (f.bits > 0 ? f.bits : 8) / 8, 4);
    PutLe(fmt, f.blockAlign, 2);
    PutLe(fmt, f.bits, 2);
    PutLe(fmt, static_cast<uint32_t>(f.extra.size()), 2);
    fmt.insert(fmt.end(), f.extra.begin(), f.extra.end());
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    const uint32_t dataBytes = declared != 0 ? declared : static_cast<uint32_t>(data.size());
    PutLe(out, static_cast<uint32_t>(4 + 8 + fmt.size() + (fmt.size() & 1) + 8 + dataBytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, static_cast<uint32_t>(fmt.size()), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    if (fmt.size() & 1) out.push_back(0);
    out.insert(out.end(), {'L', 'I', 'S', 'T'});  // a chunk readers must step over
    PutLe(out, 4, 4);
    out.insert(out.end(), {'I', 'N', 'F', 'O'});
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(VelaAudioCli, WavFilesInCodecFormatsDecodeWithoutFlags) {
    // (IMA ADPCM WAV files are checked against FFmpeg below: the tool's
    // encoder makes device blocks, which a WAV reader decodes one header
    // sample longer.)
    // Each case: the library's own encoder (through the tool) makes the
    // payloads, the test wraps them as the WAV format tag says, and the
    // decode must pick the right coder and settings from the header alone
    // (wrong settings give noise, far below the SNR floor).
    struct Case {
        const char* what;
        AudioCodecEnum codec;
        std::vector<std::string> encode;  // tool arguments; empty: the PCM itself
        WavFields fields;
        double minSnr;
    };
    const std::vector<Case> cases = {
        {"pcm 16-bit", AUDIO_CODEC_PCM, {}, {0x0001, 1, 8000, 2, 16, {}}, 200},
        {"a-law", AUDIO_CODEC_G711, {"--codec", "g711", "--param", "Type=0"}, {0x0006, 1, 8000, 1, 8, {}}, 30},
        {"mu-law", AUDIO_CODEC_G711, {"--codec", "g711", "--param", "Type=1"}, {0x0007, 1, 8000, 1, 8, {}}, 30},
        {"g726 32k", AUDIO_CODEC_G726, {"--codec", "g726", "--param", "Bitrate=32", "--param", "BigEndian=1"},
         {0x0045, 1, 8000, 1, 4, {}}, 20},
        {"g721", AUDIO_CODEC_G726, {"--codec", "g726", "--param", "Bitrate=32", "--param", "BigEndian=1"},
         {0x0040, 1, 8000, 1, 4, {}}, 20},
        {"g726 16k", AUDIO_CODEC_G726, {"--codec", "g726", "--param", "Bitrate=16", "--param", "BigEndian=1"},
         {0x0064, 1, 8000, 1, 2, {}}, 8},
        {"gsm", AUDIO_CODEC_GSM0610, {"--codec", "gsm"}, {0x0031, 1, 8000, 33, 0, {0x40, 0x01}}, 2},
        {"g729", AUDIO_CODEC_G729, {"--codec", "g729"}, {0x0083, 1, 8000, 10, 0, {}}, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!HasEncoderAndDecoder(c.codec)) continue;
        const int channels = c.fields.channels;
        const auto pcm = vela_tool::SpeechLikeSignal(8000, 1.0, channels, 3);
        WritePcmWav(Path("in.wav"), 8000, channels, pcm);
        std::vector<uint8_t> payloads;
        if (c.encode.empty()) {
            payloads.resize(pcm.size() * 2);
            std::memcpy(payloads.data(), pcm.data(), payloads.size());
        } else {
            const ToolRun enc = ToolOnFiles("encode", c.encode, "in.wav", "coded");
            ASSERT_EQ(enc.exitCode, 0) << enc.err;
            const std::string coded = Slurp(Path("coded"));
            payloads.assign(coded.begin(), coded.end());
        }
        WriteBytes("codec.wav", CodecWav(c.fields, payloads));

        const ToolRun dec = Tool({"decode", Path("codec.wav"), Path("out.wav")});
        ASSERT_EQ(dec.exitCode, 0) << dec.err;
        const Wav out = ReadWav(Path("out.wav"));
        EXPECT_EQ(out.info.samplerate, 8000);
        EXPECT_EQ(out.info.channels, channels);
        EXPECT_NEAR(static_cast<double>(out.info.frames), 8000.0, 600.0);
        const ToolRun cmp = Tool({"compare", "--min-snr", std::to_string(c.minSnr), Path("in.wav"), Path("out.wav")});
        EXPECT_EQ(cmp.exitCode, 0) << cmp.out << cmp.err;
    }
}

TEST_F(VelaAudioCli, MicrosoftAdpcmWavMatchesAnIndependentDecoder) {
    if (!HasDecoder(AUDIO_CODEC_ADPCM_MS)) GTEST_SKIP() << "no Microsoft ADPCM decoder";
    // Two 512-byte stereo blocks and the PCM FFmpeg decodes from them.
    const std::string dir = std::string(VELA_TEST_DATA_DIR) + "/acm/";
    const std::string blocks = Slurp(dir + "ms_adpcm_8000_stereo.adpcm");
    const std::string expected = Slurp(dir + "ms_adpcm_8000_stereo.s16");
    ASSERT_EQ(blocks.size(), 1024u);
    std::vector<uint8_t> extra = {0xF4, 0x01, 0x07, 0x00};  // 500 samples per block, 7 coefficient pairs
    for (int pair : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) PutLe(extra, static_cast<uint32_t>(pair), 2);
    WriteBytes("ms.wav", CodecWav({0x0002, 2, 8000, 512, 4, extra}, std::vector<uint8_t>(blocks.begin(), blocks.end())));
    const ToolRun r = Tool({"decode", Path("ms.wav"), Path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav out = ReadWav(Path("out.wav"));
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(std::string(out.raw.begin(), out.raw.end()), expected);
}

TEST_F(VelaAudioCli, EightBitPcmWavStaysEightBit) {
    // The PCM decoder passes 8-bit samples through; the output says so.
    WriteBytes("u8.wav", CodecWav({0x0001, 1, 11025, 1, 8, {}}, Ramp(999)));
    const ToolRun r = Tool({"decode", Path("u8.wav"), Path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav out = ReadWav(Path("out.wav"));
    EXPECT_EQ(out.info.samplerate, 11025);
    EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    EXPECT_EQ(out.raw, Ramp(999));
}

TEST_F(VelaAudioCli, WavLayoutsTheLibraryCantDecodeAreNamed) {
    struct Case {
        WavFields fields;
        const char* inStderr;
    };
    const std::vector<Case> cases = {
        {{0x0055, 1, 8000, 1, 0, {}}, "0x0055 (MP3) is not a format the library decodes"},
        {{0x1234, 1, 8000, 1, 0, {}}, "WAV format tag 0x1234 is not"},
        {{0x0031, 1, 8000, 65, 0, {0x40, 0x01}}, "WAV49"},
        {{0x0001, 1, 8000, 3, 24, {}}, "PCM of other widths"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inStderr);
        WriteBytes("odd.wav", CodecWav(c.fields, Ramp(650)));
        const ToolRun r = Tool({"decode", Path("odd.wav"), Path("out.wav")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("odd.wav"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    }
}

TEST_F(VelaAudioCli, TruncatedFilesFailNamingWhereTheyEnd) {
    // A data chunk that declares 800 bytes and holds 500: the 500 are
    // decoded, and the exit says where the file ends.
    WriteBytes("short.wav", CodecWav({0x0001, 1, 8000, 2, 16, {}}, Ramp(500), 800));
    ToolRun r = Tool({"decode", Path("short.wav"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("truncated: the data chunk declares 800 bytes, the file ends after 500"), std::string::npos)
        << r.err;
    // A failed run writes no file; standard output has had the 500.
    EXPECT_NE(::access(Path("out.wav").c_str(), F_OK), 0);
    r = Tool({"decode", "--raw", Path("short.wav"), "-"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), Ramp(500));

    // Cut inside the header.
    std::vector<uint8_t> header = CodecWav({0x0001, 1, 8000, 2, 16, {}}, {});
    header.resize(30);
    WriteBytes("header.wav", header);
    r = Tool({"decode", Path("header.wav"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("header.wav: truncated"), std::string::npos) << r.err;
}

TEST_F(VelaAudioCli, PipesCarryPayloadsInAndPcmOut) {
    const std::vector<uint8_t> payloads = Ramp(3200);
    WriteBytes("in.raw", payloads);
    // Standard input to a WAV on standard output, which says it runs on.
    ToolRun r = ToolWithInput({"decode", "--packet-type", "0x1001", "-", "-"}, "in.raw");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), 44 + payloads.size());
    EXPECT_EQ(r.out.substr(0, 4), "RIFF");
    EXPECT_EQ(r.out.substr(44), std::string(payloads.begin(), payloads.end()));
    // Redirected to a file, the output could be rewound: the sizes are real.
    EXPECT_EQ(ReadWav(Path("stdout")).raw, payloads);
    // Through a real pipe the sizes can't be filled in: they say "to the end".
    const std::string piped = ToolCommand() + " decode --quiet --packet-type 0x1001 - - <" + Quote(Path("in.raw")) +
                              " | cat >" + Quote(Path("piped.wav"));
    ASSERT_EQ(std::system(piped.c_str()), 0);
    const std::string pipedWav = Slurp(Path("piped.wav"));
    ASSERT_EQ(pipedWav.size(), 44 + payloads.size());
    EXPECT_EQ(pipedWav.substr(40, 4), std::string(4, '\xFF'));
    // Raw PCM out.
    r = ToolWithInput({"decode", "--packet-type", "0x1001", "--raw", "-", "-"}, "in.raw");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(payloads.begin(), payloads.end()));

    // Talk-back from a WAV on standard input; the packet type moves to
    // standard error when standard output carries the payloads.
    if (!HasEncoder(AUDIO_CODEC_G711)) return;
    WritePcmWav(Path("talk.wav"), 8000, 1, vela_tool::SpeechLikeSignal(8000, 0.5, 1, 5));
    r = ToolWithInput({"encode", "--talk", "TALK_AUDIO_G711_ALAW", "-", "-"}, "talk.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), 4000u);
    EXPECT_NE(r.err.find("packet type 0x4003"), std::string::npos) << r.err;
}

TEST_F(VelaAudioCli, SummaryLineCountsPayloadsAndFailures) {
    WriteBytes("in.raw", Ramp(1000));
    ToolRun r = Tool({"decode", "--packet-type", "0x1001", "--payload-bytes", "320", Path("in.raw"), Path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("in.raw: 4 payloads, 1000 bytes in, 0.06 s of audio out"), std::string::npos) << r.err;
    r = Tool({"decode", "--quiet", "--packet-type", "0x1001", Path("in.raw"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");

    if (!HasDecoder(AUDIO_CODEC_GSM0610)) return;
    // Frames without the GSM 06.10 signature fail: each becomes silence and is counted.
    WriteBytes("zeros.raw", std::vector<uint8_t>(7 * 33, 0));
    r = Tool({"decode", "--codec", "gsm", Path("zeros.raw"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("7 failed (at offsets 0, 33, 66, 99, 132, ...)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("7 of 7 payloads failed to decode"), std::string::npos) << r.err;
}

TEST_F(VelaAudioCli, EveryTalkCodecEncodesByName) {
    // The packet types the catalogue's rules give each talk codec's settings.
    struct Case {
        const char* talk;
        AudioCodecEnum codec;
        const char* announced;
        int inputRate, inputChannels;
    };
    const std::vector<Case> cases = {
        {"TALK_AUDIO_PCM", AUDIO_CODEC_PCM, "0x1001", 8000, 1},
        {"TALK_AUDIO_G711_ALAW", AUDIO_CODEC_G711, "0x4003", 8000, 1},
        {"3", AUDIO_CODEC_G711, "0x4000", 8000, 1},
        {"TALK_AUDIO_G726_16_B", AUDIO_CODEC_G726, "0x1006", 8000, 1},
        {"TALK_AUDIO_G726_32_B", AUDIO_CODEC_G726, "0x1003", 8000, 1},
        {"g726_24_l", AUDIO_CODEC_G726, "0x1002", 8000, 1},
        {"TALK_AUDIO_G726_32_L", AUDIO_CODEC_G726, "0x1009", 44100, 2},  // converted first
        {"TALK_AUDIO_G7221_16K", AUDIO_CODEC_G7221, "0x4004", 16000, 1},
        {"TALK_AUDIO_G729A", AUDIO_CODEC_G729, "none", 8000, 1},
        {"TALK_AUDIO_GSM_0610", AUDIO_CODEC_GSM0610, "0x100C", 8000, 1},
        {"TALK_AUDIO_IMAADPCM_MS_2CH", AUDIO_CODEC_IMA_ADPCM, "0x3004", 8000, 1},  // spread to two channels
        {"TALK_AUDIO_IMAADPCM_MS_1CH", AUDIO_CODEC_IMA_ADPCM, "0xA018", 8000, 1},
    };
    const ToolRun list = Tool({"talk-codecs"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_EQ(CountLinesStartingWith(list.out, "TALK_AUDIO_"), 0);  // rows start with the number
    for (int v = 1; v <= 12; ++v) EXPECT_NE(list.out.find(GetAudioCodecName(static_cast<TalkAudioCodec>(v))), std::string::npos);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.talk);
        if (!HasEncoder(c.codec)) continue;
        WritePcmWav(Path("in.wav"), c.inputRate, c.inputChannels,
                    vela_tool::SpeechLikeSignal(c.inputRate, 0.5, c.inputChannels, 7));
        const ToolRun r = Tool({"encode", "--talk", c.talk, Path("in.wav"), Path("out.bin")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("packet type ") + c.announced), std::string::npos) << r.out;
        EXPECT_FALSE(Slurp(Path("out.bin")).empty());
        if (c.inputRate != 8000 && c.codec != AUDIO_CODEC_G7221) {
            EXPECT_NE(r.err.find("converted"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(Tool({"encode", "--talk", "TALK_AUDIO_OPUS", Path("in.wav"), Path("out.bin")}).exitCode, 2);

    // A coder with a fixed format gets it under --codec too: half a second
    // of 16 kHz stereo becomes 25 GSM frames of 8 kHz mono.
    if (!HasEncoder(AUDIO_CODEC_GSM0610)) return;
    WritePcmWav(Path("wide.wav"), 16000, 2, vela_tool::SpeechLikeSignal(16000, 0.5, 2, 7));
    const ToolRun gsm = Tool({"encode", "--codec", "gsm", Path("wide.wav"), Path("out.gsm")});
    ASSERT_EQ(gsm.exitCode, 0) << gsm.err;
    EXPECT_NE(gsm.err.find("converted 16000 Hz, 2 channel(s) to 8000 Hz, 1 channel(s)"), std::string::npos) << gsm.err;
    EXPECT_EQ(Slurp(Path("out.gsm")).size(), 25u * 33u);
}

TEST_F(VelaAudioCli, CompareAlignsAndMeasures) {
    const auto a = vela_tool::SpeechLikeSignal(8000, 1.0, 1, 9);
    std::vector<int16_t> delayed(40, 0);  // 5 ms later, a little quieter
    for (int16_t v : a) delayed.push_back(static_cast<int16_t>(v * 0.9));
    WritePcmWav(Path("a.wav"), 8000, 1, a);
    WritePcmWav(Path("b.wav"), 8000, 1, delayed);
    WritePcmWav(Path("c.wav"), 16000, 1, a);

    ToolRun r = Tool({"compare", Path("a.wav"), Path("a.wav")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("identical"), std::string::npos) << r.out;
    // 10 % amplitude error is 20 dB.
    r = Tool({"compare", Path("a.wav"), Path("b.wav")});
    EXPECT_EQ(r.exitCode, 0);
    double snr = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "SNR %lf dB", &snr), 1) << r.out;
    EXPECT_NEAR(snr, 20.0, 0.1);
    EXPECT_NE(r.out.find("40 samples (5.0 ms) behind"), std::string::npos) << r.out;
    EXPECT_EQ(Tool({"compare", "--min-snr", "25", Path("a.wav"), Path("b.wav")}).exitCode, 1);
    r = Tool({"compare", Path("a.wav"), Path("c.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("16000 Hz"), std::string::npos) << r.err;
}


// --- files made by other programs -------------------------------------------
// FFmpeg and sox (Debian packages, installed by scripts/install-test-deps.sh)
// make the fixtures at test time from the speech-like signal, and their
// own decodes, or faad2's, are the reference.

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every 16-bit sample of libsndfile's decode of a file.
std::vector<int16_t> LibsndfileDecode(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<int16_t> out(static_cast<std::size_t>(info.frames) * info.channels);
    out.resize(static_cast<std::size_t>(sf_read_short(f, out.data(), static_cast<sf_count_t>(out.size()))));
    sf_close(f);
    channels = info.channels;
    return out;
}

std::vector<uint8_t> AsBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return out;
}

TEST_F(VelaAudioCli, ImaAdpcmWavEqualsFfmpegAndLibsndfile) {
    if (!HasDecoder(AUDIO_CODEC_IMA_ADPCM)) GTEST_SKIP() << "no IMA ADPCM decoder";
    for (int channels : {1, 2}) {
        WritePcmWav(Path("in.wav"), 8000, channels, vela_tool::SpeechLikeSignal(8000, 1.5, channels, 11));
        for (int block : {64 * channels, 256, 512, 2048}) {
            SCOPED_TRACE(std::to_string(channels) + " channel(s), " + std::to_string(block) + "-byte blocks");
            ASSERT_TRUE(External("ffmpeg -nostdin -y -i in.wav -c:a adpcm_ima_wav -block_size " + std::to_string(block) +
                                 " ima.wav && ffmpeg -nostdin -y -i ima.wav -f s16le ffmpeg.raw"))
                << Slurp(Path("external.log"));
            const ToolRun r = Tool({"decode", "--raw", Path("ima.wav"), Path("tool.raw")});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string tool = Slurp(Path("tool.raw"));
            // 2 x (block - 4 x channels) / channels + 1 samples per block and channel.
            EXPECT_EQ(tool.size() % (static_cast<std::size_t>(2 * (block - 4 * channels) + channels) * 2), 0u);
            EXPECT_EQ(tool, Slurp(Path("ffmpeg.raw")));
            int sfChannels = 0;
            const std::vector<int16_t> sf = LibsndfileDecode(Path("ima.wav"), sfChannels);
            EXPECT_EQ(sfChannels, channels);
            // libsndfile reconstructs each difference with the shifts of
            // the IMA reference algorithm, FFmpeg and the library as
            // (2m + 1) x step / 8: the same samples, within rounding.
            ASSERT_EQ(sf.size() * 2, tool.size());
            const std::vector<int16_t> t = vela_test::LittleEndianSamples(std::vector<uint8_t>(tool.begin(), tool.end()));
            EXPECT_GT(vela_test::SnrDb(sf.data(), t.data(), sf.size()), 30.0);
        }
    }
}

// faad2's own decode of an ADTS stream held whole in memory, frame by
// frame as faad2 consumes it: the first channel only when mono is asked.
std::vector<int16_t> FaadDecode(const std::string& stream, bool firstChannelOnly, unsigned long& rate,
                                unsigned char& channels) {
    std::vector<int16_t> out;
    NeAACDecHandle h = NeAACDecOpen();
    // As the library's decoder configures it: no implicit SBR upsampling.
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(h);
    config->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, config);
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(stream.data()));
    unsigned long size = stream.size();
    if (NeAACDecInit(h, data, size, &rate, &channels) < 0) {
        NeAACDecClose(h);
        return out;
    }
    std::size_t at = 0;
    while (at < stream.size()) {
        NeAACDecFrameInfo info{};
        auto* pcm = static_cast<int16_t*>(NeAACDecDecode(h, &info, data + at, stream.size() - at));
        if (info.bytesconsumed == 0 || info.error != 0) break;
        at += info.bytesconsumed;
        if (pcm == nullptr) continue;
        const std::size_t step = firstChannelOnly ? info.channels : 1;
        for (std::size_t i = 0; i < info.samples; i += step) out.push_back(pcm[i]);
    }
    NeAACDecClose(h);
    return out;
}

TEST_F(VelaAudioCli, LongAdtsAndAmrFilesDecodeAsTheirEnginesDoFromFilesAndPipes) {
    // 40 s of mono AAC (about 320 KB) and 100 s of AMR-NB 12.2 (over 128 KB;
    // sox's encoder sends SID frames in the pauses)
    // cross many 64 KiB boundaries of the tool's reads.
    WritePcmWav(Path("speech16k.wav"), 16000, 1, vela_tool::SpeechLikeSignal(16000, 40.0, 1, 21));
    WritePcmWav(Path("speech8k.wav"), 8000, 1, vela_tool::SpeechLikeSignal(8000, 100.0, 1, 22));
    struct Case {
        const char* what;
        AudioCodecEnum codec;
        std::string make;      // makes stream.bin and, for AMR, sox.raw (opencore's decode)
        int channels;
    };
    const std::vector<Case> cases = {
        {"aac", AUDIO_CODEC_AAC, "ffmpeg -nostdin -y -i speech16k.wav -c:a aac -b:a 64k -f adts stream.bin", 1},
        {"amr", AUDIO_CODEC_AMR,
         "sox speech8k.wav -t amr-nb -C 7 stream.bin && sox -t amr-nb stream.bin -t s16 -e signed -L sox.raw", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!HasDecoder(c.codec)) continue;
        ASSERT_TRUE(External(c.make)) << Slurp(Path("external.log"));
        const std::string stream = Slurp(Path("stream.bin"));
        ASSERT_GT(stream.size(), 2u * 65536u);
        std::vector<uint8_t> reference;
        if (c.codec == AUDIO_CODEC_AAC) {
            unsigned long rate = 0;
            unsigned char channels = 0;
            reference = AsBytes(FaadDecode(stream, true, rate, channels));
        } else {
            reference = Bytes(Slurp(Path("sox.raw")));
        }
        ASSERT_FALSE(reference.empty());

        const ToolRun file = Tool({"decode", Path("stream.bin"), Path("file.wav")});
        ASSERT_EQ(file.exitCode, 0) << file.err;
        const Wav wav = ReadWav(Path("file.wav"));
        EXPECT_EQ(wav.info.channels, c.channels);
        EXPECT_EQ(wav.raw, reference);
        for (int piece : {7, 61, 997}) {
            SCOPED_TRACE("through a pipe in pieces of " + std::to_string(piece));
            const ToolRun piped = ToolThroughPipe({"decode", "--quiet", "--raw", "-", Path("piped.raw")}, "stream.bin", piece);
            ASSERT_EQ(piped.exitCode, 0) << piped.err;
            EXPECT_EQ(Bytes(Slurp(Path("piped.raw"))), reference);
        }
    }
}

TEST_F(VelaAudioCli, OutputNeverReplacesTheInputOrAnExistingFileOnFailure) {
    WritePcmWav(Path("in.wav"), 8000, 1, vela_tool::SpeechLikeSignal(8000, 0.5, 1, 3));
    const std::string before = Slurp(Path("in.wav"));
    ASSERT_EQ(::link(Path("in.wav").c_str(), Path("same.wav").c_str()), 0);
    for (const char* out : {"in.wav", "same.wav"}) {
        SCOPED_TRACE(out);
        ToolRun r = Tool({"decode", Path("in.wav"), Path(out)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("is the input file itself"), std::string::npos) << r.err;
        r = Tool({"encode", "--codec", "pcm", Path("in.wav"), Path(out)});
        EXPECT_EQ(r.exitCode, 2);
    }
    EXPECT_EQ(Slurp(Path("in.wav")), before);

    // A failed run leaves an existing output as it was, and no temporary
    // file beside it; a successful one replaces it.
    WriteBytes("out.wav", {'k', 'e', 'e', 'p'});
    WriteBytes("bad.wav", CodecWav({0x0055, 1, 8000, 1, 0, {}}, Ramp(100)));
    EXPECT_EQ(Tool({"decode", Path("bad.wav"), Path("out.wav")}).exitCode, 1);
    EXPECT_EQ(Slurp(Path("out.wav")), "keep");
    EXPECT_EQ(Tool({"decode", Path("in.wav"), Path("out.wav")}).exitCode, 0);
    EXPECT_EQ(Slurp(Path("out.wav")), before);
    const ToolRun ls = Tool({"compare", Path("in.wav"), Path("out.wav")});
    EXPECT_EQ(ls.exitCode, 0);
    EXPECT_NE(std::system(("ls -a " + Quote(dir_) + " | grep -q partial").c_str()), 0);

    // A device is written in place, never renamed over (the tests run as
    // root in CI, where a rename would replace /dev/null).
    EXPECT_EQ(Tool({"decode", "--quiet", Path("in.wav"), "/dev/null"}).exitCode, 0);
    struct stat devNull{};
    ASSERT_EQ(stat("/dev/null", &devNull), 0);
    EXPECT_TRUE(S_ISCHR(devNull.st_mode));
}

TEST_F(VelaAudioCli, CodecFlagsMeanTheSameInEncodeAndDecode) {
    struct Case {
        AudioCodecEnum codec;
        std::vector<std::string> flags;
        const char* announced;
        double minSnr;
    };
    const std::vector<Case> cases = {
        // First code in the high bits both ways.
        {AUDIO_CODEC_G726, {"--codec", "g726", "--param", "Bitrate=32"}, "packet type 0x1003", 20},
        {AUDIO_CODEC_G726, {"--codec", "g726", "--param", "Bitrate=24", "--param", "BigEndian=0"}, "packet type 0x1002", 15},
        // G.722.1 without settings: the decoder's defaults (24 kbit/s, 7 kHz, 16 kHz PCM).
        {AUDIO_CODEC_G7221, {"--codec", "g7221"}, "packet type", 5},
        // Stereo blocks when the PCM is made stereo.
        {AUDIO_CODEC_IMA_ADPCM, {"--codec", "ima-adpcm", "--channels", "2"}, "packet type 0x3004", 10},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& f : c.flags) line += f + " ";
        SCOPED_TRACE(line);
        if (!HasEncoderAndDecoder(c.codec)) continue;
        const int rate = c.codec == AUDIO_CODEC_G7221 ? 16000 : 8000;
        WritePcmWav(Path("in.wav"), rate, 1, vela_tool::SpeechLikeSignal(rate, 1.0, 1, 4));
        const ToolRun enc = ToolOnFiles("encode", c.flags, "in.wav", "coded");
        ASSERT_EQ(enc.exitCode, 0) << enc.err;
        EXPECT_NE(enc.out.find(c.announced), std::string::npos) << enc.out;
        std::vector<std::string> flags = c.flags;
        if (c.codec == AUDIO_CODEC_IMA_ADPCM) {
            // Device blocks decode without the header sample: timing moves
            // one sample per block, which the comparison can't align.
            EXPECT_EQ(Slurp(Path("coded")).size() % 512, 0u);
            continue;
        }
        const ToolRun dec = ToolOnFiles("decode", flags, "coded", "out.wav");
        ASSERT_EQ(dec.exitCode, 0) << dec.err;
        EXPECT_EQ(ReadWav(Path("out.wav")).info.samplerate, rate);
        const ToolRun cmp = Tool({"compare", "--min-snr", std::to_string(c.minSnr), Path("in.wav"), Path("out.wav")});
        EXPECT_EQ(cmp.exitCode, 0) << cmp.out << cmp.err;
    }
    // The bit order is stated where users look.
    const ToolRun help = Tool({"decode", "--help"});
    EXPECT_NE(help.out.find("BigEndian=1"), std::string::npos) << help.out;
    const ToolRun describe = Tool({"describe", "0x1009"});
    EXPECT_NE(describe.out.find("first code in the low bits"), std::string::npos) << describe.out;
}

TEST_F(VelaAudioCli, ResampledEncodesRepeatAndKeepSilenceSilent) {
    if (!HasEncoder(AUDIO_CODEC_G711)) GTEST_SKIP() << "no G.711 encoder";
    WritePcmWav(Path("speech.wav"), 44100, 2, vela_tool::SpeechLikeSignal(44100, 1.0, 2, 8));
    WritePcmWav(Path("silence.wav"), 44100, 1, std::vector<int16_t>(44100, 0));
    std::string first;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(Tool({"encode", "--talk", "TALK_AUDIO_G711_ALAW", Path("speech.wav"), Path("out.bin")}).exitCode, 0);
        const std::string out = Slurp(Path("out.bin"));
        if (run == 0) first = out;
        EXPECT_EQ(out, first) << "run " << run;
    }
    ASSERT_EQ(Tool({"encode", "--talk", "TALK_AUDIO_G711_ALAW", Path("silence.wav"), Path("out.bin")}).exitCode, 0);
    const std::string silent = Slurp(Path("out.bin"));
    EXPECT_EQ(silent.size(), 8000u);
    EXPECT_EQ(silent, std::string(silent.size(), '\xD5'));  // A-law code of 0 (ITU-T G.711 Table 1)
}

TEST_F(VelaAudioCli, BadSettingsAreUsageErrorsNamingWhatIsAccepted) {
    WriteBytes("payloads.raw", Ramp(640));
    WritePcmWav(Path("in.wav"), 8000, 1, vela_tool::SpeechLikeSignal(8000, 0.2, 1, 3));
    WriteBytes("empty.raw", {});
    const std::string raw = Path("payloads.raw"), out = Path("out.wav");
    const std::vector<Refusal> cases = {
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"decode", "--codec", "pcm", "--rate", "0", raw, out}, 2, "--rate"},
        {{"decode", "--codec", "pcm", "--rate", "-8000", raw, out}, 2, "--rate"},
        {{"decode", "--codec", "pcm", "--channels", "0", raw, out}, 2, "--channels"},
        {{"encode", "--codec", "pcm", "--channels", "-1", Path("in.wav"), out}, 2, "--channels"},
        {{"decode", "--codec", "pcm", "--bits", "12", raw, out}, 2, "--bits"},
        {{"decode", "--codec", "pcm", "--bits", "24", raw, out}, 2, "--bits"},
        {{"decode", "--codec", "pcm", "--bits", "32", raw, out}, 2, "--bits"},
        {{"decode", "--codec", "g711", "--param", "Type=7", raw, out}, 2, "Type takes 0 or 1"},
        {{"decode", "--codec", "ima-adpcm", "--channels", "3", raw, out}, 2, "at most 2"},
        {{"decode", "--codec", "g7221", "--rate", "8000", raw, out}, 2, "it takes 16000 Hz"},
        {{"decode", "--codec", "g726", "--param", "Bitrate=33", raw, out}, 2, "16, 24, 32 or 40"},
        {{"decode", "--codec", "g726", "--param", "Bitrate=24", "--payload-bytes", "61", raw, out}, 2, "groups of 3 bytes"},
        {{"decode", "--codec", "gsm", "--payload-bytes", "66", raw, out}, 2, "one 33-byte frame"},
        {{"encode", "--codec", "g7221", "--param", "bitrate=20000", Path("in.wav"), out}, 2, "16000, 24000 or 32000"},
        {{"decode", "--codec", "g7221", "--param", "bitrate=16000", raw, out}, 2, "24000 or 32000"},
        {{"encode", "--codec", "g726", Path("in.wav"), out}, 2, "Bitrate 16, 24, 32 or 40"},
        {{"encode", "--codec", "ima-adpcm", "--channels", "2", "--param", "channel=1", Path("in.wav"), out}, 2, "disagree"},
        {{"decode", "--codec", "pcm", Path("missing.raw"), out}, 1, "can't open"},
        {{"encode", "--codec", "pcm", Path("missing.wav"), out}, 1, "can't open"},
        {{"decode", "--codec", "pcm", Path("empty.raw"), out}, 1, "empty.raw is empty"},
        {{"encode", "--codec", "pcm", Path("empty.raw"), out}, 1, "empty.raw is empty"},
        {{"encode", "--codec", "pcm", raw, out}, 1, "is not an audio file the tool can read"},
        {{"decode", raw, out}, 2, "is not a WAV, RF64, .au, .amr or ADTS file"},
        {{"decode", std::string(VELA_TEST_DATA_DIR) + "/aac/stereo16k.adif", out}, 1, "is an ADIF AAC stream"},
        {{"decode", "--codec", "pcm", raw, Path("no-such-dir/out.wav")}, 1, "can't write"},
    };
    ExpectRefusals(cases, "System error");  // libsndfile's wording
    // G.722.1 decodes 16 kHz PCM unless told otherwise.
    if (HasDecoder(AUDIO_CODEC_G7221)) {
        WriteBytes("g7221.raw", std::vector<uint8_t>(600, 0));
        ASSERT_EQ(Tool({"decode", "--codec", "g7221", Path("g7221.raw"), out}).exitCode, 0);
        EXPECT_EQ(ReadWav(out).info.samplerate, 16000);
    }
}


TEST_F(VelaAudioCli, DescribeSaysHowPayloadsAreLaidOut) {
    struct Case {
        const char* type;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"0x4003", "A-law"},
        {"0x4000", "mu-law"},
        {"0x1003", "first code in the high bits"},
        {"0x1009", "first code in the low bits"},
        {"0x0008", "blocks of 256 bytes"},
        {"0x3000", "blocks of 512 bytes"},
        {"0x3100", "blocks of 256 bytes"},
        {"0x5000", "bare frames of 12 speech bytes"},  // 4.75 kbit/s (3GPP TS 26.101)
        {"0x5007", "bare frames of 31 speech bytes"},  // 12.2 kbit/s
        {"0x4008", "wraps around"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ToolRun r = Tool({"describe", c.type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    const ToolRun list = Tool({"packet-types"});
    EXPECT_NE(list.out.find("bare 31-byte frames"), std::string::npos) << list.out;

    // A WAV file decoded under another format than its header's is warned
    // about, even quietly.
    WriteBytes("alaw.wav", CodecWav({0x0006, 1, 8000, 1, 8, {}}, Ramp(320)));
    const ToolRun r = Tool({"decode", "--quiet", "--packet-type", "0x1001", Path("alaw.wav"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: its header says WAV format tag 0x0006 (A-law), but it is decoded as pcm"),
              std::string::npos) << r.err;
    EXPECT_EQ(Tool({"decode", "--quiet", "--packet-type", "0x4003", Path("alaw.wav"), Path("out.wav")}).err, "");
}


TEST_F(VelaAudioCli, HostileWavsAreRefusedOrDecodedAsFarAsTheyAreWhole) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int exitCode;
        const char* inStderr;
    };
    std::vector<uint8_t> shortFmt = CodecWav({0x0001, 1, 8000, 2, 16, {}}, Ramp(64));
    shortFmt[16] = 12;  // fmt chunk size
    std::vector<uint8_t> past = CodecWav({0x0001, 1, 8000, 2, 16, {}}, {});
    past.insert(past.end() - 8, {'j', 'u', 'n', 'k', 0xF0, 0xFF, 0xFF, 0x7F});  // a chunk past the end before data
    const std::vector<Case> cases = {
        {"fmt too short", shortFmt, 1, "the fmt chunk at offset 12 declares 12 bytes"},
        {"chunk past the end", past, 1, "truncated inside the 'junk' chunk"},
        {"data past the end", CodecWav({0x0001, 1, 8000, 2, 16, {}}, Ramp(64), 0x7FFFFFF0), 1,
         "the file ends after 64"},
        {"data to the end", CodecWav({0x0001, 1, 8000, 2, 16, {}}, Ramp(64), 0xFFFFFFFF), 0, "1 payloads, 64 bytes in"},
        {"block align 0", CodecWav({0x0011, 1, 8000, 0, 4, {}}, Ramp(300)), 1, "blocks no longer than their headers"},
        {"block align past the file", CodecWav({0x0011, 1, 8000, 60000, 4, {}}, Ramp(300)), 0,
         "holds 300 of 60000 bytes"},
        {"ms-adpcm block align 0", CodecWav({0x0002, 1, 8000, 0, 4, {}}, Ramp(300)), 1, "shorter than their headers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("hostile.wav", c.file);
        const ToolRun r = Tool({"decode", Path("hostile.wav"), Path("out.wav")});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    }

    // An IMA ADPCM file cut inside its last block: what is whole decodes as
    // FFmpeg decodes it, and the exit names where the file ends.
    if (!HasDecoder(AUDIO_CODEC_IMA_ADPCM)) return;
    WritePcmWav(Path("in.wav"), 8000, 2, vela_tool::SpeechLikeSignal(8000, 0.5, 2, 12));
    ASSERT_TRUE(External("ffmpeg -nostdin -y -i in.wav -c:a adpcm_ima_wav -block_size 512 whole.wav"))
        << Slurp(Path("external.log"));
    std::string cut = Slurp(Path("whole.wav"));
    cut.resize(cut.size() - 300);
    WriteBytes("cut.wav", Bytes(cut));
    ASSERT_TRUE(External("ffmpeg -nostdin -y -i cut.wav -f s16le ffmpeg.raw")) << Slurp(Path("external.log"));
    // (A failed run writes no file: the PCM is taken from standard output.)
    const ToolRun r = Tool({"decode", "--raw", Path("cut.wav"), "-"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("truncated: the data chunk declares"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds 212 of 512 bytes"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out == Slurp(Path("ffmpeg.raw")));
}


TEST_F(VelaAudioCli, EveryDecoderOfTheLibraryHasTheToolsCutting) {
    // The codec names come from `codecs`, which asks the factories. The
    // codecs of the camera formats below have a framing of their own
    // (frames, blocks or code groups), which the tool must cut by; a
    // decoder the tool has no framing for still decodes, in payloads of
    // the tool's unframed length, and says so.
    const std::set<std::string> framed = {"aac",  "acm",       "ms-adpcm",           "etrovision", "g711",
                                          "g726", "g729",      "amr",                "pcm",        "ima-adpcm",
                                          "ima-adpcm-noheader", "g7221", "icantek", "gsm"};
    const ToolRun list = Tool({"codecs"});
    ASSERT_EQ(list.exitCode, 0);
    WriteBytes("in.raw", Ramp(2048));
    std::istringstream rows(list.out);
    std::string line;
    std::getline(rows, line);  // heading
    int checked = 0;
    while (std::getline(rows, line)) {
        std::istringstream fields(line);
        std::string name, value, decoder;
        fields >> name >> value >> decoder;
        if (decoder != "yes") continue;
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"decode", "--codec", name};
        if (name == "ms-adpcm") args.insert(args.end(), {"--param", "BlockAlign=256"});
        if (name == "amr") args.insert(args.end(), {"--param", "bitrate=12200"});
        args.insert(args.end(), {Path("in.raw"), Path("out.wav")});
        const ToolRun r = Tool(args);
        EXPECT_NE(r.exitCode, 2) << r.err;
        const bool unframed = r.err.find("knows no framing for") != std::string::npos;
        EXPECT_EQ(unframed, framed.count(name) == 0) << r.err;
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace

// Float and double WAV files from FFmpeg and sox reach the encoder at 16
// bits, as sox converts them; a long input is streamed, not read whole.
TEST_F(VelaAudioCli, EncodeTakesFloatInputAtFullScale) {
    ASSERT_TRUE(External("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:duration=0.5:sample_rate=8000' "
                         "-af volume=0.8 -c:a pcm_f32le f32.wav && "
                         "ffmpeg -nostdin -y -i f32.wav -c:a pcm_f64le f64.wav && "
                         "sox f32.wav -e floating-point -b 32 sox32.wav && "
                         "sox -D f32.wav -b 16 -e signed s16.wav"))
        << Slurp(Path("external.log"));
    const Wav reference = ReadWav(Path("s16.wav"));
    ASSERT_EQ(reference.raw.size(), 8000u);
    const std::vector<int16_t> expected = vela_test::LittleEndianSamples(reference.raw);
    for (const char* in : {"f32.wav", "f64.wav", "sox32.wav"}) {
        SCOPED_TRACE(in);
        // The PCM coder puts its input out as it is: what the encoder got.
        const ToolRun r = Tool({"encode", "-q", "--codec", "pcm", Path(in), Path("out.raw")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string raw = Slurp(Path("out.raw"));
        const std::vector<int16_t> got = vela_test::LittleEndianSamples(std::vector<uint8_t>(raw.begin(), raw.end()));
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_GE(vela_test::SnrDb(expected.data(), got.data(), got.size()), 60.0);
    }
}

// Every write is checked, to files and to standard output: a full device
// fails the run naming the cause, and a failed or interrupted run leaves
// an existing output as it was and no temporary file beside it.
TEST_F(VelaAudioCli, WriteErrorsAndSignalsFailTheRunAndKeepTheOldOutput) {
    ASSERT_TRUE(External("sox -n -r 16000 -c 2 -b 16 in.wav synth 20 sine 300 vol 0.3")) << Slurp(Path("external.log"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decode", Path("in.wav"), "-"}, {"decode", "--raw", Path("in.wav"), "-"},
          {"encode", "--codec", "g711", Path("in.wav"), "-"}, {"packet-types"}}) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const ToolRun r = ToolWithOutput(args, "/dev/full");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    // A 1 MiB file system, where the tests may mount one.
    if (geteuid() == 0 && std::system(("mkdir -p " + Quote(Path("small")) + " && mount -t tmpfs -o size=1m tmpfs " +
                                       Quote(Path("small")) + " 2>/dev/null").c_str()) == 0) {
        WriteBytes("small/out.wav", {'k', 'e', 'e', 'p'});
        ToolRun r = Tool({"decode", "-q", Path("in.wav"), Path("small/out.wav")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Path("small/out.wav")), "keep");
        r = ToolWithOutput({"decode", "-q", Path("in.wav"), "-"}, Path("small/piped.wav"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_NE(std::system(("ls -a " + Quote(Path("small")) + " | grep -q partial").c_str()), 0);
        EXPECT_EQ(std::system(("umount " + Quote(Path("small"))).c_str()), 0);
    }

    // A decode of a live pipe, signalled while it writes: the temporary
    // file goes and the exit is 128 plus the signal.
    for (const auto& [signal, code] : {std::pair<const char*, int>{"INT", 130}, {"TERM", 143}, {"HUP", 129}}) {
        SCOPED_TRACE(signal);
        WriteBytes("out.wav", {'k', 'e', 'e', 'p'});
        const std::string script =
            "cd " + Quote(dir_) + " || exit 1; rm -f live; mkfifo live; ( head -c 100000 in.wav; exec sleep 20 ) >live 2>/dev/null & " +
            "feeder=$!; " + ToolCommand() + " decode -q live out.wav 2>/dev/null & pid=$!; " +
            "for i in $(seq 100); do ls -a " + Quote(dir_) + " | grep -q partial && break; sleep 0.05; done; " +
            "kill -" + signal + " $pid; wait $pid; echo $? > " + Quote(Path("code")) + "; kill $feeder; true";
        ASSERT_EQ(std::system(("bash -c " + Quote(script)).c_str()), 0);
        EXPECT_EQ(std::atoi(Slurp(Path("code")).c_str()), code);
        EXPECT_EQ(Slurp(Path("out.wav")), "keep");
        EXPECT_NE(std::system(("ls -a " + Quote(dir_) + " | grep -q partial").c_str()), 0);
    }

    // Damaged payloads fail the run: an existing output stays as it was.
    if (HasDecoder(AUDIO_CODEC_GSM0610)) {
        WriteBytes("zeros.raw", std::vector<uint8_t>(7 * 33, 0));
        WriteBytes("out.wav", {'k', 'e', 'e', 'p'});
        EXPECT_EQ(Tool({"decode", "--codec", "gsm", Path("zeros.raw"), Path("out.wav")}).exitCode, 1);
        EXPECT_EQ(Slurp(Path("out.wav")), "keep");
    }
}

// Containers other programs write: Sun .au (sox), RF64 (FFmpeg and
// libsndfile), sox's WAV on a pipe; each decoded sample for sample as
// FFmpeg or sox decodes it, without codec flags.
TEST_F(VelaAudioCli, AuRf64AndStreamedWavDecodeAsFfmpegAndSoxDo) {
    ASSERT_TRUE(External("sox -n -r 8000 -c 2 -b 16 src.wav synth 0.5 sine 300 sine 1200 vol 0.6 && "
                         "sox src.wav -c 1 -e mu-law mu.au && sox src.wav -e a-law -r 16000 alaw.au && "
                         "sox src.wav -e signed -b 16 s16.au && "
                         "ffmpeg -nostdin -y -i src.wav -c:a pcm_alaw -rf64 always alaw-rf64.wav && "
                         "ffmpeg -nostdin -y -i src.wav -c:a pcm_s16le -rf64 always s16-rf64.wav && "
                         "sox src.wav -e a-law -t wav - | cat > sox-pipe.wav"))
        << Slurp(Path("external.log"));
    // libsndfile's own RF64.
    ASSERT_NO_FATAL_FAILURE(WriteSndfile(Path("sndfile-rf64.wav"), SF_FORMAT_RF64 | SF_FORMAT_ULAW, 8000, 1, Voiced8k()));
    for (const char* in : {"mu.au", "alaw.au", "s16.au", "alaw-rf64.wav", "s16-rf64.wav", "sndfile-rf64.wav", "sox-pipe.wav"}) {
        SCOPED_TRACE(in);
        ASSERT_TRUE(External(std::string("ffmpeg -nostdin -y -i ") + in + " -f s16le ffmpeg.raw")) << Slurp(Path("external.log"));
        const ToolRun r = Tool({"decode", "--raw", Path(in), "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out == Slurp(Path("ffmpeg.raw"))) << r.out.size() << " bytes, FFmpeg " << Slurp(Path("ffmpeg.raw")).size();
    }
    // The .au header is skipped when the codec is given too.
    ASSERT_TRUE(External("ffmpeg -nostdin -y -i mu.au -f s16le ffmpeg.raw"));
    const ToolRun r = Tool({"decode", "--raw", "--codec", "g711", "--param", "Type=1", Path("mu.au"), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == Slurp(Path("ffmpeg.raw")));
    // sox's WAV on a pipe decodes as sox decodes it (sox's output header is
    // "length unknown"); a data chunk really cut short stays an error.
    ASSERT_TRUE(External("sox sox-pipe.wav -t s16 -L sox.raw"));
    EXPECT_EQ(Tool({"decode", "--raw", Path("sox-pipe.wav"), "-"}).out, Slurp(Path("sox.raw")));
    std::string cut = Slurp(Path("alaw-rf64.wav"));
    cut.resize(cut.size() - 100);
    WriteBytes("cut-rf64.wav", Bytes(cut));
    const ToolRun c = Tool({"decode", "--raw", Path("cut-rf64.wav"), "-"});
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_NE(c.err.find("truncated: the data chunk declares 8000 bytes"), std::string::npos) << c.err;
}

// The byte offsets of an ADTS stream's frames, from their headers.
std::vector<std::size_t> AdtsFrameOffsets(const std::string& stream) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 7 <= stream.size();) {
        const auto* h = reinterpret_cast<const uint8_t*>(stream.data() + at);
        if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) break;
        offsets.push_back(at);
        at += static_cast<std::size_t>((h[3] & 0x03) << 11 | h[4] << 3 | h[5] >> 5);
    }
    return offsets;
}

// ADTS with tags around it (FFmpeg's -write_id3v2 and -write_apetag) and a
// capture that starts inside a frame: the tags are skipped, the capture
// resynchronised, and the audio equals that of the plain stream.
TEST_F(VelaAudioCli, AdtsTagsAreSkippedAndCutCapturesResynchronise) {
    if (!HasDecoder(AUDIO_CODEC_AAC)) GTEST_SKIP() << "no AAC decoder in this build";
    const std::string make = "ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:duration=1:sample_rate=16000' "
                             "-c:a aac -b:a 48k -metadata title=camera -f adts ";
    ASSERT_TRUE(External(make + "plain.aac && " + make + "-write_id3v2 1 id3.aac && " + make + "-write_apetag 1 ape.aac"))
        << Slurp(Path("external.log"));
    const std::string plain = Slurp(Path("plain.aac"));
    ASSERT_GT(Slurp(Path("id3.aac")).size(), plain.size());
    ASSERT_GT(Slurp(Path("ape.aac")).size(), plain.size());
    const ToolRun reference = Tool({"decode", Path("plain.aac"), Path("plain.wav")});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const Wav expected = ReadWav(Path("plain.wav"));
    ASSERT_EQ(expected.info.channels, 1);
    // With an ID3v1 tag at the end as well.
    WriteBytes("id3v1.aac", Bytes(Slurp(Path("ape.aac")) + "TAG" + std::string(125, 'x')));
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{}, {"--codec", "aac"}}) {
        for (const char* in : {"id3.aac", "ape.aac", "id3v1.aac"}) {
            SCOPED_TRACE(std::string(in) + (how.empty() ? "" : " --codec aac"));
            const ToolRun r = ToolOnFiles("decode", how, in, "out.wav");
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("skipped"), std::string::npos) << r.err;
            const Wav got = ReadWav(Path("out.wav"));
            EXPECT_EQ(got.info.channels, 1);
            EXPECT_TRUE(got.raw == expected.raw) << got.raw.size() << " bytes, plain " << expected.raw.size();
        }
    }
    // A capture that starts in the middle of the third frame decodes as
    // the stream from the fourth frame on.
    const std::vector<std::size_t> frames = AdtsFrameOffsets(plain);
    ASSERT_GT(frames.size(), 8u);
    WriteBytes("cut.aac", Bytes(plain.substr((frames[2] + frames[3]) / 2)));
    WriteBytes("from4.aac", Bytes(plain.substr(frames[3])));
    ToolRun r = Tool({"decode", "--raw", Path("from4.aac"), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string from4 = r.out;
    r = Tool({"decode", "--raw", Path("cut.aac"), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("skipped " + std::to_string(frames[3] - (frames[2] + frames[3]) / 2) +
                         " bytes before the first whole ADTS frame"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out == from4);
}

// Containers the tool knows but doesn't read are named, with no advice
// that would decode their headers as audio.
TEST_F(VelaAudioCli, ContainersTheToolDoesNotReadAreNamed) {
    ASSERT_TRUE(External("sox -n -r 8000 -c 1 -b 16 src.wav synth 0.3 sine 300 && "
                         "ffmpeg -nostdin -y -i src.wav -c:a aac m.m4a && ffmpeg -nostdin -y -i src.wav -c:a aac -f latm l.latm && "
                         "ffmpeg -nostdin -y -i src.wav -c:a libmp3lame m.mp3 && "
                         "ffmpeg -nostdin -y -i src.wav -c:a libmp3lame m-wav.wav"))
        << Slurp(Path("external.log"));
    WriteBytes("wb.amr", Bytes(std::string("#!AMR-WB\n") + std::string(18, '\x04')));
    WriteBytes("mc.amr", Bytes(std::string("#!AMR_MC1.0\n") + std::string(4, '\0') + std::string(14, '\x3c')));
    ExpectRefusals({{{"decode", Path("wb.amr"), Path("o.wav")}, 1, "AMR-WB (wideband) is not supported"},
                    {{"decode", Path("mc.amr"), Path("o.wav")}, 1, "multichannel AMR is not supported"},
                    {{"decode", Path("m.m4a"), Path("o.wav")}, 1, "MP4 is not supported"},
                    {{"decode", Path("l.latm"), Path("o.wav")}, 1, "LATM is not supported"},
                    {{"decode", Path("m.mp3"), Path("o.wav")}, 1, "MPEG audio is not supported"},
                    {{"decode", Path("m-wav.wav"), Path("o.wav")}, 1, "(MP3) is not a format the library decodes"}},
                   "--codec");
}

// A packet type of the WAV header's codec that disagrees with it in law,
// rate, channels, bits or G.726 rate is warned about, naming both.
TEST_F(VelaAudioCli, PacketTypesThatDisagreeWithTheWavHeaderAreWarnedAbout) {
    ASSERT_TRUE(External("sox -n -r 8000 -c 1 -b 16 src.wav synth 0.3 sine 300 vol 0.5 && sox src.wav -e a-law alaw.wav && "
                         "sox src.wav -r 16000 pcm16k.wav && sox src.wav -c 2 stereo.wav && "
                         "ffmpeg -nostdin -y -i src.wav -c:a g726 -b:a 32k g726.wav"))
        << Slurp(Path("external.log"));
    const struct {
        const char* type;
        const char* in;
        const char* says;
    } cases[] = {
        {"0x4000", "alaw.wav", "A-law in the header, mu-law on the command line"},
        {"0x1002", "g726.wav", "G.726 at 32 kbit/s in the header, 24 kbit/s on the command line"},
        {"0x1001", "pcm16k.wav", "16000 Hz in the header, 8000 Hz on the command line"},
        {"0x3005", "src.wav", "16 bits in the header, 8 bits on the command line"},
        {"0x1001", "stereo.wav", "2 channel(s) in the header, 1 channel(s) on the command line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.in);
        // --quiet keeps warnings.
        const ToolRun r = Tool({"decode", "--quiet", "--packet-type", c.type, Path(c.in), Path("out.wav")});
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A type that agrees says nothing.
    const ToolRun r = Tool({"decode", "--quiet", "--packet-type", "0x4003", Path("alaw.wav"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A WAV output whose data passes what a RIFF size holds is written as
// RF64 (here with the limit lowered to 1000 bytes), to a file and to a
// redirected standard output; sox and libsndfile read it back whole.
TEST_F(VelaAudioCli, LongOutputsAreWrittenAsRf64) {
    ASSERT_TRUE(External("sox -n -r 16000 -c 2 -b 16 src.wav synth 0.5 sine 300 sine 500 vol 0.5 && "
                         "sox src.wav -e a-law alaw.wav && ffmpeg -nostdin -y -i alaw.wav -f s16le ffmpeg.raw"))
        << Slurp(Path("external.log"));
    const std::string limited = "VELA_AUDIO_RIFF_LIMIT=1000 " + ToolCommand() + " decode -q " + Quote(Path("alaw.wav"));
    ASSERT_EQ(std::system((limited + " " + Quote(Path("file.wav"))).c_str()), 0);
    ASSERT_EQ(std::system((limited + " - >" + Quote(Path("stdout.wav"))).c_str()), 0);
    const std::string expected = Slurp(Path("ffmpeg.raw"));
    ASSERT_EQ(expected.size(), 32000u);
    for (const char* out : {"file.wav", "stdout.wav"}) {
        SCOPED_TRACE(out);
        EXPECT_EQ(Slurp(Path(out)).substr(0, 4), "RF64");
        ASSERT_TRUE(External(std::string("sox ") + out + " -t s16 -L sox.raw")) << Slurp(Path("external.log"));
        EXPECT_TRUE(Slurp(Path("sox.raw")) == expected);
        const Wav back = ReadWav(Path(out));
        EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
        EXPECT_TRUE(std::string(back.raw.begin(), back.raw.end()) == expected);
    }
    // Within the limit, the same decode is a plain WAV file.
    ASSERT_EQ(Tool({"decode", "-q", Path("alaw.wav"), Path("plain.wav")}).exitCode, 0);
    EXPECT_EQ(Slurp(Path("plain.wav")).substr(0, 4), "RIFF");
}

// An ADTS stream whose encoder restarts at another rate and channel count
// (FFmpeg's streams, one after the other): the change is named, the first
// part decodes as it does alone, and the second is converted to its format.
TEST_F(VelaAudioCli, AdtsFormatChangesGetANewDecoder) {
    if (!HasDecoder(AUDIO_CODEC_AAC)) GTEST_SKIP() << "no AAC decoder in this build";
    ASSERT_TRUE(External("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:duration=1:sample_rate=16000' "
                         "-c:a aac -b:a 48k -f adts mono16k.aac && "
                         "ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:duration=1:sample_rate=8000' -ac 2 "
                         "-c:a aac -b:a 48k -f adts stereo8k.aac && cat mono16k.aac stereo8k.aac > both.aac"))
        << Slurp(Path("external.log"));
    ASSERT_EQ(Tool({"decode", "-q", Path("mono16k.aac"), Path("first.wav")}).exitCode, 0);
    const ToolRun r = Tool({"decode", Path("both.aac"), Path("both.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the stream changes at offset " + std::to_string(Slurp(Path("mono16k.aac")).size()) +
                         " from 16000 Hz, 1 channel(s) to 8000 Hz, 2 channel(s)"),
              std::string::npos)
        << r.err;
    const Wav first = ReadWav(Path("first.wav")), both = ReadWav(Path("both.wav"));
    EXPECT_EQ(both.info.samplerate, 16000);
    EXPECT_EQ(both.info.channels, 1);
    ASSERT_GT(both.raw.size(), first.raw.size() * 19 / 10);
    EXPECT_TRUE(std::equal(first.raw.begin(), first.raw.end(), both.raw.begin()));
    // The second part is the tone, not silence.
    const std::vector<int16_t> second = vela_test::LittleEndianSamples(
        std::vector<uint8_t>(both.raw.begin() + static_cast<std::ptrdiff_t>(first.raw.size()) + 4096, both.raw.end()));
    double energy = 0;
    for (int16_t v : second) energy += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(second.size())), 1000.0);
}
