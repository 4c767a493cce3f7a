// CQuorvex's core: construction and destruction of the slots, the INI settings, the small
// setters and the log and error-text calls. Live monitoring, replay, analytics and the alarm
// search each have a source file of their own (quorvex_live.cpp, quorvex_replay.cpp, ...).
#include "quorvex/quorvex.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "analytics/haq_amf.h"
#include "facade/error_table.h"
#include "facade/ini_profile.h"
#include "platform/critical_section.h"
#include "stream/meta_buffer.h"
#include "support/host_write_mutex.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

constexpr const char* kIniSection = "MetaBuffer";
constexpr const char* kIniFileName = "Quorvex.ini";

constexpr int kDefaultSocketBufSize = 8192;
constexpr int kDefaultDataTimeType = 0;
constexpr const char* kDefaultGetMetaCommand =
    "/metadata.cgi?format=binary&package=obj&time=on&ptzpos=on&sinterval=";
constexpr const char* kDefaultGetVersionCommand = "/command/inquiry.cgi?inq=metadata";
constexpr const char* kDefaultGetDateFormatCommand = "/command/inquiry.cgi?inq=system";
constexpr const char* kDefaultSetDmoCommand =
    "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&Od99Win1=on&Od99Win1Area=1,"
    "1,639,479&Od99Win1Mode=det&Od99MaxObjectSize=639,479&Od99MinObjectSize=";
constexpr const char* kDefaultSetDsoCommand =
    "/command/objectdetection.cgi?PositionMode=current&Od99Mode=uod&Od99Win1=on&Od99Win1Area=1,"
    "1,639,479&Od99Win1Mode=det&DetectionTime=000040&ReleaseTime=025959&Od99MaxObjectSize=639,"
    "479&Od99MinObjectSize=";

}  // namespace

// These geometry defaults (grid scale 2, a 320 x 240 frame, an 8 x 8 minimum) are what
// FilterInitialize copies into each filter setting and what SetupOf hands to the engine set-up.
CQuorvex::CQuorvex()
    : m_timeoutMs(0),
      m_socketBufSize(0),
      m_dataTimeType(0),
      m_pSaveMeta(nullptr),
      m_deviceId(0),
      m_storageLocationId(0),
      m_iniCommandMode(true),
      m_coordScale(2),
      m_minObjectWidth(8),
      m_frameWidth(320),
      m_minObjectHeight(8),
      m_frameHeight(240),
      m_cameraGeneration(kCameraGenerationDefault) {
    m_iniPath[0] = '\0';
    m_getMetaCommand[0] = '\0';
    m_getVersionCommand[0] = '\0';
    m_getDateFormatCommand[0] = '\0';
    m_setDmoCommand[0] = '\0';
    m_setDsoCommand[0] = '\0';
    m_searchEndTime[0] = '\0';
    for (int cam = 0; cam < kSlotCount; ++cam) {
        m_pAmf[cam] = nullptr;
        m_pHaqMeta[cam] = nullptr;
        m_pMetaBuffer[cam] = nullptr;
        m_pMetaPlayer[cam] = nullptr;
        m_cs[cam] = nullptr;
    }
    // The INI path must be found before the settings are read from it.
    LocateIniFile();
    LoadIniSettings();
    for (int cam = 0; cam < kSlotCount; ++cam) {
        // The locks are created before FilterInitialize, which takes slot 1's lock. If an
        // allocation fails, that slot's lock stays null and FilterInitialize refuses the slot; its
        // result is not kept.
        m_cs[cam] = new (std::nothrow) plat::CCriticalSection();
    }
    // Slot 1 serves the alarm search as well, so its analytics buffers always exist.
    FilterInitialize(1);
}

CQuorvex::~CQuorvex() {
    // Slot 0's buffers exist only when the host initialized them, and are freed as well.
    FilterRelease(1);
    FilterRelease(0);
    // The buffers are released before the locks are deleted, because FilterRelease takes the
    // slot's lock and skips any slot whose lock is already null.
    for (int cam = 0; cam < kSlotCount; ++cam) {
        ApiFinalize(cam);
        delete m_cs[cam];
        m_cs[cam] = nullptr;
    }
}

void CQuorvex::LocateIniFile() {
    std::string folder = utf8path::ExecutableFolder();
    std::string path;
    if (!folder.empty()) {
        path = folder + kIniFileName;
    }
    // If the executable's folder is unknown, or the joined path would not fit m_iniPath, the file
    // is looked for relative to the current directory.
    if (path.empty() || path.size() >= sizeof(m_iniPath)) {
        path = std::string(".") + utf8path::kPathSeparator + kIniFileName;
    }
    std::snprintf(m_iniPath, sizeof(m_iniPath), "%s", path.c_str());
}

void CQuorvex::LoadIniSettings() {
    m_socketBufSize = CIniProfile::GetMyProfileInt(kIniSection, "SocketBufSize",
                                                   kDefaultSocketBufSize, m_iniPath);
    // Each text key names its INI key, its default and the member buffer of kCommandSize bytes
    // that it fills.
    struct STextKey {
        const char* key;
        const char* def;
        char* member;
    };
    const STextKey keys[] = {
        {"GetMetaCommand", kDefaultGetMetaCommand, m_getMetaCommand},
        {"GetVersionCommand", kDefaultGetVersionCommand, m_getVersionCommand},
        {"GetDateFormatCommand", kDefaultGetDateFormatCommand, m_getDateFormatCommand},
        {"SetDmoCommand", kDefaultSetDmoCommand, m_setDmoCommand},
        {"SetDsoCommand", kDefaultSetDsoCommand, m_setDsoCommand},
    };
    for (const STextKey& k : keys) {
        unsigned long len = CIniProfile::GetMyProfileString(kIniSection, k.key, k.def, k.member,
                                                            kCommandSize, m_iniPath);
        // A value that filled the whole buffer may have been cut: the default is safer.
        if (len == kCommandSize - 1) {
            // A value exactly kCommandSize - 1 characters long is also replaced by its default,
            // since it cannot be told apart from a cut one.
            std::snprintf(k.member, kCommandSize, "%s", k.def);
        }
    }
    m_dataTimeType =
        CIniProfile::GetMyProfileInt(kIniSection, "DataTimeType", kDefaultDataTimeType, m_iniPath);
}

// Reports a slot index outside 0..kSlotCount-1 under the caller's tag; the slot-indexed calls here
// check this before touching the per-slot arrays.
bool CQuorvex::IsValidSlot(int cam, const char* tag) {
    if (cam >= 0 && cam < kSlotCount) {
        return true;
    }
    CMetaFileLogger::Instance().Print(kLogError, tag, "Invalid camera index %d.", cam);
    return false;
}

void CQuorvex::ApiFinalize(int cam) {
    if (!IsValidSlot(cam, "CQuorvex::ApiFinalize")) {
        return;
    }
    // The engine is released first, then the stream buffer and the player; the analytics buffers
    // are left to FilterRelease.
    ReleaseEngine(cam);
    MetaBufferFinalize(cam);
    MetaPlayerFinalize(cam);
}

int CQuorvex::SetSaveMetaPtr(CSaveMeta* saveMeta) {
    if (saveMeta == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, "CQuorvex::SetSaveMetaPtr", "Null ptr.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    m_pSaveMeta = saveMeta;
    return QVX_OK;
}

void CQuorvex::SetWriteMutex(void** mutex) {
    hostmutex::SetWriteMutex(mutex);
}

void CQuorvex::SetCameraGeneration(ECameraGeneration generation) {
    m_cameraGeneration = generation;
}

void CQuorvex::SetMaxResolution(int width, int height) {
    // Only Mod-generation cameras take this command form; for any other generation the INI or
    // default commands stay.
    if (m_cameraGeneration != kCameraGenerationMod) {
        return;
    }
    // Coordinates start at 0, so the largest one is one less than the size. Example: width 640 and
    // height 480 give the area 1,1,639,1,639,479,1,479 and a maximum object size of 639,479.
    const int w = width - 1;
    const int h = height - 1;
    char command[kCommandSize];
    std::snprintf(command, sizeof(command),
                  "/command/objectdetection.cgi?MODThreshold=30&DetectionResponse=5&DetAreaWin1=1,"
                  "1,%d,1,%d,%d,1,%d&MODMaxObjectSize=%d,%d&MODMinObjectSize=",
                  w, w, h, h, w, h);
    // The DMO and DSO commands both become this same command, replacing what the INI gave.
    std::memcpy(m_setDmoCommand, command, sizeof(command));
    std::memcpy(m_setDsoCommand, command, sizeof(command));
}

// The slot is ignored because these values are shared. They reach a slot's filters only at its
// next FilterInitialize, which copies them in as defaults.
int CQuorvex::SetMinObjectSize(int /*cam*/, int minWidth, int frameWidth, int minHeight,
                               int frameHeight) {
    m_minObjectWidth = minWidth;
    m_frameWidth = frameWidth;
    m_minObjectHeight = minHeight;
    m_frameHeight = frameHeight;
    return QVX_OK;
}

int CQuorvex::SetMetaRetryCount(unsigned count) {
    // Only slot 0's stream client takes a retry count; without one there is nothing to set.
    if (m_pMetaBuffer[0] == nullptr) {
        return QVX_OK;
    }
    // Only the low 16 bits reach the client: a count of 70000 becomes 4464.
    return m_pMetaBuffer[0]->SetRetryCount(static_cast<uint16_t>(count & 0xFFFFu));
}

int CQuorvex::DeleteMetaData(int /*cam*/, long /*from*/, long /*to*/) {
    return -1;
}

int CQuorvex::MetaLoggerInitialize(const char* dir, unsigned maxSizeKB, unsigned generations,
                                   unsigned level) {
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    int rc = log.Configure(dir, maxSizeKB, generations, level);
    // Configure reports success as 1; any other value is handed back unchanged.
    if (rc != 1) {
        return rc;
    }
    log.Print(kLogInfo, "CQuorvex()", "Log initialized.");
    return QVX_OK;
}

int CQuorvex::GetLastErrMessage(char* buf, unsigned size) {
    // The text is the logger's last line, whichever call wrote it, and the result is always
    // QVX_OK.
    CMetaFileLogger::Instance().GetLastLine(buf, size);
    return QVX_OK;
}

char* CQuorvex::GetErrorDesc(int code) {
    return ErrorTextOf(code);
}

void CQuorvex::GetMetaApiErrMsg(int code, char* buf, unsigned size) {
    // snprintf cuts the text to the buffer size and always ends it with a null.
    if (buf == nullptr || size == 0) {
        return;
    }
    std::snprintf(buf, size, "%s", ErrorTextOf(code));
}
