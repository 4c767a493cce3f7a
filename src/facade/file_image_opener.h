#ifndef QUORVEX_FACADE_FILE_IMAGE_OPENER_H
#define QUORVEX_FACADE_FILE_IMAGE_OPENER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_opener.h"

// Opens a file for reading by reading it whole, with one read, into a buffer that is reused
// from file to file, and hands out a file that reads from that buffer. A reader that checks
// a file record by record then costs one system call per file instead of one per record,
// and the records can be taken straight from Image(). Files larger than the cap are read up
// to the cap; their size is still reported as it is, and reads beyond the cap fail (EIO).
// Only one file is open at a time: opening the next one ends the previous one's image.
class CFileImageOpener : public plat::CFileOpener {
public:
    // inner: where the bytes come from (null: the system's files); stays the caller's.
    explicit CFileImageOpener(plat::CFileOpener* inner, size_t cap);

    int Open(const char* path, plat::EFileAccess access,
             std::unique_ptr<plat::CFile>* file) override;
    // Creating is not what this opener is for: EROFS.
    int CreateNew(const char* path, const void* initial, size_t size,
                  std::unique_ptr<plat::CFile>* file) override;

    void SetInner(plat::CFileOpener* inner);
    // The first size bytes of a file (fewer when it is shorter), read through the inner
    // opener without touching the image. 0 or the error number.
    int ReadHead(const char* path, uint8_t* out, size_t size, size_t* done);
    // The bytes of the file opened last, ImageSize() of them.
    const uint8_t* Image() const { return m_image.get(); }
    size_t ImageSize() const { return m_imageSize; }

private:
    plat::CFileOpener* m_pInner;
    size_t m_cap;
    std::unique_ptr<uint8_t[]> m_image;
    size_t m_capacity = 0;
    size_t m_imageSize = 0;
    int64_t m_fileSize = 0;
    // Counts the opens, so that a file handed out earlier fails once the image moved on.
    uint64_t m_generation = 0;

    friend class CFileImage;
};

#endif  // QUORVEX_FACADE_FILE_IMAGE_OPENER_H
