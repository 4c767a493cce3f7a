#ifndef QUORVEX_TESTS_COMMON_FAULT_FILE_H
#define QUORVEX_TESTS_COMMON_FAULT_FILE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/file.h"

namespace testkit {

// The faults still to come, shared by a CFaultFileOpener and every file it opened. Counts
// run over all those files together, in the order the operations happen.
struct SFaultPlan {
    std::mutex mutex;
    int writes = 0;       // writes seen so far (WriteAt, Append, first bytes of a create)
    int opens = 0;        // opens and creates seen so far
    int failWriteAt = 0;  // the write number that fails, 0 for none
    int writeError = 0;
    size_t keepBytes = 0;  // bytes of the failing write that still reach the file
    int failOpenAt = 0;
    int openError = 0;
    int failTruncateAt = 0;  // counted over truncates
    int truncates = 0;
    int truncateError = 0;
    bool views = false;  // whether files hand out views of themselves
    // Called before every write, create, truncate and close (set before use).
    std::function<void()> beforeChange;

    // Counts a write; returns the error it must fail with (0: none) and how many of its
    // bytes land first.
    int NextWrite(size_t size, size_t* keep);
    int NextOpen();
    int NextTruncate();
};

// A real file whose writes and truncates fail when the plan says so.
class CFaultFile : public plat::CFile {
public:
    CFaultFile(std::unique_ptr<plat::CFile> inner, std::shared_ptr<SFaultPlan> plan)
        : m_inner(std::move(inner)), m_plan(std::move(plan)) {}

    int WriteAt(int64_t offset, const void* data, size_t size) override;
    int Append(const void* data, size_t size) override;
    int ReadAt(int64_t offset, void* data, size_t size, size_t* done) override {
        return m_inner->ReadAt(offset, data, size, done);
    }
    int Size(int64_t* size) override { return m_inner->Size(size); }
    int Truncate(int64_t size) override;
    int Sync() override { return m_inner->Sync(); }
    // Stores through a view cannot be made to fail: views are handed out only when the
    // plan allows them.
    int MapForWriting(int64_t offset, size_t size, uint8_t** view) override;
    int Close() override;

private:
    std::unique_ptr<plat::CFile> m_inner;
    std::shared_ptr<SFaultPlan> m_plan;
};

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_FAULT_FILE_H
