#ifndef QUORVEX_PLAYBACK_META_PLAYER_H
#define QUORVEX_PLAYBACK_META_PLAYER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "analytics/haq_meta_binary.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/file_opener.h"
#include "platform/thread.h"
#include "platform/thread_annotations.h"
#include "playback/data_file_cursor.h"
#include "quorvex/dwb_types.h"
#include "quorvex/meta_data.h"
#include "quorvex/meta_slice.h"
#include "recording/meta_ring_buffer.h"

class CSaveMeta;

// Reads the recordings of one camera back.
//
// Open asks the catalogue for the camera's items around a time, opens their data files and
// stands on the first frame at or after it. From there frames are handed out one at a time
// (GetCurrentMeta, GetNextMeta: stepped replay), or Play starts a thread that delivers them
// to the host callback at the pace at which they were recorded, forward or backward, with
// pause, resume and synchronisation to the host's clock. Stepping moves from one data file
// of an item to the next and from one catalogue item to the next. Frames the thread delivers
// also go into the player's own ring buffer, from which the host takes the latest.
//
// Locks: the file lock guards the data file, its position, the catalogue list and the
// current item; the mode lock the play mode; the thread lock the thread state; the sync lock
// the sync time. The file lock is taken before the catalogue's own lock and never while the
// callback runs. The play thread waits only on events: Stop and Synchronize wake it through
// the wake event, a pause holds it on the run event.
//
// Results are 1, 1000 (end of the recordings), 1001 (paused) or a negative library code.
class CMetaPlayer {
public:
    static constexpr size_t kRootSize = 512;
    static constexpr size_t kDeviceNameSize = 512;
    static constexpr size_t kExtSize = 16;
    static constexpr size_t kPathSize = 1021;
    static constexpr int kDataBufferSize = 2048;
    // More data files than one catalogue item can hold in an hour; a larger count in the
    // catalogue is cut to it.
    static constexpr long kMaxFilesPerItem = 10000;

    // Play modes.
    enum EPlayMode {
        kModeNone = 0,
        kModePaused = 1,
        kModeForward = 2,
        kModeBackward = 3,
        kModeEnd = 4
    };
    // Thread states.
    enum EThreadState {
        kThreadIdle = 0,
        kThreadRunning = 1,
        kThreadStopping = 2,
        kThreadStarting = 3
    };

    CMetaPlayer();
    virtual ~CMetaPlayer();
    CMetaPlayer(const CMetaPlayer&) = delete;
    CMetaPlayer& operator=(const CMetaPlayer&) = delete;

    // The facade's frame geometry, which the first delivered frame with data sets.
    void SetGeometry(int16_t* coordScale, int32_t* frameWidth, int32_t* frameHeight);
    // Data files are opened through this opener (null: the system's); for tests.
    void SetFileOpener(plat::CFileOpener* opener);

    // rootFolder null or empty: each item's storage location path is the root. timeType 0
    // paces by reception time, any other value by camera time. The ring buffer is set up
    // first; the rest is kept only when that succeeds. 1, -1001 or -1029.
    int Init(const char* rootFolder, const char* deviceName, int ringSize, int timeType,
             const char* ext, MetaCallback callback, int cam, void* user, CSaveMeta* saveMeta,
             long deviceID, long storageLocationID);

    // Stands on the first frame at or after time, in mode 2 (forward) or 3 (backward).
    // Without force the first item found must cover the time. 1, -1003, -1004, -1007, -1011.
    int Open(long time, int mode, bool force);
    // The frame at the position, without moving. 1, -1007, -1008, -1030.
    int GetCurrentMeta(SMetaSlice* slice);
    // One frame on in the direction of the replay; prev is the frame at the position (and
    // may be the same record as next). 1, 1000 at the end of the recordings, or an error.
    int GetNextMeta(const SMetaSlice& prev, SMetaSlice* next);
    // The latest frame the play thread delivered. 1, 1001 (paused), 1000, -1002.
    int GetPlayMetaSlice(META_DATA* out);
    // Starts the play thread from time in mode 2 or 3. 1, -1001 or -1004.
    int Play(long time, int mode);
    // Ends the play thread, empties the ring buffer and closes the files. 1.
    int Stop();
    int Pause(bool pause);
    int Synchronize(long time);
    // Stands on the first frame at or after time. 1, -1007 or -1008.
    int MoveToSetTime(long time);
    // Closes the data file and frees the catalogue list. 1.
    int Close();
    // Copies up to maxCount of the camera's catalogue items, oldest first, after skipping
    // `skip`; the number copied, 0 for bad arguments, or -1003.
    int GetIndexList(SDwbRecItem* items, int maxCount, int skip);

    // Decodes the frame when the geometry is not known yet and it has data, and sets the
    // geometry from it. True when that changed the grid scale. *invalid tells whether the
    // data could not be decoded (the caller logs it in its own words).
    bool UpdateGeometry(const SMetaSlice& frame, bool* invalid);
    void ClearGeometryKnown();

    int PlayMode();
    int ThreadState();
    bool IsFileOpen();
    MetaCallback Callback() const { return m_callback; }
    void* UserPointer() const { return m_pUser; }
    int Slot() const { return m_cam; }
    long DeviceID() const { return m_deviceID; }
    long StorageLocationID() const { return m_storageLocationID; }
    const char* DeviceName() const { return m_deviceName; }

protected:
    // Every log line of the player passes here, formatted.
    virtual void WriteLog(int level, const char* tag, const char* message);

private:
    // "[device name] " and the message.
    void LogDevice(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Files (meta_player_files.cpp).
    int OpenLocked(long time, int mode, bool force) QVX_REQUIRES(m_fileLock);
    // The folder of an item's data files: the root, or the item's storage location path.
    int FolderOf(const SDwbRecItem& item, char* folder, size_t size);
    // Opens data file `index` of an item with the given cursor; 1 or -1004 (logged).
    int OpenDataFile(CDataFileCursor& cursor, const SDwbRecItem& item, const char* folder,
                     long index, const char* tag);
    // Closes a data file that gave no frame; one that breaks the format is logged, so a host
    // can tell a damaged recording from an empty one.
    void PassOver(CDataFileCursor& cursor, const SDwbRecItem& item, long index, int result,
                  const char* tag);
    // Makes the spare cursor, which stands on `frame` (data in the probe buffer), current.
    void SwitchTo(const SDwbRecItem& item, const char* folder, long index, SMetaSlice* frame)
        QVX_REQUIRES(m_fileLock);
    bool NextItem(SDwbRecItem* item, char* folder, size_t size) QVX_REQUIRES(m_fileLock);
    bool TakeRepositioned(long* moveTime);
    int StepForward(SMetaSlice* next) QVX_REQUIRES(m_fileLock);
    int StepBackward(SMetaSlice* next) QVX_REQUIRES(m_fileLock);
    int ReachedEnd() QVX_REQUIRES(m_fileLock);
    void CloseLocked() QVX_REQUIRES(m_fileLock);
    void FreeList() QVX_REQUIRES(m_fileLock);
    int Direction();

    // Thread (meta_player_thread.cpp).
    void BufferPlayThread();
    // Waits ms on the wake event; false when woken.
    bool Wait(int64_t ms);
    // Holds the frame next until its time has come; false when the thread is to end.
    bool Pace(const SMetaSlice& prev, const SMetaSlice& next, int64_t delay);
    int64_t PaceTime(const SMetaSlice& frame) const;
    long SyncTime();
    void Deliver(const SMetaSlice& frame);
    void SetThreadState(int state);
    bool ThreadStateIs(int state);
    void SetMode(int mode);

    CMetaRingBuffer m_ring;
    // The data file being read, and a second cursor that tries the next file before the
    // first lets go of its position.
    std::unique_ptr<CDataFileCursor> m_cursor QVX_GUARDED_BY(m_fileLock);
    std::unique_ptr<CDataFileCursor> m_spare QVX_GUARDED_BY(m_fileLock);
    CHaqMetaBinary m_decoder;

    plat::CCriticalSection m_threadLock;
    plat::CCriticalSection m_modeLock;
    plat::CCriticalSection m_fileLock;
    plat::CCriticalSection m_syncLock;
    plat::CEvent m_startedEvent{false, false};
    plat::CEvent m_wakeEvent{false, false};
    plat::CEvent m_runEvent{true, true};
    // Set with every delivered frame and by Stop; GetPlayMetaSlice waits on it.
    plat::CEvent m_deliveredEvent{false, false};
    plat::CThread m_thread;

    MetaCallback m_callback = nullptr;
    int m_cam = 0;
    void* m_pUser = nullptr;
    char m_deviceName[kDeviceNameSize] = {};
    std::atomic<bool> m_geometryKnown{false};
    int16_t* m_pCoordScale = nullptr;
    int32_t* m_pFrameWidth = nullptr;
    int32_t* m_pFrameHeight = nullptr;
    int m_timeType = 0;

    int m_threadState QVX_GUARDED_BY(m_threadLock) = kThreadIdle;
    long m_startTime = 0;
    // Changed only under the mode lock (together with the saved mode); read without it where
    // its value alone is wanted, as each step of a replay does.
    std::atomic<int> m_playMode{kModeNone};
    int m_savedMode QVX_GUARDED_BY(m_modeLock) = kModeNone;
    // Calls of GetPlayMetaSlice since the end of the recordings was reached.
    int m_drainPosition QVX_GUARDED_BY(m_modeLock) = 0;
    long m_syncTime QVX_GUARDED_BY(m_syncLock) = 0;

    char m_root[kRootSize] = {};
    bool m_noRoot = true;
    char m_ext[kExtSize] = {};

    bool m_fileOpen QVX_GUARDED_BY(m_fileLock) = false;
    SDwbRecItem m_item QVX_GUARDED_BY(m_fileLock);
    // Folder of the current item's data files (the root, or its storage location path).
    char m_folder[kPathSize] QVX_GUARDED_BY(m_fileLock) = {};
    long m_fileIndex QVX_GUARDED_BY(m_fileLock) = 0;
    long m_fileStart QVX_GUARDED_BY(m_fileLock) = 0;
    long m_fileEnd QVX_GUARDED_BY(m_fileLock) = 0;
    uint8_t m_data[kDataBufferSize] QVX_GUARDED_BY(m_fileLock) = {};
    // Data of a frame read in another file before the position moves there.
    uint8_t m_probeData[kDataBufferSize] QVX_GUARDED_BY(m_fileLock) = {};
    // MoveToSetTime moved the position under a running play thread, which then starts
    // again from the frame there, paced from moveTime.
    bool m_repositioned QVX_GUARDED_BY(m_fileLock) = false;
    long m_moveTime QVX_GUARDED_BY(m_fileLock) = 0;

    CSaveMeta* m_pSaveMeta = nullptr;
    void* m_list QVX_GUARDED_BY(m_fileLock) = nullptr;
    long m_deviceID = 0;
    long m_storageLocationID = 0;
};

#endif  // QUORVEX_PLAYBACK_META_PLAYER_H
