// quorvex catalogue list: the recording items a camera (or every camera) has in the catalogue.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_view.h"
#include "cli_context.h"
#include "commands.h"
#include "time_text.h"

namespace qcli {

namespace {

// The options are filled by the parser and read in the callback. A deviceId of -1 means no id was
// given.
struct SCatalogueOptions {
    std::string db;
    std::string device;
    long deviceId = -1;
};

int RunList(CCliContext& context, const SCatalogueOptions& o) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    CSaveMeta* catalogue = context.Catalogue(o.db, &error);
    if (catalogue == nullptr) {
        return Fail(error);
    }
    long deviceId = -1;
    long storageId = -1;
    // Only a given name or id narrows the list. Otherwise both ids stay -1 and Items lists every
    // camera.
    if (!o.device.empty() || o.deviceId >= 0) {
        SDeviceRef device;
        if (!CCatalogueView::Resolve(*catalogue, o.device, o.deviceId, &device, &error)) {
            return Fail(error);
        }
        deviceId = device.deviceId;
        storageId = device.storageId;
    }
    std::vector<SDwbRecItem> items;
    const int rc = CCatalogueView::Items(*catalogue, deviceId, storageId, -1, -1, &items);
    // An empty catalogue is told apart from a read failure and answered with a hint instead of an
    // error code.
    if (rc == DWB_ERR_NOT_FOUND) {
        return Fail("the catalogue holds no recordings yet (record some with: quorvex record ...)");
    }
    if (rc != DWB_OK) {
        return Fail("cannot read the catalogue: " + CatalogueCodeText(rc));
    }
    std::printf("%-12s %-9s %-8s %-16s %5s  %-19s  %-19s\n", "device", "device-id", "storage",
                "item", "files", "start", "end");
    for (const SDwbRecItem& item : items) {
        // An item whose end time is negative shows "-" in the end column.
        std::printf("%-12s %-9ld %-8ld %-16s %5ld  %-19s  %-19s\n",
                    CCatalogueView::DeviceNameOf(item).c_str(), item.DeviceID,
                    item.StorageLocationID, item.FileName, item.NumberOfFiles,
                    CTimeText::Format(item.StartTime).c_str(),
                    item.EndTime >= 0 ? CTimeText::Format(item.EndTime).c_str() : "-");
    }
    return kExitOk;
}

}  // namespace

void AddCatalogueCommand(CLI::App& app, CCliContext& context) {
    CLI::App* cat = app.add_subcommand("catalogue", "the recording catalogue");
    // "catalogue" on its own is rejected, since exactly one subcommand is required.
    cat->require_subcommand(1);
    // The shared pointer keeps the options alive after this function returns, because the callback
    // holds its own copy. The context is captured by reference, so it must outlive parsing.
    auto o = std::make_shared<SCatalogueOptions>();
    CLI::App* list = cat->add_subcommand("list",
                                         "recording items, oldest first (an item: a "
                                         "camera's hour)");
    list->add_option("--db", o->db, "database: connection string or `quorvex db` folder")
        ->envname("QUORVEX_DB");
    list->add_option("--device", o->device, "only this camera (its device name)");
    list->add_option("--device-id", o->deviceId, "only this camera (its device id)");
    // The result goes into context.exitCode because the callback itself returns nothing.
    list->callback([&context, o]() { context.exitCode = RunList(context, *o); });
}

}  // namespace qcli
