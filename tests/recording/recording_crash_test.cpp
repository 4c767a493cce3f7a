// A recording process killed at random moments: every data file it leaves must be valid and
// hold every frame it was given, except at most the one being written.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording_kit.h"

namespace {

constexpr int kRuns = 20;
constexpr const char* kEnvFolder = "QVX_CRASH_FOLDER";
constexpr const char* kEnvDatabase = "QVX_CRASH_DATABASE";
constexpr const char* kEnvStorage = "QVX_CRASH_STORAGE";
constexpr const char* kEnvRun = "QVX_CRASH_RUN";

int64_t RunStart(int run) {
    return reckit::Local(2024, 5, 17, 14, 1, 0) + run * 120;
}

// The frames the child has had accepted so far, kept in a file the parent reads after the
// kill.
uint64_t ReadProgress(const std::string& path) {
    uint64_t value = 0;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        if (pread(fd, &value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
            value = 0;
        }
        close(fd);
    }
    return value;
}

// The recording process: frames as fast as it can, frame i of run r carrying camera time r
// and time stamp i, until it is killed. Started by the test below, never on its own.
TEST(RecorderCrashChild, DISABLED_RecordUntilKilled) {
    const char* folder = std::getenv(kEnvFolder);
    ASSERT_NE(nullptr, folder);
    const int run = std::atoi(std::getenv(kEnvRun));
    CSaveMeta meta;
    ASSERT_EQ(DWB_OK, meta.Connect(std::getenv(kEnvDatabase), nullptr, nullptr));
    CMetaRingBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(64, (std::string(folder) + "/rec").c_str(), "Cam1", "mta", &meta, 7,
                                std::atol(std::getenv(kEnvStorage))));
    ASSERT_EQ(QVX_OK, ring.StartRecording());
    const std::string progressPath = std::string(folder) + "/progress";
    int progress = open(progressPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(progress, 0);
    const int64_t start = RunStart(run);
    for (uint64_t i = 0; i < 1000000; ++i) {
        const int size = 1 + static_cast<int>((i * 37) % 300);
        auto data = reckit::Payload(size, static_cast<uint32_t>(i));
        ASSERT_EQ(QVX_OK, ring.Add(reckit::Header(
                                       static_cast<uint32_t>(start + static_cast<int64_t>(i) / 50),
                                       static_cast<uint32_t>(run), static_cast<uint32_t>(i)),
                                   data.data(), size, false));
        const uint64_t done = i + 1;
        ASSERT_EQ(static_cast<ssize_t>(sizeof(done)), pwrite(progress, &done, sizeof(done), 0));
    }
}

TEST(RecorderCrash, KilledRecordingsLeaveValidFilesMissingAtMostTheFrameInFlight) {
    reckit::CScopedZone zone(reckit::kBerlin);
    reckit::CRecorderDb db("crash");
    testkit::CTempDir dir;
    const long storage = db.AddStorageLocation(dir.Path());
    const std::string progressPath = dir.File("progress");
    setenv(kEnvFolder, dir.Path().c_str(), 1);
    setenv(kEnvDatabase, db.Name(), 1);
    setenv(kEnvStorage, std::to_string(storage).c_str(), 1);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 40);

    std::map<int, uint64_t> accepted;
    for (int run = 0; run < kRuns; ++run) {
        unlink(progressPath.c_str());
        setenv(kEnvRun, std::to_string(run).c_str(), 1);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl("/proc/self/exe", "test_recording",
                  "--gtest_filter=RecorderCrashChild.DISABLED_RecordUntilKilled",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Some frames first, then a moment that falls anywhere in the writing of one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        while (ReadProgress(progressPath) < 20 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(ended) << "the recording process ended by itself, status " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        kill(child, SIGKILL);
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
        accepted[run] = ReadProgress(progressPath);
        ASSERT_GE(accepted[run], 20u) << "run " << run;
    }
    unsetenv(kEnvFolder);
    unsetenv(kEnvDatabase);
    unsetenv(kEnvStorage);
    unsetenv(kEnvRun);

    // The frames found per run, in file order; the reader vouches for every file.
    std::map<int, std::vector<uint32_t>> found;
    auto files = reckit::DataFiles(dir.File("rec"));
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        int64_t tail = 0;
        for (const auto& record : reckit::ReadValid(file, &tail)) {
            const int run = static_cast<int>(record.header.camTime);
            const uint32_t i = record.header.timeStamp;
            found[run].push_back(i);
            const int size = 1 + static_cast<int>((i * 37) % 300);
            ASSERT_EQ(reckit::Payload(size, i), record.data) << file << " frame " << i;
        }
    }
    for (int run = 0; run < kRuns; ++run) {
        const auto& frames = found[run];
        for (size_t k = 0; k < frames.size(); ++k) {
            ASSERT_EQ(k, frames[k]) << "run " << run << ": frames in order without a gap";
        }
        // Accepted frames are all there; one more may be, when the kill came after the write
        // and before the progress was noted.
        EXPECT_GE(frames.size(), accepted[run]) << "run " << run;
        EXPECT_LE(frames.size(), accepted[run] + 1) << "run " << run;
    }
    auto items = db.Items();
    ASSERT_EQ(1u, items.size()) << "every run continued the hour's item";
    EXPECT_GE(items[0].files, static_cast<long>(files.size()));
}

}  // namespace
