// SPDX-License-Identifier: Apache-2.0
#include "platform/acm/acm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "platform/acm/ms_adpcm_driver.h"

// Open drivers and streams are kept in two hash sets of their handles, so a
// handle is checked against what is really open before it is used, in the
// same time however many are open, and without reading the memory a stale
// or made-up handle points to. The sets, the driver registry and the stream
// serial numbers share one process-wide reader-writer lock (ShardedLock);
// driver code and callbacks run outside it. Opening and closing take it
// alone; the calls of every conversion (prepare, convert, unprepare) only
// look a handle up, and share it, so that many streams convert at once in
// as many threads: a per-stream count they change is the stream's own.

namespace vela {

struct AcmDriverHandle {
    AcmCodecDriver* driver;
    int openStreams;
};

// A cache line of its own: the two counts its thread changes on every
// conversion share no line with another stream's.
struct alignas(64) AcmStreamHandle {
    AcmDriverHandle* owner;
    AcmConverter* converter;
    uint32_t serial;                   // marks the headers prepared on this stream
    std::atomic<int> preparedHeaders;  // close is refused while any is prepared
    std::atomic<int> converting;       // conversions running outside the lock
};

namespace {

constexpr int kMaxDrivers = 16;

// Where a prepared header keeps the stream's mark and the lengths it was
// prepared with.
constexpr int kReservedSerial = 0;
constexpr int kReservedSrcLength = 1;
constexpr int kReservedDstLength = 2;

constexpr uint32_t kConvertFlags = ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

struct Registry {
    AcmCodecDriver* drivers[kMaxDrivers];
    int count;
    bool seeded;  // the built-in driver has been put in place
};

// A reader-writer lock in shards on cache lines of their own: a reader
// takes the one shard its stream picks, a writer (opening, closing, the
// registry) takes them all in order. Conversions of different streams then
// seldom touch the same lock word, which would otherwise move between the
// cores of every converting thread three times a conversion.
class ShardedLock {
public:
    void lock() noexcept {
        for (Shard& s : shards_) s.lock.lock();
    }
    void unlock() noexcept {
        for (Shard& s : shards_) s.lock.unlock();
    }
    std::shared_mutex& ShardOf(const void* stream) noexcept {
        const auto key = reinterpret_cast<std::uintptr_t>(stream) / alignof(std::max_align_t);
        return shards_[key % kShards].lock;
    }

private:
    static constexpr std::size_t kShards = 16;
    struct alignas(64) Shard {
        std::shared_mutex lock;
    };
    Shard shards_[kShards];
};

// The handles open now: an open-addressing set of pointers (linear
// probing, a marker for removed entries), looked up by the pointer's value
// alone. It grows when opening needs it, never on a lookup, and gives its
// memory back when the last handle goes.
class HandleSet {
public:
    bool Contains(const void* handle) const noexcept {
        if (handle == nullptr || slots_ == nullptr) return false;
        for (std::size_t i = Home(handle, mask_);; i = (i + 1) & mask_) {
            if (slots_[i] == handle) return true;
            if (slots_[i] == nullptr) return false;
        }
    }
    // False when the set could not grow.
    bool Insert(const void* handle) noexcept {
        if ((used_ + 1) * 4 > (mask_ + 1) * 3 && !Rebuild()) return false;
        Place(slots_, mask_, handle);
        ++used_;
        ++live_;
        return true;
    }
    void Erase(const void* handle) noexcept {
        if (handle == nullptr || slots_ == nullptr) return;
        for (std::size_t i = Home(handle, mask_);; i = (i + 1) & mask_) {
            if (slots_[i] == nullptr) return;
            if (slots_[i] == handle) {
                slots_[i] = Removed();
                if (--live_ == 0) {  // nothing open: no memory kept
                    delete[] slots_;
                    slots_ = nullptr;
                    mask_ = 0;
                    used_ = 0;
                }
                return;
            }
        }
    }
    template <class Visit>
    void ForEach(Visit visit) const noexcept {
        if (slots_ == nullptr) return;
        for (std::size_t i = 0; i <= mask_; ++i) {
            if (slots_[i] != nullptr && slots_[i] != Removed()) visit(slots_[i]);
        }
    }

private:
    static const void* Removed() noexcept {
        static const char marker = 0;
        return &marker;
    }
    static std::size_t Home(const void* handle, std::size_t mask) noexcept {
        // Fibonacci hashing of the address; heap blocks share their low bits.
        const auto key = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    static void Place(const void** slots, std::size_t mask, const void* handle) noexcept {
        std::size_t i = Home(handle, mask);
        while (slots[i] != nullptr && slots[i] != Removed()) i = (i + 1) & mask;
        slots[i] = handle;
    }
    // A table at most half full of the live handles, the removed ones
    // dropped.
    bool Rebuild() noexcept {
        std::size_t capacity = 16;
        while (capacity < (live_ + 1) * 2) capacity *= 2;
        const void** fresh = new (std::nothrow) const void*[capacity]();
        if (fresh == nullptr) return false;
        ForEach([&](const void* handle) { Place(fresh, capacity - 1, handle); });
        delete[] slots_;
        slots_ = fresh;
        mask_ = capacity - 1;
        used_ = live_;
        return true;
    }

    const void** slots_ = nullptr;
    std::size_t mask_ = 0;  // capacity - 1 (0 while there is no table)
    std::size_t used_ = 0;  // live and removed entries
    std::size_t live_ = 0;
};

ShardedLock acmLock;
Registry registry;
HandleSet openDrivers;
HandleSet openStreams;
uint32_t nextSerial = 1;

CAcmMsAdpcmDriver& BuiltinMsAdpcm() noexcept {
    static CAcmMsAdpcmDriver driver;
    return driver;
}

// The registry, with the built-in driver installed on first use. Called
// under acmLock.
Registry& Drivers() noexcept {
    if (!registry.seeded) {
        registry.seeded = true;
        registry.drivers[0] = &BuiltinMsAdpcm();
        registry.count = 1;
    }
    return registry;
}

int FindDriver(const Registry& r, const AcmCodecDriver* driver) noexcept {
    for (int i = 0; i < r.count; ++i) {
        if (r.drivers[i] == driver) return i;
    }
    return -1;
}

// Called under acmLock.
bool IsInstalled(HACMDRIVERID id) noexcept { return id != nullptr && FindDriver(Drivers(), id) >= 0; }

bool IsPreparedOn(const ACMSTREAMHEADER& h, const AcmStreamHandle& s) noexcept {
    return (h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0 && h.dwReservedDriver[kReservedSerial] == s.serial;
}

bool IsUsableHeader(const ACMSTREAMHEADER* h) noexcept {
    if (h == nullptr || h->cbStruct < sizeof(ACMSTREAMHEADER)) return false;
    if (h->cbSrcLength > 0 && h->pbSrc == nullptr) return false;
    return h->cbDstLength == 0 || h->pbDst != nullptr;
}

}  // namespace

MMRESULT acmDriverEnum(ACMDRIVERENUMCB fnCallback, uintptr_t dwInstance, uint32_t fdwEnum) noexcept {
    if (fnCallback == nullptr) return MMSYSERR_INVALPARAM;
    if (fdwEnum != 0) return MMSYSERR_INVALFLAG;
    // The callback may call back into the manager, so it runs on a snapshot
    // taken under the lock.
    AcmCodecDriver* drivers[kMaxDrivers];
    int count;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        const Registry& r = Drivers();
        count = r.count;
        for (int i = 0; i < count; ++i) drivers[i] = r.drivers[i];
    }
    for (int i = 0; i < count; ++i) {
        ACMDRIVERDETAILSA details{};
        drivers[i]->Details(details);
        if (fnCallback(drivers[i], dwInstance, details.fdwSupport) == 0) break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetailsA(HACMDRIVERID hadid, ACMDRIVERDETAILSA* padd, uint32_t fdwDetails) noexcept {
    if (padd == nullptr || padd->cbStruct < sizeof padd->cbStruct) return MMSYSERR_INVALPARAM;
    if (fdwDetails != 0) return MMSYSERR_INVALFLAG;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        if (!IsInstalled(hadid)) return MMSYSERR_INVALHANDLE;
    }
    ACMDRIVERDETAILSA details{};
    hadid->Details(details);
    const uint32_t filled = padd->cbStruct < sizeof details ? padd->cbStruct : static_cast<uint32_t>(sizeof details);
    details.cbStruct = filled;
    std::memcpy(padd, &details, filled);
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* phad, HACMDRIVERID hadid, uint32_t fdwOpen) noexcept {
    if (phad == nullptr) return MMSYSERR_INVALPARAM;
    if (fdwOpen != 0) return MMSYSERR_INVALFLAG;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        if (!IsInstalled(hadid)) return MMSYSERR_INVALHANDLE;
    }
    const MMRESULT opened = hadid->Open();
    if (opened != MMSYSERR_NOERROR) return opened;
    auto* handle = new (std::nothrow) AcmDriverHandle{hadid, 0};
    if (handle == nullptr) return MMSYSERR_NOMEM;
    std::lock_guard<ShardedLock> guard(acmLock);
    if (!openDrivers.Insert(handle)) {
        delete handle;
        return MMSYSERR_NOMEM;
    }
    *phad = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER had, uint32_t fdwClose) noexcept {
    if (fdwClose != 0) return MMSYSERR_INVALFLAG;
    std::lock_guard<ShardedLock> guard(acmLock);
    if (!openDrivers.Contains(had)) return MMSYSERR_INVALHANDLE;
    if (had->openStreams > 0) return ACMERR_BUSY;
    openDrivers.Erase(had);
    delete had;
    return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(HACMOBJ hao, uint32_t uMetric, void* pMetric) noexcept {
    if (uMetric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
    if (pMetric == nullptr) return MMSYSERR_INVALPARAM;
    uint32_t size = 0;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        const Registry& r = Drivers();
        if (hao == nullptr) {
            for (int i = 0; i < r.count; ++i) {
                const uint32_t s = r.drivers[i]->MaxFormatSize();
                if (s > size) size = s;
            }
        } else if (openDrivers.Contains(hao)) {
            size = static_cast<const AcmDriverHandle*>(hao)->driver->MaxFormatSize();
        } else {
            const int i = FindDriver(r, static_cast<const AcmCodecDriver*>(hao));
            if (i < 0) return MMSYSERR_INVALHANDLE;
            size = r.drivers[i]->MaxFormatSize();
        }
    }
    std::memcpy(pMetric, &size, sizeof size);
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnumA(HACMDRIVER had, ACMFORMATDETAILSA* pafd, ACMFORMATENUMCBA fnCallback, uintptr_t dwInstance,
                        uint32_t fdwEnum) noexcept {
    if (pafd == nullptr || fnCallback == nullptr) return MMSYSERR_INVALPARAM;
    if (pafd->cbStruct < sizeof(ACMFORMATDETAILSA) || pafd->pwfx == nullptr || pafd->cbwfx < sizeof(WAVEFORMATEX)) {
        return MMSYSERR_INVALPARAM;
    }
    if (fdwEnum != ACM_FORMATENUMF_CONVERT) return MMSYSERR_NOTSUPPORTED;
    AcmCodecDriver* driver;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        if (!openDrivers.Contains(had)) return MMSYSERR_INVALHANDLE;
        driver = had->driver;
    }
    // The given format is read once: every offered format overwrites it.
    WAVEFORMATEX given;
    std::memcpy(&given, pafd->pwfx, sizeof given);
    uint32_t offered = 0;
    for (uint32_t index = 0;; ++index) {
        pafd->dwFormatIndex = index;
        const MMRESULT r = driver->ConvertFormat(given, index, pafd->pwfx, pafd->cbwfx, *pafd);
        if (r == ACMERR_NOTPOSSIBLE) break;
        if (r != MMSYSERR_NOERROR) return r;
        ++offered;
        if (fnCallback(driver, pafd, dwInstance, pafd->fdwSupport) == 0) break;
    }
    return offered > 0 ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       const void* pwfltr, uintptr_t dwCallback, uintptr_t dwInstance, uint32_t fdwOpen) noexcept {
    (void)dwInstance;
    if (phas == nullptr || pwfxSrc == nullptr || pwfxDst == nullptr) return MMSYSERR_INVALPARAM;
    *phas = nullptr;
    // Only synchronous, unfiltered streams exist here.
    if (pwfltr != nullptr || dwCallback != 0) return MMSYSERR_NOTSUPPORTED;
    if (fdwOpen != 0) return MMSYSERR_INVALFLAG;
    AcmCodecDriver* driver;
    {
        std::lock_guard<ShardedLock> guard(acmLock);
        if (!openDrivers.Contains(had)) return MMSYSERR_INVALHANDLE;
        driver = had->driver;
    }
    MMRESULT result = ACMERR_NOTPOSSIBLE;
    AcmConverter* converter = driver->OpenConverter(pwfxSrc, pwfxDst, &result);
    if (converter == nullptr) return result != MMSYSERR_NOERROR ? result : ACMERR_NOTPOSSIBLE;
    auto* stream = new (std::nothrow) AcmStreamHandle{had, converter, 0, {0}, {0}};
    if (stream == nullptr) {
        delete converter;
        return MMSYSERR_NOMEM;
    }
    std::lock_guard<ShardedLock> guard(acmLock);
    if (!openDrivers.Contains(had)) {  // closed by another thread meanwhile
        delete converter;
        delete stream;
        return MMSYSERR_INVALHANDLE;
    }
    if (!openStreams.Insert(stream)) {
        delete converter;
        delete stream;
        return MMSYSERR_NOMEM;
    }
    stream->serial = nextSerial++;
    if (nextSerial == 0) nextSerial = 1;
    ++had->openStreams;
    *phas = stream;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, uint32_t fdwClose) noexcept {
    if (fdwClose != 0) return MMSYSERR_INVALFLAG;
    std::lock_guard<ShardedLock> guard(acmLock);
    if (!openStreams.Contains(has)) return MMSYSERR_INVALHANDLE;
    if (has->preparedHeaders > 0 || has->converting > 0) return ACMERR_BUSY;
    openStreams.Erase(has);
    --has->owner->openStreams;
    delete has->converter;
    delete has;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwPrepare) noexcept {
    if (!IsUsableHeader(pash)) return MMSYSERR_INVALPARAM;
    if (fdwPrepare != 0) return MMSYSERR_INVALFLAG;
    std::shared_lock<std::shared_mutex> guard(acmLock.ShardOf(has));
    if (!openStreams.Contains(has)) return MMSYSERR_INVALHANDLE;
    if ((pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0) {
        // Preparing twice on the same stream is harmless; a header still
        // prepared on another stream is not.
        return IsPreparedOn(*pash, *has) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
    }
    pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    pash->dwReservedDriver[kReservedSerial] = has->serial;
    pash->dwReservedDriver[kReservedSrcLength] = pash->cbSrcLength;
    pash->dwReservedDriver[kReservedDstLength] = pash->cbDstLength;
    ++has->preparedHeaders;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwUnprepare) noexcept {
    if (pash == nullptr || pash->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (fdwUnprepare != 0) return MMSYSERR_INVALFLAG;
    std::shared_lock<std::shared_mutex> guard(acmLock.ShardOf(has));
    if (!openStreams.Contains(has)) return MMSYSERR_INVALHANDLE;
    if (!IsPreparedOn(*pash, *has)) return ACMERR_UNPREPARED;
    pash->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    pash->dwReservedDriver[kReservedSerial] = 0;
    --has->preparedHeaders;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwConvert) noexcept {
    if (!IsUsableHeader(pash)) return MMSYSERR_INVALPARAM;
    if ((fdwConvert & ~kConvertFlags) != 0) return MMSYSERR_INVALFLAG;
    AcmConverter* converter;
    {
        std::shared_lock<std::shared_mutex> guard(acmLock.ShardOf(has));
        if (!openStreams.Contains(has)) return MMSYSERR_INVALHANDLE;
        if (!IsPreparedOn(*pash, *has)) return ACMERR_UNPREPARED;
        if (pash->cbSrcLength > pash->dwReservedDriver[kReservedSrcLength] ||
            pash->cbDstLength > pash->dwReservedDriver[kReservedDstLength]) {
            return MMSYSERR_INVALPARAM;
        }
        converter = has->converter;
        ++has->converting;
    }
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    uint32_t srcUsed = 0;
    uint32_t dstUsed = 0;
    const MMRESULT r =
        converter->Convert(pash->pbSrc, pash->cbSrcLength, pash->pbDst, pash->cbDstLength, &srcUsed, &dstUsed);
    // The stream cannot close while converting is above 0, so the handle
    // is still there to count down.
    --has->converting;
    if (r != MMSYSERR_NOERROR) return r;
    pash->cbSrcLengthUsed = srcUsed < pash->cbSrcLength ? srcUsed : pash->cbSrcLength;
    pash->cbDstLengthUsed = dstUsed < pash->cbDstLength ? dstUsed : pash->cbDstLength;
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

bool AcmInstallDriver(AcmCodecDriver* driver, AcmInstallPosition position) noexcept {
    if (driver == nullptr) return false;
    std::lock_guard<ShardedLock> guard(acmLock);
    Registry& r = Drivers();
    if (r.count == kMaxDrivers || FindDriver(r, driver) >= 0) return false;
    if (position == AcmInstallPosition::kFirst) {
        for (int i = r.count; i > 0; --i) r.drivers[i] = r.drivers[i - 1];
        r.drivers[0] = driver;
    } else {
        r.drivers[r.count] = driver;
    }
    ++r.count;
    return true;
}

bool AcmRemoveDriver(AcmCodecDriver* driver) noexcept {
    std::lock_guard<ShardedLock> guard(acmLock);
    Registry& r = Drivers();
    const int at = FindDriver(r, driver);
    if (at < 0) return false;
    for (int i = at; i + 1 < r.count; ++i) r.drivers[i] = r.drivers[i + 1];
    --r.count;
    return true;
}

AcmCodecDriver* AcmBuiltinDriver() noexcept { return &BuiltinMsAdpcm(); }

AcmOpenCounts AcmCountOpen() noexcept {
    std::lock_guard<ShardedLock> guard(acmLock);
    AcmOpenCounts counts{0, 0, 0};
    openDrivers.ForEach([&](const void*) { ++counts.drivers; });
    openStreams.ForEach([&](const void* handle) {
        ++counts.streams;
        counts.preparedHeaders += static_cast<const AcmStreamHandle*>(handle)->preparedHeaders;
    });
    return counts;
}

}  // namespace vela
