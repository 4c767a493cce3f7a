#ifndef QUORVEX_RECORDING_DATA_FILE_FORMAT_H
#define QUORVEX_RECORDING_DATA_FILE_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "support/byte_order.h"

// The layout of a recording data file, shared by the writer and every reader; no other
// code knows an offset. All numbers are little-endian.
//
// A file is a fixed header followed by frame records in order. The header holds the format
// version, one 16-bit length per record slot (the record's 20-byte header plus its data;
// 0 for a slot not yet written), the number of records, and the reception times of the
// first and the last record. A record is a 20-byte header (index within the file,
// reception time, camera time, time stamp, data size) followed by the data.
namespace datafile {

constexpr uint32_t kVersion = 1001;
constexpr size_t kHeaderSize = 8216;
constexpr int kMaxRecords = 4096;
constexpr size_t kRecordHeaderSize = 20;
// Largest data of one record: one ring slot.
constexpr int32_t kMaxDataSize = 2048;
constexpr size_t kMaxRecordSize = kRecordHeaderSize + kMaxDataSize;

constexpr size_t kVersionOffset = 0;
constexpr size_t kLengthTableOffset = 4;
constexpr size_t kCountOffset = 8196;
constexpr size_t kFirstTimeOffset = 8200;
constexpr size_t kLastTimeOffset = 8204;
constexpr size_t kReservedOffset = 8208;
constexpr size_t kReservedSize = 8;
// Count, first time and last time lie next to each other and change together.
constexpr size_t kSummaryOffset = kCountOffset;
constexpr size_t kSummarySize = kReservedOffset - kCountOffset;

static_assert(kLengthTableOffset + 2 * kMaxRecords == kCountOffset);
static_assert(kReservedOffset + kReservedSize == kHeaderSize);

// The bounds every reader holds a file's values to before it uses them: a data size, a
// length-table entry (a record's header plus its data), a record count, a record number.
constexpr bool ValidDataSize(int32_t size) {
    return size >= 0 && size <= kMaxDataSize;
}
constexpr bool ValidRecordLength(uint32_t length) {
    return length >= kRecordHeaderSize && length <= kMaxRecordSize;
}
constexpr bool ValidCount(uint32_t count) {
    return count <= static_cast<uint32_t>(kMaxRecords);
}
constexpr bool ValidRecordNumber(int64_t k) {
    return k >= 0 && k < kMaxRecords;
}

// Where the length of record k (0-based) is kept.
constexpr size_t LengthOffset(int k) {
    return kLengthTableOffset + 2 * static_cast<size_t>(k);
}

// The 20-byte header of one record.
struct SRecordHeader {
    int32_t index;       // position of the record in its file, from 0
    uint32_t recvTime;   // seconds since 1970, host clock
    uint32_t camTime;    // camera time, 0 when unknown
    uint32_t timeStamp;  // the camera's time stamp, 0 when unknown
    int32_t dataSize;    // bytes of data that follow
};

inline void EncodeRecordHeader(const SRecordHeader& r, uint8_t* out) {
    byteorder::StoreI32(out, r.index);
    byteorder::StoreU32(out + 4, r.recvTime);
    byteorder::StoreU32(out + 8, r.camTime);
    byteorder::StoreU32(out + 12, r.timeStamp);
    byteorder::StoreI32(out + 16, r.dataSize);
}

inline SRecordHeader DecodeRecordHeader(const uint8_t* in) {
    return SRecordHeader{byteorder::LoadI32(in), byteorder::LoadU32(in + 4),
                         byteorder::LoadU32(in + 8), byteorder::LoadU32(in + 12),
                         byteorder::LoadI32(in + 16)};
}

// Field access on a header image of kHeaderSize bytes.
inline uint32_t Version(const uint8_t* header) {
    return byteorder::LoadU32(header + kVersionOffset);
}
inline uint16_t Length(const uint8_t* header, int k) {
    return byteorder::LoadU16(header + LengthOffset(k));
}
inline uint32_t Count(const uint8_t* header) {
    return byteorder::LoadU32(header + kCountOffset);
}
inline uint32_t FirstTime(const uint8_t* header) {
    return byteorder::LoadU32(header + kFirstTimeOffset);
}
inline uint32_t LastTime(const uint8_t* header) {
    return byteorder::LoadU32(header + kLastTimeOffset);
}

inline void SetLength(uint8_t* header, int k, uint16_t length) {
    byteorder::StoreU16(header + LengthOffset(k), length);
}
inline void SetCount(uint8_t* header, uint32_t count) {
    byteorder::StoreU32(header + kCountOffset, count);
}
inline void SetFirstTime(uint8_t* header, uint32_t t) {
    byteorder::StoreU32(header + kFirstTimeOffset, t);
}
inline void SetLastTime(uint8_t* header, uint32_t t) {
    byteorder::StoreU32(header + kLastTimeOffset, t);
}

// The summary block (count, first time, last time) as it lies in the header, for writing
// it in one piece.
inline void EncodeSummary(uint32_t count, uint32_t firstTime, uint32_t lastTime, uint8_t* out) {
    byteorder::StoreU32(out + (kCountOffset - kSummaryOffset), count);
    byteorder::StoreU32(out + (kFirstTimeOffset - kSummaryOffset), firstTime);
    byteorder::StoreU32(out + (kLastTimeOffset - kSummaryOffset), lastTime);
}

// The header of a file without records: the version, everything else zero.
void InitHeader(uint8_t* header);

}  // namespace datafile

#endif  // QUORVEX_RECORDING_DATA_FILE_FORMAT_H
