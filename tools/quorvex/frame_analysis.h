#ifndef QUORVEX_TOOLS_QUORVEX_FRAME_ANALYSIS_H
#define QUORVEX_TOOLS_QUORVEX_FRAME_ANALYSIS_H

#include <quorvex/quorvex.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rules_file.h"

namespace qcli {

// One alert: which rule fired in which frame, and the engine's entry (object, position in the
// frame's grid units, speed, time inside, detail).
struct SFoundAlert {
    int slot = 0;  // filter setting 0 to 5, or 6 for the sequence
    std::string rule;
    std::string event;
    uint32_t sec = 0;  // the frame's time: the camera's, from its time block
    uint32_t msec = 0;
    int32_t recvTime = 0;  // when the recorder received the frame
    uint16_t gridWidth = 160;
    uint16_t gridHeight = 120;
    SDwbAmfAlertEntry entry{};
};

// The objects of one frame, with the grid their boxes are given in.
struct SFrameObjects {
    uint32_t sec = 0;
    uint32_t msec = 0;
    uint16_t blockType = 0;
    uint16_t gridWidth = 0;
    uint16_t gridHeight = 0;
    std::vector<SHaqMetaBinaryObjectData> objects;
};

// Runs frames through a camera slot of the facade the way a host does live: decoded with
// GetMetaObjInFrame, evaluated with GetAlarmFromAmf against the rules loaded into the slot.
class CFrameAnalysis {
public:
    // The frames run through the engines of `slots` (CRuleEngines), whose alerts `rules` names;
    // with no slots only the objects are decoded.
    CFrameAnalysis(CQuorvex& quorvex, const SRules* rules, std::vector<int> slots);

    // False for a frame without data (the end mark of a recording), which the engine must not
    // see: its clock would jump. Alerts are appended.
    bool Run(META_DATA& frame, SFrameObjects* objects, std::vector<SFoundAlert>* alerts);

    // The alerts as JSON objects, and as a table on standard output.
    static nlohmann::ordered_json ToJson(const std::vector<SFoundAlert>& alerts);
    static void PrintTable(const std::vector<SFoundAlert>& alerts);
    // One line for an alert, as the table has it.
    static std::string Line(const SFoundAlert& alert);

private:
    CQuorvex& m_quorvex;
    const SRules* m_pRules;
    std::vector<int> m_slots;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_FRAME_ANALYSIS_H
