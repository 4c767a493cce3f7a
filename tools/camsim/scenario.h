#ifndef QUORVEX_TOOLS_CAMSIM_SCENARIO_H
#define QUORVEX_TOOLS_CAMSIM_SCENARIO_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meta_encoder.h"

namespace camsim {

// Scripted object tracks that the simulator plays in its stream, so that tests and demos share
// one ground truth. The file format is described in scenarios/README.md.

enum class EObjectKind { kMoving, kUnattended, kRemoved };

// The object block type a kind travels in (0x1001, 0x1002, 0x1003).
uint16_t BlockTypeOf(EObjectKind kind);

// One position of an object: the box centre (x, y) and its size, in grid units, at t
// milliseconds after the scenario's start.
struct SKeyframe {
    int64_t t = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

struct SScenarioObject {
    uint32_t id = 0;
    EObjectKind kind = EObjectKind::kMoving;
    std::vector<SKeyframe> track;  // times strictly increasing; at least one
};

// An object given directly in an explicit frame.
struct SExplicitObject {
    uint32_t id = 0;
    uint16_t x1 = 0;
    uint16_t y1 = 0;
    uint16_t x2 = 0;
    uint16_t y2 = 0;
};

// One part of the stream given explicitly, for exact stream tests.
struct SExplicitFrame {
    int64_t t = 0;
    EObjectKind kind = EObjectKind::kMoving;
    bool fromTracks = true;  // objects: the tracks' objects of this kind present at t
    std::vector<SExplicitObject> objects;
    uint32_t size = 0;   // the data padded to this many bytes; 0: no padding
    bool empty = false;  // a part without any data (Content-Length: 0)
};

struct SScenario {
    std::string name;
    uint16_t gridWidth = 160;
    uint16_t gridHeight = 120;
    double fps = 10;
    uint32_t startSec = 0;  // camera time of t = 0, seconds since 1970 UTC
    uint32_t startMsec = 0;
    int64_t durationMs = 0;  // frames lie in [0, durationMs); a loop advances times by it
    uint32_t frameSize = 0;  // every generated frame's data padded to this size; 0: none
    std::vector<SScenarioObject> objects;
    // When not empty, exactly these parts are sent, in this order, instead of sampling the
    // tracks at the frame rate.
    std::vector<SExplicitFrame> frames;
    // The file's "expected" member, untouched (null when absent), for callers that compare.
    nlohmann::json expected;
};

// One part of the stream.
struct SScenarioFrame {
    int64_t t = 0;  // milliseconds after the scenario's start, loop offset included
    uint32_t sec = 0;
    uint32_t msec = 0;
    uint16_t blockType = 0;  // 0x1001..0x1003; 0 for a part without data
    std::vector<SMetaObject> objects;
    std::vector<uint8_t> data;
};

// Loads a scenario from a file, or from JSON text when the argument's first non-blank
// character is "{". Errors name the source; syntax errors carry "line L, column C", other
// errors the member's path ("objects[2].track[0].t").
bool LoadScenario(const std::string& pathOrText, SScenario* scenario, std::string* error);
bool LoadScenarioFile(const std::string& path, SScenario* scenario, std::string* error);
bool ParseScenario(const std::string& text, const std::string& source, SScenario* scenario,
                   std::string* error);

// Checks what the loader checks beyond the JSON itself, also for scenarios built in code:
// frame times inside the duration, camera times that fit 32 bits, parts that can be encoded
// (object counts, padding) and no unattended and removed objects at the same time.
bool ValidateScenario(const SScenario& scenario, std::string* error);

// The object's box at t, linearly interpolated between its keyframes, halves rounded up and
// clipped to the grid; false when the object is not present at t (before its first or after
// its last keyframe).
bool SampleObject(const SScenarioObject& object, int64_t t, uint16_t gridWidth, uint16_t gridHeight,
                  SMetaObject* box);

// Frame k of the frame rate lies at floor(k * 1000 / fps) milliseconds.
int64_t FrameTime(double fps, uint64_t k);

// The parts of one pass of the scenario; pass `loop` lies loop * durationMs later. At each
// frame time: one part with the moving objects (empty when there are none, so that tracks
// end), then one with the unattended or removed objects present, or an empty one of their
// type at the first frame time after the last of them went. False (with the reason) when
// the scenario does not validate.
bool GenerateFrames(const SScenario& scenario, uint32_t loop, std::vector<SScenarioFrame>* frames,
                    std::string* error);

}  // namespace camsim

#endif  // QUORVEX_TOOLS_CAMSIM_SCENARIO_H
