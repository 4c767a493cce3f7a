// CMetaPlayer: set-up, the host's controls (pause, synchronisation), the frames handed to
// the host from the ring buffer, the catalogue listing and the frame geometry. Reading the
// data files is in meta_player_files.cpp, the play thread in meta_player_thread.cpp.
#include "playback/meta_player.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

// Frames the decoder is set up for: the most a camera reports in one frame.
constexpr int kDecoderFlags = 3;
constexpr int kDecoderMaxObjects = 1000;
// GetPlayMetaSlice waits this long, this many times, for a first frame.
constexpr uint32_t kFirstFrameWaitMs = 10;
constexpr int kFirstFrameWaits = 101;

}  // namespace

CMetaPlayer::CMetaPlayer()
    : m_cursor(std::make_unique<CDataFileCursor>()),
      m_spare(std::make_unique<CDataFileCursor>()),
      m_item() {
    m_decoder.Init(kDecoderFlags, kDecoderMaxObjects);
}

CMetaPlayer::~CMetaPlayer() {
    Stop();
    Close();
}

void CMetaPlayer::WriteLog(int level, const char* tag, const char* message) {
    CMetaFileLogger::Instance().Print(level, tag, "%s", message);
}

void CMetaPlayer::LogDevice(int level, const char* tag, const char* format, ...) {
    char message[CMetaFileLogger::kLineBufferSize];
    va_list args;
    va_start(args, format);
    CMetaFileLogger::FormatDeviceLine(message, m_deviceName, format, args);
    va_end(args);
    WriteLog(level, tag, message);
}

void CMetaPlayer::SetGeometry(int16_t* coordScale, int32_t* frameWidth, int32_t* frameHeight) {
    m_pCoordScale = coordScale;
    m_pFrameWidth = frameWidth;
    m_pFrameHeight = frameHeight;
}

void CMetaPlayer::SetFileOpener(plat::CFileOpener* opener) {
    plat::CScopedLock lock(m_fileLock);
    m_cursor->SetOpener(opener);
    m_spare->SetOpener(opener);
}

int CMetaPlayer::Init(const char* rootFolder, const char* deviceName, int ringSize, int timeType,
                      const char* ext, MetaCallback callback, int cam, void* user,
                      CSaveMeta* saveMeta, long deviceID, long storageLocationID) {
    std::snprintf(m_deviceName, sizeof(m_deviceName), "%s",
                  deviceName != nullptr ? deviceName : "");
    // The player's ring never records: it gets no catalogue and no folder.
    int result =
        m_ring.Init(ringSize, nullptr, m_deviceName, ext, nullptr, deviceID, storageLocationID);
    if (result != QVX_OK) {
        return result;
    }
    if (rootFolder != nullptr && rootFolder[0] != '\0') {
        const std::string root = utf8path::WithTrailingSeparator(rootFolder);
        if (root.size() >= sizeof(m_root)) {
            LogDevice(kLogError, "CMetaPlayer::Init", "Too long root folder: %s.", rootFolder);
            return QVX_ERR_INVALID_PARAMETERS;
        }
        std::memcpy(m_root, root.c_str(), root.size() + 1);
        m_noRoot = false;
    } else {
        m_root[0] = '\0';
        m_noRoot = true;
    }
    std::snprintf(m_ext, sizeof(m_ext), "%s", ext != nullptr ? ext : "");
    m_timeType = timeType;
    m_callback = callback;
    m_cam = cam;
    m_pUser = user;
    m_pSaveMeta = saveMeta;
    m_deviceID = deviceID;
    m_storageLocationID = storageLocationID;
    return QVX_OK;
}

int CMetaPlayer::PlayMode() {
    return m_playMode.load();
}

void CMetaPlayer::SetMode(int mode) {
    plat::CScopedLock lock(m_modeLock);
    m_playMode = mode;
}

int CMetaPlayer::Direction() {
    plat::CScopedLock lock(m_modeLock);
    // A pause keeps the direction of the replay it interrupted.
    const int playMode = m_playMode.load();
    const int mode = playMode == kModePaused ? m_savedMode : playMode;
    return mode == kModeForward || mode == kModeBackward ? mode : kModeNone;
}

int CMetaPlayer::ThreadState() {
    plat::CScopedLock lock(m_threadLock);
    return m_threadState;
}

bool CMetaPlayer::IsFileOpen() {
    plat::CScopedLock lock(m_fileLock);
    return m_fileOpen;
}

int CMetaPlayer::Pause(bool pause) {
    plat::CScopedLock lock(m_modeLock);
    if (pause) {
        if (m_playMode == kModeForward || m_playMode == kModeBackward) {
            m_savedMode = m_playMode;
            m_playMode = kModePaused;
            m_runEvent.Reset();
        }
    } else {
        // A pause, or the end of the recordings, gives way to the direction saved with it;
        // a replay that runs keeps its direction.
        if (m_playMode == kModePaused || m_playMode == kModeEnd) {
            m_playMode = m_savedMode;
        }
        m_runEvent.Set();
    }
    return QVX_OK;
}

int CMetaPlayer::Synchronize(long time) {
    {
        plat::CScopedLock lock(m_syncLock);
        m_syncTime = time;
    }
    m_wakeEvent.Set();
    return QVX_OK;
}

int CMetaPlayer::GetPlayMetaSlice(META_DATA* out) {
    if (PlayMode() < kModePaused) {
        LogDevice(kLogError, "CMetaPlayer::GetPlayMetaSlice", "Not playing.");
        return QVX_ERR_NO_BUFFER;
    }
    // A replay just started may not have delivered its first frame yet.
    for (int i = 0; i < kFirstFrameWaits && m_ring.NextSlot() == 0 && PlayMode() >= kModeForward;
         ++i) {
        m_deliveredEvent.Wait(kFirstFrameWaitMs);
    }
    int mode = kModeNone;
    {
        plat::CScopedLock lock(m_modeLock);
        mode = m_playMode;
        if (mode == kModeEnd) {
            // After the end each call hands the latest frame out once more, as many times as
            // the ring holds frames, and then says that the recordings have ended.
            ++m_drainPosition;
            if (m_drainPosition >= m_ring.NextSlot()) {
                return QVX_END_OF_RECORD;
            }
        }
    }
    SMetaSliceEntry entry{};
    int result = m_ring.GetPlayMetaSlice(&entry);
    if (result != QVX_OK) {
        return result;
    }
    if (out != nullptr) {
        out->m_camTime = static_cast<int32_t>(entry.m_slice.m_camTime);
        out->m_timeStamp = entry.m_slice.m_timeStamp;
        out->m_recvTime = static_cast<int32_t>(entry.m_slice.m_recvTime);
        out->m_dataSize = entry.m_slice.m_dataSize;
        out->m_pData = entry.m_slice.m_dataSize > 0 ? entry.m_slice.m_pData : nullptr;
    }
    return mode == kModePaused ? QVX_NOW_PAUSING : QVX_OK;
}

int CMetaPlayer::GetIndexList(SDwbRecItem* items, int maxCount, int skip) {
    if (items == nullptr) {
        LogDevice(kLogError, "CMetaPlayer::GetIndexList", "arrayIndex is NULL.");
        return 0;
    }
    if (maxCount <= 0) {
        LogDevice(kLogError, "CMetaPlayer::GetIndexList", "intArrayMaxSize is 0.");
        return 0;
    }
    if (m_pSaveMeta == nullptr) {
        LogDevice(kLogError, "CMetaPlayer::GetIndexList", "GetRecItemList fail.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    void* list = nullptr;
    // Searched newest first; handed out from the end of the list, so oldest first.
    int result =
        m_pSaveMeta->GetRecItemList(m_deviceID, m_storageLocationID, nullptr, -1, -1, true, &list);
    if (result == DWB_ERR_NOT_FOUND) {
        return 0;
    }
    if (result != DWB_OK) {
        LogDevice(kLogError, "CMetaPlayer::GetIndexList", "GetRecItemList fail.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    int copied = 0;
    SDwbRecItem item;
    for (int seen = 0; copied < maxCount && m_pSaveMeta->GetNext(list, item); ++seen) {
        if (seen >= skip) {
            items[copied++] = item;
        }
    }
    m_pSaveMeta->ClearRecItemList(list);
    return copied;
}

void CMetaPlayer::ClearGeometryKnown() {
    m_geometryKnown.store(false);
}

bool CMetaPlayer::UpdateGeometry(const SMetaSlice& frame, bool* invalid) {
    *invalid = false;
    if (frame.m_dataSize < 1 || frame.m_pData == nullptr || m_geometryKnown.load() ||
        m_pCoordScale == nullptr || m_pFrameWidth == nullptr || m_pFrameHeight == nullptr) {
        return false;
    }
    *invalid = m_decoder.Decode(frame.m_pData, frame.m_dataSize) != CHaqMetaBinary::kOk;
    // The analytics read the geometry on other threads: each value is stored whole.
    std::atomic_ref<int16_t> coordScale(*m_pCoordScale);
    std::atomic_ref<int32_t> frameWidth(*m_pFrameWidth);
    std::atomic_ref<int32_t> frameHeight(*m_pFrameHeight);
    int32_t scale = coordScale.load();
    int32_t width = frameWidth.load();
    int32_t height = frameHeight.load();
    // A frame whose data could not be decoded fully may still have carried its grid.
    if (!m_decoder.DeriveGeometry(scale, width, height)) {
        return false;
    }
    const bool changed = scale != coordScale.load();
    coordScale.store(static_cast<int16_t>(scale));
    frameWidth.store(width);
    frameHeight.store(height);
    m_geometryKnown.store(true);
    return changed;
}
