#ifndef QUORVEX_TESTS_COMMON_FAULT_FILE_OPENER_H
#define QUORVEX_TESTS_COMMON_FAULT_FILE_OPENER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/fault_file.h"
#include "platform/file_opener.h"

namespace testkit {

// Real files that fail on request: the nth write from now with a given error (ENOSPC,
// EIO, ...) after part of its bytes reached the disk, the nth open, or the nth truncate.
// Each fault happens once. Thread-safe, so two writers may share one.
class CFaultFileOpener : public plat::CFileOpener {
public:
    CFaultFileOpener();

    int Open(const char* path, plat::EFileAccess access,
             std::unique_ptr<plat::CFile>* file) override;
    int CreateNew(const char* path, const void* initial, size_t size,
                  std::unique_ptr<plat::CFile>* file) override;

    // nth counts from 1 (the next write); keep bytes of the failing write land first.
    void FailWrite(int nth, int error, size_t keep = 0);
    void FailOpen(int nth, int error);
    void FailTruncate(int nth, int error);
    // Whether files opened from now on hand out views (off by default, so that every change
    // of a file is a write that can fail).
    void AllowViews(bool allow);
    // Runs check before every write, create, truncate and close of the files (set it before
    // the files are used).
    void OnEachChange(std::function<void()> check);
    // Writes seen so far.
    int Writes() const;

    // Cuts the file at path to length bytes, as a crash in the middle of a write would.
    static bool CutFile(const std::string& path, int64_t length);

private:
    std::shared_ptr<SFaultPlan> m_plan;
};

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_FAULT_FILE_OPENER_H
