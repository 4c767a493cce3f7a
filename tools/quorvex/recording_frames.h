#ifndef QUORVEX_TOOLS_QUORVEX_RECORDING_FRAMES_H
#define QUORVEX_TOOLS_QUORVEX_RECORDING_FRAMES_H

#include <quorvex/meta_data_file.h>
#include <quorvex/save_meta.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_view.h"

namespace qcli {

// The frames a camera recorded in a time range, in order, read from the data files of its
// catalogue items through the strict reader; the records that end recordings are passed over. A
// file that breaks the format stops the walk with the reader's account of it; a file the catalogue
// counts but that is not there (never created, or removed) is skipped.
class CRecordingFrames {
public:
    CRecordingFrames(CSaveMeta& catalogue, std::string root);

    // Frames received in [from, to] (seconds since 1970; -1: unbounded). False with the
    // reason when the catalogue cannot be read or holds no recording of the range.
    bool Open(const SDeviceRef& device, int64_t from, int64_t to, std::string* error);
    // The next frame; its data stays valid until the next call. 1, 1000 at the end, or a
    // negative code with the reason.
    int Next(META_DATA* frame, std::string* error);

    // The file and the frame index of the frame last handed out.
    const std::string& CurrentFile() const { return m_path; }
    int CurrentIndex() const { return m_frame - 1; }
    const std::vector<SDwbRecItem>& Items() const { return m_items; }

private:
    int OpenNextFile(std::string* error);

    CSaveMeta& m_catalogue;
    std::string m_root;
    std::vector<SDwbRecItem> m_items;
    int64_t m_from = -1;
    int64_t m_to = -1;
    size_t m_item = 0;
    long m_fileNumber = -1;
    int m_frame = 0;
    std::string m_path;
    CMetaDataFile m_file;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RECORDING_FRAMES_H
