// quorvex demo, the README's first command: it completes with every alert derived for the
// scenario found live and by the search, writes its files and stops what it started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_harness.h"
#include "common/temp_dir.h"

namespace clitest {
namespace {

TEST(Demo, CompletesWithTheExpectedAlertsAndStopsWhatItStarted) {
    testkit::CTempDir dir;
    const std::string out = dir.File("demo");
    SRun run = RunQuorvex({"demo", "--out", out}, dir.File("log"), 400);
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("search: 8 of 8 expected alerts, 0 others; live: 8 of 8, 0 others"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("recording with the 5 s before (pre-alarm)"), std::string::npos);
    EXPECT_NE(run.out.find(" frames backward"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out + "/plot.svg"));
    EXPECT_TRUE(std::filesystem::exists(out + "/alerts.json"));
    EXPECT_NE(run.out.find("stopped the database"), std::string::npos);
    // Nothing left running: its database answers no more.
    EXPECT_EQ(RunQuorvex({"db", "status", out + "/db"}, dir.File("log")).exit, 3);
}

}  // namespace
}  // namespace clitest
