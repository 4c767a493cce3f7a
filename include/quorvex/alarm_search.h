#ifndef QUORVEX_ALARM_SEARCH_H
#define QUORVEX_ALARM_SEARCH_H

#include <cstdint>
#include <memory>

#include "quorvex/amf_settings.h"
#include "quorvex/error_codes.h"
#include "quorvex/export.h"

class CSaveMeta;

// One alert found in a recording: which alert slot fired, in which frame, and the engine's
// entry for one object (or for a count).
struct SAlarmSearchHit {
    int32_t slot;         // filter setting 0 to 5, or 6 for the combination
    uint32_t recvTime;    // the frame's reception time (host clock), seconds since 1970
    uint32_t frameSec;    // the frame's time block: seconds since 1970 (camera clock) and
    uint32_t frameMsec;   // milliseconds; the engine's clock, as on the live path
    uint32_t camTime;     // the frame's camera time as recorded, 0 when unknown
    uint32_t timeStamp;   // the frame's time stamp, 0 when unknown
    uint32_t cumulation;  // the slot's counter after this frame
    SDwbAmfAlertEntry entry;
};

// Where a search stands.
struct SAlarmSearchProgress {
    int64_t frames;          // frames of the range read so far (the data-less marks that
                             // end recordings are not counted)
    int64_t alerts;          // hits handed to the callback so far
    int32_t items;           // catalogue items (hours) of the range
    int32_t itemsDone;       // of which finished
    int32_t filesRead;       // data files read
    int32_t filesSkipped;    // data files that could not be read or broke the format (logged)
    int32_t invalidFrames;   // frames whose metadata could not be decoded whole (logged)
    uint32_t lastFrameTime;  // reception time of the last frame evaluated, 0 before the first
};

// The settings a search evaluates, as the facade stores a camera's (CQuorvex::
// SetAmfFilterSetting and its siblings): filter settings 0 to 5 are loaded (the seventh is
// kept as the facade keeps it, and not loaded), mask settings 0 to 5 and the combination.
struct SAlarmSearchSettings {
    SAlarmSearchSettings() {
        for (uint8_t& no : combo.m_combo.m_filterNo) {
            no = kAmfComboUnused;
        }
    }
    SFilterSetting filters[7];
    SMaskAreaSetting masks[6];
    SComboSetting combo;
};

// Called on the searching thread, with no lock of the library held; it must not call Run of
// the same search. The records are valid during the call only.
extern "C" typedef void (*AlarmSearchHitCallback)(void* user, const SAlarmSearchHit* hit);
extern "C" typedef void (*AlarmSearchProgressCallback)(void* user,
                                                       const SAlarmSearchProgress* progress);

// Re-runs analytics settings over the recordings of one camera: every catalogue item of the
// camera in a time range, its data files read straight from the disk, each frame decoded and
// evaluated by an engine of the search's own, configured as CQuorvex::HaqApiInitialize
// configures a live camera's, so a recording gives the alerts that the live camera would have
// given. Each alert entry goes to the hit callback as it is found; the progress callback is
// called after every batch of frames and at the end.
//
// One search evaluates one camera's frames in recorded order, so its object tracks are never
// cut; several searches (one per camera) may run on several threads at once, also sharing
// one CSaveMeta. Cancel may be called from any thread, the callbacks included.
//
// Results are the library's codes; no exception leaves the class.
class QUORVEX_API CAlarmSearch {
public:
    // Frames evaluated between two looks at Cancel (and two progress calls).
    static constexpr int kBatchFrames = 1024;

    CAlarmSearch();
    virtual ~CAlarmSearch();
    CAlarmSearch(const CAlarmSearch&) = delete;
    CAlarmSearch& operator=(const CAlarmSearch&) = delete;

    // The camera: its catalogue (the host's, which must outlive the search), DeviceID and
    // StorageLocationID, and the folder its recordings lie under (null or empty: each
    // item's storage location path); ext is the data files' extension (null: "mta").
    // 1 or -1001.
    int SetCamera(CSaveMeta* saveMeta, long deviceID, long storageLocationID,
                  const char* rootFolder, const char* ext = nullptr);
    // The grid that the settings are converted to, as the facade keeps it: coordScale 320 /
    // grid width (0, 1, 2 or 4; 0 for a full-resolution grid of frameWidth x frameHeight).
    // Until set, the grid of the first recorded frame with objects is taken (as a live
    // stream or a replay sets it), starting from the facade's 2, 320 x 240. 1 or -1001.
    int SetGeometry(int coordScale, int frameWidth, int frameHeight);
    // The settings, as records (checked when the search starts).
    int SetSettings(const SAlarmSearchSettings& settings);
    // The settings, from package packNo of the camera (its DeviceID) in the catalogue's
    // package store: each filter goes to the setting of its FilterNo (0 to 5, enabled as
    // stored), the masks in order, the combination when the package has one. 1, -1001 (a
    // filter number outside 0 to 5, or twice), -1013 (no catalogue), -2001 (no such package)
    // or -1003 (the catalogue failed).
    int SetSettingsFromPackage(int packNo);
    void SetCallbacks(AlarmSearchHitCallback onHit, AlarmSearchProgressCallback onProgress,
                      void* user);

    // Searches the frames received from `start` up to, not including, `end` (seconds since
    // 1970): from the first frame at or after start to the last one before the first frame
    // at or after end. Returns 1 when the range was searched (files that could not be read
    // are skipped, logged and counted), 1001 when cancelled, or an error: -1001 (no camera,
    // no settings or an empty range), -1003 (the catalogue failed), -1004 (no data file of
    // the range could be read), -1029, or the settings' code of HaqApiInitialize.
    int Run(long start, long end);
    // Makes the running search, or the next one, stop after the current batch of frames and
    // return 1001. Forgotten when Run returns.
    void Cancel();
    // Where the last search stands, or the running one when called from its callbacks.
    SAlarmSearchProgress Progress() const;

private:
    friend struct CAlarmSearchAccess;  // the library's own access, not exported
    struct SState;
    std::unique_ptr<SState> m_state;
};

#endif  // QUORVEX_ALARM_SEARCH_H
