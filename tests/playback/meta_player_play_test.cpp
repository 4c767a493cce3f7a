// The play thread: frames delivered in order at their recorded pace, forward and backward,
// held by a pause, steered by the host's clock, drained after the end, and stopped at once.
// Times are measured on a loaded machine: frames must never come early, and may come late
// by a margin that such a machine keeps.
#include <gtest/gtest.h>

#include <vector>

#include "player_probe.h"
#include "quorvex/error_codes.h"

using namespace playkit;

namespace {

// Lateness a loaded two-core machine (with sanitizers) keeps over a second or two.
constexpr uint32_t kLateMs = 700;

class PlayerPlayTest : public ::testing::Test {
protected:
    PlayerPlayTest() : m_zone(kBerlin), m_rec("play") {}

    int InitPlayer(int ring = 100) {
        return m_player.Init(m_rec.Base().c_str(), "Cam1", ring, 0, "mta", CollectFrame, 1, &m_seen,
                             &m_rec.Meta(), kDevice, m_rec.Storage());
    }

    CScopedZone m_zone;
    CRecordings m_rec;
    SCollector m_seen;
    CProbePlayer m_player;
};

TEST_F(PlayerPlayTest, ForwardKeepsTheRecordedPaceAndDrainsAfterTheEnd) {
    // 30 frames 50 ms apart, across two catalogue items: the hour changes after 20 frames.
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 14, 59, 59), 30, 20, 32);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    ASSERT_EQ(QVX_OK, m_player.Play(frames.front().recv, CMetaPlayer::kModeForward));
    ASSERT_TRUE(m_seen.WaitFor(frames.size(), 10000));
    ASSERT_TRUE(WaitIdle(m_player, 5000));

    std::lock_guard<std::mutex> guard(m_seen.mutex);
    EXPECT_TRUE(SameFrames(frames, m_seen.frames));
    for (size_t i = 1; i < frames.size(); ++i) {
        const uint32_t recorded = frames[i].ts - frames[0].ts;
        const uint32_t played = m_seen.arrivals[i] - m_seen.arrivals[0];
        EXPECT_GE(played + 2, recorded) << "frame " << i << " came early";
        EXPECT_LE(played, recorded + kLateMs) << "frame " << i;
    }
    EXPECT_TRUE(m_player.Logged("[Cam1] Record end point."));

    // The thread has ended; the ring hands out its latest frame until it is drained.
    EXPECT_EQ(CMetaPlayer::kModeEnd, m_player.PlayMode());
    META_DATA meta{};
    ASSERT_EQ(QVX_OK, m_player.GetPlayMetaSlice(&meta));
    EXPECT_EQ(frames.back().ts, meta.m_timeStamp);
    int ones = 1;
    int result = QVX_OK;
    while (result == QVX_OK && ones < 1000) {
        result = m_player.GetPlayMetaSlice(&meta);
        ones += result == QVX_OK ? 1 : 0;
    }
    EXPECT_EQ(QVX_END_OF_RECORD, result);
    EXPECT_EQ(static_cast<int>(frames.size()) - 1, ones);
    EXPECT_EQ(QVX_END_OF_RECORD, m_player.GetPlayMetaSlice(&meta));

    EXPECT_EQ(QVX_OK, m_player.Stop());
    EXPECT_EQ(QVX_ERR_NO_BUFFER, m_player.GetPlayMetaSlice(&meta));
}

TEST_F(PlayerPlayTest, BackwardDeliversInReverseAtThePaceOfTheStamps) {
    // Five frames a second for two seconds; backward from the first frame of the second one.
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 11, 0, 0), 10, 5, 32);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    ASSERT_EQ(QVX_OK, m_player.Play(frames[5].recv, CMetaPlayer::kModeBackward));
    ASSERT_TRUE(m_seen.WaitFor(6, 10000));
    ASSERT_TRUE(WaitIdle(m_player, 5000));
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    const std::vector<SFrame> want(frames.rend() - 6, frames.rend());
    EXPECT_TRUE(SameFrames(want, m_seen.frames));
    for (size_t i = 1; i < want.size(); ++i) {
        const uint32_t recorded = want[0].ts - want[i].ts;
        const uint32_t played = m_seen.arrivals[i] - m_seen.arrivals[0];
        EXPECT_GE(played + 2, recorded) << "frame " << i << " came early";
        EXPECT_LE(played, recorded + kLateMs) << "frame " << i;
    }
}

TEST_F(PlayerPlayTest, BackwardOverStampsThatRunTheWrongWayWaitsByReceptionTime) {
    // The camera's counter started again between the second and the third frame.
    const uint32_t t = static_cast<uint32_t>(Local(2024, 5, 17, 11, 30, 0));
    const std::vector<SFrame> frames = {{t, 0, 1000, Payload(8, 0)},
                                        {t, 0, 1200, Payload(8, 1)},
                                        {t + 1, 0, 100, Payload(8, 2)},
                                        {t + 1, 0, 300, Payload(8, 3)}};
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    // Backward from the third frame: one second (the reception times), then 200 ms.
    ASSERT_EQ(QVX_OK, m_player.Play(t + 1, CMetaPlayer::kModeBackward));
    ASSERT_TRUE(m_seen.WaitFor(3, 10000));
    ASSERT_TRUE(WaitIdle(m_player, 5000));
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    ASSERT_EQ(3u, m_seen.frames.size());
    EXPECT_EQ(100u, m_seen.frames[0].ts);
    EXPECT_EQ(1200u, m_seen.frames[1].ts);
    EXPECT_EQ(1000u, m_seen.frames[2].ts);
    const uint32_t played = m_seen.arrivals[2] - m_seen.arrivals[0];
    EXPECT_GE(played + 2, 1200u);
    EXPECT_LE(played, 1200u + kLateMs);
}

TEST_F(PlayerPlayTest, StopEndsEvenALongWaitAtOnce) {
    const uint32_t t = static_cast<uint32_t>(Local(2024, 5, 17, 12, 0, 0));
    // Frames a minute apart.
    m_rec.Record({{t, 0, 0, Payload(8, 1)}, {t + 60, 0, 60000, Payload(8, 2)}});
    ASSERT_EQ(QVX_OK, InitPlayer());
    ASSERT_EQ(QVX_OK, m_player.Play(t, CMetaPlayer::kModeForward));
    ASSERT_TRUE(m_seen.WaitFor(1, 5000));
    EXPECT_EQ(CMetaPlayer::kThreadRunning, m_player.ThreadState());
    uint32_t start = plat::TickCount();
    EXPECT_EQ(QVX_OK, m_player.Stop());
    EXPECT_LT(plat::TickCount() - start, 1000u);
    EXPECT_EQ(CMetaPlayer::kThreadIdle, m_player.ThreadState());
    EXPECT_FALSE(m_player.IsFileOpen());
    EXPECT_EQ(1u, m_seen.Count());

    // Also while paused.
    ASSERT_EQ(QVX_OK, m_player.Play(t, CMetaPlayer::kModeForward));
    ASSERT_TRUE(m_seen.WaitFor(2, 5000));
    m_player.Pause(true);
    start = plat::TickCount();
    m_player.Stop();
    EXPECT_LT(plat::TickCount() - start, 1000u);
    EXPECT_EQ(CMetaPlayer::kModeNone, m_player.PlayMode());
}

TEST_F(PlayerPlayTest, HostClockBehindHoldsFramesAndAheadReleasesThem) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 13, 0, 0), 10, 1, 16);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    const long t0 = frames.front().recv;
    // Started 30 s before the first frame: on its own the thread would wait 30 s for it.
    ASSERT_EQ(QVX_OK, m_player.Play(t0 - 30, CMetaPlayer::kModeForward));
    const uint32_t start = plat::TickCount();
    // The host's clock is one second behind the first frame: it comes after that second.
    EXPECT_EQ(QVX_OK, m_player.Synchronize(t0 - 1));
    ASSERT_TRUE(m_seen.WaitFor(1, 10000));
    const uint32_t first = plat::TickCount() - start;
    EXPECT_GE(first + 2, 1000u);
    EXPECT_LE(first, 1000u + kLateMs);

    // Far ahead: the other nine frames, nine seconds of recording, come without waiting.
    const uint32_t ahead = plat::TickCount();
    m_player.Synchronize(t0 + 100);
    ASSERT_TRUE(m_seen.WaitFor(frames.size(), 10000));
    EXPECT_LE(plat::TickCount() - ahead, kLateMs);
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    EXPECT_TRUE(SameFrames(frames, m_seen.frames));
}

TEST_F(PlayerPlayTest, APauseHoldsTheThreadWithoutEndingIt) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 16, 0, 0), 30, 20, 16);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    ASSERT_EQ(QVX_OK, m_player.Play(frames.front().recv, CMetaPlayer::kModeForward));
    ASSERT_TRUE(m_seen.WaitFor(5, 5000));
    // A resume without a pause changes nothing.
    m_player.Pause(false);
    EXPECT_EQ(CMetaPlayer::kModeForward, m_player.PlayMode());

    m_player.Pause(true);
    EXPECT_EQ(CMetaPlayer::kModePaused, m_player.PlayMode());
    // The frame whose wait had begun may still come; nothing after it.
    plat::SleepMs(150);
    const size_t held = m_seen.Count();
    plat::SleepMs(400);
    EXPECT_EQ(held, m_seen.Count());
    EXPECT_EQ(CMetaPlayer::kThreadRunning, m_player.ThreadState());
    META_DATA meta{};
    EXPECT_EQ(QVX_NOW_PAUSING, m_player.GetPlayMetaSlice(&meta));

    m_player.Pause(false);
    EXPECT_EQ(CMetaPlayer::kModeForward, m_player.PlayMode());
    ASSERT_TRUE(m_seen.WaitFor(frames.size(), 10000));
    ASSERT_TRUE(WaitIdle(m_player, 5000));
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    EXPECT_TRUE(SameFrames(frames, m_seen.frames));
}

TEST_F(PlayerPlayTest, IllegalModesAndMissingRecordingsDoNotStartAThread) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 17, 0, 0), 4, 1, 16);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_player.Play(frames.front().recv, 1));
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::Play [Cam1] Illegal PlayMode: 1."));
    EXPECT_EQ(QVX_ERR_CANNOT_OPEN_DATA, m_player.Play(frames.back().recv + 7200, 2));
    EXPECT_EQ(CMetaPlayer::kThreadIdle, m_player.ThreadState());
    META_DATA meta{};
    EXPECT_EQ(QVX_ERR_NO_BUFFER, m_player.GetPlayMetaSlice(&meta));
    EXPECT_TRUE(m_player.Logged("[Cam1] Not playing."));
    EXPECT_EQ(0u, m_seen.Count());
}

TEST_F(PlayerPlayTest, MoveToSetTimeUnderTheThreadGoesOnFromThere) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 18, 0, 0), 40, 2, 16);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer());
    ASSERT_EQ(QVX_OK, m_player.Play(frames.front().recv, CMetaPlayer::kModeForward));
    ASSERT_TRUE(m_seen.WaitFor(2, 5000));
    // Ten seconds on; the thread goes on from there at the recorded pace (500 ms a frame).
    ASSERT_EQ(QVX_OK, m_player.MoveToSetTime(frames[30].recv));
    EXPECT_EQ(CMetaPlayer::kModeForward, m_player.PlayMode());
    ASSERT_TRUE(m_seen.WaitFor(6, 5000));
    // What came before the move is the start of the recording (the frame whose wait had
    // begun included); then frame 30 and those after it.
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    size_t k = 0;
    while (k < m_seen.frames.size() && m_seen.frames[k].ts != frames[30].ts) {
        EXPECT_EQ(frames[k].ts, m_seen.frames[k].ts);
        ++k;
    }
    EXPECT_LE(k, 3u);
    ASSERT_LT(k + 2, m_seen.frames.size());
    EXPECT_EQ(frames[31].ts, m_seen.frames[k + 1].ts);
    EXPECT_EQ(frames[32].ts, m_seen.frames[k + 2].ts);
}

}  // namespace
