// Feeds arbitrary bytes as a data file to the player's reading path: opened from memory
// through the file seam, walked forward from the first record, backward from the last one and
// sought by a time taken from the input. Any read outside the file or the buffers is caught
// by the sanitizers; a walk longer than a file can hold, or a frame the checks should have
// refused, aborts.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/file_opener.h"
#include "playback/data_file_cursor.h"
#include "quorvex/error_codes.h"

namespace {

// A read-only file over the fuzzer's bytes.
class CMemoryFile : public plat::CFile {
public:
    CMemoryFile(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int WriteAt(int64_t, const void*, size_t) override { return EROFS; }
    int Append(const void*, size_t) override { return EROFS; }
    int ReadAt(int64_t offset, void* data, size_t size, size_t* done) override {
        *done = 0;
        if (offset < 0) {
            return EINVAL;
        }
        if (static_cast<uint64_t>(offset) < m_size) {
            *done = std::min(size, m_size - static_cast<size_t>(offset));
            std::memcpy(data, m_data + offset, *done);
        }
        return 0;
    }
    int Size(int64_t* size) override {
        *size = static_cast<int64_t>(m_size);
        return 0;
    }
    int Truncate(int64_t) override { return EROFS; }
    int Sync() override { return 0; }
    int Close() override { return 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

class CMemoryOpener : public plat::CFileOpener {
public:
    CMemoryOpener(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int Open(const char*, plat::EFileAccess, std::unique_ptr<plat::CFile>* file) override {
        file->reset(new CMemoryFile(m_data, m_size));
        return 0;
    }
    int CreateNew(const char*, const void*, size_t, std::unique_ptr<plat::CFile>*) override {
        return EROFS;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void Check(int result, const SMetaSlice& frame, const uint8_t* buffer) {
    if (result != QVX_OK && result != QVX_END_OF_RECORD && result != QVX_ERR_READ) {
        std::abort();
    }
    if (result != QVX_OK) {
        return;
    }
    if (frame.m_dataSize < 0 || frame.m_dataSize > datafile::kMaxDataSize ||
        (frame.m_dataSize == 0) != (frame.m_pData == nullptr) ||
        (frame.m_pData != nullptr && frame.m_pData != buffer) || frame.m_frameIndex < 0 ||
        frame.m_frameIndex >= datafile::kMaxRecords) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes live in a heap copy of exactly their size, so a read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    CMemoryOpener opener(bytes.data(), bytes.size());
    CDataFileCursor cursor(&opener);
    if (cursor.Open("fuzz.mta") != QVX_OK) {
        return 0;
    }
    static uint8_t buffer[datafile::kMaxDataSize];
    SMetaSlice frame{};

    int result = cursor.SeekFirst(&frame, buffer);
    Check(result, frame, buffer);
    for (int steps = 0; result == QVX_OK; ++steps) {
        if (steps > datafile::kMaxRecords) {
            std::abort();
        }
        result = cursor.ReadNext(&frame, buffer);
        Check(result, frame, buffer);
    }

    result = cursor.SeekLast(&frame, buffer);
    Check(result, frame, buffer);
    for (int steps = 0; result == QVX_OK; ++steps) {
        if (steps > datafile::kMaxRecords) {
            std::abort();
        }
        result = cursor.ReadPrevious(&frame, buffer);
        Check(result, frame, buffer);
    }

    // A time between the header's first and last times, from the input's last bytes.
    uint32_t t = 0;
    if (size >= 4) {
        std::memcpy(&t, data + size - 4, 4);
    }
    const int64_t start = cursor.StartTime();
    const int64_t end = cursor.EndTime();
    const int64_t at = end > start ? start + t % (end - start + 1) : start;
    result = cursor.SeekTime(at, &frame, buffer);
    Check(result, frame, buffer);
    if (result == QVX_OK && static_cast<int64_t>(frame.m_recvTime) < at) {
        std::abort();
    }
    return 0;
}
