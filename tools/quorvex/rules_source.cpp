/*
 * Moves analytics rules between a rules file and a device's package in the catalogue. FromFile
 * loads through CRulesFile and turns a fault into a "path:line:column: message" text with
 * Describe. FromPackage reads one stored package into SRules, ordering filters by their stored
 * number so that a rule's position becomes its setting slot, and rewrites the sequence's filter
 * numbers into those positions. ToPackage creates the package, optionally replacing an existing
 * one, then adds filters, masks and the sequence in that order, deleting the package again if any
 * add fails.
 */
#include "rules_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli_context.h"

namespace qcli {

namespace {

// snprintf cuts a long name to size - 1 characters and ends it with a terminator.
void CopyName(char* out, size_t size, const std::string& name) {
    std::snprintf(out, size, "%s", name.c_str());
}

// A stored name may fill its whole field with no terminator, so strnlen stops the read at the
// field's size.
std::string NameOf(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

}  // namespace

std::string CRulesSource::Describe(const std::string& path, const SRulesError& error) {
    if (error.line <= 0) {
        return path + ": " + error.message;
    }
    std::string where = path + ":" + std::to_string(error.line);
    if (error.column > 0) {
        where += ":" + std::to_string(error.column);
    }
    return where + ": " + error.message;
}

bool CRulesSource::FromFile(const std::string& path, SRules* rules, std::string* error) {
    SRulesError fault;
    if (!CRulesFile::Load(path, rules, &fault)) {
        *error = Describe(path, fault);
        return false;
    }
    return true;
}

bool CRulesSource::FromPackage(CSaveMeta& catalogue, int deviceId, int packNo, SRules* rules,
                               std::string* error) {
    auto info = std::make_unique<SDwbPackageInfo>();
    const int rc = catalogue.GetPackage(deviceId, packNo, *info);
    if (rc == DWB_ERR_NOT_FOUND) {
        *error =
            "no package " + std::to_string(packNo) + " for device id " + std::to_string(deviceId);
        return false;
    }
    if (rc != DWB_OK) {
        *error = "cannot read package " + std::to_string(packNo) + ": " + CatalogueCodeText(rc);
        return false;
    }
    *rules = SRules();
    std::vector<const SDwbFilter*> filters;
    // The count is also capped at the array size, so a larger stored count never reads past
    // Filters.
    for (int i = 0; i < info->FilterCount && i < kDwbMaxFilters; ++i) {
        filters.push_back(&info->Filters[i]);
    }
    // In setting order: a filter's number is its slot.
    std::stable_sort(filters.begin(), filters.end(), [](const SDwbFilter* a, const SDwbFilter* b) {
        // The sort is stable, so filters with equal numbers keep their stored order.
        return a->FilterNo < b->FilterNo;
    });
    // numbers[i] is the stored number of the filter now at position i, used below to remap the
    // sequence.
    std::vector<int> numbers;
    for (const SDwbFilter* f : filters) {
        SRuleFilter rule;
        rule.name = NameOf(f->FilterName, sizeof(f->FilterName));
        rule.setting.m_active = f->Enable;
        rule.setting.m_filter = f->Condition;
        rules->filters.push_back(rule);
        numbers.push_back(f->FilterNo);
    }
    for (int i = 0; i < info->MaskCount && i < kDwbMaxMasks; ++i) {
        SRuleMask mask;
        mask.name = NameOf(info->Masks[i].Name, sizeof(info->Masks[i].Name));
        mask.setting.m_active = info->Masks[i].Enable;
        mask.setting.m_area = info->Masks[i].Area;
        rules->masks.push_back(mask);
    }
    // Only the single Combo record is read, whatever the count, and the sequence is always loaded
    // as active.
    if (info->ComboCount > 0) {
        rules->hasSequence = true;
        rules->sequenceName = NameOf(info->Combo.Name, sizeof(info->Combo.Name));
        rules->sequence.m_active = true;
        rules->sequence.m_combo = info->Combo.Combo;
        // The combination names filters by number; the rules by position.
        for (uint8_t& n : rules->sequence.m_combo.m_filterNo) {
            // Example: filters stored as 2 and 5 sit at positions 0 and 1, so a step naming 5
            // becomes 1; an unused step or a number with no filter stays as it is.
            auto it = std::find(numbers.begin(), numbers.end(), static_cast<int>(n));
            if (n != kAmfComboUnused && it != numbers.end()) {
                n = static_cast<uint8_t>(it - numbers.begin());
            }
        }
    }
    return true;
}

bool CRulesSource::ToPackage(CSaveMeta& catalogue, int deviceId, int packNo,
                             const std::string& name, const SRules& rules, bool replace,
                             std::string* error) {
    SDwbFilterPack pack{};
    pack.PackNo = packNo;
    CopyName(pack.PackName, sizeof(pack.PackName), name);
    pack.PackType = 1;  // room for six filters
    int rc = catalogue.AddPackage(deviceId, pack);
    // With replace, the old package is deleted and added again; if the delete fails, its code is
    // reported by the generic branch below.
    if (rc == DWB_ERR_ALREADY_EXIST && replace) {
        rc = catalogue.DelPackage(deviceId, packNo);
        if (rc == DWB_OK) {
            rc = catalogue.AddPackage(deviceId, pack);
        }
    }
    // Still "already exists" here only when replace was not asked for.
    if (rc == DWB_ERR_ALREADY_EXIST) {
        *error = "package " + std::to_string(packNo) + " of device id " + std::to_string(deviceId) +
                 " exists (--replace replaces it)";
        return false;
    }
    if (rc != DWB_OK) {
        *error = "cannot add package " + std::to_string(packNo) + ": " + CatalogueCodeText(rc);
        return false;
    }
    // On a failed add, the partly stored package is deleted so it is not left half written; the
    // delete's own result is ignored and the add's code is reported.
    auto fail = [&](const std::string& what, int code) {
        catalogue.DelPackage(deviceId, packNo);
        *error = "cannot store " + what + ": " + CatalogueCodeText(code);
        return false;
    };
    for (size_t i = 0; i < rules.filters.size(); ++i) {
        SDwbFilter filter{};
        // Each filter's number is its position, so reading the package back gives the same slots.
        filter.FilterNo = static_cast<int32_t>(i);
        filter.Enable = rules.filters[i].setting.m_active;
        CopyName(filter.FilterName, sizeof(filter.FilterName), rules.filters[i].name);
        filter.Condition = rules.filters[i].setting.m_filter;
        rc = catalogue.AddFilter(deviceId, packNo, filter);
        if (rc != DWB_OK) {
            return fail("filter \"" + rules.filters[i].name + "\"", rc);
        }
    }
    for (size_t i = 0; i < rules.masks.size(); ++i) {
        SDwbMaskArea mask{};
        mask.FilterNo = static_cast<int32_t>(i);
        mask.Enable = rules.masks[i].setting.m_active;
        CopyName(mask.Name, sizeof(mask.Name), rules.masks[i].name);
        mask.Area = rules.masks[i].setting.m_area;
        rc = catalogue.AddMask(deviceId, packNo, mask);
        if (rc != DWB_OK) {
            return fail("mask \"" + rules.masks[i].name + "\"", rc);
        }
    }
    if (rules.hasSequence) {
        SDwbCombo combo{};
        // The sequence's steps already hold positions, and these equal the filter numbers written
        // above, so no remapping is needed on store.
        combo.FilterNo = 0;
        CopyName(combo.Name, sizeof(combo.Name), rules.sequenceName);
        combo.Combo = rules.sequence.m_combo;
        rc = catalogue.AddCombo(deviceId, packNo, combo);
        if (rc != DWB_OK) {
            return fail("sequence \"" + rules.sequenceName + "\"", rc);
        }
    }
    return true;
}

}  // namespace qcli
