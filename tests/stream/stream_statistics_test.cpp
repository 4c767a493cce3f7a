/*
 * Tests a rolling window of per-frame (bytes, receive-second) samples. Ten frames at one per
 * second leave the last six. Same-second samples collapse while the window covers a single second.
 * A time earlier than the last one restarts the window. Check, FramesPerSecond and BytesPerSecond
 * read a Snapshot.
 */
#include "stream/stream_statistics.h"

#include <gtest/gtest.h>

using EWindow = CStreamStatistics::EWindow;

TEST(StreamStatistics, OneFramePerSecondKeepsTheLastSixSeconds) {
    CStreamStatistics stats;
    for (uint32_t t = 1000; t < 1010; ++t) {
        stats.Append(100, t);
    }
    auto window = stats.Snapshot();
    // The frames at 1000..1009 leave 1004..1009, a span of 5 seconds: 6 frames give 1 per second
    // and 600 bytes give 120 per second.
    ASSERT_EQ(6u, window.size());
    EXPECT_EQ(1004u, window.front().recvTime);
    EXPECT_EQ(1009u, window.back().recvTime);
    EXPECT_EQ(EWindow::kFull, CStreamStatistics::Check(window));
    EXPECT_EQ(1, CStreamStatistics::FramesPerSecond(window));
    EXPECT_EQ(120, CStreamStatistics::BytesPerSecond(window));
}

TEST(StreamStatistics, FramesOfTheFirstSecondCollapseUntilTheWindowIsLongEnough) {
    CStreamStatistics stats;
    EXPECT_EQ(EWindow::kEmpty, CStreamStatistics::Check(stats.Snapshot()));
    for (int i = 0; i < 10; ++i) {
        stats.Append(50 + i, 500);
    }
    auto window = stats.Snapshot();
    ASSERT_EQ(1u, window.size());
    // The ten appends in second 500 leave one entry holding the last size, 59 (50 + 9), not a sum.
    EXPECT_EQ(59, window[0].bytes);
    EXPECT_EQ(EWindow::kShort, CStreamStatistics::Check(window));

    // Later seconds accumulate; four seconds of span are still too short.
    for (uint32_t t = 501; t <= 504; ++t) {
        stats.Append(10, t);
        stats.Append(10, t);
    }
    EXPECT_EQ(EWindow::kShort, CStreamStatistics::Check(stats.Snapshot()));
    stats.Append(10, 505);
    window = stats.Snapshot();
    EXPECT_EQ(EWindow::kFull, CStreamStatistics::Check(window));
    // One entry for 500, two each for 501..504 and one for 505 make ten; over the 5-second span
    // that is 2 frames and (59 + 90) / 5 = 29 bytes per second.
    EXPECT_EQ(10u, window.size());
    EXPECT_EQ(2, CStreamStatistics::FramesPerSecond(window));
    EXPECT_EQ((59 + 9 * 10) / 5, CStreamStatistics::BytesPerSecond(window));
}

TEST(StreamStatistics, AClockSetBackRestartsTheWindow) {
    CStreamStatistics stats;
    for (uint32_t t = 2000; t < 2004; ++t) {
        stats.Append(1, t);
    }
    // 1990 is earlier than the last second, 2003, so the four earlier entries go and the window
    // restarts with it.
    stats.Append(7, 1990);
    auto window = stats.Snapshot();
    ASSERT_EQ(1u, window.size());
    EXPECT_EQ(1990u, window[0].recvTime);
    stats.Clear();
    EXPECT_TRUE(stats.Snapshot().empty());
}
