/*
 * Test helpers that turn object centres into engine records, build area and line filters in engine
 * form, and drive one CHaqAmf engine frame by frame. CEngineHarness owns a single frame whose one
 * object list points into a fixed buffer of kMetaMaxObjects records. Configure clears the engine
 * and loads masks, then filters. Combine then adds a combination. Each Frame or Raw call fills the
 * buffer and sets the time, calls SetObjectMetadata and then GetAlertDetail, and copies every
 * slot's report into SSlotResult values. Ids reduces one slot's report to its object identifiers
 * for comparison.
 */
#ifndef QUORVEX_TESTS_ANALYTICS_ENGINE_HARNESS_H
#define QUORVEX_TESTS_ANALYTICS_ENGINE_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "analytics/haq_amf.h"

namespace testkit {

// An object of a test frame by its box centre and size, in grid units (centres on whole or
// half units).
struct SObj {
    uint32_t id;
    double cx;
    double cy;
    int w = 10;
    int h = 10;
};

// Box edges are the centre minus and plus half the size, truncated to uint16_t. A centre of 45
// with width 10 gives x 40 to 50. A half-unit centre of 39.5 with width 11 gives x 34 to 45, so an
// odd size on a half-unit centre still lands on whole units.
inline SHaqMetaBinaryObjectData Record(const SObj& o) {
    SHaqMetaBinaryObjectData r{};
    r.m_objectId = o.id;
    r.m_boxX1 = static_cast<uint16_t>(o.cx - o.w / 2.0);
    r.m_boxX2 = static_cast<uint16_t>(o.cx + o.w / 2.0);
    r.m_boxY1 = static_cast<uint16_t>(o.cy - o.h / 2.0);
    r.m_boxY2 = static_cast<uint16_t>(o.cy + o.h / 2.0);
    return r;
}

// Engine-form filters for tests.
inline SHaqAmfFilter AreaFilter(uint16_t event, std::vector<SHaqPoint> nodes) {
    // Nodes are copied without a check, so callers must not pass more than m_nodeList holds. The
    // limits are wide: sizes 1 to 160 by 1 to 120, stay up to 1000000 ms, and 1 to 1000 objects.
    SHaqAmfFilter f{};
    f.m_event = event;
    f.m_numNode = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        f.m_nodeList[i] = nodes[i];
    }
    f.m_minWidth = 1;
    f.m_maxWidth = 160;
    f.m_minHeight = 1;
    f.m_maxHeight = 120;
    f.m_minStay = 0;
    f.m_maxStay = 1000000;
    f.m_minCapacity = 1;
    f.m_maxCapacity = 1000;
    return f;
}

// Corners run top-left, top-right, bottom-right, bottom-left in screen coordinates with y growing
// downwards.
inline std::vector<SHaqPoint> Rect(int x1, int y1, int x2, int y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// A line is an area filter of event kEventLine with exactly the two given nodes; the direction
// value is stored unchanged.
inline SHaqAmfFilter LineFilter(SHaqPoint from, SHaqPoint to, uint16_t direction) {
    SHaqAmfFilter f = AreaFilter(CHaqAmf::kEventLine, {from, to});
    f.m_direction = direction;
    return f;
}

// What one slot reported in a frame.
struct SSlotResult {
    // Set from the slot's flag in SHaqAmfAlert; the slot's running count from the engine follows.
    bool fired = false;
    uint32_t cumulation = 0;
    std::vector<SHaqAmfAlertEntry> entries;
};

// Drives one engine frame by frame and keeps what each frame reported.
class CEngineHarness {
public:
    // The frame points at m_lists, and the first list points at m_objects' storage. m_objects is
    // sized once and never resized, so these pointers stay valid while the harness lives. Only one
    // list is announced; the second stays zeroed.
    CEngineHarness() : m_objects(kMetaMaxObjects), m_info(kAmfAlertSlots) {
        m_lists[0] = {};
        m_lists[1] = {};
        m_lists[0].m_pObject = m_objects.data();
        m_frame.m_numList = 1;
        m_frame.m_pList = m_lists;
    }

    CHaqAmf& Engine() { return m_engine; }

    // ClearAll first, so every call starts from an empty engine with no combination; masks are
    // loaded before filters. An ASSERT_EQ failure here returns only from Configure, not from the
    // calling test.
    void Configure(std::vector<SHaqAmfFilter> filters,
                   std::vector<std::vector<SHaqPoint>> masks = {}) {
        ASSERT_EQ(0, m_engine.ClearAll());
        std::vector<SHaqAmfNonDetectionArea> areas;
        for (const auto& m : masks) {
            SHaqAmfNonDetectionArea a{};
            a.m_numNode = static_cast<uint16_t>(m.size());
            for (size_t i = 0; i < m.size(); ++i) {
                a.m_nodeList[i] = m[i];
            }
            areas.push_back(a);
        }
        ASSERT_EQ(0, m_engine.SetNonDetectionAreas(static_cast<int>(areas.size()), areas.data(),
                                                   nullptr));
        ASSERT_EQ(0,
                  m_engine.SetFilters(static_cast<int>(filters.size()), filters.data(), nullptr));
    }
    // Filter numbers are positions in the loaded list, and kAmfComboUnused leaves a place empty.
    // Intervals are in milliseconds. Call this after Configure, because loading filters drops a
    // combination.
    void Combine(uint8_t a, uint8_t b, uint8_t c, uint32_t interval0Ms, uint32_t interval1Ms,
                 int32_t sparse = 0) {
        SHaqAmfComboFilter combo{};
        combo.m_filterNo[0] = a;
        combo.m_filterNo[1] = b;
        combo.m_filterNo[2] = c;
        combo.m_interval[0] = interval0Ms;
        combo.m_interval[1] = interval1Ms;
        combo.m_sparseAlertInterval = sparse;
        ASSERT_EQ(0, m_engine.SetComboFilter(&combo));
    }

    // One frame at time t (ms) with the objects in an object block of `type`; returns the
    // slots' reports (filters in load order, then the combination).
    std::vector<SSlotResult> Frame(int64_t tMs, const std::vector<SObj>& objects,
                                   uint16_t type = 0x1001) {
        std::vector<SHaqMetaBinaryObjectData> records;
        for (const SObj& o : objects) {
            records.push_back(Record(o));
        }
        return Raw(tMs, records, type);
    }

    // Records are copied into the fixed buffer without a bound check, so there may be at most
    // kMetaMaxObjects of them. The time is split so that tMs 1500 gives 1 s and 500 ms.
    std::vector<SSlotResult> Raw(int64_t tMs, const std::vector<SHaqMetaBinaryObjectData>& records,
                                 uint16_t type) {
        m_frame.m_sec = static_cast<uint32_t>(tMs / 1000);
        m_frame.m_msec = static_cast<uint32_t>(tMs % 1000);
        m_lists[0].m_numObject = static_cast<uint32_t>(records.size());
        m_lists[0].m_packageType = type;
        for (size_t i = 0; i < records.size(); ++i) {
            m_objects[i] = records[i];
        }
        SHaqAmfAlert flags{};
        // One slot per loaded filter plus one for the combination, hence count + 1 results.
        const int count = m_engine.FilterCount();
        EXPECT_EQ(0, m_engine.SetObjectMetadata(&m_frame, count, &flags));
        EXPECT_EQ(0, m_engine.GetAlertDetail(count, m_info.data()));
        std::vector<SSlotResult> out(static_cast<size_t>(count) + 1);
        for (int k = 0; k <= count; ++k) {
            out[k].fired = flags.m_fired[k] != 0;
            out[k].cumulation = m_info[k].m_cumulation;
            // Copies the slot's first m_numAlert entries, keeping the engine's order.
            out[k].entries.assign(m_info[k].m_alert, m_info[k].m_alert + m_info[k].m_numAlert);
            // A slot fires exactly when it has entries.
            EXPECT_EQ(out[k].fired, !out[k].entries.empty()) << "slot " << k << " t " << tMs;
        }
        // Slots past the combination's must never be flagged.
        for (int k = count + 1; k < kAmfAlertSlots; ++k) {
            EXPECT_EQ(0, flags.m_fired[k]);
        }
        return out;
    }

    // Lets tests call the engine directly on the same frame, or set counts that Raw would not.
    SDwbMetaObjectsInFrame& RawFrame() { return m_frame; }

private:
    CHaqAmf m_engine;
    std::vector<SHaqMetaBinaryObjectData> m_objects;
    SDwbMetaObjectList m_lists[2];
    SDwbMetaObjectsInFrame m_frame{};
    std::vector<SHaqAmfAlertInfo> m_info;
};

// Object ids of a slot's entries.
inline std::vector<uint32_t> Ids(const SSlotResult& r) {
    std::vector<uint32_t> ids;
    for (const auto& e : r.entries) {
        ids.push_back(e.m_objectId);
    }
    return ids;
}

}  // namespace testkit

#endif  // QUORVEX_TESTS_ANALYTICS_ENGINE_HARNESS_H
