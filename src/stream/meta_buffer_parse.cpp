// CMetaBuffer's handling of received stream bytes: the response's status line, the switch
// to Digest authentication, and each frame's way into the ring buffer, the rate window and
// the host callback.
#include <atomic>
#include <cstring>
#include <string>

#include "quorvex/error_codes.h"
#include "stream/meta_buffer.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTagParse = "CMetaBuffer::Parse";
constexpr const char* kTagGeometry = "CQuorvex::Parse";
// The four bytes that end a binary metadata frame, which some cameras leave outside
// Content-Length.
constexpr uint8_t kEndMarker[4] = {0xFF, 0xFF, 0xFF, 0xFF};

CMetaFileLogger& Logger() {
    return CMetaFileLogger::Instance();
}

using EPart = CMultipartSplitter::EPart;
using EStatus = CMultipartSplitter::EStatus;

}  // namespace

void CMetaBuffer::BeginResponse() {
    m_awaitStatus = true;
    m_discardResponse = false;
}

// Bytes move through three stages: the status line once per connection, then the parts, then the
// leftover bytes of an unfinished part, which stay at the front for the next receive. While the
// status is incomplete, *fillCount is the whole length, so the bytes are read again together with
// the next block.
void CMetaBuffer::Parse(int length, int* fillCount, char* buffer) {
    if (m_discardResponse || length <= 0) {
        // The rest of an error answer: the camera closes the connection after it.
        *fillCount = 0;
        return;
    }
    const size_t total = static_cast<size_t>(length);
    if (m_awaitStatus) {
        CMultipartSplitter::SStatusLine status;
        switch (CMultipartSplitter::ReadStatusLine(buffer, total, &status)) {
            case EStatus::kNeedMore:
                *fillCount = length;
                return;
            // A stream with no status line is read as parts straight away.
            case EStatus::kAbsent:
                m_awaitStatus = false;
                break;
            case EStatus::kFound:
                if (status.code[0] == '2') {
                    m_awaitStatus = false;
                    break;
                }
                // A false result means a 401 whose headers are still arriving, so everything is
                // kept. Any other error answer is dropped together with the rest of its
                // connection.
                if (!HttpError(buffer, length, status)) {
                    *fillCount = length;
                    return;
                }
                m_discardResponse = true;
                *fillCount = 0;
                return;
        }
    }

    size_t pos = 0;
    bool progress = false;
    // pos only moves past parts that were handled. On each break, the bytes from pos onward are
    // kept, and the unfinished part is tried again once more data arrives.
    for (;;) {
        CMultipartSplitter::SPart part;
        const EPart found = m_splitter.NextPart(buffer, total, pos, &part);
        if (found == EPart::kNoBoundary) {
            break;
        }
        if (found == EPart::kIncompleteHeader) {
            Logger().Print(kLogDebug, kTagParse, "[%s] Not found data separater.", m_deviceName);
            break;
        }
        if (found == EPart::kIncompleteData) {
            Logger().Print(kLogDebug, kTagParse, "[%s] Less than Content-Length.", m_deviceName);
            break;
        }
        if (found == EPart::kNoLength) {
            // Without a length its data cannot be told from the stream: the part is passed
            // over and the search goes on at the next boundary.
            Logger().Print(kLogWarning, kTagParse, "[%s] No Content-Length.", m_deviceName);
            pos = part.dataStart;
            progress = true;
            continue;
        }
        if (found == EPart::kIllegalLength) {
            SetLastError(QVX_ERR_INVALID_PARAMETERS);
            // kIdle ends both the connection and the monitor thread without a reconnection pause,
            // since EstablishConnection and MonitorThread both check the state.
            SetMonitorState(kIdle);
            Logger().Print(kLogWarning, kTagParse, "[%s] Illegal Content-Length.", m_deviceName);
            Notify(QVX_ERR_UNEXPECTED_DATA, "Illegal Content-Length");
            // The frames already delivered are not kept for a second delivery.
            std::memmove(buffer, buffer + pos, total - pos);
            *fillCount = length - static_cast<int>(pos);
            return;
        }
        SMetaFrameHeader header;
        // A part whose header cannot be read stops the loop. Its bytes are kept, and if they never
        // parse, the buffer fills and EstablishConnection drops them.
        if (ParseHeader(buffer + part.start, static_cast<int>(part.dataStart - part.start),
                        &header) != QVX_OK) {
            Logger().Print(kLogDebug, kTagParse, "[%s] CamTim error.", m_deviceName);
            break;
        }
        pos = DeliverFrame(buffer, length, part, header);
        progress = true;
    }

    // Without progress, pos is still 0 and every byte is kept.
    if (!progress) {
        Logger().Print(kLogDebug, kTagParse, "[%s] Couldn't parse anything.", m_deviceName);
        *fillCount = length;
        return;
    }
    // For example, with length 5000 and pos 3200, the remaining 1800 bytes move to the front and
    // *fillCount becomes 1800.
    std::memmove(buffer, buffer + pos, total - pos);
    *fillCount = length - static_cast<int>(pos);
}

// A true result means the answer has been dealt with and the rest of the response is discarded.
// Codes outside 4xx and 5xx are reported as a general HTTP event.
bool CMetaBuffer::HttpError(const char* buffer, int length,
                            const CMultipartSplitter::SStatusLine& status) {
    const std::string code(status.code, 3);
    std::string text = "HTTP error:" + code;
    int error = QVX_ERR_INVALID_PARAMETERS;
    int event = QVX_ERR_HTTP;
    switch (status.code[0]) {
        case '4':
            if (code == "401") {
                // The challenge is in the headers: all of them are needed.
                if (status.headerEnd == 0 && length < kReceiveBufferSize) {
                    return false;
                }
                const std::string_view headers(
                    buffer, status.headerEnd != 0 ? status.headerEnd : static_cast<size_t>(length));
                // A 401 with no Digest offer, like any other 4xx, is reported as an invalid
                // command.
                if (CHttpDigest::OffersDigest(headers)) {
                    SwitchToDigest(headers);
                    return true;
                }
            }
            error = event = QVX_ERR_INVALID_COMMAND;
            break;
        case '5':
            if (code == "503") {
                error = event = QVX_ERR_SERVICE_UNAVAILABLE;
                text = "Service Unavailable Error";
            } else {
                error = event = QVX_ERR_INVALID_PARAMETERS;
            }
            break;
        default:
            break;
    }
    SetLastError(error);
    Logger().Print(kLogError, kTagParse, "[%s] HTTP error:%s.", m_deviceName, code.c_str());
    Notify(event, text.c_str());
    return true;
}

void CMetaBuffer::SwitchToDigest(std::string_view response401) {
    SDigestChallenge challenge;
    CHttpDigest::ParseChallenge(response401, &challenge);
    // An answer that was refused with a fresh challenge (not a stale nonce) means wrong
    // credentials: reconnecting at once would only hammer the camera.
    const bool refused = m_digestAnswered && !challenge.stale;
    m_digest.method = "GET";
    m_digest.uri = m_streamPath;
    std::string authorization =
        m_digest.BuildAuthorization(response401, m_digestUser, m_digestPassword);
    // With no answer built, m_reconnect stays false, and the next connection follows the usual
    // pause with the old request.
    if (authorization.empty()) {
        SetLastError(QVX_ERR_UNEXPECTED_DATA);
        Logger().Print(kLogError, kTagParse, "[%s] Illegal Digest challenge.", m_deviceName);
        Notify(QVX_ERR_UNEXPECTED_DATA, "Unexpected Data Received");
        return;
    }
    m_authorization = std::move(authorization);
    m_streamRequest = "GET " + m_streamPath + " HTTP/1.0" + "\r\n" + m_authorization + "\r\n";
    m_digestAnswered = true;
    // A new answer goes out the first time without its nonce count being advanced.
    m_digestSent = false;
    // A refusal keeps the new answer but does not reconnect, so the fresh challenge is answered
    // only after kReconnectPauseMs.
    if (refused) {
        SetLastError(QVX_ERR_INVALID_COMMAND);
        Logger().Print(kLogError, kTagParse, "[%s] HTTP error:%s.", m_deviceName, "401");
        Notify(QVX_ERR_INVALID_COMMAND, "HTTP error:401");
        return;
    }
    m_reconnect = true;
}

void CMetaBuffer::RenewDigestAnswer() {
    if (!m_digestAnswered) {
        return;
    }
    // If NextAuthorization yields nothing, the previous request is sent again unchanged.
    if (m_digestSent) {
        std::string authorization = m_digest.NextAuthorization(m_digestPassword);
        if (!authorization.empty()) {
            m_authorization = std::move(authorization);
            m_streamRequest =
                "GET " + m_streamPath + " HTTP/1.0" + "\r\n" + m_authorization + "\r\n";
        }
    }
    m_digestSent = true;
}

size_t CMetaBuffer::DeliverFrame(char* buffer, int length, const CMultipartSplitter::SPart& part,
                                 const SMetaFrameHeader& header) {
    uint8_t* data = reinterpret_cast<uint8_t*>(buffer + part.dataStart);
    int32_t size = part.length;
    int decoded = CHaqMetaBinary::kBadCall;
    // Empty parts and a decoder that is not ready skip decoding. decoded then stays kBadCall,
    // which CheckGeometry passes over.
    if (m_decoderReady && size > 0) {
        decoded = m_decoder.Decode(data, size);
        const size_t end = part.dataStart + static_cast<size_t>(size);
        // Some cameras leave the end marker out of Content-Length. It is taken only when it
        // was received and the frame still fits a ring slot.
        if (decoded == CHaqMetaBinary::kNoEndMarker &&
            end + sizeof(kEndMarker) <= static_cast<size_t>(length) &&
            size + static_cast<int32_t>(sizeof(kEndMarker)) <= kMaxFrameBytes &&
            std::memcmp(buffer + end, kEndMarker, sizeof(kEndMarker)) == 0) {
            size += static_cast<int32_t>(sizeof(kEndMarker));
            decoded = m_decoder.Decode(data, size);
        } else if (decoded == CHaqMetaBinary::kBadChain) {
            Logger().Print(kLogError, kTagParse, "[%s] Metadata Format error.", m_deviceName);
        }
    }

    // The frame goes into the ring whatever the decode result was. A failed Add is reported to the
    // host only after the frame itself has been delivered.
    const int added = Add(header, data, size, false);
    if (size > 0) {
        m_statistics.Append(size, header.m_recvTime);
    }
    const size_t end = part.dataStart + static_cast<size_t>(size);
    if (m_callback == nullptr) {
        return end;
    }
    META_DATA meta;
    meta.m_camTime = static_cast<int32_t>(header.m_camTime);
    meta.m_timeStamp = header.m_timeStamp;
    meta.m_recvTime = static_cast<int32_t>(header.m_recvTime);
    meta.m_dataSize = size;
    // m_pData points into the receive buffer, whose bytes Parse moves once its loop ends, so the
    // pointer is meant for use within the callback.
    meta.m_pData = size > 0 ? data : nullptr;
    // Without inquiries, the host gets the part's header lines; with them, it gets whether the
    // coordinate scale changed.
    if (!m_queryInfo) {
        // The part's header lines, terminated, for hosts that read more than the times.
        m_partHeader.assign(buffer + part.start, part.dataStart - part.start);
        m_callback(m_cameraIndex, m_context, &meta, QVX_OK, nullptr, m_partHeader.c_str(), false);
    } else {
        const bool changed = CheckGeometry(size, decoded);
        m_callback(m_cameraIndex, m_context, &meta, QVX_OK, nullptr, nullptr, changed);
    }
    if (added != QVX_OK) {
        m_callback(m_cameraIndex, m_context, nullptr, added, "Save error", nullptr, false);
    }
    return end;
}

bool CMetaBuffer::CheckGeometry(int32_t size, int decodeResult) {
    // Without the facade's geometry, no check is made and a change is never reported.
    if (m_pCoordScale == nullptr || m_pFrameWidth == nullptr || m_pFrameHeight == nullptr) {
        return false;
    }
    // The facade's geometry is read by the host's analytics calls on other threads.
    std::atomic_ref<int16_t> coordScale(*m_pCoordScale);
    const int16_t before = coordScale.load(std::memory_order_relaxed);
    // A frame with no data, an earlier check in this run, or no decode attempt all leave the
    // geometry as it is. Other failed decodes are logged but still tried below.
    if (size <= 0 || m_scaleChecked.load() || decodeResult == CHaqMetaBinary::kBadCall ||
        decodeResult == CHaqMetaBinary::kNoBuffer) {
        return false;
    }
    if (decodeResult != CHaqMetaBinary::kOk) {
        Logger().Print(kLogError, kTagGeometry, "ID[%s]: BinaryMetadata invalid.", m_deviceName);
    }
    std::atomic_ref<int32_t> frameWidth(*m_pFrameWidth);
    std::atomic_ref<int32_t> frameHeight(*m_pFrameHeight);
    int32_t scale = before;
    int32_t width = frameWidth.load(std::memory_order_relaxed);
    int32_t height = frameHeight.load(std::memory_order_relaxed);
    // A frame without a usable object grid leaves the check for a later frame.
    if (!m_decoder.DeriveGeometry(scale, width, height)) {
        return false;
    }
    coordScale.store(static_cast<int16_t>(scale), std::memory_order_relaxed);
    frameWidth.store(width, std::memory_order_relaxed);
    frameHeight.store(height, std::memory_order_relaxed);
    m_scaleChecked.store(true);
    // Only the scale decides the result. For example, going from 1 to 2 reports a change, while an
    // unchanged scale with a new width does not.
    return static_cast<int16_t>(scale) != before;
}
