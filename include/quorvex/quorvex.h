#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <cstdint>
#include <string>

#include "quorvex/error_codes.h"
#include "quorvex/export.h"
#include "quorvex/meta_data.h"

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

    // Live monitoring and recording of a camera slot.
    //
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

private:
    friend struct CQuorvexInspector;  // white-box access for the library's own tests

    void LoadIniSettings();
    void LocateIniFile();
    // Checks a slot index; logs an Error under the method's tag when it is out of range.
    static bool IsValidSlot(int cam, const char* tag);

    // Live slots (quorvex_live.cpp).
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

    int16_t m_coordScale;
    int32_t m_minObjectWidth;
    int32_t m_frameWidth;
    int32_t m_minObjectHeight;
    int32_t m_frameHeight;
    std::string m_minObjectSizeText;
    ECameraGeneration m_cameraGeneration;

    // Per live slot: "http://address:port" of a camera reached through a proxy (else
    // empty), the receive time-out, the command mode and the two inquiry paths.
    char m_urlPrefix[kSlotCount][kUrlPrefixSize] = {};
    int32_t m_slotTimeoutMs[kSlotCount] = {};
    bool m_slotCommandMode[kSlotCount] = {true, true};
    char m_slotDateFormatCommand[kSlotCount][kSlotPathSize] = {};
    char m_slotVersionCommand[kSlotCount][kSlotPathSize] = {};
};

#endif  // QUORVEX_QUORVEX_H
