/*
 * Opens a recording data file through an opener and holds it to its format before any record is
 * handed out. Open resets the reader and calls Check. Check works in stages: it validates the
 * header alone, walks the length table to build the start offset of each record, checks the bytes
 * after the counted records, and then reads every record header. Each failure goes through Fail,
 * which records a problem text and closes the file. ReadRecord relies on the offsets and count
 * that Check leaves behind, so it is usable only after Open has succeeded.
 */
#include "recording/data_file_reader.h"

#include <cstring>

#include "quorvex/error_codes.h"

namespace {

// Names a record in problem texts; At("length", 3) gives "length of record 3".
std::string At(const char* what, int k) {
    return std::string(what) + " of record " + std::to_string(k);
}

}  // namespace

CDataFileReader::CDataFileReader(plat::CFileOpener* opener)
    : m_pOpener(opener != nullptr ? opener : &plat::CFileOpener::System()) {}

CDataFileReader::~CDataFileReader() {
    Close();
}

// Leaves m_header and m_problem untouched, so Problem(), FirstTime() and LastTime() stay readable
// after a failed Open.
void CDataFileReader::Close() {
    if (m_file != nullptr) {
        m_file->Close();
        m_file.reset();
    }
    m_count = 0;
    m_tail = 0;
    m_fileSize = 0;
    m_offsets.clear();
}

// The text is stored before Close, which keeps m_problem, so the caller can read it once the code
// is returned.
int CDataFileReader::Fail(int code, std::string problem) {
    m_problem = std::move(problem);
    Close();
    return code;
}

int CDataFileReader::Open(const char* path) {
    Close();
    m_problem.clear();
    // Zeroed first so that an open failure shows no times left over from an earlier file.
    std::memset(m_header, 0, sizeof(m_header));
    int error = m_pOpener->Open(path, plat::kFileRead, &m_file);
    if (error != 0) {
        return Fail(QVX_ERR_FILE_NOT_FOUND, "cannot open: error " + std::to_string(error));
    }
    return Check();
}

int CDataFileReader::Check() {
    size_t done = 0;
    if (m_file->Size(&m_fileSize) != 0 ||
        m_file->ReadAt(0, m_header, sizeof(m_header), &done) != 0) {
        return Fail(QVX_ERR_READ, "cannot read the header");
    }
    // A short read is not an I/O error: the file exists but holds fewer than kHeaderSize bytes.
    if (done < sizeof(m_header)) {
        return Fail(QVX_ERR_UNEXPECTED_DATA,
                    "file of " + std::to_string(m_fileSize) + " bytes is shorter than its header");
    }
    if (datafile::Version(m_header) != datafile::kVersion) {
        return Fail(QVX_ERR_UNEXPECTED_DATA,
                    "version " + std::to_string(datafile::Version(m_header)));
    }
    const uint32_t count = datafile::Count(m_header);
    // The count is bounded before it indexes the length table below.
    if (!datafile::ValidCount(count)) {
        return Fail(QVX_ERR_UNEXPECTED_DATA, "record count " + std::to_string(count));
    }
    for (size_t i = 0; i < datafile::kReservedSize; ++i) {
        if (m_header[datafile::kReservedOffset + i] != 0) {
            return Fail(QVX_ERR_UNEXPECTED_DATA, "reserved header bytes are not zero");
        }
    }
    // m_offsets gets n + 1 entries; the last marks the end of the counted records. For example,
    // lengths 120 and 20 give 8216, 8336 and an end of 8356.
    const int n = static_cast<int>(count);
    m_offsets.resize(static_cast<size_t>(n) + 1);
    int64_t offset = static_cast<int64_t>(datafile::kHeaderSize);
    for (int k = 0; k < n; ++k) {
        const uint16_t length = datafile::Length(m_header, k);
        if (!datafile::ValidRecordLength(length)) {
            return Fail(QVX_ERR_UNEXPECTED_DATA, At("length", k) + " is " + std::to_string(length));
        }
        m_offsets[static_cast<size_t>(k)] = offset;
        offset += length;
    }
    m_offsets[static_cast<size_t>(n)] = offset;
    // Once this passes, every counted record lies inside the file.
    if (offset > m_fileSize) {
        return Fail(QVX_ERR_UNEXPECTED_DATA, "the header counts " + std::to_string(offset) +
                                                 " bytes of records, the file has " +
                                                 std::to_string(m_fileSize));
    }
    m_tail = m_fileSize - offset;
    // Slot n itself may hold the length of an uncounted trailing record, so it is checked
    // separately below.
    for (int k = n + 1; k < datafile::kMaxRecords; ++k) {
        if (datafile::Length(m_header, k) != 0) {
            return Fail(QVX_ERR_UNEXPECTED_DATA, At("length", k) + " is set beyond the count");
        }
    }
    const uint16_t pending = n < datafile::kMaxRecords ? datafile::Length(m_header, n) : 0;
    // A tail can be accepted only if it fits in one record, and a full file takes none.
    if (m_tail > static_cast<int64_t>(datafile::kMaxRecordSize) ||
        (n == datafile::kMaxRecords && m_tail > 0)) {
        return Fail(QVX_ERR_UNEXPECTED_DATA,
                    std::to_string(m_tail) + " bytes after the counted records");
    }
    if (pending != 0 && pending != m_tail) {
        return Fail(QVX_ERR_UNEXPECTED_DATA,
                    At("length", n) + " is set beyond the count and does not match the " +
                        std::to_string(m_tail) + " bytes after the counted records");
    }
    // A tail of 1 to 19 bytes is too short to hold a record header, so it is accepted without
    // reading it.
    if (m_tail >= static_cast<int64_t>(datafile::kRecordHeaderSize)) {
        uint8_t bytes[datafile::kRecordHeaderSize];
        if (m_file->ReadAt(offset, bytes, sizeof(bytes), &done) != 0 || done != sizeof(bytes)) {
            return Fail(QVX_ERR_READ, "cannot read the bytes after the counted records");
        }
        const datafile::SRecordHeader stray = datafile::DecodeRecordHeader(bytes);
        // The stray record must carry the next index, and its declared size must cover the tail; a
        // tail of 100 bytes with a dataSize of 50 (70 bytes in all) fails.
        if (stray.index != n || !datafile::ValidDataSize(stray.dataSize) ||
            static_cast<int64_t>(stray.dataSize + datafile::kRecordHeaderSize) < m_tail) {
            return Fail(QVX_ERR_UNEXPECTED_DATA,
                        "the bytes after the counted records are not the next record");
        }
    }

    // Set before the loop because ReadRecord rejects any k >= m_count.
    m_count = n;
    datafile::SRecordHeader first{};
    datafile::SRecordHeader record{};
    for (int k = 0; k < n; ++k) {
        int r = ReadRecord(k, &record, nullptr);
        if (r != QVX_OK) {
            // Keeps the text ReadRecord already wrote instead of a generic one.
            std::string problem = m_problem;
            m_count = 0;
            return Fail(r, problem);
        }
        if (record.index != k) {
            return Fail(QVX_ERR_UNEXPECTED_DATA,
                        At("index", k) + " is " + std::to_string(record.index));
        }
        const uint16_t length = datafile::Length(m_header, k);
        // The record's own data size must agree with its length entry: dataSize + 20 == length.
        if (!datafile::ValidDataSize(record.dataSize) ||
            static_cast<size_t>(record.dataSize) + datafile::kRecordHeaderSize != length) {
            return Fail(QVX_ERR_UNEXPECTED_DATA,
                        At("data size", k) + " is " + std::to_string(record.dataSize) +
                            ", its length entry " + std::to_string(length));
        }
        if (k == 0) {
            first = record;
        }
    }
    // After the loop, record holds the last record; a file without records must carry 0 for both
    // times.
    const uint32_t wantFirst = n > 0 ? first.recvTime : 0;
    const uint32_t wantLast = n > 0 ? record.recvTime : 0;
    if (FirstTime() != wantFirst || LastTime() != wantLast) {
        return Fail(QVX_ERR_UNEXPECTED_DATA, "times " + std::to_string(FirstTime()) + ".." +
                                                 std::to_string(LastTime()) + " in the header, " +
                                                 std::to_string(wantFirst) + ".." +
                                                 std::to_string(wantLast) + " in the records");
    }
    return QVX_OK;
}

int CDataFileReader::ReadRecord(int k, datafile::SRecordHeader* header, uint8_t* data) {
    // Offsets exist only after a successful Check, which this bound relies on.
    if (m_file == nullptr || k < 0 || k >= m_count) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    uint8_t bytes[datafile::kRecordHeaderSize];
    size_t done = 0;
    const int64_t offset = m_offsets[static_cast<size_t>(k)];
    if (m_file->ReadAt(offset, bytes, sizeof(bytes), &done) != 0 || done != sizeof(bytes)) {
        m_problem = "cannot read " + At("header", k);
        return QVX_ERR_READ;
    }
    *header = datafile::DecodeRecordHeader(bytes);
    // When data is null, only the header is read and its data size is not checked here; Check
    // validates it itself.
    if (data == nullptr) {
        return QVX_OK;
    }
    // Checked before reading so that a buffer of kMaxDataSize bytes is never overrun.
    if (!datafile::ValidDataSize(header->dataSize)) {
        m_problem = At("data size", k) + " is " + std::to_string(header->dataSize);
        return QVX_ERR_READ;
    }
    const size_t size = static_cast<size_t>(header->dataSize);
    // The data starts right after the 20-byte record header.
    if (m_file->ReadAt(offset + static_cast<int64_t>(sizeof(bytes)), data, size, &done) != 0 ||
        done != size) {
        m_problem = "cannot read " + At("data", k);
        return QVX_ERR_READ;
    }
    return QVX_OK;
}
