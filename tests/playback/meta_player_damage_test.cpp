// Data files that a crash cut short or that were altered: the player reads what is whole,
// reports what breaks the format, and never crashes, loops or reads outside its buffers.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "common/fault_file_opener.h"
#include "player_probe.h"
#include "quorvex/error_codes.h"

using namespace playkit;

namespace {

// Each test starts from one data file with six frames, one second apart, each with a 64-byte
// payload, and a player that is already initialised. m_original keeps the intact bytes, so a test
// can write a damaged copy over m_file and later write the original back.
class PlayerDamageTest : public ::testing::Test {
protected:
    PlayerDamageTest() : m_zone(kBerlin), m_rec("damage") {}

    void SetUp() override {
        // One frame a second, so that every frame has a time of its own.
        m_frames = Frames(Local(2024, 5, 17, 9, 0, 0), 6, 1, 64);
        m_rec.Record(m_frames);
        auto files = m_rec.DataFiles();
        ASSERT_EQ(1u, files.size());
        m_file = files[0];
        m_original = testkit::ReadFile(m_file);
        // The file must be the header followed by six records of 84 bytes each; the byte offsets
        // in the tests depend on this layout.
        ASSERT_EQ(datafile::kHeaderSize + 6 * 84, m_original.size());
        ASSERT_EQ(QVX_OK, m_player.Init(m_rec.Base().c_str(), "Cam1", 10, 0, "mta", nullptr, 0,
                                        nullptr, &m_rec.Meta(), kDevice, m_rec.Storage()));
    }

    CScopedZone m_zone;
    CRecordings m_rec;
    CProbePlayer m_player;
    std::vector<SFrame> m_frames;
    std::string m_file;
    std::string m_original;
};

TEST_F(PlayerDamageTest, AFileCutAnywhereInItsLastRecordEndsBeforeIt) {
    // whole holds the five frames that survive the cut; reversed is the order a backward replay
    // from the fifth of them must produce.
    const std::vector<SFrame> whole(m_frames.begin(), m_frames.end() - 1);
    std::vector<SFrame> reversed(whole.rbegin(), whole.rend());
    const size_t size = m_original.size();
    // The cut points cover every byte of the last 84-byte record, from its first byte to one
    // before the end, so each partial length is tried once. The intact file is rewritten before
    // every cut.
    for (size_t cut = size - 84; cut < size; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        testkit::WriteFile(m_file, m_original);
        ASSERT_TRUE(testkit::CFaultFileOpener::CutFile(m_file, static_cast<int64_t>(cut)));
        ASSERT_EQ(QVX_OK, m_player.Open(m_frames.front().recv, CMetaPlayer::kModeForward, true));
        int last = 0;
        EXPECT_TRUE(SameFrames(whole, StepAll(m_player, &last, 10000)));
        EXPECT_EQ(QVX_END_OF_RECORD, last);
        // Backward from the last whole frame; the header still counts the cut one.
        ASSERT_EQ(QVX_OK, m_player.Open(whole.back().recv, CMetaPlayer::kModeBackward, true));
        EXPECT_TRUE(SameFrames(reversed, StepAll(m_player, &last, 10000)));
        EXPECT_EQ(QVX_END_OF_RECORD, last);
    }
}

TEST_F(PlayerDamageTest, AFrameThatBreaksTheFormatStopsTheStepWhereItWas) {
    // Frame 3's data size claims 2049 bytes.
    std::string bytes = m_original;
    // Frame 3's record starts at kHeaderSize + 3 * 84, and its size field sits 16 bytes in. The
    // two bytes are written low byte first: 0x01 + 0x08 * 256 = 2049.
    const size_t sizeField = datafile::kHeaderSize + 3 * 84 + 16;
    bytes[sizeField] = 0x01;
    bytes[sizeField + 1] = 0x08;
    testkit::WriteFile(m_file, bytes);
    ASSERT_EQ(QVX_OK, m_player.Open(m_frames.front().recv, CMetaPlayer::kModeForward, true));
    int last = 0;
    const std::vector<SGot> got = StepAll(m_player, &last, 10000);
    EXPECT_TRUE(SameFrames({m_frames.begin(), m_frames.begin() + 3}, got));
    EXPECT_EQ(QVX_ERR_READ, last);
    // The position is still on frame 2, again and again.
    SMetaSlice slice{};
    // Frame 2's time stamp comes back both before and after the failed GetNextMeta, which shows
    // that a read error leaves the position where it was.
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(m_frames[2].ts, slice.m_timeStamp);
    EXPECT_EQ(QVX_ERR_READ, m_player.GetNextMeta(slice, &slice));
    ASSERT_EQ(QVX_OK, m_player.GetCurrentMeta(&slice));
    EXPECT_EQ(m_frames[2].ts, slice.m_timeStamp);

    // A length-table entry that leads back into the header is not followed.
    bytes = m_original;
    bytes[datafile::LengthOffset(4)] = 0x14;  // 2068: within bounds, but before frame 0
    bytes[datafile::LengthOffset(4) + 1] = 0x08;
    testkit::WriteFile(m_file, bytes);
    // Backward from frame 5, the player yields that frame. Following frame 4's damaged entry then
    // fails with QVX_ERR_READ instead of reading header bytes as a frame.
    ASSERT_EQ(QVX_OK, m_player.Open(m_frames[5].recv, CMetaPlayer::kModeBackward, true));
    const std::vector<SGot> back = StepAll(m_player, &last, 10000);
    EXPECT_EQ(1u, back.size());
    EXPECT_EQ(QVX_ERR_READ, last);
}

TEST_F(PlayerDamageTest, RandomBytesNeverCrashOrHang) {
    // A fixed seed makes each round's damage the same on every run, so a failing round number can
    // be reproduced.
    std::mt19937 random(20240517);
    const std::set<int> allowed = {QVX_OK,       QVX_END_OF_RECORD,        QVX_ERR_FILE_NOT_FOUND,
                                   QVX_ERR_READ, QVX_ERR_CANNOT_OPEN_DATA, QVX_ERR_FILE_NOT_OPENED};
    for (int round = 0; round < 300; ++round) {
        std::string bytes = m_original;
        // Each round changes between 1 and 24 bytes.
        const int changes = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < changes; ++i) {
            // Half of the changes land in the header's length table, count and times.
            const size_t at =
                random() % 2 == 0
                    ? random() % datafile::kHeaderSize
                    : datafile::kHeaderSize + random() % (bytes.size() - datafile::kHeaderSize);
            bytes[at] = static_cast<char>(random());
        }
        // In about one round in four the file is also truncated to a random length below its size,
        // which can be zero.
        if (random() % 4 == 0) {
            bytes.resize(random() % bytes.size());
        }
        testkit::WriteFile(m_file, bytes);
        // Even rounds step forward from the first frame; odd rounds step backward from the last.
        const int mode = round % 2 == 0 ? CMetaPlayer::kModeForward : CMetaPlayer::kModeBackward;
        const long at =
            mode == CMetaPlayer::kModeForward ? m_frames.front().recv : m_frames.back().recv;
        const int opened = m_player.Open(at, mode, true);
        EXPECT_TRUE(allowed.count(opened)) << opened;
        if (opened != QVX_OK) {
            continue;
        }
        int last = 0;
        const std::vector<SGot> got = StepAll(m_player, &last, 10000);
        // Damage may hide frames but can never add any: at most the six recorded frames come back.
        // The last result must be an end or error code from the allowed set.
        EXPECT_LE(got.size(), m_frames.size()) << "round " << round;
        EXPECT_NE(QVX_OK, last) << "round " << round;
        EXPECT_TRUE(allowed.count(last)) << last;
    }
}

TEST_F(PlayerDamageTest, AFileThatCannotBeOpenedIsPassedOver) {
    // With FailOpen(1, EIO) the first Open fails and logs that the data file is not open. The
    // second Open succeeds and reads all six frames.
    testkit::CFaultFileOpener faults;
    m_player.SetFileOpener(&faults);
    faults.FailOpen(1, EIO);
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND,
              m_player.Open(m_frames.front().recv, CMetaPlayer::kModeForward, true));
    EXPECT_TRUE(m_player.Logged("CMetaPlayer::Open [Cam1] Data file is not open."));
    ASSERT_EQ(QVX_OK, m_player.Open(m_frames.front().recv, CMetaPlayer::kModeForward, true));
    int last = 0;
    EXPECT_TRUE(SameFrames(m_frames, StepAll(m_player, &last, 10000)));
    // The player is closed and the opener reset before faults goes out of scope, so the player
    // keeps no pointer to it.
    m_player.Close();
    m_player.SetFileOpener(nullptr);
}

TEST_F(PlayerDamageTest, AFileThatBreaksTheFormatIsPassedOverWithALine) {
    // The first frame's data size claims 2049 bytes: the file gives no frame at all.
    std::string bytes = m_original;
    // Frame 0's size field, 16 bytes into its record, gets the same value of 2049.
    bytes[datafile::kHeaderSize + 16] = 0x01;
    bytes[datafile::kHeaderSize + 17] = 0x08;
    testkit::WriteFile(m_file, bytes);
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND,
              m_player.Open(m_frames.front().recv, CMetaPlayer::kModeForward, true));
    // The logged line names the damaged file; the two checks match the text before and after its
    // path.
    EXPECT_TRUE(m_player.Logged("2 CMetaPlayer::Open [Cam1] Data file "));
    EXPECT_TRUE(m_player.Logged("_000000.mta breaks the format: passed over."));
}

}  // namespace
