#include "platform/posix_file_opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "platform/posix_file.h"

namespace plat {

namespace {

int OpenDescriptor(const char* path, int flags, int* fd) {
    do {
        *fd = open(path, flags | O_CLOEXEC, 0666);
    } while (*fd < 0 && errno == EINTR);
    return *fd < 0 ? CPosixFile::MapError(errno) : 0;
}

bool LinksUnsupported(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// A nameless file in the folder of path, filled and then given its name: nothing at all is
// left when the process dies first. -1 when the file system cannot make nameless files.
int CreateNameless(const char* path, const void* initial, size_t size,
                   std::unique_ptr<CFile>* file) {
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    int fd = -1;
    int error = OpenDescriptor(folder.c_str(), O_TMPFILE | O_RDWR, &fd);
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
        return -1;
    }
    if (error != 0) {
        return error;
    }
    auto created = std::make_unique<CPosixFile>(fd);
    error = size > 0 ? created->WriteAt(0, initial, size) : 0;
    if (error != 0) {
        return error;
    }
    // Linking through /proc needs no privilege, unlike linking the descriptor itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) {
        const int linkError = errno;
        // ENOENT: the folder was there a moment ago, so /proc is missing.
        const bool fallBack = LinksUnsupported(linkError) || linkError == ENOENT;
        return fallBack ? -1 : CPosixFile::MapError(linkError);
    }
    *file = std::move(created);
    return 0;
}

}  // namespace

int CPosixFileOpener::Open(const char* path, EFileAccess access, std::unique_ptr<CFile>* file) {
    if (path == nullptr || *path == '\0') {
        return kFsErrNotFound;
    }
    int fd = -1;
    int error = OpenDescriptor(path, access == kFileReadWrite ? O_RDWR : O_RDONLY, &fd);
    if (error == 0) {
        *file = std::make_unique<CPosixFile>(fd);
    }
    return error;
}

int CPosixFileOpener::CreateNew(const char* path, const void* initial, size_t size,
                                std::unique_ptr<CFile>* file) {
    if (path == nullptr || *path == '\0') {
        return kFsErrNotFound;
    }
    const int nameless = CreateNameless(path, initial, size, file);
    if (nameless != -1) {
        return nameless;
    }
    // The temporary name belongs to this final name only; one left over by a process that
    // died here is simply overwritten.
    const std::string temporary = std::string(path) + ".new";
    int fd = -1;
    int error = OpenDescriptor(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC, &fd);
    if (error != 0) {
        return error;
    }
    auto created = std::make_unique<CPosixFile>(fd);
    error = size > 0 ? created->WriteAt(0, initial, size) : 0;
    if (error == 0 && link(temporary.c_str(), path) != 0) {
        error = CPosixFile::MapError(errno);
        if (LinksUnsupported(errno)) {
            unlink(temporary.c_str());
            created.reset();
            error = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL, &fd);
            if (error != 0) {
                return error;
            }
            created = std::make_unique<CPosixFile>(fd);
            error = size > 0 ? created->WriteAt(0, initial, size) : 0;
            if (error != 0) {
                created.reset();
                unlink(path);
                return error;
            }
            *file = std::move(created);
            return 0;
        }
    }
    unlink(temporary.c_str());
    if (error == 0) {
        *file = std::move(created);
    }
    return error;
}

}  // namespace plat
