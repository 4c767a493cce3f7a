#ifndef QUORVEX_STREAM_META_BUFFER_H
#define QUORVEX_STREAM_META_BUFFER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/tcp_socket.h"
#include "platform/thread.h"
#include "quorvex/meta_data.h"
#include "recording/meta_ring_buffer.h"
#include "stream/cgi_response.h"
#include "stream/http_digest.h"
#include "stream/multipart_splitter.h"
#include "stream/stream_statistics.h"

class CSaveMeta;

// The stream client of one camera slot: the camera's ring buffer and recorder (the base
// class) together with the HTTP client that feeds it.
//
// Transport (meta_buffer.cpp): one-shot CGI requests with Basic authentication, the camera
// inquiry that precedes every stream connection, the queue of camera commands and the stream
// request. Live side (meta_buffer_monitor.cpp, meta_buffer_parse.cpp): the monitor thread
// connects, receives the multipart stream, splits it into frames, adds them to the ring and
// hands them to the host callback, reconnecting after failures and switching to Digest
// authentication when the camera asks for it. Host requests (meta_buffer_requests.cpp): the
// current frame, the recording requests, the network status and the receive rates.
//
// Events reach the host through the callback as (camera index, context, null, code, text,
// null, false); frames as (camera index, context, frame, 1, null, header or null, grid
// changed). The callback runs on the monitor thread with no lock held.
class CMetaBuffer : public CMetaRingBuffer {
public:
    static constexpr size_t kDeviceNameSize = 512;
    static constexpr size_t kHostSize = 40;
    // The facade hands over "http://host:port" of a proxied camera, which may run longer
    // than a bare address.
    static constexpr size_t kCommandPrefixSize = 80;
    // "user:password" and its Base64 form; both also bound the stream request's credentials.
    static constexpr size_t kCredentialsSize = 512;
    static constexpr size_t kBase64Size = 688;
    static constexpr size_t kRequestSize = 2048;
    // A CGI answer is read in chunks of this size until one comes back short.
    static constexpr long kReceiveChunk = 1024;
    // Inquiry and command answers are a few hundred bytes; a peer that keeps sending is not
    // a camera answering a CGI request.
    static constexpr size_t kMaxResponseBytes = 1024 * 1024;
    static constexpr size_t kMaxQueuedCommands = 20;
    // A command the camera refuses is tried this often, at most once per interval.
    static constexpr int kCommandAttempts = 3;
    static constexpr uint32_t kCommandRetryMs = 1000;

    // The stream's receive buffer; a part must fit in it whole.
    static constexpr int kReceiveBufferSize = 8192;
    // Pause between stream connections after a failure.
    static constexpr uint32_t kReconnectPauseMs = 3000;
    // The longest single wait of the monitor thread on a socket, so that a stop is seen at once
    // whatever the camera does.
    static constexpr uint32_t kStopPollMs = 100;
    // The largest frame the ring holds; a frame's end marker is never taken beyond it.
    static constexpr int kMaxFrameBytes = 2048;

    enum EMonitorState { kIdle = 0, kMonitoring = 1, kStopping = 2, kStarting = 3 };

    CMetaBuffer();
    ~CMetaBuffer() override;
    CMetaBuffer(const CMetaBuffer&) = delete;
    CMetaBuffer& operator=(const CMetaBuffer&) = delete;

    // Everything a slot needs: the connection settings, the stream request, the ring buffer
    // and recording settings, the callback. dateOrder is accepted and not used: the frames'
    // date order is what the camera's inquiry reports. 1, the ring buffer's error (-1001,
    // -1029), -1001 for a text that does not fit, or -1021 (host not resolvable).
    int Initialize(const char* baseDir, const char* deviceName, const char* host, uint16_t port,
                   int slotCount, uint32_t timeoutMs, int dateOrder, const char* dataExt,
                   const char* streamPath, const char* user, const char* password,
                   MetaCallback callback, int cameraIndex, void* context, CSaveMeta* saveMeta,
                   long deviceID, long storageLocationID, const char* commandPrefix);

    // The connection settings alone, for a client that never keeps frames. 1, -1001 or -1021.
    int InitializeTransport(const char* deviceName, const char* host, uint16_t port,
                            uint32_t timeoutMs, const char* streamPath, const char* user,
                            const char* password, MetaCallback callback, int cameraIndex,
                            void* context, const char* commandPrefix);

    // Paths of the two inquiries; the texts belong to the facade and must outlive this object.
    void SetInquiryPaths(const char* dateFormatPath, const char* versionPath);
    // Credentials for Digest authentication of the stream, independent of the Basic ones.
    void SetDigestCredentials(const char* user, const char* password);
    // The facade's frame geometry, written from the first decoded frame of each monitoring
    // run; the values must outlive this object.
    void SetGeometry(int16_t* coordScale, int32_t* frameWidth, int32_t* frameHeight);
    // Makes the next frame with data set the geometry again.
    void ClearScaleCheck() { m_scaleChecked.store(false); }

    // Starts the monitor thread and waits until it runs. 1; -1022 when monitoring already;
    // -1001 for a time-out of 0; -1023 when no thread can be started; or the thread's last
    // error when it ended at once.
    int StartMonitor(uint32_t timeoutMs, bool queryInfo);
    // Stops recording, ends the monitor thread and waits for it (at most about a second
    // whatever the camera does), closes the data file and empties the ring. 1.
    int StopMonitor();

    // The newest frame; m_pData points into the ring. 1, -1011 (not monitoring) or -1002.
    int GetCurrentMetaSlice(META_DATA* meta);
    // Writes one frame to the recording. The write result, -1001 or -1011.
    int RecordCurrentMetaSlice(const META_DATA* frame);
    // Recording from now on; -1011 when not monitoring or during a pre-alarm.
    int StartRecording();
    int StartRecording(long storageLocationID, long deviceID, const char* baseDir,
                       const char* deviceName);
    // Records the pending frames of the last `seconds` seconds, then records on.
    int RecordPreAlarm(int seconds);
    int RecordPreAlarm(int seconds, long storageLocationID, long deviceID, const char* baseDir,
                       const char* deviceName);
    int StopRecording();

    // The last error while monitoring (1 while frames arrive), else -1010. Returns 1.
    int GetNetStatus(int* status);
    // Copies the rate window. 1; -1011 when not monitoring; -1002 when it is empty or does
    // not span five seconds yet.
    int TruncateFraction(std::vector<CStreamStatistics::SEntry>* window);
    int GetBytesPerSec(long* bytesPerSec);
    int GetFramesPerSec(int* framesPerSec);

    // Splits the first `length` bytes of the receive buffer (kReceiveBufferSize bytes) into
    // frames and delivers them; the bytes of an unfinished part are moved to the front and
    // their count left in *fillCount. Runs on the monitor thread; BeginResponse precedes the
    // first call of each connection.
    void Parse(int length, int* fillCount, char* buffer);
    void BeginResponse();

    // A non-blocking TCP connection to the peer; empty when it failed (logged).
    plat::CSocket Connect(uint32_t timeoutMs);
    // Receives exactly len bytes unless the peer closes first (then the count so far);
    // negative on a failed or timed-out wait, or a failed receive.
    long recv_n(uint32_t timeoutMs, plat::SocketHandle s, char* buf, long len, int flags);
    // Bytes actually sent, never negative.
    long SendAll(plat::SocketHandle s, const char* buf, long len);
    // Shuts down and closes the stream connection, if any.
    void CloseSocket();
    // Base64 of a text into out (terminated); false when it does not fit.
    static bool Base64Encode(const char* text, char* out, size_t outSize);

    // One GET with Basic authentication on a connection of its own. On 1 *response holds
    // the body (or the whole answer when no body length was announced) and *length the
    // announced length. A buffer handed out (also on HTTP and length errors) belongs to the
    // caller, who releases it with FreeResponse.
    int RequestCGI(uint32_t timeoutMs, const char* path, const char* user, const char* password,
                   char** response, unsigned* length);
    static void FreeResponse(char* response);

    // Turns a starting monitor into a running one, then asks the camera for its date format
    // and analytics versions and checks the versions against the engine.
    int GetCameraInfo();

    // Appends the command prefix and command (and the second one, when given) to the queue.
    int QueueCommand(const char* command, const char* command2 = nullptr);
    // Sends the oldest queued command; it leaves the queue when the camera took it, or after
    // kCommandAttempts refusals (logged). Afterwards the queue is cut to its newest
    // kMaxQueuedCommands entries. Runs on the monitor thread each time it is about to wait
    // for stream data.
    void SendQueuedCommand();

    int SetRetryCount(uint16_t count);

    int MonitorState();
    int LastError();
    uint16_t RetryCount() const { return m_retryCount; }
    const SHaqRevision& DmoRevision() const { return m_dmoRevision; }
    const SHaqRevision& DsoRevision() const { return m_dsoRevision; }
    const std::string& StreamRequest() const { return m_streamRequest; }
    const char* DeviceName() const override { return m_deviceName; }
    std::vector<std::string> QueuedCommands();

protected:
    // Steps of the full initialisation; the ring buffer is set up between them.
    int InitializeRequest(const char* deviceName, const char* commandPrefix, const char* streamPath,
                          const char* user, const char* password);
    int InitializePeer(const char* host, uint16_t port, uint32_t timeoutMs, MetaCallback callback,
                       int cameraIndex, void* context);

    void SetMonitorState(int state);
    void SetLastError(int error);
    void SetQueryInfo(bool queryInfo) { m_queryInfo = queryInfo; }
    void Notify(int code, const char* text);
    // Asks the analytics engine whether it supports the camera's analytics versions.
    int CheckRevisions();

    // Answers the Digest challenge of a 401 answer with a new stream request. A first
    // challenge, or one saying the last nonce went stale, asks for an immediate
    // reconnection; a challenge refusing an answer already given is an HTTP error, and the
    // next connection, after the usual pause, answers the fresh challenge.
    void SwitchToDigest(std::string_view response401);
    bool ReconnectRequested() const { return m_reconnect; }
    // Before each stream request: an answer to a challenge that was already sent once goes
    // out again with the next nonce count.
    void RenewDigestAnswer();

    // The request and the answer of RequestCGI, with the answer as received.
    int ExchangeCgi(uint32_t timeoutMs, const char* path, const char* user, const char* password,
                    std::vector<char>* answer, cgi::SResponse* parsed);
    // "GET <path> HTTP/1.0\r\nAuthorization: Basic <user:password>"; false when too long.
    bool BuildBasicRequest(const char* tag, const char* path, const char* user,
                           const char* password, std::string* request);

    // True on the monitor thread once it is asked to end: its waits end early then.
    bool StopRequested();
    // A wait for readability that ends early when StopRequested: 1 ready, 0 timed out or
    // stopped, -1 failed.
    int WaitReadable(plat::SocketHandle s, uint32_t timeoutMs);
    int WaitWritable(plat::SocketHandle s, uint32_t timeoutMs);

    void MonitorThread();
    // One stream connection; its result becomes the last error.
    int EstablishConnection();

    char m_deviceName[kDeviceNameSize] = {};
    char m_host[kHostSize] = {};
    uint16_t m_port = 0;
    char m_commandPrefix[kCommandPrefixSize] = {};
    plat::SIpv4Endpoint m_peer;
    uint32_t m_timeoutMs = 0;
    std::string m_user;
    std::string m_password;
    std::string m_streamPath;
    std::string m_streamRequest;
    plat::CSocket m_socket;

    MetaCallback m_callback = nullptr;
    int m_cameraIndex = 0;
    void* m_context = nullptr;

    bool m_queryInfo = true;
    const char* m_pDateFormatPath = nullptr;
    const char* m_pVersionPath = nullptr;
    SHaqRevision m_dmoRevision = {};
    SHaqRevision m_dsoRevision = {};
    uint16_t m_retryCount = 0;

    plat::CCriticalSection m_stateLock;
    int m_monitorState QVX_GUARDED_BY(m_stateLock) = kIdle;
    plat::CCriticalSection m_errorLock;
    int m_lastError QVX_GUARDED_BY(m_errorLock) = 1;
    plat::CEvent m_startEvent{false, false};
    // Set by StopMonitor: ends the pause between connections at once.
    plat::CEvent m_stopEvent{true, false};
    plat::CThread m_thread;
    std::atomic<uint64_t> m_monitorThreadId{0};

    // Host threads append, the monitor thread consumes.
    plat::CCriticalSection m_commandLock;
    std::deque<std::string> m_commands QVX_GUARDED_BY(m_commandLock);
    int m_commandFailures QVX_GUARDED_BY(m_commandLock) = 0;
    uint32_t m_lastCommandTick QVX_GUARDED_BY(m_commandLock) = 0;

    std::string m_digestUser;
    std::string m_digestPassword;
    CHttpDigest m_digest;
    std::string m_authorization;
    // The stream request carries an answer to a Digest challenge.
    bool m_digestAnswered = false;
    // The current answer went out at least once.
    bool m_digestSent = false;
    bool m_reconnect = false;

    // Stream state of the current connection, monitor thread only.
    CMultipartSplitter m_splitter{kReceiveBufferSize};
    bool m_awaitStatus = true;
    bool m_discardResponse = false;
    std::string m_partHeader;
    CHaqMetaBinary m_decoder;
    bool m_decoderReady = false;

    CStreamStatistics m_statistics;
    std::atomic<bool> m_preAlarmGuard{false};
    std::atomic<bool> m_scaleChecked{false};
    int16_t* m_pCoordScale = nullptr;
    int32_t* m_pFrameWidth = nullptr;
    int32_t* m_pFrameHeight = nullptr;

private:
    int RecordPreAlarm(int seconds, long storageLocationID, long deviceID, const char* baseDir,
                       const char* deviceName, bool withSettings);
    // Checks, adds, counts and delivers one frame of the receive buffer; returns the offset
    // after it.
    size_t DeliverFrame(char* buffer, int length, const CMultipartSplitter::SPart& part,
                        const SMetaFrameHeader& header);
    // Sets the facade's geometry from the first frame of a run; true when the scale changed.
    bool CheckGeometry(int32_t size, int decodeResult);
    // The status line of a response other than 2xx. False while the rest of a 401 answer,
    // which carries the challenge, has still to arrive.
    bool HttpError(const char* buffer, int length, const CMultipartSplitter::SStatusLine& status);
};

#endif  // QUORVEX_STREAM_META_BUFFER_H
