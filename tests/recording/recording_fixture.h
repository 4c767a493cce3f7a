#ifndef QUORVEX_TESTS_RECORDING_RECORDING_FIXTURE_H
#define QUORVEX_TESTS_RECORDING_RECORDING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/temp_dir.h"
#include "quorvex/save_meta.h"
#include "recording_kit.h"

// A recorder of camera "Cam1" (device 7) with a base folder below a temporary folder, a
// connected catalogue on a database of its own, in Central European time.
class RecorderTest : public ::testing::Test {
protected:
    RecorderTest() : m_zone(reckit::kBerlin), m_db("files") {}

    void SetUp() override;
    int InitRing(CMetaRingBuffer& ring, const char* device = "Cam1");
    // One 64-byte frame per time, seeded firstSeed, firstSeed + 1, ...; each Add must succeed.
    void AddFrames(CMetaRingBuffer& ring, std::initializer_list<int64_t> times,
                   bool noRecord = false, uint32_t firstSeed = 0);
    SDwbRecItem Item(const std::string& fileName, int64_t start, int64_t startAvailable,
                     long files);
    // Waits while the wall clock is within a few seconds of a local hour change.
    static void WaitClearOfHourChange();

    reckit::CScopedZone m_zone;
    reckit::CRecorderDb m_db;
    CSaveMeta m_meta;
    testkit::CTempDir m_dir;
    std::string m_base;  // given without its trailing separator
    long m_storage = 0;
    reckit::CProbeBuffer m_ring;
};

#endif  // QUORVEX_TESTS_RECORDING_RECORDING_FIXTURE_H
