// Recording into data files and catalogue items, against real files and a real PostgreSQL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording/data_file_reader.h"
#include "recording_fixture.h"

namespace {

using reckit::Header;
using reckit::HourName;
using reckit::Local;
using reckit::Payload;
using reckit::ReadValid;

TEST_F(RecorderTest, FramesGoToTheHourFileAndItsCatalogueItem) {
    const uint32_t t0 = static_cast<uint32_t>(Local(2024, 5, 17, 14, 3, 5));
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    // The two empty frames come in a row, which tests whether an empty frame after an empty one is
    // written.
    const int sizes[] = {200, 0, 0, 2048, 1};
    const uint32_t times[] = {t0, t0 + 1, t0 + 1, t0 + 2, t0 + 3};
    for (int i = 0; i < 5; ++i) {
        auto data = Payload(sizes[i], static_cast<uint32_t>(i));
        ASSERT_EQ(QVX_OK,
                  m_ring.Add(Header(times[i], 500 + i, 900 + i), data.data(), sizes[i], false))
            << "frame " << i;
    }
    // Each frame must have left the ring while recording, so none is still pending.
    for (const auto& entry : m_ring.Entries()) {
        EXPECT_EQ(0, entry.m_pending);
    }
    EXPECT_EQ(QVX_OK, m_ring.FlushEndTime(true));

    const std::string path = m_base + "/Cam1_mta/2024051714N_000000.mta";
    auto records = ReadValid(path);
    // The second empty frame follows an empty one: nothing new to mark, nothing written.
    ASSERT_EQ(4u, records.size());
    // Maps file record k back to frame i. Frame 2, the repeated empty frame, is skipped.
    const int written[] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k) {
        const int i = written[k];
        // index is the position within the file (0 to 3), not the frame number.
        EXPECT_EQ(k, records[k].header.index);
        EXPECT_EQ(times[i], records[k].header.recvTime);
        EXPECT_EQ(static_cast<uint32_t>(500 + i), records[k].header.camTime);
        EXPECT_EQ(static_cast<uint32_t>(900 + i), records[k].header.timeStamp);
        EXPECT_EQ(Payload(sizes[i], static_cast<uint32_t>(i)), records[k].data);
    }
    CDataFileReader reader;
    ASSERT_EQ(QVX_OK, reader.Open(path.c_str()));
    EXPECT_EQ(220, datafile::Length(reader.Header(), 0));
    EXPECT_EQ(20, datafile::Length(reader.Header(), 1)) << "an empty frame is a bare record";
    EXPECT_EQ(2068, datafile::Length(reader.Header(), 2));
    // The first and last times come from the receive times, t0 and t0 + 3.
    EXPECT_EQ(t0, reader.FirstTime());
    EXPECT_EQ(t0 + 3, reader.LastTime());

    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(7, items[0].device);
    EXPECT_EQ(m_storage, items[0].storage);
    EXPECT_EQ("Cam1_mta/", items[0].subDirectory);
    // The catalogue keeps the hour name without the "_000000.mta" ending that the data files add.
    EXPECT_EQ("2024051714N", items[0].fileName);
    EXPECT_EQ(1, items[0].files);
    EXPECT_EQ(static_cast<long>(t0), items[0].start);
    EXPECT_EQ(static_cast<long>(t0), items[0].startAvailable);
    EXPECT_EQ(static_cast<long>(t0 + 3), items[0].end);
}

TEST_F(RecorderTest, ALocalHourChangeEndsOneItemAndStartsTheNext) {
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    const int64_t before = Local(2024, 5, 17, 14, 59, 59);
    const int64_t after = Local(2024, 5, 17, 15, 0, 0);
    // Checks that 14:59:59 and 15:00:00 are consecutive seconds in this zone, so the frames below
    // straddle exactly one hour change.
    ASSERT_EQ(1, after - before);
    AddFrames(m_ring, {before - 1, before, after, after + 1});
    m_ring.FlushEndTime(true);

    auto items = m_db.Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("2024051714N", items[0].fileName);
    // The end is checked before any end-time flush of the first hour, because only the final
    // FlushEndTime call is made.
    EXPECT_EQ(before, items[0].end) << "the hour change forces the old item's end time";
    EXPECT_EQ("2024051715N", items[1].fileName);
    EXPECT_EQ(after, items[1].start);
    EXPECT_EQ(after + 1, items[1].end);
    EXPECT_EQ(1, items[1].files);
    EXPECT_EQ(2u, ReadValid(m_base + "/Cam1_mta/2024051714N_000000.mta").size());
    auto next = ReadValid(m_base + "/Cam1_mta/2024051715N_000000.mta");
    ASSERT_EQ(2u, next.size());
    EXPECT_EQ(static_cast<uint32_t>(after), next[0].header.recvTime);
}

TEST_F(RecorderTest, TheRepeatedHourOfTheAutumnChangeStaysOneItem) {
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    // 27 October 2024: 02:00 to 02:59 comes twice, first in summer time (00:00 UTC).
    const int64_t firstPass = 1729987200;
    ASSERT_EQ("2024102702N", HourName(firstPass));
    ASSERT_EQ("2024102702N", HourName(firstPass + 3600));
    ASSERT_EQ("2024102703N", HourName(firstPass + 7200));
    // firstPass + 3599 is 02:59:59 summer time and firstPass + 3600 is 02:00 winter time. They are
    // one second apart with the same hour name, so both land in one file and one item.
    AddFrames(m_ring, {firstPass + 3599, firstPass + 3600, firstPass + 7200});
    m_ring.FlushEndTime(true);

    auto items = m_db.Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("2024102702N", items[0].fileName);
    EXPECT_EQ(1, items[0].files);
    // The item ends at the second pass's 02:00, although its name never changed.
    EXPECT_EQ(firstPass + 3600, items[0].end);
    EXPECT_EQ("2024102703N", items[1].fileName);
    EXPECT_EQ(2u, ReadValid(m_base + "/Cam1_mta/2024102702N_000000.mta").size());
    EXPECT_EQ(1u, ReadValid(m_base + "/Cam1_mta/2024102703N_000000.mta").size());
}

TEST_F(RecorderTest, The4097thFrameStartsTheItemsSecondFile) {
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    // The loop runs kMaxRecords + 1 times. At ten frames per second, all 4097 frames fall within
    // about 410 seconds of 14:10, so they share the same hour.
    for (int i = 0; i <= datafile::kMaxRecords; ++i) {
        auto data = Payload(8, static_cast<uint32_t>(i));
        ASSERT_EQ(QVX_OK,
                  m_ring.Add(Header(static_cast<uint32_t>(t0 + i / 10)), data.data(), 8, false));
    }
    auto first = ReadValid(m_base + "/Cam1_mta/2024051714N_000000.mta");
    ASSERT_EQ(static_cast<size_t>(datafile::kMaxRecords), first.size());
    EXPECT_EQ(Payload(8, 4095), first.back().data);
    auto second = ReadValid(m_base + "/Cam1_mta/2024051714N_000001.mta");
    ASSERT_EQ(1u, second.size());
    // Indexes start again at 0 in each new file.
    EXPECT_EQ(0, second[0].header.index);
    EXPECT_EQ(Payload(8, 4096), second[0].data);
    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(2, items[0].files);
}

TEST_F(RecorderTest, ARestartContinuesTheHoursItemAndNeverOverwritesAFile) {
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    {
        reckit::CProbeBuffer first;
        ASSERT_EQ(QVX_OK, InitRing(first));
        ASSERT_EQ(QVX_OK, first.StartRecording());
        // The first ring ends when it goes out of scope at the brace, without a FlushEndTime call.
        AddFrames(first, {t0, t0 + 1, t0 + 2});
    }
    // A file the catalogue does not know about, as after a lost update.
    const std::string folder = m_base + "/Cam1_mta/";
    // Takes number 1 that the first run would use next, so the restart must skip it.
    testkit::WriteFile(folder + "2024051714N_000001.mta", "not ours");

    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    AddFrames(m_ring, {t0 + 10, t0 + 11});
    m_ring.FlushEndTime(true);

    EXPECT_EQ("not ours", testkit::ReadFile(folder + "2024051714N_000001.mta"));
    EXPECT_TRUE(m_ring.Logged("2024051714N_000001.mta exists, taking the next number."));
    EXPECT_EQ(3u, ReadValid(folder + "2024051714N_000000.mta").size());
    auto continued = ReadValid(folder + "2024051714N_000002.mta");
    ASSERT_EQ(2u, continued.size());
    EXPECT_EQ(static_cast<uint32_t>(t0 + 10), continued[0].header.recvTime);
    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size()) << "continued, not duplicated";
    // Three files, because numbers 0 to 2 are all used, the stray file included.
    EXPECT_EQ(3, items[0].files);
    EXPECT_EQ(t0, items[0].start);
    EXPECT_EQ(t0 + 11, items[0].end);
}

TEST_F(RecorderTest, AnItemThatExistsForTheHourIsJoinedNotDuplicated) {
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    // The hour's row exists with two files, but the newest row by available start is an
    // older hour's, so the recorder only learns of it when its insert is refused.
    SDwbRecItem hour = Item(HourName(t0), t0 - 100, t0 - 100, 2);
    // Its available start is t0, later than the hour row's t0 - 100, so this row is the newest by
    // available start.
    SDwbRecItem older = Item(HourName(t0 - 5 * 3600), t0 - 5 * 3600, t0, 1);
    ASSERT_EQ(DWB_OK, m_meta.AddRecItem(hour));
    ASSERT_EQ(DWB_OK, m_meta.AddRecItem(older));

    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    AddFrames(m_ring, {t0, t0 + 1});
    m_ring.FlushEndTime(true);

    auto items = m_db.Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(HourName(t0), items[1].fileName);
    EXPECT_EQ(3, items[1].files) << "its files 0 and 1 stay, the recording adds file 2";
    EXPECT_EQ(t0 - 100, items[1].start);
    // The row keeps its own start and takes the recording's last frame time as its end.
    EXPECT_EQ(t0 + 1, items[1].end);
    EXPECT_EQ(2u, ReadValid(m_base + "/Cam1_mta/" + HourName(t0) + "_000002.mta").size());
}

TEST_F(RecorderTest, PreAlarmWritesTheRecentPendingFramesThenRecords) {
    // All frames from now - 2 on, and the end record, must fall into one hour file.
    WaitClearOfHourChange();
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    const int64_t now = plat::UnixTimeNow();
    // With noRecord set, the six frames, seeds 0 to 5, only wait in the ring.
    AddFrames(m_ring, {now - 20, now - 2, now - 2, now - 2, now - 2, now - 2}, true);
    // With 10 as the argument, the frame at now - 20 stays pending while the five at now - 2 are
    // written.
    ASSERT_EQ(QVX_OK, m_ring.RecordQueuedMetaSlices(10));
    EXPECT_TRUE(m_ring.IsRecording());
    auto entries = m_ring.Entries();
    ASSERT_EQ(6u, entries.size());
    EXPECT_EQ(1, entries[0].m_pending) << "the oldest entry is never taken";
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(0, entries[i].m_pending);
    }
    // Seed 6 is recorded directly, as the sixth record.
    AddFrames(m_ring, {now}, false, 6);
    EXPECT_EQ(QVX_OK, m_ring.StopRecording());
    // The stop completes with the next frame, which is no longer recorded.
    AddFrames(m_ring, {now}, false, 7);
    EXPECT_EQ(1, m_ring.Entries().back().m_pending);
    EXPECT_EQ(CMetaRingBuffer::kIdle, m_ring.RecordingState());
    EXPECT_EQ(QVX_OK, m_ring.StopRecording()) << "nothing new to end";

    auto files = reckit::DataFiles(m_base);
    ASSERT_EQ(1u, files.size());
    auto records = ReadValid(files[0]);
    ASSERT_EQ(7u, records.size());
    for (int k = 0; k < 6; ++k) {
        // Records 0 to 5 hold seeds 1 to 6. Seed 0 is never written, and seed 7 came after the
        // stop.
        EXPECT_EQ(Payload(64, static_cast<uint32_t>(k + 1)), records[k].data) << k;
    }
    EXPECT_EQ(0, records[6].header.dataSize) << "the end record";
    EXPECT_GE(records[6].header.recvTime, static_cast<uint32_t>(now));
}

TEST_F(RecorderTest, RecordingSettingsWithoutBaseFolderWriteBelowTheStorageLocation) {
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    // Device 9 and the name Cam2 replace the values from Init. With no base folder given, files go
    // below the storage location path instead of m_base.
    ASSERT_EQ(QVX_OK, m_ring.StartRecording(m_storage, 9, nullptr, "Cam2"));
    AddFrames(m_ring, {t0});
    EXPECT_EQ(1u, ReadValid(m_dir.Path() + "/Cam2_mta/2024051714N_000000.mta").size());
    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(9, items[0].device);
    EXPECT_EQ("Cam2_mta/", items[0].subDirectory);
}

}  // namespace
