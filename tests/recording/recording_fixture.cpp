/*
 * Helpers for the recorder tests. SetUp connects the catalogue to the test's own database and
 * registers the temporary folder as a storage location. That location's id and the "rec" folder
 * below it then feed every InitRing. Item builds catalogue rows with the same device 7, storage
 * and "Cam1_mta/" subdirectory, so they match what a ring started by InitRing writes.
 * WaitClearOfHourChange keeps tests that use the wall clock away from a local hour change.
 */
#include "recording_fixture.h"

#include <cstdio>
#include <thread>

#include "platform/clock.h"
#include "quorvex/error_codes.h"

void RecorderTest::SetUp() {
    ASSERT_EQ(DWB_OK, m_meta.Connect(m_db.Name(), nullptr, nullptr));
    m_storage = m_db.AddStorageLocation(m_dir.Path());
    m_base = m_dir.File("rec");
}

int RecorderTest::InitRing(CMetaRingBuffer& ring, const char* device) {
    // Device 7 here is the same id that Item puts in its rows, which lets a prepared row be joined
    // by the recording.
    return ring.Init(16, m_base.c_str(), device, "mta", &m_meta, 7, m_storage);
}

void RecorderTest::AddFrames(CMetaRingBuffer& ring, std::initializer_list<int64_t> times,
                             bool noRecord, uint32_t firstSeed) {
    uint32_t seed = firstSeed;
    for (int64_t t : times) {
        auto data = reckit::Payload(64, seed);
        // noRecord is passed through unchanged, so with true the frames only wait in the ring
        // instead of being written.
        EXPECT_EQ(QVX_OK, ring.Add(reckit::Header(static_cast<uint32_t>(t), 0, seed), data.data(),
                                   64, noRecord))
            << "frame " << seed;
        ++seed;
    }
}

SDwbRecItem RecorderTest::Item(const std::string& fileName, int64_t start, int64_t startAvailable,
                               long files) {
    SDwbRecItem item{};
    item.DeviceID = 7;
    item.StorageLocationID = m_storage;
    std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "Cam1_mta/");
    std::snprintf(item.FileName, sizeof(item.FileName), "%s", fileName.c_str());
    item.NumberOfFiles = files;
    item.StartTime = static_cast<long>(start);
    item.StartTimeAvailable = static_cast<long>(startAvailable);
    // EndTime lies ten seconds after start, so a recording that joins the row must move the end
    // forward for a test to see it.
    item.EndTime = static_cast<long>(start + 10);
    return item;
}

void RecorderTest::WaitClearOfHourChange() {
    for (;;) {
        const int64_t now = plat::UnixTimeNow();
        // Adding a whole number of hours leaves the position within the hour unchanged, so winter
        // time and summer time give the same remainder.
        const int64_t local = now + 3600;  // every zone used here is a whole hour off UTC
        // The second modulo keeps the result within 0 to 3599 even if the first one is negative.
        const int64_t intoHour = ((local % 3600) + 3600) % 3600;
        // The test goes on only between 5 seconds after the hour and 14 seconds before the next.
        // For example, 14:59:50 local is 3590 into the hour, so the loop waits.
        if (intoHour >= 5 && intoHour <= 3585) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}
