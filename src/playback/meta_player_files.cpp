// CMetaPlayer: finding recordings in the catalogue, opening their data files and moving
// through them frame by frame, from file to file and from item to item.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "playback/meta_player.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

const char* const kTagOpen = "CMetaPlayer::Open";
const char* const kTagNext = "CMetaPlayer::GetNextMeta";
const char* const kTagCurrent = "CMetaPlayer::GetCurrentMeta";
const char* const kTagMove = "CMetaPlayer::MoveToSetTime";

long FileCount(const SDwbRecItem& item) {
    return std::clamp(item.NumberOfFiles, 0L, CMetaPlayer::kMaxFilesPerItem);
}

}  // namespace

void CMetaPlayer::FreeList() {
    if (m_list != nullptr && m_pSaveMeta != nullptr) {
        m_pSaveMeta->ClearRecItemList(m_list);
    }
    m_list = nullptr;
}

void CMetaPlayer::CloseLocked() {
    m_fileOpen = false;
    m_cursor->Close();
    m_spare->Close();
    FreeList();
}

int CMetaPlayer::Close() {
    plat::CScopedLock lock(m_fileLock);
    CloseLocked();
    return QVX_OK;
}

int CMetaPlayer::FolderOf(const SDwbRecItem& item, char* folder, size_t size) {
    if (!m_noRoot) {
        std::snprintf(folder, size, "%s", m_root);
        return QVX_OK;
    }
    const size_t length = ::strnlen(item.FullPath, sizeof(item.FullPath));
    if (length == 0) {
        LogDevice(kLogError, kTagOpen, "GetStorageLocationPath fail.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    const std::string path = utf8path::WithTrailingSeparator(std::string(item.FullPath, length));
    if (path.size() >= size) {
        LogDevice(kLogError, kTagOpen, "Too long storage location path: %s.", path.c_str());
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    std::memcpy(folder, path.c_str(), path.size() + 1);
    return QVX_OK;
}

int CMetaPlayer::OpenDataFile(CDataFileCursor& cursor, const SDwbRecItem& item, const char* folder,
                              long index, const char* tag) {
    char path[kPathSize];
    const int n =
        std::snprintf(path, sizeof(path), "%s%.*s%.*s_%06ld.%s", folder,
                      static_cast<int>(sizeof(item.SubDirectory)), item.SubDirectory,
                      static_cast<int>(sizeof(item.FileName)), item.FileName, index, m_ext);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        LogDevice(kLogError, tag, "Too long data file path: %s%.*s%.*s.", folder,
                  static_cast<int>(sizeof(item.SubDirectory)), item.SubDirectory,
                  static_cast<int>(sizeof(item.FileName)), item.FileName);
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    if (cursor.Open(path) != QVX_OK) {
        LogDevice(kLogError, tag, "Data file is not open.");
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    return QVX_OK;
}

void CMetaPlayer::PassOver(CDataFileCursor& cursor, const SDwbRecItem& item, long index, int result,
                           const char* tag) {
    cursor.Close();
    if (result != QVX_OK && result != QVX_END_OF_RECORD) {
        LogDevice(kLogWarning, tag, "Data file %.*s%.*s_%06ld.%s breaks the format: passed over.",
                  static_cast<int>(sizeof(item.SubDirectory)), item.SubDirectory,
                  static_cast<int>(sizeof(item.FileName)), item.FileName, index, m_ext);
    }
}

bool CMetaPlayer::NextItem(SDwbRecItem* item, char* folder, size_t size) {
    // Items whose data files cannot be found are passed over; the list is finite.
    while (m_list != nullptr && m_pSaveMeta->GetNext(m_list, *item)) {
        if (FolderOf(*item, folder, size) == QVX_OK) {
            return true;
        }
    }
    return false;
}

int CMetaPlayer::Open(long time, int mode, bool force) {
    plat::CScopedLock lock(m_fileLock);
    return OpenLocked(time, mode, force);
}

int CMetaPlayer::OpenLocked(long time, int mode, bool force) {
    if (mode != kModeForward && mode != kModeBackward) {
        LogDevice(kLogError, kTagOpen, "Illegal PlayMode: %d.", mode);
        return QVX_ERR_INVALID_COMMAND;
    }
    FreeList();
    if (m_pSaveMeta == nullptr) {
        LogDevice(kLogError, kTagOpen, "No catalogue.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    // Forward: the items that end at or after the time, oldest first; backward: those whose
    // available part starts at or before it, newest first (the list is handed out from its
    // end).
    int result = m_pSaveMeta->GetRecItemList(m_deviceID, m_storageLocationID, nullptr, time, -1,
                                             mode == kModeForward, &m_list);
    if (result == DWB_ERR_NOT_FOUND) {
        m_list = nullptr;
        LogDevice(kLogError, "CMetaPlayer::GetPlayMetaSlice", "GetRecItemList fail.");
        return QVX_ERR_FILE_NOT_FOUND;
    }
    if (result != DWB_OK) {
        m_list = nullptr;
        LogDevice(kLogError, kTagOpen, "GetRecItemList fail: %d.", result);
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    SDwbRecItem item;
    if (!m_pSaveMeta->GetNext(m_list, item)) {
        LogDevice(kLogError, kTagOpen, "GetNext fail.");
        FreeList();
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    char folder[kPathSize];
    result = FolderOf(item, folder, sizeof(folder));
    if (result != QVX_OK) {
        FreeList();
        return result;
    }
    if (!force && ((mode == kModeForward && item.StartTime > time) ||
                   (mode == kModeBackward && item.EndTime < time))) {
        FreeList();
        return QVX_ERR_FILE_NOT_FOUND;
    }

    m_fileOpen = false;
    m_cursor->Close();
    for (;;) {
        for (long index = 0; index < FileCount(item); ++index) {
            if (OpenDataFile(*m_cursor, item, folder, index, kTagOpen) != QVX_OK) {
                continue;
            }
            SMetaSlice frame{};
            // Only the position matters here: the frame is read again when it is handed out,
            // and the buffer of handed-out frames stays as it is for a play thread.
            const int found = time <= static_cast<long>(m_cursor->EndTime())
                                  ? m_cursor->SeekTime(time, &frame, m_probeData)
                                  : QVX_END_OF_RECORD;
            if (found == QVX_OK) {
                m_item = item;
                std::memcpy(m_folder, folder, sizeof(m_folder));
                m_fileIndex = index;
                m_fileStart = m_cursor->StartTime();
                m_fileEnd = m_cursor->EndTime();
                m_fileOpen = true;
                m_repositioned = true;
                m_moveTime = time;
                SetMode(mode);
                return QVX_OK;
            }
            PassOver(*m_cursor, item, index, found, kTagOpen);
        }
        if (!NextItem(&item, folder, sizeof(folder))) {
            FreeList();
            return QVX_ERR_FILE_NOT_FOUND;
        }
    }
}

int CMetaPlayer::GetCurrentMeta(SMetaSlice* slice) {
    plat::CScopedLock lock(m_fileLock);
    if (!m_fileOpen) {
        LogDevice(kLogError, kTagCurrent, "Data file is not open.");
        return QVX_ERR_FILE_NOT_OPENED;
    }
    const int result = m_cursor->Read(slice, m_data);
    if (result == QVX_END_OF_RECORD) {
        LogDevice(kLogError, kTagCurrent, "Could not read any data.");
        return QVX_ERR_FILE_NOT_FOUND;
    }
    if (result != QVX_OK) {
        slice->m_pData = nullptr;
        LogDevice(kLogError, kTagCurrent, "Could not read the size of data.");
        return QVX_ERR_READ;
    }
    return QVX_OK;
}

int CMetaPlayer::GetNextMeta(const SMetaSlice& /*prev*/, SMetaSlice* next) {
    // The position is the frame last read: the record number and the size of the frame to
    // pass over come from the file, not from the caller's copy.
    plat::CScopedLock lock(m_fileLock);
    if (!m_fileOpen) {
        LogDevice(kLogError, kTagNext, "Data file is not open.");
        return QVX_ERR_FILE_NOT_OPENED;
    }
    const int mode = m_playMode.load();
    if (mode == kModeEnd) {
        return QVX_END_OF_RECORD;
    }
    const int direction = mode == kModePaused ? Direction() : mode;
    switch (direction) {
        case kModeForward:
            return StepForward(next);
        case kModeBackward:
            return StepBackward(next);
        default:
            return QVX_OK;
    }
}

void CMetaPlayer::SwitchTo(const SDwbRecItem& item, const char* folder, long index,
                           SMetaSlice* frame) {
    std::swap(m_cursor, m_spare);
    m_spare->Close();
    if (&item != &m_item) {
        m_item = item;
    }
    std::snprintf(m_folder, sizeof(m_folder), "%s", folder);
    m_fileIndex = index;
    m_fileStart = m_cursor->StartTime();
    m_fileEnd = m_cursor->EndTime();
    if (frame->m_dataSize > 0) {
        std::memcpy(m_data, m_probeData, static_cast<size_t>(frame->m_dataSize));
        frame->m_pData = m_data;
    }
}

int CMetaPlayer::StepForward(SMetaSlice* next) {
    int result = m_cursor->ReadNext(next, m_data);
    if (result != QVX_END_OF_RECORD) {
        if (result != QVX_OK) {
            LogDevice(kLogError, kTagNext, "Could not read any data.");
        }
        return result;
    }
    // The file has ended: the first frame of the next file that has one, in this item or
    // in the items after it. The position stays on this frame until one is found.
    SDwbRecItem item = m_item;
    char folder[kPathSize];
    std::memcpy(folder, m_folder, sizeof(folder));
    long index = m_fileIndex;
    for (;;) {
        ++index;
        if (index >= FileCount(item)) {
            if (!NextItem(&item, folder, sizeof(folder))) {
                return ReachedEnd();
            }
            index = -1;
            continue;
        }
        if (OpenDataFile(*m_spare, item, folder, index, kTagNext) != QVX_OK) {
            continue;
        }
        SMetaSlice frame{};
        const int found = m_spare->SeekFirst(&frame, m_probeData);
        if (found == QVX_OK) {
            SwitchTo(item, folder, index, &frame);
            *next = frame;
            return QVX_OK;
        }
        PassOver(*m_spare, item, index, found, kTagNext);
    }
}

int CMetaPlayer::StepBackward(SMetaSlice* next) {
    int result = m_cursor->ReadPrevious(next, m_data);
    if (result != QVX_END_OF_RECORD) {
        if (result != QVX_OK) {
            LogDevice(kLogError, kTagNext, "Could not read any data.");
        }
        return result;
    }
    // The first frame of the file: the last frame of the file before, in this item or in
    // the items before it.
    SDwbRecItem item = m_item;
    char folder[kPathSize];
    std::memcpy(folder, m_folder, sizeof(folder));
    long index = std::min(m_fileIndex, FileCount(item));
    for (;;) {
        --index;
        if (index < 0) {
            if (!NextItem(&item, folder, sizeof(folder))) {
                return ReachedEnd();
            }
            index = FileCount(item);
            continue;
        }
        if (OpenDataFile(*m_spare, item, folder, index, kTagNext) != QVX_OK) {
            continue;
        }
        SMetaSlice frame{};
        const int found = m_spare->SeekLast(&frame, m_probeData);
        if (found == QVX_OK) {
            SwitchTo(item, folder, index, &frame);
            *next = frame;
            return QVX_OK;
        }
        PassOver(*m_spare, item, index, found, kTagNext);
    }
}

int CMetaPlayer::ReachedEnd() {
    {
        plat::CScopedLock lock(m_modeLock);
        if (m_playMode == kModeForward || m_playMode == kModeBackward) {
            m_savedMode = m_playMode;
        }
        m_playMode = kModeEnd;
        m_drainPosition = 0;
    }
    FreeList();
    LogDevice(kLogInfo, kTagNext, "Record end point.");
    return QVX_END_OF_RECORD;
}

bool CMetaPlayer::TakeRepositioned(long* moveTime) {
    plat::CScopedLock lock(m_fileLock);
    if (!m_repositioned) {
        return false;
    }
    m_repositioned = false;
    *moveTime = m_moveTime;
    return true;
}

int CMetaPlayer::MoveToSetTime(long time) {
    if (!IsFileOpen()) {
        LogDevice(kLogError, kTagMove, "Data file is not open.");
        return QVX_ERR_FILE_NOT_OPENED;
    }
    const int before = PlayMode();
    if (before == kModeForward || before == kModeBackward) {
        Pause(true);
    }
    int result = QVX_ERR_FILE_NOT_FOUND;
    if (before != kModeEnd) {
        // Within the open file the position moves there; a play thread, held by the pause,
        // starts again from that frame.
        plat::CScopedLock lock(m_fileLock);
        SMetaSlice frame{};
        if (m_fileOpen && time >= m_fileStart && time <= m_fileEnd &&
            m_cursor->SeekTime(time, &frame, m_probeData) == QVX_OK) {
            m_repositioned = true;
            m_moveTime = time;
            result = QVX_OK;
        }
    }
    if (result != QVX_OK) {
        if (before == kModeEnd) {
            // The catalogue list went with the end: the replay starts anew in the direction
            // it had, on a play thread only when it had one.
            Pause(false);
            const int mode = PlayMode();
            if (m_thread.Joinable()) {
                Stop();
                result = Play(time, mode);
            } else {
                result = Open(time, mode, false);
            }
        } else {
            plat::CScopedLock lock(m_fileLock);
            CloseLocked();
            result = OpenLocked(time, Direction(), false);
        }
    }
    // Frames of the old position leave the ring, and the pause taken above ends (Open has
    // already put the direction back in that case, and the run event is set here).
    const bool paused =
        before == kModeForward || before == kModeBackward || PlayMode() == kModePaused;
    if (paused) {
        m_ring.Clear();
        Pause(false);
    }
    if (result < 0) {
        LogDevice(kLogError, kTagMove, "Not found data.");
        return QVX_ERR_FILE_NOT_FOUND;
    }
    return QVX_OK;
}
