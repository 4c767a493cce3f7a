// CMetaPlayer: the play thread, which delivers frames to the host at the pace at which they
// were recorded or at the pace of the host's clock, and its start and stop.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/thread.h"
#include "playback/meta_player.h"
#include "quorvex/error_codes.h"
#include "support/meta_file_logger.h"

namespace {

const char* const kTagPlay = "CMetaPlayer::Play";
const char* const kTagThread = "BufferPlayThread";

// The longest single wait: one below the "forever" of the event.
constexpr int64_t kLongestWaitMs = static_cast<int64_t>(plat::kWaitInfinite) - 1;

// Milliseconds between two frames in the direction of the replay: the camera's time stamps
// when they run that way, else the reception times. Never negative.
int64_t StepDelay(const SMetaSlice& prev, const SMetaSlice& next, int direction) {
    const int sign = direction == CMetaPlayer::kModeBackward ? -1 : 1;
    int64_t delay =
        sign * static_cast<int64_t>(static_cast<int32_t>(next.m_timeStamp - prev.m_timeStamp));
    if (delay < 0) {
        delay = sign * (static_cast<int64_t>(next.m_recvTime) - prev.m_recvTime) * 1000;
    }
    return std::max<int64_t>(delay, 0);
}

}  // namespace

void CMetaPlayer::SetThreadState(int state) {
    plat::CScopedLock lock(m_threadLock);
    m_threadState = state;
}

bool CMetaPlayer::ThreadStateIs(int state) {
    plat::CScopedLock lock(m_threadLock);
    return m_threadState == state;
}

long CMetaPlayer::SyncTime() {
    plat::CScopedLock lock(m_syncLock);
    return m_syncTime;
}

int64_t CMetaPlayer::PaceTime(const SMetaSlice& frame) const {
    return m_timeType == 0 ? static_cast<int64_t>(frame.m_recvTime)
                           : static_cast<int64_t>(frame.m_camTime);
}

bool CMetaPlayer::Wait(int64_t ms) {
    const uint32_t timeout = static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, kLongestWaitMs));
    return !m_wakeEvent.Wait(timeout);
}

int CMetaPlayer::Play(long time, int mode) {
    Stop();
    if (mode != kModeForward && mode != kModeBackward) {
        LogDevice(kLogError, kTagPlay, "Illegal PlayMode: %d.", mode);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    SetMode(mode);
    m_startTime = time;
    SetThreadState(kThreadStarting);
    m_startedEvent.Reset();
    if (!m_thread.Start([this] { BufferPlayThread(); })) {
        LogDevice(kLogError, kTagPlay, "Fail _beginthreadex: %d.", errno);
        SetThreadState(kThreadIdle);
        SetMode(kModeNone);
        return QVX_ERR_CANNOT_OPEN_DATA;
    }
    if (!m_startedEvent.Wait(plat::kWaitInfinite)) {
        LogDevice(kLogError, kTagPlay, "Fail WaitForSingleObject: %d.", errno);
    }
    if (ThreadStateIs(kThreadRunning)) {
        return QVX_OK;
    }
    m_thread.Join();
    return QVX_ERR_CANNOT_OPEN_DATA;
}

int CMetaPlayer::Stop() {
    if (m_thread.IsCurrent()) {
        // The thread cannot wait for itself: it is asked to end and does so after the call.
        LogDevice(kLogError, "CMetaPlayer::Stop", "Stop called on the play thread.");
        SetThreadState(kThreadStopping);
        m_wakeEvent.Set();
        return QVX_OK;
    }
    {
        plat::CScopedLock lock(m_threadLock);
        if (m_threadState == kThreadRunning) {
            m_threadState = kThreadStopping;
        }
    }
    Pause(false);
    m_wakeEvent.Set();
    if (m_thread.Joinable()) {
        m_thread.Join();
    }
    // A wake-up the thread did not take would cut the first wait of the next replay short.
    m_wakeEvent.Reset();
    m_ring.Clear();
    SetMode(kModeNone);
    m_deliveredEvent.Set();
    Close();
    return QVX_OK;
}

void CMetaPlayer::BufferPlayThread() {
    m_ring.Clear();
    if (!IsFileOpen() && Open(m_startTime, Direction(), true) != QVX_OK) {
        SetThreadState(kThreadIdle);
        SetMode(kModeNone);
        m_startedEvent.Set();
        return;
    }
    {
        // Before the start is confirmed: a sync time the host gives from then on holds.
        plat::CScopedLock lock(m_syncLock);
        m_syncTime = 0;
    }
    {
        plat::CScopedLock lock(m_threadLock);
        if (m_threadState == kThreadStarting) {
            m_threadState = kThreadRunning;
        }
    }
    m_startedEvent.Set();

    SMetaSlice prev{};
    SMetaSlice next{};
    long start = m_startTime;
    bool first = true;
    bool failed = false;
    while (ThreadStateIs(kThreadRunning)) {
        m_runEvent.Wait(plat::kWaitInfinite);
        if (!ThreadStateIs(kThreadRunning)) {
            break;
        }
        int64_t delay = 0;
        int result = QVX_OK;
        // The first frame, and the first after the position was moved, wait for the time
        // between the start time and their own.
        if (TakeRepositioned(&start) || first) {
            result = GetCurrentMeta(&next);
            if (result == QVX_OK) {
                prev = next;
                delay = std::llabs(static_cast<int64_t>(next.m_recvTime) - start) * 1000;
            }
        } else {
            result = GetNextMeta(prev, &next);
            delay = StepDelay(prev, next, Direction());
        }
        if (result != QVX_OK) {
            failed = result < 0;
            break;
        }
        if (!Pace(prev, next, std::max<int64_t>(delay, 1))) {
            break;
        }
        Deliver(next);
        prev = next;
        first = false;
    }
    if (failed) {
        Close();
    }
    SetThreadState(kThreadIdle);
    {
        // The end of the recordings stays visible: the host drains the ring after it.
        plat::CScopedLock lock(m_modeLock);
        if (m_playMode != kModeEnd) {
            m_playMode = kModeNone;
        }
    }
    m_deliveredEvent.Set();
}

bool CMetaPlayer::Pace(const SMetaSlice& prev, const SMetaSlice& next, int64_t delay) {
    for (;;) {
        const int64_t cur = PaceTime(prev);
        const int64_t nxt = PaceTime(next);
        const int64_t sync = SyncTime();
        if (CMetaFileLogger::Instance().Level() >= kLogDebug) {
            LogDevice(kLogDebug, kTagThread, "Current[%lld] Next[%lld] SyncTime[%lld]",
                      static_cast<long long>(cur), static_cast<long long>(nxt),
                      static_cast<long long>(sync));
        }
        const bool synchronised = sync != 0 && !(cur == nxt && nxt == sync);
        int64_t wait = delay;
        switch (Direction()) {
            case kModeForward:
                if (synchronised && (sync < cur || sync >= nxt)) {
                    if (cur <= sync) {
                        wait = 0;  // behind the host's clock: at once
                    } else {
                        wait = (cur - sync) * 1000;  // ahead of it
                        delay = 1;
                    }
                }
                break;
            case kModeBackward:
                if (synchronised && (cur < sync || sync <= nxt)) {
                    if (sync <= cur) {
                        wait = 0;
                    } else {
                        wait = (sync - cur) * 1000;
                        delay = 1;
                    }
                }
                break;
            default:
                Close();
                return false;
        }
        if (wait <= 0 || Wait(wait)) {
            return true;
        }
        // Woken: by Stop, or by a new sync time, which is looked at again.
        if (!ThreadStateIs(kThreadRunning)) {
            return false;
        }
    }
}

void CMetaPlayer::Deliver(const SMetaSlice& frame) {
    const SMetaFrameHeader header{0, frame.m_recvTime, frame.m_camTime, frame.m_timeStamp};
    m_ring.Add(header, frame.m_pData, frame.m_dataSize, true);
    m_deliveredEvent.Set();
    if (m_callback == nullptr) {
        return;
    }
    bool invalid = false;
    const bool changed = UpdateGeometry(frame, &invalid);
    if (invalid) {
        char message[CMetaFileLogger::kLineBufferSize];
        std::snprintf(message, sizeof(message), "ID[%s]: BinaryMetadata invalid.", m_deviceName);
        WriteLog(kLogError, "CQuorvex::Parse", message);
    }
    META_DATA meta{static_cast<int32_t>(frame.m_camTime), frame.m_timeStamp,
                   static_cast<int32_t>(frame.m_recvTime), frame.m_dataSize,
                   frame.m_dataSize > 0 ? frame.m_pData : nullptr};
    m_callback(m_cam, m_pUser, &meta, QVX_OK, nullptr, nullptr, changed);
}
