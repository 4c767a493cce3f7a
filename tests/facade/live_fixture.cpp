/*
 * Shared pieces for the live facade tests. The fixture deletes any Quorvex.ini beside the test
 * program before and after each test, and starts the meta logger in a temporary folder. It also
 * offers helpers to search that log. CLiveCatalogue binds a per-suite database with one storage
 * location to a connected CSaveMeta. ReadRecordings opens every file below a folder with the
 * data-file reader and flattens all their records into frames, reporting each file the reader
 * refuses as a test failure.
 */
#include "live_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/file_system.h"
#include "quorvex/quorvex.h"
#include "recording/data_file_reader.h"
#include "support/utf8_path.h"

namespace livekit {

void LiveFacadeTest::SetUp() {
    m_iniPath = utf8path::ExecutableFolder() + "Quorvex.ini";
    plat::FsDelete(m_iniPath.c_str());
    ASSERT_EQ(1, CQuorvex::MetaLoggerInitialize(m_logDir.Path().c_str(), 8192, 3, 4));
}

void LiveFacadeTest::TearDown() {
    plat::FsDelete(m_iniPath.c_str());
}

std::string LiveFacadeTest::LogText() {
    return testkit::ReadFile(m_logDir.File("QuorvexLog.txt"));
}

bool LiveFacadeTest::Logged(const std::string& text) {
    return CountLogged(text) > 0;
}

int LiveFacadeTest::CountLogged(const std::string& text) {
    const std::string log = LogText();
    int n = 0;
    // The search resumes one character after each hit, so overlapping occurrences are counted too.
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) {
        ++n;
    }
    return n;
}

CLiveCatalogue::CLiveCatalogue(const std::string& suite, const std::string& storagePath)
    : m_db("live_" + suite) {
    m_storage = m_db.AddStorageLocation(storagePath);
    EXPECT_EQ(DWB_OK, m_meta.Connect(m_db.Name(), nullptr, nullptr));
}

std::vector<SRecordedFrame> ReadRecordings(const std::string& folder, int* files) {
    const std::vector<std::string> paths = testkit::FilesBelow(folder);
    if (files != nullptr) {
        *files = static_cast<int>(paths.size());
    }
    std::vector<SRecordedFrame> frames;
    for (const std::string& path : paths) {
        CDataFileReader reader;
        const int result = reader.Open(path.c_str());
        // A file that fails to open is reported, and the remaining files are still read.
        if (result != 1) {
            ADD_FAILURE() << path << ": " << reader.Problem() << " (" << result << ")";
            continue;
        }
        EXPECT_EQ(0, reader.TailBytes()) << path;
        // One buffer of the largest record size is reused for every record. Only dataSize bytes
        // are copied out.
        std::vector<uint8_t> data(datafile::kMaxDataSize);
        for (int k = 0; k < reader.Count(); ++k) {
            datafile::SRecordHeader header;
            EXPECT_EQ(1, reader.ReadRecord(k, &header, data.data())) << path;
            // A record with a negative or zero dataSize becomes a frame with empty data, such as a
            // stop's end record.
            frames.push_back(SRecordedFrame{
                header.index, header.recvTime, header.timeStamp,
                std::vector<uint8_t>(data.begin(), data.begin() + std::max(0, header.dataSize))});
        }
    }
    return frames;
}

}  // namespace livekit
