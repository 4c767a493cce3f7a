#ifndef QUORVEX_RECORDING_META_RING_BUFFER_H
#define QUORVEX_RECORDING_META_RING_BUFFER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/critical_section.h"
#include "platform/file_opener.h"
#include "platform/thread_annotations.h"
#include "quorvex/dwb_types.h"
#include "recording/data_file_writer.h"
#include "recording/meta_slice.h"

class CSaveMeta;

// The newest metadata frames of one camera, and the recorder of that camera.
//
// Frames live in a fixed number of 2048-byte slots and in a list of entries, oldest first.
// Every frame added while the buffer is recording is also written to the camera's data file
// of the current local hour; frames added while idle stay pending, and a pre-alarm request
// writes the pending ones of the last seconds before recording proper starts. Each local
// hour of a camera is one catalogue item (CSaveMeta) with one or more data files of at most
// 4096 frames, named <root><device>_<ext>/<YYYYMMDDHH>N_<n>.<ext>.
//
// Threads: the stream's receiving thread calls Add; host threads call the rest. The list
// lock guards slots, list and everything of the recording side, and is held while data
// files are written; inside it the host's write mutex is taken around each file operation,
// then the catalogue's own lock. The live stream client derives from this class.
//
// Results are 1 for success or a negative library code (quorvex/error_codes.h).
class CMetaRingBuffer {
public:
    static constexpr int kMaxSlots = 1024;
    static constexpr int kSlotSize = 2048;
    static constexpr size_t kDeviceNameSize = 512;
    static constexpr size_t kDataExtSize = 16;
    static constexpr size_t kPathSize = 1021;
    static constexpr size_t kFileNameSize = 32;
    // Recording states.
    enum { kStopRequested = 0, kIdle = 1, kRecording = 2 };

    CMetaRingBuffer();
    virtual ~CMetaRingBuffer();
    CMetaRingBuffer(const CMetaRingBuffer&) = delete;
    CMetaRingBuffer& operator=(const CMetaRingBuffer&) = delete;

    // Allocates slotCount zeroed slots (1 to 1024) and applies the recording settings.
    // baseDir may be null: the catalogue's storage location path is then the root. The
    // catalogue stays the caller's and may be null for a buffer that never records.
    // 1, -1001 or -1029.
    int Init(int slotCount, const char* baseDir, const char* deviceName, const char* dataExt,
             CSaveMeta* saveMeta, long deviceID, long storageLocationID);

    // Stores a frame (size 0 to 2048 bytes) in the next slot, evicting the oldest frame when
    // the ring is full, and unless noRecord is set writes it when recording. 1, the write
    // result, -1001 (size out of range) or -1013 (no slots).
    int Add(const SMetaFrameHeader& header, const uint8_t* data, int size, bool noRecord);
    // The newest entry; its data pointer stays valid until slot-count further frames have
    // been added. 1 or -1002. The two differ only in their log tag (stream, player).
    int GetCurrentMetaSlice(SMetaSliceEntry* entry);
    int GetPlayMetaSlice(SMetaSliceEntry* entry);
    // Every entry of the list, oldest first (for the tests).
    std::vector<SMetaSliceEntry> Entries();
    // Empties the list; the slots keep their contents. 1.
    int Clear();

    // 1, or -1011 when already recording.
    int StartRecording();
    // Applies new recording settings first (closing the current data file); refused with
    // -1011 before anything changes when already recording.
    int StartRecording(long storageLocationID, long deviceID, const char* baseDir,
                       const char* deviceName);
    // Requests the stop and writes the end record (a record without data) when a frame with
    // data was written since the last one; the next Add closes the data file.
    int StopRecording();
    // Writes one frame to the recording and sets its m_frameIndex. 1 or an error.
    int WriteSlice(SMetaSlice* slice);
    // Pre-alarm: writes the pending frames received within the last `seconds` (oldest first,
    // never the oldest entry of the list) and starts recording, all in one hold of the list
    // lock, so no frame arriving meanwhile is lost or written out of order. On success the
    // buffer is recording. 1, -1011 (already recording) or the first failing write result.
    int RecordQueuedMetaSlices(int seconds);
    int RecordQueuedMetaSlices(int seconds, long storageLocationID, long deviceID,
                               const char* baseDir, const char* deviceName);

    // Reads the times of a stream part's header text (not terminated): reception time now,
    // "CamTim:" in the camera's date order, "TimStamp:" (or "Timestamp:"). 1, or -1032 when
    // the camera time cannot be converted.
    int ParseHeader(const char* text, int length, SMetaFrameHeader* out);
    // Writes the current item's end time to the catalogue when the flush interval has passed
    // since the last time, or at once when forced, together with anything a catalogue outage
    // held back. 1, or -1003 once per failure episode (the first failure after the catalogue
    // last answered); later failures of the same episode return 1.
    int FlushEndTime(bool force);
    // Closes the open data file, if any. 1.
    int CloseDataFile();
    // Creates one directory level (its parent must exist); an existing one is fine.
    // 1 or -1020.
    int MakeBaseDir(const char* path);

    // Date order of the camera's "CamTim:" lines: 0 year-month-day, 1 month-day-year,
    // 2 day-month-year.
    void SetDateFormat(int dateFormat) { m_dateFormat.store(dateFormat); }
    int DateFormat() const { return m_dateFormat.load(); }
    // Files are created and written through this opener from the next data file on; null
    // restores the system's. The opener must outlive its use.
    void SetFileOpener(plat::CFileOpener* opener);

    int NextSlot();
    int NewestSlot();
    int SlotCount();
    int FramesPerSecond() const { return m_framesPerSecond.load(std::memory_order_relaxed); }
    bool IsRecording() const { return m_recordingState.load() == kRecording; }
    int RecordingState() const { return m_recordingState.load(); }
    int FlushInterval();
    // A copy of the catalogue item being written.
    SDwbRecItem CurrentItem();

protected:
    // The name in "[%s]" of the log lines.
    virtual const char* DeviceName() const;
    // Every log line of the buffer passes here, formatted.
    virtual void WriteLog(int level, const char* tag, const char* message);

    void Log(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The same with "[device name] " in front.
    void LogDevice(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    void SetRecordingState(int state) { m_recordingState.store(state); }

    // The list lock; derived classes take it through plat::CScopedLock.
    mutable plat::CCriticalSection m_listLock;

private:
    // Ring.
    int AddLocked(const SMetaFrameHeader& header, const uint8_t* data, int size, bool noRecord)
        QVX_REQUIRES(m_listLock);
    int NewestEntry(SMetaSliceEntry* entry, const char* tag);
    SMetaSliceEntry& EntryAt(int i) QVX_REQUIRES(m_listLock);
    void CountFrame(uint32_t recvTime);
    int WriteSliceLocked(SMetaSlice* slice) QVX_REQUIRES(m_listLock);
    void StartRecordingLocked() QVX_REQUIRES(m_listLock);

    // Recording side.
    void ApplySettings(long storageLocationID, long deviceID, const char* baseDir,
                       const char* deviceName) QVX_REQUIRES(m_listLock);
    int AppendIndex(uint32_t t) QVX_REQUIRES(m_listLock);
    int AppendData(SMetaSlice* slice, uint32_t t) QVX_REQUIRES(m_listLock);
    int CloseDataFileLocked() QVX_REQUIRES(m_listLock);
    int CreateDataFile(uint32_t t) QVX_REQUIRES(m_listLock);
    int DataFileRoot(char* root, size_t size) QVX_REQUIRES(m_listLock);

    // Catalogue.
    void FlushWork(bool force, uint32_t t) QVX_REQUIRES(m_listLock);
    int ContinueHour(uint32_t t) QVX_REQUIRES(m_listLock);
    void ContinueNewestItem() QVX_REQUIRES(m_listLock);
    void StartNewItem(uint32_t t, const char* fileName, int64_t hourStart) QVX_REQUIRES(m_listLock);
    // Keeps what the catalogue still lacks of the current item in the backlog and forgets
    // the item's catalogue state.
    void ShelveItem() QVX_REQUIRES(m_listLock);
    bool StoreItem(uint32_t t) QVX_REQUIRES(m_listLock);
    bool UpdateItem(int mask, uint32_t t, const char* tag) QVX_REQUIRES(m_listLock);
    // Takes over the catalogue's row of an item whose insert found it there already.
    bool JoinExistingItem(SDwbRecItem* item, bool filesCreated, const char* tag)
        QVX_REQUIRES(m_listLock);
    bool HasPendingWork() QVX_REQUIRES(m_listLock);
    void RetryPendingWork(uint32_t t) QVX_REQUIRES(m_listLock);
    void RetryBacklog() QVX_REQUIRES(m_listLock);
    bool CatalogueAttemptDue(uint32_t t) QVX_REQUIRES(m_listLock);
    void NoteCatalogueAttempt(uint32_t t) QVX_REQUIRES(m_listLock);
    // Logs a failed call (as an error when it opens an episode) and marks the episode.
    void CatalogueFailed(int level, const char* tag, const char* what) QVX_REQUIRES(m_listLock);
    void CatalogueAnswered() QVX_REQUIRES(m_listLock);
    int TakeUnreportedFailure() QVX_REQUIRES(m_listLock);

    // An earlier item that the catalogue has not fully received yet.
    struct SBacklogItem {
        SDwbRecItem item;
        int mask;  // fields still to update
        bool stored;
        bool filesCreated;
    };
    static constexpr size_t kMaxBacklog = 48;

    char m_deviceName[kDeviceNameSize] QVX_GUARDED_BY(m_listLock) = {};
    char m_dataExt[kDataExtSize] QVX_GUARDED_BY(m_listLock) = {};

    std::atomic<int> m_slotCount{0};
    std::unique_ptr<uint8_t[]> m_slots QVX_GUARDED_BY(m_listLock);
    // The list is a ring of slot-count entries: m_head is the oldest, m_used how many.
    std::vector<SMetaSliceEntry> m_entries QVX_GUARDED_BY(m_listLock);
    int m_head QVX_GUARDED_BY(m_listLock) = 0;
    int m_used QVX_GUARDED_BY(m_listLock) = 0;
    int m_nextSlot QVX_GUARDED_BY(m_listLock) = 0;
    int m_newestSlot QVX_GUARDED_BY(m_listLock) = 0;
    bool m_dataRecorded QVX_GUARDED_BY(m_listLock) = false;

    std::atomic<int> m_recordingState{kIdle};
    std::atomic<int> m_dateFormat{0};
    // Written by the thread that adds frames only.
    std::atomic<int> m_frameCounter{0};
    std::atomic<int> m_framesPerSecond{0};
    std::atomic<uint32_t> m_lastSecond{0};

    // Recording settings.
    char m_baseDir[kPathSize] QVX_GUARDED_BY(m_listLock) = {};
    bool m_useCataloguePath QVX_GUARDED_BY(m_listLock) = true;
    long m_deviceID QVX_GUARDED_BY(m_listLock) = 0;
    long m_storageLocationID QVX_GUARDED_BY(m_listLock) = 0;
    CSaveMeta* m_pSaveMeta QVX_GUARDED_BY(m_listLock) = nullptr;
    plat::CFileOpener* m_pOpener QVX_GUARDED_BY(m_listLock);
    // The storage location path last read from the catalogue, used while it cannot answer.
    char m_cataloguePath[kPathSize] QVX_GUARDED_BY(m_listLock) = {};
    bool m_cataloguePathKnown QVX_GUARDED_BY(m_listLock) = false;

    // The item being written and its data file.
    SDwbRecItem m_item QVX_GUARDED_BY(m_listLock);
    int64_t m_hourStart QVX_GUARDED_BY(m_listLock) = 0;
    char m_rememberedFileName[kFileNameSize] QVX_GUARDED_BY(m_listLock) = {};
    CDataFileWriter m_writer QVX_GUARDED_BY(m_listLock);
    long m_lastFlushedEndTime QVX_GUARDED_BY(m_listLock) = 0;
    int m_flushInterval QVX_GUARDED_BY(m_listLock) = 30;

    // Catalogue state: whether the item's row exists, which of its fields the catalogue
    // still lacks, and the current failure episode.
    bool m_itemStored QVX_GUARDED_BY(m_listLock) = false;
    bool m_fileCreatedForItem QVX_GUARDED_BY(m_listLock) = false;
    long m_storedNumberOfFiles QVX_GUARDED_BY(m_listLock) = 0;
    int m_pendingMask QVX_GUARDED_BY(m_listLock) = 0;
    std::vector<SBacklogItem> m_backlog QVX_GUARDED_BY(m_listLock);
    bool m_catalogueFailing QVX_GUARDED_BY(m_listLock) = false;
    bool m_failureUnreported QVX_GUARDED_BY(m_listLock) = false;
    uint32_t m_lastAttemptTime QVX_GUARDED_BY(m_listLock) = 0;
    uint32_t m_lastAttemptTick QVX_GUARDED_BY(m_listLock) = 0;
};

#endif  // QUORVEX_RECORDING_META_RING_BUFFER_H
