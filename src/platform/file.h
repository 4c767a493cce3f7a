#ifndef QUORVEX_PLATFORM_FILE_H
#define QUORVEX_PLATFORM_FILE_H

#include <cerrno>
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
    // Maps size bytes from offset (a multiple of 4096, inside the file) into memory for
    // writing: a store there changes the file as a write would, without a system call, and
    // is as durable as a write once the process dies. The view lasts until Close; the file
    // must not shrink below it meanwhile. Files that cannot do this say so (ENOTSUP), and
    // the caller writes instead.
    virtual int MapForWriting(int64_t offset, size_t size, uint8_t** view) {
        (void)offset;
        (void)size;
        *view = nullptr;
        return ENOTSUP;
    }
    // Closes the file (and its view); every later operation fails. Closing twice returns 0.
    virtual int Close() = 0;
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_FILE_H
