// quorvex rules check FILE: a rules file read and then checked by the library itself.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_context.h"
#include "commands.h"
#include "rule_engines.h"
#include "rules_source.h"

namespace qcli {

namespace {

// Builds the point list shown for a filter, with the count clamped to kAmfMaxNodes. A line filter
// through (1,2) and (3,4) prints "(1,2) -> (3,4)"; an area prints its points separated by blanks.
std::string Where(const SRuleFilter& rule) {
    const SDwbAmfFilter& f = rule.setting.m_filter;
    std::string out;
    for (int i = 0; i < f.m_numNode && i < kAmfMaxNodes; ++i) {
        out += (i == 0                    ? "("
                : f.m_event == kEventLine ? " -> ("
                                          : " (") +
               std::to_string(f.m_nodeList[i].m_x) + "," + std::to_string(f.m_nodeList[i].m_y) +
               ")";
    }
    return out;
}

int RunCheck(CCliContext& context, const std::string& path) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    SRules rules;
    if (!CRulesSource::FromFile(path, &rules, &error)) {
        return Fail(error);
    }
    SRulesError fault;
    CRuleEngines engines(context.Quorvex());
    // Slots 0 and 1 take the moving and unattended halves. A refusal is reported with the file's
    // line through Describe.
    if (engines.Load(rules, 0, 1, &fault) != QVX_OK) {
        return Fail(CRulesSource::Describe(path, fault));
    }
    std::printf("%s: valid: %zu filter%s, %zu mask%s%s\n", path.c_str(), rules.filters.size(),
                rules.filters.size() == 1 ? "" : "s", rules.masks.size(),
                rules.masks.size() == 1 ? "" : "s", rules.hasSequence ? ", a sequence" : "");
    for (size_t i = 0; i < rules.filters.size(); ++i) {
        const SRuleFilter& r = rules.filters[i];
        // The printed slot is the filter's index, which is the setting slot CRulesCheck::Store
        // puts it in.
        std::printf("  slot %zu  %-20s %-10s %s%s\n", i, r.name.c_str(),
                    RuleEventName(r.setting.m_filter.m_event), Where(r).c_str(),
                    r.setting.m_active ? "" : "  (disabled)");
    }
    for (const SRuleMask& m : rules.masks) {
        std::printf("  mask    %-20s %zu points%s\n", m.name.c_str(),
                    static_cast<size_t>(m.setting.m_area.m_numNode),
                    m.setting.m_active ? "" : "  (disabled)");
    }
    if (rules.hasSequence) {
        std::string steps;
        for (uint8_t n : rules.sequence.m_combo.m_filterNo) {
            // Unused steps and step numbers beyond the filter list are left out of the shown
            // order.
            if (n != kAmfComboUnused && n < rules.filters.size()) {
                steps += (steps.empty() ? "" : " -> ") + rules.filters[n].name;
            }
        }
        std::printf("  slot 6  %-20s sequence   %s\n", rules.sequenceName.c_str(), steps.c_str());
    }
    // Two filled slots means the file enables both kinds of filter.
    if (engines.Slots().size() > 1) {
        std::printf(
            "  moving and unattended filters: one engine takes only one kind, so they are "
            "loaded into two\n");
    }
    return kExitOk;
}

}  // namespace

void AddRulesCommand(CLI::App& app, CCliContext& context) {
    CLI::App* rules = app.add_subcommand("rules", "analytics rules files (docs/rules-file.md)");
    rules->require_subcommand(1);
    // The path is held in a shared_ptr so that the callback, which runs after parsing, still has
    // it once this function has returned.
    auto path = std::make_shared<std::string>();
    CLI::App* check = rules->add_subcommand(
        "check", "read a rules file and have the library check it; faults name their line");
    check->add_option("FILE", *path, "the rules file")->required();
    // The callback stores the exit code in the context, since it cannot return one.
    check->callback([&context, path]() { context.exitCode = RunCheck(context, *path); });
}

}  // namespace qcli
