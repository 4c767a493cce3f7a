/*
 * Runs one metadata frame through the facade: it decodes the frame in each configured slot, takes
 * the frame's time and objects from the first slot, and, when rules, slots and an alert list are
 * all given, gathers each slot's alerts and names them from the rules. Alerts of one frame are
 * appended to the caller's list and then ordered by slot. The static formatters turn alerts into
 * JSON or table lines, scaling positions from the frame's grid to a 320 x 240 space. The rules are
 * held by pointer and must outlive the object.
 */
#include "frame_analysis.h"

#include <quorvex/meta_data_file.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "time_text.h"

namespace qcli {

namespace {

// The search slot has its analytics buffers from the facade's construction on.
constexpr int kDecodeSlot = 1;

}  // namespace

CFrameAnalysis::CFrameAnalysis(CQuorvex& quorvex, const SRules* rules, std::vector<int> slots)
    : m_quorvex(quorvex), m_pRules(rules), m_slots(std::move(slots)) {}

bool CFrameAnalysis::Run(META_DATA& frame, SFrameObjects* objects,
                         std::vector<SFoundAlert>* alerts) {
    if (frame.m_pData == nullptr || frame.m_dataSize <= 0) {
        return false;
    }
    SFrameObjects local;
    SFrameObjects& out = objects != nullptr ? *objects : local;
    out = SFrameObjects();
    CMetaDataFile::GetFrameGrid(frame, &out.gridWidth, &out.gridHeight, &out.blockType);
    // With no slots given, frames decode in kDecodeSlot only, and the check below then skips alert
    // collection because m_slots is empty.
    const std::vector<int> slots = m_slots.empty() ? std::vector<int>{kDecodeSlot} : m_slots;
    // Marks where this frame's alerts start, so the sort at the end reorders only them and leaves
    // alerts of earlier frames in place.
    const size_t firstNew = alerts != nullptr ? alerts->size() : 0;
    for (size_t k = 0; k < slots.size(); ++k) {
        // Each slot decodes into its own frame record, which its engine then reads.
        SDwbMetaObjectsInFrame* decoded = nullptr;
        const bool ok = m_quorvex.GetMetaObjInFrame(slots[k], frame, false, 0, &decoded);
        // A slot without a record or list ends the frame with false, and the sort at the end does
        // not run.
        if (decoded == nullptr || decoded->m_pList == nullptr) {
            return false;
        }
        // Time and objects come from the first slot only; later slots are decoded just for their
        // alerts. Objects are copied only when decoding succeeded, and at most kMetaMaxObjects of
        // them.
        if (k == 0) {
            out.sec = decoded->m_sec;
            out.msec = decoded->m_msec;
            const SDwbMetaObjectList& list = decoded->m_pList[0];
            if (ok) {
                out.objects.assign(list.m_pObject,
                                   list.m_pObject + std::min(list.m_numObject, kMetaMaxObjects));
            }
        }
        if (m_pRules == nullptr || m_slots.empty() || alerts == nullptr) {
            continue;
        }
        // Zeroed first, so a slot the engine leaves unset reads as null and is skipped.
        SDwbAmfAlertInfo* records[kAmfAlertSlots] = {};
        m_quorvex.GetAlarmFromAmf(slots[k], decoded, records);
        for (int slot = 0; slot < kAmfAlertSlots; ++slot) {
            const SDwbAmfAlertInfo* info = records[slot];
            if (info == nullptr) {
                continue;
            }
            // At most kAmfMaxAlertEntries entries are read per slot, whatever m_numAlert says.
            for (uint32_t i = 0; i < info->m_numAlert && i < kAmfMaxAlertEntries; ++i) {
                SFoundAlert a;
                a.slot = slot;
                // The combo slot takes the sequence's name; a filter slot past the end of the
                // rules' filter list keeps an empty rule and event.
                if (slot == kAmfComboSlot) {
                    a.rule = m_pRules->sequenceName;
                    a.event = "sequence";
                } else if (static_cast<size_t>(slot) < m_pRules->filters.size()) {
                    const SRuleFilter& rule = m_pRules->filters[static_cast<size_t>(slot)];
                    a.rule = rule.name;
                    a.event = RuleEventName(rule.setting.m_filter.m_event);
                }
                a.sec = out.sec;
                // Only the part within the second is kept: 1250 gives 250.
                a.msec = out.msec % 1000;
                a.recvTime = frame.m_recvTime;
                // A zero grid falls back to 160 x 120, the struct's defaults, so the scaling in
                // ToJson and Line never divides by zero.
                a.gridWidth = out.gridWidth != 0 ? out.gridWidth : 160;
                a.gridHeight = out.gridHeight != 0 ? out.gridHeight : 120;
                a.entry = info->m_alert[i];
                alerts->push_back(a);
            }
        }
    }
    // One frame's alerts in slot order, whichever engine raised them.
    if (alerts != nullptr) {
        // Stable, so alerts of the same slot keep the order of the engines that raised them; [slot
        // 3, slot 1] becomes [slot 1, slot 3].
        std::stable_sort(
            alerts->begin() + static_cast<std::ptrdiff_t>(firstNew), alerts->end(),
            [](const SFoundAlert& a, const SFoundAlert& b) { return a.slot < b.slot; });
    }
    return true;
}

nlohmann::ordered_json CFrameAnalysis::ToJson(const std::vector<SFoundAlert>& alerts) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SFoundAlert& a : alerts) {
        nlohmann::ordered_json j = {{"time", CTimeText::FormatMs(a.sec, a.msec)},
                                    {"camera_time", static_cast<double>(a.sec) + a.msec / 1000.0},
                                    {"received", CTimeText::Format(a.recvTime)},
                                    {"slot", a.slot},
                                    {"rule", a.rule},
                                    {"event", a.event},
                                    {"object", a.entry.m_objectId},
                                    // Positions in the settings' 320 x 240 space, like the rules.
                                    {"x", a.entry.m_x * 320.0 / a.gridWidth},
                                    {"y", a.entry.m_y * 240.0 / a.gridHeight},
                                    {"speed", a.entry.m_speed},
                                    {"stay_ms", a.entry.m_stayMs},
                                    {"detail", a.entry.m_detail}};
        out.push_back(j);
    }
    return out;
}

std::string CFrameAnalysis::Line(const SFoundAlert& a) {
    char text[256];
    std::string detail;
    if (a.event == "line") {
        // Line events map detail 1 and 2 to a direction; any other value gives no detail text.
        detail = a.entry.m_detail == 1   ? "left-to-right"
                 : a.entry.m_detail == 2 ? "right-to-left"
                                         : "";
    } else if (a.event == "count") {
        detail = "count " + std::to_string(a.entry.m_detail);
    } else if (a.entry.m_stayMs > 0) {
        char stay[32];
        std::snprintf(stay, sizeof(stay), "stay %.1f s", a.entry.m_stayMs / 1000.0);
        detail = stay;
    }
    // The rule name is cut to 16 characters by %-16.16s, and snprintf cuts the whole line at 255
    // characters.
    std::snprintf(text, sizeof(text), "%-12s  %4d  %-16.16s %-10s %6u  (%3.0f,%3.0f)  %s",
                  CTimeText::FormatClock(a.sec, a.msec).c_str(), a.slot, a.rule.c_str(),
                  a.event.c_str(), a.entry.m_objectId, a.entry.m_x * 320.0 / a.gridWidth,
                  a.entry.m_y * 240.0 / a.gridHeight, detail.c_str());
    return text;
}

void CFrameAnalysis::PrintTable(const std::vector<SFoundAlert>& alerts) {
    // Column widths match Line's format; "at" heads the "(x,y)" pair.
    std::printf("%-12s  %4s  %-16s %-10s %6s  %-9s  %s\n", "time", "slot", "rule", "event",
                "object", "at", "detail");
    for (const SFoundAlert& a : alerts) {
        std::printf("%s\n", Line(a).c_str());
    }
}

}  // namespace qcli
