/*
 * Walks the records of a recorded data file, forward and backward, through one reusable read
 * block. Open reads and checks the file header, which holds a record count and a table of record
 * lengths. SeekFirst, SeekTime or SeekLast must place the cursor before Read, ReadNext or
 * ReadPrevious can succeed. Each record is read through ReadAt, which checks the record's index
 * and size and copies its data to the caller's buffer. QVX_END_OF_RECORD means the file ends
 * there, possibly within a record a writer has not finished. QVX_ERR_READ means an I/O failure or
 * bytes that contradict the header.
 */
#include "playback/data_file_cursor.h"

#include <algorithm>
#include <cstring>

#include "quorvex/error_codes.h"

namespace {

// Records start right after the fixed file header; the first record sits here.
constexpr int64_t kFirstRecordOffset = static_cast<int64_t>(datafile::kHeaderSize);

}  // namespace

// A null opener falls back to the process-wide system opener, so m_pOpener is never null.
CDataFileCursor::CDataFileCursor(plat::CFileOpener* opener)
    : m_pOpener(opener != nullptr ? opener : &plat::CFileOpener::System()) {}

CDataFileCursor::~CDataFileCursor() {
    Close();
}

void CDataFileCursor::SetOpener(plat::CFileOpener* opener) {
    m_pOpener = opener != nullptr ? opener : &plat::CFileOpener::System();
}

int CDataFileCursor::Open(const char* path) {
    Close();
    // Any failure to open, including an opener that reports success without a file, becomes
    // QVX_ERR_CANNOT_OPEN_DATA.
    if (m_pOpener->Open(path, plat::kFileRead, &m_file) != 0 || m_file == nullptr) {
        m_file.reset();
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    // The block is allocated once and kept across Close and later Opens.
    if (m_block == nullptr) {
        m_block.reset(new uint8_t[kBlockSize]);
    }
    if (!ReadHeader()) {
        Close();
        return QVX_ERR_READ;
    }
    return QVX_OK;
}

// Clearing m_onRecord makes Read, ReadNext and ReadPrevious fail until a new seek places the
// cursor.
void CDataFileCursor::Close() {
    if (m_file != nullptr) {
        m_file->Close();
        m_file.reset();
    }
    std::memset(m_header, 0, sizeof(m_header));
    m_blockStart = 0;
    m_blockLength = 0;
    m_onRecord = false;
    m_position = 0;
    m_recordNo = 0;
    m_length = 0;
}

bool CDataFileCursor::ReadHeader() {
    size_t done = 0;
    // A short header counts as failure, and the zeroed copy keeps stale counts and lengths from
    // being used.
    if (m_file->ReadAt(0, m_header, sizeof(m_header), &done) != 0 || done != sizeof(m_header)) {
        std::memset(m_header, 0, sizeof(m_header));
        return false;
    }
    return datafile::Version(m_header) == datafile::kVersion;
}

// Returns n bytes at offset from the block, reading a new block when they are not already cached.
// Null with failed set means an I/O error. Null without it means the file ends before offset plus
// n.
const uint8_t* CDataFileCursor::Bytes(int64_t offset, size_t n, bool backward, bool* failed) {
    *failed = false;
    const int64_t end = offset + static_cast<int64_t>(n);
    if (const uint8_t* cached = Cached(offset, n)) {
        return cached;
    }
    // Reading backward, the block ends with the wanted bytes so that the records before
    // them come along; reading forward it starts with them.
    int64_t start = offset;
    // Example: a 40-byte read backward at offset 10000 gives end 10040, so the block starts at
    // 10040 minus kBlockSize. It is never before the first record and never after offset.
    if (backward) {
        start = std::max(kFirstRecordOffset, end - static_cast<int64_t>(kBlockSize));
        start = std::min(start, offset);
    }
    size_t done = 0;
    // A failed read empties the block so no stale bytes are served from it.
    if (m_file->ReadAt(start, m_block.get(), kBlockSize, &done) != 0) {
        m_blockLength = 0;
        *failed = true;
        return nullptr;
    }
    m_blockStart = start;
    m_blockLength = done;
    // Fewer bytes than needed were read, so the file ends within the wanted range.
    if (end > start + static_cast<int64_t>(done)) {
        return nullptr;
    }
    return m_block.get() + (offset - start);
}

int CDataFileCursor::ReadAt(int64_t offset, int k, bool backward, uint32_t length,
                            datafile::SRecordHeader* header, SMetaSlice* out, uint8_t* data) {
    if (m_file == nullptr) {
        return QVX_ERR_READ;
    }
    // Record numbers outside the allowed range are treated as the end of the records.
    if (!datafile::ValidRecordNumber(k)) {
        return QVX_END_OF_RECORD;
    }
    bool failed = false;
    // The header is read first, since its dataSize decides how many bytes the whole record needs.
    const uint8_t* bytes = Cached(offset, datafile::kRecordHeaderSize);
    if (bytes == nullptr) {
        bytes = Bytes(offset, datafile::kRecordHeaderSize, backward, &failed);
    }
    if (bytes == nullptr) {
        return failed ? QVX_ERR_READ : QVX_END_OF_RECORD;
    }
    *header = datafile::DecodeRecordHeader(bytes);
    // A stored index different from k means the offset does not fall on record k, so the bytes are
    // rejected.
    if (!datafile::ValidDataSize(header->dataSize) || header->index != k) {
        return QVX_ERR_READ;
    }
    const size_t size = static_cast<size_t>(header->dataSize);
    // A length of 0 skips this check. Otherwise the header's size must agree with the length the
    // caller expected from the table or from the cursor.
    if (length != 0 && datafile::kRecordHeaderSize + size != length) {
        return QVX_ERR_READ;
    }
    // Bytes may refill the block, which would invalidate the header pointer, so bytes is
    // reassigned whenever a read happens.
    if (Cached(offset, datafile::kRecordHeaderSize + size) == nullptr) {
        bytes = Bytes(offset, datafile::kRecordHeaderSize + size, backward, &failed);
    }
    if (bytes == nullptr) {
        // A record cut short is where the file ends (a writer stopped in the middle of it).
        return failed ? QVX_ERR_READ : QVX_END_OF_RECORD;
    }
    if (size > 0) {
        // A library copy: inlined string moves are slow for the sizes frames have.
        std::memmove(data, bytes + datafile::kRecordHeaderSize, size);
    }
    out->m_frameIndex = header->index;
    out->m_recvTime = header->recvTime;
    out->m_camTime = header->camTime;
    out->m_timeStamp = header->timeStamp;
    out->m_dataSize = header->dataSize;
    // m_pData points into the caller's buffer, so it stays valid only while that buffer does.
    out->m_pData = size > 0 ? data : nullptr;
    return QVX_OK;
}

// Remembers the record the cursor is on, with its total length, so ReadNext can find the next
// record at m_position plus m_length.
void CDataFileCursor::Place(int64_t offset, int k, const datafile::SRecordHeader& header) {
    m_onRecord = true;
    m_position = offset;
    m_recordNo = k;
    m_length =
        static_cast<uint32_t>(datafile::kRecordHeaderSize) + static_cast<uint32_t>(header.dataSize);
}

int CDataFileCursor::SeekFirst(SMetaSlice* out, uint8_t* data) {
    datafile::SRecordHeader header{};
    int result = ReadAt(kFirstRecordOffset, 0, false, 0, &header, out, data);
    if (result == QVX_OK) {
        Place(kFirstRecordOffset, 0, header);
    }
    return result;
}

int CDataFileCursor::SeekTime(int64_t t, SMetaSlice* out, uint8_t* data) {
    if (m_file == nullptr) {
        return QVX_ERR_READ;
    }
    int64_t offset = kFirstRecordOffset;
    // A linear scan that sums header and data sizes to step from one record to the next. It stops
    // at the first record received at or after t.
    for (int k = 0; datafile::ValidRecordNumber(k); ++k) {
        bool failed = false;
        const uint8_t* bytes = Bytes(offset, datafile::kRecordHeaderSize, false, &failed);
        if (bytes == nullptr) {
            return failed ? QVX_ERR_READ : QVX_END_OF_RECORD;
        }
        const datafile::SRecordHeader header = datafile::DecodeRecordHeader(bytes);
        if (!datafile::ValidDataSize(header.dataSize) || header.index != k) {
            return QVX_ERR_READ;
        }
        if (static_cast<int64_t>(header.recvTime) >= t) {
            datafile::SRecordHeader whole{};
            // The header is read again as part of the whole record, so its data is copied and its
            // size checked.
            int result = ReadAt(offset, k, false, 0, &whole, out, data);
            if (result == QVX_OK) {
                Place(offset, k, whole);
            }
            return result;
        }
        offset += static_cast<int64_t>(datafile::kRecordHeaderSize) + header.dataSize;
    }
    return QVX_END_OF_RECORD;
}

int CDataFileCursor::SeekLast(SMetaSlice* out, uint8_t* data) {
    if (m_file == nullptr) {
        return QVX_ERR_READ;
    }
    // The header as it is now: a recording in progress has counted more records since Open.
    if (!ReadHeader()) {
        return QVX_ERR_READ;
    }
    const uint32_t count = datafile::Count(m_header);
    if (!datafile::ValidCount(count)) {
        return QVX_ERR_READ;
    }
    if (count == 0) {
        return QVX_END_OF_RECORD;
    }
    const int last = static_cast<int>(count) - 1;
    int64_t offset = kFirstRecordOffset;
    // The last record's offset is the first record's offset plus the table lengths of all records
    // before it. For example, lengths 30 and 50 put record 2 at kFirstRecordOffset plus 80.
    for (int k = 0; k < last; ++k) {
        const uint16_t length = datafile::Length(m_header, k);
        if (!datafile::ValidRecordLength(length)) {
            return QVX_ERR_READ;
        }
        offset += length;
    }
    const uint16_t lastLength = datafile::Length(m_header, last);
    if (!datafile::ValidRecordLength(lastLength)) {
        return QVX_ERR_READ;
    }
    datafile::SRecordHeader header{};
    // Reading backward fills the block with the records before the last one, ready for
    // ReadPrevious.
    int result = ReadAt(offset, last, true, lastLength, &header, out, data);
    if (result == QVX_END_OF_RECORD) {
        // The header counts a record that is not there.
        return QVX_ERR_READ;
    }
    if (result != QVX_OK) {
        return result;
    }
    Place(offset, last, header);
    return QVX_OK;
}

int CDataFileCursor::Read(SMetaSlice* out, uint8_t* data) {
    // A cursor with no placed record cannot read.
    if (!m_onRecord) {
        return QVX_ERR_READ;
    }
    datafile::SRecordHeader header{};
    return ReadAt(m_position, m_recordNo, false, m_length, &header, out, data);
}

int CDataFileCursor::ReadNext(SMetaSlice* out, uint8_t* data) {
    if (!m_onRecord) {
        return QVX_ERR_READ;
    }
    // The next record starts right after the current one and must carry index m_recordNo plus 1.
    const int64_t offset = m_position + m_length;
    const int k = m_recordNo + 1;
    datafile::SRecordHeader header{};
    int result = ReadAt(offset, k, false, 0, &header, out, data);
    if (result == QVX_OK) {
        Place(offset, k, header);
    }
    return result;
}

int CDataFileCursor::ReadPrevious(SMetaSlice* out, uint8_t* data) {
    if (!m_onRecord) {
        return QVX_ERR_READ;
    }
    // Record 0 has no predecessor.
    if (m_recordNo == 0) {
        return QVX_END_OF_RECORD;
    }
    const int k = m_recordNo - 1;
    // The previous record's offset comes only from its table length, since records carry no
    // backward link. For example, length 60 at position 500 gives offset 440.
    uint16_t length = datafile::Length(m_header, k);
    // A table read before the recording wrote this far has no entry yet: read it again.
    if (!datafile::ValidRecordLength(length) && ReadHeader()) {
        length = datafile::Length(m_header, k);
    }
    if (!datafile::ValidRecordLength(length)) {
        return QVX_ERR_READ;
    }
    const int64_t offset = m_position - length;
    // A table length reaching into the file header cannot be right.
    if (offset < kFirstRecordOffset) {
        return QVX_ERR_READ;
    }
    datafile::SRecordHeader header{};
    int result = ReadAt(offset, k, true, length, &header, out, data);
    if (result == QVX_END_OF_RECORD) {
        return QVX_ERR_READ;  // the bytes before a record are never missing
    }
    if (result != QVX_OK) {
        return result;
    }
    Place(offset, k, header);
    return QVX_OK;
}
