/*
 * Checks that a configured, warmed-up engine runs frames without heap allocation. The global
 * operator new and both operator delete forms are replaced by malloc and free. While g_counting is
 * set, each call to operator new is counted. Counting during Configure shows the counter does see
 * the engine's memory. The test then plays 200 uncounted frames, counts over 1000 more, and
 * expects none while alerts still fire.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "analytics/engine_harness.h"

// Counts the heap allocations of this program while a test asks for it.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // A zero-size request asks for one byte, so a null result from malloc always means failure and
    // becomes std::bad_alloc.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

// Both delete forms release what the replacement new got from malloc; the sized form ignores the
// size.
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(EngineAllocationTest, WarmTracksNeedNoHeapPerFrame) {
    testkit::CEngineHarness h;
    // Configuring obtains the engine's memory: the counter sees it.
    g_allocations = 0;
    g_counting = true;
    h.Configure({testkit::AreaFilter(CHaqAmf::kEventPresent, testkit::Rect(10, 10, 80, 60)),
                 testkit::AreaFilter(CHaqAmf::kEventEnter, testkit::Rect(40, 30, 120, 90)),
                 testkit::AreaFilter(CHaqAmf::kEventLeave, testkit::Rect(40, 30, 120, 90)),
                 testkit::AreaFilter(CHaqAmf::kEventCount, testkit::Rect(0, 0, 160, 120)),
                 testkit::LineFilter({20, 60}, {140, 60}, 0),
                 testkit::AreaFilter(CHaqAmf::kEventEnter, {{80, 0}, {160, 0}, {120, 60}})},
                {testkit::Rect(0, 100, 20, 120), testkit::Rect(140, 0, 160, 20)});
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0);
    // Combines the enter filter at position 1 with the line at position 4, within 5000 ms.
    h.Combine(1, 4, kAmfComboUnused, 5000, 0);

    SDwbMetaObjectsInFrame& frame = h.RawFrame();
    SDwbMetaObjectList& list = frame.m_pList[0];
    list.m_packageType = 0x1001;
    // Seven reports: the six filters and the combination.
    std::vector<SHaqAmfAlertInfo> info(7);
    CHaqAmf& engine = h.Engine();
    auto play = [&](int frames, uint32_t firstId) {
        int fired = 0;
        for (int k = 0; k < frames; ++k) {
            // Frame k is at k × 100 ms, so k 25 is 2 s 500 ms.
            frame.m_sec = static_cast<uint32_t>(k / 10);
            frame.m_msec = static_cast<uint32_t>(k % 10 * 100);
            // 50 objects walking across; every 7th frame a tenth of them is replaced.
            list.m_numObject = 50;
            for (uint32_t i = 0; i < 50; ++i) {
                // When k / 7 + i is a multiple of 10, the identifier rises by 1000. Each
                // seven-frame block thus swaps five of the 50 objects, i 0, 10, 20, 30 and 40 in
                // the first block, for new identifiers.
                const uint32_t generation = (k / 7 + i) % 10 == 0 ? 1000u : 0u;
                // Centres stay within x 5 to 154 and y 5 to 114 and move each frame, so tracks
                // cross areas and the line.
                list.m_pObject[i] =
                    testkit::Record({firstId + i + generation, double((i * 13 + k * 3) % 150 + 5),
                                     double((i * 7 + k * 2) % 110 + 5)});
            }
            SHaqAmfAlert flags{};
            EXPECT_EQ(0, engine.SetObjectMetadata(&frame, 6, &flags));
            EXPECT_EQ(0, engine.GetAlertDetail(6, info.data()));
            // Counts flagged slots over the whole flag array, not only the seven in use.
            for (uint16_t f : flags.m_fired) {
                fired += f != 0 ? 1 : 0;
            }
        }
        return fired;
    };
    play(200, 1);  // warm up
    g_allocations = 0;
    g_counting = true;
    // The counted run replays the walk from k = 0, with the same identifiers and times as the
    // warm-up.
    const int fired = play(1000, 1);
    g_counting = false;
    EXPECT_EQ(0, g_allocations.load());
    EXPECT_GT(fired, 1000);  // the frames did give alerts
}

}  // namespace
