/*
 * Counts every write, open and truncate made by the files of one opener against a shared plan, and
 * turns the planned call into an error. CFaultFile passes every other operation straight to the
 * real file it wraps. A failing write can still pass a prefix of its bytes to the real file before
 * the error is returned.
 */
#include "common/fault_file.h"

#include <algorithm>

namespace testkit {

int SFaultPlan::NextWrite(size_t size, size_t* keep) {
    // The hook runs before the mutex is taken, so a hook that calls back into the opener
    // (Writes(), say) cannot deadlock on this non-recursive mutex.
    if (beforeChange) {
        beforeChange();
    }
    std::lock_guard<std::mutex> guard(mutex);
    ++writes;
    *keep = size;
    if (failWriteAt == 0 || writes != failWriteAt) {
        return 0;
    }
    // Clearing the target makes the fault fire only once. The kept bytes are capped at the write's
    // size: with keepBytes 100, a 40-byte write lets all 40 through.
    failWriteAt = 0;
    *keep = std::min(keepBytes, size);
    return writeError;
}

int SFaultPlan::NextOpen() {
    std::lock_guard<std::mutex> guard(mutex);
    ++opens;
    if (failOpenAt == 0 || opens != failOpenAt) {
        return 0;
    }
    failOpenAt = 0;
    return openError;
}

int SFaultPlan::NextTruncate() {
    if (beforeChange) {
        beforeChange();
    }
    std::lock_guard<std::mutex> guard(mutex);
    ++truncates;
    if (failTruncateAt == 0 || truncates != failTruncateAt) {
        return 0;
    }
    failTruncateAt = 0;
    return truncateError;
}

int CFaultFile::WriteAt(int64_t offset, const void* data, size_t size) {
    size_t keep = 0;
    int error = m_plan->NextWrite(size, &keep);
    if (error == 0) {
        return m_inner->WriteAt(offset, data, size);
    }
    // The partial prefix goes to the same offset. Its own result is ignored, and the planned error
    // is what the caller sees.
    if (keep > 0) {
        m_inner->WriteAt(offset, data, keep);
    }
    return error;
}

int CFaultFile::Append(const void* data, size_t size) {
    int64_t end = 0;
    int error = m_inner->Size(&end);
    // Append becomes a WriteAt at the current end, so it is counted and can fail exactly like any
    // other write.
    return error != 0 ? error : WriteAt(end, data, size);
}

int CFaultFile::MapForWriting(int64_t offset, size_t size, uint8_t** view) {
    {
        std::lock_guard<std::mutex> guard(m_plan->mutex);
        // The plan's mutex is held only to read the flag. With views off, the call goes to the
        // plat::CFile base implementation and not to the inner file.
        if (!m_plan->views) {
            return plat::CFile::MapForWriting(offset, size, view);
        }
    }
    return m_inner->MapForWriting(offset, size, view);
}

int CFaultFile::Close() {
    // Close is never counted or failed by the plan; it only runs the hook.
    if (m_plan->beforeChange) {
        m_plan->beforeChange();
    }
    return m_inner->Close();
}

int CFaultFile::Truncate(int64_t size) {
    int error = m_plan->NextTruncate();
    return error != 0 ? error : m_inner->Truncate(size);
}

}  // namespace testkit
