// quorvex rules check: a sound file is summarised; each kind of fault is reported on one line
// with the file's line number and, for values, the library's own message and code.
#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "common/temp_dir.h"

namespace clitest {
namespace {

// One fault case. name becomes the gtest suffix through the naming lambda, so it must be a valid
// identifier and unique. text is appended after kHead to form the whole file. where must follow
// the path directly, and message only has to appear somewhere in the line.
struct SBadRules {
    const char* name;
    const char* text;
    const char* where;    // "FILE:LINE" suffix expected after the path, e.g. ":4:"
    const char* message;  // expected in the one error line
};

const char* const kHead = "{\n  \"filters\": [\n";

// gtest builds a new fixture for each case, so each case gets its own m_dir and its own
// rules.json.
class RulesCheckTest : public ::testing::TestWithParam<SBadRules> {
protected:
    testkit::CTempDir m_dir;
};

// Depends on demo-rules.json in the source tree: four filters, no masks, and an unattended parking
// bay in slot 3.
TEST(RulesCheck, SoundFileIsSummarisedSlotBySlot) {
    testkit::CTempDir dir;
    SRun run = RunQuorvex({"rules", "check", SourceDir() + "/tools/quorvex/demo-rules.json"},
                          dir.File("log"));
    EXPECT_EQ(run.exit, 0) << run.err;
    // These are substring searches, so other text around them may change. The spacing inside each
    // string, such as the two blanks after the slot number and the padding before "unattended",
    // must match exactly.
    EXPECT_NE(run.out.find("valid: 4 filters, 0 masks"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("slot 0  footpath"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("slot 3  parking bay          unattended"), std::string::npos)
        << run.out;
    // Moving and unattended filters need two engines; the command says so.
    EXPECT_NE(run.out.find("loaded into two"), std::string::npos) << run.out;
    // A sound file must leave stderr completely empty, warnings included.
    EXPECT_TRUE(run.err.empty()) << run.err;
}

// Writes kHead plus the case text, runs the check, and expects exit code 1, exactly one stderr
// line and nothing on stdout.
TEST_P(RulesCheckTest, FaultIsOneLineWithItsLineNumberAndMessage) {
    const SBadRules& c = GetParam();
    const std::string path = m_dir.File("rules.json");
    testkit::WriteFile(path, std::string(kHead) + c.text);
    SRun run = RunQuorvex({"rules", "check", path}, m_dir.File("log"));
    EXPECT_EQ(run.exit, 1);
    // ASSERT stops the case before [0] is read from an empty list. A second error line also fails
    // the case.
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    const std::string line = run.ErrLines()[0];
    // rfind with start position 0 can only match at the beginning, so it tests "starts with". For
    // path /t/rules.json and where ":3:", the line must begin "quorvex: /t/rules.json:3:". The
    // syntax case adds a column, as in ":4:3:".
    EXPECT_EQ(line.rfind("quorvex: " + path + c.where, 0), 0u) << line;
    // A substring check, so the expected text can stop at the library's code, as in "(-1040",
    // without the rest of the line.
    EXPECT_NE(line.find(c.message), std::string::npos) << line;
    // A failed check prints no partial summary on stdout.
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// Line 3 is the first filter, line 4 the second (kHead holds lines 1 and 2).
INSTANTIATE_TEST_SUITE_P(
    Faults, RulesCheckTest,
    ::testing::Values(
        SBadRules{"LineWithThreePoints",
                  "    {\"name\": \"l\", \"event\": \"line\", \"line\": [[20, 60], [140, 60], [1, "
                  "1]]}\n  ]\n}\n",
                  ":3:",
                  "filter \"l\": m_pAmf[0] Illegal node num 3 for passing filter. (-1032 Invalid "
                  "figure.)"},
        SBadRules{"NodeOutsideTheSpace",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [10, 0], [10, 10]]},\n"
                  "    {\"name\": \"far\", \"event\": \"enter\", \"area\": [[20, 60], [400, 60], "
                  "[100, 200]]}\n  ]\n}\n",
                  ":4:", "filter \"far\": m_pAmf[0] Invalid m_nodeList[1].m_x value: 200. (-1040"},
        SBadRules{"DirectionOutOfRange",
                  "    {\"event\": \"line\", \"line\": [[20, 60], [140, 60]], \"direction\": "
                  "3}\n  ]\n}\n",
                  // The library's message ends with a blank of its own.
                  ":3:", "Illegal direction value 3 for passing filter.  (-1001"},
        SBadRules{"CollisionOutOfRange",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]], "
                  "\"collision\": 5}\n  ]\n}\n",
                  ":3:", "Illegal collision value 5. (-1001"},
        SBadRules{"CountReversed",
                  "    {\"event\": \"count\", \"area\": [[0, 0], [100, 0], [100, 100]], "
                  "\"count\": [5, 2]}\n  ]\n}\n",
                  ":3:", "capacity limit values are invalid. Upper=2, Lower=5 (-1033"},
        SBadRules{"UnattendedStayBeyondTwelveHours",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]]},\n"
                  "    {\"event\": \"unattended\", \"area\": [[0, 0], [100, 0], [100, 100]], "
                  "\"stay\": 50000}\n  ]\n}\n",
                  ":4:", "Duration Time limit values are invalid. Lower=50000000 (-1033"},
        SBadRules{"ConcavePolygon",
                  "    {\"event\": \"present\", \"area\": [[0, 0], [100, 0], [50, 20], [100, 100], "
                  "[0, 100]]}\n  ]\n}\n",
                  ":3:", "CheckConvexPolygon error (-1032"},
        SBadRules{"SequenceWithAnUnattendedStep",
                  "    {\"name\": \"a\", \"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, "
                  "100]]},\n    {\"name\": \"b\", \"event\": \"unattended\", \"area\": [[0, 0], "
                  "[100, 0], [100, 100]]}\n  ],\n  \"sequence\": {\"steps\": [\"a\", \"b\"]}\n}\n",
                  ":6:", "sequence \"sequence\": Parking filter in combo filter. (-1041"},
        SBadRules{"SequenceIntervalTooLong",
                  "    {\"name\": \"a\", \"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, "
                  "100]]},\n    {\"name\": \"b\", \"event\": \"leave\", \"area\": [[0, 0], [100, "
                  "0], [100, 100]]}\n  ],\n  \"sequence\": {\"steps\": [\"a\", \"b\"],\n   "
                  "\"within\": [10000]}\n}\n",
                  ":6:", "Illegal interval value: 10000. (-1033"},
        SBadRules{
            "OverlappingMasks",
            "    {\"event\": \"enter\", \"area\": [[0, 0], [300, 0], [300, 200]]}\n  ],\n"
            "  \"masks\": [\n    {\"name\": \"m0\", \"area\": [[0, 0], [60, 0], [60, 80]]},\n"
            "    {\"name\": \"m1\", \"area\": [[10, 10], [70, 10], [70, 90]]}\n  ]\n}\n",
            ":7:", "mask \"m1\": m_pAmf[0] Mask Areas overlapped error at index 0 and 1. (-2205"},
        SBadRules{"NothingEnabled",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]], "
                  "\"enabled\": false}\n  ]\n}\n",
                  ":2:", "no enabled filter: -2208 No filter."},
        SBadRules{"UnknownEvent",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]]},\n"
                  "    {\n      \"event\": \"loiter\", \"area\": [[0, 0], [100, 0], [100, 100]]}\n"
                  "  ]\n}\n",
                  ":5:", "Unknown event. \"loiter\" is not one of present, enter"},
        SBadRules{"MisspeltMember",
                  "    {\"event\": \"present\", \"area\": [[0, 0], [100, 0], [100, 100]],\n"
                  "     \"stya\": [1, 2]}\n  ]\n}\n",
                  ":4:", "unknown member \"stya\""},
        SBadRules{"StayOnAnEnterFilter",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]], \"stay\": "
                  "[1, 2]}\n  ]\n}\n",
                  ":3:", "unknown member \"stay\" (an enter filter takes"},
        SBadRules{"SyntaxErrorWithColumn",
                  "    {\"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, 100]]},\n  ]\n}\n",
                  ":4:3:", "syntax error"},
        SBadRules{
            "NumberNotWhole",
            "    {\"event\": \"enter\", \"area\": [[0, 0], [100.5, 0], [100, 100]]}\n  ]\n}\n",
            ":3:", "must be a whole number"},
        SBadRules{"SequenceNamesNoFilter",
                  "    {\"name\": \"a\", \"event\": \"enter\", \"area\": [[0, 0], [100, 0], [100, "
                  "100]]}\n  ],\n  \"sequence\": {\n    \"steps\": [\"a\",\n      \"b\"]}\n}\n",
                  ":7:", "no filter is named \"b\""}),
    [](const ::testing::TestParamInfo<SBadRules>& info) { return info.param.name; });

// A file that cannot be read is reported without a line number.
TEST(RulesCheck, MissingFileIsNamed) {
    testkit::CTempDir dir;
    // none.json is never created in the new folder.
    SRun run = RunQuorvex({"rules", "check", dir.File("none.json")}, dir.File("log"));
    EXPECT_EQ(run.exit, 1);
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    // Compares the whole line, unlike the parameterised cases, so no extra text may follow "cannot
    // read the file".
    EXPECT_EQ(run.ErrLines()[0], "quorvex: " + dir.File("none.json") + ": cannot read the file");
}

}  // namespace
}  // namespace clitest
