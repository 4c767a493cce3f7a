#include <gtest/gtest.h>

#include "analytics/engine_harness.h"

// The worked examples of docs/analytics-engine.md, frame by frame, with the alerts it gives
// (those that the scenario files under scenarios/ play already are left to engine_scenario_test).

namespace {

using testkit::CEngineHarness;
using testkit::Ids;
using testkit::SObj;
using U = std::vector<uint32_t>;

const std::vector<SHaqPoint> kA = testkit::Rect(40, 30, 120, 90);

SHaqAmfFilter OnA(uint16_t event) {
    return testkit::AreaFilter(event, kA);
}

TEST(EngineEventsTest, EnterOnceEachTimeItComesIn) {
    CEngineHarness h;
    h.Configure({OnA(CHaqAmf::kEventEnter)});
    EXPECT_FALSE(h.Frame(0, {{3, 20, 60}})[0].fired);
    auto r = h.Frame(100, {{3, 45, 60}});
    ASSERT_EQ(U{3}, Ids(r[0]));
    EXPECT_FLOAT_EQ(45.0f, r[0].entries[0].m_x);
    EXPECT_FLOAT_EQ(60.0f, r[0].entries[0].m_y);
    EXPECT_FLOAT_EQ(250.0f, r[0].entries[0].m_speed);  // 25 units in 100 ms
    EXPECT_FALSE(h.Frame(200, {{3, 80, 60}})[0].fired);
    EXPECT_FALSE(h.Frame(300, {{3, 130, 60}})[0].fired);
    EXPECT_EQ(U{3}, Ids(h.Frame(400, {{3, 90, 60}})[0]));
}

TEST(EngineEventsTest, ATrackThatBeginsInsideEntersAtItsFirstQualifyingFrame) {
    CEngineHarness h;
    SHaqAmfFilter f = OnA(CHaqAmf::kEventEnter);
    f.m_enableDv = true;
    f.m_minDv = 0.0f;
    f.m_maxDv = 1.0f;
    h.Configure({f});
    EXPECT_FALSE(h.Frame(0, {{3, 50, 60}})[0].fired);  // no speed yet
    EXPECT_FALSE(h.Frame(0, {{3, 50, 60}})[0].fired);  // no time has passed
    EXPECT_EQ(U{3}, Ids(h.Frame(100, {{3, 52, 60}})[0]));
    EXPECT_FALSE(h.Frame(200, {{3, 54, 60}})[0].fired);
}

TEST(EngineEventsTest, LeaveWhenOutsideOrEndedWithinStayLimits) {
    SHaqAmfFilter f = OnA(CHaqAmf::kEventLeave);
    f.m_maxStay = 500;
    {
        CEngineHarness h;
        h.Configure({f});
        h.Frame(0, {{3, 20, 60}});
        h.Frame(100, {{3, 45, 60}});
        h.Frame(200, {{3, 80, 60}});
        auto r = h.Frame(300, {{3, 130, 60}});
        ASSERT_EQ(U{3}, Ids(r[0]));
        EXPECT_EQ(200, r[0].entries[0].m_stayMs);
        EXPECT_FLOAT_EQ(130.0f, r[0].entries[0].m_x);
    }
    {
        CEngineHarness h;
        h.Configure({f});
        h.Frame(0, {{3, 20, 60}});
        h.Frame(100, {{3, 45, 60}});
        h.Frame(200, {{3, 80, 60}});
        auto r = h.Frame(300, {{4, 10, 10}});  // object 3 is gone
        ASSERT_EQ(U{3}, Ids(r[0]));
        EXPECT_EQ(200, r[0].entries[0].m_stayMs);
        EXPECT_FLOAT_EQ(80.0f, r[0].entries[0].m_x);
        EXPECT_FLOAT_EQ(60.0f, r[0].entries[0].m_y);
        EXPECT_FLOAT_EQ(350.0f, r[0].entries[0].m_speed);
    }
    {
        CEngineHarness h;
        h.Configure({f});
        for (int64_t t = 100; t <= 900; t += 100) {
            EXPECT_FALSE(h.Frame(t, {{3, 60, 60}})[0].fired);
        }
        EXPECT_FALSE(h.Frame(1000, {{3, 130, 60}})[0].fired);  // stay 900 is too long
    }
}

TEST(EngineEventsTest, LineCrossingsByDirection) {
    for (uint16_t direction : {0, 1, 2}) {
        SCOPED_TRACE(direction);
        CEngineHarness h;
        h.Configure({testkit::LineFilter({20, 60}, {140, 60}, direction)});
        EXPECT_FALSE(h.Frame(0, {{5, 80, 40}})[0].fired);
        EXPECT_FALSE(h.Frame(100, {{5, 80, 60}})[0].fired);  // on the line
        auto down = h.Frame(200, {{5, 80, 80}})[0];
        EXPECT_EQ(direction != 2, down.fired);
        if (down.fired) {
            EXPECT_EQ(1, down.entries[0].m_detail);
            EXPECT_EQ(0, down.entries[0].m_stayMs);
        }
        auto up = h.Frame(300, {{5, 80, 30}})[0];
        EXPECT_EQ(direction != 1, up.fired);
        if (up.fired) {
            EXPECT_EQ(2, up.entries[0].m_detail);
        }
    }
}

TEST(EngineEventsTest, LineNeedsARealCrossingOfTheSegment) {
    CEngineHarness h;
    h.Configure({testkit::LineFilter({20, 60}, {140, 60}, 0)});
    // Beside the segment: no crossing, but the side changes.
    EXPECT_FALSE(h.Frame(0, {{1, 150, 40}, {2, 80, 40}})[0].fired);
    EXPECT_FALSE(h.Frame(100, {{1, 150, 80}, {2, 80, 60}})[0].fired);
    // Object 1 back over the end: from (150, 80) to (130, 40) it meets the segment.
    auto r = h.Frame(200, {{1, 130, 40}, {2, 80, 40}});
    EXPECT_EQ(U{1}, Ids(r[0]));  // object 2 only touched the line and turned back
    EXPECT_EQ(2, r[0].entries[0].m_detail);
    // Touching an end point counts: (140, 40) to (140, 80) passes through node 1.
    CEngineHarness end;
    end.Configure({testkit::LineFilter({20, 60}, {140, 60}, 0)});
    end.Frame(0, {{6, 140, 40}});
    EXPECT_EQ(U{6}, Ids(end.Frame(100, {{6, 140, 80}})[0]));
}

TEST(EngineEventsTest, UnattendedOncePerTrackWithinItsWindow) {
    auto run = [](int64_t step, int64_t until, std::vector<int64_t> times = {}) {
        CEngineHarness h;
        SHaqAmfFilter f = OnA(CHaqAmf::kEventUnattended);
        f.m_minStay = 30000;
        f.m_maxStay = 40000;
        h.Configure({f});
        std::vector<int64_t> fired;
        if (times.empty()) {
            for (int64_t t = 0; t <= until; t += step) {
                times.push_back(t);
            }
        }
        for (int64_t t : times) {
            auto r = h.Frame(t, {{9, 65, 55}}, 0x1002);
            if (r[0].fired) {
                EXPECT_EQ(static_cast<int32_t>(t), r[0].entries[0].m_stayMs);
                fired.push_back(t);
            }
        }
        return fired;
    };
    EXPECT_EQ(std::vector<int64_t>{30000}, run(5000, 60000));
    EXPECT_EQ(std::vector<int64_t>{33000}, run(11000, 66000));
    EXPECT_TRUE(run(0, 0, {0, 25000, 45000, 50000}).empty());
}

TEST(EngineEventsTest, KindsKeepTheirOwnTracks) {
    CEngineHarness h;
    SHaqAmfFilter leave = OnA(CHaqAmf::kEventLeave);
    h.Configure({leave});
    h.Frame(0, {{1, 60, 60}});
    // Frames of unattended objects, or without objects, end no moving track.
    EXPECT_FALSE(h.Frame(100, {{2, 60, 60}}, 0x1003)[0].fired);
    EXPECT_FALSE(h.Frame(200, {}, 0)[0].fired);
    EXPECT_FALSE(h.Frame(300, {{1, 60, 60}})[0].fired);
    // The moving filter never sees an unattended object, and a moving frame ends its track.
    auto r = h.Frame(400, {});
    EXPECT_EQ(U{1}, Ids(r[0]));
    EXPECT_EQ(400, r[0].entries[0].m_stayMs);
}

TEST(EngineEventsTest, MaskHidesTheTree) {
    CEngineHarness h;
    h.Configure({testkit::AreaFilter(CHaqAmf::kEventEnter, testkit::Rect(0, 0, 160, 120))},
                {testkit::Rect(0, 0, 30, 40)});
    EXPECT_FALSE(h.Frame(0, {{11, 15, 20}, {12, 15, 20}, {13, 30, 20}})[0].fired);
    auto r = h.Frame(100, {{11, 15, 20}, {12, 50, 20}, {13, 30, 20}});
    EXPECT_EQ(U{12}, Ids(r[0]));  // 13 sits on the mask's outline
    EXPECT_FALSE(h.Frame(200, {{11, 15, 21}, {12, 50, 20}, {13, 30, 21}})[0].fired);
}

TEST(EngineEventsTest, MaskedFramesLeaveAnAreaAndSkipALine) {
    CEngineHarness h;
    h.Configure({OnA(CHaqAmf::kEventLeave), testkit::LineFilter({20, 60}, {140, 60}, 1)},
                {testkit::Rect(70, 50, 90, 70)});
    h.Frame(0, {{1, 80, 40}});
    auto masked = h.Frame(100, {{1, 80, 60}});
    EXPECT_EQ(U{1}, Ids(masked[0]));  // invisible: out of the area
    EXPECT_FALSE(masked[1].fired);
    // The crossing is counted from the last visible position, above the line.
    EXPECT_EQ(U{1}, Ids(h.Frame(200, {{1, 80, 80}})[1]));
}

TEST(EngineEventsTest, SparseIntervalSuppressesReports) {
    CEngineHarness h;
    SHaqAmfFilter f = OnA(CHaqAmf::kEventEnter);
    f.m_sparseAlertInterval = 1000;
    h.Configure({f});
    std::vector<SObj> objs;
    std::vector<uint32_t> reported;
    std::vector<int64_t> at;
    const int64_t enters[] = {0, 600, 1000};
    for (uint32_t i = 0; i < 3; ++i) {
        objs.push_back({i + 1, 60.0 + 10 * i, 60});
        auto r = h.Frame(enters[i], objs);
        for (uint32_t id : Ids(r[0])) {
            reported.push_back(id);
            at.push_back(enters[i]);
        }
        EXPECT_EQ(reported.size(), r[0].cumulation);
    }
    EXPECT_EQ((U{1, 3}), reported);
    EXPECT_EQ((std::vector<int64_t>{0, 1000}), at);
    EXPECT_FALSE(h.Frame(1500, objs)[0].fired);  // object 2 is in: it does not enter again
}

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.Configure({OnA(CHaqAmf::kEventEnter), testkit::LineFilter({20, 100}, {140, 100}, 1)});
        h.Combine(0, 1, kAmfComboUnused, 10000, 0);
    }
    // Object `id` enters A at t = 1000 and crosses the line at tCross.
    std::vector<testkit::SSlotResult> EnterThenCross(uint32_t id, int64_t tCross) {
        h.Frame(0, {{id, 20, 60}});
        h.Frame(1000, {{id, 60, 60}});
        h.Frame(tCross - 100, {{id, 60, 95}});
        return h.Frame(tCross, {{id, 60, 105}});
    }
    CEngineHarness h;
};

TEST_F(SequenceTest, CrossingExactlyAtTheIntervalCounts) {
    EXPECT_EQ(U{6}, Ids(EnterThenCross(6, 11000)[2]));
}

TEST_F(SequenceTest, DifferentObjectsDoNotMakeASequence) {
    h.Frame(0, {{4, 20, 60}, {6, 60, 95}});
    EXPECT_TRUE(h.Frame(1000, {{4, 60, 60}, {6, 60, 95}})[0].fired);
    auto r = h.Frame(2000, {{4, 60, 60}, {6, 60, 105}});
    EXPECT_TRUE(r[1].fired);
    EXPECT_FALSE(r[2].fired);
}

TEST(EngineSequenceTest, ThreeMembersAndCameraWideWithACount) {
    CEngineHarness h;
    SHaqAmfFilter count = OnA(CHaqAmf::kEventCount);
    count.m_minCapacity = 2;
    h.Configure({OnA(CHaqAmf::kEventEnter), count,
                 testkit::AreaFilter(CHaqAmf::kEventLeave, testkit::Rect(0, 0, 30, 30))});
    h.Combine(0, 1, 2, 0, 5000);
    // Object 1 enters A, object 2 joins (count 2), then object 3 leaves the corner area.
    h.Frame(0, {{3, 10, 10}});
    EXPECT_FALSE(h.Frame(100, {{1, 60, 60}, {3, 10, 10}})[3].fired);
    EXPECT_FALSE(h.Frame(9000, {{1, 60, 60}, {2, 70, 60}, {3, 10, 10}})[3].fired);
    auto r = h.Frame(14000, {{1, 60, 60}, {2, 70, 60}, {3, 50, 10}});
    ASSERT_TRUE(r[2].fired);
    ASSERT_EQ(U{3}, Ids(r[3]));                  // the leave filter's entry
    EXPECT_EQ(14000, r[3].entries[0].m_stayMs);  // in the corner since t = 0
}

TEST(EngineCumulationTest, PeopleCounter) {
    CEngineHarness h;
    h.Configure({testkit::LineFilter({20, 60}, {140, 60}, 0)});
    SHaqAmfFilterStatistic start{{100, 0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(0, h.Engine().SetFilterCumlation(1, &start));
    h.Frame(0, {{1, 30, 40}, {2, 60, 80}, {3, 90, 40}});
    auto r = h.Frame(1000, {{1, 30, 80}, {2, 60, 80}, {3, 90, 40}});
    EXPECT_EQ(101u, r[0].cumulation);
    r = h.Frame(2000, {{1, 30, 80}, {2, 60, 40}, {3, 90, 80}});
    EXPECT_EQ(103u, r[0].cumulation);
    EXPECT_EQ((U{2, 3}), Ids(r[0]));
    EXPECT_EQ(2, r[0].entries[0].m_detail);
    EXPECT_EQ(1, r[0].entries[1].m_detail);
}

TEST(EngineClockTest, TimeGoingBackwardsForgetsSilently) {
    CEngineHarness h;
    h.Configure({OnA(CHaqAmf::kEventPresent), OnA(CHaqAmf::kEventLeave)});
    h.Frame(5000, {{7, 60, 60}});
    h.Frame(6000, {{7, 60, 60}});
    auto r = h.Frame(1000, {{7, 60, 60}});
    EXPECT_FALSE(r[1].fired);  // no leave for the forgotten track
    ASSERT_TRUE(r[0].fired);
    EXPECT_EQ(0, r[0].entries[0].m_stayMs);
    EXPECT_EQ(500, h.Frame(1500, {{7, 60, 60}})[0].entries[0].m_stayMs);
}

TEST(EngineCollisionTest, ReferencePointsOfTheFiveModes) {
    // A = x 40..120, y 30..90. Each object is placed so that exactly the modes marked hold.
    struct SCase {
        SObj obj;
        bool in[5];
    } cases[] = {
        {{1, 60, 60}, {true, true, true, true, true}},                // well inside
        {{2, 60, 28, 10, 10}, {false, true, true, false, false}},     // feet at y 33, centre out
        {{3, 60, 25, 10, 10}, {false, true, true, false, false}},     // feet on the top edge
        {{4, 36, 60, 10, 10}, {false, false, true, false, false}},    // a sliver inside
        {{5, 40, 60, 10, 10}, {true, true, true, false, true}},       // exactly half inside
        {{6, 39.5, 60, 11, 10}, {false, false, true, false, false}},  // 5 of 11 columns inside
        {{7, 120, 90, 0, 0}, {true, true, true, true, true}},         // a point on the corner
        {{8, 125, 60, 10, 10}, {false, false, true, false, false}},   // touching the right edge
    };
    for (uint16_t mode = 0; mode <= 4; ++mode) {
        CEngineHarness h;
        SHaqAmfFilter f = OnA(CHaqAmf::kEventEnter);
        f.m_minWidth = 0;
        f.m_minHeight = 0;
        f.m_collision = mode;
        h.Configure({f});
        std::vector<SObj> objs;
        U expected;
        for (const SCase& c : cases) {
            objs.push_back(c.obj);
            if (c.in[mode]) {
                expected.push_back(c.obj.id);
            }
        }
        EXPECT_EQ(expected, Ids(h.Frame(0, objs)[0])) << "collision " << mode;
    }
}

TEST(EngineFrameTest, RepeatedIdsUnknownBlocksAndBadCalls) {
    CEngineHarness h;
    h.Configure({OnA(CHaqAmf::kEventEnter)});
    // The first record of an identifier counts.
    auto r = h.Frame(0, {{1, 10, 10}, {1, 60, 60}, {2, 60, 60}});
    EXPECT_EQ(U{2}, Ids(r[0]));
    // An object list of another type is not looked at and ends nothing.
    EXPECT_FALSE(h.Frame(100, {{1, 60, 60}}, 0x0200)[0].fired);
    EXPECT_EQ(U{1}, Ids(h.Frame(200, {{1, 60, 60}, {2, 60, 60}})[0]));

    SHaqAmfAlert flags{};
    CHaqAmf& engine = h.Engine();
    EXPECT_EQ(1, engine.SetObjectMetadata(nullptr, 1, &flags));
    EXPECT_EQ(1, engine.SetObjectMetadata(&h.RawFrame(), 1, nullptr));
    EXPECT_EQ(6, engine.SetObjectMetadata(&h.RawFrame(), 2, &flags));
    std::vector<SHaqAmfAlertInfo> info(2);
    EXPECT_EQ(6, engine.GetAlertDetail(0, info.data()));
    EXPECT_EQ(1, engine.GetAlertDetail(1, nullptr));
    SDwbMetaObjectsInFrame noList = h.RawFrame();
    noList.m_pList = nullptr;
    EXPECT_EQ(1, engine.SetObjectMetadata(&noList, 1, &flags));
    // More records than a list holds: only the first 1000 are read.
    std::vector<SHaqMetaBinaryObjectData> many(1000, testkit::Record({5, 60, 60}));
    for (uint32_t i = 0; i < many.size(); ++i) {
        many[i].m_objectId = 1000 + i;
    }
    h.Raw(300, many, 0x1001);
    h.RawFrame().m_pList[0].m_numObject = 5000;
    EXPECT_EQ(0, engine.SetObjectMetadata(&h.RawFrame(), 1, &flags));
}

}  // namespace
