// The rules-file reader on its own: what each member becomes in the library's setting
// records, the defaults, the file form it writes back, and the line each fault is put on.
#include <gtest/gtest.h>

#include <string>

#include "rules_file.h"
#include "time_text.h"

namespace clitest {
namespace {

using qcli::CRulesFile;
using qcli::SRules;
using qcli::SRulesError;

// On failure the test is marked failed, and the caller still gets whatever the parser left in
// rules; the error's line and message are printed.
SRules Parse(const std::string& text) {
    SRules rules;
    SRulesError error;
    EXPECT_TRUE(CRulesFile::Parse(text, &rules, &error)) << error.line << ": " << error.message;
    return rules;
}

// Expects Parse to fail and returns the error so the caller can check its line, column and
// message. The text is printed if it parses after all.
SRulesError Fault(const std::string& text) {
    SRules rules;
    SRulesError error;
    EXPECT_FALSE(CRulesFile::Parse(text, &rules, &error)) << text;
    return error;
}

TEST(RulesFile, EveryMemberLandsInItsSettingField) {
    // Mappings checked below: "present" becomes event 0, "line" 4 and "unattended" 5.
    // "right-to-left" becomes direction 2, "feet" becomes collision 1, and a numeric collision is
    // kept as given. Sequence steps can be names or indices, so ["a", 1, "d"] gives 0, 1, 3.
    const SRules r = Parse(R"({"filters": [
      {"name": "a", "event": "present", "area": [[10, 20], [100, 20], [100, 90]],
       "size": {"width": [4, 200], "height": [6, 100]}, "speed": {"x": [-5.5, 5.5], "total": [0, 40.25]},
       "stay": [3, 30], "collision": "feet", "sparse_ms": 500},
      {"name": "b", "event": "line", "line": [[0, 120], [320, 120]], "direction": "right-to-left"},
      {"name": "c", "event": "unattended", "area": [[0, 0], [50, 0], [50, 50]], "stay": 45, "enabled": false},
      {"name": "d", "event": "count", "area": [[0, 0], [50, 0], [50, 50]], "count": [2, 3], "collision": 4}],
     "masks": [{"name": "m", "area": [[1, 2], [3, 4], [5, 6]]}],
     "sequence": {"steps": ["a", 1, "d"], "within": [5, 7], "sparse_ms": 9}})");
    // ASSERT keeps the indexing of filters 0 to 3 below in range.
    ASSERT_EQ(r.filters.size(), 4u);
    const SDwbAmfFilter& a = r.filters[0].setting.m_filter;
    EXPECT_TRUE(r.filters[0].setting.m_active);
    EXPECT_EQ(a.m_event, 0);
    EXPECT_EQ(a.m_numNode, 3);
    EXPECT_EQ(a.m_nodeList[2].m_x, 100);
    EXPECT_EQ(a.m_nodeList[2].m_y, 90);
    EXPECT_EQ(a.m_minWidth, 4);
    EXPECT_EQ(a.m_maxWidth, 200);
    EXPECT_EQ(a.m_minHeight, 6);
    EXPECT_EQ(a.m_maxHeight, 100);
    // Speed members "x" and "total" switch on Dx and Dv. "y" is absent, so Dy stays off.
    EXPECT_TRUE(a.m_enableDx);
    EXPECT_FALSE(a.m_enableDy);
    EXPECT_TRUE(a.m_enableDv);
    EXPECT_FLOAT_EQ(a.m_minDx, -5.5f);
    EXPECT_FLOAT_EQ(a.m_maxDv, 40.25f);
    EXPECT_EQ(a.m_minStay, 3);
    EXPECT_EQ(a.m_maxStay, 30);
    EXPECT_EQ(a.m_collision, 1);
    EXPECT_EQ(a.m_sparseAlertInterval, 500);
    EXPECT_EQ(r.filters[1].setting.m_filter.m_event, 4);
    EXPECT_EQ(r.filters[1].setting.m_filter.m_direction, 2);
    EXPECT_EQ(r.filters[2].setting.m_filter.m_event, 5);
    // An unattended filter's single stay value goes into m_minStay.
    EXPECT_EQ(r.filters[2].setting.m_filter.m_minStay, 45);
    // m_active follows "enabled"; filter a leaves it out and stays active.
    EXPECT_FALSE(r.filters[2].setting.m_active);
    EXPECT_EQ(r.filters[3].setting.m_filter.m_minCapacity, 2);
    EXPECT_EQ(r.filters[3].setting.m_filter.m_maxCapacity, 3);
    EXPECT_EQ(r.filters[3].setting.m_filter.m_collision, 4);
    ASSERT_EQ(r.masks.size(), 1u);
    EXPECT_EQ(r.masks[0].setting.m_area.m_numNode, 3);
    EXPECT_EQ(r.masks[0].setting.m_area.m_nodeList[1].m_y, 4);
    ASSERT_TRUE(r.hasSequence);
    const SDwbAmfComboFilter& c = r.sequence.m_combo;
    EXPECT_EQ(c.m_filterNo[0], 0);
    EXPECT_EQ(c.m_filterNo[1], 1);
    EXPECT_EQ(c.m_filterNo[2], 3);
    EXPECT_EQ(c.m_interval[0], 5u);
    EXPECT_EQ(c.m_interval[1], 7u);
    // The file gives no logic member, so this is the default value.
    EXPECT_EQ(c.m_logic[0], 0);
    // The sequence's own sparse_ms goes into the combo setting, separate from any filter's.
    EXPECT_EQ(c.m_sparseAlertInterval, 9);

    // Written back and read again: the same settings.
    SRules again;
    SRulesError error;
    // Round trip: ToJson, then Format to text, then Parse again.
    const std::string text = CRulesFile::Format(CRulesFile::ToJson(r));
    ASSERT_TRUE(CRulesFile::Parse(text, &again, &error)) << error.message << "\n" << text;
    // Settings are compared, not text, so Format may reorder members or leave out defaults.
    EXPECT_TRUE(CRulesFile::SameSettings(r, again)) << text;
}

TEST(RulesFile, DefaultsAreTheWholeSpaceWithoutSpeedLimits) {
    const SRules r =
        Parse(R"({"filters": [{"event": "enter", "area": [[0, 0], [9, 0], [9, 9]]}]})");
    const SDwbAmfFilter& f = r.filters[0].setting.m_filter;
    // An unnamed filter is named after its index.
    EXPECT_EQ(r.filters[0].name, "filter 0");
    EXPECT_EQ(f.m_minWidth, 2);
    // By default the size limits span 2 to 320 in width and 2 to 240 in height.
    EXPECT_EQ(f.m_maxWidth, 320);
    EXPECT_EQ(f.m_minHeight, 2);
    EXPECT_EQ(f.m_maxHeight, 240);
    // A speed limit on by default would keep every track out in its first frame.
    EXPECT_FALSE(f.m_enableDv);
    EXPECT_FALSE(f.m_enableDx);
    // Capacity defaults to 1 to 9999, and the stay limit tops out at 9999.
    EXPECT_EQ(f.m_minCapacity, 1);
    EXPECT_EQ(f.m_maxCapacity, 9999);
    EXPECT_EQ(f.m_maxStay, 9999);
    EXPECT_FALSE(r.hasSequence);
    // Nothing at its default is written back.
    EXPECT_EQ(CRulesFile::ToJson(r).dump(),
              R"({"filters":[{"name":"filter 0","event":"enter","area":[[0,0],[9,0],[9,9]]}]})");
}

TEST(RulesFile, FaultsAreOnTheLineOfTheMemberAtFault) {
    // Deep inside: the second coordinate of a mask's third point.
    SRulesError e = Fault(
        "{\n\"filters\": [],\n\"masks\": [\n {\"area\": [[0, 0], [1, 1],\n"
        "   [2, \"x\"]]}\n]}");
    EXPECT_EQ(e.line, 5);
    EXPECT_EQ(e.message, "must be a whole number");
    // Lines end in CR LF in files from some editors.
    e = Fault("{\r\n\"filters\": [\r\n{\"event\": \"enter\",\r\n\"area\": 5}]}");
    EXPECT_EQ(e.line, 4);
    // A syntax error: line and column where the reader stopped, the end of the token that
    // cannot stand there ("enter" without a colon before it).
    e = Fault("{\n  \"filters\": [\n    {\"event\" \"enter\"}]}");
    EXPECT_EQ(e.line, 3);
    // Columns count from 1: four blanks, "{" at 5, "event" in quotes at 6 to 12, a blank at 13,
    // and "enter" in quotes at 14 to 20.
    EXPECT_EQ(e.column, 20);
    EXPECT_NE(e.message.find("syntax error"), std::string::npos) << e.message;
    // Limits of what a setting can hold.
    e = Fault(
        R"({"filters": [{"event": "enter", "area": [[0,0],[1,0],[2,0],[3,0],[4,0],[5,0],[6,0],[7,0],[8,0]]}]})");
    EXPECT_EQ(e.message, "has 9 points; at most 8 fit");
    e = Fault(
        R"({"filters": [{"name": "a", "event": "enter", "area": [[0,0]]}, {"name": "a", "event": "leave", "area": [[0,0]]}]})");
    EXPECT_EQ(e.message, "two filters are named \"a\"");
    e = Fault(R"({"filters": [{"event": "unattended", "area": [[0,0]], "stay": [1, 2]}]})");
    // An unattended filter takes a single number, unlike the pair [3, 30] that a present filter
    // accepted above.
    EXPECT_EQ(e.message, "an unattended filter takes one stay time in seconds");
    e = Fault(R"({"filters": [{"event": "line", "line": [[0,0],[1,1]], "direction": "down"}]})");
    EXPECT_EQ(e.message, "unknown direction \"down\" (one of both, left-to-right, right-to-left)");
    e = Fault(R"({"filters": [{"event": "enter", "area": [[0, 4294967296]]}]})");
    // 4294967296 is 2^32, one past what 32 bits hold. Anything above INT_MAX is refused with the
    // limit named.
    EXPECT_EQ(e.message, "too large: at most 2147483647");
    e = Fault("[1, 2]");
    EXPECT_EQ(e.message, "a rules file must be an object");
}

TEST(TimeText, TheFormsACommandLineTakes) {
    int64_t t = 0;
    // After "@" the number is taken as seconds, unchanged.
    ASSERT_TRUE(qcli::CTimeText::Parse("@1714550400", &t));
    EXPECT_EQ(t, 1714550400);
    ASSERT_TRUE(qcli::CTimeText::Parse("2024-05-01 10:00:00", &t));
    EXPECT_EQ(qcli::CTimeText::Format(t), "2024-05-01 10:00:00");
    int64_t same = 0;
    // "T" is accepted in place of the blank between date and time.
    ASSERT_TRUE(qcli::CTimeText::Parse("2024-05-01T10:00:00", &same));
    EXPECT_EQ(same, t);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(qcli::CTimeText::Parse("-10m", &t));
    // "-10m" means now minus 600 s. The 2 s tolerance allows for a clock tick between time() and
    // Parse.
    EXPECT_NEAR(static_cast<double>(t), static_cast<double>(now - 600), 2.0);
    ASSERT_TRUE(qcli::CTimeText::Parse("-2h", &t));
    EXPECT_NEAR(static_cast<double>(t), static_cast<double>(now - 7200), 2.0);
    // Refused: a word, month 13, 30 February, unknown unit "x", a bare "@", minute 61 and trailing
    // text.
    for (const char* bad : {"yesterday", "2024-13-01 10:00:00", "2024-02-30 10:00:00", "-5x", "@",
                            "10:61:00", "2024-05-01 10:00:00junk"}) {
        EXPECT_FALSE(qcli::CTimeText::Parse(bad, &t)) << bad;
    }
    // The expected text ends in ".250" and takes its time of day from Format of the same second,
    // so 1250 only adds its last three digits.
    EXPECT_EQ(qcli::CTimeText::FormatMs(1714550400, 1250),
              "2024-05-01 " + qcli::CTimeText::Format(1714550400).substr(11) + ".250");
}

}  // namespace
}  // namespace clitest
