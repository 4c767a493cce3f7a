#ifndef QUORVEX_TOOLS_QUORVEX_RULES_SOURCE_H
#define QUORVEX_TOOLS_QUORVEX_RULES_SOURCE_H

#include <quorvex/save_meta.h>

#include <string>

#include "rules_file.h"

namespace qcli {

// Where a command's rules come from: a rules file, or a package of the filter store. Packages
// hold the same setting records, one row per filter, mask and combination; a filter's number
// in the package is its setting slot, which the combination names.
class CRulesSource {
public:
    // "FILE:LINE: message" (with the column when it is known) for a fault of a rules file.
    static std::string Describe(const std::string& path, const SRulesError& error);
    // Reads a rules file; false with the described fault.
    static bool FromFile(const std::string& path, SRules* rules, std::string* error);
    // Reads package `packNo` of a device; false with the reason.
    static bool FromPackage(CSaveMeta& catalogue, int deviceId, int packNo, SRules* rules,
                            std::string* error);
    // Stores rules as package `packNo` named `name`; with replace an existing package of that
    // number goes first. A failure leaves no part of the new package behind.
    static bool ToPackage(CSaveMeta& catalogue, int deviceId, int packNo, const std::string& name,
                          const SRules& rules, bool replace, std::string* error);
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RULES_SOURCE_H
