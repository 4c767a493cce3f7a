// CSaveMeta's recording catalogue: one item per camera and hour of recording, the searches
// over items by time, and the storage locations that hold their data files.
#include "quorvex/save_meta.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "catalogue/filter_row_codec.h"
#include "catalogue/save_meta_common.h"
#include "catalogue/setting_text_codec.h"
#include "platform/local_time.h"
#include "quorvex/date_time.h"
#include "quorvex/dwb_db.h"
#include "quorvex/dwb_lock.h"
#include "quorvex/dwb_log.h"
#include "quorvex/dwb_table.h"
#include "quorvex/dwb_table_filter.h"
#include "quorvex/dwb_table_recording.h"
#include "quorvex/dwb_table_storage_location.h"

using save_meta::CLockHolder;
using save_meta::Mark;
using save_meta::OrNull;

int CSaveMeta::AddRecItem(SDwbRecItem& item) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddRecItem(DeviceNo=%ld, StorageNo=%ld, Rercord=%s)", item.DeviceID,
        item.StorageLocationID, item.FileName);
    char path[kDwbRecTextLength + 1];
    // GetStorageLocationPath locks m_pLock again while this call holds it, so the lock must allow
    // re-entry by the same thread. An unknown location leaves FullPath empty instead of failing
    // the add.
    if (GetStorageLocationPath(item.StorageLocationID, path, sizeof(path)) != DWB_OK) {
        path[0] = '\0';
    }
    // The %s form copies the path and truncates it to the size of FullPath.
    std::snprintf(item.FullPath, sizeof(item.FullPath), "%s", path);

    SRecordingTable rec;
    CDwbTableRecording::ToRow(item, rec);
    bool exists = false;
    // An existing row gives DWB_ERR_ALREADY_EXIST without writing, and a lookup error is returned
    // unchanged.
    int code = m_pTableRecording->IsExistRecord(rec, exists);
    if (code == DWB_OK) {
        code = exists ? DWB_ERR_ALREADY_EXIST : m_pTableRecording->AddRecItem(rec);
    }
    Log("%s CSaveMeta::AddRecItem() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::UpdateRecItem(const SDwbRecItem& item, int mask) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::UpdateItem(DevId=%ld, StorageID=%ld, FileName=%s, UpdateItem=%0x)",
        item.DeviceID, item.StorageLocationID, item.FileName, static_cast<unsigned>(mask));
    SRecordingTable rec;
    CDwbTableRecording::ToRow(item, rec);
    bool exists = false;
    int code = m_pTableRecording->IsExistRecord(rec, exists);
    if (code == DWB_OK) {
        // mask is passed through to the table unchanged; a missing row gives DWB_ERR_NOT_FOUND.
        code = exists ? m_pTableRecording->UpdateRecItem(rec, mask) : DWB_ERR_NOT_FOUND;
    }
    Log("%s CSaveMeta::UpdateItem() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::DelRecItem(long deviceID, long storageLocationID, char* subDirectory,
                          char* fileName) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::DelRecItem(DevId=%ld, StorageID=%ld, FileName=%s)", deviceID,
        storageLocationID, OrNull(fileName));
    int code = DWB_ERR_INVALID_PARAM;
    // A null subDirectory or fileName gives DWB_ERR_INVALID_PARAM without touching the table. Only
    // the four key fields are set, and the rest of the row stays zero-initialised.
    if (subDirectory && fileName) {
        SRecordingTable rec{};
        rec.DeviceID = static_cast<int32_t>(deviceID);
        rec.StorageLocationID = static_cast<int32_t>(storageLocationID);
        rec.SubDirectory = subDirectory;
        rec.FileName = fileName;
        bool exists = false;
        code = m_pTableRecording->IsExistRecord(rec, exists);
        if (code == DWB_OK) {
            code = exists ? m_pTableRecording->DelRecItem(rec) : DWB_ERR_NOT_FOUND;
        }
    }
    Log("%s CSaveMeta::DelRecItem() %s", Mark(code), ErrorCodeString(code));
    return code;
}

void CSaveMeta::TraceTime(const char* member, long deviceID, long storageLocationID,
                          const char* subDirectory, long time) {
    if (!m_pLog) {
        return;  // the formatting below is only worth it when someone reads it
    }
    char shown[160];
    std::tm local{};
    // Both -1 and -2 are shown as -1. Other times appear as local and UTC text, or as "Invalid
    // Time" when the local conversion fails.
    if (time == -1 || time == -2) {
        std::snprintf(shown, sizeof(shown), "-1");
    } else if (!plat::LocalTimeFromUnix(time, &local)) {
        std::snprintf(shown, sizeof(shown), "Invalid Time");
    } else {
        std::string utc = CDateTime::FromTimeT(time).Format("#%Y-%O-%D %H:%M:%S#", true);
        std::snprintf(shown, sizeof(shown), "Local=(%d/%02d/%02d %02d:%02d:%02d), UTC=(%s)",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, utc.c_str());
    }
    Log("[S] CSaveMeta::%s(DevId=%ld, StorageID=%ld, DirName=%s, StartTime=%s)", member, deviceID,
        storageLocationID, OrNull(subDirectory), shown);
}

int CSaveMeta::GetRecItemList(long deviceID, long storageLocationID, char* subDirectory, long time,
                              long time2, bool descending, void** list) {
    CLockHolder hold(*m_pLock);
    TraceTime("GetRecItemList", deviceID, storageLocationID, subDirectory, time);
    int code = DWB_ERR_INVALID_PARAM;
    if (list) {
        *list = nullptr;
        code = m_pTableRecording->GetRecItem(deviceID, storageLocationID, subDirectory, time, time2,
                                             descending, list);
        // A running recording's end time lags by up to one update interval: look back once.
        if (code == DWB_ERR_NOT_FOUND && m_updateDatabaseTime != 0 &&
            time - m_updateDatabaseTime > 0) {
            code =
                m_pTableRecording->GetRecItem(deviceID, storageLocationID, subDirectory,
                                              time - m_updateDatabaseTime, time2, descending, list);
        }
    }
    Log("%s CSaveMeta::GetRecItemList() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetRecItemListStartEnd(long deviceID, long storageLocationID, char* subDirectory,
                                      long start, long end, bool descending, void** list) {
    CLockHolder hold(*m_pLock);
    TraceTime("GetRecItemListStartEnd", deviceID, storageLocationID, subDirectory, start);
    int code = DWB_ERR_INVALID_PARAM;
    if (list) {
        *list = nullptr;
        // No look-back is done here, unlike GetRecItemList.
        code = m_pTableRecording->GetRecItemStartEnd(deviceID, storageLocationID, subDirectory,
                                                     start, end, descending, list);
    }
    Log("%s CSaveMeta::GetRecItemListStartEnd() %s", Mark(code), ErrorCodeString(code));
    return code;
}

bool CSaveMeta::GetNext(void* list, SDwbRecItem& item) {
    // These two take no lock. Handles from the searches are walked with GetNext and handed back to
    // ClearRecItemList.
    return CDwbTableRecording::GetNext(list, item);
}

void CSaveMeta::ClearRecItemList(void* list) {
    CDwbTableRecording::ClearRecItemList(list);
}

int CSaveMeta::GetOldestRecItem(long storageLocationID, SDwbRecItem& item) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetOldestRecItem(StorageNo=%ld)", storageLocationID);
    int code = m_pTableRecording->GetOldestRecItem(storageLocationID, item);
    Log("%s CSaveMeta::() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetStorageLocationPath(long storageLocationID, char* path, unsigned int size) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetStorageLocationPath(StorageNo=%ld)", storageLocationID);
    int code = DWB_ERR_INVALID_PARAM;
    // A null path or size 0 gives DWB_ERR_INVALID_PARAM.
    if (path && size > 0) {
        char found[kDwbRecTextLength + 1];
        found[0] = '\0';
        // The path is read into a local buffer and copied to the caller only on success, truncated
        // to size; on failure the caller's buffer is left unchanged.
        code = m_pTableStorageLocation->GetStorageLocationPath(storageLocationID, found,
                                                               sizeof(found));
        if (code == DWB_OK) {
            std::snprintf(path, size, "%s", found);
        }
    }
    if (code == DWB_OK) {
        Log("[R] CSaveMeta::GetStorageLocationPath() path=[%s]", path);
    } else {
        Log("[E] CSaveMeta::GetStorageLocationPath() %s", ErrorCodeString(code));
    }
    return code;
}
