#ifndef QUORVEX_ANALYTICS_HAQ_AMF_H
#define QUORVEX_ANALYTICS_HAQ_AMF_H

#include <cstdint>
#include <memory>
#include <vector>

#include "analytics/amf_geometry.h"
#include "quorvex/amf_settings.h"
#include "quorvex/haq_point.h"
#include "quorvex/meta_objects.h"

// Version of a camera's analytics as the camera reports it ("major.minor.revision").
struct SHaqRevision {
    uint16_t m_major;
    uint16_t m_minor;
    uint16_t m_revision;
    uint16_t m_reserved;  // not reported by cameras; kept 0
};

// The engine reads decoded frames in the same layout as the host receives them.
using SHaqMetaObjectsInFrame = SDwbMetaObjectsInFrame;

// The analytics filter engine of one camera slot. docs/analytics-engine.md gives the rules
// by which frames turn into alerts, with examples; this header states the calls.
//
// Supported analytics versions. The engine interprets the object blocks 0x1001 to 0x1003 with
// their 20-byte records and grid header; the camera's moving-object analytics of major
// versions 1 and 2 produce exactly that, and a new major version is the camera's way of saying
// the object format or its meaning changed. So CheckDmoRevision accepts majors 1 and 2 with
// any minor and revision, and refuses everything else, including 0.0.0, which is what remains
// when a camera reports no version at all (without moving-object analytics there are no
// objects to evaluate). CheckDsoRevision applies the same rule to the unattended-object
// analytics; its result is informational for callers.
//
// Usable polygons (areas and masks), as CheckConvexPolygon decides:
//  - 3 to 8 nodes (the capacity of a node list); fewer or more is refused;
//  - no node repeated anywhere in the list;
//  - not all nodes on one line (the area must enclose something);
//  - convex: walking the nodes, every turn goes the same way; either orientation is accepted
//    (clockwise and counter-clockwise describe the same area, and with y growing downwards
//    hosts draw both). A node lying on the straight edge between its neighbours is accepted,
//    a node where the outline doubles back on itself is not;
//  - simple: no two non-neighbouring edges meet, which refuses star outlines whose turns all
//    go the same way but wind around more than once.
// Any 32-bit coordinates are accepted as input: products are formed in 128-bit integers, so
// the decision is exact and free of overflow; range checks of the nodes are the callers'.
//
// Configuration. ClearAll, SetNonDetectionAreas, SetFilters and SetComboFilter each check
// their whole input before changing anything: a call that fails leaves the configuration it
// found. Every configuration call that succeeds also forgets what the frames so far built up
// (tracks, sparse timers, sequences), so the alerts depend only on the configuration and the
// frames given after it. SetFilters removes the combination, whose members are positions in
// the filter list. All memory the evaluation needs is obtained here (result 9 when it cannot
// be), except track storage, which grows to the largest object count seen and is then reused.
//
// Results: 0 success; 1 null input; 2 unknown event; 3 too many areas or filters; 4 too many
// nodes; 5 two non-detection areas overlap; 6 wrong data (a polygon the engine cannot use, a
// passing filter without exactly two distinct nodes, a lower limit above its upper one, a
// filter count that does not match the loaded filters, a combination naming a filter that is
// not loaded or an unattended-object filter); 7 an unknown logic in a combination; 9 memory
// could not be obtained. The error record (optional) names the failing entry; for overlapping
// areas both.
class CHaqAmf {
public:
    static constexpr uint16_t kMinNodes = 3;
    static constexpr uint16_t kMaxNodes = 8;
    static constexpr uint16_t kSupportedMajors[] = {1, 2};

    static constexpr int kOk = 0;
    static constexpr int kNullInput = 1;
    static constexpr int kUnknownEvent = 2;
    static constexpr int kOverInput = 3;
    static constexpr int kOverNode = 4;
    static constexpr int kCollision = 5;
    static constexpr int kWrongData = 6;
    static constexpr int kUnknownAlgorithm = 7;
    static constexpr int kAllocFailure = 9;

    static constexpr int kMaxFilters = 6;
    // Six masks of the live set-up plus the seventh that the alarm search may load.
    static constexpr int kMaxAreas = 7;

    // Engine event values.
    static constexpr uint16_t kEventPresent = 1;
    static constexpr uint16_t kEventEnter = 2;
    static constexpr uint16_t kEventLeave = 4;
    static constexpr uint16_t kEventCount = 8;
    static constexpr uint16_t kEventLine = 16;
    static constexpr uint16_t kEventUnattended = 32;

    CHaqAmf();
    virtual ~CHaqAmf();
    CHaqAmf(const CHaqAmf&) = delete;
    CHaqAmf& operator=(const CHaqAmf&) = delete;

    // True when the polygon is usable (rules above); false also for null nodes.
    bool CheckConvexPolygon(uint16_t numNode, const SHaqPoint* nodes) const;

    // Non-zero when the version is supported, 0 otherwise (and for null).
    int CheckDmoRevision(const SHaqRevision* revision) const;
    int CheckDsoRevision(const SHaqRevision* revision) const;

    // Forgets areas, filters, the combination and the alert counters.
    int ClearAll();
    // Replaces the non-detection areas (at most kMaxAreas convex polygons, none overlapping
    // another: sharing an edge or a corner is not overlapping).
    int SetNonDetectionAreas(int count, const SHaqAmfNonDetectionArea* areas,
                             SHaqAmfErrorInfo* err);
    // Replaces the filters (at most kMaxFilters, in engine form) and removes the combination.
    int SetFilters(int count, const SHaqAmfFilter* filters, SHaqAmfErrorInfo* err);
    // Sets the combination, its members given as positions in the filter list; null removes it.
    int SetComboFilter(const SHaqAmfComboFilter* combo);
    // True while a combination is set.
    bool IsComboFilterSet() const { return m_comboSet; }
    int FilterCount() const { return m_filterCount; }
    int AreaCount() const { return m_areaCount; }

    // Start values of the alert counters: entries 0 to count-1 for the filters in load order,
    // entry `count` for the combination. 3 for a count above kMaxFilters, 6 for any other
    // count than the loaded one.
    int SetFilterCumlation(int count, const SHaqAmfFilterStatistic* values);

    // Evaluates one frame: `alert` receives a flag per alert slot (the filters in load order,
    // then the combination). 1 for null input, 6 for a count that is not the loaded one.
    int SetObjectMetadata(const SHaqMetaObjectsInFrame* frame, int count, SHaqAmfAlert* alert);
    // The entries of the last frame: count + 1 records (filters, then the combination).
    int GetAlertDetail(int count, SHaqAmfAlertInfo* info);

private:
    // A loaded filter with its geometry prepared for evaluation.
    struct SLoadedFilter {
        SHaqAmfFilter cfg;
        int kind;  // kKindMoving or kKindStatic: the objects it sees
        bool anySpeed;
        amfgeo::SConvexArea area;
        amfgeo::SPoint2 lineFrom;
        amfgeo::SPoint2 lineTo;
    };

    // What one track carries for one filter.
    struct SFilterState {
        int64_t enteredMs;  // frame time at which the object came in
        int64_t sideX;      // last position strictly beside the line (doubled units)
        int64_t sideY;
        int8_t side;          // -1 left, 1 right, 0 not yet beside it
        bool in;              // inside the area in the filter's sense
        bool unattendedDone;  // the unattended alert of this track was given
    };

    // One object followed from frame to frame by its identifier.
    struct STrack {
        uint32_t id;
        uint32_t frames;  // frames seen, this one included
        uint32_t order;   // its place among the tracks of the last frame that carried it
        int64_t lastMs;   // time of the last frame that carried it
        int64_t cx;       // box centre of that frame (doubled units)
        int64_t cy;
        float speed;  // grid units per second in that frame; 0 without a previous frame
        uint8_t seqStage;
        int64_t seqStepMs;
        uint8_t pendingBits;  // filters that gave this track an entry in the current frame
        uint16_t entryIndex[kMaxFilters];
        SFilterState f[kMaxFilters];
    };

    struct SKey {
        uint32_t id;
        uint32_t pos;
    };

    // Objects of one kind. A track stays in its slot of the pool from its first frame to its
    // last, so that following it costs no copy; the slot is reused once the track ended.
    struct STrackSet {
        std::vector<STrack> pool;
        std::vector<uint32_t> freeSlots;  // capacity kept at the pool's, so freeing never grows
        std::vector<SKey> keys;           // the previous frame's tracks: sorted by id, pos a slot
    };

    // One object of the current frame as the filters see it.
    struct SObjectView {
        const SHaqMetaBinaryObjectData* rec;
        amfgeo::SBox2 box;
        amfgeo::SPoint2 centre;
        int32_t width;
        int32_t height;
        double dx;  // centre movement since the track's previous frame, grid units per ms
        double dy;
        double dv;
        bool hasSpeed;
        bool visible;  // not under a non-detection area
        bool first;    // the first record of its identifier in the frame
        int prevSlot;  // its track's slot when the previous frame carried it; -1 for a new track
        int slot;      // its track's slot; -1 for a repeated identifier
    };

    // The entries one alert slot collected in the current frame.
    struct SSlotReport {
        SHaqAmfAlertEntry* entries;  // kAmfMaxAlertEntries owned by m_entryStore
        uint32_t count;
        uint32_t cumulation;
        bool hasLastReport;
        int64_t lastReportMs;
        bool countInRange;  // count filters: the previous frame's count was within limits
    };

    static constexpr int kKindMoving = 0;
    static constexpr int kKindStatic = 1;
    static constexpr int kKinds = 2;

    static bool IsSupportedMajor(const SHaqRevision* revision);
    int CheckFilter(const SHaqAmfFilter& f, SLoadedFilter& out) const;
    static bool NodesInRange(const SHaqPoint* nodes, int n);

    void ResetTracking();
    bool EnsureStorage();

    void MatchTracks(STrackSet& set, const SHaqMetaBinaryObjectData* objects, uint32_t n,
                     int64_t nowMs);
    // Makes room for `more` tracks beyond those alive, so that MatchTracks, once it changes
    // anything, cannot fail.
    static void ReserveTracks(STrackSet& set, size_t more);
    // Returns the slots of the tracks that ended with the frame to the pool.
    void ReleaseEndedTracks(STrackSet& set);
    // One filter over the frame, by the kind of its event.
    void EvaluateFilter(int index, STrackSet& set, int64_t nowMs);
    void EvaluateArea(int index, STrackSet& set, int64_t nowMs);
    void EvaluateCount(int index);
    void EvaluateLine(int index, STrackSet& set);
    static SHaqAmfAlertEntry ObjectEntry(const SObjectView& v, const STrack& t, int32_t stayMs,
                                         int32_t detail);
    bool Qualifies(const SLoadedFilter& lf, const SObjectView& v) const;
    bool InArea(const SLoadedFilter& lf, const SObjectView& v) const;
    void AddEntry(int slot, const SHaqAmfAlertEntry& e, STrack* track);
    bool Report(int slot, int32_t interval, int64_t nowMs);
    void EvaluateCombination(STrackSet& set, int64_t nowMs);
    bool AdvanceSequence(uint8_t& stage, int64_t& stepMs, uint32_t reported, int64_t nowMs) const;

    // Configuration.
    amfgeo::SConvexArea m_areas[kMaxAreas];
    int m_areaCount = 0;
    SLoadedFilter m_filters[kMaxFilters];
    int m_filterCount = 0;
    SHaqAmfComboFilter m_combo{};
    int m_comboMembers = 0;
    bool m_comboPerObject = false;
    bool m_comboSet = false;

    // Evaluation.
    std::unique_ptr<SHaqAmfAlertEntry[]> m_entryStore;
    SSlotReport m_report[kAmfAlertSlots];
    bool m_hasTime = false;
    int64_t m_lastMs = 0;
    uint8_t m_globalStage = 0;
    int64_t m_globalStepMs = 0;
    STrackSet m_sets[kKinds];
    // Scratch of the current frame, reused.
    std::vector<SObjectView> m_views;
    std::vector<SKey> m_nextKeys;
    std::vector<uint32_t> m_endedTracks;  // slots, in the order of the tracks' last frame
    uint32_t m_reportedMask = 0;          // slots that reported in the current frame
};

#endif  // QUORVEX_ANALYTICS_HAQ_AMF_H
