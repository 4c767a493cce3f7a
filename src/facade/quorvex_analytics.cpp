// The facade's analytics: the per-slot settings and buffers, their checks and conversion to
// engine units, the engine's set-up, decoding a frame into objects, and the live alarm path.

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>

#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "platform/clock.h"
#include "platform/critical_section.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"

namespace {

constexpr int kFiltersDone = 10506;
constexpr int kMasksDone = 10505;
constexpr int kParkingEvent = 5;              // settings index of the unattended-object filter
constexpr int64_t kMaxDurationMs = 43200000;  // twelve hours
constexpr int32_t kMaxCapacity = 32767;
constexpr uint32_t kMaxComboInterval = 9999;
constexpr uint8_t kUnused = kAmfComboUnused;

void LogError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogError(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CMetaFileLogger::Instance().VPrint(kLogError, tag, format, args);
    va_end(args);
}

// Whole part of a converted value, kept within 32 bits (a NaN becomes 0).
int32_t Whole(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// Speeds are printed as whole numbers.
int AsWhole(float v) {
    return Whole(static_cast<double>(v));
}

bool Within(float v, float lo, float hi) {
    return v >= lo && v <= hi;  // false for NaN
}

// Checks one pair of speed limits; `name` is "Dv", "Dx" or "Dy".
int CheckSpeed(int cam, const char* name, float lo, float hi, float min, float max) {
    const char* tag = "CQuorvex::ValidateFilter";
    if (lo > hi) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Upper=%d, Lower=%d", cam, name,
                 AsWhole(hi), AsWhole(lo));
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    if (!Within(lo, min, max)) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Lower=%d", cam, name, AsWhole(lo));
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    if (!Within(hi, min, max)) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Upper=%d.", cam, name, AsWhole(hi));
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    return QVX_OK;
}

// Checks a pair of size limits against 1..bound; `name` is "Width" or "Height".
int CheckSize(int cam, const char* name, int32_t lo, int32_t hi, int32_t bound) {
    const char* tag = "CQuorvex::ValidateFilter";
    if (hi < lo) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Upper=%d, Lower=%d", cam, name, hi,
                 lo);
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    if (lo < 1 || lo > bound) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Lower=%d.", cam, name, lo);
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    if (hi < 1 || hi > bound) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Upper=%d.", cam, name, hi);
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    return QVX_OK;
}

// Seconds to milliseconds; false when the result does not fit the 32-bit field.
bool ToMilliseconds(int64_t seconds, int32_t& out) {
    const int64_t ms = seconds * 1000;
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min()) {
        return false;
    }
    out = static_cast<int32_t>(ms);
    return true;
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
    const uint32_t n = list.m_numObject < kMetaMaxObjects ? list.m_numObject : kMetaMaxObjects;
    auto scale = [](uint16_t v, uint32_t mul, uint32_t div) {
        return static_cast<uint16_t>(uint32_t{v} * mul / div);
    };
    uint32_t mulX = static_cast<uint32_t>(coordScale);
    uint32_t divX = 2;
    uint32_t mulY = mulX;
    uint32_t divY = 2;
    if (coordScale == 0) {
        if (frameWidth <= 0 || frameHeight <= 0) {
            return;
        }
        mulX = 160;
        divX = static_cast<uint32_t>(frameWidth);
        mulY = 120;
        divY = static_cast<uint32_t>(frameHeight);
    } else if (coordScale == 2) {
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

bool HasObjects(const SDwbMetaObjectsInFrame* frame) {
    return frame != nullptr && frame->m_numList >= 1 && frame->m_pList != nullptr &&
           frame->m_pList[0].m_numObject > 0;
}

// The alert record as the host reads it: counter, count and the valid entries.
void CopyAlert(SDwbAmfAlertInfo& to, const SDwbAmfAlertInfo& from) {
    to.m_cumulation = from.m_cumulation;
    to.m_numAlert = from.m_numAlert;
    std::memcpy(to.m_alert, from.m_alert, from.m_numAlert * sizeof(SDwbAmfAlertEntry));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers and stored settings

bool CQuorvex::AnalyticsBuffersReady(int cam, const char* tag) {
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
    for (int k = 0; k < 2 && failed == nullptr; ++k) {
        SDwbMetaObjectList& list = m_metaObjectsInfo[cam][k];
        if (list.m_pObject == nullptr) {
            list.m_pObject = new (std::nothrow) SHaqMetaBinaryObjectData[kMetaMaxObjects]();
        }
        if (list.m_pObject == nullptr) {
            failed = "m_metaObjectsInfo[%d] alloc err: %d";
        }
    }
    if (failed != nullptr) {
        LogError(tag, failed, cam, ENOMEM);
        FilterRelease(cam);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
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
    for (SDwbMetaObjectList& list : m_metaObjectsInfo[cam]) {
        delete[] list.m_pObject;
        list = SDwbMetaObjectList{};
    }
    delete m_pHaqMeta[cam];
    m_pHaqMeta[cam] = nullptr;
}

void CQuorvex::ReleaseEngine(int cam) {
    delete m_pAmf[cam];
    m_pAmf[cam] = nullptr;
    m_activeFilterCount[cam] = 0;
    m_apiState[cam] = 0;
}

int CQuorvex::SetAmfFilterSetting(int cam, int no, const SFilterSetting& setting) {
    const char* tag = "CQuorvex::SetAmfFilterSetting";
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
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
    if (!IsValidSlot(cam, tag) || setting == nullptr) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (no < 0 || no >= kSettingCount || m_cs[cam] == nullptr ||
        m_pSettingFilter[cam][no] == nullptr) {
        LogError(tag, "m_pSettingFilter[%d] is NULL.", cam);
        return QVX_ERR_NO_FILTER_SETTING;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    *setting = m_pSettingFilter[cam][no];
    return QVX_OK;
}

int CQuorvex::GetMaskFilterSetting(int cam, int no, SMaskAreaSetting** setting) {
    const char* tag = "CQuorvex::GetMaskFilterSetting";
    if (!IsValidSlot(cam, tag) || setting == nullptr) {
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
    if (!IsValidSlot(cam, tag) || setting == nullptr) {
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
    const char* tag = "CQuorvex::ValidateFilter";
    if (m_pAmf[cam] == nullptr) {
        LogError(tag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (filter == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    const SDwbAmfFilter& f = *filter;
    switch (f.m_event) {
        case CHaqAmf::kEventPresent:
        case CHaqAmf::kEventEnter:
        case CHaqAmf::kEventLeave:
        case CHaqAmf::kEventCount:
        case CHaqAmf::kEventLine:
        case CHaqAmf::kEventUnattended:
            break;
        default:
            LogError(tag, "m_pAmf[%d] Unknown event[%u].", cam, unsigned{f.m_event});
            return QVX_AMF_SET_UNKNOWN_EVENT;
    }

    if (f.m_event == CHaqAmf::kEventLine) {
        if (f.m_numNode != 2) {
            if (f.m_numNode != 0) {
                LogError(tag, "m_pAmf[%d] Illegal node num %d for passing filter.", cam,
                         int{f.m_numNode});
            }
            return QVX_ERR_INVALID_FIGURE;
        }
        if (f.m_direction > 2) {
            LogError(tag, "m_pAmf[%d] Illegal direction value %u for passing filter. ", cam,
                     unsigned{f.m_direction});
            return QVX_ERR_INVALID_PARAMETERS;
        }
    } else if (!m_pAmf[cam]->CheckConvexPolygon(f.m_numNode, f.m_nodeList)) {
        if (f.m_numNode > 0) {
            LogError(tag, "m_pAmf[%d] CheckConvexPolygon error", cam);
        }
        return QVX_ERR_INVALID_FIGURE;
    }

    const bool scaled = m_coordScale != 0;
    const int32_t maxX = scaled ? 160 : m_frameWidth;
    const int32_t maxY = scaled ? 120 : m_frameHeight;
    float speedBound = 5.0f;
    if (!scaled) {
        const double r = m_frameWidth / 320.0;
        speedBound = static_cast<float>(5.0 * r * r);
    }

    int r = QVX_OK;
    if (f.m_event == CHaqAmf::kEventUnattended) {
        if (f.m_maxStay < f.m_minStay) {
            LogError(tag, "m_pAmf[%d] Duration time limit values are invalid. Upper=%d, Lower=%d",
                     cam, f.m_maxStay, f.m_minStay);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
        if (static_cast<uint32_t>(f.m_minStay) > kMaxDurationMs) {
            LogError(tag, "m_pAmf[%d] Duration Time limit values are invalid. Lower=%d", cam,
                     f.m_minStay);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
        if (static_cast<uint32_t>(f.m_maxStay) > kMaxDurationMs) {
            LogError(tag, "m_pAmf[%d] Duration Time limit values are invalid. Upper=%d.", cam,
                     f.m_maxStay);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
    } else if (f.m_event == CHaqAmf::kEventCount) {
        if (f.m_maxCapacity < f.m_minCapacity) {
            LogError(tag, "m_pAmf[%d] capacity limit values are invalid. Upper=%d, Lower=%d", cam,
                     f.m_maxCapacity, f.m_minCapacity);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
        if (f.m_minCapacity < 1 || f.m_minCapacity > kMaxCapacity) {
            LogError(tag, "m_pAmf[%d] Capacity limit values are invalid. Lower=%d", cam,
                     f.m_minCapacity);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
        if (f.m_maxCapacity < 1 || f.m_maxCapacity > kMaxCapacity) {
            LogError(tag, "m_pAmf[%d] Capacity limit values are invalid. Upper=%d.", cam,
                     f.m_maxCapacity);
            return QVX_ERR_LOWER_ABOVE_UPPER;
        }
    } else if (f.m_event != CHaqAmf::kEventLine) {
        if (f.m_enableDv &&
            (r = CheckSpeed(cam, "Dv", f.m_minDv, f.m_maxDv, 0.0f, speedBound)) != QVX_OK) {
            return r;
        }
        if (f.m_enableDx &&
            (r = CheckSpeed(cam, "Dx", f.m_minDx, f.m_maxDx, -speedBound, speedBound)) != QVX_OK) {
            return r;
        }
        if (f.m_enableDy &&
            (r = CheckSpeed(cam, "Dy", f.m_minDy, f.m_maxDy, -speedBound, speedBound)) != QVX_OK) {
            return r;
        }
        if (f.m_collision > 4) {
            LogError(tag, "m_pAmf[%d] Illegal collision value %d.", cam, int{f.m_collision});
            return QVX_ERR_INVALID_PARAMETERS;
        }
    }

    const int nodes = f.m_numNode < kAmfMaxNodes ? f.m_numNode : kAmfMaxNodes;
    for (int i = 0; i < nodes; ++i) {
        if (f.m_nodeList[i].m_x < 0 || f.m_nodeList[i].m_x > maxX) {
            LogError(tag, "m_pAmf[%d] Invalid m_nodeList[%d].m_x value: %d.", cam, i,
                     f.m_nodeList[i].m_x);
            return QVX_ERR_INVALID_NODE;
        }
        if (f.m_nodeList[i].m_y < 0 || f.m_nodeList[i].m_y > maxY) {
            LogError(tag, "m_pAmf[%d] Invalid m_nodeList[%d].m_y value: %d.", cam, i,
                     f.m_nodeList[i].m_y);
            return QVX_ERR_INVALID_NODE;
        }
    }

    if ((r = CheckSize(cam, "Width", f.m_minWidth, f.m_maxWidth, maxX)) != QVX_OK) {
        return r;
    }
    return CheckSize(cam, "Height", f.m_minHeight, f.m_maxHeight, maxY);
}

int CQuorvex::ValidateMask(int cam, const SDwbAmfNonDetectionArea* area) {
    const char* tag = "CQuorvex::ValidateMask";
    if (m_pAmf[cam] == nullptr) {
        LogError(tag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (area == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!m_pAmf[cam]->CheckConvexPolygon(area->m_numNode, area->m_nodeList)) {
        LogError(tag, "m_pAmf[%d] CheckConvexPolygon error", cam);
        return QVX_ERR_INVALID_FIGURE;
    }
    // A mask is drawn on the same grid as the filters of the camera.
    const uint32_t maxX = m_coordScale != 0 ? 160u : static_cast<uint32_t>(m_frameWidth);
    const uint32_t maxY = m_coordScale != 0 ? 120u : static_cast<uint32_t>(m_frameHeight);
    for (int i = 0; i < area->m_numNode; ++i) {
        if (static_cast<uint32_t>(area->m_nodeList[i].m_x) > maxX) {
            LogError(tag, "m_pAmf[%d] Invalid m_nodeList[%d].m_x value: %d.", cam, i,
                     area->m_nodeList[i].m_x);
            return QVX_ERR_INVALID_NODE;
        }
        if (static_cast<uint32_t>(area->m_nodeList[i].m_y) > maxY) {
            LogError(tag, "m_pAmf[%d] Invalid m_nodeList[%d].m_y value: %d.", cam, i,
                     area->m_nodeList[i].m_y);
            return QVX_ERR_INVALID_NODE;
        }
    }
    return QVX_OK;
}

int CQuorvex::ValidateComboFilter(int cam, SDwbAmfComboFilter* combo) {
    const char* outerTag = "CQuorvex::ValidateFilter";
    const char* tag = "CQuorvex::ValidateComboFilter";
    if (m_pAmf[cam] == nullptr) {
        LogError(outerTag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (combo == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    uint8_t* no = combo->m_filterNo;
    if (no[0] == kUnused) {
        if (no[1] == kUnused && no[2] == kUnused) {
            return QVX_OK;
        }
        LogError(outerTag, "Inactive filter is ahead of active one.");
        return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
    }
    if (no[1] == kUnused) {
        LogError(outerTag, "First and second filters must be active.");
        return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
    }
    bool used[kLoadableSettings] = {};
    int members = 0;
    for (int p = 0; p < 3; ++p) {
        // The last member is checked like the others: no repeat, no parking filter.
        const bool last = p == 2 || no[p + 1] == kUnused;
        if (!last) {
            if (combo->m_logic[p] != 0) {
                LogError(tag, "Unknown logic value: %u.", unsigned{combo->m_logic[p]});
                return QVX_ERR_UNKNOWN_LOGIC;
            }
            if (combo->m_interval[p] > kMaxComboInterval) {
                LogError(tag, "Illegal interval value: %u.", combo->m_interval[p]);
                return QVX_ERR_LOWER_ABOVE_UPPER;
            }
        }
        if (no[p] >= kLoadableSettings) {
            LogError(tag, "Illegal filter number: %u.", unsigned{no[p]});
            return QVX_ERR_INVALID_PARAMETERS;
        }
        if (used[no[p]]) {
            LogError(tag, "Filter[%u] is already used.", unsigned{no[p]});
            return QVX_ERR_DUPLICATED_FILTER_ID;
        }
        used[no[p]] = true;
        if (m_pSettingFilter[cam][no[p]] != nullptr &&
            m_pSettingFilter[cam][no[p]]->m_filter.m_event == kParkingEvent) {
            LogError(tag, "Parking filter in combo filter.");
            return QVX_ERR_UNATTENDED_IN_SEQUENCE;
        }
        ++members;
        if (last) {
            break;
        }
    }
    // The engine sees each member as its rank among the members' numbers.
    uint8_t rank[3];
    for (int p = 0; p < members; ++p) {
        rank[p] = 0;
        for (int q = 0; q < members; ++q) {
            if (no[q] < no[p]) {
                ++rank[p];
            }
        }
    }
    for (int p = 0; p < members; ++p) {
        no[p] = rank[p];
    }
    return QVX_OK;
}

// ---------------------------------------------------------------------------------------------
// Engine set-up

void CQuorvex::AMFConversionEvent(int cam, SHaqAmfFilter* filters, int no, int& dmoCount,
                                  int& dsoCount, int index) {
    filters[index] = m_pSettingFilter[cam][no]->m_filter;
    const uint16_t e = filters[index].m_event;
    filters[index].m_event = e <= kParkingEvent ? static_cast<uint16_t>(1u << e) : 0;
    if (e < kParkingEvent) {
        ++dmoCount;
    } else if (e == kParkingEvent) {
        ++dsoCount;
    }
}

int CQuorvex::GetActiveFilterCount(int cam, SHaqAmfFilter* filters, int& result, bool created,
                                   bool& anyActive, int& count) {
    const char* setupTag = "CQuorvex()::HaqApiInitialize";
    if (!IsValidSlot(cam, setupTag) || filters == nullptr) {
        return result = QVX_ERR_INVALID_PARAMETERS;
    }
    if (!AnalyticsBuffersReady(cam, setupTag)) {
        return result = QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    auto fail = [&](int code) {
        if (created) {
            delete m_pAmf[cam];
            m_pAmf[cam] = nullptr;
        }
        result = code;
        return code;
    };
    int dmoCount = 0;
    int dsoCount = 0;
    const int s = m_coordScale;
    for (int i = 0; i < kLoadableSettings; ++i) {
        SFilterSetting& setting = *m_pSettingFilter[cam][i];
        if (setting.m_filter.m_numNode == 0) {
            setting.m_active = false;
        }
        if (!setting.m_active) {
            continue;
        }
        anyActive = true;
        setting.m_filter.m_areaIntersect = 0;
        AMFConversionEvent(cam, filters, i, dmoCount, dsoCount, count);
        if (dmoCount > 0 && dsoCount > 0) {
            LogError(setupTag, "Dmo filters and Dso filters are mixed.");
            return fail(QVX_ERR_BOTH_DMO_AND_DSO);
        }
        SHaqAmfFilter& f = filters[count];

        // Durations: seconds to milliseconds, in 64 bits; the unattended-object filter's upper
        // limit is its lower one plus ten seconds.
        const int64_t upperSeconds =
            dsoCount == 0 ? int64_t{f.m_maxStay} : int64_t{f.m_minStay} + 10;
        if (!ToMilliseconds(upperSeconds, f.m_maxStay)) {
            LogError("CQuorvex::ValidateFilter",
                     "m_pAmf[%d] Duration Time limit values are invalid. Upper=%d.", cam,
                     setting.m_filter.m_maxStay);
            return fail(QVX_ERR_LOWER_ABOVE_UPPER);
        }
        if (!ToMilliseconds(f.m_minStay, f.m_minStay)) {
            LogError("CQuorvex::ValidateFilter",
                     "m_pAmf[%d] Duration Time limit values are invalid. Lower=%d", cam,
                     setting.m_filter.m_minStay);
            return fail(QVX_ERR_LOWER_ABOVE_UPPER);
        }

        // Coordinates, sizes and speeds to the engine's grid. Nodes beyond the list's
        // capacity are never read: such a filter fails its check below.
        const int nodes = f.m_numNode <= kAmfMaxNodes ? f.m_numNode : 0;
        if (s == 0) {
            const float sx = static_cast<float>(m_frameWidth) / 320.0f;
            const float sy = static_cast<float>(m_frameHeight) / 240.0f;
            f.m_minWidth = Whole(static_cast<double>(static_cast<uint32_t>(f.m_minWidth)) * sx);
            f.m_maxWidth = Whole(static_cast<double>(static_cast<uint32_t>(f.m_maxWidth)) * sx);
            f.m_minHeight = Whole(static_cast<double>(static_cast<uint32_t>(f.m_minHeight)) * sy);
            f.m_maxHeight = Whole(static_cast<double>(static_cast<uint32_t>(f.m_maxHeight)) * sy);
            f.m_minDx = f.m_minDx * sx / 1000.0f;
            f.m_maxDx = f.m_maxDx * sx / 1000.0f;
            f.m_minDy = f.m_minDy * sy / 1000.0f;
            f.m_maxDy = f.m_maxDy * sy / 1000.0f;
            f.m_minDv = f.m_minDv * sx / 1000.0f;
            f.m_maxDv = f.m_maxDv * sx / 1000.0f;
            for (int n = 0; n < nodes; ++n) {
                f.m_nodeList[n].m_x = Whole(static_cast<double>(f.m_nodeList[n].m_x) * sx);
                f.m_nodeList[n].m_y = Whole(static_cast<double>(f.m_nodeList[n].m_y) * sy);
            }
        } else {
            const uint32_t us = static_cast<uint32_t>(s);
            f.m_minWidth = static_cast<int32_t>(static_cast<uint32_t>(f.m_minWidth) / us);
            f.m_maxWidth = static_cast<int32_t>(static_cast<uint32_t>(f.m_maxWidth) / us);
            f.m_minHeight = static_cast<int32_t>(static_cast<uint32_t>(f.m_minHeight) / us);
            f.m_maxHeight = static_cast<int32_t>(static_cast<uint32_t>(f.m_maxHeight) / us);
            const float divisor = static_cast<float>(s * 1000);
            f.m_minDx /= divisor;
            f.m_maxDx /= divisor;
            f.m_minDy /= divisor;
            f.m_maxDy /= divisor;
            f.m_minDv /= divisor;
            f.m_maxDv /= divisor;
            for (int n = 0; n < nodes; ++n) {
                f.m_nodeList[n].m_x /= s;
                f.m_nodeList[n].m_y /= s;
            }
        }

        result = ValidateFilter(cam, &f);
        if (result != QVX_OK) {
            return fail(result);
        }
        m_setupSource[cam][count] = static_cast<int8_t>(i);
        ++count;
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
    const int s = m_coordScale;
    for (int i = 0; i < kLoadableSettings; ++i) {
        SMaskAreaSetting& setting = *m_pSettingMask[cam][i];
        if (setting.m_area.m_numNode == 0) {
            setting.m_active = false;
        }
        if (!setting.m_active) {
            continue;
        }
        SHaqAmfNonDetectionArea& m = masks[count];
        m = setting.m_area;
        const int nodes = m.m_numNode <= kAmfMaxNodes ? m.m_numNode : 0;
        for (int n = 0; n < nodes; ++n) {
            if (s == 0) {
                const float sx = static_cast<float>(m_frameWidth) / 320.0f;
                const float sy = static_cast<float>(m_frameHeight) / 240.0f;
                m.m_nodeList[n].m_x = Whole(static_cast<double>(m.m_nodeList[n].m_x) * sx);
                m.m_nodeList[n].m_y = Whole(static_cast<double>(m.m_nodeList[n].m_y) * sy);
            } else {
                m.m_nodeList[n].m_x /= s;
                m.m_nodeList[n].m_y /= s;
            }
        }
        result = ValidateMask(cam, &m);
        if (result != QVX_OK) {
            if (created) {
                delete m_pAmf[cam];
                m_pAmf[cam] = nullptr;
            }
            return result;
        }
        ++count;
    }
    return kMasksDone;
}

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
    if (vgaMode != 0 && vgaMode != 1 && vgaMode != 2 && vgaMode != 4) {
        LogError("CQuorvex()::HaqApiInitialize", "Unknown VGAMode: %d", static_cast<int>(vgaMode));
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!AnalyticsBuffersReady(cam, tag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    m_apiState[cam] = 0;
    const SDwbAmfComboFilter stored = m_pSettingCombo[cam]->m_combo;
    SHaqAmfComboFilter combo = stored;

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

    int r = ValidateComboFilter(cam, &combo);
    if (r != QVX_OK) {
        FailSetup(cam, created);
        return r;
    }

    SHaqAmfFilter filters[kLoadableSettings] = {};
    SHaqAmfNonDetectionArea masks[kLoadableSettings] = {};
    int result = 0;
    int filterCount = 0;
    int maskCount = 0;
    bool anyActive = false;
    r = GetActiveFilterCount(cam, filters, result, created, anyActive, filterCount);
    if (r != kFiltersDone) {
        FailSetup(cam, created);
        return r;
    }
    r = SettheMask(cam, masks, result, created, maskCount);
    if (r != kMasksDone) {
        FailSetup(cam, created);
        return r;
    }
    if (!anyActive) {
        CMetaFileLogger::Instance().Print(kLogInfo, tag, "No filter is available");
        FailSetup(cam, created);
        return QVX_AMF_NO_FILTER;
    }

    // The combination names stored settings; the engine knows its filters by their position
    // among those loaded.
    const bool withCombo = stored.m_filterNo[0] != kUnused && stored.m_filterNo[1] != kUnused;
    if (withCombo) {
        for (int p = 0; p < 3 && stored.m_filterNo[p] != kUnused; ++p) {
            int position = -1;
            for (int k = 0; k < filterCount; ++k) {
                if (m_setupSource[cam][k] == stored.m_filterNo[p]) {
                    position = k;
                }
            }
            if (position < 0) {
                LogError(tag, "m_pAmf[%d] Filter[%u] of the combo filter is not active.", cam,
                         unsigned{stored.m_filterNo[p]});
                FailSetup(cam, created);
                return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
            }
            combo.m_filterNo[p] = static_cast<uint8_t>(position);
        }
    }

    CHaqAmf& engine = *m_pAmf[cam];
    engine.ClearAll();
    SHaqAmfErrorInfo err{};
    r = engine.SetNonDetectionAreas(maskCount, masks, &err);
    if (r != CHaqAmf::kOk) {
        if (r == CHaqAmf::kCollision) {
            LogError(tag, "m_pAmf[%d] Mask Areas overlapped error at index %d and %d.", cam,
                     err.m_firstIndex, err.m_secondIndex);
        } else {
            LogError(tag, "m_pAmf[%d] SetNonDetectionAreas error at index %d.", cam,
                     err.m_firstIndex);
        }
        FailSetup(cam, created);
        return -2200 - r;
    }
    r = engine.SetFilters(filterCount, filters, &err);
    if (r != CHaqAmf::kOk) {
        LogError(tag, "m_pAmf[%d] SetFilters error at index %d.", cam, err.m_firstIndex);
        FailSetup(cam, created);
        return -2200 - r;
    }
    if (withCombo) {
        combo.m_interval[0] *= 1000;
        combo.m_interval[1] *= 1000;
        r = engine.SetComboFilter(&combo);
        if (r != CHaqAmf::kOk) {
            LogError(tag, "m_pAmf[%d] SetComboFilter error.", cam);
            if (r != CHaqAmf::kNullInput) {
                FailSetup(cam, created);
                return -2200 - r;
            }
        }
    } else {
        engine.SetComboFilter(nullptr);
        CMetaFileLogger::Instance().Print(kLogInfo, tag, "m_pAmf[%d] Inactive ComboFilter.", cam);
    }

    m_activeFilterCount[cam] = filterCount;
    for (int k = 0; k < filterCount; ++k) {
        m_loadedSetting[cam][k] = m_setupSource[cam][k];
    }
    return QVX_OK;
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
    const int count = m_activeFilterCount[cam];
    if (count == 0) {
        LogError(tag, "No filter.");
        return QVX_AMF_NO_FILTER;
    }
    // The engine counts its filters in load order, then the combination.
    SHaqAmfFilterStatistic engineValues{};
    const SHaqAmfFilterStatistic* given = nullptr;
    if (values != nullptr) {
        for (int k = 0; k < count; ++k) {
            engineValues.m_cumulation[k] = values->m_cumulation[m_loadedSetting[cam][k]];
        }
        engineValues.m_cumulation[count] = values->m_cumulation[kAmfComboSlot];
        given = &engineValues;
    }
    const int r = m_pAmf[cam]->SetFilterCumlation(count, given);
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
        list.m_numObject = 0;
        list.m_packageType = 0;
        list.m_listId = 0;
    }

    bool ok = true;
    if (data.m_pData != nullptr) {
        if (decoder.Decode(data.m_pData, data.m_dataSize) != CHaqMetaBinary::kOk) {
            LogError(tag, "ID[%d]: BinaryMetadata invalid.", cam);
        }
        uint32_t first = 0;
        uint32_t second = 0;
        if (decoder.GetTime(first, second)) {
            frame.m_sec = first;
            frame.m_msec = second;
        }
        if (useTime) {
            frame.m_sec = static_cast<uint32_t>(time);
        }
        frame.m_numList = 1;
        SDwbMetaObjectList& list = m_metaObjectsInfo[cam][0];
        list.m_numObject = decoder.DeclaredObjectCount();
        list.m_packageType = decoder.ObjectBlockType();
        list.m_listId = 0;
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
    if (!AnalyticsBuffersReady(cam, tag)) {
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            alerts[i] = nullptr;
        }
        return;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    for (int i = 0; i < kAmfAlertSlots; ++i) {
        alerts[i] = m_pAlarm[cam][i];
    }
    auto clearAll = [&] {
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            m_pAlarm[cam][i]->m_numAlert = 0;
        }
    };
    const int count = m_activeFilterCount[cam];
    if (m_pAmf[cam] == nullptr || count == 0) {
        clearAll();
        ConvertBoxes(frame, m_coordScale, m_frameWidth, m_frameHeight);
        return;
    }
    CHaqAmf& engine = *m_pAmf[cam];
    const int validSlots = count + (engine.IsComboFilterSet() ? 1 : 0);
    SHaqAmfAlert fired{};
    int r = engine.SetObjectMetadata(frame, count, &fired);
    // The engine has seen the frame in grid units; the conversion is for the caller.
    ConvertBoxes(frame, m_coordScale, m_frameWidth, m_frameHeight);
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
    for (int i = 0; i < kLoadableSettings; ++i) {
        if (!handed[i]) {
            m_pAlarm[cam][i]->m_numAlert = 0;
        }
    }
    CopyAlert(*m_pAlarm[cam][kAmfComboSlot], work[count]);
}
