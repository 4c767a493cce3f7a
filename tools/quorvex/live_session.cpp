/*
 * Collects what the stream thread reports through Callback: frames go to OnFrame, everything else
 * to OnEvent. Counters are atomic; the last frame, the first and last events and the pending
 * alerts are guarded by m_mutex, which the getters also take on the command's thread. Alerts
 * accumulate until TakeAlerts empties them.
 */
#include "live_session.h"

namespace qcli {

void CLiveSession::Callback(int, void* user, META_DATA* frame, int status, const char* text,
                            const char*, bool) {
    auto* self = static_cast<CLiveSession*>(user);
    if (self == nullptr) {
        return;
    }
    // A frame with a status other than QVX_OK is recorded as an event, not counted as a frame.
    if (frame != nullptr && status == QVX_OK) {
        self->OnFrame(frame);
    } else {
        self->OnEvent(status, text);
    }
}

void CLiveSession::OnFrame(META_DATA* frame) {
    m_frames.fetch_add(1);
    // A negative size adds nothing to the byte count.
    m_bytes.fetch_add(frame->m_dataSize > 0 ? frame->m_dataSize : 0);
    // Frames without data are counted but leave the last frame's details as they were.
    if (frame->m_dataSize > 0) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_haveFrame = true;
        m_lastRecv = frame->m_recvTime;
        m_lastStamp = frame->m_timeStamp;
        m_lastSize = frame->m_dataSize;
    }
    if (m_pAnalysis == nullptr) {
        return;
    }
    std::vector<SFoundAlert> found;
    // Runs outside the lock, so decoding does not block the getters; Run returns false for frames
    // without data, which then add no alerts.
    m_pAnalysis->Run(*frame, nullptr, &found);
    if (!found.empty()) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_alertCount.fetch_add(static_cast<long>(found.size()));
        m_alerts.insert(m_alerts.end(), found.begin(), found.end());
    }
}

void CLiveSession::OnEvent(int status, const char* text) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lastCode = status;
    m_lastText = text != nullptr ? text : "";
    // Zero means no event yet, so an event with code 0 does not set the first event and a later
    // one still can.
    if (m_firstCode == 0) {
        m_firstCode = m_lastCode;
        m_firstText = m_lastText;
    }
}

namespace {

std::string EventText(int code, const std::string& text) {
    // Code 0 gives empty text; text "open failed" with code -3 gives "open failed (-3 " plus the
    // library's description and ")".
    if (code == 0) {
        return "";
    }
    return (text.empty() ? std::string() : text + " ") + "(" + std::to_string(code) + " " +
           CQuorvex::GetErrorDesc(code) + ")";
}

}  // namespace

std::string CLiveSession::FirstEvent(int* code) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (code != nullptr) {
        *code = m_firstCode;
    }
    return EventText(m_firstCode, m_firstText);
}

std::string CLiveSession::LastEvent(int* code) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (code != nullptr) {
        *code = m_lastCode;
    }
    return EventText(m_lastCode, m_lastText);
}

bool CLiveSession::LastFrame(int32_t* recvTime, uint32_t* timeStamp, int32_t* size) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    *recvTime = m_lastRecv;
    *timeStamp = m_lastStamp;
    *size = m_lastSize;
    return m_haveFrame;
}

std::vector<SFoundAlert> CLiveSession::TakeAlerts() {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<SFoundAlert> out;
    // Swapping empties the buffer, so each alert is returned only once.
    out.swap(m_alerts);
    return out;
}

}  // namespace qcli
