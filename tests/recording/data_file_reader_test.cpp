/*
 * Checks the data file reader against files made by the real writer: every test starts from the
 * same three-record file and either reads it back or rewrites a changed copy of its bytes,
 * expecting Open to refuse it with QVX_ERR_UNEXPECTED_DATA. The fixture keeps the writer's bytes
 * so that each change starts from them and not from the previous change. Together the tests fix
 * the rules the reader keeps: header fields that must agree with the records, lengths that must
 * add up, and a tail that may hold at most one uncounted record.
 */
#include "recording/data_file_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/fault_file_opener.h"
#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "recording/data_file_writer.h"
#include "recording_kit.h"

namespace {

// A file of three records (sizes 10, 0, 30, times 100..102) written by the writer.
class DataFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("f.mta");
        CDataFileWriter writer(&plat::CFileOpener::System());
        ASSERT_EQ(0, writer.Create(m_path.c_str()));
        const int sizes[] = {10, 0, 30};
        for (int i = 0; i < 3; ++i) {
            auto data = reckit::Payload(sizes[i], static_cast<uint32_t>(i));
            // The index field is filled in by Append, so the 0 given here is overwritten; the
            // check below expects record i to get index i.
            datafile::SRecordHeader header{0, 100u + static_cast<uint32_t>(i), 7, 8, sizes[i]};
            EDataFileStep step = kDataFileStepNone;
            ASSERT_EQ(0, writer.Append(&header, data.data(), &step));
            EXPECT_EQ(i, header.index);
        }
        m_bytes = testkit::ReadFile(m_path);
        // Each record takes 20 bytes before its data, so sizes 10, 0 and 30 give records of 30, 20
        // and 50 bytes.
        ASSERT_EQ(datafile::kHeaderSize + 30 + 20 + 50, m_bytes.size());
    }

    // Opens a changed copy of the file.
    int OpenChanged(const std::function<void(std::string&)>& change) {
        // Starts from the pristine bytes, so only this change is applied; the file on disk is
        // overwritten and Open runs again on the same reader.
        std::string bytes = m_bytes;
        change(bytes);
        testkit::WriteFile(m_path, bytes);
        return m_reader.Open(m_path.c_str());
    }

    // Fields go through the byteorder helpers, so a change lands in the file's own byte order.
    static void Put32(std::string& bytes, size_t offset, uint32_t value) {
        byteorder::StoreU32(reinterpret_cast<uint8_t*>(&bytes[offset]), value);
    }
    static void Put16(std::string& bytes, size_t offset, uint16_t value) {
        byteorder::StoreU16(reinterpret_cast<uint8_t*>(&bytes[offset]), value);
    }

    testkit::CTempDir m_dir;
    std::string m_path;
    std::string m_bytes;
    CDataFileReader m_reader;
};

TEST_F(DataFileReaderTest, ReadsWhatTheWriterWrote) {
    ASSERT_EQ(QVX_OK, m_reader.Open(m_path.c_str())) << m_reader.Problem();
    EXPECT_EQ(3, m_reader.Count());
    EXPECT_EQ(100u, m_reader.FirstTime());
    EXPECT_EQ(102u, m_reader.LastTime());
    EXPECT_EQ(0, m_reader.TailBytes());
    // Record 2 starts after the header and the 30- and 20-byte records before it.
    EXPECT_EQ(static_cast<int64_t>(datafile::kHeaderSize + 30 + 20), m_reader.RecordOffset(2));
    datafile::SRecordHeader header{};
    uint8_t data[datafile::kMaxDataSize];
    ASSERT_EQ(QVX_OK, m_reader.ReadRecord(2, &header, data));
    EXPECT_EQ(2, header.index);
    EXPECT_EQ(30, header.dataSize);
    EXPECT_EQ(reckit::Payload(30, 2), std::vector<uint8_t>(data, data + 30));
    // Index 3 equals Count, one past the last record, so the read is refused as a bad parameter,
    // not as bad data.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_reader.ReadRecord(3, &header, data));
    // A missing file gets its own code, unlike files that exist but are cut or changed.
    EXPECT_EQ(QVX_ERR_FILE_NOT_FOUND, m_reader.Open(m_dir.File("none").c_str()));
}

TEST_F(DataFileReaderTest, AFileCutAnywhereIsRefused) {
    // Each pass cuts the same file shorter, down to an empty file at 0; every length short of the
    // full file must be refused.
    for (int64_t cut = static_cast<int64_t>(m_bytes.size()) - 1; cut >= 0; --cut) {
        ASSERT_TRUE(testkit::CFaultFileOpener::CutFile(m_path, cut));
        ASSERT_EQ(QVX_ERR_UNEXPECTED_DATA, m_reader.Open(m_path.c_str())) << "cut at " << cut;
    }
}

TEST_F(DataFileReaderTest, EveryHeaderFieldIsHeldToTheRecords) {
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([](std::string& b) { Put32(b, 0, 1000); }));
    EXPECT_EQ("version 1000", m_reader.Problem());
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { Put32(b, datafile::kCountOffset, 4097); }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { b[datafile::kReservedOffset + 7] = 1; }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { Put32(b, datafile::kFirstTimeOffset, 99); }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { Put32(b, datafile::kLastTimeOffset, 101); }));
    // Lengths swapped: the sum still fits the file, the records do not.
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([](std::string& b) {
                  // Lengths 30 and 50 become 50 and 30: their sum still matches the 100 record
                  // bytes, but record 0's header says 10 data bytes, which needs a length of 30.
                  Put16(b, datafile::LengthOffset(0), 50);
                  Put16(b, datafile::LengthOffset(2), 30);
              }));
    EXPECT_NE(std::string::npos, m_reader.Problem().find("data size of record 0"));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([](std::string& b) {
                  // Record 1 starts 30 bytes past the header; its index must be 1, so 5 is
                  // refused.
                  Put32(b, datafile::kHeaderSize + 30, 5);  // index of record 1
              }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { Put16(b, datafile::LengthOffset(9), 20); }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
              OpenChanged([](std::string& b) { Put16(b, datafile::LengthOffset(1), 19); }));
}

TEST_F(DataFileReaderTest, OnlyOneUncountedRecordMayFollowTheCountedOnes) {
    // The next record appended, its header update not done (a crash between the writes).
    uint8_t stray[25] = {};
    // A 25-byte record, 20 of header and 5 of zero data, with index 3 and time 103 following the
    // counted ones.
    datafile::EncodeRecordHeader(datafile::SRecordHeader{3, 103, 0, 0, 5}, stray);
    const std::string record(reinterpret_cast<char*>(stray), sizeof(stray));
    EXPECT_EQ(QVX_OK, OpenChanged([&](std::string& b) { b += record; })) << m_reader.Problem();
    // The uncounted record shows as 25 tail bytes while Count stays 3.
    EXPECT_EQ(25, m_reader.TailBytes());
    EXPECT_EQ(3, m_reader.Count());
    EXPECT_EQ(QVX_OK, OpenChanged([&](std::string& b) {
                  b += record;
                  // A length entry for the uncounted record is accepted when it matches the 25
                  // bytes appended.
                  Put16(b, datafile::LengthOffset(3), 25);
              }));
    EXPECT_EQ(QVX_OK, OpenChanged([&](std::string& b) { b += record.substr(0, 7); }))
        << "torn while appended";
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([&](std::string& b) {
                  b += record;
                  // A written length of 24 disagrees with the 25 bytes present.
                  Put16(b, datafile::LengthOffset(3), 24);
              }));
    // Two uncounted records are one more than the tail may hold.
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([&](std::string& b) { b += record + record; }));
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, OpenChanged([&](std::string& b) {
                  std::string wrong = record;
                  // Changing the first byte of the stray header alters its index, which then no
                  // longer follows record 2.
                  wrong[0] = 4;
                  b += wrong;
              }));
}

}  // namespace
