// The stream client against a real web server: Apache httpd in front of the camera
// simulator, demanding Digest authentication for the stream as a camera behind it would.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "camsim/camera_simulator.h"
#include "common/apache_server.h"
#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "stream/md5.h"
#include "stream/meta_buffer.h"
#include "stream_kit.h"
#include "support/meta_file_logger.h"

namespace {

using streamkit::CEventLog;
using streamkit::Clock;
using streamkit::MsBetween;
using streamkit::SEvent;

// The access-log checks count refusals and acceptances of the stream by this exact path text.
constexpr const char* kStreamPath = "/metadata.cgi?format=binary&sinterval=1";

class ApacheStreamTest : public streamkit::CStreamTest {
protected:
    // The simulator behind Apache; Apache checks the credentials.
    void StartServers(camsim::SSimulatorConfig simConfig, int nonceLifetime = 300) {
        // The simulator asks for no credentials, so Apache is the only side that challenges the
        // client.
        simConfig.requireAuth = false;
        m_sim = std::make_unique<camsim::CCameraSimulator>(simConfig);
        ASSERT_NE(0, m_sim->Start());
        testkit::SApacheConfig config;
        config.backendPort = m_sim->Port();
        config.realm = "camsim";
        config.user = "viewer";
        // Apache gets the hash of user:realm:password, not the password itself. The user and realm
        // in that text must match the two fields set alongside it.
        config.ha1 = CMd5::Hex("viewer:camsim:s3cret");
        // This is the nonce lifetime in seconds. The stale-nonce test passes 2, and the other
        // tests use the default of 300.
        config.nonceLifetime = nonceLifetime;
        m_apache = std::make_unique<testkit::CApacheServer>(config);
        std::string error;
        // A failed start reports Apache's own message.
        ASSERT_TRUE(m_apache->Start(&error)) << error;
    }

    void StartClient(const char* digestPassword) {
        // The client talks to Apache's port, not the simulator's, so every request goes through
        // Apache.
        ASSERT_EQ(QVX_OK, m_buffer.Initialize(nullptr, "gate", "127.0.0.1", m_apache->Port(), 32,
                                              3000, 0, "mta", kStreamPath, "viewer", "s3cret",
                                              CEventLog::Callback, 1, &m_log, nullptr, 0, 0, ""));
        m_buffer.SetInquiryPaths("/command/inquiry.cgi?inq=system",
                                 "/command/inquiry.cgi?inq=metadata");
        // The Digest password is the one under test. The right one lets the stream through, and a
        // wrong one gets 401 on every attempt.
        m_buffer.SetDigestCredentials("viewer", digestPassword);
        ASSERT_EQ(QVX_OK, m_buffer.StartMonitor(3000, true));
    }

    void TearDown() override {
        // The monitor is stopped first so that no thread still talks to the servers when the logs
        // are read or the servers are destroyed.
        m_buffer.StopMonitor();
        // Apache's logs are printed only for failed tests.
        if (HasFailure() && m_apache) {
            std::cout << "Apache error log:\n"
                      << m_apache->ErrorLog() << "\naccess log:\n"
                      << m_apache->AccessLog();
        }
    }

    std::unique_ptr<camsim::CCameraSimulator> m_sim;
    std::unique_ptr<testkit::CApacheServer> m_apache;
    CMetaBuffer m_buffer;
};

camsim::SSimulatorConfig Sim(uint32_t maxFrames = 0) {
    camsim::SSimulatorConfig config;
    // Streams run at 20 frames a second. maxFrames 0 is the default, while the stale-nonce test
    // passes 10 so that each stream ends soon.
    config.fps = 20;
    config.maxFrames = maxFrames;
    return config;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches count separately.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST_F(ApacheStreamTest, FramesArriveThroughApacheWithDigestAuthentication) {
    StartServers(Sim());
    const auto start = Clock::now();
    StartClient("s3cret");
    ASSERT_TRUE(m_log.WaitForFrames(10, 10000));
    // The challenge is answered at once, not after a pause.
    EXPECT_LT(MsBetween(start, m_log.Frames()[0].at), 2500);
    m_buffer.StopMonitor();
    EXPECT_TRUE(m_log.Errors().empty());
    auto frames = m_log.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        // Timestamps count up from 1 without gaps, so no frame was lost on the way through Apache.
        EXPECT_EQ(i + 1, frames[i].meta.m_timeStamp);
    }
    // Apache refused the Basic request once and then took the Digest answer (a request is
    // logged when it ends: the server is stopped first).
    m_apache->Stop();
    const std::string access = m_apache->AccessLog();
    // There is exactly one refusal and one acceptance of the stream path: one Basic request, then
    // one Digest answer, with no second round.
    EXPECT_EQ(1, Count(access, std::string("401 GET ") + kStreamPath));
    EXPECT_EQ(1, Count(access, std::string("200 GET ") + kStreamPath));
    EXPECT_EQ(std::string::npos, m_apache->ErrorLog().find("AH01787"));
}

TEST_F(ApacheStreamTest, WrongPasswordGivesHttpErrorsAtTheNormalPace) {
    StartServers(Sim());
    StartClient("wrong");
    // The test waits for three refusals so that at least two intervals between them can be timed.
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<SEvent>& events) {
            return std::count_if(events.begin(), events.end(), [](const SEvent& e) {
                       return e.status == -1011 && e.text == "HTTP error:401";
                   }) >= 3;
        },
        15000));
    m_buffer.StopMonitor();
    std::vector<Clock::time_point> refusals;
    for (const SEvent& e : m_log.All()) {
        if (e.status == -1011 && e.text == "HTTP error:401") {
            refusals.push_back(e.at);
        }
    }
    for (size_t i = 1; i < refusals.size(); ++i) {
        // Retries come at the client's normal pace: between 2.9 and 4.5 s apart, that is, one
        // pause of about three seconds plus the round trip.
        EXPECT_GE(MsBetween(refusals[i - 1], refusals[i]), 2900);
        EXPECT_LE(MsBetween(refusals[i - 1], refusals[i]), 4500);
    }
    EXPECT_EQ(0, m_log.FrameCount());
    // Apache's error log confirms that the refusals were for the password.
    EXPECT_NE(std::string::npos, m_apache->ErrorLog().find("password mismatch"));
}

TEST_F(ApacheStreamTest, NonceGoneStaleAtApacheIsAnsweredWithoutAnError) {
    // Apache's nonces live 2 s; the simulator ends each stream after 10 frames, and the
    // reconnection after the pause meets a stale nonce.
    StartServers(Sim(10), 2);
    StartClient("s3cret");
    // 20 frames means at least one reconnection, so the stale nonce was met at least once.
    ASSERT_TRUE(m_log.WaitForFrames(20, 15000));
    m_buffer.StopMonitor();
    for (const auto& error : m_log.Errors()) {
        // Connection closes are the only errors allowed, so the stale nonce must not surface as an
        // HTTP error.
        EXPECT_EQ(std::make_pair(-1010, std::string("Connection Closed")), error);
    }
    // This shows that the stale case actually happened at Apache.
    EXPECT_NE(std::string::npos, m_apache->ErrorLog().find("nonce expired"));
}
