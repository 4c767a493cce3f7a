#ifndef QUORVEX_TOOLS_QUORVEX_RULES_CHECK_H
#define QUORVEX_TOOLS_QUORVEX_RULES_CHECK_H

#include <quorvex/quorvex.h>

#include "rules_file.h"

namespace qcli {

// Puts rules into a camera slot of the facade and has the library check and load them, so
// that what is accepted is exactly what the engine takes and a refusal carries the library's
// own message. The library names no rule in its messages; the rule at fault is found by
// loading the parts of the set one by one, and reported with its line.
class CRulesCheck {
public:
    // Resets the slot's analytics settings and stores the rules: filter i in setting i, the
    // masks likewise, the sequence as the combination; the rest inactive.
    static int Store(CQuorvex& quorvex, int cam, const SRules& rules);

    // Stores and loads the rules into the slot's engine. On failure `error` gets the line of
    // the rule at fault and the library's message, and the result is the library's code.
    static int Load(CQuorvex& quorvex, int cam, const SRules& rules, SRulesError* error);

private:
    static int Attempt(CQuorvex& quorvex, int cam, const SRules& rules);
    static int LocateFault(CQuorvex& quorvex, int cam, const SRules& rules, int code,
                           const std::string& message, std::string* what);
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RULES_CHECK_H
