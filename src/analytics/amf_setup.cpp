// The conversion of a camera's analytics settings to engine units, their checks and the
// loading of the engine, shared by the facade's slot set-up and the alarm search.
#include "analytics/amf_setup.h"

#include <cmath>
#include <cstdarg>
#include <limits>

#include "analytics/haq_amf.h"
#include "quorvex/error_codes.h"
#include "support/meta_file_logger.h"

namespace {

// Event indices 0 to 4 are moving-object filters; ConvertEvent turns index 5 into bit 1 << 5 and
// counts it apart, and ValidateComboFilter refuses a member whose setting has this index.
constexpr int kParkingEvent = 5;              // settings index of the unattended-object filter
constexpr int64_t kMaxDurationMs = 43200000;  // twelve hours
constexpr int32_t kMaxCapacity = 32767;
constexpr uint32_t kMaxComboInterval = 9999;
// A combination slot holding this value has no member; ValidateComboFilter and Load stop reading
// members at the first one.
constexpr uint8_t kUnused = kAmfComboUnused;
// Log tags: Load picks the set-up or search tag from its EMessages argument, and the mix tag is
// used only for the line about mixed moving-object and unattended-object filters.
constexpr const char* kMixTag = "CQuorvex()::HaqApiInitialize";
constexpr const char* kSetupTag = "CQuorvex::HaqApiInitialize";
constexpr const char* kSearchTag = "CQuorvex::StartSearchAlarm";

// The format attribute lets GCC and Clang check each call's arguments against its printf-style
// format string, counting from parameter 2 with the variable arguments from 3.
void LogError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogError(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list is handed on as a va_list, so va_end has to run after VPrint and before
    // returning.
    CMetaFileLogger::Instance().VPrint(kLogError, tag, format, args);
    va_end(args);
}

// Whole part of a converted value, kept within 32 bits (a NaN becomes 0).
int32_t Whole(double v) {
    // A NaN is the only value not equal to itself; the range comparisons below are all false for
    // it, and casting it to int32_t would be undefined.
    if (!(v == v)) {
        return 0;
    }
    // Out-of-range doubles are clamped because casting them would be undefined: 3.0e9 becomes
    // 2147483647.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    // The cast truncates toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    return static_cast<int32_t>(v);
}

// Speeds are printed as whole numbers.
int AsWhole(float v) {
    // Used only to print speed limits in log lines; the checks themselves compare the floats.
    return Whole(static_cast<double>(v));
}

bool Within(float v, float lo, float hi) {
    // Both comparisons are false for a NaN, so a NaN limit always fails its range check.
    return v >= lo && v <= hi;  // false for NaN
}

// Checks one pair of speed limits; `name` is "Dv", "Dx" or "Dy".
int CheckSpeed(int cam, const char* name, float lo, float hi, float min, float max) {
    const char* tag = "CQuorvex::ValidateFilter";
    // Order matters for the log line: an inverted pair is reported first. A NaN passes this test
    // because the comparison is false, and is caught by Within below.
    if (lo > hi) {
        LogError(tag, "m_pAmf[%d] %s limit values are invalid. Upper=%d, Lower=%d", cam, name,
                 AsWhole(hi), AsWhole(lo));
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    // With a bound of 5, a Dx lower limit of -6 fails here; every failure in this function reports
    // the same code.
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
    // Same order as CheckSpeed: an inverted pair first, then each end against 1..bound, so a width
    // of 0 or bound + 1 (161 on the 160-wide grid) fails.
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
    // seconds is a 64-bit value, so the product of any 32-bit input cannot overflow. For example,
    // 2147484 s gives 2147484000 ms, which is above INT32_MAX and returns false.
    const int64_t ms = seconds * 1000;
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min()) {
        return false;
    }
    // out is written only on success; seconds is taken by value, so the same field can be passed
    // as input and output, as ConvertFilter does.
    out = static_cast<int32_t>(ms);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Checks of engine-form records

int CAmfSetup::ValidateFilter(const CHaqAmf* engine, const SDwbAmfFilter* filter) const {
    const int cam = m_cam;
    const char* tag = "CQuorvex::ValidateFilter";
    if (engine == nullptr) {
        LogError(tag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (filter == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    const SDwbAmfFilter& f = *filter;
    // Any other event index, including one ConvertEvent turned into 0, is refused before the node
    // list is read.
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

    // A line filter needs exactly two nodes and a direction of 0 to 2. An empty node list returns
    // the figure error without a log line.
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
    } else if (!engine->CheckConvexPolygon(f.m_numNode, f.m_nodeList)) {
        if (f.m_numNode > 0) {
            LogError(tag, "m_pAmf[%d] CheckConvexPolygon error", cam);
        }
        return QVX_ERR_INVALID_FIGURE;
    }

    // A scaled grid is always 160 x 120. A full-resolution grid is the frame itself, and its speed
    // bound grows with the square of width / 320: a width of 640 gives r = 2 and a bound of 20.
    const bool scaled = m_geometry.coordScale != 0;
    const int32_t maxX = scaled ? 160 : m_geometry.frameWidth;
    const int32_t maxY = scaled ? 120 : m_geometry.frameHeight;
    float speedBound = 5.0f;
    if (!scaled) {
        const double r = m_geometry.frameWidth / 320.0;
        speedBound = static_cast<float>(5.0 * r * r);
    }

    // r holds the result of the first sub-check that fails, which is returned as it is.
    int r = QVX_OK;
    // Durations here are already in milliseconds. The unsigned casts make a negative limit fail
    // the range test: -1 becomes 4294967295, which is above 43200000.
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

    // The node loop reads at most kAmfMaxNodes entries of the list, whatever m_numNode says.
    const int nodes = f.m_numNode < kAmfMaxNodes ? f.m_numNode : kAmfMaxNodes;
    for (int i = 0; i < nodes; ++i) {
        // Nodes may lie on the grid's edge: 0 and maxX are both accepted.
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

    // The size limits are checked for every event, line and unattended-object filters included.
    if ((r = CheckSize(cam, "Width", f.m_minWidth, f.m_maxWidth, maxX)) != QVX_OK) {
        return r;
    }
    return CheckSize(cam, "Height", f.m_minHeight, f.m_maxHeight, maxY);
}

int CAmfSetup::ValidateMask(const CHaqAmf* engine, const SDwbAmfNonDetectionArea* area) const {
    const int cam = m_cam;
    const char* tag = "CQuorvex::ValidateMask";
    if (engine == nullptr) {
        LogError(tag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (area == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (!engine->CheckConvexPolygon(area->m_numNode, area->m_nodeList)) {
        LogError(tag, "m_pAmf[%d] CheckConvexPolygon error", cam);
        return QVX_ERR_INVALID_FIGURE;
    }
    // A mask is drawn on the same grid as the filters of the camera.
    const uint32_t maxX =
        m_geometry.coordScale != 0 ? 160u : static_cast<uint32_t>(m_geometry.frameWidth);
    const uint32_t maxY =
        m_geometry.coordScale != 0 ? 120u : static_cast<uint32_t>(m_geometry.frameHeight);
    // The unsigned casts fold the test for negatives into a single comparison: an x of -1 becomes
    // 4294967295, which is above maxX.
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

int CAmfSetup::ValidateComboFilter(const CHaqAmf* engine, const SFilterSetting* const* settings,
                                   SDwbAmfComboFilter* combo) const {
    const int cam = m_cam;
    const char* outerTag = "CQuorvex::ValidateFilter";
    const char* tag = "CQuorvex::ValidateComboFilter";
    if (engine == nullptr) {
        LogError(outerTag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (combo == nullptr) {
        LogError(tag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // no points into the caller's record, so the rank rewrite below changes combo in place.
    uint8_t* no = combo->m_filterNo;
    // When all three slots are unused there is no combination, which is accepted. An unused first
    // slot followed by a used one is refused.
    if (no[0] == kUnused) {
        if (no[1] == kUnused && no[2] == kUnused) {
            return QVX_OK;
        }
        LogError(outerTag, "Inactive filter is ahead of active one.");
        return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
    }
    // A combination needs at least two members; a third is optional.
    if (no[1] == kUnused) {
        LogError(outerTag, "First and second filters must be active.");
        return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
    }
    // used is indexed by filter setting number, so a repeated number is caught whichever slots
    // hold it.
    bool used[kLoadable] = {};
    int members = 0;
    for (int p = 0; p < 3; ++p) {
        // The last member is checked like the others: no repeat, no parking filter.
        const bool last = p == 2 || no[p + 1] == kUnused;
        // Logic and interval belong to the link from member p to member p + 1, so they are checked
        // only for members that have a successor. The interval is in seconds, and Load later
        // multiplies it by 1000.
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
        // The number is range-checked before it indexes used or settings.
        if (no[p] >= kLoadable) {
            LogError(tag, "Illegal filter number: %u.", unsigned{no[p]});
            return QVX_ERR_INVALID_PARAMETERS;
        }
        if (used[no[p]]) {
            LogError(tag, "Filter[%u] is already used.", unsigned{no[p]});
            return QVX_ERR_DUPLICATED_FILTER_ID;
        }
        used[no[p]] = true;
        // A null settings array or a null entry skips the unattended-object check for that member.
        if (settings != nullptr && settings[no[p]] != nullptr &&
            settings[no[p]]->m_filter.m_event == kParkingEvent) {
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
    // Each member's rank is how many other members have a smaller number. The numbers are
    // distinct, so members 4, 1 and 3 become 2, 0 and 1.
    for (int p = 0; p < members; ++p) {
        rank[p] = 0;
        for (int q = 0; q < members; ++q) {
            if (no[q] < no[p]) {
                ++rank[p];
            }
        }
    }
    // Ranks are written back only after all of them are computed, because the counting loop still
    // reads the original numbers in no.
    for (int p = 0; p < members; ++p) {
        no[p] = rank[p];
    }
    return QVX_OK;
}

// ---------------------------------------------------------------------------------------------
// Conversion of settings to engine units

void CAmfSetup::ConvertEvent(SHaqAmfFilter& filter, int& dmoCount, int& dsoCount) {
    // Index e becomes bit 1 << e, so index 2 becomes 4 and index 5 becomes 32. An index above 5
    // becomes 0 and is counted in neither total.
    const uint16_t e = filter.m_event;
    filter.m_event = e <= kParkingEvent ? static_cast<uint16_t>(1u << e) : 0;
    if (e < kParkingEvent) {
        ++dmoCount;
    } else if (e == kParkingEvent) {
        ++dsoCount;
    }
}

// On a full-resolution grid, nodes drawn in 320 x 240 are stretched to the frame: at 640 x 480,
// (100, 50) becomes (200, 100).
void CAmfSetup::ScaleNodes(SHaqPoint* nodes, int count) const {
    const int s = m_geometry.coordScale;
    if (s == 0) {
        const float sx = static_cast<float>(m_geometry.frameWidth) / 320.0f;
        const float sy = static_cast<float>(m_geometry.frameHeight) / 240.0f;
        for (int n = 0; n < count; ++n) {
            nodes[n].m_x = Whole(static_cast<double>(nodes[n].m_x) * sx);
            nodes[n].m_y = Whole(static_cast<double>(nodes[n].m_y) * sy);
        }
        return;
    }
    // On a scaled grid the division is integer and truncates: with s = 2, (101, 50) becomes (50,
    // 25).
    for (int n = 0; n < count; ++n) {
        nodes[n].m_x /= s;
        nodes[n].m_y /= s;
    }
}

int CAmfSetup::ConvertFilter(SHaqAmfFilter& f, int32_t storedMinStay, int32_t storedMaxStay,
                             bool unattended, uint32_t speedDivisor) const {
    // storedMinStay and storedMaxStay are the values in seconds before conversion, kept only for
    // the log lines.
    const int cam = m_cam;
    // Durations: seconds to milliseconds, in 64 bits; the unattended-object filter's upper
    // limit is its lower one plus ten seconds.
    const int64_t upperSeconds = unattended ? int64_t{f.m_minStay} + 10 : int64_t{f.m_maxStay};
    if (!ToMilliseconds(upperSeconds, f.m_maxStay)) {
        LogError("CQuorvex::ValidateFilter",
                 "m_pAmf[%d] Duration Time limit values are invalid. Upper=%d.", cam,
                 storedMaxStay);
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }
    if (!ToMilliseconds(f.m_minStay, f.m_minStay)) {
        LogError("CQuorvex::ValidateFilter",
                 "m_pAmf[%d] Duration Time limit values are invalid. Lower=%d", cam, storedMinStay);
        return QVX_ERR_LOWER_ABOVE_UPPER;
    }

    // Coordinates, sizes and speeds to the engine's grid. Nodes beyond the list's capacity
    // are never read: such a filter fails its check afterwards.
    const int nodes = f.m_numNode <= kAmfMaxNodes ? f.m_numNode : 0;
    const int s = m_geometry.coordScale;
    // Sizes are read as unsigned before scaling. Speeds go from units per second in the 320 x 240
    // space to units per millisecond on the frame: a Dx of 100 at sx = 2 becomes 0.2.
    if (s == 0) {
        const float sx = static_cast<float>(m_geometry.frameWidth) / 320.0f;
        const float sy = static_cast<float>(m_geometry.frameHeight) / 240.0f;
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
    } else {
        // With s = 2, a width of 100 becomes 50. With speedDivisor 0 the divisor is s x 1000 =
        // 2000, so a Dx of 100 becomes 0.05.
        const uint32_t us = static_cast<uint32_t>(s);
        f.m_minWidth = static_cast<int32_t>(static_cast<uint32_t>(f.m_minWidth) / us);
        f.m_maxWidth = static_cast<int32_t>(static_cast<uint32_t>(f.m_maxWidth) / us);
        f.m_minHeight = static_cast<int32_t>(static_cast<uint32_t>(f.m_minHeight) / us);
        f.m_maxHeight = static_cast<int32_t>(static_cast<uint32_t>(f.m_maxHeight) / us);
        const float divisor =
            static_cast<float>(speedDivisor != 0 ? int64_t{speedDivisor} : int64_t{s} * 1000);
        f.m_minDx /= divisor;
        f.m_maxDx /= divisor;
        f.m_minDy /= divisor;
        f.m_maxDy /= divisor;
        f.m_minDv /= divisor;
        f.m_maxDv /= divisor;
    }
    // Nodes are scaled last, using the node count fixed above.
    ScaleNodes(f.m_nodeList, nodes);
    return QVX_OK;
}

// count, anyActive, dmoCount and dsoCount are only added to, never reset, so the caller has to
// start them at 0 and false.
int CAmfSetup::ConvertFilters(SFilterSetting* const* active, const SDwbAmfFilter* const* data,
                              SHaqAmfFilter* out, int8_t* sources, int& count, bool& anyActive,
                              int& dmoCount, int& dsoCount, uint32_t speedDivisor,
                              const CHaqAmf* engine) const {
    if (active == nullptr || out == nullptr || sources == nullptr) {
        LogError(kSetupTag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    for (int i = 0; i < kLoadable; ++i) {
        if (active[i] == nullptr) {
            continue;
        }
        SFilterSetting& setting = *active[i];
        // The deactivation is written into the caller's setting and lasts beyond this call.
        if (setting.m_filter.m_numNode == 0) {
            setting.m_active = false;
        }
        if (!setting.m_active) {
            continue;
        }
        // out and sources have room for kLoadable entries; a further active setting is refused.
        if (count >= kLoadable) {
            LogError(kSetupTag, "m_pAmf[%d] Too many filters.", m_cam);
            return QVX_ERR_INVALID_PARAMETERS;
        }
        anyActive = true;
        // The flag is cleared before the copy below, so a copy taken from the setting itself also
        // has it cleared.
        setting.m_filter.m_areaIntersect = 0;
        SHaqAmfFilter& f = out[count];
        f = data != nullptr && data[i] != nullptr ? *data[i] : setting.m_filter;
        // The durations are kept in seconds, as entered, for the log lines of ConvertFilter.
        const int32_t storedMinStay = f.m_minStay;
        const int32_t storedMaxStay = f.m_maxStay;
        ConvertEvent(f, dmoCount, dsoCount);
        // The totals accumulate over the loop, so the mix is refused at the first filter whose
        // kind differs from those converted before it.
        if (dmoCount > 0 && dsoCount > 0) {
            LogError(kMixTag, "Dmo filters and Dso filters are mixed.");
            return QVX_ERR_BOTH_DMO_AND_DSO;
        }
        // dsoCount is nonzero here only when no moving-object filter has been counted, because the
        // check above returns otherwise.
        int r = ConvertFilter(f, storedMinStay, storedMaxStay, dsoCount != 0, speedDivisor);
        // ValidateFilter sees the converted record: grid coordinates, and durations in
        // milliseconds.
        if (r == QVX_OK) {
            r = ValidateFilter(engine, &f);
        }
        if (r != QVX_OK) {
            return r;
        }
        // sources[k] records the setting that engine filter k came from; Load uses it to turn
        // combination members into engine positions.
        sources[count] = static_cast<int8_t>(i);
        ++count;
    }
    return QVX_OK;
}

int CAmfSetup::ConvertMasks(SMaskAreaSetting* const* active,
                            const SDwbAmfNonDetectionArea* const* data, int settings, bool scale,
                            SHaqAmfNonDetectionArea* out, int& count, const CHaqAmf* engine) const {
    // active must hold at least `settings` entries. Any count outside 0..kMaxAreas is refused with
    // the same log line as a null pointer.
    if (active == nullptr || out == nullptr || settings < 0 || settings > CHaqAmf::kMaxAreas) {
        LogError(kSetupTag, "Null input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    for (int i = 0; i < settings; ++i) {
        if (active[i] == nullptr) {
            continue;
        }
        SMaskAreaSetting& setting = *active[i];
        if (setting.m_area.m_numNode == 0) {
            setting.m_active = false;
        }
        if (!setting.m_active) {
            continue;
        }
        if (count >= CHaqAmf::kMaxAreas) {
            LogError(kSetupTag, "m_pAmf[%d] Too many masks.", m_cam);
            return QVX_ERR_INVALID_PARAMETERS;
        }
        SHaqAmfNonDetectionArea& m = out[count];
        m = data != nullptr && data[i] != nullptr ? *data[i] : setting.m_area;
        // Nodes beyond the list's capacity are not scaled, and the validation afterwards sees the
        // record as it stands.
        if (scale) {
            ScaleNodes(m.m_nodeList, m.m_numNode <= kAmfMaxNodes ? m.m_numNode : 0);
        }
        const int r = ValidateMask(engine, &m);
        if (r != QVX_OK) {
            return r;
        }
        ++count;
    }
    return QVX_OK;
}

// ---------------------------------------------------------------------------------------------
// Loading

int CAmfSetup::Load(CHaqAmf& engine, const SHaqAmfNonDetectionArea* masks, int maskCount,
                    const SHaqAmfFilter* filters, const SAmfLoadList& list,
                    const SDwbAmfComboFilter& combo, EMessages messages) const {
    const int cam = m_cam;
    const bool search = messages == kSearchMessages;
    const char* tag = search ? kSearchTag : kSetupTag;

    // The combination names filter settings; the engine knows its filters by their position
    // among those loaded.
    SHaqAmfComboFilter loaded = combo;
    // A combination is loaded only when its first two slots are used, the same condition
    // ValidateComboFilter enforces.
    const bool withCombo = combo.m_filterNo[0] != kUnused && combo.m_filterNo[1] != kUnused;
    if (withCombo) {
        // Each member, a filter setting number, is looked up in list.setting. With settings {0, 2,
        // 5} loaded, member 5 becomes engine position 2.
        for (int p = 0; p < 3 && combo.m_filterNo[p] != kUnused; ++p) {
            int position = -1;
            for (int k = 0; k < list.count; ++k) {
                if (list.setting[k] == combo.m_filterNo[p]) {
                    position = k;
                }
            }
            // A member whose setting was not loaded fails here, before the engine is touched.
            if (position < 0) {
                LogError(tag, "m_pAmf[%d] Filter[%u] of the combo filter is not active.", cam,
                         unsigned{combo.m_filterNo[p]});
                return QVX_ERR_INACTIVE_PRECEDES_ACTIVE;
            }
            loaded.m_filterNo[p] = static_cast<uint8_t>(position);
        }
    }

    // The engine is cleared first, so a failure in any later step leaves it partly configured.
    engine.ClearAll();
    SHaqAmfErrorInfo err{};
    // Masks are always set, even when maskCount is 0.
    int r = engine.SetNonDetectionAreas(maskCount, masks, &err);
    if (r != CHaqAmf::kOk) {
        if (r == CHaqAmf::kCollision) {
            LogError(tag, "m_pAmf[%d] Mask Areas overlapped error at index %d and %d.", cam,
                     err.m_firstIndex, err.m_secondIndex);
        } else {
            LogError(tag, "m_pAmf[%d] SetNonDetectionAreas error at index %d.", cam,
                     err.m_firstIndex);
        }
        // Engine codes are moved into the library's range: an engine result of 3 is returned as
        // -2203.
        return -2200 - r;
    }
    // With no filters, the set-up returns after the masks, while the search goes on to set or
    // clear the combination.
    if (list.count > 0) {
        r = engine.SetFilters(list.count, filters, &err);
        if (r != CHaqAmf::kOk) {
            if (search) {
                LogError(tag, "SetFilters error: %d at index %d at index %d.", -2200 - r,
                         err.m_firstIndex, err.m_secondIndex);
            } else {
                LogError(tag, "m_pAmf[%d] SetFilters error at index %d.", cam, err.m_firstIndex);
            }
            return -2200 - r;
        }
    } else if (!search) {
        return QVX_OK;
    }
    if (withCombo) {
        // Only the two links between members have intervals. Seconds become milliseconds: 5
        // becomes 5000, and the checked maximum 9999 becomes 9999000.
        loaded.m_interval[0] *= 1000;
        loaded.m_interval[1] *= 1000;
        r = engine.SetComboFilter(&loaded);
        if (r != CHaqAmf::kOk) {
            if (search) {
                LogError(tag, "SetComboFilter error: %d.", -2200 - r);
            } else {
                LogError(tag, "m_pAmf[%d] SetComboFilter error.", cam);
            }
            // A null-input result from the engine is logged but does not fail the load.
            if (r != CHaqAmf::kNullInput) {
                return -2200 - r;
            }
        }
    } else {
        // Without a combination, any combination left in the engine is cleared with a null
        // pointer.
        engine.SetComboFilter(nullptr);
        if (!search) {
            CMetaFileLogger::Instance().Print(kLogInfo, tag, "m_pAmf[%d] Inactive ComboFilter.",
                                              cam);
        }
    }
    return QVX_OK;
}

int CAmfSetup::Configure(CHaqAmf& engine, SFilterSetting* const* filters,
                         SMaskAreaSetting* const* masks, const SDwbAmfComboFilter& combo,
                         SAmfLoadList& list) const {
    // list is reset first, so after an early failure it names no loaded filter.
    list = SAmfLoadList{};
    // The rank rewrite goes into this copy; Load is given the untouched combo, whose members are
    // still setting numbers.
    SDwbAmfComboFilter checked = combo;
    int r = ValidateComboFilter(&engine, filters, &checked);
    if (r != QVX_OK) {
        return r;
    }
    // Each local array holds kLoadable entries, which matches the kLoadable settings passed to
    // each conversion.
    SHaqAmfFilter engineFilters[kLoadable] = {};
    SHaqAmfNonDetectionArea engineMasks[kLoadable] = {};
    int filterCount = 0;
    int maskCount = 0;
    bool anyActive = false;
    int dmoCount = 0;
    int dsoCount = 0;
    // speedDivisor 0 gives the live divisor of coordScale x 1000; the setting numbers go straight
    // into list.setting.
    r = ConvertFilters(filters, nullptr, engineFilters, list.setting, filterCount, anyActive,
                       dmoCount, dsoCount, 0, &engine);
    if (r != QVX_OK) {
        return r;
    }
    r = ConvertMasks(masks, nullptr, kLoadable, true, engineMasks, maskCount, &engine);
    if (r != QVX_OK) {
        return r;
    }
    // The no-filter result comes only after masks have been converted, so a bad mask is reported
    // ahead of it.
    if (!anyActive) {
        CMetaFileLogger::Instance().Print(kLogInfo, kSetupTag, "No filter is available");
        return QVX_AMF_NO_FILTER;
    }
    // Load reads list.count to map combination members, so it has to be set before the call.
    list.count = filterCount;
    r = Load(engine, engineMasks, maskCount, engineFilters, list, combo, kSetupMessages);
    if (r != QVX_OK) {
        // On a failed load the list is emptied, even though the engine may be partly configured.
        list.count = 0;
    }
    return r;
}
