/*
 * Prepares and runs the HTTP side of one camera's metadata connection: it builds the
 * Basic-authenticated stream request, resolves the camera's IPv4 peer, opens non-blocking TCP
 * connections bounded by a timeout, and exchanges short CGI requests whose answers are read until
 * the camera closes, then parsed. Failures are logged, reported through the host callback and
 * returned as QVX codes. Host commands wait in a queue that a single thread sends one at a time,
 * with pauses and a bounded number of attempts. The monitor state, the last error and the command
 * queue are each guarded by their own lock. InitializeRequest must succeed before InitializePeer;
 * InitializeTransport runs both in that order. SetInquiryPaths must come before GetCameraInfo when
 * the camera is queried.
 */
#include "stream/meta_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/clock.h"
#include "quorvex/error_codes.h"
#include "stream/base64.h"
#include "support/meta_file_logger.h"

namespace {

// Source names passed to the logger with each line; recv_n's tag is the function's own name.
constexpr const char* kTagConnect = "CMetaBuffer::Connect";
constexpr const char* kTagRecv = "recv_n";
constexpr const char* kTagRequest = "CMetaBuffer::RequestCGI";
constexpr const char* kTagInfo = "CMetaBuffer::GetCameraInfo";
constexpr const char* kTagInitialize = "CMetaBuffer::Initialize";
constexpr const char* kTagQueue = "CMetaBuffer::QueueCommand";

CMetaFileLogger& Logger() {
    return CMetaFileLogger::Instance();
}

// Copies a text that must fit whole; false (and an empty field) when it does not.
bool CopyWhole(char* field, size_t size, const char* text) {
    int n = std::snprintf(field, size, "%s", text == nullptr ? "" : text);
    // snprintf returns the length it wanted to write, so a value equal to or above the size means
    // truncation: a 64-character text in a 64-byte field gives 64 and is refused.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        field[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

// A failed decoder Init does not fail construction; it is only recorded in m_decoderReady.
CMetaBuffer::CMetaBuffer() {
    // Frames are checked against 3 lists of at most 1000 objects, as the analytics read them.
    m_decoderReady = m_decoder.Init(3, 1000) == CHaqMetaBinary::kOk;
}

CMetaBuffer::~CMetaBuffer() {
    // The thread uses the ring buffer, which is destroyed after this body.
    StopRecording();
    StopMonitor();
    CloseSocket();
}

// Only the pointers are kept, so the caller owns the three values and must keep them alive while
// this object may use them.
void CMetaBuffer::SetGeometry(int16_t* coordScale, int32_t* frameWidth, int32_t* frameHeight) {
    m_pCoordScale = coordScale;
    m_pFrameWidth = frameWidth;
    m_pFrameHeight = frameHeight;
}

int CMetaBuffer::InitializeTransport(const char* deviceName, const char* host, uint16_t port,
                                     uint32_t timeoutMs, const char* streamPath, const char* user,
                                     const char* password, MetaCallback callback, int cameraIndex,
                                     void* context, const char* commandPrefix) {
    // The request part runs first; when it fails, the host is not resolved and the peer fields
    // keep their earlier values.
    int result = InitializeRequest(deviceName, commandPrefix, streamPath, user, password);
    if (result != QVX_OK) {
        return result;
    }
    return InitializePeer(host, port, timeoutMs, callback, cameraIndex, context);
}

int CMetaBuffer::InitializeRequest(const char* deviceName, const char* commandPrefix,
                                   const char* streamPath, const char* user, const char* password) {
    // A long display name only shortens the log lines.
    std::snprintf(m_deviceName, sizeof(m_deviceName), "%s",
                  deviceName == nullptr ? "" : deviceName);
    Logger().Print(kLogDebug, kTagInitialize, "[%s] Enter MetaBuffer Initialize.", m_deviceName);
    // A cut prefix would send every command to the wrong place.
    if (!CopyWhole(m_commandPrefix, sizeof(m_commandPrefix), commandPrefix)) {
        Logger().Print(kLogError, kTagInitialize, "[%s] Command prefix too long.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    std::string request;
    // With path "/stream", user "a" and password "b" this gives "GET /stream
    // HTTP/1.0\r\nAuthorization: Basic YTpi\r\n", and three more CRLFs are added below.
    if (!BuildBasicRequest(kTagInitialize, streamPath, user, password, &request)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // The Basic line ends in one CRLF; the stream request ends in three.
    m_streamRequest = request + "\r\n\r\n";
    // Path and credentials are stored only after the request was built, so a refused request
    // leaves the earlier ones in place; SendQueuedCommand and GetCameraInfo reuse these
    // credentials for their CGI requests.
    m_streamPath = streamPath == nullptr ? "" : streamPath;
    m_user = user == nullptr ? "" : user;
    m_password = password == nullptr ? "" : password;
    return QVX_OK;
}

int CMetaBuffer::InitializePeer(const char* host, uint16_t port, uint32_t timeoutMs,
                                MetaCallback callback, int cameraIndex, void* context) {
    uint32_t address = 0;
    // A host too long for m_host is refused before resolution and reported as an unknown host,
    // like a failed lookup.
    if (!CopyWhole(m_host, sizeof(m_host), host) || !plat::ResolveIpv4(m_host, &address)) {
        Logger().Print(kLogError, kTagInitialize, "[%s] Fail to get addrinfo for %s.", m_deviceName,
                       host == nullptr ? "" : host);
        return QVX_ERR_UNKNOWN_HOST;
    }
    m_port = port;
    m_peer.address = address;
    // The port is kept both alone and inside the peer that Connect uses.
    m_peer.port = port;
    m_callback = callback;
    m_cameraIndex = cameraIndex;
    m_context = context;
    m_timeoutMs = timeoutMs;
    return QVX_OK;
}

// Both the "user:password" text and its Base64 form must fit their fields; Base64 turns each 3
// bytes into 4 characters, so the encoded field needs about a third more room than the
// credentials.
bool CMetaBuffer::BuildBasicRequest(const char* tag, const char* path, const char* user,
                                    const char* password, std::string* request) {
    char credentials[kCredentialsSize];
    char encoded[kBase64Size];
    int n = std::snprintf(credentials, sizeof(credentials), "%s:%s", user == nullptr ? "" : user,
                          password == nullptr ? "" : password);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(credentials) ||
        !Base64Encode(credentials, encoded, sizeof(encoded))) {
        Logger().Print(kLogError, tag, "[%s] Credentials too long.", m_deviceName);
        return false;
    }
    char line[kRequestSize];
    n = std::snprintf(line, sizeof(line), "GET %s HTTP/1.0\r\nAuthorization: Basic %s\r\n",
                      path == nullptr ? "" : path, encoded);
    // Room is kept for the blank line that ends every request.
    if (n < 0 || static_cast<size_t>(n) + 4 >= sizeof(line)) {
        Logger().Print(kLogError, tag, "[%s] Request too long.", m_deviceName);
        return false;
    }
    // The length is given so the string holds exactly the formatted bytes.
    request->assign(line, static_cast<size_t>(n));
    return true;
}

// Only the pointers are kept; the path texts must stay alive until GetCameraInfo has used them.
void CMetaBuffer::SetInquiryPaths(const char* dateFormatPath, const char* versionPath) {
    m_pDateFormatPath = dateFormatPath;
    m_pVersionPath = versionPath;
}

void CMetaBuffer::SetDigestCredentials(const char* user, const char* password) {
    // The Digest credentials are copied, and a null becomes an empty text.
    m_digestUser = user == nullptr ? "" : user;
    m_digestPassword = password == nullptr ? "" : password;
}

int CMetaBuffer::MonitorState() {
    plat::CScopedLock lock(m_stateLock);
    return m_monitorState;
}

void CMetaBuffer::SetMonitorState(int state) {
    plat::CScopedLock lock(m_stateLock);
    m_monitorState = state;
}

int CMetaBuffer::LastError() {
    plat::CScopedLock lock(m_errorLock);
    return m_lastError;
}

void CMetaBuffer::SetLastError(int error) {
    plat::CScopedLock lock(m_errorLock);
    m_lastError = error;
}

// The pointer arguments of the callback are null: only a code and a text are reported.
void CMetaBuffer::Notify(int code, const char* text) {
    // Requests cut short by a stop are no news from the camera.
    if (m_callback != nullptr && !StopRequested()) {
        m_callback(m_cameraIndex, m_context, nullptr, code, text, nullptr, false);
    }
}

// rc 0 means the connection completed at once and the socket is returned directly; rc 1 means it
// is still in progress and is waited for. The returned socket stays non-blocking.
plat::CSocket CMetaBuffer::Connect(uint32_t timeoutMs) {
    plat::CSocket s(plat::SocketCreateTcp());
    if (!s) {
        SetLastError(plat::SocketLastError());
        Logger().Print(kLogError, kTagConnect, "socket err: %d", LastError());
        return s;
    }
    if (!plat::SocketSetNonBlocking(s.Get(), true)) {
        SetLastError(plat::SocketLastError());
        Logger().Print(kLogError, kTagConnect, "fcntl/ioctlsocket err: %d", LastError());
        return plat::CSocket();
    }
    int rc = plat::SocketConnect(s.Get(), m_peer);
    if (rc < 0) {
        SetLastError(plat::SocketLastError());
        Logger().Print(kLogError, kTagConnect, "connect err: %d", LastError());
        return plat::CSocket();
    }
    if (rc == 1) {
        const uint32_t start = plat::TickCount();
        for (;;) {
            // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
            const uint32_t elapsed = plat::TickCount() - start;
            if (elapsed >= timeoutMs) {
                Logger().Print(kLogError, kTagConnect, "connection timeout error");
                return plat::CSocket();
            }
            // A monitor leaving kMonitoring ends the wait, so a stop is noticed within one wait
            // slice.
            if (MonitorState() != kMonitoring) {
                Logger().Print(kLogError, kTagConnect, "break connection");
                return plat::CSocket();
            }
            const uint32_t remaining = timeoutMs - elapsed;
            // Waits are cut into slices of at most 1000 ms: a 2500 ms timeout waits 1000, 1000 and
            // then 500 ms.
            int ready = WaitWritable(s.Get(), remaining < 1000 ? remaining : 1000);
            if (ready < 0) {
                SetLastError(plat::SocketLastError());
                Logger().Print(kLogError, kTagConnect, "select err: %d", LastError());
                return plat::CSocket();
            }
            if (ready > 0) {
                break;
            }
        }
        // Writable also means a refused or failed attempt; only the outcome tells.
        int outcome = plat::SocketConnectResult(s.Get());
        if (outcome != 0) {
            SetLastError(outcome);
            Logger().Print(kLogError, kTagConnect, "connect err: %d", outcome);
            return plat::CSocket();
        }
    }
    // The receive buffer keeps the system's size: a zero-sized buffer, which some stacks
    // treat as "receive straight into the caller's buffer", makes Linux crawl at a few
    // kilobytes per round trip.
    return s;
}

// Fills buf with len bytes unless the peer closes first. The timeout applies to each wait, not to
// the whole read. A failed or timed-out wait gives -1 even when some bytes were already read; a
// receive error gives its own negative value; an orderly close returns the count so far, e.g. 1000
// when a 4096-byte read gets 1000 bytes and then a close.
long CMetaBuffer::recv_n(uint32_t timeoutMs, plat::SocketHandle s, char* buf, long len, int flags) {
    if (len < 1) {
        return 0;
    }
    long received = 0;
    while (received < len) {
        int ready = WaitReadable(s, timeoutMs);
        if (ready < 0) {
            Logger().Print(kLogError, kTagRecv, "select error: %d.", plat::SocketLastError());
            return -1;
        }
        if (ready == 0) {
            Logger().Print(kLogError, kTagRecv, "select timeout.");
            return -1;
        }
        long n = plat::SocketRecv(s, buf + received, static_cast<size_t>(len - received), flags);
        if (n < 0) {
            return n;
        }
        if (n == 0) {
            break;
        }
        received += n;
    }
    return received;
}

// Returns the bytes actually sent; the first send that gives less than 1, for any reason, ends the
// loop, so a result below len tells the caller the request did not go out whole.
long CMetaBuffer::SendAll(plat::SocketHandle s, const char* buf, long len) {
    long sent = 0;
    while (sent < len) {
        long n = plat::SocketSend(s, buf + sent, static_cast<size_t>(len - sent));
        if (n < 1) {
            break;
        }
        sent += n;
    }
    return sent;
}

void CMetaBuffer::CloseSocket() {
    m_socket.Close();
}

bool CMetaBuffer::Base64Encode(const char* text, char* out, size_t outSize) {
    // A null text is encoded as an empty one.
    if (text == nullptr) {
        text = "";
    }
    return base64::Encode(text, std::strlen(text), out, outSize);
}

// Clears answer first, so a reused vector never mixes two answers. Send and receive failures
// return -1 rather than a QVX code; other failures return the code that was also passed to Notify.
int CMetaBuffer::ExchangeCgi(uint32_t timeoutMs, const char* path, const char* user,
                             const char* password, std::vector<char>* answer,
                             cgi::SResponse* parsed) {
    answer->clear();
    if (path == nullptr) {
        Logger().Print(kLogError, kTagRequest, "[%s] Null path.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    std::string request;
    // Checked before connecting: a request that cannot be built is not worth a connection.
    if (!BuildBasicRequest(kTagRequest, path, user, password, &request)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // The Basic line ends in one CRLF; this one adds the blank line that ends the request.
    request += "\r\n";

    plat::CSocket s = Connect(timeoutMs);
    if (!s) {
        Logger().Print(kLogError, kTagRequest, "[%s] Connect error.", m_deviceName);
        Notify(QVX_ERR_TIMEOUT, "Connection Timeout");
        return QVX_ERR_TIMEOUT;
    }
    const long length = static_cast<long>(request.size());
    if (SendAll(s.Get(), request.data(), length) < length) {
        SetLastError(plat::SocketLastError());
        Logger().Print(kLogError, kTagRequest, "[%s] Send error.", m_deviceName);
        Notify(QVX_ERR_WINSOCK, "Send Failed");
        return -1;
    }

    char chunk[kReceiveChunk];
    for (;;) {
        // recv_n fills the whole chunk unless the camera closes, so a short chunk marks the end of
        // the answer. An answer of exactly two chunks ends with a third read of 0 bytes, which
        // adds nothing and stops the loop. A camera that keeps the connection open ends in a
        // receive timeout and a failure.
        long n = recv_n(timeoutMs, s.Get(), chunk, kReceiveChunk, 0);
        if (n < 0) {
            SetLastError(plat::SocketLastError());
            Logger().Print(kLogError, kTagRequest, "[%s] Receive error.", m_deviceName);
            Notify(QVX_ERR_WINSOCK, "Recv Failed");
            return -1;
        }
        // The answer is emptied when it would exceed kMaxResponseBytes, so RequestCGI hands the
        // host nothing for it.
        if (answer->size() + static_cast<size_t>(n) > kMaxResponseBytes) {
            answer->clear();
            Logger().Print(kLogError, kTagRequest, "[%s] Response too large.", m_deviceName);
            Notify(QVX_ERR_UNEXPECTED_DATA, "Unexpected Data Received");
            return QVX_ERR_UNEXPECTED_DATA;
        }
        answer->insert(answer->end(), chunk, chunk + n);
        if (n < kReceiveChunk) {
            break;
        }
    }
    s.Close();

    cgi::ParseResponse(std::string_view(answer->data(), answer->size()), parsed);
    switch (parsed->outcome) {
        case cgi::EOutcome::kOk:
            return QVX_OK;
        case cgi::EOutcome::kHttpError: {
            Logger().Print(kLogError, kTagRequest, "[%s] HTTP error:%s.", m_deviceName,
                           parsed->status);
            // StatusResult turns the HTTP status into a QVX code; a 503 is reported with its own
            // text instead of the raw status.
            const int result = cgi::StatusResult(*parsed);
            std::string text = std::string("HTTP error:") + parsed->status;
            if (result == QVX_ERR_SERVICE_UNAVAILABLE) {
                text = "Service Unavailable Error";
            }
            // A status outside 4xx and 5xx is reported without becoming the last error.
            if (result != QVX_ERR_HTTP) {
                SetLastError(result);
            }
            Notify(result, text.c_str());
            return result;
        }
        case cgi::EOutcome::kIllegalContentLength:
            Logger().Print(kLogError, kTagRequest, "[%s] Illegal Content-Length.", m_deviceName);
            Notify(QVX_ERR_UNEXPECTED_DATA, "Illegal Content-Length");
            return QVX_ERR_UNEXPECTED_DATA;
        case cgi::EOutcome::kNoSeparator:
            Logger().Print(kLogError, kTagRequest, "[%s] Not found data seperater.", m_deviceName);
            Notify(QVX_ERR_UNEXPECTED_DATA, "Not found data seperater");
            return QVX_ERR_UNEXPECTED_DATA;
        case cgi::EOutcome::kLengthMismatch:
            Logger().Print(kLogError, kTagRequest, "[%s] Content-Length not match.", m_deviceName);
            Notify(QVX_ERR_UNEXPECTED_DATA, "Content-Length not match");
            return QVX_ERR_UNEXPECTED_DATA;
    }
    return QVX_ERR_UNEXPECTED_DATA;
}

// On success the buffer holds the body alone, moved to its start and NUL-terminated, and length
// receives its size. On failure with an answer received, the buffer holds the raw answer, headers
// included, and length is left untouched. Whenever *response is set, the host must release it with
// FreeResponse.
int CMetaBuffer::RequestCGI(uint32_t timeoutMs, const char* path, const char* user,
                            const char* password, char** response, unsigned* length) {
    if (response == nullptr) {
        Logger().Print(kLogError, kTagRequest, "[%s] Null response pointer.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    *response = nullptr;
    std::vector<char> answer;
    cgi::SResponse parsed;
    const int result = ExchangeCgi(timeoutMs, path, user, password, &answer, &parsed);
    // With no answer there is nothing to hand over and *response stays null.
    if (answer.empty() && result != QVX_OK) {
        return result;
    }
    char* buffer = new (std::nothrow) char[answer.size() + 1];
    if (buffer == nullptr) {
        Logger().Print(kLogError, kTagRequest, "[%s] Response alloc err: %d.", m_deviceName,
                       ENOMEM);
        Notify(QVX_ERR_MEMORY_ALLOCATION, "Memory error");
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    std::memcpy(buffer, answer.data(), answer.size());
    buffer[answer.size()] = '\0';
    *response = buffer;
    if (result != QVX_OK) {
        return result;
    }
    if (parsed.contentLength > 0) {
        // With the body at offset 38 and a Content-Length of 5, the five body bytes move to the
        // start and a terminator follows them. A Content-Length of 0 leaves the whole raw answer
        // in the buffer and reports length 0.
        std::memmove(buffer, buffer + parsed.bodyOffset, parsed.contentLength);
        // Hosts read the answer as a text: it ends with the body, not with stale header bytes.
        buffer[parsed.contentLength] = '\0';
    }
    if (length != nullptr) {
        *length = static_cast<unsigned>(parsed.contentLength);
    }
    return QVX_OK;
}

void CMetaBuffer::FreeResponse(char* response) {
    // delete[] matches the new[] of RequestCGI and does nothing for a null pointer.
    delete[] response;
}

int CMetaBuffer::QueueCommand(const char* command, const char* command2) {
    if (command == nullptr) {
        Logger().Print(kLogError, kTagQueue, "[%s] Null command.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    plat::CScopedLock lock(m_commandLock);
    // Each command gets the prefix stored by InitializeRequest; with prefix "P/" the command "a"
    // is queued as "P/a".
    m_commands.push_back(std::string(m_commandPrefix) + command);
    if (command2 != nullptr) {
        // Both commands are queued under one lock, so no other command lands between them.
        m_commands.push_back(std::string(m_commandPrefix) + command2);
    }
    return QVX_OK;
}

// Sends at most the front command per call. After a failure the same command waits kCommandRetryMs
// from the failure before the next try, and after kCommandAttempts consecutive failures it is
// dropped. With 3 attempts: fail, wait, fail, wait, fail, and the command is dropped.
void CMetaBuffer::SendQueuedCommand() {
    std::string command;
    {
        plat::CScopedLock lock(m_commandLock);
        // The pause is measured by unsigned tick subtraction, so a wrap of the counter does not
        // stall it.
        const bool paused =
            m_commandFailures > 0 && plat::TickCount() - m_lastCommandTick < kCommandRetryMs;
        if (!m_commands.empty() && !paused) {
            command = m_commands.front();
        }
    }
    int result = QVX_OK;
    if (!command.empty()) {
        // No lock across the request: the host may queue more meanwhile. Only this thread
        // removes entries, so the front is still the one sent.
        char* response = nullptr;
        result = RequestCGI(m_timeoutMs, command.c_str(), m_user.c_str(), m_password.c_str(),
                            &response, nullptr);
        // The response is released even when the request failed.
        FreeResponse(response);
    }
    plat::CScopedLock lock(m_commandLock);
    if (!command.empty() && !m_commands.empty()) {
        if (result == QVX_OK) {
            m_commands.pop_front();
            m_commandFailures = 0;
        } else if (++m_commandFailures >= kCommandAttempts) {
            Logger().Print(kLogError, kTagQueue, "[%s] Command dropped after %d attempts: %s",
                           m_deviceName, m_commandFailures, command.c_str());
            m_commands.pop_front();
            // The failure count is reset without setting a new tick, so the next command is tried
            // on the next call.
            m_commandFailures = 0;
        } else {
            m_lastCommandTick = plat::TickCount();
        }
    }
    // The queue is trimmed from the oldest end on every call, also when nothing was sent.
    while (m_commands.size() > kMaxQueuedCommands) {
        m_commands.pop_front();
        // The command that failed is gone; the next one starts afresh.
        m_commandFailures = 0;
    }
}

std::vector<std::string> CMetaBuffer::QueuedCommands() {
    plat::CScopedLock lock(m_commandLock);
    // Returns a copy taken under the lock, so the host can read it while the queue changes.
    return std::vector<std::string>(m_commands.begin(), m_commands.end());
}

int CMetaBuffer::SetRetryCount(uint16_t count) {
    // A zero count is refused and the previous count kept.
    if (count == 0) {
        Logger().Print(kLogError, "CMetaBuffer::SetRetryCount", "Empty retry count.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    m_retryCount = count;
    return QVX_OK;
}

int CMetaBuffer::GetCameraInfo() {
    {
        plat::CScopedLock lock(m_stateLock);
        // The switch to kMonitoring and the start signal come first, so a waiter for the start is
        // released even when the inquiry is off or fails, and Connect's waits, which stop outside
        // kMonitoring, can run.
        if (m_monitorState == kStarting) {
            m_monitorState = kMonitoring;
            m_startEvent.Set();
        }
    }
    if (!m_queryInfo) {
        return QVX_OK;
    }
    if (m_pDateFormatPath == nullptr || m_pVersionPath == nullptr) {
        Logger().Print(kLogError, kTagInfo, "[%s] No inquiry path.", m_deviceName);
        return QVX_ERR_INVALID_PARAMETERS;
    }

    std::vector<char> answer;
    cgi::SResponse parsed;
    // Both inquiries use the Basic credentials of the stream request, not the Digest ones.
    int result = ExchangeCgi(m_timeoutMs, m_pDateFormatPath, m_user.c_str(), m_password.c_str(),
                             &answer, &parsed);
    if (result != QVX_OK) {
        Logger().Print(kLogError, kTagInfo, "[%s] GetDateFormat error.", m_deviceName);
        return result;
    }
    std::string_view body = cgi::BodyOf(std::string_view(answer.data(), answer.size()), parsed);
    // The current date format is passed in as the starting value; only a negative result counts as
    // failure.
    int dateFormat = DateFormat();
    if (cgi::FindDateFormat(body, &dateFormat) < 0) {
        Logger().Print(kLogError, kTagInfo, "[%s] Unknown DateFormat.", m_deviceName);
        return QVX_ERR_UNEXPECTED_DATA;
    }
    SetDateFormat(dateFormat);

    // The same answer vector is reused; ExchangeCgi clears it first.
    result = ExchangeCgi(m_timeoutMs, m_pVersionPath, m_user.c_str(), m_password.c_str(), &answer,
                         &parsed);
    if (result != QVX_OK) {
        Logger().Print(kLogError, kTagInfo, "[%s] GetVersion error.", m_deviceName);
        return result;
    }
    body = cgi::BodyOf(std::string_view(answer.data(), answer.size()), parsed);
    struct SKey {
        const char* key;
        SHaqRevision* revision;
    };
    const SKey keys[] = {{"MovingObjectDetectionVersion=", &m_dmoRevision},
                         {"UnattendedObjectDetectionVersion=", &m_dsoRevision}};
    for (const SKey& key : keys) {
        cgi::SVersion version;
        const int found = cgi::FindVersion(body, key.key, &version);
        // A negative result fails the whole inquiry; zero means the key is absent, and that
        // revision keeps its earlier value.
        if (found < 0) {
            Logger().Print(kLogError, kTagInfo, "[%s] Unknown version.", m_deviceName);
            return QVX_ERR_UNEXPECTED_DATA;
        }
        if (found > 0) {
            // Each part is cut to 16 bits when stored.
            key.revision->m_major = static_cast<uint16_t>(version.major);
            key.revision->m_minor = static_cast<uint16_t>(version.minor);
            key.revision->m_revision = static_cast<uint16_t>(version.revision);
        }
    }
    return CheckRevisions();
}

// A fresh checker is made for each check and deleted on every path out. A zero from the DMO check
// means the camera's version is not supported and fails the start; the DSO result is ignored.
int CMetaBuffer::CheckRevisions() {
    CHaqAmf* amf = new (std::nothrow) CHaqAmf();
    if (amf == nullptr) {
        Logger().Print(kLogError, kTagInfo, "Alloc fail m_pAmf: %d", ENOMEM);
        Notify(QVX_ERR_MEMORY_ALLOCATION, "Memory error");
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    if (amf->CheckDmoRevision(&m_dmoRevision) == 0) {
        Logger().Print(kLogError, kTagInfo, "[%s] DMO version unmatch.", m_deviceName);
        delete amf;
        Notify(QVX_ERR_UNSUPPORTED_DMO_MAJOR, "DMO version unmatch");
        return QVX_ERR_UNSUPPORTED_DMO_MAJOR;
    }
    // Only informative: a camera without unattended-object analytics still streams.
    amf->CheckDsoRevision(&m_dsoRevision);
    delete amf;
    return QVX_OK;
}
