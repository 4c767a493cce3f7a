// CMetaDataFile: the exported face of the strict data-file reader, for hosts and tools.
#include "quorvex/meta_data_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "analytics/haq_meta_binary.h"
#include "quorvex/error_codes.h"
#include "recording/data_file_format.h"
#include "recording/data_file_reader.h"
#include "support/utf8_path.h"

namespace {

// The extension the facade gives every recorder and player.
const char* const kDataExtension = "mta";

}  // namespace

// Both allocations use nothrow new, so either pointer may be null; the constructor never throws,
// and Open reports the failure as QVX_ERR_MEMORY_ALLOCATION. m_pData holds the data of one record,
// kMaxDataSize bytes, and every ReadFrame reuses it.
CMetaDataFile::CMetaDataFile()
    : m_pReader(new (std::nothrow) CDataFileReader()),
      m_pData(new (std::nothrow) uint8_t[datafile::kMaxDataSize]),
      m_open(false) {}

CMetaDataFile::~CMetaDataFile() {
    delete m_pReader;
    delete[] m_pData;
}

int CMetaDataFile::Open(const char* path) {
    // Closing first means a failed Open leaves the object closed rather than still showing the
    // previous file.
    Close();
    if (path == nullptr) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_pReader == nullptr || m_pData == nullptr) {
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    const int result = m_pReader->Open(path);
    // Only a successful reader Open sets m_open, and every accessor below returns 0 while it is
    // false, so none of them reaches the reader when it is null.
    m_open = result == QVX_OK;
    return result;
}

void CMetaDataFile::Close() {
    if (m_pReader != nullptr) {
        m_pReader->Close();
    }
    m_open = false;
}

bool CMetaDataFile::IsOpen() const {
    return m_open;
}

const char* CMetaDataFile::Problem() const {
    return m_pReader != nullptr ? m_pReader->Problem().c_str() : "out of memory";
}

int CMetaDataFile::Count() const {
    return m_open ? m_pReader->Count() : 0;
}

uint32_t CMetaDataFile::FirstTime() const {
    return m_open ? m_pReader->FirstTime() : 0;
}

uint32_t CMetaDataFile::LastTime() const {
    return m_open ? m_pReader->LastTime() : 0;
}

int64_t CMetaDataFile::FileSize() const {
    return m_open ? m_pReader->FileSize() : 0;
}

int64_t CMetaDataFile::TailBytes() const {
    return m_open ? m_pReader->TailBytes() : 0;
}

// The frame's data pointer refers to the object's single buffer, so the next ReadFrame overwrites
// the data of the frame returned before; a caller that keeps frames must copy them. The reader's
// times are narrowed to int32_t.
int CMetaDataFile::ReadFrame(int k, META_DATA* frame) {
    if (!m_open || frame == nullptr) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    datafile::SRecordHeader header{};
    const int result = m_pReader->ReadRecord(k, &header, m_pData);
    if (result != QVX_OK) {
        return result;
    }
    frame->m_recvTime = static_cast<int32_t>(header.recvTime);
    frame->m_camTime = static_cast<int32_t>(header.camTime);
    frame->m_timeStamp = header.timeStamp;
    frame->m_dataSize = header.dataSize;
    // A record without data, such as an end record, gets a null pointer, which GetFrameGrid then
    // rejects.
    frame->m_pData = header.dataSize > 0 ? m_pData : nullptr;
    return QVX_OK;
}

bool CMetaDataFile::GetFrameGrid(const META_DATA& frame, uint16_t* width, uint16_t* height,
                                 uint16_t* blockType) {
    if (frame.m_pData == nullptr || frame.m_dataSize <= 0) {
        return false;
    }
    // Each call builds and initialises its own decoder, so nothing is kept between frames. Each of
    // the three outputs may be null and is then skipped.
    CHaqMetaBinary decoder;
    if (decoder.Init(3, static_cast<int>(kMetaMaxObjects)) != CHaqMetaBinary::kOk) {
        return false;
    }
    // A frame that fails the check still yields the object block found before the fault.
    decoder.Decode(frame.m_pData, frame.m_dataSize);
    if (!decoder.HasObjectBlock()) {
        return false;
    }
    if (width != nullptr) {
        *width = decoder.GridWidth();
    }
    if (height != nullptr) {
        *height = decoder.GridHeight();
    }
    if (blockType != nullptr) {
        *blockType = decoder.ObjectBlockType();
    }
    return true;
}

int CMetaDataFile::DataFilePath(const char* root, const SDwbRecItem& item, long number, char* path,
                                unsigned size) {
    // A negative number is refused because the name carries it as %06ld: 7 becomes 000007, and
    // numbers above 999999 simply take more digits.
    if (root == nullptr || path == nullptr || size == 0 || number < 0) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // An empty root gives a path made only of the item's subdirectory and file name.
    const std::string folder =
        root[0] != '\0' ? utf8path::WithTrailingSeparator(root) : std::string();
    // The item's texts are read within their arrays, terminated or not.
    const int dirLength = static_cast<int>(strnlen(item.SubDirectory, sizeof(item.SubDirectory)));
    const int nameLength = static_cast<int>(strnlen(item.FileName, sizeof(item.FileName)));
    const int n =
        std::snprintf(path, size, "%s%.*s%.*s_%06ld.%s", folder.c_str(), dirLength,
                      item.SubDirectory, nameLength, item.FileName, number, kDataExtension);
    // A truncated path counts as an error, and the output is emptied so a caller never uses a
    // cut-off name.
    if (n < 0 || static_cast<unsigned>(n) >= size) {
        path[0] = '\0';
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return QVX_OK;
}
