/*
 * Walks, in catalogue order, the frames a device recorded across the numbered data files of its
 * catalogue items. Open fetches the items for the range and resets a cursor made of the item
 * index, the file number within that item and the frame index within the open file. Next reads one
 * frame at a time and calls OpenNextFile whenever no file is open or the open one is used up. Open
 * must come before Next, and these three fields are shared state that only these methods move.
 */
#include "recording_frames.h"

#include <quorvex/error_codes.h>

#include <utility>

#include "cli_context.h"
#include "time_text.h"

namespace qcli {

CRecordingFrames::CRecordingFrames(CSaveMeta& catalogue, std::string root)
    : m_catalogue(catalogue), m_root(std::move(root)) {}

// Every cursor field is reset, so a second Open starts the walk afresh. m_fileNumber starts at -1
// because OpenNextFile increments it before using it.
bool CRecordingFrames::Open(const SDeviceRef& device, int64_t from, int64_t to,
                            std::string* error) {
    m_from = from;
    m_to = to;
    m_item = 0;
    m_fileNumber = -1;
    m_frame = 0;
    m_file.Close();
    const int rc = CCatalogueView::Items(m_catalogue, device.deviceId, device.storageId,
                                         static_cast<long>(from), static_cast<long>(to), &m_items);
    // Only a not-found answer names the range; with from and to both -1 no range text is added and
    // the message names just the device.
    if (rc == DWB_ERR_NOT_FOUND) {
        std::string range;
        if (from >= 0 || to >= 0) {
            range = " from " + (from >= 0 ? CTimeText::Format(from) : std::string("the start")) +
                    " to " + (to >= 0 ? CTimeText::Format(to) : std::string("the end"));
        }
        *error = "no recordings of " + device.name + range;
        return false;
    }
    if (rc != DWB_OK) {
        *error = "cannot read the catalogue: " + CatalogueCodeText(rc);
        return false;
    }
    return true;
}

// The file number runs from 0 to NumberOfFiles - 1 within an item; past that, the item index moves
// on and the number goes back to -1. Two items of 2 and 1 files give (0,0), (0,1), (1,0) and then
// QVX_END_OF_RECORD.
int CRecordingFrames::OpenNextFile(std::string* error) {
    m_file.Close();
    for (;;) {
        if (m_item >= m_items.size()) {
            return QVX_END_OF_RECORD;
        }
        const SDwbRecItem& item = m_items[m_item];
        ++m_fileNumber;
        if (m_fileNumber >= item.NumberOfFiles) {
            ++m_item;
            m_fileNumber = -1;
            continue;
        }
        char path[4096];
        if (CMetaDataFile::DataFilePath(m_root.c_str(), item, m_fileNumber, path, sizeof(path)) !=
            QVX_OK) {
            *error = "path of a data file too long below " + m_root;
            return QVX_ERR_INVALID_PARAMETERS;
        }
        m_path = path;
        m_frame = 0;
        const int rc = m_file.Open(path);
        // A file the catalogue counts but that cannot be found is passed over, and the loop tries
        // the next number.
        if (rc == QVX_ERR_FILE_NOT_FOUND) {
            continue;
        }
        if (rc != QVX_OK) {
            *error = m_path + ": " + m_file.Problem() + " (" + CodeText(rc) + ")";
            return rc;
        }
        return QVX_OK;
    }
}

int CRecordingFrames::Next(META_DATA* frame, std::string* error) {
    for (;;) {
        // A file that opens with a Count() of 0 also lands here and is skipped at once.
        if (!m_file.IsOpen() || m_frame >= m_file.Count()) {
            const int rc = OpenNextFile(error);
            if (rc != QVX_OK) {
                return rc;
            }
            continue;
        }
        // m_frame is advanced before the read is checked, so CurrentIndex (m_frame - 1) names the
        // frame just read, even one that is then passed over.
        const int rc = m_file.ReadFrame(m_frame++, frame);
        if (rc != QVX_OK) {
            *error = m_path + ": frame " + std::to_string(m_frame - 1) + " cannot be read (" +
                     CodeText(rc) + ")";
            return rc;
        }
        // The data-less record that ends a recording is not a frame the camera sent.
        if (frame->m_dataSize <= 0 || (m_from >= 0 && frame->m_recvTime < m_from) ||
            (m_to >= 0 && frame->m_recvTime > m_to)) {
            continue;
        }
        return QVX_OK;
    }
}

}  // namespace qcli
