// SPDX-License-Identifier: Apache-2.0
#include "adapters/g7221_coders.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/param_names.h"
#include "coders/coders.h"

namespace vela {

namespace {

// The encoder takes 16000 but the decoder list below does not, so a 16000 bit/s stream from this
// encoder has no matching setting in the decoder class.
constexpr int32_t kEncoderBitrates[] = {16000, 24000, 32000};
constexpr int32_t kDecoderBitrates[] = {24000, 32000};
constexpr int32_t kBandwidths[] = {7000, 14000};

// N is deduced from the array, so a list can gain an entry without any change to its callers.
template <std::size_t N>
bool OneOf(int32_t value, const int32_t (&accepted)[N]) noexcept {
    for (int32_t a : accepted) {
        if (a == value) return true;
    }
    return false;
}

// These wrappers bind one list each, giving the parameter tables a plain one-argument function to
// point to as the check on a value.
bool EncoderBitrate(int32_t v) noexcept { return OneOf(v, kEncoderBitrates); }
bool DecoderBitrate(int32_t v) noexcept { return OneOf(v, kDecoderBitrates); }
bool Bandwidth(int32_t v) noexcept { return OneOf(v, kBandwidths); }

constexpr CoderParam<CAudioEncoderG7221> kG7221EncoderParams[] = {
    {param::kBitrateBps, &CAudioEncoderG7221::bitrate, &EncoderBitrate},
    {param::kBandwidth, &CAudioEncoderG7221::bandwidth, &Bandwidth},
};
constexpr CoderParam<CAudioDecoderG7221> kG7221DecoderParams[] = {
    {param::kBitrateBps, &CAudioDecoderG7221::bitrate, &DecoderBitrate},
    {param::kBandwidth, &CAudioDecoderG7221::bandwidth, &Bandwidth},
};

// Worked example for 24000 bit/s at bandwidth 7000: 24000 / 50 = 480 bits, which is 480 / 16 = 30
// words, for 320 samples.
G7221Frame FrameOf(const g7221::Mode& mode) noexcept {
    G7221Frame f;
    f.bitsPerFrame = mode.bitsPerFrame;
    f.regions = mode.regions;
    f.samplesPerFrame = mode.frameSamples;
    f.wordsPerFrame = mode.wordsPerFrame;
    return f;
}

}  // namespace

int CAudioEncoderG7221::SetParameter(const char* name, int value) noexcept {
    return SetFromTable(*this, kG7221EncoderParams, NameCase::kIgnore, name, value) != nullptr ? 1 : 0;
}

int CAudioEncoderG7221::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG7221EncoderParams, info);
}

int CAudioEncoderG7221::Init() noexcept {
    // Built in a local so that a refused setting leaves mode_, frame and the engine history as
    // they were; an encoder that was already running carries on in its earlier mode.
    g7221::Mode mode{};
    // The fields are public and start at 0, so they are checked again here, and both must be set
    // before the first Init can succeed. MakeMode runs only on listed values.
    if (!OneOf(bitrate, kEncoderBitrates) || !OneOf(bandwidth, kBandwidths) ||
        !g7221::MakeMode(bitrate, bandwidth, mode)) {
        return 0;
    }
    // mode_ and frame must change together: Encode sizes its buffers from frame but codes with
    // mode_.
    mode_ = mode;
    frame = FrameOf(mode);
    g7221::ResetEncoder(engine_);
    return 1;
}

int CAudioEncoderG7221::Encode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (frame.wordsPerFrame == 0) return 0;
    // At 32000 bit/s and bandwidth 14000 this gives 2 * 640 = 1280 PCM bytes in and 2 * 40 = 80
    // coded bytes out per frame.
    const int pcmBytes = 2 * frame.samplesPerFrame;
    const int codedBytes = 2 * frame.wordsPerFrame;
    return RunWholeFrames(in, inBytes, pcmBytes, out, outBytes, codedBytes,
                          [&](const uint8_t* pcm, uint8_t* coded) {
                              // The host's buffers need not be aligned for 16-bit access.
                              int16_t samples[g7221::kMaxFrameSamples];
                              std::memcpy(samples, pcm, static_cast<std::size_t>(pcmBytes));
                              // The coded words are left in engine_.words, where the loop below
                              // picks them up before the next frame is encoded.
                              g7221::EncodeFrame(engine_, mode_, samples);
                              // Coded words go out low byte first on every host, as
                              // devices send them: a stream means the same wherever it
                              // is decoded.
                              for (int i = 0; i < frame.wordsPerFrame; ++i) {
                                  WriteLe16(coded + 2 * i, engine_.words[i]);
                              }
                          });
}

int CAudioDecoderG7221::Init(int channels, int bitsPerSample, int sampleRate) noexcept {
    // Stored before the checks because SetParameter runs Init again with these values, even after
    // a refused format.
    StoreFormat(channels, bitsPerSample, sampleRate);
    if (channels != 1 || bitsPerSample != 16 || sampleRate != 16000) return 0;
    g7221::Mode mode{};
    if (!OneOf(bitrate, kDecoderBitrates) || !OneOf(bandwidth, kBandwidths) ||
        !g7221::MakeMode(bitrate, bandwidth, mode)) {
        return 0;
    }
    mode_ = mode;
    frame = FrameOf(mode);
    // This also happens when SetParameter triggers Init, so a change in mid-stream drops the
    // decoder's history.
    g7221::ResetDecoder(engine_);
    return 1;
}

int CAudioDecoderG7221::Decode(const void* in, int inBytes, void* out, int* outBytes) noexcept {
    if (frame.wordsPerFrame == 0) return 0;
    const int codedBytes = 2 * frame.wordsPerFrame;
    const int pcmBytes = 2 * frame.samplesPerFrame;
    return RunWholeFrames(in, inBytes, codedBytes, out, outBytes, pcmBytes,
                          [&](const uint8_t* coded, uint8_t* pcm) {
                              uint16_t words[g7221::kMaxFrameWords];
                              for (int i = 0; i < frame.wordsPerFrame; ++i) {
                                  // Bytes 0x34 0x12 become the word 0x1234, the reverse of the
                                  // encoder's WriteLe16.
                                  words[i] = static_cast<uint16_t>(ReadLe16(coded + 2 * i));
                              }
                              g7221::DecodeFrame(engine_, mode_, words);
                              for (int i = 0; i < frame.samplesPerFrame; ++i) {
                                  // The mask rounds down to a multiple of 4, for negative samples
                                  // too: 1003 becomes 1000 and -1 becomes -4.
                                  engine_.output[i] = static_cast<int16_t>(engine_.output[i] & ~int16_t{3});
                              }
                              // Copied as bytes, since pcm may not be aligned for 16-bit access.
                              std::memcpy(pcm, engine_.output, static_cast<std::size_t>(pcmBytes));
                          });
}

int CAudioDecoderG7221::SetParameter(const char* name, int value) noexcept {
    // A refused name or value returns before Init, so the running decoder state survives it.
    if (SetFromTable(*this, kG7221DecoderParams, NameCase::kIgnore, name, value) == nullptr) return 0;
    // The result is ignored because the value is already stored and the next Init will use it.
    // Each accepted call gets here, even one that repeats the current value.
    Init(channels, bitsPerSample, sampleRate);
    return 1;
}

int CAudioDecoderG7221::GetParameters(AudioCodecInfo* info) noexcept {
    return ExportTable(*this, kG7221DecoderParams, info);
}

}  // namespace vela
