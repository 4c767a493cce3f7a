/*
 * Checks how CHaqAmf validates non-detection areas, filters, the combination and the starting
 * cumulation. Each case calls a setter and compares the integer code it returns and the indices
 * written to SHaqAmfErrorInfo. Afterwards AreaCount, FilterCount and IsComboFilterSet show that a
 * refused call keeps the earlier configuration. The helpers build shapes and filters the engine
 * accepts, so each case changes one field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analytics/haq_amf.h"

namespace {

// At most eight nodes are copied; m_numNode keeps the full count.
SHaqAmfNonDetectionArea Area(std::vector<SHaqPoint> nodes) {
    SHaqAmfNonDetectionArea a{};
    a.m_numNode = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size() && i < 8; ++i) {
        a.m_nodeList[i] = nodes[i];
    }
    return a;
}

SHaqAmfNonDetectionArea Rect(int x1, int y1, int x2, int y2) {
    return Area({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

// An engine-form filter that the engine accepts as it stands.
SHaqAmfFilter AreaFilter(uint16_t event) {
    SHaqAmfFilter f{};
    f.m_event = event;
    f.m_numNode = 4;
    f.m_nodeList[0] = {10, 10};
    f.m_nodeList[1] = {100, 10};
    f.m_nodeList[2] = {100, 100};
    f.m_nodeList[3] = {10, 100};
    f.m_minWidth = 1;
    f.m_maxWidth = 160;
    f.m_minHeight = 1;
    f.m_maxHeight = 120;
    // m_minStay stays 0 from value-initialisation, giving a stay range of 0 to 60000 ms.
    f.m_maxStay = 60000;
    f.m_minCapacity = 1;
    f.m_maxCapacity = 10;
    return f;
}

// A horizontal segment from (20, 60) to (140, 60).
SHaqAmfFilter LineFilter() {
    SHaqAmfFilter f = AreaFilter(CHaqAmf::kEventLine);
    f.m_numNode = 2;
    f.m_nodeList[0] = {20, 60};
    f.m_nodeList[1] = {140, 60};
    return f;
}

// Intervals and logic stay zero; only the three member positions are set.
SHaqAmfComboFilter Combo(uint8_t a, uint8_t b, uint8_t c = kAmfComboUnused) {
    SHaqAmfComboFilter combo{};
    combo.m_filterNo[0] = a;
    combo.m_filterNo[1] = b;
    combo.m_filterNo[2] = c;
    return combo;
}

TEST(HaqAmfConfigTest, AreasAreCheckedWholeAndNameTheFailingEntry) {
    CHaqAmf engine;
    SHaqAmfErrorInfo err{};
    std::vector<SHaqAmfNonDetectionArea> two = {Rect(0, 0, 20, 20), Rect(40, 40, 60, 60)};
    ASSERT_EQ(0, engine.SetNonDetectionAreas(2, two.data(), &err));
    EXPECT_EQ(2, engine.AreaCount());

    // A null list with a count of 2 gives code 1, eight areas give code 3, and a negative count
    // gives code 6.
    EXPECT_EQ(1, engine.SetNonDetectionAreas(2, nullptr, &err));
    std::vector<SHaqAmfNonDetectionArea> eight(8, Rect(0, 0, 1, 1));
    EXPECT_EQ(3, engine.SetNonDetectionAreas(8, eight.data(), &err));
    EXPECT_EQ(6, engine.SetNonDetectionAreas(-1, two.data(), &err));

    std::vector<SHaqAmfNonDetectionArea> bad = {Rect(0, 0, 20, 20), Rect(40, 40, 60, 60),
                                                Rect(70, 70, 80, 80)};
    // A node count above eight gives code 4 and names the failing entry, index 2.
    bad[2].m_numNode = 9;
    EXPECT_EQ(4, engine.SetNonDetectionAreas(3, bad.data(), &err));
    EXPECT_EQ(2, err.m_firstIndex);
    bad[2] = Area({{0, 0}, {100, 50}, {0, 100}, {40, 50}});  // concave
    EXPECT_EQ(6, engine.SetNonDetectionAreas(3, bad.data(), &err));
    EXPECT_EQ(2, err.m_firstIndex);
    // 1 << 25 is 33554432, refused with code 6 like the concave area.
    bad[2] = Rect(0, 0, 1 << 25, 10);  // beyond the coordinates the engine takes
    EXPECT_EQ(6, engine.SetNonDetectionAreas(3, bad.data(), &err));

    // Every failure left the two areas of the first call.
    EXPECT_EQ(2, engine.AreaCount());
    // A count of zero with a null list is accepted and removes every area.
    EXPECT_EQ(0, engine.SetNonDetectionAreas(0, nullptr, &err));
    EXPECT_EQ(0, engine.AreaCount());
}

TEST(HaqAmfConfigTest, OverlapNeedsACommonAreaAndReportsBothIndices) {
    CHaqAmf engine;
    SHaqAmfErrorInfo err{};
    // Sharing an edge, a corner, or a piece of an edge is not overlapping.
    std::vector<SHaqAmfNonDetectionArea> touching = {
        Rect(0, 0, 20, 20), Rect(20, 0, 40, 20), Rect(40, 20, 60, 40),
        Area({{60, 0}, {80, 0}, {70, 20}}), Rect(20, 20, 40, 30)};
    EXPECT_EQ(0, engine.SetNonDetectionAreas(5, touching.data(), &err));

    std::vector<SHaqAmfNonDetectionArea> overlapping = {
        Rect(0, 0, 10, 10), Rect(50, 50, 70, 70), Rect(100, 0, 120, 20), Rect(69, 69, 90, 90)};
    // Only areas 1 and 3 share ground, the square from 69 to 70 on both axes, so both indices are
    // reported with code 5.
    EXPECT_EQ(5, engine.SetNonDetectionAreas(4, overlapping.data(), &err));
    EXPECT_EQ(1, err.m_firstIndex);
    EXPECT_EQ(3, err.m_secondIndex);

    // One area inside another, and two triangles crossing without a node inside the other.
    std::vector<SHaqAmfNonDetectionArea> nested = {Rect(0, 0, 100, 100), Rect(10, 10, 20, 20)};
    // Overlap is found even though no edges cross when one area lies wholly inside the other.
    EXPECT_EQ(5, engine.SetNonDetectionAreas(2, nested.data(), &err));
    std::vector<SHaqAmfNonDetectionArea> star = {Area({{0, 10}, {30, 10}, {15, 40}}),
                                                 Area({{0, 30}, {15, 0}, {30, 30}})};
    EXPECT_EQ(5, engine.SetNonDetectionAreas(2, star.data(), &err));
    // A diagonal edge shared by two triangles.
    std::vector<SHaqAmfNonDetectionArea> diagonal = {Area({{0, 0}, {30, 0}, {0, 30}}),
                                                     Area({{30, 0}, {30, 30}, {0, 30}})};
    EXPECT_EQ(0, engine.SetNonDetectionAreas(2, diagonal.data(), &err));
    EXPECT_EQ(2, engine.AreaCount());
}

TEST(HaqAmfConfigTest, FiltersAreCheckedByEvent) {
    CHaqAmf engine;
    SHaqAmfErrorInfo err{};
    // Events 1, 2, 4, 8 and 32 and a line are accepted together as six filters.
    std::vector<SHaqAmfFilter> ok = {AreaFilter(1), AreaFilter(2), AreaFilter(4),
                                     AreaFilter(8), LineFilter(),  AreaFilter(32)};
    ASSERT_EQ(0, engine.SetFilters(6, ok.data(), &err));
    EXPECT_EQ(6, engine.FilterCount());

    auto failsAt = [&](std::vector<SHaqAmfFilter> filters, int code, int index) {
        // Both indices start at -7, so the check shows that the engine wrote m_firstIndex.
        SHaqAmfErrorInfo e{-7, -7};
        EXPECT_EQ(code, engine.SetFilters(static_cast<int>(filters.size()), filters.data(), &e));
        EXPECT_EQ(index, e.m_firstIndex);
    };
    // Unknown events 3 and 0 give code 2 with the failing entry's index.
    failsAt({AreaFilter(1), AreaFilter(3)}, 2, 1);
    failsAt({AreaFilter(0)}, 2, 0);
    SHaqAmfFilter nine = AreaFilter(1);
    nine.m_numNode = 9;
    failsAt({nine}, 4, 0);
    SHaqAmfFilter line3 = LineFilter();
    line3.m_numNode = 3;
    // Code 6 is shared by the remaining bad fields: a three-node line, a zero-length line,
    // direction 3, a two-node area, collision 5, inverted width, an enabled NaN speed limit,
    // inverted stay, inverted capacity and a negative sparse interval.
    failsAt({AreaFilter(2), line3}, 6, 1);
    SHaqAmfFilter point = LineFilter();
    point.m_nodeList[1] = point.m_nodeList[0];
    failsAt({point}, 6, 0);
    SHaqAmfFilter direction = LineFilter();
    direction.m_direction = 3;
    failsAt({direction}, 6, 0);
    SHaqAmfFilter twoNodeArea = AreaFilter(1);
    twoNodeArea.m_numNode = 2;
    failsAt({twoNodeArea}, 6, 0);
    SHaqAmfFilter collision = AreaFilter(4);
    collision.m_collision = 5;
    failsAt({collision}, 6, 0);
    SHaqAmfFilter width = AreaFilter(1);
    width.m_minWidth = 50;
    width.m_maxWidth = 49;
    failsAt({width}, 6, 0);
    SHaqAmfFilter speed = AreaFilter(1);
    speed.m_enableDx = true;
    speed.m_minDx = std::nanf("");
    failsAt({speed}, 6, 0);
    speed.m_enableDx = false;  // limits that do not apply are not looked at
    EXPECT_EQ(0, engine.SetFilters(1, &speed, &err));
    SHaqAmfFilter stay = AreaFilter(4);
    stay.m_minStay = 2000;
    stay.m_maxStay = 1000;
    failsAt({stay}, 6, 0);
    SHaqAmfFilter countStay = AreaFilter(8);  // stay limits mean nothing to a count
    countStay.m_minStay = 2000;
    countStay.m_maxStay = 1000;
    EXPECT_EQ(0, engine.SetFilters(1, &countStay, &err));
    SHaqAmfFilter capacity = AreaFilter(8);
    capacity.m_minCapacity = 5;
    capacity.m_maxCapacity = 4;
    failsAt({capacity}, 6, 0);
    SHaqAmfFilter sparse = AreaFilter(2);
    sparse.m_sparseAlertInterval = -1;
    failsAt({sparse}, 6, 0);

    std::vector<SHaqAmfFilter> seven(7, AreaFilter(1));
    // Seven filters give code 3, and a null list with a count gives code 1.
    EXPECT_EQ(3, engine.SetFilters(7, seven.data(), &err));
    EXPECT_EQ(1, engine.SetFilters(2, nullptr, &err));
    EXPECT_EQ(1, engine.FilterCount());  // the last accepted call
}

TEST(HaqAmfConfigTest, CombinationNamesLoadedMovingObjectFilters) {
    CHaqAmf engine;
    std::vector<SHaqAmfFilter> filters = {AreaFilter(2), LineFilter(), AreaFilter(8)};
    ASSERT_EQ(0, engine.SetFilters(3, filters.data(), nullptr));
    SHaqAmfComboFilter c = Combo(0, 1);
    EXPECT_EQ(0, engine.SetComboFilter(&c));
    EXPECT_TRUE(engine.IsComboFilterSet());

    SHaqAmfComboFilter beyond = Combo(0, 3);
    // Position 3 is past the three loaded filters, positions 0 to 2.
    EXPECT_EQ(6, engine.SetComboFilter(&beyond));
    SHaqAmfComboFilter firstMissing = Combo(kAmfComboUnused, 1);
    EXPECT_EQ(6, engine.SetComboFilter(&firstMissing));
    SHaqAmfComboFilter twice = Combo(1, 2, 1);
    // A filter named twice in one chain is refused.
    EXPECT_EQ(6, engine.SetComboFilter(&twice));
    SHaqAmfComboFilter logic = Combo(2, 0, 1);
    logic.m_logic[1] = 1;
    // A non-zero second logic with three members gives code 7.
    EXPECT_EQ(7, engine.SetComboFilter(&logic));
    logic.m_filterNo[2] = kAmfComboUnused;  // a two-filter chain has no second logic
    EXPECT_EQ(0, engine.SetComboFilter(&logic));
    EXPECT_TRUE(engine.IsComboFilterSet());

    // A null combination is accepted and removes the set one.
    EXPECT_EQ(0, engine.SetComboFilter(nullptr));
    EXPECT_FALSE(engine.IsComboFilterSet());

    // An unattended-object filter cannot take part in a sequence.
    std::vector<SHaqAmfFilter> parking = {AreaFilter(32), AreaFilter(32)};
    ASSERT_EQ(0, engine.SetFilters(2, parking.data(), nullptr));
    SHaqAmfComboFilter p = Combo(0, 1);
    EXPECT_EQ(6, engine.SetComboFilter(&p));

    // New filters drop the combination, whose members were positions in the old list.
    ASSERT_EQ(0, engine.SetFilters(3, filters.data(), nullptr));
    ASSERT_EQ(0, engine.SetComboFilter(&c));
    ASSERT_EQ(0, engine.SetFilters(3, filters.data(), nullptr));
    EXPECT_FALSE(engine.IsComboFilterSet());
    ASSERT_EQ(0, engine.SetComboFilter(&c));
    EXPECT_EQ(0, engine.ClearAll());
    EXPECT_FALSE(engine.IsComboFilterSet());
    EXPECT_EQ(0, engine.FilterCount());
}

TEST(HaqAmfConfigTest, CumulationTakesTheLoadedCount) {
    CHaqAmf engine;
    SHaqAmfFilterStatistic values{};
    // With no filters loaded, a count of 0 is accepted.
    EXPECT_EQ(0, engine.SetFilterCumlation(0, &values));
    std::vector<SHaqAmfFilter> filters = {AreaFilter(2), AreaFilter(4)};
    ASSERT_EQ(0, engine.SetFilters(2, filters.data(), nullptr));
    // Once two filters are loaded, null values give code 1 and 7 gives code 3. Counts 1 and -1,
    // which differ from the two loaded, give code 6, and only exactly 2 is accepted.
    EXPECT_EQ(1, engine.SetFilterCumlation(2, nullptr));
    EXPECT_EQ(3, engine.SetFilterCumlation(7, &values));
    EXPECT_EQ(6, engine.SetFilterCumlation(1, &values));
    EXPECT_EQ(6, engine.SetFilterCumlation(-1, &values));
    EXPECT_EQ(0, engine.SetFilterCumlation(2, &values));
}

}  // namespace
