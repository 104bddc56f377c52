// SPDX-License-Identifier: Apache-2.0
#include "audio_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool_common.h"

namespace vela_tool {

PcmReader::PcmReader(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path != "-") {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("can't open " + path + " for reading: " + std::strerror(errno));
        ownsFd_ = true;
        struct stat st{};
        if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            Close();
            Fail(path + " is a folder, not a file");
        }
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            Close();
            Fail(path + " is empty");
        }
    }
    SF_INFO info{};
    // The descriptor stays the tool's to close.
    file_ = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
    if (file_ == nullptr) {
        Close();
        Fail(name_ + " is not an audio file the tool can read (WAV, AIFF, FLAC, Ogg and the other formats of "
                     "libsndfile, with 8- to 32-bit PCM or float samples)");
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        Close();
        Fail(name_ + " holds no audio channels");
    }
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames > 0 && info.frames != SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Float samples are read as floats (-1 to 1) and scaled here: libsndfile
    // hands them to a 16-bit reader unscaled.
    float_ = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

PcmReader::~PcmReader() { Close(); }

void PcmReader::Close() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (ownsFd_ && fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::size_t PcmReader::Read(int16_t* samples, std::size_t frames) {
    auto* file = static_cast<SNDFILE*>(file_);
    if (file == nullptr || frames == 0) return 0;
    if (!float_) {
        const sf_count_t got = sf_readf_short(file, samples, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    floats_.resize(frames * static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_double(file, floats_.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < n; ++i) {
        // Full scale is 32768, rounded to nearest and clipped, as FFmpeg's
        // float to s16 conversion does.
        const double v = std::nearbyint(floats_[i] * 32768.0);
        samples[i] = static_cast<int16_t>(v >= 32767.0 ? 32767.0 : v <= -32768.0 ? -32768.0 : v);
    }
    return static_cast<std::size_t>(got);
}

PcmAudio ReadPcmFile(const std::string& path) {
    PcmReader reader(path);
    PcmAudio audio;
    audio.sampleRate = reader.SampleRate();
    audio.channels = reader.Channels();
    const auto channels = static_cast<std::size_t>(reader.Channels());
    std::vector<int16_t> chunk(4096 * channels);
    for (;;) {
        const std::size_t got = reader.Read(chunk.data(), 4096);
        if (got == 0) break;
        audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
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

// The temporary file being written, removed if a signal ends the run
// (a signal handler may only read plain memory and call unlink).
char gTempPath[4096];
volatile std::sig_atomic_t gHaveTemp = 0;

extern "C" void RemoveTempAndExit(int signal) {
    if (gHaveTemp != 0) unlink(gTempPath);
    _exit(128 + signal);
}

void TrackTemp(const std::string& path) {
    static bool installed = false;
    if (!installed) {
        struct sigaction action{};
        action.sa_handler = RemoveTempAndExit;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
        installed = true;
    }
    gHaveTemp = 0;
    if (path.empty() || path.size() >= sizeof gTempPath) return;
    std::memcpy(gTempPath, path.c_str(), path.size() + 1);
    gHaveTemp = 1;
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
    TrackTemp(tempPath);
    return fd;
}

// The most a RIFF size field holds; VELA_AUDIO_RIFF_LIMIT lowers it, so
// that the RF64 form can be checked on small files.
uint64_t RiffLimit() {
    const char* text = std::getenv("VELA_AUDIO_RIFF_LIMIT");
    if (text != nullptr && *text != 0) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (end != nullptr && *end == 0 && v >= 64 && v < 0xFFFFFFFFull) return v;
    }
    return 0xFFFFFFFFull;
}

bool PreadAll(int fd, uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, at);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) errno = EIO;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

bool PwriteAll(int fd, const uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, at);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
        at += put;
    }
    return true;
}

// Turns the 44-byte-header WAV file on fd, whose data chunk holds more than
// a RIFF size can say, into RF64 (EBU Tech 3306): the data moves 36 bytes
// on to make room for the ds64 chunk, which carries the 64-bit sizes. The
// move runs from the end, so the file is never more than 36 bytes larger.
void ConvertToRf64(int fd, uint64_t dataBytes, const std::string& name) {
    auto fail = [&] { Fail("can't write " + name + " as RF64: " + std::strerror(errno)); };
    uint8_t header[44];
    if (!PreadAll(fd, header, sizeof header, 0)) fail();
    if (std::memcmp(header + 36, "data", 4) != 0) Fail("can't write " + name + " as RF64: an unexpected WAV header");
    constexpr off_t kOld = 44, kShift = 36;
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t left = dataBytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, block.size()));
        left -= n;
        const off_t from = kOld + static_cast<off_t>(left);
        if (!PreadAll(fd, block.data(), n, from) || !PwriteAll(fd, block.data(), n, from + kShift)) fail();
    }
    const uint32_t blockAlign = static_cast<uint32_t>(header[32] | header[33] << 8);
    std::vector<uint8_t> h = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    PutLe(h, 28, 4);
    const uint64_t riff = dataBytes + 80 - 8;
    const uint64_t frames = blockAlign > 0 ? dataBytes / blockAlign : 0;
    for (uint64_t v : {riff, dataBytes, frames}) {
        PutLe(h, static_cast<uint32_t>(v & 0xFFFFFFFFu), 4);
        PutLe(h, static_cast<uint32_t>(v >> 32), 4);
    }
    PutLe(h, 0, 4);                                    // no table of other chunk sizes
    h.insert(h.end(), header + 12, header + 36);       // the fmt chunk as it was
    h.insert(h.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
    if (!PwriteAll(fd, h.data(), h.size(), 0)) fail();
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

WavWriter::~WavWriter() { Abandon(); }

void WavWriter::Abandon() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (stream_ != nullptr && ownsStream_) std::fclose(stream_);
    if (stream_ == stdout) std::fflush(stream_);
    stream_ = nullptr;
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        TrackTemp("");
        tempPath_.clear();
    }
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
    if (n > 0 && std::fwrite(bytes, 1, n, stream_) != n) {
        writeError_ = errno;
        Fail("can't write " + path_ + ": " + std::strerror(errno));
    }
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
        if (stream_ == stdout && std::fflush(stream_) != 0) Fail("can't write " + path_ + ": " + std::strerror(errno));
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
    dataBytes_ += whole;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void WavWriter::Close() {
    bool failed = false;
    if (stream_ != nullptr) {
        // A WAV on a redirected standard output can still get its sizes.
        const uint64_t limit = RiffLimit();
        if (header_ && dataBytes_ > limit - 36 && std::fflush(stream_) == 0 && std::fseek(stream_, 0, SEEK_END) == 0) {
            // Too long for RIFF sizes, on a redirected standard output,
            // which is reopened for reading to move the data.
            const int fd = open(("/proc/self/fd/" + std::to_string(fileno(stream_))).c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                Fail("can't write " + path_ + ": the data needs an RF64 header, and standard output can't be read "
                     "back to make room for it; write to a file instead");
            }
            try {
                ConvertToRf64(fd, dataBytes_, path_);
            } catch (...) {
                close(fd);
                throw;
            }
            close(fd);
        } else if (header_ && dataBytes_ <= limit - 36 && std::fseek(stream_, 4, SEEK_SET) == 0) {
            std::vector<uint8_t> sizes;
            PutLe(sizes, static_cast<uint32_t>(dataBytes_ + 36), 4);  // RIFF chunk, at offset 4
            WriteStream(sizes.data(), 4);
            sizes.clear();
            PutLe(sizes, static_cast<uint32_t>(dataBytes_), 4);  // data chunk, at offset 40
            if (std::fseek(stream_, 40, SEEK_SET) == 0) WriteStream(sizes.data(), 4);
            std::fseek(stream_, 0, SEEK_END);
        }
        // A write that failed inside a seek or an earlier flush leaves the
        // stream's error flag.
        failed = std::fflush(stream_) != 0;
        int error = errno;
        if (!failed && std::ferror(stream_)) {
            failed = true;
            error = writeError_ != 0 ? writeError_ : EIO;
        }
        if (ownsStream_ && std::fclose(stream_) != 0 && !failed) {
            failed = true;
            error = errno;
        }
        stream_ = nullptr;
        if (failed) Fail("can't write " + path_ + ": " + std::strerror(error));
    } else if (file_ != nullptr) {
        const int result = sf_close(static_cast<SNDFILE*>(file_));
        file_ = nullptr;
        if (result != 0) Fail("can't write " + path_ + ": " + sf_error_number(result));
        // Too long for RIFF sizes: the file becomes RF64, as libsndfile
        // and FFmpeg write such files.
        if (dataBytes_ > RiffLimit() - 36 && !tempPath_.empty()) {
            const int fd = open(tempPath_.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) Fail("can't write " + path_ + ": " + std::strerror(errno));
            try {
                ConvertToRf64(fd, dataBytes_, path_);
            } catch (...) {
                close(fd);
                throw;
            }
            if (close(fd) != 0) Fail("can't write " + path_ + ": " + std::strerror(errno));
        }
    }
    if (!tempPath_.empty()) {
        if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) Fail("can't write " + path_ + ": " + std::strerror(errno));
        TrackTemp("");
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
