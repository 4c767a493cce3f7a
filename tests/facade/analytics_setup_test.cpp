/*
 * Tests the facade's analytics set-up for camera slots 1 and 0: storing filter, mask and
 * combination settings, converting them into engine filters in HaqApiInitialize, and decoding
 * binary frame metadata with GetMetaObjInFrame. Settings are written in the 320 x 240 settings
 * space and are checked and converted only when HaqApiInitialize runs. Each failure returns a
 * result code and writes a log line, which the tests read after Mark(). FrameTest reuses the
 * fixture to build frames and check what the decoder keeps from whole, short and missing blocks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "analytics/meta_frame_builder.h"
#include "facade/analytics_access.h"

namespace {

using I = CQuorvexAnalyticsAccess;

using testkit::ComboSetting;
using testkit::MaskSetting;

// An area over most of the settings space; the line runs along its top edge.
SFilterSetting AreaSetting(uint16_t eventIndex) {
    // Corners run from (20, 20) to (200, 200) in settings units. On the default grid they convert
    // to (10, 10) and (100, 100).
    return testkit::AreaSetting(eventIndex, 20, 20, 200, 200);
}

SFilterSetting LineSetting() {
    // Uses event index 4, with the line's two nodes at (20, 20) and (200, 20).
    return testkit::LineSetting(4, 20, 20, 200);
}

class SetupTest : public ::testing::Test {
protected:
    CQuorvex& q() { return m_facade.Q(); }
    bool Logged(const std::string& line) { return m_facade.Logged(line); }
    void Mark() { m_facade.Mark(); }
    CHaqAmf* Engine() { return I::Engine(q(), 1); }
    // The engine-form filters of slot 1's settings, as the set-up would load them.
    std::vector<SHaqAmfFilter> Converted() {
        // An engine is created first if no set-up has made one, so the conversion runs on a slot
        // that has an engine.
        if (Engine() == nullptr) {
            I::Engine(q(), 1) = new CHaqAmf();
        }
        SHaqAmfFilter filters[6] = {};
        int result = 0;
        int count = 0;
        bool any = false;
        // The call is expected to return 10506. count then tells how many entries of filters were
        // filled, and that sets the vector's length.
        EXPECT_EQ(10506, q().GetActiveFilterCount(1, filters, result, false, any, count));
        return std::vector<SHaqAmfFilter>(filters, filters + count);
    }

    testkit::CAnalyticsFacade m_facade;
};

TEST_F(SetupTest, SettingsAccessChecksSlotAndNumber) {
    SFilterSetting* got = nullptr;
    // The pointer handed back is the stored record itself, which the check after the write below
    // relies on.
    ASSERT_EQ(1, q().GetAmfFilterSetting(1, 6, &got));
    // A fresh setting takes the facade's object size and frame size.
    EXPECT_FALSE(got->m_active);
    EXPECT_EQ(8, got->m_filter.m_minWidth);
    EXPECT_EQ(320, got->m_filter.m_maxWidth);
    EXPECT_EQ(8, got->m_filter.m_minHeight);
    EXPECT_EQ(240, got->m_filter.m_maxHeight);
    EXPECT_FLOAT_EQ(9999.0f, got->m_filter.m_maxDv);
    EXPECT_TRUE(got->m_filter.m_enableDv);
    EXPECT_EQ(9999, got->m_filter.m_maxStay);
    EXPECT_EQ(0, got->m_filter.m_minCapacity);
    EXPECT_EQ(9999, got->m_filter.m_maxCapacity);

    SFilterSetting line = LineSetting();
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 6, line));
    EXPECT_EQ(2, got->m_filter.m_numNode);  // the getter handed out the stored record

    Mark();
    // Setting number 7 is out of range and gives -2001. The log names the missing record.
    EXPECT_EQ(-2001, q().SetAmfFilterSetting(1, 7, line));
    EXPECT_TRUE(Logged("Error\tCQuorvex::SetAmfFilterSetting\tm_pSettingFilter[1][7] is NULL."));
    // A getter's log line names only the slot, while a setter's names both the slot and the
    // setting number.
    EXPECT_EQ(-2001, q().GetAmfFilterSetting(1, -1, &got));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetAmfFilterSetting\tm_pSettingFilter[1] is NULL."));
    SMaskAreaSetting mask = MaskSetting(0, 0, 10, 10);
    EXPECT_EQ(-2001, q().SetMaskFilterSetting(1, 7, mask));
    EXPECT_TRUE(Logged("Error\tCQuorvex::SetMaskFilterSetting\tm_pSettingMask[1][7] is NULL."));
    SMaskAreaSetting* gotMask = nullptr;
    EXPECT_EQ(-2001, q().GetMaskFilterSetting(1, 7, &gotMask));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetMaskFilterSetting\tm_pSettingMask[1] is NULL."));
    EXPECT_EQ(1, q().SetMaskFilterSetting(1, 6, mask));
    EXPECT_EQ(1, q().GetMaskFilterSetting(1, 6, &gotMask));
    EXPECT_EQ(10, gotMask->m_area.m_nodeList[2].m_x);

    // Slot 0 has no buffers until the host asks for them.
    SComboSetting combo = ComboSetting(0, 1);
    Mark();
    // Slot 0 refuses these setters and set-ups with -2001 or -1013 until FilterInitialize(0) makes
    // its buffers.
    EXPECT_EQ(-2001, q().SetComboFilterSetting(0, combo));
    EXPECT_TRUE(Logged("Error\tCQuorvex::SetComboFilterSetting\tm_pSettingCombo[0] is NULL."));
    EXPECT_EQ(-2001, q().SetAmfFilterSetting(0, 0, line));
    EXPECT_EQ(-1013, q().HaqApiInitialize(0, 0));
    EXPECT_TRUE(Logged("Error\tCQuorvex::HaqApiInitialize\tm_pAlarm[0] is NULL."));
    SFilterCumlation values{};
    EXPECT_EQ(-1013, q().SetFilterCumlation(0, &values));
    // FilterInitialize(0) creates slot 0's setting buffers, after which the combination is
    // accepted.
    ASSERT_EQ(1, q().FilterInitialize(0));
    EXPECT_EQ(1, q().SetComboFilterSetting(0, combo));
    SComboSetting* gotCombo = nullptr;
    ASSERT_EQ(1, q().GetComboFilterSetting(0, &gotCombo));
    EXPECT_EQ(1, gotCombo->m_combo.m_filterNo[1]);

    // Initializing again resets the settings to their fresh values.
    ASSERT_EQ(1, q().FilterInitialize(0));
    // The pointer obtained earlier now reads 255, so re-initializing resets the stored record in
    // place.
    EXPECT_EQ(255, gotCombo->m_combo.m_filterNo[1]);
    // FilterRelease removes the buffers again, so the getter fails with -2001.
    q().FilterRelease(0);
    EXPECT_EQ(-2001, q().GetComboFilterSetting(0, &gotCombo));

    // A getter without a place for its answer says so.
    Mark();
    // Each getter given a null out-pointer returns -1001 and logs "Null input.".
    EXPECT_EQ(-1001, q().GetAmfFilterSetting(1, 0, nullptr));
    EXPECT_EQ(-1001, q().GetMaskFilterSetting(1, 0, nullptr));
    EXPECT_EQ(-1001, q().GetComboFilterSetting(1, nullptr));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetAmfFilterSetting\tNull input."));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetMaskFilterSetting\tNull input."));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetComboFilterSetting\tNull input."));
}

TEST_F(SetupTest, VgaModeIsCheckedBeforeAnythingChanges) {
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 0, AreaSetting(1)));
    // Mode 4 is accepted, and the engine then holds one filter.
    ASSERT_EQ(1, q().HaqApiInitialize(1, 4));
    CHaqAmf* engine = Engine();
    ASSERT_NE(nullptr, engine);
    Mark();
    // Mode 3 is refused with -1001. The engine, its filter and the active count stay as the
    // earlier set-up left them.
    EXPECT_EQ(-1001, q().HaqApiInitialize(1, 3));
    EXPECT_TRUE(Logged("Error\tCQuorvex()::HaqApiInitialize\tUnknown VGAMode: 3"));
    EXPECT_EQ(engine, Engine());
    EXPECT_EQ(1, engine->FilterCount());
    EXPECT_EQ(1, I::ActiveCount(q(), 1));
}

TEST_F(SetupTest, NoActiveFilterGivesNoEngine) {
    // Active, but without nodes: silently made inactive.
    SFilterSetting empty = AreaSetting(1);
    // A setting marked active but with no nodes is switched off during set-up, so no filter
    // remains and no engine is made.
    empty.m_filter.m_numNode = 0;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 2, empty));
    Mark();
    EXPECT_EQ(-2208, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(Logged("Info\tCQuorvex::HaqApiInitialize\tNo filter is available"));
    EXPECT_EQ(nullptr, Engine());
    SFilterSetting* stored = nullptr;
    ASSERT_EQ(1, q().GetAmfFilterSetting(1, 2, &stored));
    EXPECT_FALSE(stored->m_active);
    SFilterCumlation values{};
    // Without an engine, cumulation values are refused with -1013.
    EXPECT_EQ(-1013, q().SetFilterCumlation(1, &values));
}

TEST_F(SetupTest, MovingAndUnattendedFiltersDoNotMix) {
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 0, AreaSetting(5)));
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 3, AreaSetting(0)));
    Mark();
    // Event indices 5 and 0 loaded together are refused with -1036. The log calls the two kinds
    // Dmo and Dso.
    EXPECT_EQ(-1036, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(
        Logged("Error\tCQuorvex()::HaqApiInitialize\tDmo filters and Dso filters are mixed."));
    EXPECT_EQ(nullptr, Engine());
    // The refused set-up creates no engine and leaves the count at 0.
    EXPECT_EQ(0, I::ActiveCount(q(), 1));
}

TEST_F(SetupTest, DurationsBecomeMilliseconds) {
    SFilterSetting parking = AreaSetting(5);
    parking.m_filter.m_minStay = 30;
    parking.m_filter.m_maxStay = 9999;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, parking));
    std::vector<SHaqAmfFilter> f = Converted();
    ASSERT_EQ(1u, f.size());
    // Event index 5 becomes bit 32 (1 << 5). The 30 s minimum becomes 30000 ms, and the 9999
    // maximum becomes 40000 rather than 9999000.
    EXPECT_EQ(32, f[0].m_event);
    EXPECT_EQ(30000, f[0].m_minStay);
    EXPECT_EQ(40000, f[0].m_maxStay);

    SFilterSetting present = AreaSetting(0);
    present.m_filter.m_minStay = 30;
    present.m_filter.m_maxStay = 60;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, present));
    f = Converted();
    ASSERT_EQ(1u, f.size());
    // Event index 0 becomes bit 1, and 60 s becomes 60000 ms.
    EXPECT_EQ(1, f[0].m_event);
    EXPECT_EQ(30000, f[0].m_minStay);
    EXPECT_EQ(60000, f[0].m_maxStay);

    // Seconds whose milliseconds do not fit 32 bits are refused, not wrapped.
    present.m_filter.m_maxStay = 3000000;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, present));
    Mark();
    // 3000000 s would be 3000000000 ms, so the set-up stops with -1033 and logs the upper value.
    EXPECT_EQ(-1033, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(
        Logged("Error\tCQuorvex::ValidateFilter\tm_pAmf[1] Duration Time limit values "
               "are invalid. Upper=3000000."));
}

TEST_F(SetupTest, UnitsFollowTheGrid) {
    SFilterSetting s = AreaSetting(2);
    s.m_filter.m_nodeList[1] = {150, 100};
    s.m_filter.m_nodeList[2] = {150, 150};
    s.m_filter.m_minWidth = 40;
    s.m_filter.m_maxWidth = 41;
    s.m_filter.m_maxDv = 5.0f;
    s.m_filter.m_enableDx = true;
    s.m_filter.m_minDx = -4.0f;
    s.m_filter.m_maxDx = 4.0f;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 0, s));
    // Scale 2 halves positions and sizes: node (150, 100) becomes (75, 50), and widths 40 and 41
    // both become 20. Speeds shrink by 2000, so 5.0 becomes 0.0025 and -4.0 becomes -0.002.
    std::vector<SHaqAmfFilter> f = Converted();  // m_coordScale 2
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(75, f[0].m_nodeList[1].m_x);
    EXPECT_EQ(50, f[0].m_nodeList[1].m_y);
    EXPECT_EQ(20, f[0].m_minWidth);
    EXPECT_EQ(20, f[0].m_maxWidth);
    EXPECT_FLOAT_EQ(0.0025f, f[0].m_maxDv);
    EXPECT_FLOAT_EQ(-0.002f, f[0].m_minDx);

    // Scale 0 with a 640 x 480 frame doubles settings units: (100, 100) becomes (200, 200), 40
    // becomes 80 and 160 becomes 320. Speeds shrink by 500, so 5.0 becomes 0.01.
    I::SetGeometry(q(), 0, 640, 480);
    s.m_filter.m_nodeList[1] = {100, 100};
    s.m_filter.m_nodeList[2] = {150, 150};
    s.m_filter.m_maxWidth = 160;
    s.m_filter.m_maxHeight = 120;
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 0, s));
    f = Converted();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(200, f[0].m_nodeList[1].m_x);
    EXPECT_EQ(200, f[0].m_nodeList[1].m_y);
    EXPECT_EQ(80, f[0].m_minWidth);
    EXPECT_EQ(320, f[0].m_maxWidth);
    EXPECT_EQ(240, f[0].m_maxHeight);
    EXPECT_FLOAT_EQ(0.01f, f[0].m_maxDv);

    // The default speed limit stays within the bound on either grid.
    SFilterSetting* fresh = nullptr;
    ASSERT_EQ(1, q().GetAmfFilterSetting(1, 5, &fresh));
    EXPECT_FLOAT_EQ(9999.0f, fresh->m_filter.m_maxDv);
    EXPECT_EQ(1, q().HaqApiInitialize(1, 0));
}

TEST_F(SetupTest, MasksAreConvertedAndMustNotOverlap) {
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 0, AreaSetting(1)));
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 1, MaskSetting(0, 0, 100, 100)));
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 4, MaskSetting(100, 0, 200, 100)));  // shares an edge
    ASSERT_EQ(1, q().HaqApiInitialize(1, 0));
    // Masks that only touch along an edge do not count as overlapping, and both load into the
    // engine.
    EXPECT_EQ(2, Engine()->AreaCount());

    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 5, MaskSetting(150, 50, 250, 150)));
    Mark();
    // Mask 5 overlaps mask 4. The log names them by their index among the active masks (settings
    // 1, 4 and 5 become 0, 1 and 2), not by setting number.
    EXPECT_EQ(-2205, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(
        Logged("Error\tCQuorvex::HaqApiInitialize\tm_pAmf[1] Mask Areas overlapped error at index "
               "1 and 2."));
    // The failed set-up leaves the engine without filters and the count at 0.
    ASSERT_NE(nullptr, Engine());
    EXPECT_EQ(0, Engine()->FilterCount());
    EXPECT_EQ(0, I::ActiveCount(q(), 1));

    // On a 640 x 480 grid a mask is converted and checked against the frame, not 160 x 120.
    I::SetGeometry(q(), 0, 640, 480);
    SMaskAreaSetting off;
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 4, off));
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 5, off));
    // Default-constructed records switch masks 4 and 5 off, so only this one mask loads.
    ASSERT_EQ(1, q().SetMaskFilterSetting(1, 1, MaskSetting(200, 150, 320, 240)));
    EXPECT_EQ(1, q().HaqApiInitialize(1, 0));
    EXPECT_EQ(1, Engine()->AreaCount());
}

TEST_F(SetupTest, CombinationIsLoadedByPositionAmongLoadedFilters) {
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 1, AreaSetting(1)));
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 3, LineSetting()));
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 4, AreaSetting(2)));
    ASSERT_EQ(1, q().SetComboFilterSetting(1, ComboSetting(4, 1)));
    // Active settings 1, 3 and 4 load as engine positions 0, 1 and 2, and m_loadedSetting maps
    // each position back to its setting number. The combination (4, 1) is handed to the engine by
    // these positions.
    ASSERT_EQ(1, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(Engine()->IsComboFilterSet());
    EXPECT_EQ(3, I::ActiveCount(q(), 1));
    EXPECT_EQ(1, I::LoadedSetting(q(), 1, 0));
    EXPECT_EQ(3, I::LoadedSetting(q(), 1, 1));
    EXPECT_EQ(4, I::LoadedSetting(q(), 1, 2));

    // A member that is no active filter makes the whole set-up fail.
    ASSERT_EQ(1, q().SetComboFilterSetting(1, ComboSetting(4, 2)));
    Mark();
    // Setting 2 is not active, so the whole set-up fails with -1037 and leaves the engine without
    // filters.
    EXPECT_EQ(-1037, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(
        Logged("Error\tCQuorvex::HaqApiInitialize\tm_pAmf[1] Filter[2] of the combo "
               "filter is not active."));
    EXPECT_EQ(0, I::ActiveCount(q(), 1));
    EXPECT_EQ(0, Engine()->FilterCount());

    ASSERT_EQ(1, q().SetComboFilterSetting(1, ComboSetting(0, 255)));
    // A combination of member 0 and 255 fails the same way, because setting 0 is not active.
    EXPECT_EQ(-1037, q().HaqApiInitialize(1, 0));

    // The reset combination loads as none, whatever its active flag says.
    SComboSetting reset = ComboSetting(255, 255);
    ASSERT_EQ(1, q().SetComboFilterSetting(1, reset));
    Mark();
    EXPECT_EQ(1, q().HaqApiInitialize(1, 0));
    EXPECT_TRUE(Logged("Info\tCQuorvex::HaqApiInitialize\tm_pAmf[1] Inactive ComboFilter."));
    EXPECT_FALSE(Engine()->IsComboFilterSet());
    EXPECT_EQ(3, Engine()->FilterCount());
}

TEST_F(SetupTest, CumulationValuesReachTheAlertRecords) {
    SFilterCumlation values{{10, 11, 12, 13, 14, 15, 16}};
    Mark();
    // Before any set-up slot 1 has no engine, so the values are refused with -1013.
    EXPECT_EQ(-1013, q().SetFilterCumlation(1, &values));
    EXPECT_TRUE(Logged("Error\tCQuorvex::SetFilterCumlation\tm_pAmf[1] is NULL."));

    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 2, AreaSetting(1)));
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 5, AreaSetting(2)));
    ASSERT_EQ(1, q().HaqApiInitialize(1, 0));
    // All seven alert records take their values, including the slots whose setting was never
    // loaded.
    EXPECT_EQ(1, q().SetFilterCumlation(1, &values));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(10u + i, I::Alarm(q(), 1, i)->m_cumulation);
    }

    // The engine refuses a count that is not its own; the values are kept all the same.
    I::ActiveCount(q(), 1) = 1;
    SFilterCumlation other{{20, 21, 22, 23, 24, 25, 26}};
    Mark();
    // The count no longer matches the engine's two filters, so the call returns -2206, yet record
    // 6 already holds 26.
    EXPECT_EQ(-2206, q().SetFilterCumlation(1, &other));
    EXPECT_TRUE(Logged("Error\tCQuorvex::SetFilterCumlation\tNot match number of filters."));
    EXPECT_EQ(26u, I::Alarm(q(), 1, 6)->m_cumulation);
    I::ActiveCount(q(), 1) = 0;
    // A count of zero gives -2208, the same code as a set-up with no filter.
    EXPECT_EQ(-2208, q().SetFilterCumlation(1, &other));
}

// The one set-up step without a result code: what it cannot use it must leave untouched.
TEST_F(SetupTest, EventConversionStepRefusesWhatItCannotUse) {
    ASSERT_EQ(1, q().SetAmfFilterSetting(1, 6, AreaSetting(3)));
    SHaqAmfFilter filters[6] = {};
    int dmo = 0;
    int dso = 0;
    // Setting 6, with event index 3, is written to entry 5 as bit 8 (1 << 3) and counted in dmo.
    q().AMFConversionEvent(1, filters, 6, dmo, dso, 5);
    EXPECT_EQ(1u << 3, filters[5].m_event);
    EXPECT_EQ(1, dmo);
    EXPECT_EQ(0, dso);

    struct SCase {
        int cam;
        bool nullFilters;
        int no;
        int index;
        const char* line;
    };
    // Each case breaks one input: camera 2, a null array, a setting number outside 0 to 6, an
    // index of 6, or slot 0 without buffers.
    const SCase cases[] = {
        {2, false, 0, 0, "Invalid camera index 2."},
        {1, true, 0, 0, "Null input."},
        {1, false, 7, 0, "Illegal input: setting 7, index 0."},
        {1, false, -1, 0, "Illegal input: setting -1, index 0."},
        {1, false, 0, 6, "Illegal input: setting 0, index 6."},
        {0, false, 0, 0, "m_pAlarm[0] is NULL."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        SHaqAmfFilter untouched[6] = {};
        // A marker value in entry 0 shows that a refused call writes nothing, while dmo and dso
        // keep the 1 and 0 from the first call.
        untouched[0].m_event = 0xBEEF;
        Mark();
        q().AMFConversionEvent(c.cam, c.nullFilters ? nullptr : untouched, c.no, dmo, dso, c.index);
        EXPECT_TRUE(Logged(std::string("Error\tCQuorvex()::HaqApiInitialize\t") + c.line));
        EXPECT_EQ(0xBEEFu, untouched[0].m_event);
        EXPECT_EQ(1, dmo);
        EXPECT_EQ(0, dso);
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding a frame

class FrameTest : public SetupTest {
protected:
    META_DATA Frame(const testkit::CMetaFrameBuilder& b) {
        m_bytes = b.Bytes();
        META_DATA d{};
        d.m_dataSize = static_cast<int32_t>(m_bytes.size());
        d.m_pData = m_bytes.data();
        return d;
    }
    static testkit::CMetaFrameBuilder Objects(uint16_t n) {
        testkit::CMetaFrameBuilder b;
        // Every frame here uses the same time block and a 160 x 120 grid, followed by n sample
        // objects.
        b.Time(1700000000, 250).ObjectHeader(0x1002, n, 160, 120);
        for (uint16_t i = 0; i < n; ++i) {
            b.Object(testkit::SampleObject(i));
        }
        return b;
    }

    std::vector<uint8_t> m_bytes;
};

TEST_F(FrameTest, TimeBlockObjectsAndUseTime) {
    // 999 objects are accepted. The next test shows that 1000 are refused.
    META_DATA d = Frame(Objects(999).End());
    SDwbMetaObjectsInFrame* out = nullptr;
    ASSERT_TRUE(q().GetMetaObjInFrame(1, d, false, 0, &out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1700000000u, out->m_sec);
    EXPECT_EQ(250u, out->m_msec);
    EXPECT_EQ(1, out->m_numList);
    const SDwbMetaObjectList& list = out->m_pList[0];
    EXPECT_EQ(999u, list.m_numObject);
    EXPECT_EQ(0x1002, list.m_packageType);
    EXPECT_EQ(0, list.m_listId);
    for (uint32_t i : {0u, 500u, 998u}) {
        SCOPED_TRACE(i);
        testkit::ExpectSameObject(testkit::SampleObject(i), list.m_pObject[i]);
    }
    // Only the first list is filled, and the second reports zero objects.
    EXPECT_EQ(0u, out->m_pList[1].m_numObject);

    // With the use-time flag set, 1234 replaces the frame's seconds, while the milliseconds still
    // come from the frame.
    ASSERT_TRUE(q().GetMetaObjInFrame(1, d, true, 1234, &out));
    EXPECT_EQ(1234u, out->m_sec);
    EXPECT_EQ(250u, out->m_msec);
}

TEST_F(FrameTest, AThousandObjectsAreRefused) {
    META_DATA d = Frame(Objects(1000).End());
    SDwbMetaObjectsInFrame* out = nullptr;
    Mark();
    // With 1000 objects the call fails, yet the record is still handed out with the count it read.
    EXPECT_FALSE(q().GetMetaObjInFrame(1, d, false, 0, &out));
    EXPECT_TRUE(
        Logged("Error\tCQuorvex::GetMetaObjInFrame\tm_pHaqMeta[1] Too many object = 1000."));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1000u, out->m_pList[0].m_numObject);
}

TEST_F(FrameTest, MissingTimeBlockKeepsTheClockAndTheObjects) {
    testkit::CMetaFrameBuilder b;
    b.ObjectHeader(0x1001, 2, 160, 120)
        .Object(testkit::SampleObject(7))
        .Object(testkit::SampleObject(8))
        .End();
    META_DATA d = Frame(b);
    SDwbMetaObjectsInFrame* out = nullptr;
    // The checks below allow five seconds between this reading and the decoder's clock.
    const int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    Mark();
    ASSERT_TRUE(q().GetMetaObjInFrame(1, d, false, 0, &out));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetMetaObjInFrame\tID[1]: BinaryMetadata invalid."));
    EXPECT_GE(static_cast<int64_t>(out->m_sec), before);
    EXPECT_LE(static_cast<int64_t>(out->m_sec), before + 5);
    // The second value: the first clock reading's seconds in milliseconds plus the millisecond.
    EXPECT_LE(out->m_msec - out->m_sec * 1000u, 999u + 5000u);
    EXPECT_EQ(2u, out->m_pList[0].m_numObject);
    EXPECT_EQ(testkit::SampleObject(8).m_objectId, out->m_pList[0].m_pObject[1].m_objectId);

    // No data at all: the clock and no objects.
    META_DATA none{};
    // An empty META_DATA still decodes as success, with the clock as its time and an empty first
    // list.
    ASSERT_TRUE(q().GetMetaObjInFrame(1, none, false, 0, &out));
    EXPECT_EQ(0u, out->m_pList[0].m_numObject);
    EXPECT_EQ(0, out->m_pList[0].m_packageType);
}

TEST_F(FrameTest, ABlockCutShortKeepsOnlyWhatIsThere) {
    testkit::CMetaFrameBuilder b;
    b.Time(5, 6).ObjectHeader(0x1001, 3, 160, 120).Object(testkit::SampleObject(1)).End();
    META_DATA d = Frame(b);
    SDwbMetaObjectsInFrame* out = nullptr;
    Mark();
    ASSERT_TRUE(q().GetMetaObjInFrame(1, d, false, 0, &out));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetMetaObjInFrame\tID[1]: BinaryMetadata invalid."));
    // The object block's length runs past the data, so the block is never taken: the one
    // record that is there is not handed out as if the block were whole.
    EXPECT_EQ(5u, out->m_sec);
    EXPECT_EQ(6u, out->m_msec);
    EXPECT_EQ(0u, out->m_pList[0].m_numObject);
    EXPECT_EQ(0, out->m_pList[0].m_packageType);
}

TEST_F(FrameTest, SlotWithoutBuffers) {
    META_DATA d = Frame(Objects(1).End());
    SDwbMetaObjectsInFrame* out = nullptr;
    Mark();
    // Slot 0 has no metadata buffers on a fresh facade, so decoding fails and out stays null.
    EXPECT_FALSE(q().GetMetaObjInFrame(0, d, false, 0, &out));
    EXPECT_TRUE(Logged("Error\tCQuorvex::GetMetaObjInFrame\tm_pHaqMeta[0] is NULL."));
    EXPECT_EQ(nullptr, out);
}

}  // namespace
