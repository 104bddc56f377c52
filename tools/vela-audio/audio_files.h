// SPDX-License-Identifier: Apache-2.0
// PCM in and out of the tool: audio files through libsndfile, and WAV or
// raw PCM written as it arrives.
#ifndef VELA_TOOLS_AUDIO_FILES_H
#define VELA_TOOLS_AUDIO_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vela_tool {

// 16-bit PCM from an audio file libsndfile reads ("-": standard input),
// channels interleaved.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};
PcmAudio ReadPcmFile(const std::string& path);

// The same, block by block, so a long input never sits in memory whole.
// Float and double samples come scaled to 16 bits (full scale 1.0).
class PcmReader {
public:
    explicit PcmReader(const std::string& path);
    PcmReader(const PcmReader&) = delete;
    PcmReader& operator=(const PcmReader&) = delete;
    ~PcmReader();
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    // Frames the file says it holds, or 0 when unknown (a pipe).
    uint64_t Frames() const { return frames_; }
    const std::string& Name() const { return name_; }
    // Up to frames frames, interleaved; 0 at the end.
    std::size_t Read(int16_t* samples, std::size_t frames);

private:
    void Close();

    std::string name_;
    int fd_ = 0;
    bool ownsFd_ = false;
    void* file_ = nullptr;  // SNDFILE*
    int sampleRate_ = 0;
    int channels_ = 0;
    uint64_t frames_ = 0;
    bool float_ = false;
    std::vector<double> floats_;
};

// PCM written as it arrives: a WAV file (16-bit signed, or 8-bit unsigned
// bytes as the decoders pass them through), or raw PCM with raw set.
// "-" writes to standard output; a WAV header there carries the largest
// sizes when the output can't be rewound to fill them in. A file is
// written under a temporary name beside it and renamed at Close, so a
// failure never leaves half a file in place of an existing one.
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    void Open(const std::string& path, int sampleRate, int channels, int bitsPerSample, bool raw = false);
    bool IsOpen() const { return file_ != nullptr || stream_ != nullptr; }
    void Write(const uint8_t* pcm, std::size_t bytes);
    void Close();
    // Ends the output of a failed run: a file's temporary is removed and
    // an existing file keeps what it held.
    void Abandon();

private:
    void WriteStream(const uint8_t* bytes, std::size_t n);

    void* file_ = nullptr;        // SNDFILE* for WAV files
    std::string finalPath_;       // where the file goes at Close
    std::string tempPath_;        // where it is written until then
    std::FILE* stream_ = nullptr; // raw output, or WAV on standard output
    bool ownsStream_ = false;
    bool header_ = false;         // stream_ carries a WAV header to patch at Close
    uint64_t dataBytes_ = 0;
    std::string path_;
    int bitsPerSample_ = 16;
    int channels_ = 1;
    std::vector<uint8_t> pending_;  // bytes of a frame not yet complete
    int writeError_ = 0;
};

// Refuses (a usage error) an output that is the same file as the input.
void RefuseSameFile(const std::string& input, const std::string& output);

// A whole 16-bit WAV file at once.
void WriteWav16(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples);

}  // namespace vela_tool

#endif  // VELA_TOOLS_AUDIO_FILES_H
