#include <gtest/gtest.h>

#include "analytics/meta_frame_builder.h"
#include "facade/analytics_access.h"
#include "facade/search_kit.h"
#include "recording/meta_ring_buffer.h"

// The set-up twins of the search slot, which load host-given settings into slot 1's engine,
// and the stepwise search over slot 1's player.

namespace {

using I = CQuorvexAnalyticsAccess;

constexpr auto Area = testkit::AreaSetting;
constexpr auto Mask = testkit::MaskSetting;

class SearchTwinsTest : public ::testing::Test {
protected:
    CQuorvex& q() { return m_facade.Q(); }
    CHaqAmf*& Engine() { return I::Engine(q(), 1); }

    testkit::CAnalyticsFacade m_facade;
};

TEST_F(SearchTwinsTest, FiltersAreActiveAsStoredAndConvertedFromTheCallersRecords) {
    // Stored: setting 1 active, setting 3 active without nodes, the others inactive.
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, Area(1, 0, 0, 20, 20)));
    SFilterSetting noNodes = Area(1, 0, 0, 20, 20);
    noNodes.m_filter.m_numNode = 0;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 3, noNodes));
    // Given: different conditions in every slot.
    SFilterSetting given[7];
    for (int i = 0; i < 7; ++i) {
        given[i] = Area(2, 10 * i, 10, 10 * i + 100, 110);
    }
    given[1].m_filter.m_maxDv = 5.0f;
    given[1].m_filter.m_minStay = 3;
    given[1].m_filter.m_maxStay = 8;

    SHaqAmfFilter filters[6] = {};
    bool any = false;
    int count = 0;
    EXPECT_EQ(-1013, q().GetActiveAndInactiveFilter(given, filters, false, 0, 0, 0, any, count, 0));
    Engine() = new CHaqAmf();
    EXPECT_EQ(0, q().GetActiveAndInactiveFilter(given, filters, false, 0, 0, 0, any, count, 500));
    EXPECT_TRUE(any);
    ASSERT_EQ(1, count);
    const SHaqAmfFilter& f = filters[0];
    EXPECT_EQ(4, f.m_event);  // the given leave (index 2), not the stored enter
    EXPECT_EQ(5, f.m_nodeList[0].m_x);
    EXPECT_EQ(55, f.m_nodeList[2].m_y);
    EXPECT_FLOAT_EQ(0.01f, f.m_maxDv);  // 5.0 / 500, not / (2 x 1000)
    EXPECT_EQ(3000, f.m_minStay);
    EXPECT_EQ(8000, f.m_maxStay);
    SFilterSetting* stored3 = nullptr;
    ASSERT_EQ(1, q().GetAmfFilterSetting(1, 3, &stored3));
    EXPECT_FALSE(stored3->m_active);

    // The counters start where the caller says: one unattended filter already counted.
    count = 0;
    m_facade.Mark();
    EXPECT_EQ(-1036, q().GetActiveAndInactiveFilter(given, filters, true, 0, 0, 1, any, count, 0));
    EXPECT_TRUE(m_facade.Logged(
        "Error\tCQuorvex()::HaqApiInitialize\tDmo filters and Dso filters are mixed."));
    EXPECT_EQ(nullptr, Engine());  // the caller had created it
}

TEST_F(SearchTwinsTest, SevenMasksTakenAsGiven) {
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 2, Mask(0, 0, 300, 200)));
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 6, Mask(0, 0, 300, 200)));
    SMaskAreaSetting given[7];
    for (int i = 0; i < 7; ++i) {
        given[i] = Mask(10 * i, 10, 10 * i + 5, 15);
    }
    Engine() = new CHaqAmf();
    SHaqAmfNonDetectionArea masks[7] = {};
    int count = 0;
    ASSERT_EQ(0, q().InitializeMask(given, masks, false, 0, count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(20, masks[0].m_nodeList[0].m_x);  // grid units, not halved
    EXPECT_EQ(60, masks[1].m_nodeList[0].m_x);
    EXPECT_EQ(15, masks[1].m_nodeList[2].m_y);

    // Beyond the grid: refused, and the engine the caller created is gone.
    given[6] = Mask(100, 10, 200, 20);
    count = 0;
    EXPECT_EQ(-1040, q().InitializeMask(given, masks, true, 0, count));
    EXPECT_EQ(nullptr, Engine());
}

TEST_F(SearchTwinsTest, InitializeAmfLoadsTheSearchSlotAsItsSetUpWould) {
    SHaqAmfComboFilter combo{
        {kAmfComboUnused, kAmfComboUnused, kAmfComboUnused}, {0, 0}, {0, 0}, 0};
    m_facade.Mark();
    EXPECT_EQ(-1013, q().InitializeAMF(nullptr, nullptr, 0, 0, 0, combo));
    EXPECT_TRUE(m_facade.Logged("Error\tCQuorvex::StartSearchAlarm\tm_pAmf[1] is NULL."));

    // The sequence scenario's settings, stored (for whether each is active) and given.
    const camsim::SScenario s = searchkit::LoadScenario("sequence_enter_then_cross.json");
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(1, q().SetAmfFilterSetting(1, i, settings.filters[i]));
    }
    Engine() = new CHaqAmf();
    SHaqAmfFilter filters[6] = {};
    SHaqAmfNonDetectionArea masks[7] = {};
    bool any = false;
    int filterCount = 0;
    int maskCount = 0;
    ASSERT_EQ(0, q().GetActiveAndInactiveFilter(settings.filters, filters, false, 0, 0, 0, any,
                                                filterCount, 0));
    SMaskAreaSetting noMasks[7];
    ASSERT_EQ(0, q().InitializeMask(noMasks, masks, false, 0, maskCount));
    combo = settings.combo.m_combo;
    // Twice: the intervals are multiplied in a copy, not in the caller's record.
    ASSERT_EQ(0, q().InitializeAMF(masks, filters, 0, filterCount, maskCount, combo));
    ASSERT_EQ(0, q().InitializeAMF(masks, filters, 0, filterCount, maskCount, combo));
    EXPECT_EQ(10u, combo.m_interval[0]);
    EXPECT_EQ(2, I::ActiveCount(q(), 1));
    EXPECT_TRUE(Engine()->IsComboFilterSet());

    // Slot 1's alarm path now gives the scenario's alerts in the scenario's slots; the
    // sequence missed by 5.2 s stays missed, as it would not with the interval multiplied
    // twice.
    const auto found = searchkit::SlotAlerts(q(), 1, searchkit::Frames(s), s.startSec);
    searchkit::ExpectFound(searchkit::ExpectedAlerts(s), found);

    // A load the engine refuses is logged with the search's words and leaves no filter.
    filters[0].m_event = 0;
    m_facade.Mark();
    EXPECT_EQ(-2202, q().InitializeAMF(masks, filters, 0, filterCount, maskCount, combo));
    EXPECT_NE(
        std::string::npos,
        m_facade.NewLines().find(
            "Error\tCQuorvex::StartSearchAlarm\tSetFilters error: -2202 at index 0 at index"));
    EXPECT_EQ(0, I::ActiveCount(q(), 1));
    EXPECT_EQ(0, Engine()->FilterCount());
}

// A facade (its log in a folder of its own) whose slot-1 player reads a catalogue's
// recordings, and the caller's frame and alert records of the stepwise search.
class StepwiseSearchTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStart = 1714550400;  // 2024-05-01 08:00:00 UTC

    StepwiseSearchTest() : m_catalogue("stepwise") {
        m_lists[0].m_pObject = m_objects.data();
        m_lists[1].m_pObject = m_objects.data() + kMetaMaxObjects;
        m_frame.m_pList = m_lists;
    }
    CQuorvex& q() { return m_facade.Q(); }
    void Open(const SAlarmSearchSettings& settings, long end) {
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(1, q().SetAmfFilterSetting(1, i, settings.filters[i]));
        }
        ASSERT_EQ(1, q().SetComboFilterSetting(1, settings.combo));
        ASSERT_EQ(1, q().HaqApiInitialize(1, 0));
        ASSERT_EQ(1, q().SetSaveMetaPtr(&m_catalogue.Meta()));
        ASSERT_EQ(1, q().MetaPlayerInitialize(1, nullptr, "CamA", 16, nullptr, nullptr, 3,
                                              static_cast<int>(m_catalogue.Storage())));
        ASSERT_EQ(1, q().OpenMetaFile(1, kStart, 0, 2));
        ASSERT_EQ(1, q().SetSearchEndTime(searchkit::LocalText(end).c_str()));
    }
    int Next() { return q().ReadNextAlarm(&m_frame, m_alerts.data()); }

    searchkit::CSearchCatalogue m_catalogue;
    testkit::CAnalyticsFacade m_facade;
    std::vector<SHaqMetaBinaryObjectData> m_objects =
        std::vector<SHaqMetaBinaryObjectData>(2 * kMetaMaxObjects);
    SDwbMetaObjectList m_lists[2] = {};
    SDwbMetaObjectsInFrame m_frame{};
    std::vector<SDwbAmfAlertInfo> m_alerts = std::vector<SDwbAmfAlertInfo>(kAmfAlertSlots);
};

TEST_F(StepwiseSearchTest, RefusesWithoutPlayerOrRecords) {
    m_facade.Mark();
    EXPECT_EQ(-1013, Next());
    EXPECT_TRUE(m_facade.Logged("Error\tCQuorvex::ReadNextAlarm\tm_pMetaPlayer[1] is NULL."));
    const camsim::SScenario s = searchkit::LoadScenario("line_crossing.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    Open(searchkit::SettingsOf(s), kStart + 60);
    EXPECT_EQ(-1001, q().ReadNextAlarm(nullptr, m_alerts.data()));
    EXPECT_EQ(-1001, q().ReadNextAlarm(&m_frame, nullptr));
    EXPECT_TRUE(m_facade.Logged("Error\tCQuorvex::ReadNextAlarm\tNULL input."));
    META_DATA cursor{};
    EXPECT_EQ(-1002, q().GetSearchCursor(&cursor));  // nothing read yet
    ASSERT_EQ(1, Next());
    ASSERT_EQ(1, q().GetSearchCursor(&cursor));
    EXPECT_EQ(static_cast<int32_t>(kStart), cursor.m_recvTime);
    q().EndSearch();
    EXPECT_EQ(-1013, Next());
}

TEST_F(StepwiseSearchTest, EndsAtTheEndTimeOrAtOnceWithOneItCannotRead) {
    const camsim::SScenario s = searchkit::LoadScenario("line_crossing.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    Open(searchkit::SettingsOf(s), kStart + 5);
    int frames = 0;
    int r = 0;
    while ((r = Next()) == 1) {
        ++frames;
        EXPECT_LT(m_frame.m_sec, kStart + 5);
    }
    EXPECT_EQ(1000, r);
    EXPECT_EQ(50, frames);  // 10 per second
    EXPECT_TRUE(m_facade.Logged("Info\tCQuorvex::ReadNextAlarm\tEnd of record."));
    // The call that found the end has stepped onto that frame: the next is the one after it.
    META_DATA cursor{};
    ASSERT_EQ(1, q().GetSearchCursor(&cursor));
    EXPECT_EQ(static_cast<int32_t>(kStart + 5), cursor.m_recvTime);
    const uint32_t stamp = cursor.m_timeStamp;
    EXPECT_EQ(1000, Next());
    ASSERT_EQ(1, q().GetSearchCursor(&cursor));
    EXPECT_EQ(stamp + 100, cursor.m_timeStamp);

    ASSERT_EQ(1, q().OpenMetaFile(1, kStart, 0, 2));
    ASSERT_EQ(1, q().SetSearchEndTime("2024-05-01"));
    m_facade.Mark();
    EXPECT_EQ(1000, Next());
    EXPECT_TRUE(m_facade.Logged("Error\tappTimeToLong\tIllegal timestring length(2024-05-01)"));
}

TEST_F(StepwiseSearchTest, FlagsTakeSlotOnesRecordsInTurn) {
    // The sequence scenario's enter filter is setting 0, its line filter setting 1. With only
    // flags 2 and 6 set, alerts[2] receives record 0 (the enter alerts) and alerts[6] record 1
    // (the line alerts); the combination's record is not handed out.
    const camsim::SScenario s = searchkit::LoadScenario("sequence_enter_then_cross.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    const bool flags[7] = {false, false, true, false, false, false, true};
    const auto step = searchkit::StepAlerts(m_catalogue, 3, searchkit::SettingsOf(s), kStart,
                                            kStart + 60, kStart, flags);
    std::vector<searchkit::SAlert> expected;
    for (searchkit::SAlert a : searchkit::ExpectedAlerts(s)) {
        if (a.slot == 0 || a.slot == 1) {
            a.slot = a.slot == 0 ? 2 : 6;
            expected.push_back(a);
        }
    }
    searchkit::ExpectFound(searchkit::Sorted(expected), step.alerts);
}

TEST_F(StepwiseSearchTest, ObjectsBeyondTheRecordsKeepWithinTheDataAndTheArrays) {
    // A recorded frame whose object block counts 1000 objects, of which its length and the
    // 2048 bytes hold 99.
    testkit::CMetaFrameBuilder b;
    b.Time(kStart, 0).Header(0x1001, 12 + 20 * 99).U16(1000).U16(160).U16(120).U16(0);
    for (uint32_t i = 0; i < 99; ++i) {
        SHaqMetaBinaryObjectData o{};
        o.m_objectId = i + 1;
        o.m_boxX1 = static_cast<uint16_t>(i);
        o.m_boxY1 = 10;
        o.m_boxX2 = static_cast<uint16_t>(i + 4);
        o.m_boxY2 = 20;
        b.Object(o);
    }
    b.End();
    ASSERT_LE(b.Size(), 2048);
    {
        CMetaRingBuffer ring;
        ASSERT_EQ(
            1, ring.Init(4, nullptr, "CamA", "mta", &m_catalogue.Meta(), 3, m_catalogue.Storage()));
        ASSERT_EQ(1, ring.StartRecording());
        ASSERT_EQ(
            1, ring.Add(SMetaFrameHeader{0, kStart, kStart, 1}, b.Bytes().data(), b.Size(), false));
        ring.CloseDataFile();
        ring.FlushEndTime(true);
    }
    const camsim::SScenario s = searchkit::LoadScenario("line_crossing.json");
    Open(searchkit::SettingsOf(s), kStart + 60);
    m_facade.Mark();
    ASSERT_EQ(1, Next());
    EXPECT_EQ(99u, m_frame.m_pList[0].m_numObject);
    EXPECT_EQ(99u, m_frame.m_pList[0].m_pObject[98].m_objectId);
    EXPECT_TRUE(m_facade.Logged(
        "Warning\tCQuorvex::ReadNextAlarm\tToo many objects. m_numObject is truncated."));
    EXPECT_TRUE(m_facade.Logged("Error\tCQuorvex::ReadNextAlarm\tBinaryMetadata invalid."));
    EXPECT_EQ(1000, Next());
}

}  // namespace
