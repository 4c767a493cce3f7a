/*
 * Runs each scenario file through the metadata decoder and the CHaqAmf engine, and compares the
 * engine's alerts with those the file expects. Play builds engine filters, optional masks and a
 * combination from the expected block, then generates the simulator's byte frames. It decodes each
 * frame into one object list and passes that to SetObjectMetadata and GetAlertDetail. Every
 * reported entry becomes an SAlert tagged with the slot number the file gives. The parameterised
 * test checks the masked run and, when the file lists alerts without masks, a second run with the
 * masks left out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "common/scenario_alerts.h"

// The simulator's scenario files play their frames, as the simulator would stream them,
// through the decoder and the engine configured as each file's expected block says; the
// engine must give exactly the alerts written there, no more and no fewer.

namespace {

using nlohmann::json;

using testkit::SAlert;

// At most eight nodes are copied, while m_numNode keeps the count the file gives.
SHaqAmfFilter FilterOf(const json& j) {
    SHaqAmfFilter f{};
    f.m_event = j.at("event").get<uint16_t>();
    const auto& nodes = j.at("nodes");
    f.m_numNode = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size() && i < 8; ++i) {
        f.m_nodeList[i] = {nodes[i][0].get<int32_t>(), nodes[i][1].get<int32_t>()};
    }
    // Limits not given are the widest.
    f.m_minWidth = 2;
    f.m_maxWidth = 160;
    f.m_minHeight = 2;
    f.m_maxHeight = 120;
    f.m_minStay = 0;
    f.m_maxStay = 9999000;
    f.m_minCapacity = 1;
    f.m_maxCapacity = 9999;
    // stay_ms and count are [min, max] pairs, in milliseconds and in objects; direction and
    // sparse_ms are 0 when absent.
    if (j.contains("stay_ms")) {
        f.m_minStay = j["stay_ms"][0].get<int32_t>();
        f.m_maxStay = j["stay_ms"][1].get<int32_t>();
    }
    if (j.contains("count")) {
        f.m_minCapacity = j["count"][0].get<int32_t>();
        f.m_maxCapacity = j["count"][1].get<int32_t>();
    }
    f.m_direction = j.value("direction", uint16_t{0});
    f.m_sparseAlertInterval = j.value("sparse_ms", 0);
    return f;
}

// Plays the scenario through the decoder and an engine configured from `expected`.
std::vector<SAlert> Play(const camsim::SScenario& s, bool withMasks) {
    const json& e = s.expected;
    CHaqAmf engine;
    std::vector<SHaqAmfFilter> filters;
    // Maps each engine position to the file's slot number, because the file's slots need not
    // follow load order.
    std::vector<int> slotOf;
    for (const auto& f : e.at("filters")) {
        filters.push_back(FilterOf(f));
        slotOf.push_back(f.at("slot").get<int>());
    }
    std::vector<SHaqAmfNonDetectionArea> masks;
    if (withMasks && e.contains("masks")) {
        for (const auto& m : e["masks"]) {
            SHaqAmfNonDetectionArea a{};
            const auto& nodes = m.at("nodes");
            a.m_numNode = static_cast<uint16_t>(nodes.size());
            for (size_t i = 0; i < nodes.size() && i < 8; ++i) {
                a.m_nodeList[i] = {nodes[i][0].get<int32_t>(), nodes[i][1].get<int32_t>()};
            }
            masks.push_back(a);
        }
    }
    // Areas are loaded even when the list is empty, so a run without masks has zero areas.
    EXPECT_EQ(0,
              engine.SetNonDetectionAreas(static_cast<int>(masks.size()), masks.data(), nullptr));
    EXPECT_EQ(0, engine.SetFilters(static_cast<int>(filters.size()), filters.data(), nullptr));
    if (e.contains("combination")) {
        SHaqAmfComboFilter combo{};
        const auto& members = e["combination"].at("filters");
        // Places past the listed members become kAmfComboUnused. Intervals not listed keep the 0
        // from value-initialisation, and an absent interval_ms reads as an empty array.
        for (int p = 0; p < 3; ++p) {
            combo.m_filterNo[p] = p < static_cast<int>(members.size())
                                      ? members[static_cast<size_t>(p)].get<uint8_t>()
                                      : kAmfComboUnused;
        }
        const auto& intervals = e["combination"].value("interval_ms", json::array());
        for (size_t p = 0; p < 2 && p < intervals.size(); ++p) {
            combo.m_interval[p] = intervals[p].get<uint32_t>();
        }
        EXPECT_EQ(0, engine.SetComboFilter(&combo));
    }
    // Read once, after all configuration, because it fixes the slot count asked of the engine in
    // every frame.
    const int count = engine.FilterCount();

    std::vector<camsim::SScenarioFrame> parts;
    std::string error;
    EXPECT_TRUE(camsim::GenerateFrames(s, 0, &parts, &error)) << error;
    CHaqMetaBinary decoder;
    decoder.Init(3, static_cast<int>(kMetaMaxObjects));
    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    SDwbMetaObjectList lists[2] = {};
    lists[0].m_pObject = objects.data();
    SDwbMetaObjectsInFrame frame{};
    frame.m_numList = 1;
    frame.m_pList = lists;
    std::vector<SHaqAmfAlertInfo> info(kAmfAlertSlots);
    std::vector<SAlert> alerts;
    for (const auto& part : parts) {
        // A frame without bytes is skipped, so the engine sees nothing at that time.
        if (part.data.empty()) {
            continue;
        }
        EXPECT_EQ(CHaqMetaBinary::kOk,
                  decoder.Decode(part.data.data(), static_cast<int32_t>(part.data.size())));
        // The decoded time is written straight into the frame the engine reads.
        EXPECT_TRUE(decoder.GetTime(frame.m_sec, frame.m_msec));
        lists[0].m_packageType = decoder.ObjectBlockType();
        // CopyObjects writes at most kMetaMaxObjects records into the list's buffer, and its
        // result becomes the list's object count.
        lists[0].m_numObject = decoder.CopyObjects(objects.data(), kMetaMaxObjects);
        SHaqAmfAlert flags{};
        EXPECT_EQ(0, engine.SetObjectMetadata(&frame, count, &flags));
        EXPECT_EQ(0, engine.GetAlertDetail(count, info.data()));
        for (int k = 0; k <= count; ++k) {
            for (uint32_t i = 0; i < info[k].m_numAlert; ++i) {
                const SHaqAmfAlertEntry& a = info[k].m_alert[i];
                // Position count is the combination, reported under kAmfComboSlot rather than a
                // file slot; the cumulation is widened to int64_t.
                alerts.push_back({part.t, k < count ? slotOf[k] : kAmfComboSlot, a.m_objectId,
                                  a.m_detail, a.m_stayMs, a.m_x, a.m_y,
                                  int64_t{info[k].m_cumulation}});
            }
        }
    }
    return alerts;
}

class EngineScenarioTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineScenarioTest, GivesTheAlertsDerivedFromTheRules) {
    const camsim::SScenario s = testkit::LoadScenario(GetParam());
    ASSERT_TRUE(s.expected.is_object());
    const std::vector<SAlert> want = testkit::ExpectedAlerts(s.expected.at("alerts"));
    // A file with no expected alerts fails here instead of passing with nothing to compare.
    ASSERT_FALSE(want.empty());
    testkit::ExpectFound(want, Play(s, true));
    if (s.expected.contains("alerts_without_mask")) {
        testkit::ExpectFound(testkit::ExpectedAlerts(s.expected["alerts_without_mask"]),
                             Play(s, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EngineScenarioTest,
                         ::testing::Values("line_crossing.json", "area_enter_leave.json",
                                           "loitering.json", "crowd_count.json",
                                           "people_counter.json", "parked_object.json",
                                           "mask_tree.json", "sequence_enter_then_cross.json",
                                           "demo.json"));

}  // namespace
