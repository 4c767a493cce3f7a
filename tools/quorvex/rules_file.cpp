// Reading and writing rules files. Faults are thrown inside the parser as the JSON pointer of
// the member at fault and a message, and turned into a line number at the top.
#include "rules_file.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "json_line_map.h"

namespace qcli {

namespace {

using nlohmann::json;

// The index of each name is the number the settings store: event e is kEventNames[e], and
// collisions and directions work the same way. Choice and ChoiceJson both rely on this order, so
// new names can only be appended.
const char* const kEventNames[kRuleEventCount] = {"present", "enter", "leave",
                                                  "count",   "line",  "unattended"};
const char* const kCollisionNames[] = {"centre", "feet", "touch", "inside", "half"};
const char* const kDirectionNames[] = {"both", "left-to-right", "right-to-left"};

// Limits a filter starts from: the whole 320 x 240 space, any stay, any count.
constexpr int32_t kDefaultMinSize = 2;
constexpr int32_t kDefaultMaxWidth = 320;
constexpr int32_t kDefaultMaxHeight = 240;
constexpr int32_t kDefaultMaxStay = 9999;
constexpr int32_t kDefaultMinCount = 1;
constexpr int32_t kDefaultMaxCount = 9999;
// Stay times are multiplied by 1000 when they are loaded; beyond this they would not fit.
constexpr int64_t kMaxStaySeconds = 2000000;
// Names are kept in the package store's texts.
constexpr size_t kMaxNameLength = 512;

// Thrown by Fail and caught only in CRulesFile::Parse, which turns the pointer into a line.
struct SFault {
    std::string pointer;
    std::string message;
};

[[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
    throw SFault{pointer, message};
}

// The key is escaped with CJsonLineMap::Token so the pointer has the form LineOf looks up. Pointer
// "/filters/0" and key "size" give "/filters/0/size".
std::string Sub(const std::string& pointer, const std::string& key) {
    return pointer + "/" + CJsonLineMap::Token(key);
}

std::string Sub(const std::string& pointer, size_t index) {
    return pointer + "/" + std::to_string(index);
}

// Joins the names with commas for messages: {"x", "y", "total"} gives "x, y, total".
std::string JoinNames(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* n : names) {
        out += (out.empty() ? "" : ", ") + std::string(n);
    }
    return out;
}

// Members other than `allowed` are refused: a misspelt key must not be ignored silently.
void OnlyKeys(const json& object, const std::string& pointer, const std::string& what,
              std::initializer_list<const char*> allowed) {
    // A non-object fails at its own pointer, and an unknown key fails at the member's pointer, so
    // the reported line is the key's.
    if (!object.is_object()) {
        Fail(pointer, what + " must be an object");
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : allowed) {
            known = known || it.key() == key;
        }
        if (!known) {
            Fail(Sub(pointer, it.key()), "unknown member \"" + it.key() + "\" (" + what +
                                             " takes " + JoinNames(allowed) + ")");
        }
    }
}

int64_t Integer(const json& value, const std::string& pointer, int64_t min, int64_t max) {
    int64_t n = 0;
    // Unsigned values are checked against max before conversion, so a number above the int64 range
    // is refused instead of turning negative.
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(max)) {
            Fail(pointer, "too large: at most " + std::to_string(max));
        }
        n = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float counts only when it is whole and within 9e15, where the conversion to int64 is
        // exact: 2.0 is taken as 2 and 2.5 is refused.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) {
            Fail(pointer, "must be a whole number");
        }
        n = static_cast<int64_t>(d);
    } else {
        Fail(pointer, "must be a whole number");
    }
    if (n < min || n > max) {
        Fail(pointer, "must lie within " + std::to_string(min) + " and " + std::to_string(max));
    }
    return n;
}

float Real(const json& value, const std::string& pointer) {
    if (!value.is_number()) {
        Fail(pointer, "must be a number");
    }
    const double d = value.get<double>();
    // The range is checked before narrowing to float, so the result is always finite.
    if (!std::isfinite(d) || std::fabs(d) > 1.0e30) {
        Fail(pointer, "out of range");
    }
    return static_cast<float>(d);
}

std::string Text(const json& value, const std::string& pointer) {
    if (!value.is_string()) {
        Fail(pointer, "must be a text");
    }
    return value.get<std::string>();
}

bool Bool(const json& value, const std::string& pointer) {
    if (!value.is_boolean()) {
        Fail(pointer, "must be true or false");
    }
    return value.get<bool>();
}

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// Each end is checked against [min, max] on its own, and the two ends are not compared with each
// other.
void IntRange(const json& value, const std::string& pointer, int64_t min, int64_t max, int32_t* lo,
              int32_t* hi) {
    if (!value.is_array() || value.size() != 2) {
        Fail(pointer, "must be [lowest, highest]");
    }
    *lo = static_cast<int32_t>(Integer(value[0], Sub(pointer, 0), min, max));
    *hi = static_cast<int32_t>(Integer(value[1], Sub(pointer, 1), min, max));
}

void RealRange(const json& value, const std::string& pointer, float* lo, float* hi) {
    if (!value.is_array() || value.size() != 2) {
        Fail(pointer, "must be [lowest, highest]");
    }
    *lo = Real(value[0], Sub(pointer, 0));
    *hi = Real(value[1], Sub(pointer, 1));
}

// A point list needs 1 to kAmfMaxNodes entries, each [x, y] fitting int32. The count is written
// only after every point has been read.
void Points(const json& value, const std::string& pointer, SHaqPoint* nodes, uint16_t* count) {
    if (!value.is_array() || value.empty()) {
        Fail(pointer, "must be a list of points [x, y]");
    }
    if (value.size() > static_cast<size_t>(kAmfMaxNodes)) {
        Fail(pointer, "has " + std::to_string(value.size()) + " points; at most " +
                          std::to_string(kAmfMaxNodes) + " fit");
    }
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string p = Sub(pointer, i);
        if (!value[i].is_array() || value[i].size() != 2) {
            Fail(p, "a point must be [x, y]");
        }
        nodes[i].m_x = static_cast<int32_t>(Integer(value[i][0], Sub(p, 0), kI32Min, kI32Max));
        nodes[i].m_y = static_cast<int32_t>(Integer(value[i][1], Sub(p, 1), kI32Min, kI32Max));
    }
    *count = static_cast<uint16_t>(value.size());
}

// A named choice, or its number as the settings hold it.
uint16_t Choice(const json& value, const std::string& pointer, const char* const* names,
                size_t count, const std::string& what) {
    // A number is taken as the stored value up to 65535 without being checked against the table;
    // ChoiceJson writes such values back as numbers.
    if (value.is_number()) {
        return static_cast<uint16_t>(Integer(value, pointer, 0, 65535));
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        for (size_t i = 0; i < count; ++i) {
            if (text == names[i]) {
                return static_cast<uint16_t>(i);
            }
        }
        // "center" is accepted as a spelling of the first collision name only.
        if (text == "center" && names == kCollisionNames) {
            return 0;
        }
    }
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        list += (i == 0 ? "" : ", ") + std::string(names[i]);
    }
    // Every other value, including a text that names nothing and a value that is neither text nor
    // number, fails with the list of names.
    Fail(pointer, "unknown " + what + " " + value.dump() + " (one of " + list + ")");
}

SRuleFilter ParseFilter(const json& rule, const std::string& pointer, size_t index) {
    SRuleFilter out;
    // The event is read first because the members allowed depend on it.
    if (!rule.is_object()) {
        Fail(pointer, "a filter must be an object");
    }
    auto eventIt = rule.find("event");
    if (eventIt == rule.end()) {
        Fail(pointer, "filter " + std::to_string(index) + " has no \"event\"");
    }
    const std::string eventPointer = Sub(pointer, "event");
    const std::string eventText = Text(*eventIt, eventPointer);
    int event = -1;
    // Names are distinct, so at most one event matches even without a break.
    for (int e = 0; e < kRuleEventCount; ++e) {
        if (eventText == kEventNames[e]) {
            event = e;
        }
    }
    if (event < 0) {
        Fail(eventPointer, "Unknown event. \"" + eventText +
                               "\" is not one of present, enter, leave, count, line, unattended");
    }
    const bool isLine = event == kEventLine;
    // "stay" is taken only by present, leave and unattended filters, "count" only by count
    // filters, and "line" and "direction" only by line filters. "speed" is refused for unattended
    // filters.
    switch (event) {
        case kEventPresent:
        case kEventLeave:
            OnlyKeys(rule, pointer, std::string("a ") + eventText + " filter",
                     {"name", "event", "area", "size", "speed", "stay", "collision", "sparse_ms",
                      "enabled"});
            break;
        case kEventEnter:
            OnlyKeys(
                rule, pointer, "an enter filter",
                {"name", "event", "area", "size", "speed", "collision", "sparse_ms", "enabled"});
            break;
        case kEventCount:
            OnlyKeys(rule, pointer, "a count filter",
                     {"name", "event", "area", "size", "speed", "count", "collision", "sparse_ms",
                      "enabled"});
            break;
        case kEventLine:
            OnlyKeys(
                rule, pointer, "a line filter",
                {"name", "event", "line", "direction", "size", "speed", "sparse_ms", "enabled"});
            break;
        default:
            OnlyKeys(
                rule, pointer, "an unattended filter",
                {"name", "event", "area", "size", "stay", "collision", "sparse_ms", "enabled"});
            break;
    }

    // An unnamed filter is called by its index, "filter 2" for the third. UniqueNames checks these
    // names like any others.
    out.name = "filter " + std::to_string(index);
    if (auto it = rule.find("name"); it != rule.end()) {
        out.name = Text(*it, Sub(pointer, "name"));
    }
    SDwbAmfFilter& f = out.setting.m_filter;
    // Starting from BlankAmfFilter, every field not set here or by the file keeps that blank
    // value.
    f = BlankAmfFilter();
    f.m_event = static_cast<uint16_t>(event);
    f.m_minWidth = kDefaultMinSize;
    f.m_maxWidth = kDefaultMaxWidth;
    f.m_minHeight = kDefaultMinSize;
    f.m_maxHeight = kDefaultMaxHeight;
    // Speed limits apply only where the file asks for them.
    f.m_enableDv = false;
    f.m_minStay = 0;
    f.m_maxStay = kDefaultMaxStay;
    f.m_minCapacity = kDefaultMinCount;
    f.m_maxCapacity = kDefaultMaxCount;
    out.setting.m_active = true;
    if (auto it = rule.find("enabled"); it != rule.end()) {
        out.setting.m_active = Bool(*it, Sub(pointer, "enabled"));
    }

    const char* shape = isLine ? "line" : "area";
    auto shapeIt = rule.find(shape);
    if (shapeIt == rule.end()) {
        Fail(pointer, std::string("a ") + eventText + " filter needs \"" + shape + "\"");
    }
    // Line filters read their points from "line" and all others from "area", and the member is
    // required.
    Points(*shapeIt, Sub(pointer, shape), f.m_nodeList, &f.m_numNode);

    if (auto it = rule.find("size"); it != rule.end()) {
        const std::string p = Sub(pointer, "size");
        OnlyKeys(*it, p, "size", {"width", "height"});
        if (auto w = it->find("width"); w != it->end()) {
            IntRange(*w, Sub(p, "width"), kI32Min, kI32Max, &f.m_minWidth, &f.m_maxWidth);
        }
        if (auto h = it->find("height"); h != it->end()) {
            IntRange(*h, Sub(p, "height"), kI32Min, kI32Max, &f.m_minHeight, &f.m_maxHeight);
        }
    }
    if (auto it = rule.find("speed"); it != rule.end()) {
        const std::string p = Sub(pointer, "speed");
        OnlyKeys(*it, p, "speed", {"x", "y", "total"});
        if (auto x = it->find("x"); x != it->end()) {
            RealRange(*x, Sub(p, "x"), &f.m_minDx, &f.m_maxDx);
            // A speed axis is enabled only when listed. m_enableDx and m_enableDy otherwise keep
            // BlankAmfFilter's values, while m_enableDv was set false above.
            f.m_enableDx = true;
        }
        if (auto y = it->find("y"); y != it->end()) {
            RealRange(*y, Sub(p, "y"), &f.m_minDy, &f.m_maxDy);
            f.m_enableDy = true;
        }
        if (auto v = it->find("total"); v != it->end()) {
            RealRange(*v, Sub(p, "total"), &f.m_minDv, &f.m_maxDv);
            f.m_enableDv = true;
        }
    }
    if (auto it = rule.find("stay"); it != rule.end()) {
        const std::string p = Sub(pointer, "stay");
        if (event == kEventUnattended) {
            // The upper limit is the library's: ten seconds above the lower one.
            if (it->is_array()) {
                Fail(p, "an unattended filter takes one stay time in seconds");
            }
            // An unattended filter sets only m_minStay, and m_maxStay stays kDefaultMaxStay. At
            // most 2000000 seconds keeps the stay times 1000 within int32: 2e9 is below
            // 2147483647.
            f.m_minStay = static_cast<int32_t>(Integer(*it, p, -kMaxStaySeconds, kMaxStaySeconds));
        } else {
            IntRange(*it, p, -kMaxStaySeconds, kMaxStaySeconds, &f.m_minStay, &f.m_maxStay);
        }
    }
    if (auto it = rule.find("count"); it != rule.end()) {
        IntRange(*it, Sub(pointer, "count"), kI32Min, kI32Max, &f.m_minCapacity, &f.m_maxCapacity);
    }
    if (auto it = rule.find("collision"); it != rule.end()) {
        f.m_collision = Choice(*it, Sub(pointer, "collision"), kCollisionNames, 5, "collision");
    }
    if (auto it = rule.find("direction"); it != rule.end()) {
        f.m_direction = Choice(*it, Sub(pointer, "direction"), kDirectionNames, 3, "direction");
    }
    if (auto it = rule.find("sparse_ms"); it != rule.end()) {
        // Zero is allowed; FilterJson leaves sparse_ms out when it is 0.
        f.m_sparseAlertInterval =
            static_cast<int32_t>(Integer(*it, Sub(pointer, "sparse_ms"), 0, kI32Max));
    }
    return out;
}

SRuleMask ParseMask(const json& rule, const std::string& pointer, size_t index) {
    SRuleMask out;
    // A mask allows only these three members, and "area" is required.
    OnlyKeys(rule, pointer, "a mask", {"name", "area", "enabled"});
    out.name = "mask " + std::to_string(index);
    if (auto it = rule.find("name"); it != rule.end()) {
        out.name = Text(*it, Sub(pointer, "name"));
    }
    out.setting.m_active = true;
    if (auto it = rule.find("enabled"); it != rule.end()) {
        out.setting.m_active = Bool(*it, Sub(pointer, "enabled"));
    }
    auto area = rule.find("area");
    if (area == rule.end()) {
        Fail(pointer, "a mask needs \"area\"");
    }
    Points(*area, Sub(pointer, "area"), out.setting.m_area.m_nodeList,
           &out.setting.m_area.m_numNode);
    return out;
}

void ParseSequence(const json& rule, const std::string& pointer, SRules* rules) {
    // Step names are matched against rules->filters, so the filters must already be parsed;
    // ParseDocument reads the sequence last.
    OnlyKeys(rule, pointer, "the sequence", {"name", "steps", "within", "sparse_ms"});
    rules->hasSequence = true;
    rules->sequenceName = "sequence";
    if (auto it = rule.find("name"); it != rule.end()) {
        rules->sequenceName = Text(*it, Sub(pointer, "name"));
    }
    SDwbAmfComboFilter& c = rules->sequence.m_combo;
    // Every step starts as kAmfComboUnused, so slots beyond the listed steps stay unused and the
    // intervals start at zero.
    c = SDwbAmfComboFilter{};
    for (uint8_t& n : c.m_filterNo) {
        n = kAmfComboUnused;
    }
    rules->sequence.m_active = true;
    auto steps = rule.find("steps");
    const std::string stepsPointer = Sub(pointer, "steps");
    if (steps == rule.end() || !steps->is_array() || steps->empty()) {
        // A missing "steps" fails at the sequence's pointer; a wrong type or an empty list fails
        // at the steps' pointer.
        Fail(steps == rule.end() ? pointer : stepsPointer,
             "the sequence needs \"steps\": the names of two or three filters in order");
    }
    if (steps->size() > static_cast<size_t>(kMaxSequenceSteps)) {
        Fail(stepsPointer, "a sequence has at most three steps");
    }
    for (size_t i = 0; i < steps->size(); ++i) {
        const json& step = (*steps)[i];
        const std::string p = Sub(stepsPointer, i);
        int slot = -1;
        if (step.is_string()) {
            // UniqueNames has already run on the filters, so at most one name matches.
            for (size_t k = 0; k < rules->filters.size(); ++k) {
                if (rules->filters[k].name == step.get<std::string>()) {
                    slot = static_cast<int>(k);
                }
            }
            if (slot < 0) {
                Fail(p, "no filter is named " + step.dump());
            }
        } else {
            // A numeric step is a filter index, bounded first by kMaxRuleFilters - 1 and then by
            // the filters actually read.
            slot = static_cast<int>(Integer(step, p, 0, kMaxRuleFilters - 1));
            if (static_cast<size_t>(slot) >= rules->filters.size()) {
                Fail(p, "there is no filter " + std::to_string(slot));
            }
        }
        c.m_filterNo[i] = static_cast<uint8_t>(slot);
    }
    if (auto it = rule.find("within"); it != rule.end()) {
        const std::string p = Sub(pointer, "within");
        // The list may hold at most one time fewer than there are steps: two steps allow one time,
        // three allow two. Entry i fills m_interval[i], and unlisted entries stay 0.
        if (!it->is_array() || it->size() + 1 > steps->size()) {
            Fail(p, "must list at most one time (seconds, 0: no limit) per step after the first");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            c.m_interval[i] = static_cast<uint32_t>(Integer((*it)[i], Sub(p, i), 0, 0xFFFFFFFFll));
        }
    }
    if (auto it = rule.find("sparse_ms"); it != rule.end()) {
        c.m_sparseAlertInterval =
            static_cast<int32_t>(Integer(*it, Sub(pointer, "sparse_ms"), 0, kI32Max));
    }
}

template <typename T>
void UniqueNames(const std::vector<T>& items, const std::string& pointer, const char* what) {
    for (size_t i = 0; i < items.size(); ++i) {
        // A name must have 1 to kMaxNameLength characters. Each name is compared with all earlier
        // ones, so a duplicate is reported at the later entry's name.
        if (items[i].name.empty() || items[i].name.size() > kMaxNameLength) {
            Fail(Sub(Sub(pointer, i), "name"),
                 std::string("a ") + what + " name has 1 to 512 characters");
        }
        for (size_t k = 0; k < i; ++k) {
            if (items[k].name == items[i].name) {
                Fail(Sub(Sub(pointer, i), "name"),
                     std::string("two ") + what + "s are named \"" + items[i].name + "\"");
            }
        }
    }
}

void ParseDocument(const json& doc, SRules* rules, const CJsonLineMap& lines) {
    // "description" is type-checked only and is not kept in the rules.
    OnlyKeys(doc, "", "a rules file", {"description", "filters", "masks", "sequence"});
    if (auto it = doc.find("description"); it != doc.end()) {
        Text(*it, "/description");
    }
    if (auto it = doc.find("filters"); it != doc.end()) {
        // The line is taken before the type check, so LocateFault can point at the filters list
        // for faults of the set as a whole. Without "filters" it keeps the SRules default.
        rules->filtersLine = lines.LineOf("/filters");
        if (!it->is_array()) {
            Fail("/filters", "\"filters\" must be a list");
        }
        if (it->size() > static_cast<size_t>(kMaxRuleFilters)) {
            // The fault points at the first surplus entry, "/filters/6", so the line is the
            // seventh filter's.
            Fail(Sub("/filters", static_cast<size_t>(kMaxRuleFilters)),
                 "at most 6 filters per camera");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const std::string p = Sub("/filters", i);
            SRuleFilter f = ParseFilter((*it)[i], p, i);
            f.line = lines.LineOf(p);
            rules->filters.push_back(f);
        }
        UniqueNames(rules->filters, "/filters", "filter");
    }
    if (auto it = doc.find("masks"); it != doc.end()) {
        if (!it->is_array()) {
            Fail("/masks", "\"masks\" must be a list");
        }
        if (it->size() > static_cast<size_t>(kMaxRuleMasks)) {
            // The same rule as for filters: the pointer names the first mask past the limit.
            Fail(Sub("/masks", static_cast<size_t>(kMaxRuleMasks)), "at most 6 masks per camera");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const std::string p = Sub("/masks", i);
            SRuleMask m = ParseMask((*it)[i], p, i);
            m.line = lines.LineOf(p);
            rules->masks.push_back(m);
        }
        UniqueNames(rules->masks, "/masks", "mask");
    }
    if (auto it = doc.find("sequence"); it != doc.end()) {
        ParseSequence(*it, "/sequence", rules);
        rules->sequenceLine = lines.LineOf("/sequence");
    }
}

using ojson = nlohmann::ordered_json;

ojson PointsJson(const SHaqPoint* nodes, uint16_t count) {
    ojson out = ojson::array();
    // The count is clamped to kAmfMaxNodes, as when the points are read.
    for (int i = 0; i < count && i < kAmfMaxNodes; ++i) {
        out.push_back({nodes[i].m_x, nodes[i].m_y});
    }
    return out;
}

ojson ChoiceJson(uint16_t value, const char* const* names, size_t count) {
    // A value beyond the table is written as a number, which Choice reads back unchanged.
    return value < count ? ojson(names[value]) : ojson(value);
}

// Only values that differ from the parser's defaults are written, so parsing the output gives the
// same setting. A filter whose event is outside the table gets only its name and number.
ojson FilterJson(const SRuleFilter& rule) {
    const SDwbAmfFilter& f = rule.setting.m_filter;
    ojson out = ojson::object();
    out["name"] = rule.name;
    const int event = f.m_event;
    if (event >= kRuleEventCount) {
        out["event"] = event;  // not a file's event: left for the reader to see
        return out;
    }
    out["event"] = kEventNames[event];
    out[event == kEventLine ? "line" : "area"] = PointsJson(f.m_nodeList, f.m_numNode);
    ojson size = ojson::object();
    // Width and height are compared with their defaults as pairs: width [2, 320] is left out,
    // while [2, 100] is written.
    if (f.m_minWidth != kDefaultMinSize || f.m_maxWidth != kDefaultMaxWidth) {
        size["width"] = {f.m_minWidth, f.m_maxWidth};
    }
    if (f.m_minHeight != kDefaultMinSize || f.m_maxHeight != kDefaultMaxHeight) {
        size["height"] = {f.m_minHeight, f.m_maxHeight};
    }
    if (!size.empty()) {
        out["size"] = size;
    }
    // Speed is not written for unattended filters, because ParseFilter refuses that member for
    // them.
    if (event != kEventUnattended) {
        ojson speed = ojson::object();
        if (f.m_enableDx) {
            speed["x"] = {f.m_minDx, f.m_maxDx};
        }
        if (f.m_enableDy) {
            speed["y"] = {f.m_minDy, f.m_maxDy};
        }
        if (f.m_enableDv) {
            speed["total"] = {f.m_minDv, f.m_maxDv};
        }
        if (!speed.empty()) {
            out["speed"] = speed;
        }
    }
    if (event == kEventUnattended) {
        // An unattended filter's stay is always written, as the single number the parser expects.
        out["stay"] = f.m_minStay;
    } else if ((event == kEventPresent || event == kEventLeave) &&
               (f.m_minStay != 0 || f.m_maxStay != kDefaultMaxStay)) {
        out["stay"] = {f.m_minStay, f.m_maxStay};
    }
    if (event == kEventCount &&
        (f.m_minCapacity != kDefaultMinCount || f.m_maxCapacity != kDefaultMaxCount)) {
        out["count"] = {f.m_minCapacity, f.m_maxCapacity};
    }
    if (event != kEventLine && f.m_collision != 0) {
        out["collision"] = ChoiceJson(f.m_collision, kCollisionNames, 5);
    }
    // Direction 0 is the first name, "both", which the parser already assumes when the member is
    // absent.
    if (event == kEventLine && f.m_direction != 0) {
        out["direction"] = ChoiceJson(f.m_direction, kDirectionNames, 3);
    }
    if (f.m_sparseAlertInterval != 0) {
        out["sparse_ms"] = f.m_sparseAlertInterval;
    }
    if (!rule.setting.m_active) {
        out["enabled"] = false;
    }
    return out;
}

// Speed bounds are compared only when their axis is enabled, because FilterJson does not write
// disabled bounds and they can differ after a round trip.
bool SameFilter(const SDwbAmfFilter& a, const SDwbAmfFilter& b) {
    if (a.m_numNode != b.m_numNode) {
        return false;
    }
    for (int i = 0; i < a.m_numNode && i < kAmfMaxNodes; ++i) {
        if (a.m_nodeList[i].m_x != b.m_nodeList[i].m_x ||
            a.m_nodeList[i].m_y != b.m_nodeList[i].m_y) {
            return false;
        }
    }
    return a.m_event == b.m_event && a.m_minWidth == b.m_minWidth && a.m_maxWidth == b.m_maxWidth &&
           a.m_minHeight == b.m_minHeight && a.m_maxHeight == b.m_maxHeight &&
           a.m_enableDx == b.m_enableDx && a.m_enableDy == b.m_enableDy &&
           a.m_enableDv == b.m_enableDv &&
           (!a.m_enableDx || (a.m_minDx == b.m_minDx && a.m_maxDx == b.m_maxDx)) &&
           (!a.m_enableDy || (a.m_minDy == b.m_minDy && a.m_maxDy == b.m_maxDy)) &&
           (!a.m_enableDv || (a.m_minDv == b.m_minDv && a.m_maxDv == b.m_maxDv)) &&
           a.m_minStay == b.m_minStay && a.m_maxStay == b.m_maxStay &&
           a.m_minCapacity == b.m_minCapacity && a.m_maxCapacity == b.m_maxCapacity &&
           a.m_direction == b.m_direction && a.m_collision == b.m_collision &&
           a.m_sparseAlertInterval == b.m_sparseAlertInterval;
}

}  // namespace

const char* RuleEventName(int event) {
    return event >= 0 && event < kRuleEventCount ? kEventNames[event] : "unknown";
}

bool CRulesFile::Parse(const std::string& text, SRules* rules, SRulesError* error) {
    *rules = SRules();
    CJsonLineMap lines;
    std::string syntax;
    int line = 0;
    int column = 0;
    // CJsonLineMap::Build reports syntax faults with line and column and builds the
    // pointer-to-line map that turns SFault pointers into lines.
    if (!lines.Build(text, &syntax, &line, &column)) {
        *error = SRulesError{line, column, syntax};
        return false;
    }
    try {
        const json doc = json::parse(text);
        ParseDocument(doc, rules, lines);
    } catch (const SFault& fault) {
        *error = SRulesError{lines.LineOf(fault.pointer), 0, fault.message};
        *rules = SRules();
        return false;
    } catch (const json::exception& ex) {
        *error = SRulesError{1, 0, ex.what()};
        *rules = SRules();
        return false;
    }
    return true;
}

bool CRulesFile::Load(const std::string& path, SRules* rules, SRulesError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = SRulesError{0, 0, "cannot read the file"};
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        *error = SRulesError{0, 0, "cannot read the file"};
        return false;
    }
    return Parse(text.str(), rules, error);
}

ojson CRulesFile::ToJson(const SRules& rules) {
    ojson out = ojson::object();
    ojson filters = ojson::array();
    for (const SRuleFilter& f : rules.filters) {
        filters.push_back(FilterJson(f));
    }
    // "filters" is always written, even as an empty list; masks and the sequence are written only
    // when present. ordered_json keeps the insertion order in the output.
    out["filters"] = filters;
    if (!rules.masks.empty()) {
        ojson masks = ojson::array();
        for (const SRuleMask& m : rules.masks) {
            ojson mask = {
                {"name", m.name},
                {"area", PointsJson(m.setting.m_area.m_nodeList, m.setting.m_area.m_numNode)}};
            if (!m.setting.m_active) {
                mask["enabled"] = false;
            }
            masks.push_back(mask);
        }
        out["masks"] = masks;
    }
    if (rules.hasSequence) {
        const SDwbAmfComboFilter& c = rules.sequence.m_combo;
        ojson steps = ojson::array();
        int count = 0;
        // Steps stop at the first unused entry. A slot outside the filter list is written as a
        // number.
        for (int i = 0; i < kMaxSequenceSteps && c.m_filterNo[i] != kAmfComboUnused; ++i) {
            const size_t slot = c.m_filterNo[i];
            steps.push_back(slot < rules.filters.size() ? ojson(rules.filters[slot].name)
                                                        : ojson(slot));
            ++count;
        }
        ojson seq = {{"name", rules.sequenceName}, {"steps", steps}};
        ojson within = ojson::array();
        // "within" has one entry per step after the first, up to two, and is written only if one
        // of them is nonzero: three steps with intervals 0 and 30 give [0, 30].
        for (int i = 0; i + 1 < count && i < 2; ++i) {
            within.push_back(c.m_interval[i]);
        }
        if ((count > 1 && c.m_interval[0] != 0) || (count > 2 && c.m_interval[1] != 0)) {
            seq["within"] = within;
        }
        if (c.m_sparseAlertInterval != 0) {
            seq["sparse_ms"] = c.m_sparseAlertInterval;
        }
        out["sequence"] = seq;
    }
    return out;
}

namespace {

// Compact JSON with a blank after each comma and colon.
std::string Inline(const ojson& value) {
    // Recursion keeps nested objects and arrays on one line; scalars use dump.
    if (value.is_object()) {
        std::string out = "{";
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += (it == value.begin() ? "" : ", ") + ojson(it.key()).dump() + ": " +
                   Inline(it.value());
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (size_t i = 0; i < value.size(); ++i) {
            out += (i == 0 ? "" : ", ") + Inline(value[i]);
        }
        return out + "]";
    }
    return value.dump();
}

}  // namespace

// Each top-level member goes on its own line. A non-empty array puts each element on a line
// indented four blanks, with every element written by Inline, so each filter takes one line.
std::string CRulesFile::Format(const ojson& document) {
    std::string out = "{\n";
    for (auto it = document.begin(); it != document.end(); ++it) {
        out += "  " + ojson(it.key()).dump() + ": ";
        if (it.value().is_array() && !it.value().empty()) {
            out += "[\n";
            for (size_t i = 0; i < it.value().size(); ++i) {
                out += "    " + Inline(it.value()[i]) + (i + 1 < it.value().size() ? ",\n" : "\n");
            }
            out += "  ]";
        } else {
            out += Inline(it.value());
        }
        // The last member gets no comma, which keeps the output valid JSON.
        out += std::next(it) != document.end() ? ",\n" : "\n";
    }
    return out + "}\n";
}

bool CRulesFile::SameSettings(const SRules& a, const SRules& b) {
    // Only what a file can express is compared: names, enabled flags, settings and the sequence.
    // Line numbers are not compared.
    if (a.filters.size() != b.filters.size() || a.masks.size() != b.masks.size() ||
        a.hasSequence != b.hasSequence) {
        return false;
    }
    for (size_t i = 0; i < a.filters.size(); ++i) {
        if (a.filters[i].name != b.filters[i].name ||
            a.filters[i].setting.m_active != b.filters[i].setting.m_active ||
            !SameFilter(a.filters[i].setting.m_filter, b.filters[i].setting.m_filter)) {
            return false;
        }
    }
    for (size_t i = 0; i < a.masks.size(); ++i) {
        const SDwbAmfNonDetectionArea& x = a.masks[i].setting.m_area;
        const SDwbAmfNonDetectionArea& y = b.masks[i].setting.m_area;
        if (a.masks[i].name != b.masks[i].name ||
            a.masks[i].setting.m_active != b.masks[i].setting.m_active ||
            x.m_numNode != y.m_numNode) {
            return false;
        }
        for (int k = 0; k < x.m_numNode && k < kAmfMaxNodes; ++k) {
            if (x.m_nodeList[k].m_x != y.m_nodeList[k].m_x ||
                x.m_nodeList[k].m_y != y.m_nodeList[k].m_y) {
                return false;
            }
        }
    }
    if (a.hasSequence) {
        const SDwbAmfComboFilter& x = a.sequence.m_combo;
        const SDwbAmfComboFilter& y = b.sequence.m_combo;
        // All kMaxSequenceSteps entries are compared, including the unused markers.
        for (int i = 0; i < kMaxSequenceSteps; ++i) {
            if (x.m_filterNo[i] != y.m_filterNo[i]) {
                return false;
            }
        }
        if (a.sequenceName != b.sequenceName || x.m_interval[0] != y.m_interval[0] ||
            x.m_interval[1] != y.m_interval[1] ||
            x.m_sparseAlertInterval != y.m_sparseAlertInterval) {
            return false;
        }
    }
    return true;
}

}  // namespace qcli
