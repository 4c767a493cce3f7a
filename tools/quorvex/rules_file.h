#ifndef QUORVEX_TOOLS_QUORVEX_RULES_FILE_H
#define QUORVEX_TOOLS_QUORVEX_RULES_FILE_H

#include <quorvex/amf_settings.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qcli {

// The analytics rules of one camera as a person writes them (docs/rules-file.md): events named
// by what they mean, coordinates in the settings' 320 x 240 space, times in seconds. Parsing
// gives the library's own setting records, filter i in setting slot i; what the values may be
// is left to the library's checks (CRulesCheck), so that a bad value is reported in the
// library's words. The parser refuses only what cannot be put into a record at all: a
// malformed file, unknown members, wrong types, too many entries, unknown names.

// Events in the order of the settings' event index (0 to 5).
enum ERuleEvent {
    kEventPresent,
    kEventEnter,
    kEventLeave,
    kEventCount,
    kEventLine,
    kEventUnattended
};
constexpr int kRuleEventCount = 6;
const char* RuleEventName(int event);

constexpr int kMaxRuleFilters = 6;
constexpr int kMaxRuleMasks = 6;
constexpr int kMaxSequenceSteps = 3;

struct SRuleFilter {
    std::string name;
    SFilterSetting setting;  // m_active is the rule's "enabled"
    int line = 0;            // where the rule starts in its file
};

struct SRuleMask {
    std::string name;
    SMaskAreaSetting setting;
    int line = 0;
};

struct SRules {
    std::vector<SRuleFilter> filters;  // index = setting slot = alert slot
    std::vector<SRuleMask> masks;
    bool hasSequence = false;
    std::string sequenceName;
    SComboSetting sequence;  // m_filterNo holds setting slots; unused steps 255
    int sequenceLine = 0;
    int filtersLine = 1;  // the "filters" member, for faults of the set as a whole
};

// A fault with the line (from 1) it was found on; column 0 when only the line is known.
struct SRulesError {
    int line = 0;
    int column = 0;
    std::string message;
};

class CRulesFile {
public:
    // Parses rules from JSON text; `error` is set on failure.
    static bool Parse(const std::string& text, SRules* rules, SRulesError* error);
    // Reads and parses a file; a file that cannot be read is an error on line 0.
    static bool Load(const std::string& path, SRules* rules, SRulesError* error);
    // The rules in the file's form, members at their defaults left out; parsing the result
    // gives the same settings.
    static nlohmann::ordered_json ToJson(const SRules& rules);
    // A rules document as a person reads it: each rule on one line.
    static std::string Format(const nlohmann::ordered_json& document);
    // True when the two sets of rules would load the same settings (names included).
    static bool SameSettings(const SRules& a, const SRules& b);
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RULES_FILE_H
