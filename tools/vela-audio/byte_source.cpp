// SPDX-License-Identifier: Apache-2.0
#include "byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tool_common.h"

namespace vela_tool {

// Turns a file, standard input or a caller's read function into one sliding window of bytes. Both
// constructors set up read_, and from there Ensure appends to the buffer while Consume moves the
// position forward, so a reader calls Ensure, looks at Data and then calls Consume. Ensure may
// shift or reallocate the buffer, which makes a pointer taken from Data earlier stale.
ByteSource::ByteSource(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        file_ = stdin;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) Fail("can't open " + path + " for reading: " + std::strerror(errno));
        ownsFile_ = true;
    }
    struct stat info{};
    if (fstat(fileno(file_), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // A constructor left by an exception gets no destructor call, so the file is closed
            // here, before Fail.
            if (ownsFile_) std::fclose(file_);
            file_ = nullptr;
            Fail(name_ + " is a folder, not a file");
        }
        if (S_ISREG(info.st_mode)) knownSize_ = static_cast<uint64_t>(info.st_size);
    }
    // The lambda reads the descriptor directly, past stdio's own buffer, so nothing may also read
    // through file_.
    const int fd = fileno(file_);
    const std::string name = name_;
    // read() hands over what a pipe has now, so a live stream is decoded as
    // it arrives instead of in 64 KiB steps.
    read_ = [fd, name](uint8_t* buffer, std::size_t n) -> std::size_t {
        ssize_t got;
        do {
            got = ::read(fd, buffer, n);
        } while (got < 0 && errno == EINTR);
        if (got < 0) Fail("can't read " + name + ": " + std::strerror(errno));
        return static_cast<std::size_t>(got);
    };
}

ByteSource::ByteSource(std::string name, ReadFunction read) : read_(std::move(read)), name_(std::move(name)) {}

ByteSource::~ByteSource() {
    if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

std::size_t ByteSource::Ensure(std::size_t n) {
    while (Available() < n && !ended_) {
        // Drop what has been consumed before growing the buffer.
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            // Waiting until half is consumed means no more bytes are moved than dropped: with
            // 65536 held and 40000 consumed, 25536 move down.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        // With 4 of 10 wanted bytes present this still asks for 65536; a shortfall above that is
        // requested in full.
        const std::size_t want = std::max<std::size_t>(n - Available(), 65536);
        const std::size_t old = buffer_.size();
        buffer_.resize(old + want);
        std::size_t got = 0;
        try {
            got = std::min(read_(buffer_.data() + old, want), want);
        } catch (...) {
            // Takes the unfilled space back, or Available would count bytes that were not read.
            buffer_.resize(old);
            throw;
        }
        buffer_.resize(old + got);
        if (got == 0) ended_ = true;
    }
    return Available();
}

void ByteSource::Consume(std::size_t n) {
    // Clamping keeps start_ inside the buffer and Offset equal to what was really passed over.
    if (n > Available()) n = Available();
    start_ += n;
    consumed_ += n;
}

}  // namespace vela_tool
