/*
 * Splits a rules set by filter kind and loads each kind into its own camera slot through
 * CRulesCheck::Load. Half makes a copy with the other kind's filters disabled, and HasMoving and
 * HasUnattended look only at enabled filters. Load uses those two tests to choose which halves to
 * load and records the filled slots, moving first, in m_slots.
 */
#include "rule_engines.h"

#include "rules_check.h"

namespace qcli {

namespace {

// Every event other than kEventUnattended counts as a moving one.
bool IsUnattended(const SRuleFilter& f) {
    return f.setting.m_filter.m_event == kEventUnattended;
}

}  // namespace

SRules CRuleEngines::Half(const SRules& rules, bool unattended) {
    SRules half = rules;
    for (SRuleFilter& f : half.filters) {
        if (IsUnattended(f) != unattended) {
            f.setting.m_active = false;
        }
    }
    if (unattended) {
        // The sequence is dropped from the unattended half, so it is loaded only once, together
        // with the moving filters.
        half.hasSequence = false;
    }
    return half;
}

bool CRuleEngines::HasUnattended(const SRules& rules) {
    for (const SRuleFilter& f : rules.filters) {
        if (f.setting.m_active && IsUnattended(f)) {
            return true;
        }
    }
    return false;
}

bool CRuleEngines::HasMoving(const SRules& rules) {
    for (const SRuleFilter& f : rules.filters) {
        if (f.setting.m_active && !IsUnattended(f)) {
            return true;
        }
    }
    return false;
}

int CRuleEngines::Load(const SRules& rules, int movingSlot, int unattendedSlot,
                       SRulesError* error) {
    m_slots.clear();
    const bool moving = HasMoving(rules);
    const bool unattended = HasUnattended(rules);
    // With no enabled filter at all the library says so for the whole file.
    if (moving || !unattended) {
        const int rc = CRulesCheck::Load(m_quorvex, movingSlot, Half(rules, false), error);
        if (rc != QVX_OK) {
            return rc;
        }
        m_slots.push_back(movingSlot);
    }
    if (unattended) {
        const int rc = CRulesCheck::Load(m_quorvex, unattendedSlot, Half(rules, true), error);
        if (rc != QVX_OK) {
            // A failed second load clears the slot list, so Slots() never lists the moving slot
            // alone after a failure.
            m_slots.clear();
            return rc;
        }
        m_slots.push_back(unattendedSlot);
    }
    return QVX_OK;
}

}  // namespace qcli
