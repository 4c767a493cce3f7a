/*
 * Checks that two alarm searches sharing one catalogue, run on two threads at once, give the same
 * alerts and frame progress as the same searches run one after the other. Camera numbers 3 and 4
 * each get eight frames of their own scenario. Runs made alone set the reference, and three rounds
 * of paired runs on two threads are compared with it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "facade/search_kit.h"

// Searches of two cameras on two threads at once, sharing one catalogue, find what the same
// searches find one after the other.

namespace {

constexpr uint32_t kStart = 1714550400;  // 2024-05-01 08:00:00 UTC

TEST(FastSearchThreads, TwoCamerasOnTwoThreadsFindWhatTheyFindOneAfterTheOther) {
    searchkit::CSearchCatalogue catalogue("threads");
    const camsim::SScenario a = searchkit::LoadScenario("sequence_enter_then_cross.json");
    const camsim::SScenario b = searchkit::LoadScenario("loitering.json");
    catalogue.Record(3, "CamA", searchkit::Frames(a, 0, 8));
    catalogue.Record(4, "CamB", searchkit::Frames(b, 0, 8));
    const SAlarmSearchSettings settingsA = searchkit::SettingsOf(a);
    const SAlarmSearchSettings settingsB = searchkit::SettingsOf(b);
    // The search window spans 3600 seconds from kStart.
    const long end = kStart + 3600;

    const auto aloneA = searchkit::FastAlerts(catalogue, 3, settingsA, kStart, end, kStart);
    const auto aloneB = searchkit::FastAlerts(catalogue, 4, settingsB, kStart, end, kStart);
    ASSERT_EQ(QVX_OK, aloneA.result);
    ASSERT_EQ(QVX_OK, aloneB.result);
    // Eight passes: the scenario's alerts eight times over.
    EXPECT_EQ(8 * searchkit::ExpectedAlerts(a).size(), aloneA.alerts.size());
    EXPECT_EQ(8 * searchkit::ExpectedAlerts(b).size(), aloneB.alerts.size());

    // Three rounds give a race more than one chance to show. Each round starts from fresh result
    // objects, so a value left over from an earlier round cannot pass.
    for (int round = 0; round < 3; ++round) {
        searchkit::SFastRun togetherA;
        searchkit::SFastRun togetherB;
        // Each lambda captures by reference but writes only its own result. The two threads
        // therefore share the catalogue and the settings, but no output.
        std::thread ta([&] {
            togetherA = searchkit::FastAlerts(catalogue, 3, settingsA, kStart, end, kStart);
        });
        std::thread tb([&] {
            togetherB = searchkit::FastAlerts(catalogue, 4, settingsB, kStart, end, kStart);
        });
        ta.join();
        tb.join();
        EXPECT_EQ(QVX_OK, togetherA.result);
        EXPECT_EQ(QVX_OK, togetherB.result);
        EXPECT_EQ(aloneA.alerts, togetherA.alerts);
        EXPECT_EQ(aloneB.alerts, togetherB.alerts);
        EXPECT_EQ(aloneA.progress.frames, togetherA.progress.frames);
        EXPECT_EQ(aloneB.progress.frames, togetherB.progress.frames);
    }
}

}  // namespace
