/*
 * Locates the status line and the parts of a multipart metadata stream inside a buffer the caller
 * owns, returning offsets rather than copies. NextPart asks FindBoundary for the next boundary,
 * then walks the header lines to the blank line. It reads the Content-Length value through
 * ReadLength and checks it against the constructor's limit. The results tell the caller whether to
 * wait for more bytes, skip ahead or take the part; nothing is kept between calls.
 */
#include "stream/multipart_splitter.h"

#include <cstring>

namespace {

constexpr char kStatusPrefix[] = "HTTP/1.";
constexpr size_t kStatusPrefixLength = sizeof(kStatusPrefix) - 1;
// "HTTP/1.x NNN"
constexpr size_t kStatusLineMinimum = kStatusPrefixLength + 5;
// The code sits after the prefix, the version digit and a space.
constexpr size_t kCodeOffset = kStatusPrefixLength + 2;
constexpr char kLengthKey[] = "Content-Length:";
constexpr size_t kLengthKeySize = sizeof(kLengthKey) - 1;

const char* Find(const char* data, size_t length, const char* what, size_t whatLength) {
    return static_cast<const char*>(memmem(data, length, what, whatLength));
}

constexpr size_t kNone = static_cast<size_t>(-1);

// Gives the offset just past the first CR LF CR LF at or after from, or 0 when none has arrived. A
// real end is at least 4, so 0 cannot be mistaken for one.
size_t HeaderEnd(const char* data, size_t length, size_t from) {
    const char* end = Find(data + from, length - from, "\r\n\r\n", 4);
    return end == nullptr ? 0 : static_cast<size_t>(end - data) + 4;
}

}  // namespace

CMultipartSplitter::EStatus CMultipartSplitter::ReadStatusLine(const char* data, size_t length,
                                                               SStatusLine* status) {
    *status = SStatusLine{};
    // With fewer bytes than the prefix, only the bytes present are compared, so a partial "HTT"
    // counts as a start. An empty buffer compares nothing and asks for more.
    const size_t compared = length < kStatusPrefixLength ? length : kStatusPrefixLength;
    if (std::memcmp(data, kStatusPrefix, compared) != 0) {
        return EStatus::kAbsent;
    }
    if (length < kStatusLineMinimum) {
        return EStatus::kNeedMore;
    }
    // The code is copied as received, without checking for digits.
    std::memcpy(status->code, data + kCodeOffset, 3);
    status->code[3] = '\0';
    status->headerEnd = HeaderEnd(data, length, 0);
    return EStatus::kFound;
}

bool CMultipartSplitter::ReadLength(const char* text, size_t length, long long* value) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    long long number = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // The bound is checked after every digit, so the value never overflows long long. Reading
        // stops at the first non-digit, so " 12abc" gives 12.
        number = number * 10 + (text[i] - '0');
        if (number > 0xFFFFFFFFLL) {
            return false;
        }
        ++i;
    }
    if (i == firstDigit) {
        return false;
    }
    *value = negative ? -number : number;
    return true;
}

size_t CMultipartSplitter::FindBoundary(const char* data, size_t length, size_t from) {
    // The usual case: the previous part's CR LF and the next boundary right at the start.
    if (length >= from + 2 + kBoundaryLength && data[from] == '\r' && data[from + 1] == '\n' &&
        std::memcmp(data + from + 2, kBoundary, kBoundaryLength) == 0) {
        return from + 2;
    }
    size_t at = from;
    while (at < length) {
        const char* hit = Find(data + at, length - at, kBoundary, kBoundaryLength);
        if (hit == nullptr) {
            return kNone;
        }
        const size_t pos = static_cast<size_t>(hit - data);
        // The CR LF must lie at or after from, so bytes before the caller's start never qualify a
        // boundary.
        const bool crlfBefore = pos >= from + 2 && data[pos - 2] == '\r' && data[pos - 1] == '\n';
        const size_t after = pos + kBoundaryLength;
        if (!crlfBefore && after + 2 > length) {
            // The CR LF that would make this a boundary may still come.
            return kNone;
        }
        if (crlfBefore || (data[after] == '\r' && data[after + 1] == '\n')) {
            return pos;
        }
        // A match with no CR LF on either side is text inside data, and the search resumes one
        // byte on.
        at = pos + 1;
    }
    return kNone;
}

CMultipartSplitter::EPart CMultipartSplitter::NextPart(const char* data, size_t length, size_t from,
                                                       SPart* part) const {
    *part = SPart{};
    const size_t start = FindBoundary(data, length, from);
    if (start == kNone) {
        return EPart::kNoBoundary;
    }
    part->start = start;

    // The header, line by line: it ends with the first empty line after a CR LF, and its first
    // line that starts with "Content-Length:" announces the data.
    size_t lengthLine = kNone;
    size_t headerEnd = 0;
    for (size_t line = start;;) {
        const char* newline =
            static_cast<const char*>(std::memchr(data + line, '\n', length - line));
        if (newline == nullptr) {
            return EPart::kIncompleteHeader;
        }
        const size_t end = static_cast<size_t>(newline - data) + 1;
        // A bare CR LF line that follows another CR LF ends the header. For "--myboundary", CR LF,
        // "Content-Length: 3", CR LF, CR LF, "abc", the lines end at 14, 33 and 35, so headerEnd
        // is 35.
        if (end == line + 2 && data[line] == '\r' && line >= start + 2 && data[line - 2] == '\r') {
            headerEnd = end;
            break;
        }
        if (lengthLine == kNone && end - line > kLengthKeySize &&
            std::memcmp(data + line, kLengthKey, kLengthKeySize) == 0) {
            lengthLine = line;
        }
        line = end;
    }
    part->dataStart = headerEnd;
    if (lengthLine == kNone) {
        return EPart::kNoLength;
    }
    const size_t valueStart = lengthLine + kLengthKeySize;
    // The header ends in CR LF CR LF, so a CR follows the key within it.
    const char* cr =
        static_cast<const char*>(std::memchr(data + valueStart, '\r', headerEnd - valueStart));
    // In that example the value runs from 29 to the CR at 31, and " 3" reads as 3. The part is
    // complete once 35 + 3 = 38 bytes are present.
    long long announced = 0;
    if (cr == nullptr ||
        !ReadLength(data + valueStart, static_cast<size_t>(cr - data) - valueStart, &announced) ||
        announced < 0 || announced > m_maxLength) {
        return EPart::kIllegalLength;
    }
    part->length = static_cast<int32_t>(announced);
    if (headerEnd + static_cast<size_t>(announced) > length) {
        return EPart::kIncompleteData;
    }
    return EPart::kComplete;
}
