#ifndef QUORVEX_TESTS_CLI_CLI_HARNESS_H
#define QUORVEX_TESTS_CLI_CLI_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/pg_database.h"
#include "common/temp_dir.h"

namespace clitest {

// One run of the built quorvex program.
struct SRun {
    int exit = -1;
    std::string out;
    std::string err;
    // The standard error's lines.
    std::vector<std::string> ErrLines() const;
};

// Runs `quorvex` with the arguments (its log goes into `logDir`), killing it after
// timeoutSec; with `input`, that text is its standard input.
SRun RunQuorvex(const std::vector<std::string>& args, const std::string& logDir,
                int timeoutSec = 120);

// A run of quorvex in the background, for what happens while it runs (Ctrl-C).
class CBackgroundRun {
public:
    CBackgroundRun(const std::vector<std::string>& args, const std::string& logDir);
    ~CBackgroundRun();
    // True once its standard output holds `text`.
    bool WaitForOutput(const std::string& text, int timeoutSec);
    void Signal(int signal);
    SRun Wait(int timeoutSec);

private:
    std::string m_outPath;
    std::string m_errPath;
    int m_pid = -1;  // after the paths, which starting it fills
};

std::string SourceDir();
std::string ScenarioPath(const std::string& name);
// `rsvg-convert` of Debian's librsvg2-bin, or empty when it is not installed.
std::string RsvgConvert();

// A recording made by the library's own data-file writer and catalogued through CSaveMeta,
// from the frames the simulator would send for a scenario: the frames of scenario time t are
// received at receivedStart + t / 1000, camera time and time stamp as the simulator sends
// them, all in one data file of one catalogue item.
struct SScenarioRecording {
    std::string root;
    std::string device;
    long deviceId = 1;
    int64_t receivedStart = 0;  // seconds since 1970, at the start of a local hour
    std::string dataFile;       // the one data file written
    int frames = 0;
};
// False (with an ADD_FAILURE) when the scenario, the writer or the catalogue fail.
bool WriteScenarioRecording(const std::string& scenario, const std::string& conninfo,
                            SScenarioRecording* recording);

// A local time at the start of an hour, some days back, for recordings made by the tests.
int64_t PastHour(int daysBack);

// The run failed with exit 1 and a single line on standard error, in the command's own
// voice, that holds text.
void ExpectOneLine(const SRun& run, const std::string& text);

// Tests over the demo scenario recorded for camera "Gate" (device id 5) some days back, in
// a database of their own.
class CDemoRecordingTest : public ::testing::Test {
protected:
    CDemoRecordingTest(const char* suite, int daysBack) : m_db(suite), m_daysBack(daysBack) {}
    void SetUp() override;
    std::string Db() const { return std::string("dbname=") + m_db.Name(); }
    // The recording's start plus seconds, as a command line takes a time.
    std::string At(int seconds) const;

    testkit::CTempDir m_dir;
    testkit::CPgDatabase m_db;
    SScenarioRecording m_rec;

private:
    int m_daysBack;
};

}  // namespace clitest

#endif  // QUORVEX_TESTS_CLI_CLI_HARNESS_H
