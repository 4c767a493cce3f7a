#ifndef QUORVEX_TESTS_FACADE_SEARCH_KIT_H
#define QUORVEX_TESTS_FACADE_SEARCH_KIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/catalogue_db.h"
#include "common/scenario_alerts.h"
#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "quorvex/alarm_search.h"
#include "quorvex/quorvex.h"
#include "quorvex/save_meta.h"
#include "scenario.h"

// Recordings made from the simulator's scenario files by the real recorder into a temporary
// folder, catalogued in the test PostgreSQL server, and the roads by which their alerts are
// found: the live alarm path fed the same frames, and the fast search of the recording.
namespace searchkit {

using testkit::Describe;
using testkit::ExpectFound;
using testkit::LoadScenario;
using testkit::SAlert;
using testkit::Sorted;

// The stream parts of `loops` passes of the scenario, starting at startSec (0: its own).
std::vector<camsim::SScenarioFrame> Frames(camsim::SScenario s, uint32_t startSec = 0,
                                           uint32_t loops = 1);
// The parts moved later by seconds.
std::vector<camsim::SScenarioFrame> Shifted(std::vector<camsim::SScenarioFrame> frames,
                                            uint32_t seconds);

// The scenario's expected filters, masks and combination (engine form on its 160 x 120 grid)
// as a host writes them: events as indexes, nodes and sizes in the 320 x 240 space, times in
// seconds, no speed limit.
SAlarmSearchSettings SettingsOf(const camsim::SScenario& s);
// The scenario's expected alerts (times after its start); detail and stay -1 where not given.
inline std::vector<SAlert> ExpectedAlerts(const camsim::SScenario& s) {
    return testkit::ExpectedAlerts(s.expected.at("alerts"));
}

// A catalogue on a database of its own, with one storage location: a temporary folder.
// Recording happens in UTC, so the hours of the files are the hours of the times.
class CSearchCatalogue {
public:
    explicit CSearchCatalogue(const std::string& suite);
    ~CSearchCatalogue();
    CSearchCatalogue(const CSearchCatalogue&) = delete;
    CSearchCatalogue& operator=(const CSearchCatalogue&) = delete;

    CSaveMeta& Meta() { return m_meta; }
    long Storage() const { return m_storage; }
    const std::string& Folder() const { return m_dir.Path(); }
    testkit::CPgDatabase& Db() { return m_db; }
    // Records the parts with data as one recording of the camera, through a ring buffer of
    // its own: the camera time is the part's seconds, the reception time the part's time on
    // a host clock hostAheadMs ahead of the camera's. Expects every frame added.
    void Record(long deviceID, const char* deviceName,
                const std::vector<camsim::SScenarioFrame>& frames, int hostAheadMs = 0);
    // The data files of the camera, by name.
    std::vector<std::string> DataFiles(const char* deviceName) const;

private:
    testkit::CScopedZone m_zone;  // first in, last out: the catalogue's times are UTC
    testkit::CCatalogueDb m_db;
    CSaveMeta m_meta;
    testkit::CTempDir m_dir;
    long m_storage = -1;
};

// The live road: the parts with data decoded by GetMetaObjInFrame and run through
// GetAlarmFromAmf of a facade set up with HaqApiInitialize, in order.
std::vector<SAlert> LiveAlerts(const SAlarmSearchSettings& settings,
                               const std::vector<camsim::SScenarioFrame>& frames,
                               uint32_t originSec);

// The same on a facade already set up: slot cam's alerts for the parts with data.
std::vector<SAlert> SlotAlerts(CQuorvex& q, int cam,
                               const std::vector<camsim::SScenarioFrame>& frames,
                               uint32_t originSec);

// The fast road. Result and progress of the run go to the pointers when given.
struct SFastRun {
    int result = 0;
    SAlarmSearchProgress progress{};
    std::vector<SAlert> alerts;
};
SFastRun FastAlerts(CSearchCatalogue& catalogue, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end, uint32_t originSec);
// The stepwise road: ReadNextAlarm of a facade whose slot 1 is set up with HaqApiInitialize
// and whose slot-1 player is opened at start, until the end time (or the recordings' end),
// with the given slot flags (null: all seven). Alerts are reported under the index they
// arrive in.
struct SStepRun {
    int result = 0;
    int64_t frames = 0;
    std::vector<SAlert> alerts;
};
SStepRun StepAlerts(CSearchCatalogue& catalogue, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end, uint32_t originSec,
                    const bool* flags = nullptr);
// The same for the recordings of any catalogue, under root (null: the storage location's).
SStepRun StepAlerts(CSaveMeta& meta, long storage, const char* root, long deviceID,
                    const SAlarmSearchSettings& settings, long start, long end, uint32_t originSec,
                    const bool* flags = nullptr);
// "YYYY-MM-DD HH:MM:SS" of t in local time.
std::string LocalText(long t);
// Collects hits of a search into alerts relative to originSec.
struct SHitSink {
    uint32_t originSec = 0;
    std::vector<SAlert> alerts;
    static void OnHit(void* user, const SAlarmSearchHit* hit);
};

}  // namespace searchkit

#endif  // QUORVEX_TESTS_FACADE_SEARCH_KIT_H
