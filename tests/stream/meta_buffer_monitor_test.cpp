// The monitor thread over real loopback sockets: against the camera simulator and against
// scripted peers that answer what no well-behaved camera would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camera_simulator.h"
#include "camsim/scenario.h"
#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "scripted_peer.h"
#include "stream/meta_buffer.h"
#include "stream_kit.h"
#include "support/meta_file_logger.h"

namespace {

using streamkit::CEventLog;
using streamkit::Clock;
using streamkit::MsBetween;
using streamkit::SEvent;

// The first test expects these two inquiries, in this order, before the stream request.
constexpr const char* kDateInquiry = "/command/inquiry.cgi?inq=system";
constexpr const char* kVersionInquiry = "/command/inquiry.cgi?inq=metadata";
constexpr const char* kStreamPath = "/metadata.cgi?format=binary&sinterval=1";

class MonitorTest : public streamkit::CStreamTest {
protected:
    // A client of 127.0.0.1:port with the simulator's default credentials.
    void Init(CMetaBuffer& buffer, uint16_t port, const char* user = "admin",
              const char* password = "admin") {
        // Events reach m_log through CEventLog::Callback, with &m_log passed beside it.
        ASSERT_EQ(QVX_OK, buffer.Initialize(nullptr, "cam1", "127.0.0.1", port, 32, 2000, 0, "mta",
                                            kStreamPath, user, password, CEventLog::Callback, 0,
                                            &m_log, nullptr, 0, 0, ""));
        buffer.SetInquiryPaths(kDateInquiry, kVersionInquiry);
        // The geometry outputs are m_scale, m_width and m_height, which the first frame fills in.
        buffer.SetGeometry(&m_scale, &m_width, &m_height);
    }

    // Starts a simulator of config and makes m_buffer its client.
    void Connect(const camsim::SSimulatorConfig& config) {
        // A failed ASSERT here only leaves this helper, so callers wrap Connect in
        // ASSERT_NO_FATAL_FAILURE.
        m_sim = std::make_unique<camsim::CCameraSimulator>(config);
        ASSERT_NE(0, m_sim->Start());
        Init(m_buffer, m_sim->Port());
    }

    static long StopTimed(CMetaBuffer& buffer) {
        const auto start = Clock::now();
        // StopMonitor is timed because the tests require it to return within 1000 ms, whatever the
        // thread was waiting on.
        EXPECT_EQ(QVX_OK, buffer.StopMonitor());
        return MsBetween(start, Clock::now());
    }

    // Times of the error calls (status, text).
    std::vector<Clock::time_point> TimesOf(int status, const std::string& text) {
        std::vector<Clock::time_point> times;
        for (const SEvent& e : m_log.All()) {
            // Only events without a frame are errors. Matching both status and text keeps a
            // receive timeout apart from a connection timeout, which share QVX_ERR_TIMEOUT.
            if (!e.hasFrame && e.status == status && e.text == text) {
                times.push_back(e.at);
            }
        }
        return times;
    }

    int16_t m_scale = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // The client goes before the camera it talks to.
    std::unique_ptr<camsim::CCameraSimulator> m_sim;
    CMetaBuffer m_buffer;
};

camsim::SSimulatorConfig Fast(double fps = 20) {
    camsim::SSimulatorConfig config;
    // The default of 20 frames a second sends a frame every 50 ms.
    config.fps = fps;
    return config;
}

// A stream that breaks with fault after `after` frames.
camsim::SSimulatorConfig Faulty(camsim::EFault fault, int after, double fps = 20) {
    camsim::SSimulatorConfig config = Fast(fps);
    // The fault strikes after faultAfterFrames frames of each connection, so every reconnection
    // repeats the same pattern.
    config.streamFault = fault;
    config.faultAfterFrames = after;
    return config;
}

}  // namespace

TEST_F(MonitorTest, FramesFromTheSimulatorUntilStopped) {
    ASSERT_NO_FATAL_FAILURE(Connect(Fast()));
    int status = 0;
    EXPECT_EQ(QVX_OK, m_buffer.GetNetStatus(&status));
    // Before any connection, the net status is the zero-bytes code rather than OK.
    EXPECT_EQ(QVX_ERR_ZERO_BYTE_RECEIVED, status);
    META_DATA meta{};
    // There is no current slice before monitoring starts.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_buffer.GetCurrentMetaSlice(&meta));
    // An idle limit of 0 is refused.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, m_buffer.StartMonitor(0, true));

    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    // A second start while running is refused rather than restarting the thread.
    EXPECT_EQ(QVX_ERR_ALREADY_STARTED, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(5, 5000));
    EXPECT_EQ(QVX_OK, m_buffer.GetNetStatus(&status));
    EXPECT_EQ(QVX_OK, status);
    ASSERT_EQ(QVX_OK, m_buffer.GetCurrentMetaSlice(&meta));
    EXPECT_GT(meta.m_dataSize, 0);
    EXPECT_GT(meta.m_timeStamp, 0u);
    // Stop must return within a second, even while frames are flowing.
    EXPECT_LT(StopTimed(m_buffer), 1000);
    EXPECT_EQ(CMetaBuffer::kIdle, m_buffer.MonitorState());
    // After the stop, the state matches the state before the start: no slice and the zero-bytes
    // status.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_buffer.GetCurrentMetaSlice(&meta));
    EXPECT_EQ(QVX_OK, m_buffer.GetNetStatus(&status));
    EXPECT_EQ(QVX_ERR_ZERO_BYTE_RECEIVED, status);

    // In order, each with its data, the first one setting the geometry.
    auto frames = m_log.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        // Timestamps count from 1 on each connection, as the reconnection tests show.
        EXPECT_EQ(i + 1, frames[i].meta.m_timeStamp);
        EXPECT_EQ(static_cast<size_t>(frames[i].meta.m_dataSize), frames[i].data.size());
        // gridChanged is reported for the first frame only.
        EXPECT_EQ(i == 0, frames[i].gridChanged);
    }
    // The first frame filled in the geometry outputs passed in Init.
    EXPECT_EQ(2, m_scale);
    EXPECT_TRUE(m_log.Errors().empty());
    // Inquiries first, then the stream, all with the Basic credentials.
    auto requests = m_sim->Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(kDateInquiry, requests[0].path);
    EXPECT_EQ(kVersionInquiry, requests[1].path);
    // The stream request comes after both inquiries, and the index check below it sees the Basic
    // credentials on it.
    EXPECT_EQ(kStreamPath, requests[2].path);
    EXPECT_EQ("Basic YWRtaW46YWRtaW4=", requests[2].authorization);
}

TEST_F(MonitorTest, StalledStreamTimesOutAndReconnectsAfterThePause) {
    // The stream stalls after 3 frames. The client waits out the 2000 ms idle limit, reports a
    // receive timeout, pauses, then reconnects.
    ASSERT_NO_FATAL_FAILURE(Connect(Faulty(camsim::EFault::kStall, 3)));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(6, 15000));
    EXPECT_LT(StopTimed(m_buffer), 1000);

    auto timeouts = TimesOf(QVX_ERR_TIMEOUT, "Receive Timeout");
    ASSERT_GE(timeouts.size(), 1u);
    EXPECT_TRUE(Logged("[cam1] Timeout."));
    // Three frames per connection; the next connection comes after the pause.
    auto frames = m_log.Frames();
    // The fourth frame is the first of the new connection, so its timestamp starts again at 1.
    EXPECT_EQ(1u, frames[3].meta.m_timeStamp);
    // The next frame comes at least 2.9 s after the timeout, which is the three-second pause less
    // slack.
    EXPECT_GE(MsBetween(timeouts[0], frames[3].at), 2900);
    // The timeout comes at least 1.9 s after the last frame, which is the 2000 ms idle limit less
    // slack.
    EXPECT_GE(MsBetween(frames[2].at, timeouts[0]), 1900);
}

TEST_F(MonitorTest, ConnectionClosedInsideAPartLosesOnlyThatPart) {
    // The connection closes inside the fourth part. Frames 1 to 3 arrive, the broken part is
    // dropped, and the next connection starts again at 1.
    ASSERT_NO_FATAL_FAILURE(Connect(Faulty(camsim::EFault::kCloseMidPart, 3)));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(6, 15000));
    m_buffer.StopMonitor();

    std::vector<uint32_t> stamps;
    for (const SEvent& e : m_log.Frames()) {
        stamps.push_back(e.meta.m_timeStamp);
    }
    // Only the first six stamps are compared, since more may have arrived before the stop.
    stamps.resize(6);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 1, 2, 3}), stamps);
    auto errors = m_log.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(std::make_pair(-1010, std::string("Connection Closed")), errors[0]);
    int status = 0;
    // GetNetStatus still succeeds after a close.
    EXPECT_EQ(QVX_OK, m_buffer.GetNetStatus(&status));
}

TEST_F(MonitorTest, GarbageFillsTheBufferAndIsDropped) {
    // Garbage follows the second frame at 400 frames a second. The test expects only those two
    // frames to arrive.
    ASSERT_NO_FATAL_FAILURE(Connect(Faulty(camsim::EFault::kGarbage, 2, 400)));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(5000, true));
    EXPECT_TRUE(m_log.WaitForError(-1027, "Unexpected Data Received", 15000));
    // The connection itself is fine: it stays, and so does monitoring.
    int status = 0;
    // The status stays OK, so unexpected data does not count as a network failure.
    EXPECT_EQ(QVX_OK, m_buffer.GetNetStatus(&status));
    EXPECT_EQ(QVX_OK, status);
    m_buffer.StopMonitor();
    EXPECT_EQ(2, m_log.FrameCount());
    EXPECT_TRUE(Logged("[cam1] Unexpected data."));
}

TEST_F(MonitorTest, HttpErrorsOfTheStreamAreReportedAndRetriedAtTheNormalPace) {
    using Reply = testkit::CScriptedPeer::SReply;
    // A stream head and two parts stamped 1 and 2 make up the reply to the third connection.
    const std::string stream =
        streamkit::StreamHead() + streamkit::Part("one", 1) + streamkit::Part("two", 2);
    // The peer answers its connections in turn: 404, then 503 with a body, then the stream.
    testkit::CScriptedPeer peer({Reply{"HTTP/1.0 404 Not Found\r\n\r\n"},
                                 Reply{"HTTP/1.0 503 Service Unavailable\r\n\r\nbusy"},
                                 Reply{stream, 0, true}});
    CMetaBuffer buffer;
    Init(buffer, peer.Port());
    // Without inquiries the stream request is the only one.
    ASSERT_EQ(QVX_OK, buffer.StartMonitor(3000, false));
    ASSERT_TRUE(m_log.WaitForFrames(2, 12000));
    const auto firstFrame = m_log.Frames()[0].at;
    EXPECT_LT(StopTimed(buffer), 1000);

    auto errors = m_log.Errors();
    ASSERT_GE(errors.size(), 4u);
    errors.resize(4);
    // Each HTTP error is followed by a close of its connection. 404 and 503 give different codes
    // and texts.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{-1011, "HTTP error:404"},
                                                        {-1010, "Connection Closed"},
                                                        {-1025, "Service Unavailable Error"},
                                                        {-1010, "Connection Closed"}}),
              errors);
    const auto notFound = TimesOf(-1011, "HTTP error:404");
    const auto unavailable = TimesOf(-1025, "Service Unavailable Error");
    ASSERT_EQ(1u, notFound.size());
    ASSERT_EQ(1u, unavailable.size());
    // Each retry comes at least 2.9 s later, after the full pause, even after an HTTP error.
    EXPECT_GE(MsBetween(notFound[0], unavailable[0]), 2900);
    EXPECT_GE(MsBetween(unavailable[0], firstFrame), 2900);
    // There are three connections, one per scripted reply, with no extra attempt.
    EXPECT_EQ(3, peer.Connections());
}

TEST_F(MonitorTest, UnreachableCameraIsTriedEveryThreeSeconds) {
    CMetaBuffer buffer;
    // The test expects each attempt on this port to end in a connection timeout.
    Init(buffer, testkit::UnusedPort());
    ASSERT_EQ(QVX_OK, buffer.StartMonitor(2000, false));
    ASSERT_TRUE(
        m_log.WaitFor([](const std::vector<SEvent>& events) { return events.size() >= 2; }, 10000));
    EXPECT_LT(StopTimed(buffer), 1000);
    const auto attempts = TimesOf(QVX_ERR_TIMEOUT, "Connection Timeout");
    ASSERT_GE(attempts.size(), 2u);
    // The attempts are 2.9 to 4.5 s apart, which is the pause between tries.
    EXPECT_GE(MsBetween(attempts[0], attempts[1]), 2900);
    EXPECT_LE(MsBetween(attempts[0], attempts[1]), 4500);
    int status = 0;
    buffer.GetNetStatus(&status);
    // After the stop, the status is back to the zero-bytes code.
    EXPECT_EQ(QVX_ERR_ZERO_BYTE_RECEIVED, status);
}

TEST_F(MonitorTest, DigestDemandIsAnsweredWithoutAPause) {
    camsim::SSimulatorConfig config = Fast();
    config.digest = true;
    config.user = "viewer";
    config.password = "s3cret";
    camsim::CCameraSimulator sim(config);
    ASSERT_NE(0, sim.Start());
    CMetaBuffer buffer;
    Init(buffer, sim.Port(), "viewer", "s3cret");
    // With Digest credentials set, the 401 challenge is answered on the next request without the
    // pause.
    buffer.SetDigestCredentials("viewer", "s3cret");
    const auto start = Clock::now();
    ASSERT_EQ(QVX_OK, buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(3, 10000));
    // A pause would take three seconds.
    EXPECT_LT(MsBetween(start, m_log.Frames()[0].at), 2500);
    buffer.StopMonitor();
    EXPECT_TRUE(m_log.Errors().empty());
    // At least one Digest answer was taken.
    EXPECT_GE(sim.DigestAccepted(), 1);
}

TEST_F(MonitorTest, WrongDigestPasswordGivesHttpErrorsAtTheNormalPace) {
    camsim::SSimulatorConfig config = Fast();
    config.digest = true;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    // The Digest password differs from the simulator's, so every Digest answer is refused.
    m_buffer.SetDigestCredentials("admin", "wrong");
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<SEvent>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [](const SEvent& e) { return e.text == "HTTP error:401"; }) >= 2;
        },
        12000));
    EXPECT_LT(StopTimed(m_buffer), 1000);
    const auto refusals = TimesOf(-1011, "HTTP error:401");
    ASSERT_GE(refusals.size(), 2u);
    // Refusals come one pause apart, so a refused Digest answer is not retried at once.
    EXPECT_GE(MsBetween(refusals[0], refusals[1]), 2900);
    EXPECT_EQ(0, m_log.FrameCount());
    // One Basic request, then one Digest answer per attempt: no tight loop.
    int streamRequests = 0;
    for (const auto& r : m_sim->Requests()) {
        streamRequests += r.path == kStreamPath ? 1 : 0;
    }
    // With 2 refusals, for example, at most 4 stream requests are allowed, which stops a client
    // from resending Digest in a loop.
    EXPECT_LE(streamRequests, static_cast<int>(refusals.size()) + 2);
}

TEST_F(MonitorTest, StopEndsEveryWaitAtOnce) {
    // A stream that stalls, with a long idle limit.
    {
        camsim::SSimulatorConfig config = Fast();
        config.streamFault = camsim::EFault::kStall;
        config.faultAfterFrames = 1;
        camsim::CCameraSimulator sim(config);
        ASSERT_NE(0, sim.Start());
        CMetaBuffer buffer;
        Init(buffer, sim.Port());
        ASSERT_EQ(QVX_OK, buffer.StartMonitor(60000, true));
        ASSERT_TRUE(m_log.WaitForFrames(1, 5000));
        // 300 ms after the first frame, the thread is waiting for data on the stalled stream.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(StopTimed(buffer), 1000);
    }
    // An inquiry the camera never answers.
    {
        camsim::SSimulatorConfig config = Fast();
        config.cgiFault = camsim::EFault::kStall;
        camsim::CCameraSimulator sim(config);
        ASSERT_NE(0, sim.Start());
        CMetaBuffer buffer;
        Init(buffer, sim.Port());
        // The first block's events are cleared, so the check below sees only this block's.
        m_log.Clear();
        ASSERT_EQ(QVX_OK, buffer.StartMonitor(60000, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(StopTimed(buffer), 1000);
        // Cut short by the stop, not by the camera: nothing to report.
        EXPECT_TRUE(m_log.Errors().empty());
    }
    // A connection the camera never accepts, then the pause between attempts.
    {
        testkit::CStalledListener stalled;
        CMetaBuffer buffer;
        Init(buffer, stalled.Port());
        ASSERT_EQ(QVX_OK, buffer.StartMonitor(60000, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(StopTimed(buffer), 1000);

        // The same buffer is initialised again after the stop, this time for another port.
        Init(buffer, testkit::UnusedPort());
        m_log.Clear();
        ASSERT_EQ(QVX_OK, buffer.StartMonitor(2000, false));
        // The Connection Timeout arrives within 3000 ms. 300 ms later the thread sits in the pause
        // before its next attempt, which the stop must also cut short.
        ASSERT_TRUE(m_log.WaitForError(QVX_ERR_TIMEOUT, "Connection Timeout", 3000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(StopTimed(buffer), 1000);
    }
}

TEST_F(MonitorTest, IllegalContentLengthEndsTheThreadAndAStartBeginsAnew) {
    // A wrong Content-Length after 2 frames ends the monitor thread on its own after it reports
    // the error.
    ASSERT_NO_FATAL_FAILURE(Connect(Faulty(camsim::EFault::kWrongContentLength, 2)));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForError(-1027, "Illegal Content-Length", 5000));
    // The loop polls for up to 50 × 20 ms = 1 s for the thread to reach idle.
    for (int i = 0; i < 50 && m_buffer.MonitorState() != CMetaBuffer::kIdle; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(CMetaBuffer::kIdle, m_buffer.MonitorState());
    EXPECT_EQ(2, m_log.FrameCount());
    // The ended thread is joined; the new one streams again.
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    // Four frames counts all frames so far: the two from before plus at least two from the new
    // thread.
    EXPECT_TRUE(m_log.WaitForFrames(4, 5000));
    m_buffer.StopMonitor();
}

TEST_F(MonitorTest, StartAndStopAHundredTimesWhileFramesFlow) {
    // At 100 frames a second a frame comes every 10 ms, so each round waits only briefly.
    ASSERT_NO_FATAL_FAILURE(Connect(Fast(100)));
    long slowestStop = 0;
    for (int i = 0; i < 100; ++i) {
        const int before = m_log.FrameCount();
        // Even rounds do the inquiries and odd rounds skip them, so both start paths are repeated.
        ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, i % 2 == 0)) << i;
        // Each round waits for a frame past the count taken before its start, so every round
        // really streamed.
        ASSERT_TRUE(m_log.WaitForFrames(before + 1, 5000)) << i;
        slowestStop = std::max(slowestStop, StopTimed(m_buffer));
        ASSERT_EQ(CMetaBuffer::kIdle, m_buffer.MonitorState());
    }
    // The slowest of the 100 stops must also stay under a second.
    EXPECT_LT(slowestStop, 1000);
    // Stopping mid-stream reports no errors.
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(MonitorTest, RatesOverTheLastFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(Connect(Fast(10)));
    long bytes = 0;
    int frames = 0;
    // Rates are unavailable before monitoring starts.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, m_buffer.GetFramesPerSec(&frames));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(3, 5000));
    // After 3 frames, about 0.3 s at 10 frames a second, there are too few frames for a rate, and
    // the client logs this.
    EXPECT_EQ(QVX_ERR_NO_BUFFER, m_buffer.GetFramesPerSec(&frames));
    EXPECT_TRUE(Logged("[cam1] Not received enough frames."));
    // 6.5 s covers the five-second window plus slack.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    ASSERT_EQ(QVX_OK, m_buffer.GetFramesPerSec(&frames));
    ASSERT_EQ(QVX_OK, m_buffer.GetBytesPerSec(&bytes));
    std::vector<CStreamStatistics::SEntry> window;
    ASSERT_EQ(QVX_OK, m_buffer.TruncateFraction(&window));
    m_buffer.StopMonitor();
    // Ten frames a second over five or six seconds of window, counted over five.
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 14);
    const int32_t size = m_log.Frames()[0].meta.m_dataSize;
    // The byte bounds are the frame bounds, 8 to 14, times the first frame's size.
    EXPECT_GE(bytes, 8L * size);
    EXPECT_LE(bytes, 14L * size);
    // The kept window spans at least 5 between its first and last receive times.
    EXPECT_GE(window.back().recvTime - window.front().recvTime, 5u);
}

TEST_F(MonitorTest, StrictDigestServerAcceptsEveryReconnection) {
    // Several challenges, an opaque to echo, no stray opaque, counts that must go up.
    camsim::SSimulatorConfig config = Fast();
    config.digest = true;
    config.digestOpaque = "op42";
    config.digestCheckNonceCount = true;
    // negotiate is offered before digest, so the client has to pick Digest out of several
    // challenges.
    config.streamChallenges = {"negotiate", "digest"};
    // Four frames per connection forces reconnections that reuse the nonce.
    config.maxFrames = 4;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    m_buffer.SetDigestCredentials("admin", "admin");
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    // Eight frames means at least two connections. On failure, the simulator's last refusal reason
    // is printed.
    ASSERT_TRUE(m_log.WaitForFrames(8, 12000)) << m_sim->LastAuthRefusal();
    m_buffer.StopMonitor();
    // The connection ends after four frames; the next one reuses the nonce with nc 2.
    for (const auto& error : m_log.Errors()) {
        EXPECT_EQ(std::make_pair(-1010, std::string("Connection Closed")), error);
    }
    EXPECT_GE(m_sim->DigestAccepted(), 2);
    std::vector<std::string> answers;
    for (const auto& r : m_sim->Requests()) {
        // Only Digest Authorization values are kept, which skips the Basic first requests.
        if (r.authorization.rfind("Digest ", 0) == 0) {
            answers.push_back(r.authorization);
        }
    }
    ASSERT_GE(answers.size(), 2u);
    // The first answer starts the count at 1 and echoes the opaque from the challenge.
    EXPECT_NE(std::string::npos, answers[0].find("nc=00000001"));
    EXPECT_NE(std::string::npos, answers[0].find("opaque=\"op42\""));
    // The second answer, on the same nonce, counts up to 2.
    EXPECT_NE(std::string::npos, answers[1].find("nc=00000002"));
}

TEST_F(MonitorTest, StaleNonceIsAnsweredAgainAtOnce) {
    camsim::SSimulatorConfig config = Fast();
    config.digest = true;
    // Nonces live 1 s, but the reconnection comes after the three-second pause, so the first
    // Digest answer on the new connection meets a stale nonce.
    config.digestNonceLifetimeMs = 1000;
    // A stray opaque is refused, so the client must not send one that the challenge lacked.
    config.digestRefuseStrayOpaque = true;
    config.maxFrames = 4;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    m_buffer.SetDigestCredentials("admin", "admin");
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    ASSERT_TRUE(m_log.WaitForFrames(8, 12000)) << m_sim->LastAuthRefusal();
    m_buffer.StopMonitor();
    const auto closed = TimesOf(-1010, "Connection Closed");
    ASSERT_GE(closed.size(), 1u);
    // The pause after the close, then the stale refusal answered without a second pause.
    const auto frames = m_log.Frames();
    // Frame index 4 is the first of the second connection. It comes within one pause of the close,
    // so the stale refusal added no second pause.
    EXPECT_GE(MsBetween(closed[0], frames[4].at), 2900);
    EXPECT_LT(MsBetween(closed[0], frames[4].at), 4500);
    // The stale refusal is not reported as an HTTP error.
    EXPECT_FALSE(m_log.Saw(-1011, "HTTP error:401"));
    // This shows that the stale nonce was actually met.
    EXPECT_EQ("stale nonce", m_sim->LastAuthRefusal());
}

TEST_F(MonitorTest, ScriptedStreamArrivesByteForByte) {
    camsim::SScenario scenario;
    std::string error;
    // The scenario has five frames: one empty, two with set sizes, and a last one of another kind
    // after a longer gap.
    ASSERT_TRUE(camsim::ParseScenario(
        R"({"name": "exact", "grid": {"width": 160, "height": 120}, "fps": 10,
            "start": 1715000000,
            "frames": [
              {"t": 0, "objects": [{"id": 1, "box": [1, 2, 30, 40]}]},
              {"t": 100, "empty": true},
              {"t": 200, "objects": [{"id": 2, "box": [5, 5, 9, 9]}], "size": 2048},
              {"t": 300, "objects": [{"id": 3, "box": [0, 0, 159, 119]}], "size": 500},
              {"t": 1400, "kind": "unattended", "objects": [{"id": 4, "box": [10, 10, 20, 20]}]}
            ]})",
        "inline", &scenario, &error))
        << error;
    std::vector<camsim::SScenarioFrame> expected;
    // GenerateFrames builds the expected frames from the same scenario that the simulator is given
    // below.
    ASSERT_TRUE(camsim::GenerateFrames(scenario, 0, &expected, &error)) << error;
    camsim::SSimulatorConfig config;
    config.scenario = std::make_shared<const camsim::SScenario>(scenario);
    config.fast = true;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(2000, true));
    // The test expects the client to see the end of the scenario's stream as a connection close.
    ASSERT_TRUE(m_log.WaitForError(-1010, "Connection Closed", 5000));
    m_buffer.StopMonitor();

    auto frames = m_log.Frames();
    ASSERT_GE(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Data, size, camera time and counter are compared frame by frame.
        EXPECT_EQ(expected[i].data, frames[i].data) << i;
        EXPECT_EQ(static_cast<int32_t>(expected[i].data.size()), frames[i].meta.m_dataSize) << i;
        EXPECT_EQ(static_cast<int32_t>(expected[i].sec), frames[i].meta.m_camTime) << i;
        EXPECT_EQ(i + 1, frames[i].meta.m_timeStamp) << i;
    }
    // The empty part comes without a data pointer; the 2048-byte one fits its ring slot.
    EXPECT_EQ(0, frames[1].meta.m_dataSize);
    EXPECT_EQ(nullptr, frames[1].meta.m_pData);
    // The 2048-byte frame was stored without a save error.
    EXPECT_FALSE(m_log.Saw(QVX_ERR_INVALID_PARAMETERS, "Save error"));
}

TEST_F(MonitorTest, ConnectionResetIsAReceiveFailure) {
    using Reply = testkit::CScriptedPeer::SReply;
    // The peer sends one frame, then a reset instead of more data.
    Reply reset{streamkit::StreamHead() + streamkit::Part("one", 1)};
    reset.delayMs = 0;
    reset.reset = true;
    testkit::CScriptedPeer peer({reset});
    CMetaBuffer buffer;
    Init(buffer, peer.Port());
    ASSERT_EQ(QVX_OK, buffer.StartMonitor(3000, false));
    // A reset counts as a receive failure with the system error code, unlike a clean close.
    ASSERT_TRUE(m_log.WaitForError(QVX_ERR_WINSOCK, "Receive Failed", 5000));
    int status = 0;
    EXPECT_EQ(QVX_OK, buffer.GetNetStatus(&status));
    buffer.StopMonitor();
    // The frame before the reset arrived; the system's error number is the last error.
    EXPECT_EQ(1, m_log.FrameCount());
    // The net status holds the raw ECONNRESET value, not one of the library's codes.
    EXPECT_EQ(ECONNRESET, status);
    EXPECT_TRUE(Logged("[cam1] recv: " + std::to_string(ECONNRESET) + "."));
}
