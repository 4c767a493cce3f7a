/*
 * Serializes one frame's object metadata little-endian. The setters and AddObject only store
 * state. NaturalSize adds up the fixed block sizes, and EncodedSize uses the padded size instead
 * when CanPadTo allows it. Encode writes the time block, the optional 0x0101 block, the object
 * block, filler blocks, the end marker and the optional CR LF in that order, so its output length
 * equals EncodedSize. Encode is const and can be called repeatedly.
 */
#include "meta_encoder.h"

namespace camsim {

namespace {

void PutU8(std::vector<uint8_t>& out, uint8_t value) {
    out.push_back(value);
}

// Low byte first: 0x1001 is written as 01 10.
void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFFu));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0xFFu));
    }
}

constexpr uint32_t kSmallBlockSize = 12;
constexpr uint32_t kObjectHeaderSize = 12;
constexpr uint32_t kObjectRecordSize = 20;
constexpr uint32_t kEndMarkerSize = 4;

}  // namespace

void CMetaEncoder::SetTime(uint32_t seconds, uint32_t milliseconds) {
    m_seconds = seconds;
    m_milliseconds = milliseconds;
}

void CMetaEncoder::SetGrid(uint16_t width, uint16_t height) {
    m_gridWidth = width;
    m_gridHeight = height;
}

void CMetaEncoder::SetObjectBlockType(uint16_t type) {
    m_blockType = type;
}

void CMetaEncoder::SetWith0101Block(bool with) {
    m_with0101 = with;
}

void CMetaEncoder::SetTrailingCrLf(bool with) {
    m_crLf = with;
}

bool CMetaEncoder::AddObject(const SMetaObject& object) {
    if (m_objects.size() >= kMaxObjects) {
        return false;
    }
    m_objects.push_back(object);
    return true;
}

void CMetaEncoder::ClearObjects() {
    m_objects.clear();
}

void CMetaEncoder::SetPaddedSize(uint32_t size) {
    m_paddedSize = size;
}

bool CMetaEncoder::CanPadTo(uint32_t size) const {
    const uint32_t natural = NaturalSize();
    if (size < natural) {
        return false;
    }
    const uint32_t pad = size - natural;
    // With a natural size of 68 and no CR LF, sizes 68, 70 and 72 or more are reachable but 69 and
    // 71 are not. A pad of 2 becomes a CR LF, so it is invalid when one is already written.
    return pad == 0 || pad >= 4 || (pad == 2 && !m_crLf);
}

uint32_t CMetaEncoder::EncodedSize() const {
    return m_paddedSize != 0 && CanPadTo(m_paddedSize) ? m_paddedSize : NaturalSize();
}

uint32_t CMetaEncoder::NaturalSize() const {
    uint32_t size = kSmallBlockSize;
    if (m_with0101) {
        size += kSmallBlockSize;
    }
    // Two objects without the 0x0101 block or CR LF: 12 + (12 + 40) + 4 = 68 bytes.
    size += kObjectHeaderSize + kObjectRecordSize * ObjectCount();
    size += kEndMarkerSize;
    if (m_crLf) {
        size += 2;
    }
    return size;
}

std::vector<uint8_t> CMetaEncoder::Encode() const {
    std::vector<uint8_t> out;
    out.reserve(EncodedSize());

    PutU16(out, 0x0001);
    PutU16(out, static_cast<uint16_t>(kSmallBlockSize));
    PutU32(out, m_seconds);
    PutU32(out, m_milliseconds);

    if (m_with0101) {
        PutU16(out, 0x0101);
        PutU16(out, static_cast<uint16_t>(kSmallBlockSize));
        PutU32(out, 0);
        PutU32(out, 0);
    }

    const uint32_t count = ObjectCount();
    PutU16(out, m_blockType);
    // kMaxObjects keeps this within 16 bits: 3276 records give 12 + 65520 = 65532.
    PutU16(out, static_cast<uint16_t>(kObjectHeaderSize + kObjectRecordSize * count));
    PutU16(out, static_cast<uint16_t>(count));
    PutU16(out, m_gridWidth);
    PutU16(out, m_gridHeight);
    PutU16(out, 0);
    for (const SMetaObject& object : m_objects) {
        PutU32(out, object.objectId);
        PutU16(out, object.boxX1);
        PutU16(out, object.boxY1);
        PutU16(out, object.boxX2);
        PutU16(out, object.boxY2);
        PutU32(out, static_cast<uint32_t>(object.attr32));
        PutU16(out, static_cast<uint16_t>(object.attr16));
        PutU8(out, static_cast<uint8_t>(object.attr8a));
        PutU8(out, static_cast<uint8_t>(object.attr8b));
    }

    uint32_t pad = EncodedSize() - NaturalSize();
    bool crLf = m_crLf;
    // CanPadTo admits a pad of 2 only without a CR LF, so turning it into a CR LF adds exactly
    // those two bytes.
    if (pad == 2) {
        crLf = true;
        pad = 0;
    }
    while (pad > 0) {
        // Each filler block holds at most 0xFFFF bytes; never leave a remainder below 4.
        uint32_t block = pad > 0xFFFFu ? 0xFFFFu : pad;
        // A pad of 65537 is split into 65531 and 6 rather than 65535 and an impossible 2.
        if (pad - block != 0 && pad - block < 4) {
            block -= 4;
        }
        PutU16(out, kFillerBlockType);
        PutU16(out, static_cast<uint16_t>(block));
        // The block length counts its own 4-byte header, so only block - 4 zero bytes follow it.
        out.insert(out.end(), block - 4, 0);
        pad -= block;
    }

    PutU32(out, 0xFFFFFFFFu);
    if (crLf) {
        PutU8(out, 0x0D);
        PutU8(out, 0x0A);
    }
    return out;
}

}  // namespace camsim
