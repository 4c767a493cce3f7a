/*
 * Exercises the binary metadata decoder CHaqMetaBinary on frames assembled by CMetaFrameBuilder. A
 * frame is a chain of blocks, each led by a 16-bit type and a 16-bit length that counts its own
 * 4-byte header, closed by four 0xFF bytes as an end marker. Each test decodes a frame, then
 * checks the return code and what the getters report: the time pair, the grid, the flags and the
 * 20-byte object records. The fixture initialises one decoder in SetUp and reuses it, so later
 * decodes in a test also show that a new frame replaces what an earlier one found.
 */
#include "analytics/haq_meta_binary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "meta_frame_builder.h"

namespace {

using testkit::CMetaFrameBuilder;
using testkit::ExpectSameObject;
using testkit::SampleObject;

// Builds a complete frame: a time block, an object header whose length is 12 + 20 × count, count
// sample records and the end marker; for example, count 2 gives 12 + 12 + 40 + 4 = 68 bytes.
CMetaFrameBuilder FrameWithObjects(uint16_t count, uint16_t type = 0x1001) {
    CMetaFrameBuilder b;
    b.Time(1700000000u, 0x89ABCDEFu).ObjectHeader(type, count, 160, 120);
    for (uint16_t i = 0; i < count; ++i) {
        b.Object(SampleObject(i));
    }
    b.End();
    return b;
}

class MetaBinaryTest : public ::testing::Test {
protected:
    // Init(3, 1000) sizes the work buffer that the limit tests below depend on; a fatal failure in
    // SetUp skips the test body, so no test runs on an uninitialised decoder.
    void SetUp() override { ASSERT_EQ(CHaqMetaBinary::kOk, m_decoder.Init(3, 1000)); }

    // Decodes from a heap block of exactly the frame's size, so that AddressSanitizer reports
    // any read past its end.
    int Decode(const std::vector<uint8_t>& bytes, size_t size) {
        // A zero size still allocates one byte, so the decoder gets a non-null pointer with length
        // 0, which tests the length check rather than the null check that Decode(nullptr, …) hits.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
        if (size > 0) {
            std::memcpy(exact.get(), bytes.data(), size);
        }
        // The size is narrowed to the int32_t length the decoder takes; the frames used here stay
        // far below that range.
        return m_decoder.Decode(exact.get(), static_cast<int32_t>(size));
    }
    int Decode(const CMetaFrameBuilder& b) { return Decode(b.Bytes(), b.Bytes().size()); }

    CHaqMetaBinary m_decoder;
};

TEST_F(MetaBinaryTest, ValidChainYieldsTimeGridAndEveryObjectField) {
    CMetaFrameBuilder b;
    // Block0101 and a filler block of type 0x0200 sit between the time and object blocks, so the
    // scan must step over blocks by their lengths to reach the records.
    b.Time(1700000123u, 456u).Block0101().Other(0x0200, 8).ObjectHeader(0x1003, 3, 80, 60);
    for (uint32_t i = 0; i < 3; ++i) {
        b.Object(SampleObject(i));
    }
    b.End();

    ASSERT_EQ(CHaqMetaBinary::kOk, Decode(b));
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_TRUE(m_decoder.GetTime(first, second));
    EXPECT_EQ(1700000123u, first);
    EXPECT_EQ(456u, second);
    EXPECT_TRUE(m_decoder.Has0101Block());
    EXPECT_EQ(0x1003, m_decoder.ObjectBlockType());
    EXPECT_EQ(80, m_decoder.GridWidth());
    EXPECT_EQ(60, m_decoder.GridHeight());
    // Only the time and object bits are expected; the 0x0101 block is reported through
    // Has0101Block, not through Flags.
    EXPECT_EQ(CHaqMetaBinary::kFlagTime | CHaqMetaBinary::kFlagObjects, m_decoder.Flags());
    ASSERT_EQ(3u, m_decoder.ObjectCount());

    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    // CopyObjects returns how many records it wrote, here all three, because the destination holds
    // kMetaMaxObjects.
    ASSERT_EQ(3u, m_decoder.CopyObjects(objects.data(), kMetaMaxObjects));
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectSameObject(SampleObject(i), objects[i]);
    }
    SHaqMetaBinaryObjectData beyond{};
    // Index 3 equals ObjectCount, the first index past the end, so GetObject reports false.
    EXPECT_FALSE(m_decoder.GetObject(3, beyond));
    // A smaller destination gets only what it holds.
    EXPECT_EQ(2u, m_decoder.CopyObjects(objects.data(), 2));
}

TEST_F(MetaBinaryTest, TrailingCrLfAfterTheEndMarkerIsAccepted) {
    CMetaFrameBuilder b = FrameWithObjects(2);
    b.CrLf();
    ASSERT_EQ(CHaqMetaBinary::kOk, Decode(b));
    ASSERT_EQ(2u, m_decoder.ObjectCount());
    SHaqMetaBinaryObjectData got{};
    ASSERT_TRUE(m_decoder.GetObject(1, got));
    ExpectSameObject(SampleObject(1), got);

    // CR LF alone is no end marker, nor is a marker followed by anything else.
    CMetaFrameBuilder noMarker;
    noMarker.Time(1, 2).ObjectHeader(0x1001, 0, 160, 120).CrLf();
    // The frame ends in CR LF without the four 0xFF bytes, so no marker is found even though the
    // chain before it is complete.
    EXPECT_EQ(CHaqMetaBinary::kNoEndMarker, Decode(noMarker));
    CMetaFrameBuilder trailing = FrameWithObjects(1);
    // A lone LF after the marker is not the CR LF pair, so the marker is no longer at the end.
    trailing.U8(0x0A);
    EXPECT_EQ(CHaqMetaBinary::kNoEndMarker, Decode(trailing));
    CMetaFrameBuilder onlyCrLf;
    // Two 0xFF bytes followed by CR LF make four bytes, the size of a marker, but only half of
    // them are marker bytes.
    onlyCrLf.U16(0xFFFF).CrLf();
    EXPECT_EQ(CHaqMetaBinary::kNoEndMarker, Decode(onlyCrLf));
}

TEST_F(MetaBinaryTest, MalformedChainsAreRefused) {
    CMetaFrameBuilder zeroLength;
    // A block length of 0 is shorter than the block's own 4-byte header, so the chain is refused.
    zeroLength.Time(1, 2).Header(0x0200, 0).ObjectHeader(0x1001, 0, 160, 120).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(zeroLength));

    CMetaFrameBuilder invalidType;
    // Type 0x0000 is refused even with a well-formed length of 8.
    invalidType.Time(1, 2).Other(0x0000, 8).ObjectHeader(0x1001, 0, 160, 120).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(invalidType));

    // A length reaching into the end marker leaves no room for it.
    CMetaFrameBuilder tooLong;
    // Length 6 is the 4-byte header plus 2 bytes, and those 2 bytes are the first half of the
    // marker.
    tooLong.Time(1, 2).ObjectHeader(0x1001, 0, 160, 120).Header(0x0200, 6).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(tooLong));

    // Only the end marker.
    CMetaFrameBuilder empty;
    empty.End();
    // With neither a time nor an object block, the chain fails even though the marker is present.
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(empty));
}

TEST_F(MetaBinaryTest, MissingTimeOrObjectBlockFailsButKeepsWhatWasFound) {
    CMetaFrameBuilder noTime;
    noTime.ObjectHeader(0x1002, 1, 160, 120).Object(SampleObject(7)).End();
    // The object block is complete but the time block is missing; the decoder returns kBadChain
    // yet keeps the parsed record, as checked next.
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(noTime));
    EXPECT_FALSE(m_decoder.HasTimeBlock());
    ASSERT_EQ(1u, m_decoder.ObjectCount());
    SHaqMetaBinaryObjectData got{};
    ASSERT_TRUE(m_decoder.GetObject(0, got));
    ExpectSameObject(SampleObject(7), got);

    CMetaFrameBuilder noObjects;
    noObjects.Time(42, 43).Block0101().End();
    // Here the time and 0x0101 blocks parse but no object block exists; the time stays readable
    // while the object getters report zero.
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(noObjects));
    uint32_t first = 0;
    uint32_t second = 0;
    EXPECT_TRUE(m_decoder.GetTime(first, second));
    EXPECT_EQ(42u, first);
    EXPECT_FALSE(m_decoder.HasObjectBlock());
    EXPECT_EQ(0u, m_decoder.ObjectCount());
    EXPECT_EQ(0, m_decoder.ObjectBlockType());
}

TEST_F(MetaBinaryTest, BlocksOfAnEarlierFrameDoNotSurvive) {
    ASSERT_EQ(CHaqMetaBinary::kOk, Decode(FrameWithObjects(4)));
    CMetaFrameBuilder timeOnly;
    timeOnly.Time(5, 6).End();
    // The second frame has no object block, so the four records of the first frame must not
    // linger.
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(timeOnly));
    EXPECT_FALSE(m_decoder.HasObjectBlock());
    EXPECT_EQ(0u, m_decoder.ObjectCount());

    ASSERT_EQ(CHaqMetaBinary::kOk, Decode(FrameWithObjects(4)));
    // A refused call clears the earlier frame's results too, not only a failed chain.
    EXPECT_EQ(CHaqMetaBinary::kBadCall, m_decoder.Decode(nullptr, 100));
    EXPECT_FALSE(m_decoder.HasTimeBlock());
    EXPECT_EQ(0u, m_decoder.ObjectCount());
}

TEST_F(MetaBinaryTest, ObjectCountsAtTheLimits) {
    // An object block with a count of zero is valid, and its type is still recorded.
    ASSERT_EQ(CHaqMetaBinary::kOk, Decode(FrameWithObjects(0)));
    EXPECT_EQ(0u, m_decoder.ObjectCount());
    EXPECT_EQ(0x1001, m_decoder.ObjectBlockType());

    // 999 and 1000 sit just below and at the limit given to Init, and both counts agree when every
    // record is present. 1000 records make 12 + 12 + 20000 + 4 = 20028 bytes, which fit; 1001 make
    // 20048, which exceed the 20040-byte buffer.
    for (uint16_t n : {999, 1000}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(CHaqMetaBinary::kOk, Decode(FrameWithObjects(n)));
        EXPECT_EQ(n, m_decoder.ObjectCount());
        EXPECT_EQ(n, m_decoder.DeclaredObjectCount());
        SHaqMetaBinaryObjectData last{};
        ASSERT_TRUE(m_decoder.GetObject(n - 1u, last));
        ExpectSameObject(SampleObject(n - 1u), last);
    }
    // 1001 records no longer fit the work buffer of Init(3, 1000).
    EXPECT_EQ(CHaqMetaBinary::kBadCall, Decode(FrameWithObjects(1001)));
}

TEST_F(MetaBinaryTest, CountBeyondTheDataFailsAndCountsOnlyRecordsPresent) {
    CMetaFrameBuilder b;
    // The header declares 500 records, but its length of 52 = 12 + 2 × 20 covers only two, and
    // only two follow before the marker.
    b.Time(1, 2).Header(0x1001, 52).U16(500).U16(160).U16(120).U16(0);
    b.Object(SampleObject(0)).Object(SampleObject(1)).End();

    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(b));
    // DeclaredObjectCount reports the raw count field even when the data holds fewer records.
    EXPECT_EQ(500u, m_decoder.DeclaredObjectCount());
    // Two whole records, the end marker is not a third one.
    EXPECT_EQ(2u, m_decoder.ObjectCount());
    std::vector<SHaqMetaBinaryObjectData> objects(kMetaMaxObjects);
    EXPECT_EQ(2u, m_decoder.CopyObjects(objects.data(), kMetaMaxObjects));
    ExpectSameObject(SampleObject(1), objects[1]);

    // A count whose records end just short of the end marker's last bytes: the scan must not
    // read a block header that sticks out of the data.
    CMetaFrameBuilder shifted;
    // The count of 1 claims a 20-byte record, but the block length of 12 ends right after the
    // object header.
    shifted.Time(1, 2).Header(0x1001, 12).U16(1).U16(160).U16(120).U16(0);
    // After the header come 18 bytes (a 0x0200 header, twelve zero bytes and a two-byte zero),
    // then the marker. A record taken by the count spans those 18 bytes and the marker's first 2,
    // leaving 2 bytes, too few for another 4-byte header.
    shifted.U16(0x0200).U16(4).U32(0).U32(0).U32(0).U16(0).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(shifted));
    // The one record that reaches into the marker still counts.
    EXPECT_EQ(1u, m_decoder.ObjectCount());
}

TEST_F(MetaBinaryTest, BlocksCutShortAreNotRecorded) {
    // The time block's length lets it end before its second value; its 12 bytes are not there.
    CMetaFrameBuilder shortTime;
    shortTime.Header(0x0001, 4).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(shortTime));
    EXPECT_FALSE(m_decoder.HasTimeBlock());

    CMetaFrameBuilder shortObjects;
    // The block length of 4 covers only the header, so the count word and the missing grid fields
    // lie outside the block; the block is not recorded and GridWidth stays 0.
    shortObjects.Time(1, 2).Header(0x1001, 4).U16(1).End();
    EXPECT_EQ(CHaqMetaBinary::kBadChain, Decode(shortObjects));
    EXPECT_FALSE(m_decoder.HasObjectBlock());
    EXPECT_EQ(0u, m_decoder.GridWidth());
}

TEST_F(MetaBinaryTest, EveryTruncationOfAValidFrameStaysWithinTheData) {
    CMetaFrameBuilder full;
    full.Time(1700000000u, 7).Block0101().Other(0x0300, 10).ObjectHeader(0x1001, 4, 320, 240);
    for (uint32_t i = 0; i < 4; ++i) {
        full.Object(SampleObject(i));
    }
    full.End();
    const std::vector<uint8_t>& bytes = full.Bytes();
    // The object records start after time (12), 0x0101 (12), other (10) and object header (12).
    const size_t firstRecord = 46;

    // Each cut drops at least the last byte, so part of the marker is always gone and no prefix
    // may decode as kOk.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_NE(CHaqMetaBinary::kOk, Decode(bytes, cut));

        // The same prefix closed with an end marker: the chain itself is cut.
        std::vector<uint8_t> closed(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        // The closed copy has at least 4 bytes and fits the buffer, so kBadCall matches none of
        // these cases; any failure must come from the cut chain itself.
        for (int i = 0; i < 4; ++i) {
            closed.push_back(0xFF);
        }
        const int result = Decode(closed, closed.size());
        EXPECT_NE(CHaqMetaBinary::kBadCall, result);
        // present is how many 20-byte records fit between the first record and the end of the
        // closed data; for example, cut 90 gives (90 + 4 - 46) / 20 = 2.
        const uint32_t present =
            cut + 4 > firstRecord ? static_cast<uint32_t>((cut + 4 - firstRecord) / 20) : 0;
        // Records reaching into the appended marker may be counted, but never more than fit,
        // capped at the four encoded.
        EXPECT_LE(m_decoder.ObjectCount(), present < 4 ? present : 4u);
        for (uint32_t i = 0; i < m_decoder.ObjectCount(); ++i) {
            SHaqMetaBinaryObjectData got{};
            ASSERT_TRUE(m_decoder.GetObject(i, got));
            // Records wholly before the cut are the original ones.
            if (firstRecord + 20 * (i + 1) <= cut) {
                // Record i ends at byte 46 + 20 × (i + 1), so record 0 is checked only once the
                // cut reaches 66.
                ExpectSameObject(SampleObject(i), got);
            }
        }
    }
}

TEST(MetaBinaryCallTest, BadCallsAndBufferLimits) {
    std::vector<uint8_t> marker{0xFF, 0xFF, 0xFF, 0xFF};
    CHaqMetaBinary uninitialised;
    // Without Init there is no work buffer, so even a bare marker is refused as a bad call.
    EXPECT_EQ(CHaqMetaBinary::kBadCall, uninitialised.Decode(marker.data(), 4));

    CHaqMetaBinary decoder;
    ASSERT_EQ(CHaqMetaBinary::kOk, decoder.Init(3, 1000));
    // Init(3, 1000) is expected to allocate 20040 bytes; the fill frame below is built to exactly
    // this size.
    EXPECT_EQ(20040u, decoder.BufferSize());
    EXPECT_EQ(CHaqMetaBinary::kBadCall, decoder.Decode(nullptr, 4));
    // Three bytes cannot hold the four-byte marker, and a negative length is refused as well.
    EXPECT_EQ(CHaqMetaBinary::kBadCall, decoder.Decode(marker.data(), 3));
    EXPECT_EQ(CHaqMetaBinary::kBadCall, decoder.Decode(marker.data(), -1));

    // Exactly the work buffer is taken, one byte more is not.
    CMetaFrameBuilder fill;
    fill.Time(1, 2).ObjectHeader(0x1001, 0, 160, 120);
    // A length of 20040 - 24 - 4 = 20012 makes time (12) + object header (12) + filler + marker
    // (4) total exactly 20040.
    fill.Other(0x0200, 20040 - 24 - 4).End();
    ASSERT_EQ(20040, fill.Size());
    EXPECT_EQ(CHaqMetaBinary::kOk, decoder.Decode(fill.Bytes().data(), fill.Size()));
    std::vector<uint8_t> over(fill.Bytes());
    // Inserting one byte at offset 24, just before the filler block, makes 20041 bytes, one past
    // the buffer, and the expected result is kBadCall rather than a chain error.
    over.insert(over.begin() + 24, 0x00);
    EXPECT_EQ(CHaqMetaBinary::kBadCall,
              decoder.Decode(over.data(), static_cast<int32_t>(over.size())));

    // A refused Init leaves no buffer behind.
    EXPECT_EQ(CHaqMetaBinary::kNoBuffer, decoder.Init(3, -1));
    // The same 20040-byte frame that decoded above is now refused.
    EXPECT_EQ(CHaqMetaBinary::kBadCall, decoder.Decode(fill.Bytes().data(), fill.Size()));
    // 65536 is one past what the 16-bit count field of an object header can hold, and Init refuses
    // it too.
    EXPECT_EQ(CHaqMetaBinary::kNoBuffer, decoder.Init(3, 65536));
}

TEST(MetaBinaryGeometryTest, GridWidthGivesScaleOrFrameSize) {
    struct SCase {
        uint16_t gridWidth;
        uint16_t gridHeight;
        int32_t scale;
        int32_t width;
        int32_t height;
    };
    // Frame size stays as it was (-1) unless the grid is wider than 320.
    const SCase cases[] = {{80, 60, 4, -1, -1},   {160, 120, 2, -1, -1},   {320, 240, 1, -1, -1},
                           {200, 100, 1, -1, -1}, {321, 240, 0, 321, 240}, {640, 480, 0, 640, 480}};
    // The expected scales match 320 divided by the grid width in integer division, for example 320
    // / 200 = 1; above 320 the scale is 0 and the grid size becomes the frame size.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.gridWidth);
        // A fresh decoder per case keeps one case's results from carrying into the next.
        CHaqMetaBinary decoder;
        ASSERT_EQ(CHaqMetaBinary::kOk, decoder.Init(3, 1000));
        CMetaFrameBuilder b;
        b.Time(1, 2).ObjectHeader(0x1001, 0, c.gridWidth, c.gridHeight).End();
        ASSERT_EQ(CHaqMetaBinary::kOk, decoder.Decode(b.Bytes().data(), b.Size()));
        // Outputs start at -1, so the cases where DeriveGeometry leaves width and height untouched
        // show as -1.
        int32_t scale = -1;
        int32_t width = -1;
        int32_t height = -1;
        ASSERT_TRUE(decoder.DeriveGeometry(scale, width, height));
        EXPECT_EQ(c.scale, scale);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }

    // No grid: a zero width, or no object block at all, leaves the geometry alone.
    CHaqMetaBinary decoder;
    ASSERT_EQ(CHaqMetaBinary::kOk, decoder.Init(3, 1000));
    // Non-default starting values show that a false return writes none of the three outputs.
    int32_t scale = 2;
    int32_t width = 7;
    int32_t height = 8;
    CMetaFrameBuilder zero;
    zero.Time(1, 2).ObjectHeader(0x1001, 0, 0, 120).End();
    ASSERT_EQ(CHaqMetaBinary::kOk, decoder.Decode(zero.Bytes().data(), zero.Size()));
    EXPECT_FALSE(decoder.DeriveGeometry(scale, width, height));
    CMetaFrameBuilder none;
    none.Time(1, 2).End();
    // Whatever this decode returns, the frame carries no object block for DeriveGeometry to use.
    decoder.Decode(none.Bytes().data(), none.Size());
    EXPECT_FALSE(decoder.DeriveGeometry(scale, width, height));
    EXPECT_EQ(2, scale);
    EXPECT_EQ(7, width);
    EXPECT_EQ(8, height);
}

}  // namespace
