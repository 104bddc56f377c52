// SPDX-License-Identifier: Apache-2.0
// The G.711 and IMA ADPCM coders against libsndfile, an independent
// implementation of both: libsndfile's G.711 tables give the G.711 output
// values on the same 16-bit scales (A-law times 8, μ-law times 4), and it
// reads IMA ADPCM WAV files as the Microsoft "Multimedia Standards Update"
// (1994) lays the blocks out. Everything stays in memory (virtual I/O).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VelaAudioCodec.h"
#include "waveform/waveform_test_util.h"

namespace {

// A growable file in memory behind libsndfile's virtual I/O.
class MemoryFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    SNDFILE* Open(int mode, SF_INFO* info) {
        position_ = 0;
        return sf_open_virtual(&kIo, mode, info, this);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    static MemoryFile& Self(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Self(user).bytes_.size()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        MemoryFile& f = Self(user);
        const sf_count_t base = whence == SEEK_CUR ? f.position_ : (whence == SEEK_END ? Length(user) : 0);
        f.position_ = std::max<sf_count_t>(0, base + offset);
        return f.position_;
    }
    static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
        MemoryFile& f = Self(user);
        const sf_count_t left = std::max<sf_count_t>(0, Length(user) - f.position_);
        const sf_count_t n = std::min(count, left);
        if (n > 0) std::memcpy(ptr, f.bytes_.data() + f.position_, static_cast<std::size_t>(n));
        f.position_ += n;
        return n;
    }
    static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
        MemoryFile& f = Self(user);
        const auto end = static_cast<std::size_t>(f.position_ + count);
        if (f.bytes_.size() < end) f.bytes_.resize(end);
        std::memcpy(f.bytes_.data() + f.position_, ptr, static_cast<std::size_t>(count));
        f.position_ += count;
        return count;
    }
    static sf_count_t Tell(void* user) { return Self(user).position_; }

    static inline SF_VIRTUAL_IO kIo = {&Length, &Seek, &Read, &Write, &Tell};
    std::vector<uint8_t> bytes_;
    sf_count_t position_ = 0;
};

// libsndfile's decoding of the headerless code bytes of one law.
std::vector<int16_t> SndfileDecodeRaw(const std::vector<uint8_t>& codes, int format) {
    MemoryFile file(codes);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | format;
    SNDFILE* sf = file.Open(SFM_READ, &info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    std::vector<int16_t> pcm(codes.size());
    if (sf != nullptr) {
        EXPECT_EQ(sf_read_short(sf, pcm.data(), static_cast<sf_count_t>(pcm.size())),
                  static_cast<sf_count_t>(pcm.size()));
        sf_close(sf);
    }
    return pcm;
}

struct Law {
    const char* name;
    int type;  // the coders' "Type"
    int format;
};
constexpr Law kLaws[] = {{"A-law", 0, SF_FORMAT_ALAW}, {"mu-law", 1, SF_FORMAT_ULAW}};

TEST(SndfileCrossCheck, G711ExpandsEveryCodeAsLibsndfileDoes) {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_G711);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(dec->Init(1, 16, 8000), 1);
        ASSERT_EQ(dec->SetParameter("Type", law.type), 1);
        const auto ours = vela_test::Decode(dec, codes, 2 * codes.size());
        dec->Release();
        EXPECT_EQ(ours.result, 1);
        EXPECT_EQ(vela_test::Samples(ours.out), SndfileDecodeRaw(codes, law.format));
    }
}

// Every code, expanded (by libsndfile) and coded again: G.711 maps each
// output value back to its own code, except μ-law's negative zero (0x7F),
// whose value 0 belongs to positive zero (0xFF).
TEST(SndfileCrossCheck, G711CodesLibsndfileValuesBackToTheirCodes) {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        const std::vector<int16_t> values = SndfileDecodeRaw(codes, law.format);
        CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_G711);
        ASSERT_NE(enc, nullptr);
        ASSERT_EQ(enc->SetParameter("Type", law.type), 1);
        ASSERT_EQ(enc->Init(), 1);
        const auto ours = vela_test::Encode(enc, vela_test::Bytes(values), values.size());
        enc->Release();
        std::vector<uint8_t> expected = codes;
        if (law.type == 1) expected[0x7F] = 0xFF;
        EXPECT_EQ(ours.out, expected);
    }
}

// An IMA ADPCM WAV file of source (interleaved frames) as libsndfile writes
// it; empty when libsndfile refuses.
std::vector<uint8_t> SndfileImaWav(const std::vector<int16_t>& source, int channels) {
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* sf = file.Open(SFM_WRITE, &info);
    if (sf == nullptr) return {};
    const auto frames = static_cast<sf_count_t>(source.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_short(sf, source.data(), frames);
    sf_close(sf);
    return written == frames ? file.bytes() : std::vector<uint8_t>{};
}

// Where a WAV file's blocks are: the "data" chunk, in units of the fmt
// chunk's nBlockAlign.
struct ImaWavLayout {
    std::size_t blockAlign = 0;
    std::size_t samplesPerBlock = 0;
    std::size_t dataAt = 0;
    std::size_t dataBytes = 0;
};

ImaWavLayout FindImaBlocks(const std::vector<uint8_t>& wav) {
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(wav[at] | (wav[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    ImaWavLayout layout;
    for (std::size_t at = 12; at + 8 <= wav.size(); at += 8 + ((u32(at + 4) + 1) & ~std::size_t{1})) {
        if (std::memcmp(&wav[at], "fmt ", 4) == 0) {
            layout.blockAlign = u16(at + 8 + 12);
            layout.samplesPerBlock = u16(at + 8 + 18);
        }
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            layout.dataAt = at + 8;
            layout.dataBytes = std::min(u32(at + 4), wav.size() - layout.dataAt);
        }
    }
    return layout;
}

// An IMA ADPCM WAV file written by libsndfile, its blocks decoded by the
// library and by libsndfile. Each block's header carries one sample per
// channel that libsndfile outputs and this decoder does not (it yields the
// coded samples only), so the comparison leaves those out. libsndfile
// applies a code in the shift form of the IMA reference, step/8 plus step,
// step/2 and step/4 for the bits set, each shift rounding down; this decoder
// in the product form (2m + 1) x step / 8. The two agree but for that
// rounding, a few units that add up along a block until the next header
// brings both back to the same predictor.
TEST(SndfileCrossCheck, ImaAdpcmWavBlocksDecodeAsLibsndfileReadsThem) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::size_t frames = 4000;
        std::vector<int16_t> source(frames * static_cast<std::size_t>(channels));
        for (int ch = 0; ch < channels; ++ch) {
            const auto one = vela_test::SpeechLike(frames, ch, 12000);
            for (std::size_t i = 0; i < frames; ++i) source[i * static_cast<std::size_t>(channels) + ch] = one[i];
        }
        const std::vector<uint8_t> wav = SndfileImaWav(source, channels);
        ASSERT_FALSE(wav.empty());
        const ImaWavLayout layout = FindImaBlocks(wav);
        const std::size_t blockAlign = layout.blockAlign;
        const std::size_t samplesPerBlock = layout.samplesPerBlock;
        const std::size_t dataAt = layout.dataAt;
        const std::size_t dataBytes = layout.dataBytes;
        ASSERT_GT(blockAlign, 0u);
        ASSERT_GT(dataBytes, 0u);
        ASSERT_EQ(samplesPerBlock, (blockAlign - 4 * channels) * 2 / channels + 1);

        // libsndfile's reading of its own file.
        MemoryFile reread(wav);
        SF_INFO readInfo{};
        SNDFILE* in = reread.Open(SFM_READ, &readInfo);
        ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
        const std::size_t blocks = dataBytes / blockAlign;
        std::vector<int16_t> theirs(blocks * samplesPerBlock * static_cast<std::size_t>(channels));
        const sf_count_t got = sf_readf_short(in, theirs.data(), static_cast<sf_count_t>(blocks * samplesPerBlock));
        sf_close(in);
        ASSERT_GE(got, static_cast<sf_count_t>(frames));
        theirs.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(channels));

        CAudioDecoderBase* dec = CreateAudioDecoder(AUDIO_CODEC_IMA_ADPCM);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(dec->Init(channels, 16, 8000), 1);
        std::size_t compared = 0;
        int worst = 0;
        std::vector<int16_t> ours16;
        std::vector<int16_t> theirs16;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::vector<uint8_t> block(wav.begin() + static_cast<long>(dataAt + b * blockAlign),
                                             wav.begin() + static_cast<long>(dataAt + (b + 1) * blockAlign));
            const auto ours = vela_test::Decode(dec, block, 4 * block.size());
            ASSERT_EQ(ours.result, 1);
            const auto samples = vela_test::Samples(ours.out);
            ASSERT_EQ(samples.size(), (samplesPerBlock - 1) * static_cast<std::size_t>(channels));
            // Block b's frames in libsndfile's output, after the header frame.
            const std::size_t first = (b * samplesPerBlock + 1) * static_cast<std::size_t>(channels);
            const std::size_t n = std::min(samples.size(), theirs.size() > first ? theirs.size() - first : 0);
            // Each block starts both decoders from its header: on its first
            // code they part by the rounding of one code, three at most.
            EXPECT_LE(std::abs(samples[0] - theirs[first]), 3) << "block " << b;
            for (std::size_t i = 0; i < n; ++i) {
                worst = std::max(worst, std::abs(samples[i] - theirs[first + i]));
            }
            ours16.insert(ours16.end(), samples.begin(), samples.begin() + static_cast<long>(n));
            theirs16.insert(theirs16.end(), theirs.begin() + static_cast<long>(first),
                            theirs.begin() + static_cast<long>(first + n));
            compared += n;
        }
        dec->Release();
        EXPECT_GE(compared, (frames - blocks) * static_cast<std::size_t>(channels) - 2 * samplesPerBlock);
        EXPECT_LE(worst, 48);
        EXPECT_GT(vela_test::SnrDb(theirs16.data(), ours16.data(), ours16.size()), 45.0);
    }
}

// libsndfile's IMA ADPCM encoder is the shift form of the IMA reference, as
// the mono encoder is, and starts a file's first block as the mono encoder
// starts every block (the first sample in the header, step index 0); later
// blocks carry its step index on. So the first block of a mono file must be,
// byte for byte, the block the library makes of the same 505 samples. The
// signals cover speech, full-scale squares and a clipped tone (the predictor
// then overshoots 16 bits and is clamped) and low-level noise.
TEST(SndfileCrossCheck, ImaAdpcmMonoBlockEncodesAsLibsndfileDoes) {
    constexpr std::size_t kBlockSamples = 505;
    std::vector<std::vector<int16_t>> signals;
    signals.push_back(vela_test::SpeechLike(kBlockSamples, 0, 20000));
    std::vector<int16_t> square(kBlockSamples);
    std::vector<int16_t> clipped(kBlockSamples);
    std::vector<int16_t> noise(kBlockSamples);
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < kBlockSamples; ++i) {
        square[i] = (i / 9) % 2 != 0 ? 32767 : -32768;
        const double tone = 45000.0 * std::sin(0.37 * static_cast<double>(i));
        clipped[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, tone)));
        seed = seed * 1664525u + 1013904223u;
        noise[i] = static_cast<int16_t>(static_cast<int32_t>(seed >> 24) - 128);
    }
    signals.push_back(square);
    signals.push_back(clipped);
    signals.push_back(noise);
    for (std::size_t k = 0; k < signals.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<uint8_t> wav = SndfileImaWav(signals[k], 1);
        ASSERT_FALSE(wav.empty()) << sf_strerror(nullptr);
        const ImaWavLayout layout = FindImaBlocks(wav);
        ASSERT_EQ(layout.samplesPerBlock, kBlockSamples);
        ASSERT_GE(layout.dataBytes, layout.blockAlign);
        const std::vector<uint8_t> theirs(wav.begin() + static_cast<long>(layout.dataAt),
                                          wav.begin() + static_cast<long>(layout.dataAt + layout.blockAlign));

        CAudioEncoderBase* enc = CreateAudioEncoder(AUDIO_CODEC_IMA_ADPCM);
        ASSERT_NE(enc, nullptr);
        const auto ours = vela_test::Encode(enc, vela_test::Bytes(signals[k]), layout.blockAlign);
        enc->Release();
        EXPECT_EQ(ours.result, 1);
        EXPECT_EQ(ours.out, theirs);
    }
}

}  // namespace
