/*
 * Generates seeded random scenes and runs each one through a CEngineHarness twice and through
 * CReference; all three runs must agree exactly on every slot's entries, fired flag and cumulative
 * count. CReference::Step keeps state across calls: per-kind track maps, per-track per-filter
 * state and per-slot report state. Frames must therefore be fed in time order, and a timestamp
 * that goes backwards clears everything except the cumulative counts. Within one frame it
 * deduplicates records, updates tracks and speeds, evaluates each filter, thins reports with
 * Sparse, advances the combination and then drops the tracks that did not appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "analytics/engine_harness.h"

// Random tracks cut into frames go through the engine twice and through a reference
// evaluation written here straight from the rules, in plain doubles and maps, with other
// geometry: all three must give the same alerts, frame by frame.

namespace {

using Pt = std::pair<double, double>;

// Z component of (a-o)×(b-o): positive when b lies counterclockwise of o→a, zero when collinear.
// For example, Cross((0,0),(1,0),(0,1)) = 1.
double Cross(Pt o, Pt a, Pt b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

// Closed convex polygon: the point is on no outer side of any edge, whichever the orientation.
bool InPolygon(const std::vector<Pt>& poly, Pt p) {
    bool anyPos = false;
    bool anyNeg = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const double c = Cross(poly[i], poly[(i + 1) % poly.size()], p);
        anyPos |= c > 0;
        anyNeg |= c < 0;
    }
    // A zero cross product never sets a flag, so points on an edge count as inside. For the square
    // (0,0),(10,0),(10,10),(0,10), the point (5,0) gives 0 for the first edge and positive values
    // for the others, so it is inside. An empty polygon has no edges and also returns true.
    return !(anyPos && anyNeg);
}

// Only a bounding-box test, so it means "on the segment" only for a point already known to be
// collinear; SegmentsMeet calls it just after a zero sign.
bool OnSegment(Pt a, Pt b, Pt p) {
    return std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
           std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
}

int Sgn(double v) {
    return (v > 0) - (v < 0);
}

// True for a proper crossing, where each segment's ends lie strictly on opposite sides of the
// other's line. It is also true when an endpoint touches the other segment or the segments overlap
// collinearly.
bool SegmentsMeet(Pt a, Pt b, Pt c, Pt d) {
    const int d1 = Sgn(Cross(c, d, a));
    const int d2 = Sgn(Cross(c, d, b));
    const int d3 = Sgn(Cross(a, b, c));
    const int d4 = Sgn(Cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        return true;
    }
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
           (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

// Shoelace formula; the absolute value makes the result independent of vertex orientation.
double Area(const std::vector<Pt>& p) {
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        s += p[i].first * p[(i + 1) % p.size()].second - p[(i + 1) % p.size()].first * p[i].second;
    }
    return std::fabs(s) / 2;
}

// The box clipped by each edge of the polygon in turn.
double BoxAreaInPolygon(const std::vector<Pt>& poly, double x1, double y1, double x2, double y2) {
    // Starts from the box's four corners; each pass clips the current shape against one polygon
    // edge.
    std::vector<Pt> shape = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    // The vertex average of a convex, non-degenerate polygon lies strictly inside it, so its side
    // of each edge marks the inner side whatever the winding.
    Pt centroid{0, 0};
    for (Pt q : poly) {
        centroid.first += q.first / poly.size();
        centroid.second += q.second / poly.size();
    }
    for (size_t i = 0; i < poly.size() && !shape.empty(); ++i) {
        Pt a = poly[i];
        Pt b = poly[(i + 1) % poly.size()];
        // Multiplying by this sign makes inner points positive for either winding.
        const double inside = Sgn(Cross(a, b, centroid));
        std::vector<Pt> next;
        for (size_t k = 0; k < shape.size(); ++k) {
            Pt p = shape[k];
            Pt q = shape[(k + 1) % shape.size()];
            const double cp = Cross(a, b, p) * inside;
            const double cq = Cross(a, b, q) * inside;
            // Points on the edge line (cp == 0) are kept, so a box that only touches the boundary
            // keeps its touching edge.
            if (cp >= 0) {
                next.push_back(p);
            }
            if ((cp >= 0) != (cq >= 0)) {
                // Only reached when the signs differ, so cp - cq is never zero; t is the fraction
                // along p→q where the edge line is crossed.
                const double t = cp / (cp - cq);
                next.push_back(
                    {p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
            }
        }
        shape = next;
    }
    // Fewer than three vertices left means the box and polygon share no area.
    return shape.size() < 3 ? 0.0 : Area(shape);
}

// One filter's configuration together with its node list converted to doubles for the geometry
// helpers.
struct SRefFilter {
    SHaqAmfFilter cfg;
    std::vector<Pt> poly;
};

// State of one track against one filter. in and entered hold the current stay in the area, side
// and sidePt hold the last off-line side and the point it was seen at, and unattendedDone limits
// the event-32 report.
struct SRefFilterState {
    bool in = false;
    int64_t entered = 0;
    int side = 0;
    Pt sidePt{0, 0};
    bool unattendedDone = false;
};

// Last position, time and speed of one object id within one kind. order is its index among the
// deduplicated objects of its last frame, and stage and stepMs hold its progress through a
// per-object combination. The six filter states cover at most five moving filters plus one
// event-32 filter from RandomScene.
struct SRefTrack {
    double cx = 0;
    double cy = 0;
    int64_t last = 0;
    bool seen = false;
    float speed = 0;
    int order = 0;  // position in its last frame
    SRefFilterState f[6];
    int stage = 0;
    int64_t stepMs = 0;
};

// Per-frame view of one record. The centre is kept as a double and may be a half-integer; dx, dy
// and dv are only valid when hasSpeed is set, and visible is false when the centre lies in any
// mask.
struct SRefObject {
    uint32_t id;
    double cx, cy, x1, y1, x2, y2;
    int w, h;
    bool hasSpeed;
    double dx, dy, dv;
    bool visible;
};

class CReference {
public:
    std::vector<SRefFilter> filters;
    std::vector<std::vector<Pt>> masks;
    bool comboSet = false;
    SHaqAmfComboFilter combo{};
    // One cumulative report count per slot: up to six filters plus the combination slot at index
    // filters.size().
    uint32_t cumulation[7] = {};

    std::vector<testkit::SSlotResult> Step(int64_t now, uint16_t type,
                                           const std::vector<SHaqMetaBinaryObjectData>& recs) {
        const int n = static_cast<int>(filters.size());
        std::vector<testkit::SSlotResult> out(static_cast<size_t>(n) + 1);
        // A timestamp earlier than the previous one resets tracks, sparse and count state and the
        // global combination stage. cumulation is left untouched, so counts keep growing across
        // the reset. hasTime stops this from happening on the very first frame.
        if (hasTime && now < last) {
            tracks[0].clear();
            tracks[1].clear();
            for (auto& s : slots) {
                s = SSlot{};
            }
            globalStage = 0;
        }
        // The time is recorded even for frames of an unknown type, so such a frame can trigger a
        // reset on the next one.
        hasTime = true;
        last = now;
        // 0x1001 frames feed the moving kind and 0x1002 or 0x1003 feed the static kind; any other
        // type yields no entries, only the current cumulative counts.
        const int kind = type == 0x1001 ? 0 : (type == 0x1002 || type == 0x1003 ? 1 : -1);
        if (kind < 0) {
            for (int k = 0; k <= n; ++k) {
                out[k].cumulation = cumulation[k];
            }
            return out;
        }
        // Each kind has its own map, so an id seen in moving frames and in static frames makes two
        // unrelated tracks.
        auto& map = tracks[kind];
        std::vector<SRefObject> objs;
        std::map<uint32_t, bool> present;
        for (const auto& r : recs) {
            // With duplicate ids in a frame, only the first record counts.
            if (present.count(r.m_objectId)) {
                continue;
            }
            present[r.m_objectId] = true;
            SRefObject o{};
            o.id = r.m_objectId;
            o.x1 = r.m_boxX1;
            o.y1 = r.m_boxY1;
            o.x2 = r.m_boxX2;
            o.y2 = r.m_boxY2;
            o.cx = (o.x1 + o.x2) / 2;
            o.cy = (o.y1 + o.y2) / 2;
            o.w = r.m_boxX2 - r.m_boxX1;
            o.h = r.m_boxY2 - r.m_boxY1;
            o.visible = true;
            // Masks are closed polygons, so a centre on a mask's edge hides the object.
            for (const auto& m : masks) {
                if (InPolygon(m, {o.cx, o.cy})) {
                    o.visible = false;
                }
            }
            objs.push_back(o);
        }
        // Every track still in this map appeared in the previous frame of this kind, because
        // absent tracks are erased at the end of each step. A track that is missing from one frame
        // of its kind therefore ends, and ended tracks keep their distinct last-frame orders.
        std::vector<std::pair<int, uint32_t>> ended;  // (order, id)
        for (auto& [id, t] : map) {
            if (!present.count(id)) {
                ended.push_back({t.order, id});
            }
        }
        // Ended tracks are handled in the order they had in their last frame.
        std::sort(ended.begin(), ended.end());
        for (size_t i = 0; i < objs.size(); ++i) {
            SRefObject& o = objs[i];
            // operator[] creates a fresh track for an id not seen before.
            SRefTrack& t = map[o.id];
            // No speed on the first sighting or when the timestamp has not advanced. For example,
            // a centre going from (10,10) to (13,14) over 100 gives dx 0.03, dy 0.04, dv 0.05 and
            // a stored speed of 50.
            o.hasSpeed = t.seen && now > t.last;
            if (o.hasSpeed) {
                o.dx = (o.cx - t.cx) / static_cast<double>(now - t.last);
                o.dy = (o.cy - t.cy) / static_cast<double>(now - t.last);
                o.dv = std::sqrt(o.dx * o.dx + o.dy * o.dy);
            }
            t.seen = true;
            t.cx = o.cx;
            t.cy = o.cy;
            t.last = now;
            // The scaled speed is kept so that an ended track can still be reported with its last
            // speed.
            t.speed = static_cast<float>((o.hasSpeed ? o.dv : 0.0) * 1000.0);
            t.order = static_cast<int>(i);
        }

        // The entry each track produced per filter in this frame, read later by the per-object
        // combination.
        std::map<uint32_t, std::map<int, SHaqAmfAlertEntry>> byTrack;
        for (int fi = 0; fi < n; ++fi) {
            const SRefFilter& rf = filters[fi];
            const SHaqAmfFilter& f = rf.cfg;
            // Event-32 filters run only on static frames and all other events only on moving
            // frames.
            if ((f.m_event == 32 ? 1 : 0) != kind) {
                continue;
            }
            auto& entries = out[fi].entries;
            auto add = [&](uint32_t id, SHaqAmfAlertEntry e) {
                entries.push_back(e);
                byTrack[id][fi] = e;
            };
            const bool stayOk = true;
            (void)stayOk;
            int count = 0;
            for (const SRefObject& o : objs) {
                SRefTrack& t = map[o.id];
                SRefFilterState& st = t.f[fi];
                const float sp = o.hasSpeed ? static_cast<float>(o.dv * 1000.0) : 0.0f;
                const bool q = Qualifies(f, o);
                // Line crossing uses the first two nodes as a finite segment. Hidden objects and
                // centres exactly on the line are skipped without touching the state, so sidePt is
                // always the last point seen off the line.
                if (f.m_event == 16) {
                    if (!o.visible) {
                        continue;
                    }
                    Pt a{f.m_nodeList[0].m_x, f.m_nodeList[0].m_y};
                    Pt b{f.m_nodeList[1].m_x, f.m_nodeList[1].m_y};
                    const int side = Sgn(Cross(a, b, {o.cx, o.cy}));
                    if (side == 0) {
                        continue;
                    }
                    if (st.side != 0 && side != st.side) {
                        // With a=(0,0) and b=(10,0), Cross equals 10·y. Going from y<0 to y>0 is
                        // therefore direction 1, and the reverse is direction 2; m_direction 0
                        // accepts both.
                        const int dir = st.side < 0 ? 1 : 2;
                        // A side change only reports if the move from the last off-line point
                        // actually meets the segment, not just its extended line.
                        if (SegmentsMeet(st.sidePt, {o.cx, o.cy}, a, b) && q &&
                            (f.m_direction == 0 || f.m_direction == dir)) {
                            add(o.id, {o.id, float(o.cx), float(o.cy), sp, 0, dir});
                        }
                    }
                    st.side = side;
                    st.sidePt = {o.cx, o.cy};
                    continue;
                }
                const bool inArea = o.visible && Inside(rf, o);
                // Counting keeps no per-object state: it tallies qualifying, visible objects in
                // the area for this frame.
                if (f.m_event == 8) {
                    count += (q && inArea) ? 1 : 0;
                    continue;
                }
                // Leaving only requires dropping out of the area, and the size and speed limits
                // are ignored here. Entering requires the object to qualify.
                if (st.in && !inArea) {
                    st.in = false;
                    const int64_t stay = now - st.entered;
                    // Event 4 reports on leaving when the whole stay lies inside [m_minStay,
                    // m_maxStay].
                    if (f.m_event == 4 && stay >= f.m_minStay && stay <= f.m_maxStay) {
                        add(o.id, {o.id, float(o.cx), float(o.cy), sp, int32_t(stay), 0});
                    }
                } else if (!st.in && inArea && q) {
                    st.in = true;
                    st.entered = now;
                    if (f.m_event == 2) {
                        add(o.id, {o.id, float(o.cx), float(o.cy), sp, 0, 0});
                    }
                }
                // Computed for every object but only used while st.in holds; on the entry frame it
                // is 0, so event 1 reports at once only if m_minStay is 0.
                const int64_t stay = now - st.entered;
                const bool within = stay >= f.m_minStay && stay <= f.m_maxStay;
                if (st.in && q && within) {
                    // Event 1 reports on every frame that meets the conditions, while event 32
                    // reports once.
                    if (f.m_event == 1) {
                        add(o.id, {o.id, float(o.cx), float(o.cy), sp, int32_t(stay), 0});
                    } else if (f.m_event == 32 && !st.unattendedDone) {
                        // Never cleared when the object leaves, so a track reports event 32 at
                        // most once for as long as it lasts.
                        st.unattendedDone = true;
                        add(o.id, {o.id, float(o.cx), float(o.cy), sp, int32_t(stay), 0});
                    }
                }
            }
            if (f.m_event == 8) {
                // Reports only when the count moves into range, with object id 0 and the count as
                // detail. With limits 1..2, counts 0,1,2,3,1 report on the frames with 1 and with
                // the final 1.
                const bool inRange = count >= f.m_minCapacity && count <= f.m_maxCapacity;
                if (inRange && !slots[fi].countInRange) {
                    entries.push_back({0, 0, 0, 0, 0, count});
                }
                slots[fi].countInRange = inRange;
            }
            if (f.m_event == 4) {
                // A track that ends while inside the area counts as leaving. It is reported at its
                // last position and speed, with the stay measured up to this frame's time, after
                // the present objects.
                for (auto [order, id] : ended) {
                    SRefTrack& t = map[id];
                    const int64_t stay = now - t.f[fi].entered;
                    if (t.f[fi].in && stay >= f.m_minStay && stay <= f.m_maxStay) {
                        add(id, {id, float(t.cx), float(t.cy), t.speed, int32_t(stay), 0});
                    }
                }
            }
            Sparse(fi, f.m_sparseAlertInterval, now, out[fi]);
            // Sparse drops all of a slot's entries or none, so after a suppression the track
            // entries are removed too and the combination does not see them.
            if (out[fi].entries.empty()) {
                for (auto& [id, m] : byTrack) {
                    m.erase(fi);
                }
            }
        }

        // The combination is evaluated only on moving frames; its members come from the moving
        // filters.
        if (comboSet && kind == 0) {
            // 255 in the third position means a two-member sequence.
            const int members = combo.m_filterNo[2] == 255 ? 2 : 3;
            const int lastMember = combo.m_filterNo[members - 1];
            bool perObject = true;
            for (int p = 0; p < members; ++p) {
                // Count events carry no object, so any event-8 member switches to one sequence
                // shared by the whole scene.
                perObject &= filters[combo.m_filterNo[p]].cfg.m_event != 8;
            }
            // stage is the index of the next member expected. It advances at most one step per
            // frame, when that member reports within m_interval[stage-1] of the previous step (0
            // means no limit), and completing the last step fires the sequence and resets it to 0.
            // Otherwise a report by the first member restarts at stage 1. For example, with
            // members A,B and interval 500, A at 100 and B at 700 miss the window and leave stage
            // 1.
            auto advance = [&](int& stage, int64_t& stepMs, auto reported) {
                if (stage > 0 && reported(combo.m_filterNo[stage])) {
                    const uint32_t iv = combo.m_interval[stage - 1];
                    if (iv == 0 || now - stepMs <= int64_t(iv)) {
                        ++stage;
                        stepMs = now;
                        if (stage == members) {
                            stage = 0;
                            return true;
                        }
                        return false;
                    }
                }
                if (reported(combo.m_filterNo[0])) {
                    stage = 1;
                    stepMs = now;
                }
                return false;
            };
            auto& entries = out[n].entries;
            if (perObject) {
                // Present objects go first in frame order, then ended tracks, which can still
                // complete a sequence through an event-4 report made on their last frame.
                std::vector<uint32_t> order;
                for (const SRefObject& o : objs) {
                    order.push_back(o.id);
                }
                for (auto [o, id] : ended) {
                    order.push_back(id);
                }
                for (uint32_t id : order) {
                    SRefTrack& t = map[id];
                    auto& mine = byTrack[id];
                    if (advance(t.stage, t.stepMs, [&](int m) { return mine.count(m) > 0; })) {
                        // The combination reports the object's own entry from the last member.
                        entries.push_back(mine[lastMember]);
                    }
                }
            } else if (advance(globalStage, globalStepMs,
                               [&](int m) { return !out[m].entries.empty(); })) {
                // In shared mode the first entry of the last member's slot stands for the
                // combination.
                entries.push_back(out[lastMember].entries[0]);
            }
            Sparse(n, combo.m_sparseAlertInterval, now, out[n]);
        }
        // Erasing only after the combination lets ended tracks take part in this frame's
        // evaluation.
        for (auto [o, id] : ended) {
            map.erase(id);
        }
        for (int k = 0; k <= n; ++k) {
            // fired reflects the entries left after sparse thinning.
            out[k].fired = !out[k].entries.empty();
            out[k].cumulation = cumulation[k];
        }
        return out;
    }

private:
    struct SSlot {
        bool has = false;
        int64_t lastReport = 0;
        bool countInRange = false;
    };

    // Size limits are inclusive. Speed limits apply only if at least one of them is enabled, and
    // then a first sighting, which has no speed, fails. dx, dy and dv are compared per time unit,
    // before the ×1000 scaling.
    static bool Qualifies(const SHaqAmfFilter& f, const SRefObject& o) {
        if (o.w < f.m_minWidth || o.w > f.m_maxWidth || o.h < f.m_minHeight ||
            o.h > f.m_maxHeight) {
            return false;
        }
        if (!f.m_enableDx && !f.m_enableDy && !f.m_enableDv) {
            return true;
        }
        if (!o.hasSpeed) {
            return false;
        }
        auto in = [](double v, float lo, float hi) { return v >= lo && v <= hi; };
        return (!f.m_enableDx || in(o.dx, f.m_minDx, f.m_maxDx)) &&
               (!f.m_enableDy || in(o.dy, f.m_minDy, f.m_maxDy)) &&
               (!f.m_enableDv || in(o.dv, f.m_minDv, f.m_maxDv));
    }

    static bool Inside(const SRefFilter& rf, const SRefObject& o) {
        const auto& poly = rf.poly;
        const Pt corners[4] = {{o.x1, o.y1}, {o.x2, o.y1}, {o.x2, o.y2}, {o.x1, o.y2}};
        // Collision modes: 0 the centre, 1 the bottom-centre at y2, 2 any overlap, 3 all four
        // corners inside, and any other value at least half of the box area inside.
        switch (rf.cfg.m_collision) {
            case 0:
                return InPolygon(poly, {o.cx, o.cy});
            case 1:
                return InPolygon(poly, {o.cx, o.y2});
            case 2: {
                for (Pt c : corners) {
                    if (InPolygon(poly, c)) {
                        return true;
                    }
                }
                // Covers a polygon lying wholly inside the box, where no corner is inside the
                // polygon and no edges cross.
                for (Pt q : poly) {
                    if (q.first >= o.x1 && q.first <= o.x2 && q.second >= o.y1 &&
                        q.second <= o.y2) {
                        return true;
                    }
                }
                for (size_t i = 0; i < poly.size(); ++i) {
                    for (int k = 0; k < 4; ++k) {
                        if (SegmentsMeet(poly[i], poly[(i + 1) % poly.size()], corners[k],
                                         corners[(k + 1) % 4])) {
                            return true;
                        }
                    }
                }
                return false;
            }
            case 3:
                // For a convex polygon, all four corners inside means the whole box is inside.
                for (Pt c : corners) {
                    if (!InPolygon(poly, c)) {
                        return false;
                    }
                }
                return true;
            default: {
                const double box = (o.x2 - o.x1) * (o.y2 - o.y1);
                // A zero-width or zero-height box has no area to compare, so it falls back to the
                // centre test.
                if (box <= 0) {
                    return InPolygon(poly, {o.cx, o.cy});
                }
                // The tolerance absorbs rounding in the clipping. For example, a 10×10 box half
                // covered gives a clipped area of 50, and 2·50 ≥ 100·(1-1e-9) holds.
                return 2 * BoxAreaInPolygon(poly, o.x1, o.y1, o.x2, o.y2) >= box * (1 - 1e-9);
            }
        }
    }

    // Thins one slot's reports. If the previous kept report is less than interval ago, all entries
    // of this frame are dropped and lastReport stays as it was. With interval 300 and reports at
    // 1000, 1200 and 1300, the report at 1200 is dropped and the one at 1300 is kept.
    void Sparse(int slot, int32_t interval, int64_t now, testkit::SSlotResult& r) {
        if (r.entries.empty()) {
            return;
        }
        SSlot& s = slots[slot];
        if (interval > 0 && s.has && now - s.lastReport < interval) {
            r.entries.clear();
            return;
        }
        s.has = true;
        s.lastReport = now;
        cumulation[slot] += static_cast<uint32_t>(r.entries.size());
    }

    std::map<uint32_t, SRefTrack> tracks[2];
    SSlot slots[7];
    bool hasTime = false;
    int64_t last = 0;
    int globalStage = 0;
    int64_t globalStepMs = 0;
};

// ---------------------------------------------------------------------------------------------
// Random scenes

struct SScene {
    std::vector<SHaqAmfFilter> filters;
    std::vector<std::vector<SHaqPoint>> masks;
    bool withCombo = false;
    SHaqAmfComboFilter combo{};
    struct SFrame {
        int64_t t;
        uint16_t type;
        std::vector<SHaqMetaBinaryObjectData> recs;
    };
    std::vector<SFrame> frames;
};

// Draws one to five moving filters, sometimes a static event-32 filter appended after them, up to
// two masks, an optional combination and a set of random-walk tracks. The same generator state
// always yields the same scene.
SScene RandomScene(std::mt19937& rng) {
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](int percent) { return uni(0, 99) < percent; };
    SScene s;
    auto area = [&]() -> std::vector<SHaqPoint> {
        if (chance(50)) {
            const int x1 = uni(0, 100), y1 = uni(0, 80);
            return testkit::Rect(x1, y1, x1 + uni(10, 60), y1 + uni(10, 40));
        }
        // Redraws until the three points are not collinear, so the triangle has a real interior.
        while (true) {
            SHaqPoint a{uni(0, 160), uni(0, 120)}, b{uni(0, 160), uni(0, 120)},
                c{uni(0, 160), uni(0, 120)};
            const int64_t cr =
                int64_t(b.m_x - a.m_x) * (c.m_y - a.m_y) - int64_t(b.m_y - a.m_y) * (c.m_x - a.m_x);
            if (cr != 0) {
                return {a, b, c};
            }
        }
    };
    const uint16_t events[] = {1, 2, 4, 8, 16};
    const int moving = uni(1, 5);
    for (int i = 0; i < moving; ++i) {
        const uint16_t e = events[uni(0, 4)];
        SHaqAmfFilter f;
        if (e == 16) {
            SHaqPoint a{uni(0, 160), uni(0, 120)}, b{uni(0, 160), uni(0, 120)};
            // Shifting x by 7 modulo 160 always makes the two line points distinct.
            if (a.m_x == b.m_x && a.m_y == b.m_y) {
                b.m_x = (a.m_x + 7) % 160;
            }
            f = testkit::LineFilter(a, b, static_cast<uint16_t>(uni(0, 2)));
        } else {
            f = testkit::AreaFilter(e, area());
            f.m_collision = static_cast<uint16_t>(uni(0, 4));
        }
        f.m_minWidth = uni(0, 6);
        f.m_maxWidth = uni(10, 40);
        f.m_minHeight = uni(0, 6);
        f.m_maxHeight = uni(10, 40);
        f.m_minStay = uni(0, 600);
        f.m_maxStay = f.m_minStay + uni(0, 3000);
        f.m_minCapacity = uni(1, 3);
        f.m_maxCapacity = f.m_minCapacity + uni(0, 3);
        f.m_sparseAlertInterval = chance(30) ? uni(0, 500) : 0;
        if (chance(30)) {
            f.m_enableDv = true;
            f.m_minDv = uni(0, 5) / 100.0f;
            f.m_maxDv = f.m_minDv + uni(0, 30) / 100.0f;
        }
        if (chance(20)) {
            f.m_enableDx = true;
            f.m_minDx = -uni(0, 20) / 100.0f;
            f.m_maxDx = uni(0, 20) / 100.0f;
        }
        s.filters.push_back(f);
    }
    // Some scenes are generous: wide areas and open limits let sequences complete often.
    if (chance(35)) {
        for (SHaqAmfFilter& f : s.filters) {
            if (f.m_event != 16) {
                f = testkit::AreaFilter(f.m_event, testkit::Rect(0, 0, 100 + uni(0, 60), 120));
            }
            f.m_enableDv = f.m_enableDx = false;
            f.m_minCapacity = 1;
            f.m_maxCapacity = uni(1, 30);
        }
    }
    if (chance(50)) {
        SHaqAmfFilter u = testkit::AreaFilter(32, area());
        u.m_collision = static_cast<uint16_t>(uni(0, 4));
        u.m_minStay = uni(0, 600);
        u.m_maxStay = u.m_minStay + uni(0, 2000);
        s.filters.push_back(u);
    }
    if (chance(60)) {
        const int x = uni(0, 60), y = uni(0, 40);
        s.masks.push_back(testkit::Rect(x, y, x + uni(5, 25), y + uni(5, 25)));
        if (chance(50)) {
            s.masks.push_back(testkit::Rect(100, 80, 100 + uni(5, 50), 80 + uni(5, 30)));
        }
    }
    if (moving >= 2 && chance(80)) {
        // Shuffled indices give distinct members taken only from the moving filters, never the
        // event-32 one.
        std::vector<uint8_t> idx;
        for (int i = 0; i < moving; ++i) {
            idx.push_back(static_cast<uint8_t>(i));
        }
        std::shuffle(idx.begin(), idx.end(), rng);
        s.withCombo = true;
        s.combo.m_filterNo[0] = idx[0];
        s.combo.m_filterNo[1] = idx[1];
        s.combo.m_filterNo[2] = (moving >= 3 && chance(50)) ? idx[2] : kAmfComboUnused;
        s.combo.m_interval[0] = chance(50) ? 0 : uni(100, 5000);
        s.combo.m_interval[1] = chance(50) ? 0 : uni(100, 5000);
        s.combo.m_sparseAlertInterval = chance(30) ? uni(0, 500) : 0;
    }

    // Tracks: a random walk each, alive over a random run of frames.
    struct STrackGen {
        uint32_t id;
        int from, to;
        double x, y;
        int w, h;
        bool still;
    };
    // Alive frames are [from, to), which is empty when to equals from; ids drawn from 1..40 can
    // repeat across generators, which produces duplicate ids within a frame.
    const int frameCount = uni(20, 120);
    std::vector<STrackGen> gens;
    const int trackCount = uni(2, 24);
    for (int i = 0; i < trackCount; ++i) {
        const int from = uni(0, frameCount - 1);
        gens.push_back({static_cast<uint32_t>(uni(1, 40)), from, uni(from, frameCount),
                        double(uni(10, 150)), double(uni(10, 110)), uni(1, 20), uni(1, 20),
                        chance(30)});
    }
    int64_t t = uni(0, 100000);
    for (int k = 0; k < frameCount; ++k) {
        SScene::SFrame fr;
        const int r = uni(0, 99);
        // About 65% moving frames, 20% 0x1002, 10% 0x1003 and 5% of type 0, which is ignored.
        fr.type = r < 65 ? 0x1001 : (r < 85 ? 0x1002 : (r < 95 ? 0x1003 : 0));
        // Time mostly moves forward, stays equal 10% of the time to give frames with no speed, and
        // jumps back 3% of the time to trigger resets; it is clamped at 0.
        t += chance(3) ? -uni(1, 5000) : (chance(10) ? 0 : uni(1, 400));
        t = std::max<int64_t>(t, 0);
        fr.t = t;
        for (STrackGen& g : gens) {
            if (k < g.from || k >= g.to) {
                continue;
            }
            // Walkers move on every alive frame, including frames of the kind in which they are
            // not emitted.
            if (!g.still) {
                g.x = std::clamp(g.x + uni(-12, 12), 0.0, 160.0);
                g.y = std::clamp(g.y + uni(-9, 9), 0.0, 120.0);
            }
            // Ids divisible by 3 appear only in static frames and all others only in moving
            // frames.
            const bool staticKind = g.id % 3 == 0;
            if (staticKind != (fr.type != 0x1001)) {
                continue;
            }
            SHaqMetaBinaryObjectData o{};
            o.m_objectId = g.id;
            // g.w / 2 is integer division, so x1 is the floor of the left edge, clamped at 0, and
            // x2 is always exactly x1 + w.
            o.m_boxX1 = static_cast<uint16_t>(std::max(0.0, g.x - g.w / 2));
            o.m_boxY1 = static_cast<uint16_t>(std::max(0.0, g.y - g.h / 2));
            o.m_boxX2 = static_cast<uint16_t>(o.m_boxX1 + g.w);
            o.m_boxY2 = static_cast<uint16_t>(o.m_boxY1 + g.h);
            fr.recs.push_back(o);
        }
        // Shuffling makes the first of duplicate ids, and each track's order, change from frame to
        // frame.
        std::shuffle(fr.recs.begin(), fr.recs.end(), rng);
        s.frames.push_back(fr);
    }
    return s;
}

std::vector<std::vector<testkit::SSlotResult>> RunEngine(testkit::CEngineHarness& h,
                                                         const SScene& s) {
    // Used twice on one harness, so the two runs can only match if configuring again leaves
    // nothing behind from the first run.
    h.Configure(s.filters, s.masks);
    if (s.withCombo) {
        h.Combine(s.combo.m_filterNo[0], s.combo.m_filterNo[1], s.combo.m_filterNo[2],
                  s.combo.m_interval[0], s.combo.m_interval[1], s.combo.m_sparseAlertInterval);
    }
    std::vector<std::vector<testkit::SSlotResult>> all;
    for (const auto& fr : s.frames) {
        all.push_back(h.Raw(fr.t, fr.recs, fr.type));
    }
    return all;
}

bool SameEntry(const SHaqAmfAlertEntry& a, const SHaqAmfAlertEntry& b) {
    // Exact float equality: the reference must produce the same float values, such as float of a
    // half-integer centre.
    return a.m_objectId == b.m_objectId && a.m_x == b.m_x && a.m_y == b.m_y &&
           a.m_speed == b.m_speed && a.m_stayMs == b.m_stayMs && a.m_detail == b.m_detail;
}

// Compares two runs; reports the first difference only.
::testing::AssertionResult SameRuns(const std::vector<std::vector<testkit::SSlotResult>>& a,
                                    const std::vector<std::vector<testkit::SSlotResult>>& b) {
    for (size_t f = 0; f < a.size(); ++f) {
        for (size_t k = 0; k < a[f].size(); ++k) {
            const auto& x = a[f][k];
            const auto& y = b[f][k];
            bool same = x.fired == y.fired && x.cumulation == y.cumulation &&
                        x.entries.size() == y.entries.size();
            for (size_t e = 0; same && e < x.entries.size(); ++e) {
                same = SameEntry(x.entries[e], y.entries[e]);
            }
            if (!same) {
                auto m = ::testing::AssertionFailure() << "frame " << f << " slot " << k << ": ";
                for (const auto* r : {&x, &y}) {
                    m << "[cum " << r->cumulation << ":";
                    for (const auto& e : r->entries) {
                        m << " (" << e.m_objectId << " " << e.m_x << "," << e.m_y << " v"
                          << e.m_speed << " s" << e.m_stayMs << " d" << e.m_detail << ")";
                    }
                    m << "] ";
                }
                return m;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The fixed seed makes all 300 scenes reproducible; SCOPED_TRACE adds the scene number to a
// failure message.
TEST(EnginePropertyTest, RandomScenesMatchTheReferenceAndReplayIdentically) {
    std::mt19937 rng(20240611);
    std::map<int, int> firings;  // by event, the combination as 0
    for (int scene = 0; scene < 300; ++scene) {
        SCOPED_TRACE(scene);
        const SScene s = RandomScene(rng);
        testkit::CEngineHarness h;
        const auto first = RunEngine(h, s);
        const auto second = RunEngine(h, s);  // the same engine, configured again
        ASSERT_TRUE(SameRuns(first, second));

        CReference ref;
        for (const auto& f : s.filters) {
            SRefFilter rf{f, {}};
            for (int i = 0; i < f.m_numNode; ++i) {
                rf.poly.push_back({double(f.m_nodeList[i].m_x), double(f.m_nodeList[i].m_y)});
            }
            ref.filters.push_back(rf);
        }
        for (const auto& m : s.masks) {
            std::vector<Pt> poly;
            for (const auto& p : m) {
                poly.push_back({double(p.m_x), double(p.m_y)});
            }
            ref.masks.push_back(poly);
        }
        ref.comboSet = s.withCombo;
        ref.combo = s.combo;
        std::vector<std::vector<testkit::SSlotResult>> expected;
        for (const auto& fr : s.frames) {
            expected.push_back(ref.Step(fr.t, fr.type, fr.recs));
        }
        ASSERT_TRUE(SameRuns(expected, first));
        for (const auto& frame : first) {
            for (size_t k = 0; k < frame.size(); ++k) {
                if (frame[k].fired) {
                    // The slot just past the filters is the combination slot, counted under key 0.
                    ++firings[k < s.filters.size() ? s.filters[k].m_event : 0];
                }
            }
        }
    }
    // The scenes are busy enough to exercise every event and the combination.
    for (int event : {0, 1, 2, 4, 8, 16, 32}) {
        // Each event and the combination must have fired in more than 30 frames over all the
        // scenes.
        EXPECT_GT(firings[event], 30) << "event " << event;
    }
}

}  // namespace
