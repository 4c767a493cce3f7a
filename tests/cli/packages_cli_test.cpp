// quorvex packages: a rules file stored in the package store comes back as the same rules;
// the store's refusals are reported, not swallowed.
#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "common/pg_database.h"
#include "common/temp_dir.h"
#include "rules_file.h"

namespace clitest {
namespace {

// One rules file that uses each section the store keeps: four filters of four event kinds, each
// with its own extra settings (size and sparse_ms, speed and collision, count, stay and enabled),
// one mask and a sequence. The save message below counts exactly these parts: 4 filters, 1 masks,
// a sequence.
const char* const kRules = R"({
  "filters": [
    {"name": "footpath", "event": "line", "line": [[20, 60], [140, 60]], "direction": "left-to-right",
     "size": {"width": [10, 200]}, "sparse_ms": 250},
    {"name": "door", "event": "enter", "area": [[180, 20], [300, 20], [300, 120], [180, 120]],
     "speed": {"total": [0, 50.5]}, "collision": "feet"},
    {"name": "crowd", "event": "count", "area": [[0, 0], [320, 0], [320, 240], [0, 240]], "count": [3, 7]},
    {"name": "lingering", "event": "present", "area": [[180, 20], [300, 20], [300, 120]],
     "stay": [10, 60], "enabled": false}
  ],
  "masks": [{"name": "tree", "area": [[0, 0], [60, 0], [60, 80], [0, 80]]}],
  "sequence": {"name": "in then across", "steps": ["door", "footpath"], "within": [10]}
}
)";

// Each test gets its own temporary folder and its own database "cli_packages", so packages saved
// by one test are never seen by another.
class PackagesTest : public ::testing::Test {
protected:
    // The database goes in after the first two words, so args must start with "packages" and a
    // subcommand. For example {"packages", "list"} becomes {"packages", "list", "--db",
    // "dbname=<name>"}.
    SRun Run(std::vector<std::string> args) {
        args.insert(args.begin() + 2, {"--db", std::string("dbname=") + m_db.Name()});
        return RunQuorvex(args, m_dir.File("log"));
    }
    testkit::CTempDir m_dir;
    testkit::CPgDatabase m_db{"cli_packages"};
};

TEST_F(PackagesTest, SavedRulesComeBackTheSame) {
    const std::string path = m_dir.File("rules.json");
    testkit::WriteFile(path, kRules);
    // The words are: --device-id 4, then package number 7, the rules file and --name; the message
    // checked below echoes each of them back.
    SRun save = Run({"packages", "save", "--device-id", "4", "7", path, "--name", "front door"});
    ASSERT_EQ(save.exit, 0) << save.err;
    EXPECT_NE(save.out.find("as package 7 \"front door\" of device id 4: 4 filters, 1 masks, a "
                            "sequence"),
              std::string::npos)
        << save.out;

    SRun list = Run({"packages", "list", "--device-id", "4"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_NE(list.out.find("7      front door"), std::string::npos) << list.out;

    SRun show = Run({"packages", "show", "--device-id", "4", "7"});
    ASSERT_EQ(show.exit, 0) << show.err;
    qcli::SRules original;
    qcli::SRules shown;
    qcli::SRulesError error;
    // The written text and show's output go through the same parser, so settings are compared, not
    // text layout or key order.
    ASSERT_TRUE(qcli::CRulesFile::Parse(kRules, &original, &error)) << error.message;
    ASSERT_TRUE(qcli::CRulesFile::Parse(show.out, &shown, &error))
        << error.line << ": " << error.message << "\n"
        << show.out;
    EXPECT_TRUE(qcli::CRulesFile::SameSettings(original, shown)) << show.out;
    // What show prints is a rules file the command accepts again.
    const std::string again = m_dir.File("again.json");
    testkit::WriteFile(again, show.out);
    // rules check needs no database, so it goes straight to RunQuorvex and not through Run.
    EXPECT_EQ(RunQuorvex({"rules", "check", again}, m_dir.File("log")).exit, 0);
}

TEST_F(PackagesTest, StoreRefusalsAreReported) {
    const std::string path = m_dir.File("rules.json");
    testkit::WriteFile(path, kRules);
    // No --device-id here, so the messages below all name device id 1.
    ASSERT_EQ(Run({"packages", "save", "7", path}).exit, 0);

    // The same number again without --replace must be refused with exit 1 and exactly this single
    // line.
    SRun twice = Run({"packages", "save", "7", path});
    EXPECT_EQ(twice.exit, 1);
    EXPECT_EQ(twice.err, "quorvex: package 7 of device id 1 exists (--replace replaces it)\n");
    SRun replaced = Run({"packages", "save", "7", path, "--replace", "--name", "second"});
    EXPECT_EQ(replaced.exit, 0) << replaced.err;
    EXPECT_NE(Run({"packages", "list"}).out.find("second"), std::string::npos);

    EXPECT_EQ(Run({"packages", "delete", "7"}).exit, 0);
    // A second delete of the same number fails, and show and list then report the empty store the
    // same way.
    SRun gone = Run({"packages", "delete", "7"});
    EXPECT_EQ(gone.exit, 1);
    EXPECT_EQ(gone.err, "quorvex: no package 7 for device id 1\n");
    SRun show = Run({"packages", "show", "7"});
    EXPECT_EQ(show.exit, 1);
    EXPECT_EQ(show.err, "quorvex: no package 7 for device id 1\n");
    SRun none = Run({"packages", "list"});
    EXPECT_EQ(none.exit, 1);
    EXPECT_EQ(none.err, "quorvex: no packages stored for device id 1\n");
}

TEST_F(PackagesTest, RulesTheLibraryRefusesAreNotStored) {
    const std::string path = m_dir.File("bad.json");
    // The line's second point has x 900, far outside the 320-wide rules space; the library refuses
    // it, naming the value in its own grid units (450).
    testkit::WriteFile(path,
                       "{\"filters\": [{\"event\": \"line\", \"line\": [[0, 0], [900, 0]]}]}");
    SRun save = Run({"packages", "save", "3", path});
    EXPECT_EQ(save.exit, 1);
    EXPECT_NE(save.err.find("Invalid m_nodeList[1].m_x value: 450."), std::string::npos)
        << save.err;
    // list exits 1 because nothing was stored for device id 1.
    EXPECT_EQ(Run({"packages", "list"}).exit, 1);
}

}  // namespace
}  // namespace clitest
