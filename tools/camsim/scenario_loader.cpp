// Reading scenario files: JSON through nlohmann-json, then every member checked with the path
// of the member in the message, so that a mistake in a hand-written file is found at once.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "scenario.h"

namespace camsim {

namespace {

using nlohmann::json;

// 16 * 1024 * 1024 = 16777216 bytes, the largest padded size accepted for frame_size and for a
// frame's size.
constexpr uint32_t kMaxFrameSize = 16u * 1024u * 1024u;

// Writes messages of the form "source: path: message", leaving out the path when it is empty, e.g.
// "a.json: objects[2].track[0].t: missing". Each reader method returns false after writing, so
// parsing stops at the first mistake.
class CReader {
public:
    CReader(std::string source, std::string* error) : m_source(std::move(source)), m_error(error) {}

    // Always returns false, so callers can write return r.Fail(...).
    bool Fail(const std::string& path, const std::string& message) {
        *m_error = m_source + ": " + (path.empty() ? std::string() : path + ": ") + message;
        return false;
    }

    // Members other than `allowed` are refused: a misspelt key must not be ignored silently.
    bool OnlyKeys(const json& object, const std::string& path,
                  std::initializer_list<const char*> allowed) {
        // The root and the grid are checked to be objects here, before members are looked up in
        // them.
        if (!object.is_object()) {
            return Fail(path, "must be an object");
        }
        // Each member is compared with every allowed key, and the first unknown one is reported
        // with its path.
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* key : allowed) {
                known = known || it.key() == key;
            }
            if (!known) {
                return Fail(Join(path, it.key()), "unknown member");
            }
        }
        return true;
    }

    // An integral number within [min, max]; absent members keep *out when not required.
    bool Int(const json& object, const std::string& path, const char* key, int64_t min, int64_t max,
             bool required, int64_t* out) {
        auto it = object.find(key);
        if (it == object.end()) {
            // An absent optional member leaves *out as the caller set it. An absent size or
            // duration_ms therefore stays 0.
            return required ? Fail(Join(path, key), "missing") : true;
        }
        int64_t value = 0;
        if (it->is_number_integer()) {
            // An unsigned value above the int64_t maximum is refused before get<int64_t> could
            // wrap it.
            if (it->is_number_unsigned() &&
                it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return Fail(Join(path, key), "out of range");
            }
            value = it->get<int64_t>();
        } else if (it->is_number_float()) {
            const double d = it->get<double>();
            // 3.0 passes as 3, while 3.5 fails. The 9e15 bound lies below 2^53, where every whole
            // number is exact in a double, so the conversion to int64_t is exact.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) {
                return Fail(Join(path, key), "must be a whole number");
            }
            value = static_cast<int64_t>(d);
        } else {
            return Fail(Join(path, key), "must be a number");
        }
        // Both bounds are inclusive. A written 0 for size or frame_size fails their minimum of 1,
        // so only absence gives 0.
        if (value < min || value > max) {
            return Fail(Join(path, key),
                        "must lie within " + std::to_string(min) + " and " + std::to_string(max));
        }
        *out = value;
        return true;
    }

    // Accepts integers and floats alike. Values below min or above 1e9 fail as out of range.
    bool Number(const json& object, const std::string& path, const char* key, double min,
                bool required, double* out) {
        auto it = object.find(key);
        if (it == object.end()) {
            return required ? Fail(Join(path, key), "missing") : true;
        }
        if (!it->is_number()) {
            return Fail(Join(path, key), "must be a number");
        }
        const double value = it->get<double>();
        if (!std::isfinite(value) || value < min || value > 1.0e9) {
            return Fail(Join(path, key), "out of range");
        }
        *out = value;
        return true;
    }

    bool Text(const json& object, const std::string& path, const char* key, bool required,
              std::string* out) {
        auto it = object.find(key);
        if (it == object.end()) {
            return required ? Fail(Join(path, key), "missing") : true;
        }
        if (!it->is_string()) {
            return Fail(Join(path, key), "must be a text");
        }
        *out = it->get<std::string>();
        return true;
    }

    // Join("objects[2]", "track") gives "objects[2].track", and at the root just the key. Index
    // then appends "[0]".
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }
    static std::string Index(const std::string& path, size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

private:
    std::string m_source;
    std::string* m_error;
};

// Names must match exactly, in lower case. On failure *kind is left unchanged.
bool ParseKind(const std::string& text, EObjectKind* kind) {
    if (text == "moving") {
        *kind = EObjectKind::kMoving;
    } else if (text == "unattended") {
        *kind = EObjectKind::kUnattended;
    } else if (text == "removed") {
        *kind = EObjectKind::kRemoved;
    } else {
        return false;
    }
    return true;
}

// Counts days from 1970-01-01 to a proleptic Gregorian date. Years are shifted to start in March,
// so a leap day falls at their end, and era counts 400-year cycles of 146097 days. Trace of
// 1970-01-01: y = 1969, era 4, yoe 369, doy 1532 / 5 = 306, doe 134685 + 92 - 3 + 306 = 135080,
// and 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "2024-05-01T08:00:00Z", "2024-05-01 08:00:00.250+02:00": a zone (Z or an offset) is required
// so that a file means the same instant on every machine.
bool ParseIsoTime(const std::string& text, int64_t* ms) {
    // %n is not counted in the return value. Requiring 19 characters means every field had its
    // full width, so "2024-5-01T08:00:00Z" is refused. %*1[T ] takes one T or space.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &year, &month, &day, &hour,
                    &minute, &second, &used) != 6 ||
        used != 19) {
        return false;
    }
    // February allows day 29 here; the leap check below refuses it except in Gregorian leap years,
    // where 1900 is not one and 2000 is. A seconds value of 60 is refused.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    size_t pos = 19;
    int fraction = 0;
    // One to three digits are scaled to milliseconds: ".5" gives 500 and ".25" gives 250. Four or
    // more digits fail.
    if (pos < text.size() && text[pos] == '.') {
        int digits = 0;
        ++pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            if (digits < 3) {
                fraction = fraction * 10 + (text[pos] - '0');
            }
            ++digits;
            ++pos;
        }
        if (digits == 0 || digits > 3) {
            return false;
        }
        for (; digits < 3; ++digits) {
            fraction *= 10;
        }
    }
    int offsetMinutes = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') &&
               text[pos + 3] == ':') {
        int oh = 0, om = 0;
        if (std::sscanf(text.c_str() + pos + 1, "%2d:%2d", &oh, &om) != 2 || oh > 23 || om > 59) {
            return false;
        }
        // The offset is subtracted below to reach UTC: 08:00:00+02:00 gives 06:00:00, and -05:30
        // adds 330 minutes.
        offsetMinutes = (text[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        pos += 6;
    } else {
        return false;
    }
    // Anything after the Z, even a blank, makes the text invalid.
    if (pos != text.size()) {
        return false;
    }
    // The result counts from 1970 UTC and is negative for earlier times, which the caller refuses.
    const int64_t seconds =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    *ms = seconds * 1000 + fraction;
    return true;
}

// Box members of an explicit object: "box": [x1, y1, x2, y2], or a centre and size like a
// keyframe.
bool ReadExplicitObject(CReader& r, const json& o, const std::string& path, const SScenario& s,
                        SExplicitObject* out) {
    if (!r.OnlyKeys(o, path, {"id", "box", "x", "y", "w", "h"})) {
        return false;
    }
    int64_t id = 0;
    if (!r.Int(o, path, "id", 0, 0xFFFFFFFFll, true, &id)) {
        return false;
    }
    out->id = static_cast<uint32_t>(id);
    // A box is taken as given, with no clipping to the grid. x, y, w and h are turned into corners
    // by sampling a one-keyframe track, so rounding and clipping match generated parts.
    auto box = o.find("box");
    if (box != o.end()) {
        if (o.contains("x") || o.contains("y") || o.contains("w") || o.contains("h")) {
            return r.Fail(path, "either box or x, y, w, h");
        }
        if (!box->is_array() || box->size() != 4) {
            return r.Fail(CReader::Join(path, "box"), "must be [x1, y1, x2, y2]");
        }
        uint16_t v[4];
        for (size_t i = 0; i < 4; ++i) {
            const json& e = (*box)[i];
            if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 0xFFFF) {
                return r.Fail(CReader::Index(CReader::Join(path, "box"), i),
                              "must be a whole number within 0 and 65535");
            }
            v[i] = static_cast<uint16_t>(e.get<int64_t>());
        }
        *out = SExplicitObject{out->id, v[0], v[1], v[2], v[3]};
        return true;
    }
    SKeyframe k;
    if (!r.Number(o, path, "x", -1.0e9, true, &k.x) ||
        !r.Number(o, path, "y", -1.0e9, true, &k.y) || !r.Number(o, path, "w", 0, true, &k.w) ||
        !r.Number(o, path, "h", 0, true, &k.h)) {
        return false;
    }
    SScenarioObject single;
    single.track.push_back(k);
    SMetaObject m;
    // This cannot return false: the keyframe's default time of 0 is the track's only time.
    SampleObject(single, 0, s.gridWidth, s.gridHeight, &m);
    *out = SExplicitObject{out->id, m.boxX1, m.boxY1, m.boxX2, m.boxY2};
    return true;
}

// Objects are optional. A "note" is allowed but not read. Keyframe order and repeated ids are
// reported with their paths, a repeat at its second occurrence. CheckStructure repeats both checks
// for scenarios built in code.
bool ReadObjects(CReader& r, const json& root, SScenario* s) {
    auto objects = root.find("objects");
    if (objects == root.end()) {
        return true;
    }
    if (!objects->is_array()) {
        return r.Fail("objects", "must be an array");
    }
    for (size_t i = 0; i < objects->size(); ++i) {
        const json& o = (*objects)[i];
        const std::string path = CReader::Index("objects", i);
        if (!r.OnlyKeys(o, path, {"id", "kind", "track", "note"})) {
            return false;
        }
        SScenarioObject object;
        int64_t id = 0;
        std::string kind;
        if (!r.Int(o, path, "id", 0, 0xFFFFFFFFll, true, &id) ||
            !r.Text(o, path, "kind", true, &kind)) {
            return false;
        }
        object.id = static_cast<uint32_t>(id);
        if (!ParseKind(kind, &object.kind)) {
            return r.Fail(CReader::Join(path, "kind"), "must be moving, unattended or removed");
        }
        auto track = o.find("track");
        if (track == o.end() || !track->is_array() || track->empty()) {
            return r.Fail(CReader::Join(path, "track"), "must be an array of keyframes");
        }
        for (size_t j = 0; j < track->size(); ++j) {
            const json& kf = (*track)[j];
            const std::string kpath = CReader::Index(CReader::Join(path, "track"), j);
            SKeyframe k;
            // The upper bound on t is 100 years of 366 days, in milliseconds.
            if (!r.OnlyKeys(kf, kpath, {"t", "x", "y", "w", "h"}) ||
                !r.Int(kf, kpath, "t", 0, 1000ll * 86400 * 366 * 100, true, &k.t) ||
                !r.Number(kf, kpath, "x", -1.0e9, true, &k.x) ||
                !r.Number(kf, kpath, "y", -1.0e9, true, &k.y) ||
                !r.Number(kf, kpath, "w", 0, true, &k.w) ||
                !r.Number(kf, kpath, "h", 0, true, &k.h)) {
                return false;
            }
            if (!object.track.empty() && k.t <= object.track.back().t) {
                return r.Fail(CReader::Join(kpath, "t"), "must be later than the keyframe before");
            }
            object.track.push_back(k);
        }
        for (const SScenarioObject& other : s->objects) {
            if (other.id == object.id) {
                return r.Fail(CReader::Join(path, "id"),
                              "repeats the id of another object (" + std::to_string(id) + ")");
            }
        }
        s->objects.push_back(std::move(object));
    }
    return true;
}

// Times may repeat, so a moving part and an unattended part can share one. Whether they lie inside
// the duration is left to ValidateScenario, since the duration may still be derived from them.
bool ReadFrames(CReader& r, const json& root, SScenario* s) {
    auto frames = root.find("frames");
    if (frames == root.end()) {
        return true;
    }
    if (!frames->is_array() || frames->empty()) {
        return r.Fail("frames", "must be a non-empty array");
    }
    for (size_t i = 0; i < frames->size(); ++i) {
        const json& f = (*frames)[i];
        const std::string path = CReader::Index("frames", i);
        if (!r.OnlyKeys(f, path, {"t", "kind", "objects", "size", "empty"})) {
            return false;
        }
        SExplicitFrame frame;
        int64_t size = 0;
        std::string kind = "moving";
        if (!r.Int(f, path, "t", 0, 1000ll * 86400 * 366 * 100, true, &frame.t) ||
            !r.Text(f, path, "kind", false, &kind) ||
            !r.Int(f, path, "size", 1, kMaxFrameSize, false, &size)) {
            return false;
        }
        frame.size = static_cast<uint32_t>(size);
        if (!ParseKind(kind, &frame.kind)) {
            return r.Fail(CReader::Join(path, "kind"), "must be moving, unattended or removed");
        }
        auto empty = f.find("empty");
        if (empty != f.end()) {
            if (!empty->is_boolean()) {
                return r.Fail(CReader::Join(path, "empty"), "must be true or false");
            }
            frame.empty = empty->get<bool>();
            // The test looks only at whether kind, objects or size are written at all.
            if (frame.empty && (f.contains("kind") || f.contains("objects") || size != 0)) {
                return r.Fail(path, "an empty part has no kind, objects or size");
            }
        }
        auto objects = f.find("objects");
        // Writing objects, even as [], replaces sampling the tracks, so [] gives a part of that
        // kind without objects.
        if (objects != f.end()) {
            if (!objects->is_array()) {
                return r.Fail(CReader::Join(path, "objects"), "must be an array");
            }
            frame.fromTracks = false;
            for (size_t j = 0; j < objects->size(); ++j) {
                SExplicitObject object;
                // The grid, which clipping needs, is read by ParseScenario before ReadFrames is
                // called.
                if (!ReadExplicitObject(r, (*objects)[j],
                                        CReader::Index(CReader::Join(path, "objects"), j), *s,
                                        &object)) {
                    return false;
                }
                frame.objects.push_back(object);
            }
        }
        if (!s->frames.empty() && frame.t < s->frames.back().t) {
            return r.Fail(CReader::Join(path, "t"), "must not be earlier than the frame before");
        }
        s->frames.push_back(std::move(frame));
    }
    return true;
}

// Line and column of the byte a parse error points at (nlohmann counts bytes from 1).
void LineAndColumn(const std::string& text, size_t byte, size_t* line, size_t* column) {
    *line = 1;
    *column = 1;
    const size_t end = byte == 0 ? 0 : std::min(byte - 1, text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

}  // namespace

// Members are read in a fixed order, the grid before the frames. The result is built in a local
// variable, so *scenario changes only once ValidateScenario passes.
bool ParseScenario(const std::string& text, const std::string& source, SScenario* scenario,
                   std::string* error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        size_t line = 0;
        size_t column = 0;
        LineAndColumn(text, e.byte, &line, &column);
        // The library's text repeats the position after its own prefix; keep only the reason.
        std::string what = e.what();
        // If "parse error" is absent, the inner search starts at npos and also fails, so the whole
        // text is kept.
        size_t reason = what.find(": ", what.find("parse error"));
        what = reason == std::string::npos ? what : what.substr(reason + 2);
        *error = source + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
                 ": " + what;
        return false;
    } catch (const json::exception& e) {
        // Well-formed text the library still cannot hold, such as a number beyond a double.
        *error = source + ": " + e.what();
        return false;
    }
    CReader r(source, error);
    SScenario s;
    if (!r.OnlyKeys(root, "",
                    {"name", "description", "grid", "fps", "start", "duration_ms", "frame_size",
                     "objects", "frames", "expected"})) {
        return false;
    }
    // The description only has to be text; its value is dropped.
    std::string description;
    if (!r.Text(root, "", "name", true, &s.name) ||
        !r.Text(root, "", "description", false, &description)) {
        return false;
    }
    if (s.name.empty()) {
        return r.Fail("name", "must not be empty");
    }
    auto grid = root.find("grid");
    if (grid == root.end()) {
        return r.Fail("grid", "missing");
    }
    int64_t width = 0;
    int64_t height = 0;
    if (!r.OnlyKeys(*grid, "grid", {"width", "height"}) ||
        !r.Int(*grid, "grid", "width", 1, 0xFFFF, true, &width) ||
        !r.Int(*grid, "grid", "height", 1, 0xFFFF, true, &height)) {
        return false;
    }
    s.gridWidth = static_cast<uint16_t>(width);
    s.gridHeight = static_cast<uint16_t>(height);
    // Number's minimum of 0 still admits 0, which the check below refuses.
    if (!r.Number(root, "", "fps", 0, true, &s.fps)) {
        return false;
    }
    if (s.fps <= 0 || s.fps > 1000) {
        return r.Fail("fps", "must lie above 0 and at most 1000");
    }
    auto start = root.find("start");
    if (start == root.end()) {
        return r.Fail("start", "missing");
    }
    int64_t startMs = 0;
    // A text start keeps its milliseconds. A number counts whole seconds, so startMsec is 0.
    if (start->is_string()) {
        if (!ParseIsoTime(start->get<std::string>(), &startMs)) {
            return r.Fail("start",
                          "must be seconds since 1970 or a time like "
                          "2024-05-01T08:00:00Z (with Z or an offset)");
        }
        if (startMs < 0 || startMs / 1000 > 0xFFFFFFFFll) {
            return r.Fail("start", "must lie within 1970 and 2106");
        }
    } else {
        int64_t seconds = 0;
        if (!r.Int(root, "", "start", 0, 0xFFFFFFFFll, true, &seconds)) {
            return false;
        }
        startMs = seconds * 1000;
    }
    s.startSec = static_cast<uint32_t>(startMs / 1000);
    s.startMsec = static_cast<uint32_t>(startMs % 1000);
    int64_t frameSize = 0;
    if (!r.Int(root, "", "duration_ms", 1, 1000ll * 86400 * 366 * 100, false, &s.durationMs) ||
        !r.Int(root, "", "frame_size", 1, kMaxFrameSize, false, &frameSize)) {
        return false;
    }
    s.frameSize = static_cast<uint32_t>(frameSize);
    if (!ReadObjects(r, root, &s) || !ReadFrames(r, root, &s)) {
        return false;
    }
    // An absent duration runs one frame interval, rounded up, past the latest time, so that this
    // time still lies in [0, durationMs). Example: 4000 ms at 30 fps gives 4000 + ceil(33.3) =
    // 4034.
    if (s.durationMs == 0) {
        int64_t last = -1;
        for (const SScenarioObject& o : s.objects) {
            last = std::max(last, o.track.back().t);
        }
        for (const SExplicitFrame& f : s.frames) {
            last = std::max(last, f.t);
        }
        if (last < 0) {
            return r.Fail("duration_ms",
                          "missing, and there are no objects or frames to take "
                          "it from");
        }
        s.durationMs = last + static_cast<int64_t>(std::ceil(1000.0 / s.fps));
    }
    auto expected = root.find("expected");
    if (expected != root.end()) {
        s.expected = *expected;
    }
    std::string invalid;
    // The validation message carries no member path, so only the source precedes it.
    if (!ValidateScenario(s, &invalid)) {
        return r.Fail("", invalid);
    }
    *scenario = std::move(s);
    return true;
}

bool LoadScenarioFile(const std::string& path, SScenario* scenario, std::string* error) {
    // Binary mode keeps the bytes unchanged, so the byte offsets of parse errors match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file still reaches the parser, which reports the error.
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    return ParseScenario(text.str(), path, scenario, error);
}

bool LoadScenario(const std::string& pathOrText, SScenario* scenario, std::string* error) {
    // Leading blanks are skipped before testing for "{". A blank or empty argument is taken as a
    // path.
    size_t first = pathOrText.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && pathOrText[first] == '{') {
        return ParseScenario(pathOrText, "scenario text", scenario, error);
    }
    return LoadScenarioFile(pathOrText, scenario, error);
}

}  // namespace camsim
