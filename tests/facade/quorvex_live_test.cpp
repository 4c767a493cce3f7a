// The facade's live slots: parameter checks, the paths it asks the camera for with and
// without a proxy, its two command modes, two slots side by side, and tearing a slot down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camera_simulator.h"
#include "common/apache_server.h"
#include "live_fixture.h"
#include "quorvex/quorvex.h"

namespace {

using livekit::kDefaultStreamPath;
using testkit::CEventLog;
using testkit::Clock;
using testkit::MsBetween;

constexpr const char* kDefaultDso =
    "/command/objectdetection.cgi?PositionMode=current&Od99Mode=uod&Od99Win1=on&Od99Win1Area=1,"
    "1,639,479&Od99Win1Mode=det&DetectionTime=000040&ReleaseTime=025959&Od99MaxObjectSize=639,"
    "479&Od99MinObjectSize=";

// Adds helpers over the simulator's request log to the live fixture. The request log is how these
// tests see which paths the facade asked the camera for, and in what order.
class LiveTest : public livekit::LiveFacadeTest {
protected:
    // Fixes the credentials and the ring size for every slot the tests open. The trailing 16, 24
    // reappear in the INI-mode detection command as "Od99MinObjectSize=16,24", which is the value
    // the path checks below expect.
    int Init(CQuorvex& q, int cam, const char* device, const char* address, unsigned short port,
             unsigned timeout, const char* proxyHost = nullptr, unsigned short proxyPort = 0) {
        return q.MetaBufferInitialize(cam, nullptr, device, address, port, "admin", "admin", 16,
                                      timeout, proxyHost, proxyPort, CEventLog::Callback, &m_log,
                                      16, 24);
    }

    // Keeps the order in which the simulator recorded the requests, so callers can index the
    // result. An example is the check that the two inquiries are the first two paths.
    static std::vector<std::string> Paths(camsim::CCameraSimulator& sim) {
        std::vector<std::string> paths;
        for (const auto& r : sim.Requests()) {
            paths.push_back(r.path);
        }
        return paths;
    }
    static bool HasPath(camsim::CCameraSimulator& sim, const std::string& path) {
        const auto paths = Paths(sim);
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    // Polls up to 250 times at 20 ms, about five seconds in all. It returns a last check rather
    // than the loop's state, so a path that arrives during the final sleep still counts.
    static bool WaitForPath(camsim::CCameraSimulator& sim, const std::string& path) {
        for (int i = 0; i < 250 && !HasPath(sim, path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return HasPath(sim, path);
    }
};

// Uses 20 frames per second unless a test asks for another rate.
camsim::SSimulatorConfig Sim(double fps = 20) {
    camsim::SSimulatorConfig config;
    config.fps = fps;
    return config;
}

}  // namespace

// Each refused row also breaks every rule checked after its own. For example, the second row has
// an empty device, an empty IP, port 0 and timeout 0, yet only "Empty DeviceName" may be logged.
// So a row's message proves which check runs first, and the count of 1 proves that each refusal
// logs exactly once.
TEST_F(LiveTest, ConnectionParametersAreCheckedInOrder) {
    CQuorvex q;
    // The device name may be 511 characters at most: 511 is accepted further down, and 512 is
    // refused.
    const std::string longest(511, 'd');
    struct {
        const char* device;
        const char* address;
        unsigned short port;
        unsigned timeout;
        const char* message;
    } refused[] = {
        {nullptr, "127.0.0.1", 80, 10, "\tCQuorvex::CheckMetaInitializeParam\tDeviceName is NULL."},
        {"", "", 0, 0, "\tCQuorvex::CheckMetaInitializeParam\tEmpty DeviceName."},
        {"cam", "", 0, 0, "\tCQuorvex::CheckMetaInitializeParam\tEmpty IP."},
        {"cam", "127.0.0.1", 0, 0, "\tCQuorvex::CheckMetaInitializeParam\tIllegal port:0"},
        {"cam", "127.0.0.1", 80, 1, "\tCQuorvex::CheckMetaInitializeParam\tToo short Timeout:1"},
        {"cam", "127.0.0.1", 80, 7201,
         "\tCQuorvex::CheckMetaInitializeParam\tToo long Timeout:7201"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, Init(q, 0, c.device, c.address, c.port, c.timeout))
            << c.message;
        EXPECT_EQ(1, CountLogged(c.message)) << c.message;
    }
    const std::string tooLong(512, 'd');
    // One character over the accepted length of 511 gives the "Too long DeviceName" refusal.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, Init(q, 0, tooLong.c_str(), "127.0.0.1", 80, 10));
    EXPECT_TRUE(Logged("\tCQuorvex::CheckMetaInitializeParam\tToo long DeviceName."));
    // Nothing was created by a refused call.
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.StartMonitoring(0));

    // The limits themselves are accepted.
    EXPECT_EQ(QVX_OK, Init(q, 0, longest.c_str(), "127.0.0.1", 80, 7200));
    // The timeout limits are inclusive: 2 and 7200 pass, while 1 and 7201 are refused above.
    EXPECT_EQ(QVX_OK, Init(q, 1, "cam", "127.0.0.1", 80, 2));
    // An address whose proxy prefix does not fit 80 characters.
    const std::string address(70, 'a');
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
              Init(q, 0, "cam", address.c_str(), 8080, 10, "127.0.0.1", 3128));
    // A camera that cannot be resolved leaves its client in the slot.
    EXPECT_EQ(QVX_ERR_UNKNOWN_HOST, Init(q, 1, "cam", "no-such-host.invalid", 80, 10));
    // Slot 1 still holds a client, so this call gets INVALID_COMMAND (not monitoring) rather than
    // NOT_INITIALIZED.
    int frames = 0;
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, q.GetFramesPerSec(1, &frames));
}

TEST_F(LiveTest, ConfigurationChecksApplyToBothInitialisations) {
    // The INI file is written before the facade is constructed. The negative buffer size must then
    // refuse the Ex initialisation as well.
    testkit::WriteFile(m_iniPath, "[MetaBuffer]\nSocketBufSize=-5\n");
    {
        CQuorvex q;
        EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS,
                  q.MetaBufferInitializeEx(0, nullptr, "cam", "127.0.0.1", 80, 16, 10, nullptr, 0,
                                           CEventLog::Callback, &m_log, "/m.cgi", "u", "p", "u",
                                           "p", 8, 8));
        // The refusal echoes the configured value with a "B" suffix.
        EXPECT_TRUE(Logged("\tCQuorvex::CheckMetaInitializeParam\tToo small socket Buffer:-5B"));
    }
}

TEST_F(LiveTest, SlotRulesAndRefusalsBeforeAnyStream) {
    // Declared before the facade, so it is destroyed after it.
    CSaveMeta catalogue;  // outlives the facade
    CQuorvex q;
    META_DATA meta{};
    long bytes = 0;
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.StartMonitoring(0));
    EXPECT_TRUE(Logged("\tError\tCQuorvex::StartMonitoring\tm_pMetaBuffer[0] is NULL."));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.GetCameraMetaData(1, &meta));
    EXPECT_TRUE(Logged("\tCQuorvex::GetCameraMetaData\tm_pMetaBuffer[1] is NULL."));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.GetBytesPerSec(0, &bytes));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.StartRecording(0));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.PrepareDetectingToCamera(0, true));
    // Only slots 0 and 1 exist: slot 2 is a parameter error, not an uninitialised slot.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, q.StartMonitoring(2));
    // Stopping or finalising an empty slot returns quietly and writes nothing to the log.
    q.StopMonitoring(0);
    q.MetaBufferFinalize(0);  // an empty slot is no error
    EXPECT_EQ(0, CountLogged("CQuorvex::MetaBufferFinalize"));

    ASSERT_EQ(QVX_OK, Init(q, 0, "cam", "127.0.0.1", 80, 10));
    // An initialised slot that is not monitoring refuses the read inside the buffer. The buffer,
    // not the facade, logs it.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, q.GetCameraMetaData(0, &meta));
    EXPECT_TRUE(Logged("\tCMetaBuffer::GetCurrentMetaSlice\t[cam] Not monitoring."));
    // Recording needs the catalogue.
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.StartRecording(0));
    EXPECT_TRUE(Logged("\tCQuorvex::StartRecording\tm_pSaveMeta is NULL."));
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q.RecordMetaPreAlarm(0, 5));
    ASSERT_EQ(QVX_OK, q.SetSaveMetaPtr(&catalogue));
    // Arguments are checked before state: -1 is refused as a parameter, while 5 on the same slot
    // gets INVALID_COMMAND because the slot is not monitoring.
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, q.RecordMetaPreAlarm(0, -1));
    EXPECT_TRUE(Logged("\tCQuorvex::RecordMetaPreAlarm\tInvalid lSec: -1."));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, q.StartRecording(0));
    EXPECT_TRUE(Logged("\tCMetaBuffer::StartRecording\t[cam] Not monitoring."));
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND, q.RecordMetaPreAlarm(0, 5));
    // A data size of 3000 is refused as a parameter, as is a null pointer.
    meta.m_dataSize = 3000;
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, q.RecordCurrentMeta(0, &meta));
    EXPECT_EQ(QVX_ERR_INVALID_PARAMETERS, q.RecordCurrentMeta(0, nullptr));
}

TEST_F(LiveTest, PathsWithoutProxyAndTheDetectionCommandAtStart) {
    camsim::CCameraSimulator sim(Sim());
    ASSERT_NE(0, sim.Start());
    CQuorvex q;
    // 30 s: the stream interval is capped at 7.
    ASSERT_EQ(QVX_OK, Init(q, 0, "gate", "127.0.0.1", sim.Port(), 30));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    // Waits for three frames within five seconds, so the stream is known to be running before the
    // requests are inspected.
    ASSERT_TRUE(m_log.WaitForFrames(3, 5000));
    // This is the moving-object command ("Od99Mode=mod") sent when monitoring starts. Its minimum
    // size 16,24 comes from the arguments that Init passes.
    const std::string dmo =
        "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&Od99Win1=on&"
        "Od99Win1Area=1,1,639,479&Od99Win1Mode=det&Od99MaxObjectSize=639,479&"
        "Od99MinObjectSize=16,24";
    EXPECT_TRUE(WaitForPath(sim, dmo));
    const auto paths = Paths(sim);
    // The two inquiries always go out first and in this order. Only the stream and the detection
    // command may swap places.
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ("/command/inquiry.cgi?inq=system", paths[0]);
    EXPECT_EQ("/command/inquiry.cgi?inq=metadata", paths[1]);
    // The command goes on a connection of its own while the stream runs: either may come first.
    EXPECT_TRUE(HasPath(sim, std::string(kDefaultStreamPath) + "7"));

    META_DATA meta{};
    ASSERT_EQ(QVX_OK, q.GetCameraMetaData(0, &meta));
    EXPECT_GT(meta.m_dataSize, 0);
    // A second start on a running slot is refused, and the stream keeps running.
    EXPECT_EQ(QVX_ERR_ALREADY_STARTED, q.StartMonitoring(0));

    char* response = nullptr;
    unsigned size = 0;
    // The CGI path is given without a leading slash; the camera receives it with one, as the check
    // further down shows.
    ASSERT_EQ(QVX_OK, q.CallCGI(0, "command/light.cgi?on=1", &response, &size, "admin", "admin"));
    ASSERT_NE(nullptr, response);
    // The size counts the four bytes of "OK\r\n" with no terminator.
    EXPECT_EQ(4u, size);
    EXPECT_STREQ("OK\r\n", response);
    CQuorvex::FreeCGIResponse(response);
    EXPECT_TRUE(HasPath(sim, "/command/light.cgi?on=1"));
    // A refused request still hands its answer over to be freed.
    response = nullptr;
    // A wrong password makes the call fail, but the raw reply, starting with the HTTP 401 status
    // line, is still returned. The rfind at position 0 tests only that prefix.
    EXPECT_EQ(QVX_ERR_INVALID_COMMAND,
              q.CallCGI(0, "/command/x.cgi", &response, &size, "admin", "nope"));
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(0, std::string(response).rfind("HTTP/1.0 401", 0));
    CQuorvex::FreeCGIResponse(response);
    // Freeing a null response is accepted.
    CQuorvex::FreeCGIResponse(nullptr);
}

TEST_F(LiveTest, PathsThroughAProxy) {
    camsim::CCameraSimulator sim(Sim());
    ASSERT_NE(0, sim.Start());
    testkit::SApacheConfig config;
    // The test proxy forwards absolute URIs and asks for no digest authentication, so only the
    // camera checks credentials.
    config.forwardProxy = true;
    config.digestLocation.clear();
    testkit::CApacheServer proxy(config);
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;

    CQuorvex q;
    ASSERT_EQ(QVX_OK, Init(q, 1, "gate", "127.0.0.1", sim.Port(), 10, "127.0.0.1", proxy.Port()));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(1));
    // Allows eight seconds for three frames through the proxy. On failure it prints the proxy's
    // error log.
    ASSERT_TRUE(m_log.WaitForFramesOf(1, 3, 8000)) << proxy.ErrorLog();
    // Through a proxy, each request line carries the camera's absolute URI built from this prefix.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(sim.Port());
    char* response = nullptr;
    unsigned size = 0;
    ASSERT_EQ(QVX_OK, q.CallCGI(1, "/command/light.cgi?on=0", &response, &size, "admin", "admin"));
    CQuorvex::FreeCGIResponse(response);
    q.StopMonitoring(1);
    proxy.Stop();

    // The proxy was asked for the camera's absolute URIs; the camera saw its own paths.
    const std::string access = proxy.AccessLog();
    // A 10 s timeout gives a stream interval of 5. The same rule turns 30 s into 7 and 2 s into 1
    // in the other tests.
    for (const std::string& path :
         {std::string("/command/inquiry.cgi?inq=system"),
          std::string("/command/inquiry.cgi?inq=metadata"), std::string(kDefaultStreamPath) + "5",
          std::string("/command/light.cgi?on=0")}) {
        // The proxy's access log must show each request answered with 200, using the absolute URI
        // and HTTP/1.0.
        EXPECT_NE(std::string::npos, access.find("200 GET " + prefix + path + " HTTP/1.0"))
            << path << "\n"
            << access;
        EXPECT_TRUE(HasPath(sim, path)) << path;
    }
    // The detection command is checked only at the camera, not in the proxy's access log.
    EXPECT_TRUE(HasPath(sim,
                        "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&"
                        "Od99Win1=on&Od99Win1Area=1,1,639,479&Od99Win1Mode=det&"
                        "Od99MaxObjectSize=639,479&Od99MinObjectSize=16,24"));
}

TEST_F(LiveTest, CommandModesOfTheTwoInitialisations) {
    camsim::CCameraSimulator sim(Sim());
    ASSERT_NE(0, sim.Start());
    CQuorvex q;
    // Ex: the host's path as it is, no inquiries, no detection commands.
    ASSERT_EQ(QVX_OK,
              q.MetaBufferInitializeEx(0, nullptr, "gate", "127.0.0.1", sim.Port(), 16, 10, nullptr,
                                       0, CEventLog::Callback, &m_log, "metadata.cgi?format=binary",
                                       "admin", "admin", "", "", 8, 8));
    // The size reset takes no slot and is accepted before monitoring starts.
    EXPECT_EQ(QVX_OK, q.ResetOdSizeCommand(800, 600));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    ASSERT_TRUE(m_log.WaitForFrames(3, 5000));
    // Frames carry their part header when the camera is not inquired.
    EXPECT_TRUE(m_log.Frames()[0].hasText2);
    // Exactly one request reached the camera: there were no inquiries and no detection command at
    // start.
    EXPECT_EQ((std::vector<std::string>{"/metadata.cgi?format=binary"}), Paths(sim));

    // The detection commands go out on request, the moving-object one unchanged by the reset.
    ASSERT_EQ(QVX_OK, q.PrepareDetectingToCamera(0, false));
    std::string released = kDefaultDso;
    // Index 155 is the last digit of the ReleaseTime value, so "025959" becomes "025950". The
    // assertion keeps the test from editing the wrong character if the constant changes.
    ASSERT_EQ('9', released[155]);
    released[155] = '0';
    EXPECT_TRUE(WaitForPath(sim, released + "8,8"));
    EXPECT_TRUE(WaitForPath(sim, kDefaultDso));
    // With true, the moving-object command is sent. It keeps the 639,479 area, so the 800x600
    // reset has no effect in Ex mode.
    ASSERT_EQ(QVX_OK, q.PrepareDetectingToCamera(0, true));
    EXPECT_TRUE(WaitForPath(sim,
                            "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&"
                            "Od99Win1=on&Od99Win1Area=1,1,639,479&Od99Win1Mode=det&"
                            "Od99MaxObjectSize=639,479&Od99MinObjectSize=8,8"));
    // Finalising frees slot 0 so that it can be initialised again in INI mode.
    q.MetaBufferFinalize(0);

    // Back to the INI path, which resets the detection area.
    m_log.Clear();
    // A 2 s timeout gives a stream interval of 1, the path checked after the frames arrive.
    ASSERT_EQ(QVX_OK, Init(q, 0, "gate", "127.0.0.1", sim.Port(), 2));
    EXPECT_EQ(QVX_OK, q.ResetOdSizeCommand(800, 600));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    ASSERT_TRUE(m_log.WaitForFrames(3, 5000));
    EXPECT_FALSE(m_log.Frames()[0].hasText2);
    EXPECT_TRUE(HasPath(sim, std::string(kDefaultStreamPath) + "1"));
    // In INI mode, the 800x600 reset shows up as area 799,599. The minimum size here is 16,16, not
    // the 16,24 that Init passes.
    EXPECT_TRUE(WaitForPath(sim,
                            "/command/objectdetection.cgi?PositionMode=current&Od99Mode=mod&"
                            "Od99Win1=on&Od99Win1Area=1,1,799,599&Od99Win1Mode=det&"
                            "Od99MaxObjectSize=799,599&Od99MinObjectSize=16,16"));
}

TEST_F(LiveTest, TwoSlotsKeepTheirOwnSettings) {
    // Both cameras stall after two frames, so each slot's receive timeout decides when it reports.
    camsim::SSimulatorConfig stalling = Sim();
    stalling.streamFault = camsim::EFault::kStall;
    stalling.faultAfterFrames = 2;
    camsim::CCameraSimulator simA(stalling);
    camsim::CCameraSimulator simB(stalling);
    ASSERT_NE(0, simA.Start());
    ASSERT_NE(0, simB.Start());
    CQuorvex q;
    // Slot 0: INI mode, 2 s; slot 1, initialised afterwards: the host's path, 10 s.
    ASSERT_EQ(QVX_OK, Init(q, 0, "front", "127.0.0.1", simA.Port(), 2));
    ASSERT_EQ(QVX_OK,
              q.MetaBufferInitializeEx(1, nullptr, "back", "127.0.0.1", simB.Port(), 16, 10,
                                       nullptr, 0, CEventLog::Callback, &m_log,
                                       "/metadata.cgi?back", "admin", "admin", "", "", 8, 8));
    const auto start = Clock::now();
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(1));
    // About two more seconds pass after slot 0's timeout. The test still ends well inside slot 1's
    // 10 s timeout, so a report from slot 1 would mean the slots share a setting.
    ASSERT_TRUE(m_log.WaitForError(QVX_ERR_TIMEOUT, "Receive Timeout", 6000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    q.StopMonitoring(0);
    q.StopMonitoring(1);

    // Only slot 0 timed out, about two seconds after its last frame.
    std::vector<testkit::SEvent> timeouts;
    for (const auto& e : m_log.All()) {
        if (!e.hasFrame && e.text == "Receive Timeout") {
            timeouts.push_back(e);
        }
    }
    ASSERT_FALSE(timeouts.empty());
    for (const auto& e : timeouts) {
        EXPECT_EQ(0, e.cam);
    }
    const auto front = m_log.FramesOf(0);
    ASSERT_EQ(2u, front.size());
    // At least 1900 ms must pass between the last frame and the timeout: the 2 s timeout with 100
    // ms of slack.
    EXPECT_GE(MsBetween(front[1].at, timeouts[0].at), 1900);
    // The timeout must arrive within four seconds of the start.
    EXPECT_LT(MsBetween(start, timeouts[0].at), 4000);
    EXPECT_EQ(2u, m_log.FramesOf(1).size());
    // Slot 0 still inquires and gets its interval for 2 s; slot 1 does neither.
    EXPECT_TRUE(HasPath(simA, "/command/inquiry.cgi?inq=system"));
    EXPECT_TRUE(HasPath(simA, std::string(kDefaultStreamPath) + "1"));
    EXPECT_EQ((std::vector<std::string>{"/metadata.cgi?back"}), Paths(simB));
}

// The camera stalls after one frame and the timeout is 600 s, so no timeout ends the streams. Each
// teardown below must end a pending read within one second.
TEST_F(LiveTest, FinalizingAndDestroyingEndTheStreamsPromptly) {
    camsim::SSimulatorConfig stalling = Sim();
    stalling.streamFault = camsim::EFault::kStall;
    stalling.faultAfterFrames = 1;
    camsim::CCameraSimulator sim(stalling);
    ASSERT_NE(0, sim.Start());
    auto q = std::make_unique<CQuorvex>();
    ASSERT_EQ(QVX_OK, Init(*q, 0, "a", "127.0.0.1", sim.Port(), 600));
    // Both slots use the same simulator, so a stalled connection is still open on each when the
    // teardowns start.
    ASSERT_EQ(QVX_OK, Init(*q, 1, "b", "127.0.0.1", sim.Port(), 600));
    ASSERT_EQ(QVX_OK, q->StartMonitoring(0));
    ASSERT_EQ(QVX_OK, q->StartMonitoring(1));
    ASSERT_TRUE(m_log.WaitForFramesOf(0, 1, 5000));
    ASSERT_TRUE(m_log.WaitForFramesOf(1, 1, 5000));

    // Initialising a running slot again replaces its client cleanly.
    auto started = Clock::now();
    // Initialising slot 0 again while it is monitoring must return within one second. The new
    // client then needs its own StartMonitoring.
    ASSERT_EQ(QVX_OK, Init(*q, 0, "a2", "127.0.0.1", sim.Port(), 600));
    EXPECT_LT(MsBetween(started, Clock::now()), 1000);
    ASSERT_EQ(QVX_OK, q->StartMonitoring(0));

    started = Clock::now();
    // After finalising, slot 0 is empty again, so StartMonitoring reports NOT_INITIALIZED.
    q->ApiFinalize(0);
    EXPECT_LT(MsBetween(started, Clock::now()), 1000);
    EXPECT_EQ(QVX_ERR_NOT_INITIALIZED, q->StartMonitoring(0));
    started = Clock::now();
    // Destroying the facade while slot 1 is still monitoring must also finish within one second.
    q.reset();
    EXPECT_LT(MsBetween(started, Clock::now()), 1000);
}

TEST_F(LiveTest, CatalogueThatCannotBeReachedIsReportedOncePerOutage) {
    camsim::CCameraSimulator sim(Sim());
    ASSERT_NE(0, sim.Start());
    testkit::CTempDir files;
    CSaveMeta unconnected;  // never connected: every catalogue call fails; outlives the facade
    CQuorvex q;
    ASSERT_EQ(QVX_OK, q.SetSaveMetaPtr(&unconnected));
    ASSERT_EQ(QVX_OK, Init(q, 0, "gate", "127.0.0.1", sim.Port(), 10));
    ASSERT_EQ(QVX_OK, q.StartMonitoring(0));
    // Recording starts on a catalogue that cannot answer, so the first index update fails.
    ASSERT_EQ(QVX_OK, q.StartRecording(0, 1, 7, (files.Path() + "/").c_str(), "gate"));
    ASSERT_TRUE(m_log.WaitForError(QVX_ERR_CANNOT_OPEN_INDEX, "Update Index Failed", 5000));
    // Ten more frames must arrive after the first error. Frames keep flowing, and repeated
    // failures inside the same outage must not be reported again.
    const int frames = m_log.FrameCount();
    ASSERT_TRUE(m_log.WaitForFrames(frames + 10, 5000));
    q.StopMonitoring(0);
    // Stopping logs the failed end-time flush.
    EXPECT_TRUE(Logged("\tCMetaBuffer::EstablishConnection\t[gate] FlushEndTime fail."));
    int reported = 0;
    for (const auto& error : m_log.Errors()) {
        reported += error.first == QVX_ERR_CANNOT_OPEN_INDEX ? 1 : 0;
    }
    // Exactly one index error reaches the callback for the whole outage.
    EXPECT_EQ(1, reported);
}
