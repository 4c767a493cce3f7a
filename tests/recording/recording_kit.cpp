/*
 * Helpers shared by the recording tests. They give local hour names from libc, a ring buffer that
 * keeps every log line so tests can search them, and frame headers and seeded payloads. ReadValid
 * opens a data file with the strict reader and turns any problem into a test failure. Payloads are
 * built again from their size and seed when checking, so a test compares what it reads against a
 * fresh Payload call instead of keeping the bytes it wrote.
 */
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
    // localtime_r uses the process's current zone, so the names follow the zone the test has set.
    localtime_r(&tt, &local);
    char name[32];
    strftime(name, sizeof(name), "%Y%m%d%HN", &local);
    return name;
}

void CProbeBuffer::WriteLog(int level, const char* tag, const char* message) {
    // WriteLog, Lines and CountLogged share one mutex, so a search never sees the vector while a
    // line is being appended.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.push_back(std::to_string(level) + " " + tag + " " + message);
}

std::vector<std::string> CProbeBuffer::Lines() {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The copy is taken under the lock, so the caller can walk it without holding the mutex.
    return m_lines;
}

bool CProbeBuffer::Logged(const std::string& text) {
    return CountLogged(text) > 0;
}

// Matches text anywhere in a line, level and tag included.
int CProbeBuffer::CountLogged(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(),
                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

SMetaFrameHeader Header(uint32_t recvTime, uint32_t camTime, uint32_t timeStamp) {
    return SMetaFrameHeader{0, recvTime, camTime, timeStamp};
}

std::vector<uint8_t> Payload(int size, uint32_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The seed is scrambled by a multiply before the linear congruential steps, and each byte
    // takes bits 16 to 23 of the state. Equal size and seed always give equal bytes.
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
        // The buffer is made large enough for the largest record before reading, then cut to the
        // header's dataSize. A negative size is clamped to 0.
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

}  // namespace reckit
