/*
 * Tests the simulated camera end to end over loopback TCP. Each test fills an SSimulatorConfig,
 * builds a CCameraSimulator and calls Start for the port. It then sends requests through the
 * helpers below and checks both the raw bytes of each answer and the simulator's counters
 * (Requests, FramesSent, DigestAccepted). Connect and ReadAll keep a socket the test reads itself,
 * while the local Get goes through camsim_test::Get and joins the parsed answer back into one
 * string. The simulator's MD5 and Base64 are checked first, since the Digest test builds its
 * expected responses with them.
 */
#include "camera_simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "sim_md5.h"
#include "test_client.h"

namespace {

using camsim::CCameraSimulator;
using camsim::EFault;
using camsim::SSimulatorConfig;

// Opens a TCP connection to the port on the IPv4 loopback address; a failed connect is recorded as
// a test failure, but the descriptor is still returned for the caller to close.
int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)));
    return fd;
}

// Reads until the peer closes, maxBytes arrive or nothing comes for idleMs.
std::string ReadAll(int fd, int idleMs = 1500, size_t maxBytes = 1 << 20) {
    std::string out;
    char buf[4096];
    // The cap is tested before each read, so up to one buffer (4095 bytes) more than maxBytes can
    // come back.
    while (out.size() < maxBytes) {
        pollfd pfd{fd, POLLIN, 0};
        // A timeout (0) or a poll error ends reading, so a peer that stalls without closing yields
        // what arrived so far after idleMs.
        if (poll(&pfd, 1, idleMs) <= 0) {
            break;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        // Zero means the peer closed and a negative value is a receive error; both end the read.
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// The whole answer as it came, head and body.
std::string Get(uint16_t port, const std::string& path, const std::string& auth,
                size_t maxBytes = 1 << 20) {
    const camsim_test::SAnswer a = camsim_test::Get(port, path, auth, maxBytes, 1500);
    // With an empty head only the body is returned; otherwise head and body are rejoined with CR
    // LF, so tests can search for the blank line after the head.
    return a.head.empty() ? a.body : a.head + "\r\n" + a.body;
}

// Builds the Basic Authorization value; for example, Basic("admin", "admin") is "Basic " followed
// by the Base64 of "admin:admin".
std::string Basic(const std::string& user, const std::string& pass) {
    return "Basic " + camsim::Base64(user + ":" + pass);
}

}  // namespace

TEST(CameraSimulator, OwnDigestAndBase64MatchTheirReferences) {
    // The empty input, a short sentence and an 80-byte string that spans two 64-byte MD5 blocks
    // pin down the digest over one and several blocks.
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", camsim::Md5Hex(""));
    EXPECT_EQ("9e107d9d372bb6826bd81d3542a419d6",
              camsim::Md5Hex("The quick brown fox jumps over the lazy dog"));
    EXPECT_EQ(
        "57edf4a22be3c955ac49da2e2107b67a",
        camsim::Md5Hex(
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890"));
    // Six, four and five input bytes cover Base64 with no padding, with two '=' and with one '='.
    EXPECT_EQ("Zm9vYmFy", camsim::Base64("foobar"));
    EXPECT_EQ("Zm9vYg==", camsim::Base64("foob"));
    EXPECT_EQ("Zm9vYmE=", camsim::Base64("fooba"));
}

TEST(CameraSimulator, AnswersInquiriesAndRemembersCommands) {
    SSimulatorConfig cfg;
    cfg.dateFormat = "dmy";
    cfg.dmoVersion = "1.10.2";
    CCameraSimulator sim(cfg);
    uint16_t port = sim.Start();
    ASSERT_NE(0, port);
    std::string sys = Get(port, "/command/inquiry.cgi?inq=system", Basic("admin", "admin"));
    EXPECT_EQ(0u, sys.find("HTTP/1.0 200 OK\r\n"));
    EXPECT_NE(std::string::npos, sys.find("DateFormat=dmy"));
    // The body is everything after the first blank line, and its length must be the value
    // announced in Content-Length.
    std::string body = sys.substr(sys.find("\r\n\r\n") + 4);
    EXPECT_NE(std::string::npos,
              sys.find("Content-Length: " + std::to_string(body.size()) + "\r\n"));
    std::string ver = Get(port, "/command/inquiry.cgi?inq=metadata", Basic("admin", "admin"));
    EXPECT_NE(std::string::npos, ver.find("MovingObjectDetectionVersion=1.10.2\r\n"));
    EXPECT_NE(std::string::npos, ver.find("UnattendedObjectDetectionVersion=1.0.0\r\n"));
    std::string cmd =
        Get(port, "/command/objectdetection.cgi?Od99Mode=mod", Basic("admin", "admin"));
    EXPECT_EQ(0u, cmd.find("HTTP/1.0 200 OK"));
    // Wrong credentials are refused with a Basic challenge.
    std::string refused = Get(port, "/command/x.cgi", Basic("admin", "wrong"));
    EXPECT_EQ(0u, refused.find("HTTP/1.0 401"));
    EXPECT_NE(std::string::npos, refused.find("WWW-Authenticate: Basic"));
    // Every request is recorded, the refused one too, so there are four entries; index 2 is the
    // objectdetection command, with its Authorization value kept as sent.
    auto requests = sim.Requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("/command/objectdetection.cgi?Od99Mode=mod", requests[2].path);
    EXPECT_EQ(Basic("admin", "admin"), requests[2].authorization);
    sim.Stop();
}

TEST(CameraSimulator, StreamPartsCarryHeadersAndMatchingLengths) {
    SSimulatorConfig cfg;
    // At 100 fps parts come 10 ms apart, and maxFrames 3 limits the stream to three parts.
    cfg.fps = 100;
    cfg.maxFrames = 3;
    cfg.objects = 2;
    CCameraSimulator sim(cfg);
    uint16_t port = sim.Start();
    std::string s = Get(port, "/metadata.cgi?format=binary", Basic("admin", "admin"));
    ASSERT_EQ(0u, s.find("HTTP/1.0 200 OK\r\n"));
    size_t pos = s.find("\r\n\r\n") + 4;
    int parts = 0;
    // Walks the multipart body: each part starts at a boundary line, and its head runs to the
    // blank line. Its data is exactly Content-Length bytes followed by CR LF, and pos then moves
    // to that CR LF so the next search starts after the data.
    while ((pos = s.find("--myboundary\r\n", pos)) != std::string::npos) {
        size_t headEnd = s.find("\r\n\r\n", pos);
        ASSERT_NE(std::string::npos, headEnd);
        std::string head = s.substr(pos, headEnd - pos);
        EXPECT_NE(std::string::npos, head.find("CamTim: "));
        EXPECT_NE(std::string::npos, head.find("TimStamp: " + std::to_string(parts + 1)));
        size_t cl = head.find("Content-Length: ");
        ASSERT_NE(std::string::npos, cl);
        // 16 is the length of "Content-Length: ", so stoul reads the digits right after it.
        size_t len = std::stoul(head.substr(cl + 16));
        // Time block, object block of two 20-byte records, end marker.
        EXPECT_EQ(12u + 12u + 40u + 4u, len);
        std::string data = s.substr(headEnd + 4, len);
        EXPECT_EQ(std::string("\xff\xff\xff\xff"), data.substr(len - 4));
        EXPECT_EQ("\r\n", s.substr(headEnd + 4 + len, 2));
        pos = headEnd + 4 + len;
        ++parts;
    }
    EXPECT_EQ(3, parts);
    EXPECT_EQ(3, sim.FramesSent());
}

TEST(CameraSimulator, DigestChallengeAndAcceptance) {
    SSimulatorConfig cfg;
    cfg.digest = true;
    cfg.maxFrames = 1;
    cfg.password = "s3cret";
    CCameraSimulator sim(cfg);
    uint16_t port = sim.Start();
    std::string first = Get(port, "/metadata.cgi", Basic("admin", "s3cret"));
    ASSERT_EQ(0u, first.find("HTTP/1.0 401"));
    const std::string nonce = camsim_test::Param(first, "nonce");
    EXPECT_EQ("camsim", camsim_test::Param(first, "realm"));
    ASSERT_EQ(32u, nonce.size());
    // The expected response is MD5(HA1:nonce:nc:cnonce:qop:HA2), with HA1 =
    // MD5(user:realm:password) and HA2 = MD5(method:uri); the simulator must accept exactly this
    // value.
    const std::string ha1 = camsim::Md5Hex("admin:camsim:s3cret");
    const std::string ha2 = camsim::Md5Hex("GET:/metadata.cgi");
    const std::string cnonce = "7f31c08a5be94d26";
    // Formats a Digest Authorization header for a given response and nonce, with nc fixed at
    // 00000001 and an empty opaque.
    auto line = [&](const std::string& response, const std::string& n) {
        return "Digest username=\"admin\", realm=\"camsim\", nonce=\"" + n +
               "\", uri=\"/metadata.cgi\", qop=auth, nc=00000001, cnonce=\"" + cnonce +
               "\", response=\"" + response + "\", opaque=\"\"";
    };
    const std::string good =
        camsim::Md5Hex(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    std::string wrong = Get(port, "/metadata.cgi", line(std::string(32, '0'), nonce));
    EXPECT_EQ(0u, wrong.find("HTTP/1.0 401"));
    EXPECT_NE(nonce, camsim_test::Param(wrong, "nonce"));  // a fresh nonce with every challenge
    // The response is correct for the issued nonce but is sent with 32 'a' characters as the
    // nonce, so only the nonce differs and the refusal must come from the nonce lookup.
    std::string unknownNonce = Get(port, "/metadata.cgi", line(good, std::string(32, 'a')));
    EXPECT_EQ(0u, unknownNonce.find("HTTP/1.0 401"));
    std::string accepted = Get(port, "/metadata.cgi", line(good, nonce));
    EXPECT_EQ(0u, accepted.find("HTTP/1.0 200 OK"));
    EXPECT_NE(std::string::npos, accepted.find("--myboundary"));
    // Only the last of the three Digest attempts counts as accepted.
    EXPECT_EQ(1, sim.DigestAccepted());
}

TEST(CameraSimulator, CgiFaults) {
    struct {
        EFault fault;
        const char* expectStart;
    } cases[] = {{EFault::kStatus404, "HTTP/1.0 404"},
                 {EFault::kStatus500, "HTTP/1.0 500"},
                 {EFault::kStatus503, "HTTP/1.0 503"},
                 {EFault::kStatus301, "HTTP/1.0 301"},
                 {EFault::kNoStatusLine, "OK\r\n"}};
    // Each case runs its own simulator, so one fault setting never carries into the next; on
    // failure the message names the fault and shows the answer.
    for (const auto& c : cases) {
        SSimulatorConfig cfg;
        cfg.cgiFault = c.fault;
        CCameraSimulator sim(cfg);
        std::string a = Get(sim.Start(), "/command/x.cgi", Basic("admin", "admin"));
        EXPECT_EQ(0u, a.find(c.expectStart)) << camsim::FaultName(c.fault) << ": " << a;
    }
    // Returns the whole answer as a string, built before the simulator goes out of scope.
    auto withFault = [](EFault f) {
        SSimulatorConfig cfg;
        cfg.cgiFault = f;
        CCameraSimulator sim(cfg);
        return Get(sim.Start(), "/command/x.cgi", Basic("admin", "admin"));
    };
    EXPECT_EQ(std::string::npos, withFault(EFault::kMissingContentLength).find("Content-Length"));
    std::string wrong = withFault(EFault::kWrongContentLength);
    EXPECT_NE(std::string::npos, wrong.find("Content-Length: 9\r\n"));  // "OK\r\n" is 4 bytes
    std::string shortBody = withFault(EFault::kShortBody);
    EXPECT_NE(std::string::npos, shortBody.find("Content-Length: 4\r\n"));
    // Content-Length claims 4 bytes but only "OK" arrives, so the read ends on close or idle with
    // a 2-byte body.
    EXPECT_EQ("OK", shortBody.substr(shortBody.find("\r\n\r\n") + 4));
    EXPECT_EQ(std::string::npos, withFault(EFault::kGarbage).find("HTTP/1."));
}

TEST(CameraSimulator, StreamFaultsAfterGoodFrames) {
    SSimulatorConfig cfg;
    cfg.fps = 100;
    cfg.streamFault = EFault::kWrongContentLength;
    // With faultAfterFrames 1 the first part is intact (68 bytes, the good part length of the
    // stream test above) and the second carries a non-numeric Content-Length.
    cfg.faultAfterFrames = 1;
    cfg.maxFrames = 2;
    CCameraSimulator wrong(cfg);
    std::string s = Get(wrong.Start(), "/metadata.cgi", Basic("admin", "admin"));
    EXPECT_NE(std::string::npos, s.find("Content-Length: 68\r\n"));
    EXPECT_NE(std::string::npos, s.find("Content-Length: abc\r\n"));

    cfg.streamFault = EFault::kCloseMidPart;
    // Here the only expected end of the stream is the fault's close; the elapsed time is compared
    // against 3 s, twice the client's 1500 ms idle timeout.
    cfg.maxFrames = 0;
    CCameraSimulator mid(cfg);
    auto start = std::chrono::steady_clock::now();
    s = Get(mid.Start(), "/metadata.cgi", Basic("admin", "admin"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // it closed
    size_t second = s.rfind("--myboundary\r\n");
    ASSERT_NE(std::string::npos, second);
    // The data after the last part head is shorter than the 68 bytes a whole part carries, showing
    // the part was cut.
    EXPECT_LT(s.size() - (s.find("\r\n\r\n", second) + 4), 68u);
}

TEST(CameraSimulator, StopReturnsPromptlyWithAStalledClientConnected) {
    SSimulatorConfig cfg;
    cfg.streamFault = EFault::kStall;
    CCameraSimulator sim(cfg);
    uint16_t port = sim.Start();
    int fd = camsim_test::Open(port, "/metadata.cgi", Basic("admin", "admin"));
    ASSERT_GE(fd, 0);
    // A 300 ms idle timeout collects the answer head and returns once the stalled stream goes
    // quiet.
    std::string head = ReadAll(fd, 300);
    EXPECT_EQ(0u, head.find("HTTP/1.0 200 OK"));
    // A second socket that never sends a request means Stop must return despite both a stalled
    // stream and a connection still waiting for its request.
    int silent = Connect(port);  // connected, never sends a request
    auto start = std::chrono::steady_clock::now();
    sim.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The stall sets in before the first frame, so no frame is counted.
    EXPECT_EQ(0, sim.FramesSent());
    close(fd);
    close(silent);
}
