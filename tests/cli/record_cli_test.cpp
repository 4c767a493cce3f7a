// quorvex record against the simulator: a scenario recorded with pre-alarm and its alarms
// shown live as derived for it, Digest cameras, Ctrl-C, and the cameras that cannot be
// recorded: unreachable, wrong credentials.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "camera_simulator.h"
#include "cli_harness.h"
#include "common/pg_database.h"
#include "common/temp_dir.h"
#include "scenario.h"
#include "time_text.h"

namespace clitest {
namespace {

// Rules in the 320 x 240 space for the area of scenarios/area_enter_leave.json, (40,30)-(120,90)
// in its 160 x 120 grid.
const char* const kAreaRules = R"({"filters": [
  {"name": "in", "event": "enter", "area": [[80, 60], [240, 60], [240, 180], [80, 180]]},
  {"name": "out", "event": "leave", "area": [[80, 60], [240, 60], [240, 180], [80, 180]]}
]})";

// Each test gets its own temporary folder and database "cli_record"; the simulator's recordings go
// under its "rec" folder.
class RecordTest : public ::testing::Test {
protected:
    std::string Db() const { return std::string("dbname=") + m_db.Name(); }
    std::string Camera(uint16_t port) const { return "127.0.0.1:" + std::to_string(port); }
    // Record builds a record command line for the simulator at `port`, with the fixture's
    // database, "rec" as root and --quiet; the test's own options (device, seconds, credentials,
    // rules) are appended after them.
    std::vector<std::string> Record(uint16_t port, std::vector<std::string> more) {
        std::vector<std::string> args = {"record", "--camera", Camera(port),      "--db",
                                         Db(),     "--root",   m_dir.File("rec"), "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // A load failure is only an EXPECT, so the test goes on with an empty scenario and fails on
    // later checks.
    static std::shared_ptr<camsim::SScenario> Scenario(const std::string& name) {
        auto s = std::make_shared<camsim::SScenario>();
        std::string error;
        EXPECT_TRUE(camsim::LoadScenarioFile(ScenarioPath(name), s.get(), &error)) << error;
        return s;
    }

    testkit::CTempDir m_dir;
    testkit::CPgDatabase m_db{"cli_record"};
};

TEST_F(RecordTest, ScenarioIsRecordedWithPreAlarmAndItsAlarmsShownLive) {
    camsim::SSimulatorConfig config;
    config.scenario = Scenario("area_enter_leave.json");
    camsim::CCameraSimulator sim(config);
    // Start returns the port it listens on, or 0 when it could not start.
    const uint16_t port = sim.Start();
    ASSERT_NE(port, 0);
    const std::string rules = m_dir.File("rules.json");
    testkit::WriteFile(rules, kAreaRules);
    // The recording starts two seconds in and takes those two seconds with it.
    SRun run = RunQuorvex(Record(port, {"--device", "Hall", "--device-id", "2", "--seconds", "7",
                                        "--pre-alarm", "2", "--rules", rules}),
                          m_dir.File("log"));
    // Stopped only after the run, since RunQuorvex returns once the process has ended.
    sim.Stop();
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("recording with the 2 s before (pre-alarm)"), std::string::npos);

    // The four alerts derived by hand for the scenario, at their frame times.
    const uint32_t start = config.scenario->startSec;
    // t is milliseconds from the scenario's start, slot the filter's position in the rules ("in"
    // 0, "out" 1), and object the tracked object's id.
    struct SWant {
        int t;
        int slot;
        const char* rule;
        int object;
    } want[] = {{1500, 0, "in", 1}, {3100, 0, "in", 2}, {5100, 1, "out", 2}, {5500, 1, "out", 1}};
    std::vector<std::string> alarms;
    std::istringstream lines(run.out);
    // Only lines that begin with "alarm  " (two spaces) are alarm lines; rfind from position 0
    // tests the prefix.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("alarm  ", 0) == 0) {
            alarms.push_back(line);
        }
    }
    ASSERT_EQ(alarms.size(), 4u) << run.out;
    for (size_t i = 0; i < 4; ++i) {
        // Seconds and milliseconds apart; for example t = 3100 gives start + 3 and 100.
        const std::string clock = qcli::CTimeText::FormatClock(
            start + want[i].t / 1000, static_cast<uint32_t>(want[i].t % 1000));
        // The object id must be followed by a space, so object 1 cannot match an id such as 10.
        const std::regex pattern("^alarm  " + clock + " +" + std::to_string(want[i].slot) + " +" +
                                 want[i].rule + " +(enter|leave) +" +
                                 std::to_string(want[i].object) + " ");
        EXPECT_TRUE(std::regex_search(alarms[i], pattern)) << alarms[i] << "\n want " << clock;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex("recorded ([0-9]+) frames of Hall \\(([0-9]+) received")))
        << run.out;
    // At 10 frames per second for 7 s, all of them kept: the first two seconds by the
    // pre-alarm.
    const int recorded = std::stoi(m[1]);
    // At 10 frames per second, 7 s is about 70 frames. 60 leaves room for the connection's start,
    // and recorded may trail received by 10 at most.
    const int received = std::stoi(m[2]);
    EXPECT_GE(recorded, 60);
    EXPECT_GE(recorded, received - 10);

    SRun list = RunQuorvex({"catalogue", "list", "--db", Db()}, m_dir.File("log"));
    EXPECT_EQ(list.exit, 0) << list.err;
    // The listing shows the device name and its id, padded into columns.
    EXPECT_NE(list.out.find("Hall         2"), std::string::npos) << list.out;

    // The search over what was recorded finds the same four alerts.
    SRun search = RunQuorvex({"search", "--db", Db(), "--root", m_dir.File("rec"), "--device",
                              "Hall", "--rules", rules, "--json"},
                             m_dir.File("log"));
    ASSERT_EQ(search.exit, 0) << search.err;
    // The --json output is an array of alerts in time order, so found[i] is compared with want[i].
    const nlohmann::json found = nlohmann::json::parse(search.out);
    ASSERT_EQ(found.size(), 4u) << search.out;
    for (size_t i = 0; i < 4; ++i) {
        // camera_time is in seconds; less the start and times 1000 it is in the same milliseconds
        // as want, within half a millisecond.
        const double t = found[i]["camera_time"].get<double>() - start;
        EXPECT_NEAR(t * 1000.0, want[i].t, 0.5) << found[i];
        EXPECT_EQ(found[i]["slot"], want[i].slot) << found[i];
        EXPECT_EQ(found[i]["rule"], want[i].rule) << found[i];
        EXPECT_EQ(found[i]["object"], want[i].object) << found[i];
    }
    // The leave alerts carry how long the object stayed: object 2 entered at 3100 and left at
    // 5100, 2000 ms; object 1 entered at 1500 and left at 5500, 4000 ms.
    EXPECT_EQ(found[2]["stay_ms"], 2000);
    EXPECT_EQ(found[3]["stay_ms"], 4000);
}

TEST_F(RecordTest, DigestCameraIsRecordedWithItsOwnCredentials) {
    camsim::SSimulatorConfig config;
    // The simulator takes Digest authentication with user "viewer" and password "s3cret".
    config.digest = true;
    config.user = "viewer";
    config.password = "s3cret";
    camsim::CCameraSimulator sim(config);
    const uint16_t port = sim.Start();
    ASSERT_NE(port, 0);
    // Both the --user/--password pair and the Digest pair are given; the failing run below differs
    // only in --digest-password.
    SRun ok = RunQuorvex(Record(port, {"--user", "viewer", "--password", "s3cret", "--digest-user",
                                       "viewer", "--digest-password", "s3cret", "--seconds", "2"}),
                         m_dir.File("log"));
    EXPECT_EQ(ok.exit, 0) << ok.out << ok.err;
    // The simulator counts the Digest logins it accepted; above zero shows the Digest credentials
    // were used.
    EXPECT_GT(sim.DigestAccepted(), 0);
    EXPECT_NE(ok.out.find("recorded "), std::string::npos);

    SRun wrong =
        RunQuorvex(Record(port, {"--user", "viewer", "--password", "s3cret", "--digest-password",
                                 "nope", "--digest-user", "viewer", "--seconds", "2"}),
                   m_dir.File("log"));
    // ExpectOneLine requires exit 1 and one line on standard error; only the start of the
    // library's message is checked.
    ExpectOneLine(wrong, "quorvex: no stream from " + Camera(port) + ": HTTP error:401 (-1011");
    sim.Stop();
}

TEST_F(RecordTest, WrongPasswordAndUnreachableCameraAreOneLine) {
    // A simulator with its default configuration; the recording is expected to be refused for the
    // wrong --password.
    camsim::CCameraSimulator sim;
    const uint16_t port = sim.Start();
    ASSERT_NE(port, 0);
    ExpectOneLine(
        RunQuorvex(Record(port, {"--password", "wrong", "--seconds", "2"}), m_dir.File("log")),
        "quorvex: no stream from " + Camera(port) +
            ": HTTP error:401 (-1011 Invalid "
            "command.)");
    sim.Stop();
    // Nothing listens there any more.
    SRun down = RunQuorvex(Record(port, {"--seconds", "2", "--timeout", "2"}), m_dir.File("log"));
    // Only the prefix is checked: what follows ": " is the system's own account of the refused
    // connection.
    ExpectOneLine(down, "quorvex: no stream from " + Camera(port) + ": ");
    // A camera given without a port is refused with one line before any connection is tried.
    SRun badName =
        RunQuorvex({"record", "--camera", "camera-without-port", "--db", Db()}, m_dir.File("log"));
    ExpectOneLine(badName, "--camera wants HOST:PORT, not \"camera-without-port\"");
}

TEST_F(RecordTest, CtrlCEndsTheRecordingWithEveryFrameReceivedInTheFiles) {
    camsim::CCameraSimulator sim;  // generated objects, an endless stream
    const uint16_t port = sim.Start();
    ASSERT_NE(port, 0);
    // --seconds 0 sets no time limit here; the run is ended by the SIGINT below.
    CBackgroundRun run(Record(port, {"--device", "Gate", "--seconds", "0"}), m_dir.File("log"));
    // Time is counted from "recording" on standard output, so the process's own start does not eat
    // into the recording time.
    ASSERT_TRUE(run.WaitForOutput("recording", 20));
    // About 2.5 s of frames before the signal, enough for the at least 20 frames checked at the
    // end.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    run.Signal(SIGINT);
    // Wait gives the exit code and output once the process ends, within 30 s.
    SRun done = run.Wait(30);
    sim.Stop();
    // The command checks that the last frame it was handed before the stop is in the files.
    ASSERT_EQ(done.exit, 0) << done.out << done.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(done.out, m,
                                  std::regex("recorded ([0-9]+) frames of Gate \\(([0-9]+) "
                                             "received.*\\(stopped by Ctrl-C\\)")))
        << done.out;
    // Only the first frame, which started the recording, precedes it.
    EXPECT_GE(std::stoi(m[1]), std::stoi(m[2]) - 2);
    EXPECT_GE(std::stoi(m[1]), 20);
}

}  // namespace
}  // namespace clitest
