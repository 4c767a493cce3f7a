#ifndef QUORVEX_PLATFORM_FILE_H
#define QUORVEX_PLATFORM_FILE_H

#include <cstddef>
#include <cstdint>

namespace plat {

// An open file, read and written at explicit offsets. Every operation returns 0 on success
// or the system's error number (kFsErrDiskFull, kFsErrAlreadyExists, ... of
// platform/file_system.h for the ones callers test). A write either stores every byte or
// fails; after a failed write the bytes it covered are unspecified (part of them may have
// reached the file), so a writer that must keep a file consistent cuts it back itself.
// Obtained from a CFileOpener; the destructor closes a file that is still open.
class CFile {
public:
    virtual ~CFile() = default;

    virtual int WriteAt(int64_t offset, const void* data, size_t size) = 0;
    // Writes at the current end of the file.
    virtual int Append(const void* data, size_t size) = 0;
    // Reads up to size bytes; *done tells how many arrived (fewer only at the end of file).
    virtual int ReadAt(int64_t offset, void* data, size_t size, size_t* done) = 0;
    virtual int Size(int64_t* size) = 0;
    // Cuts (or extends with zeros) the file to size bytes.
    virtual int Truncate(int64_t size) = 0;
    // Hands the written bytes to the storage device.
    virtual int Sync() = 0;
    // Closes the file; every later operation fails. Closing twice returns 0.
    virtual int Close() = 0;
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_FILE_H
