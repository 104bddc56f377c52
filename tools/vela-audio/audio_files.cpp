#include "audio_files.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool_common.h"

namespace vela_tool {

PcmAudio ReadPcmFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = path == "-" ? sf_open_fd(0, SFM_READ, &info, 0) : sf_open(path.c_str(), SFM_READ, &info);
    const std::string name = path == "-" ? "standard input" : path;
    if (file == nullptr) Fail(name + ": " + sf_strerror(nullptr));
    PcmAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    if (info.channels <= 0) {
        sf_close(file);
        Fail(name + ": no audio channels");
    }
    // Read in pieces: a pipe does not tell its length.
    std::vector<int16_t> chunk(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, chunk.data(), 4096);
        if (got <= 0) break;
        audio.samples.insert(audio.samples.end(), chunk.begin(),
                             chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
    }
    sf_close(file);
    return audio;
}

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 44-byte header of a PCM WAV file with these sizes.
std::vector<uint8_t> WavHeader(int rate, int channels, int bits, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t riffBytes = dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutLe(h, riffBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);
    PutLe(h, static_cast<uint32_t>(channels), 2);
    PutLe(h, static_cast<uint32_t>(rate), 4);
    PutLe(h, static_cast<uint32_t>(rate) * blockAlign, 4);
    PutLe(h, blockAlign, 2);
    PutLe(h, static_cast<uint32_t>(bits), 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, dataBytes, 4);
    return h;
}

}  // namespace

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    if (stream_ != nullptr && ownsStream_) std::fclose(stream_);
}

void WavWriter::Open(const std::string& path, int sampleRate, int channels, int bitsPerSample, bool raw) {
    path_ = path == "-" ? "standard output" : path;
    bitsPerSample_ = bitsPerSample == 8 ? 8 : 16;
    channels_ = channels > 0 ? channels : 1;
    if (raw || path == "-") {
        if (path == "-") {
            stream_ = stdout;
        } else {
            stream_ = std::fopen(path.c_str(), "wb");
            if (stream_ == nullptr) Fail(path + ": " + std::strerror(errno));
            ownsStream_ = true;
        }
        header_ = !raw;
        if (header_) {
            if (sampleRate <= 0 || channels <= 0) Fail(path_ + ": can't write a WAV header for this format");
            const std::vector<uint8_t> h = WavHeader(sampleRate, channels_, bitsPerSample_, 0xFFFFFFFFu);
            WriteStream(h.data(), h.size());
        }
        return;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bitsPerSample_ == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    if (sampleRate <= 0 || channels <= 0 || !sf_format_check(&info)) {
        Fail(path + ": can't write a WAV file of " + std::to_string(sampleRate) + " Hz, " +
             std::to_string(channels) + " channel(s), " + std::to_string(bitsPerSample) + " bits");
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) Fail(path + ": " + sf_strerror(nullptr));
    file_ = file;
}

void WavWriter::WriteStream(const uint8_t* bytes, std::size_t n) {
    if (n > 0 && std::fwrite(bytes, 1, n, stream_) != n) Fail(path_ + ": write error: " + std::strerror(errno));
}

void WavWriter::Write(const uint8_t* pcm, std::size_t bytes) {
    if (!IsOpen() || bytes == 0) return;
    if (stream_ != nullptr) {
        // WAV and raw output are little-endian 16-bit, whatever the host.
        if (bitsPerSample_ == 16) {
            std::vector<uint8_t> le(bytes);
            for (std::size_t i = 0; i + 1 < bytes; i += 2) {
                int16_t v;
                std::memcpy(&v, pcm + i, 2);
                le[i] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
                le[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            }
            if (bytes % 2 != 0) le[bytes - 1] = pcm[bytes - 1];
            WriteStream(le.data(), le.size());
        } else {
            WriteStream(pcm, bytes);
        }
        dataBytes_ += bytes;
        // Someone may be listening at the other end of a pipe.
        if (stream_ == stdout) std::fflush(stream_);
        return;
    }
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
    if (stream_ != nullptr) {
        // A WAV on a redirected standard output can still get its sizes.
        if (header_ && dataBytes_ <= 0xFFFFFFFFu - 36 && std::fseek(stream_, 4, SEEK_SET) == 0) {
            std::vector<uint8_t> sizes;
            PutLe(sizes, static_cast<uint32_t>(dataBytes_ + 36), 4);  // RIFF chunk, at offset 4
            WriteStream(sizes.data(), 4);
            sizes.clear();
            PutLe(sizes, static_cast<uint32_t>(dataBytes_), 4);  // data chunk, at offset 40
            if (std::fseek(stream_, 40, SEEK_SET) == 0) WriteStream(sizes.data(), 4);
            std::fseek(stream_, 0, SEEK_END);
        }
        const bool failed = std::fflush(stream_) != 0;
        if (ownsStream_) std::fclose(stream_);
        stream_ = nullptr;
        if (failed) Fail(path_ + ": write error: " + std::strerror(errno));
        return;
    }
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
