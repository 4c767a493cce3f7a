// CMetaRingBuffer: the catalogue item of the recording. One item per camera and local hour;
// it is continued after a restart, kept current (file count, end time), and brought up to
// date after the catalogue could not be reached, while the frames go on into the files.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording/local_clock.h"
#include "recording/meta_ring_buffer.h"
#include "support/meta_file_logger.h"

namespace {

const char* const kTagAppendIndex = "CMetaRingBuffer::AppendIndex";
const char* const kTagFlush = "CMetaRingBuffer::FlushEndTime";
// Seconds in one hour; the current item covers frame times from m_hourStart up to, but not
// including, m_hourStart + kHour.
constexpr int64_t kHour = 3600;

// Copies a text, cut to the buffer.
void CopyText(char* out, size_t size, const char* text) {
    // Needs size of at least 1: strnlen stops at size - 1, so a longer text is cut and the
    // terminator always fits.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// Called for each frame with its time t in seconds. With m_hourStart 7200, t 10799 stays in the
// current item, while t 10800 flushes the old item's end time and then opens, or rejoins, the item
// of the next local hour.
int CMetaRingBuffer::AppendIndex(uint32_t t) {
    if (m_pSaveMeta == nullptr) {
        LogDevice(kLogError, kTagAppendIndex, "No catalogue to record into.");
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    // Zero means no hour is known, as after construction or ApplySettings; the catalogue's newest
    // item is looked up so that a restart within the same hour continues that item instead of
    // adding a second one.
    if (m_hourStart == 0) {
        ContinueNewestItem();
    }
    if (m_hourStart != 0 && static_cast<int64_t>(t) < m_hourStart + kHour) {
        return ContinueHour(t);
    }

    // A new local hour.
    FlushWork(true, t);
    char fileName[kFileNameSize];
    int64_t hourStart = 0;
    if (!localclock::LocalHour(t, &hourStart, fileName, sizeof(fileName))) {
        LogDevice(kLogError, kTagAppendIndex, "No local time for %u.", t);
        return QVX_ERR_INVALID_FIGURE;
    }
    // m_rememberedFileName is set only after an insert or join went through, so a second pass of
    // the same local hour lands here and goes on counting files in that item.
    if (std::strcmp(fileName, m_rememberedFileName) == 0) {
        // The hour repeated when the clocks went back: still the same item.
        m_hourStart = hourStart;
        m_item.StorageLocationID = m_storageLocationID;
        return ContinueHour(t);
    }
    StartNewItem(t, fileName, hourStart);
    return QVX_OK;
}

int CMetaRingBuffer::ContinueHour(uint32_t t) {
    // A closed writer means this frame will open a file: the first frame after the item was
    // continued, or the frame after AppendData closed a full file. The count is raised first
    // because CreateDataFile numbers the file NumberOfFiles - 1.
    if (!m_writer.IsOpen()) {
        // The frame opens a new data file of this item.
        ++m_item.NumberOfFiles;
    }
    m_item.EndTime = t;
    if (!m_itemStored) {
        // An insert that failed is tried again with every frame; it carries every field.
        StoreItem(t);
    } else if (m_item.NumberOfFiles != m_storedNumberOfFiles) {
        UpdateItem(kDwbUpdateNumberOfFiles, t, kTagAppendIndex);
    }
    FlushWork(false, t);
    return QVX_OK;
}

// Continues the item of this device, storage location and sub directory that the catalogue's list
// gives first. On success the item counts as stored and m_hourStart is set from its start time;
// when nothing is found, or any call fails, m_hourStart stays 0 and AppendIndex starts a new item.
void CMetaRingBuffer::ContinueNewestItem() {
    void* list = nullptr;
    const int result = m_pSaveMeta->GetRecItemList(m_deviceID, m_storageLocationID,
                                                   m_item.SubDirectory, -1, -1, false, &list);
    // No item yet is a normal answer, not an outage.
    if (result == DWB_ERR_NOT_FOUND) {
        CatalogueAnswered();
        return;
    }
    if (result != DWB_OK) {
        // Recorded as a new item; its insert tells whether the hour has one already.
        CatalogueFailed(kLogError, kTagAppendIndex, "GetRecItem fail.");
        return;
    }
    SDwbRecItem newest{};
    const bool found = m_pSaveMeta->GetNext(list, newest);
    m_pSaveMeta->ClearRecItemList(list);
    if (!found) {
        CatalogueFailed(kLogError, kTagAppendIndex, "GetNext fail.");
        return;
    }
    CatalogueAnswered();
    // A negative file count in the row is read as zero.
    m_item.NumberOfFiles = newest.NumberOfFiles > 0 ? newest.NumberOfFiles : 0;
    m_item.StartTime = newest.StartTime;
    m_item.StartTimeAvailable = newest.StartTimeAvailable;
    m_item.Trigger = newest.Trigger;
    std::memcpy(m_item.FileName, newest.FileName, sizeof(m_item.FileName));
    m_itemStored = true;
    m_storedNumberOfFiles = m_item.NumberOfFiles;
    char name[kFileNameSize];
    // If the start time maps to no local hour, m_hourStart goes back to 0 and AppendIndex takes
    // the new-hour path.
    if (!localclock::LocalHour(newest.StartTime, &m_hourStart, name, sizeof(name))) {
        m_hourStart = 0;
    }
}

// Called before m_item is replaced. An item that has a name and was never inserted, or still has
// unsent fields, is kept in the backlog with its mask and flags so RetryBacklog can finish it; the
// per-item state is then reset for the next item.
void CMetaRingBuffer::ShelveItem() {
    if (m_item.FileName[0] != '\0' && (!m_itemStored || m_pendingMask != 0)) {
        // The backlog holds at most kMaxBacklog items; when it is full the oldest is dropped and
        // logged, and its catalogue row stays out of date.
        if (m_backlog.size() >= kMaxBacklog) {
            LogDevice(kLogError, kTagAppendIndex, "Catalogue item %s left out of date.",
                      m_backlog.front().item.FileName);
            m_backlog.erase(m_backlog.begin());
        }
        m_backlog.push_back(
            SBacklogItem{m_item, m_pendingMask, m_itemStored, m_fileCreatedForItem});
    }
    m_itemStored = false;
    m_fileCreatedForItem = false;
    m_storedNumberOfFiles = 0;
    m_pendingMask = 0;
}

// Order matters: the old item is shelved before m_item is overwritten, and the file is closed so
// that the next AppendData creates file _000000 of the new item, NumberOfFiles being 1.
void CMetaRingBuffer::StartNewItem(uint32_t t, const char* fileName, int64_t hourStart) {
    ShelveItem();
    CloseDataFileLocked();
    CopyText(m_item.FileName, sizeof(m_item.FileName), fileName);
    m_hourStart = hourStart;
    m_item.DeviceID = m_deviceID;
    m_item.StorageLocationID = m_storageLocationID;
    m_item.NumberOfFiles = 1;
    m_item.StartTime = t;
    m_item.StartTimeAvailable = t;
    m_item.EndTime = t;
    StoreItem(t);
}

// Returns true once the item is in the catalogue. A failed insert leaves m_itemStored false, so
// ContinueHour or UpdateItem tries again with the next frame.
bool CMetaRingBuffer::StoreItem(uint32_t t) {
    // Inserts are not held back by an outage (an hour without its item would be lost to the
    // player), so they do not count as the attempt that paces the other calls.
    const int result = m_pSaveMeta->AddRecItem(m_item);
    if (result == DWB_OK) {
        m_itemStored = true;
        m_storedNumberOfFiles = m_item.NumberOfFiles;
        m_pendingMask = 0;
        // Only an item that is in the catalogue ends the search for it within the hour.
        CopyText(m_rememberedFileName, sizeof(m_rememberedFileName), m_item.FileName);
        CatalogueAnswered();
        return true;
    }
    // The hour already has a row, as after a restart whose lookup failed: the row's file count and
    // start time are merged in, then end time and file count are sent through UpdateItem.
    if (result == DWB_ERR_ALREADY_EXIST) {
        if (!JoinExistingItem(&m_item, m_fileCreatedForItem, kTagAppendIndex)) {
            return false;
        }
        m_itemStored = true;
        m_pendingMask |= kDwbUpdateEndTime | kDwbUpdateNumberOfFiles;
        CopyText(m_rememberedFileName, sizeof(m_rememberedFileName), m_item.FileName);
        return UpdateItem(0, t, kTagAppendIndex);
    }
    // Only the first failure of an outage is logged as an error; repeated insert failures go to
    // the debug level.
    CatalogueFailed(m_catalogueFailing ? kLogDebug : kLogError, kTagAppendIndex,
                    "AddRecItem fail.");
    return false;
}

// Finds the catalogue row with the same file name, searching start times from one hour before this
// item's local hour to that hour's end, and merges it into *item. Returns false, with the outage
// marked, when the lookup fails or no row matches.
bool CMetaRingBuffer::JoinExistingItem(SDwbRecItem* item, bool filesCreated, const char* tag) {
    char name[kFileNameSize];
    int64_t hourStart = 0;
    if (!localclock::LocalHour(item->StartTime, &hourStart, name, sizeof(name))) {
        // Without a local hour, the item's own start time anchors the search window.
        hourStart = item->StartTime;
    }
    // One hour more on the early side: the row of an hour that repeated (clocks set back)
    // may have ended before the second pass began.
    void* list = nullptr;
    const int result = m_pSaveMeta->GetRecItemListStartEnd(
        item->DeviceID, item->StorageLocationID, item->SubDirectory,
        static_cast<long>(hourStart - kHour), static_cast<long>(hourStart + kHour - 1), false,
        &list);
    if (result != DWB_OK) {
        CatalogueFailed(kLogError, tag, "GetRecItem fail.");
        return false;
    }
    SDwbRecItem row{};
    bool found = false;
    while (!found && m_pSaveMeta->GetNext(list, row)) {
        found = std::strcmp(row.FileName, item->FileName) == 0;
    }
    m_pSaveMeta->ClearRecItemList(list);
    if (!found) {
        CatalogueFailed(kLogError, tag, "GetNext fail.");
        return false;
    }
    // The row's earlier files stay; this recording's files come after them.
    const long rowFiles = row.NumberOfFiles > 0 ? row.NumberOfFiles : 0;
    // Example: a row with 4 files and no file yet made by this recording gives 5, so the next file
    // is _000004, after the row's _000000 to _000003. Once this recording has made files, the
    // larger of the two counts is kept.
    if (!filesCreated) {
        item->NumberOfFiles = rowFiles + 1;
    } else if (rowFiles > item->NumberOfFiles) {
        item->NumberOfFiles = rowFiles;
    }
    // The earlier non-zero start time wins, so the row keeps the time of its first frame.
    if (row.StartTime > 0 && row.StartTime < item->StartTime) {
        item->StartTime = row.StartTime;
    }
    item->StartTimeAvailable = row.StartTimeAvailable;
    item->Trigger = row.Trigger;
    return true;
}

// The mask bits join m_pendingMask before anything else, so fields that cannot be sent now stay
// pending for a later call; mask 0 just sends what is pending. While the catalogue is failing,
// sends are paced by CatalogueAttemptDue.
bool CMetaRingBuffer::UpdateItem(int mask, uint32_t t, const char* tag) {
    m_pendingMask |= mask;
    // An item without a row is inserted instead, and the insert carries every field.
    if (!m_itemStored) {
        return StoreItem(t);
    }
    if (m_catalogueFailing && !CatalogueAttemptDue(t)) {
        return false;
    }
    NoteCatalogueAttempt(t);
    const int sent = m_pendingMask;
    if (m_pSaveMeta->UpdateRecItem(m_item, sent) != DWB_OK) {
        CatalogueFailed(kLogError, tag, "UpdateRecItem fail.");
        return false;
    }
    m_pendingMask &= ~sent;
    m_storedNumberOfFiles = m_item.NumberOfFiles;
    CatalogueAnswered();
    return true;
}

// Locks m_listLock and flushes with the item's own end time as the clock. Returns
// QVX_ERR_CANNOT_OPEN_INDEX once for each outage that began since the last report, otherwise
// QVX_OK.
int CMetaRingBuffer::FlushEndTime(bool force) {
    plat::CScopedLock lock(m_listLock);
    FlushWork(force, static_cast<uint32_t>(m_item.EndTime));
    return TakeUnreportedFailure();
}

// While failing, due retries of pending and shelved work come first. The end time is then sent at
// most once per m_flushInterval seconds of frame time unless forced; with interval 10 and 100 last
// flushed, an end time of 105 waits and 110 sends.
void CMetaRingBuffer::FlushWork(bool force, uint32_t t) {
    if (m_pSaveMeta == nullptr) {
        return;
    }
    if (m_catalogueFailing && CatalogueAttemptDue(t)) {
        RetryPendingWork(t);
    }
    if (!force && m_item.EndTime < m_lastFlushedEndTime + m_flushInterval) {
        return;
    }
    // Moved on before the send, so a failed send also waits a full interval instead of repeating
    // with every frame; the retry path above still sends the pending bit when due.
    m_lastFlushedEndTime = m_item.EndTime;
    // An end time of 0 means no item has started yet.
    if (m_item.EndTime == 0) {
        return;
    }
    UpdateItem(kDwbUpdateEndTime, t, kTagFlush);
}

// True when the backlog is not empty, the current item has unsent fields, or it has a name but no
// row yet.
bool CMetaRingBuffer::HasPendingWork() {
    return !m_backlog.empty() || m_pendingMask != 0 ||
           (!m_itemStored && m_item.FileName[0] != '\0');
}

// The current item goes first, and the backlog is tried only if that went through. The attempt is
// noted even when no call was made, so the next retry waits a full interval, and the failing state
// ends only if nothing is left pending.
void CMetaRingBuffer::RetryPendingWork(uint32_t t) {
    bool answered = true;
    if (m_item.FileName[0] != '\0' && (!m_itemStored || m_pendingMask != 0)) {
        answered = UpdateItem(0, t, kTagFlush);
    }
    if (answered) {
        RetryBacklog();
    }
    NoteCatalogueAttempt(t);
    CatalogueAnswered();
}

// Works from the oldest item and stops at the first failure, leaving that item and the ones after
// it in order for the next retry. A joined item gets end time and file count sent; an item
// inserted whole needs no update.
void CMetaRingBuffer::RetryBacklog() {
    while (!m_backlog.empty()) {
        SBacklogItem& work = m_backlog.front();
        int result = DWB_OK;
        if (!work.stored) {
            result = m_pSaveMeta->AddRecItem(work.item);
            if (result == DWB_ERR_ALREADY_EXIST) {
                if (!JoinExistingItem(&work.item, work.filesCreated, kTagFlush)) {
                    return;
                }
                work.mask |= kDwbUpdateEndTime | kDwbUpdateNumberOfFiles;
                result = DWB_OK;
            } else if (result == DWB_OK) {
                work.mask = 0;
            }
            work.stored = result == DWB_OK;
        }
        if (result == DWB_OK && work.mask != 0) {
            result = m_pSaveMeta->UpdateRecItem(work.item, work.mask);
        }
        if (result != DWB_OK) {
            CatalogueFailed(kLogError, kTagFlush, "UpdateRecItem fail.");
            return;
        }
        m_backlog.erase(m_backlog.begin());
    }
}

// Due when frame time has moved on m_flushInterval seconds since the last attempt, or as many
// seconds have passed on the millisecond tick clock, so retries still happen while frame times
// stall or go back.
bool CMetaRingBuffer::CatalogueAttemptDue(uint32_t t) {
    const uint32_t waitMs = static_cast<uint32_t>(m_flushInterval) * 1000u;
    return static_cast<int64_t>(t) >= static_cast<int64_t>(m_lastAttemptTime) + m_flushInterval ||
           plat::TickCount() - m_lastAttemptTick >= waitMs;
}

void CMetaRingBuffer::NoteCatalogueAttempt(uint32_t t) {
    m_lastAttemptTime = t;
    m_lastAttemptTick = plat::TickCount();
}

// Every failure is logged; only the change into the failing state sets the flag that FlushEndTime
// reports once.
void CMetaRingBuffer::CatalogueFailed(int level, const char* tag, const char* what) {
    LogDevice(level, tag, "%s", what);
    if (!m_catalogueFailing) {
        m_catalogueFailing = true;
        m_failureUnreported = true;
    }
}

// The failing state, and with it the retry pacing, lasts until nothing is pending, so one answer
// does not end it while work is left.
void CMetaRingBuffer::CatalogueAnswered() {
    if (m_catalogueFailing && !HasPendingWork()) {
        m_catalogueFailing = false;
        LogDevice(kLogInfo, kTagFlush, "Catalogue up to date again.");
    }
}

int CMetaRingBuffer::TakeUnreportedFailure() {
    if (!m_failureUnreported) {
        return QVX_OK;
    }
    m_failureUnreported = false;
    return QVX_ERR_CANNOT_OPEN_INDEX;
}
