// One scenario, streamed by the camera simulator and recorded by the facade as it arrives:
// the alerts of the live alarm path in the host callback, of the stepwise search and of the
// fast search of the recording are the scenario's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "camsim/camera_simulator.h"
#include "facade/search_kit.h"
#include "live_fixture.h"
#include "platform/clock.h"
#include "quorvex/quorvex.h"

namespace {

constexpr int kDevice = 12;

// The host: every frame of slot 0 decoded and run through the slot's engine in the callback.
struct SLiveHost {
    CQuorvex* q = nullptr;
    uint32_t originSec = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    std::vector<searchkit::SAlert> alerts;

    static void Callback(int cam, void* user, META_DATA* frame, int status, const char*,
                         const char*, bool) {
        auto* host = static_cast<SLiveHost*>(user);
        if (frame == nullptr || status != 1 || frame->m_dataSize <= 0) {
            return;
        }
        SDwbMetaObjectsInFrame* decoded = nullptr;
        host->q->GetMetaObjInFrame(cam, *frame, false, 0, &decoded);
        SDwbAmfAlertInfo* records[kAmfAlertSlots] = {};
        host->q->GetAlarmFromAmf(cam, decoded, records);
        std::lock_guard<std::mutex> hold(host->mutex);
        const int64_t t =
            (int64_t{decoded->m_sec} - host->originSec) * 1000 + int64_t{decoded->m_msec % 1000};
        for (int slot = 0; slot < kAmfAlertSlots; ++slot) {
            for (uint32_t i = 0; i < records[slot]->m_numAlert; ++i) {
                const SDwbAmfAlertEntry& a = records[slot]->m_alert[i];
                host->alerts.push_back({t, slot, a.m_objectId, a.m_detail, a.m_stayMs, a.m_x, a.m_y,
                                        int64_t{records[slot]->m_cumulation}});
            }
        }
        ++host->frames;
        host->changed.notify_all();
    }
    bool WaitForFrames(int n, int timeoutMs) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return frames >= n; });
    }
};

class StreamedSearchTest : public livekit::LiveFacadeTest {
protected:
    StreamedSearchTest() : m_catalogue("search", m_files.Path()) {}

    testkit::CTempDir m_files;
    livekit::CLiveCatalogue m_catalogue;
};

TEST_F(StreamedSearchTest, TheStreamsAlertsAreTheRecordingsAlerts) {
    auto scenario = std::make_shared<camsim::SScenario>(
        searchkit::LoadScenario("sequence_enter_then_cross.json"));
    int parts = 0;
    for (const auto& f : searchkit::Frames(*scenario)) {
        parts += f.data.empty() ? 0 : 1;
    }
    camsim::SSimulatorConfig config;
    config.scenario = scenario;
    config.fast = true;
    camsim::CCameraSimulator sim(config);
    ASSERT_NE(0, sim.Start());

    CQuorvex q;
    SLiveHost host;
    host.q = &q;
    host.originSec = scenario->startSec;
    ASSERT_EQ(QVX_OK, q.FilterInitialize(0));
    const SAlarmSearchSettings settings = searchkit::SettingsOf(*scenario);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(QVX_OK, q.SetAmfFilterSetting(0, i, settings.filters[i]));
    }
    ASSERT_EQ(QVX_OK, q.SetComboFilterSetting(0, settings.combo));
    ASSERT_EQ(QVX_OK, q.HaqApiInitialize(0, 0));
    ASSERT_EQ(QVX_OK, q.SetSaveMetaPtr(&m_catalogue.Meta()));
    ASSERT_EQ(QVX_OK,
              q.MetaBufferInitialize(0, nullptr, "CamS", "127.0.0.1", sim.Port(), "admin", "admin",
                                     1024, 10, nullptr, 0, &SLiveHost::Callback, &host, 16, 16));
    const long before = static_cast<long>(plat::UnixTimeNow());
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    // The simulator plays the scenario once per connection, every frame at once: the host
    // records them as an alarm's pre-alarm frames, and stops before the simulator reconnects.
    ASSERT_TRUE(host.WaitForFrames(parts, 10000));
    const std::string root = m_files.Path() + "/";
    ASSERT_EQ(QVX_OK, q.RecordMetaPreAlarm(0, static_cast<int>(m_catalogue.Storage()), kDevice,
                                           root.c_str(), "CamS", 3600));
    q.StopMonitoring(0);
    q.MetaBufferFinalize(0);
    const long after = static_cast<long>(plat::UnixTimeNow());

    const std::vector<searchkit::SAlert> expected = searchkit::ExpectedAlerts(*scenario);
    std::vector<searchkit::SAlert> live;
    {
        std::lock_guard<std::mutex> hold(host.mutex);
        ASSERT_EQ(parts, host.frames);
        live = searchkit::Sorted(host.alerts);
    }
    searchkit::ExpectFound(expected, live);

    CAlarmSearch search;
    searchkit::SHitSink sink;
    sink.originSec = scenario->startSec;
    ASSERT_EQ(QVX_OK,
              search.SetCamera(&m_catalogue.Meta(), kDevice, m_catalogue.Storage(), root.c_str()));
    ASSERT_EQ(QVX_OK, search.SetSettings(settings));
    search.SetCallbacks(&searchkit::SHitSink::OnHit, nullptr, &sink);
    ASSERT_EQ(QVX_OK, search.Run(before - 1, after + 2));
    // A pre-alarm never writes the oldest frame of the ring (the first, which sees person 1
    // outside everything); the record that stopping adds is not a frame.
    EXPECT_EQ(parts - 1, search.Progress().frames);
    EXPECT_EQ(live, searchkit::Sorted(sink.alerts));

    const searchkit::SStepRun step =
        searchkit::StepAlerts(m_catalogue.Meta(), m_catalogue.Storage(), root.c_str(), kDevice,
                              settings, before - 1, after + 2, scenario->startSec);
    EXPECT_EQ(QVX_END_OF_RECORD, step.result);
    EXPECT_EQ(live, step.alerts);
}

}  // namespace
