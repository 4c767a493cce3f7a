/*
 * Reads recording items from the catalogue and turns them into camera references. Items fetches a
 * device's items over a time range and returns them oldest first. Resolve reads every item through
 * Items and groups them by the name DeviceNameOf gives and by device id. It then returns the one
 * camera that the caller's name or id selects, or a message listing the cameras it knows.
 */
#include "catalogue_view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include "cli_context.h"

namespace qcli {

int CCatalogueView::Items(CSaveMeta& catalogue, long deviceId, long storageId, long from, long to,
                          std::vector<SDwbRecItem>* items) {
    items->clear();
    // The catalogue narrows by time only with both ends given.
    if (from >= 0 || to >= 0) {
        // With only one end given, the other end is widened. For example, from=-1, to=500 becomes
        // [0, 500] and from=100, to=-1 becomes [100, INT32_MAX]. Both -1 stay -1 and go through
        // unchanged.
        from = std::max(from, 0L);
        to = to < 0 ? static_cast<long>(std::numeric_limits<int32_t>::max()) : to;
    }
    void* list = nullptr;
    const int rc =
        catalogue.GetRecItemListStartEnd(deviceId, storageId, nullptr, from, to, false, &list);
    if (rc != DWB_OK) {
        return rc;
    }
    // The list is handed out from its end, newest first.
    SDwbRecItem item{};
    while (catalogue.GetNext(list, item)) {
        items->push_back(item);
    }
    catalogue.ClearRecItemList(list);
    // Reversing turns the newest-first order into oldest-first. The stable sort then keeps that
    // order among items with the same StartTime.
    std::reverse(items->begin(), items->end());
    std::stable_sort(items->begin(), items->end(), [](const SDwbRecItem& a, const SDwbRecItem& b) {
        return a.StartTime < b.StartTime;
    });
    // An empty result is reported as DWB_ERR_NOT_FOUND even though the query itself succeeded.
    return items->empty() ? DWB_ERR_NOT_FOUND : DWB_OK;
}

std::string CCatalogueView::DeviceNameOf(const SDwbRecItem& item) {
    // SubDirectory is a fixed array that may have no terminator, so strnlen limits the copy to its
    // size.
    std::string dir(item.SubDirectory, strnlen(item.SubDirectory, sizeof(item.SubDirectory)));
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) {
        dir.pop_back();
    }
    const std::string suffix = "_mta";
    // The suffix is dropped only when something comes before it: "Cam1_mta/" gives "Cam1", but
    // "_mta" alone stays "_mta".
    if (dir.size() > suffix.size() &&
        dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) == 0) {
        dir.erase(dir.size() - suffix.size());
    }
    return dir;
}

bool CCatalogueView::Resolve(CSaveMeta& catalogue, const std::string& name, long deviceId,
                             SDeviceRef* device, std::string* error) {
    std::vector<SDwbRecItem> items;
    const int rc = Items(catalogue, -1, -1, -1, -1, &items);
    if (rc == DWB_ERR_NOT_FOUND) {
        *error = "the catalogue holds no recordings yet (record some with: quorvex record ...)";
        return false;
    }
    if (rc != DWB_OK) {
        *error = "cannot read the catalogue: " + CatalogueCodeText(rc);
        return false;
    }
    // Newest item of each camera; the name and number of a camera stay together.
    std::map<std::string, SDeviceRef> known;
    for (const SDwbRecItem& item : items) {
        SDeviceRef ref{DeviceNameOf(item), item.DeviceID, item.StorageLocationID};
        // Items are in StartTime order, so a later item with the same key overwrites an earlier
        // one and the newest wins. Two cameras with one name but different ids keep separate keys.
        known[ref.name + "#" + std::to_string(ref.deviceId)] = ref;
    }
    std::vector<SDeviceRef> matches;
    for (const auto& [key, ref] : known) {
        // An empty name or a negative id turns that filter off; with neither given, every known
        // camera matches.
        if ((name.empty() || ref.name == name) && (deviceId < 0 || ref.deviceId == deviceId)) {
            matches.push_back(ref);
        }
    }
    std::string list;
    for (const auto& [key, ref] : known) {
        list += (list.empty() ? "" : ", ") + ref.name + " (device id " +
                std::to_string(ref.deviceId) + ")";
    }
    if (matches.size() == 1) {
        *device = matches[0];
        return true;
    }
    if (matches.empty()) {
        const std::string asked =
            !name.empty() ? "\"" + name + "\"" : "with device id " + std::to_string(deviceId);
        *error = "unknown device " + asked + ": the catalogue has recordings of " + list;
        return false;
    }
    *error = "several cameras have recordings: " + list + "; name one with --device";
    return false;
}

}  // namespace qcli
