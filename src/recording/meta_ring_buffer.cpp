// CMetaRingBuffer: the ring of slots and its list, the recording state, frame rate and the
// decisions which frame goes to the recording (Add, pre-alarm, start and stop). The data
// files, the catalogue item and the header parsing are in the files beside this one.
#include "recording/meta_ring_buffer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "support/meta_file_logger.h"

namespace {

// These are the tags of the log lines, named after the public methods that write them.
const char* const kTagInit = "CMetaRingBuffer::Init";
const char* const kTagAdd = "CMetaRingBuffer::Add";
const char* const kTagStart = "CMetaRingBuffer::StartRecording";
const char* const kTagQueued = "CMetaRingBuffer::RecordQueuedMetaSlices";

// Copies at most size - 1 bytes and always terminates the output; null text gives an empty string.
// size must be at least 1.
void CopyText(char* out, size_t size, const char* text) {
    if (text == nullptr) {
        text = "";
    }
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

CMetaRingBuffer::CMetaRingBuffer()
    : m_pOpener(&plat::CFileOpener::System()), m_item(), m_writer(&plat::CFileOpener::System()) {}

// The list lock is taken so that closing the data file cannot overlap a write from another thread.
CMetaRingBuffer::~CMetaRingBuffer() {
    plat::CScopedLock lock(m_listLock);
    CloseDataFileLocked();
}

const char* CMetaRingBuffer::DeviceName() const QVX_NO_THREAD_SAFETY_ANALYSIS {
    return m_deviceName;
}

void CMetaRingBuffer::WriteLog(int level, const char* tag, const char* message) {
    // The message is passed as an argument to "%s", so percent signs in device names or paths are
    // not read as formats.
    CMetaFileLogger::Instance().Print(level, tag, "%s", message);
}

void CMetaRingBuffer::Log(int level, const char* tag, const char* format, ...) {
    char message[CMetaFileLogger::kLineBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    WriteLog(level, tag, message);
}

void CMetaRingBuffer::LogDevice(int level, const char* tag, const char* format, ...) {
    char message[CMetaFileLogger::kLineBufferSize];
    va_list args;
    va_start(args, format);
    {
        // The name may be replaced by new recording settings on another thread.
        plat::CScopedLock lock(m_listLock);
        CMetaFileLogger::FormatDeviceLine(message, DeviceName(), format, args);
    }
    va_end(args);
    WriteLog(level, tag, message);
}

int CMetaRingBuffer::Init(int slotCount, const char* baseDir, const char* deviceName,
                          const char* dataExt, CSaveMeta* saveMeta, long deviceID,
                          long storageLocationID) {
    // The count is checked before the lock is taken, so an invalid count changes nothing,
    // including the open file and the current slots.
    if (slotCount < 1 || slotCount > kMaxSlots) {
        Log(kLogError, kTagInit, "[%s] Illegal buf size: %d.",
            deviceName != nullptr ? deviceName : "", slotCount);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    plat::CScopedLock lock(m_listLock);
    // The slot count drops to 0 first: a failed allocation leaves a buffer without slots,
    // never a count that promises slots which are gone.
    m_slotCount.store(0);
    CloseDataFileLocked();
    m_slots.reset();
    m_entries.clear();
    m_head = 0;
    m_used = 0;
    m_nextSlot = 0;
    m_newestSlot = 0;
    m_dataRecorded = false;
    m_frameCounter.store(0);
    m_framesPerSecond.store(0);
    m_lastSecond.store(0);
    CopyText(m_dataExt, sizeof(m_dataExt), dataExt);
    ApplySettings(storageLocationID, deviceID, baseDir, deviceName);
    // Backlog items belong to the previous catalogue. They are dropped, with an error, only when a
    // different catalogue is given; re-initialising with the same catalogue keeps them for retry.
    if (!m_backlog.empty() && saveMeta != m_pSaveMeta) {
        LogDevice(kLogError, "CMetaRingBuffer::AppendIndex",
                  "%zu catalogue items left out of date.", m_backlog.size());
        m_backlog.clear();
    }
    m_pSaveMeta = saveMeta;
    // The storage location path is read again from the catalogue that is now in use.
    m_cataloguePathKnown = false;
    m_recordingState.store(kIdle);
    m_lastFlushedEndTime = 0;

    // Cameras started together flush at different moments, which spreads the catalogue
    // writes. A generator of its own leaves the C library's sequence to the host.
    std::minstd_rand random(plat::TickCount());
    // (random() & 0x7FFF) % 11 lies in 0..10, so the interval is between 25 and 35; for example, 7
    // gives 32.
    m_flushInterval = static_cast<int>((random() & 0x7FFF) % 11) + 25;
    if (m_pSaveMeta != nullptr) {
        m_pSaveMeta->SetUpdateDatabaseTime(m_flushInterval);
    }

    // At most 1024 × 2048 bytes, which is 2 MiB.
    const size_t bytes = static_cast<size_t>(slotCount) * kSlotSize;
    m_slots.reset(new (std::nothrow) uint8_t[bytes]);
    if (m_slots == nullptr) {
        LogDevice(kLogError, kTagInit, "Meta ringbuffer alloc err: %d.", ENOMEM);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    std::memset(m_slots.get(), 0, bytes);
    m_entries.assign(static_cast<size_t>(slotCount), SMetaSliceEntry{});
    // The count is published last, after the slots and entries exist; Add tests it without the
    // lock, and AddLocked tests it again under the lock.
    m_slotCount.store(slotCount);
    return QVX_OK;
}

// i counts from the oldest entry. With 4 entries and m_head 3, i = 2 maps to (3 + 2) % 4 = 1; i =
// m_used is the free position just after the newest entry.
SMetaSliceEntry& CMetaRingBuffer::EntryAt(int i) {
    return m_entries[static_cast<size_t>((m_head + i) % static_cast<int>(m_entries.size()))];
}

int CMetaRingBuffer::Add(const SMetaFrameHeader& header, const uint8_t* data, int size,
                         bool noRecord) {
    // This quick test runs without the lock; AddLocked repeats it because Init may run in between.
    if (m_slotCount.load() == 0) {
        LogDevice(kLogError, kTagAdd, "No ring buffer.");
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (size < 0 || size > kSlotSize || (size > 0 && data == nullptr)) {
        LogDevice(kLogError, kTagAdd, "Illegal frame size: %d.", size);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    int result = QVX_OK;
    {
        plat::CScopedLock lock(m_listLock);
        result = AddLocked(header, data, size, noRecord);
    }
    // Counted outside the lock: only the receiving thread writes the rate counters.
    CountFrame(header.m_recvTime);
    return result;
}

int CMetaRingBuffer::AddLocked(const SMetaFrameHeader& header, const uint8_t* data, int size,
                               bool noRecord) {
    const int count = m_slotCount.load();
    if (count == 0 || m_slots == nullptr) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    int slot = 0;
    // Until every slot has been handed out once, slots go in order 0, 1, 2 and so on. After that,
    // a slot is freed only by eviction, and m_newestSlot keeps its last value.
    if (m_nextSlot < count) {
        slot = m_nextSlot++;
        m_newestSlot = slot;
    }
    if (m_used == count) {
        // The ring is full: the oldest frame goes, pending or not, and its slot is reused.
        slot = EntryAt(0).m_slot;
        m_head = (m_head + 1) % count;
        --m_used;
    }
    uint8_t* slotData = m_slots.get() + static_cast<size_t>(slot) * kSlotSize;
    // A frame with data overwrites only its own size bytes, and older bytes may remain after them.
    // A frame without data zeroes the whole slot.
    if (size > 0) {
        std::memcpy(slotData, data, static_cast<size_t>(size));
    } else {
        std::memset(slotData, 0, kSlotSize);
    }
    SMetaSliceEntry& entry = EntryAt(m_used);
    entry.m_slot = slot;
    // The entry stays pending until a write succeeds, which makes it a candidate for a pre-alarm.
    entry.m_pending = 1;
    entry.m_slice =
        SMetaSlice{0, header.m_recvTime, header.m_camTime, header.m_timeStamp, size, slotData};
    ++m_used;

    int result = QVX_OK;
    // noRecord frames are kept and stay pending, but they are never written here, even while
    // recording.
    if (!noRecord) {
        switch (m_recordingState.load()) {
            case kRecording:
                if (size > 0) {
                    // The flag means a data frame has gone out since the last end record, so the
                    // stop owes one.
                    m_dataRecorded = true;
                }
                // If the write fails, the frame stays pending in the ring and the error goes back
                // to the caller of Add.
                result = WriteSliceLocked(&entry.m_slice);
                if (result == QVX_OK) {
                    entry.m_pending = 0;
                }
                break;
            case kStopRequested:
                // The first Add after StopRecording forces the end-time flush, closes the file and
                // goes idle; the frame that triggered this is not written.
                FlushWork(true, header.m_recvTime);
                CloseDataFileLocked();
                m_recordingState.store(kIdle);
                break;
            default:
                break;
        }
    }
    return result;
}

// The rate is frames per whole second of recvTime. For example, 10 frames at second 100 and then a
// frame at 101 give 10 / 1 = 10; if the next frame arrives at 104, the result is 1 / 3 = 0. The
// counter then restarts at 1 for the new frame. The span is never 0, because equal seconds return
// early.
void CMetaRingBuffer::CountFrame(uint32_t recvTime) {
    const uint32_t last = m_lastSecond.load(std::memory_order_relaxed);
    if (recvTime == last) {
        m_frameCounter.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t span = recvTime > last ? recvTime - last : last - recvTime;
    m_framesPerSecond.store(static_cast<int>(m_frameCounter.load(std::memory_order_relaxed) /
                                             static_cast<int64_t>(span)),
                            std::memory_order_relaxed);
    m_frameCounter.store(1, std::memory_order_relaxed);
    m_lastSecond.store(recvTime, std::memory_order_relaxed);
}

// The entry is copied under the lock, but its data pointer still refers to the slot, which later
// Adds may overwrite.
int CMetaRingBuffer::NewestEntry(SMetaSliceEntry* entry, const char* tag) {
    {
        plat::CScopedLock lock(m_listLock);
        if (m_used > 0) {
            *entry = EntryAt(m_used - 1);
            return QVX_OK;
        }
    }
    LogDevice(kLogWarning, tag, "No data in ring buffer.");
    return QVX_ERR_NO_BUFFER;
}

int CMetaRingBuffer::GetCurrentMetaSlice(SMetaSliceEntry* entry) {
    return NewestEntry(entry, "CMetaRingBuffer::GetCurrentMetaSlice");
}

int CMetaRingBuffer::GetPlayMetaSlice(SMetaSliceEntry* entry) {
    return NewestEntry(entry, "CMetaRingBuffer::GetPlayMetaSlice");
}

std::vector<SMetaSliceEntry> CMetaRingBuffer::Entries() {
    plat::CScopedLock lock(m_listLock);
    std::vector<SMetaSliceEntry> entries;
    entries.reserve(static_cast<size_t>(m_used));
    for (int i = 0; i < m_used; ++i) {
        entries.push_back(EntryAt(i));
    }
    return entries;
}

// Only the list is reset. The slot count, the recording state and the open data file stay as they
// were.
int CMetaRingBuffer::Clear() {
    plat::CScopedLock lock(m_listLock);
    m_head = 0;
    m_used = 0;
    m_nextSlot = 0;
    m_newestSlot = 0;
    return QVX_OK;
}

void CMetaRingBuffer::StartRecordingLocked() {
    m_lastFlushedEndTime = 0;
    m_rememberedFileName[0] = '\0';
    m_recordingState.store(kRecording);
}

// From kStopRequested a start is allowed. The state returns to recording with the data file still
// open, so the pending close never happens.
int CMetaRingBuffer::StartRecording() {
    plat::CScopedLock lock(m_listLock);
    if (m_recordingState.load() == kRecording) {
        LogDevice(kLogWarning, kTagStart, "Now recording.");
        return QVX_ERR_INVALID_COMMAND;
    }
    StartRecordingLocked();
    return QVX_OK;
}

int CMetaRingBuffer::StartRecording(long storageLocationID, long deviceID, const char* baseDir,
                                    const char* deviceName) {
    plat::CScopedLock lock(m_listLock);
    if (m_recordingState.load() == kRecording) {
        LogDevice(kLogWarning, kTagStart, "Now recording.");
        return QVX_ERR_INVALID_COMMAND;
    }
    // ApplySettings, which closes the current data file, runs only after the refusal check, so a
    // refused call changes nothing.
    ApplySettings(storageLocationID, deviceID, baseDir, deviceName);
    StartRecordingLocked();
    return QVX_OK;
}

int CMetaRingBuffer::StopRecording() {
    plat::CScopedLock lock(m_listLock);
    // From idle, a leftover file is closed. The state still becomes kStopRequested, so the next
    // Add also closes and goes idle.
    if (m_recordingState.load() == kIdle) {
        CloseDataFileLocked();
    }
    m_recordingState.store(kStopRequested);
    // The end record is stamped with the current time and has no data. WriteSliceLocked skips it
    // unless a data frame has been written since the last one.
    SMetaSlice end{0, static_cast<uint32_t>(plat::UnixTimeNow()), 0, 0, 0, nullptr};
    return WriteSliceLocked(&end);
}

int CMetaRingBuffer::WriteSlice(SMetaSlice* slice) {
    plat::CScopedLock lock(m_listLock);
    return WriteSliceLocked(slice);
}

int CMetaRingBuffer::WriteSliceLocked(SMetaSlice* slice) {
    // An empty slice is written only once after a run of data frames. For example, data, empty,
    // empty gives one end record, because the flag is cleared before the first empty slice is
    // written.
    if (slice->m_dataSize == 0) {
        if (!m_dataRecorded) {
            return QVX_OK;
        }
        m_dataRecorded = false;
    }
    if (slice->m_dataSize < 0 || slice->m_dataSize > kSlotSize) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // The catalogue item and hour are settled first, then the record is appended to the data file;
    // a failure there stops the append.
    int result = AppendIndex(slice->m_recvTime);
    if (result != QVX_OK) {
        return result;
    }
    return AppendData(slice, slice->m_recvTime);
}

int CMetaRingBuffer::RecordQueuedMetaSlices(int seconds) {
    plat::CScopedLock lock(m_listLock);
    const int64_t now = plat::UnixTimeNow();
    if (m_recordingState.load() == kRecording) {
        LogDevice(kLogError, kTagQueued, "Recording now.");
        return QVX_ERR_INVALID_COMMAND;
    }
    // From the newest entry back, while frames are recent and pending; the oldest entry
    // of the list is never taken.
    int first = m_used;
    while (first - 1 > 0) {
        const SMetaSliceEntry& e = EntryAt(first - 1);
        if (now - static_cast<int64_t>(e.m_slice.m_recvTime) > seconds || e.m_pending == 0) {
            break;
        }
        --first;
    }
    // Start first, then write: the hour's item and flush time begin with the queued frames.
    const int previousState = m_recordingState.load();
    StartRecordingLocked();
    for (int i = first; i < m_used; ++i) {
        SMetaSliceEntry& e = EntryAt(i);
        if (e.m_slice.m_dataSize > 0) {
            m_dataRecorded = true;  // written while recording: the stop ends them too
        }
        int result = WriteSliceLocked(&e.m_slice);
        if (result != QVX_OK) {
            // On a failed write the state goes back to what it was before, so the buffer is not
            // left recording. Entries written before the failure keep m_pending 0.
            m_recordingState.store(previousState);
            return result;
        }
        e.m_pending = 0;
    }
    return QVX_OK;
}

int CMetaRingBuffer::RecordQueuedMetaSlices(int seconds, long storageLocationID, long deviceID,
                                            const char* baseDir, const char* deviceName) {
    plat::CScopedLock lock(m_listLock);
    if (m_recordingState.load() == kRecording) {
        LogDevice(kLogError, kTagQueued, "Recording now.");
        return QVX_ERR_INVALID_COMMAND;
    }
    // The inner overload takes the list lock a second time on this thread, just as LogDevice does
    // inside the locked methods.
    ApplySettings(storageLocationID, deviceID, baseDir, deviceName);
    return RecordQueuedMetaSlices(seconds);
}

void CMetaRingBuffer::SetFileOpener(plat::CFileOpener* opener) {
    plat::CScopedLock lock(m_listLock);
    // A null opener falls back to the system opener. The writer uses the new opener only for files
    // it creates later; an open file keeps the one it was created with.
    m_pOpener = opener != nullptr ? opener : &plat::CFileOpener::System();
    m_writer.SetOpener(m_pOpener);
}

int CMetaRingBuffer::NextSlot() {
    plat::CScopedLock lock(m_listLock);
    return m_nextSlot;
}

int CMetaRingBuffer::NewestSlot() {
    plat::CScopedLock lock(m_listLock);
    return m_newestSlot;
}

// The count is an atomic, so it is read without the lock.
int CMetaRingBuffer::SlotCount() {
    return m_slotCount.load();
}

int CMetaRingBuffer::FlushInterval() {
    plat::CScopedLock lock(m_listLock);
    return m_flushInterval;
}

// The item is copied under the lock, so the caller never sees a half-updated item.
SDwbRecItem CMetaRingBuffer::CurrentItem() {
    plat::CScopedLock lock(m_listLock);
    return m_item;
}
