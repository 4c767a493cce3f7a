#ifndef QUORVEX_TOOLS_QUORVEX_CATALOGUE_VIEW_H
#define QUORVEX_TOOLS_QUORVEX_CATALOGUE_VIEW_H

#include <quorvex/save_meta.h>

#include <string>
#include <vector>

namespace qcli {

// A camera as the catalogue knows it: the device name of its recording folder and the keys
// of its items.
struct SDeviceRef {
    std::string name;
    long deviceId = -1;
    long storageId = -1;
};

// The catalogue's recording items as lists in time order, and cameras found by name or number.
class CCatalogueView {
public:
    // Items overlapping [from, to] (-1 for either: unbounded) of a device (-1: any), oldest
    // first. DWB_OK, DWB_ERR_NOT_FOUND for none, or another catalogue code.
    static int Items(CSaveMeta& catalogue, long deviceId, long storageId, long from, long to,
                     std::vector<SDwbRecItem>* items);
    // "Cam1" for the folder "Cam1_mta/".
    static std::string DeviceNameOf(const SDwbRecItem& item);
    // The camera named `name`, or numbered `deviceId` (-1: not given); with neither, the only
    // camera the catalogue has. False with a message that names what is known.
    static bool Resolve(CSaveMeta& catalogue, const std::string& name, long deviceId,
                        SDeviceRef* device, std::string* error);
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_CATALOGUE_VIEW_H
