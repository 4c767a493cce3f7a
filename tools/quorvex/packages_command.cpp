// quorvex packages list|show|save|delete: rules kept in the filter package store, per camera.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli_context.h"
#include "commands.h"
#include "rule_engines.h"
#include "rules_source.h"

namespace qcli {

namespace {

// Capacity of the buffer handed to GetPackageList, so a camera's listing shows at most this many
// packages.
constexpr int kMaxListed = 1000;

// One instance serves all four subcommands. Parsing fills only the fields of the chosen one, and
// the others keep their defaults, such as device id 1.
struct SPackageOptions {
    std::string db;
    int deviceId = 1;
    int packNo = 0;
    std::string name;
    std::string rulesFile;
    bool replace = false;
};

// The log is opened before the catalogue. On either failure this returns nullptr with the reason
// in error.
CSaveMeta* Connect(CCliContext& context, const SPackageOptions& o, std::string* error) {
    if (!context.OpenLog(error)) {
        return nullptr;
    }
    return context.Catalogue(o.db, error);
}

int RunList(CCliContext& context, const SPackageOptions& o) {
    std::string error;
    CSaveMeta* catalogue = Connect(context, o, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    std::vector<SDwbFilterPackList> list(kMaxListed);
    // n is either a count of entries or a negative catalogue code. Not-found and zero entries both
    // read as "no packages"; any other negative code is reported with its text.
    const int n = catalogue->GetPackageList(o.deviceId, list.data(), kMaxListed, 0);
    if (n == DWB_ERR_NOT_FOUND || n == 0) {
        return Fail("no packages stored for device id " + std::to_string(o.deviceId));
    }
    if (n < 0) {
        return Fail("cannot list packages: " + CatalogueCodeText(n));
    }
    std::printf("%-6s %s\n", "pack", "name");
    for (int i = 0; i < n; ++i) {
        // Package numbers are left-aligned in six columns under the "pack" heading.
        std::printf("%-6d %s\n", list[static_cast<size_t>(i)].PackNo,
                    list[static_cast<size_t>(i)].PackName);
    }
    return kExitOk;
}

int RunShow(CCliContext& context, const SPackageOptions& o) {
    std::string error;
    CSaveMeta* catalogue = Connect(context, o, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    SRules rules;
    // The rules are read first, so a package that does not exist fails here, before GetPackage is
    // asked for its name.
    if (!CRulesSource::FromPackage(*catalogue, o.deviceId, o.packNo, &rules, &error)) {
        return Fail(error);
    }
    SDwbFilterPack pack{};
    pack.PackNo = o.packNo;
    // Only PackNo is set before the call; the name it fills is read with strnlen bounded by the
    // field's size, so a name that fills the whole array is still read within it.
    catalogue->GetPackage(o.deviceId, pack);
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["description"] = "package " + std::to_string(o.packNo) + " \"" +
                         std::string(pack.PackName, strnlen(pack.PackName, sizeof(pack.PackName))) +
                         "\" of device id " + std::to_string(o.deviceId);
    const nlohmann::ordered_json body = CRulesFile::ToJson(rules);
    // The description is inserted first and the rule keys after it, so in the ordered JSON it
    // heads the printed rules file.
    for (auto it = body.begin(); it != body.end(); ++it) {
        doc[it.key()] = it.value();
    }
    std::printf("%s", CRulesFile::Format(doc).c_str());
    return kExitOk;
}

int RunSave(CCliContext& context, const SPackageOptions& o) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    SRules rules;
    if (!CRulesSource::FromFile(o.rulesFile, &rules, &error)) {
        return Fail(error);
    }
    // Only rules the library accepts go into the store.
    SRulesError fault;
    // The rules are loaded into the library's engines purely as a check. On refusal the fault is
    // described against the file name, and nothing is written to the store.
    CRuleEngines engines(context.Quorvex());
    if (engines.Load(rules, 0, 1, &fault) != QVX_OK) {
        return Fail(CRulesSource::Describe(o.rulesFile, fault));
    }
    CSaveMeta* catalogue = Connect(context, o, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    // Without --name, the package is named after the rules file path exactly as typed, e.g.
    // "rules/door.json".
    const std::string name = o.name.empty() ? o.rulesFile : o.name;
    if (!CRulesSource::ToPackage(*catalogue, o.deviceId, o.packNo, name, rules, o.replace,
                                 &error)) {
        return Fail(error);
    }
    std::printf("saved %s as package %d \"%s\" of device id %d: %zu filters, %zu masks%s\n",
                o.rulesFile.c_str(), o.packNo, name.c_str(), o.deviceId, rules.filters.size(),
                rules.masks.size(), rules.hasSequence ? ", a sequence" : "");
    return kExitOk;
}

int RunDelete(CCliContext& context, const SPackageOptions& o) {
    std::string error;
    CSaveMeta* catalogue = Connect(context, o, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    // Not-found gets its own message naming the package and device; every other non-OK code is
    // reported with its catalogue text.
    const int rc = catalogue->DelPackage(o.deviceId, o.packNo);
    if (rc == DWB_ERR_NOT_FOUND) {
        return Fail("no package " + std::to_string(o.packNo) + " for device id " +
                    std::to_string(o.deviceId));
    }
    if (rc != DWB_OK) {
        return Fail("cannot delete package " + std::to_string(o.packNo) + ": " +
                    CatalogueCodeText(rc));
    }
    std::printf("deleted package %d of device id %d\n", o.packNo, o.deviceId);
    return kExitOk;
}

}  // namespace

void AddPackagesCommand(CLI::App& app, CCliContext& context) {
    CLI::App* packages =
        app.add_subcommand("packages", "rules stored in the database's filter package store");
    packages->require_subcommand(1);
    // All four subcommands bind to this one shared options object. The lambdas hold the
    // shared_ptr, so it lives as long as the callbacks; context is captured by reference, so it
    // must outlive the app, as it does in main.
    auto o = std::make_shared<SPackageOptions>();
    // Adds the options every package subcommand takes. --db can also come from QUORVEX_DB;
    // --device-id shows its default of 1 in the help.
    auto common = [o](CLI::App* sub) {
        sub->add_option("--db", o->db, "database: connection string or `quorvex db` folder")
            ->envname("QUORVEX_DB");
        sub->add_option("--device-id", o->deviceId, "the camera's device id")
            ->capture_default_str();
    };
    CLI::App* list = packages->add_subcommand("list", "the packages of a camera");
    common(list);
    // Runs after a successful parse; its return value becomes the process's exit code through
    // context.
    list->callback([&context, o]() { context.exitCode = RunList(context, *o); });

    CLI::App* show = packages->add_subcommand("show", "a package as a rules file");
    common(show);
    show->add_option("PACK", o->packNo, "package number")->required();
    show->callback([&context, o]() { context.exitCode = RunShow(context, *o); });

    CLI::App* save = packages->add_subcommand("save", "store a checked rules file as a package");
    common(save);
    save->add_option("PACK", o->packNo, "package number")->required();
    save->add_option("FILE", o->rulesFile, "the rules file")->required();
    save->add_option("--name", o->name, "package name (default: the file's name)");
    save->add_flag("--replace", o->replace, "replace a package of the same number");
    save->callback([&context, o]() { context.exitCode = RunSave(context, *o); });

    CLI::App* del = packages->add_subcommand("delete", "remove a package");
    common(del);
    del->add_option("PACK", o->packNo, "package number")->required();
    del->callback([&context, o]() { context.exitCode = RunDelete(context, *o); });
}

}  // namespace qcli
