#ifndef QUORVEX_STREAM_MULTIPART_SPLITTER_H
#define QUORVEX_STREAM_MULTIPART_SPLITTER_H

#include <cstddef>
#include <cstdint>

// Splits the bytes of a camera's metadata stream into its parts, without a socket or a
// thread: the stream client hands over what it has received so far and acts on the
// outcome. A part is a boundary line "--myboundary", header lines ending in a blank line,
// and exactly "Content-Length:" bytes of binary data. Every look-up stays within the bytes
// given; nothing is copied.
class CMultipartSplitter {
public:
    static constexpr const char* kBoundary = "--myboundary";
    static constexpr size_t kBoundaryLength = 12;

    // The status line that opens a response, "HTTP/1.x NNN".
    enum class EStatus {
        kNeedMore,  // what arrived so far is the start of a status line
        kAbsent,    // the response does not begin with one
        kFound,
    };
    struct SStatusLine {
        char code[4] = {};     // the three characters after "HTTP/1.x ", as received
        size_t headerEnd = 0;  // offset after the blank line ending the headers; 0 not received
    };
    static EStatus ReadStatusLine(const char* data, size_t length, SStatusLine* status);

    enum class EPart {
        kComplete,          // a whole part: header and data
        kNoBoundary,        // no part starts in the bytes
        kIncompleteHeader,  // the part's blank line has not arrived
        kIncompleteData,    // fewer data bytes than announced have arrived
        kIllegalLength,     // "Content-Length:" without a number, negative, or over the limit
        kNoLength,          // a complete header without "Content-Length:"
    };
    struct SPart {
        size_t start = 0;      // offset of the boundary's "--"
        size_t dataStart = 0;  // offset after the blank line; for kNoLength where to go on
        int32_t length = 0;    // announced data bytes
    };

    // maxLength: the largest Content-Length taken; a part announcing more could never be
    // held by the receiver.
    explicit CMultipartSplitter(int32_t maxLength) : m_maxLength(maxLength) {}

    // The first part at or after `from`. A boundary counts where it follows a CR LF that
    // lies at or after `from`, or where a CR LF follows it. The header is the text from the
    // boundary to the first blank line (CR LF CR LF); the first of its lines that starts with
    // "Content-Length:" announces the data.
    EPart NextPart(const char* data, size_t length, size_t from, SPart* part) const;

    // Reads the number after "Content-Length:" as the stream's cameras write it: blanks,
    // an optional sign and decimal digits; false without digits or beyond 32 bits.
    static bool ReadLength(const char* text, size_t length, long long* value);

private:
    // Offset of the next boundary's "--" at or after from, or SIZE_MAX.
    static size_t FindBoundary(const char* data, size_t length, size_t from);

    int32_t m_maxLength;
};

#endif  // QUORVEX_STREAM_MULTIPART_SPLITTER_H
