/*
 * Keeps the per-frame receive log behind a lock and trims it on every Append. Rates are worked out
 * from copies, so the host never holds the lock while computing.
 */
#include "stream/stream_statistics.h"

namespace {

// The span of a window whose newest entry is not after its oldest: large enough to drop
// the oldest entries whatever they hold.
constexpr uint32_t kNoSpan = 2147483646u;

}  // namespace

void CStreamStatistics::Append(int32_t bytes, uint32_t recvTime) {
    plat::CScopedLock lock(m_lock);
    m_entries.push_back(SEntry{bytes, recvTime});
    while (m_entries.size() > 1) {
        const uint32_t newest = m_entries.back().recvTime;
        const uint32_t oldest = m_entries.front().recvTime;
        // With times 10 to 15 held, appending 16 gives a span of 6, so 10 is dropped and 11 to 16
        // remain, a span of 5.
        const uint32_t span = newest > oldest ? newest - oldest : kNoSpan;
        if (span < kSpanSeconds) {
            break;
        }
        m_entries.pop_front();
    }
}

std::vector<CStreamStatistics::SEntry> CStreamStatistics::Snapshot() {
    plat::CScopedLock lock(m_lock);
    return std::vector<SEntry>(m_entries.begin(), m_entries.end());
}

void CStreamStatistics::Clear() {
    plat::CScopedLock lock(m_lock);
    m_entries.clear();
}

CStreamStatistics::EWindow CStreamStatistics::Check(const std::vector<SEntry>& window) {
    if (window.empty()) {
        return EWindow::kEmpty;
    }
    const uint32_t newest = window.back().recvTime;
    const uint32_t oldest = window.front().recvTime;
    // A window whose times do not increase counts as short, whatever its size.
    return newest > oldest && newest - oldest >= kRateSeconds ? EWindow::kFull : EWindow::kShort;
}

long CStreamStatistics::BytesPerSecond(const std::vector<SEntry>& window) {
    long long sum = 0;
    for (const SEntry& entry : window) {
        sum += entry.bytes;
    }
    // The sum of every entry is divided by five, whatever span the window actually covers.
    return static_cast<long>(sum / static_cast<long long>(kRateSeconds));
}

int CStreamStatistics::FramesPerSecond(const std::vector<SEntry>& window) {
    // Integer division: 32 entries give 6.
    return static_cast<int>(window.size() / kRateSeconds);
}
