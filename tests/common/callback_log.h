#ifndef QUORVEX_TESTS_COMMON_CALLBACK_LOG_H
#define QUORVEX_TESTS_COMMON_CALLBACK_LOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quorvex/meta_data.h"

namespace testkit {

using Clock = std::chrono::steady_clock;

// One call of the host callback, copied while the call ran.
struct SEvent {
    int cam = 0;
    int status = 0;
    std::string text;  // "(null)" for none
    bool hasText2 = false;
    std::string text2;
    bool hasFrame = false;
    META_DATA meta{};
    std::vector<uint8_t> data;
    bool gridChanged = false;
    Clock::time_point at;
};

// Collects the callback's calls; pass Callback and the object as the user pointer.
class CEventLog {
public:
    static void Callback(int cam, void* user, META_DATA* frame, int status, const char* text,
                         const char* text2, bool gridChanged);

    std::vector<SEvent> All();
    std::vector<SEvent> Frames();
    // (status, text) of the calls without a frame, in order.
    std::vector<std::pair<int, std::string>> Errors();
    int FrameCount();
    // Index-free check of whether an error call (status, text) happened.
    bool Saw(int status, const std::string& text);
    void Clear();
    // Waits until pred holds for the calls so far, at most timeoutMs; true when it did.
    bool WaitFor(const std::function<bool(const std::vector<SEvent>&)>& pred, int timeoutMs);
    bool WaitForFrames(int count, int timeoutMs);
    // The same for the frames of one slot.
    std::vector<SEvent> FramesOf(int cam);
    bool WaitForFramesOf(int cam, int count, int timeoutMs);
    bool WaitForError(int status, const std::string& text, int timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SEvent> m_events;
};

long MsBetween(Clock::time_point from, Clock::time_point to);

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_CALLBACK_LOG_H
