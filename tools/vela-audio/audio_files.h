// Files in and out of the tool: raw payload dumps, and WAV files of PCM
// through libsndfile.
#ifndef VELA_TOOLS_AUDIO_FILES_H
#define VELA_TOOLS_AUDIO_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vela_tool {

// The whole file (failure names it).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);

// 16-bit PCM from an audio file libsndfile reads, channels interleaved.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};
PcmAudio ReadPcmFile(const std::string& path);

// A WAV file written as the PCM arrives: 16-bit signed in native order, or
// 8-bit unsigned bytes as the decoders pass them through.
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    void Open(const std::string& path, int sampleRate, int channels, int bitsPerSample);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const uint8_t* pcm, std::size_t bytes);
    void Close();

private:
    void* file_ = nullptr;  // SNDFILE*
    std::string path_;
    int bitsPerSample_ = 16;
    int channels_ = 1;
    std::vector<uint8_t> pending_;  // bytes of a frame not yet complete
};

// A whole 16-bit WAV file at once.
void WriteWav16(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples);

}  // namespace vela_tool

#endif  // VELA_TOOLS_AUDIO_FILES_H
