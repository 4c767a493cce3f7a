// A bounded soak of the live side: two slots at 30 frames per second, recording for two
// minutes, each camera dropping its connection inside a part every ten seconds. Every frame
// a camera completed must be in that slot's files, in order; no descriptor may stay open.
// It runs in the AddressSanitizer build only (the ThreadSanitizer run covers the same paths
// in the shorter tests).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camera_simulator.h"
#include "live_fixture.h"
#include "quorvex/quorvex.h"

namespace {

using livekit::ReadRecordings;
using livekit::SRecordedFrame;
using testkit::CEventLog;

constexpr int kSeconds = 120;
constexpr int kFramesPerConnection = 300;  // ten seconds at 30 frames per second

size_t OpenDescriptors() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

class LiveSoakTest : public livekit::LiveFacadeTest {};

}  // namespace

TEST_F(LiveSoakTest, TwoSlotsRecordingForTwoMinutesWithDroppedConnections) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the soak runs in the AddressSanitizer build";
#endif
    testkit::CTempDir files;
    livekit::CLiveCatalogue catalogue("soak", files.Path());
    camsim::SSimulatorConfig config;
    config.fps = 30;
    config.streamFault = camsim::EFault::kCloseMidPart;
    config.faultAfterFrames = kFramesPerConnection;
    // Counted before the cameras open theirs; they close them all when stopped.
    const size_t descriptorsBefore = OpenDescriptors();
    std::vector<std::unique_ptr<camsim::CCameraSimulator>> sims;
    for (int cam = 0; cam < 2; ++cam) {
        sims.push_back(std::make_unique<camsim::CCameraSimulator>(config));
        ASSERT_NE(0, sims.back()->Start());
    }
    const char* devices[] = {"Front", "Back"};
    {
        CQuorvex q;
        ASSERT_EQ(QVX_OK, q.SetSaveMetaPtr(&catalogue.Meta()));
        for (int cam = 0; cam < 2; ++cam) {
            ASSERT_EQ(QVX_OK, q.MetaBufferInitialize(cam, nullptr, devices[cam], "127.0.0.1",
                                                     sims[static_cast<size_t>(cam)]->Port(),
                                                     "admin", "admin", 128, 5, nullptr, 0,
                                                     CEventLog::Callback, &m_log, 16, 16));
            ASSERT_EQ(QVX_OK, q.StartMonitoring(cam));
            ASSERT_EQ(QVX_OK, q.StartRecording(cam, static_cast<int>(catalogue.Storage()), 10 + cam,
                                               (files.Path() + "/").c_str(), devices[cam]));
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        // The cameras stop first; what they sent is drained before monitoring ends.
        for (auto& sim : sims) {
            sim->Stop();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (int cam = 0; cam < 2; ++cam) {
            EXPECT_EQ(QVX_OK, q.StopRecording(cam));
            q.StopMonitoring(cam);
        }
    }
    EXPECT_EQ(descriptorsBefore, OpenDescriptors());

    for (int cam = 0; cam < 2; ++cam) {
        const auto recorded = ReadRecordings(files.Path() + "/" + devices[cam] + "_mta");
        std::vector<uint32_t> stamps;
        for (const SRecordedFrame& r : recorded) {
            if (!r.data.empty()) {
                stamps.push_back(r.timeStamp);
            }
        }
        const int sent = sims[static_cast<size_t>(cam)]->FramesSent();
        EXPECT_EQ(static_cast<size_t>(sent), stamps.size()) << devices[cam];
        // Each connection's frames 1..300 in order; the part cut off is in no file.
        for (size_t i = 0; i < stamps.size(); ++i) {
            EXPECT_EQ(i % kFramesPerConnection + 1, stamps[i]) << devices[cam] << " frame " << i;
            if (stamps[i] != i % kFramesPerConnection + 1) {
                break;
            }
        }
        // At least eight drops, each answered after the pause.
        EXPECT_GE(sent, 8 * kFramesPerConnection) << devices[cam];
        EXPECT_EQ(m_log.FramesOf(cam).size(), static_cast<size_t>(sent)) << devices[cam];
    }
    for (const auto& error : m_log.Errors()) {
        if (error.second != "Connection Closed") {
            // Only the end of the test, when the cameras are gone, may add others.
            EXPECT_EQ("Connection Timeout", error.second);
        }
    }
    const auto items = catalogue.Items();
    EXPECT_GE(items.size(), 2u);
}
