// CMetaBuffer's answers to the host: the newest frame, the recording requests, the network
// status and the receive rates.
#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "stream/meta_buffer.h"
#include "support/meta_file_logger.h"

namespace {

// Every message in this file goes to the process-wide logger, tagged with the method name and
// prefixed with this buffer's device name.
CMetaFileLogger& Logger() {
    return CMetaFileLogger::Instance();
}

// Holds the pre-alarm guard for one request; refused when another holds it.
class CGuard {
public:
    // The flag is taken only if it was false, in one atomic step, so when two threads arrive
    // together exactly one holds it and the other must refuse its request.
    explicit CGuard(std::atomic<bool>& flag) : m_flag(flag) {
        bool expected = false;
        m_held = m_flag.compare_exchange_strong(expected, true);
    }
    // Only the holder clears the flag, so a refused guard going out of scope leaves another
    // request's hold in place.
    ~CGuard() {
        if (m_held) {
            m_flag.store(false);
        }
    }
    // A copy would also have m_held set and would clear the flag a second time on destruction.
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;
    bool Held() const { return m_held; }

private:
    std::atomic<bool>& m_flag;
    bool m_held = false;
};

}  // namespace

// Fills meta with the newest queued slice, but only while the state is exactly kMonitoring. An
// error from the ring buffer is passed on, and meta is then left untouched.
int CMetaBuffer::GetCurrentMetaSlice(META_DATA* meta) {
    constexpr const char* kTag = "CMetaBuffer::GetCurrentMetaSlice";
    if (meta == nullptr) {
        Logger().Print(kLogError, kTag, "[%s] Null META_DATA.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (MonitorState() != kMonitoring) {
        Logger().Print(kLogError, kTag, "[%s] Not monitoring.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    SMetaSliceEntry entry;
    const int result = CMetaRingBuffer::GetCurrentMetaSlice(&entry);
    if (result != QVX_OK) {
        return result;
    }
    // The ring entry's times are cast into the host structure's signed 32-bit fields.
    meta->m_camTime = static_cast<int32_t>(entry.m_slice.m_camTime);
    meta->m_timeStamp = entry.m_slice.m_timeStamp;
    meta->m_recvTime = static_cast<int32_t>(entry.m_slice.m_recvTime);
    meta->m_dataSize = entry.m_slice.m_dataSize;
    // Only the pointer is handed over; this code does not copy the data bytes.
    meta->m_pData = entry.m_slice.m_pData;
    plat::YieldThread();
    return QVX_OK;
}

// Writes one host-supplied frame into the ring. It is refused while a recording runs, and also
// while the shared pre-alarm flag is held, which RecordPreAlarm does for its whole call.
int CMetaBuffer::RecordCurrentMetaSlice(const META_DATA* frame) {
    constexpr const char* kTag = "CMetaBuffer::RecordCurrentMetaSlice";
    if (frame == nullptr) {
        Logger().Print(kLogError, kTag, "[%s] Null META_DATA.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    CGuard guard(m_preAlarmGuard);
    if (!guard.Held()) {
        Logger().Print(kLogError, kTag, "[%s] Pre-alarming now.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    if (RecordingState() == CMetaRingBuffer::kRecording) {
        Logger().Print(kLogError, kTag, "[%s] Recording now.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    // The recording state is reset to idle before the write. The slice gets frame index 0 and the
    // frame's fields, with its times cast back to unsigned.
    SetRecordingState(CMetaRingBuffer::kIdle);
    SMetaSlice slice;
    slice.m_frameIndex = 0;
    slice.m_recvTime = static_cast<uint32_t>(frame->m_recvTime);
    slice.m_camTime = static_cast<uint32_t>(frame->m_camTime);
    slice.m_timeStamp = frame->m_timeStamp;
    slice.m_dataSize = frame->m_dataSize;
    slice.m_pData = frame->m_pData;
    return WriteSlice(&slice);
}

int CMetaBuffer::StartRecording() {
    constexpr const char* kTag = "CMetaBuffer::StartRecording";
    if (MonitorState() == kIdle) {
        Logger().Print(kLogError, kTag, "[%s] Not monitoring.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    // The flag is only read, not taken, so this check sees only a pre-alarm that is already under
    // way.
    if (m_preAlarmGuard.load()) {
        Logger().Print(kLogError, kTag, "[%s] Pre-alarming now.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    return CMetaRingBuffer::StartRecording();
}

// Makes the same checks as the plain overload, then passes the storage location, device and
// directory on to the ring buffer's StartRecording.
int CMetaBuffer::StartRecording(long storageLocationID, long deviceID, const char* baseDir,
                                const char* deviceName) {
    constexpr const char* kTag = "CMetaBuffer::StartRecording";
    if (MonitorState() == kIdle) {
        Logger().Print(kLogError, kTag, "[%s] Not monitoring.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    if (m_preAlarmGuard.load()) {
        Logger().Print(kLogError, kTag, "[%s] Pre-alarming now.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    return CMetaRingBuffer::StartRecording(storageLocationID, deviceID, baseDir, deviceName);
}

int CMetaBuffer::RecordPreAlarm(int seconds) {
    return RecordPreAlarm(seconds, 0, 0, nullptr, nullptr, false);
}

int CMetaBuffer::RecordPreAlarm(int seconds, long storageLocationID, long deviceID,
                                const char* baseDir, const char* deviceName) {
    return RecordPreAlarm(seconds, storageLocationID, deviceID, baseDir, deviceName, true);
}

// Both public overloads end here. The guard keeps the flag until return, so
// RecordCurrentMetaSlice, a second RecordPreAlarm and both StartRecording overloads are refused
// meanwhile.
int CMetaBuffer::RecordPreAlarm(int seconds, long storageLocationID, long deviceID,
                                const char* baseDir, const char* deviceName, bool withSettings) {
    constexpr const char* kTag = "CMetaBuffer::RecordPreAlarm";
    CGuard guard(m_preAlarmGuard);
    if (!guard.Held()) {
        Logger().Print(kLogError, kTag, "[%s] Pre-alarming now.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    // Recording on after the queued frames needs a running stream; nothing is written
    // without one.
    if (MonitorState() == kIdle) {
        Logger().Print(kLogError, kTag, "[%s] Not monitoring.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    if (withSettings) {
        return RecordQueuedMetaSlices(seconds, storageLocationID, deviceID, baseDir, deviceName);
    }
    return RecordQueuedMetaSlices(seconds);
}

int CMetaBuffer::StopRecording() {
    return CMetaRingBuffer::StopRecording();
}

// Always returns QVX_OK and puts the outcome in status. That is the stream's LastError while
// monitoring, otherwise QVX_ERR_ZERO_BYTE_RECEIVED. A null status gets nothing.
int CMetaBuffer::GetNetStatus(int* status) {
    const int state = MonitorState();
    int value = QVX_ERR_ZERO_BYTE_RECEIVED;
    if (state == kMonitoring) {
        value = LastError();
    } else {
        Logger().Print(kLogError, "CMetaBuffer::GetNetStatus", "[%s] Not moving.", m_deviceName);
    }
    if (status != nullptr) {
        *status = value;
    }
    return QVX_OK;
}

// Copies the statistics window into *window and reports whether it spans enough seconds for the
// rates: QVX_OK when full, QVX_ERR_NO_BUFFER when empty or short.
int CMetaBuffer::TruncateFraction(std::vector<CStreamStatistics::SEntry>* window) {
    constexpr const char* kTag = "CMetaBuffer::TruncateFraction";
    if (MonitorState() != kMonitoring) {
        Logger().Print(kLogError, kTag, "[%s] Not monitoring.", m_deviceName);
        return QVX_ERR_INVALID_COMMAND;
    }
    *window = m_statistics.Snapshot();
    // Every EWindow value is handled; kShort leaves the switch and reaches the shared failure
    // below.
    switch (CStreamStatistics::Check(*window)) {
        case CStreamStatistics::EWindow::kFull:
            return QVX_OK;
        case CStreamStatistics::EWindow::kEmpty:
            Logger().Print(kLogError, kTag, "[%s] Received no frames.", m_deviceName);
            return QVX_ERR_NO_BUFFER;
        case CStreamStatistics::EWindow::kShort:
            break;
    }
    Logger().Print(kLogError, kTag, "[%s] Not received enough frames.", m_deviceName);
    return QVX_ERR_NO_BUFFER;
}

// The rate comes from the same copy that was checked, so frames arriving meanwhile cannot change
// it. A null bytesPerSec still reports success.
int CMetaBuffer::GetBytesPerSec(long* bytesPerSec) {
    std::vector<CStreamStatistics::SEntry> window;
    const int result = TruncateFraction(&window);
    if (result != QVX_OK) {
        return result;
    }
    if (bytesPerSec != nullptr) {
        *bytesPerSec = CStreamStatistics::BytesPerSecond(window);
    }
    return QVX_OK;
}

// Follows the same path as GetBytesPerSec and gives a whole number of frames per second.
int CMetaBuffer::GetFramesPerSec(int* framesPerSec) {
    std::vector<CStreamStatistics::SEntry> window;
    const int result = TruncateFraction(&window);
    if (result != QVX_OK) {
        return result;
    }
    if (framesPerSec != nullptr) {
        *framesPerSec = CStreamStatistics::FramesPerSecond(window);
    }
    return QVX_OK;
}
