// SPDX-License-Identifier: Apache-2.0
// _velaaudio: the compiled half of the velaaudio package. It holds the
// library's coders through the C interface, turns buffers into calls and
// PCM into NumPy arrays, and releases the GIL around every call into the
// library. Names, dataclasses and the wording of most errors live in the
// pure-Python half (velaaudio/__init__.py).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelaAudioCodec_c.h"
#include "VelaCodecFacts.h"
#include "VelaTalkCodecs.h"
#include "codec_names.h"
#include "codec_profiles.h"
#include "file_reader.h"
#include "stream_reader.h"

namespace py = pybind11;

namespace {

using ParamList = std::vector<std::pair<std::string, int32_t>>;

// Raises one of the exception classes of velaaudio._errors.
[[noreturn]] void Raise(const char* cls, const std::string& message) {
    // The exception class is looked up when it is needed, and pybind11's error_already_set picks
    // up the Python error just set. All of this needs the GIL, so code that runs with it released
    // reports a result instead and leaves the raising to its caller.
    py::object type = py::module_::import("velaaudio._errors").attr(cls);
    PyErr_SetString(type.ptr(), message.c_str());
    throw py::error_already_set();
}

// A coder object is used by one thread at a time; a second thread that
// reaches the same object while a call runs (the GIL released) is told so
// instead of racing on the codec state.
class Claim {
public:
    // exchange returns the old value, so of two threads only the one that turned false into true
    // goes on. When Raise throws here the object was never constructed, its destructor does not
    // run, and the flag stays set for the thread that holds it.
    Claim(std::atomic<bool>& flag, const char* what) : flag_(flag) {
        if (flag_.exchange(true, std::memory_order_acquire))
            Raise("Error", std::string("this ") + what +
                               " is in use by another thread; give each thread a coder of its own");
    }
    // The release store pairs with the acquire in the constructor: the next holder sees all that
    // this call wrote to the coder's state.
    ~Claim() { flag_.store(false, std::memory_order_release); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    // Refers to the coder's own flag, so the coder must outlive the claim.
    std::atomic<bool>& flag_;
};

// The bytes of any object with the buffer protocol, C-contiguous; a
// strided buffer is copied once.
class InputBytes {
public:
    // PyBUF_SIMPLE asks for one contiguous run of bytes without shape or item type, so an int16
    // array of 80 contiguous samples counts as 160 bytes. The view keeps the exporter's memory in
    // place while the GIL is released; a bytearray, for one, cannot be resized meanwhile.
    explicit InputBytes(py::handle object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) == 0) {
            held_ = true;
            return;
        }
        // The first failure may only mean that the buffer is strided, so its error is dropped
        // before other Python calls are made. An object without the buffer protocol gets a
        // TypeError naming its type; for the rest tobytes() lays the items out contiguously.
        PyErr_Clear();
        if (!PyObject_CheckBuffer(object.ptr()))
            throw py::type_error(std::string("a payload is bytes, bytearray or another buffer, not ") +
                                 Py_TYPE(object.ptr())->tp_name);
        copy_ = py::reinterpret_steal<py::object>(PyMemoryView_FromObject(object.ptr()));
        if (!copy_) throw py::error_already_set();
        copy_ = copy_.attr("tobytes")();
        if (PyObject_GetBuffer(copy_.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
        held_ = true;
    }
    // PyBuffer_Release needs the GIL, so an InputBytes has to be declared outside the scope that
    // releases it.
    ~InputBytes() {
        if (held_) PyBuffer_Release(&view_);
    }
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    const void* data() const { return view_.buf; }
    Py_ssize_t size() const { return view_.len; }

private:
    // Filled only once held_ is true; copying the object would release the same view twice, hence
    // the deleted copies.
    Py_buffer view_{};
    bool held_ = false;
    py::object copy_;
};

// The C interface counts bytes in int32_t. 2147483647 bytes pass, one more raises PayloadError, so
// the cast below cannot change the value. Call it with the GIL held.
int32_t CallBytes(Py_ssize_t n, const char* what) {
    if (n > std::numeric_limits<int32_t>::max())
        Raise("PayloadError", std::string(what) + " of " + std::to_string(n) +
                                  " bytes is longer than one call takes (2 GiB); split it");
    return static_cast<int32_t>(n);
}

// PCM storage from malloc, grown while the GIL is released and handed to
// NumPy without a copy: shrunk to what the calls wrote and owned by the
// array through a capsule.
struct PcmBuffer {
    void* data = nullptr;
    // Bytes allocated, not bytes written; the callers keep the written count themselves.
    std::size_t capacity = 0;
    PcmBuffer() = default;
    ~PcmBuffer() { std::free(data); }
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;

    // Room for at least bytes; false when memory runs out.
    bool Reserve(std::size_t bytes) noexcept {
        // The test for null makes a request for 0 bytes allocate too, so that an empty result
        // still has a block to hand over.
        if (bytes <= capacity && data != nullptr) return true;
        // Doubling keeps the number of reallocations low over many payloads, and the 1 added keeps
        // the size above zero. From empty, a request for 1000 gives 1001; a later one for 1500
        // gives max(1500, 2002) + 1 = 2003.
        const std::size_t want = std::max(bytes, 2 * capacity) + 1;
        void* grown = std::realloc(data, want);
        // A failed realloc leaves the old block as it was, so data and capacity still describe it
        // and the destructor frees it.
        if (grown == nullptr) return false;
        data = grown;
        capacity = want;
        return true;
    }
    // An int16 array (frames, channels) over the first `bytes` bytes.
    py::array_t<int16_t> ToArray(std::size_t bytes, int32_t channels) {
        if (!Reserve(bytes)) throw std::bad_alloc();
        // Gives memory back only when more than 64 bytes are spare. The size passed is never 0,
        // because realloc to 0 may free the block and return null, which would leave data
        // dangling. If shrinking fails, the larger block is kept.
        if (bytes + 64 < capacity) {
            void* shrunk = std::realloc(data, bytes == 0 ? 1 : bytes);
            if (shrunk != nullptr) data = shrunk;
        }
        // A frame is one 16-bit sample per channel: 640 bytes in 2 channels are 640 / 4 = 160
        // frames.
        const auto frames = static_cast<py::ssize_t>(bytes / (2 * static_cast<std::size_t>(channels)));
        // Ownership moves in this order: data is cleared only after the capsule exists, so if
        // creating it throws, the destructor still frees the block. From then on the capsule frees
        // it, when the last array that refers to it is gone.
        py::capsule owner(data, [](void* p) { std::free(p); });
        data = nullptr;
        capacity = 0;
        return py::array_t<int16_t>({frames, static_cast<py::ssize_t>(channels)},
                                    static_cast<int16_t*>(owner.get_pointer()), owner);
    }
};

// 8-bit PCM (unsigned, offset 128, as WAV files carry it) widened to int16
// in place, last byte first so nothing is overwritten before it is read.
void WidenUnsigned8(void* data, std::size_t count) {
    // Both pointers name the same memory, which must have room for 2 x count bytes. Sample i fills
    // bytes 2i and 2i + 1, so going down it overwrites only bytes already read. Byte 128 becomes
    // 0, byte 0 becomes -32768 and byte 255 becomes 127 x 256 = 32512.
    auto* bytes = static_cast<const uint8_t*>(data);
    auto* samples = static_cast<int16_t*>(data);
    for (std::size_t i = count; i-- > 0;)
        samples[i] = static_cast<int16_t>((static_cast<int32_t>(bytes[i]) - 128) * 256);
}

// found is the library's result for the call that filled info; with any value but 1 the list is
// empty and info is not read.
ParamList Parameters(int32_t found, const VelaCodecInfo& info) {
    ParamList list;
    if (found != 1) return list;
    for (int32_t i = 0; i < info.paramCount; ++i) list.emplace_back(info.params[i].name, info.params[i].value);
    return list;
}

// Owns one library decoder from construction to Close. A decoding call claims the object, checks
// that it is open, takes hold of the input buffers, and only then releases the GIL for DecodeInto;
// Finish turns the collected bytes into an array once the GIL is back. Codec state carries over
// from call to call, so payloads must come in stream order.
class Decoder {
public:
    Decoder(int32_t codec, int32_t channels, int32_t bits, int32_t rate, const ParamList& params,
            const std::string& label)
        : codec_(codec),
          label_(label),
          channels_(channels),
          bits_(bits),
          rate_(rate),
          // GSM 06.10 decodes one frame a call; a payload of several is fed
          // frame by frame so that none is lost.
          frameBytes_(codec == VELA_CODEC_GSM0610 ? VELA_GSM0610_FRAME_BYTES : 0) {
        // A codec without a profile gets no priming calls, so its first refusal already counts as
        // one.
        const vela_tool::CodecProfile* profile = vela_tool::FindProfile(static_cast<AudioCodecEnum>(codec));
        primingCalls_ = profile != nullptr ? profile->primingPayloads : 0;
        handle_ = VelaCreateDecoder(codec);
        if (handle_ == nullptr) Raise("FormatError", "this build of the library has no " + label_ + " decoder");
        int32_t ok;
        {
            // The scope ends before ok is examined, because Raise needs the GIL.
            py::gil_scoped_release unlocked;
            ok = VelaDecoderInit(handle_, channels, bits, rate);
        }
        if (ok != 1) {
            // A constructor that throws never reaches the destructor, so each refusal from here on
            // has to release the handle itself.
            Close();
            // 8000 Hz mono at 16 bits is G.729's own format, so a refusal of it is reported as the
            // engine being taken; other formats fall through to the format error.
            if (codec == VELA_CODEC_G729 && channels == 1 && bits == 16 && rate == 8000)
                Raise("Error", "another G.729 decoder is open in this process (the engine has one decoder "
                               "state); close it first");
            Raise("FormatError", "the " + label_ + " decoder refuses " + std::to_string(channels) +
                                     " channel(s), " + std::to_string(bits) + " bits, " + std::to_string(rate) +
                                     " Hz");
        }
        // Decoder parameters are set after Init, whereas the Encoder sets its own before Init. The
        // first one refused ends construction.
        for (const auto& [name, value] : params) {
            if (VelaDecoderSetParameter(handle_, name.c_str(), value) != 1) {
                Close();
                Raise("ParameterError",
                      "the " + label_ + " decoder refuses " + name + "=" + std::to_string(value));
            }
        }
        RefreshFormat();
    }
    // A call in progress holds a reference, so nothing runs at destruction.
    ~Decoder() { Release(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Only reads the flag and does not claim it. That is enough because claims are made with the
    // GIL held and this method keeps the GIL throughout, so no call can start between the test and
    // the release.
    void Close() {
        if (busy_.load(std::memory_order_acquire)) Raise("Error", "this decoder is in use by another thread");
        Release();
    }
    // Cannot throw, so the destructor can use it where Close might raise. The null handle is what
    // Closed and Open test.
    void Release() noexcept {
        VelaDecoderRelease(handle_);
        handle_ = nullptr;
    }
    bool Closed() const { return handle_ == nullptr; }

    py::array_t<int16_t> Decode(py::handle payload) {
        // The claim comes before the test for an open handle: Close refuses while the flag is set,
        // so the handle stays valid up to the end of the call, also while the GIL is released.
        Claim claim(busy_, "decoder");
        Open();
        InputBytes in(payload);
        const int32_t inBytes = CheckPayload(in.size(), "the payload");
        PcmBuffer out;
        std::size_t used = 0;
        Outcome outcome;
        {
            py::gil_scoped_release unlocked;
            outcome = DecodeInto(in.data(), inBytes, out, used);
        }
        if (outcome == Outcome::kNoMemory) throw std::bad_alloc();
        if (outcome == Outcome::kRefused)
            Raise("PayloadError", "the " + label_ + " decoder refuses the payload of " + std::to_string(inBytes) +
                                      " bytes");
        return Finish(out, used);
    }

    // All payloads are collected and checked before the first is decoded, so a wrong type or
    // length anywhere in the iterable leaves the codec state untouched. A refusal during decoding
    // discards the PCM gathered so far, yet the decoder has already moved past the earlier
    // payloads. An empty iterable gives an array of 0 frames.
    py::array_t<int16_t> DecodeMany(py::iterable payloads) {
        Claim claim(busy_, "decoder");
        Open();
        // InputBytes can be neither copied nor moved, so the vector holds pointers and may grow
        // freely.
        std::vector<std::unique_ptr<InputBytes>> inputs;
        for (py::handle item : payloads) {
            inputs.push_back(std::make_unique<InputBytes>(item));
            CheckPayload(inputs.back()->size(), "payload " + std::to_string(inputs.size() - 1));
        }
        PcmBuffer out;
        std::size_t used = 0;
        // Index of the refused payload, counted from 0; it is read only when the outcome is
        // kRefused.
        std::size_t failed = inputs.size();
        Outcome outcome = Outcome::kDone;
        {
            py::gil_scoped_release unlocked;
            for (std::size_t i = 0; i < inputs.size() && outcome == Outcome::kDone; ++i) {
                outcome = DecodeInto(inputs[i]->data(), static_cast<int32_t>(inputs[i]->size()), out, used);
                if (outcome != Outcome::kDone) failed = i;
            }
        }
        if (outcome == Outcome::kNoMemory) throw std::bad_alloc();
        if (outcome == Outcome::kRefused)
            Raise("PayloadError", "the " + label_ + " decoder refuses payload " + std::to_string(failed) + " (" +
                                      std::to_string(inputs[failed]->size()) + " bytes)");
        return Finish(out, used);
    }

    ParamList GetParameters() {
        Claim claim(busy_, "decoder");
        Open();
        VelaCodecInfo info{};
        return Parameters(VelaDecoderGetParameters(handle_, &info), info);
    }
    int32_t Codec() const { return codec_; }
    int32_t Channels() const { return channels_; }
    int32_t SampleRate() const { return rate_; }
    int32_t BitsPerSample() const { return bits_; }

private:
    void Open() const {
        if (handle_ == nullptr) Raise("Error", "the decoder is closed");
    }
    // For a codec fed by frames, a payload longer than one frame must be a multiple of the frame
    // length: three frames pass, two and a half raise. A shorter payload passes and is left to the
    // library to judge. DecodeInto relies on this to step exactly to the end of the input.
    int32_t CheckPayload(Py_ssize_t size, const std::string& what) const {
        const int32_t n = CallBytes(size, "a payload");
        if (frameBytes_ > 0 && n > frameBytes_ && n % frameBytes_ != 0)
            Raise("PayloadError", what + " (" + std::to_string(n) + " bytes) is not a whole number of " +
                                      std::to_string(frameBytes_) + "-byte " + label_ + " frames");
        return n;
    }
    // DecodeInto runs without the GIL and so cannot raise Python exceptions. Its callers turn
    // kRefused into PayloadError and kNoMemory into bad_alloc, which pybind11 reports as
    // MemoryError.
    enum class Outcome { kDone, kRefused, kNoMemory };

    // Decodes one payload after the `used` bytes of out, frame by frame
    // where the codec takes one frame a call, each call given the room the
    // library's bound asks for (8-bit PCM: twice that, for widening it in
    // place). The GIL is not held.
    Outcome DecodeInto(const void* in, int32_t inBytes, PcmBuffer& out, std::size_t& used) {
        // One frame a call for a longer payload of a framed codec, otherwise the payload whole.
        const int32_t step = frameBytes_ > 0 && inBytes > frameBytes_ ? frameBytes_ : inBytes;
        int32_t at = 0;
        // The test stands at the end so that an empty payload still reaches the decoder once, with
        // a length of 0.
        do {
            const int32_t room = VelaDecoderMaxOutputBytes(handle_, step);
            // The factor covers the bytes already there as well, since Finish widens them all:
            // with 160 used and room for 80, 8-bit PCM reserves 480 bytes. Reserve may move the
            // block, so the output address is formed only after it.
            if (!out.Reserve((used + static_cast<std::size_t>(room)) * (bits_ == 8 ? 2 : 1))) return Outcome::kNoMemory;
            // Goes in as the room available and comes back as the bytes written.
            int32_t n = room;
            const int32_t ok = VelaDecoderDecode(handle_, static_cast<const uint8_t*>(in) + at, step,
                                                 static_cast<uint8_t*>(out.data) + used, &n);
            // A decoder that withholds its first frames (faad2) answers 0
            // with no output to them: nothing yet, not a refusal.
            const bool priming = ok != 1 && calls_ < primingCalls_ && n == 0;
            // Counted after the priming test, so with primingCalls_ at 1 only the first call may
            // give nothing. It counts library calls since construction, not payloads, and a
            // refused call counts too.
            ++calls_;
            // A byte count outside 0 to room is handled as a refusal, so used never passes what
            // was reserved.
            if ((ok != 1 && !priming) || n < 0 || n > room) return Outcome::kRefused;
            used += static_cast<std::size_t>(n);
            at += step;
        } while (at < inBytes);
        return Outcome::kDone;
    }
    // The format the decoder puts out now: an AAC stream sets its own, and
    // faad2 gives mono AAC as two equal channels.
    void RefreshFormat() noexcept {
        // If the library gives no format, or one with 0 channels, the last known format stands.
        int32_t channels = 0, bits = 0, rate = 0;
        if (VelaDecoderGetFormat(handle_, &channels, &bits, &rate) == 1 && channels > 0) {
            channels_ = channels;
            bits_ = bits;
            rate_ = rate;
        }
    }
    py::array_t<int16_t> Finish(PcmBuffer& out, std::size_t bytes) {
        // The format is read after decoding, because bits_ decides the widening below and
        // channels_ the shape of the array.
        RefreshFormat();
        if (bits_ == 8) {
            WidenUnsigned8(out.data, bytes);
            bytes *= 2;
        }
        // By now the count is in 16-bit samples for both depths. In 2 channels, 6 bytes leave 6 %
        // 4 = 2 over and raise rather than lose half a frame.
        if (bytes % (2 * static_cast<std::size_t>(channels_)) != 0)
            Raise("Error", "the " + label_ + " decoder gave " + std::to_string(bytes) +
                               " bytes of PCM, not whole frames of " + std::to_string(channels_) + " channel(s)");
        return out.ToArray(bytes, channels_);
    }

    VelaDecoder* handle_ = nullptr;
    std::atomic<bool> busy_{false};
    int32_t codec_;
    std::string label_;
    // Start as the caller's request and are replaced by what the decoder reports, so the
    // properties may change after a decoding call.
    int32_t channels_, bits_, rate_;
    // 0 for codecs that take a payload whole.
    int32_t frameBytes_;
    int32_t primingCalls_ = 0;  // calls after Init that may give nothing yet
    int32_t calls_ = 0;
};

// Owns one library encoder, with the same claim and close rules as Decoder. VelaEncoderInit is
// given neither rate nor channels: the caller's values size the GSM 06.10 frame, go into the
// packet type lookup and are reported back as properties.
class Encoder {
public:
    Encoder(int32_t codec, const ParamList& params, int32_t rate, int32_t channels, const std::string& label)
        : codec_(codec),
          label_(label),
          channels_(channels),
          rate_(rate),
          // GSM 06.10 encodes one frame a call: PCM of several is fed frame
          // by frame so that none is lost.
          frameBytes_(codec == VELA_CODEC_GSM0610 ? 2 * VELA_GSM0610_FRAME_SAMPLES * channels : 0) {
        handle_ = VelaCreateEncoder(codec);
        if (handle_ == nullptr) Raise("FormatError", "the library has no " + label_ + " encoder");
        // The settings have to be in place before Init, which takes no arguments of its own beyond
        // the handle.
        for (const auto& [name, value] : params) {
            if (VelaEncoderSetParameter(handle_, name.c_str(), value) != 1) {
                Close();
                Raise("ParameterError",
                      "the " + label_ + " encoder refuses " + name + "=" + std::to_string(value));
            }
        }
        int32_t ok;
        {
            py::gil_scoped_release unlocked;
            ok = VelaEncoderInit(handle_);
        }
        if (ok != 1) {
            Close();
            if (codec == VELA_CODEC_G729)
                Raise("Error", "another G.729 encoder is open in this process (the engine has one encoder "
                               "state); close it first");
            Raise("ParameterError", "the " + label_ + " encoder refuses its settings");
        }
        // The packet type is looked up once, from the stream's format together with the parameters
        // the encoder reports after Init. Without a match packetType_ stays null and Python sees
        // None.
        VelaCodecInfo info{};
        info.codecType = codec;
        info.bitsPerSample = 16;
        info.sampleRate = rate;
        info.auxCode = 101;
        info.channels = channels;
        VelaEncoderGetParameters(handle_, &info);
        int32_t type = 0;
        if (VelaGetPacketTypeByCodecInfo(&info, &type) == 1) packetType_ = std::make_unique<int32_t>(type);
    }
    // A call in progress holds a reference, so nothing runs at destruction.
    ~Encoder() { Release(); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void Close() {
        if (busy_.load(std::memory_order_acquire)) Raise("Error", "this encoder is in use by another thread");
        Release();
    }
    void Release() noexcept {
        VelaEncoderRelease(handle_);
        handle_ = nullptr;
    }
    bool Closed() const { return handle_ == nullptr; }

    // pcm: C-contiguous int16 samples, channels interleaved (the Python
    // half converts and checks the shape).
    py::bytes Encode(py::array_t<int16_t, py::array::c_style> pcm) {
        Claim claim(busy_, "encoder");
        if (handle_ == nullptr) Raise("Error", "the encoder is closed");
        const int32_t inBytes = CallBytes(pcm.nbytes(), "a PCM buffer");
        // Stricter than the decoder's check: PCM shorter than one frame is refused too. An empty
        // buffer passes, as 0 is a multiple of any length.
        if (frameBytes_ > 0 && inBytes % frameBytes_ != 0)
            Raise("PayloadError", std::to_string(inBytes / 2) + " samples are not a whole number of " + label_ +
                                      " frames of " + std::to_string(frameBytes_ / 2) + " samples");
        // Empty input gives a step of 0, which the next lines must not divide by; it still makes
        // one call to the encoder.
        const int32_t step = frameBytes_ > 0 && inBytes > 0 ? frameBytes_ : inBytes;
        const int64_t room = VelaEncoderMaxOutputBytes(handle_, step);
        // Room for the worst case of every call together: three frames need 3 x room, and input
        // passed whole needs room once. Computed in 64 bits so that the limit can be tested before
        // anything is narrowed.
        const int64_t bound = room * (step > 0 ? inBytes / step : 1);
        // Called for its exception only: bound is over the limit here, so it does not return. Past
        // this line room fits int32_t as well.
        if (bound > std::numeric_limits<int32_t>::max()) CallBytes(static_cast<Py_ssize_t>(bound), "a PCM buffer");
        // The encoder writes straight into a new bytes object, which is permitted while nothing
        // else refers to it. Its address is taken here, before the GIL is released.
        auto result = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bound)));
        if (!result) throw py::error_already_set();
        char* out = PyBytes_AS_STRING(result.ptr());
        const auto* in = reinterpret_cast<const uint8_t*>(pcm.data());
        int64_t written = 0;
        bool ok = true;
        {
            py::gil_scoped_release unlocked;
            int32_t at = 0;
            do {
                int32_t n = static_cast<int32_t>(room);
                // Each call may write at most room bytes, and there are bound / room calls at
                // most, so out + written always has a full room left.
                if (VelaEncoderEncode(handle_, in + at, step, out + written, &n) != 1 || n < 0 || n > room) {
                    ok = false;
                    break;
                }
                written += n;
                at += step;
            } while (at < inBytes);
        }
        if (!ok)
            Raise("PayloadError", "the " + label_ + " encoder refuses " + std::to_string(inBytes / 2) + " samples");
        // _PyBytes_Resize takes over the only reference and may move the object. On failure it
        // frees the object and sets raw to null, so nothing remains to be released; on success raw
        // holds the reference that is handed to Python.
        PyObject* raw = result.release().ptr();
        if (_PyBytes_Resize(&raw, static_cast<Py_ssize_t>(written)) != 0) throw py::error_already_set();
        return py::reinterpret_steal<py::bytes>(raw);
    }

    ParamList GetParameters() {
        Claim claim(busy_, "encoder");
        if (handle_ == nullptr) Raise("Error", "the encoder is closed");
        VelaCodecInfo info{};
        return Parameters(VelaEncoderGetParameters(handle_, &info), info);
    }
    py::object PacketType() const { return packetType_ ? py::object(py::int_(*packetType_)) : py::object(py::none()); }
    int32_t Codec() const { return codec_; }
    int32_t Channels() const { return channels_; }
    int32_t SampleRate() const { return rate_; }

private:
    VelaEncoder* handle_ = nullptr;
    std::atomic<bool> busy_{false};
    int32_t codec_;
    std::string label_;
    int32_t channels_, rate_;
    int32_t frameBytes_;
    // A pointer, so that having no packet type differs from every number.
    std::unique_ptr<int32_t> packetType_;
};

// (codec, bits, rate, aux, channels, params) of a packet type, or None.
py::object CodecInfo(int32_t packetType) {
    VelaCodecInfo info{};
    if (VelaGetCodecInfoByPacketType(packetType, &info) != 1) return py::none();
    return py::make_tuple(info.codecType, info.bitsPerSample, info.sampleRate, info.auxCode, info.channels,
                          Parameters(1, info));
}

py::object PacketTypeOf(int32_t codec, int32_t bits, int32_t rate, int32_t aux, int32_t channels,
                        const ParamList& params) {
    VelaCodecInfo info{};
    // More parameters than the record's fixed array holds cannot match a packet type, so the
    // answer is None rather than an error.
    if (params.size() > VELA_MAX_PARAMETERS) return py::none();
    info.codecType = codec;
    info.bitsPerSample = bits;
    info.sampleRate = rate;
    info.auxCode = aux;
    info.channels = channels;
    info.paramCount = static_cast<int32_t>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        // The name must leave space for its terminating zero: a field of N bytes takes at most N -
        // 1 characters, and the copy below includes the zero.
        if (params[i].first.size() >= sizeof info.params[i].name) return py::none();
        std::memcpy(info.params[i].name, params[i].first.c_str(), params[i].first.size() + 1);
        info.params[i].value = params[i].second;
    }
    int32_t type = 0;
    return VelaGetPacketTypeByCodecInfo(&info, &type) == 1 ? py::object(py::int_(type)) : py::object(py::none());
}

// A capture file through vela-audio's readers: the stream's description
// and its payloads, as a dict for the Python half, which decodes them.
py::dict ReadCapture(const std::string& path) {
    py::dict result;
    py::list payloads;
    // A ToolError anywhere, also in the middle of the payloads, becomes a FormatError, and the
    // payloads read up to then are dropped.
    try {
        vela_tool::FileReader reader(path);
        const AudioCodecInfo& record = reader.Record();
        ParamList params;
        for (int i = 0; i < record.paramCount; ++i) params.emplace_back(record.params[i].name, record.params[i].value);
        result["codec"] = record.codecType;
        result["channels"] = record.channels;
        result["bits_per_sample"] = record.bitsPerSample;
        result["sample_rate"] = record.sampleRate;
        result["parameters"] = params;
        result["packet_type"] = reader.PacketType();
        result["container"] = reader.Container();
        result["header_sample_channels"] = reader.HeaderSampleChannels();
        result["container_channels"] = reader.ContainerChannels();
        // Frames found by their own headers (not blocks of a fixed length).
        result["framed"] = reader.Setup().cut.parser != nullptr;
        result["warnings"] = reader.Warnings();
        vela_tool::FileReader::Payload piece;
        while (reader.Next(piece)) {
            // py::bytes copies the data, so the list does not depend on the reader's memory. A
            // skipped piece keeps its place and offset in the list, with None for its bytes.
            py::object bytes = piece.skipped ? py::object(py::none())
                                             : py::object(py::bytes(reinterpret_cast<const char*>(piece.data), piece.size));
            payloads.append(py::make_tuple(piece.offset, bytes, piece.complete));
        }
    } catch (const vela_tool::ToolError& error) {
        Raise("FormatError", error.what());
    }
    result["payloads"] = payloads;
    return result;
}

}  // namespace

PYBIND11_MODULE(_velaaudio, m) {
    m.doc() = "The compiled half of velaaudio; use the velaaudio package.";

    m.def("codec_info", &CodecInfo, py::arg("packet_type"));
    m.def("packet_type_of", &PacketTypeOf);
    m.def("read_capture", &ReadCapture, py::arg("path"));
    // The values a coder takes for a parameter it restricts, as vela-audio
    // checks them: (name as the coder spells it, values, "2, 4 or 8",
    // meaning), or None when any value is taken.
    m.def("accepted_values", [](int32_t codec, bool encoder, const std::string& name) -> py::object {
        const vela_tool::ParamValues* row = vela_tool::FindParamValues(
            static_cast<AudioCodecEnum>(codec), encoder ? vela_tool::Direction::kEncode : vela_tool::Direction::kDecode,
            name.c_str());
        if (row == nullptr) return py::none();
        return py::make_tuple(row->name, std::vector<int>(row->values, row->values + row->count),
                              vela_tool::ValueList(*row), row->meaning);
    });
    m.def("known_packet_types", [] {
        // The first call, without a buffer, asks for the count; the second fills the vector, which
        // is then cut to the count that call returned.
        std::vector<int32_t> types(static_cast<std::size_t>(VelaGetKnownPacketTypes(nullptr, 0)));
        types.resize(static_cast<std::size_t>(
            VelaGetKnownPacketTypes(types.data(), static_cast<int32_t>(types.size()))));
        return types;
    });
    m.def("codec_names", [] {
        std::vector<std::pair<int32_t, std::string>> names;
        for (const auto& row : vela::kCodecNames) names.emplace_back(row.codec, row.name);
        return names;
    });
    m.def("talk_rows", [] {
        py::list rows;
        for (const VelaTalkCodec& row : vela::kTalkCodecs) {
            ParamList params;
            for (int32_t k = 0; k < row.paramCount; ++k) params.emplace_back(row.params[k].name, row.params[k].value);
            // The order of the tuple is what the Python caller unpacks. A packetType of 0 in the
            // table stands for none and becomes None.
            rows.append(py::make_tuple(row.talkCodec, VelaGetTalkCodecName(row.talkCodec), row.codec, row.sampleRate,
                                       row.channels, row.bitsPerSample, params,
                                       row.packetType != 0 ? py::object(py::int_(row.packetType)) : py::object(py::none())));
        }
        return rows;
    });

    // The constructor's arguments have no names, so Python passes them by position: codec,
    // channels, bits, rate, parameters, label. dynamic_attr lets Python code attach attributes of
    // its own to an instance.
    py::class_<Decoder>(m, "Decoder", py::dynamic_attr())
        .def(py::init<int32_t, int32_t, int32_t, int32_t, const ParamList&, const std::string&>())
        .def("decode", &Decoder::Decode, py::arg("payload"),
             "Decodes one payload (bytes, bytearray or any buffer) into an int16 array shaped\n"
             "(frames, channels); PayloadError when the decoder refuses it.")
        .def("decode_many", &Decoder::DecodeMany, py::arg("payloads"),
             "Decodes the payloads of an iterable in order, releasing the GIL once for all of them,\n"
             "into one int16 array (frames, channels); PayloadError names the payload refused.")
        .def("close", &Decoder::Close, "Releases the decoder; further calls raise velaaudio.Error.")
        .def_property_readonly("closed", &Decoder::Closed)
        .def("_parameters", &Decoder::GetParameters)
        .def_property_readonly("codec_number", &Decoder::Codec)
        .def_property_readonly("channels", &Decoder::Channels, "Channels of the PCM the decoder puts out now.")
        .def_property_readonly("sample_rate", &Decoder::SampleRate, "Hz of the PCM the decoder puts out now.")
        .def_property_readonly("bits_per_sample", &Decoder::BitsPerSample);

    // Here the positions are codec, parameters, rate, channels, label: rate comes before channels,
    // the reverse of Decoder, and a swap would not be caught by the types.
    py::class_<Encoder>(m, "Encoder", py::dynamic_attr())
        .def(py::init<int32_t, const ParamList&, int32_t, int32_t, const std::string&>())
        .def("_encode", &Encoder::Encode, py::arg("pcm"))
        .def("close", &Encoder::Close, "Releases the encoder; further calls raise velaaudio.Error.")
        .def_property_readonly("closed", &Encoder::Closed)
        .def("_parameters", &Encoder::GetParameters)
        .def_property_readonly("packet_type", &Encoder::PacketType,
                               "The packet type that announces the stream, or None when none does.")
        .def_property_readonly("codec_number", &Encoder::Codec)
        .def_property_readonly("channels", &Encoder::Channels)
        .def_property_readonly("sample_rate", &Encoder::SampleRate);
}
