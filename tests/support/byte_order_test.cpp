/*
 * Checks the little-endian load and store helpers for 16-, 32- and 64-bit fields: values written
 * at unaligned offsets must land least significant byte first and read back unchanged, signed and
 * extreme values included.
 */
#include "support/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ByteOrder, FieldsAreLittleEndianAtAnyPosition) {
    uint8_t buf[16] = {};
    // Odd offsets: the fields of the data files and the stream are not aligned.
    byteorder::StoreU16(buf + 1, 0xA1B2);
    byteorder::StoreU32(buf + 3, 0x01020304u);
    byteorder::StoreU64(buf + 7, 0x1122334455667788ull);
    // Bytes 0 and 15 stay zero because each store writes only its own width: 2, 4 and 8 bytes from
    // offsets 1, 3 and 7.
    const uint8_t expected[16] = {0x00, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01, 0x88,
                                  0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(buf[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(byteorder::LoadU16(buf + 1), 0xA1B2);
    EXPECT_EQ(byteorder::LoadU32(buf + 3), 0x01020304u);
    EXPECT_EQ(byteorder::LoadU64(buf + 7), 0x1122334455667788ull);
}

TEST(ByteOrder, SignedAndExtremeValuesRoundTrip) {
    uint8_t buf[8] = {};
    for (int32_t v : {0, 1, -1, -1001, INT32_MIN, INT32_MAX}) {
        byteorder::StoreI32(buf, v);
        EXPECT_EQ(byteorder::LoadI32(buf), v);
    }
    byteorder::StoreI32(buf, -2);
    // In two's complement -2 is 0xFFFFFFFE, so the lowest byte, stored first, is 0xFE and the
    // highest is 0xFF.
    EXPECT_EQ(buf[0], 0xFE);
    EXPECT_EQ(buf[3], 0xFF);
    byteorder::StoreU16(buf, 0xFFFF);
    EXPECT_EQ(byteorder::LoadU16(buf), 0xFFFF);
    byteorder::StoreU64(buf, UINT64_MAX - 1);
    EXPECT_EQ(byteorder::LoadU64(buf), UINT64_MAX - 1);
}

}  // namespace
