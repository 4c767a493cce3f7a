#ifndef QUORVEX_TOOLS_QUORVEX_RULE_ENGINES_H
#define QUORVEX_TOOLS_QUORVEX_RULE_ENGINES_H

#include <quorvex/quorvex.h>

#include <string>
#include <vector>

#include "rules_file.h"

namespace qcli {

// One engine takes moving-object filters or unattended-object filters, never both (the
// library refuses the mix with -1036). A rules file may hold both kinds: its moving filters
// (with the sequence) go into one camera slot's engine and its unattended filters into the
// other's, each filter keeping its setting slot, and every frame runs through both. Either
// half may be missing.
class CRuleEngines {
public:
    explicit CRuleEngines(CQuorvex& quorvex) : m_quorvex(quorvex) {}

    // The rules with only one kind's filters enabled; the sequence stays with the moving
    // ones.
    static SRules Half(const SRules& rules, bool unattended);
    static bool HasUnattended(const SRules& rules);
    static bool HasMoving(const SRules& rules);

    // Checks and loads both halves (moving into movingSlot, unattended into unattendedSlot).
    // On failure `error` names the rule at fault with the library's message and the library's
    // code is returned.
    int Load(const SRules& rules, int movingSlot, int unattendedSlot, SRulesError* error);

    // The slots whose engines hold rules, moving first.
    const std::vector<int>& Slots() const { return m_slots; }

private:
    CQuorvex& m_quorvex;
    std::vector<int> m_slots;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RULE_ENGINES_H
