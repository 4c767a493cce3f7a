// Recording a live stream through the facade: at once, with the frames before an alarm, and
// single frames; the data files must satisfy the strict reader and be catalogued.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camera_simulator.h"
#include "live_fixture.h"
#include "platform/clock.h"
#include "quorvex/quorvex.h"

namespace {

using livekit::ReadRecordings;
using livekit::SRecordedFrame;
using testkit::CEventLog;
using testkit::SEvent;

// The device number passed with each recording request. CheckItem expects it back in every
// catalogue row.
constexpr int kDevice = 7;

class LiveRecordingTest : public livekit::LiveFacadeTest {
protected:
    // m_files is declared before m_catalogue, so the temporary folder exists before the catalogue
    // registers its path as the storage location.
    LiveRecordingTest() : m_catalogue("rec", m_files.Path()) {}

    // The order matters: the base SetUp removes the INI and opens the log, the simulator starts at
    // 20 frames a second, and the catalogue's CSaveMeta is set before the stream is initialised
    // and monitoring begins.
    void SetUp() override {
        livekit::LiveFacadeTest::SetUp();
        camsim::SSimulatorConfig config;
        config.fps = 20;
        m_sim = std::make_unique<camsim::CCameraSimulator>(config);
        ASSERT_NE(0, m_sim->Start());
        ASSERT_EQ(QVX_OK, m_q.SetSaveMetaPtr(&m_catalogue.Meta()));
        ASSERT_EQ(QVX_OK, m_q.MetaBufferInitialize(0, nullptr, "Cam1", "127.0.0.1", m_sim->Port(),
                                                   "admin", "admin", 64, 10, nullptr, 0,
                                                   CEventLog::Callback, &m_log, 16, 16));
        ASSERT_EQ(QVX_OK, m_q.StartMonitoring(0));
    }

    // Tests that already stopped monitoring also reach this call.
    void TearDown() override {
        m_q.StopMonitoring(0);
        livekit::LiveFacadeTest::TearDown();
    }

    // Recording roots are passed with a trailing separator.
    std::string Root() const { return m_files.Path() + "/"; }

    // The delivered frame with this time stamp.
    const SEvent* Delivered(const std::vector<SEvent>& frames, uint32_t stamp) {
        // Returns the first delivered frame with this stamp, or nullptr if none matches.
        for (const SEvent& e : frames) {
            if (e.meta.m_timeStamp == stamp) {
                return &e;
            }
        }
        return nullptr;
    }

    // Every recorded frame with data was delivered with the same times and bytes, and the
    // stamps run without a gap; returns the stamps.
    std::vector<uint32_t> CheckAgainstDelivered(const std::vector<SRecordedFrame>& recorded) {
        // The recording is compared against one snapshot of the callback log taken here.
        const auto frames = m_log.Frames();
        std::vector<uint32_t> stamps;
        for (const SRecordedFrame& r : recorded) {
            if (r.data.empty()) {
                continue;  // the end record of a stop
            }
            const SEvent* e = Delivered(frames, r.timeStamp);
            if (e == nullptr) {
                ADD_FAILURE() << "recorded frame " << r.timeStamp << " was never delivered";
                continue;
            }
            EXPECT_EQ(e->data, r.data) << r.timeStamp;
            EXPECT_EQ(static_cast<uint32_t>(e->meta.m_recvTime), r.recvTime) << r.timeStamp;
            if (!stamps.empty()) {
                // Stamps must rise by exactly one per recorded frame, for example 41, 42, 43, so a
                // dropped frame fails here.
                EXPECT_EQ(stamps.back() + 1, r.timeStamp) << "gap in the recording";
            }
            stamps.push_back(r.timeStamp);
        }
        return stamps;
    }

    void CheckItem() {
        const auto items = m_catalogue.Items();
        // At least one catalogue row must exist. Each row must name device 7, the fixture's
        // storage and the "Cam1_mta/" subfolder, with at least one file and an end no earlier than
        // its start.
        ASSERT_FALSE(items.empty());
        for (const auto& item : items) {
            EXPECT_EQ(kDevice, item.device);
            EXPECT_EQ(m_catalogue.Storage(), item.storage);
            EXPECT_EQ("Cam1_mta/", item.subDirectory);
            EXPECT_GE(item.files, 1);
            EXPECT_GE(item.end, item.start);
        }
    }

    testkit::CTempDir m_files;
    livekit::CLiveCatalogue m_catalogue;
    std::unique_ptr<camsim::CCameraSimulator> m_sim;
    CQuorvex m_q;
};

}  // namespace

TEST_F(LiveRecordingTest, RecordingFromNowUntilStopped) {
    // Recording begins only after five frames show that the stream is live.
    ASSERT_TRUE(m_log.WaitForFrames(5, 5000));
    const int before = m_log.FrameCount();
    ASSERT_EQ(QVX_OK, m_q.StartRecording(0, static_cast<int>(m_catalogue.Storage()), kDevice,
                                         Root().c_str(), "Cam1"));
    // A second start while recording is refused.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_q.StartRecording(0));
    ASSERT_TRUE(m_log.WaitForFrames(before + 20, 5000));
    ASSERT_EQ(QVX_OK, m_q.StopRecording(0));
    const int stopped = m_log.FrameCount();
    // The next frame completes the stop and closes the file.
    ASSERT_TRUE(m_log.WaitForFrames(stopped + 3, 5000));
    m_q.StopMonitoring(0);

    int files = 0;
    const auto recorded = ReadRecordings(m_files.Path(), &files);
    EXPECT_GE(files, 1);
    const auto stamps = CheckAgainstDelivered(recorded);
    ASSERT_GE(stamps.size(), 20u);
    // Recording covers at most the frames delivered between the request and the stop, plus two.
    // For example, with before 5 and stopped 27, at most 24 frames are allowed.
    EXPECT_LE(stamps.size(), static_cast<size_t>(stopped - before + 2));
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(recorded.back().data.empty()) << "the stop writes an end record";
    CheckItem();
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(LiveRecordingTest, PreAlarmTakesTheFramesOfTheLastSeconds) {
    // Three seconds of frames pass unrecorded first.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const int64_t requested = plat::UnixTimeNow();
    const int before = m_log.FrameCount();
    ASSERT_EQ(QVX_OK, m_q.RecordMetaPreAlarm(0, static_cast<int>(m_catalogue.Storage()), kDevice,
                                             Root().c_str(), "Cam1", 1));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_q.RecordMetaPreAlarm(0, 1));
    ASSERT_TRUE(m_log.WaitForFrames(before + 10, 5000));
    ASSERT_EQ(QVX_OK, m_q.StopRecording(0));
    m_q.StopMonitoring(0);

    const auto recorded = ReadRecordings(m_files.Path());
    const auto stamps = CheckAgainstDelivered(recorded);
    ASSERT_GE(stamps.size(), 10u);
    // Frames from before the request, none older than the second asked for, then the live ones
    // without a gap.
    const auto frames = m_log.Frames();
    // before is the frame count at the moment of the request, so frames[before] is the first frame
    // delivered after it.
    const uint32_t firstLive = frames[static_cast<size_t>(before)].meta.m_timeStamp;
    EXPECT_LT(stamps.front(), firstLive);
    EXPECT_GT(stamps.front(), 1u);
    for (const SRecordedFrame& r : recorded) {
        if (!r.data.empty()) {
            // Each recorded frame's receive time may be at most two seconds before the request,
            // which asked for one second of history.
            EXPECT_GE(static_cast<int64_t>(r.recvTime), requested - 2);
        }
    }
    CheckItem();
}

TEST_F(LiveRecordingTest, SingleFramesAndTheirRefusalWhileRecording) {
    ASSERT_TRUE(m_log.WaitForFrames(3, 5000));
    META_DATA meta{};
    ASSERT_EQ(QVX_OK, m_q.GetCameraMetaData(0, &meta));
    // The bytes and stamp are copied now, before later frames arrive, so the single frame can be
    // found in the files afterwards.
    const std::vector<uint8_t> data(meta.m_pData, meta.m_pData + meta.m_dataSize);
    const uint32_t stamp = meta.m_timeStamp;
    // The identity of the files comes with the first recording request.
    ASSERT_EQ(QVX_OK, m_q.StartRecording(0, static_cast<int>(m_catalogue.Storage()), kDevice,
                                         Root().c_str(), "Cam1"));
    // A single-frame request while recording is refused with a logged line.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_q.RecordCurrentMeta(0, &meta));
    EXPECT_TRUE(Logged("\tCMetaBuffer::RecordCurrentMetaSlice\t[Cam1] Recording now."));
    ASSERT_EQ(QVX_OK, m_q.StopRecording(0));
    const int stopped = m_log.FrameCount();
    // Two more frames let the stop complete before the single frame is written.
    ASSERT_TRUE(m_log.WaitForFrames(stopped + 2, 5000));

    // Not recording: the one frame is written, and recording can start again afterwards.
    ASSERT_EQ(QVX_OK, m_q.RecordCurrentMeta(0, &meta));
    // The short form starts again, using the identity given by the first request.
    ASSERT_EQ(QVX_OK, m_q.StartRecording(0));
    const int restarted = m_log.FrameCount();
    ASSERT_TRUE(m_log.WaitForFrames(restarted + 5, 5000));
    ASSERT_EQ(QVX_OK, m_q.StopRecording(0));
    m_q.StopMonitoring(0);

    const auto recorded = ReadRecordings(m_files.Path());
    bool single = false;
    for (const SRecordedFrame& r : recorded) {
        // The single frame must appear in the files with its stamp and exactly the bytes taken
        // above.
        single = single || (r.timeStamp == stamp && r.data == data);
    }
    EXPECT_TRUE(single);
    CheckItem();
}
