/*
 * Tests CMetaBuffer's transport side against loopback peers: one-shot CGI requests with Basic
 * authorization, receive and connect time-outs, size limits on parameters, building the stream
 * request and switching it to Digest, camera inquiries, and the command queue with its retry pause
 * and drop rule. Each test starts a CScriptedPeer that plays its replies in order, one per
 * connection, and sets up a CBufferProbe through Init so that it is monitoring. It then checks the
 * returned codes, the requests the peer recorded, and the events and log lines collected by the
 * CStreamTest fixture.
 */
#include "stream/meta_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "scripted_peer.h"
#include "stream/base64.h"
#include "stream_kit.h"
#include "support/meta_file_logger.h"

namespace {

using Reply = testkit::CScriptedPeer::SReply;
using streamkit::CBufferProbe;
using streamkit::CEventLog;
using streamkit::Clock;

// Builds a 200 answer whose Content-Length equals the body size, so RequestCGI hands back exactly
// the body; for example, Ok("hello") announces a length of 5.
std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Whole milliseconds elapsed since start. The timing tests use it to bound waits from both sides.
long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class MetaBufferTest : public streamkit::CStreamTest {
protected:
    // A buffer talking to 127.0.0.1:port, monitoring (loopback connections are always
    // pending at first, and those complete only while monitoring).
    void Init(CBufferProbe& buffer, uint16_t port, uint32_t timeoutMs = 500) {
        // CEventLog::Callback receives m_log as its context, so the buffer's events land in the
        // fixture's log. The empty last argument is the command prefix, which is prepended to
        // queued command paths.
        ASSERT_EQ(QVX_OK, buffer.InitializeTransport("cam1", "127.0.0.1", port, timeoutMs,
                                                     "/meta.cgi", "user", "pass",
                                                     CEventLog::Callback, kSlot, &m_log, ""));
        buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    }
};

using Events = streamkit::Errors;

TEST_F(MetaBufferTest, RequestCgiSendsBasicRequestAndHandsBackTheBody) {
    // Two replies for two connections; the second has no status line and no length.
    testkit::CScriptedPeer peer({{Ok("hello")}, {"DateFormat=ymd\r\n"}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());

    char* response = nullptr;
    // Starts at 99 so that the check below proves RequestCGI overwrote it.
    unsigned length = 99;
    ASSERT_EQ(QVX_OK,
              buffer.RequestCGI(500, "/command/x.cgi?a=1", "user", "pass", &response, &length));
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(5u, length);
    EXPECT_EQ("hello", std::string(response, length));
    CMetaBuffer::FreeResponse(response);

    // Without status line and length the whole answer comes back, terminated.
    ASSERT_EQ(QVX_OK, buffer.RequestCGI(500, "/b", "", "", &response, &length));
    // Without Content-Length the reported length is 0 and the answer arrives as a terminated C
    // string, so a caller that sees zero must read it as text.
    EXPECT_EQ(0u, length);
    EXPECT_STREQ("DateFormat=ymd\r\n", response);
    CMetaBuffer::FreeResponse(response);

    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(2u, requests.size());
    // The second request below carries an Authorization line even though its user and password are
    // empty.
    EXPECT_EQ("GET /command/x.cgi?a=1 HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n",
              requests[0]);
    EXPECT_EQ("GET /b HTTP/1.0\r\nAuthorization: Basic Og==\r\n\r\n", requests[1]);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(MetaBufferTest, RequestCgiReadsAnswersOfSeveralChunks) {
    // One answer exactly two chunks long (its end only shows as the peer closing) and one
    // of several chunks with a short last one.
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 2007\r\n\r\n";
    // The 41 header bytes plus the 2007 body bytes come to 2048, so the answer fills the receive
    // chunks exactly and only the peer's close ends it.
    ASSERT_EQ(41u, header.size());
    std::string exact(2007, 'x');
    exact.back() = 'E';
    std::string longBody(3000, 'y');
    longBody.back() = 'Z';
    testkit::CScriptedPeer peer({{header + exact}, {Ok(longBody)}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());

    char* response = nullptr;
    unsigned length = 0;
    ASSERT_EQ(QVX_OK, buffer.RequestCGI(500, "/a", "u", "p", &response, &length));
    // The whole body, including the 'E' at its end, must come back, so nothing may be lost where
    // one chunk ends and the next begins.
    EXPECT_EQ(exact, std::string(response, length));
    CMetaBuffer::FreeResponse(response);
    ASSERT_EQ(QVX_OK, buffer.RequestCGI(500, "/a", "u", "p", &response, &length));
    EXPECT_EQ(longBody, std::string(response, length));
    CMetaBuffer::FreeResponse(response);
}

TEST_F(MetaBufferTest, RequestCgiHandsOverTheAnswerOfAnHttpError) {
    testkit::CScriptedPeer peer({{"HTTP/1.1 404 Not Found\r\n\r\n"},
                                 {"HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n"},
                                 {"HTTP/1.0 204 No Content\r\n\r\n"}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    char* response = nullptr;

    // A null length pointer is accepted; only the answer text is returned.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, buffer.RequestCGI(500, "/a", "u", "p", &response, nullptr));
    // The caller releases the answer on HTTP errors too.
    ASSERT_NE(nullptr, response);
    // On an HTTP error the answer is handed back raw, starting with its status line.
    EXPECT_EQ(0, std::string(response).rfind("HTTP/1.1 404", 0));
    CMetaBuffer::FreeResponse(response);
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, buffer.LastError());
    EXPECT_TRUE(Logged("[cam1] HTTP error:404."));

    // A status outside 4xx and 5xx does not become the last error.
    EXPECT_EQ(QVX_ERR_HTTP, buffer.RequestCGI(500, "/a", "u", "p", &response, nullptr));
    CMetaBuffer::FreeResponse(response);
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, buffer.LastError());
    EXPECT_EQ(QVX_OK, buffer.RequestCGI(500, "/a", "u", "p", &response, nullptr));
    CMetaBuffer::FreeResponse(response);

    // Only the 404 and the 301 produce events; the 204 reports nothing.
    EXPECT_EQ((Events{{-1011, "HTTP error:404"}, {-1026, "HTTP error:301"}}), TakeErrors());
}

TEST_F(MetaBufferTest, RequestCgiRefusesBodiesThatDoNotMatchTheirLength) {
    // The first body is one byte short of its announced 6; the second has a negative length; the
    // third lacks the blank line before its body; the fourth ends right after the length value.
    testkit::CScriptedPeer peer({{"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nhello"},
                                 {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nabc"},
                                 {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nabc"},
                                 {"HTTP/1.0 200 OK\r\nContent-Length: 3"}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    for (int i = 0; i < 4; ++i) {
        char* response = nullptr;
        unsigned length = 77;
        EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA,
                  buffer.RequestCGI(500, "/a", "u", "p", &response, &length));
        // A refused answer leaves the caller's length untouched at 77.
        EXPECT_EQ(77u, length);
        CMetaBuffer::FreeResponse(response);
    }
    // The events arrive in the order of the four answers, each with code -1027 and a text naming
    // the problem.
    EXPECT_EQ((Events{{-1027, "Content-Length not match"},
                      {-1027, "Illegal Content-Length"},
                      {-1027, "Not found data seperater"},
                      {-1027, "Illegal Content-Length"}}),
              TakeErrors());
    EXPECT_TRUE(Logged("[cam1] Content-Length not match."));
}

TEST_F(MetaBufferTest, ReceiveTimesOutAgainstAPeerThatNeverAnswers) {
    // The peer accepts the connection but sends nothing.
    testkit::CScriptedPeer peer({{"", 0, true}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    // Starts non-null so that the test proves a failed RequestCGI resets it to nullptr.
    char* response = reinterpret_cast<char*>(&buffer);
    const auto start = Clock::now();
    // A receive time-out comes back as -1 rather than as a named error code.
    EXPECT_EQ(-1, buffer.RequestCGI(300, "/a", "u", "p", &response, nullptr));
    const long elapsed = MsSince(start);
    // The lower bound leaves 10 ms of slack against the 300 ms time-out; the upper bound shows the
    // wait is not repeated.
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 1500);
    EXPECT_EQ(nullptr, response);
    EXPECT_EQ((Events{{-1005, "Recv Failed"}}), TakeErrors());
    EXPECT_TRUE(Logged("select timeout."));
    EXPECT_TRUE(Logged("[cam1] Receive error."));
}

TEST_F(MetaBufferTest, ReceiveWaitsTheFullTimeOutForEachBlock) {
    testkit::CScriptedPeer peer({{"HTTP/1.0 200 OK\r\n", 200, true}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    char buf[64] = {};
    // A raw connection with no request line: sending the blank line is enough for the peer to play
    // its reply.
    plat::CSocket s = buffer.Connect(500);
    ASSERT_TRUE(s.IsValid());
    ASSERT_EQ(4, buffer.SendAll(s.Get(), "\r\n\r\n", 4));
    // 17 bytes arrive after 200 ms; the wait for the 18th gets the whole 300 ms again.
    const auto start = Clock::now();
    // Asks for 18 bytes. The 17 that arrive after about 200 ms do not end the wait, and the wait
    // for the 18th restarts the full 300 ms, so about 500 ms pass before -1 is returned.
    EXPECT_EQ(-1, buffer.recv_n(300, s.Get(), buf, 18, 0));
    EXPECT_GE(MsSince(start), 480);
    // buf was zeroed, so the 17 bytes received read as a C string.
    EXPECT_EQ("HTTP/1.0 200 OK\r\n", std::string(buf));
}

TEST_F(MetaBufferTest, ConnectFailures) {
    CBufferProbe buffer;
    {
        // Nobody accepts: the attempt stays pending until the time-out.
        testkit::CStalledListener stalled;
        // Re-initializes the same buffer against a listener that never accepts.
        Init(buffer, stalled.Port());
        const auto start = Clock::now();
        EXPECT_FALSE(buffer.Connect(300).IsValid());
        const long elapsed = MsSince(start);
        EXPECT_GE(elapsed, 290);
        EXPECT_LT(elapsed, 1500);
        EXPECT_TRUE(Logged("connection timeout error"));

        // A pending attempt is given up at once when monitoring stops.
        buffer.SetMonitorState(CMetaBuffer::kIdle);
        char* response = nullptr;
        const auto again = Clock::now();
        // With the monitor idle, a 2000 ms attempt returns QVX_ERR_TIMEOUT in under a second.
        EXPECT_EQ(QVX_ERR_TIMEOUT, buffer.RequestCGI(2000, "/a", "u", "p", &response, nullptr));
        EXPECT_LT(MsSince(again), 1000);
        EXPECT_TRUE(Logged("break connection"));
        EXPECT_TRUE(Logged("[cam1] Connect error."));
    }
    // A refused connection fails well before the time-out.
    Init(buffer, testkit::UnusedPort());
    char* response = nullptr;
    const auto start = Clock::now();
    // Nothing listens on this port, so the refusal ends the 3000 ms attempt early.
    EXPECT_EQ(QVX_ERR_TIMEOUT, buffer.RequestCGI(3000, "/a", "u", "p", &response, nullptr));
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_NE(1, buffer.LastError());
    EXPECT_TRUE(Logged("connect err:"));
    EXPECT_EQ((Events{{-1006, "Connection Timeout"}, {-1006, "Connection Timeout"}}), TakeErrors());
}

TEST_F(MetaBufferTest, OversizedCredentialsAndPathsAreRefusedWithoutConnecting) {
    testkit::CScriptedPeer peer({{Ok("x")}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    char* response = nullptr;
    // 600 characters exceed what the credential field accepts.
    const std::string user(600, 'u');
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              buffer.RequestCGI(500, "/a", user.c_str(), "p", &response, nullptr));
    // A path of 2101 characters is too long; a null path is refused the same way.
    const std::string path = "/" + std::string(2100, 'p');
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              buffer.RequestCGI(500, path.c_str(), "u", "p", &response, nullptr));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              buffer.RequestCGI(500, nullptr, "u", "p", &response, nullptr));
    EXPECT_EQ(nullptr, response);
    EXPECT_TRUE(Logged("[cam1] Credentials too long."));
    // The peer saw no connection, so every check above runs before connecting.
    EXPECT_EQ(0, peer.Connections());

    // The largest credentials that still fit are sent whole.
    const std::string longest(511 - 2, 'a');
    // A 509-character user with an empty password makes a "user:" string of 510 characters, which
    // is still accepted.
    ASSERT_EQ(QVX_OK, buffer.RequestCGI(500, "/a", longest.c_str(), "", &response, nullptr));
    CMetaBuffer::FreeResponse(response);
    ASSERT_EQ(1u, peer.Requests().size());
    // The Basic value is the base64 of the user followed by ':', with nothing cut off.
    EXPECT_NE(std::string::npos,
              peer.Requests()[0].find("Basic " + base64::Encode(longest + ":") + "\r\n"));
}

TEST_F(MetaBufferTest, InitializeBuildsTheStreamRequestAndResolvesTheHost) {
    CBufferProbe buffer;
    // The stream request is built from the path and the Basic credentials; the last argument does
    // not appear in it.
    EXPECT_EQ(QVX_OK, buffer.InitializeTransport("front door", "localhost", 80, 1000,
                                                 "/image/meta.cgi?x=1", "admin", "secret", nullptr,
                                                 0, nullptr, "http://10.1.2.3:80"));
    // The Basic stream request ends with three CRLF pairs, while the Digest request checked
    // further down ends with two.
    EXPECT_EQ(
        "GET /image/meta.cgi?x=1 HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n\r\n",
        buffer.StreamRequest());
    // The device name is kept as given, space included.
    EXPECT_STREQ("front door", buffer.DeviceName());

    // Names under .invalid never resolve, so this gives QVX_ERR_UNKNOWN_HOST and a log line naming
    // the host.
    EXPECT_EQ(QVX_ERR_UNKNOWN_HOST,
              buffer.InitializeTransport("cam2", "no-such-camera.invalid", 80, 1000, "/m", "a", "b",
                                         nullptr, 0, nullptr, ""));
    EXPECT_TRUE(Logged("[cam2] Fail to get addrinfo for no-such-camera.invalid."));
    // A host name longer than its field is not cut into another one.
    const std::string longHost = std::string(45, 'h') + ".local";
    // 51 characters are more than the host field holds. The name is refused as unknown rather than
    // cut short and resolved as some other host.
    EXPECT_EQ(QVX_ERR_UNKNOWN_HOST,
              buffer.InitializeTransport("cam2", longHost.c_str(), 80, 1000, "/m", "a", "b",
                                         nullptr, 0, nullptr, ""));
    const std::string password(700, 'p');
    // A 700-character password is refused before the host is used.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              buffer.InitializeTransport("cam2", "127.0.0.1", 80, 1000, "/m", "a", password.c_str(),
                                         nullptr, 0, nullptr, ""));
    const std::string prefix(CMetaBuffer::kCommandPrefixSize, 'x');
    // A prefix exactly kCommandPrefixSize characters long is already refused, so a prefix must be
    // shorter than that.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              buffer.InitializeTransport("cam2", "127.0.0.1", 80, 1000, "/m", "a", "b", nullptr, 0,
                                         nullptr, prefix.c_str()));

    // A retry count of zero is refused and logged; 7 is stored and read back.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, buffer.SetRetryCount(0));
    EXPECT_TRUE(Logged("Empty retry count."));
    EXPECT_EQ(QVX_OK, buffer.SetRetryCount(7));
    EXPECT_EQ(7, buffer.RetryCount());
}

TEST_F(MetaBufferTest, DigestChallengeReplacesTheStreamRequest) {
    CBufferProbe buffer;
    ASSERT_EQ(QVX_OK, buffer.InitializeTransport("cam1", "127.0.0.1", 80, 500, "/dir/index.html",
                                                 "basic", "basic", nullptr, 0, nullptr, ""));
    // The Digest user and password are kept apart from the Basic pair passed to
    // InitializeTransport.
    buffer.SetDigestCredentials("Mufasa", "Circle Of Life");
    EXPECT_FALSE(buffer.ReconnectRequested());
    // Takes the full text of a 401 answer, rebuilds the stream request from its Digest challenge
    // and asks for a reconnect.
    buffer.SwitchToDigest(
        "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""
        "\r\n\r\n");
    EXPECT_TRUE(buffer.ReconnectRequested());
    // The Digest credentials, not the Basic ones, sign the request; the line ends the header.
    EXPECT_EQ(
        "GET /dir/index.html HTTP/1.0\r\nAuthorization: Digest username=\"Mufasa\", "
        "realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"7f31c08a5be94d26\", "
        "response=\"5969367a8fa33696253bdfb8856f8fd8\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n\r\n",
        buffer.StreamRequest());
}

TEST_F(MetaBufferTest, CameraInfoTurnsAStartingMonitorIntoARunningOne) {
    CBufferProbe buffer;
    // Nothing listens on this port, so any request would fail.
    Init(buffer, testkit::UnusedPort());
    buffer.SetMonitorState(CMetaBuffer::kStarting);
    buffer.SetQueryInfo(false);
    EXPECT_FALSE(buffer.StartSignalled());
    // Without the inquiry nothing is asked of the camera, which here does not even exist.
    EXPECT_EQ(QVX_OK, buffer.GetCameraInfo());
    EXPECT_EQ(CMetaBuffer::kMonitoring, buffer.MonitorState());
    EXPECT_TRUE(buffer.StartSignalled());
    EXPECT_TRUE(TakeErrors().empty());

    // A stopping monitor is left as it is.
    buffer.SetMonitorState(CMetaBuffer::kStopping);
    // Only a starting monitor is changed; kStopping stays as it is.
    EXPECT_EQ(QVX_OK, buffer.GetCameraInfo());
    EXPECT_EQ(CMetaBuffer::kStopping, buffer.MonitorState());
}

TEST_F(MetaBufferTest, CameraInfoReadsDateFormatAndVersions) {
    // GetCameraInfo is called five times and the nine replies are used two, two, one, two and two
    // at a time: the call with the unknown format makes no version request.
    testkit::CScriptedPeer peer({{Ok("DateFormat=dmy\r\n")},
                                 {Ok("MovingObjectDetectionVersion=1.10.2\r\n"
                                     "UnattendedObjectDetectionVersion=12.3.45\r\n")},
                                 // Digit form, and an answer without the version keys.
                                 {Ok("DateFormat=1\r\n")},
                                 {Ok("Nothing=here\r\n")},
                                 {"HTTP/1.0 200 OK\r\n\r\nDateFormat=xyz"},
                                 {Ok("DateFormat=0")},
                                 {"HTTP/1.0 404 Not Found\r\n\r\n"},
                                 {Ok("DateFormat=ymd")},
                                 {Ok("MovingObjectDetectionVersion=3.0.1\r\n")}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    const char dateFormatPath[] = "/command/inquiry.cgi?inq=system";
    const char versionPath[] = "/command/inquiry.cgi?inq=version";
    buffer.SetInquiryPaths(dateFormatPath, versionPath);

    // The unattended-object version 12 is not one the engine supports; that is only noted.
    ASSERT_EQ(QVX_OK, buffer.GetCameraInfo());
    // "dmy" maps to 2, while the digit form further down is stored as its own value.
    EXPECT_EQ(2, buffer.DateFormat());
    // "1.10.2" splits at the dots into major 1, minor 10 and revision 2, so fields of more than
    // one digit are read whole.
    EXPECT_EQ(1, buffer.DmoRevision().m_major);
    EXPECT_EQ(10, buffer.DmoRevision().m_minor);
    EXPECT_EQ(2, buffer.DmoRevision().m_revision);
    EXPECT_EQ(12, buffer.DsoRevision().m_major);
    EXPECT_EQ(3, buffer.DsoRevision().m_minor);
    EXPECT_EQ(45, buffer.DsoRevision().m_revision);
    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0, requests[0].rfind("GET /command/inquiry.cgi?inq=system HTTP/1.0\r\n", 0));
    EXPECT_EQ(0, requests[1].rfind("GET /command/inquiry.cgi?inq=version HTTP/1.0\r\n", 0));

    // Missing keys leave the versions as they were.
    ASSERT_EQ(QVX_OK, buffer.GetCameraInfo());
    // Format 1 comes from the digit form; the versions keep the values the first call read.
    EXPECT_EQ(1, buffer.DateFormat());
    EXPECT_EQ(10, buffer.DmoRevision().m_minor);
    EXPECT_EQ(45, buffer.DsoRevision().m_revision);

    // An unknown format stops the inquiry before the version request.
    EXPECT_EQ(QVX_ERR_UNEXPECTED_DATA, buffer.GetCameraInfo());
    EXPECT_EQ(1, buffer.DateFormat());
    EXPECT_EQ(5u, peer.Requests().size());
    EXPECT_TRUE(Logged("[cam1] Unknown DateFormat."));

    // A failing version request is the inquiry's result; the format is already taken.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, buffer.GetCameraInfo());
    EXPECT_EQ(0, buffer.DateFormat());
    EXPECT_TRUE(Logged("[cam1] GetVersion error."));

    // A moving-object major version the engine does not know stops the connection.
    EXPECT_EQ(QVX_ERR_UNSUPPORTED_DMO_MAJOR, buffer.GetCameraInfo());
    EXPECT_EQ(3, buffer.DmoRevision().m_major);
    EXPECT_EQ(0, buffer.DmoRevision().m_reserved);
    EXPECT_TRUE(Logged("[cam1] DMO version unmatch."));
    // Only the 404 and the DMO mismatch are reported as events; neither the unknown format nor the
    // unsupported version 12 produces one.
    EXPECT_EQ((Events{{-1011, "HTTP error:404"}, {-1034, "DMO version unmatch"}}), TakeErrors());
}

TEST_F(MetaBufferTest, CommandQueueSendsOldestFirstAndRetriesFailures) {
    // The second reply refuses b with a 500; the replies around it accept.
    testkit::CScriptedPeer peer({{Ok("")}, {"HTTP/1.0 500 Busy\r\n\r\n"}, {Ok("")}});
    CBufferProbe buffer;
    ASSERT_EQ(QVX_OK,
              buffer.InitializeTransport("cam1", "127.0.0.1", peer.Port(), 500, "/m", "user",
                                         "pass", CEventLog::Callback, kSlot, &m_log, "/proxy"));
    buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    // One call can queue two paths, which keep their order; a null path is refused.
    EXPECT_EQ(QVX_OK, buffer.QueueCommand("/command/a.cgi", "/command/b.cgi"));
    EXPECT_EQ(QVX_OK, buffer.QueueCommand("/command/c.cgi"));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, buffer.QueueCommand(nullptr));
    EXPECT_EQ((std::vector<std::string>{"/proxy/command/a.cgi", "/proxy/command/b.cgi",
                                        "/proxy/command/c.cgi"}),
              buffer.QueuedCommands());

    buffer.SendQueuedCommand();  // a: taken
    buffer.SendQueuedCommand();  // b: refused, stays in front
    EXPECT_EQ((std::vector<std::string>{"/proxy/command/b.cgi", "/proxy/command/c.cgi"}),
              buffer.QueuedCommands());
    buffer.SendQueuedCommand();  // too soon after the refusal: nothing sent
    EXPECT_EQ(2u, peer.Requests().size());
    // Sleeps past kCommandRetryMs so that the retry pause after b's refusal has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(CMetaBuffer::kCommandRetryMs + 100));
    buffer.SendQueuedCommand();  // b again: taken
    EXPECT_EQ((std::vector<std::string>{"/proxy/command/c.cgi"}), buffer.QueuedCommands());

    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(3u, requests.size());
    // The first request is compared whole; the two tries of b are compared only by their request
    // line.
    EXPECT_EQ("GET /proxy/command/a.cgi HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n",
              requests[0]);
    EXPECT_EQ(0, requests[1].rfind("GET /proxy/command/b.cgi ", 0));
    EXPECT_EQ(0, requests[2].rfind("GET /proxy/command/b.cgi ", 0));
}

TEST_F(MetaBufferTest, CommandRefusedThreeTimesIsDropped) {
    // A 500, a 503 and a 404 each count as a failed attempt.
    testkit::CScriptedPeer peer({{"HTTP/1.0 500 Busy\r\n\r\n"},
                                 {"HTTP/1.0 503 Busy\r\n\r\n"},
                                 {"HTTP/1.0 404 No\r\n\r\n"},
                                 {Ok("")}});
    CBufferProbe buffer;
    Init(buffer, peer.Port());
    buffer.QueueCommand("/command/a.cgi", "/command/b.cgi");
    // The first attempt needs no sleep; each later one waits out the retry pause first.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(CMetaBuffer::kCommandRetryMs + 50));
        }
        EXPECT_EQ("/command/a.cgi", buffer.QueuedCommands().front());
        buffer.SendQueuedCommand();
    }
    // After the third refusal a is removed and b moves to the front.
    EXPECT_EQ((std::vector<std::string>{"/command/b.cgi"}), buffer.QueuedCommands());
    EXPECT_TRUE(Logged("[cam1] Command dropped after 3 attempts: /command/a.cgi"));
    // The next command starts with a clean slate: no pause after the dropped one.
    buffer.SendQueuedCommand();
    EXPECT_TRUE(buffer.QueuedCommands().empty());
    // Three requests for a and one for b.
    EXPECT_EQ(4u, peer.Requests().size());
}

TEST_F(MetaBufferTest, CommandQueueKeepsTheNewestTwentyAfterAFailedAttempt) {
    CBufferProbe buffer;
    // Nothing listens and the time-out is 300 ms, so each attempt fails quickly.
    Init(buffer, testkit::UnusedPort(), 300);
    for (int i = 0; i < 20; ++i) {
        buffer.QueueCommand(("/c" + std::to_string(i)).c_str());
    }
    // The failed attempt keeps all twenty commands, with /c0 still in front.
    buffer.SendQueuedCommand();
    std::vector<std::string> queued = buffer.QueuedCommands();
    ASSERT_EQ(20u, queued.size());
    EXPECT_EQ("/c0", queued.front());

    // A twenty-first command after a failed attempt pushes out the oldest, /c0, so the newest
    // twenty remain.
    buffer.QueueCommand("/c20");
    buffer.SendQueuedCommand();
    queued = buffer.QueuedCommands();
    ASSERT_EQ(20u, queued.size());
    EXPECT_EQ("/c1", queued.front());
    EXPECT_EQ("/c20", queued.back());
}

}  // namespace
