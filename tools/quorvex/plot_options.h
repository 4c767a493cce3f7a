#ifndef QUORVEX_TOOLS_QUORVEX_PLOT_OPTIONS_H
#define QUORVEX_TOOLS_QUORVEX_PLOT_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame_analysis.h"

namespace CLI {
class App;
}

namespace qcli {

class CCliContext;

// What the commands that read a camera's recordings share on their command line.
struct SRecordingOptions {
    std::string db;
    std::string root = "recordings";
    std::string device;
    long deviceId = -1;
    std::string from;
    std::string to;
};

struct SPlotOptions : SRecordingOptions {
    std::string rulesFile;
    int package = -1;
    std::string out = "plot.svg";
};

void AddRecordingOptions(CLI::App* sub, SRecordingOptions* options);
// The range of --from and --to (-1 for either not given); false with the reason.
bool ParseRange(const SRecordingOptions& options, int64_t* from, int64_t* to, std::string* error);
// Draws the plot; the alerts found go to `found` when it is given.
int RunPlot(CCliContext& context, const SPlotOptions& options, std::vector<SFoundAlert>* found);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_PLOT_OPTIONS_H
