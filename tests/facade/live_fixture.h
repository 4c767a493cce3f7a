#ifndef QUORVEX_TESTS_FACADE_LIVE_FIXTURE_H
#define QUORVEX_TESTS_FACADE_LIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/callback_log.h"
#include "common/catalogue_db.h"
#include "common/temp_dir.h"
#include "quorvex/save_meta.h"

namespace livekit {

constexpr const char* kDefaultStreamPath =
    "/metadata.cgi?format=binary&package=obj&time=on&ptzpos=on&sinterval=";

// The facade with its default settings (no Quorvex.ini beside the test program), its log in
// a temporary folder, and a callback log.
class LiveFacadeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string LogText();
    bool Logged(const std::string& text);
    int CountLogged(const std::string& text);

    std::string m_iniPath;
    testkit::CTempDir m_logDir;
    testkit::CEventLog m_log;
};

// A connected catalogue on a database of its own, with one storage location.
class CLiveCatalogue {
public:
    CLiveCatalogue(const std::string& suite, const std::string& storagePath);
    CSaveMeta& Meta() { return m_meta; }
    long Storage() const { return m_storage; }

    std::vector<testkit::CCatalogueDb::SItemRow> Items() { return m_db.Items(); }

private:
    testkit::CCatalogueDb m_db;
    CSaveMeta m_meta;
    long m_storage = -1;
};

// One frame of a data file, as the strict reader hands it out.
struct SRecordedFrame {
    int32_t index;
    uint32_t recvTime;
    uint32_t timeStamp;
    std::vector<uint8_t> data;
};
// Every record of every data file below folder, files in name order; a file the strict reader
// refuses is a test failure.
std::vector<SRecordedFrame> ReadRecordings(const std::string& folder, int* files = nullptr);

}  // namespace livekit

#endif  // QUORVEX_TESTS_FACADE_LIVE_FIXTURE_H
