/*
 * Collects the library's callbacks into a mutex-guarded list of SEvent so that tests can inspect
 * them and wait for them. Callback gets its CEventLog from the user pointer. It copies the frame
 * header and data bytes into the event, appends it under the lock and wakes waiters. Readers take
 * a copy of the list under the lock through All and then filter it. The WaitFor family blocks on
 * the condition variable until a predicate over the live list holds or the timeout passes.
 */
#include "common/callback_log.h"

#include <algorithm>

namespace testkit {

void CEventLog::Callback(int cam, void* user, META_DATA* frame, int status, const char* text,
                         const char* text2, bool gridChanged) {
    // The user pointer given when the callback was registered must point at a live CEventLog.
    auto* log = static_cast<CEventLog*>(user);
    SEvent event;
    event.cam = cam;
    event.status = status;
    // A null text is stored as "(null)". A null text2 becomes "", and hasText2 keeps it apart from
    // a real empty string.
    event.text = text == nullptr ? "(null)" : text;
    event.hasText2 = text2 != nullptr;
    event.text2 = text2 == nullptr ? "" : text2;
    event.hasFrame = frame != nullptr;
    if (frame != nullptr) {
        // The copied header's m_pData still refers to the caller's buffer; only event.data holds a
        // copy of the bytes.
        event.meta = *frame;
        if (frame->m_pData != nullptr && frame->m_dataSize > 0) {
            event.data.assign(frame->m_pData, frame->m_pData + frame->m_dataSize);
        }
    }
    event.gridChanged = gridChanged;
    event.at = Clock::now();
    {
        std::lock_guard<std::mutex> guard(log->m_mutex);
        log->m_events.push_back(std::move(event));
    }
    // Called after the lock is released; each waiter re-checks its predicate under the lock.
    log->m_changed.notify_all();
}

// Returns a copy, so callers iterate without holding the lock while Callback goes on appending.
std::vector<SEvent> CEventLog::All() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

std::vector<SEvent> CEventLog::Frames() {
    std::vector<SEvent> frames;
    for (SEvent& e : All()) {
        if (e.hasFrame) {
            frames.push_back(std::move(e));
        }
    }
    return frames;
}

// An event without a frame is treated as a status report, and only its status and text are kept.
std::vector<std::pair<int, std::string>> CEventLog::Errors() {
    std::vector<std::pair<int, std::string>> errors;
    for (const SEvent& e : All()) {
        if (!e.hasFrame) {
            errors.emplace_back(e.status, e.text);
        }
    }
    return errors;
}

int CEventLog::FrameCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [](const SEvent& e) { return e.hasFrame; }));
}

// Both the status and the text must match exactly.
bool CEventLog::Saw(int status, const std::string& text) {
    const auto errors = Errors();
    return std::find(errors.begin(), errors.end(), std::make_pair(status, text)) != errors.end();
}

void CEventLog::Clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.clear();
}

bool CEventLog::WaitFor(const std::function<bool(const std::vector<SEvent>&)>& pred,
                        int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The predicate is checked once under the lock before waiting, so an event already logged
    // returns true at once. The call returns false if the predicate still fails when the timeout
    // runs out.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(m_events); });
}

bool CEventLog::WaitForFrames(int count, int timeoutMs) {
    return WaitFor(
        [count](const std::vector<SEvent>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [](const SEvent& e) { return e.hasFrame; }) >= count;
        },
        timeoutMs);
}

std::vector<SEvent> CEventLog::FramesOf(int cam) {
    std::vector<SEvent> frames;
    for (SEvent& e : All()) {
        if (e.hasFrame && e.cam == cam) {
            frames.push_back(std::move(e));
        }
    }
    return frames;
}

bool CEventLog::WaitForFramesOf(int cam, int count, int timeoutMs) {
    return WaitFor(
        [cam, count](const std::vector<SEvent>& events) {
            return std::count_if(events.begin(), events.end(), [cam](const SEvent& e) {
                       return e.hasFrame && e.cam == cam;
                   }) >= count;
        },
        timeoutMs);
}

bool CEventLog::WaitForError(int status, const std::string& text, int timeoutMs) {
    return WaitFor(
        [&](const std::vector<SEvent>& events) {
            return std::any_of(events.begin(), events.end(), [&](const SEvent& e) {
                return !e.hasFrame && e.status == status && e.text == text;
            });
        },
        timeoutMs);
}

// duration_cast truncates toward zero. The result is negative when to comes before from.
long MsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace testkit
