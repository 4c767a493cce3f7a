#ifndef QUORVEX_PLATFORM_FILE_OPENER_H
#define QUORVEX_PLATFORM_FILE_OPENER_H

#include <cstddef>
#include <memory>

#include "platform/file.h"

namespace plat {

enum EFileAccess {
    kFileRead = 0,       // an existing file, read only
    kFileReadWrite = 1,  // an existing file, read and written
};

// Opens and creates files. Code that writes or reads recordings holds one of these (the
// system's by default) so that tests can put one in its place that fails writes or tears
// files. Results are 0 or a system error number, as for CFile.
class CFileOpener {
public:
    virtual ~CFileOpener() = default;

    virtual int Open(const char* path, EFileAccess access, std::unique_ptr<CFile>* file) = 0;
    // Creates a file that does not exist yet, for reading and writing, holding the given
    // first bytes. An existing file is never touched: the result is then
    // kFsErrAlreadyExists. The file appears under its name only with all of the first bytes
    // in it, so a process that dies while creating it leaves no short file behind.
    virtual int CreateNew(const char* path, const void* initial, size_t size,
                          std::unique_ptr<CFile>* file) = 0;

    // The opener over the operating system's files; lives as long as the process.
    static CFileOpener& System();
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_FILE_OPENER_H
