#ifndef QUORVEX_TOOLS_QUORVEX_SEARCH_OPTIONS_H
#define QUORVEX_TOOLS_QUORVEX_SEARCH_OPTIONS_H

#include <string>
#include <vector>

#include "frame_analysis.h"
#include "plot_options.h"

namespace qcli {

class CCliContext;

// quorvex search: rules run over a camera's recordings of a time range.
struct SSearchOptions : SRecordingOptions {
    std::string rulesFile;
    int package = -1;
    bool json = false;
    bool quiet = false;
};

// Searches; the alerts found go to `found` when it is given.
int RunSearch(CCliContext& context, const SSearchOptions& options, std::vector<SFoundAlert>* found);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_SEARCH_OPTIONS_H
