// Searching a camera-day of recordings (10 frames per second, 5 objects per frame: 864,000
// frames in hourly items of 4096-frame data files, catalogued in PostgreSQL) with six filters,
// two masks and a combination, against the plainest way of touching the same data in the same
// run: reading every data file's bytes with one pread per file.
// - FastSearch: CAlarmSearch::Run over the whole day (catalogue, format checks, decoding,
//   engine, hand-out of every alert).
// - StepwiseSearch: CQuorvex::ReadNextAlarm called until the end of the day, over slot 1's
//   player opened at the day's start, with all seven alert slots reported.
// - PlainRead: open, read whole and close each of the same files.
// Every figure is frames per second of the day; the files are read once before the first
// measurement, so both run from the page cache.
//
// The catalogue server is the one PGHOST, PGPORT and PGUSER name; the day's files go to a
// temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "camsim/meta_encoder.h"
#include "platform/file_opener.h"
#include "quorvex/alarm_search.h"
#include "quorvex/quorvex.h"
#include "quorvex/save_meta.h"
#include "recording/data_file_writer.h"

namespace {

// Database name that RecreateDb drops and creates again at each start, and that Day and both
// searches connect their CSaveMeta to.
constexpr const char* kDb = "qvx_search_bench";
// Device ID that Day writes every hourly catalogue item under; FastSearch and StepwiseSearch
// search this same ID, so the three must match.
constexpr long kDevice = 9;
// 2024-05-02 00:00:00 UTC.
constexpr uint32_t kDayStart = 1714608000;
constexpr int kHours = 24;
constexpr int kFps = 10;
constexpr int kObjects = 5;
// 24 * 3600 * 10 = 864,000 frames. PlainRead credits this many frames per pass, so its
// frames_per_s lines up with the searches' figures.
constexpr int64_t kFrames = int64_t{kHours} * 3600 * kFps;

// Accepts both status kinds, so a statement that returns rows also counts as success; the result
// is freed before the status is checked.
bool Exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// A fresh catalogue database whose storage location is folder; false without a server.
bool RecreateDb(const std::string& folder) {
    // Connects to the "postgres" database with libpq's environment defaults, because PostgreSQL
    // will not drop the database a session is connected to.
    PGconn* admin = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, "postgres", nullptr, nullptr);
    bool ok = PQstatus(admin) == CONNECTION_OK;
    ok = ok && Exec(admin, std::string("DROP DATABASE IF EXISTS ") + kDb) &&
         Exec(admin, std::string("CREATE DATABASE ") + kDb);
    PQfinish(admin);
    if (!ok) {
        return false;
    }
    PGconn* c = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, kDb, nullptr, nullptr);
    // On a fresh table the SERIAL column gives this row ID 1, the storage location that Day's
    // items and SetCamera refer to. The folder is stored with a trailing slash.
    ok = PQstatus(c) == CONNECTION_OK &&
         Exec(c, "CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" VARCHAR(255))") &&
         Exec(c, "INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('" + folder + "/')");
    PQfinish(c);
    return ok;
}

// mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated copy of the pattern.
// An empty result means no folder, which Day reports as not ok.
std::string MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qvx-search-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : std::string();
}

// Frame k of the day: five objects walking diagonals, each replaced by a new one every 64
// frames, so tracks begin and end and the filters fire.
std::vector<uint8_t> EncodeFrame(int64_t k) {
    camsim::CMetaEncoder enc;
    // Whole seconds are k / 10 and the sub-second part is (k % 10) * 100. Frame 25, for example,
    // gets day start + 2 s and 500.
    enc.SetTime(kDayStart + static_cast<uint32_t>(k / kFps), static_cast<uint32_t>(k % kFps) * 100);
    for (int i = 0; i < kObjects; ++i) {
        // Each object's life changes every 64 frames, staggered by 11 frames per object. Object 2
        // at frame 130 has life (130 + 22) / 64 = 2 and so ID 2003.
        const int64_t life = (k + i * 11) / 64;
        camsim::SMetaObject o;
        o.objectId = static_cast<uint32_t>(i + 1 + life * 1000);
        // x steps 2 per frame over 0..149 and y steps 1 over 0..109. With an 8 x 10 box the
        // corners stay within 157 x 119.
        const int x = static_cast<int>((i * 29 + k * 2) % 150);
        const int y = static_cast<int>((i * 17 + k) % 110);
        o.boxX1 = static_cast<uint16_t>(x);
        o.boxY1 = static_cast<uint16_t>(y);
        o.boxX2 = static_cast<uint16_t>(x + 8);
        o.boxY2 = static_cast<uint16_t>(y + 10);
        enc.AddObject(o);
    }
    return enc.Encode();
}

// The recorded day: one catalogue item per hour, its data files of at most 4096 frames.
struct SDay {
    // Root folder of the recording and the storage location's path.
    std::string folder;
    // Every data file written, in order; ReadAllFiles reads exactly these.
    std::vector<std::string> files;
    // Record headers plus payloads summed over all frames; file sizes are not included.
    int64_t bytes = 0;
    // Set only after every file is written and every hour is catalogued; any early return leaves
    // it false.
    bool ok = false;
};

// The function-local static is built once on first use. main calls this before any benchmark, so
// the build is never timed, and each later call returns the same day.
SDay& Day() {
    static SDay day = [] {
        SDay d;
        d.folder = MakeFolder();
        if (d.folder.empty() || !RecreateDb(d.folder)) {
            return d;
        }
        CSaveMeta meta;
        if (meta.Connect(kDb, nullptr, nullptr) != DWB_OK) {
            return d;
        }
        // Relative to the storage location; the same text goes into each item's SubDirectory.
        const std::string sub = "Cam9_mta/";
        std::filesystem::create_directories(d.folder + "/" + sub);
        CDataFileWriter writer(&plat::CFileOpener::System());
        int64_t k = 0;
        for (int hour = 0; hour < kHours; ++hour) {
            const uint32_t hourStart = kDayStart + static_cast<uint32_t>(hour) * 3600;
            char name[32];
            // Hour 7 gives "2024050207N". This string is both the files' name prefix and the
            // item's FileName, and the files are numbered _000000 upward.
            std::snprintf(name, sizeof(name), "20240502%02dN", hour);
            long files = 0;
            // Each hour holds 36,000 frames. At 4096 frames a file that is 9 files, the last with
            // 36,000 - 8 * 4096 = 3232 frames.
            const int64_t hourEnd = k + 3600 * kFps;
            while (k < hourEnd) {
                char path[1100];
                std::snprintf(path, sizeof(path), "%s/%s%s_%06ld.mta", d.folder.c_str(),
                              sub.c_str(), name, files);
                if (writer.Create(path) != 0) {
                    return d;
                }
                d.files.push_back(path);
                ++files;
                // Stops at the hour's end or when the writer is full, so no file holds frames from
                // two hours.
                while (k < hourEnd && !writer.IsFull()) {
                    const std::vector<uint8_t> data = EncodeFrame(k);
                    const uint32_t t = kDayStart + static_cast<uint32_t>(k / kFps);
                    // The last-but-one field grows by 100 per frame; its largest value,
                    // 86,399,900, fits in uint32_t.
                    datafile::SRecordHeader h{0, t, t, static_cast<uint32_t>(k * 100),
                                              static_cast<int32_t>(data.size())};
                    EDataFileStep step = kDataFileStepNone;
                    if (writer.Append(&h, data.data(), &step) != 0) {
                        return d;
                    }
                    d.bytes += static_cast<int64_t>(datafile::kRecordHeaderSize + data.size());
                    ++k;
                }
                writer.Close();
            }
            // One item per hour; NumberOfFiles tells the reader how many numbered files to expect.
            // EndTime is the hour's last whole second.
            SDwbRecItem item{};
            item.DeviceID = kDevice;
            item.StorageLocationID = 1;
            std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "%s", sub.c_str());
            std::snprintf(item.FileName, sizeof(item.FileName), "%s", name);
            item.NumberOfFiles = files;
            item.StartTime = hourStart;
            item.StartTimeAvailable = hourStart;
            item.EndTime = hourStart + 3599;
            if (meta.AddRecItem(item) != DWB_OK) {
                return d;
            }
        }
        d.ok = true;
        return d;
    }();
    return day;
}

// Six filters, two masks and a combination, as a host draws them (320 x 240 space, seconds).
SAlarmSearchSettings Settings() {
    SAlarmSearchSettings s;
    auto area = [](uint16_t event, std::vector<SHaqPoint> nodes) {
        SFilterSetting f;
        f.m_active = true;
        f.m_filter.m_event = event;
        f.m_filter.m_numNode = static_cast<uint16_t>(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Doubling maps the 160 x 120 layout onto 320 x 240, so (80, 70) becomes (160, 140).
            f.m_filter.m_nodeList[i] = {nodes[i].m_x * 2, nodes[i].m_y * 2};
        }
        f.m_filter.m_minWidth = 4;
        f.m_filter.m_maxWidth = 160;
        f.m_filter.m_minHeight = 4;
        f.m_filter.m_maxHeight = 120;
        f.m_filter.m_enableDv = true;
        f.m_filter.m_maxDv = 4999.0f;
        f.m_filter.m_maxStay = 60;
        f.m_filter.m_minCapacity = 3;
        f.m_filter.m_maxCapacity = 20;
        return f;
    };
    s.filters[0] = area(0, {{10, 10}, {80, 10}, {80, 70}, {10, 70}});
    s.filters[1] = area(1, {{40, 30}, {120, 30}, {120, 90}, {40, 90}});
    s.filters[2] = area(2, {{40, 30}, {120, 30}, {120, 90}, {40, 90}});
    s.filters[3] = area(3, {{0, 0}, {160, 0}, {160, 120}, {0, 120}});
    s.filters[3].m_filter.m_collision = 2;
    s.filters[4] = area(4, {{20, 60}, {140, 60}});
    // A second filter with event 1, on a triangle.
    s.filters[5] = area(1, {{90, 0}, {160, 0}, {130, 60}});
    s.filters[5].m_filter.m_collision = 4;
    auto mask = [](std::vector<SHaqPoint> nodes) {
        SMaskAreaSetting m;
        m.m_active = true;
        m.m_area.m_numNode = static_cast<uint16_t>(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            m.m_area.m_nodeList[i] = {nodes[i].m_x * 2, nodes[i].m_y * 2};
        }
        return m;
    };
    s.masks[0] = mask({{0, 100}, {25, 100}, {25, 120}, {0, 120}});
    s.masks[1] = mask({{140, 90}, {160, 90}, {160, 120}});
    s.combo.m_active = true;
    s.combo.m_combo.m_filterNo[0] = 1;
    s.combo.m_combo.m_filterNo[1] = 4;
    // Combination of filters 1 and 4, with 10 seconds as its first interval.
    s.combo.m_combo.m_interval[0] = 10;
    return s;
}

// user is the int64_t given to SetCallbacks. Hits accumulate over all iterations and are divided
// by the iteration count afterwards.
void CountHit(void* user, const SAlarmSearchHit*) {
    ++*static_cast<int64_t*>(user);
}

// The buffer grows to the largest file and is reused. A file that cannot be opened ends the walk
// with -1.
int64_t ReadAllFiles(const SDay& day, std::vector<uint8_t>& buffer) {
    int64_t bytes = 0;
    for (const std::string& path : day.files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        struct stat st {};
        fstat(fd, &st);
        const size_t size = static_cast<size_t>(st.st_size);
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        size_t done = 0;
        // pread may return fewer bytes than asked, so it is called again at the new offset. A
        // return of zero or an error stops the loop, leaving done short.
        while (done < size) {
            const ssize_t n =
                pread(fd, buffer.data() + done, size - done, static_cast<off_t>(done));
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        close(fd);
        bytes += static_cast<int64_t>(done);
    }
    return bytes;
}

// kIsRate divides the summed frames by the measured time, which gives frames per second across all
// iterations.
void Report(benchmark::State& state, int64_t frames) {
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void PlainRead(benchmark::State& state) {
    SDay& day = Day();
    if (!day.ok) {
        state.SkipWithError("no PostgreSQL server (PGHOST, PGPORT, PGUSER) or no folder");
        return;
    }
    std::vector<uint8_t> buffer;
    int64_t frames = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Only bytes move here; no record is parsed, decoded or searched.
        bytes += ReadAllFiles(day, buffer);
        frames += kFrames;
    }
    Report(state, frames);
    state.SetBytesProcessed(bytes);
    state.counters["files"] = static_cast<double>(day.files.size());
}

void FastSearch(benchmark::State& state) {
    SDay& day = Day();
    if (!day.ok) {
        state.SkipWithError("no PostgreSQL server (PGHOST, PGPORT, PGUSER) or no folder");
        return;
    }
    CSaveMeta meta;
    if (meta.Connect(kDb, nullptr, nullptr) != DWB_OK) {
        state.SkipWithError("no catalogue");
        return;
    }
    CAlarmSearch search;
    int64_t hits = 0;
    // Storage location 1 is the row that RecreateDb inserted.
    search.SetCamera(&meta, kDevice, 1, nullptr);
    search.SetSettings(Settings());
    search.SetCallbacks(&CountHit, nullptr, &hits);
    int64_t frames = 0;
    for (auto _ : state) {
        // Covers the day from its first second up to day start + 86,400. Progress().frames is the
        // frame count of this run only and is added per iteration.
        const int r = search.Run(kDayStart, kDayStart + kHours * 3600);
        if (r != QVX_OK) {
            state.SkipWithError(("search failed: " + std::to_string(r)).c_str());
            break;
        }
        frames += search.Progress().frames;
    }
    Report(state, frames);
    state.SetBytesProcessed(day.bytes * static_cast<int64_t>(state.iterations()));
    state.counters["alerts_per_day"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void StepwiseSearch(benchmark::State& state) {
    SDay& day = Day();
    if (!day.ok) {
        state.SkipWithError("no PostgreSQL server (PGHOST, PGPORT, PGUSER) or no folder");
        return;
    }
    CSaveMeta meta;
    if (meta.Connect(kDb, nullptr, nullptr) != DWB_OK) {
        state.SkipWithError("no catalogue");
        return;
    }
    CQuorvex q;
    const SAlarmSearchSettings settings = Settings();
    // Slot 1 gets the same settings as FastSearch, so the two alerts_per_day figures compare.
    for (int i = 0; i < 6; ++i) {
        q.SetAmfFilterSetting(1, i, settings.filters[i]);
        q.SetMaskFilterSetting(1, i, settings.masks[i]);
    }
    q.SetComboFilterSetting(1, settings.combo);
    q.SetSaveMetaPtr(&meta);
    if (q.HaqApiInitialize(1, 0) != QVX_OK ||
        q.MetaPlayerInitialize(1, nullptr, "bench", 16, nullptr, nullptr, kDevice, 1) != QVX_OK) {
        state.SkipWithError("no search slot");
        return;
    }
    // SetSearchEndTime takes text, so the end time is formatted in the process's local time zone.
    const time_t end = static_cast<time_t>(kDayStart) + kHours * 3600;
    std::tm local{};
    localtime_r(&end, &local);
    char endText[32];
    std::strftime(endText, sizeof(endText), "%Y-%m-%d %H:%M:%S", &local);
    // All seven alert slots are reported, matching the seven-entry alerts vector below.
    const bool flags[kAmfAlertSlots] = {true, true, true, true, true, true, true};
    q.SetSearchSlotFlags(flags);
    // Room for two object lists of kMetaMaxObjects each; ReadNextAlarm fills the frame through
    // lists, which point into this storage.
    std::vector<SHaqMetaBinaryObjectData> objects(2 * kMetaMaxObjects);
    SDwbMetaObjectList lists[2] = {};
    lists[0].m_pObject = objects.data();
    lists[1].m_pObject = objects.data() + kMetaMaxObjects;
    SDwbMetaObjectsInFrame frame{};
    frame.m_pList = lists;
    std::vector<SDwbAmfAlertInfo> alerts(kAmfAlertSlots);
    int64_t frames = 0;
    int64_t entries = 0;
    for (auto _ : state) {
        // Reopened at day start on every iteration, so each pass replays the whole day.
        if (q.OpenMetaFile(1, kDayStart, 0, 2) != QVX_OK) {
            state.SkipWithError("cannot open the day");
            break;
        }
        q.SetSearchEndTime(endText);
        int r = QVX_OK;
        // Every frame read adds the alert counts of all slots. Only QVX_END_OF_RECORD counts as a
        // finished day; any other code skips the benchmark.
        while ((r = q.ReadNextAlarm(&frame, alerts.data())) == QVX_OK) {
            ++frames;
            for (const SDwbAmfAlertInfo& a : alerts) {
                entries += a.m_numAlert;
            }
        }
        if (r != QVX_END_OF_RECORD) {
            state.SkipWithError(("search failed: " + std::to_string(r)).c_str());
            break;
        }
    }
    // Called once, after the last iteration.
    q.EndSearch();
    Report(state, frames);
    state.counters["alerts_per_day"] =
        static_cast<double>(entries) / static_cast<double>(state.iterations());
}

}  // namespace

// Each benchmark runs for at least two seconds, which means several passes over the day.
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FastSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StepwiseSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the day before anything is timed. Reading every file once puts them in the page cache
    // for all three benchmarks.
    if (Day().ok) {
        std::vector<uint8_t> buffer;
        ReadAllFiles(Day(), buffer);  // into the page cache
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes whatever the build left, even after a partial build. The error_code form reports
    // failure there instead of throwing.
    if (!Day().folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Day().folder, ec);
    }
    return 0;
}
