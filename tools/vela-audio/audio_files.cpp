#include "audio_files.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tool_common.h"

namespace vela_tool {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f != nullptr) std::fclose(f); }
};

std::string Reason() { return std::strerror(errno); }

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) Fail(path + ": " + Reason());
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        data.insert(data.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) Fail(path + ": read error: " + Reason());
    return data;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) Fail(path + ": " + Reason());
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file.get()) != data.size()) {
        Fail(path + ": write error: " + Reason());
    }
    if (std::fclose(file.release()) != 0) Fail(path + ": write error: " + Reason());
}

PcmAudio ReadPcmFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) Fail(path + ": " + sf_strerror(nullptr));
    PcmAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    if (info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        Fail(path + ": no audio channels");
    }
    audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_short(file, audio.samples.data(), info.frames);
    audio.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
    sf_close(file);
    return audio;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

void WavWriter::Open(const std::string& path, int sampleRate, int channels, int bitsPerSample) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    if (sampleRate <= 0 || channels <= 0 || !sf_format_check(&info)) {
        Fail(path + ": can't write a WAV file of " + std::to_string(sampleRate) + " Hz, " +
             std::to_string(channels) + " channel(s), " + std::to_string(bitsPerSample) + " bits");
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) Fail(path + ": " + sf_strerror(nullptr));
    file_ = file;
    path_ = path;
    bitsPerSample_ = bitsPerSample;
    channels_ = channels;
}

void WavWriter::Write(const uint8_t* pcm, std::size_t bytes) {
    if (file_ == nullptr || bytes == 0) return;
    auto* file = static_cast<SNDFILE*>(file_);
    // libsndfile takes whole frames; a partial one waits for the next call.
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * (bitsPerSample_ == 8 ? 1 : 2);
    pending_.insert(pending_.end(), pcm, pcm + bytes);
    const std::size_t whole = pending_.size() - pending_.size() % frameBytes;
    if (whole == 0) return;
    bool ok;
    if (bitsPerSample_ == 8) {
        // Unsigned bytes are the WAV form already.
        ok = sf_write_raw(file, pending_.data(), static_cast<sf_count_t>(whole)) == static_cast<sf_count_t>(whole);
    } else {
        std::vector<int16_t> samples(whole / 2);
        std::memcpy(samples.data(), pending_.data(), whole);
        ok = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
             static_cast<sf_count_t>(samples.size());
    }
    if (!ok) Fail(path_ + ": " + sf_strerror(file));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void WavWriter::Close() {
    if (file_ == nullptr) return;
    const int result = sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (result != 0) Fail(path_ + ": " + sf_error_number(result));
}

void WriteWav16(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples) {
    WavWriter writer;
    writer.Open(path, sampleRate, channels, 16);
    writer.Write(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
    writer.Close();
}

}  // namespace vela_tool
