// The replay methods of the facade over recordings made by the real recorder and catalogued
// in the real database: slots, stepped replay with end point and stepping by second,
// continuous replay with the frame geometry, and players opened for a recording folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsim/meta_encoder.h"
#include "common/temp_dir.h"
#include "playback/meta_player.h"
#include "playback/player_probe.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"

// Gives the tests direct access to the facade's player slots, its folder-based player opening, its
// index time fill and the frame geometry that replay sets.
struct CQuorvexReplayAccess {
    static CMetaPlayer* Player(CQuorvex& q, int cam) { return q.m_pMetaPlayer[cam]; }
    // On success, the player is returned through the reference and the caller deletes it. On a
    // refusal the reference stays null.
    static int OpenByPath(CQuorvex& q, CMetaPlayer*& player, char* folder) {
        return q.OpenMetaPlayerByPath(player, folder);
    }
    static int Fill(CQuorvex& q, int cam, SRecItem& item) {
        return q.FillStartEndTimeByIndex(cam, item);
    }
    // These three values are set from the first frame that a replay decodes.
    static int CoordScale(const CQuorvex& q) { return q.m_coordScale; }
    static int FrameW(const CQuorvex& q) { return q.m_frameWidth; }
    static int FrameH(const CQuorvex& q) { return q.m_frameHeight; }
};

namespace {

using I = CQuorvexReplayAccess;
using namespace playkit;

// Binary metadata of one frame with an object grid of the given size.
std::vector<uint8_t> Encoded(uint16_t width, uint16_t height, uint32_t seconds) {
    // Builds one frame at the given second and zero milliseconds, with one object (id 1) whose box
    // ends at 10,10 on a grid of the given size.
    camsim::CMetaEncoder encoder;
    encoder.SetTime(seconds, 0);
    encoder.SetGrid(width, height);
    camsim::SMetaObject object;
    object.objectId = 1;
    object.boxX2 = 10;
    object.boxY2 = 10;
    encoder.AddObject(object);
    return encoder.Encode();
}

// Members are built in declaration order, so the zone is set before the recordings are made. The
// facade, declared last, is destroyed first, before the collector its callback writes into and the
// catalogue it points at.
class ReplayTest : public ::testing::Test {
protected:
    ReplayTest() : m_zone(kBerlin), m_rec("replay") {}

    void SetUp() override {
        // The logger writes QuorvexLog.txt into the temporary folder, where Logged reads it.
        ASSERT_EQ(1, CQuorvex::MetaLoggerInitialize(m_logDir.Path().c_str(), 4096, 2, 4));
        ASSERT_EQ(QVX_OK, m_q.SetSaveMetaPtr(&m_rec.Meta()));
    }

    // Opens a replay player for "Cam1" over the recordings, with the given ring size (valid from 1
    // to 1024) and a callback that stores each frame in m_seen.
    int InitSlot(int cam, unsigned ring = 100) {
        return m_q.MetaPlayerInitialize(cam, m_rec.Base().c_str(), "Cam1", ring, CollectFrame,
                                        &m_seen, static_cast<int>(kDevice),
                                        static_cast<int>(m_rec.Storage()));
    }
    // Reads the whole log file on each call, so a line counts from the moment it is written.
    bool Logged(const std::string& text) {
        return testkit::ReadFile(m_logDir.File("QuorvexLog.txt")).find(text) != std::string::npos;
    }
    // The camera's recording folder with its trailing slash, as the folder-based calls expect.
    std::string Folder() const { return m_rec.Base() + "/Cam1_mta/"; }

    CScopedZone m_zone;
    CRecordings m_rec;
    testkit::CTempDir m_logDir;
    SCollector m_seen;
    CQuorvex m_q;
};

// Neither slot has a player yet, so every replay call answers NOT_INITIALIZED. Slot 2 is out of
// range.
TEST_F(ReplayTest, SlotsWithoutAPlayerAnswerNotInitialized) {
    META_DATA meta{};
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, m_q.OpenMetaFile(0, 100, 0, 2));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, m_q.GetReplayNextMeta(1, &meta));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, m_q.GetReplayMetaDataEx(0, 1, 0, &meta));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, m_q.SynchronizeReplay(0, 1, 0));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, m_q.StartReplay(1, 100, 2));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_q.OpenMetaFile(2, 100, 0, 2));
    m_q.EndSearch();
    EXPECT_TRUE(Logged("\tCQuorvex::OpenMetaFile\tm_pMetaPlayer[0] is NULL.\n"));
    EXPECT_TRUE(Logged("\tCQuorvex::GetReplayNextMeta\tm_pMetaPlayer[1] is NULL.\n"));
    EXPECT_TRUE(Logged("\tCQuorvex::StartReplay\tm_pMetaPlayer[1] No ring buffer is NULL.\n"));
    // The alarm search's end works on slot 1 and logs when that slot is empty.
    EXPECT_TRUE(Logged("\tError\tCQuorvex::EndSearch\tm_pMetaPlayer[1] is NULL.\n"));
}

TEST_F(ReplayTest, InitializeRefusesRingSizesButKeepsThePlayerWithoutCallback) {
    // A refused ring size still leaves a player in the slot, but without a callback. A valid size
    // on the same slot then sets the callback.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, InitSlot(0, 0));
    EXPECT_TRUE(Logged("[Cam1] Illegal buf size: 0.\n"));
    ASSERT_NE(nullptr, I::Player(m_q, 0));
    EXPECT_EQ(nullptr, I::Player(m_q, 0)->Callback());
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, InitSlot(0, 1025));
    EXPECT_TRUE(Logged("[Cam1] Illegal buf size: 1025.\n"));
    EXPECT_EQ(QVX_OK, InitSlot(0, 1024));
    EXPECT_NE(nullptr, I::Player(m_q, 0)->Callback());
    // SynchronizeReplay answers 1 whether or not a replay runs.
    EXPECT_EQ(QVX_OK, m_q.SynchronizeReplay(0, 12345, 0));
    // Finalising removes the player from the slot.
    m_q.ApiFinalize(0);
    EXPECT_EQ(nullptr, I::Player(m_q, 0));
}

TEST_F(ReplayTest, SteppedReplayStopsAtTheEndPointAndStepsBySecondAndMillisecond) {
    // Ten frames a second, 100 ms apart, for five seconds.
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 10, 0, 0), 50, 10, 24);
    m_rec.Record(frames);
    // t0 is the first frame's second. Each second holds ten frames at 0, 100, ... 900 ms.
    const long t0 = frames.front().recv;
    ASSERT_EQ(QVX_OK, InitSlot(0));
    META_DATA meta{};

    // An end before the first frame: refused, and nothing stays open.
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, m_q.OpenMetaFile(0, t0, t0 - 1, 2));
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_q.GetReplayMetaData(0, &meta));
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_q.StartReplay(0, t0, -1));
    // Play mode 5 is refused. -1 (stepped) and 2 (continuous) are the modes these tests use.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_q.StartReplay(0, t0, 5));
    EXPECT_TRUE(Logged("[Cam1] Illegal PlayMode: 5."));

    // End point at t0 + 2: the frames of that second are the last ones, then 1000 for good.
    ASSERT_EQ(QVX_OK, m_q.OpenMetaFile(0, t0, t0 + 2, 2));
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaData(0, &meta));
    EXPECT_EQ(frames[0].ts, meta.m_timeStamp);
    EXPECT_EQ(1u, m_seen.Count());  // the getter calls the callback itself
    int ones = 0;
    int result = QVX_OK;
    while ((result = m_q.GetReplayNextMeta(0, &meta)) == QVX_OK) {
        EXPECT_EQ(frames[static_cast<size_t>(++ones)].ts, meta.m_timeStamp);
    }
    EXPECT_EQ(QVX_END_OF_RECORD, result);
    EXPECT_EQ(29, ones);
    EXPECT_TRUE(Logged("\tInfo\tCQuorvex::GetReplayNextMeta\tID[0]: Record end point.\n"));
    // Once the end point is reached, every further call answers END_OF_RECORD.
    EXPECT_EQ(QVX_END_OF_RECORD, m_q.GetReplayNextMeta(0, &meta));
    EXPECT_EQ(QVX_END_OF_RECORD, m_q.GetReplayNextMeta(0, &meta));

    // Stepping by second: StartReplay stands on the first frame of t0 + 1.
    ASSERT_EQ(QVX_OK, m_q.OpenMetaFile(0, t0, 0, 2));
    ASSERT_EQ(QVX_OK, m_q.StartReplay(0, t0 + 1, -1));
    // An earlier second does not move.
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0, 0, &meta));
    EXPECT_EQ(frames[10].ts, meta.m_timeStamp);
    // The same second: on while the frame is not later than the milliseconds asked for.
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 1, 0, &meta));
    EXPECT_EQ(frames[11].ts, meta.m_timeStamp);
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 1, 50, &meta));
    EXPECT_EQ(frames[11].ts, meta.m_timeStamp);
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 1, 100, &meta));
    EXPECT_EQ(frames[12].ts, meta.m_timeStamp);
    // A later second: one frame a call until it is reached.
    for (size_t i = 13; i <= 20; ++i) {
        ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 2, 0, &meta));
        EXPECT_EQ(frames[i].ts, meta.m_timeStamp);
    }
    // Frame 20 is at 0 ms, not later than 0, so the replay moves to 21. Frame 21 at 100 ms then
    // holds.
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 2, 0, &meta));
    EXPECT_EQ(frames[21].ts, meta.m_timeStamp);
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaDataEx(0, t0 + 2, 0, &meta));
    EXPECT_EQ(frames[21].ts, meta.m_timeStamp);
    EXPECT_EQ(QVX_OK, m_q.CloseMetaFile(0));
    EXPECT_EQ(QVX_ERR_FILE_NOT_OPENED, m_q.GetReplayNextMeta(0, &meta));
}

TEST_F(ReplayTest, TheFirstReplayedFrameSetsTheGeometry) {
    const uint32_t t = static_cast<uint32_t>(Local(2024, 5, 17, 12, 0, 0));
    std::vector<SFrame> frames;
    for (uint32_t i = 0; i < 6; ++i) {
        frames.push_back({t, t, 100 * i, Encoded(640, 480, t)});
    }
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitSlot(0));
    // Continuous: the first frame, wider than 320, sets scale 0 and the frame size.
    ASSERT_EQ(QVX_OK, m_q.StartReplay(0, t, 2));
    ASSERT_TRUE(m_seen.WaitFor(frames.size(), 10000));
    // Waits for all six frames and for the player to go idle before the geometry is read.
    ASSERT_TRUE(WaitIdle(*I::Player(m_q, 0), 5000));
    {
        std::lock_guard<std::mutex> guard(m_seen.mutex);
        EXPECT_TRUE(SameFrames(frames, m_seen.frames));
        // Only the first delivered frame reports a grid change.
        EXPECT_TRUE(m_seen.gridChanged[0]);
        EXPECT_FALSE(m_seen.gridChanged[1]);
    }
    EXPECT_EQ(0, I::CoordScale(m_q));
    EXPECT_EQ(640, I::FrameW(m_q));
    EXPECT_EQ(480, I::FrameH(m_q));
    META_DATA meta{};
    EXPECT_EQ(QVX_OK, m_q.GetReplayMetaSlice(0, &meta));
    EXPECT_EQ(frames.back().ts, meta.m_timeStamp);
    m_q.StopReplay(0);
    // After StopReplay, the slice read finds no buffer.
    EXPECT_EQ(QVX_ERR_NO_BUFFER, m_q.GetReplayMetaSlice(0, &meta));

    // Stepped: StartReplay clears what was known, the getter decodes again and says so.
    const uint32_t later = t + 3600;
    // One hour later: an 80x60 frame, then a four-byte frame that is not valid metadata.
    m_rec.Record({{later, later, 0, Encoded(80, 60, later)}, {later, later, 1, {1, 2, 3, 4}}});
    ASSERT_EQ(QVX_OK, m_q.OpenMetaFile(0, later, 0, 2));
    ASSERT_EQ(QVX_OK, m_q.StartReplay(0, later, -1));
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaData(0, &meta));
    // The 80-wide grid gives a coordinate scale of 4, where 640 gave 0.
    EXPECT_EQ(4, I::CoordScale(m_q));
    // The lock is held until the end of the test.
    std::lock_guard<std::mutex> guard(m_seen.mutex);
    EXPECT_TRUE(m_seen.gridChanged.back());
}

TEST_F(ReplayTest, UndecodableFramesAreStillDeliveredAndLogged) {
    const uint32_t t = static_cast<uint32_t>(Local(2024, 5, 17, 13, 0, 0));
    // A 40-byte payload that is not valid metadata.
    m_rec.Record({{t, t, 0, Payload(40, 1)}});
    ASSERT_EQ(QVX_OK, InitSlot(1));
    ASSERT_EQ(QVX_OK, m_q.OpenMetaFile(1, t, 0, 2));
    META_DATA meta{};
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaData(1, &meta));
    // The undecodable frame is still returned at its full size, and the failure is logged for slot
    // 1.
    EXPECT_EQ(40, meta.m_dataSize);
    EXPECT_TRUE(Logged("\tError\tCQuorvex::GetReplayMetaData\tID[1]: BinaryMetadata invalid.\n"));
    EXPECT_EQ(2, I::CoordScale(m_q));
    // The alarm search's end takes slot 1's player away.
    m_q.EndSearch();
    EXPECT_EQ(nullptr, I::Player(m_q, 1));
}

TEST_F(ReplayTest, PlayersOpenedForAFolderFindTheRecordingWithinAMinute) {
    const std::vector<SFrame> frames = Frames(Local(2024, 5, 17, 10, 0, 0), 20, 2, 16);
    // More than a hundred older catalogue items come before the recording in the listing.
    for (int i = 0; i < 120; ++i) {
        SDwbRecItem item{};
        item.DeviceID = kDevice;
        item.StorageLocationID = m_rec.Storage();
        std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "Cam1_mta/");
        std::snprintf(item.FileName, sizeof(item.FileName), "old%03d", i);
        item.NumberOfFiles = 0;
        // Item 0 starts 100000 s before the recording, and each later item starts 100 s after the
        // previous one. Each item lasts 50 s.
        item.StartTime = item.StartTimeAvailable = frames.front().recv - 100000 + i * 100;
        item.EndTime = item.StartTime + 50;
        ASSERT_EQ(DWB_OK, m_rec.Meta().AddRecItem(item));
    }
    m_rec.Record(frames);
    ASSERT_EQ(QVX_OK, InitSlot(0));  // sets the facade's DeviceID and StorageLocationID
    // The player is finalised so that slot 0 is free for the folder-based opening.
    m_q.MetaPlayerFinalize(0);

    SRecItem item{};
    std::snprintf(item.Folder, sizeof(item.Folder), "%s", Folder().c_str());
    // The asked window, 09:59:30 to 10:00:05, starts before the first frame. The call rewrites the
    // start to 10:00:00.
    std::snprintf(item.StartTime, sizeof(item.StartTime), "2024-05-17 09:59:30");
    std::snprintf(item.EndTime, sizeof(item.EndTime), "2024-05-17 10:00:05");
    int found = 0;
    ASSERT_EQ(QVX_OK, m_q.OpenMetaPlayerEx(0, item, found, 2));
    EXPECT_EQ(31, found);
    EXPECT_STREQ("2024-05-17 10:00:00", item.StartTime);
    ASSERT_NE(nullptr, I::Player(m_q, 0));
    EXPECT_STREQ("Cam1_mta", I::Player(m_q, 0)->DeviceName());
    META_DATA meta{};
    ASSERT_EQ(QVX_OK, m_q.GetReplayMetaData(0, &meta));
    EXPECT_EQ(frames.front().ts, meta.m_timeStamp);
    // The slot has a player now.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_q.OpenMetaPlayerEx(0, item, found, 2));
    EXPECT_TRUE(Logged("\tCQuorvex::OpenMetaPlayerByPath\tCMetaPlayer is already used.\n"));

    EXPECT_TRUE(m_q.IsPlayable(item));
    SRecItem uncovered = item;
    std::snprintf(uncovered.EndTime, sizeof(uncovered.EndTime), "2024-05-17 11:00:00");
    // No recording covers an end at 11:00:00, and the refusal is logged under OpenMetaPlayerEx.
    EXPECT_FALSE(m_q.IsPlayable(uncovered));
    EXPECT_TRUE(Logged("\tCQuorvex:OpenMetaPlayerEx\tNot found in index data.\n"));

    // Times of the whole catalogue of the camera: the first item's start and end, the last
    // item's end.
    SRecItem times{};
    std::snprintf(times.Folder, sizeof(times.Folder), "%s", Folder().c_str());
    // 10:00:00 minus 100000 s gives 2024-05-16 06:13:20 as item 0's start, and 50 s later gives
    // its end. The recording's last frame falls in 10:00:09.
    EXPECT_EQ(21, I::Fill(m_q, 1, times));
    EXPECT_STREQ("2024-05-16 06:13:20", times.StartTime);
    EXPECT_STREQ("2024-05-16 06:14:10", times.EndTime);
    EXPECT_STREQ("2024-05-17 10:00:09", times.LastEndTime);
}

TEST_F(ReplayTest, FolderNamesAndTimeTextsAreChecked) {
    CMetaPlayer* player = nullptr;
    // The folder's total length is 511 characters and is refused; the 510-character folder below
    // is accepted.
    std::string tooLong = "/" + std::string(509, 'x') + "/";
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, I::OpenByPath(m_q, player, tooLong.data()));
    EXPECT_TRUE(Logged("\tCQuorvex::OpenMetaPlayerByPath\tToo long dir name: " + tooLong + ".\n"));
    EXPECT_EQ(nullptr, player);
    std::string fits = "/" + std::string(508, 'x') + "/";
    ASSERT_EQ(QVX_OK, I::OpenByPath(m_q, player, fits.data()));
    ASSERT_NE(nullptr, player);
    // The player's device name is the folder name without its slashes. The caller owns the player
    // and deletes it.
    EXPECT_EQ(std::string(508, 'x'), player->DeviceName());
    delete player;

    // The text is read as local time. A trailing character after the 19 characters is ignored, a
    // shorter text gives -1 and is logged, and null gives -1.
    EXPECT_EQ(static_cast<long>(Local(2024, 5, 17, 10, 0, 0)),
              appTimeToLong("2024-05-17 10:00:00"));
    EXPECT_EQ(static_cast<long>(Local(2024, 5, 17, 10, 0, 1)),
              appTimeToLong("2024-05-17 10:00:01 "));
    EXPECT_EQ(-1, appTimeToLong("2024-05-17 10:00"));
    EXPECT_TRUE(Logged("\tappTimeToLong\tIllegal timestring length(2024-05-17 10:00)\n"));
    EXPECT_EQ(-1, appTimeToLong(nullptr));
}

}  // namespace
