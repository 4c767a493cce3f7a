#include <gtest/gtest.h>

#include "facade/analytics_inspector.h"
#include "facade/search_kit.h"

// The set-up twins of the search slot: host-given settings, loaded into slot 1's engine.

namespace {

using I = CQuorvexAnalyticsInspector;

SFilterSetting Area(uint16_t eventIndex, int x1, int y1, int x2, int y2) {
    SFilterSetting s;
    s.m_active = true;
    s.m_filter.m_event = eventIndex;
    s.m_filter.m_numNode = 4;
    s.m_filter.m_nodeList[0] = {x1, y1};
    s.m_filter.m_nodeList[1] = {x2, y1};
    s.m_filter.m_nodeList[2] = {x2, y2};
    s.m_filter.m_nodeList[3] = {x1, y2};
    return s;
}

SMaskAreaSetting Mask(int x1, int y1, int x2, int y2) {
    SMaskAreaSetting m;
    m.m_active = true;
    m.m_area.m_numNode = 4;
    m.m_area.m_nodeList[0] = {x1, y1};
    m.m_area.m_nodeList[1] = {x2, y1};
    m.m_area.m_nodeList[2] = {x2, y2};
    m.m_area.m_nodeList[3] = {x1, y2};
    return m;
}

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
    std::vector<searchkit::SAlert> found;
    const uint32_t origin = s.startSec;
    for (const auto& part : searchkit::Frames(s)) {
        std::vector<uint8_t> bytes = part.data;
        META_DATA d{};
        d.m_dataSize = static_cast<int32_t>(bytes.size());
        d.m_pData = bytes.data();
        SDwbMetaObjectsInFrame* frame = nullptr;
        ASSERT_TRUE(q().GetMetaObjInFrame(1, d, false, 0, &frame));
        SDwbAmfAlertInfo* alerts[7] = {};
        q().GetAlarmFromAmf(1, frame, alerts);
        for (int slot = 0; slot < 7; ++slot) {
            for (uint32_t i = 0; i < alerts[slot]->m_numAlert; ++i) {
                const SDwbAmfAlertEntry& a = alerts[slot]->m_alert[i];
                found.push_back({(int64_t{frame->m_sec} - origin) * 1000 + frame->m_msec % 1000,
                                 slot, a.m_objectId, a.m_detail, a.m_stayMs, a.m_x, a.m_y});
            }
        }
    }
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

}  // namespace
