#ifndef QUORVEX_TESTS_PLAYBACK_PLAYBACK_KIT_H
#define QUORVEX_TESTS_PLAYBACK_PLAYBACK_KIT_H

// Recordings for replay tests, made by the real recorder into a temporary folder and
// catalogued on a database of their own. Header-only, so that the facade's tests use it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/catalogue_db.h"
#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "quorvex/error_codes.h"
#include "quorvex/save_meta.h"
#include "recording/meta_ring_buffer.h"

namespace playkit {

using testkit::CScopedZone;
using testkit::kBerlin;
using testkit::Local;
constexpr long kDevice = 7;

inline std::vector<uint8_t> Payload(int size, uint32_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// One frame as recorded and as expected back.
struct SFrame {
    uint32_t recv;
    uint32_t cam;
    uint32_t ts;
    std::vector<uint8_t> data;
};

// count frames from firstRecv, perSecond of them in each second, time stamps 1000 /
// perSecond ms apart, each with size bytes told apart by its number.
inline std::vector<SFrame> Frames(int64_t firstRecv, int count, int perSecond, int size,
                                  uint32_t firstTs = 5000) {
    std::vector<SFrame> frames;
    for (int i = 0; i < count; ++i) {
        const uint32_t recv = static_cast<uint32_t>(firstRecv + i / perSecond);
        frames.push_back(SFrame{recv, recv + 2,
                                firstTs + static_cast<uint32_t>(i * (1000 / perSecond)),
                                Payload(size, static_cast<uint32_t>(i))});
    }
    return frames;
}

// A frame as the player handed it out, with its data copied.
struct SGot {
    uint32_t recv;
    uint32_t cam;
    uint32_t ts;
    std::vector<uint8_t> data;
    bool nullData;
};

inline SGot Got(uint32_t recv, uint32_t cam, uint32_t ts, int32_t size, const uint8_t* data) {
    SGot got{recv, cam, ts, {}, data == nullptr};
    if (data != nullptr && size > 0) {
        got.data.assign(data, data + size);
    }
    return got;
}

inline bool Same(const SFrame& want, const SGot& got) {
    return want.recv == got.recv && want.cam == got.cam && want.ts == got.ts &&
           want.data == got.data && (want.data.empty() == got.nullData);
}

// Compares frame lists field by field and names the first difference.
inline ::testing::AssertionResult SameFrames(const std::vector<SFrame>& want,
                                             const std::vector<SGot>& got) {
    if (want.size() != got.size()) {
        return ::testing::AssertionFailure()
               << want.size() << " frames expected, " << got.size() << " handed out";
    }
    for (size_t i = 0; i < want.size(); ++i) {
        if (!Same(want[i], got[i])) {
            return ::testing::AssertionFailure()
                   << "frame " << i << ": recv " << got[i].recv << " (want " << want[i].recv
                   << "), ts " << got[i].ts << " (want " << want[i].ts << "), size "
                   << got[i].data.size() << " (want " << want[i].data.size() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A catalogue on a database of its own with one storage location, a temporary folder, and a
// recorder of camera "Cam1" (device 7) that writes below <folder>/rec, or below the storage
// location itself when asked to.
class CRecordings {
public:
    explicit CRecordings(const std::string& suite) : m_db(suite) {
        EXPECT_EQ(DWB_OK, m_meta.Connect(m_db.Name(), nullptr, nullptr));
        m_storage = m_db.AddStorageLocation(m_dir.Path());
    }

    // Records the frames as one recording of the real recorder; a null base folder writes
    // below the storage location. The end time reaches the catalogue at once.
    void Record(const std::vector<SFrame>& frames, bool inStorageLocation = false) {
        CMetaRingBuffer ring;
        const std::string base = Base();
        ASSERT_EQ(QVX_OK, ring.Init(16, inStorageLocation ? nullptr : base.c_str(), "Cam1", "mta",
                                    &m_meta, kDevice, m_storage));
        ASSERT_EQ(QVX_OK, ring.StartRecording());
        for (const SFrame& f : frames) {
            const SMetaFrameHeader header{0, f.recv, f.cam, f.ts};
            ASSERT_EQ(QVX_OK, ring.Add(header, f.data.empty() ? nullptr : f.data.data(),
                                       static_cast<int>(f.data.size()), false));
        }
        ASSERT_EQ(QVX_OK, ring.FlushEndTime(true));
        ring.CloseDataFile();
    }

    CSaveMeta& Meta() { return m_meta; }
    long Storage() const { return m_storage; }
    std::string Base() const { return m_dir.File("rec"); }
    const std::string& Folder() const { return m_dir.Path(); }
    testkit::CPgDatabase& Db() { return m_db; }
    // The data files below the folder, sorted by name.
    std::vector<std::string> DataFiles() const { return testkit::FilesBelow(m_dir.Path(), ".mta"); }

private:
    testkit::CCatalogueDb m_db;
    CSaveMeta m_meta;
    testkit::CTempDir m_dir;
    long m_storage = -1;
};

}  // namespace playkit

#endif  // QUORVEX_TESTS_PLAYBACK_PLAYBACK_KIT_H
