#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <cstdint>
#include <string>

#include "quorvex/error_codes.h"
#include "quorvex/export.h"
#include "quorvex/meta_data.h"
#include "quorvex/meta_slice.h"

class CSaveMeta;
class CMetaBuffer;
class CMetaPlayer;
class CHaqAmf;
struct SDwbMetaObjectsInFrame;
namespace plat {
class CCriticalSection;
}

// Command generation of the cameras: only generation 1 changes behaviour (SetMaxResolution
// rewrites the object-detection commands for it).
enum ECameraGeneration : int32_t {
    kCameraGenerationDefault = 0,
    kCameraGenerationMod = 1,
};

// One recording as the host describes it: its start, end and last-end times as
// "%Y-%m-%d %H:%M:%S" in local time, and the folder of its data files (at most 511
// characters, ending with a separator).
struct SRecItem {
    char StartTime[32];
    char EndTime[32];
    char LastEndTime[32];
    char Folder[512];
};

// Seconds since 1970 of a local time written "YYYY-MM-DD HH:MM:SS" (19 or 20 characters);
// -1 for any other text.
QUORVEX_API long appTimeToLong(const char* text);

// The library's facade. The host creates one instance and drives two camera slots (0 and 1)
// through it: live stream, recording, replay and analytics. Every method runs on the
// caller's thread and returns 1 on success, 1000/1001 for information, a negative code of
// EQuorvexResult on failure; no exception leaves it.
class QUORVEX_API CQuorvex {
public:
    static constexpr int kSlotCount = 2;
    static constexpr size_t kPathSize = 1020;
    static constexpr size_t kCommandSize = 260;

    CQuorvex();
    virtual ~CQuorvex();
    CQuorvex(const CQuorvex&) = delete;
    CQuorvex& operator=(const CQuorvex&) = delete;

    // Deletes every object of the slot: analytics engine, stream client, player.
    void ApiFinalize(int cam);
    // The catalogue used by recording and replay; the host keeps ownership. Null: -1001.
    int SetSaveMetaPtr(CSaveMeta* saveMeta);
    // A host-owned mutex (a pthread_mutex_t*, passed by address) that every slot's recording
    // writer holds around opening and closing data files; null for none. Process-wide.
    static void SetWriteMutex(void** mutex);
    void SetCameraGeneration(ECameraGeneration generation);
    void SetMaxResolution(int width, int height);
    // The first argument is ignored: the frame geometry is shared by both slots.
    int SetMinObjectSize(int cam, int minWidth, int frameWidth, int minHeight, int frameHeight);
    int SetMetaRetryCount(unsigned count);
    int DeleteMetaData(int cam, long from, long to);

    // Configures and opens the log: directory, maximum file size in KB, rotated files kept,
    // highest level written (1 Error .. 4 Debug). Nothing is logged before this call.
    static int MetaLoggerInitialize(const char* dir, unsigned maxSizeKB, unsigned generations,
                                    unsigned level);
    // The message of the last line that the log wrote, cut to the buffer and terminated.
    int GetLastErrMessage(char* buf, unsigned size);
    // The text of a result code; "Unknown error code." for any other value.
    static char* GetErrorDesc(int code);
    static void GetMetaApiErrMsg(int code, char* buf, unsigned size);

    // ---- Replay of recordings ----
    // A slot's player reads the recordings of DeviceID and StorageLocationID (which become
    // the facade's for recording too) from rootFolder, or, when it is null, from each
    // catalogue item's storage location. bufSize frames (1 to 1024) of a continuous replay are
    // kept for GetReplayMetaSlice. Initialising a slot that has a player replaces it.
    int MetaPlayerInitialize(int cam, const char* rootFolder, const char* deviceName,
                             unsigned bufSize, MetaCallback callback, void* userPtr, int deviceId,
                             int storageLocationId);
    void MetaPlayerFinalize(int cam);
    // Stands on the first frame at or after start, mode 2 forward or 3 backward. With an end
    // (not 0) the stepped getters report 1000 for the frames received after it, and a first
    // frame after it gives -1007.
    int OpenMetaFile(int cam, long start, long end, int mode);
    // mode 2 or 3: continuous replay from time on the slot's play thread, which calls the
    // callback with each frame at its recorded pace. A negative mode: stepped replay of the
    // file opened by OpenMetaFile, standing on the first frame at or after time.
    int StartReplay(int cam, long time, int mode);
    void StopReplay(int cam);
    void PauseReplay(int cam, bool pause);
    // The host's clock for the continuous replay, which then keeps pace with it. 1.
    int SynchronizeReplay(int cam, long time, int unused);
    // Stepped replay: the frame at the position (calling the callback with it), the frame at a
    // second and millisecond of the recording (at most one frame on per call), and the next
    // frame. A frame's data stays valid until the next call that reads a frame of the slot.
    int GetReplayMetaData(int cam, META_DATA* meta);
    int GetReplayMetaDataEx(int cam, long second, int milliseconds, META_DATA* meta);
    int GetReplayNextMeta(int cam, META_DATA* meta);
    // Continuous replay: the frame delivered last; 1001 while paused, 1000 after the end.
    int GetReplayMetaSlice(int cam, META_DATA* meta);
    int CloseMetaFile(int cam);
    // Ends the alarm search, which replays on slot 1: closes and deletes slot 1's player.
    void EndSearch();
    // Opens a player on the recording item.Folder holds, standing on the first frame at or
    // after item.StartTime or within the minute after it (item.StartTime is moved to the time
    // found); found tells how many seconds on, from 1. The first form hands the player to the
    // caller (player must be null); the second puts it into the slot.
    int OpenMetaPlayerEx(CMetaPlayer*& player, SRecItem& item, int& found, int mode);
    int OpenMetaPlayerEx(int cam, SRecItem& item, int& found, int mode);
    // Whether the recording can be replayed forward from its start time.
    bool IsPlayable(SRecItem& item);

private:
    friend struct CQuorvexInspector;        // white-box access for the library's own tests
    friend struct CQuorvexReplayInspector;  // the same for the replay tests

    // Replay (quorvex_replay.cpp).
    // The slot's player: 1, -1001 for an index out of range, -1013 for an empty slot (logged
    // under the tag with the text).
    int ReplaySlot(int cam, const char* tag, const char* nullText, CMetaPlayer** player);
    // A player for a recording folder <root>/<name>/: root and name from the folder.
    int OpenMetaPlayerByPath(CMetaPlayer*& player, char* folder);
    // Fills the item's three times from the catalogue: the first recording's start and end,
    // and the last recording's end.
    int FillStartEndTimeByIndex(int cam, SRecItem& item);

    void LoadIniSettings();
    void LocateIniFile();
    // Checks a slot index; logs an Error under the method's tag when it is out of range.
    static bool IsValidSlot(int cam, const char* tag);

    char m_iniPath[kPathSize];
    int32_t m_timeoutMs;
    int32_t m_socketBufSize;
    char m_getMetaCommand[kCommandSize];
    char m_getVersionCommand[kCommandSize];
    char m_getDateFormatCommand[kCommandSize];
    char m_setDmoCommand[kCommandSize];
    char m_setDsoCommand[kCommandSize];
    int32_t m_dataTimeType;
    CSaveMeta* m_pSaveMeta;
    int32_t m_deviceId;
    int32_t m_storageLocationId;
    bool m_iniCommandMode;
    CHaqAmf* m_pAmf[kSlotCount];
    plat::CCriticalSection* m_cs[kSlotCount];
    SDwbMetaObjectsInFrame* m_pHaqMeta[kSlotCount];
    CMetaBuffer* m_pMetaBuffer[kSlotCount];
    CMetaPlayer* m_pMetaPlayer[kSlotCount];
    char m_searchEndTime[32];

    int16_t m_coordScale;
    int32_t m_minObjectWidth;
    int32_t m_frameWidth;
    int32_t m_minObjectHeight;
    int32_t m_frameHeight;
    std::string m_minObjectSizeText;
    ECameraGeneration m_cameraGeneration;

    // Stepped replay of each slot: the frame handed out last, the end point (0: none), the
    // second reached and the time stamp of its first frame.
    SMetaSlice m_replayRecord[kSlotCount] = {};
    int32_t m_replayEndTime[kSlotCount] = {};
    int32_t m_replaySecond[kSlotCount] = {};
    uint32_t m_replayStamp[kSlotCount] = {};
};

#endif  // QUORVEX_QUORVEX_H
