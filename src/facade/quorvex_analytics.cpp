// The facade's analytics: the per-slot settings and buffers, their checks and conversion to
// engine units, the engine's set-up, decoding a frame into objects, and the live alarm path.

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

#include "analytics/amf_setup.h"
#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "platform/clock.h"
#include "platform/critical_section.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"

namespace {

// GetActiveFilterCount and SettheMask return these on success in place of QVX_OK; on failure they
// return the result code and also store it in result.
constexpr int kFiltersDone = 10506;
constexpr int kMasksDone = 10505;
constexpr uint8_t kUnused = kAmfComboUnused;

// The attribute lets the compiler check each format string against its arguments.
void LogError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogError(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CMetaFileLogger::Instance().VPrint(kLogError, tag, format, args);
    va_end(args);
}

// Boxes of list 0 into the 160 x 120 space the host draws in: a scaled grid of 320 / s units
// across is multiplied by s / 2 (80 wide: doubled, 160: unchanged, 320: halved), a
// full-resolution grid by 160 / width and 120 / height.
void ConvertBoxes(SDwbMetaObjectsInFrame* frame, int coordScale, int32_t frameWidth,
                  int32_t frameHeight) {
    if (frame == nullptr || frame->m_numList < 1 || frame->m_pList == nullptr ||
        frame->m_pList[0].m_pObject == nullptr) {
        return;
    }
    SDwbMetaObjectList& list = frame->m_pList[0];
    // At most kMetaMaxObjects boxes are converted, whatever count the list declares.
    const uint32_t n = list.m_numObject < kMetaMaxObjects ? list.m_numObject : kMetaMaxObjects;
    auto scale = [](uint16_t v, uint32_t mul, uint32_t div) {
        return static_cast<uint16_t>(uint32_t{v} * mul / div);
    };
    // Example: grid scale 4 (80 units wide) gives mulX 4 and divX 2, so x 30 becomes 60; scale 1
    // (320 units wide) turns 30 into 15. Products are taken in 32 bits, so a 16-bit coordinate
    // times 160 cannot wrap.
    uint32_t mulX = static_cast<uint32_t>(coordScale);
    uint32_t divX = 2;
    uint32_t mulY = mulX;
    uint32_t divY = 2;
    // Full-resolution example: in a 640 x 480 frame, x 320 maps to 320 * 160 / 640 = 80 and y 240
    // maps to 240 * 120 / 480 = 60.
    if (coordScale == 0) {
        // A full-resolution grid with an unknown frame size is left as it is rather than divided
        // by zero.
        if (frameWidth <= 0 || frameHeight <= 0) {
            return;
        }
        mulX = 160;
        divX = static_cast<uint32_t>(frameWidth);
        mulY = 120;
        divY = static_cast<uint32_t>(frameHeight);
    } else if (coordScale == 2) {
        // Scale 2 already is the 160 x 120 space.
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        SHaqMetaBinaryObjectData& o = list.m_pObject[i];
        o.m_boxX1 = scale(o.m_boxX1, mulX, divX);
        o.m_boxX2 = scale(o.m_boxX2, mulX, divX);
        o.m_boxY1 = scale(o.m_boxY1, mulY, divY);
        o.m_boxY2 = scale(o.m_boxY2, mulY, divY);
    }
}

// True only when list 0 holds at least one object; GetAlarmFromAmf logs engine errors only for
// such frames.
bool HasObjects(const SDwbMetaObjectsInFrame* frame) {
    return frame != nullptr && frame->m_numList >= 1 && frame->m_pList != nullptr &&
           frame->m_pList[0].m_numObject > 0;
}

// The alert record as the host reads it: counter, count and the valid entries.
void CopyAlert(SDwbAmfAlertInfo& to, const SDwbAmfAlertInfo& from) {
    // Only the first m_numAlert entries are copied; any entries beyond them in the target keep
    // what they held.
    to.m_cumulation = from.m_cumulation;
    to.m_numAlert = from.m_numAlert;
    std::memcpy(to.m_alert, from.m_alert, from.m_numAlert * sizeof(SDwbAmfAlertEntry));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers and stored settings

bool CQuorvex::AnalyticsBuffersReady(int cam, const char* tag) {
    // The buffers are checked in a fixed order and only the first missing one is logged; the
    // caller must already have checked cam.
    const char* missing = nullptr;
    if (m_cs[cam] == nullptr) {
        missing = "m_cs[%d] is NULL.";
    } else if (m_pAlarm[cam][0] == nullptr || m_pAlarmWork[cam] == nullptr) {
        missing = "m_pAlarm[%d] is NULL.";
    } else if (m_pSettingCombo[cam] == nullptr) {
        missing = "m_pSettingCombo[%d] is NULL.";
    } else if (m_pSettingFilter[cam][0] == nullptr) {
        missing = "m_pSettingFilter[%d] is NULL.";
    } else if (m_pSettingMask[cam][0] == nullptr) {
        missing = "m_pSettingMask[%d] is NULL.";
    } else if (m_pHaqMeta[cam] == nullptr) {
        missing = "m_pHaqMeta[%d] is NULL.";
    }
    if (missing == nullptr) {
        return true;
    }
    CMetaFileLogger::Instance().Print(kLogError, tag, missing, cam);
    return false;
}

int CQuorvex::FilterInitialize(int cam) {
    const char* tag = "CQuorvex:FilterInitialize";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[cam] == nullptr) {
        LogError(tag, "m_cs[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    // Each buffer is allocated only when missing, and its contents are reset every time, so
    // calling this again on a ready slot restores the defaults without reallocating.
    plat::CScopedLock lock(*m_cs[cam]);
    const char* failed = nullptr;
    for (int i = 0; i < kAmfAlertSlots && failed == nullptr; ++i) {
        if (m_pAlarm[cam][i] == nullptr) {
            m_pAlarm[cam][i] = new (std::nothrow) SDwbAmfAlertInfo();
        }
        if (m_pAlarm[cam][i] == nullptr) {
            failed = "m_pAlarm[%d] alloc err: %d";
        } else {
            std::memset(m_pAlarm[cam][i], 0, sizeof(SDwbAmfAlertInfo));
        }
    }
    if (failed == nullptr && m_pAlarmWork[cam] == nullptr) {
        // The work array holds kAmfAlertSlots records, so GetAlarmFromAmf can index it by engine
        // record up to and including count.
        m_pAlarmWork[cam] = new (std::nothrow) SDwbAmfAlertInfo[kAmfAlertSlots]();
        if (m_pAlarmWork[cam] == nullptr) {
            failed = "m_pAlarm[%d] alloc err: %d";
        }
    }
    if (failed == nullptr) {
        if (m_pSettingCombo[cam] == nullptr) {
            m_pSettingCombo[cam] = new (std::nothrow) SComboSetting();
        }
        if (m_pSettingCombo[cam] == nullptr) {
            failed = "m_pSettingCombo[%d] alloc err: %d";
        } else {
            SComboSetting& c = *m_pSettingCombo[cam];
            c.m_active = false;
            // Setting every filter number to kUnused marks the combination as empty.
            std::memset(c.m_combo.m_filterNo, kUnused, sizeof(c.m_combo.m_filterNo));
            c.m_combo.m_logic[0] = c.m_combo.m_logic[1] = 0;
            c.m_combo.m_interval[0] = c.m_combo.m_interval[1] = 0;
        }
    }
    for (int i = 0; i < kSettingCount && failed == nullptr; ++i) {
        if (m_pSettingFilter[cam][i] == nullptr) {
            m_pSettingFilter[cam][i] = new (std::nothrow) SFilterSetting();
        }
        if (m_pSettingFilter[cam][i] == nullptr) {
            failed = "m_pSettingFilter[%d] alloc err: %d";
            break;
        }
        SFilterSetting& s = *m_pSettingFilter[cam][i];
        s.m_active = false;
        s.m_filter = SDwbAmfFilter{};
        // The size limits come from the values SetMinObjectSize last stored, so a later
        // SetMinObjectSize changes no filter until the next FilterInitialize.
        s.m_filter.m_minWidth = m_minObjectWidth;
        s.m_filter.m_maxWidth = m_frameWidth;
        s.m_filter.m_minHeight = m_minObjectHeight;
        s.m_filter.m_maxHeight = m_frameHeight;
        s.m_filter.m_maxDv = 9999.0f;
        s.m_filter.m_enableDv = true;
        s.m_filter.m_maxStay = 9999;
        s.m_filter.m_maxCapacity = 9999;
    }
    for (int i = 0; i < kSettingCount && failed == nullptr; ++i) {
        if (m_pSettingMask[cam][i] == nullptr) {
            m_pSettingMask[cam][i] = new (std::nothrow) SMaskAreaSetting();
        }
        if (m_pSettingMask[cam][i] == nullptr) {
            failed = "m_pSettingMask[%d] alloc err: %d";
            break;
        }
        m_pSettingMask[cam][i]->m_active = false;
        m_pSettingMask[cam][i]->m_area = SDwbAmfNonDetectionArea{};
    }
    if (failed == nullptr && m_pHaqMeta[cam] == nullptr) {
        m_pHaqMeta[cam] = new (std::nothrow) SDwbMetaObjectsInFrame();
        if (m_pHaqMeta[cam] == nullptr) {
            failed = "m_pHaqMeta[%d] alloc err: %d";
        }
    }
    // Both object lists hold kMetaMaxObjects records; GetMetaObjInFrame fills list 0.
    for (int k = 0; k < 2 && failed == nullptr; ++k) {
        SDwbMetaObjectList& list = m_metaObjectsInfo[cam][k];
        if (list.m_pObject == nullptr) {
            list.m_pObject = new (std::nothrow) SHaqMetaBinaryObjectData[kMetaMaxObjects]();
        }
        if (list.m_pObject == nullptr) {
            failed = "m_metaObjectsInfo[%d] alloc err: %d";
        }
    }
    // Any failure frees every buffer of the slot, including ones that existed before this call, so
    // the slot ends with none rather than some.
    if (failed != nullptr) {
        LogError(tag, failed, cam, ENOMEM);
        FilterRelease(cam);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // The frame record is pointed at the slot's lists only after every allocation has succeeded.
    m_pHaqMeta[cam]->m_pList = m_metaObjectsInfo[cam];
    return QVX_OK;
}

void CQuorvex::FilterRelease(int cam) {
    if (!IsValidSlot(cam, "CQuorvex::FilterRelease") || m_cs[cam] == nullptr) {
        return;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    for (int i = 0; i < kAmfAlertSlots; ++i) {
        delete m_pAlarm[cam][i];
        m_pAlarm[cam][i] = nullptr;
    }
    delete[] m_pAlarmWork[cam];
    m_pAlarmWork[cam] = nullptr;
    delete m_pSettingCombo[cam];
    m_pSettingCombo[cam] = nullptr;
    for (int i = 0; i < kSettingCount; ++i) {
        delete m_pSettingFilter[cam][i];
        m_pSettingFilter[cam][i] = nullptr;
        delete m_pSettingMask[cam][i];
        m_pSettingMask[cam][i] = nullptr;
    }
    // Each list is reset after its objects are freed, so a later FilterInitialize sees a null
    // m_pObject and allocates again.
    for (SDwbMetaObjectList& list : m_metaObjectsInfo[cam]) {
        delete[] list.m_pObject;
        list = SDwbMetaObjectList{};
    }
    delete m_pHaqMeta[cam];
    m_pHaqMeta[cam] = nullptr;
}

// The setup is built anew on each call from the current scale and frame size, so geometry changes
// reach the next check or set-up.
CAmfSetup CQuorvex::SetupOf(int cam) const {
    return CAmfSetup(cam, SAmfGeometry{m_coordScale, m_frameWidth, m_frameHeight});
}

void CQuorvex::ReleaseEngine(int cam) {
    delete m_pAmf[cam];
    m_pAmf[cam] = nullptr;
    // Dropping the engine also forgets its loaded filters, so GetAlarmFromAmf hands out no alerts
    // until HaqApiInitialize runs again.
    m_activeFilterCount[cam] = 0;
    m_apiState[cam] = 0;
}

int CQuorvex::SetAmfFilterSetting(int cam, int no, const SFilterSetting& setting) {
    const char* tag = "CQuorvex::SetAmfFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // Setting numbers run from 0 to kSettingCount-1; a missing lock or buffer is reported as no
    // filter setting.
    if (no < 0 || no >= kSettingCount || m_cs[cam] == nullptr ||
        m_pSettingFilter[cam][no] == nullptr) {
        LogError(tag, "m_pSettingFilter[%d][%d] is NULL.", cam, no);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *m_pSettingFilter[cam][no] = setting;
    return QVX_OK;
}

int CQuorvex::SetMaskFilterSetting(int cam, int no, const SMaskAreaSetting& setting) {
    const char* tag = "CQuorvex::SetMaskFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (no < 0 || no >= kSettingCount || m_cs[cam] == nullptr ||
        m_pSettingMask[cam][no] == nullptr) {
        LogError(tag, "m_pSettingMask[%d][%d] is NULL.", cam, no);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *m_pSettingMask[cam][no] = setting;
    return QVX_OK;
}

int CQuorvex::SetComboFilterSetting(int cam, const SComboSetting& setting) {
    const char* tag = "CQuorvex::SetComboFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[cam] == nullptr || m_pSettingCombo[cam] == nullptr) {
        LogError(tag, "m_pSettingCombo[%d] is NULL.", cam);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *m_pSettingCombo[cam] = setting;
    return QVX_OK;
}

int CQuorvex::GetAmfFilterSetting(int cam, int no, SFilterSetting** setting) {
    const char* tag = "CQuorvex::GetAmfFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (setting == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (no < 0 || no >= kSettingCount || m_cs[cam] == nullptr ||
        m_pSettingFilter[cam][no] == nullptr) {
        LogError(tag, "m_pSettingFilter[%d] is NULL.", cam);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    // The caller receives the slot's own record, not a copy, and it stays valid only until
    // FilterRelease frees the slot's buffers.
    plat::CScopedLock lock(*m_cs[cam]);
    *setting = m_pSettingFilter[cam][no];
    return QVX_OK;
}

int CQuorvex::GetMaskFilterSetting(int cam, int no, SMaskAreaSetting** setting) {
    const char* tag = "CQuorvex::GetMaskFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (setting == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (no < 0 || no >= kSettingCount || m_cs[cam] == nullptr ||
        m_pSettingMask[cam][no] == nullptr) {
        LogError(tag, "m_pSettingMask[%d] is NULL.", cam);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *setting = m_pSettingMask[cam][no];
    return QVX_OK;
}

int CQuorvex::GetComboFilterSetting(int cam, SComboSetting** setting) {
    const char* tag = "CQuorvex::GetComboFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (setting == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[cam] == nullptr || m_pSettingCombo[cam] == nullptr) {
        LogError(tag, "m_pSettingCombo[%d] is NULL.", cam);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *setting = m_pSettingCombo[cam];
    return QVX_OK;
}

// ---------------------------------------------------------------------------------------------
// Checks of engine-form records

int CQuorvex::ValidateFilter(int cam, const SDwbAmfFilter* filter) {
    // Each check works with the slot's current geometry and engine, both taken through SetupOf.
    return SetupOf(cam).ValidateFilter(m_pAmf[cam], filter);
}

int CQuorvex::ValidateMask(int cam, const SDwbAmfNonDetectionArea* area) {
    return SetupOf(cam).ValidateMask(m_pAmf[cam], area);
}

int CQuorvex::ValidateComboFilter(int cam, SDwbAmfComboFilter* combo) {
    return SetupOf(cam).ValidateComboFilter(m_pAmf[cam], m_pSettingFilter[cam], combo);
}

// ---------------------------------------------------------------------------------------------
// Engine set-up

void CQuorvex::AMFConversionEvent(int cam, SHaqAmfFilter* filters, int no, int& dmoCount,
                                  int& dsoCount, int index) {
    // A public step with no result code: arguments it cannot use leave everything untouched,
    // with a line saying why, rather than reading or writing outside the host's records.
    const char* tag = "CQuorvex()::HaqApiInitialize";
    if (!IsValidSlot(cam, tag)) {
        return;
    }
    if (filters == nullptr) {
        LogError(tag, "Null input.");
        return;
    }
    // index is where the converted filter goes in the caller's array and is bounded by
    // kLoadableSettings; no is which stored setting is converted.
    if (no < 0 || no >= kSettingCount || index < 0 || index >= kLoadableSettings) {
        LogError(tag, "Illegal input: setting %d, index %d.", no, index);
        return;
    }
    if (!AnalyticsBuffersReady(cam, tag)) {
        return;
    }
    // The lock is taken only after every argument check, so a refused call never waits on it.
    plat::CScopedLock lock(*m_cs[cam]);
    // The stored setting is copied first, so ConvertEvent works on the caller's copy and never on
    // the stored setting.
    filters[index] = m_pSettingFilter[cam][no]->m_filter;
    CAmfSetup::ConvertEvent(filters[index], dmoCount, dsoCount);
}

int CQuorvex::GetActiveFilterCount(int cam, SHaqAmfFilter* filters, int& result, bool created,
                                   bool& anyActive, int& count) {
    const char* setupTag = "CQuorvex()::HaqApiInitialize";
    if (!IsValidSlot(cam, setupTag) || filters == nullptr) {
        // A failure both returns the code and stores it in result; success returns kFiltersDone
        // and leaves result alone.
        return result = QVX_ERR_INVALID_PARAMETERS;
    }
    if (!AnalyticsBuffersReady(cam, setupTag)) {
        return result = QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    int dmoCount = 0;
    int dsoCount = 0;
    const int r =
        SetupOf(cam).ConvertFilters(m_pSettingFilter[cam], nullptr, filters, m_setupSource[cam],
                                    count, anyActive, dmoCount, dsoCount, 0, m_pAmf[cam]);
    if (r != QVX_OK) {
        // Only an engine that this set-up created is deleted; an engine that existed before stays.
        if (created) {
            delete m_pAmf[cam];
            m_pAmf[cam] = nullptr;
        }
        return result = r;
    }
    return kFiltersDone;
}

int CQuorvex::SettheMask(int cam, SHaqAmfNonDetectionArea* masks, int& result, bool created,
                         int& count) {
    const char* setupTag = "CQuorvex()::HaqApiInitialize";
    if (!IsValidSlot(cam, setupTag) || masks == nullptr) {
        return result = QVX_ERR_INVALID_PARAMETERS;
    }
    if (!AnalyticsBuffersReady(cam, setupTag)) {
        return result = QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    // All kLoadableSettings mask slots are offered to the conversion.
    const int r = SetupOf(cam).ConvertMasks(m_pSettingMask[cam], nullptr, kLoadableSettings, true,
                                            masks, count, m_pAmf[cam]);
    if (r != QVX_OK) {
        if (created) {
            delete m_pAmf[cam];
            m_pAmf[cam] = nullptr;
        }
        return result = r;
    }
    return kMasksDone;
}

// Undoes a failed set-up: an engine made for it is deleted and an older engine is emptied with
// ClearAll. In both cases no filter counts as loaded.
void CQuorvex::FailSetup(int cam, bool created) {
    if (created) {
        delete m_pAmf[cam];
        m_pAmf[cam] = nullptr;
    } else if (m_pAmf[cam] != nullptr) {
        m_pAmf[cam]->ClearAll();
    }
    m_activeFilterCount[cam] = 0;
}

int CQuorvex::HaqApiInitialize(int cam, unsigned vgaMode) {
    const char* tag = "CQuorvex::HaqApiInitialize";
    // Only VGA modes 0, 1, 2 and 4 pass; the mode is not used any further in this call.
    if (vgaMode != 0 && vgaMode != 1 && vgaMode != 2 && vgaMode != 4) {
        LogError("CQuorvex()::HaqApiInitialize", "Unknown VGAMode: %d", static_cast<int>(vgaMode));
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // Set-up needs all of the slot's buffers, because Configure reads the stored filter, mask and
    // combination settings.
    if (!AnalyticsBuffersReady(cam, tag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    // The state is reset before set-up, and the engine is created on first use; created records
    // this, so a failure can delete it again.
    m_apiState[cam] = 0;
    bool created = false;
    if (m_pAmf[cam] == nullptr) {
        m_pAmf[cam] = new (std::nothrow) CHaqAmf();
        if (m_pAmf[cam] == nullptr) {
            LogError(tag, "Alloc fail m_pAmf[%d]: %d", cam, ENOMEM);
            m_activeFilterCount[cam] = 0;
            return QVX_ERR_MEMORY_ALLOCATION;
        }
        created = true;
    }
    SAmfLoadList loaded{};
    // Configure loads the stored settings into the engine and reports in loaded which settings
    // went in, in load order.
    const int r = SetupOf(cam).Configure(*m_pAmf[cam], m_pSettingFilter[cam], m_pSettingMask[cam],
                                         m_pSettingCombo[cam]->m_combo, loaded);
    if (r != QVX_OK) {
        FailSetup(cam, created);
        return r;
    }
    CommitLoad(cam, loaded);
    return QVX_OK;
}

void CQuorvex::CommitLoad(int cam, const SAmfLoadList& loaded) {
    // Example: if settings 2 and 5 load, count is 2 and m_loadedSetting holds 2 then 5, so engine
    // record k belongs to setting m_loadedSetting[k].
    m_activeFilterCount[cam] = loaded.count;
    for (int k = 0; k < loaded.count; ++k) {
        m_loadedSetting[cam][k] = loaded.setting[k];
    }
}

int CQuorvex::SetFilterCumlation(int cam, SFilterCumlation* values) {
    const char* tag = "CQuorvex::SetFilterCumlation";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!AnalyticsBuffersReady(cam, tag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    if (m_pAmf[cam] == nullptr) {
        LogError(tag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    // Cumulations need a loaded filter; the count is the one from the last successful set-up.
    const int count = m_activeFilterCount[cam];
    if (count == 0) {
        LogError(tag, "No filter.");
        return QVX_AMF_NO_FILTER;
    }
    // The engine counts its filters in load order, then the combination.
    SHaqAmfFilterStatistic engineValues{};
    // When values is null, the engine receives null and the host records keep their cumulations.
    const SHaqAmfFilterStatistic* given = nullptr;
    if (values != nullptr) {
        // Host values are indexed by setting number and engine values by load order. With settings
        // 2 and 5 loaded, engine values 0 and 1 take host values 2 and 5, and engine value 2 takes
        // the combination's host value at kAmfComboSlot.
        for (int k = 0; k < count; ++k) {
            engineValues.m_cumulation[k] = values->m_cumulation[m_loadedSetting[cam][k]];
        }
        engineValues.m_cumulation[count] = values->m_cumulation[kAmfComboSlot];
        given = &engineValues;
    }
    const int r = m_pAmf[cam]->SetFilterCumlation(count, given);
    // Any engine code not listed below leaves the result at -1.
    int result = -1;
    switch (r) {
        case CHaqAmf::kOk:
            result = QVX_OK;
            break;
        case CHaqAmf::kNullInput:
            LogError(tag, "Null input.");
            result = QVX_AMF_SET_NULL_INPUT;
            break;
        case CHaqAmf::kOverInput:
            LogError(tag, "Too many filters: %d.", count);
            result = QVX_AMF_OVER_INPUT;
            break;
        case CHaqAmf::kWrongData:
            LogError(tag, "Not match number of filters.");
            result = QVX_AMF_WRONG_DATA;
            break;
        case CHaqAmf::kAllocFailure:
            LogError(tag, "Alloc error.");
            result = QVX_AMF_MEMORY_ALLOCATION;
            break;
        default:
            break;
    }
    // The host's alert records take the given cumulations for every slot, whatever the engine
    // returned.
    if (values != nullptr) {
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            m_pAlarm[cam][i]->m_cumulation = values->m_cumulation[i];
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Frames

bool CQuorvex::GetMetaObjInFrame(int cam, META_DATA& data, bool useTime, long time,
                                 SDwbMetaObjectsInFrame** out) {
    const char* tag = "CQuorvex::GetMetaObjInFrame";
    if (!IsValidSlot(cam, tag)) {
        return false;
    }
    if (out == nullptr) {
        LogError(tag, "Null input.");
        return false;
    }
    // Without the lock, the frame record or list 0's objects, nothing is decoded and out is not
    // set.
    if (m_cs[cam] == nullptr || m_pHaqMeta[cam] == nullptr ||
        m_metaObjectsInfo[cam][0].m_pObject == nullptr) {
        LogError(tag, "m_pHaqMeta[%d] is NULL.", cam);
        return false;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    SDwbMetaObjectsInFrame& frame = *m_pHaqMeta[cam];
    CHaqMetaBinary decoder;
    decoder.Init(3, static_cast<int>(kMetaMaxObjects));

    // Without a time block the frame carries the local clock.
    for (SDwbMetaObjectList& list : m_metaObjectsInfo[cam]) {
        const int64_t now100ns = plat::UnixTime100nsNow();
        const uint32_t seconds = static_cast<uint32_t>(now100ns / 10000000);
        const uint32_t millis = static_cast<uint32_t>((now100ns / 10000) % 1000);
        frame.m_msec = frame.m_sec * 1000u + millis;
        frame.m_sec = seconds;
        // Both lists are emptied, so a call without data leaves no objects behind from the frame
        // before.
        list.m_numObject = 0;
        list.m_packageType = 0;
        list.m_listId = 0;
    }

    bool ok = true;
    if (data.m_pData != nullptr) {
        // A decode failure is only logged; whatever the decoder did read is still used.
        if (decoder.Decode(data.m_pData, data.m_dataSize) != CHaqMetaBinary::kOk) {
            LogError(tag, "ID[%d]: BinaryMetadata invalid.", cam);
        }
        uint32_t first = 0;
        uint32_t second = 0;
        // A time block replaces the local clock with the frame's own seconds and milliseconds.
        if (decoder.GetTime(first, second)) {
            frame.m_sec = first;
            frame.m_msec = second;
        }
        // useTime replaces only the seconds; the milliseconds stay those of the time block or the
        // local clock.
        if (useTime) {
            frame.m_sec = static_cast<uint32_t>(time);
        }
        // m_numList is set to 1 only here, so a frame with data exposes list 0 alone.
        frame.m_numList = 1;
        SDwbMetaObjectList& list = m_metaObjectsInfo[cam][0];
        list.m_numObject = decoder.DeclaredObjectCount();
        list.m_packageType = decoder.ObjectBlockType();
        list.m_listId = 0;
        // A declared count of kMetaMaxObjects or more makes the call return false without copying
        // any objects, and the declared count stays in the list.
        if (list.m_numObject >= kMetaMaxObjects) {
            LogError(tag, "m_pHaqMeta[%d] Too many object = %d.", cam,
                     static_cast<int>(list.m_numObject));
            ok = false;
        } else if (list.m_numObject > 0) {
            // A block cut short keeps only the records that are really there.
            list.m_numObject = decoder.CopyObjects(list.m_pObject, list.m_numObject);
        }
    }
    *out = m_pHaqMeta[cam];
    // out is set even when false is returned, so once the checks above pass the caller always gets
    // the slot's frame record.
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Alarms

void CQuorvex::GetAlarmFromAmf(int cam, SDwbMetaObjectsInFrame* frame, SDwbAmfAlertInfo** alerts) {
    const char* tag = "CQuorvex::GetAlarmFromAmf";
    if (!IsValidSlot(cam, tag)) {
        return;
    }
    if (alerts == nullptr) {
        LogError(tag, "Null input.");
        return;
    }
    // Without the slot's buffers, the caller gets null in every alert slot rather than old
    // pointers.
    if (!AnalyticsBuffersReady(cam, tag)) {
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            alerts[i] = nullptr;
        }
        return;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    for (int i = 0; i < kAmfAlertSlots; ++i) {
        // The caller receives the slot's own alert records, which are filled in below under the
        // lock.
        alerts[i] = m_pAlarm[cam][i];
    }
    auto clearAll = [&] {
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            m_pAlarm[cam][i]->m_numAlert = 0;
        }
    };
    const int count = m_activeFilterCount[cam];
    // With no engine or no loaded filter there is nothing to evaluate: every alert count goes to
    // zero, and the boxes are still converted for drawing.
    if (m_pAmf[cam] == nullptr || count == 0) {
        clearAll();
        ConvertBoxes(frame, m_coordScale, m_frameWidth, m_frameHeight);
        return;
    }
    CHaqAmf& engine = *m_pAmf[cam];
    // The engine has one record per loaded filter, plus one for the combination when it is set.
    // Example: 2 filters and a combination give 3 valid slots, records 0 to 2.
    const int validSlots = count + (engine.IsComboFilterSet() ? 1 : 0);
    SHaqAmfAlert fired{};
    int r = engine.SetObjectMetadata(frame, count, &fired);
    // The engine has seen the frame in grid units; the conversion is for the caller.
    ConvertBoxes(frame, m_coordScale, m_frameWidth, m_frameHeight);
    // The boxes are converted before the error check, so the caller gets host units either way.
    if (r != CHaqAmf::kOk) {
        clearAll();
        if (HasObjects(frame)) {
            LogError(tag, "[%d] SetObjectMetadata error: %d.", cam, -2200 - r);
        }
        return;
    }
    SDwbAmfAlertInfo* work = m_pAlarmWork[cam];
    r = engine.GetAlertDetail(count, work);
    if (r != CHaqAmf::kOk) {
        LogError(tag, "m_pAmf[%d] GetAlertDetail error: %d", cam, -2200 - r);
        return;
    }
    // Records that did not fire, or that lie beyond the valid ones, are emptied so their old
    // entries are not copied out.
    for (int k = 0; k < kAmfAlertSlots; ++k) {
        if (fired.m_fired[k] == 0 || k >= validSlots) {
            work[k].m_numAlert = 0;
        }
    }
    // Engine records follow the load order; the list of the last set-up says which setting
    // each came from.
    bool handed[kLoadableSettings] = {};
    for (int k = 0; k < count; ++k) {
        const int setting = m_loadedSetting[cam][k];
        CopyAlert(*m_pAlarm[cam][setting], work[k]);
        handed[setting] = true;
    }
    // Settings not loaded in the last set-up get an empty alert record.
    for (int i = 0; i < kLoadableSettings; ++i) {
        if (!handed[i]) {
            m_pAlarm[cam][i]->m_numAlert = 0;
        }
    }
    // The combination's engine record follows the filters at index count and goes to the fixed
    // combination slot.
    CopyAlert(*m_pAlarm[cam][kAmfComboSlot], work[count]);
}
