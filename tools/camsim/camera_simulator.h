#ifndef QUORVEX_TOOLS_CAMSIM_CAMERA_SIMULATOR_H
#define QUORVEX_TOOLS_CAMSIM_CAMERA_SIMULATOR_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "digest_verifier.h"
#include "scenario.h"

namespace camsim {

// Faults the simulator can inject into CGI answers or into the metadata stream.
enum class EFault {
    kNone,
    kStatus404,
    kStatus500,
    kStatus503,
    kStatus301,
    kMissingContentLength,  // CGI: no header; stream: a part without it
    kWrongContentLength,    // CGI: announces more than it sends; stream: "Content-Length: abc"
    kShortBody,             // fewer bytes than announced, then the connection closes
    kStall,                 // stops sending but keeps the connection open
    kCloseMidPart,          // stream: closes in the middle of a part
    kGarbage,               // bytes that are no HTTP at all
    kNoStatusLine,          // CGI: the body alone, without status line and headers
};

// Name used on the command line ("404", "missing-length", ...); false when unknown.
bool ParseFault(const std::string& name, EFault* fault);
const char* FaultName(EFault fault);

struct SSimulatorConfig {
    uint16_t port = 0;  // 0: an ephemeral port
    bool requireAuth = true;
    std::string user = "admin";
    std::string password = "admin";
    bool digest = false;  // the stream demands Digest authentication
    std::string realm = "camsim";
    // How strict the stream's Digest check is (see SDigestPolicy).
    uint32_t digestNonceLifetimeMs = 0;  // 0: nonces never go stale
    std::string digestOpaque;            // empty: no opaque issued
    bool digestRefuseStrayOpaque = false;
    bool digestCheckNonceCount = false;
    bool digestCheckUri = true;
    std::string digestQop = "auth";  // offered qop values; empty: none
    // The "WWW-Authenticate:" headers of a refused stream request, in this order: "digest",
    // "basic" (then Basic credentials are accepted on the stream too) or "negotiate" (a
    // scheme offered but never accepted).
    std::vector<std::string> streamChallenges = {"digest"};
    std::string dateFormat = "ymd";  // ymd, mdy or dmy
    std::string dmoVersion = "1.0.0";
    std::string dsoVersion = "1.0.0";
    double fps = 10.0;
    int objects = 2;
    uint16_t gridWidth = 160;
    uint16_t gridHeight = 120;
    uint32_t maxFrames = 0;  // parts per stream connection; 0 = until the client goes
    uint32_t frameSize = 0;  // the generated objects' frames padded to this size; 0: none
    // Played instead of the generated objects when set: each connection plays it from its
    // start, once (then the connection closes) or looping with times advancing.
    std::shared_ptr<const SScenario> scenario;
    bool loop = false;
    // No pause between frames, and parts sent in large writes: for tests that want every
    // frame at once and for throughput measurements.
    bool fast = false;
    EFault cgiFault = EFault::kNone;
    EFault streamFault = EFault::kNone;
    uint32_t faultAfterFrames = 0;  // stream faults start after this many good frames
};

struct SRequest {
    std::string method;
    std::string path;
    std::string authorization;
    std::string raw;
};

// A network camera with video analytics on 127.0.0.1: HTTP/1.0 inquiries and commands with
// Basic authentication, and a multipart metadata stream ("--myboundary" parts carrying binary
// object metadata) that may demand Digest authentication. The stream carries either objects
// of its own on straight bouncing tracks or a scripted scenario.
class CCameraSimulator {
public:
    explicit CCameraSimulator(SSimulatorConfig config = SSimulatorConfig());
    ~CCameraSimulator();
    CCameraSimulator(const CCameraSimulator&) = delete;
    CCameraSimulator& operator=(const CCameraSimulator&) = delete;

    // Listens and returns the port, or 0 when the socket cannot be had.
    uint16_t Start();
    // Closes every connection and joins every thread; returns within about a second.
    void Stop();
    uint16_t Port() const { return m_port; }

    std::vector<SRequest> Requests();
    int Connections() const { return m_connections.load(); }
    int FramesSent() const { return m_framesSent.load(); }
    int DigestAccepted() const { return m_digestAccepted.load(); }
    // Why the last Digest answer was refused ("stale nonce", "wrong response", ...).
    std::string LastAuthRefusal();

private:
    struct SStream;

    void AcceptLoop();
    void Serve(int fd);
    void AnswerCgi(int fd, const SRequest& req);
    void ServeStream(int fd);
    void PlayGenerated(SStream& st);
    void PlayScenario(SStream& st);
    // Sends (or, when fast, queues) one part; false when the connection is to end.
    bool EmitPart(SStream& st, uint32_t camSec, const std::vector<uint8_t>& data);
    bool Flush(SStream& st);
    bool Authorised(const SRequest& req, bool stream, std::string* challenge);
    bool SendAll(int fd, const std::string& data);
    bool Sleep(int ms);
    bool SleepUntil(std::chrono::steady_clock::time_point until);

    SSimulatorConfig m_config;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    CDigestVerifier m_digest;
    std::mutex m_mutex;  // requests, client sockets, threads, last refusal
    std::vector<SRequest> m_requests;
    std::set<int> m_clientFds;
    std::list<std::thread> m_clientThreads;
    std::string m_lastAuthRefusal;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_framesSent{0};
    std::atomic<int> m_digestAccepted{0};
};

}  // namespace camsim

#endif  // QUORVEX_TOOLS_CAMSIM_CAMERA_SIMULATOR_H
