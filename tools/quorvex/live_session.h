#ifndef QUORVEX_TOOLS_QUORVEX_LIVE_SESSION_H
#define QUORVEX_TOOLS_QUORVEX_LIVE_SESSION_H

#include <quorvex/quorvex.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame_analysis.h"

namespace qcli {

// What the library's stream thread reports for one camera slot, gathered by its callback for
// the command's own thread: frames and bytes received, the last stream event, and the alerts
// of the live frames when rules are loaded.
class CLiveSession {
public:
    // Frames run through `analysis` (null: none) on the stream thread, as they arrive.
    explicit CLiveSession(CFrameAnalysis* analysis) : m_pAnalysis(analysis) {}

    // The callback to hand to MetaBufferInitialize*, with this object as its user pointer.
    static void Callback(int cam, void* user, META_DATA* frame, int status, const char* text,
                         const char* text2, bool gridChanged);

    long Frames() const { return m_frames.load(); }
    long long Bytes() const { return m_bytes.load(); }
    // The last event without a frame, as "text (code text)"; empty when none came.
    std::string LastEvent(int* code) const;
    // The first one: what went wrong first when the stream never started.
    std::string FirstEvent(int* code) const;
    // The alerts found since the last call.
    std::vector<SFoundAlert> TakeAlerts();
    long AlertCount() const { return m_alertCount.load(); }
    // The last frame received with data (reception time, time stamp, size); false before one.
    bool LastFrame(int32_t* recvTime, uint32_t* timeStamp, int32_t* size) const;

private:
    void OnFrame(META_DATA* frame);
    void OnEvent(int status, const char* text);

    CFrameAnalysis* m_pAnalysis;
    std::atomic<long> m_frames{0};
    std::atomic<long long> m_bytes{0};
    std::atomic<long> m_alertCount{0};
    mutable std::mutex m_mutex;
    int m_lastCode = 0;
    std::string m_lastText;
    bool m_haveFrame = false;
    int32_t m_lastRecv = 0;
    uint32_t m_lastStamp = 0;
    int32_t m_lastSize = 0;
    int m_firstCode = 0;
    std::string m_firstText;
    std::vector<SFoundAlert> m_alerts;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_LIVE_SESSION_H
