// Two cameras recording at once, with the host's write mutex around every file operation.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/fault_file_opener.h"
#include "quorvex/error_codes.h"
#include "recording_fixture.h"
#include "support/host_write_mutex.h"

namespace {

using reckit::Local;
using reckit::ReadValid;

// Counts file operations made without the host mutex held by anyone.
struct SMutexWatch {
    pthread_mutex_t* mutex;
    // Counts every checked operation. The two counters are atomic because the one opener, and so
    // this watch, serves both recording threads.
    std::atomic<int> checked{0};
    std::atomic<int> unguarded{0};

    void Check() {
        ++checked;
        // Called on each file change. If trylock succeeds, nobody held the host mutex at that
        // moment, so the operation counts as unguarded. The lock is then released at once, so the
        // watch never blocks the writers.
        if (pthread_mutex_trylock(mutex) == 0) {
            pthread_mutex_unlock(mutex);
            ++unguarded;
        }
    }
};

class RecorderThreadsTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // The address handed over is that of m_handle, a member that points at m_hostMutex for the
        // whole test. TearDown sets the host mutex back to nullptr.
        m_handle = &m_hostMutex;
        hostmutex::SetWriteMutex(reinterpret_cast<void**>(&m_handle));
        // Every change the shared opener reports is checked against the host mutex at that moment.
        m_opener.OnEachChange([this] { m_watch.Check(); });
    }
    void TearDown() override { hostmutex::SetWriteMutex(nullptr); }

    pthread_mutex_t m_hostMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t* m_handle = nullptr;
    // Built after m_hostMutex, which it points at, because members are initialised in declaration
    // order.
    SMutexWatch m_watch{&m_hostMutex};
    // Views off: every change of a file is a write that the watch sees.
    testkit::CFaultFileOpener m_opener;
};

TEST_F(RecorderThreadsTest, TwoCamerasRecordAtOnceUnderTheHostsMutex) {
    // At 30 frames per timestamp second (i / 30), 3000 frames span 100 seconds. Frame 2999 gets t0
    // + 99.
    constexpr int kFrames = 3000;
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    reckit::CProbeBuffer second;
    ASSERT_EQ(QVX_OK, InitRing(m_ring, "Cam1"));
    ASSERT_EQ(QVX_OK, InitRing(second, "Cam2"));
    // Both rings use the same opener, so one watch sees the file changes of both cameras.
    for (CMetaRingBuffer* ring :
         {static_cast<CMetaRingBuffer*>(&m_ring), static_cast<CMetaRingBuffer*>(&second)}) {
        ring->SetFileOpener(&m_opener);
        ASSERT_EQ(QVX_OK, ring->StartRecording());
    }
    // Payload seeds start at seedBase. Cam2's start at 100000, far past Cam1's last seed of 2999,
    // so the two files' contents cannot be mistaken for each other.
    auto record = [&](CMetaRingBuffer* ring, uint32_t seedBase) {
        for (int i = 0; i < kFrames; ++i) {
            auto data = reckit::Payload(100, seedBase + static_cast<uint32_t>(i));
            // The header time rises by one second every 30 frames, so frame 45 gets t0 + 1. The
            // frame index is passed as the last header field.
            EXPECT_EQ(QVX_OK, ring->Add(reckit::Header(static_cast<uint32_t>(t0 + i / 30), 0,
                                                       static_cast<uint32_t>(i)),
                                        data.data(), 100, false));
        }
    };
    std::thread a(record, &m_ring, 0);
    std::thread b(record, &second, 100000);
    a.join();
    b.join();
    // Files are closed only after both writers have joined, so the counts below include every
    // write.
    m_ring.CloseDataFile();
    second.CloseDataFile();

    // The bound is 12000 checks over the 6000 frames of both cameras, so more than two file
    // changes per frame on average.
    EXPECT_GT(m_watch.checked.load(), 4 * kFrames);
    EXPECT_EQ(0, m_watch.unguarded.load()) << "file operations outside the host's mutex";
    for (auto [device, seedBase] : {std::pair<const char*, uint32_t>{"Cam1", 0},
                                    std::pair<const char*, uint32_t>{"Cam2", 100000}}) {
        // All frames of one camera are expected in this single file under the camera's own
        // directory.
        auto records = ReadValid(m_base + "/" + device + "_mta/2024051714N_000000.mta");
        ASSERT_EQ(static_cast<size_t>(kFrames), records.size()) << device;
        for (int i = 0; i < kFrames; ++i) {
            // Both order and content are checked: record i must carry the payload of seed seedBase
            // + i.
            ASSERT_EQ(reckit::Payload(100, seedBase + static_cast<uint32_t>(i)), records[i].data)
                << device << " frame " << i;
        }
    }
    auto items = m_db.Items();
    ASSERT_EQ(2u, items.size());
    // There is one database item per camera, and each has its own subdirectory.
    EXPECT_NE(items[0].subDirectory, items[1].subDirectory);
}

TEST_F(RecorderThreadsTest, AFrameWaitsWhileTheHostHoldsItsMutex) {
    const int64_t t0 = Local(2024, 5, 17, 14, 10, 0);
    ASSERT_EQ(QVX_OK, InitRing(m_ring));
    ASSERT_EQ(QVX_OK, m_ring.StartRecording());
    // One frame is written before the host takes the mutex, so the blocked write joins a recording
    // already under way.
    AddFrames(m_ring, {t0});

    // The main thread plays the host. While it holds the mutex, the writer's file operation has to
    // wait.
    pthread_mutex_lock(&m_hostMutex);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        AddFrames(m_ring, {t0 + 1}, false, 1);
        done = true;
    });
    // If done stays false for 200 ms, the writer was held back rather than finishing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << "the frame was written while the host held its mutex";
    pthread_mutex_unlock(&m_hostMutex);
    writer.join();
    EXPECT_TRUE(done.load());
    // Both frames are in the file, including the one written after the wait.
    EXPECT_EQ(2u, ReadValid(m_base + "/Cam1_mta/2024051714N_000000.mta").size());
}

}  // namespace
