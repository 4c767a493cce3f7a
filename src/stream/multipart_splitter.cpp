#include "stream/multipart_splitter.h"

#include <cstring>

namespace {

constexpr char kStatusPrefix[] = "HTTP/1.";
constexpr size_t kStatusPrefixLength = sizeof(kStatusPrefix) - 1;
// "HTTP/1.x NNN"
constexpr size_t kStatusLineMinimum = kStatusPrefixLength + 5;
constexpr size_t kCodeOffset = kStatusPrefixLength + 2;
constexpr char kLengthKey[] = "Content-Length:";
constexpr size_t kLengthKeySize = sizeof(kLengthKey) - 1;

const char* Find(const char* data, size_t length, const char* what, size_t whatLength) {
    return static_cast<const char*>(memmem(data, length, what, whatLength));
}

size_t HeaderEnd(const char* data, size_t length, size_t from) {
    const char* end = Find(data + from, length - from, "\r\n\r\n", 4);
    return end == nullptr ? 0 : static_cast<size_t>(end - data) + 4;
}

}  // namespace

CMultipartSplitter::EStatus CMultipartSplitter::ReadStatusLine(const char* data, size_t length,
                                                               SStatusLine* status) {
    *status = SStatusLine{};
    const size_t compared = length < kStatusPrefixLength ? length : kStatusPrefixLength;
    if (std::memcmp(data, kStatusPrefix, compared) != 0) {
        return EStatus::kAbsent;
    }
    if (length < kStatusLineMinimum) {
        return EStatus::kNeedMore;
    }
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

CMultipartSplitter::EPart CMultipartSplitter::NextPart(const char* data, size_t length, size_t from,
                                                       SPart* part) const {
    *part = SPart{};
    size_t at = from;
    size_t start = 0;
    for (;;) {
        if (at >= length) {
            return EPart::kNoBoundary;
        }
        const char* hit = Find(data + at, length - at, kBoundary, kBoundaryLength);
        if (hit == nullptr) {
            return EPart::kNoBoundary;
        }
        const size_t pos = static_cast<size_t>(hit - data);
        const bool crlfBefore = pos >= from + 2 && data[pos - 2] == '\r' && data[pos - 1] == '\n';
        const size_t after = pos + kBoundaryLength;
        if (!crlfBefore && after + 2 > length) {
            // The CR LF that would make this a boundary may still come.
            return EPart::kNoBoundary;
        }
        if (crlfBefore || (data[after] == '\r' && data[after + 1] == '\n')) {
            start = pos;
            break;
        }
        at = pos + 1;
    }
    part->start = start;

    const size_t headerEnd = HeaderEnd(data, length, start);
    if (headerEnd == 0) {
        return EPart::kIncompleteHeader;
    }
    part->dataStart = headerEnd;
    const char* key = Find(data + start, headerEnd - start, kLengthKey, kLengthKeySize);
    if (key == nullptr) {
        return EPart::kNoLength;
    }
    const size_t valueStart = static_cast<size_t>(key - data) + kLengthKeySize;
    // The header ends in CR LF CR LF, so a CR follows the key within it.
    const char* cr =
        static_cast<const char*>(std::memchr(data + valueStart, '\r', headerEnd - valueStart));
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
