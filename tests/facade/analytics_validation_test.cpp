/*
 * Tests the filter, mask and combination validators reached through CQuorvexAnalyticsAccess on
 * camera slot 1, with a new CHaqAmf engine installed there before each test. Each helper calls
 * m_facade.Mark() and then the validator, returning its code: 1 when the record passes, a negative
 * code when it is refused. Most tests start from a record that passes and change one field, so
 * each expected code and error text pins down one check. Some tests switch the grid with
 * SetGeometry to show that node, size and speed bounds scale with it. The expected texts must
 * match the logged lines exactly, including their differing case and trailing punctuation.
 */
#include <gtest/gtest.h>

#include "facade/analytics_access.h"

namespace {

using I = CQuorvexAnalyticsAccess;

// Engine-form records that pass every check with the default 160 x 120 grid.
SDwbAmfFilter AreaFilter(uint16_t event) {
    // The square runs from 10 to 100 on both axes, so it is convex and inside the default 160 x
    // 120 grid. The size limits of 1..160 and 1..120 sit exactly at that grid's bounds.
    SDwbAmfFilter f{};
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
    f.m_maxStay = 1000;
    f.m_minCapacity = 1;
    f.m_maxCapacity = 10;
    return f;
}

SDwbAmfFilter LineFilter() {
    // Event 16 is the passing filter, which uses only the first two nodes: here the segment from
    // (10,10) to (100,10).
    SDwbAmfFilter f = AreaFilter(16);
    f.m_numNode = 2;
    return f;
}

class ValidationTest : public ::testing::Test {
protected:
    // Slot 1 needs an engine, or every validation fails with -1013. EngineAndEventComeFirst
    // deletes this engine and clears the slot to show that.
    void SetUp() override { I::Engine(q(), 1) = new CHaqAmf(); }
    CQuorvex& q() { return m_facade.Q(); }
    int Filter(const SDwbAmfFilter& f) {
        m_facade.Mark();
        return I::ValidateFilter(q(), 1, f);
    }
    int Mask(const SDwbAmfNonDetectionArea& a) {
        m_facade.Mark();
        return I::ValidateMask(q(), 1, a);
    }
    int Combo(SDwbAmfComboFilter& c) {
        m_facade.Mark();
        return I::ValidateCombo(q(), 1, c);
    }
    // The validators' lines are matched as "Error", tag and text joined by tabs, so the tag names
    // which validator logged the line.
    bool Logged(const std::string& tag, const std::string& text) {
        return m_facade.Logged("Error\t" + tag + "\t" + text);
    }
    bool FilterLogged(const std::string& text) { return Logged("CQuorvex::ValidateFilter", text); }
    size_t Lines() { return m_facade.NewLineCount(); }

    testkit::CAnalyticsFacade m_facade;
};

TEST_F(ValidationTest, EngineAndEventComeFirst) {
    EXPECT_EQ(1, Filter(AreaFilter(1)));
    EXPECT_EQ(0u, Lines());
    // 3 is not among the event values these tests accept (1, 2, 4, 8, 16, 32), so the record is
    // refused with -2202.
    EXPECT_EQ(-2202, Filter(AreaFilter(3)));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Unknown event[3]."));
    delete I::Engine(q(), 1);
    I::Engine(q(), 1) = nullptr;
    // Event 1 passed above, yet with no engine the result is -1013, so the engine check runs
    // before the event check.
    EXPECT_EQ(-1013, Filter(AreaFilter(1)));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] is NULL."));
}

TEST_F(ValidationTest, PassingFilterGeometry) {
    SDwbAmfFilter f = LineFilter();
    EXPECT_EQ(1, Filter(f));
    f.m_numNode = 0;
    // A node count of 0 is refused without a log line, while 3 nodes is refused with one.
    EXPECT_EQ(-1032, Filter(f));
    EXPECT_EQ(0u, Lines());
    f.m_numNode = 3;
    EXPECT_EQ(-1032, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Illegal node num 3 for passing filter."));
    f.m_numNode = 2;
    f.m_direction = 3;
    EXPECT_EQ(-1001, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Illegal direction value 3 for passing filter. "));
    // Speed limits are not a passing filter's concern.
    f.m_direction = 2;
    // Direction 2 passes. maxDv 100 is far above the speed bound of 5 on the default grid and
    // still passes, because a passing filter's speed limits are not checked.
    f.m_enableDv = true;
    f.m_maxDv = 100.0f;
    EXPECT_EQ(1, Filter(f));
}

TEST_F(ValidationTest, AreaGeometryAndCollision) {
    SDwbAmfFilter f = AreaFilter(2);
    f.m_numNode = 0;
    EXPECT_EQ(-1032, Filter(f));
    EXPECT_EQ(0u, Lines());
    f = AreaFilter(2);
    // Moving node 1 inside the square makes the outline concave, and the convexity check refuses
    // it.
    f.m_nodeList[1] = {40, 60};  // concave
    EXPECT_EQ(-1032, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] CheckConvexPolygon error"));
    f = AreaFilter(4);
    f.m_numNode = 9;  // beyond the node list: refused without reading further
    EXPECT_EQ(-1032, Filter(f));
    f = AreaFilter(1);
    // For event 1, collision 5 is refused and 4 is accepted.
    f.m_collision = 5;
    EXPECT_EQ(-1001, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Illegal collision value 5."));
    f.m_collision = 4;
    EXPECT_EQ(1, Filter(f));
    // Count and unattended filters do not look at the collision value.
    f = AreaFilter(8);
    f.m_collision = 9;
    EXPECT_EQ(1, Filter(f));
}

TEST_F(ValidationTest, DurationOfTheParkingFilter) {
    SDwbAmfFilter f = AreaFilter(32);
    // Event 32's stay limits accept a lower bound of 0 and an upper bound of up to 43200000; one
    // more is refused with -1033.
    f.m_minStay = 0;
    f.m_maxStay = 43200000;
    EXPECT_EQ(1, Filter(f));
    f.m_maxStay = 43200001;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Duration Time limit values are invalid. Upper=43200001."));
    f.m_minStay = -1;
    f.m_maxStay = 0;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Duration Time limit values are invalid. Lower=-1"));
    // A lower bound above the upper bound is refused even though each value is in range on its
    // own.
    f.m_minStay = 5000;
    f.m_maxStay = 4000;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(
        FilterLogged("m_pAmf[1] Duration time limit values are invalid. Upper=4000, Lower=5000"));
}

TEST_F(ValidationTest, CapacityOfTheCountFilter) {
    SDwbAmfFilter f = AreaFilter(8);
    // Event 8 accepts capacities from 1 to 32767. A lower bound of 0, an upper bound of 32768 and
    // a reversed pair are each refused with -1033.
    f.m_minCapacity = 1;
    f.m_maxCapacity = 32767;
    EXPECT_EQ(1, Filter(f));
    f.m_minCapacity = 0;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Capacity limit values are invalid. Lower=0"));
    f.m_minCapacity = 1;
    f.m_maxCapacity = 32768;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Capacity limit values are invalid. Upper=32768."));
    f.m_minCapacity = 3;
    f.m_maxCapacity = 2;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] capacity limit values are invalid. Upper=2, Lower=3"));
}

TEST_F(ValidationTest, SpeedBoundsFollowTheGrid) {
    SDwbAmfFilter f = AreaFilter(1);
    f.m_enableDv = true;
    // On the default grid the speed bound is 5. The expected texts show the values with the
    // fraction dropped: 5.5 is logged as 5, and -0.5 as 0.
    f.m_maxDv = 5.0f;
    EXPECT_EQ(1, Filter(f));
    f.m_maxDv = 5.5f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dv limit values are invalid. Upper=5."));
    f.m_minDv = -0.5f;
    f.m_maxDv = 1.0f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dv limit values are invalid. Lower=0"));
    f.m_minDv = 3.0f;
    f.m_maxDv = 2.0f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dv limit values are invalid. Upper=2, Lower=3"));

    // A full-resolution grid 640 wide raises the bound to 5 x 2 x 2.
    I::SetGeometry(q(), 0, 640, 480);
    // With the 640-wide grid, 20 passes and 20.5 is refused.
    f.m_minDv = 0.0f;
    f.m_maxDv = 20.0f;
    EXPECT_EQ(1, Filter(f));
    f.m_maxDv = 20.5f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dv limit values are invalid. Upper=20."));

    // The horizontal and vertical limits may be negative, down to minus the bound.
    I::SetGeometry(q(), 2, 320, 240);
    f = AreaFilter(4);
    f.m_enableDv = false;
    f.m_enableDx = true;
    f.m_minDx = -5.0f;
    f.m_maxDx = 5.0f;
    EXPECT_EQ(1, Filter(f));
    f.m_minDx = -6.0f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dx limit values are invalid. Lower=-6"));
    f.m_enableDx = false;
    f.m_enableDy = true;
    f.m_minDy = 0.0f;
    f.m_maxDy = 7.0f;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Dy limit values are invalid. Upper=7."));

    // Disabled limits are not checked, whatever they hold.
    f.m_enableDy = false;
    // The limits are reversed and huge, but every enable flag is off, so the record passes.
    f.m_minDv = 1e9f;
    f.m_maxDv = -1e9f;
    f.m_minDx = 1e9f;
    EXPECT_EQ(1, Filter(f));
}

TEST_F(ValidationTest, NodesAndSizesAgainstTheGrid) {
    SDwbAmfFilter f = AreaFilter(2);
    // Node coordinates equal to the grid bounds (160, 120) are accepted. One past a bound is
    // refused with -1040, and the message names the node's index.
    f.m_nodeList[2] = {160, 120};
    EXPECT_EQ(1, Filter(f));
    f.m_nodeList[1] = {161, 0};
    EXPECT_EQ(-1040, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Invalid m_nodeList[1].m_x value: 161."));
    f = AreaFilter(2);
    f.m_nodeList[3] = {10, 121};
    EXPECT_EQ(-1040, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Invalid m_nodeList[3].m_y value: 121."));

    // On the 640 x 480 grid, nodes at (640,480) and sizes of 640 x 480 pass, and a width of 641 is
    // refused.
    I::SetGeometry(q(), 0, 640, 480);
    f = AreaFilter(2);
    f.m_nodeList[2] = {640, 480};
    f.m_maxWidth = 640;
    f.m_maxHeight = 480;
    EXPECT_EQ(1, Filter(f));
    f.m_maxWidth = 641;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Width limit values are invalid. Upper=641."));

    // Size limits hold for every event, the count filter too.
    I::SetGeometry(q(), 2, 320, 240);
    // On the (2, 320, 240) grid, a lower width of 0 is refused even for the count filter. A height
    // of 121 is refused here, as it is under the default 160 x 120 grid.
    f = AreaFilter(8);
    f.m_minWidth = 0;
    f.m_maxWidth = 100;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Width limit values are invalid. Lower=0."));
    f = LineFilter();
    f.m_minHeight = 50;
    f.m_maxHeight = 40;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Height limit values are invalid. Upper=40, Lower=50"));
    f.m_minHeight = 1;
    f.m_maxHeight = 121;
    EXPECT_EQ(-1033, Filter(f));
    EXPECT_TRUE(FilterLogged("m_pAmf[1] Height limit values are invalid. Upper=121."));
}

TEST_F(ValidationTest, MasksAreConvexAndOnTheFiltersGrid) {
    // A triangle with corners at the grid's corner points is accepted as a mask.
    SDwbAmfNonDetectionArea a{};
    a.m_numNode = 3;
    a.m_nodeList[0] = {0, 0};
    a.m_nodeList[1] = {160, 0};
    a.m_nodeList[2] = {160, 120};
    EXPECT_EQ(1, Mask(a));
    a.m_nodeList[0] = {-1, 0};  // compared unsigned
    EXPECT_EQ(-1040, Mask(a));
    EXPECT_TRUE(Logged("CQuorvex::ValidateMask", "m_pAmf[1] Invalid m_nodeList[0].m_x value: -1."));
    a.m_nodeList[0] = {0, 0};
    a.m_nodeList[2] = {160, 121};
    EXPECT_EQ(-1040, Mask(a));
    EXPECT_TRUE(
        Logged("CQuorvex::ValidateMask", "m_pAmf[1] Invalid m_nodeList[2].m_y value: 121."));

    // With a full-resolution grid the bounds are the frame's.
    I::SetGeometry(q(), 0, 640, 480);
    a.m_nodeList[1] = {640, 0};
    a.m_nodeList[2] = {640, 480};
    EXPECT_EQ(1, Mask(a));

    // A mask with 0 nodes logs the convexity error, whereas a filter with 0 nodes is refused
    // silently.
    a.m_numNode = 0;  // logged whatever the node count
    EXPECT_EQ(-1032, Mask(a));
    EXPECT_TRUE(Logged("CQuorvex::ValidateMask", "m_pAmf[1] CheckConvexPolygon error"));
}

// 255 in a slot marks an inactive member. The logic and interval arrays stay zero unless a test
// sets them.
SDwbAmfComboFilter MakeCombo(uint8_t a, uint8_t b, uint8_t c) {
    SDwbAmfComboFilter combo{};
    combo.m_filterNo[0] = a;
    combo.m_filterNo[1] = b;
    combo.m_filterNo[2] = c;
    return combo;
}

// A combination that passes has its active numbers replaced by their rank among themselves, and
// 255 stays as it is. For example, {5, 1, 3} becomes {2, 0, 1}, because 1 is the smallest, 3 the
// next and 5 the largest. {0, 2, 1} is already in rank form and is unchanged.
TEST_F(ValidationTest, CombinationsAreRenumberedByRank) {
    struct SCase {
        uint8_t in[3];
        uint8_t out[3];
    } cases[] = {
        {{255, 255, 255}, {255, 255, 255}}, {{1, 3, 255}, {0, 1, 255}}, {{4, 2, 255}, {1, 0, 255}},
        {{0, 1, 255}, {0, 1, 255}},         {{5, 1, 3}, {2, 0, 1}},     {{0, 2, 1}, {0, 2, 1}},
    };
    for (const SCase& c : cases) {
        SDwbAmfComboFilter combo = MakeCombo(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(1, Combo(combo));
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(c.out[p], combo.m_filterNo[p]) << int{c.in[0]} << int{c.in[1]} << p;
        }
    }
}

TEST_F(ValidationTest, CombinationRulesInOrder) {
    // The rules are checked in this order: an inactive member may not come before an active one,
    // the first two members must be active, numbers may not repeat, a logic value must be 0, and
    // intervals must be below 10000. The first two refusals are logged under ValidateFilter's tag,
    // the rest under ValidateComboFilter's.
    SDwbAmfComboFilter c = MakeCombo(255, 2, 255);
    EXPECT_EQ(-1037, Combo(c));
    EXPECT_TRUE(FilterLogged("Inactive filter is ahead of active one."));
    c = MakeCombo(1, 255, 255);
    EXPECT_EQ(-1037, Combo(c));
    EXPECT_TRUE(FilterLogged("First and second filters must be active."));
    // A duplicate gives -1038, and the record is not renumbered.
    c = MakeCombo(2, 2, 3);
    EXPECT_EQ(-1038, Combo(c));
    EXPECT_TRUE(Logged("CQuorvex::ValidateComboFilter", "Filter[2] is already used."));
    EXPECT_EQ(2, c.m_filterNo[0]);  // a refused record is left as it was
    // The second of two members is checked like any other.
    c = MakeCombo(4, 4, 255);
    EXPECT_EQ(-1038, Combo(c));
    c = MakeCombo(0, 1, 2);
    c.m_logic[0] = 1;
    EXPECT_EQ(-1039, Combo(c));
    EXPECT_TRUE(Logged("CQuorvex::ValidateComboFilter", "Unknown logic value: 1."));
    c = MakeCombo(0, 1, 2);
    c.m_interval[1] = 10000;
    EXPECT_EQ(-1033, Combo(c));
    EXPECT_TRUE(Logged("CQuorvex::ValidateComboFilter", "Illegal interval value: 10000."));
    c.m_interval[1] = 9999;
    EXPECT_EQ(1, Combo(c));
    // The last member's logic and interval are not looked at.
    c = MakeCombo(0, 1, 255);
    c.m_logic[1] = 7;
    c.m_interval[1] = 99999;
    EXPECT_EQ(1, Combo(c));
    // 5 passed in the ranking cases, but 7 is refused as a filter number with -1001.
    c = MakeCombo(0, 7, 255);
    EXPECT_EQ(-1001, Combo(c));
    EXPECT_TRUE(Logged("CQuorvex::ValidateComboFilter", "Illegal filter number: 7."));
}

TEST_F(ValidationTest, ParkingFilterCannotJoinACombination) {
    SFilterSetting parking;
    parking.m_filter.m_event = 5;
    // Filter number 3 is stored with event 5 through the public setter. A combination that names 3
    // as its first, second or third member is refused with -1041.
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 3, parking));
    SDwbAmfComboFilter c = MakeCombo(3, 0, 255);
    EXPECT_EQ(-1041, Combo(c));
    EXPECT_TRUE(Logged("CQuorvex::ValidateComboFilter", "Parking filter in combo filter."));
    c = MakeCombo(0, 3, 255);
    EXPECT_EQ(-1041, Combo(c));
    c = MakeCombo(0, 1, 3);
    EXPECT_EQ(-1041, Combo(c));
}

}  // namespace
