#include "recording/data_file_writer.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "recording/host_write_lock.h"

CDataFileWriter::CDataFileWriter(plat::CFileOpener* opener) : m_pOpener(opener) {
    datafile::InitHeader(m_header);
}

CDataFileWriter::~CDataFileWriter() {
    Close();
}

int CDataFileWriter::Create(const char* path) {
    Close();
    datafile::InitHeader(m_header);
    std::unique_ptr<plat::CFile> file;
    int error = 0;
    {
        CHostWriteLock hostLock;
        error = m_pOpener->CreateNew(path, m_header, datafile::kHeaderSize, &file);
    }
    if (error != 0) {
        return error;
    }
    m_file = std::move(file);
    // Header fields change with every record; through a view they cost no system call.
    if (m_file->MapForWriting(0, datafile::kHeaderSize, &m_view) != 0) {
        m_view = nullptr;
    }
    m_records = 0;
    m_size = static_cast<int64_t>(datafile::kHeaderSize);
    return 0;
}

int CDataFileWriter::Append(datafile::SRecordHeader* header, const uint8_t* data,
                            EDataFileStep* step) {
    *step = kDataFileStepNone;
    if (m_file == nullptr || IsFull() || header->dataSize < 0 ||
        header->dataSize > datafile::kMaxDataSize) {
        *step = kDataFileStepRecord;
        return EINVAL;
    }
    const int k = m_records;
    const size_t length = datafile::kRecordHeaderSize + static_cast<size_t>(header->dataSize);
    header->index = k;
    datafile::EncodeRecordHeader(*header, m_record);
    if (header->dataSize > 0) {
        std::memcpy(m_record + datafile::kRecordHeaderSize, data,
                    static_cast<size_t>(header->dataSize));
    }

    // The new header fields are prepared beside the image, which keeps describing the file
    // as it was until every write succeeded.
    uint8_t entry[2];
    byteorder::StoreU16(entry, static_cast<uint16_t>(length));
    uint8_t summary[datafile::kSummarySize];
    datafile::EncodeSummary(static_cast<uint32_t>(k + 1),
                            k == 0 ? header->recvTime : datafile::FirstTime(m_header),
                            header->recvTime, summary);

    CHostWriteLock hostLock;
    int error = m_file->WriteAt(m_size, m_record, length);
    if (error != 0) {
        *step = kDataFileStepRecord;
    } else if (m_view != nullptr) {
        // The record is complete before the header mentions it, and the entry is stored
        // before the count that covers it: a process that dies between two instructions
        // leaves a header that describes only complete records. The fences keep the
        // compiler from reordering or merging the stores.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(m_view + datafile::LengthOffset(k), entry, sizeof(entry));
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(m_view + datafile::kSummaryOffset, summary, sizeof(summary));
    } else {
        error = m_file->WriteAt(static_cast<int64_t>(datafile::LengthOffset(k)), entry, 2);
        if (error == 0) {
            error = m_file->WriteAt(static_cast<int64_t>(datafile::kSummaryOffset), summary,
                                    sizeof(summary));
        }
        if (error != 0) {
            *step = kDataFileStepHeader;
        }
    }
    if (error != 0) {
        if (Restore(m_size, k) != 0) {
            *step = kDataFileStepRestore;
            m_file->Close();
            m_file.reset();
            m_view = nullptr;
        }
        return error;
    }
    std::memcpy(m_header + datafile::LengthOffset(k), entry, sizeof(entry));
    std::memcpy(m_header + datafile::kSummaryOffset, summary, sizeof(summary));
    m_size += static_cast<int64_t>(length);
    ++m_records;
    return 0;
}

int CDataFileWriter::Restore(int64_t size, int entry) {
    // Header first: should cutting the records fail, the header still counts only the
    // complete ones and marks the stray record as not written.
    int error = m_file->WriteAt(static_cast<int64_t>(datafile::kSummaryOffset),
                                m_header + datafile::kSummaryOffset, datafile::kSummarySize);
    int entryError = m_file->WriteAt(static_cast<int64_t>(datafile::LengthOffset(entry)),
                                     m_header + datafile::LengthOffset(entry), 2);
    int cutError = m_file->Truncate(size);
    if (error != 0) {
        return error;
    }
    return entryError != 0 ? entryError : cutError;
}

int CDataFileWriter::Close() {
    if (m_file == nullptr) {
        return 0;
    }
    int error = 0;
    {
        CHostWriteLock hostLock;
        error = m_file->Close();
    }
    m_file.reset();
    m_view = nullptr;
    m_records = 0;
    m_size = 0;
    return error;
}
