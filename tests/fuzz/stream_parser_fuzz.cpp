// Feeds arbitrary bytes, as a camera's metadata stream, to the multipart splitter and to the
// stream client's Parse. Every look-up must stay within the bytes given (the input lies in a
// buffer of exactly its size, so the sanitizers catch any read beyond), parts must lie within
// the bytes and follow each other, and a complete part must really carry its boundary and
// announced length. Parse gets the input in receives of varying size, as from a socket: the
// leftover must stay within the receive buffer, and every frame it hands to the callback
// must lie within the bytes received.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QVX_FUZZ_POISON 1
#endif
#endif

#include "stream/meta_buffer.h"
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

class CFuzzBuffer : public CMetaBuffer {
public:
    using CMetaBuffer::SetMonitorState;
};

struct SReceive {
    const char* begin = nullptr;
    const char* end = nullptr;
};

void OnFrame(int, void* user, META_DATA* frame, int status, const char* text, const char* text2,
             bool) {
    const SReceive* receive = static_cast<const SReceive*>(user);
    if (frame == nullptr) {
        Check(status < 0 && text != nullptr && std::strlen(text) > 0);
        return;
    }
    Check(status == 1 && frame->m_dataSize >= 0);
    if (frame->m_dataSize > 0) {
        const char* data = reinterpret_cast<const char*>(frame->m_pData);
        Check(data >= receive->begin && data + frame->m_dataSize <= receive->end);
    }
    if (text2 != nullptr) {
        Check(std::strncmp(text2, "--myboundary", 12) == 0);
    }
}

void ParseInReceives(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    SReceive receive;
    CFuzzBuffer buffer;
    if (buffer.Initialize(nullptr, "fuzz", "127.0.0.1", 80, 4, 1000, 0, "mta", "/metadata.cgi", "u",
                          "p", OnFrame, 0, &receive, nullptr, 0, 0, "") != 1) {
        std::abort();
    }
    buffer.SetDigestCredentials("u", "p");
    buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    buffer.BeginResponse();
    std::unique_ptr<char[]> recv(new char[CMetaBuffer::kReceiveBufferSize]);
    // The first byte sets the receive size, so that every split of the stream is tried.
    const size_t step = 1 + data[0] % 97;
    size_t pos = 1;
    int fill = 0;
    while (pos < size && buffer.MonitorState() == CMetaBuffer::kMonitoring) {
        size_t n = std::min(step, size - pos);
        n = std::min(n, static_cast<size_t>(CMetaBuffer::kReceiveBufferSize - fill));
        std::memcpy(recv.get() + fill, data + pos, n);
        pos += n;
        const int length = fill + static_cast<int>(n);
        receive.begin = recv.get();
        receive.end = recv.get() + length;
        // Bytes not received are out of bounds for Parse, though inside the buffer.
#ifdef QVX_FUZZ_POISON
        ASAN_POISON_MEMORY_REGION(recv.get() + length,
                                  static_cast<size_t>(CMetaBuffer::kReceiveBufferSize - length));
#endif
        buffer.Parse(length, &fill, recv.get());
#ifdef QVX_FUZZ_POISON
        ASAN_UNPOISON_MEMORY_REGION(recv.get(), CMetaBuffer::kReceiveBufferSize);
#endif
        Check(fill >= 0 && fill <= length);
        if (fill >= CMetaBuffer::kReceiveBufferSize) {
            fill = 0;
        }
    }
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
    ParseInReceives(data, size);
    return 0;
}
