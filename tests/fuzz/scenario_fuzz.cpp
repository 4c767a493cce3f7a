// The scenario loader of the camera simulator reads files that people write by hand; it must
// refuse any text with a message and never crash. A scenario it accepts must also generate
// (bounded here, since a valid file may legitimately describe days of frames).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camsim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    camsim::SScenario scenario;
    std::string error;
    if (!camsim::ParseScenario(text, "fuzz", &scenario, &error)) {
        if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return 0;
    }
    if (scenario.fps <= 0 || static_cast<double>(scenario.durationMs) * scenario.fps > 2.0e6 ||
        scenario.frames.size() > 2000 || scenario.frameSize > 65536) {
        return 0;
    }
    std::vector<camsim::SScenarioFrame> frames;
    if (camsim::GenerateFrames(scenario, 1, &frames, &error) && scenario.frames.empty()) {
        // Sampled frames of the second pass lie one duration later, within that pass.
        for (const camsim::SScenarioFrame& frame : frames) {
            if (frame.t < scenario.durationMs || frame.t >= 2 * scenario.durationMs) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
