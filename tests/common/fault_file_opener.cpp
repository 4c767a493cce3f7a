/*
 * Opens real files through the system opener and wraps each one in a CFaultFile that shares this
 * opener's single SFaultPlan, so counts and pending faults span all of its files. Each Fail* call
 * arms a fault relative to the count at the moment of the call. A planned open or create failure
 * returns before the system opener is reached, so no file is touched and *file is left as it was.
 */
#include "common/fault_file_opener.h"

#include <unistd.h>

namespace testkit {

CFaultFileOpener::CFaultFileOpener() : m_plan(std::make_shared<SFaultPlan>()) {}

int CFaultFileOpener::Open(const char* path, plat::EFileAccess access,
                           std::unique_ptr<plat::CFile>* file) {
    // The open is counted even when the real open later fails, so failed opens advance the count
    // too.
    int error = m_plan->NextOpen();
    if (error != 0) {
        return error;
    }
    std::unique_ptr<plat::CFile> inner;
    error = plat::CFileOpener::System().Open(path, access, &inner);
    if (error == 0) {
        *file = std::make_unique<CFaultFile>(std::move(inner), m_plan);
    }
    return error;
}

int CFaultFileOpener::CreateNew(const char* path, const void* initial, size_t size,
                                std::unique_ptr<plat::CFile>* file) {
    int error = m_plan->NextOpen();
    if (error != 0) {
        return error;
    }
    // The first bytes are one write; failing it creates nothing, as with the real opener.
    size_t keep = 0;
    // A create advances both counters, first the open and then the write. Either fault returns
    // before the file exists.
    error = m_plan->NextWrite(size, &keep);
    if (error != 0) {
        return error;
    }
    std::unique_ptr<plat::CFile> inner;
    error = plat::CFileOpener::System().CreateNew(path, initial, size, &inner);
    if (error == 0) {
        *file = std::make_unique<CFaultFile>(std::move(inner), m_plan);
    }
    return error;
}

void CFaultFileOpener::FailWrite(int nth, int error, size_t keep) {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    // The target is absolute: with 4 writes already seen, FailWrite(2, ...) fails the sixth write
    // overall, whichever file makes it.
    m_plan->failWriteAt = m_plan->writes + nth;
    m_plan->writeError = error;
    m_plan->keepBytes = keep;
}

void CFaultFileOpener::FailOpen(int nth, int error) {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    // Creates count as opens, so a pending open fault can hit a CreateNew as well.
    m_plan->failOpenAt = m_plan->opens + nth;
    m_plan->openError = error;
}

void CFaultFileOpener::FailTruncate(int nth, int error) {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    m_plan->failTruncateAt = m_plan->truncates + nth;
    m_plan->truncateError = error;
}

void CFaultFileOpener::OnEachChange(std::function<void()> check) {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    // NextWrite, NextTruncate and Close read the hook without the lock, which is why it must be
    // set before the files are in use.
    m_plan->beforeChange = std::move(check);
}

void CFaultFileOpener::AllowViews(bool allow) {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    // MapForWriting reads the flag on every call, so the setting also applies to files that are
    // already open.
    m_plan->views = allow;
}

int CFaultFileOpener::Writes() const {
    std::lock_guard<std::mutex> guard(m_plan->mutex);
    return m_plan->writes;
}

bool CFaultFileOpener::CutFile(const std::string& path, int64_t length) {
    // The cut goes straight through POSIX truncate on the path, so it bypasses the plan and moves
    // no counter.
    return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

}  // namespace testkit
