// The commands that read recordings (catalogue list, inspect, plot) over a recording of a
// simulator scenario written by the library's own writer and catalogued in a fresh database;
// and their answers to a missing database, an empty one, an unknown camera, a time range
// without recordings and a damaged data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "child_process.h"
#include "cli_harness.h"
#include "common/pg_database.h"
#include "common/temp_dir.h"
#include "time_text.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The fixture's recording: the demo scenario for camera "Gate", device id 5, three days back, in a
// database "cli_recordings".
class RecordingsTest : public CDemoRecordingTest {
protected:
    RecordingsTest() : CDemoRecordingTest("cli_recordings", 3) {}
    SRun Run(std::vector<std::string> args) {
        // "catalogue" takes two words before its options ("catalogue list"); every other command
        // takes one. For example {"plot", "--root", r} becomes {"plot", "--db", <conninfo>,
        // "--root", r}.
        args.insert(args.begin() + (args[0] == "catalogue" ? 2 : 1), {"--db", Db()});
        return RunQuorvex(args, m_dir.File("log"));
    }
};

TEST_F(RecordingsTest, CatalogueListsTheItemWithItsDevice) {
    SRun run = Run({"catalogue", "list"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The start is formatted as the commands print times, so the listing must show it as text.
    const std::string start = qcli::CTimeText::Format(m_rec.receivedStart);
    EXPECT_NE(run.out.find("Gate         5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(start), std::string::npos) << run.out;
    // The listing also shows the time 59 s after the start, the item's end as this recording gives
    // it.
    EXPECT_NE(run.out.find(qcli::CTimeText::Format(m_rec.receivedStart + 59)), std::string::npos)
        << run.out;

    // An unknown name is answered with the devices the catalogue does hold.
    ExpectOneLine(Run({"catalogue", "list", "--device", "Door"}),
                  "unknown device \"Door\": the catalogue has recordings of Gate (device id 5)");
    ExpectOneLine(Run({"catalogue", "list", "--device-id", "9"}),
                  "unknown device with device id 9");
}

TEST_F(RecordingsTest, DataFileCommandChecksAGoodFileAndRefusesACutOne) {
    // inspect reads one data file directly, with no database, so it goes straight to RunQuorvex.
    SRun good = RunQuorvex({"inspect", m_rec.dataFile, "--frames"}, m_dir.File("log"));
    ASSERT_EQ(good.exit, 0) << good.err;
    // The frame count must equal the frames written; only the first 300 characters of the output
    // go into a failure message.
    EXPECT_NE(good.out.find("sound data file, " + std::to_string(m_rec.frames) + " frames"),
              std::string::npos)
        << good.out.substr(0, 300);
    // Frame lines carry the decoded objects: person 1 at its first keyframe.
    EXPECT_NE(good.out.find("moving grid 160x120  1 object 1[37,1-45,21]"), std::string::npos);
    // The boxes are in the 160 x 120 grid the frame line names.
    EXPECT_NE(good.out.find("unattended grid 160x120  1 object 104[113,89-137,101]"),
              std::string::npos);

    // Cut inside the last counted frame: the header counts a frame that is not all there.
    const std::string cut = m_dir.File("cut.mta");
    // The cut is made on a copy, so the fixture's file stays whole for the other checks.
    fs::copy_file(m_rec.dataFile, cut);
    fs::resize_file(cut, fs::file_size(cut) - 10);
    SRun bad = RunQuorvex({"inspect", cut}, m_dir.File("log"));
    ExpectOneLine(bad, "quorvex: " + cut + ": not a sound data file: ");
    // The library's error code and text come after the command's own words.
    EXPECT_NE(bad.err.find("(-1027 Unexpected data.)"), std::string::npos) << bad.err;

    // A file that is not a data file at all.
    const std::string text = m_dir.File("notes.mta");
    testkit::WriteFile(text, "not a recording\n");
    // A file that is too short even for a header is refused the same way, with the same code.
    ExpectOneLine(RunQuorvex({"inspect", text}, m_dir.File("log")),
                  "shorter than its header (-1027 Unexpected data.)");
    // A missing file gets the library's not-found code, also on one line.
    ExpectOneLine(RunQuorvex({"inspect", m_dir.File("none.mta")}, m_dir.File("log")),
                  "none.mta: cannot be opened (-1007 File not found.)");
}

TEST_F(RecordingsTest, PlotDrawsZonesTracksAndAlertsThatARendererReads) {
    const std::string svg = m_dir.File("plot.svg");
    // Run puts --db after "plot"; --rules takes the demo rules from the source tree.
    SRun run = Run({"plot", "--root", m_rec.root, "--device", "Gate", "--rules",
                    SourceDir() + "/tools/quorvex/demo-rules.json", "--out", svg});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The demo scenario: seven objects, and the eight alerts derived for it.
    EXPECT_NE(run.out.find("7 tracks, 8 alerts"), std::string::npos) << run.out;
    const std::string text = testkit::ReadFile(svg);
    // count counts each place where `what` occurs, searching again from one character past the
    // last match.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // One group per track, alert, area and line, matching the counts printed by the command.
    EXPECT_EQ(count("<g class=\"track\">"), 7u);
    EXPECT_EQ(count("<g class=\"alert\">"), 8u);
    EXPECT_EQ(count("<g class=\"area\">"), 3u);
    EXPECT_EQ(count("<g class=\"line\">"), 1u);
    EXPECT_NE(text.find(">footpath (line)</text>"), std::string::npos);
    // Object 104 is the unattended object seen in inspect's frame lines, drawn with the label
    // u104.
    EXPECT_NE(text.find(">u104</text>"), std::string::npos);

    const std::string rsvg = RsvgConvert();
    // A missing renderer fails the test; it is not skipped.
    ASSERT_FALSE(rsvg.empty()) << "rsvg-convert (librsvg2-bin) is not installed";
    const std::string png = m_dir.File("plot.png");
    std::string error;
    ASSERT_EQ(qcli::CChildProcess::Run({rsvg, "-o", png, svg}, &error), 0) << error;
    // A PNG of the size the SVG declares.
    std::ifstream in(png, std::ios::binary);
    // A PNG file starts with an 8-byte signature whose bytes 1 to 3 are "PNG". The IHDR chunk
    // follows it, with width and height as big-endian 32-bit numbers at bytes 16 and 20.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    ASSERT_EQ(in.gcount(), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
    const unsigned width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
    const unsigned height =
        (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23];
    // The PNG must have the width and height declared in the SVG.
    EXPECT_EQ(width, 950u);
    EXPECT_EQ(height, 580u);
}

TEST_F(RecordingsTest, PlotOfPartOfTheRecordingHasOnlyItsTracks) {
    const std::string svg = m_dir.File("part.svg");
    // Seconds 0 to 11: person 1 only, crossing the line twice.
    SRun run = Run({"plot", "--root", m_rec.root, "--from", At(0), "--to", At(11), "--rules",
                    SourceDir() + "/tools/quorvex/demo-rules.json", "--out", svg});
    ASSERT_EQ(run.exit, 0) << run.err;
    // Only person 1 falls in seconds 0 to 11, giving one track and its two line crossings.
    EXPECT_NE(run.out.find("1 tracks, 2 alerts"), std::string::npos) << run.out;
}

TEST_F(RecordingsTest, BadInputsGetOneLine) {
    const std::string svg = m_dir.File("x.svg");
    // From two hours to one hour before the recording, where the catalogue holds nothing.
    ExpectOneLine(
        Run({"plot", "--root", m_rec.root, "--from", At(-7200), "--to", At(-3600), "--out", svg}),
        "no recordings of Gate from ");
    ExpectOneLine(Run({"plot", "--root", m_rec.root, "--device", "Door", "--out", svg}),
                  "unknown device \"Door\"");
    // "yesterday" is not a time the command reads; it is refused before anything is plotted.
    ExpectOneLine(Run({"plot", "--root", m_rec.root, "--from", "yesterday", "--out", svg}),
                  "cannot read the time \"yesterday\"");
    // The recording's file damaged where it lies.
    fs::resize_file(m_rec.dataFile, fs::file_size(m_rec.dataFile) - 10);
    // The cut is made to the catalogued file itself, so plot meets the header's frame count that
    // the data no longer holds.
    ExpectOneLine(Run({"plot", "--root", m_rec.root, "--out", svg}),
                  m_rec.dataFile + ": the header counts ");
    // A failed plot leaves no output file behind.
    EXPECT_FALSE(fs::exists(svg));
}

TEST(Databases, UnreachableAndEmptyDatabasesAreNamed) {
    testkit::CTempDir dir;
    // Nothing listens on port 1, so the connection is refused and reported on one line.
    SRun down = RunQuorvex({"catalogue", "list", "--db", "host=127.0.0.1 port=1 dbname=x"},
                           dir.File("log"));
    EXPECT_EQ(down.exit, 1);
    ASSERT_EQ(down.ErrLines().size(), 1u) << down.err;
    EXPECT_NE(down.err.find("quorvex: cannot connect to the database: Connection to database"),
              std::string::npos)
        << down.err;
    EXPECT_NE(down.err.find("Connection refused"), std::string::npos) << down.err;

    // A fresh database that the catalogue has never written to.
    testkit::CPgDatabase empty("cli_empty");
    SRun none = RunQuorvex({"catalogue", "list", "--db", std::string("dbname=") + empty.Name()},
                           dir.File("log"));
    EXPECT_EQ(none.exit, 1);
    EXPECT_EQ(none.err,
              "quorvex: the catalogue holds no recordings yet (record some with: quorvex record "
              "...)\n");
    // A folder with no running server given as --db is named as such, with the command that starts
    // one.
    SRun folder = RunQuorvex({"catalogue", "list", "--db", dir.Path()}, dir.File("log"));
    EXPECT_EQ(folder.exit, 1);
    EXPECT_EQ(folder.err, "quorvex: database folder " + dir.Path() +
                              " has no running server (quorvex db start " + dir.Path() + ")\n");
}

}  // namespace
}  // namespace clitest
