/*
 * Runs the quorvex command-line program as a child process for the CLI tests. Its stdin comes from
 * /dev/null, and its stdout and stderr go to numbered files under the log directory. RunQuorvex
 * starts the child and waits for it in one call. CBackgroundRun keeps the child running so a test
 * can poll its output, send signals and then Wait, and its destructor kills any child not yet
 * reaped. WriteScenarioRecording turns a camsim scenario into a data file and adds it to the
 * catalogue through CSaveMeta, which CDemoRecordingTest::SetUp uses to prepare each test.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "camsim/scenario.h"
#include "platform/file_opener.h"
#include "quorvex/save_meta.h"
#include "recording/data_file_writer.h"

// The child gets this environment, so it inherits the test process's variables.
extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

// Splits err at newlines. A final newline adds no empty line, so "a\nb\n" gives two lines.
std::vector<std::string> SRun::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// Numbers each run's output files, so later runs in the same log directory do not overwrite
// earlier ones.
int g_serial = 0;

// Starts quorvex with its output going to two files; the process id, or -1.
int Spawn(const std::vector<std::string>& args, const std::string& logDir, std::string* outPath,
          std::string* errPath) {
    *outPath = logDir + "/run" + std::to_string(g_serial) + ".out";
    *errPath = logDir + "/run" + std::to_string(g_serial++) + ".err";
    fs::create_directories(logDir);
    // The argument list starts with the program path and --log with the directory, followed by the
    // caller's arguments.
    std::vector<std::string> argv = {QUORVEX_CLI, "--log", logDir};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) {
        // posix_spawn needs mutable char pointers, and argv must outlive the call because cargs
        // points into its strings.
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // cargs[0] is used as a path, with no PATH search.
    const int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On failure the test records an error and returns -1, which Finish treats as no child.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << QUORVEX_CLI;
        return -1;
    }
    return pid;
}

SRun Finish(int pid, const std::string& outPath, const std::string& errPath, int timeoutSec) {
    SRun run;
    // No child means an empty result, and nothing is read or waited for.
    if (pid <= 0) {
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    for (;;) {
        // Polls every 20 ms without blocking, so the deadline is checked between polls.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // After the deadline the child is killed and then reaped with a blocking wait, so it
            // is not left as a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "quorvex did not end within " << timeoutSec << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A normal exit gives its code, and death by a signal gives 128 plus the signal number, as
    // shells report it; SIGKILL (9) gives 137.
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Both files are read only after the child ends, so they hold all of its output.
    run.out = testkit::ReadFile(outPath);
    run.err = testkit::ReadFile(errPath);
    return run;
}

}  // namespace

SRun RunQuorvex(const std::vector<std::string>& args, const std::string& logDir, int timeoutSec) {
    std::string outPath;
    std::string errPath;
    const int pid = Spawn(args, logDir, &outPath, &errPath);
    return Finish(pid, outPath, errPath, timeoutSec);
}

CBackgroundRun::CBackgroundRun(const std::vector<std::string>& args, const std::string& logDir)
    : m_pid(Spawn(args, logDir, &m_outPath, &m_errPath)) {}

// Kills and reaps a child that was never waited for. After Wait, m_pid is -1 and this does
// nothing.
CBackgroundRun::~CBackgroundRun() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// Rereads the whole stdout file every 50 ms and returns true as soon as the text appears; it
// returns false at the deadline.
bool CBackgroundRun::WaitForOutput(const std::string& text, int timeoutSec) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    while (std::chrono::steady_clock::now() < deadline) {
        if (testkit::ReadFile(m_outPath).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void CBackgroundRun::Signal(int signal) {
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
}

SRun CBackgroundRun::Wait(int timeoutSec) {
    SRun run = Finish(m_pid, m_outPath, m_errPath, timeoutSec);
    // The child has been reaped, so Signal and the destructor must no longer use its pid.
    m_pid = -1;
    return run;
}

std::string SourceDir() {
    return QUORVEX_SOURCE_DIR;
}

std::string ScenarioPath(const std::string& name) {
    return SourceDir() + "/scenarios/" + name;
}

std::string RsvgConvert() {
    // Looks only in these two places. An empty result means neither path is executable.
    for (const char* p : {"/usr/bin/rsvg-convert", "/usr/local/bin/rsvg-convert"}) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return "";
}

// Gives the start of the local hour, daysBack days before now. For example, at 14:37 local with
// daysBack = 2, it gives 14:00 two days earlier. A tm_isdst of -1 lets mktime choose daylight
// saving for that date.
int64_t PastHour(int daysBack) {
    std::time_t now = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

bool WriteScenarioRecording(const std::string& scenarioFile, const std::string& conninfo,
                            SScenarioRecording* rec) {
    camsim::SScenario scenario;
    std::string error;
    if (!camsim::LoadScenarioFile(scenarioFile, &scenario, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    std::vector<camsim::SScenarioFrame> frames;
    if (!camsim::GenerateFrames(scenario, 0, &frames, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    std::tm tm{};
    const std::time_t start = static_cast<std::time_t>(rec->receivedStart);
    localtime_r(&start, &tm);
    char fileName[32];
    // The file name is the local start hour as year, month, day and hour, followed by N.
    std::strftime(fileName, sizeof(fileName), "%Y%m%d%HN", &tm);
    // Rows store SubDirectory as "<device>_mta/" relative to storage location 1, so root must be
    // that location's path for readers to find the file.
    const std::string folder = rec->root + "/" + rec->device + "_mta/";
    fs::create_directories(folder);
    rec->dataFile = folder + fileName + "_000000.mta";

    CDataFileWriter writer(&plat::CFileOpener::System());
    if (writer.Create(rec->dataFile.c_str()) != 0) {
        ADD_FAILURE() << "cannot create " << rec->dataFile;
        return false;
    }
    uint32_t last = 0;
    for (const camsim::SScenarioFrame& f : frames) {
        datafile::SRecordHeader header{};
        // f.t counts milliseconds from the start, as the division shows: f.t = 2500 gives recvTime
        // = start + 2, while timeStamp keeps the full 2500.
        header.recvTime = static_cast<uint32_t>(rec->receivedStart + f.t / 1000);
        header.camTime = f.sec;
        header.timeStamp = static_cast<uint32_t>(f.t);
        header.dataSize = static_cast<int32_t>(f.data.size());
        EDataFileStep step = kDataFileStepNone;
        if (writer.Append(&header, f.data.data(), &step) != 0) {
            ADD_FAILURE() << "cannot append to " << rec->dataFile;
            return false;
        }
        // The last frame's received second becomes the row's EndTime.
        last = header.recvTime;
    }
    writer.Close();
    rec->frames = static_cast<int>(frames.size());

    CSaveMeta catalogue;
    if (catalogue.Connect(conninfo.c_str(), nullptr, nullptr) != DWB_OK) {
        ADD_FAILURE() << "cannot connect to " << conninfo;
        return false;
    }
    SDwbRecItem item{};
    item.DeviceID = rec->deviceId;
    item.StorageLocationID = 1;
    std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "%s_mta/", rec->device.c_str());
    std::snprintf(item.FileName, sizeof(item.FileName), "%s", fileName);
    item.NumberOfFiles = 1;
    item.StartTime = static_cast<long>(rec->receivedStart);
    item.StartTimeAvailable = item.StartTime;
    item.EndTime = static_cast<long>(last);
    const int rc = catalogue.AddRecItem(item);
    // Disconnects before checking the result, so the connection closes on failure too.
    catalogue.Disconnect();
    if (rc != DWB_OK) {
        ADD_FAILURE() << "AddRecItem: " << rc;
        return false;
    }
    return true;
}

// Expects exit code 1 and exactly one stderr line, which must start with "quorvex: " and contain
// the text.
void ExpectOneLine(const SRun& run, const std::string& text) {
    EXPECT_EQ(run.exit, 1);
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_NE(run.ErrLines()[0].find(text), std::string::npos) << run.err;
    EXPECT_EQ(run.ErrLines()[0].rfind("quorvex: ", 0), 0u) << run.err;
}

void CDemoRecordingTest::SetUp() {
    m_rec.root = m_dir.File("rec");
    m_rec.device = "Gate";
    m_rec.deviceId = 5;
    // The recording starts on an hour boundary m_daysBack days ago, so the At offsets fall within
    // that hour.
    m_rec.receivedStart = PastHour(m_daysBack);
    ASSERT_TRUE(WriteScenarioRecording(ScenarioPath("demo.json"), Db(), &m_rec));
}

std::string CDemoRecordingTest::At(int seconds) const {
    // Gives an absolute time as "@" followed by epoch seconds, receivedStart plus the offset.
    return "@" + std::to_string(m_rec.receivedStart + seconds);
}

}  // namespace clitest
