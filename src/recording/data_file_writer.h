#ifndef QUORVEX_RECORDING_DATA_FILE_WRITER_H
#define QUORVEX_RECORDING_DATA_FILE_WRITER_H

#include <cstdint>
#include <memory>

#include "platform/file.h"
#include "platform/file_opener.h"
#include "recording/data_file_format.h"

// Which write of the data file failed.
enum EDataFileStep {
    kDataFileStepNone = 0,
    kDataFileStepCreate,   // creating the file with its empty header
    kDataFileStepRecord,   // appending the frame record
    kDataFileStepHeader,   // updating the length table, count or times
    kDataFileStepRestore,  // cutting the file back after a failed write (the file is closed)
    kDataFileStepClose,
};

// Writes one data file: creates it (never over an existing one), appends records and keeps
// its header current. A record is appended before the header is updated, and only the
// header fields that change are written (through a view of the header where the file
// offers one, else with writes), so the file is valid at every record boundary and a
// crash in between leaves a header that describes only complete records. A failed write
// cuts the file back to its state before the record. Every file operation holds the host's
// write mutex. Not thread-safe: the owning ring buffer serialises the calls.
class CDataFileWriter {
public:
    explicit CDataFileWriter(plat::CFileOpener* opener);
    ~CDataFileWriter();
    CDataFileWriter(const CDataFileWriter&) = delete;
    CDataFileWriter& operator=(const CDataFileWriter&) = delete;

    // For files created from now on.
    void SetOpener(plat::CFileOpener* opener) { m_pOpener = opener; }

    // 0, kFsErrAlreadyExists when the name is taken, or another system error.
    int Create(const char* path);
    // Appends a record with the next index (stored into header.index) and the data of
    // header.dataSize bytes. 0, or the system error of the failed write with *step telling
    // which; after kDataFileStepRestore the file could not be cut back and is closed.
    int Append(datafile::SRecordHeader* header, const uint8_t* data, EDataFileStep* step);
    int Close();

    bool IsOpen() const { return m_file != nullptr; }
    int Records() const { return m_records; }
    bool IsFull() const { return m_records >= datafile::kMaxRecords; }
    const uint8_t* HeaderImage() const { return m_header; }

private:
    // Writes the header range back from the image, then cuts the records back; 0 or error.
    int Restore(int64_t size, int entry);

    plat::CFileOpener* m_pOpener;
    std::unique_ptr<plat::CFile> m_file;
    // The file's header in memory, when the file offers a view; null: written with writes.
    uint8_t* m_view = nullptr;
    int m_records = 0;
    int64_t m_size = 0;
    uint8_t m_header[datafile::kHeaderSize];
    uint8_t m_record[datafile::kMaxRecordSize];
};

#endif  // QUORVEX_RECORDING_DATA_FILE_WRITER_H
