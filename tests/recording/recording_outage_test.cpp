// The catalogue's server stops for longer than the flush interval during a recording and
// comes back: no frame is lost, the failure reaches the host once, and the item is right.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording_kit.h"

namespace {

// A PostgreSQL server of the test's own (scripts/pg-server), which the test stops and starts;
// PGHOST, PGPORT and PGUSER point at it while it exists.
class COwnServer {
public:
    COwnServer() {
        for (const char* name : {"PGHOST", "PGPORT", "PGUSER"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? value : "");
        }
        std::string source = __FILE__;
        m_script = source.substr(0, source.rfind("/tests/")) + "/scripts/pg-server";
    }
    ~COwnServer() {
        Run("stop");
        for (const auto& [name, value] : m_saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    COwnServer(const COwnServer&) = delete;
    COwnServer& operator=(const COwnServer&) = delete;

    // Starts the server (on a new port each time) and points the environment at it.
    bool Start() {
        if (!Run("start")) {
            return false;
        }
        std::ifstream env(m_dir.File("env"));
        std::string line;
        int found = 0;
        while (std::getline(env, line)) {
            const std::string prefix = "export ";
            const size_t eq = line.find('=');
            if (line.rfind(prefix, 0) == 0 && eq != std::string::npos) {
                setenv(line.substr(prefix.size(), eq - prefix.size()).c_str(),
                       line.substr(eq + 1).c_str(), 1);
                ++found;
            }
        }
        return found == 3;
    }
    bool Stop() { return Run("stop"); }

private:
    bool Run(const char* command) {
        const std::string line =
            "'" + m_script + "' " + command + " '" + m_dir.Path() + "' > /dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    testkit::CTempDir m_dir;
    std::string m_script;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// What the catalogue holds for the camera.
std::vector<SDwbRecItem> Catalogued(CSaveMeta& meta) {
    std::vector<SDwbRecItem> items;
    void* list = nullptr;
    if (meta.GetRecItemList(7, -1, nullptr, -1, -1, false, &list) == DWB_OK) {
        SDwbRecItem item;
        while (meta.GetNext(list, item)) {
            items.push_back(item);
        }
        meta.ClearRecItemList(list);
    }
    return items;
}

TEST(RecorderOutage, FramesKeepGoingToFilesAndTheItemCatchesUp) {
    reckit::CScopedZone zone(reckit::kBerlin);
    COwnServer server;
    ASSERT_TRUE(server.Start());
    reckit::CRecorderDb db("outage");
    testkit::CTempDir dir;
    CSaveMeta meta;
    ASSERT_EQ(DWB_OK, meta.Connect(db.Name(), nullptr, nullptr));
    const long storage = db.AddStorageLocation(dir.Path());
    reckit::CProbeBuffer ring;
    ASSERT_EQ(QVX_OK, ring.Init(32, dir.File("rec").c_str(), "Cam1", "mta", &meta, 7, storage));
    ASSERT_EQ(QVX_OK, ring.StartRecording());
    const int interval = ring.FlushInterval();

    const int64_t t0 = reckit::Local(2024, 5, 17, 14, 5, 0);
    int failures = 0;
    uint32_t frame = 0;
    int64_t t = t0;
    // Frames as the stream delivers them, with the end-time flush of its receive loop.
    auto deliver = [&](int count, int perSecond) {
        for (int i = 0; i < count; ++i, ++frame) {
            t = t0 + frame / static_cast<uint32_t>(perSecond);
            auto data = reckit::Payload(40, frame);
            ASSERT_EQ(QVX_OK, ring.Add(reckit::Header(static_cast<uint32_t>(t), 0, frame),
                                       data.data(), 40, false))
                << "frame " << frame;
            if (ring.FlushEndTime(false) == QVX_ERR_CANNOT_OPEN_INDEX) {
                ++failures;
            }
        }
    };
    deliver(100, 20);
    ASSERT_EQ(0, failures);
    ASSERT_TRUE(server.Stop());

    // Well over the flush interval without a server, and across the 4096th frame, which
    // opens the item's second file.
    const uint32_t outageStart = static_cast<uint32_t>(t);
    deliver(4100, 40);
    const int64_t outageSeconds = t - outageStart;
    ASSERT_GT(outageSeconds, 2 * interval);
    EXPECT_EQ(1, failures) << "one report for the whole outage";
    const int attempts = ring.CountLogged("UpdateRecItem fail.");
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, outageSeconds / interval + 1) << "at most one retry per flush interval";

    // The server comes back; the host connects its catalogue again.
    ASSERT_TRUE(server.Start());
    meta.Disconnect();
    ASSERT_EQ(DWB_OK, meta.Connect(db.Name(), nullptr, nullptr));
    deliver(3 * 40 * interval, 40);
    EXPECT_EQ(1, failures);
    EXPECT_TRUE(ring.Logged("Catalogue up to date again."));
    EXPECT_EQ(QVX_OK, ring.FlushEndTime(true));

    auto items = Catalogued(meta);
    ASSERT_EQ(1u, items.size());
    EXPECT_STREQ("2024051714N", items[0].FileName);
    // A data file holds 4096 frames; the flush interval is drawn at random, so the frames
    // after the outage may reach a third file.
    ASSERT_GT(frame, 4096u);
    EXPECT_EQ(static_cast<int>((frame + 4095) / 4096), items[0].NumberOfFiles);
    EXPECT_EQ(t, items[0].EndTime);
    EXPECT_EQ(t0, items[0].StartTime);

    uint32_t next = 0;
    for (const auto& file : reckit::DataFiles(dir.File("rec"))) {
        for (const auto& record : reckit::ReadValid(file)) {
            ASSERT_EQ(next, record.header.timeStamp) << file;
            ++next;
        }
    }
    EXPECT_EQ(frame, next) << "every frame is in the files";
}

}  // namespace
