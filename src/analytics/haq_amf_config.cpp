// Configuration of the engine: areas, filters, the combination and the alert counters.

#include <new>

#include "analytics/haq_amf.h"

namespace {

constexpr uint8_t kUnused = kAmfComboUnused;

bool IsKnownEvent(uint16_t event) {
    switch (event) {
        case CHaqAmf::kEventPresent:
        case CHaqAmf::kEventEnter:
        case CHaqAmf::kEventLeave:
        case CHaqAmf::kEventCount:
        case CHaqAmf::kEventLine:
        case CHaqAmf::kEventUnattended:
            return true;
        default:
            return false;
    }
}

// Limits of an enabled speed: ordered, and numbers (a NaN compares false).
bool SpeedLimitsOk(bool enabled, float lo, float hi) {
    // A disabled pair of limits is not checked at all.
    return !enabled || lo <= hi;
}

// A null err is allowed and simply receives nothing.
void SetError(SHaqAmfErrorInfo* err, int first, int second) {
    if (err != nullptr) {
        err->m_firstIndex = first;
        err->m_secondIndex = second;
    }
}

}  // namespace

CHaqAmf::CHaqAmf() {
    ResetTracking();
}

CHaqAmf::~CHaqAmf() = default;

// Bounds are inclusive: a coordinate equal to plus or minus kCoordLimit passes.
bool CHaqAmf::NodesInRange(const SHaqPoint* nodes, int n) {
    for (int i = 0; i < n; ++i) {
        if (nodes[i].m_x < -amfgeo::kCoordLimit || nodes[i].m_x > amfgeo::kCoordLimit ||
            nodes[i].m_y < -amfgeo::kCoordLimit || nodes[i].m_y > amfgeo::kCoordLimit) {
            return false;
        }
    }
    return true;
}

// Checks run in a fixed order, so the first rule that fails sets the result. An unknown event
// gives 2 before a node count above kMaxNodes gives 4, and both come before any 6. out may be left
// half filled on failure; SetFilters commits nothing until every filter has passed.
int CHaqAmf::CheckFilter(const SHaqAmfFilter& f, SLoadedFilter& out) const {
    if (!IsKnownEvent(f.m_event)) {
        return kUnknownEvent;
    }
    if (f.m_numNode > kMaxNodes) {
        return kOverNode;
    }
    if (!NodesInRange(f.m_nodeList, f.m_numNode)) {
        return kWrongData;
    }
    // Starts from a blank record, so no area or line of an earlier filter remains in it.
    out = SLoadedFilter{};
    out.cfg = f;
    if (f.m_event == kEventLine) {
        const SHaqPoint& a = f.m_nodeList[0];
        const SHaqPoint& b = f.m_nodeList[1];
        // A line filter needs exactly two distinct nodes and a direction of 0, 1 or 2, the values
        // EvaluateLine compares with.
        if (f.m_numNode != 2 || (a.m_x == b.m_x && a.m_y == b.m_y) || f.m_direction > 2) {
            return kWrongData;
        }
        out.lineFrom = amfgeo::Doubled(a);
        out.lineTo = amfgeo::Doubled(b);
    } else {
        // Area-type filters need a usable polygon and a collision mode from 0 to 4, the cases
        // InArea tells apart.
        if (!CheckConvexPolygon(f.m_numNode, f.m_nodeList) || f.m_collision > 4) {
            return kWrongData;
        }
        amfgeo::BuildArea(f.m_nodeList, f.m_numNode, out.area);
    }
    if (f.m_minWidth > f.m_maxWidth || f.m_minHeight > f.m_maxHeight ||
        !SpeedLimitsOk(f.m_enableDx, f.m_minDx, f.m_maxDx) ||
        !SpeedLimitsOk(f.m_enableDy, f.m_minDy, f.m_maxDy) ||
        !SpeedLimitsOk(f.m_enableDv, f.m_minDv, f.m_maxDv) || f.m_sparseAlertInterval < 0) {
        return kWrongData;
    }
    // Stay limits are checked only for the events that measure time spent inside.
    const bool usesStay =
        f.m_event == kEventPresent || f.m_event == kEventLeave || f.m_event == kEventUnattended;
    if (usesStay && (f.m_minStay < 0 || f.m_minStay > f.m_maxStay)) {
        return kWrongData;
    }
    if (f.m_event == kEventCount && f.m_minCapacity > f.m_maxCapacity) {
        return kWrongData;
    }
    // Unattended filters see objects of the static blocks; every other event sees objects of the
    // moving block.
    out.kind = f.m_event == kEventUnattended ? kKindStatic : kKindMoving;
    // Lets Qualifies skip the speed test, which needs a previous frame, when no speed limit is
    // enabled.
    out.anySpeed = f.m_enableDx || f.m_enableDy || f.m_enableDv;
    return kOk;
}

// Allocates the alert entry store once and gives each alert slot its fixed slice of
// kAmfMaxAlertEntries. Later calls only reserve track and scratch capacity. Returns false instead
// of throwing when memory is lacking.
bool CHaqAmf::EnsureStorage() {
    if (!m_entryStore) {
        // With nothrow, new yields null instead of throwing, and the next check relies on that.
        m_entryStore.reset(new (std::nothrow)
                               SHaqAmfAlertEntry[kAmfAlertSlots * kAmfMaxAlertEntries]);
        if (!m_entryStore) {
            return false;
        }
        for (int k = 0; k < kAmfAlertSlots; ++k) {
            m_report[k].entries = m_entryStore.get() + k * kAmfMaxAlertEntries;
        }
    }
    // Room for a typical scene up front; larger scenes grow the storage once.
    try {
        constexpr size_t kInitialObjects = 64;
        for (STrackSet& set : m_sets) {
            set.pool.reserve(kInitialObjects);
            set.freeSlots.reserve(kInitialObjects);
            set.keys.reserve(kInitialObjects);
        }
        m_views.reserve(kInitialObjects);
        m_nextKeys.reserve(kInitialObjects);
        m_endedTracks.reserve(kInitialObjects);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Forgets tracks, timers, sequences and count states but keeps the configuration and the
// cumulations. It runs on every successful configuration call and whenever frame time goes
// backwards.
void CHaqAmf::ResetTracking() {
    m_hasTime = false;
    m_lastMs = 0;
    m_globalStage = 0;
    m_globalStepMs = 0;
    for (STrackSet& set : m_sets) {
        set.pool.clear();
        set.freeSlots.clear();
        set.keys.clear();
    }
    for (SSlotReport& r : m_report) {
        r.count = 0;
        r.hasLastReport = false;
        r.lastReportMs = 0;
        r.countInRange = false;
    }
}

// Always succeeds, and the cumulations are zeroed as well as the tracking state.
int CHaqAmf::ClearAll() {
    m_areaCount = 0;
    m_filterCount = 0;
    m_comboSet = false;
    m_comboMembers = 0;
    for (SSlotReport& r : m_report) {
        r.cumulation = 0;
    }
    ResetTracking();
    return kOk;
}

int CHaqAmf::SetNonDetectionAreas(int count, const SHaqAmfNonDetectionArea* areas,
                                  SHaqAmfErrorInfo* err) {
    // Cleared first, so the record reads 0, 0 on success and on failures that concern the whole
    // call.
    SetError(err, 0, 0);
    // A negative count is wrong data (6), tested before the limit (3).
    if (count < 0) {
        return kWrongData;
    }
    if (count > kMaxAreas) {
        return kOverInput;
    }
    if (count > 0 && areas == nullptr) {
        return kNullInput;
    }
    // Built in a local array, so a failure at any entry or pair leaves m_areas and m_areaCount as
    // they were.
    amfgeo::SConvexArea prepared[kMaxAreas];
    for (int i = 0; i < count; ++i) {
        const SHaqAmfNonDetectionArea& a = areas[i];
        if (a.m_numNode > kMaxNodes) {
            SetError(err, i, 0);
            return kOverNode;
        }
        if (!NodesInRange(a.m_nodeList, a.m_numNode) ||
            !CheckConvexPolygon(a.m_numNode, a.m_nodeList)) {
            SetError(err, i, 0);
            return kWrongData;
        }
        amfgeo::BuildArea(a.m_nodeList, a.m_numNode, prepared[i]);
    }
    // Each pair is compared once, and the first overlapping pair found is reported with the lower
    // index first.
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (amfgeo::AreasOverlap(prepared[i], prepared[j])) {
                SetError(err, i, j);
                return kCollision;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        m_areas[i] = prepared[i];
    }
    m_areaCount = count;
    // Unlike SetFilters, this keeps the alert cumulations.
    ResetTracking();
    return kOk;
}

int CHaqAmf::SetFilters(int count, const SHaqAmfFilter* filters, SHaqAmfErrorInfo* err) {
    SetError(err, 0, 0);
    if (count < 0) {
        return kWrongData;
    }
    if (count > kMaxFilters) {
        return kOverInput;
    }
    if (count > 0 && filters == nullptr) {
        return kNullInput;
    }
    SLoadedFilter prepared[kMaxFilters];
    for (int i = 0; i < count; ++i) {
        const int r = CheckFilter(filters[i], prepared[i]);
        if (r != kOk) {
            SetError(err, i, 0);
            return r;
        }
    }
    // Storage is obtained before anything is replaced, so result 9 also leaves the previous
    // filters in place.
    if (!EnsureStorage()) {
        return kAllocFailure;
    }
    for (int i = 0; i < count; ++i) {
        m_filters[i] = prepared[i];
    }
    m_filterCount = count;
    m_comboSet = false;
    m_comboMembers = 0;
    // Every cumulation restarts at 0, the combination's included, because slot positions follow
    // the new filter list.
    for (SSlotReport& r : m_report) {
        r.cumulation = 0;
    }
    ResetTracking();
    return kOk;
}

int CHaqAmf::SetComboFilter(const SHaqAmfComboFilter* combo) {
    if (combo == nullptr) {
        m_comboSet = false;
        m_comboMembers = 0;
        ResetTracking();
        return kOk;
    }
    // A third member is present unless its entry holds kUnused; the first two entries are always
    // read.
    const int members = combo->m_filterNo[2] == kUnused ? 2 : 3;
    for (int p = 0; p < members; ++p) {
        const uint8_t no = combo->m_filterNo[p];
        // Members must name loaded filters, never an unattended one, and no filter may appear
        // twice. The combination is evaluated only on frames of the moving block.
        if (no >= m_filterCount || m_filters[no].cfg.m_event == kEventUnattended) {
            return kWrongData;
        }
        for (int q = 0; q < p; ++q) {
            if (combo->m_filterNo[q] == no) {
                return kWrongData;
            }
        }
    }
    // 0 is the only logic value accepted, one for each link between consecutive members.
    if (combo->m_logic[0] != 0 || (members == 3 && combo->m_logic[1] != 0)) {
        return kUnknownAlgorithm;
    }
    if (combo->m_sparseAlertInterval < 0) {
        return kWrongData;
    }
    m_combo = *combo;
    m_comboMembers = members;
    // Per-object sequences follow each track through the members. A count member's entries belong
    // to no object, so any such member switches the combination to one sequence for the whole
    // scene.
    m_comboPerObject = true;
    for (int p = 0; p < members; ++p) {
        if (m_filters[m_combo.m_filterNo[p]].cfg.m_event == kEventCount) {
            m_comboPerObject = false;
        }
    }
    m_comboSet = true;
    // The combination's counter is the slot right after the filters.
    m_report[m_filterCount].cumulation = 0;
    ResetTracking();
    return kOk;
}

// values must hold count + 1 counters. Entry count goes to the combination slot even when no
// combination is set.
int CHaqAmf::SetFilterCumlation(int count, const SHaqAmfFilterStatistic* values) {
    if (values == nullptr) {
        return kNullInput;
    }
    if (count > kMaxFilters) {
        return kOverInput;
    }
    if (count < 0 || count != m_filterCount) {
        return kWrongData;
    }
    for (int k = 0; k <= count; ++k) {
        m_report[k].cumulation = values->m_cumulation[k];
    }
    return kOk;
}
