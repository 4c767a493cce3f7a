#ifndef QUORVEX_FACADE_ALARM_SEARCH_RUN_H
#define QUORVEX_FACADE_ALARM_SEARCH_RUN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analytics/amf_setup.h"
#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "facade/file_image_opener.h"
#include "quorvex/alarm_search.h"
#include "quorvex/dwb_types.h"
#include "recording/data_file_reader.h"

// The working part of CAlarmSearch: the camera, the settings and the callbacks it was given,
// and what one search needs: the engine, the decoder, the reused frame record and the
// reader of the data files. Files by concern: alarm_search_run.cpp (the walk over the
// catalogue items, the engine's set-up, progress and cancelling), alarm_search_run_files.cpp
// (the data files of an item), alarm_search_run_frames.cpp (one frame through the engine).
class CAlarmSearchRun {
public:
    static constexpr size_t kExtSize = 16;

    CAlarmSearchRun();
    ~CAlarmSearchRun();
    CAlarmSearchRun(const CAlarmSearchRun&) = delete;
    CAlarmSearchRun& operator=(const CAlarmSearchRun&) = delete;

    // What the host gave (CAlarmSearch checks the arguments).
    CSaveMeta* m_pSaveMeta = nullptr;
    long m_deviceID = 0;
    long m_storageLocationID = 0;
    std::string m_root;  // with its trailing separator; empty: each item's own path
    char m_ext[kExtSize] = "mta";
    bool m_cameraSet = false;
    bool m_geometryGiven = false;
    SAmfGeometry m_geometry{2, 320, 240};
    bool m_settingsSet = false;
    SAlarmSearchSettings m_settings;
    AlarmSearchHitCallback m_onHit = nullptr;
    AlarmSearchProgressCallback m_onProgress = nullptr;
    void* m_pUser = nullptr;
    std::atomic<bool> m_cancel{false};
    SAlarmSearchProgress m_progress{};

    void SetFileOpener(plat::CFileOpener* opener) { m_image.SetInner(opener); }
    // The whole search; CAlarmSearch::Run's result.
    int Run(long start, long end);
    // The same over one data file, without the catalogue.
    int RunFile(const char* path, long start, long end);

private:
    // How a step of the walk ended: go on, the end of the range reached, cancelled, or
    // failed with m_result.
    enum EStep { kGoOn, kRangeEnd, kCancelled, kFailed };

    // alarm_search_run.cpp
    // Resets the state of a search and checks what it needs; 1 or the result to return.
    int Begin(long start, long end, bool withCamera);
    // The result of a search that ended with step.
    int Finish(EStep step);
    int Prepare();
    int Configure(const SAmfGeometry& geometry);
    int ListItems(long start, long end, std::vector<SDwbRecItem>& items);
    void ReportProgress();
    bool CancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }

    // alarm_search_run_files.cpp
    EStep SearchItem(const SDwbRecItem& item);
    EStep SearchFile(const char* path);
    bool DataFilePath(const SDwbRecItem& item, long index, std::string& path);

    // alarm_search_run_frames.cpp
    EStep SearchRecords();
    void EvaluateFrame(const datafile::SRecordHeader& header, const uint8_t* data);
    void HandOut(const datafile::SRecordHeader& header, const SHaqAmfAlert& fired);

    // One search.
    long m_start = 0;
    long m_end = 0;
    bool m_started = false;  // a frame at or after the start was reached
    int m_result = QVX_OK;
    std::unique_ptr<CHaqAmf> m_engine;
    bool m_configured = false;
    SAmfLoadList m_loaded{};
    int m_validSlots = 0;
    int64_t m_sinceCheck = 0;  // frames since the last look at Cancel
    // Per data file, for one log line each.
    int32_t m_invalidInFile = 0;
    int32_t m_truncatedInFile = 0;

    CHaqMetaBinary m_decoder;
    std::unique_ptr<SHaqMetaBinaryObjectData[]> m_objects;
    SDwbMetaObjectList m_lists[2] = {};
    SDwbMetaObjectsInFrame m_frame{};
    std::unique_ptr<SHaqAmfAlertInfo[]> m_work;
    CFileImageOpener m_image;
    CDataFileReader m_reader;
};

#endif  // QUORVEX_FACADE_ALARM_SEARCH_RUN_H
