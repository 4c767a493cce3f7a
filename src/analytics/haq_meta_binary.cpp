/*
 * Decodes one binary metadata frame into a work buffer allocated ahead of time, and serves its
 * time block and object records through pointers into that buffer. Init sizes and allocates the
 * buffer from flags and an object limit. Decode copies a frame in and checks that it ends in the
 * end marker, optionally followed by CR LF. ScanBlocks then records where each known block starts,
 * and the accessors read fields only through those pointers. The pointers are therefore valid only
 * until the next Decode or Init, both of which clear them first. ObjectCount bounds every record
 * read by the declared count and by the bytes actually decoded.
 */
#include "analytics/haq_meta_binary.h"

#include <cstring>
#include <new>

#include "support/byte_order.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_POISON_TAIL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_POISON_TAIL 1
#endif
#endif
#if defined(QUORVEX_POISON_TAIL)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint16_t kEndType = 0xFFFF;
constexpr uint16_t kEndLength = 0xFFFF;
constexpr uint32_t kHeaderSize = 4;
// No object block can announce more records than its 16-bit count.
constexpr int kMaxObjectCapacity = 0xFFFF;

// True when the four bytes at p are all 0xFF, meaning an end-type header whose length is also
// 0xFFFF; the caller must guarantee four readable bytes.
bool IsEndMarker(const uint8_t* p) {
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF;
}

// In sanitized builds the part of the work buffer beyond the decoded data is marked
// unaddressable, so that a read past the data is reported even though it stays inside the
// buffer.
void MarkUsable(const uint8_t* buffer, uint32_t bufferSize, uint32_t dataSize) {
#if defined(QUORVEX_POISON_TAIL)
    if (buffer != nullptr) {
        ASAN_UNPOISON_MEMORY_REGION(buffer, bufferSize);
        // Poisons the bytes from dataSize to the end. When dataSize equals bufferSize the range is
        // empty, which is how the destructor and Init make the whole buffer addressable again.
        ASAN_POISON_MEMORY_REGION(buffer + dataSize, bufferSize - dataSize);
    }
#else
    (void)buffer;
    (void)bufferSize;
    (void)dataSize;
#endif
}

}  // namespace

CHaqMetaBinary::~CHaqMetaBinary() {
    // Lifts any poisoning before the unique_ptr releases the buffer, so the memory goes back in
    // its normal state.
    MarkUsable(m_buffer.get(), m_bufferSize, m_bufferSize);
}

int CHaqMetaBinary::Init(int flags, int maxObjects) {
    // The old buffer is unpoisoned and released before any check. A failed Init therefore leaves
    // no buffer, and every later Decode returns kBadCall.
    MarkUsable(m_buffer.get(), m_bufferSize, m_bufferSize);
    m_buffer.reset();
    m_bufferSize = 0;
    m_maxObjects = maxObjects;
    ClearBlocks();
    m_dataSize = 0;
    if (maxObjects < 0 || maxObjects > kMaxObjectCapacity) {
        return kNoBuffer;
    }

    const uint32_t records = static_cast<uint32_t>(maxObjects) * kObjectRecordSize;
    uint32_t size = 0;
    // Flags 0 reserves the records plus a fixed 28 bytes; for example, maxObjects 0 gives a
    // 28-byte buffer.
    if (flags == 0) {
        size = records + 28;
    } else {
        // Bits 1 and 2 each reserve one small block, and either bit also reserves the object
        // header with room for maxObjects records. The 4 bytes added last hold the end marker, so
        // flags 4 alone yields a 4-byte buffer.
        if (flags & 1) {
            size += kSmallBlockSize;
        }
        if (flags & 2) {
            size += kSmallBlockSize;
        }
        if (flags & 3) {
            size += records + kObjectHeaderSize;
        }
        size += kHeaderSize;
    }

    m_buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!m_buffer) {
        return kNoBuffer;
    }
    m_bufferSize = size;
    // Nothing in the buffer is addressable in sanitized builds until Decode marks the copied
    // bytes.
    MarkUsable(m_buffer.get(), m_bufferSize, 0);
    return kOk;
}

void CHaqMetaBinary::ClearBlocks() {
    m_flags = 0;
    m_pTimeBlock = nullptr;
    m_pBlock0101 = nullptr;
    m_pObjectBlock = nullptr;
    m_pObjectCount = nullptr;
    m_pObjects = nullptr;
}

int CHaqMetaBinary::Decode(const uint8_t* data, int32_t size) {
    // Blocks of an earlier frame must not survive into this one, whatever happens below.
    ClearBlocks();
    m_dataSize = 0;
    // Frames shorter than one header or longer than the buffer are refused, as is any call after a
    // failed Init.
    if (!m_buffer || data == nullptr || size < static_cast<int32_t>(kHeaderSize) ||
        static_cast<uint32_t>(size) > m_bufferSize) {
        return kBadCall;
    }
    const uint32_t length = static_cast<uint32_t>(size);
    // Only the copied length becomes addressable, so reading stale bytes left by a longer earlier
    // frame is reported.
    MarkUsable(m_buffer.get(), m_bufferSize, length);
    std::memcpy(m_buffer.get(), data, length);
    m_dataSize = length;

    const uint8_t* bytes = m_buffer.get();
    // The marker must be either the last four bytes or the four bytes just before a trailing CR
    // LF.
    if (!IsEndMarker(bytes + length - 4)) {
        const bool crLf = bytes[length - 2] == 0x0D && bytes[length - 1] == 0x0A;
        // length - 2 < kHeaderSize rejects lengths 4 and 5 before bytes + length - 6 could point
        // before the buffer; length 5 gives 3 < 4.
        if (!crLf || length - 2 < kHeaderSize || !IsEndMarker(bytes + length - 6)) {
            return kNoEndMarker;
        }
    }

    // ScanBlocks walks the whole copied length, CR LF included, and must meet the end marker as a
    // block header.
    if (!ScanBlocks(length)) {
        return kBadChain;
    }
    // A chain that ends properly still fails unless it contained both a time block and an object
    // block.
    if (m_pTimeBlock == nullptr || m_pObjectBlock == nullptr || m_pObjectCount == nullptr ||
        m_pObjects == nullptr) {
        return kBadChain;
    }
    return kOk;
}

bool CHaqMetaBinary::ScanBlocks(uint32_t size) {
    const uint8_t* bytes = m_buffer.get();
    // 64-bit offsets: a block announcing 65535 records steps past any 32-bit sum safely.
    uint64_t off = 0;
    if (size == 0) {
        return false;
    }
    for (;;) {
        // Each step only guarantees that the offset lies inside the data; the header itself
        // must fit before it is read.
        if (off + kHeaderSize > size) {
            return false;
        }
        const uint16_t type = byteorder::LoadU16(bytes + off);
        const uint16_t blockLength = byteorder::LoadU16(bytes + off + 2);
        // The end header ends the scan successfully wherever it appears, even before the bytes
        // Decode checked.
        if (type == kEndType && blockLength == kEndLength) {
            return true;
        }
        // A zero length would let an unknown type be stepped over without moving. The second test
        // keeps the announced block inside the data.
        if (blockLength == 0 || off + blockLength + kHeaderSize > size) {
            return false;
        }

        // Object blocks are stepped over by their header plus count times record size, not by
        // blockLength. Whether the records fit is settled later by ObjectCount, and a later block
        // of the same kind replaces the stored pointers.
        if (type >= kObjectBlockFirst && type <= kObjectBlockLast) {
            if (off + kObjectHeaderSize > size) {
                return false;
            }
            // An object block sets the time flag as well, but m_pTimeBlock still comes only from a
            // time block.
            m_flags |= kFlagTime | kFlagObjects;
            m_pObjectBlock = bytes + off;
            m_pObjectCount = bytes + off + 4;
            m_pObjects = bytes + off + kObjectHeaderSize;
            off += kObjectHeaderSize +
                   uint64_t{kObjectRecordSize} * byteorder::LoadU16(m_pObjectCount);
        } else if (type == kBlock0101) {
            if (off + kSmallBlockSize > size) {
                return false;
            }
            m_flags |= kFlagObjects;
            m_pBlock0101 = bytes + off;
            off += kSmallBlockSize;
        } else if (type == 0x0000) {
            return false;
        } else if (type == kTimeBlock) {
            if (off + kSmallBlockSize > size) {
                return false;
            }
            m_flags |= kFlagTime;
            m_pTimeBlock = bytes + off;
            off += kSmallBlockSize;
        } else {
            off += blockLength;
        }

        // Reaching or passing the end without an end header fails. For example, a block announcing
        // 65535 records lands beyond size here instead of wrapping.
        if (off >= size) {
            return false;
        }
    }
}

bool CHaqMetaBinary::GetTime(uint32_t& first, uint32_t& second) const {
    // Returns false and leaves both outputs untouched when the last Decode found no time block.
    if (m_pTimeBlock == nullptr) {
        return false;
    }
    first = byteorder::LoadU32(m_pTimeBlock + 4);
    second = byteorder::LoadU32(m_pTimeBlock + 8);
    return true;
}

uint16_t CHaqMetaBinary::ObjectBlockType() const {
    // 0 means there is no object block; a decoded chain cannot hold type 0, since ScanBlocks
    // rejects it.
    return m_pObjectBlock != nullptr ? byteorder::LoadU16(m_pObjectBlock) : 0;
}

uint16_t CHaqMetaBinary::GridWidth() const {
    // Width and height are the 16-bit fields at offsets 6 and 8, after the type, length and count
    // fields.
    return m_pObjectBlock != nullptr ? byteorder::LoadU16(m_pObjectBlock + 6) : 0;
}

uint16_t CHaqMetaBinary::GridHeight() const {
    return m_pObjectBlock != nullptr ? byteorder::LoadU16(m_pObjectBlock + 8) : 0;
}

uint32_t CHaqMetaBinary::DeclaredObjectCount() const {
    return m_pObjectCount != nullptr ? byteorder::LoadU16(m_pObjectCount) : 0;
}

uint32_t CHaqMetaBinary::ObjectCount() const {
    if (m_pObjects == nullptr) {
        return 0;
    }
    const uint32_t start = static_cast<uint32_t>(m_pObjects - m_buffer.get());
    // room counts the whole records between the first record and the end of the decoded data,
    // trailing blocks and end marker included. A partial last record is dropped by the division,
    // so a count of 5 with bytes for three whole records yields 3.
    const uint32_t room = m_dataSize > start ? (m_dataSize - start) / kObjectRecordSize : 0;
    const uint32_t declared = DeclaredObjectCount();
    return declared < room ? declared : room;
}

bool CHaqMetaBinary::GetObject(uint32_t index, SHaqMetaBinaryObjectData& out) const {
    if (index >= ObjectCount()) {
        return false;
    }
    // The 64-bit product keeps the offset from wrapping.
    const uint8_t* p = m_pObjects + uint64_t{index} * kObjectRecordSize;
    out.m_objectId = byteorder::LoadU32(p);
    out.m_boxX1 = byteorder::LoadU16(p + 4);
    out.m_boxY1 = byteorder::LoadU16(p + 6);
    out.m_boxX2 = byteorder::LoadU16(p + 8);
    out.m_boxY2 = byteorder::LoadU16(p + 10);
    // The last four fields reinterpret the stored bits as signed values.
    out.m_attr32 = static_cast<int32_t>(byteorder::LoadU32(p + 12));
    out.m_attr16 = static_cast<int16_t>(byteorder::LoadU16(p + 16));
    out.m_attr8a = static_cast<int8_t>(p[18]);
    out.m_attr8b = static_cast<int8_t>(p[19]);
    return true;
}

uint32_t CHaqMetaBinary::CopyObjects(SHaqMetaBinaryObjectData* out, uint32_t capacity) const {
    if (out == nullptr) {
        return 0;
    }
    const uint32_t count = ObjectCount();
    // Copies min(count, capacity) records, so capacity 0 copies nothing and returns 0.
    const uint32_t n = count < capacity ? count : capacity;
    for (uint32_t i = 0; i < n; ++i) {
        GetObject(i, out[i]);
    }
    return n;
}

bool CHaqMetaBinary::DeriveGeometry(int32_t& coordScale, int32_t& frameWidth,
                                    int32_t& frameHeight) const {
    const uint16_t gridWidth = GridWidth();
    // A zero width would divide by zero below.
    if (m_pObjectBlock == nullptr || gridWidth == 0) {
        return false;
    }
    // Integer division: width 40 gives scale 8 and leaves the frame sizes as the caller set them.
    // Width 400 gives scale 0, and the grid size is then returned as the frame size.
    coordScale = 320 / gridWidth;
    if (coordScale == 0) {
        frameWidth = gridWidth;
        frameHeight = GridHeight();
    }
    return true;
}
