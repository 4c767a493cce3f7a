#ifndef QUORVEX_PLAYBACK_DATA_FILE_CURSOR_H
#define QUORVEX_PLAYBACK_DATA_FILE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"
#include "platform/file_opener.h"
#include "quorvex/meta_slice.h"
#include "recording/data_file_format.h"

// A position on one record of a data file, moved record by record in either direction.
//
// Nothing read from the file is trusted: a record is used only when its data size is within
// bounds, its index is the number of its position, and all of its bytes lie in the file; a
// step back uses a length-table entry only when it is within bounds and leads to a record of
// exactly that length after the header. The file may still be growing (a recording in
// progress), so bytes past the known end are looked for again before a record counts as
// torn, and a stale length table is read again once before a step back fails. A record that
// is not there in full is the end of the file; a record that breaks the format is an error
// and leaves the position where it was. Every loop is bounded by the record limit.
//
// Records are read through a block buffer, so stepping costs one read per block rather than
// one per record. Not thread-safe: the player serialises the calls.
class CDataFileCursor {
public:
    static constexpr size_t kBlockSize = 64 * 1024;

    // The opener stays the caller's; null means the system's files.
    explicit CDataFileCursor(plat::CFileOpener* opener = nullptr);
    ~CDataFileCursor();
    CDataFileCursor(const CDataFileCursor&) = delete;
    CDataFileCursor& operator=(const CDataFileCursor&) = delete;

    void SetOpener(plat::CFileOpener* opener);

    // Opens a file and reads its header; the position is before the first record (not on a
    // record) until a Seek succeeds. 1; -1004 when it cannot be opened; -1030 when its header
    // cannot be read or is not a data file's.
    int Open(const char* path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Reception times of the first and the last record as the header gave them at Open.
    uint32_t StartTime() const { return datafile::FirstTime(m_header); }
    uint32_t EndTime() const { return datafile::LastTime(m_header); }
    // Number of the record at the position (from 0).
    int RecordNumber() const { return m_recordNo; }
    bool OnRecord() const { return m_onRecord; }

    // Each Seek and Read fills out (its m_pData pointing at data, which holds
    // datafile::kMaxDataSize bytes; null for a record without data) and returns 1;
    // 1000 when there is no such record (end of the file, a torn record, no record at or
    // after the time); -1030 for a record that breaks the format or a failed read. Only 1
    // moves the position.
    int SeekFirst(SMetaSlice* out, uint8_t* data);
    // The first record whose reception time is at or after t.
    int SeekTime(int64_t t, SMetaSlice* out, uint8_t* data);
    // The last record that the header counts.
    int SeekLast(SMetaSlice* out, uint8_t* data);
    // The record at the position, again.
    int Read(SMetaSlice* out, uint8_t* data);
    // The record after the position, passing over the current one by its size on file.
    int ReadNext(SMetaSlice* out, uint8_t* data);
    // The record before the position.
    int ReadPrevious(SMetaSlice* out, uint8_t* data);

private:
    // Reads the record numbered k at offset, checking it (and its length, when length is
    // not 0); 1, 1000 or -1030 as above. out and data change only on 1.
    int ReadAt(int64_t offset, int k, bool backward, uint32_t length,
               datafile::SRecordHeader* header, SMetaSlice* out, uint8_t* data);
    // Points at n bytes of the file from offset, reading a block around them when the buffer
    // does not hold them; null when the file ends before them or the read fails (*failed).
    const uint8_t* Bytes(int64_t offset, size_t n, bool backward, bool* failed);
    // The same when the buffer holds the bytes already (the common case, kept inline).
    const uint8_t* Cached(int64_t offset, size_t n) const {
        const int64_t start = offset - m_blockStart;
        return start >= 0 && start + static_cast<int64_t>(n) <= static_cast<int64_t>(m_blockLength)
                   ? m_block.get() + start
                   : nullptr;
    }
    bool ReadHeader();
    void Place(int64_t offset, int k, const datafile::SRecordHeader& header);

    plat::CFileOpener* m_pOpener;
    std::unique_ptr<plat::CFile> m_file;
    uint8_t m_header[datafile::kHeaderSize] = {};
    std::unique_ptr<uint8_t[]> m_block;
    int64_t m_blockStart = 0;
    size_t m_blockLength = 0;
    bool m_onRecord = false;
    int64_t m_position = 0;
    int m_recordNo = 0;
    uint32_t m_length = 0;  // length of the record at the position
};

#endif  // QUORVEX_PLAYBACK_DATA_FILE_CURSOR_H
