// Evaluation of frames: tracks, the events of the filters, sparse reports, sequences and the
// alert details; the rules are those of docs/analytics-engine.md.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "analytics/haq_amf.h"

namespace {

constexpr uint16_t kMovingBlock = 0x1001;
constexpr uint16_t kStaticBlockFirst = 0x1002;
constexpr uint16_t kStaticBlockLast = 0x1003;

// Inclusive bounds; a NaN value fails both comparisons.
bool Within(double v, float lo, float hi) {
    return v >= static_cast<double>(lo) && v <= static_cast<double>(hi);
}

bool WithinStay(int64_t stay, const SHaqAmfFilter& f) {
    return stay >= f.m_minStay && stay <= f.m_maxStay;
}

// A stay above INT32_MAX milliseconds, about 24.8 days, is reported as INT32_MAX.
int32_t ClampStay(int64_t ms) {
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

}  // namespace

// Size limits compare the extent as the record gives it. When any speed limit is enabled, an
// object without a measured speed never qualifies. That covers the first frame of its track and a
// frame with no elapsed time.
bool CHaqAmf::Qualifies(const SLoadedFilter& lf, const SObjectView& v) const {
    const SHaqAmfFilter& f = lf.cfg;
    if (v.width < f.m_minWidth || v.width > f.m_maxWidth || v.height < f.m_minHeight ||
        v.height > f.m_maxHeight) {
        return false;
    }
    if (!lf.anySpeed) {
        return true;
    }
    if (!v.hasSpeed) {
        return false;
    }
    return (!f.m_enableDx || Within(v.dx, f.m_minDx, f.m_maxDx)) &&
           (!f.m_enableDy || Within(v.dy, f.m_minDy, f.m_maxDy)) &&
           (!f.m_enableDv || Within(v.dv, f.m_minDv, f.m_maxDv));
}

// The collision mode picks the test: 0 uses the box centre, 1 the middle of the box's bottom edge
// (y2, with y growing downwards), 2 any contact with the box and 3 the whole box. Every other
// value uses CoversHalfBox.
bool CHaqAmf::InArea(const SLoadedFilter& lf, const SObjectView& v) const {
    switch (lf.cfg.m_collision) {
        case 0:
            return amfgeo::ContainsPoint(lf.area, v.centre);
        case 1:
            return amfgeo::ContainsPoint(lf.area, {v.centre.x, v.box.y2});
        case 2:
            return amfgeo::TouchesBox(lf.area, v.box);
        case 3:
            return amfgeo::ContainsBox(lf.area, v.box);
        default:
            return amfgeo::CoversHalfBox(lf.area, v.box);
    }
}

// Entries beyond kAmfMaxAlertEntries for a slot are dropped. For a tracked object, the slot's bit
// and the entry's position are stored in the track, so the combination can find and copy that
// track's entry.
void CHaqAmf::AddEntry(int slot, const SHaqAmfAlertEntry& e, STrack* track) {
    SSlotReport& r = m_report[slot];
    if (r.count >= kAmfMaxAlertEntries) {
        return;
    }
    if (track != nullptr) {
        track->pendingBits = static_cast<uint8_t>(track->pendingBits | (1u << slot));
        track->entryIndex[slot] = static_cast<uint16_t>(r.count);
    }
    r.entries[r.count++] = e;
}

// Decides whether a slot's entries of this frame count as an alert. With an interval of 5000 ms
// and the last report at 10000, entries at 12000 are discarded because 2000 < 5000, while entries
// at 15000 report. A report adds the entry count to the cumulation and sets the slot's bit in
// m_reportedMask.
bool CHaqAmf::Report(int slot, int32_t interval, int64_t nowMs) {
    SSlotReport& r = m_report[slot];
    if (r.count == 0) {
        return false;
    }
    if (interval > 0 && r.hasLastReport && nowMs - r.lastReportMs < interval) {
        // Suppressed entries are cleared, so GetAlertDetail shows none for this frame.
        r.count = 0;
        return false;
    }
    r.hasLastReport = true;
    r.lastReportMs = nowMs;
    r.cumulation += r.count;
    m_reportedMask |= 1u << slot;
    return true;
}

// Pairs the frame's records with the previous frame's tracks by identifier. Every step that may
// allocate comes before the pool or the free list is touched: the scratch resizes, collecting
// ended tracks and ReserveTracks. So a bad_alloc leaves the set as it was.
void CHaqAmf::MatchTracks(STrackSet& set, const SHaqMetaBinaryObjectData* objects, uint32_t n,
                          int64_t nowMs) {
    m_views.resize(n);
    m_nextKeys.resize(n);
    m_endedTracks.clear();

    for (uint32_t i = 0; i < n; ++i) {
        const SHaqMetaBinaryObjectData& o = objects[i];
        SObjectView& v = m_views[i];
        v.rec = &o;
        const int64_t x1 = std::min(o.m_boxX1, o.m_boxX2);
        const int64_t x2 = std::max(o.m_boxX1, o.m_boxX2);
        const int64_t y1 = std::min(o.m_boxY1, o.m_boxY2);
        const int64_t y2 = std::max(o.m_boxY1, o.m_boxY2);
        // Coordinates are doubled so the centre stays an integer: a box from x 10 to 15 has centre
        // 25, that is 12.5 grid units.
        v.box = {2 * x1, 2 * y1, 2 * x2, 2 * y2};
        v.centre = {x1 + x2, y1 + y2};
        // Width and height come from the corners as given, not from the ordered ones.
        v.width = int32_t{o.m_boxX2} - int32_t{o.m_boxX1};
        v.height = int32_t{o.m_boxY2} - int32_t{o.m_boxY1};
        v.visible = true;
        // An object whose centre lies in any non-detection area is hidden from every filter but is
        // still tracked.
        for (int a = 0; a < m_areaCount; ++a) {
            if (amfgeo::ContainsPoint(m_areas[a], v.centre)) {
                v.visible = false;
                break;
            }
        }
        v.first = false;
        v.prevSlot = -1;
        v.slot = -1;
        m_nextKeys[i] = {o.m_objectId, i};
    }
    // Ordering by position within one identifier puts the earliest record of a repeated identifier
    // first, so that record gets the track.
    std::sort(m_nextKeys.begin(), m_nextKeys.end(), [](const SKey& a, const SKey& b) {
        return a.id < b.id || (a.id == b.id && a.pos < b.pos);
    });

    // Merge with the previous frame's keys, both sorted by identifier.
    size_t j = 0;
    size_t newTracks = 0;
    const std::vector<SKey>& prev = set.keys;
    for (size_t k = 0; k < m_nextKeys.size(); ++k) {
        const SKey key = m_nextKeys[k];
        if (k > 0 && m_nextKeys[k - 1].id == key.id) {
            continue;  // a repeated identifier: its first record counts
        }
        // Previous identifiers passed over here are absent from this frame, so their tracks end.
        while (j < prev.size() && prev[j].id < key.id) {
            m_endedTracks.push_back(prev[j].pos);
            ++j;
        }
        SObjectView& v = m_views[key.pos];
        v.first = true;
        if (j < prev.size() && prev[j].id == key.id) {
            v.prevSlot = static_cast<int>(prev[j].pos);
            ++j;
        } else {
            ++newTracks;
        }
    }
    for (; j < prev.size(); ++j) {
        m_endedTracks.push_back(prev[j].pos);
    }
    // Ended tracks are listed in the order they had in their last frame, so leave entries come out
    // in that order.
    std::sort(m_endedTracks.begin(), m_endedTracks.end(),
              [&set](uint32_t a, uint32_t b) { return set.pool[a].order < set.pool[b].order; });
    // With this reserve, the emplace_back below stays within capacity and cannot throw.
    ReserveTracks(set, newTracks);
    for (const uint32_t p : m_endedTracks) {
        // Ended tracks may still receive leave entries this frame, so bits left from the previous
        // frame must not count.
        set.pool[p].pendingBits = 0;
    }

    // The frame's tracks, in the order of its records.
    uint32_t order = 0;
    for (uint32_t i = 0; i < n; ++i) {
        SObjectView& v = m_views[i];
        v.hasSpeed = false;
        v.dx = v.dy = v.dv = 0.0;
        if (!v.first) {
            continue;
        }
        if (v.prevSlot >= 0) {
            v.slot = v.prevSlot;
        } else {
            if (!set.freeSlots.empty()) {
                v.slot = static_cast<int>(set.freeSlots.back());
                set.freeSlots.pop_back();
            } else {
                v.slot = static_cast<int>(set.pool.size());
                set.pool.emplace_back();
            }
            set.pool[static_cast<size_t>(v.slot)] = STrack{};
            set.pool[static_cast<size_t>(v.slot)].id = v.rec->m_objectId;
        }
        STrack& t = set.pool[static_cast<size_t>(v.slot)];
        // Example: the centre moves from 20 to 30 doubled units in 500 ms, so dx = 10 / 2 / 500 =
        // 0.01 grid units per ms, and the stored speed is 10 per second.
        if (t.frames > 0 && nowMs > t.lastMs) {
            const double elapsed = static_cast<double>(nowMs - t.lastMs);
            v.dx = static_cast<double>(v.centre.x - t.cx) / 2.0 / elapsed;
            v.dy = static_cast<double>(v.centre.y - t.cy) / 2.0 / elapsed;
            v.dv = std::sqrt(v.dx * v.dx + v.dy * v.dy);
            v.hasSpeed = true;
        }
        ++t.frames;
        // order counts only first records, that is, the tracks of this frame.
        t.order = order++;
        t.lastMs = nowMs;
        t.cx = v.centre.x;
        t.cy = v.centre.y;
        t.speed = static_cast<float>(v.dv * 1000.0);
        t.pendingBits = 0;
    }

    // Keys of the frame for the next one: sorted identifiers and their slots.
    size_t out = 0;
    // Rewrites m_nextKeys in place, which works because out never passes k. Each identifier keeps
    // one key, whose pos becomes the track's slot. SetObjectMetadata swaps the result into
    // set.keys after evaluation.
    for (size_t k = 0; k < m_nextKeys.size(); ++k) {
        if (k > 0 && m_nextKeys[k - 1].id == m_nextKeys[k].id) {
            continue;
        }
        m_nextKeys[out++] = {m_nextKeys[k].id,
                             static_cast<uint32_t>(m_views[m_nextKeys[k].pos].slot)};
    }
    m_nextKeys.resize(out);
}

// Counts the new tracks that freed slots cannot take. Example: pool size 60 with capacity 64, 2
// free slots and 10 new tracks means 8 are appended. 68 exceeds 64, so capacity becomes max(68,
// 128) = 128.
void CHaqAmf::ReserveTracks(STrackSet& set, size_t more) {
    const size_t reused = std::min(more, set.freeSlots.size());
    const size_t needed = set.pool.size() + (more - reused);
    if (needed > set.pool.capacity()) {
        set.pool.reserve(std::max(needed, 2 * set.pool.capacity()));
    }
    // The free list's capacity follows the pool's, so ReleaseEndedTracks never reallocates.
    set.freeSlots.reserve(set.pool.capacity());
}

// Runs after the filters and the combination, so the ended tracks' records stay readable until
// then.
void CHaqAmf::ReleaseEndedTracks(STrackSet& set) {
    for (const uint32_t p : m_endedTracks) {
        set.freeSlots.push_back(p);
    }
}

SHaqAmfAlertEntry CHaqAmf::ObjectEntry(const SObjectView& v, const STrack& t, int32_t stayMs,
                                       int32_t detail) {
    // Speed in grid units per second; the centre is halved back from doubled units.
    const float speed = v.hasSpeed ? static_cast<float>(v.dv * 1000.0) : 0.0f;
    return {t.id,
            static_cast<float>(v.centre.x) / 2.0f,
            static_cast<float>(v.centre.y) / 2.0f,
            speed,
            stayMs,
            detail};
}

// Present, enter, leave and unattended events share the area evaluation.
void CHaqAmf::EvaluateFilter(int index, STrackSet& set, int64_t nowMs) {
    switch (m_filters[index].cfg.m_event) {
        case kEventLine:
            EvaluateLine(index, set);
            break;
        case kEventCount:
            EvaluateCount(index);
            break;
        default:
            EvaluateArea(index, set, nowMs);
            break;
    }
}

void CHaqAmf::EvaluateArea(int index, STrackSet& set, int64_t nowMs) {
    const SLoadedFilter& lf = m_filters[index];
    const SHaqAmfFilter& f = lf.cfg;
    const uint16_t event = f.m_event;

    for (const SObjectView& v : m_views) {
        // Repeated identifiers carry no track and are skipped.
        if (v.slot < 0) {
            continue;
        }
        STrack& t = set.pool[static_cast<size_t>(v.slot)];
        SFilterState& st = t.f[index];
        // Being in implies being inside, so whether the object qualifies matters only inside.
        if (!v.visible || !InArea(lf, v)) {
            // An object that is hidden or outside leaves the area. For a leave filter, an entry
            // follows when its stay fits the limits.
            if (st.in) {
                st.in = false;
                const int64_t stay = nowMs - st.enteredMs;
                if (event == kEventLeave && WithinStay(stay, f)) {
                    AddEntry(index, ObjectEntry(v, t, ClampStay(stay), 0), &t);
                }
            }
            continue;
        }
        // A non-qualifying object inside keeps its state: if it was in, it stays in with its entry
        // time, but it gives no entry this frame.
        if (!Qualifies(lf, v)) {
            continue;
        }
        if (!st.in) {
            st.in = true;
            st.enteredMs = nowMs;
            if (event == kEventEnter) {
                AddEntry(index, ObjectEntry(v, t, 0, 0), &t);
            }
        }
        const int64_t stay = nowMs - st.enteredMs;
        // Present reports in every frame while the stay is within limits. Unattended reports once
        // per track, since unattendedDone is reset only when its slot gets a new track.
        if (event == kEventPresent && WithinStay(stay, f)) {
            AddEntry(index, ObjectEntry(v, t, ClampStay(stay), 0), &t);
        } else if (event == kEventUnattended && !st.unattendedDone && WithinStay(stay, f)) {
            st.unattendedDone = true;
            AddEntry(index, ObjectEntry(v, t, ClampStay(stay), 0), &t);
        }
    }

    // Tracks that ended with this frame leave the areas they were in.
    if (event == kEventLeave) {
        // Position and speed of these entries are those of the track's last frame.
        for (const uint32_t p : m_endedTracks) {
            STrack& t = set.pool[p];
            const SFilterState& st = t.f[index];
            const int64_t stay = nowMs - st.enteredMs;
            if (st.in && WithinStay(stay, f)) {
                AddEntry(index,
                         {t.id, static_cast<float>(t.cx) / 2.0f, static_cast<float>(t.cy) / 2.0f,
                          t.speed, ClampStay(stay), 0},
                         &t);
            }
        }
    }
}

// Counts visible, qualifying objects inside the area. It adds one entry, with the count as detail,
// only when the count moves into range from outside. With limits 2 to 4, counts 1, 3, 4, 5, 3 give
// entries in the second and fifth frames. After ResetTracking the state starts out of range.
void CHaqAmf::EvaluateCount(int index) {
    const SLoadedFilter& lf = m_filters[index];
    const SHaqAmfFilter& f = lf.cfg;
    uint32_t inside = 0;
    for (const SObjectView& v : m_views) {
        if (v.slot >= 0 && v.visible && InArea(lf, v) && Qualifies(lf, v)) {
            ++inside;
        }
    }
    SSlotReport& r = m_report[index];
    // A negative lower limit acts as 0.
    const bool inRange = inside >= static_cast<uint32_t>(std::max(f.m_minCapacity, 0)) &&
                         static_cast<int64_t>(inside) <= f.m_maxCapacity;
    if (inRange && !r.countInRange) {
        AddEntry(index, {0, 0.0f, 0.0f, 0.0f, 0, static_cast<int32_t>(inside)}, nullptr);
    }
    r.countInRange = inRange;
}

void CHaqAmf::EvaluateLine(int index, STrackSet& set) {
    const SLoadedFilter& lf = m_filters[index];
    const SHaqAmfFilter& f = lf.cfg;
    for (const SObjectView& v : m_views) {
        if (v.slot < 0 || !v.visible) {
            continue;
        }
        const int side = amfgeo::SideOf(lf.lineFrom, lf.lineTo, v.centre);
        if (side == 0) {
            continue;  // on the line: the remembered side holds
        }
        STrack& t = set.pool[static_cast<size_t>(v.slot)];
        SFilterState& st = t.f[index];
        // A change of side counts as a crossing only if the move from the last position beside the
        // line meets the segment itself. Passing beyond the segment's ends only updates the side.
        if (st.side != 0 && side != st.side) {
            const bool met =
                amfgeo::MoveMeetsSegment({st.sideX, st.sideY}, v.centre, lf.lineFrom, lf.lineTo);
            // Left to right is direction 1 and right to left is 2; a filter direction of 0 accepts
            // both.
            const int direction = st.side < 0 ? 1 : 2;
            if (met && (f.m_direction == 0 || f.m_direction == direction) && Qualifies(lf, v)) {
                AddEntry(index, ObjectEntry(v, t, 0, direction), &t);
            }
        }
        st.side = static_cast<int8_t>(side);
        st.sideX = v.centre.x;
        st.sideY = v.centre.y;
    }
}

// Stage k means the first k members have fired, so member[k] is expected next. It must come within
// m_interval[k-1] ms of the previous step, where 0 means no limit. With two members and interval
// 3000, the first member at 1000 sets stage 1. The second at 3500 completes the sequence and
// returns true. At 5000 it would be late, and stage 1 would remain until the first member fires
// again.
bool CHaqAmf::AdvanceSequence(uint8_t& stage, int64_t& stepMs, uint32_t reported,
                              int64_t nowMs) const {
    const uint8_t* member = m_combo.m_filterNo;
    if (stage > 0 && (reported & (1u << member[stage])) != 0) {
        const uint32_t interval = m_combo.m_interval[stage - 1];
        if (interval == 0 || nowMs - stepMs <= static_cast<int64_t>(interval)) {
            ++stage;
            stepMs = nowMs;
            if (stage == m_comboMembers) {
                stage = 0;
                return true;
            }
            // A step taken this frame does not also restart the sequence, even if the first member
            // reported too.
            return false;
        }
    }
    // A late or absent step falls through to here, where a report of the first member restarts the
    // sequence from this frame.
    if ((reported & (1u << member[0])) != 0) {
        stage = 1;
        stepMs = nowMs;
    }
    return false;
}

// Called after every filter has reported, so m_reportedMask already reflects sparse suppression.
void CHaqAmf::EvaluateCombination(STrackSet& set, int64_t nowMs) {
    const int slot = m_filterCount;
    const int last = m_combo.m_filterNo[m_comboMembers - 1];
    if (m_comboPerObject) {
        auto step = [&](STrack& t) {
            // Only filters that both gave this track an entry and reported this frame advance its
            // sequence.
            const uint32_t reported = t.pendingBits & m_reportedMask;
            if (reported != 0 && AdvanceSequence(t.seqStage, t.seqStepMs, reported, nowMs)) {
                // Completion needs the last member's bit, so that member's entryIndex for this
                // track was set in this frame.
                AddEntry(slot, m_report[last].entries[t.entryIndex[last]], nullptr);
            }
        };
        for (const SObjectView& v : m_views) {
            if (v.slot >= 0) {
                step(set.pool[static_cast<size_t>(v.slot)]);
            }
        }
        for (const uint32_t p : m_endedTracks) {
            step(set.pool[p]);
        }
    } else if ((m_reportedMask & 0x3Fu) != 0 &&
               AdvanceSequence(m_globalStage, m_globalStepMs, m_reportedMask, nowMs)) {
        // The scene-wide sequence copies the first entry of the last member, since count entries
        // belong to no object.
        AddEntry(slot, m_report[last].entries[0], nullptr);
    }
    Report(slot, m_combo.m_sparseAlertInterval, nowMs);
}

int CHaqAmf::SetObjectMetadata(const SHaqMetaObjectsInFrame* frame, int count,
                               SHaqAmfAlert* alert) {
    if (frame == nullptr || alert == nullptr) {
        return kNullInput;
    }
    // On this failure, and on the null checks, alert is left untouched.
    if (count != m_filterCount) {
        return kWrongData;
    }
    const SDwbMetaObjectList* list = nullptr;
    // Only the first list of the frame is read, and objects beyond kMetaMaxObjects are ignored.
    if (frame->m_numList >= 1) {
        if (frame->m_pList == nullptr) {
            return kNullInput;
        }
        list = &frame->m_pList[0];
    }
    const uint32_t n = list != nullptr ? std::min(list->m_numObject, kMetaMaxObjects) : 0;
    if (n > 0 && list->m_pObject == nullptr) {
        return kNullInput;
    }
    // Storage is obtained here when no filters were ever loaded.
    if (!m_entryStore && !EnsureStorage()) {
        return kAllocFailure;
    }

    // Cleared before the early return below, so a frame of another block type yields no alerts and
    // leaves the tracks unchanged.
    std::memset(alert, 0, sizeof(*alert));
    for (SSlotReport& r : m_report) {
        r.count = 0;
    }
    m_reportedMask = 0;

    // Seconds plus the millisecond field reduced below 1000: sec 12 with msec 1250 gives 12250.
    const int64_t nowMs = int64_t{frame->m_sec} * 1000 + frame->m_msec % 1000;
    // Time running backwards starts tracking afresh but keeps the cumulations.
    if (m_hasTime && nowMs < m_lastMs) {
        ResetTracking();
    }
    m_hasTime = true;
    m_lastMs = nowMs;

    int kind = -1;
    if (list != nullptr) {
        if (list->m_packageType == kMovingBlock) {
            kind = kKindMoving;
        } else if (list->m_packageType >= kStaticBlockFirst &&
                   list->m_packageType <= kStaticBlockLast) {
            kind = kKindStatic;
        }
    }
    if (kind < 0) {
        return kOk;
    }
    STrackSet& set = m_sets[kind];
    try {
        MatchTracks(set, list->m_pObject, n, nowMs);
    } catch (const std::bad_alloc&) {
        return kAllocFailure;  // the tracks of the previous frame are still in place
    }
    // Filters of the other kind are not evaluated, and their slots keep the zero counts set above.
    for (int i = 0; i < m_filterCount; ++i) {
        if (m_filters[i].kind == kind) {
            EvaluateFilter(i, set, nowMs);
            Report(i, m_filters[i].cfg.m_sparseAlertInterval, nowMs);
        }
    }
    if (m_comboSet && kind == kKindMoving) {
        EvaluateCombination(set, nowMs);
    }
    ReleaseEndedTracks(set);
    // The new keys become the set's keys, and the old vector is reused as scratch for the next
    // frame.
    std::swap(set.keys, m_nextKeys);
    // One flag per filter plus one for the combination slot.
    for (int k = 0; k <= m_filterCount; ++k) {
        alert->m_fired[k] = (m_reportedMask >> k) & 1u;
    }
    return kOk;
}

// Copies what the last SetObjectMetadata left, so info must have room for count + 1 records.
int CHaqAmf::GetAlertDetail(int count, SHaqAmfAlertInfo* info) {
    if (info == nullptr) {
        return kNullInput;
    }
    if (count != m_filterCount) {
        return kWrongData;
    }
    for (int k = 0; k <= count; ++k) {
        const SSlotReport& r = m_report[k];
        info[k].m_cumulation = r.cumulation;
        info[k].m_numAlert = r.count;
        if (r.count > 0) {
            std::memcpy(info[k].m_alert, r.entries, r.count * sizeof(SHaqAmfAlertEntry));
        }
    }
    return kOk;
}
