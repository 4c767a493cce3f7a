#ifndef QUORVEX_PLATFORM_POSIX_FILE_OPENER_H
#define QUORVEX_PLATFORM_POSIX_FILE_OPENER_H

#include "platform/file_opener.h"

namespace plat {

// Opens files of the local file system as CPosixFile. A new file is first written without a
// name in its folder (or, where the file system cannot do that, under the temporary name
// "<name>.new" beside its final one) and then linked to its name, which fails when the name
// is taken; file systems without hard links get an exclusive create followed by the write.
class CPosixFileOpener : public CFileOpener {
public:
    int Open(const char* path, EFileAccess access, std::unique_ptr<CFile>* file) override;
    int CreateNew(const char* path, const void* initial, size_t size,
                  std::unique_ptr<CFile>* file) override;
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_POSIX_FILE_OPENER_H
