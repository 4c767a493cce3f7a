// Feeds arbitrary bytes, as a camera's metadata stream, to the multipart splitter. Every
// look-up must stay within the bytes given (the input lies in a buffer of exactly its size,
// so the sanitizers catch any read beyond), parts must lie within the bytes and follow each
// other, and a complete part must really carry its boundary and announced length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "stream/multipart_splitter.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void SplitWhole(const char* bytes, size_t size) {
    CMultipartSplitter splitter(8192);
    size_t pos = 0;
    for (int guard = 0; guard <= static_cast<int>(size); ++guard) {
        CMultipartSplitter::SPart part;
        const CMultipartSplitter::EPart found = splitter.NextPart(bytes, size, pos, &part);
        if (found == CMultipartSplitter::EPart::kNoBoundary) {
            return;
        }
        Check(part.start >= pos && part.start + CMultipartSplitter::kBoundaryLength <= size);
        Check(std::memcmp(bytes + part.start, CMultipartSplitter::kBoundary,
                          CMultipartSplitter::kBoundaryLength) == 0);
        if (found == CMultipartSplitter::EPart::kNoLength) {
            Check(part.dataStart > part.start && part.dataStart <= size);
            pos = part.dataStart;
            continue;
        }
        if (found != CMultipartSplitter::EPart::kComplete) {
            return;
        }
        Check(part.length >= 0 && part.length <= 8192);
        Check(part.dataStart > part.start &&
              part.dataStart + static_cast<size_t>(part.length) <= size);
        Check(std::memcmp(bytes + part.dataStart - 4, "\r\n\r\n", 4) == 0);
        const size_t next = part.dataStart + static_cast<size_t>(part.length);
        Check(next > pos);
        pos = next;
    }
    std::abort();  // more parts than bytes: the position did not advance
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(bytes.get(), data, size);
    }
    SplitWhole(bytes.get(), size);

    CMultipartSplitter::SStatusLine status;
    if (CMultipartSplitter::ReadStatusLine(bytes.get(), size, &status) ==
        CMultipartSplitter::EStatus::kFound) {
        Check(size >= 12 && std::memcmp(status.code, bytes.get() + 9, 3) == 0);
        Check(status.headerEnd == 0 || (status.headerEnd >= 4 && status.headerEnd <= size));
    }
    return 0;
}
