/*
 * Loads rules into a camera slot of the facade and, when the library refuses them, works out which
 * rule is at fault. Store resets the slot and writes each setting, and Attempt adds the engine
 * initialisation. Load wraps Attempt, builds the message from the library's last log line and its
 * error text, asks LocateFault for the line, and then stores the full set again. LocateFault runs
 * Attempt on reduced copies of the rules and so overwrites the slot; the final Store in Load is
 * what leaves the slot holding what the file says.
 */
#include "rules_check.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qcli {

namespace {

constexpr unsigned kMessageSize = 1024;

std::string LastLogLine(CQuorvex& quorvex) {
    // The buffer is zeroed, so an empty log gives an empty string.
    char text[kMessageSize] = {};
    quorvex.GetLastErrMessage(text, sizeof(text));
    return text;
}

// The n-th (from 0) entry whose flag is set, or -1.
template <typename T, typename Active>
int NthActive(const std::vector<T>& items, int n, Active active) {
    for (size_t i = 0; i < items.size(); ++i) {
        // n is only decremented on active entries, because of the short-circuit. With entries
        // active, inactive, active and n = 1, index 2 is returned.
        if (active(items[i]) && n-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// "... at index 2 ..." in an engine message: the position among the loaded entries.
bool IndexIn(const std::string& message, const char* marker, int* first, int* second) {
    const size_t at = message.find(marker);
    if (at == std::string::npos) {
        return false;
    }
    // One or two integers are read after the marker, and second stays -1 when only one follows.
    // "at index 2 and 4" gives first 2 and second 4, while "at index 3" gives 3 and -1.
    const char* p = message.c_str() + at + std::strlen(marker);
    *second = -1;
    return std::sscanf(p, "%d and %d", first, second) >= 1;
}

}  // namespace

int CRulesCheck::Store(CQuorvex& quorvex, int cam, const SRules& rules) {
    // Back to the defaults: every setting inactive, the combination unused.
    int result = quorvex.FilterInitialize(cam);
    if (result != QVX_OK) {
        return result;
    }
    // Filter i goes into setting i, so a filter's place in the file is its setting slot.
    for (size_t i = 0; i < rules.filters.size(); ++i) {
        result = quorvex.SetAmfFilterSetting(cam, static_cast<int>(i), rules.filters[i].setting);
        if (result != QVX_OK) {
            return result;
        }
    }
    for (size_t i = 0; i < rules.masks.size(); ++i) {
        result = quorvex.SetMaskFilterSetting(cam, static_cast<int>(i), rules.masks[i].setting);
        if (result != QVX_OK) {
            return result;
        }
    }
    // Without a sequence, result still holds the last code, which is QVX_OK once every setting has
    // been stored.
    if (rules.hasSequence) {
        result = quorvex.SetComboFilterSetting(cam, rules.sequence);
    }
    return result;
}

int CRulesCheck::Attempt(CQuorvex& quorvex, int cam, const SRules& rules) {
    const int stored = Store(quorvex, cam, rules);
    // The engine is initialised only when every setting was stored.
    return stored != QVX_OK ? stored : quorvex.HaqApiInitialize(cam, 0);
}

int CRulesCheck::Load(CQuorvex& quorvex, int cam, const SRules& rules, SRulesError* error) {
    // The log line from before the attempt is kept so that a refusal which writes no new line can
    // be recognised.
    const std::string before = LastLogLine(quorvex);
    const int result = Attempt(quorvex, cam, rules);
    if (result == QVX_OK) {
        return result;
    }
    std::string message = LastLogLine(quorvex);
    // Some refusals leave no log line; the code's text then stands alone.
    const std::string codeText = std::to_string(result) + " " + CQuorvex::GetErrorDesc(result);
    if (message == before || message.empty()) {
        message = codeText;
    } else {
        message += " (" + codeText + ")";
    }
    std::string what;
    // This runs before the final Store because its trial loads replace the slot's contents.
    const int line = LocateFault(quorvex, cam, rules, result, message, &what);
    // The whole set goes back in, so the slot holds what the file says.
    Store(quorvex, cam, rules);
    if (error != nullptr) {
        *error = SRulesError{line, 0, (what.empty() ? "" : what + ": ") + message};
    }
    return result;
}

int CRulesCheck::LocateFault(CQuorvex& quorvex, int cam, const SRules& rules, int code,
                             const std::string& message, std::string* what) {
    auto filterLine = [&](int i) {
        *what = "filter \"" + rules.filters[static_cast<size_t>(i)].name + "\"";
        return rules.filters[static_cast<size_t>(i)].line;
    };
    auto maskLine = [&](int i) {
        *what = "mask \"" + rules.masks[static_cast<size_t>(i)].name + "\"";
        return rules.masks[static_cast<size_t>(i)].line;
    };
    const auto activeFilter = [](const SRuleFilter& f) {
        return f.setting.m_active && f.setting.m_filter.m_numNode > 0;
    };
    const auto activeMask = [](const SRuleMask& m) {
        return m.setting.m_active && m.setting.m_area.m_numNode > 0;
    };

    // With no enabled filter the fault lies with the filters list as a whole.
    if (code == QVX_AMF_NO_FILTER) {
        *what = "no enabled filter";
        return rules.filtersLine;
    }
    // The combination is checked first, against the stored filters whether active or not:
    // with every filter inactive, a sound combination ends in "no filter".
    if (rules.hasSequence) {
        SRules only = rules;
        only.masks.clear();
        for (SRuleFilter& f : only.filters) {
            f.setting.m_active = false;
        }
        // With every filter inactive, a sound sequence ends in QVX_AMF_NO_FILTER, so only other
        // codes blame the sequence.
        const int r = Attempt(quorvex, cam, only);
        if (r != QVX_OK && r != QVX_AMF_NO_FILTER) {
            *what = "sequence \"" + rules.sequenceName + "\"";
            return rules.sequenceLine;
        }
    }
    // Each filter alone.
    for (size_t i = 0; i < rules.filters.size(); ++i) {
        if (!rules.filters[i].setting.m_active) {
            continue;
        }
        // The copy has no masks and no sequence, so only filter i is being tested.
        SRules only;
        only.filters = rules.filters;
        for (size_t k = 0; k < only.filters.size(); ++k) {
            only.filters[k].setting.m_active = k == i;
        }
        if (Attempt(quorvex, cam, only) != QVX_OK) {
            return filterLine(static_cast<int>(i));
        }
    }
    // Each mask alone: a sound one ends in "no filter".
    for (size_t i = 0; i < rules.masks.size(); ++i) {
        if (!rules.masks[i].setting.m_active) {
            continue;
        }
        SRules only;
        only.masks = rules.masks;
        for (size_t k = 0; k < only.masks.size(); ++k) {
            only.masks[k].setting.m_active = k == i;
        }
        const int r = Attempt(quorvex, cam, only);
        if (r != QVX_OK && r != QVX_AMF_NO_FILTER) {
            return maskLine(static_cast<int>(i));
        }
    }
    // Faults of the set as a whole.
    if (code == QVX_ERR_BOTH_DMO_AND_DSO) {
        // The kind of the first active filter with nodes is taken as the set's kind, and the first
        // active filter of the other kind is blamed.
        const int first = NthActive(rules.filters, 0, activeFilter);
        const bool firstUnattended =
            first >= 0 &&
            rules.filters[static_cast<size_t>(first)].setting.m_filter.m_event == kEventUnattended;
        for (size_t i = 0; i < rules.filters.size(); ++i) {
            const bool unattended = rules.filters[i].setting.m_filter.m_event == kEventUnattended;
            if (activeFilter(rules.filters[i]) && unattended != firstUnattended) {
                return filterLine(static_cast<int>(i));
            }
        }
    }
    int first = -1;
    int second = -1;
    if (IndexIn(message, "overlapped error at index ", &first, &second)) {
        // The counting skips inactive masks and masks without nodes, which matches the position
        // the engine reports. When two indices are given, the second one is blamed.
        const int i = NthActive(rules.masks, second >= 0 ? second : first, activeMask);
        if (i >= 0) {
            return maskLine(i);
        }
    }
    if (IndexIn(message, "SetNonDetectionAreas error at index ", &first, &second)) {
        const int i = NthActive(rules.masks, first, activeMask);
        if (i >= 0) {
            return maskLine(i);
        }
    }
    if (IndexIn(message, "SetFilters error at index ", &first, &second)) {
        const int i = NthActive(rules.filters, first, activeFilter);
        if (i >= 0) {
            return filterLine(i);
        }
    }
    // When no part can be named, the line of the filters list is reported and `what` is left as it
    // is.
    return rules.filtersLine;
}

}  // namespace qcli
