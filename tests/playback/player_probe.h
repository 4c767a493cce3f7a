#ifndef QUORVEX_TESTS_PLAYBACK_PLAYER_PROBE_H
#define QUORVEX_TESTS_PLAYBACK_PLAYER_PROBE_H

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "playback/meta_player.h"
#include "playback_kit.h"

namespace playkit {

// A player that keeps its log lines.
class CProbePlayer : public CMetaPlayer {
public:
    // The thread logs through WriteLog: it ends before this object's members go.
    ~CProbePlayer() override { Stop(); }

    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

protected:
    void WriteLog(int level, const char* tag, const char* message) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(std::to_string(level) + " " + tag + " " + message);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Frames that reach the callback, with the moment each arrived.
struct SCollector {
    std::mutex mutex;
    std::vector<SGot> frames;
    std::vector<uint32_t> arrivals;
    std::vector<bool> gridChanged;
    plat::CEvent arrived{false, false};

    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return frames.size();
    }
    // Waits until n frames have arrived or ms have passed; true when they have.
    bool WaitFor(size_t n, uint32_t ms) {
        const uint32_t start = plat::TickCount();
        while (Count() < n) {
            const uint32_t spent = plat::TickCount() - start;
            if (spent >= ms) {
                return false;
            }
            arrived.Wait(ms - spent);
        }
        return true;
    }
};

extern "C" inline void CollectFrame(int /*cam*/, void* user, META_DATA* frame, int status,
                                    const char* /*text*/, const char* /*text2*/, bool grid) {
    auto* c = static_cast<SCollector*>(user);
    if (frame == nullptr || status != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(c->mutex);
        c->frames.push_back(Got(static_cast<uint32_t>(frame->m_recvTime),
                                static_cast<uint32_t>(frame->m_camTime), frame->m_timeStamp,
                                frame->m_dataSize, frame->m_pData));
        c->arrivals.push_back(plat::TickCount());
        c->gridChanged.push_back(grid);
    }
    c->arrived.Set();
}

// The frame at the player's position and every frame after it until a result other than 1,
// which goes to *last; at most limit of them, so that a player that never ends shows.
inline std::vector<SGot> StepAll(CMetaPlayer& player, int* last, int limit = 100000) {
    std::vector<SGot> got;
    SMetaSlice slice{};
    *last = player.GetCurrentMeta(&slice);
    for (int i = 0; *last == QVX_OK && i < limit; ++i) {
        got.push_back(Got(slice.m_recvTime, slice.m_camTime, slice.m_timeStamp, slice.m_dataSize,
                          slice.m_pData));
        *last = player.GetNextMeta(slice, &slice);
    }
    return got;
}

// Waits until the player's thread has ended; false after ms.
inline bool WaitIdle(CMetaPlayer& player, uint32_t ms) {
    const uint32_t start = plat::TickCount();
    while (player.ThreadState() != CMetaPlayer::kThreadIdle) {
        if (plat::TickCount() - start >= ms) {
            return false;
        }
        plat::SleepMs(5);
    }
    return true;
}

}  // namespace playkit

#endif  // QUORVEX_TESTS_PLAYBACK_PLAYER_PROBE_H
