#ifndef QUORVEX_TOOLS_QUORVEX_PLAY_OPTIONS_H
#define QUORVEX_TOOLS_QUORVEX_PLAY_OPTIONS_H

#include <cstdint>
#include <string>

#include "plot_options.h"

namespace qcli {

class CCliContext;

// quorvex play: a camera's recording replayed through the library's player.
struct SPlayOptions : SRecordingOptions {
    bool backward = false;
    bool step = false;   // as fast as the frames can be read, instead of their recorded pace
    double speed = 1.0;  // paced replay: times the recorded pace
    long limit = 0;      // frames at most; 0: all
    bool quiet = false;  // the summary only
};

struct SPlayResult {
    long frames = 0;
    long objects = 0;
    int64_t first = 0;  // reception times of the first and last frame played
    int64_t last = 0;
};

int RunPlay(CCliContext& context, const SPlayOptions& options, SPlayResult* result);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_PLAY_OPTIONS_H
