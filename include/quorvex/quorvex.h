#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <cstdint>
#include <string>

#include "quorvex/amf_settings.h"
#include "quorvex/error_codes.h"
#include "quorvex/export.h"
#include "quorvex/meta_data.h"
#include "quorvex/meta_objects.h"
#include "quorvex/meta_slice.h"

class CSaveMeta;
class CMetaBuffer;
class CMetaPlayer;
class CHaqAmf;
class CAmfSetup;
struct SAmfLoadList;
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

    // ---- Live monitoring and recording of a camera slot ----
    // MetaBufferInitialize attaches a camera with Basic credentials (user, password): slot,
    // root folder of the recordings (null: the catalogue's storage location), device name
    // (1 to 511 characters), camera address and port, user, password, ring buffer size in
    // frames (1 to 1024), receive time-out in seconds (2 to 7200), proxy host and port (port 0:
    // no proxy), callback and its user pointer, minimum object width and height for the
    // object-detection commands. The stream path comes from the INI file and gets the stream
    // interval appended; StartMonitoring then prepares the camera's object detection.
    // MetaBufferInitializeEx takes the stream path and two pairs of credentials (Basic for
    // the CGI requests, Digest for the stream when the camera demands it) and sends no
    // detection commands. A slot's settings (time-out, command mode, inquiry paths) are its
    // own. Initialising a slot that has a client finalizes that client first.
    int MetaBufferInitialize(int cam, const char* rootFolder, const char* deviceName,
                             const char* address, unsigned short port, const char* user,
                             const char* password, unsigned bufSize, unsigned timeoutSec,
                             const char* proxyHost, unsigned short proxyPort, MetaCallback callback,
                             void* userPtr, int minObjectWidth, int minObjectHeight);
    int MetaBufferInitializeEx(int cam, const char* rootFolder, const char* deviceName,
                               const char* address, unsigned short port, unsigned bufSize,
                               unsigned timeoutSec, const char* proxyHost, unsigned short proxyPort,
                               MetaCallback callback, void* userPtr, const char* streamPath,
                               const char* basicUser, const char* basicPassword,
                               const char* digestUser, const char* digestPassword,
                               int minObjectWidth, int minObjectHeight);
    // Stops the slot's stream and deletes its client; a slot without one is left alone.
    void MetaBufferFinalize(int cam);
    // Starts the stream thread; 1 once it runs, -1022 when it runs already, or the error that
    // ended it at once. Stream events reach the callback (status negative, text set).
    int StartMonitoring(int cam);
    // Ends the stream thread and waits for it (about a second at most). Not from the callback.
    void StopMonitoring(int cam);
    // The newest frame; its data stays valid until the ring buffer's size in further frames
    // have arrived. 1, -1011 (not monitoring), -1002 (no frame yet) or -1013.
    int GetCameraMetaData(int cam, META_DATA* meta);
    // Recording needs SetSaveMetaPtr (-1013 without). The variants with identities first set
    // the StorageLocationID, DeviceID, root folder and device name of the files and items.
    int StartRecording(int cam);
    int StartRecording(int cam, int storageLocationId, int deviceId, const char* rootFolder,
                       const char* deviceName);
    int StopRecording(int cam);
    // Writes one frame (of at most 2048 bytes) to the recording; -1011 while recording.
    int RecordCurrentMeta(int cam, META_DATA* meta);
    // Records the frames received in the last `seconds` seconds, then records on.
    int RecordMetaPreAlarm(int cam, long seconds);
    int RecordMetaPreAlarm(int cam, int storageLocationId, int deviceId, const char* rootFolder,
                           const char* deviceName, long seconds);
    // Averages over the last five seconds of the stream; -1002 until five seconds are covered.
    int GetBytesPerSec(int cam, long* bytesPerSec);
    int GetFramesPerSec(int cam, int* framesPerSec);
    // A GET of a camera CGI path with Basic credentials on a connection of its own. On 1
    // *response holds the answer (the body when a length was announced, else everything),
    // zero-terminated, and *size the announced body length. A response handed out, also with
    // an error result, is released with FreeCGIResponse.
    int CallCGI(int cam, const char* command, char** response, unsigned* size, const char* user,
                const char* password);
    static void FreeCGIResponse(char* response);
    // Queues the object-detection commands (moving objects; with movingOnly false also
    // unattended objects) for the stream thread to send. 1 or -1013.
    int PrepareDetectingToCamera(int cam, bool movingOnly);
    // The object-detection area of the moving-object command for a frame of width x height;
    // only after MetaBufferInitialize. 1.
    int ResetOdSizeCommand(int width, int height);

    // ---- Analytics: settings, engine set-up, frame decoding, alarms ----
    // A slot's analytics buffers (settings, alert records, decoded frame) exist from its
    // FilterInitialize to its FilterRelease; the constructor initializes slot 1. Every
    // analytics call of a slot without them returns -1013 (or false) with an Error line.
    int FilterInitialize(int cam);
    void FilterRelease(int cam);
    // Stored settings 0 to 6 of a slot; the getters hand out the stored record itself, valid
    // until FilterRelease. Any other number: -2001.
    int SetAmfFilterSetting(int cam, int no, const SFilterSetting& setting);
    int SetMaskFilterSetting(int cam, int no, const SMaskAreaSetting& setting);
    int SetComboFilterSetting(int cam, const SComboSetting& setting);
    int GetAmfFilterSetting(int cam, int no, SFilterSetting** setting);
    int GetMaskFilterSetting(int cam, int no, SMaskAreaSetting** setting);
    int GetComboFilterSetting(int cam, SComboSetting** setting);
    // Converts the active filter and mask settings 0 to 5 and the combination to engine
    // units, checks them and loads them into the slot's engine (created when missing).
    // vgaMode is 0, 1, 2 or 4. On failure the slot has no filters loaded.
    int HaqApiInitialize(int cam, unsigned vgaMode);
    // Steps of HaqApiInitialize: filters (10506 when done), masks (10505 when done), and the
    // copy of one filter setting into engine form with its event as a bit.
    int GetActiveFilterCount(int cam, SHaqAmfFilter* filters, int& result, bool created,
                             bool& anyActive, int& count);
    int SettheMask(int cam, SHaqAmfNonDetectionArea* masks, int& result, bool created, int& count);
    void AMFConversionEvent(int cam, SHaqAmfFilter* filters, int no, int& dmoCount, int& dsoCount,
                            int index);
    // Start values of the seven alert counters (filter settings 0 to 5, combination).
    int SetFilterCumlation(int cam, SFilterCumlation* values);
    // Decodes a frame of the slot into the slot's frame record (*out), which the next call
    // overwrites. With useTime the frame's seconds are `time`. False for 1000 objects or more.
    bool GetMetaObjInFrame(int cam, META_DATA& data, bool useTime, long time,
                           SDwbMetaObjectsInFrame** out);
    // Runs a decoded frame through the slot's engine; alerts[0..6] then point at the slot's
    // alert records (filter settings 0 to 5, combination), overwritten by the next call. The
    // frame's boxes are converted to the 160 x 120 space on the way back.
    void GetAlarmFromAmf(int cam, SDwbMetaObjectsInFrame* frame, SDwbAmfAlertInfo** alerts);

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

    // ---- Alarm search over a recording (the search slot is slot 1) ----
    // Twins of the set-up steps that load host-given settings into slot 1's engine: the
    // settings whose stored counterpart (slot 1's stored setting of the same number) is
    // active are converted, from the caller's records, into filters[count...] (filter
    // settings 0 to 5; speed limits divided by speedDivisor on a scaled grid, 0 meaning
    // coordScale x 1000) and masks[count...] (mask settings 0 to 6, taken as they are, in
    // grid units). 0 or an error code; a failure deletes slot 1's engine when `created`.
    int GetActiveAndInactiveFilter(const SFilterSetting* settings, SHaqAmfFilter* filters,
                                   bool created, int, int dmoCount, int dsoCount, bool& anyActive,
                                   int& count, unsigned speedDivisor);
    int InitializeMask(const SMaskAreaSetting* settings, SHaqAmfNonDetectionArea* masks,
                       bool created, int, int& count);
    // Loads what the two calls above prepared into slot 1's engine, the combination (its
    // members named by filter setting number, its intervals in seconds) included, and makes it
    // slot 1's loaded configuration. 0, -1013 without an engine, or an error code.
    int InitializeAMF(SHaqAmfNonDetectionArea* masks, SHaqAmfFilter* filters, int, int filterCount,
                      int maskCount, SHaqAmfComboFilter& combo);
    // The stepwise search: slot 1's player is open on the recording (OpenMetaFile(1, ...)),
    // slot 1's engine is configured (HaqApiInitialize(1, ...) or the twins above), and the
    // search's end time and slot flags are set. Each call reads the next frame (the first call
    // of a search the frame the player stands on), decodes it into *frame (whose m_pList points
    // at two lists of 1000 object records; at most 999 objects are taken, with a Warning),
    // runs it through slot 1's engine on the camera's clock and hands out slot 1's alert
    // records: for each alert slot i whose flag is set, in order, alerts[i] receives the next
    // of slot 1's records 0, 1, ... (with flags 2 and 6 alerts[2] gets record 0 and alerts[6]
    // record 1); the other records get m_numAlert 0. 1 for a frame, 1000 at the first frame
    // received at or after the end time (also for an end time that cannot be read) or at the
    // end of the recordings, -1013 without a player, -1001 for null arguments, or the player's
    // code.
    int ReadNextAlarm(SDwbMetaObjectsInFrame* frame, SDwbAmfAlertInfo* alerts);
    // The end of the search, local time "YYYY-MM-DD HH:MM:SS" (cut to 31 characters). Setting
    // it begins a search: the next ReadNextAlarm reads the frame the player stands on. 1, or
    // -1001 for null.
    int SetSearchEndTime(const char* endTime);
    // Which of the seven alert slots the search reports. 1, or -1001 for null.
    int SetSearchSlotFlags(const bool* flags);
    // The frame the last ReadNextAlarm read, with its reception time and data. 1, or -1002
    // before the first frame of a search.
    int GetSearchCursor(META_DATA* frame);

private:
    friend struct CQuorvexAccess;           // white-box access for the library's own tests
    friend struct CQuorvexAnalyticsAccess;  // the same for the analytics tests
    friend struct CQuorvexReplayAccess;     // the same for the replay tests

    // ---- Replay (quorvex_replay.cpp) ----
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

    // ---- Live slots (quorvex_live.cpp) ----
    static constexpr size_t kUrlPrefixSize = 80;
    static constexpr size_t kSlotPathSize = kUrlPrefixSize + kCommandSize;
    int MetaBufferInitializeBase(int cam, const char* rootFolder, const char* deviceName,
                                 const char* address, unsigned short port, unsigned bufSize,
                                 unsigned timeoutSec, const char* proxyHost,
                                 unsigned short proxyPort, MetaCallback callback, void* userPtr,
                                 const char* streamPath, const char* basicUser,
                                 const char* basicPassword);
    int CheckMetaInitializeParam(unsigned mode, const char* rootFolder, const char* deviceName,
                                 const char* address, unsigned short port, unsigned timeoutSec);
    // The slot's client: 1, -1001 for an index out of range, -1013 for an empty slot
    // (logged under the tag).
    int LiveSlot(int cam, const char* tag, CMetaBuffer** client);
    // The same, and -1013 (logged) without a catalogue.
    int RecordingSlot(int cam, const char* tag, CMetaBuffer** client);
    void FinishInitialize(int cam, bool commandMode, int minObjectWidth, int minObjectHeight);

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
    // The stepwise search on slot 1, guarded by m_cs[1]: the frame read last, the slots
    // reported, whether a search has read its first frame, and the end time as seconds once
    // converted.
    SMetaSlice m_searchCursor = {};
    bool m_searchSlotFlags[kAmfAlertSlots] = {};
    bool m_searchStarted = false;
    bool m_searchEndKnown = false;
    long m_searchEndSeconds = 0;
    // Forgets the search's position: the next ReadNextAlarm begins with the current frame.
    void ResetSearch();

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

    // Per live slot: "http://address:port" of a camera reached through a proxy (else
    // empty), the receive time-out, the command mode and the two inquiry paths.
    char m_urlPrefix[kSlotCount][kUrlPrefixSize] = {};
    int32_t m_slotTimeoutMs[kSlotCount] = {};
    bool m_slotCommandMode[kSlotCount] = {true, true};
    char m_slotDateFormatCommand[kSlotCount][kSlotPathSize] = {};
    char m_slotVersionCommand[kSlotCount][kSlotPathSize] = {};

    // ---- Analytics state of each slot, guarded by m_cs[cam] ----
    static constexpr int kSettingCount = 7;
    static constexpr int kLoadableSettings = 6;
    int ValidateFilter(int cam, const SDwbAmfFilter* filter);
    int ValidateMask(int cam, const SDwbAmfNonDetectionArea* area);
    int ValidateComboFilter(int cam, SDwbAmfComboFilter* combo);
    // Logs the first missing buffer of the slot under `tag`; false when one is missing.
    bool AnalyticsBuffersReady(int cam, const char* tag);
    // Leaves the slot without loaded filters after a failed set-up.
    void FailSetup(int cam, bool created);
    // Deletes the slot's engine and forgets what it had loaded.
    void ReleaseEngine(int cam);
    // The set-up of a slot's settings on the facade's current grid.
    CAmfSetup SetupOf(int cam) const;
    // Makes a successful load the slot's: its filter count and where each filter came from.
    void CommitLoad(int cam, const SAmfLoadList& loaded);

    SDwbAmfAlertInfo* m_pAlarm[kSlotCount][kAmfAlertSlots] = {};
    // The engine's records of one frame before they are handed out (seven records).
    SDwbAmfAlertInfo* m_pAlarmWork[kSlotCount] = {};
    SComboSetting* m_pSettingCombo[kSlotCount] = {};
    SFilterSetting* m_pSettingFilter[kSlotCount][kSettingCount] = {};
    SMaskAreaSetting* m_pSettingMask[kSlotCount][kSettingCount] = {};
    SDwbMetaObjectList m_metaObjectsInfo[kSlotCount][2] = {};
    int32_t m_activeFilterCount[kSlotCount] = {};
    int32_t m_apiState[kSlotCount] = {};
    // The filter setting each loaded engine filter came from, in load order: committed with
    // m_activeFilterCount when a set-up succeeds (m_setupSource collects it meanwhile).
    int8_t m_loadedSetting[kSlotCount][kLoadableSettings] = {};
    int8_t m_setupSource[kSlotCount][kLoadableSettings] = {};
};

#endif  // QUORVEX_QUORVEX_H
