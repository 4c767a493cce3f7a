#ifndef QUORVEX_META_DATA_FILE_H
#define QUORVEX_META_DATA_FILE_H

#include <cstdint>

#include "quorvex/dwb_types.h"
#include "quorvex/export.h"
#include "quorvex/meta_data.h"

class CDataFileReader;

// One recording data file, read strictly: Open checks the whole file against the format the
// recorder writes (version, record count, every record's length and index, the first and last
// reception times, the unused slots) before any frame is handed out, so a file that opens is
// sound from its header to its last counted record. Meant for hosts and tools that look at a
// single file; replay by time goes through CQuorvex.
//
// Not thread-safe: one object per thread. No exception leaves it.
class QUORVEX_API CMetaDataFile {
public:
    CMetaDataFile();
    virtual ~CMetaDataFile();
    CMetaDataFile(const CMetaDataFile&) = delete;
    CMetaDataFile& operator=(const CMetaDataFile&) = delete;

    // 1 when the file is sound; -1007 when it cannot be opened, -1030 on a read error, -1027
    // when its content breaks the format (Problem() then says where), -1001 for a null path.
    int Open(const char* path);
    void Close();
    bool IsOpen() const;

    // What made the last Open fail, in words ("length of record 3 ..."); empty after success.
    const char* Problem() const;

    // Frames counted in the header, and the reception times of the first and the last one
    // (seconds since 1970).
    int Count() const;
    uint32_t FirstTime() const;
    uint32_t LastTime() const;
    int64_t FileSize() const;
    // Bytes after the counted frames: a frame whose header update the writer had not made
    // yet when it stopped. The strict check allows at most one such frame; it is not counted.
    int64_t TailBytes() const;

    // Frame k (0 .. Count() - 1). The data stays valid until the next ReadFrame, Close or
    // Open; a frame of size 0 (the end mark of a recording) has a null data pointer.
    // 1, -1001 (k out of range, null frame or no file open) or -1030 (read error).
    int ReadFrame(int k, META_DATA* frame);

    // The object grid a frame's boxes are given in (the extent of its object block), and the
    // block type (0x1001 moving, 0x1002 unattended, 0x1003 removed). False when the frame has
    // no readable object block; the outputs are then left alone.
    static bool GetFrameGrid(const META_DATA& frame, uint16_t* width, uint16_t* height,
                             uint16_t* blockType);

    // The path of data file `number` (from 0) of a catalogued recording whose files lie below
    // `root` (the root folder given to the recorder): root, separator when missing, the item's
    // SubDirectory, FileName, "_%06d", ".mta". 1, or -1001 when the result does not fit `size`
    // or an argument is null.
    static int DataFilePath(const char* root, const SDwbRecItem& item, long number, char* path,
                            unsigned size);

private:
    CDataFileReader* m_pReader;
    uint8_t* m_pData;  // one frame's data, datafile::kMaxDataSize bytes
    bool m_open;
};

#endif  // QUORVEX_META_DATA_FILE_H
