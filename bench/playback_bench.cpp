// Replay rates against the plainest way of doing the same work, in the same run, over one
// recording of 24 hours at 30 frames a second (128-byte frames) written by the real recorder
// and catalogued in PostgreSQL before the benchmarks start:
// - stepped forward replay of one recorded hour (Open, then GetNextMeta frame by frame, each
//   frame copied out as the facade's GetReplayNextMeta does) beside reading the same hour's
//   data files with plain read() calls of the player's block size (the limit); both count the
//   hour's frames, so their frames per second compare directly;
// - Open at a time in the middle of the 24 hours (on the hour, and half an hour in) beside
//   the catalogue query that it needs (the same GetRecItemList and GetNext).
//
// The catalogue server is the one PGHOST, PGPORT and PGUSER name; the data files go to a
// temporary folder that is removed afterwards, and the database is dropped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "playback/data_file_cursor.h"
#include "playback/meta_player.h"
#include "quorvex/error_codes.h"
#include "quorvex/meta_data.h"
#include "quorvex/save_meta.h"
#include "recording/meta_ring_buffer.h"

namespace {

constexpr const char* kDb = "qvx_playback_bench";
// 2024-05-17 00:00:00 UTC; the process runs in UTC, so the catalogue's hours are these.
constexpr uint32_t kDayStart = 1715904000;
constexpr int kHours = 24;
constexpr int kFramesPerSecond = 30;
constexpr int kFrameBytes = 128;
constexpr long kDevice = 7;
// The hour that is replayed, and where the day's middle is.
constexpr int kMiddleHour = 12;
constexpr uint32_t kHourStart = kDayStart + kMiddleHour * 3600;

PGconn* Connect(const char* db) {
    PGconn* c = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, db, nullptr, nullptr);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect to %s: %s", db, PQerrorMessage(c));
        PQfinish(c);
        std::exit(2);
    }
    return c;
}

void Exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    }
    PQclear(r);
}

struct SRecording {
    std::string folder;
    std::string root;
    CSaveMeta meta;
    long storage = 1;
    std::vector<std::string> hourFiles;
    int64_t hourFrames = kFramesPerSecond * 3600;
    int64_t hourBytes = 0;
};

SRecording* g_recording = nullptr;

void Build() {
    g_recording = new SRecording();
    SRecording& r = *g_recording;
    char pattern[] = "/tmp/qvx_playback_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    r.folder = pattern;
    r.root = r.folder + "/rec";

    PGconn* admin = Connect("postgres");
    Exec(admin, std::string("DROP DATABASE IF EXISTS ") + kDb);
    Exec(admin, std::string("CREATE DATABASE ") + kDb);
    PQfinish(admin);
    PGconn* c = Connect(kDb);
    Exec(c, "CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" VARCHAR(255))");
    Exec(c, "INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('" + r.folder + "')");
    PQfinish(c);
    if (r.meta.Connect(kDb, nullptr, nullptr) != DWB_OK) {
        std::fprintf(stderr, "catalogue cannot connect\n");
        std::exit(2);
    }

    // The recorder at full speed: every frame of the day through Add while recording.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::vector<uint8_t>> payloads(16, std::vector<uint8_t>(kFrameBytes));
    for (size_t p = 0; p < payloads.size(); ++p) {
        for (size_t i = 0; i < payloads[p].size(); ++i) {
            payloads[p][i] = static_cast<uint8_t>(p * 31 + i * 7);
        }
    }
    {
        CMetaRingBuffer ring;
        ring.Init(64, r.root.c_str(), "Cam1", "mta", &r.meta, kDevice, r.storage);
        ring.StartRecording();
        const int64_t frames = static_cast<int64_t>(kHours) * 3600 * kFramesPerSecond;
        for (int64_t i = 0; i < frames; ++i) {
            const uint32_t t = kDayStart + static_cast<uint32_t>(i / kFramesPerSecond);
            const SMetaFrameHeader header{0, t, t, static_cast<uint32_t>(i * 1000 / 30)};
            if (ring.Add(header, payloads[static_cast<size_t>(i) % payloads.size()].data(),
                         kFrameBytes, false) != QVX_OK) {
                std::fprintf(stderr, "recording failed at frame %lld\n", static_cast<long long>(i));
                std::exit(2);
            }
        }
        ring.FlushEndTime(true);
        ring.CloseDataFile();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The replayed hour's files, as the catalogue names them.
    for (const auto& e : std::filesystem::directory_iterator(r.root + "/Cam1_mta")) {
        if (e.path().filename().string().rfind("2024051712N_", 0) == 0) {
            r.hourFiles.push_back(e.path().string());
            r.hourBytes += static_cast<int64_t>(e.file_size());
        }
    }
    std::fprintf(stderr, "recorded %d hours (%zu files in the replayed hour) in %.1f s\n", kHours,
                 r.hourFiles.size(), seconds);
}

void Drop() {
    std::error_code ec;
    std::filesystem::remove_all(g_recording->folder, ec);
    g_recording->meta.Disconnect();
    delete g_recording;
    PGconn* admin = Connect("postgres");
    Exec(admin, std::string("DROP DATABASE IF EXISTS ") + kDb + " WITH (FORCE)");
    PQfinish(admin);
}

void InitPlayer(CMetaPlayer& player) {
    SRecording& r = *g_recording;
    player.Init(r.root.c_str(), "Cam1", 100, 0, "mta", nullptr, 0, nullptr, &r.meta, kDevice,
                r.storage);
}

void SteppedReplayHour(benchmark::State& state) {
    CMetaPlayer player;
    InitPlayer(player);
    int64_t frames = 0;
    for (auto _ : state) {
        if (player.Open(kHourStart, CMetaPlayer::kModeForward, false) != QVX_OK) {
            state.SkipWithError("Open failed");
            break;
        }
        SMetaSlice slice{};
        META_DATA out{};
        int result = player.GetCurrentMeta(&slice);
        int64_t n = 0;
        while (result == QVX_OK && slice.m_recvTime < kHourStart + 3600) {
            out.m_camTime = static_cast<int32_t>(slice.m_camTime);
            out.m_timeStamp = slice.m_timeStamp;
            out.m_recvTime = static_cast<int32_t>(slice.m_recvTime);
            out.m_dataSize = slice.m_dataSize;
            out.m_pData = slice.m_pData;
            benchmark::DoNotOptimize(out);
            ++n;
            result = player.GetNextMeta(slice, &slice);
        }
        if (n != g_recording->hourFrames) {
            state.SkipWithError("the hour did not replay whole");
            break;
        }
        frames += n;
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(g_recording->hourBytes * state.iterations());
}

void PlainReadHour(benchmark::State& state) {
    std::vector<char> block(CDataFileCursor::kBlockSize);
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& path : g_recording->hourFiles) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ssize_t n = 0;
            while ((n = ::read(fd, block.data(), block.size())) > 0) {
                total += n;
                benchmark::DoNotOptimize(block.data());
            }
            ::close(fd);
        }
        if (total != g_recording->hourBytes) {
            state.SkipWithError("short read");
            break;
        }
    }
    state.SetItemsProcessed(g_recording->hourFrames * state.iterations());
    state.SetBytesProcessed(g_recording->hourBytes * state.iterations());
}

// Open in the middle of the day, on the hour (arg 0) or half an hour in (arg 1800).
void OpenMiddle(benchmark::State& state) {
    CMetaPlayer player;
    InitPlayer(player);
    const long at = kHourStart + state.range(0);
    for (auto _ : state) {
        if (player.Open(at, CMetaPlayer::kModeForward, false) != QVX_OK) {
            state.SkipWithError("Open failed");
            break;
        }
    }
    SMetaSlice slice{};
    if (player.GetCurrentMeta(&slice) != QVX_OK || slice.m_recvTime != at) {
        state.SkipWithError("Open stood on the wrong frame");
    }
}

void CatalogueQuery(benchmark::State& state) {
    SRecording& r = *g_recording;
    const long at = kHourStart + state.range(0);
    for (auto _ : state) {
        void* list = nullptr;
        if (r.meta.GetRecItemList(kDevice, r.storage, nullptr, at, -1, true, &list) != DWB_OK) {
            state.SkipWithError("GetRecItemList failed");
            break;
        }
        SDwbRecItem item;
        benchmark::DoNotOptimize(r.meta.GetNext(list, item));
        r.meta.ClearRecItemList(list);
    }
}

BENCHMARK(SteppedReplayHour)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadHour)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenMiddle)->Arg(0)->Arg(1800)->Unit(benchmark::kMicrosecond);
BENCHMARK(CatalogueQuery)->Arg(0)->Arg(1800)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC0", 1);
    plat::ReloadTimeZone();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Build();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Drop();
    return 0;
}
