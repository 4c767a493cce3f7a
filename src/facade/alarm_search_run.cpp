// CAlarmSearchRun: one search from start to end: the checks of what the host gave, the
// catalogue items of the range, the engine's set-up, progress and cancelling.
#include "facade/alarm_search_run.h"

#include <new>

#include "quorvex/save_meta.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTag = "CAlarmSearch::Run";
// The settings are loaded as those of the search slot, whose number the set-up's lines show.
constexpr int kSearchSlot = 1;
// A running recording's end time reaches the catalogue only now and then, so an item that
// the catalogue says ended before the start may still hold frames after it: items are asked
// for from this much earlier, and their files that end before the start are passed over by
// their headers.
constexpr long kItemEndSlack = 3600;
// Largest data file: its header, every record at its largest, and one record written beyond
// the count by an interrupted write.
constexpr size_t kImageCap =
    datafile::kHeaderSize +
    (static_cast<size_t>(datafile::kMaxRecords) + 1) * datafile::kMaxRecordSize;

}  // namespace

CAlarmSearchRun::CAlarmSearchRun() : m_image(nullptr, kImageCap), m_reader(&m_image) {}

CAlarmSearchRun::~CAlarmSearchRun() = default;

int CAlarmSearchRun::Prepare() {
    if (m_objects == nullptr) {
        m_objects.reset(new (std::nothrow) SHaqMetaBinaryObjectData[kMetaMaxObjects]());
    }
    if (m_work == nullptr) {
        m_work.reset(new (std::nothrow) SHaqAmfAlertInfo[kAmfAlertSlots]());
    }
    if (m_objects == nullptr || m_work == nullptr ||
        m_decoder.Init(3, static_cast<int>(kMetaMaxObjects)) != CHaqMetaBinary::kOk) {
        CMetaFileLogger::Instance().Print(kLogError, kTag, "[Device %ld] Alloc fail.", m_deviceID);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    m_lists[0] = SDwbMetaObjectList{};
    m_lists[0].m_pObject = m_objects.get();
    m_lists[1] = SDwbMetaObjectList{};
    m_frame = SDwbMetaObjectsInFrame{};
    m_frame.m_numList = 1;
    m_frame.m_pList = m_lists;
    return QVX_OK;
}

int CAlarmSearchRun::Configure(const SAmfGeometry& geometry) {
    m_configured = false;
    m_engine.reset(new (std::nothrow) CHaqAmf());
    if (m_engine == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, kTag, "[Device %ld] Alloc fail.", m_deviceID);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The set-up deactivates empty settings as it goes; the host's records stay as given.
    SFilterSetting filters[CAmfSetup::kLoadable];
    SMaskAreaSetting masks[CAmfSetup::kLoadable];
    SFilterSetting* filterList[CAmfSetup::kLoadable];
    SMaskAreaSetting* maskList[CAmfSetup::kLoadable];
    for (int i = 0; i < CAmfSetup::kLoadable; ++i) {
        filters[i] = m_settings.filters[i];
        masks[i] = m_settings.masks[i];
        filterList[i] = &filters[i];
        maskList[i] = &masks[i];
    }
    const CAmfSetup setup(kSearchSlot, geometry);
    const int r =
        setup.Configure(*m_engine, filterList, maskList, m_settings.combo.m_combo, m_loaded);
    if (r != QVX_OK) {
        CMetaFileLogger::Instance().Print(kLogError, kTag, "[Device %ld] Settings refused: %d.",
                                          m_deviceID, r);
        m_engine.reset();
        return r;
    }
    m_validSlots = m_loaded.count + (m_engine->IsComboFilterSet() ? 1 : 0);
    m_configured = true;
    return QVX_OK;
}

int CAlarmSearchRun::ListItems(long start, long end, std::vector<SDwbRecItem>& items) {
    void* list = nullptr;
    const int r = m_pSaveMeta->GetRecItemListStartEnd(m_deviceID, m_storageLocationID, nullptr,
                                                      start, end, true, &list);
    if (r == DWB_ERR_NOT_FOUND) {
        m_pSaveMeta->ClearRecItemList(list);
        return QVX_OK;
    }
    if (r != DWB_OK) {
        m_pSaveMeta->ClearRecItemList(list);
        CMetaFileLogger::Instance().Print(
            kLogError, kTag, "[Device %ld] GetRecItemListStartEnd fail: %d.", m_deviceID, r);
        return QVX_ERR_CANNOT_OPEN_INDEX;
    }
    // The list hands its items out from its end: newest first in the statement, oldest first
    // here.
    SDwbRecItem item;
    while (m_pSaveMeta->GetNext(list, item)) {
        items.push_back(item);
    }
    m_pSaveMeta->ClearRecItemList(list);
    return QVX_OK;
}

void CAlarmSearchRun::ReportProgress() {
    if (m_onProgress != nullptr) {
        m_onProgress(m_pUser, &m_progress);
    }
}

int CAlarmSearchRun::Begin(long start, long end, bool withCamera) {
    m_progress = SAlarmSearchProgress{};
    m_result = QVX_OK;
    m_configured = false;
    m_engine.reset();
    m_started = false;
    m_sinceCheck = 0;
    m_start = start;
    m_end = end;
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    if ((withCamera && !m_cameraSet) || !m_settingsSet) {
        log.Print(kLogError, kTag, "%s", !m_settingsSet ? "No settings." : "No camera.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (start < 0 || end <= start) {
        log.Print(kLogError, kTag, "[Device %ld] Empty range %ld to %ld.", m_deviceID, start, end);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    int r = Prepare();
    if (r == QVX_OK && m_geometryGiven) {
        r = Configure(m_geometry);
    }
    return r;
}

int CAlarmSearchRun::Finish(EStep step) {
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    ReportProgress();
    if (step == kFailed) {
        return m_result;
    }
    if (step == kCancelled) {
        log.Print(kLogInfo, kTag, "[Device %ld] Cancelled after %lld frames.", m_deviceID,
                  static_cast<long long>(m_progress.frames));
        return QVX_NOW_PAUSING;
    }
    if (m_progress.filesRead == 0 && m_progress.filesSkipped > 0) {
        log.Print(kLogError, kTag, "[Device %ld] None of %d data files could be read.", m_deviceID,
                  m_progress.filesSkipped);
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    log.Print(kLogInfo, kTag, "[Device %ld] Done: %lld frames, %lld alerts, %d files skipped.",
              m_deviceID, static_cast<long long>(m_progress.frames),
              static_cast<long long>(m_progress.alerts), m_progress.filesSkipped);
    return QVX_OK;
}

int CAlarmSearchRun::Run(long start, long end) {
    int r = Begin(start, end, true);
    if (r != QVX_OK) {
        return r;
    }
    std::vector<SDwbRecItem> items;
    r = ListItems(start > kItemEndSlack ? start - kItemEndSlack : 0, end, items);
    if (r != QVX_OK) {
        return r;
    }
    m_progress.items = static_cast<int32_t>(items.size());
    CMetaFileLogger::Instance().Print(kLogInfo, kTag,
                                      "[Device %ld] Searching %ld to %ld: %d items.", m_deviceID,
                                      start, end, m_progress.items);
    EStep step = kGoOn;
    for (const SDwbRecItem& item : items) {
        if (CancelRequested()) {
            step = kCancelled;
            break;
        }
        step = SearchItem(item);
        if (step == kFailed) {
            break;
        }
        ++m_progress.itemsDone;
        if (step != kGoOn) {
            break;
        }
    }
    return Finish(step);
}

int CAlarmSearchRun::RunFile(const char* path, long start, long end) {
    const int r = Begin(start, end, false);
    if (r != QVX_OK) {
        return r;
    }
    return Finish(SearchFile(path));
}
