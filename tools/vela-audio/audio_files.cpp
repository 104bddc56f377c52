// SPDX-License-Identifier: Apache-2.0
#include "audio_files.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool_common.h"

namespace vela_tool {

PcmAudio ReadPcmFile(const std::string& path) {
    const std::string name = path == "-" ? "standard input" : path;
    int fd = 0;
    if (path != "-") {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail("can't open " + path + " for reading: " + std::strerror(errno));
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            Fail(path + " is a folder, not a file");
        }
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            close(fd);
            Fail(path + " is empty");
        }
    }
    SF_INFO info{};
    // The descriptor stays the tool's to close.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    auto closeFd = [&] {
        if (path != "-") close(fd);
    };
    if (file == nullptr) {
        closeFd();
        Fail(name + " is not an audio file the tool can read (WAV, AIFF, FLAC, Ogg and the other formats of "
                    "libsndfile, with 8- to 32-bit PCM or float samples)");
    }
    PcmAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        closeFd();
        Fail(name + " holds no audio channels");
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
    closeFd();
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

// The path a write lands on: an existing symbolic link's target, so the
// rename replaces the file the link names and not the link.
std::string LandingPath(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            std::string out = real;
            std::free(real);
            return out;
        }
    }
    return path;
}

// A new empty file beside path, with the permissions a new file gets.
int CreateBeside(const std::string& path, std::string& tempPath) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "." + base + ".partial-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) Fail("can't write " + path + ": " + std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    tempPath = pattern;
    return fd;
}

}  // namespace

void RefuseSameFile(const std::string& input, const std::string& output) {
    if (input == "-" || output == "-") return;
    struct stat in{}, out{};
    if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
        UsageError(output + " is the input file itself: write the output to another file");
    }
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    if (stream_ != nullptr && ownsStream_) std::fclose(stream_);
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
}

void WavWriter::Open(const std::string& path, int sampleRate, int channels, int bitsPerSample, bool raw) {
    path_ = path == "-" ? "standard output" : path;
    bitsPerSample_ = bitsPerSample == 8 ? 8 : 16;
    channels_ = channels > 0 ? channels : 1;
    SF_INFO info{};
    if (!raw) {
        if (sampleRate <= 0 || channels <= 0) Fail(path_ + ": can't write a WAV header for this format");
        info.samplerate = sampleRate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | (bitsPerSample_ == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        if (path != "-" && !sf_format_check(&info)) {
            Fail(path + ": can't write a WAV file of " + std::to_string(sampleRate) + " Hz, " +
                 std::to_string(channels) + " channel(s), " + std::to_string(bitsPerSample) + " bits");
        }
    }
    if (path == "-") {
        stream_ = stdout;
        header_ = !raw;
        if (header_) {
            const std::vector<uint8_t> h = WavHeader(sampleRate, channels_, bitsPerSample_, 0xFFFFFFFFu);
            WriteStream(h.data(), h.size());
        }
        return;
    }
    int fd;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written in place: there
        // is nothing to keep, and nothing may be renamed over it.
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) Fail("can't write " + path + ": " + std::strerror(errno));
    } else {
        finalPath_ = LandingPath(path);
        fd = CreateBeside(finalPath_, tempPath_);
    }
    if (raw) {
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            close(fd);
            Fail("can't write " + path + ": " + std::strerror(errno));
        }
        ownsStream_ = true;
        return;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        close(fd);
        Fail("can't write " + path + ": libsndfile refused to start the WAV file");
    }
    file_ = file;
}

void WavWriter::WriteStream(const uint8_t* bytes, std::size_t n) {
    if (n > 0 && std::fwrite(bytes, 1, n, stream_) != n) Fail("can't write " + path_ + ": " + std::strerror(errno));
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
    if (!ok) Fail("can't write " + path_ + ": " + sf_strerror(file));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void WavWriter::Close() {
    bool failed = false;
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
        failed = std::fflush(stream_) != 0;
        if (ownsStream_) failed = std::fclose(stream_) != 0 || failed;
        stream_ = nullptr;
        if (failed) Fail("can't write " + path_ + ": " + std::strerror(errno));
    } else if (file_ != nullptr) {
        const int result = sf_close(static_cast<SNDFILE*>(file_));
        file_ = nullptr;
        if (result != 0) Fail("can't write " + path_ + ": " + sf_error_number(result));
    }
    if (!tempPath_.empty()) {
        if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) Fail("can't write " + path_ + ": " + std::strerror(errno));
        tempPath_.clear();
    }
}

void WriteWav16(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples) {
    WavWriter writer;
    writer.Open(path, sampleRate, channels, 16);
    writer.Write(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
    writer.Close();
}

}  // namespace vela_tool
