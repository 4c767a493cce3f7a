// quorvex db: the embedded default database, a private server in a folder, started, used by
// folder name, and stopped.
#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "common/temp_dir.h"

namespace clitest {
namespace {

TEST(Db, StartUseByFolderAndStop) {
    testkit::CTempDir dir;
    const std::string folder = dir.File("db");
    SRun before = RunQuorvex({"db", "status", folder}, dir.File("log"));
    EXPECT_EQ(before.exit, 3) << before.out << before.err;

    SRun start = RunQuorvex({"db", "start", folder}, dir.File("log"), 180);
    ASSERT_EQ(start.exit, 0) << start.out << start.err;
    EXPECT_NE(start.out.find("use it with: --db " + folder), std::string::npos) << start.out;
    SRun status = RunQuorvex({"db", "status", folder}, dir.File("log"));
    EXPECT_EQ(status.exit, 0) << status.out << status.err;
    EXPECT_NE(status.out.find("PostgreSQL running"), std::string::npos) << status.out;

    // The folder serves as --db: a fresh catalogue, reachable and empty.
    SRun empty = RunQuorvex({"catalogue", "list", "--db", folder}, dir.File("log"));
    EXPECT_EQ(empty.exit, 1);
    EXPECT_NE(empty.err.find("holds no recordings yet"), std::string::npos) << empty.err;

    SRun stop = RunQuorvex({"db", "stop", folder}, dir.File("log"), 120);
    EXPECT_EQ(stop.exit, 0) << stop.out << stop.err;
    EXPECT_EQ(RunQuorvex({"db", "status", folder}, dir.File("log")).exit, 3);
    SRun gone = RunQuorvex({"catalogue", "list", "--db", folder}, dir.File("log"));
    EXPECT_EQ(gone.exit, 1);
    EXPECT_NE(gone.err.find("cannot connect to the database"), std::string::npos) << gone.err;
}

}  // namespace
}  // namespace clitest
