#ifndef QUORVEX_TESTS_RECORDING_RECORDING_KIT_H
#define QUORVEX_TESTS_RECORDING_RECORDING_KIT_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/catalogue_db.h"
#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "recording/data_file_format.h"
#include "recording/meta_ring_buffer.h"

namespace reckit {

using testkit::CScopedZone;
using testkit::kBerlin;
using testkit::Local;

// "YYYYMMDDHHN" of t in local time (libc's own formatting).
std::string HourName(int64_t t);

// A ring buffer that keeps its log lines.
class CProbeBuffer : public CMetaRingBuffer {
public:
    std::vector<std::string> Lines();
    bool Logged(const std::string& text);
    int CountLogged(const std::string& text);

protected:
    void WriteLog(int level, const char* tag, const char* message) override;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A test database with the storage location table the catalogue reads.
using CRecorderDb = testkit::CCatalogueDb;
using SItemRow = testkit::CCatalogueDb::SItemRow;

SMetaFrameHeader Header(uint32_t recvTime, uint32_t camTime = 0, uint32_t timeStamp = 0);
// size bytes that tell frame apart by seed.
std::vector<uint8_t> Payload(int size, uint32_t seed);

// One record of a data file as the strict reader hands it out.
struct SRecord {
    datafile::SRecordHeader header;
    std::vector<uint8_t> data;
};
// Opens path with the strict reader; adds a failure naming the problem when it is not sound.
std::vector<SRecord> ReadValid(const std::string& path, int64_t* tail = nullptr);
// The data files (".mta") below folder, sorted by name.
inline std::vector<std::string> DataFiles(const std::string& folder) {
    return testkit::FilesBelow(folder, ".mta");
}

}  // namespace reckit

#endif  // QUORVEX_TESTS_RECORDING_RECORDING_KIT_H
