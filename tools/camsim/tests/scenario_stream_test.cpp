// A scenario played in the simulator's stream, read over a real loopback socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "scenario.h"
#include "sim_md5.h"
#include "test_client.h"

namespace {

using camsim::CCameraSimulator;
using camsim::SScenario;
using camsim::SScenarioFrame;
using camsim::SSimulatorConfig;
using camsim_test::Get;
using camsim_test::HeaderOf;
using camsim_test::SAnswer;
using camsim_test::SPart;
using camsim_test::SplitParts;

// Two tracked objects, one moving and one unattended, at 10 fps over 600 ms. The start lies 950 ms
// into a second, so the first frame interval crosses a second boundary.
const char* kScenario = R"({
  "name": "stream",
  "grid": {"width": 160, "height": 120},
  "fps": 10,
  "start": "2024-05-01T08:00:00.950Z",
  "duration_ms": 600,
  "objects": [
    {"id": 5, "kind": "moving", "track": [
      {"t": 100, "x": 10, "y": 20, "w": 4, "h": 6},
      {"t": 300, "x": 30, "y": 21, "w": 8, "h": 6}]},
    {"id": 7, "kind": "unattended", "track": [
      {"t": 200, "x": 100, "y": 80, "w": 20, "h": 10},
      {"t": 300, "x": 100, "y": 80, "w": 20, "h": 10}]}
  ]
})";

// A scenario that fails to load is reported through the expectation, and the pointer is still
// returned.
std::shared_ptr<const SScenario> LoadText(const std::string& text) {
    auto s = std::make_shared<SScenario>();
    std::string error;
    EXPECT_TRUE(camsim::LoadScenario(text, s.get(), &error)) << error;
    return s;
}

// Expected frames for one loop pass, from the generator the simulator plays, so streamed parts can
// be compared byte for byte.
std::vector<SScenarioFrame> FramesOf(const SScenario& s, uint32_t loop) {
    std::vector<SScenarioFrame> frames;
    std::string error;
    EXPECT_TRUE(camsim::GenerateFrames(s, loop, &frames, &error)) << error;
    return frames;
}

std::string Basic() {
    return "Basic " + camsim::Base64("admin:admin");
}

// Formats seconds in the local time zone the way the CamTim header shows them: year-month-day,
// weekday abbreviation and hh:mm:ss.
std::string LocalCamTim(uint32_t sec) {
    const time_t t = sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %a %H:%M:%S", &tm);
    return buf;
}

// Reads four bytes at the offset as a little-endian value; the byte at at+3 is shifted in first
// and ends up most significant, so bytes 01 00 00 00 give 1.
uint32_t U32(const std::string& d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
    }
    return v;
}

}  // namespace

TEST(ScenarioStream, PlaysEveryPartWithItsBytesOnceAndCloses) {
    SSimulatorConfig cfg;
    cfg.scenario = LoadText(kScenario);
    cfg.fast = true;
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    ASSERT_NE(0, port);
    const auto begin = std::chrono::steady_clock::now();
    // Up to 4 MiB with a 5000 ms idle timeout, so only a close by the simulator makes the read end
    // within the 4 s checked below.
    const SAnswer a = Get(port, "/metadata.cgi", Basic(), 1 << 22, 5000);
    // The simulator closed the connection; it did not leave the client to time out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    ASSERT_EQ(200, a.status);
    EXPECT_EQ("multipart/x-mixed-replace;boundary=myboundary", HeaderOf(a.head, "Content-Type"));
    bool truncated = false;
    // The split must report no incomplete part at the end of the body.
    const std::vector<SPart> parts = SplitParts(a.body, &truncated);
    EXPECT_FALSE(truncated);
    const std::vector<SScenarioFrame> frames = FramesOf(*cfg.scenario, 0);
    ASSERT_EQ(9u, frames.size());
    ASSERT_EQ(frames.size(), parts.size());
    size_t consumed = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(frames[i].data.begin(), frames[i].data.end()), parts[i].data);
        EXPECT_EQ(std::to_string(i + 1), HeaderOf(parts[i].head, "TimStamp"));
        EXPECT_EQ(LocalCamTim(frames[i].sec), HeaderOf(parts[i].head, "CamTim"));
        // Each part adds its head, the CR LF after the head, its data and the CR LF after the
        // data; a total equal to the body size leaves no stray bytes.
        consumed += parts[i].head.size() + 2 + parts[i].data.size() + 2;
    }
    // Nothing but the parts, each followed by CR LF.
    EXPECT_EQ(a.body.size(), consumed);
    EXPECT_EQ("\r\n", a.body.substr(a.body.size() - 2));
    EXPECT_EQ(9, sim.FramesSent());
    // The camera time crosses into the next second between the first two frames.
    EXPECT_EQ(1714550400u, U32(parts[0].data, 4));
    EXPECT_EQ(950u, U32(parts[0].data, 8));
    EXPECT_EQ(1714550401u, U32(parts[1].data, 4));
    EXPECT_EQ(50u, U32(parts[1].data, 8));

    // Each connection plays the scenario from its start again.
    const SAnswer again = Get(port, "/metadata.cgi", Basic(), 1 << 22, 5000);
    const std::vector<SPart> second = SplitParts(again.body);
    ASSERT_EQ(parts.size(), second.size());
    EXPECT_EQ(parts[0].data, second[0].data);
}

TEST(ScenarioStream, LoopingAdvancesTimesAndTheFrameLimitCuts) {
    SSimulatorConfig cfg;
    cfg.scenario = LoadText(kScenario);
    cfg.fast = true;
    cfg.loop = true;
    cfg.maxFrames = 22;  // two passes of 9 parts and 4 of the third
    CCameraSimulator sim(cfg);
    const SAnswer a = Get(sim.Start(), "/metadata.cgi", Basic(), 1 << 22, 5000);
    const std::vector<SPart> parts = SplitParts(a.body);
    ASSERT_EQ(22u, parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<SScenarioFrame> pass =
            FramesOf(*cfg.scenario, static_cast<uint32_t>(i / 9));
        const SScenarioFrame& f = pass[i % 9];
        EXPECT_EQ(std::string(f.data.begin(), f.data.end()), parts[i].data);
        EXPECT_EQ(f.sec, U32(parts[i].data, 4));
        EXPECT_EQ(f.msec, U32(parts[i].data, 8));
    }
    // Pass 2 begins 1200 ms after the start: 08:00:00.950 + 1.2 s.
    EXPECT_EQ(1714550402u, U32(parts[18].data, 4));
    EXPECT_EQ(150u, U32(parts[18].data, 8));
    EXPECT_EQ(22, sim.FramesSent());
}

TEST(ScenarioStream, PacedPlayKeepsTheScenarioTimes) {
    SSimulatorConfig cfg;
    // Explicit frames at 0, 300 and 600 ms, plus an empty one also at 300 ms; without fast mode
    // the simulator paces them to these times.
    cfg.scenario = LoadText(R"({"name": "paced", "grid": {"width": 160, "height": 120},
        "fps": 10, "start": 1714550400, "duration_ms": 800,
        "frames": [{"t": 0}, {"t": 300}, {"t": 300, "empty": true}, {"t": 600}]})");
    CCameraSimulator sim(cfg);
    const uint16_t port = sim.Start();
    const int fd = camsim_test::Open(port, "/metadata.cgi", Basic());
    ASSERT_GE(fd, 0);
    const auto begin = std::chrono::steady_clock::now();
    std::string raw;
    std::vector<std::chrono::milliseconds> arrivals;  // when part k was first complete
    char buf[4096];
    // After each read the complete parts are counted, and each newly complete part gets the
    // current elapsed time, so parts finished by the same read share one time.
    while (arrivals.size() < 4) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 3000) <= 0) {
            break;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        raw.append(buf, static_cast<size_t>(n));
        // The split starts after the blank line that ends the response head.
        const size_t complete = SplitParts(raw.substr(raw.find("\r\n\r\n") + 4)).size();
        while (arrivals.size() < complete) {
            arrivals.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - begin));
        }
    }
    close(fd);
    ASSERT_EQ(4u, arrivals.size());
    // Lower bounds only: a loaded machine may be late, never early.
    EXPECT_GE(arrivals[1].count(), 280);
    EXPECT_GE(arrivals[3].count(), 580);
    const std::vector<SPart> parts = SplitParts(raw.substr(raw.find("\r\n\r\n") + 4));
    ASSERT_EQ(4u, parts.size());
    EXPECT_EQ(0, parts[2].contentLength);  // the empty part
    // 28 bytes is 12 + 12 + 4, the layout of the 68-byte part without its two 20-byte records.
    EXPECT_EQ(28, parts[3].contentLength);
}

TEST(ScenarioStream, FaultsApplyToScenarioPartsInFastMode) {
    SSimulatorConfig cfg;
    cfg.scenario = LoadText(kScenario);
    cfg.fast = true;
    cfg.streamFault = camsim::EFault::kCloseMidPart;
    // Three parts are sent whole before the fault cuts the fourth, and FramesSent counts only the
    // whole ones.
    cfg.faultAfterFrames = 3;
    CCameraSimulator sim(cfg);
    const SAnswer a = Get(sim.Start(), "/metadata.cgi", Basic(), 1 << 22, 5000);
    bool truncated = false;
    const std::vector<SPart> parts = SplitParts(a.body, &truncated);
    EXPECT_EQ(3u, parts.size());
    EXPECT_TRUE(truncated);  // the fourth part stops half way through its data
    EXPECT_EQ(3, sim.FramesSent());

    cfg.streamFault = camsim::EFault::kWrongContentLength;
    // Eight good parts come first; the ninth has Content-Length "abc", which must come right
    // before its CamTim header.
    cfg.faultAfterFrames = 8;
    CCameraSimulator wrong(cfg);
    const SAnswer w = Get(wrong.Start(), "/metadata.cgi", Basic(), 1 << 22, 5000);
    EXPECT_EQ(8u, SplitParts(w.body).size());
    EXPECT_NE(std::string::npos, w.body.find("Content-Length: abc\r\nCamTim: "));
}

TEST(ScenarioStream, GeneratedFramesPaddedToTheConfiguredSize) {
    SSimulatorConfig cfg;
    cfg.fast = true;
    // Without a scenario, generated parts are padded to frameSize. Each is 2000 bytes, with the
    // four 0xff end bytes at offset 1996 and the object count byte at offset 16.
    cfg.maxFrames = 50;
    cfg.frameSize = 2000;
    cfg.objects = 3;
    CCameraSimulator sim(cfg);
    const SAnswer a = Get(sim.Start(), "/metadata.cgi", Basic(), 1 << 22, 5000);
    const std::vector<SPart> parts = SplitParts(a.body);
    ASSERT_EQ(50u, parts.size());
    for (const SPart& p : parts) {
        ASSERT_EQ(2000u, p.data.size());
        EXPECT_EQ(std::string("\xff\xff\xff\xff"), p.data.substr(1996));
        EXPECT_EQ(3u, static_cast<uint8_t>(p.data[16]));  // the object count
    }
    EXPECT_EQ(50, sim.FramesSent());
}
