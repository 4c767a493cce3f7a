// CQuorvex's alarm search over a recording: the set-up twins that load host-given settings
// into the search slot's engine, and the stepwise search that runs the search slot's player
// frame by frame through that engine.

#include "analytics/amf_setup.h"
#include "analytics/haq_amf.h"
#include "platform/critical_section.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"

namespace {

constexpr int kSearchSlot = 1;
constexpr const char* kSearchTag = "CQuorvex::StartSearchAlarm";

}  // namespace

int CQuorvex::GetActiveAndInactiveFilter(const SFilterSetting* settings, SHaqAmfFilter* filters,
                                         bool created, int, int dmoCount, int dsoCount,
                                         bool& anyActive, int& count, unsigned speedDivisor) {
    const char* tag = "CQuorvex::GetActiveAndInactiveFilter";
    const int cam = kSearchSlot;
    if (!AnalyticsBuffersReady(cam, tag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (settings == nullptr || filters == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "NULL input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    const SDwbAmfFilter* data[kLoadableSettings];
    for (int i = 0; i < kLoadableSettings; ++i) {
        data[i] = &settings[i].m_filter;
    }
    const int r =
        SetupOf(cam).ConvertFilters(m_pSettingFilter[cam], data, filters, m_setupSource[cam], count,
                                    anyActive, dmoCount, dsoCount, speedDivisor, m_pAmf[cam]);
    if (r != QVX_OK) {
        if (created) {
            ReleaseEngine(cam);
        }
        return r;
    }
    return 0;
}

int CQuorvex::InitializeMask(const SMaskAreaSetting* settings, SHaqAmfNonDetectionArea* masks,
                             bool created, int, int& count) {
    const char* tag = "CQuorvex::InitializeMask";
    const int cam = kSearchSlot;
    if (!AnalyticsBuffersReady(cam, tag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (settings == nullptr || masks == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "NULL input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    const SDwbAmfNonDetectionArea* data[kSettingCount];
    for (int i = 0; i < kSettingCount; ++i) {
        data[i] = &settings[i].m_area;
    }
    const int r = SetupOf(cam).ConvertMasks(m_pSettingMask[cam], data, kSettingCount, false, masks,
                                            count, m_pAmf[cam]);
    if (r != QVX_OK) {
        if (created) {
            ReleaseEngine(cam);
        }
        return r;
    }
    return 0;
}

int CQuorvex::InitializeAMF(SHaqAmfNonDetectionArea* masks, SHaqAmfFilter* filters, int,
                            int filterCount, int maskCount, SHaqAmfComboFilter& combo) {
    const int cam = kSearchSlot;
    if (!AnalyticsBuffersReady(cam, kSearchTag)) {
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[cam]);
    if (m_pAmf[cam] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, kSearchTag, "m_pAmf[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    if (filterCount < 0 || filterCount > kLoadableSettings || maskCount < 0 ||
        maskCount > CHaqAmf::kMaxAreas || (filterCount > 0 && filters == nullptr) ||
        (maskCount > 0 && masks == nullptr)) {
        CMetaFileLogger::Instance().Print(
            kLogError, kSearchTag, "Illegal input: %d filters, %d masks.", filterCount, maskCount);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // The filters came from the settings that GetActiveAndInactiveFilter recorded, in order.
    SAmfLoadList loaded{};
    loaded.count = filterCount;
    for (int k = 0; k < filterCount; ++k) {
        loaded.setting[k] = m_setupSource[cam][k];
    }
    const int r = SetupOf(cam).Load(*m_pAmf[cam], masks, maskCount, filters, loaded, combo,
                                    CAmfSetup::kSearchMessages);
    if (r != QVX_OK) {
        FailSetup(cam, false);
        return r;
    }
    CommitLoad(cam, loaded);
    return 0;
}
