// CAlarmSearchRun: the data files of one catalogue item, each read whole and held to its
// format before any of its frames is evaluated.
#include <cstdio>

#include "facade/alarm_search_run.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

constexpr const char* kTag = "CAlarmSearch::Run";
// More data files than one hour of any camera fills (4096 frames each): a count beyond this
// is not believed.
constexpr long kMaxFilesPerItem = 3600;

}  // namespace

bool CAlarmSearchRun::DataFilePath(const SDwbRecItem& item, long index, std::string& path) {
    std::string root = m_root;
    if (root.empty()) {
        root = utf8path::WithTrailingSeparator(item.FullPath);
        if (root.empty()) {
            CMetaFileLogger::Instance().Print(
                kLogError, kTag, "[Device %ld] GetStorageLocationPath fail.", m_deviceID);
            return false;
        }
    }
    char name[64];
    std::snprintf(name, sizeof(name), "_%06ld.", index);
    path = root + item.SubDirectory + item.FileName + name + m_ext;
    if (path.size() > utf8path::kMaxPath) {
        CMetaFileLogger::Instance().Print(kLogError, kTag, "[Device %ld] Path too long: %s.",
                                          m_deviceID, path.c_str());
        return false;
    }
    return true;
}

CAlarmSearchRun::EStep CAlarmSearchRun::SearchItem(const SDwbRecItem& item) {
    long files = item.NumberOfFiles;
    if (files > kMaxFilesPerItem) {
        CMetaFileLogger::Instance().Print(
            kLogWarning, kTag, "[Device %ld] Item %s claims %ld data files; reading %ld.",
            m_deviceID, item.FileName, files, kMaxFilesPerItem);
        files = kMaxFilesPerItem;
    }
    std::string path;
    for (long index = 0; index < files; ++index) {
        if (!DataFilePath(item, index, path)) {
            ++m_progress.filesSkipped;
            continue;
        }
        const EStep step = SearchFile(path.c_str());
        if (step != kGoOn) {
            return step;
        }
    }
    return kGoOn;
}

CAlarmSearchRun::EStep CAlarmSearchRun::SearchFile(const char* path) {
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    if (!m_started) {
        // A file that ended before the start is passed over by its header alone, as a player
        // opening at the start passes it over.
        uint8_t header[datafile::kHeaderSize];
        size_t done = 0;
        if (m_image.ReadHead(path, header, sizeof(header), &done) == 0 && done == sizeof(header) &&
            datafile::Version(header) == datafile::kVersion &&
            static_cast<int64_t>(datafile::LastTime(header)) < m_start) {
            return kGoOn;
        }
    }
    const int r = m_reader.Open(path);
    if (r != QVX_OK) {
        ++m_progress.filesSkipped;
        log.Print(kLogError, kTag, "[Device %ld] Data file %s skipped (%d): %s.", m_deviceID, path,
                  r, m_reader.Problem().c_str());
        return kGoOn;
    }
    ++m_progress.filesRead;
    m_invalidInFile = 0;
    m_truncatedInFile = 0;
    const EStep step = SearchRecords();
    m_reader.Close();
    // One line per file, not one per frame: a damaged hour would otherwise flood the log.
    if (m_invalidInFile > 0) {
        log.Print(kLogError, kTag, "[Device %ld] BinaryMetadata invalid in %d frames of %s.",
                  m_deviceID, m_invalidInFile, path);
    }
    if (m_truncatedInFile > 0) {
        log.Print(kLogWarning, kTag,
                  "[Device %ld] Too many objects. m_numObject is truncated in %d frames of %s.",
                  m_deviceID, m_truncatedInFile, path);
    }
    return step;
}
