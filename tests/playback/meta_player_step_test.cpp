// Stepped replay of recordings made by the real recorder: forward and backward across data
// files and catalogue items, the end of the recordings, frames at the size limits, refused
// opens, repositioning and the catalogue listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "player_probe.h"
#include "quorvex/error_codes.h"

using namespace playkit;

namespace {

// InitPlayer passes no callback and a ring of 100. With root set to false it passes a null root
// folder, so the data files are found through the storage location alone.
class PlayerStepTest : public ::testing::Test {
protected:
    PlayerStepTest() : m_zone(kBerlin), m_rec("step") {}

    int InitPlayer(CMetaPlayer& player, bool root = true) {
        return player.Init(root ? m_rec.Base().c_str() : nullptr, "Cam1", 100, 0, "mta", nullptr, 0,
                           nullptr, &m_rec.Meta(), kDevice, m_rec.Storage());
    }

    // 14:56:00 to 15:00:09 at 20 frames a second: item 14N holds two data files (4096 and
    // 704 frames), item 15N one.
    std::vector<SFrame> RecordTwoHours() {
        // 5000 frames at 20 a second cover 250 s. Frames 0 to 4799 fall before 15:00:00 and go to
        // item 14N; frames 4800 and on go to item 15N.
        std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 14, 56, 0), 5000, 20, 40);
        m_rec.Record(frames);
        return frames;
    }

    CScopedZone m_zone;
    CRecordings m_rec;
    CProbePlayer m_player;
};

TEST_F(PlayerStepTest, ForwardCrossesDataFilesAndHoursThenReportsTheEnd) {
    const std::vector<SFrame> frames = RecordTwoHours();
    ASSERT_EQ(3u, m_rec.DataFiles().size());
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    // With force set to false, Open needs an item that starts by the time asked for; the first
    // frame's time meets that.
    ASSERT_EQ(QVX_OK, m_player.Open(frames.front().recv, CMetaPlayer::kModeForward, false));

    int last = 0;
    const std::vector<SGot> got = StepAll(m_player, &last);
    EXPECT_TRUE(SameFrames(frames, got));
    EXPECT_EQ(QVX_END_OF_RECORD, last);
    EXPECT_TRUE(m_player.Logged("[Cam1] Record end point."));
    EXPECT_EQ(CMetaPlayer::kModeEnd, m_player.PlayMode());

    // The end stays the end, and the position stays on the last frame.
    SMetaSlice slice{};
    EXPECT_EQ(QVX_END_OF_RECORD, m_player.GetNextMeta(slice, &slice));
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(frames.back().ts, slice.m_timeStamp);
}

TEST_F(PlayerStepTest, BackwardHandsOutTheForwardFramesInReverse) {
    const std::vector<SFrame> frames = RecordTwoHours();
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    // Backward from the first frame of the last second, through both items.
    const uint32_t from = frames.back().recv;
    size_t first = 0;
    while (frames[first].recv < from) {
        ++first;
    }
    ASSERT_EQ(QVX_OK, m_player.Open(from, CMetaPlayer::kModeBackward, false));
    int last = 0;
    const std::vector<SGot> got = StepAll(m_player, &last);
    std::vector<SFrame> want(frames.begin(), frames.begin() + static_cast<long>(first) + 1);
    std::reverse(want.begin(), want.end());
    EXPECT_TRUE(SameFrames(want, got));
    EXPECT_EQ(QVX_END_OF_RECORD, last);
}

TEST_F(PlayerStepTest, FramesOfEverySizeTheRecorderWritesAreRead) {
    const uint32_t t = static_cast<uint32_t>(Local(2024, 5, 17, 10, 0, 0));
    // A frame without data is recorded only after one with data.
    const std::vector<SFrame> frames = {{t, 1, 10, Payload(2048, 1)},
                                        {t + 1, 2, 20, {}},
                                        {t + 2, 3, 30, Payload(1, 2)},
                                        {t + 3, 4, 40, Payload(2047, 3)}};
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    ASSERT_EQ(QVX_OK, m_player.Open(t, CMetaPlayer::kModeForward, true));
    int last = 0;
    const std::vector<SGot> got = StepAll(m_player, &last);
    EXPECT_TRUE(SameFrames(frames, got));
    ASSERT_EQ(4u, got.size());
    EXPECT_TRUE(got[1].nullData);

    // The same backward from the last frame.
    ASSERT_EQ(QVX_OK, m_player.Open(t + 3, CMetaPlayer::kModeBackward, true));
    std::vector<SFrame> reversed(frames.rbegin(), frames.rend());
    EXPECT_TRUE(SameFrames(reversed, StepAll(m_player, &last)));
}

TEST_F(PlayerStepTest, OpenRefusesModesTimesAndPathsItCannotServe) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 10, 0, 30), 20, 2, 16);
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    const long first = frames.front().recv;

    // kModePaused cannot be used to open and is refused as a command. A time an hour after the
    // last frame finds no catalogue item, and the failed item list is logged.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_player.Open(first, CMetaPlayer::kModePaused, true));
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, m_player.Open(frames.back().recv + 3600, 2, true));
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::GetPlayMetaSlice [Cam1] GetRecItemList fail."));
    // Without force the item must start by the time asked for.
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, m_player.Open(first - 20, CMetaPlayer::kModeForward, false));
    // With force the same time opens, and the position lands on the first frame, 20 s after the
    // time asked for.
    ASSERT_EQ(QVX_OK, m_player.Open(first - 20, CMetaPlayer::kModeForward, true));
    SMetaSlice slice{};
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(frames.front().ts, slice.m_timeStamp);

    // After Close, both reading calls report QVX_ERR_FILE_NOT_OPENED.
    m_player.Close();
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_player.GetNextMeta(slice, &slice));
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::GetCurrentMeta [Cam1] Data file is not open."));

    // A catalogue item whose data file path does not fit is passed over, not cut.
    SDwbRecItem item{};
    item.DeviceID = kDevice;
    item.StorageLocationID = m_rec.Storage();
    std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "%s/",
                  std::string(249, 'd').c_str());
    std::snprintf(item.FileName, sizeof(item.FileName), "%s", std::string(250, 'f').c_str());
    item.NumberOfFiles = 1;
    item.StartTime = item.StartTimeAvailable = first + 7200;
    item.EndTime = first + 7300;
    ASSERT_EQ(DWB_OK, m_rec.Meta().AddRecItem(item));
    CProbePlayer longRoot;
    // A 512-character root is refused by Init, while a 510-character root that starts with '/' is
    // accepted. Only building the long item's path can then fail, and Open reports the item as not
    // found and logs the reason.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              longRoot.Init(std::string(512, 'r').c_str(), "Cam1", 10, 0, "mta", nullptr, 0,
                            nullptr, &m_rec.Meta(), kDevice, m_rec.Storage()));
    ASSERT_EQ(QVX_OK, longRoot.Init(("/" + std::string(509, 'r')).c_str(), "Cam1", 10, 0, "mta",
                                    nullptr, 0, nullptr, &m_rec.Meta(), kDevice, m_rec.Storage()));
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, longRoot.Open(first + 7200, 2, true));
    EXPECT_TRUE(longRoot.Logged("Too long data file path"));
}

TEST_F(PlayerStepTest, ReadsFromTheStorageLocationWithoutARootFolder) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 10, 0, 0), 30, 10, 24);
    m_rec.Record(frames, true);
    ASSERT_EQ(QVX_OK, InitPlayer(m_player, false));
    ASSERT_EQ(QVX_OK, m_player.Open(frames.front().recv, CMetaPlayer::kModeForward, false));
    int last = 0;
    EXPECT_TRUE(SameFrames(frames, StepAll(m_player, &last)));
}

TEST_F(PlayerStepTest, MissingDataFilesArePassedOverInBothDirections) {
    const std::vector<SFrame> frames = RecordTwoHours();
    const std::vector<std::string> files = m_rec.DataFiles();
    ASSERT_EQ(3u, files.size());
    // The second file of item 14N (frames 4096 to 4799) is gone.
    ASSERT_EQ(0, std::remove(files[1].c_str()));
    // want is frames 0 to 4095 followed by 4800 to 4999, leaving out the 704 frames of the removed
    // file.
    std::vector<SFrame> want(frames.begin(), frames.begin() + 4096);
    want.insert(want.end(), frames.begin() + 4800, frames.end());

    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    ASSERT_EQ(QVX_OK, m_player.Open(frames.front().recv, CMetaPlayer::kModeForward, false));
    int last = 0;
    EXPECT_TRUE(SameFrames(want, StepAll(m_player, &last)));
    EXPECT_EQ(QVX_END_OF_RECORD, last);
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::GetNextMeta [Cam1] Data file is not open."));

    // Backward from the last frame's reception second starts at frame 4980, which is 19 frames
    // before the end. After reversal, the result must equal want without its last 19 entries.
    ASSERT_EQ(QVX_OK, m_player.Open(frames.back().recv, CMetaPlayer::kModeBackward, false));
    std::vector<SGot> back = StepAll(m_player, &last);
    std::reverse(back.begin(), back.end());
    // Backward starts on the first frame of the last second.
    std::vector<SFrame> upTo(want.begin(), want.end() - 19);
    EXPECT_TRUE(SameFrames(upTo, back));
}

TEST_F(PlayerStepTest, MoveToSetTimeRepositionsWithinAndAcrossItemsWithoutAThread) {
    const std::vector<SFrame> frames = RecordTwoHours();
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    SMetaSlice slice{};
    // Before any Open there is no file to move within.
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_player.MoveToSetTime(frames[10].recv));

    ASSERT_EQ(QVX_OK, m_player.Open(frames.front().recv, CMetaPlayer::kModeForward, false));
    // Within the open file, then into the next item.
    ASSERT_EQ(QVX_OK, m_player.MoveToSetTime(frames[1000].recv));
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(frames[1000].ts, slice.m_timeStamp);
    EXPECT_EQ(CMetaPlayer::kModeForward, m_player.PlayMode());
    ASSERT_EQ(QVX_OK, m_player.MoveToSetTime(frames[4900].recv));
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(frames[4900].ts, slice.m_timeStamp);
    ASSERT_EQ(QVX_OK, m_player.GetNextMeta(slice, &slice));
    EXPECT_EQ(frames[4901].ts, slice.m_timeStamp);

    // An hour past the end has no data; the failure is logged.
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, m_player.MoveToSetTime(frames.back().recv + 3600));
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::MoveToSetTime [Cam1] Not found data."));

    // At the end of the recordings a stepped replay opens again, with no thread.
    ASSERT_EQ(QVX_OK, m_player.Open(frames[4990].recv, CMetaPlayer::kModeForward, false));
    int last = 0;
    StepAll(m_player, &last);
    ASSERT_EQ(CMetaPlayer::kModeEnd, m_player.PlayMode());
    ASSERT_EQ(QVX_OK, m_player.MoveToSetTime(frames[20].recv));
    EXPECT_EQ(CMetaPlayer::kThreadIdle, m_player.ThreadState());
    EXPECT_EQ(CMetaPlayer::kModeForward, m_player.PlayMode());
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(frames[20].ts, slice.m_timeStamp);
}

TEST_F(PlayerStepTest, IndexListCopiesItemsOldestFirst) {
    RecordTwoHours();
    ASSERT_EQ(QVX_OK, InitPlayer(m_player));
    SDwbRecItem items[4];
    // A null array or a size of 0 returns 0 and logs which argument was wrong.
    EXPECT_EQ(0, m_player.GetIndexList(nullptr, 4, 0));
    EXPECT_TRUE(m_player.Logged("[Cam1] arrayIndex is NULL."));
    EXPECT_EQ(0, m_player.GetIndexList(items, 0, 0));
    EXPECT_TRUE(m_player.Logged("[Cam1] intArrayMaxSize is 0."));

    // The third argument skips that many items, oldest first, and the count is capped by the array
    // size. Skipping 1 leaves 15N, a size of 1 gives one item, and skipping 2 of the 2 items gives
    // none.
    ASSERT_EQ(2, m_player.GetIndexList(items, 4, 0));
    EXPECT_STREQ("2024051714N", items[0].FileName);
    EXPECT_EQ(2, items[0].NumberOfFiles);
    EXPECT_STREQ("2024051715N", items[1].FileName);
    ASSERT_EQ(1, m_player.GetIndexList(items, 4, 1));
    EXPECT_STREQ("2024051715N", items[0].FileName);
    EXPECT_EQ(1, m_player.GetIndexList(items, 1, 0));
    EXPECT_EQ(0, m_player.GetIndexList(items, 4, 2));
}

}  // namespace
