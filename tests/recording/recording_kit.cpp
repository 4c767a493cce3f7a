#include "recording_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "quorvex/error_codes.h"
#include "recording/data_file_reader.h"

namespace reckit {

std::string HourName(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    std::tm local{};
    localtime_r(&tt, &local);
    char name[32];
    strftime(name, sizeof(name), "%Y%m%d%HN", &local);
    return name;
}

void CProbeBuffer::WriteLog(int level, const char* tag, const char* message) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.push_back(std::to_string(level) + " " + tag + " " + message);
}

std::vector<std::string> CProbeBuffer::Lines() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lines;
}

bool CProbeBuffer::Logged(const std::string& text) {
    return CountLogged(text) > 0;
}

int CProbeBuffer::CountLogged(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(),
                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

CRecorderDb::CRecorderDb(const std::string& suite) : CPgDatabase("rec_" + suite) {
    EXPECT_TRUE(
        Exec("CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" VARCHAR(255))"));
}

long CRecorderDb::AddStorageLocation(const std::string& path) {
    std::string quoted;
    for (char ch : path) {
        quoted += ch;
        if (ch == '\'') {
            quoted += '\'';
        }
    }
    auto rows = Query("INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('" + quoted +
                      "') RETURNING \"ID\"");
    return rows.empty() ? -1 : std::atol(rows[0][0].c_str());
}

std::vector<SItemRow> Items(testkit::CPgDatabase& db) {
    std::vector<SItemRow> items;
    for (const auto& row :
         db.Query("SELECT \"DeviceID\", \"StorageLocationID\", \"SubDirectory\", \"FileName\", "
                  "\"NumberOfFiles\", extract(epoch FROM \"StartTime\")::bigint, "
                  "extract(epoch FROM \"StartTimeAvailable\")::bigint, "
                  "extract(epoch FROM \"EndTime\")::bigint FROM \"MetaRecording\" "
                  "ORDER BY \"StartTime\", \"FileName\"")) {
        items.push_back(SItemRow{std::atol(row[0].c_str()), std::atol(row[1].c_str()), row[2],
                                 row[3], std::atol(row[4].c_str()), std::atol(row[5].c_str()),
                                 std::atol(row[6].c_str()), std::atol(row[7].c_str())});
    }
    return items;
}

SMetaFrameHeader Header(uint32_t recvTime, uint32_t camTime, uint32_t timeStamp) {
    return SMetaFrameHeader{0, recvTime, camTime, timeStamp};
}

std::vector<uint8_t> Payload(int size, uint32_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

std::vector<SRecord> ReadValid(const std::string& path, int64_t* tail) {
    CDataFileReader reader;
    std::vector<SRecord> records;
    int result = reader.Open(path.c_str());
    if (result != QVX_OK) {
        ADD_FAILURE() << path << ": " << reader.Problem() << " (" << result << ")";
        return records;
    }
    for (int k = 0; k < reader.Count(); ++k) {
        SRecord record;
        record.data.resize(datafile::kMaxDataSize);
        EXPECT_EQ(QVX_OK, reader.ReadRecord(k, &record.header, record.data.data())) << path;
        record.data.resize(static_cast<size_t>(std::max(0, record.header.dataSize)));
        records.push_back(std::move(record));
    }
    if (tail != nullptr) {
        *tail = reader.TailBytes();
    }
    return records;
}

std::vector<std::string> DataFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mta") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace reckit
