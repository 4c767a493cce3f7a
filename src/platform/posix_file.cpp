/*
 * Positional file I/O over one owned POSIX descriptor, with every system error passed through
 * MapError so callers see kFsErrDiskFull and kFsErrAlreadyExists in place of the raw numbers.
 * Writes and reads loop over pwrite and pread, retrying on EINTR and continuing after short
 * transfers. At most one shared writable mapping is held at a time; its end is recorded so that
 * Truncate refuses to cut the file beneath it. Close unmaps the view before closing the
 * descriptor, and the destructor calls Close.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace plat {

namespace {

int LastError() {
    return CPosixFile::MapError(errno);
}

}  // namespace

// Quota exhaustion and a full device both become kFsErrDiskFull; every other number is returned
// unchanged.
int CPosixFile::MapError(int error) {
    if (error == EDQUOT || error == ENOSPC) {
        return kFsErrDiskFull;
    }
    if (error == EEXIST) {
        return kFsErrAlreadyExists;
    }
    return error;
}

CPosixFile::~CPosixFile() {
    Close();
}

int CPosixFile::WriteAt(int64_t offset, const void* data, size_t size) {
    if (m_fd < 0) {
        return EBADF;
    }
    if (offset < 0) {
        return EINVAL;
    }
    const char* p = static_cast<const char*>(data);
    // A pwrite may take fewer bytes than asked, so the pointer, the remaining size and the file
    // offset all advance by n until nothing is left.
    while (size > 0) {
        ssize_t n = pwrite(m_fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (n == 0) {
            // The system took nothing and named no reason: a device that has no room left.
            return kFsErrDiskFull;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

int CPosixFile::Append(const void* data, size_t size) {
    // The end is taken from fstat each time, so the bytes go at whatever size the file has at that
    // moment rather than at a remembered position.
    int64_t end = 0;
    int error = Size(&end);
    return error != 0 ? error : WriteAt(end, data, size);
}

int CPosixFile::ReadAt(int64_t offset, void* data, size_t size, size_t* done) {
    *done = 0;
    if (m_fd < 0) {
        return EBADF;
    }
    if (offset < 0) {
        return EINVAL;
    }
    char* p = static_cast<char*>(data);
    // Reaching the end of the file stops the loop with result 0, so callers must compare done with
    // size. For example, 100 bytes asked at offset 950 of a 1000-byte file give 0 with done 50.
    while (*done < size) {
        ssize_t n = pread(m_fd, p + *done, size - *done, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (n == 0) {
            break;
        }
        *done += static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

int CPosixFile::Size(int64_t* size) {
    if (m_fd < 0) {
        return EBADF;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        return LastError();
    }
    *size = static_cast<int64_t>(st.st_size);
    return 0;
}

int CPosixFile::Truncate(int64_t size) {
    if (m_fd < 0) {
        return EBADF;
    }
    // Shrinking below m_viewEnd would leave mapped pages with no file behind them.
    if (m_view != nullptr && size < m_viewEnd) {
        return EINVAL;  // the view must stay backed by the file
    }
    while (ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) {
            return LastError();
        }
    }
    return 0;
}

int CPosixFile::Sync() {
    if (m_fd < 0) {
        return EBADF;
    }
    return fdatasync(m_fd) == 0 ? 0 : LastError();
}

int CPosixFile::MapForWriting(int64_t offset, size_t size, uint8_t** view) {
    *view = nullptr;
    if (m_fd < 0) {
        return EBADF;
    }
    // Only one view is allowed at a time, its offset must be a multiple of 4096, and its size must
    // not be zero.
    if (m_view != nullptr || offset < 0 || offset % 4096 != 0 || size == 0) {
        return EINVAL;
    }
    int64_t fileSize = 0;
    int error = Size(&fileSize);
    if (error != 0) {
        return error;
    }
    // A store beyond the end of the file would kill the process instead of failing.
    if (offset + static_cast<int64_t>(size) > fileSize) {
        return EINVAL;
    }
    void* p =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        return LastError();
    }
    m_view = p;
    m_viewSize = size;
    // m_viewEnd is the file offset one past the view, which Truncate compares against.
    m_viewEnd = offset + static_cast<int64_t>(size);
    *view = static_cast<uint8_t*>(p);
    return 0;
}

int CPosixFile::Close() {
    // The mapping goes first, while m_viewSize still holds its length, and every view field is
    // cleared so a later MapForWriting is accepted.
    if (m_view != nullptr) {
        munmap(m_view, m_viewSize);
        m_view = nullptr;
        m_viewSize = 0;
        m_viewEnd = 0;
    }
    if (m_fd < 0) {
        return 0;
    }
    int fd = m_fd;
    m_fd = -1;
    // The descriptor is released even when close reports an error; retrying would risk
    // closing a descriptor that another thread has received meanwhile.
    return close(fd) == 0 ? 0 : LastError();
}

}  // namespace plat
