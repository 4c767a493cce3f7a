/*
 * Builds search fixtures from simulator scenarios: frame lists and host-form settings, recordings
 * written through a ring buffer into a catalogue, and three ways to collect alerts from them. The
 * live way decodes each frame and runs the alarm engine; the stepwise way drives ReadNextAlarm
 * over a recording; the fast way runs CAlarmSearch, with SHitSink gathering its hits. Every way
 * gives alerts timed in milliseconds after originSec and sorted, so their results can be compared
 * directly.
 */
#include "facade/search_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "quorvex/quorvex.h"
#include "recording/meta_ring_buffer.h"

namespace searchkit {

using nlohmann::json;

// Each pass passes its loop index to GenerateFrames and is appended in order; loops 0 gives an
// empty list, and a failed pass is reported but its parts are still appended.
std::vector<camsim::SScenarioFrame> Frames(camsim::SScenario s, uint32_t startSec, uint32_t loops) {
    if (startSec != 0) {
        s.startSec = startSec;
    }
    std::vector<camsim::SScenarioFrame> all;
    for (uint32_t loop = 0; loop < loops; ++loop) {
        std::vector<camsim::SScenarioFrame> parts;
        std::string error;
        EXPECT_TRUE(camsim::GenerateFrames(s, loop, &parts, &error)) << error;
        all.insert(all.end(), parts.begin(), parts.end());
    }
    return all;
}

std::vector<camsim::SScenarioFrame> Shifted(std::vector<camsim::SScenarioFrame> frames,
                                            uint32_t seconds) {
    for (camsim::SScenarioFrame& f : frames) {
        f.sec += seconds;
        // int64_t keeps seconds times 1000 from overflowing 32 bits.
        f.t += int64_t{seconds} * 1000;
        // The time block is the first block: its seconds follow the 4-byte block header.
        if (f.data.size() >= 8) {
            uint32_t sec = f.sec;
            for (int i = 0; i < 4; ++i) {
                f.data[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(sec >> (8 * i));
            }
        }
    }
    return frames;
}

namespace {

// Engine event bit to the settings' index.
uint16_t EventIndex(uint16_t bit) {
    // Finds the smallest e with 1 << e not below bit, capped at 15: bit 4 gives 2, bits 0 and 1
    // give 0, and a non-power such as 6 rounds up to 3.
    uint16_t e = 0;
    while ((1u << e) < bit && e < 15) {
        ++e;
    }
    return e;
}

void SetNodes(const json& nodes, uint16_t& count, SHaqPoint* list) {
    // count takes the full JSON length, while only the first kAmfMaxNodes nodes are written to
    // list.
    count = static_cast<uint16_t>(nodes.size());
    for (size_t i = 0; i < nodes.size() && i < kAmfMaxNodes; ++i) {
        // The settings are drawn in the 320 x 240 space; the grid is half of it.
        list[i] = {nodes[i][0].get<int32_t>() * 2, nodes[i][1].get<int32_t>() * 2};
    }
}

}  // namespace

SAlarmSearchSettings SettingsOf(const camsim::SScenario& s) {
    const json& e = s.expected;
    SAlarmSearchSettings out;
    // slotOf maps each filter's position in the JSON to its slot, since combination members name
    // filters by position.
    std::vector<int> slotOf;
    for (const auto& j : e.at("filters")) {
        const int slot = j.at("slot").get<int>();
        slotOf.push_back(slot);
        SFilterSetting& st = out.filters[slot];
        st.m_active = true;
        SDwbAmfFilter& f = st.m_filter;
        f.m_event = EventIndex(j.at("event").get<uint16_t>());
        SetNodes(j.at("nodes"), f.m_numNode, f.m_nodeList);
        f.m_minWidth = 4;
        f.m_maxWidth = 320;
        f.m_minHeight = 4;
        f.m_maxHeight = 240;
        f.m_enableDv = false;
        f.m_minStay = 0;
        f.m_maxStay = 9999;
        if (j.contains("stay_ms")) {
            // Milliseconds are truncated to whole seconds: 3500 becomes 3.
            f.m_minStay = j["stay_ms"][0].get<int32_t>() / 1000;
            f.m_maxStay = j["stay_ms"][1].get<int32_t>() / 1000;
        }
        f.m_minCapacity = 1;
        f.m_maxCapacity = 9999;
        if (j.contains("count")) {
            f.m_minCapacity = j["count"][0].get<int32_t>();
            f.m_maxCapacity = j["count"][1].get<int32_t>();
        }
        // Both fields default to 0 when the scenario leaves them out.
        f.m_direction = j.value("direction", uint16_t{0});
        f.m_sparseAlertInterval = j.value("sparse_ms", 0);
    }
    if (e.contains("masks")) {
        // Masks fill out.masks from index 0 in the order listed.
        size_t i = 0;
        for (const auto& m : e["masks"]) {
            out.masks[i].m_active = true;
            SetNodes(m.at("nodes"), out.masks[i].m_area.m_numNode, out.masks[i].m_area.m_nodeList);
            ++i;
        }
    }
    if (e.contains("combination")) {
        const auto& members = e["combination"].at("filters");
        out.combo.m_active = true;
        for (size_t p = 0; p < 3; ++p) {
            // E.g. members [1, 0] over filter slots [2, 5] give filterNo {5, 2, kAmfComboUnused}.
            out.combo.m_combo.m_filterNo[p] =
                p < members.size() ? static_cast<uint8_t>(slotOf[members[p].get<size_t>()])
                                   : kAmfComboUnused;
        }
        const auto& intervals = e["combination"].value("interval_ms", json::array());
        for (size_t p = 0; p < 2 && p < intervals.size(); ++p) {
            // Intervals also become whole seconds; any not given keep their default.
            out.combo.m_combo.m_interval[p] = intervals[p].get<uint32_t>() / 1000;
        }
    }
    return out;
}

// Members are built in declaration order, so the UTC zone is in force before the database and
// m_meta exist.
CSearchCatalogue::CSearchCatalogue(const std::string& suite)
    : m_zone("UTC0"), m_db("search_" + suite) {
    m_storage = m_db.AddStorageLocation(m_dir.Path());
    // A failed connection is reported without stopping the test.
    EXPECT_EQ(DWB_OK, m_meta.Connect(m_db.Name(), nullptr, nullptr));
}

CSearchCatalogue::~CSearchCatalogue() {
    // Disconnects before the members are destroyed; m_zone, declared first, is undone last.
    m_meta.Disconnect();
}

void CSearchCatalogue::Record(long deviceID, const char* deviceName,
                              const std::vector<camsim::SScenarioFrame>& frames, int hostAheadMs) {
    CMetaRingBuffer ring;
    // A failed ASSERT returns from Record at once, leaving the remaining frames unrecorded.
    ASSERT_EQ(QVX_OK, ring.Init(16, nullptr, deviceName, "mta", &m_meta, deviceID, m_storage));
    ASSERT_EQ(QVX_OK, ring.StartRecording());
    for (const camsim::SScenarioFrame& f : frames) {
        if (f.data.empty()) {
            continue;
        }
        // Computed in milliseconds, then truncated: sec 100, msec 700, hostAheadMs 500 give 101200
        // / 1000 = 101.
        const uint32_t received =
            static_cast<uint32_t>((int64_t{f.sec} * 1000 + f.msec + hostAheadMs) / 1000);
        // The header carries the reception second, the camera second and the part's time t cut to
        // 32 bits.
        const SMetaFrameHeader header{0, received, f.sec, static_cast<uint32_t>(f.t)};
        ASSERT_EQ(QVX_OK, ring.Add(header, f.data.data(), static_cast<int>(f.data.size()), false))
            << "frame at " << f.t;
    }
    // The data file is closed before the end time is flushed.
    ring.CloseDataFile();
    EXPECT_EQ(QVX_OK, ring.FlushEndTime(true));
}

std::vector<std::string> CSearchCatalogue::DataFiles(const char* deviceName) const {
    std::vector<std::string> files;
    const std::filesystem::path folder =
        std::filesystem::path(m_dir.Path()) / (std::string(deviceName) + "_mta");
    // ec absorbs a missing folder, so a camera without recordings yields an empty list.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<SAlert> LiveAlerts(const SAlarmSearchSettings& settings,
                               const std::vector<camsim::SScenarioFrame>& frames,
                               uint32_t originSec) {
    CQuorvex q;
    // A fresh facade gets seven filter settings and six mask settings on slot 1 before setup.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(QVX_OK, q.SetAmfFilterSetting(1, i, settings.filters[i]));
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(QVX_OK, q.SetMaskFilterSetting(1, i, settings.masks[i]));
    }
    EXPECT_EQ(QVX_OK, q.SetComboFilterSetting(1, settings.combo));
    EXPECT_EQ(QVX_OK, q.HaqApiInitialize(1, 0));
    return SlotAlerts(q, 1, frames, originSec);
}

std::vector<SAlert> SlotAlerts(CQuorvex& q, int cam,
                               const std::vector<camsim::SScenarioFrame>& frames,
                               uint32_t originSec) {
    std::vector<SAlert> out;
    for (const camsim::SScenarioFrame& f : frames) {
        if (f.data.empty()) {
            continue;
        }
        // A per-frame copy whose buffer d points into through both engine calls.
        std::vector<uint8_t> bytes = f.data;
        META_DATA d{};
        d.m_camTime = static_cast<int32_t>(f.sec);
        d.m_recvTime = static_cast<int32_t>(f.sec);
        d.m_dataSize = static_cast<int32_t>(bytes.size());
        d.m_pData = bytes.data();
        SDwbMetaObjectsInFrame* frame = nullptr;
        EXPECT_TRUE(q.GetMetaObjInFrame(cam, d, false, 0, &frame));
        SDwbAmfAlertInfo* alerts[kAmfAlertSlots] = {};
        q.GetAlarmFromAmf(cam, frame, alerts);
        // The time comes from the decoded frame, not the part: second originSec + 2 with msec 350
        // gives 2350.
        const int64_t t =
            (int64_t{frame->m_sec} - originSec) * 1000 + int64_t{frame->m_msec % 1000};
        for (int slot = 0; slot < kAmfAlertSlots; ++slot) {
            // Every one of the kAmfAlertSlots pointers is dereferenced, so GetAlarmFromAmf must
            // fill each.
            for (uint32_t i = 0; i < alerts[slot]->m_numAlert; ++i) {
                const SDwbAmfAlertEntry& a = alerts[slot]->m_alert[i];
                out.push_back({t, slot, a.m_objectId, a.m_detail, a.m_stayMs, a.m_x, a.m_y,
                               int64_t{alerts[slot]->m_cumulation}});
            }
        }
    }
    return Sorted(out);
}

std::string LocalText(long t) {
    const time_t tt = static_cast<time_t>(t);
    std::tm local{};
    // Uses the process's local zone; while a CSearchCatalogue exists that zone is UTC.
    localtime_r(&tt, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

SStepRun StepAlerts(CSearchCatalogue& catalogue, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end, uint32_t originSec,
                    const bool* flags) {
    // A null root takes the storage location's own folder.
    return StepAlerts(catalogue.Meta(), catalogue.Storage(), nullptr, deviceID, settings, start,
                      end, originSec, flags);
}

SStepRun StepAlerts(CSaveMeta& meta, long storage, const char* root, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end, uint32_t originSec,
                    const bool* flags) {
    SStepRun run;
    CQuorvex q;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(QVX_OK, q.SetAmfFilterSetting(1, i, settings.filters[i]));
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(QVX_OK, q.SetMaskFilterSetting(1, i, settings.masks[i]));
    }
    EXPECT_EQ(QVX_OK, q.SetComboFilterSetting(1, settings.combo));
    EXPECT_EQ(QVX_OK, q.HaqApiInitialize(1, 0));
    EXPECT_EQ(QVX_OK, q.SetSaveMetaPtr(&meta));
    // The slot-1 player reads device deviceID in storage under the name "search".
    EXPECT_EQ(QVX_OK,
              q.MetaPlayerInitialize(1, root, "search", 16, nullptr, nullptr,
                                     static_cast<int>(deviceID), static_cast<int>(storage)));
    EXPECT_EQ(QVX_OK, q.OpenMetaFile(1, start, 0, 2));
    EXPECT_EQ(QVX_OK, q.SetSearchEndTime(LocalText(end).c_str()));
    const bool all[kAmfAlertSlots] = {true, true, true, true, true, true, true};
    // Without flags every slot receives its own record.
    EXPECT_EQ(QVX_OK, q.SetSearchSlotFlags(flags != nullptr ? flags : all));

    // Two object lists of kMetaMaxObjects each share one buffer, the layout ReadNextAlarm fills.
    std::vector<SHaqMetaBinaryObjectData> objects(2 * kMetaMaxObjects);
    SDwbMetaObjectList lists[2] = {};
    lists[0].m_pObject = objects.data();
    lists[1].m_pObject = objects.data() + kMetaMaxObjects;
    SDwbMetaObjectsInFrame frame{};
    frame.m_pList = lists;
    std::vector<SDwbAmfAlertInfo> alerts(kAmfAlertSlots);
    // Stops at the first result other than QVX_OK, which stays in run.result (1000 at the end of
    // the records).
    while ((run.result = q.ReadNextAlarm(&frame, alerts.data())) == QVX_OK) {
        ++run.frames;
        const int64_t t = (int64_t{frame.m_sec} - originSec) * 1000 + int64_t{frame.m_msec % 1000};
        for (int i = 0; i < kAmfAlertSlots; ++i) {
            for (uint32_t k = 0; k < alerts[i].m_numAlert; ++k) {
                const SDwbAmfAlertEntry& a = alerts[i].m_alert[k];
                run.alerts.push_back({t, i, a.m_objectId, a.m_detail, a.m_stayMs, a.m_x, a.m_y,
                                      int64_t{alerts[i].m_cumulation}});
            }
        }
    }
    // Ends the search before the facade is destroyed.
    q.EndSearch();
    run.alerts = Sorted(run.alerts);
    return run;
}

void SHitSink::OnHit(void* user, const SAlarmSearchHit* hit) {
    // user is the sink given to SetCallbacks in FastAlerts.
    auto* sink = static_cast<SHitSink*>(user);
    const int64_t t =
        (int64_t{hit->frameSec} - sink->originSec) * 1000 + int64_t{hit->frameMsec % 1000};
    const SDwbAmfAlertEntry& a = hit->entry;
    sink->alerts.push_back({t, hit->slot, a.m_objectId, a.m_detail, a.m_stayMs, a.m_x, a.m_y,
                            int64_t{hit->cumulation}});
}

SFastRun FastAlerts(CSearchCatalogue& catalogue, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end,
                    uint32_t originSec) {
    SFastRun run;
    SHitSink sink;
    sink.originSec = originSec;
    CAlarmSearch search;
    EXPECT_EQ(QVX_OK, search.SetCamera(&catalogue.Meta(), deviceID, catalogue.Storage(), nullptr));
    EXPECT_EQ(QVX_OK, search.SetSettings(settings));
    // Only the hit callback is set; the second callback is left null.
    search.SetCallbacks(&SHitSink::OnHit, nullptr, &sink);
    run.result = search.Run(start, end);
    // Progress is read after Run returns, so it reflects the finished run.
    run.progress = search.Progress();
    run.alerts = Sorted(sink.alerts);
    return run;
}

}  // namespace searchkit
