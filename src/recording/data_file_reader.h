#ifndef QUORVEX_RECORDING_DATA_FILE_READER_H
#define QUORVEX_RECORDING_DATA_FILE_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_opener.h"
#include "recording/data_file_format.h"

// Reads a data file and holds it to its format. Open checks the whole file: the version, a
// record count within bounds, a length for every counted record that matches the record
// found there (its index, its data size), zeros for the slots not written, the first and
// last reception times against the first and last records, and the reserved bytes. Bytes
// after the counted records are accepted only as one record whose header update had not
// happened yet when the writer stopped (a crash between the two writes): at most one
// record long, and with its length entry either still zero or equal to those bytes.
class CDataFileReader {
public:
    // The opener stays the caller's; null means the system's files.
    explicit CDataFileReader(plat::CFileOpener* opener = nullptr);
    ~CDataFileReader();
    CDataFileReader(const CDataFileReader&) = delete;
    CDataFileReader& operator=(const CDataFileReader&) = delete;

    // 1 when the file is sound. Otherwise -1007 (cannot be opened), -1030 (read error) or
    // -1027 (the content breaks the format); Problem() then says what is wrong.
    int Open(const char* path);
    void Close();

    const std::string& Problem() const { return m_problem; }
    int Count() const { return m_count; }
    uint32_t FirstTime() const { return datafile::FirstTime(m_header); }
    uint32_t LastTime() const { return datafile::LastTime(m_header); }
    // Bytes after the counted records (the uncounted record of an interrupted write).
    int64_t TailBytes() const { return m_tail; }
    int64_t FileSize() const { return m_fileSize; }
    const uint8_t* Header() const { return m_header; }
    // Where record k starts in the file.
    int64_t RecordOffset(int k) const { return m_offsets[static_cast<size_t>(k)]; }

    // Record k (0 .. Count() - 1): its header, and its data into data (room for
    // datafile::kMaxDataSize bytes; may be null to skip the data). 1, -1001 or -1030.
    int ReadRecord(int k, datafile::SRecordHeader* header, uint8_t* data);

private:
    int Fail(int code, std::string problem);
    int Check();

    plat::CFileOpener* m_pOpener;
    std::unique_ptr<plat::CFile> m_file;
    std::string m_problem;
    int m_count = 0;
    int64_t m_tail = 0;
    int64_t m_fileSize = 0;
    std::vector<int64_t> m_offsets;
    uint8_t m_header[datafile::kHeaderSize] = {};
};

#endif  // QUORVEX_RECORDING_DATA_FILE_READER_H
