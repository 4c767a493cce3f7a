// CQuorvex's live slots: attaching a camera (parameter checks, request paths with and
// without a proxy), starting and stopping its stream, the newest frame, recording, rates,
// CGI commands and the object-detection commands. The work is CMetaBuffer's.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "quorvex/quorvex.h"
#include "stream/meta_buffer.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTagCheck = "CQuorvex::CheckMetaInitializeParam";
constexpr const char* kTagInitialize = "CQuorvex::MetaBufferInitialize";
constexpr const char* kDataExtension = "mta";
// The stream interval that completes the default stream path is at most this many seconds.
constexpr int kMaxStreamInterval = 7;
// Index of the last digit of "ReleaseTime=025959" in the default unattended-object command.
constexpr size_t kReleaseTimeDigit = 155;

CMetaFileLogger& Logger() {
    return CMetaFileLogger::Instance();
}

// prefix, then "/" unless path starts with one, then path; false when it does not fit.
bool JoinPath(char* out, size_t size, const char* prefix, const char* path) {
    const char* separator = path[0] == '/' ? "" : "/";
    const int n = std::snprintf(out, size, "%s%s%s", prefix, separator, path);
    // snprintf returns the length the full text would need, so a value equal to or above size
    // means the output was cut short and is rejected.
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace

// Clears *client before any check, so a failing caller is left holding null rather than a stale
// pointer. A bad slot index gives QVX_ERR_INVALID_PARAMETERS; a valid slot with no client gives
// QVX_ERR_NOT_INITIALIZED.
int CQuorvex::LiveSlot(int cam, const char* tag, CMetaBuffer** client) {
    *client = nullptr;
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_pMetaBuffer[cam] == nullptr) {
        Logger().Print(kLogError, tag, "m_pMetaBuffer[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    *client = m_pMetaBuffer[cam];
    return QVX_OK;
}

// Recording also needs the shared m_pSaveMeta. A slot that passes LiveSlot but meets a null
// m_pSaveMeta has its client pointer cleared again, so recording callers never use it.
int CQuorvex::RecordingSlot(int cam, const char* tag, CMetaBuffer** client) {
    const int result = LiveSlot(cam, tag, client);
    if (result == QVX_OK && m_pSaveMeta == nullptr) {
        Logger().Print(kLogError, tag, "m_pSaveMeta is NULL.");
        *client = nullptr;
        return QVX_ERR_NOT_INITIALIZED;
    }
    return result;
}

// Mode 1 skips every check, and rootFolder is never examined. Otherwise the name checks run in
// order and the first failure is logged: a name must be 1 to 511 characters and the address
// non-empty. The timeout must be 2 to 7200 seconds.
int CQuorvex::CheckMetaInitializeParam(unsigned mode, const char* /*rootFolder*/,
                                       const char* deviceName, const char* address,
                                       unsigned short port, unsigned timeoutSec) {
    if (mode == 1) {
        return QVX_OK;
    }
    const char* failure = nullptr;
    if (deviceName == nullptr) {
        failure = "DeviceName is NULL.";
    } else if (deviceName[0] == '\0') {
        failure = "Empty DeviceName.";
    } else if (std::strlen(deviceName) >= 512) {
        failure = "Too long DeviceName.";
    } else if (address == nullptr || address[0] == '\0') {
        failure = "Empty IP.";
    }
    if (failure != nullptr) {
        Logger().Print(kLogError, kTagCheck, "%s", failure);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (port == 0) {
        Logger().Print(kLogError, kTagCheck, "Illegal port:%d", port);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (timeoutSec < 2) {
        Logger().Print(kLogError, kTagCheck, "Too short Timeout:%d", static_cast<int>(timeoutSec));
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (timeoutSec > 7200) {
        Logger().Print(kLogError, kTagCheck, "Too long Timeout:%u", timeoutSec);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // These two checks read shared members rather than arguments, so they apply to the Ex path
    // too, even though it streams from its own path instead of m_getMetaCommand.
    if (m_socketBufSize <= 0) {
        Logger().Print(kLogError, kTagCheck, "Too small socket Buffer:%dB", m_socketBufSize);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_getMetaCommand[0] == '\0') {
        Logger().Print(kLogError, kTagCheck, "Empty CmdLine.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return QVX_OK;
}

// Called only after MetaBufferInitialize or MetaBufferInitializeEx has set m_iniCommandMode, which
// decides whether the interval is appended to the stream path.
int CQuorvex::MetaBufferInitializeBase(int cam, const char* rootFolder, const char* deviceName,
                                       const char* address, unsigned short port, unsigned bufSize,
                                       unsigned timeoutSec, const char* proxyHost,
                                       unsigned short proxyPort, MetaCallback callback,
                                       void* userPtr, const char* streamPath, const char* basicUser,
                                       const char* basicPassword) {
    if (!IsValidSlot(cam, kTagInitialize)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    int result = CheckMetaInitializeParam(0, rootFolder, deviceName, address, port, timeoutSec);
    if (result != QVX_OK) {
        return result;
    }
    if (streamPath == nullptr) {
        Logger().Print(kLogError, kTagInitialize, "[%s] Empty stream path.", deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // A client left in the slot would keep its thread running with nobody to stop it.
    MetaBufferFinalize(cam);

    // The checked range keeps this in int32: 7200 s gives 7,200,000 ms. m_timeoutMs is shared by
    // all slots and keeps the last value written, while m_slotTimeoutMs keeps each camera's own
    // value.
    const int32_t timeoutMs = static_cast<int32_t>(timeoutSec) * 1000;
    m_timeoutMs = timeoutMs;
    m_slotTimeoutMs[cam] = timeoutMs;

    const char* connectHost = address;
    unsigned short connectPort = port;
    // Without a proxy the prefix stays empty, so request paths are sent relative to the camera
    // itself.
    m_urlPrefix[cam][0] = '\0';
    if (proxyPort != 0) {
        const int n =
            std::snprintf(m_urlPrefix[cam], kUrlPrefixSize, "http://%s:%d", address, port);
        if (n < 0 || static_cast<size_t>(n) >= kUrlPrefixSize) {
            m_urlPrefix[cam][0] = '\0';
            Logger().Print(kLogError, kTagInitialize, "[%s] Too long IP for the proxy: %s.",
                           deviceName, address);
            return QVX_ERR_INVALID_PARAMETERS;
        }
        connectHost = proxyHost != nullptr ? proxyHost : "";
        connectPort = proxyPort;
    }

    // The join is limited to kSlotPathSize, which leaves 16 spare bytes for the interval digits
    // appended below.
    char path[kSlotPathSize + 16];
    if (!JoinPath(path, sizeof(path) - 16, m_urlPrefix[cam], streamPath)) {
        Logger().Print(kLogError, kTagInitialize, "[%s] Too long stream path.", deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_iniCommandMode) {
        // Half the timeout in whole seconds, capped at 7. For example, 10 s gives 5 and 30 s gives
        // 15, which is capped to 7. The minimum timeout of 2 s makes this at least 1. The digits
        // follow the path text with no separator.
        int interval = timeoutMs / 2 / 1000;
        if (interval > kMaxStreamInterval) {
            interval = kMaxStreamInterval;
        }
        const size_t used = std::strlen(path);
        std::snprintf(path + used, sizeof(path) - used, "%d", interval);
    }

    CMetaBuffer* client = new (std::nothrow) CMetaBuffer();
    if (client == nullptr) {
        Logger().Print(kLogError, "CQuorvex:MetaBufferInitialize",
                       "m_pMetaBuffer[%d] alloc err: %d", cam, ENOMEM);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The client is stored before Initialize runs, so if Initialize fails it stays in the slot
    // until the next MetaBufferFinalize deletes it.
    m_pMetaBuffer[cam] = client;
    // Pointers to the shared scale and frame size are handed over, not their current values.
    client->SetGeometry(&m_coordScale, &m_frameWidth, &m_frameHeight);
    // bufSize above INT_MAX is clamped so the conversion to int cannot go negative.
    const int slotCount = bufSize > INT_MAX ? INT_MAX : static_cast<int>(bufSize);
    return client->Initialize(rootFolder, deviceName, connectHost, connectPort, slotCount,
                              static_cast<uint32_t>(timeoutMs), m_dataTimeType, kDataExtension,
                              path, basicUser, basicPassword, callback, cam, userPtr, m_pSaveMeta,
                              m_deviceId, m_storageLocationId, m_urlPrefix[cam]);
}

// Dereferences m_pMetaBuffer[cam], so it must run only after MetaBufferInitializeBase has
// succeeded for this slot.
void CQuorvex::FinishInitialize(int cam, bool commandMode, int minObjectWidth,
                                int minObjectHeight) {
    m_slotCommandMode[cam] = commandMode;
    // The inquiries go where the stream goes: through the proxy, with the camera's prefix.
    struct SInquiry {
        const char* configured;
        char* slotPath;
    };
    const SInquiry inquiries[] = {{m_getDateFormatCommand, m_slotDateFormatCommand[cam]},
                                  {m_getVersionCommand, m_slotVersionCommand[cam]}};
    for (const SInquiry& inquiry : inquiries) {
        const char* command = std::strstr(inquiry.configured, "/command");
        if (!JoinPath(inquiry.slotPath, kSlotPathSize, m_urlPrefix[cam],
                      command != nullptr ? command : inquiry.configured)) {
            // A path that does not fit is left empty rather than cut short.
            inquiry.slotPath[0] = '\0';
        }
    }
    m_pMetaBuffer[cam]->SetInquiryPaths(m_slotDateFormatCommand[cam], m_slotVersionCommand[cam]);
    // The size text is shared by every slot and keeps the last call's values: 32 and 24 give
    // "32,24".
    m_minObjectSizeText = std::to_string(minObjectWidth) + "," + std::to_string(minObjectHeight);
}

int CQuorvex::MetaBufferInitialize(int cam, const char* rootFolder, const char* deviceName,
                                   const char* address, unsigned short port, const char* user,
                                   const char* password, unsigned bufSize, unsigned timeoutSec,
                                   const char* proxyHost, unsigned short proxyPort,
                                   MetaCallback callback, void* userPtr, int minObjectWidth,
                                   int minObjectHeight) {
    // Set before the base call because MetaBufferInitializeBase reads it to decide whether to
    // append the stream interval. It stays set afterwards, and ResetOdSizeCommand reads it later.
    m_iniCommandMode = true;
    const int result = MetaBufferInitializeBase(cam, rootFolder, deviceName, address, port, bufSize,
                                                timeoutSec, proxyHost, proxyPort, callback, userPtr,
                                                m_getMetaCommand, user, password);
    if (result != QVX_OK) {
        return result;
    }
    FinishInitialize(cam, true, minObjectWidth, minObjectHeight);
    return QVX_OK;
}

int CQuorvex::MetaBufferInitializeEx(int cam, const char* rootFolder, const char* deviceName,
                                     const char* address, unsigned short port, unsigned bufSize,
                                     unsigned timeoutSec, const char* proxyHost,
                                     unsigned short proxyPort, MetaCallback callback, void* userPtr,
                                     const char* streamPath, const char* basicUser,
                                     const char* basicPassword, const char* digestUser,
                                     const char* digestPassword, int minObjectWidth,
                                     int minObjectHeight) {
    // Set to false, so no interval is appended to the caller's stream path.
    m_iniCommandMode = false;
    const int result = MetaBufferInitializeBase(cam, rootFolder, deviceName, address, port, bufSize,
                                                timeoutSec, proxyHost, proxyPort, callback, userPtr,
                                                streamPath, basicUser, basicPassword);
    if (result != QVX_OK) {
        return result;
    }
    // Digest credentials are set only after the base call has succeeded, since only then is there
    // a client in the slot.
    m_pMetaBuffer[cam]->SetDigestCredentials(digestUser, digestPassword);
    FinishInitialize(cam, false, minObjectWidth, minObjectHeight);
    return QVX_OK;
}

// An invalid or empty slot returns at once, so repeated calls do nothing. The monitor is stopped
// before the client is deleted, and the proxy prefix is cleared so later CGI paths are not built
// from it.
void CQuorvex::MetaBufferFinalize(int cam) {
    if (!IsValidSlot(cam, "CQuorvex::MetaBufferFinalize") || m_pMetaBuffer[cam] == nullptr) {
        return;
    }
    m_pMetaBuffer[cam]->StopMonitor();
    delete m_pMetaBuffer[cam];
    m_pMetaBuffer[cam] = nullptr;
    m_urlPrefix[cam][0] = '\0';
}

int CQuorvex::StartMonitoring(int cam) {
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, "CQuorvex::StartMonitoring", &client);
    if (slot != QVX_OK) {
        return slot;
    }
    // In command mode the moving-object command is queued before the monitor starts.
    client->ClearScaleCheck();
    if (m_slotCommandMode[cam]) {
        PrepareDetectingToCamera(cam, true);
    }
    return client->StartMonitor(static_cast<uint32_t>(m_slotTimeoutMs[cam]),
                                m_slotCommandMode[cam]);
}

void CQuorvex::StopMonitoring(int cam) {
    CMetaBuffer* client = nullptr;
    if (LiveSlot(cam, "CQuorvex::StopMonitoring", &client) == QVX_OK) {
        client->StopMonitor();
    }
}

// Passes the newest slice straight through from the client.
int CQuorvex::GetCameraMetaData(int cam, META_DATA* meta) {
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, "CQuorvex::GetCameraMetaData", &client);
    return slot != QVX_OK ? slot : client->GetCurrentMetaSlice(meta);
}

// All recording entry points go through RecordingSlot, so they fail with QVX_ERR_NOT_INITIALIZED
// while m_pSaveMeta is null.
int CQuorvex::StartRecording(int cam) {
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, "CQuorvex::StartRecording", &client);
    return slot != QVX_OK ? slot : client->StartRecording();
}

int CQuorvex::StartRecording(int cam, int storageLocationId, int deviceId, const char* rootFolder,
                             const char* deviceName) {
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, "CQuorvex::StartRecording", &client);
    return slot != QVX_OK
               ? slot
               : client->StartRecording(storageLocationId, deviceId, rootFolder, deviceName);
}

int CQuorvex::StopRecording(int cam) {
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, "CQuorvex::StopRecording", &client);
    return slot != QVX_OK ? slot : client->StopRecording();
}

int CQuorvex::RecordCurrentMeta(int cam, META_DATA* meta) {
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, "CQuorvex::RecordCurrentMeta", &client);
    return slot != QVX_OK ? slot : client->RecordCurrentMetaSlice(meta);
}

namespace {

// Only negative values are rejected; zero passes.
bool CheckSeconds(long seconds, const char* tag) {
    if (seconds < 0) {
        Logger().Print(kLogError, tag, "Invalid lSec: %ld.", seconds);
        return false;
    }
    return true;
}

// long may be wider than int, so large counts are clamped to INT_MAX instead of wrapping.
int ClampSeconds(long seconds) {
    return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

}  // namespace

// The slot is checked before the seconds, so a bad slot reports its own error even when the
// seconds are also negative.
int CQuorvex::RecordMetaPreAlarm(int cam, long seconds) {
    constexpr const char* kTag = "CQuorvex::RecordMetaPreAlarm";
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, kTag, &client);
    if (slot != QVX_OK) {
        return slot;
    }
    if (!CheckSeconds(seconds, kTag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return client->RecordPreAlarm(ClampSeconds(seconds));
}

int CQuorvex::RecordMetaPreAlarm(int cam, int storageLocationId, int deviceId,
                                 const char* rootFolder, const char* deviceName, long seconds) {
    constexpr const char* kTag = "CQuorvex::RecordMetaPreAlarm";
    CMetaBuffer* client = nullptr;
    const int slot = RecordingSlot(cam, kTag, &client);
    if (slot != QVX_OK) {
        return slot;
    }
    if (!CheckSeconds(seconds, kTag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return client->RecordPreAlarm(ClampSeconds(seconds), storageLocationId, deviceId, rootFolder,
                                  deviceName);
}

int CQuorvex::GetBytesPerSec(int cam, long* bytesPerSec) {
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, "CQuorvex::GetBytesPerSec", &client);
    return slot != QVX_OK ? slot : client->GetBytesPerSec(bytesPerSec);
}

int CQuorvex::GetFramesPerSec(int cam, int* framesPerSec) {
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, "CQuorvex::GetFramesPerSec", &client);
    return slot != QVX_OK ? slot : client->GetFramesPerSec(framesPerSec);
}

// A null command is rejected before JoinPath would read it. Through a proxy, the camera's prefix
// makes the path an absolute URL, the same as for the stream. The per-slot timeout applies.
int CQuorvex::CallCGI(int cam, const char* command, char** response, unsigned* size,
                      const char* user, const char* password) {
    constexpr const char* kTag = "CQuorvex::CallCGI";
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, kTag, &client);
    if (slot != QVX_OK) {
        return slot;
    }
    char path[kSlotPathSize];
    if (command == nullptr || !JoinPath(path, sizeof(path), m_urlPrefix[cam], command)) {
        Logger().Print(kLogError, kTag, "Invalid command path.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return client->RequestCGI(static_cast<uint32_t>(m_slotTimeoutMs[cam]), path, user, password,
                              response, size);
}

// Responses filled by CallCGI are handed back here to be released by CMetaBuffer.
void CQuorvex::FreeCGIResponse(char* response) {
    CMetaBuffer::FreeResponse(response);
}

int CQuorvex::PrepareDetectingToCamera(int cam, bool movingOnly) {
    CMetaBuffer* client = nullptr;
    const int slot = LiveSlot(cam, "CQuorvex::PrepareDetectingToCamera", &client);
    if (slot != QVX_OK) {
        return slot;
    }
    // m_setDmoCommand ends with the parameter that m_minObjectSizeText completes, as built in
    // ResetOdSizeCommand.
    std::string first = std::string(m_setDmoCommand) + m_minObjectSizeText;
    if (movingOnly) {
        return client->QueueCommand(first.c_str());
    }
    // The unattended-object command goes twice: first with the last digit of its release time
    // set to 0 (and the minimum size), then exactly as configured.
    std::string released = m_setDsoCommand;
    // Commands too short to hold that digit are sent unchanged. In this branch the moving-object
    // text built above is replaced and is not queued.
    if (released.size() > kReleaseTimeDigit) {
        released[kReleaseTimeDigit] = '0';
    }
    first = released + m_minObjectSizeText;
    return client->QueueCommand(first.c_str(), m_setDsoCommand);
}

int CQuorvex::ResetOdSizeCommand(int width, int height) {
    // The check uses the mode of the most recent initialization of any slot, not of a particular
    // camera.
    if (!m_iniCommandMode) {
        return QVX_OK;
    }
    // Rebuilds the moving-object command with the window and maximum size covering the whole
    // frame: 1920 x 1080 gives Area "1,1,1919,1079" and MaxObjectSize "1919,1079". The size text
    // is reset to "16,16" for the trailing MinObjectSize.
    m_minObjectSizeText = "16,16";
    std::snprintf(m_setDmoCommand, kCommandSize,
                  "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&Od99Win1=on&"
                  "Od99Win1Area=1,1,%d,%d&Od99Win1Mode=det&Od99MaxObjectSize=%d,%d&"
                  "Od99MinObjectSize=",
                  width - 1, height - 1, width - 1, height - 1);
    return QVX_OK;
}
