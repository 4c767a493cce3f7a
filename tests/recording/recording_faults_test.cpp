// Failed writes, full disks and files that cannot be created, injected through the file
// seam: nothing already recorded is lost and every file stays valid.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/fault_file_opener.h"
#include "quorvex/error_codes.h"
#include "recording_fixture.h"

namespace {

using reckit::Local;
using reckit::Payload;
using reckit::ReadValid;

// Gives each ring a fault-injecting file opener between Init and StartRecording, so every data
// file the ring writes goes through the failures a test arms.
class RecorderFaultTest : public RecorderTest {
protected:
    // A recording of device name `device` with two frames already in its first file.
    void StartWithTwoFrames(reckit::CProbeBuffer& ring, const std::string& device) {
        ASSERT_EQ(QVX_OK, InitRing(ring, device.c_str()));
        ring.SetFileOpener(&m_faults);
        ASSERT_EQ(QVX_OK, ring.StartRecording());
        AddFrames(ring, {m_t0, m_t0 + 1});
    }
    // The hour part is the hour of m_t0. n is padded with five zeros, which yields the six-digit
    // numbers for n from 0 to 9.
    std::string FirstFile(const std::string& device, int n = 0) {
        return m_base + "/" + device + "_mta/2024051714N_00000" + std::to_string(n) + ".mta";
    }
    // Returns Add's result unchecked, so tests can expect failures. A 64-byte payload becomes an
    // 84-byte record: 20 bytes of record header and 64 of data.
    int AddOne(reckit::CProbeBuffer& ring, uint32_t seed) {
        auto data = Payload(64, seed);
        return ring.Add(reckit::Header(static_cast<uint32_t>(m_t0) + seed, 0, seed), data.data(),
                        64, false);
    }

    testkit::CFaultFileOpener m_faults;
    const int64_t m_t0 = Local(2024, 5, 17, 14, 10, 0);
};

TEST_F(RecorderFaultTest, AFailedWriteAtAnyPositionLeavesTheFileAsItWas) {
    struct SCase {
        // keep is how many bytes of the failing write reach the disk before the error. 84 means
        // the whole record lands.
        int write;  // 1 the record, 2 its length entry, 3 count and times
        size_t keep;
        bool view;  // header changed through a view: the record is the only write
        const char* message;
    };
    const SCase cases[] = {
        {1, 0, false, "Fail to write frame data: "},
        {1, 30, false, "Fail to write frame data: "},
        {1, 84, false, "Fail to write frame data: "},
        {2, 0, false, "Fail to write data file header: "},
        {2, 1, false, "Fail to write data file header: "},
        {3, 0, false, "Fail to write data file header: "},
        {3, 5, false, "Fail to write data file header: "},
        {1, 0, true, "Fail to write frame data: "},
        {1, 84, true, "Fail to write frame data: "},
    };
    int camera = 0;
    // ENOSPC must map to QVX_ERR_DISK_FULL and EIO to QVX_ERR_CANNOT_OPEN_DATA. Each case runs
    // under both errors, on cameras Cam1 to Cam18.
    for (int error : {ENOSPC, EIO}) {
        for (const SCase& c : cases) {
            // A new device name per case gives each ring its own folder, so no file from an
            // earlier case is read back.
            const std::string device = "Cam" + std::to_string(++camera);
            SCOPED_TRACE(device + " write " + std::to_string(c.write) + " keeps " +
                         std::to_string(c.keep) + (c.view ? " view" : "") + " error " +
                         std::to_string(error));
            m_faults.AllowViews(c.view);
            reckit::CProbeBuffer ring;
            StartWithTwoFrames(ring, device);
            // The fault is armed after the two frames, so it hits the third frame, seed 2.
            m_faults.FailWrite(c.write, error, c.keep);
            EXPECT_EQ(error == ENOSPC ? QVX_ERR_DISK_FULL : QVX_ERR_CANNOT_OPEN_DATA,
                      AddOne(ring, 2));
            EXPECT_EQ(1, ring.Entries().back().m_pending) << "the frame waits in the ring";
            EXPECT_TRUE(ring.Logged(std::string(c.message) + std::to_string(error) + "."));
            auto records = ReadValid(FirstFile(device));
            // However many bytes of the failed write landed, the file still reads as sound with
            // exactly the two earlier records.
            EXPECT_EQ(2u, records.size());

            EXPECT_EQ(QVX_OK, AddOne(ring, 3)) << "the next frame goes on in the same file";
            records = ReadValid(FirstFile(device));
            ASSERT_EQ(3u, records.size());
            EXPECT_EQ(Payload(64, 1), records[1].data);
            EXPECT_EQ(Payload(64, 3), records[2].data);
            // Seed 2 never shows up. Seed 3 takes index 2, so the lost frame leaves no hole in the
            // record numbering.
            EXPECT_EQ(2, records[2].header.index);
        }
    }
}

TEST_F(RecorderFaultTest, AFileThatCannotBeCreatedIsTriedAgainWithTheSameNumber) {
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    m_ring.SetFileOpener(&m_faults);
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    // No file exists yet, so the first write belongs to creating it and is logged as a create
    // failure with errno 28, which is ENOSPC on Linux.
    m_faults.FailWrite(1, ENOSPC);
    EXPECT_EQ(QVX_ERR_DISK_FULL, AddOne(m_ring, 0));
    EXPECT_TRUE(m_ring.Logged("Fail to create data file " + FirstFile("Cam1") + ": 28."));
    EXPECT_TRUE(reckit::DataFiles(m_base).empty());
    m_faults.FailOpen(1, EACCES);
    EXPECT_EQ(QVX_ERR_CANNOT_OPEN_DATA, AddOne(m_ring, 1));
    EXPECT_TRUE(reckit::DataFiles(m_base).empty());

    // The third attempt creates number 000000, since neither failure used up a file number.
    EXPECT_EQ(QVX_OK, AddOne(m_ring, 2));
    EXPECT_EQ(1u, ReadValid(FirstFile("Cam1")).size());
    m_ring.FlushEndTime(true);
    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size());
    // The two failed attempts are not counted as files of the item.
    EXPECT_EQ(1, items[0].files);
}

TEST_F(RecorderFaultTest, AFileThatCannotBeCutBackIsClosedAndTheNextOneBegins) {
    StartWithTwoFrames(m_ring, "Cam1");
    // The whole record reaches the disk, the write still reports a failure, and cutting it
    // off fails as well.
    m_faults.FailWrite(1, EIO, 84);
    m_faults.FailTruncate(1, EIO);
    EXPECT_EQ(QVX_ERR_CANNOT_OPEN_DATA, AddOne(m_ring, 2));
    EXPECT_TRUE(m_ring.Logged("could not be cut back and is closed."));
    int64_t tail = 0;
    EXPECT_EQ(2u, ReadValid(FirstFile("Cam1"), &tail).size());
    // 84 is exactly one 84-byte record (20 + 64) left past the counted ones.
    EXPECT_EQ(84, tail) << "the header does not count the stray record";

    // After the close, the next frame opens file number 1 and becomes its first record.
    EXPECT_EQ(QVX_OK, AddOne(m_ring, 3));
    auto next = ReadValid(FirstFile("Cam1", 1));
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(Payload(64, 3), next[0].data);
    m_ring.FlushEndTime(true);
    auto items = m_db.Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(2, items[0].files);
}

}  // namespace
