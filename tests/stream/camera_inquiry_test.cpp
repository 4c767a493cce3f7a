// The transport against the camera simulator: the inquiry, commands, HTTP errors and the
// switch to Digest authentication as a camera really answers them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "camera_simulator.h"
#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "stream/meta_buffer.h"
#include "stream_kit.h"

namespace {

using Events = streamkit::Errors;
using streamkit::CBufferProbe;

// These inquiry paths are set on every buffer. When the first request fails, the errors test
// expects it to be the only one sent.
constexpr char kDatePath[] = "/command/inquiry.cgi?inq=system";
constexpr char kVersionPath[] = "/command/inquiry.cgi?inq=metadata";

class CameraInquiryTest : public streamkit::CStreamTest {
protected:
    // A monitoring buffer for the simulator, with the simulator's own credentials unless
    // others are given.
    void Connect(CBufferProbe& buffer, camsim::CCameraSimulator& sim,
                 const char* password = "admin") {
        // A result of zero means the simulator did not start.
        ASSERT_NE(0, sim.Start());
        // Only the transport is set up, and no monitor thread is started, so each test drives
        // requests by hand.
        ASSERT_EQ(QVX_OK,
                  buffer.InitializeTransport("sim", "127.0.0.1", sim.Port(), 500,
                                             "/metadata.cgi?type=obj", "admin", password,
                                             streamkit::CEventLog::Callback, kSlot, &m_log, ""));
        buffer.SetInquiryPaths(kDatePath, kVersionPath);
        // The buffer is marked as monitoring by hand, without a monitor thread.
        buffer.SetMonitorState(CMetaBuffer::kMonitoring);
    }
};

TEST_F(CameraInquiryTest, QueuedCommandsReachTheCamera) {
    camsim::CCameraSimulator sim;
    CBufferProbe buffer;
    Connect(buffer, sim);
    // Two commands are queued in one call. Each SendQueuedCommand sends one in order, so two calls
    // empty the queue.
    buffer.QueueCommand("/command/objectdetection.cgi?MODThreshold=30", "/command/b.cgi");
    buffer.SendQueuedCommand();
    buffer.SendQueuedCommand();
    EXPECT_TRUE(buffer.QueuedCommands().empty());
    std::vector<camsim::SRequest> requests = sim.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/command/objectdetection.cgi?MODThreshold=30", requests[0].path);
    EXPECT_EQ("/command/b.cgi", requests[1].path);
    // Commands carry the Basic credentials given in Connect.
    EXPECT_EQ("Basic YWRtaW46YWRtaW4=", requests[1].authorization);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(CameraInquiryTest, CameraErrorsBecomeResultsAndEvents) {
    struct SCase {
        camsim::EFault fault;
        int result;
        const char* text;
    };
    // 404 and 500 each map to their own result, and any other status such as 301 maps to the
    // generic HTTP error. Both body-length faults give the same unexpected-data result and text.
    const SCase cases[] = {
        {camsim::EFault::kStatus404, QVX_ERR_INVALID_COMMAND, "HTTP error:404"},
        {camsim::EFault::kStatus500, QVX_ERR_INVALID_PARAMETERS, "HTTP error:500"},
        {camsim::EFault::kStatus503, QVX_ERR_SERVICE_UNAVAILABLE, "Service Unavailable Error"},
        {camsim::EFault::kStatus301, QVX_ERR_HTTP, "HTTP error:301"},
        {camsim::EFault::kShortBody, QVX_ERR_UNEXPECTED_DATA, "Content-Length not match"},
        {camsim::EFault::kWrongContentLength, QVX_ERR_UNEXPECTED_DATA, "Content-Length not match"},
    };
    for (const SCase& c : cases) {
        camsim::SSimulatorConfig config;
        config.cgiFault = c.fault;
        // A fresh simulator and buffer for each case keep request counts and events from mixing
        // between cases.
        camsim::CCameraSimulator sim(config);
        CBufferProbe buffer;
        Connect(buffer, sim);
        EXPECT_EQ(c.result, buffer.GetCameraInfo()) << c.text;
        // Each case expects exactly one event, carrying the same code as the returned result.
        EXPECT_EQ((Events{{c.result, c.text}}), TakeErrors());
        // The inquiry stops at the first failing request.
        EXPECT_EQ(1u, sim.Requests().size()) << c.text;
    }
}

TEST_F(CameraInquiryTest, AnswersTheStreamsDigestChallenge) {
    camsim::SSimulatorConfig config;
    config.digest = true;
    config.user = "viewer";
    config.password = "s3cret";
    camsim::CCameraSimulator sim(config);
    CBufferProbe buffer;
    Connect(buffer, sim);
    // The Digest password matches the simulator's, while the Basic one from Connect does not, so
    // only the Digest request can succeed.
    buffer.SetDigestCredentials("viewer", "s3cret");

    // The Basic stream request is refused with a challenge.
    plat::CSocket s = buffer.Connect(500);
    ASSERT_TRUE(s.IsValid());
    const std::string basic = buffer.StreamRequest();
    ASSERT_EQ(static_cast<long>(basic.size()),
              buffer.SendAll(s.Get(), basic.data(), static_cast<long>(basic.size())));
    char answer[2048] = {};
    // One byte is kept free so that answer stays NUL-terminated for the string check below.
    const long n = buffer.recv_n(500, s.Get(), answer, sizeof(answer) - 1, 0);
    s.Close();
    ASSERT_GT(n, 0);
    // rfind at position 0 works as a starts-with test.
    ASSERT_EQ(0, std::string(answer).rfind("HTTP/1.0 401", 0)) << answer;

    // Only the n bytes received are passed, not the rest of the zeroed array.
    buffer.SwitchToDigest(std::string_view(answer, static_cast<size_t>(n)));
    // Switching to Digest asks for a new connection, and the next StreamRequest carries the Digest
    // answer.
    EXPECT_TRUE(buffer.ReconnectRequested());
    s = buffer.Connect(500);
    ASSERT_TRUE(s.IsValid());
    const std::string digest = buffer.StreamRequest();
    ASSERT_EQ(static_cast<long>(digest.size()),
              buffer.SendAll(s.Get(), digest.data(), static_cast<long>(digest.size())));
    char status[16] = {};
    // Exactly 15 bytes, the length of the status line, are read into a 16-byte array whose last
    // zero ends the string.
    EXPECT_EQ(15, buffer.recv_n(500, s.Get(), status, 15, 0));
    s.Close();
    EXPECT_STREQ("HTTP/1.0 200 OK", status);
    // The simulator counts one accepted Digest answer.
    EXPECT_EQ(1, sim.DigestAccepted());
}

}  // namespace
