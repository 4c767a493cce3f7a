#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "facade/alarm_search_access.h"
#include "facade/analytics_access.h"
#include "facade/search_kit.h"

// The fast search of recordings made by the real recorder from the simulator's scenarios:
// the alerts derived by hand for each scenario, and the same alerts as the live alarm path
// gives for the same frames, across hours, recordings and damaged files.

namespace {

using searchkit::CSearchCatalogue;
using searchkit::SAlert;

// Start of every scenario file.
constexpr uint32_t kStart = 1714550400;  // 2024-05-01 08:00:00 UTC

class FastSearchScenarioTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FastSearchScenarioTest, FindsTheDerivedAlertsAndThoseOfTheOtherRoads) {
    const camsim::SScenario s = searchkit::LoadScenario(GetParam());
    ASSERT_TRUE(s.expected.is_object());
    const auto frames = searchkit::Frames(s);
    CSearchCatalogue catalogue("scenario");
    catalogue.Record(3, "CamA", frames);
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);

    const searchkit::SFastRun fast =
        searchkit::FastAlerts(catalogue, 3, settings, kStart, kStart + 3600, kStart);
    ASSERT_EQ(QVX_OK, fast.result);
    searchkit::ExpectFound(searchkit::ExpectedAlerts(s), fast.alerts);
    const std::vector<SAlert> live = searchkit::LiveAlerts(settings, frames, kStart);
    EXPECT_EQ(live, fast.alerts) << "live " << searchkit::Describe(live) << "\nfast "
                                 << searchkit::Describe(fast.alerts);
    const searchkit::SStepRun step =
        searchkit::StepAlerts(catalogue, 3, settings, kStart, kStart + 3600, kStart);
    EXPECT_EQ(QVX_END_OF_RECORD, step.result);
    EXPECT_EQ(live, step.alerts) << "live " << searchkit::Describe(live) << "\nstepwise "
                                 << searchkit::Describe(step.alerts);

    int64_t withData = 0;
    for (const auto& f : frames) {
        withData += f.data.empty() ? 0 : 1;
    }
    EXPECT_EQ(withData, fast.progress.frames);
    EXPECT_EQ(withData, step.frames);
    EXPECT_EQ(1, fast.progress.items);
    EXPECT_EQ(1, fast.progress.filesRead);
    EXPECT_EQ(0, fast.progress.filesSkipped);
    EXPECT_EQ(static_cast<int64_t>(fast.alerts.size()), fast.progress.alerts);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastSearchScenarioTest,
                         ::testing::Values("line_crossing.json", "area_enter_leave.json",
                                           "loitering.json", "crowd_count.json",
                                           "people_counter.json", "parked_object.json",
                                           "mask_tree.json", "sequence_enter_then_cross.json"));

class FastSearchTest : public ::testing::Test {
protected:
    FastSearchTest() : m_catalogue("fast") {}

    CSearchCatalogue m_catalogue;
};

TEST_F(FastSearchTest, TracksGoOnAcrossAnHourBoundary) {
    // Person 2 of the sequence scenario is in area A from 8.3 s to 23.5 s: with the start ten
    // seconds before the hour, the hour's item changes under it. A track cut there would
    // enter A again in the new hour's first frame.
    const camsim::SScenario s = searchkit::LoadScenario("sequence_enter_then_cross.json");
    const uint32_t start = kStart + 3600 - 10;
    const auto frames = searchkit::Frames(s, start);
    m_catalogue.Record(3, "CamA", frames);
    const auto fast =
        searchkit::FastAlerts(m_catalogue, 3, searchkit::SettingsOf(s), start, start + 60, start);
    ASSERT_EQ(QVX_OK, fast.result);
    EXPECT_EQ(2, fast.progress.items);
    EXPECT_EQ(2, fast.progress.filesRead);
    searchkit::ExpectFound(searchkit::ExpectedAlerts(s), fast.alerts);
    EXPECT_EQ(fast.alerts, searchkit::StepAlerts(m_catalogue, 3, searchkit::SettingsOf(s), start,
                                                 start + 60, start)
                               .alerts);
}

TEST_F(FastSearchTest, TracksGoOnAcrossAGapBetweenRecordings) {
    // The loitering person is cut in two recordings a minute apart: the engine sees the same
    // track come back after the gap, with its stay counted from when it entered.
    const camsim::SScenario s = searchkit::LoadScenario("loitering.json");
    const auto all = searchkit::Frames(s);
    std::vector<camsim::SScenarioFrame> first;
    std::vector<camsim::SScenarioFrame> second;
    for (const auto& f : all) {
        (f.t < 12000 ? first : second).push_back(f);
    }
    second = searchkit::Shifted(second, 60);
    m_catalogue.Record(3, "CamA", first);
    m_catalogue.Record(3, "CamA", second);
    ASSERT_EQ(2u, m_catalogue.DataFiles("CamA").size());

    std::vector<camsim::SScenarioFrame> both = first;
    both.insert(both.end(), second.begin(), second.end());
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    const auto live = searchkit::LiveAlerts(settings, both, kStart);
    const auto fast = searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 600, kStart);
    ASSERT_EQ(QVX_OK, fast.result);
    EXPECT_EQ(1, fast.progress.items);
    EXPECT_EQ(2, fast.progress.filesRead);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live, fast.alerts) << "live " << searchkit::Describe(live) << "\nfast "
                                 << searchkit::Describe(fast.alerts);
    EXPECT_EQ(live,
              searchkit::StepAlerts(m_catalogue, 3, settings, kStart, kStart + 600, kStart).alerts);
    // After the gap the stay goes on from the first recording's entry.
    EXPECT_GT(fast.alerts.back().stay, 60000);
}

TEST_F(FastSearchTest, EvaluatesOnTheCamerasClockWhateverTheHostsClockSays) {
    // The host's clock is 0.6 s ahead of the camera's: its seconds turn while the camera's
    // milliseconds are at 400. Frames keep the camera's time for the engine, as live.
    const camsim::SScenario s = searchkit::LoadScenario("loitering.json");
    const auto frames = searchkit::Frames(s);
    m_catalogue.Record(3, "CamA", frames, 600);
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    const auto fast = searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 60, kStart);
    ASSERT_EQ(QVX_OK, fast.result);
    searchkit::ExpectFound(searchkit::ExpectedAlerts(s), fast.alerts);
    EXPECT_EQ(searchkit::LiveAlerts(settings, frames, kStart), fast.alerts);
}

TEST_F(FastSearchTest, SearchesFromTheFirstFrameAtTheStartToTheLastBeforeTheEnd) {
    const camsim::SScenario s = searchkit::LoadScenario("crowd_count.json");
    const auto frames = searchkit::Frames(s);
    m_catalogue.Record(3, "CamA", frames);
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    for (const auto& [from, to] : {std::pair{4, 9}, std::pair{9, 30}, std::pair{0, 12}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        std::vector<camsim::SScenarioFrame> inside;
        for (const auto& f : frames) {
            if (f.sec >= kStart + from && f.sec < kStart + to) {
                inside.push_back(f);
            }
        }
        const auto fast =
            searchkit::FastAlerts(m_catalogue, 3, settings, kStart + from, kStart + to, kStart);
        ASSERT_EQ(QVX_OK, fast.result);
        EXPECT_EQ(static_cast<int64_t>(inside.size()), fast.progress.frames);
        EXPECT_EQ(searchkit::LiveAlerts(settings, inside, kStart), fast.alerts);
    }
    // A range without recordings is searched, and holds nothing.
    const auto none =
        searchkit::FastAlerts(m_catalogue, 3, settings, kStart + 7200, kStart + 9000, kStart);
    EXPECT_EQ(QVX_OK, none.result);
    EXPECT_EQ(0, none.progress.frames);
    EXPECT_EQ(0, none.progress.items);
}

TEST_F(FastSearchTest, RefusesWhatItCannotSearch) {
    CAlarmSearch search;
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.Run(kStart, kStart + 10));  // no camera
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.SetCamera(nullptr, 3, 1, nullptr));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              search.SetCamera(&m_catalogue.Meta(), 3, m_catalogue.Storage(), nullptr, "a/b"));
    ASSERT_EQ(QVX_OK, search.SetCamera(&m_catalogue.Meta(), 3, m_catalogue.Storage(), nullptr));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.Run(kStart, kStart + 10));  // no settings
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.SetGeometry(3, 320, 240));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.SetGeometry(0, 0, 480));

    const camsim::SScenario s = searchkit::LoadScenario("parked_object.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.Run(kStart + 10, kStart + 10));

    // Settings that a live camera would refuse are refused with the same code.
    settings.filters[4] =
        searchkit::SettingsOf(searchkit::LoadScenario("line_crossing.json")).filters[0];
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    EXPECT_EQ(QVX_ERR_BOTH_DMO_AND_DSO, search.Run(kStart, kStart + 100));
    settings.filters[4].m_active = false;
    settings.combo.m_combo.m_filterNo[0] = 0;  // a combination of one filter
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    EXPECT_EQ(QVX_ERR_INACTIVE_PRECEDES_ACTIVE, search.Run(kStart, kStart + 100));
    settings.combo.m_combo.m_filterNo[0] = kAmfComboUnused;
    settings.filters[0].m_active = false;
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    EXPECT_EQ(QVX_AMF_NO_FILTER, search.Run(kStart, kStart + 100));
}

TEST_F(FastSearchTest, TakesItsSettingsFromAStoredPackage) {
    const camsim::SScenario s = searchkit::LoadScenario("sequence_enter_then_cross.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    CSaveMeta& meta = m_catalogue.Meta();
    SDwbFilterPack pack{};
    pack.PackNo = 5;
    std::snprintf(pack.PackName, sizeof(pack.PackName), "entrance");
    pack.PackType = 1;
    ASSERT_EQ(DWB_OK, meta.AddPackage(3, pack));
    // Stored under numbers 0 and 1 in the opposite order to the slots' order.
    for (int no : {1, 0}) {
        SDwbFilter f{};
        f.FilterNo = no;
        f.Enable = true;
        f.Condition = settings.filters[no].m_filter;
        ASSERT_EQ(DWB_OK, meta.AddFilter(3, 5, f));
    }
    SDwbCombo combo{};
    combo.Combo = settings.combo.m_combo;
    ASSERT_EQ(DWB_OK, meta.AddCombo(3, 5, combo));

    CAlarmSearch search;
    searchkit::SHitSink sink;
    sink.originSec = kStart;
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, search.SetSettingsFromPackage(5));  // no catalogue yet
    ASSERT_EQ(QVX_OK,
              search.SetCamera(&meta, 3, m_catalogue.Storage(), m_catalogue.Folder().c_str()));
    EXPECT_EQ(QVX_ERR_NO_FILTER_SETTING, search.SetSettingsFromPackage(6));
    ASSERT_EQ(QVX_OK, search.SetSettingsFromPackage(5));
    search.SetCallbacks(&searchkit::SHitSink::OnHit, nullptr, &sink);
    ASSERT_EQ(QVX_OK, search.Run(kStart, kStart + 100));
    searchkit::ExpectFound(searchkit::ExpectedAlerts(s), sink.alerts);

    // A package filter whose number names no alert slot cannot be searched.
    SDwbFilter stray{};
    stray.FilterNo = 6;
    stray.Enable = true;
    stray.Condition = settings.filters[0].m_filter;
    ASSERT_EQ(DWB_OK, meta.AddFilter(3, 5, stray));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, search.SetSettingsFromPackage(5));
}

TEST_F(FastSearchTest, SearchesOneDataFileAsTheCatalogueSearchSearchesIt) {
    const camsim::SScenario s = searchkit::LoadScenario("area_enter_leave.json");
    m_catalogue.Record(3, "CamA", searchkit::Frames(s));
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    const auto whole = searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 60, kStart);
    ASSERT_EQ(QVX_OK, whole.result);

    CAlarmSearch search;
    searchkit::SHitSink sink;
    sink.originSec = kStart;
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    search.SetCallbacks(&searchkit::SHitSink::OnHit, nullptr, &sink);
    const auto files = m_catalogue.DataFiles("CamA");
    ASSERT_EQ(1u, files.size());
    ASSERT_EQ(QVX_OK,
              CAlarmSearchAccess::SearchDataFile(search, files[0].c_str(), kStart, kStart + 60));
    EXPECT_EQ(whole.alerts, searchkit::Sorted(sink.alerts));
    EXPECT_EQ(whole.progress.frames, search.Progress().frames);

    // The fuzz target's seed: a person walking down across the line y = 60 of the grid.
    sink.alerts.clear();
    SAlarmSearchSettings line;
    line.filters[0] =
        searchkit::SettingsOf(searchkit::LoadScenario("line_crossing.json")).filters[0];
    ASSERT_EQ(QVX_OK, search.SetSettings(line));
    const std::string seed = (std::filesystem::path(__FILE__).parent_path() / ".." / "fuzz" /
                              "corpus" / "alarm_search_file" / "walk_across_line.mta")
                                 .string();
    ASSERT_EQ(QVX_OK,
              CAlarmSearchAccess::SearchDataFile(search, seed.c_str(), kStart, kStart + 60));
    ASSERT_EQ(1u, sink.alerts.size());
    EXPECT_EQ(7u, sink.alerts[0].object);
    // 31 records: 30 frames and the mark that ended the recording, which is no frame.
    EXPECT_EQ(30, search.Progress().frames);
}

// Flips one byte of a file.
void Damage(const std::string& path, long offset) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good()) << path;
    f.seekg(offset);
    char c = 0;
    f.read(&c, 1);
    f.seekp(offset);
    c = static_cast<char>(c ^ 0x5A);
    f.write(&c, 1);
}

TEST_F(FastSearchTest, PassesOverDamagedFilesAndSaysSo) {
    // Three passes of the line scenario, each its own recording and so its own data file.
    const camsim::SScenario s = searchkit::LoadScenario("line_crossing.json");
    const auto frames = searchkit::Frames(s, 0, 3);
    std::vector<camsim::SScenarioFrame> parts[3];
    for (const auto& f : frames) {
        parts[f.t / s.durationMs].push_back(f);
    }
    for (const auto& p : parts) {
        m_catalogue.Record(3, "CamA", p);
    }
    const auto files = m_catalogue.DataFiles("CamA");
    ASSERT_EQ(3u, files.size());
    const SAlarmSearchSettings settings = searchkit::SettingsOf(s);
    const auto whole =
        searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 600, kStart);
    ASSERT_EQ(QVX_OK, whole.result);
    ASSERT_EQ(6u, whole.alerts.size());  // two crossings per pass

    // The middle file's record count no longer fits the file: passed over, the rest searched.
    testkit::CAnalyticsFacade log;  // the library's log, in a folder of its own
    Damage(files[1], 8196 + 1);
    auto damaged = searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 600, kStart);
    EXPECT_EQ(QVX_OK, damaged.result);
    EXPECT_EQ(2, damaged.progress.filesRead);
    EXPECT_EQ(1, damaged.progress.filesSkipped);
    EXPECT_EQ(4u, damaged.alerts.size());
    EXPECT_NE(std::string::npos, log.NewLines().find(files[1] + " skipped (-1027)"));

    // Missing files are passed over too; when nothing could be read, the search says so.
    std::remove(files[0].c_str());
    std::remove(files[2].c_str());
    damaged = searchkit::FastAlerts(m_catalogue, 3, settings, kStart, kStart + 600, kStart);
    EXPECT_EQ(QVX_ERR_CANNOT_OPEN_DATA, damaged.result);
    EXPECT_EQ(3, damaged.progress.filesSkipped);
}

// Cancels at the first hit, or at the first progress call.
struct SCanceller {
    CAlarmSearch* search = nullptr;
    int64_t framesAtCancel = -1;
    int progressCalls = 0;
    bool onProgress = false;
    static void OnHit(void* user, const SAlarmSearchHit*) {
        auto* c = static_cast<SCanceller*>(user);
        if (!c->onProgress && c->framesAtCancel < 0) {
            c->framesAtCancel = c->search->Progress().frames;
            c->search->Cancel();
        }
    }
    static void OnProgress(void* user, const SAlarmSearchProgress* p) {
        auto* c = static_cast<SCanceller*>(user);
        ++c->progressCalls;
        if (c->onProgress && c->framesAtCancel < 0) {
            c->framesAtCancel = p->frames;
            c->search->Cancel();
        }
    }
};

TEST_F(FastSearchTest, CancellingStopsWithinABatch) {
    const camsim::SScenario s = searchkit::LoadScenario("line_crossing.json");
    const auto frames = searchkit::Frames(s, 0, 30);
    m_catalogue.Record(3, "CamA", frames);
    CAlarmSearch search;
    ASSERT_EQ(QVX_OK, search.SetCamera(&m_catalogue.Meta(), 3, m_catalogue.Storage(), nullptr));
    ASSERT_EQ(QVX_OK, search.SetSettings(searchkit::SettingsOf(s)));
    const long end = kStart + 3600;

    SCanceller atHit;
    atHit.search = &search;
    search.SetCallbacks(&SCanceller::OnHit, &SCanceller::OnProgress, &atHit);
    EXPECT_EQ(QVX_NOW_PAUSING, search.Run(kStart, end));
    ASSERT_GE(atHit.framesAtCancel, 0);
    int64_t total = 0;
    for (const auto& f : frames) {
        total += f.data.empty() ? 0 : 1;
    }
    EXPECT_LT(search.Progress().frames, total);
    EXPECT_LE(search.Progress().frames - atHit.framesAtCancel, CAlarmSearch::kBatchFrames);
    EXPECT_EQ(0, search.Progress().frames % CAlarmSearch::kBatchFrames);

    SCanceller atProgress;
    atProgress.search = &search;
    atProgress.onProgress = true;
    search.SetCallbacks(&SCanceller::OnHit, &SCanceller::OnProgress, &atProgress);
    EXPECT_EQ(QVX_NOW_PAUSING, search.Run(kStart, end));
    EXPECT_EQ(CAlarmSearch::kBatchFrames, atProgress.framesAtCancel);
    EXPECT_EQ(CAlarmSearch::kBatchFrames, search.Progress().frames);

    // The cancel is forgotten with the run it stopped.
    SCanceller none;
    none.search = &search;
    none.framesAtCancel = 0;
    search.SetCallbacks(&SCanceller::OnHit, &SCanceller::OnProgress, &none);
    EXPECT_EQ(QVX_OK, search.Run(kStart, end));
    EXPECT_EQ(total, search.Progress().frames);
    EXPECT_EQ(total / CAlarmSearch::kBatchFrames + 1, none.progressCalls);
}

}  // namespace
