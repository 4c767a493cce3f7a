// CAlarmSearch: the exported search of recordings: the host's arguments, settings from the
// package store, and the guard that keeps exceptions inside the library.
#include "quorvex/alarm_search.h"

#include <cstring>
#include <exception>
#include <new>

#include "facade/alarm_search_access.h"
#include "facade/alarm_search_run.h"
#include "quorvex/save_meta.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

// Holds the one CAlarmSearchRun that every setter fills and Run and SearchDataFile use; what the
// setters store stays until it is set again, so several searches can share it.
struct CAlarmSearch::SState {
    CAlarmSearchRun run;
};

namespace {

// Returns true and logs under tag when state is null; the setters and Guarded call it first, so a
// failed allocation in the constructor shows up as QVX_ERR_MEMORY_ALLOCATION from each call.
bool Missing(const void* state, const char* tag) {
    if (state != nullptr) {
        return false;
    }
    CMetaFileLogger::Instance().Print(kLogError, tag, "Alloc fail.");
    return true;
}

}  // namespace

// With nothrow the constructor never throws; a failed allocation leaves m_state null, and every
// method checks for that.
CAlarmSearch::CAlarmSearch() : m_state(new (std::nothrow) SState()) {}

CAlarmSearch::~CAlarmSearch() = default;

int CAlarmSearch::SetCamera(CSaveMeta* saveMeta, long deviceID, long storageLocationID,
                            const char* rootFolder, const char* ext) {
    const char* tag = "CAlarmSearch::SetCamera";
    if (Missing(m_state.get(), tag)) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    if (saveMeta == nullptr) {
        log.Print(kLogError, tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // A null ext falls back to "mta", the same default that the run's m_ext starts with.
    const char* extension = ext != nullptr ? ext : "mta";
    // The extension must fit m_ext with its terminator, so it may have 1 to kExtSize - 1
    // characters (1 to 15 with kExtSize 16), and it may not contain a path separator.
    const size_t extLength = std::strlen(extension);
    if (extLength == 0 || extLength >= CAlarmSearchRun::kExtSize ||
        std::strchr(extension, utf8path::kPathSeparator) != nullptr) {
        log.Print(kLogError, tag, "Illegal extension: %s.", extension);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // The root is built in a local and swapped in only after every check passes. A refused call
    // therefore leaves the run's earlier camera as it was.
    std::string root;
    try {
        root = utf8path::WithTrailingSeparator(rootFolder != nullptr ? rootFolder : "");
    } catch (const std::exception&) {
        log.Print(kLogError, tag, "Alloc fail.");
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The length is measured after the trailing separator is added, so a root one character under
    // the limit without its separator still passes.
    if (root.size() > utf8path::kMaxPath) {
        log.Print(kLogError, tag, "Root folder too long: %s.", rootFolder);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    CAlarmSearchRun& run = m_state->run;
    run.m_pSaveMeta = saveMeta;
    run.m_deviceID = deviceID;
    run.m_storageLocationID = storageLocationID;
    run.m_root.swap(root);
    // This also copies the terminator; the check above guarantees extLength + 1 <= kExtSize.
    std::memcpy(run.m_ext, extension, extLength + 1);
    run.m_cameraSet = true;
    return QVX_OK;
}

int CAlarmSearch::SetGeometry(int coordScale, int frameWidth, int frameHeight) {
    const char* tag = "CAlarmSearch::SetGeometry";
    if (Missing(m_state.get(), tag)) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // Only these four scales are accepted, and each side must be 1 to 65535, so the cast to
    // int16_t below keeps the scale's value.
    const bool scaleKnown =
        coordScale == 0 || coordScale == 1 || coordScale == 2 || coordScale == 4;
    if (!scaleKnown || frameWidth <= 0 || frameHeight <= 0 || frameWidth > 65535 ||
        frameHeight > 65535) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "Illegal grid: %d, %d x %d.", coordScale,
                                          frameWidth, frameHeight);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    CAlarmSearchRun& run = m_state->run;
    run.m_geometry = SAmfGeometry{static_cast<int16_t>(coordScale), frameWidth, frameHeight};
    run.m_geometryGiven = true;
    return QVX_OK;
}

int CAlarmSearch::SetSettings(const SAlarmSearchSettings& settings) {
    if (Missing(m_state.get(), "CAlarmSearch::SetSettings")) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The settings are stored unchecked; Configure rejects them only when a search begins, and
    // logs "Settings refused".
    m_state->run.m_settings = settings;
    m_state->run.m_settingsSet = true;
    return QVX_OK;
}

int CAlarmSearch::SetSettingsFromPackage(int packNo) {
    const char* tag = "CAlarmSearch::SetSettingsFromPackage";
    if (Missing(m_state.get(), tag)) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    CAlarmSearchRun& run = m_state->run;
    // SetCamera must come first, because the package is read through its saveMeta and device ID.
    if (!run.m_cameraSet) {
        log.Print(kLogError, tag, "No catalogue.");
        return QVX_ERR_NOT_INITIALIZED;
    }
    std::unique_ptr<SDwbPackageInfo> info(new (std::nothrow) SDwbPackageInfo());
    if (info == nullptr) {
        log.Print(kLogError, tag, "Alloc fail.");
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The device ID is narrowed to int for GetPackage.
    const int camera = static_cast<int>(run.m_deviceID);
    const int r = run.m_pSaveMeta->GetPackage(camera, packNo, *info);
    if (r != DWB_OK) {
        log.Print(kLogError, tag, "[Device %ld] GetPackage(%d) fail: %d.", run.m_deviceID, packNo,
                  r);
        // A missing package maps to QVX_ERR_NO_FILTER_SETTING; any other failure maps to
        // QVX_ERR_CANNOT_OPEN_INDEX.
        return r == DWB_ERR_NOT_FOUND ? QVX_ERR_NO_FILTER_SETTING : QVX_ERR_CANNOT_OPEN_INDEX;
    }
    // A package keeps its filters under their numbers, which the alert slots follow; its
    // masks have no slot of their own and keep their order.
    SAlarmSearchSettings settings;
    // This marks each filter number already seen. For example, filters numbered 3, 0, 3 fail on
    // the second 3, and the run keeps its old settings because it is assigned only at the end.
    bool taken[CAmfSetup::kLoadable] = {};
    // Counts from the package are clamped to the array sizes, so a count that is too large reads
    // no further than the arrays.
    const int filters = info->FilterCount < kDwbMaxFilters ? info->FilterCount : kDwbMaxFilters;
    for (int i = 0; i < filters; ++i) {
        const SDwbFilter& f = info->Filters[i];
        if (f.FilterNo < 0 || f.FilterNo >= CAmfSetup::kLoadable || taken[f.FilterNo]) {
            log.Print(kLogError, tag,
                      "[Device %ld] Package %d: filter number %d is not 0 to 5 "
                      "or is used twice.",
                      run.m_deviceID, packNo, f.FilterNo);
            return QVX_ERR_INVALID_PARAMETERS;
        }
        taken[f.FilterNo] = true;
        settings.filters[f.FilterNo].m_active = f.Enable;
        settings.filters[f.FilterNo].m_filter = f.Condition;
    }
    const int masks = info->MaskCount < kDwbMaxMasks ? info->MaskCount : kDwbMaxMasks;
    for (int i = 0; i < masks; ++i) {
        settings.masks[i].m_active = info->Masks[i].Enable;
        settings.masks[i].m_area = info->Masks[i].Area;
    }
    // The combo counts as active when the package has at least one combo entry; only Combo.Combo
    // is taken from it.
    if (info->ComboCount > 0) {
        settings.combo.m_active = true;
        settings.combo.m_combo = info->Combo.Combo;
    }
    // This replaces the settings whole, so slots the package does not name keep
    // SAlarmSearchSettings' defaults rather than earlier values.
    run.m_settings = settings;
    run.m_settingsSet = true;
    return QVX_OK;
}

// These take effect for the next search; ReportProgress skips a null progress callback and passes
// user to it as the first argument.
void CAlarmSearch::SetCallbacks(AlarmSearchHitCallback onHit,
                                AlarmSearchProgressCallback onProgress, void* user) {
    if (m_state != nullptr) {
        m_state->run.m_onHit = onHit;
        m_state->run.m_onProgress = onProgress;
        m_state->run.m_pUser = user;
    }
}

void CAlarmSearchAccess::SetFileOpener(CAlarmSearch& search, plat::CFileOpener* opener) {
    if (search.m_state != nullptr) {
        search.m_state->run.SetFileOpener(opener);
    }
}

namespace {

// Runs a search so that nothing thrown leaves the library, and forgets a cancel with it.
template <typename FSearch>
int Guarded(CAlarmSearchRun* run, FSearch search) {
    const char* tag = "CAlarmSearch::Run";
    if (Missing(run, tag)) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    int result = QVX_ERR_INVALID_PARAMETERS;
    try {
        result = search(*run);
    } catch (const std::bad_alloc&) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "Alloc fail.");
        result = QVX_ERR_MEMORY_ALLOCATION;
    } catch (...) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "Search stopped by an exception.");
        result = QVX_ERR_INVALID_PARAMETERS;
    }
    // The flag is cleared after every search, whatever its result, so a cancel aimed at this
    // search never stops the next one.
    run->m_cancel.store(false);
    return result;
}

}  // namespace

// The lambda captures start and end by reference, which works because Guarded calls it before
// returning.
int CAlarmSearch::Run(long start, long end) {
    return Guarded(m_state != nullptr ? &m_state->run : nullptr,
                   [&](CAlarmSearchRun& run) { return run.Run(start, end); });
}

int CAlarmSearchAccess::SearchDataFile(CAlarmSearch& search, const char* path, long start,
                                       long end) {
    return Guarded(search.m_state != nullptr ? &search.m_state->run : nullptr,
                   [&](CAlarmSearchRun& run) { return run.RunFile(path, start, end); });
}

// This only sets the flag; Run checks it before each catalogue item and then ends with
// QVX_NOW_PAUSING.
void CAlarmSearch::Cancel() {
    if (m_state != nullptr) {
        m_state->run.m_cancel.store(true);
    }
}

// This returns a copy of the current counters, or a zeroed record when the state could not be
// allocated.
SAlarmSearchProgress CAlarmSearch::Progress() const {
    return m_state != nullptr ? m_state->run.m_progress : SAlarmSearchProgress{};
}
