#include "platform/posix_file.h"

#include <fcntl.h>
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

int CPosixFile::Close() {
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
