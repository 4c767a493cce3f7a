/*
 * Tests how the facade turns a decoded frame's object boxes into alert records for camera slot 1.
 * Boxes are rescaled to one common grid, the engine's hits land in the alert slot numbered after
 * their setting, and engine failures empty the counts. The fixture builds binary metadata with
 * CMetaFrameBuilder and decodes it through GetMetaObjInFrame, then hands the result to
 * GetAlarmFromAmf, which fills seven alert pointers. Tests that need engine hits call
 * ConfigureEnterThenCross first, because HaqApiInitialize is what loads the settings into the
 * engine.
 */
#include <gtest/gtest.h>

#include <vector>

#include "analytics/meta_frame_builder.h"
#include "facade/analytics_access.h"

namespace {

using I = CQuorvexAnalyticsAccess;

// One object of a frame: its id and its box corners in the units of the frame's grid.
struct SBox {
    uint32_t id;
    uint16_t x1, y1, x2, y2;
};

class AlarmTest : public ::testing::Test {
protected:
    CQuorvex& q() { return m_facade.Q(); }

    // Decodes a frame of the given boxes (grid 160 x 120 unless told) into slot 1's record.
    SDwbMetaObjectsInFrame* Decode(uint32_t sec, uint32_t ms, const std::vector<SBox>& boxes,
                                   uint16_t gridW = 160, uint16_t gridH = 120) {
        testkit::CMetaFrameBuilder b;
        b.Time(sec, ms).ObjectHeader(0x1001, static_cast<uint16_t>(boxes.size()), gridW, gridH);
        for (const SBox& x : boxes) {
            SHaqMetaBinaryObjectData o{};
            o.m_objectId = x.id;
            o.m_boxX1 = x.x1;
            o.m_boxY1 = x.y1;
            o.m_boxX2 = x.x2;
            o.m_boxY2 = x.y2;
            b.Object(o);
        }
        b.End();
        // The bytes are kept in a member so that the pointer stored in d stays valid after this
        // function returns.
        m_bytes = b.Bytes();
        META_DATA d{};
        d.m_dataSize = static_cast<int32_t>(m_bytes.size());
        d.m_pData = m_bytes.data();
        SDwbMetaObjectsInFrame* out = nullptr;
        EXPECT_TRUE(q().GetMetaObjInFrame(1, d, false, 0, &out));
        return out;
    }
    void Alarm(SDwbMetaObjectsInFrame* frame) { q().GetAlarmFromAmf(1, frame, m_alerts); }
    uint32_t Count(int slot) { return m_alerts[slot]->m_numAlert; }

    // Setting 1: enter the left half; setting 4: a line across at y = 200 (settings units,
    // 320 x 240); the combination (1, 4) within 10 s.
    void ConfigureEnterThenCross() {
        SFilterSetting enter = testkit::AreaSetting(1, 0, 0, 160, 160);
        enter.m_filter.m_enableDv = false;
        ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, enter));
        SFilterSetting line = testkit::LineSetting(4, 0, 200, 320);
        line.m_filter.m_enableDv = false;
        ASSERT_EQ(1, q().SetAmfFilterSetting(1, 4, line));
        SComboSetting combo = testkit::ComboSetting(1, 4);
        combo.m_combo.m_interval[0] = 10;
        ASSERT_EQ(1, q().SetComboFilterSetting(1, combo));
        ASSERT_EQ(1, q().HaqApiInitialize(1, 0));
    }

    testkit::CAnalyticsFacade m_facade;
    std::vector<uint8_t> m_bytes;
    // Holds one pointer per alert slot, 0 to 6. GetAlarmFromAmf points each one at the facade's
    // own record.
    SDwbAmfAlertInfo* m_alerts[7] = {};
};

TEST_F(AlarmTest, WithoutEngineCountsAreZeroAndBoxesConverted) {
    // With no engine set up, the count planted in slot 3 must still be cleared. Each coordinate of
    // the 640 x 480 box is divided by 4, so 320 becomes 80 and 480 becomes 120.
    I::SetGeometry(q(), 0, 640, 480);
    I::Alarm(q(), 1, 3)->m_numAlert = 5;
    SDwbMetaObjectsInFrame* f = Decode(10, 0, {{1, 320, 240, 640, 480}}, 640, 480);
    Alarm(f);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(I::Alarm(q(), 1, i), m_alerts[i]);
        EXPECT_EQ(0u, Count(i));
    }
    const SHaqMetaBinaryObjectData& o = f->m_pList[0].m_pObject[0];
    EXPECT_EQ(80, o.m_boxX1);
    EXPECT_EQ(60, o.m_boxY1);
    EXPECT_EQ(160, o.m_boxX2);
    EXPECT_EQ(120, o.m_boxY2);
}

TEST_F(AlarmTest, BoxesOfScaledGridsGoToTheSameSpace) {
    // Halving truncates, so x2 = 301 becomes 150.
    I::SetGeometry(q(), 1, 320, 240);  // a 320-wide grid is halved
    SDwbMetaObjectsInFrame* f = Decode(10, 0, {{1, 100, 50, 301, 240}}, 320, 240);
    Alarm(f);
    EXPECT_EQ(50, f->m_pList[0].m_pObject[0].m_boxX1);
    EXPECT_EQ(150, f->m_pList[0].m_pObject[0].m_boxX2);
    EXPECT_EQ(120, f->m_pList[0].m_pObject[0].m_boxY2);
    I::SetGeometry(q(), 4, 320, 240);  // an 80-wide grid is doubled
    f = Decode(10, 0, {{1, 10, 20, 80, 60}}, 80, 60);
    Alarm(f);
    EXPECT_EQ(20, f->m_pList[0].m_pObject[0].m_boxX1);
    EXPECT_EQ(120, f->m_pList[0].m_pObject[0].m_boxY2);
    // Scale 2 with the default 160 x 120 grid leaves the box as it is.
    I::SetGeometry(q(), 2, 320, 240);
    f = Decode(10, 0, {{1, 10, 20, 80, 60}});
    Alarm(f);
    EXPECT_EQ(10, f->m_pList[0].m_pObject[0].m_boxX1);
}

TEST_F(AlarmTest, EngineRecordsLandInTheSlotsOfTheirSettings) {
    ConfigureEnterThenCross();
    // Start values 10 to 16 go to slots 0 to 6. A slot that fires reads its start value plus its
    // hits: slot 1 goes from 11 to 12, slot 4 from 14 to 15, and slot 6 from 16 to 17.
    SFilterCumlation start{{10, 11, 12, 13, 14, 15, 16}};
    ASSERT_EQ(1, q().SetFilterCumlation(1, &start));

    Alarm(Decode(100, 0, {{7, 100, 50, 110, 60}}));  // outside the left half (grid x > 80)
    EXPECT_EQ(0u, Count(1));
    Alarm(Decode(101, 0, {{7, 40, 50, 50, 60}}));  // enters
    ASSERT_EQ(1u, Count(1));
    EXPECT_EQ(7u, m_alerts[1]->m_alert[0].m_objectId);
    EXPECT_FLOAT_EQ(45.0f, m_alerts[1]->m_alert[0].m_x);  // grid units
    EXPECT_EQ(12u, m_alerts[1]->m_cumulation);
    Alarm(Decode(102, 0, {{7, 40, 90, 50, 98}}));  // centre y 94: above the line (y 100)
    EXPECT_EQ(0u, Count(4));
    Alarm(Decode(103, 0, {{7, 40, 102, 50, 110}}));  // crosses
    ASSERT_EQ(1u, Count(4));
    EXPECT_EQ(1, m_alerts[4]->m_alert[0].m_detail);
    EXPECT_EQ(15u, m_alerts[4]->m_cumulation);
    // Slot 6 holds the combination's record: object 7 hit setting 1 and then setting 4 within the
    // 10 s interval.
    ASSERT_EQ(1u, Count(6));
    EXPECT_EQ(7u, m_alerts[6]->m_alert[0].m_objectId);
    EXPECT_EQ(17u, m_alerts[6]->m_cumulation);
    for (int slot : {0, 1, 2, 3, 5}) {
        EXPECT_EQ(0u, Count(slot)) << slot;
    }
    EXPECT_EQ(10u, m_alerts[0]->m_cumulation);  // slots without a filter keep their start value

    // The host switching a setting off does not move records until the next set-up.
    SFilterSetting* s1 = nullptr;
    ASSERT_EQ(1, q().GetAmfFilterSetting(1, 1, &s1));
    s1->m_active = false;
    // Object 8 enters at second 105 and is still reported in slot 1, because the engine keeps the
    // filters it loaded at set-up.
    Alarm(Decode(104, 0, {{8, 100, 50, 110, 60}}));
    Alarm(Decode(105, 0, {{8, 40, 50, 50, 60}}));
    EXPECT_EQ(1u, Count(1));
    EXPECT_EQ(8u, m_alerts[1]->m_alert[0].m_objectId);
}

TEST_F(AlarmTest, EngineFailuresClearTheCountsAndAreLoggedForFramesWithObjects) {
    ConfigureEnterThenCross();
    Alarm(Decode(100, 0, {{7, 100, 50, 110, 60}}));
    Alarm(Decode(101, 0, {{7, 40, 50, 50, 60}}));
    ASSERT_EQ(1u, Count(1));
    I::ActiveCount(q(), 1) = 1;  // not what the engine loaded: it refuses the frame
    m_facade.Mark();
    // An empty frame clears the counts without writing a log line.
    Alarm(Decode(102, 0, {}));
    EXPECT_EQ(0u, Count(1));
    EXPECT_EQ(0u, m_facade.NewLineCount());
    // Only a frame that has objects logs the engine's -2206 refusal.
    Alarm(Decode(103, 0, {{7, 40, 50, 50, 60}}));
    EXPECT_TRUE(
        m_facade.Logged("Error\tCQuorvex::GetAlarmFromAmf\t[1] SetObjectMetadata error: -2206."));
}

TEST_F(AlarmTest, SlotWithoutBuffers) {
    // Every pointer starts at a dummy record, so the test can see the call overwrite each one with
    // null.
    SDwbAmfAlertInfo dummy{};
    for (auto& a : m_alerts) {
        a = &dummy;
    }
    m_facade.Mark();
    // Slot 0 has no alert buffers on a fresh facade, so all seven pointers come back null and an
    // error is logged.
    q().GetAlarmFromAmf(0, nullptr, m_alerts);
    for (auto* a : m_alerts) {
        EXPECT_EQ(nullptr, a);
    }
    EXPECT_TRUE(m_facade.Logged("Error\tCQuorvex::GetAlarmFromAmf\tm_pAlarm[0] is NULL."));
}

}  // namespace
