// Recorder rates against the plainest way of doing the same work, in the same run:
// - Add while recording (frames of 200 and 2000 bytes into hourly data files catalogued in
//   PostgreSQL) beside appending the same 20-byte headers and data to files rotated every
//   4096 frames with no header upkeep (the limit). "bytes_per_frame" is the size of the files
//   per frame; the header upkeep adds 14 bytes per frame written into the header in place.
// - Add while not recording beside a memcpy of the frame.
// - ParseHeader of one part header beside a plain scan of the same text for its two names,
//   and the local-time conversion behind the camera time beside the C library's mktime.
//
// The catalogue server is the one PGHOST, PGPORT and PGUSER name; data files go to a
// temporary folder that is removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvex/save_meta.h"
#include "recording/data_file_format.h"
#include "recording/local_clock.h"
#include "recording/meta_ring_buffer.h"

namespace {

constexpr const char* kDb = "qvx_recording_bench";
// 2024-05-17 12:00:00 UTC; frames stay within its hour.
constexpr uint32_t kStart = 1715947200;
constexpr int kFramesPerSecond = 2000;

const char kHeaderText[] =
    "--myboundary\r\nContent-Type: application/octet-stream\r\nContent-Length: 412\r\n"
    "CamTim: 2024-05-17 Fri 14:03:05\r\nTimStamp: 123456\r\n\r\n";

bool Exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// A fresh catalogue database with one storage location; false without a server.
bool RecreateDb() {
    PGconn* admin = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, "postgres", nullptr, nullptr);
    bool ok = PQstatus(admin) == CONNECTION_OK;
    ok = ok && Exec(admin, std::string("DROP DATABASE IF EXISTS ") + kDb) &&
         Exec(admin, std::string("CREATE DATABASE ") + kDb);
    PQfinish(admin);
    if (!ok) {
        return false;
    }
    PGconn* c = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, kDb, nullptr, nullptr);
    ok = PQstatus(c) == CONNECTION_OK &&
         Exec(c, "CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" VARCHAR(255))") &&
         Exec(c, "INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('/srv/recordings')");
    PQfinish(c);
    return ok;
}

std::string MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qvx-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : std::string();
}

// Bytes of the files below folder: what the frames occupy on disk, headers included.
uint64_t FolderBytes(const std::string& folder) {
    uint64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

std::vector<uint8_t> Frame(int size) {
    std::vector<uint8_t> data(static_cast<size_t>(size));
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return data;
}

void RecordingAdd(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!RecreateDb()) {
        state.SkipWithError("no PostgreSQL server (PGHOST, PGPORT, PGUSER)");
        return;
    }
    const std::string folder = MakeFolder();
    CSaveMeta meta;
    if (folder.empty() || meta.Connect(kDb, nullptr, nullptr) != DWB_OK) {
        state.SkipWithError("no folder or no catalogue");
        return;
    }
    {
        CMetaRingBuffer ring;
        ring.Init(64, folder.c_str(), "Cam1", "mta", &meta, 1, 1);
        ring.StartRecording();
        auto data = Frame(size);
        uint32_t frame = 0;
        for (auto _ : state) {
            SMetaFrameHeader header{0, kStart + frame / kFramesPerSecond, 0, frame};
            if (ring.Add(header, data.data(), size, false) != 1) {
                state.SkipWithError("Add failed");
                break;
            }
            ++frame;
        }
        ring.CloseDataFile();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(FolderBytes(folder)) / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(folder);
}

// The limit: the same records appended to plain files, rotated like the data files.
void AppendBaseline(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string folder = MakeFolder();
    auto data = Frame(size);
    std::vector<uint8_t> record(datafile::kRecordHeaderSize + data.size());
    std::memcpy(record.data() + datafile::kRecordHeaderSize, data.data(), data.size());
    int fd = -1;
    int files = 0;
    int inFile = datafile::kMaxRecords;
    uint32_t frame = 0;
    for (auto _ : state) {
        if (inFile == datafile::kMaxRecords) {
            if (fd >= 0) {
                close(fd);
            }
            const std::string path = folder + "/f" + std::to_string(files++);
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            inFile = 0;
        }
        datafile::EncodeRecordHeader(
            datafile::SRecordHeader{inFile, kStart + frame / kFramesPerSecond, 0, frame, size},
            record.data());
        if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ++inFile;
        ++frame;
    }
    if (fd >= 0) {
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = benchmark::Counter(
        static_cast<double>(FolderBytes(folder)) / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(folder);
}

void IdleAdd(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    CMetaRingBuffer ring;
    ring.Init(64, nullptr, "Cam1", "mta", nullptr, 1, 1);
    auto data = Frame(size);
    uint32_t frame = 0;
    for (auto _ : state) {
        SMetaFrameHeader header{0, kStart + frame / kFramesPerSecond, 0, frame};
        benchmark::DoNotOptimize(ring.Add(header, data.data(), size, false));
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}

void MemcpyBaseline(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    auto data = Frame(static_cast<int>(size));
    std::vector<uint8_t> slots(64 * 2048);
    size_t slot = 0;
    for (auto _ : state) {
        std::memcpy(slots.data() + slot * 2048, data.data(), size);
        benchmark::ClobberMemory();
        slot = (slot + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations());
}

void ParseHeader(benchmark::State& state) {
    CMetaRingBuffer ring;
    ring.Init(1, nullptr, "Cam1", "mta", nullptr, 1, 1);
    SMetaFrameHeader out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ring.ParseHeader(kHeaderText, static_cast<int>(sizeof(kHeaderText) - 1), &out));
    }
    state.SetItemsProcessed(state.iterations());
}

void ScanBaseline(benchmark::State& state) {
    for (auto _ : state) {
        const void* cam = memmem(kHeaderText, sizeof(kHeaderText) - 1, "CamTim:", 7);
        const void* stamp = memmem(kHeaderText, sizeof(kHeaderText) - 1, "TimStamp:", 9);
        benchmark::DoNotOptimize(cam);
        benchmark::DoNotOptimize(stamp);
    }
    state.SetItemsProcessed(state.iterations());
}

void CamTimConversion(benchmark::State& state) {
    int second = 0;
    for (auto _ : state) {
        int64_t t = 0;
        benchmark::DoNotOptimize(localclock::UnixFromLocal(2024, 5, 17, 14, 3, second++ % 60, &t));
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}

void LibcMktime(benchmark::State& state) {
    int second = 0;
    for (auto _ : state) {
        std::tm fields{};
        fields.tm_year = 124;
        fields.tm_mon = 4;
        fields.tm_mday = 17;
        fields.tm_hour = 14;
        fields.tm_min = 3;
        fields.tm_sec = second++ % 60;
        fields.tm_isdst = -1;
        benchmark::DoNotOptimize(mktime(&fields));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Each figure next to its baseline, and the large frames at a fixed count: a few hundred MB
// per run keep the system's write-back of earlier runs out of the later ones.
BENCHMARK(RecordingAdd)->Arg(200);
BENCHMARK(AppendBaseline)->Arg(200);
BENCHMARK(RecordingAdd)->Arg(2000)->Iterations(100000);
BENCHMARK(AppendBaseline)->Arg(2000)->Iterations(100000);
BENCHMARK(IdleAdd)->Arg(200)->Arg(2000);
BENCHMARK(MemcpyBaseline)->Arg(200)->Arg(2000);
BENCHMARK(ParseHeader);
BENCHMARK(ScanBaseline);
BENCHMARK(CamTimConversion);
BENCHMARK(LibcMktime);

BENCHMARK_MAIN();
