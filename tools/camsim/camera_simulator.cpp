/*
 * Runs a loopback HTTP/1.0 camera for tests. An accept thread gives each connection its own
 * thread, which reads one request head, records it and checks Basic or Digest credentials. It then
 * answers a CGI inquiry or plays a multipart metadata stream from a scenario or from generated
 * objects. Every stream part goes through EmitPart, which injects faults and, in fast mode, queues
 * parts in an SStream batch for large writes. Shared state sits under m_mutex, counters are
 * atomics, and m_stop ends every loop and sleep; Stop, also run by the destructor, joins every
 * thread.
 */
#include "camera_simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "meta_encoder.h"
#include "sim_md5.h"

namespace camsim {

namespace {

// A request head larger than this is given up on, unanswered.
constexpr size_t kMaxRequestBytes = 16 * 1024;
// A client gets this long to send its head; after it the connection closes unanswered.
constexpr int kRequestTimeoutMs = 5000;

// Maps command-line names to faults; ParseFault and FaultName both scan it, so a fault absent here
// never parses and prints as "none".
const struct {
    EFault fault;
    const char* name;
} kFaultNames[] = {
    {EFault::kNone, "none"},
    {EFault::kStatus404, "404"},
    {EFault::kStatus500, "500"},
    {EFault::kStatus503, "503"},
    {EFault::kStatus301, "301"},
    {EFault::kMissingContentLength, "missing-length"},
    {EFault::kWrongContentLength, "wrong-length"},
    {EFault::kShortBody, "short-body"},
    {EFault::kStall, "stall"},
    {EFault::kCloseMidPart, "close-mid-part"},
    {EFault::kGarbage, "garbage"},
    {EFault::kNoStatusLine, "no-status-line"},
};

// ASCII only; other bytes pass unchanged, so the copy keeps the length and positions of the
// original.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Value of a header (case-insensitive name), without leading blanks; empty when absent.
std::string HeaderValue(const std::string& raw, const char* name) {
    const std::string lower = Lower(raw);
    // The leading newline keeps the request line from matching and the colon stops a longer name
    // from matching; because lowering keeps offsets, the value is cut from the original, case
    // kept, up to CRLF or the end.
    const std::string key = "\n" + Lower(name) + ":";
    size_t pos = lower.find(key);
    if (pos == std::string::npos) {
        return std::string();
    }
    size_t start = pos + key.size();
    while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t')) {
        ++start;
    }
    size_t end = raw.find("\r\n", start);
    return raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const char* StatusText(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            // Also covers 503 and any unlisted code.
            return "Service Unavailable";
    }
}

// Formats the clock in the local zone, e.g. "2026-03-05 Thu 07:08:09" for ymd; any dateFormat
// other than mdy or dmy falls back to ymd.
std::string CamTimText(time_t now, const std::string& dateFormat) {
    std::tm tm{};
    localtime_r(&now, &tm);
    const char* pattern = dateFormat == "mdy"   ? "%m-%d-%Y %a %H:%M:%S"
                          : dateFormat == "dmy" ? "%d-%m-%Y %a %H:%M:%S"
                                                : "%Y-%m-%d %a %H:%M:%S";
    char buf[64];
    std::strftime(buf, sizeof(buf), pattern, &tm);
    return buf;
}

}  // namespace

// Names compare exactly, so case matters.
bool ParseFault(const std::string& name, EFault* fault) {
    for (const auto& f : kFaultNames) {
        if (name == f.name) {
            *fault = f.fault;
            return true;
        }
    }
    return false;
}

const char* FaultName(EFault fault) {
    for (const auto& f : kFaultNames) {
        if (f.fault == fault) {
            return f.name;
        }
    }
    return "none";
}

namespace {

// Copies the Digest settings so the verifier carries its own policy.
SDigestPolicy PolicyOf(const SSimulatorConfig& config) {
    SDigestPolicy policy;
    policy.user = config.user;
    policy.password = config.password;
    policy.realm = config.realm;
    policy.nonceLifetimeMs = config.digestNonceLifetimeMs;
    policy.opaque = config.digestOpaque;
    policy.refuseStrayOpaque = config.digestRefuseStrayOpaque;
    policy.checkNonceCount = config.digestCheckNonceCount;
    policy.checkUri = config.digestCheckUri;
    policy.qop = config.digestQop;
    return policy;
}

// In fast mode parts are queued until the batch reaches this size.
constexpr size_t kFastBatchBytes = 64 * 1024;

}  // namespace

// Per-connection stream state, passed by reference through EmitPart and Flush.
struct CCameraSimulator::SStream {
    int fd = -1;
    uint32_t parts = 0;  // parts begun on this connection, garbage included
    std::string batch;   // parts not sent yet
    int pending = 0;     // complete parts in the batch
    // -1 never equals a 32-bit camera second, so the first part always formats the CamTim text.
    int64_t camTimSec = -1;
    std::string camTim;
};

// m_digest is built from m_config after the move; this works because m_config is declared before
// m_digest and members are initialised in declaration order.
CCameraSimulator::CCameraSimulator(SSimulatorConfig config)
    : m_config(std::move(config)), m_digest(PolicyOf(m_config)) {}

// Joins the threads before the members they use go away; destroying a joinable std::thread would
// end the program.
CCameraSimulator::~CCameraSimulator() {
    Stop();
}

uint16_t CCameraSimulator::Start() {
    // A second call while listening returns the port already bound.
    if (m_listenFd >= 0) {
        return m_port;
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        return 0;
    }
    int one = 1;
    // Lets a fixed port be bound again right after an earlier run's sockets closed.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Loopback only; port 0 takes an ephemeral port, which getsockname then reads back.
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(m_config.port);
    socklen_t len = sizeof(sin);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0 ||
        listen(m_listenFd, 16) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
        close(m_listenFd);
        m_listenFd = -1;
        return 0;
    }
    m_port = ntohs(sin.sin_port);
    // Reset so that a Start after Stop serves again.
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return m_port;
}

void CCameraSimulator::Stop() {
    // Set first: the accept and client loops poll it at most every 100 ms, and SendAll, Sleep and
    // SleepUntil stop on it.
    m_stop = true;
    // Joined before the swap below, so no client thread can be added after it.
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (int fd : m_clientFds) {
            // Wakes client threads blocked in recv or send.
            shutdown(fd, SHUT_RDWR);
        }
    }
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Joined outside the lock, since each Serve takes m_mutex on its way out and would
        // otherwise block forever.
        threads.swap(m_clientThreads);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
}

// Returns a copy, so callers can read it while clients keep adding.
std::vector<SRequest> CCameraSimulator::Requests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

void CCameraSimulator::AcceptLoop() {
    while (!m_stop) {
        pollfd pfd{m_listenFd, POLLIN, 0};
        // The 100 ms timeout keeps m_stop checked while no client connects.
        if (poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++m_connections;
        std::lock_guard<std::mutex> guard(m_mutex);
        // Recorded so Stop can shut the socket down; Serve removes it before closing.
        m_clientFds.insert(fd);
        m_clientThreads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Sleeps in slices of at most 20 ms; false when Stop cut it short.
bool CCameraSimulator::Sleep(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? ms : 20));
    }
    return !m_stop;
}

bool CCameraSimulator::SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size() && !m_stop) {
        // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    // A stop mid-write leaves sent short, giving false.
    return sent == data.size();
}

void CCameraSimulator::Serve(int fd) {
    std::string raw;
    char buf[2048];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    // Reads until the blank line ending the head, 16 KiB, the deadline, the peer closing or Stop;
    // any body is ignored.
    while (!m_stop && raw.find("\r\n\r\n") == std::string::npos && raw.size() < kMaxRequestBytes &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        raw.append(buf, static_cast<size_t>(n));
    }
    // Without a complete head nothing is answered and the connection just closes.
    if (raw.find("\r\n\r\n") != std::string::npos) {
        SRequest req;
        req.raw = raw;
        size_t sp1 = raw.find(' ');
        // Method and path are the text before the first space and between the first two; without
        // two spaces both stay empty.
        size_t sp2 = sp1 == std::string::npos ? sp1 : raw.find(' ', sp1 + 1);
        if (sp2 != std::string::npos) {
            req.method = raw.substr(0, sp1);
            req.path = raw.substr(sp1 + 1, sp2 - sp1 - 1);
        }
        req.authorization = HeaderValue(raw, "Authorization");
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Recorded before the credentials are checked, so refused requests show in Requests
            // too.
            m_requests.push_back(req);
        }
        std::string challenge;
        // rfind at position 0 is a prefix test: any path beginning with /metadata.cgi is the
        // stream.
        const bool stream = req.path.rfind("/metadata.cgi", 0) == 0;
        if (!Authorised(req, stream, &challenge)) {
            std::string body = "Unauthorized\r\n";
            SendAll(fd, "HTTP/1.0 401 Unauthorized\r\n" + challenge +
                            "Content-Type: text/plain\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
        } else if (stream) {
            ServeStream(fd);
        } else {
            AnswerCgi(fd, req);
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Erased before close so Stop never shuts down a descriptor number this thread has already
        // released.
        m_clientFds.erase(fd);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

std::string CCameraSimulator::LastAuthRefusal() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastAuthRefusal;
}

bool CCameraSimulator::Authorised(const SRequest& req, bool stream, std::string* challenge) {
    if (!m_config.requireAuth) {
        return true;
    }
    // Basic credentials are compared as the exact header text, so any other spelling of the same
    // pair is refused.
    const std::string basic = "Basic " + Base64(m_config.user + ":" + m_config.password);
    const std::string basicChallenge =
        "WWW-Authenticate: Basic realm=\"" + m_config.realm + "\"\r\n";
    // CGI requests, and the stream while Digest is off, take Basic only.
    if (!stream || !m_config.digest) {
        if (req.authorization == basic) {
            return true;
        }
        *challenge = basicChallenge;
        return false;
    }
    bool offersBasic = false;
    // On a Digest stream Basic counts only when "basic" is among the offered challenges.
    for (const std::string& scheme : m_config.streamChallenges) {
        offersBasic = offersBasic || scheme == "basic";
    }
    if (offersBasic && req.authorization == basic) {
        return true;
    }
    std::string reason;
    const EDigestVerdict verdict =
        m_digest.Verify(req.method, req.path, req.authorization, &reason);
    if (verdict == EDigestVerdict::kAccepted) {
        ++m_digestAccepted;
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lastAuthRefusal = reason;
    }
    // Headers follow streamChallenges order and unknown names add nothing, so an empty list gives
    // a 401 with no WWW-Authenticate; a stale verdict asks for a challenge marking the nonce
    // stale.
    for (const std::string& scheme : m_config.streamChallenges) {
        if (scheme == "digest") {
            *challenge +=
                "WWW-Authenticate: " + m_digest.Challenge(verdict == EDigestVerdict::kStale) +
                "\r\n";
        } else if (scheme == "basic") {
            *challenge += basicChallenge;
        } else if (scheme == "negotiate") {
            *challenge += "WWW-Authenticate: Negotiate\r\n";
        }
    }
    return false;
}

// Every answer is HTTP/1.0; Serve closes the connection after it.
void CCameraSimulator::AnswerCgi(int fd, const SRequest& req) {
    std::string body;
    if (req.path.rfind("/command/inquiry.cgi?inq=system", 0) == 0) {
        body = "ModelName=CAMSIM\r\nDateFormat=" + m_config.dateFormat + "\r\n";
    } else if (req.path.rfind("/command/inquiry.cgi?inq=metadata", 0) == 0) {
        body = "MovingObjectDetectionVersion=" + m_config.dmoVersion +
               "\r\nUnattendedObjectDetectionVersion=" + m_config.dsoVersion + "\r\n";
    } else {
        body = "OK\r\n";
    }
    int status = 200;
    // Status faults keep the body; faults not listed here either act below or give a normal 200.
    switch (m_config.cgiFault) {
        case EFault::kStatus404:
            status = 404;
            break;
        case EFault::kStatus500:
            status = 500;
            break;
        case EFault::kStatus503:
            status = 503;
            break;
        case EFault::kStatus301:
            status = 301;
            break;
        case EFault::kStall:
            // Holds the connection open, answering nothing, until Stop.
            while (Sleep(50)) {
            }
            return;
        case EFault::kGarbage:
            // The length is given because the bytes hold a NUL that would end a C string.
            SendAll(fd, std::string("\x01\xff\x7fgarbage\x00\x10", 12));
            return;
        case EFault::kNoStatusLine:
            SendAll(fd, body);
            return;
        default:
            break;
    }
    std::string head = "HTTP/1.0 " + std::to_string(status) + " " + StatusText(status) +
                       "\r\nContent-Type: text/plain\r\n";
    size_t announced = body.size();
    if (m_config.cgiFault == EFault::kWrongContentLength) {
        // E.g. "OK\r\n" is announced as 9 bytes while 4 arrive.
        announced += 5;
    }
    if (m_config.cgiFault != EFault::kMissingContentLength) {
        head += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    std::string answer = head + "\r\n" + body;
    if (m_config.cgiFault == EFault::kShortBody) {
        // Drops the last two bytes, so "OK\r\n" under Content-Length 4 arrives as "OK".
        answer.resize(answer.size() - 2);
    }
    SendAll(fd, answer);
}

// Waits for an absolute time, so pacing does not drift with time spent sending; false when
// stopped.
bool CCameraSimulator::SleepUntil(std::chrono::steady_clock::time_point until) {
    while (!m_stop) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(20)));
    }
    return !m_stop;
}

bool CCameraSimulator::Flush(SStream& st) {
    if (st.batch.empty()) {
        return true;
    }
    const bool sent = SendAll(st.fd, st.batch);
    if (sent) {
        // Frames count only once written; the batch is dropped either way.
        m_framesSent += st.pending;
    }
    st.batch.clear();
    st.pending = 0;
    return sent;
}

bool CCameraSimulator::EmitPart(SStream& st, uint32_t camSec, const std::vector<uint8_t>& data) {
    // index is zero-based: with faultAfterFrames 3, parts 0 to 2 are sound and every later part
    // carries the fault.
    const uint32_t index = st.parts++;
    const EFault fault = m_config.streamFault != EFault::kNone && index >= m_config.faultAfterFrames
                             ? m_config.streamFault
                             : EFault::kNone;
    if (fault == EFault::kStall) {
        // Parts already queued go out before the stall.
        Flush(st);
        while (Sleep(50)) {
        }
        return false;
    }
    if (fault == EFault::kGarbage) {
        // 19 bytes including a NUL; it counts in parts but not in pending, so FramesSent skips it,
        // and the stream goes on with more garbage.
        st.batch.append("\x00\x13garbage-bytes\xff\xfe\r\n", 19);
        return m_config.fast && st.batch.size() < kFastBatchBytes ? true : Flush(st);
    }
    // The text is formatted once per camera second.
    if (static_cast<int64_t>(camSec) != st.camTimSec) {
        st.camTimSec = camSec;
        st.camTim = CamTimText(static_cast<time_t>(camSec), m_config.dateFormat);
    }
    std::string length = "Content-Length: " + std::to_string(data.size()) + "\r\n";
    if (fault == EFault::kMissingContentLength) {
        length.clear();
    } else if (fault == EFault::kWrongContentLength) {
        length = "Content-Length: abc\r\n";
    }
    // TimStamp is the one-based part number.
    const std::string head = "--myboundary\r\nContent-Type: application/octet-stream\r\n" + length +
                             "CamTim: " + st.camTim + "\r\nTimStamp: " + std::to_string(index + 1) +
                             "\r\n\r\n";
    size_t payload = data.size();
    // E.g. a 100-byte frame sends 50 bytes under a header announcing 100.
    if (fault == EFault::kShortBody || fault == EFault::kCloseMidPart) {
        payload /= 2;
    }
    st.batch += head;
    st.batch.append(reinterpret_cast<const char*>(data.data()), payload);
    if (fault == EFault::kCloseMidPart) {
        // The half part is written and the connection ends without its CRLF; it is not counted.
        Flush(st);
        return false;
    }
    // A short-body part gets the closing CRLF too and counts like a whole one.
    st.batch += "\r\n";
    ++st.pending;
    if (m_config.fast && st.batch.size() < kFastBatchBytes) {
        return true;
    }
    return Flush(st);
}

void CCameraSimulator::ServeStream(int fd) {
    // The multipart head goes out once; its boundary matches "--myboundary" in every part head.
    if (!SendAll(fd,
                 "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;"
                 "boundary=myboundary\r\n\r\n")) {
        return;
    }
    SStream st;
    st.fd = fd;
    if (m_config.scenario) {
        PlayScenario(st);
    } else {
        PlayGenerated(st);
    }
    // Sends whatever fast mode left queued when play ends.
    Flush(st);
}

void CCameraSimulator::PlayScenario(SStream& st) {
    const SScenario& scenario = *m_config.scenario;
    const auto begin = std::chrono::steady_clock::now();
    std::vector<SScenarioFrame> frames;
    // The loop number goes to GenerateFrames for each pass.
    for (uint32_t loop = 0; !m_stop; ++loop) {
        // Fails only once the camera time would pass what 32 bits hold: the stream ends.
        if (!GenerateFrames(scenario, loop, &frames, nullptr)) {
            return;
        }
        for (const SScenarioFrame& frame : frames) {
            // maxFrames counts parts begun, garbage included.
            if (m_config.maxFrames != 0 && st.parts >= m_config.maxFrames) {
                return;
            }
            // frame.t is taken as milliseconds since this connection began; fast mode skips the
            // pacing.
            if (!m_config.fast && !SleepUntil(begin + std::chrono::milliseconds(frame.t))) {
                return;
            }
            if (!EmitPart(st, frame.sec, frame.data)) {
                return;
            }
        }
        if (!m_config.loop) {
            return;
        }
    }
}

void CCameraSimulator::PlayGenerated(SStream& st) {
    // The period is truncated: fps 10 gives 100 ms and fps 3 gives 333 ms; fps 0 or less falls
    // back to 100 ms, and above 1000 it is 0, with no pause.
    const int periodMs = m_config.fps > 0 ? static_cast<int>(1000.0 / m_config.fps) : 100;
    CMetaEncoder encoder;
    encoder.SetGrid(m_config.gridWidth, m_config.gridHeight);
    encoder.SetPaddedSize(m_config.frameSize);
    for (uint32_t frame = 0; !m_stop && (m_config.maxFrames == 0 || frame < m_config.maxFrames);
         ++frame) {
        // Objects move across the grid along their own straight tracks, bouncing at its edges.
        const time_t now = time(nullptr);
        encoder.ClearObjects();
        // The milliseconds cycle with the period, e.g. frame 7 at 100 ms gives 700.
        encoder.SetTime(static_cast<uint32_t>(now),
                        (frame * static_cast<uint32_t>(periodMs)) % 1000);
        // E.g. a 160 by 120 grid gives 21 by 21 boxes.
        const int boxW = m_config.gridWidth / 8 + 1;
        const int boxH = m_config.gridHeight / 6 + 1;
        for (int i = 0; i < m_config.objects; ++i) {
            const int spanX = m_config.gridWidth - boxW > 0 ? m_config.gridWidth - boxW : 1;
            const int spanY = m_config.gridHeight - boxH > 0 ? m_config.gridHeight - boxH : 1;
            // Object i moves 2 + i cells per frame across and 1 + i % 3 down, starting offset by
            // 17i and 11i, running modulo twice the span.
            int x = static_cast<int>((frame * (2 + i) + i * 17) % (2 * spanX));
            int y = static_cast<int>((frame * (1 + i % 3) + i * 11) % (2 * spanY));
            // The second half of each cycle is mirrored, so the box bounces: with spanX 139 a raw
            // 200 becomes 278 - 200 = 78.
            x = x < spanX ? x : 2 * spanX - x;
            y = y < spanY ? y : 2 * spanY - y;
            SMetaObject obj;
            obj.objectId = static_cast<uint32_t>(i + 1);
            obj.boxX1 = static_cast<uint16_t>(x);
            obj.boxY1 = static_cast<uint16_t>(y);
            // x is at most the span, so x2 stays inside the grid when the grid is wider than a
            // box.
            obj.boxX2 = static_cast<uint16_t>(x + boxW - 1);
            obj.boxY2 = static_cast<uint16_t>(y + boxH - 1);
            encoder.AddObject(obj);
        }
        // The part's camera second is the wall clock, not derived from the frame count.
        if (!EmitPart(st, static_cast<uint32_t>(now), encoder.Encode())) {
            return;
        }
        if (!m_config.fast && !Sleep(periodMs)) {
            return;
        }
    }
}

}  // namespace camsim
