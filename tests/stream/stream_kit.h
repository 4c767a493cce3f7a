#ifndef QUORVEX_TESTS_STREAM_STREAM_KIT_H
#define QUORVEX_TESTS_STREAM_STREAM_KIT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quorvex/meta_data.h"

namespace streamkit {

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
    bool WaitForError(int status, const std::string& text, int timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SEvent> m_events;
};

// Binary metadata of one frame: time block, object block of the given grid with `objects`
// objects, end marker.
std::vector<uint8_t> Frame(uint16_t gridWidth = 160, uint16_t gridHeight = 120, int objects = 2,
                           uint32_t seconds = 1715000000);
// One stream part as cameras send it; length overrides the announced Content-Length.
std::string Part(const std::string& data, uint32_t timeStamp = 1,
                 const std::string& camTim = "2024-05-06 Mon 07:08:09",
                 const std::string& length = "");
std::string Part(const std::vector<uint8_t>& data, uint32_t timeStamp = 1);
// The answer that opens a metadata stream.
std::string StreamHead();

long MsBetween(Clock::time_point from, Clock::time_point to);

}  // namespace streamkit

#endif  // QUORVEX_TESTS_STREAM_STREAM_KIT_H
