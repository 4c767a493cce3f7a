#ifndef QUORVEX_ANALYTICS_AMF_SETUP_H
#define QUORVEX_ANALYTICS_AMF_SETUP_H

#include <cstdint>

#include "quorvex/amf_settings.h"

class CHaqAmf;

// The grid that settings are converted to: coordScale is 320 / the object grid's width, and
// 0 for a full-resolution grid, whose size is then the frame size.
struct SAmfGeometry {
    int16_t coordScale;
    int32_t frameWidth;
    int32_t frameHeight;
};

// The filter settings an engine was loaded from, in load order: engine filter k came from
// filter setting setting[k].
struct SAmfLoadList {
    int32_t count;
    int8_t setting[6];
};

// Turns one camera's analytics settings into its engine's configuration: the checks of
// filter, mask and combination records against the camera's grid, the conversion of settings
// (seconds, the 320 x 240 drawing space, speeds per second) to engine units, and the loading
// in the engine's order. The facade's set-up of a slot and the alarm search both go through
// here, so a recording is searched with exactly the configuration a live camera would get.
// Every failure is logged where it is found; results are 1 or a library code.
class CAmfSetup {
public:
    static constexpr int kLoadable = 6;

    // cam is the slot number the log lines name.
    CAmfSetup(int cam, const SAmfGeometry& geometry) : m_cam(cam), m_geometry(geometry) {}

    // Checks of engine-form records. A null engine is refused (-1013): the polygon checks are
    // the engine's.
    int ValidateFilter(const CHaqAmf* engine, const SDwbAmfFilter* filter) const;
    int ValidateMask(const CHaqAmf* engine, const SDwbAmfNonDetectionArea* area) const;
    // settings: filter settings 0 to 5, for the check that no member is an unattended-object
    // filter (null entries are not checked). The members become their ranks among themselves.
    int ValidateComboFilter(const CHaqAmf* engine, const SFilterSetting* const* settings,
                            SDwbAmfComboFilter* combo) const;

    // The event index of a filter record becomes its engine bit; counts moving-object
    // (index 0 to 4) and unattended-object (index 5) filters.
    static void ConvertEvent(SHaqAmfFilter& filter, int& dmoCount, int& dsoCount);

    // Filter settings 0 to 5 in engine form, appended to out[count...] with their setting
    // numbers in sources. Whether setting i is loaded is decided on active[i]: an empty node
    // list deactivates it there, and an active one has its intersect flag cleared there. The
    // conditions loaded are data[i] (null: active[i]'s own). With a scaled grid the speed
    // limits are divided by speedDivisor, 0 meaning the live set-up's coordScale x 1000.
    int ConvertFilters(SFilterSetting* const* active, const SDwbAmfFilter* const* data,
                       SHaqAmfFilter* out, int8_t* sources, int& count, bool& anyActive,
                       int& dmoCount, int& dsoCount, uint32_t speedDivisor,
                       const CHaqAmf* engine) const;
    // Mask settings 0 to settings - 1 (at most 7), appended to out[count...]; an empty node
    // list deactivates a setting. Nodes are converted to the grid when scale is set.
    int ConvertMasks(SMaskAreaSetting* const* active, const SDwbAmfNonDetectionArea* const* data,
                     int settings, bool scale, SHaqAmfNonDetectionArea* out, int& count,
                     const CHaqAmf* engine) const;

    // The log lines of a failed load: those of the slot set-up or those of the alarm search.
    enum EMessages { kSetupMessages, kSearchMessages };
    // ClearAll, the non-detection areas, the filters and the combination, whose members are
    // filter setting numbers and reach the engine as positions in `list`; its intervals are
    // seconds (the engine gets milliseconds; `combo` itself is not changed).
    int Load(CHaqAmf& engine, const SHaqAmfNonDetectionArea* masks, int maskCount,
             const SHaqAmfFilter* filters, const SAmfLoadList& list,
             const SDwbAmfComboFilter& combo, EMessages messages) const;

    // The whole set-up of a camera: the combination's check, filter settings 0 to 5, mask
    // settings 0 to 5, then the load. The settings are changed as ConvertFilters says. -2208
    // when no filter setting is active. On failure the engine may be left half configured.
    int Configure(CHaqAmf& engine, SFilterSetting* const* filters, SMaskAreaSetting* const* masks,
                  const SDwbAmfComboFilter& combo, SAmfLoadList& list) const;

private:
    int ConvertFilter(SHaqAmfFilter& f, int32_t storedMinStay, int32_t storedMaxStay,
                      bool unattended, uint32_t speedDivisor) const;
    void ScaleNodes(SHaqPoint* nodes, int count) const;

    int m_cam;
    SAmfGeometry m_geometry;
};

#endif  // QUORVEX_ANALYTICS_AMF_SETUP_H
