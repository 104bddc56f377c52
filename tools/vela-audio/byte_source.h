// SPDX-License-Identifier: Apache-2.0
// Input read as it arrives, from a file or standard input ("-"), so that a
// decode can follow a live pipe and a long file never sits in memory whole.
#ifndef VELA_TOOLS_BYTE_SOURCE_H
#define VELA_TOOLS_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vela_tool {

class ByteSource {
public:
    // Reads up to n bytes into the buffer and returns how many; 0 at the
    // end of the input. Throws on a read error.
    using ReadFunction = std::function<std::size_t(uint8_t* buffer, std::size_t n)>;

    // Opens path, or standard input for "-"; failure names the file.
    explicit ByteSource(const std::string& path);
    // Input from read, which may hand over any number of bytes per call,
    // as a pipe does (the fuzz target feeds the readers this way).
    ByteSource(std::string name, ReadFunction read);
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    ~ByteSource();

    // Reads until at least n bytes lie at the current position or the input
    // ends; returns the bytes available there.
    std::size_t Ensure(std::size_t n);
    const uint8_t* Data() const { return buffer_.data() + start_; }
    std::size_t Available() const { return buffer_.size() - start_; }
    void Consume(std::size_t n);
    // Input offset of the current position.
    uint64_t Offset() const { return consumed_; }
    // The input's length when it is a regular file, else 0.
    uint64_t KnownSize() const { return knownSize_; }
    const std::string& Name() const { return name_; }

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    ReadFunction read_;
    bool ended_ = false;
    std::string name_;
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;
    uint64_t consumed_ = 0;
    uint64_t knownSize_ = 0;
};

}  // namespace vela_tool

#endif  // VELA_TOOLS_BYTE_SOURCE_H
