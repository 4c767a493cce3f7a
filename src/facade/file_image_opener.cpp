/*
 * Serves reads of one file at a time from memory. Open reads the whole file, up to the cap,
 * through the inner opener with one ReadAt into a buffer that only grows. It then bumps a
 * generation counter and returns a CFileImage tied to that generation. A CFileImage answers Size
 * and ReadAt from the opener's buffer until it is closed or a later Open moves the generation on;
 * after that it fails with EBADF.
 */
#include "facade/file_image_opener.h"

#include <cerrno>
#include <cstring>
#include <new>

// A file opened by CFileImageOpener: reads come from the opener's image while it still holds
// this file; everything else is refused.
class CFileImage : public plat::CFile {
public:
    // The opener must outlive the handle, because the handle keeps a reference to it.
    CFileImage(const CFileImageOpener& owner, uint64_t generation)
        : m_owner(owner), m_generation(generation) {}

    int WriteAt(int64_t, const void*, size_t) override { return EBADF; }
    int Append(const void*, size_t) override { return EBADF; }
    int Truncate(int64_t) override { return EBADF; }
    int Sync() override { return 0; }
    int Close() override {
        m_closed = true;
        return 0;
    }
    int Size(int64_t* size) override {
        if (!Current()) {
            return EBADF;
        }
        *size = m_owner.m_fileSize;
        return 0;
    }
    int ReadAt(int64_t offset, void* data, size_t size, size_t* done) override {
        *done = 0;
        if (!Current()) {
            return EBADF;
        }
        if (offset < 0) {
            return EINVAL;
        }
        const uint64_t from = static_cast<uint64_t>(offset);
        // A read at or past the end of the file, or an empty request, succeeds with nothing read.
        if (from >= static_cast<uint64_t>(m_owner.m_fileSize) || size == 0) {
            return 0;
        }
        const uint64_t fileLeft = static_cast<uint64_t>(m_owner.m_fileSize) - from;
        const size_t want = fileLeft < size ? static_cast<size_t>(fileLeft) : size;
        // These bytes lie in the file but past the cap and were never read. Example: a 10,000-byte
        // file with a 4,096-byte cap; ReadAt(4000, 200) needs bytes up to 4200, so it returns EIO.
        if (from + want > m_owner.m_imageSize) {
            return EIO;  // beyond the cap
        }
        std::memcpy(data, m_owner.m_image.get() + from, want);
        *done = want;
        return 0;
    }

private:
    bool Current() const { return !m_closed && m_generation == m_owner.m_generation; }

    const CFileImageOpener& m_owner;
    uint64_t m_generation;
    bool m_closed = false;
};

CFileImageOpener::CFileImageOpener(plat::CFileOpener* inner, size_t cap)
    : m_pInner(inner != nullptr ? inner : &plat::CFileOpener::System()), m_cap(cap) {}

void CFileImageOpener::SetInner(plat::CFileOpener* inner) {
    m_pInner = inner != nullptr ? inner : &plat::CFileOpener::System();
}

int CFileImageOpener::Open(const char* path, plat::EFileAccess access,
                           std::unique_ptr<plat::CFile>* file) {
    // The generation is bumped before any check, so even a refused or failed Open ends the earlier
    // handle's reads.
    ++m_generation;
    m_imageSize = 0;
    m_fileSize = 0;
    if (access != plat::kFileRead) {
        return EROFS;
    }
    std::unique_ptr<plat::CFile> source;
    int error = m_pInner->Open(path, plat::kFileRead, &source);
    if (error != 0) {
        return error;
    }
    int64_t size = 0;
    error = source->Size(&size);
    if (error != 0) {
        return error;
    }
    if (size < 0) {
        return EIO;
    }
    const size_t want = static_cast<uint64_t>(size) < m_cap ? static_cast<size_t>(size) : m_cap;
    // On a failed allocation the old buffer and its capacity stay as they were.
    if (want > m_capacity) {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[want]);
        if (grown == nullptr) {
            return ENOMEM;
        }
        m_image = std::move(grown);
        m_capacity = want;
    }
    size_t done = 0;
    error = source->ReadAt(0, m_image.get(), want, &done);
    source->Close();
    if (error != 0) {
        return error;
    }
    // A file that shrank meanwhile is as long as what arrived.
    m_imageSize = done;
    // When the whole wanted span arrived, the reported size is kept, so a capped file still
    // reports its true size.
    m_fileSize = done < want ? static_cast<int64_t>(done) : size;
    *file = std::make_unique<CFileImage>(*this, m_generation);
    return 0;
}

// This leaves the generation and the image alone, so the handle from the last Open stays usable.
int CFileImageOpener::ReadHead(const char* path, uint8_t* out, size_t size, size_t* done) {
    *done = 0;
    std::unique_ptr<plat::CFile> source;
    int error = m_pInner->Open(path, plat::kFileRead, &source);
    if (error != 0) {
        return error;
    }
    error = source->ReadAt(0, out, size, done);
    source->Close();
    return error;
}

int CFileImageOpener::CreateNew(const char*, const void*, size_t, std::unique_ptr<plat::CFile>*) {
    return EROFS;
}
