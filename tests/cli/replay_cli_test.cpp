// quorvex play and search over a recording of the demo scenario written by the library's
// writer: stepped replay forward and backward over the same frames, paced replay at a speed,
// and the search finding exactly the alerts derived by hand for the scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "common/pg_database.h"
#include "common/temp_dir.h"
#include "scenario.h"

namespace clitest {
namespace {

class ReplayTest : public CDemoRecordingTest {
protected:
    ReplayTest() : CDemoRecordingTest("cli_replay", 2) {}
    SRun Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--db", Db(), "--root", m_rec.root});
        return RunQuorvex(args, m_dir.File("log"));
    }
    // The frame lines of a replay, without its first and last line.
    static std::vector<std::string> FrameLines(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("playing ", 0) != 0 && line.rfind("played ", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(ReplayTest, SteppedReplayForwardAndBackwardGivesTheSameFrames) {
    SRun forward = Run({"play", "--step"});
    ASSERT_EQ(forward.exit, 0) << forward.err;
    const std::vector<std::string> ahead = FrameLines(forward.out);
    ASSERT_EQ(ahead.size(), static_cast<size_t>(m_rec.frames)) << forward.out.substr(0, 400);
    // Person 1 at its first keyframe, with its box.
    EXPECT_NE(forward.out.find("moving  1 object 1[37,1-45,21]"), std::string::npos);
    EXPECT_NE(forward.out.find("played " + std::to_string(m_rec.frames) + " frames forward"),
              std::string::npos)
        << forward.out.substr(forward.out.size() - 200);

    // Backward from the recording's last second: the player stands on the first frame of a
    // second (times are whole seconds), so the rest of that second lies ahead of the start.
    SRun backward = Run({"play", "--step", "--backward"});
    ASSERT_EQ(backward.exit, 0) << backward.err;
    std::vector<std::string> back = FrameLines(backward.out);
    std::reverse(back.begin(), back.end());
    const std::string lastSecond = ahead.back().substr(0, 19);
    std::vector<std::string> wanted;
    for (const std::string& line : ahead) {
        wanted.push_back(line);
        if (line.rfind(lastSecond, 0) == 0) {
            break;
        }
    }
    EXPECT_EQ(back, wanted);
    EXPECT_GT(wanted.size(), static_cast<size_t>(m_rec.frames) - 20);

    // Part of it: the frames of seconds 20 to 29 only.
    SRun part = Run({"play", "--step", "--from", At(20), "--to", At(29), "--quiet"});
    ASSERT_EQ(part.exit, 0) << part.err;
    EXPECT_TRUE(FrameLines(part.out).empty()) << part.out;
    // Seconds 20 to 23 at 10 frames per second with moving objects only, then from 24 s the
    // unattended object's parts as well.
    EXPECT_NE(part.out.find("played 160 frames forward"), std::string::npos) << part.out;

    // A range wider than the recording: it is played whole, from its own first or last frame.
    const std::string before = At(-600);
    const std::string after = At(3000);
    SRun wide = Run({"play", "--step", "--from", before, "--to", after, "--quiet"});
    ASSERT_EQ(wide.exit, 0) << wide.err;
    EXPECT_NE(wide.out.find("played " + std::to_string(m_rec.frames) + " frames forward"),
              std::string::npos)
        << wide.out;
    SRun wideBack =
        Run({"play", "--step", "--backward", "--from", before, "--to", after, "--quiet"});
    ASSERT_EQ(wideBack.exit, 0) << wideBack.err;
    EXPECT_NE(wideBack.out.find("played " + std::to_string(wanted.size()) + " frames backward"),
              std::string::npos)
        << wideBack.out;
}

TEST_F(ReplayTest, PacedReplayKeepsToTheSpeedAsked) {
    const auto start = std::chrono::steady_clock::now();
    SRun run = Run({"play", "--from", At(0), "--to", At(9), "--speed", "4", "--quiet"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("played 100 frames forward"), std::string::npos) << run.out;
    // Ten recorded seconds at four times their pace; the process's own start takes its share.
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 8.0);
}

TEST_F(ReplayTest, PlayBadInputsGetOneLine) {
    ExpectOneLine(Run({"play", "--from", At(-7200), "--to", At(-3600)}),
                  "no recordings of Gate from ");
    ExpectOneLine(Run({"play", "--device", "Door"}), "unknown device \"Door\"");
    ExpectOneLine(Run({"play", "--speed", "0"}), "--speed must be above 0");
}

TEST_F(ReplayTest, SearchFindsTheAlertsDerivedForTheScenario) {
    SRun run = Run({"search", "--rules", SourceDir() + "/tools/quorvex/demo-rules.json", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json found = nlohmann::json::parse(run.out);
    camsim::SScenario scenario;
    std::string error;
    ASSERT_TRUE(camsim::LoadScenarioFile(ScenarioPath("demo.json"), &scenario, &error)) << error;
    const nlohmann::json& want = scenario.expected["alerts"];
    ASSERT_EQ(found.size(), want.size()) << run.out;
    for (size_t i = 0; i < want.size(); ++i) {
        const double t = found[i]["camera_time"].get<double>() -
                         (scenario.startSec + scenario.startMsec / 1000.0);
        EXPECT_NEAR(t * 1000.0, want[i]["t"].get<double>(), 0.5) << found[i];
        EXPECT_EQ(found[i]["slot"], want[i]["slot"]) << found[i];
        EXPECT_EQ(found[i]["object"], want[i]["object"]) << found[i];
        if (want[i].contains("stay_ms")) {
            EXPECT_EQ(found[i]["stay_ms"], want[i]["stay_ms"]) << found[i];
        }
        if (want[i].contains("detail")) {
            EXPECT_EQ(found[i]["detail"], want[i]["detail"]) << found[i];
        }
    }
    // The table names the rules.
    SRun table = Run({"search", "--rules", SourceDir() + "/tools/quorvex/demo-rules.json"});
    ASSERT_EQ(table.exit, 0) << table.err;
    EXPECT_NE(table.out.find("parking bay"), std::string::npos);
    EXPECT_NE(table.out.find("8 alerts in "), std::string::npos) << table.out;
}

TEST_F(ReplayTest, SearchByStoredPackageAndItsBadInputs) {
    ASSERT_EQ(RunQuorvex({"packages", "save", "--db", Db(), "--device-id", "5", "2",
                          SourceDir() + "/tools/quorvex/demo-rules.json"},
                         m_dir.File("log"))
                  .exit,
              0);
    SRun run = Run({"search", "--package", "2", "--quiet"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("8 alerts in "), std::string::npos) << run.out;

    ExpectOneLine(Run({"search"}), "search needs --rules FILE or --package N");
    ExpectOneLine(Run({"search", "--package", "9"}), "no package 9 for device id 5");
    ExpectOneLine(Run({"search", "--package", "2", "--from", At(-7200), "--to", At(-3600)}),
                  "no recordings of Gate from ");
    // The range's only file damaged: the library's account of it.
    std::filesystem::resize_file(m_rec.dataFile, std::filesystem::file_size(m_rec.dataFile) - 10);
    ExpectOneLine(
        Run({"search", "--package", "2", "--quiet"}),
        "quorvex: the search failed: [Device 5] None of 1 data files could be read. (-1004 "
        "Cannot open data.)");
}

}  // namespace
}  // namespace clitest
