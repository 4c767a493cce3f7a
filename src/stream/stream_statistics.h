#ifndef QUORVEX_STREAM_STREAM_STATISTICS_H
#define QUORVEX_STREAM_STREAM_STATISTICS_H

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"

// The receive rates of one camera stream: one entry per frame with data, (bytes, reception
// second), oldest first, trimmed to the last six distinct seconds. The rates are averages
// over five seconds of the window. The receiving thread appends; host threads take copies.
class CStreamStatistics {
public:
    struct SEntry {
        int32_t bytes;
        uint32_t recvTime;
    };
    // Entries older than this many seconds before the newest one leave the window.
    static constexpr uint32_t kSpanSeconds = 6;
    // The divisor of the rates, and the span a window must cover to give them.
    static constexpr uint32_t kRateSeconds = 5;

    enum class EWindow { kFull, kEmpty, kShort };

    // Adds a frame at the newest end and trims the oldest entries. A reception time that is
    // not after the oldest entry's (the same second, or a clock set back) leaves only the
    // newest entry.
    void Append(int32_t bytes, uint32_t recvTime);
    std::vector<SEntry> Snapshot();
    void Clear();

    // Whether a copied window spans the kRateSeconds that the rates need.
    static EWindow Check(const std::vector<SEntry>& window);
    static long BytesPerSecond(const std::vector<SEntry>& window);
    static int FramesPerSecond(const std::vector<SEntry>& window);

private:
    plat::CCriticalSection m_lock;
    std::deque<SEntry> m_entries QVX_GUARDED_BY(m_lock);
};

#endif  // QUORVEX_STREAM_STREAM_STATISTICS_H
