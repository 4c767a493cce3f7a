#include "stream/multipart_splitter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EPart = CMultipartSplitter::EPart;
using EStatus = CMultipartSplitter::EStatus;

std::string Part(const std::string& data, const std::string& length = "") {
    return "--myboundary\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           (length.empty() ? std::to_string(data.size()) : length) +
           "\r\nCamTim: 2024-05-06 07:08:09\r\nTimStamp: 7\r\n\r\n" + data + "\r\n";
}

struct SSplit {
    std::vector<std::string> frames;
    EPart last = EPart::kComplete;
};

SSplit SplitAll(const std::string& bytes, int32_t maxLength = 8192) {
    CMultipartSplitter splitter(maxLength);
    SSplit out;
    size_t pos = 0;
    for (;;) {
        CMultipartSplitter::SPart part;
        out.last = splitter.NextPart(bytes.data(), bytes.size(), pos, &part);
        if (out.last != EPart::kComplete) {
            return out;
        }
        out.frames.push_back(bytes.substr(part.dataStart, static_cast<size_t>(part.length)));
        pos = part.dataStart + static_cast<size_t>(part.length);
    }
}

}  // namespace

// One part with the next one's start, two parts, a part completed by the next receive: see
// the stream client's Parse tests, which drive this splitter over the same cases.

TEST(MultipartSplitter, BoundaryBytesInsideDataAreData) {
    // The data holds the boundary itself; the part's length, not a search, ends it.
    const std::string data = "x\r\n--myboundary\r\nContent-Length: 1\r\n\r\nZ";
    SSplit s = SplitAll(Part(data) + Part("tail"));
    ASSERT_EQ(2u, s.frames.size());
    EXPECT_EQ(data, s.frames[0]);
    EXPECT_EQ("tail", s.frames[1]);
}

TEST(MultipartSplitter, WhichBoundariesCount) {
    // Garbage before a boundary that opens the buffer without a CR LF in front.
    SSplit s = SplitAll("\x01\x02junk--myboundaryX" + Part("a"));
    ASSERT_EQ(1u, s.frames.size());
    EXPECT_EQ("a", s.frames[0]);
    // A boundary at the very end: its CR LF may still come, so nothing is skipped past it.
    s = SplitAll("junk--myboundary");
    EXPECT_EQ(EPart::kNoBoundary, s.last);
    // The CR LF in front of a boundary must lie at or after the starting point.
    CMultipartSplitter splitter(8192);
    const std::string bytes = "\r\n--myboundaryQ" + Part("b");
    CMultipartSplitter::SPart part;
    ASSERT_EQ(EPart::kComplete, splitter.NextPart(bytes.data(), bytes.size(), 1, &part));
    EXPECT_EQ(15u, part.start);
    ASSERT_EQ(EPart::kComplete, splitter.NextPart(bytes.data(), bytes.size(), 0, &part));
    EXPECT_EQ(2u, part.start);
}

TEST(MultipartSplitter, ContentLengthValues) {
    struct {
        const char* value;
        EPart expected;
    } cases[] = {
        {"abc", EPart::kIllegalLength},   {"-4", EPart::kIllegalLength},
        {" ", EPart::kIllegalLength},     {"99999999999", EPart::kIllegalLength},
        {"8193", EPart::kIllegalLength},  {" \t4", EPart::kComplete},
        {"+4", EPart::kComplete},         {"4xyz", EPart::kComplete},
        {"8192", EPart::kIncompleteData},
    };
    CMultipartSplitter splitter(8192);
    for (const auto& c : cases) {
        const std::string bytes = Part("DATA", c.value);
        CMultipartSplitter::SPart part;
        EXPECT_EQ(c.expected, splitter.NextPart(bytes.data(), bytes.size(), 0, &part)) << c.value;
    }
}

TEST(MultipartSplitter, LengthIsLookedForInThePartsOwnHeaderOnly) {
    // Without its own Content-Length a part must not borrow the next part's.
    const std::string bare = "--myboundary\r\nCamTim: 2024-05-06 07:08:09\r\n\r\nAB\r\n";
    const std::string bytes = bare + Part("next");
    CMultipartSplitter splitter(8192);
    CMultipartSplitter::SPart part;
    ASSERT_EQ(EPart::kNoLength, splitter.NextPart(bytes.data(), bytes.size(), 0, &part));
    EXPECT_EQ(bare.find("\r\n\r\n") + 4, part.dataStart);
    ASSERT_EQ(EPart::kComplete,
              splitter.NextPart(bytes.data(), bytes.size(), part.dataStart, &part));
    EXPECT_EQ("next", bytes.substr(part.dataStart, static_cast<size_t>(part.length)));
}

TEST(MultipartSplitter, StatusLine) {
    CMultipartSplitter::SStatusLine status;
    EXPECT_EQ(EStatus::kNeedMore, CMultipartSplitter::ReadStatusLine("HTTP/1.", 7, &status));
    EXPECT_EQ(EStatus::kNeedMore, CMultipartSplitter::ReadStatusLine("HTTP/1.1 40", 11, &status));
    EXPECT_EQ(EStatus::kNeedMore, CMultipartSplitter::ReadStatusLine("HT", 2, &status));
    EXPECT_EQ(EStatus::kAbsent, CMultipartSplitter::ReadStatusLine("HX", 2, &status));
    // A status line is only looked for at the start: bytes of frame data never count.
    const std::string late = "--myboundary\r\nHTTP/1.0 404 Not Found\r\n\r\n";
    EXPECT_EQ(EStatus::kAbsent,
              CMultipartSplitter::ReadStatusLine(late.data(), late.size(), &status));

    const std::string head = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest x\r\n";
    ASSERT_EQ(EStatus::kFound,
              CMultipartSplitter::ReadStatusLine(head.data(), head.size(), &status));
    EXPECT_STREQ("401", status.code);
    EXPECT_EQ(0u, status.headerEnd);
    const std::string whole = head + "\r\nbody";
    ASSERT_EQ(EStatus::kFound,
              CMultipartSplitter::ReadStatusLine(whole.data(), whole.size(), &status));
    EXPECT_EQ(head.size() + 2, status.headerEnd);
}
