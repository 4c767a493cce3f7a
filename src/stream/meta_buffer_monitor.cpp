// CMetaBuffer's live side: the full initialisation of a slot, the monitor thread with its
// stream connections and reconnection, and starting and stopping it.
#include <cerrno>
#include <memory>
#include <new>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "stream/meta_buffer.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTagInitialize = "CMetaBuffer::Initialize";
constexpr const char* kTagStart = "CMetaBuffer::StartMonitor";
constexpr const char* kTagStop = "CMetaBuffer::StopMonitor";
constexpr const char* kTagConnection = "CMetaBuffer::EstablishConnection";

CMetaFileLogger& Logger() {
    return CMetaFileLogger::Instance();
}

}  // namespace

// The steps run in a fixed order and stop at the first failure. The request step copies the device
// name into m_deviceName, which the ring buffer and every later log line then use. The ring is set
// up before the peer, so a failed ring leaves the host unresolved and no callback is stored.
int CMetaBuffer::Initialize(const char* baseDir, const char* deviceName, const char* host,
                            uint16_t port, int slotCount, uint32_t timeoutMs, int /*dateOrder*/,
                            const char* dataExt, const char* streamPath, const char* user,
                            const char* password, MetaCallback callback, int cameraIndex,
                            void* context, CSaveMeta* saveMeta, long deviceID,
                            long storageLocationID, const char* commandPrefix) {
    int result = InitializeRequest(deviceName, commandPrefix, streamPath, user, password);
    if (result != QVX_OK) {
        return result;
    }
    result = Init(slotCount, baseDir, m_deviceName, dataExt, saveMeta, deviceID, storageLocationID);
    if (result != QVX_OK) {
        Logger().Print(kLogError, kTagInitialize, "[%s] Ring buffer init error: %d.", m_deviceName,
                       result);
        return result;
    }
    return InitializePeer(host, port, timeoutMs, callback, cameraIndex, context);
}

// This is true only on the monitor thread, so a host thread running RequestCGI through the same
// wait helpers is never cut short by a stop, even while m_stopEvent is set.
bool CMetaBuffer::StopRequested() {
    return m_monitorThreadId.load() == plat::CurrentThreadId() && m_stopEvent.IsSignalled();
}

namespace {

// Waits in short slices so that a stop request is seen within one of them.
template <typename Wait, typename Stop>
int SlicedWait(uint32_t timeoutMs, uint32_t sliceMs, Wait wait, Stop stop) {
    // Elapsed time is an unsigned difference of ticks, so a tick counter that wraps still gives
    // the right span. For example, with timeoutMs 250 and slices of 100, the waits are 100, 100
    // and then 50 ms. The last wait's result is returned as it stands, because remaining no longer
    // exceeds a slice.
    const uint32_t start = plat::TickCount();
    for (;;) {
        if (stop()) {
            return 0;
        }
        const uint32_t elapsed = plat::TickCount() - start;
        const uint32_t remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        const int ready = wait(remaining < sliceMs ? remaining : sliceMs);
        // A ready or failed wait ends the loop at once; a slice that timed out goes round again
        // unless it was the last one.
        if (ready != 0 || remaining <= sliceMs) {
            return ready;
        }
    }
}

}  // namespace

int CMetaBuffer::WaitReadable(plat::SocketHandle s, uint32_t timeoutMs) {
    return SlicedWait(
        timeoutMs, kStopPollMs, [s](uint32_t ms) { return plat::SocketWaitReadable(s, ms); },
        [this] { return StopRequested(); });
}

int CMetaBuffer::WaitWritable(plat::SocketHandle s, uint32_t timeoutMs) {
    return SlicedWait(
        timeoutMs, kStopPollMs, [s](uint32_t ms) { return plat::SocketWaitWritable(s, ms); },
        [this] { return StopRequested(); });
}

// Only a running monitor is refused here. The parameters are checked before the old thread is
// joined, so a refused call leaves everything as it was.
int CMetaBuffer::StartMonitor(uint32_t timeoutMs, bool queryInfo) {
    {
        plat::CScopedLock lock(m_stateLock);
        if (m_monitorState == kMonitoring) {
            Logger().Print(kLogWarning, kTagStart, "[%s] Monitoring now.", m_deviceName);
            return QVX_ERR_ALREADY_STARTED;
        }
    }
    if (timeoutMs == 0) {
        Logger().Print(kLogError, kTagStart, "[%s] Empty timeout value.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // A thread that ended on its own (a stream it could not read) is still to be joined.
    if (m_thread.Joinable()) {
        m_thread.Join();
    }
    SetQueryInfo(queryInfo);
    m_timeoutMs = timeoutMs;
    // Both events are reset before the new thread exists. A stop left from the previous run would
    // otherwise cut the new thread's pauses and waits short, and a stale start signal would end
    // the wait below at once.
    m_stopEvent.Reset();
    m_startEvent.Reset();
    SetMonitorState(kStarting);
    // If the thread cannot start, the state goes back to kIdle, so a later StartMonitor can try
    // again.
    if (!m_thread.Start([this] { MonitorThread(); })) {
        Logger().Print(kLogError, kTagStart, "[%s] Fail _beginthreadex: %d.", m_deviceName, errno);
        SetMonitorState(kIdle);
        return QVX_ERR_THREAD;
    }
    // The thread confirms its start before its first camera request; one that ends without
    // doing so is noticed by its state.
    while (!m_startEvent.Wait(kStopPollMs)) {
        if (MonitorState() == kIdle) {
            break;
        }
    }
    if (MonitorState() == kMonitoring) {
        return QVX_OK;
    }
    // The thread ended, or is ending, on its own; joining it first makes its final SetLastError
    // visible to LastError.
    m_thread.Join();
    return LastError();
}

// Recording is stopped before the thread ends. kStopping is set only over kMonitoring, so an idle
// or starting slot keeps its state. The stop event then ends the thread's pause and its sliced
// socket waits.
int CMetaBuffer::StopMonitor() {
    StopRecording();
    {
        plat::CScopedLock lock(m_stateLock);
        if (m_monitorState == kMonitoring) {
            m_monitorState = kStopping;
        }
    }
    m_stopEvent.Set();
    if (m_thread.Joinable()) {
        if (m_thread.IsCurrent()) {
            // Called from the callback: the thread cannot wait for itself.
            Logger().Print(kLogError, kTagStop, "[%s] Fail WaitForSingleObject: %d.", m_deviceName,
                           EDEADLK);
            return QVX_ERR_THREAD;
        }
        m_thread.Join();
    }
    // The data file is flushed, closed and the ring emptied only after the join, so no frame from
    // the monitor thread can reach the ring meanwhile.
    FlushEndTime(true);
    CloseDataFile();
    Clear();
    return QVX_OK;
}

// The stored thread id is what lets StopRequested answer true on this thread alone. Each pass of
// the inner loop runs the inquiry and then one stream connection, and its result becomes the last
// error. A Digest switch sets m_reconnect and leaves the inner loop. The outer loop then clears
// the flag and connects again without a pause. Any other ending waits up to kReconnectPauseMs
// unless the stop event comes first.
void CMetaBuffer::MonitorThread() {
    m_monitorThreadId.store(plat::CurrentThreadId());
    SetLastError(QVX_OK);
    for (bool running = true; running;) {
        m_reconnect = false;
        for (;;) {
            const int state = MonitorState();
            if (state != kMonitoring && state != kStarting) {
                running = false;
                break;
            }
            int result = GetCameraInfo();
            if (result == QVX_OK) {
                result = EstablishConnection();
            }
            SetLastError(result);
            // Stopped, or the stream was found unreadable: no pause before ending.
            if (MonitorState() != kMonitoring) {
                running = false;
                break;
            }
            if (m_reconnect) {
                break;
            }
            m_stopEvent.Wait(kReconnectPauseMs);
        }
    }
    // The state goes to kIdle on every exit, and this is what StartMonitor's wait watches for.
    SetMonitorState(kIdle);
    CloseSocket();
    m_monitorThreadId.store(0);
}

// When the connection failed because of a stop, the earlier last error is kept and no event
// reaches the host.
int CMetaBuffer::EstablishConnection() {
    m_socket = Connect(m_timeoutMs);
    if (!m_socket) {
        if (StopRequested()) {
            return LastError();
        }
        SetLastError(plat::SocketLastError());
        Notify(QVX_ERR_TIMEOUT, "Connection Timeout");
        return QVX_ERR_TIMEOUT;
    }
    // This runs before the send, so a Digest answer already sent once goes out with the next nonce
    // count.
    RenewDigestAnswer();
    const long requestLength = static_cast<long>(m_streamRequest.size());
    // A partial send counts as a failure just like no send at all.
    if (SendAll(m_socket.Get(), m_streamRequest.data(), requestLength) < requestLength) {
        SetLastError(plat::SocketLastError());
        CloseSocket();
        Notify(QVX_ERR_WINSOCK, "Send Failed");
        return QVX_ERR_TIMEOUT;
    }
    // A stop, or an inquiry that left the slot idle, during the connect or the send ends the
    // connection before any data is read.
    if (MonitorState() != kMonitoring) {
        CloseSocket();
        return LastError();
    }

    // The receive buffer lives as long as this connection.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReceiveBufferSize]);
    if (!buffer) {
        CloseSocket();
        Logger().Print(kLogError, kTagConnection, "[%s] Receive buffer alloc err: %d.",
                       m_deviceName, ENOMEM);
        Notify(QVX_ERR_MEMORY_ALLOCATION, "Memory error");
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    // Each connection reads its response's status line anew and drops the discard flag of the
    // previous one.
    BeginResponse();
    int fill = 0;
    for (;;) {
        // m_reconnect is set from Parse through SwitchToDigest, so the new request goes out on a
        // fresh connection.
        if (m_reconnect) {
            CloseSocket();
            return LastError();
        }
        // An idle limit: every received block restarts it.
        const uint32_t start = plat::TickCount();
        for (;;) {
            // Each pass waits at most one second. Between passes the state is checked, the
            // recording index is flushed and one queued command is sent. With m_timeoutMs 5000 and
            // 4300 ms elapsed, the last wait is 700 ms.
            const uint32_t elapsed = plat::TickCount() - start;
            if (elapsed >= m_timeoutMs) {
                CloseSocket();
                Notify(QVX_ERR_TIMEOUT, "Receive Timeout");
                Logger().Print(kLogError, kTagConnection, "[%s] Timeout.", m_deviceName);
                return QVX_ERR_TIMEOUT;
            }
            if (MonitorState() != kMonitoring) {
                CloseSocket();
                Logger().Print(kLogInfo, kTagConnection, "[%s] Thread is not moving.",
                               m_deviceName);
                return QVX_ERR_THREAD;
            }
            if (FlushEndTime(false) != QVX_OK) {
                Notify(QVX_ERR_CANNOT_OPEN_INDEX, "Update Index Failed");
                Logger().Print(kLogError, kTagConnection, "[%s] FlushEndTime fail.", m_deviceName);
            }
            SendQueuedCommand();
            const uint32_t remaining = m_timeoutMs - elapsed;
            const int ready = WaitReadable(m_socket.Get(), remaining < 1000 ? remaining : 1000);
            if (ready < 0) {
                SetLastError(plat::SocketLastError());
                CloseSocket();
                Notify(QVX_ERR_WINSOCK, "Select Failed");
                return -1;
            }
            if (ready > 0) {
                break;
            }
        }
        // New bytes go after the fill bytes Parse kept from an unfinished part. With fill 3000, at
        // most 5192 bytes are read.
        const long received = plat::SocketRecv(m_socket.Get(), buffer.get() + fill,
                                               static_cast<size_t>(kReceiveBufferSize - fill));
        if (received < 0) {
            const int error = plat::SocketLastError();
            // These errors are not failures; the idle timer starts again.
            if (error == plat::kSockErrWouldBlock || error == EINTR) {
                continue;
            }
            SetLastError(error);
            CloseSocket();
            Notify(QVX_ERR_WINSOCK, "Receive Failed");
            Logger().Print(kLogError, kTagConnection, "[%s] recv: %d.", m_deviceName, error);
            return error;
        }
        if (received == 0) {
            CloseSocket();
            Notify(QVX_ERR_ZERO_BYTE_RECEIVED, "Connection Closed");
            Logger().Print(kLogInfo, kTagConnection, "[%s] Connection closed.", m_deviceName);
            return QVX_ERR_ZERO_BYTE_RECEIVED;
        }
        // Any received data counts as a healthy stream for GetNetStatus.
        SetLastError(QVX_OK);
        Parse(fill + static_cast<int>(received), &fill, buffer.get());
        // A buffer still full after Parse holds a part that can never fit, so its bytes are
        // dropped.
        if (fill >= kReceiveBufferSize) {
            Notify(QVX_ERR_UNEXPECTED_DATA, "Unexpected Data Received");
            Logger().Print(kLogError, kTagConnection, "[%s] Unexpected data.", m_deviceName);
            fill = 0;
        }
        // Parse may have set kIdle, for an illegal Content-Length, or a stop may have come during
        // the callback.
        if (MonitorState() != kMonitoring) {
            CloseSocket();
            return LastError();
        }
    }
}
