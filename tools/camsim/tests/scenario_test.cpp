// Scenario files: loading and its errors, track interpolation, the parts generated and their
// bytes, and the shipped scenarios.
#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"

namespace {

using camsim::SScenario;
using camsim::SScenarioFrame;

// Reads a little-endian 16-bit value: the byte at `at` is the low half and the next byte the high
// half, so bytes 0x01 0x10 give 0x1001. The caller must keep at+1 inside d.
uint32_t U16(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8);
}

// Joins two little-endian halves with the low half first, so offsets at through at+3 must lie
// inside d.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return U16(d, at) | (U16(d, at + 2) << 16);
}

// Walks the block chain the way a decoder steps through it; the types in order, and false when
// the chain does not end in the end marker at the end of the data (or before a CR LF).
bool WalkBlocks(const std::vector<uint8_t>& d, std::vector<uint32_t>* types) {
    size_t end = d.size();
    // Only one CR LF pair is removed. Bytes left after that still have to end exactly at the
    // marker, or the walk fails.
    if (end >= 2 && d[end - 2] == 0x0D && d[end - 1] == 0x0A) {
        end -= 2;
    }
    size_t off = 0;
    // Each block starts with a 4-byte header of a 16-bit type and a 16-bit length. Running out of
    // room for a header ends the loop and the walk fails below.
    while (off + 4 <= end) {
        const uint32_t type = U16(d, off);
        const uint32_t length = U16(d, off + 2);
        if (type == 0xFFFF && length == 0xFFFF) {
            // The marker has to be the last 4 bytes. Anything after it, such as padding placed
            // behind the marker, makes the walk fail.
            return off + 4 == end;
        }
        types->push_back(type);
        // For these types the length field is ignored. The step is 12 header bytes plus 20 per
        // record, with the record count read at offset 4 of the block: a count of 2 steps 52
        // bytes.
        if (type >= 0x1001 && type <= 0x1003) {
            off += 12 + 20 * U16(d, off + 4);
        } else if (type == 0x0001 || type == 0x0101) {
            // These two types are always stepped a fixed 12 bytes, whatever their length field
            // holds.
            off += 12;
        } else if (length == 0) {
            return false;
        } else {
            off += length;
        }
    }
    return false;
}

// Builds a minimal valid scenario around an objects list: a 160 by 120 grid, 10 fps and a numeric
// start. `extra` is spliced right after the start value, so it must begin with a comma.
std::string Wrap(const std::string& objects, const std::string& extra = "") {
    return "{\"name\": \"t\", \"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 10,\n"
           " \"start\": 1714550400" +
           extra + ",\n \"objects\": [" + objects + "]}";
}

// If the load unexpectedly succeeds, the test fails here and the returned message is whatever
// `error` holds. The substring checks made by the callers then fail as well.
std::string LoadError(const std::string& text) {
    SScenario s;
    std::string error;
    EXPECT_FALSE(camsim::LoadScenario(text, &s, &error)) << text;
    return error;
}

// On a failed load the test records the error and still returns s as LoadScenario left it.
SScenario Load(const std::string& text) {
    SScenario s;
    std::string error;
    EXPECT_TRUE(camsim::LoadScenario(text, &s, &error)) << error;
    return s;
}

// `loop` selects the pass. Pass 0 starts at t=0, and each later pass lies one whole duration
// further on, as the frame tests below check.
std::vector<SScenarioFrame> Frames(const SScenario& s, uint32_t loop = 0) {
    std::vector<SScenarioFrame> frames;
    std::string error;
    EXPECT_TRUE(camsim::GenerateFrames(s, loop, &frames, &error)) << error;
    return frames;
}

// A moving object with id 5 and keyframes at 100 and 300 ms: x goes from 10 to 30, y from 20 to
// 21, w from 4 to 8, and h stays 6. Its end at 300 ms gives the default duration of 400 ms at 10
// fps.
const char* kWalker =
    "{\"id\": 5, \"kind\": \"moving\", \"track\": [{\"t\": 100, \"x\": 10, \"y\": 20, \"w\": 4, "
    "\"h\": 6}, {\"t\": 300, \"x\": 30, \"y\": 21, \"w\": 8, \"h\": 6}]}";

}  // namespace

TEST(ScenarioLoading, SyntaxErrorsNameTheirLineAndColumn) {
    const std::string text =
        "{\n"
        "  \"name\": \"broken\",\n"
        "  \"fps\": 10,\n"
        "  \"grid\": {\"width\": 160 \"height\": 120}\n"
        "}\n";
    const std::string error = LoadError(text);
    // The column of the last character of the token that cannot stand there ("height").
    EXPECT_NE(std::string::npos, error.find("scenario text: line 4, column 32: ")) << error;
    // The message must be in the loader's own wording, with no exception text from the JSON
    // library passed through.
    EXPECT_EQ(std::string::npos, error.find("json.exception")) << error;

    // Text cut short: the error points at its end.
    EXPECT_NE(std::string::npos, LoadError("{\n\"name\": \"x\",\n\"fps\": [1,\n").find("line 4"))
        << LoadError("{\n\"name\": \"x\",\n\"fps\": [1,\n");
}

TEST(ScenarioLoading, MemberErrorsNameTheirPath) {
    // Each text holds exactly one fault, and `expected` only has to appear somewhere in the
    // message. Indices count from 0: two keyframes of the second object, both at t=10, are
    // reported as objects[1].track[1].t. A start time without a zone offset and a day the year
    // does not have are both refused on start. The unattended and removed objects overlap only at
    // t=500, which is already enough to refuse the file.
    struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"{\"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 10, \"start\": 0}",
         "name: missing"},
        {Wrap("", ", \"colour\": 1"), "colour: unknown member"},
        {Wrap("{\"id\": 1, \"kind\": \"walking\", \"track\": [{\"t\": 0, \"x\": 1, \"y\": 1, "
              "\"w\": 2, \"h\": 2}]}"),
         "objects[0].kind: must be moving, unattended or removed"},
        {Wrap(std::string(kWalker) +
              ", {\"id\": 6, \"kind\": \"moving\", \"track\": [{\"t\": 10, \"x\": 1, \"y\": 1, "
              "\"w\": 2, \"h\": 2}, {\"t\": 10, \"x\": 1, \"y\": 1, \"w\": 2, \"h\": 2}]}"),
         "objects[1].track[1].t: must be later than the keyframe before"},
        {Wrap("{\"id\": 1, \"kind\": \"moving\", \"track\": [{\"t\": 0, \"x\": 1, \"y\": 1, "
              "\"w\": -2, \"h\": 2}]}"),
         "objects[0].track[0].w: out of range"},
        {Wrap("{\"id\": 1, \"kind\": \"moving\", \"track\": [{\"t\": 0.5, \"x\": 1, \"y\": 1, "
              "\"w\": 2, \"h\": 2}]}"),
         "objects[0].track[0].t: must be a whole number"},
        {Wrap(std::string(kWalker) + ", " + kWalker), "objects[1].id: repeats the id"},
        {Wrap("{\"id\": 1, \"kind\": \"moving\", \"track\": []}"),
         "objects[0].track: must be an array of keyframes"},
        {"{\"name\": \"t\", \"grid\": {\"width\": 0, \"height\": 120}, \"fps\": 10, \"start\": 0}",
         "grid.width: must lie within 1 and 65535"},
        {"{\"name\": \"t\", \"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 0, \"start\": 0}",
         "fps: must lie above 0"},
        {"{\"name\": \"t\", \"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 10, "
         "\"start\": \"2024-05-01T08:00:00\"}",
         "start: must be seconds since 1970 or a time like"},
        {"{\"name\": \"t\", \"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 10, "
         "\"start\": \"2023-02-29T08:00:00Z\", \"duration_ms\": 100}",
         "start: must be"},
        {"{\"name\": \"t\", \"grid\": {\"width\": 160, \"height\": 120}, \"fps\": 10, \"start\": "
         "0}",
         "duration_ms: missing, and there are no objects or frames"},
        {Wrap("", ", \"duration_ms\": 1000, \"frames\": [{\"t\": 200}, {\"t\": 100}]"),
         "frames[1].t: must not be earlier than the frame before"},
        {Wrap("",
              ", \"duration_ms\": 1000, \"frames\": [{\"t\": 0, \"empty\": true, \"size\": 40}]"),
         "frames[0]: an empty part has no kind, objects or size"},
        {Wrap("",
              ", \"duration_ms\": 1000, \"frames\": [{\"t\": 0, \"objects\": [{\"id\": 1, "
              "\"box\": [1, 2, 3], \"x\": 1}]}]"),
         "frames[0].objects[0]: either box or x, y, w, h"},
        {Wrap("", ", \"duration_ms\": 1000, \"frames\": [{\"t\": 1000}]"),
         "frame 0 at t=1000 ms is out of order or outside the duration of 1000 ms"},
        // 29 bytes is one above the natural 28 of an empty block: no block is that small.
        {Wrap("", ", \"duration_ms\": 100, \"frame_size\": 29"),
         "a part of 28 bytes cannot be padded to 29"},
        {Wrap("{\"id\": 1, \"kind\": \"unattended\", \"track\": [{\"t\": 0, \"x\": 9, \"y\": 9, "
              "\"w\": 4, \"h\": 4}, {\"t\": 500, \"x\": 9, \"y\": 9, \"w\": 4, \"h\": 4}]}, "
              "{\"id\": 2, \"kind\": \"removed\", \"track\": [{\"t\": 500, \"x\": 50, \"y\": 9, "
              "\"w\": 4, \"h\": 4}, {\"t\": 900, \"x\": 50, \"y\": 9, \"w\": 4, \"h\": 4}]}"),
         "at t=500 ms the unattended object 1 and the removed object 2 are both present"},
    };
    for (const auto& c : cases) {
        const std::string error = LoadError(c.text);
        EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
        // Every text input must be named as "scenario text" at the very start of the message,
        // before the path of the member.
        EXPECT_EQ(0u, error.find("scenario text: ")) << error;
    }
    // This string is not JSON, so it is taken as a path. The whole message is that path followed
    // by "cannot be read", with nothing appended.
    const std::string missing = LoadError("/nonexistent/scenario.json");
    EXPECT_EQ("/nonexistent/scenario.json: cannot be read", missing);
}

TEST(ScenarioLoading, StartTimesAndDefaults) {
    // The numeric start is cut out of a fresh Wrap by its position (10 characters) and replaced by
    // a quoted ISO time. With its +02:00 offset that time must equal the same second, and ".25"
    // must become 250 ms.
    const SScenario iso = Load(
        Wrap(kWalker, "")
            .replace(Wrap(kWalker, "").find("1714550400"), 10, "\"2024-05-01T10:00:00.25+02:00\""));
    EXPECT_EQ(1714550400u, iso.startSec);
    EXPECT_EQ(250u, iso.startMsec);
    const SScenario numeric = Load(Wrap(kWalker));
    EXPECT_EQ(1714550400u, numeric.startSec);
    EXPECT_EQ(0u, numeric.startMsec);
    // The last keyframe at 300 ms plus one period.
    EXPECT_EQ(400, numeric.durationMs);
    // Without an "expected" member the field stays JSON null. The shipped-scenario test relies on
    // this to skip its alert checks.
    EXPECT_TRUE(numeric.expected.is_null());
    EXPECT_EQ(1, static_cast<int>(numeric.objects.size()));
    // A fraction of .999 stays as milliseconds and is not rounded into the next second. A leap day
    // is accepted here, unlike the impossible day refused in the member-error cases.
    const SScenario leap = Load(
        "{\"name\": \"t\", \"grid\": {\"width\": 80, \"height\": 60}, \"fps\": 10, "
        "\"start\": \"2024-02-29T23:59:59.999Z\", \"duration_ms\": 100}");
    EXPECT_EQ(1709251199u, leap.startSec);
    EXPECT_EQ(999u, leap.startMsec);
    EXPECT_EQ(80, leap.gridWidth);
}

// Values keep their JSON types (an integer, a string, a double), and a member that is null is kept
// rather than dropped.
TEST(ScenarioLoading, ExpectedBlockIsCarriedThroughUntouched) {
    const SScenario s = Load(Wrap(kWalker,
                                  ", \"expected\": {\"alerts\": [{\"t\": 200, \"slot\": "
                                  "\"combination\", \"x\": 1.5}], \"free\": null}"));
    ASSERT_TRUE(s.expected.is_object());
    EXPECT_EQ(200, s.expected["alerts"][0]["t"].get<int>());
    EXPECT_EQ("combination", s.expected["alerts"][0]["slot"].get<std::string>());
    EXPECT_DOUBLE_EQ(1.5, s.expected["alerts"][0]["x"].get<double>());
    EXPECT_TRUE(s.expected.contains("free"));
}

TEST(ScenarioTracks, InterpolationRoundsHalvesUpAndClipsToTheGrid) {
    camsim::SScenarioObject o;
    o.id = 9;
    o.track = {{1000, 10, 20, 4, 6}, {2000, 30, 21, 8, 6}, {3000, 158, 1, 10, 4}};
    camsim::SMetaObject box;
    // Outside the span from the first to the last keyframe the object is absent, so 999 and 3001
    // both fail. The end times themselves, 1000 and 3000, are included.
    EXPECT_FALSE(camsim::SampleObject(o, 999, 160, 120, &box));
    EXPECT_FALSE(camsim::SampleObject(o, 3001, 160, 120, &box));
    ASSERT_TRUE(camsim::SampleObject(o, 1000, 160, 120, &box));
    // At a keyframe the box is centred on x and y: 10 plus or minus 2 gives 8 to 12, and 20 plus
    // or minus 3 gives 17 to 23.
    EXPECT_EQ(9u, box.objectId);
    EXPECT_EQ(8, box.boxX1);
    EXPECT_EQ(17, box.boxY1);
    EXPECT_EQ(12, box.boxX2);
    EXPECT_EQ(23, box.boxY2);
    // A quarter of the way: x 15, y 20.25, w 5, h 6: x 12.5 .. 17.5 rounds to 13 .. 18,
    // y 17.25 .. 23.25 to 17 .. 23.
    ASSERT_TRUE(camsim::SampleObject(o, 1250, 160, 120, &box));
    EXPECT_EQ(13, box.boxX1);
    EXPECT_EQ(18, box.boxX2);
    EXPECT_EQ(17, box.boxY1);
    EXPECT_EQ(23, box.boxY2);
    // Half way: x 20, y 20.5, w 6: 17 .. 23 and 17.5 .. 23.5 rounds up to 18 .. 24.
    ASSERT_TRUE(camsim::SampleObject(o, 1500, 160, 120, &box));
    EXPECT_EQ(17, box.boxX1);
    EXPECT_EQ(23, box.boxX2);
    EXPECT_EQ(18, box.boxY1);
    EXPECT_EQ(24, box.boxY2);
    // The last keyframe sticks out of the grid on the right and the top.
    ASSERT_TRUE(camsim::SampleObject(o, 3000, 160, 120, &box));
    // 158 plus or minus 5 gives 153 to 163, clipped to 159, the last column of a 160-wide grid. 1
    // plus or minus 2 gives -1 to 3, clipped to 0.
    EXPECT_EQ(153, box.boxX1);
    EXPECT_EQ(159, box.boxX2);
    EXPECT_EQ(0, box.boxY1);
    EXPECT_EQ(3, box.boxY2);
    // Exact over long spans: a thousandth of the way along 0 .. 1000 is 1.
    camsim::SScenarioObject slow;
    slow.track = {{0, 0, 50, 0, 0}, {1000000, 1000, 50, 0, 0}};
    // The grid is 2000 wide here so that x cannot be clipped. With w and h of 0, both edges equal
    // the centre.
    ASSERT_TRUE(camsim::SampleObject(slow, 1000, 2000, 120, &box));
    EXPECT_EQ(1, box.boxX1);
    EXPECT_EQ(1, box.boxX2);
}

TEST(ScenarioTracks, FrameTimesFollowTheRateWithoutDrift) {
    // Frame n falls at n*1000/fps ms, truncated: at 30 fps frame 1 is 33.3, giving 33, and frame 2
    // is 66.7, giving 66, not 67. Frame 108000 landing on exactly 3600000 shows each time is
    // computed from n. Adding up 33 ms steps would give 3564000.
    EXPECT_EQ(0, camsim::FrameTime(30, 0));
    EXPECT_EQ(33, camsim::FrameTime(30, 1));
    EXPECT_EQ(66, camsim::FrameTime(30, 2));
    EXPECT_EQ(100, camsim::FrameTime(30, 3));
    EXPECT_EQ(3600000, camsim::FrameTime(30, 108000));
    EXPECT_EQ(80, camsim::FrameTime(12.5, 1));
    EXPECT_EQ(1000, camsim::FrameTime(1, 1));
}

TEST(ScenarioFrames, MovingPartsAtEveryFrameAndStillObjectsBeside) {
    const std::string parked =
        "{\"id\": 7, \"kind\": \"unattended\", \"track\": [{\"t\": 200, \"x\": 100, \"y\": 80, "
        "\"w\": 20, \"h\": 10}, {\"t\": 300, \"x\": 100, \"y\": 80, \"w\": 20, \"h\": 10}]}";
    SScenario s = Load(Wrap(std::string(kWalker) + ", " + parked, ", \"duration_ms\": 600"));
    s.startMsec = 950;  // frames cross into the next second
    // With startMsec at 950, t=100 comes to 1050 ms. That is carried as the next second and 50 ms.
    const std::vector<SScenarioFrame> frames = Frames(s);
    // At 10 fps over 600 ms the frames are at 0 to 500. The moving part appears at every frame,
    // even with no objects. The parked object adds a 0x1002 part at the same t right after the
    // moving one, only while it is present (200 to 300) and once more, empty, at 400.
    struct {
        int64_t t;
        uint32_t sec;
        uint32_t msec;
        uint16_t type;
        size_t objects;
    } expected[] = {
        {0, 1714550400, 950, 0x1001, 0},   {100, 1714550401, 50, 0x1001, 1},
        {200, 1714550401, 150, 0x1001, 1}, {200, 1714550401, 150, 0x1002, 1},
        {300, 1714550401, 250, 0x1001, 1}, {300, 1714550401, 250, 0x1002, 1},
        {400, 1714550401, 350, 0x1001, 0},  // the walker went: an empty block ends its track
        {400, 1714550401, 350, 0x1002, 0},  // and the parked object's
        {500, 1714550401, 450, 0x1001, 0},
    };
    ASSERT_EQ(std::size(expected), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const SScenarioFrame& f = frames[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].t, f.t);
        EXPECT_EQ(expected[i].sec, f.sec);
        EXPECT_EQ(expected[i].msec, f.msec);
        EXPECT_EQ(expected[i].type, f.blockType);
        ASSERT_EQ(expected[i].objects, f.objects.size());
        // The bytes: time block, object block with the grid, records, end marker.
        ASSERT_EQ(28u + 20u * f.objects.size(), f.data.size());
        // An empty part is 28 bytes: a 12-byte time block at 0 (seconds at 4, ms at 8), a 12-byte
        // object block header at 12 (type, count at 16, grid at 18 and 20) and the 4-byte end
        // marker. One record makes it 48.
        EXPECT_EQ(0x0001u, U16(f.data, 0));
        EXPECT_EQ(f.sec, U32(f.data, 4));
        EXPECT_EQ(f.msec, U32(f.data, 8));
        EXPECT_EQ(f.blockType, U16(f.data, 12));
        EXPECT_EQ(f.objects.size(), U16(f.data, 16));
        EXPECT_EQ(160u, U16(f.data, 18));
        EXPECT_EQ(120u, U16(f.data, 20));
        for (size_t j = 0; j < f.objects.size(); ++j) {
            // Records start at 24 and are 20 bytes each. The id is at +0, x1 at +4 and y2 at +10,
            // and only these three fields are spot-checked.
            EXPECT_EQ(f.objects[j].objectId, U32(f.data, 24 + 20 * j));
            EXPECT_EQ(f.objects[j].boxX1, U16(f.data, 28 + 20 * j));
            EXPECT_EQ(f.objects[j].boxY2, U16(f.data, 34 + 20 * j));
        }
        EXPECT_EQ(0xFFFFFFFFu, U32(f.data, f.data.size() - 4));
    }
    // The walker half way between its keyframes: x 20, y 20.5, w 6, h 6.
    EXPECT_EQ(5u, frames[2].objects[0].objectId);
    EXPECT_EQ(17, frames[2].objects[0].boxX1);
    EXPECT_EQ(18, frames[2].objects[0].boxY1);
    EXPECT_EQ(23, frames[2].objects[0].boxX2);
    EXPECT_EQ(24, frames[2].objects[0].boxY2);
    // Frame 3 is the still part at t=200 and holds the parked object.
    EXPECT_EQ(7u, frames[3].objects[0].objectId);

    // A later pass lies one duration later, with the same boxes.
    const std::vector<SScenarioFrame> second = Frames(s, 2);
    ASSERT_EQ(frames.size(), second.size());
    // Pass 2 begins at 2 × 600 = 1200 ms. Added to the 950 ms start that is 2150 ms, so the
    // seconds move on by 2 and 150 ms remain.
    EXPECT_EQ(1200, second[0].t);
    EXPECT_EQ(1714550402u, second[0].sec);
    EXPECT_EQ(150u, second[0].msec);
    EXPECT_EQ(frames[2].objects[0].boxX1, second[2].objects[0].boxX1);
}

TEST(ScenarioFrames, StillObjectPresentAcrossTheLoopIsEndedInTheNextPass) {
    const std::string parked =
        "{\"id\": 7, \"kind\": \"removed\", \"track\": [{\"t\": 100, \"x\": 100, \"y\": 80, "
        "\"w\": 20, \"h\": 10}, {\"t\": 300, \"x\": 100, \"y\": 80, \"w\": 20, \"h\": 10}]}";
    const SScenario s = Load(Wrap(parked, ", \"duration_ms\": 400"));
    const std::vector<SScenarioFrame> first = Frames(s, 0);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(0x1001, first[0].blockType);  // t=0: no still object yet, no still part
    // The second entry is already the next frame, so no still part was emitted at t=0.
    EXPECT_EQ(100, first[1].t);
    const std::vector<SScenarioFrame> second = Frames(s, 1);
    // t=400 of the second pass: the removed object was present at the end of the first pass
    // (t=300), so an empty 0x1003 block follows the moving one.
    ASSERT_GE(second.size(), 2u);
    // Both entries share t=400, the first frame of pass 1. The object was still present at the
    // last frame of pass 0 (t=300), and no later frame of that pass closed its track, so this pass
    // opens with an empty 0x1003 part.
    EXPECT_EQ(400, second[1].t);
    EXPECT_EQ(0x1003, second[1].blockType);
    EXPECT_TRUE(second[1].objects.empty());
}

TEST(ScenarioFrames, ExplicitFramesWithSizesBoxesAndEmptyParts) {
    const SScenario s =
        Load(Wrap(kWalker,
                  ", \"duration_ms\": 1000, \"frames\": ["
                  "{\"t\": 100, \"size\": 200},"
                  "{\"t\": 100, \"kind\": \"removed\", \"objects\": [{\"id\": 70000, \"box\": "
                  "[1, 2, 3, 4]}, {\"id\": 3, \"x\": 50, \"y\": 60, \"w\": 10, \"h\": 20}]},"
                  "{\"t\": 150, \"empty\": true},"
                  "{\"t\": 301, \"size\": 30},"
                  "{\"t\": 999, \"size\": 100000}]"));
    const std::vector<SScenarioFrame> frames = Frames(s);
    // When "frames" is given, only the listed entries become frames. Five entries yield five
    // frames, not one per tenth of a second over the 1000 ms.
    ASSERT_EQ(5u, frames.size());
    std::vector<uint32_t> types;
    // Padded to 200 bytes with filler blocks the chain still walks to its end marker.
    ASSERT_EQ(200u, frames[0].data.size());
    ASSERT_TRUE(WalkBlocks(frames[0].data, &types));
    EXPECT_EQ((std::vector<uint32_t>{0x0001, 0x1001, 0x0200}), types);
    // An entry with only t and size still samples the tracks: t=100 is the walker's first
    // keyframe.
    EXPECT_EQ(1u, frames[0].objects.size());

    EXPECT_EQ(0x1003, frames[1].blockType);
    ASSERT_EQ(2u, frames[1].objects.size());
    // Listed objects are used as written instead of being sampled from tracks, and an id above 16
    // bits is kept whole.
    EXPECT_EQ(70000u, frames[1].objects[0].objectId);
    // "box" lists x1, y1, x2 and y2, so its fourth value, 4, is y2.
    EXPECT_EQ(4, frames[1].objects[0].boxY2);
    // x, y, w and h give a centre and a size, as in tracks: 50 - 5 = 45 and 60 + 10 = 70.
    EXPECT_EQ(45, frames[1].objects[1].boxX1);
    EXPECT_EQ(70, frames[1].objects[1].boxY2);

    EXPECT_EQ(150, frames[2].t);
    // An empty entry has block type 0 and no bytes at all, not even a time block.
    EXPECT_EQ(0, frames[2].blockType);
    EXPECT_TRUE(frames[2].data.empty());

    // Two bytes of padding are a trailing CR LF.
    ASSERT_EQ(30u, frames[3].data.size());
    EXPECT_EQ(0x0D, frames[3].data[28]);
    EXPECT_EQ(0x0A, frames[3].data[29]);
    types.clear();
    // At t=301 the walker's track, which ends at 300, is over. The natural part is therefore the
    // 28-byte empty one, and the 2 extra bytes become CR LF.
    EXPECT_TRUE(WalkBlocks(frames[3].data, &types));

    // Beyond what one block's length field holds: several filler blocks.
    ASSERT_EQ(100000u, frames[4].data.size());
    types.clear();
    // 100000 - 28 leaves 99972 bytes of padding, more than a 16-bit length field holds, so the
    // padding is split across fillers.
    ASSERT_TRUE(WalkBlocks(frames[4].data, &types));
    EXPECT_EQ(4u, types.size());  // time, object block (walker gone: empty), two fillers
    EXPECT_EQ(0u, frames[4].objects.size());
}

TEST(ScenarioFrames, PaddingReachesEverySizeButOneAndThreeAbove) {
    camsim::CMetaEncoder encoder;
    encoder.SetTime(1, 2);
    camsim::SMetaObject o;
    encoder.AddObject(o);  // 48 bytes natural
    std::vector<uint32_t> sizes;
    for (uint32_t size = 40; size < 200; ++size) {
        sizes.push_back(size);
    }
    // Around the largest filler block, where a remainder below 4 bytes must not be left.
    for (uint32_t pad : {65535u, 65536u, 65537u, 65538u, 65539u, 131072u, 131073u}) {
        // These paddings sit at, just past, and at twice what one 16-bit length holds. Every one
        // of them is expected to be reachable.
        sizes.push_back(48 + pad);
    }
    for (uint32_t size : sizes) {
        encoder.SetPaddedSize(size);
        // 48 is the natural size and 50 adds a CR LF. From 52 on, a filler of at least its 4-byte
        // header fits. 49 and 51 leave 1 or 3 bytes that neither can fill, and sizes below 48
        // cannot be reached at all.
        const bool reachable = size == 48 || size == 50 || size >= 52;
        EXPECT_EQ(reachable, encoder.CanPadTo(size)) << size;
        const std::vector<uint8_t> data = encoder.Encode();
        // An unreachable size is ignored: Encode returns the 48 natural bytes, and EncodedSize
        // agrees with whatever Encode returned.
        EXPECT_EQ(reachable ? size : 48u, data.size()) << size;
        EXPECT_EQ(data.size(), encoder.EncodedSize());
        std::vector<uint32_t> types;
        EXPECT_TRUE(WalkBlocks(data, &types)) << size;
    }
    encoder.SetTrailingCrLf(true);  // 50 natural; 52 would need a second CR LF
    EXPECT_FALSE(encoder.CanPadTo(52));
    // 54 is 50 plus 4, room for one filler whose length covers only its header.
    EXPECT_TRUE(encoder.CanPadTo(54));
}

TEST(ShippedScenarios, LoadAndTheirExpectedAlertsFitTheirFrames) {
    const std::string dir = QUORVEX_SCENARIO_DIR;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(nullptr, d);
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Only names longer than ".json" that end in it are taken, so "." and ".." and other files
        // are skipped.
        if (name.size() > 5 && name.substr(name.size() - 5) == ".json") {
            files.push_back(name);
        }
    }
    closedir(d);
    // Requiring at least 8 files catches a wrong or empty directory, which would otherwise pass
    // with no checks at all.
    EXPECT_GE(files.size(), 8u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        SScenario s;
        std::string error;
        ASSERT_TRUE(camsim::LoadScenarioFile(dir + "/" + name, &s, &error)) << error;
        EXPECT_EQ(160, s.gridWidth);
        EXPECT_EQ(120, s.gridHeight);
        const std::vector<SScenarioFrame> frames = Frames(s);
        EXPECT_FALSE(frames.empty());
        if (s.expected.is_null()) {
            continue;
        }
        // Every alert lies on a frame time and names an object of the file (0 for a count).
        for (const auto& alert : s.expected["alerts"]) {
            const int64_t t = alert["t"].get<int64_t>();
            bool onFrame = false;
            for (const SScenarioFrame& f : frames) {
                // Alert times must match a frame time of pass 0 exactly.
                onFrame = onFrame || f.t == t;
            }
            EXPECT_TRUE(onFrame) << alert.dump();
            const uint32_t id = alert["object"].get<uint32_t>();
            bool known = id == 0;
            for (const auto& o : s.objects) {
                known = known || o.id == id;
            }
            EXPECT_TRUE(known) << alert.dump();
        }
    }
}
