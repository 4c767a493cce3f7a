#ifndef QUORVEX_PLATFORM_POSIX_FILE_H
#define QUORVEX_PLATFORM_POSIX_FILE_H

#include "platform/file.h"

namespace plat {

// A CFile over a POSIX descriptor, which it owns.
class CPosixFile : public CFile {
public:
    explicit CPosixFile(int descriptor) : m_fd(descriptor) {}
    ~CPosixFile() override;
    CPosixFile(const CPosixFile&) = delete;
    CPosixFile& operator=(const CPosixFile&) = delete;

    int WriteAt(int64_t offset, const void* data, size_t size) override;
    int Append(const void* data, size_t size) override;
    int ReadAt(int64_t offset, void* data, size_t size, size_t* done) override;
    int Size(int64_t* size) override;
    int Truncate(int64_t size) override;
    int Sync() override;
    int MapForWriting(int64_t offset, size_t size, uint8_t** view) override;
    int Close() override;

    // The system error number as this layer reports it (quota exhaustion counts as a full
    // disk).
    static int MapError(int error);

private:
    int m_fd;
    void* m_view = nullptr;
    size_t m_viewSize = 0;
    int64_t m_viewEnd = 0;
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_POSIX_FILE_H
