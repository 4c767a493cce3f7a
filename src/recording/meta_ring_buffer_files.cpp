// CMetaRingBuffer: the recording settings and the data files: where they go, creating the
// next one, appending a frame and closing.
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording/meta_ring_buffer.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

const char* const kTagAppendData = "CMetaRingBuffer::AppendData";

// Beyond this many taken names in a row something else is wrong with the folder.
constexpr int kMaxTakenNames = 1000;

// A full disk gets its own code, so callers can tell it from every other write failure.
int WriteErrorCode(int error) {
    return error == plat::kFsErrDiskFull ? QVX_ERR_DISK_FULL : QVX_ERR_CANNOT_OPEN_DATA;
}

}  // namespace

// The file is closed and the old item shelved before m_item is reset, so nothing the catalogue
// still lacks is lost; m_hourStart 0 makes the next AppendIndex look for this device's newest item
// again.
void CMetaRingBuffer::ApplySettings(long storageLocationID, long deviceID, const char* baseDir,
                                    const char* deviceName) {
    CloseDataFileLocked();
    // What the catalogue still lacks of the item being left is kept for later.
    ShelveItem();
    m_hourStart = 0;
    m_item = SDwbRecItem();
    std::snprintf(m_deviceName, sizeof(m_deviceName), "%s",
                  deviceName != nullptr ? deviceName : "");
    // Data files go under the device name, an underscore, the data extension and a separator,
    // below the root that DataFileRoot gives.
    std::snprintf(m_item.SubDirectory, sizeof(m_item.SubDirectory), "%s_%s%c", m_deviceName,
                  m_dataExt, utf8path::kPathSeparator);
    // An empty base directory counts as none: with a separator added it would name the root
    // of the file system.
    if (baseDir != nullptr && baseDir[0] != '\0') {
        std::string dir = utf8path::WithTrailingSeparator(baseDir);
        // A base directory that does not fit m_baseDir is dropped, and the catalogue's storage
        // location path is used instead.
        if (dir.size() >= sizeof(m_baseDir)) {
            LogDevice(kLogError, "CMetaRingBuffer::MakeBaseDir", "Base directory too long: %s.",
                      baseDir);
            dir.clear();
        }
        std::memcpy(m_baseDir, dir.c_str(), dir.size() + 1);
        m_useCataloguePath = dir.empty();
    } else {
        m_baseDir[0] = '\0';
        m_useCataloguePath = true;
    }
    if (m_baseDir[0] != '\0') {
        // CreateDataFile makes the item's folder again before each file, and that call reports a
        // failure.
        MakeBaseDir(m_baseDir);
    }
    m_deviceID = deviceID;
    m_storageLocationID = storageLocationID;
    m_item.DeviceID = deviceID;
    m_item.StorageLocationID = storageLocationID;
}

// Creates one directory level, and an already existing directory counts as success. One trailing
// separator is removed first, so for the root the name becomes empty and nothing is created.
int CMetaRingBuffer::MakeBaseDir(const char* path) {
    if (path == nullptr) {
        return QVX_ERR_MKDIR;
    }
    std::string dir(path);
    if (!dir.empty() && dir.back() == utf8path::kPathSeparator) {
        dir.pop_back();
    }
    // The file system's root needs no creating.
    if (!dir.empty() && !plat::FsCreateDirectory(dir.c_str()) &&
        plat::FsLastError() != plat::kFsErrAlreadyExists) {
        Log(kLogError, "CMetaRingBuffer::MakeBaseDir", "Fail to make BaseDir %s: %d", dir.c_str(),
            plat::FsLastError());
        return QVX_ERR_MKDIR;
    }
    return QVX_OK;
}

// Without a base directory of its own, the root is asked of the catalogue for each new file; the
// last answer is kept in m_cataloguePath so files can still be made while the catalogue is down.
// Only when no answer has ever come is the frame refused.
int CMetaRingBuffer::DataFileRoot(char* root, size_t size) {
    if (!m_useCataloguePath) {
        std::snprintf(root, size, "%s", m_baseDir);
        return QVX_OK;
    }
    char path[kPathSize] = {};
    int result = m_pSaveMeta != nullptr
                     ? m_pSaveMeta->GetStorageLocationPath(m_storageLocationID, path, sizeof(path))
                     : DWB_ERR_INVALID_PARAM;
    if (result == DWB_OK) {
        std::string dir = path[0] != '\0' ? utf8path::WithTrailingSeparator(path) : std::string();
        std::snprintf(m_cataloguePath, sizeof(m_cataloguePath), "%s", dir.c_str());
        m_cataloguePathKnown = true;
    } else if (!m_cataloguePathKnown) {
        // Without the storage location there is nowhere to write; the frame stays pending.
        CatalogueFailed(kLogError, kTagAppendData, "GetStorageLocationPath fail.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    // While the catalogue cannot answer, the path it gave last still holds.
    std::snprintf(root, size, "%s", m_cataloguePath);
    return QVX_OK;
}

// Builds root, sub directory, item file name, an underscore, NumberOfFiles - 1 in six digits, a
// dot and the extension: the third file of an item ends in _000002. The folder is made first if
// needed.
int CMetaRingBuffer::CreateDataFile(uint32_t t) {
    char root[kPathSize];
    int result = DataFileRoot(root, sizeof(root));
    if (result != QVX_OK) {
        return result;
    }
    std::string folder = std::string(root) + m_item.SubDirectory;
    if (MakeBaseDir(folder.c_str()) != QVX_OK) {
        return QVX_ERR_MKDIR;
    }
    for (int taken = 0;; ++taken) {
        char path[kPathSize * 2];
        std::snprintf(path, sizeof(path), "%s%s_%06ld.%s", folder.c_str(), m_item.FileName,
                      m_item.NumberOfFiles - 1, m_dataExt);
        const int error = m_writer.Create(path);
        if (error == 0) {
            m_fileCreatedForItem = true;
            // The count was raised for taken names, so the catalogue is told at once.
            if (taken > 0) {
                UpdateItem(kDwbUpdateNumberOfFiles, t, kTagAppendData);
            }
            return QVX_OK;
        }
        // Up to kMaxTakenNames taken names are skipped; after that the error is returned like any
        // other.
        if (error == plat::kFsErrAlreadyExists && taken < kMaxTakenNames) {
            // Never over an existing file: the item gets one more file instead.
            LogDevice(kLogWarning, kTagAppendData, "Data file %s exists, taking the next number.",
                      path);
            ++m_item.NumberOfFiles;
            continue;
        }
        Log(kLogError, kTagAppendData, "Fail to create data file %s: %d.", path, error);
        // The next frame comes back through AppendIndex, which counts the file again.
        --m_item.NumberOfFiles;
        return WriteErrorCode(error);
    }
}

// Writes one frame. A full file is closed and AppendIndex is called again, which counts the next
// file or moves to a new hour's item; a file is then created if none is open. On success the
// record index from the writer is stored in the slice.
int CMetaRingBuffer::AppendData(SMetaSlice* slice, uint32_t t) {
    if (m_writer.IsOpen() && m_writer.IsFull()) {
        CloseDataFileLocked();
        int result = AppendIndex(t);
        if (result != QVX_OK) {
            return result;
        }
    }
    if (!m_writer.IsOpen()) {
        int result = CreateDataFile(t);
        if (result != QVX_OK) {
            return result;
        }
    }
    // The index starts at 0 and is read back from the record after Append.
    datafile::SRecordHeader record{0, slice->m_recvTime, slice->m_camTime, slice->m_timeStamp,
                                   slice->m_dataSize};
    EDataFileStep step = kDataFileStepNone;
    const int error = m_writer.Append(&record, slice->m_pData, &step);
    if (error == 0) {
        slice->m_frameIndex = record.index;
        return QVX_OK;
    }
    // step only picks the log line; the returned code comes from the same mapping in each case.
    switch (step) {
        case kDataFileStepHeader:
            LogDevice(kLogError, kTagAppendData, "Fail to write data file header: %d.", error);
            break;
        case kDataFileStepRestore:
            LogDevice(kLogError, kTagAppendData,
                      "Fail to write frame data: %d; the file could not be cut back and is "
                      "closed.",
                      error);
            break;
        default:
            if (slice->m_dataSize > 0) {
                LogDevice(kLogError, kTagAppendData, "Fail to write frame data: %d.", error);
            } else {
                LogDevice(kLogError, kTagAppendData, "Fail to write frame header: %d.", error);
            }
            break;
    }
    return WriteErrorCode(error);
}

int CMetaRingBuffer::CloseDataFile() {
    plat::CScopedLock lock(m_listLock);
    return CloseDataFileLocked();
}

// For callers that already hold m_listLock, as CloseDataFile does. A close error is only logged,
// and QVX_OK is returned in every case.
int CMetaRingBuffer::CloseDataFileLocked() {
    const int error = m_writer.Close();
    if (error != 0) {
        LogDevice(kLogError, "CMetaRingBuffer::CloseDataFile", "Fail to close data file: %d.",
                  error);
    }
    return QVX_OK;
}
