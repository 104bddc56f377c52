// SPDX-License-Identifier: Apache-2.0
// The readers' front: open a capture (WAV or RF64 in a codec format, Sun
// .au, .amr, ADTS AAC, or raw payloads described by StreamOptions), learn
// what it holds, and take its payloads one by one, ready for the library's
// decoder. vela-audio's decode and other hosts (a Python extension) read
// files through this one component.
//
// Failures throw vela_tool::ToolError (a std::runtime_error): exitCode()
// is kExitUsage when the options are at fault, kExitFailure when the file
// is; what() names the file and the cause.
#ifndef VELA_TOOLS_FILE_READER_H
#define VELA_TOOLS_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelaAudioCodec.h"
#include "byte_source.h"
#include "stream_options.h"

namespace vela_tool {

struct StreamSetup;
class PayloadReader;

class FileReader {
public:
    // One payload, or bytes where no frame starts.
    struct Payload {
        const uint8_t* data = nullptr;  // valid until the next call to Next
        std::size_t size = 0;
        uint64_t offset = 0;            // input offset of the first byte
        bool skipped = false;           // bytes where no frame starts: give the decoder nothing
        bool tag = false;               // a metadata tag (APE, ID3) among the frames: nothing to decode
        bool complete = true;           // false: the input ended inside this payload
    };

    // Opens path ("-": standard input) and reads its header.
    explicit FileReader(const std::string& path, const StreamOptions& options = {});
    // The same over bytes from read (any number per call, 0 at the end).
    FileReader(std::string name, ByteSource::ReadFunction read, const StreamOptions& options = {});
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // The stream: codec, sample rate, channels, bits and parameters, as a
    // decoder is set up with them (Init(channels, bits, rate), then
    // SetParameter for each parameter).
    const AudioCodecInfo& Record() const;
    // The catalogue packet type for Record, or 0 when none names it.
    int32_t PacketType() const;
    // "WAV", "RF64", "AU", "AMR", "ADTS", or "raw" (flags described it).
    const std::string& Container() const;
    // What was found, and what disagrees (said even when quiet).
    const std::vector<std::string>& Notes() const;
    const std::vector<std::string>& Warnings() const;
    // Each IMA ADPCM block of a WAV file opens with each channel's first
    // sample, which the file's readers put out ahead of the block's PCM
    // (one per channel; 0: none).
    int HeaderSampleChannels() const;
    // The channel count the container gives (ADTS), else 0; faad2 puts out
    // a mono ADTS stream as two equal channels.
    int ContainerChannels() const;
    // Bytes of a WAV data chunk of known length, else 0.
    uint64_t DeclaredDataBytes() const;

    // The next payload; false at the end of the input.
    bool Next(Payload& payload);

    // Input read so far, and the input's size when it is a regular file (else 0).
    uint64_t Offset() const;
    uint64_t KnownSize() const;
    const std::string& Name() const;

    // The setup the tool's decode works from.
    const StreamSetup& Setup() const { return *setup_; }

private:
    void Start(const StreamOptions& options);

    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<StreamSetup> setup_;
    std::unique_ptr<PayloadReader> reader_;
    int32_t packetType_ = 0;
};

}  // namespace vela_tool

#endif  // VELA_TOOLS_FILE_READER_H
