// CQuorvex's alarm search over a recording: the set-up twins that load host-given settings
// into the search slot's engine, and the stepwise search that runs the search slot's player
// frame by frame through that engine.

#include <cstdio>
#include <cstring>

#include "analytics/amf_setup.h"
#include "analytics/haq_amf.h"
#include "analytics/haq_meta_binary.h"
#include "platform/critical_section.h"
#include "playback/meta_player.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"

namespace {

// The search always uses slot 1, the same slot EndSearch resets and finalizes.
constexpr int kSearchSlot = 1;
constexpr const char* kSearchTag = "CQuorvex::StartSearchAlarm";

}  // namespace

// Converts the first kLoadableSettings host settings into engine filters under the search slot's
// lock. The settings the filters came from are recorded in m_setupSource for InitializeAMF. When
// created is set, a failure releases the slot's engine.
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
    // Points into the caller's settings; the filters are not copied here.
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

// Converts kSettingCount host mask areas into engine non-detection areas under the slot's lock.
// When created is set, a failure releases the engine.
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

// Loads the converted masks and filters into the search slot's engine. A success commits the
// loaded list, and a failure goes through FailSetup.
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
    // The counts must lie within the engine's limits, and a nonzero count needs its array.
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

// ---------------------------------------------------------------------------------------------
// The stepwise search

void CQuorvex::ResetSearch() {
    // After a reset, the next ReadNextAlarm starts from the frame the player stands on and parses
    // the end time again.
    m_searchCursor = SMetaSlice{};
    m_searchStarted = false;
    m_searchEndKnown = false;
}

int CQuorvex::SetSearchEndTime(const char* endTime) {
    const char* tag = "CQuorvex::SetSearchEndTime";
    if (endTime == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "NULL input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[kSearchSlot] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "m_cs[%d] is NULL.", kSearchSlot);
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[kSearchSlot]);
    // The copy is cut to fit m_searchEndTime, and the search restarts so the new end is parsed.
    std::snprintf(m_searchEndTime, sizeof(m_searchEndTime), "%s", endTime);
    ResetSearch();
    return QVX_OK;
}

int CQuorvex::SetSearchSlotFlags(const bool* flags) {
    const char* tag = "CQuorvex::SetSearchSlotFlags";
    if (flags == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "NULL input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[kSearchSlot] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "m_cs[%d] is NULL.", kSearchSlot);
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[kSearchSlot]);
    // Copies exactly sizeof(m_searchSlotFlags) bytes, so the caller must supply that many flags.
    std::memcpy(m_searchSlotFlags, flags, sizeof(m_searchSlotFlags));
    return QVX_OK;
}

int CQuorvex::GetSearchCursor(META_DATA* frame) {
    const char* tag = "CQuorvex::GetSearchCursor";
    if (frame == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "NULL input.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_cs[kSearchSlot] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "m_cs[%d] is NULL.", kSearchSlot);
        return QVX_ERR_NOT_INITIALIZED;
    }
    plat::CScopedLock lock(*m_cs[kSearchSlot]);
    // There is no cursor until ReadNextAlarm has read a first frame.
    if (!m_searchStarted) {
        return QVX_ERR_NO_BUFFER;
    }
    frame->m_camTime = static_cast<int32_t>(m_searchCursor.m_camTime);
    frame->m_timeStamp = m_searchCursor.m_timeStamp;
    frame->m_recvTime = static_cast<int32_t>(m_searchCursor.m_recvTime);
    frame->m_dataSize = m_searchCursor.m_dataSize;
    // The data pointer refers to the cursor's buffer; an empty cursor gives nullptr.
    frame->m_pData = m_searchCursor.m_dataSize > 0 ? m_searchCursor.m_pData : nullptr;
    return QVX_OK;
}

// Steps the search slot's player one frame, decodes the frame into the caller's object list, and
// stops at the end time. It then runs the engine without holding the lock and spreads the alerts
// over the flagged slots.
int CQuorvex::ReadNextAlarm(SDwbMetaObjectsInFrame* frame, SDwbAmfAlertInfo* alerts) {
    const char* tag = "CQuorvex::ReadNextAlarm";
    const int cam = kSearchSlot;
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    if (m_cs[cam] == nullptr) {
        log.Print(kLogError, tag, "m_cs[%d] is NULL.", cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    {
        plat::CScopedLock lock(*m_cs[cam]);
        if (m_pMetaPlayer[cam] == nullptr) {
            log.Print(kLogError, tag, "m_pMetaPlayer[%d] is NULL.", cam);
            return QVX_ERR_NOT_INITIALIZED;
        }
        if (frame == nullptr || alerts == nullptr || frame->m_pList == nullptr) {
            log.Print(kLogError, tag, "NULL input.");
            return QVX_ERR_INVALID_PARAMETERS;
        }
        // A search's first frame is the one its player stands on; every later call steps on.
        int r = QVX_OK;
        if (!m_searchStarted) {
            r = m_pMetaPlayer[cam]->GetCurrentMeta(&m_searchCursor);
        } else {
            // GetNextMeta writes into m_searchCursor, so it steps from a copy of the frame.
            const SMetaSlice previous = m_searchCursor;
            r = m_pMetaPlayer[cam]->GetNextMeta(previous, &m_searchCursor);
        }
        // On failure m_searchStarted keeps its value, so a first read can be tried again.
        if (r != QVX_OK) {
            return r;
        }
        m_searchStarted = true;

        CHaqMetaBinary decoder;
        if (decoder.Init(3, static_cast<int>(kMetaMaxObjects)) != CHaqMetaBinary::kOk) {
            log.Print(kLogError, tag, "Alloc fail.");
            return QVX_ERR_MEMORY_ALLOCATION;
        }
        // A decode failure is only logged, and the frame still goes through with what the decoder
        // holds.
        if (decoder.Decode(m_searchCursor.m_pData, m_searchCursor.m_dataSize) !=
            CHaqMetaBinary::kOk) {
            log.Print(kLogError, tag, "BinaryMetadata invalid.");
        }
        // The engine runs on the camera's clock, as on the live path (the reception time is
        // the host's; see the end check below for where it counts).
        decoder.GetTime(frame->m_sec, frame->m_msec);
        frame->m_numList = 1;
        SDwbMetaObjectList& list = frame->m_pList[0];
        list.m_numObject = decoder.DeclaredObjectCount();
        list.m_packageType = decoder.ObjectBlockType();
        list.m_listId = 0;
        // A declared count of kMetaMaxObjects or more is cut to one below it.
        if (list.m_numObject >= kMetaMaxObjects) {
            log.Print(kLogWarning, tag, "Too many objects. m_numObject is truncated.");
            list.m_numObject = kMetaMaxObjects - 1;
        }
        if (list.m_numObject > 0) {
            if (list.m_pObject == nullptr) {
                log.Print(kLogWarning, tag, "SHaqMetaBinaryObjectData pointer is NULL.");
                list.m_numObject = 0;
            } else {
                // Within the caller's records and the records really in the data.
                list.m_numObject = decoder.CopyObjects(list.m_pObject, list.m_numObject);
            }
        }

        // The end time counts in reception time, as the recordings and their catalogue do.
        if (!m_searchEndKnown) {
            // An unparsable end time gives -1. That ends the search at the first frame with a
            // non-negative reception time.
            m_searchEndSeconds = appTimeToLong(m_searchEndTime);
            m_searchEndKnown = true;
        }
        // The end is exclusive: a frame received at exactly the end time ends the search.
        if (m_searchEndSeconds <= static_cast<long>(m_searchCursor.m_recvTime)) {
            log.Print(kLogInfo, tag, "End of record.");
            return QVX_END_OF_RECORD;
        }
    }

    SDwbAmfAlertInfo* records[kAmfAlertSlots] = {};
    GetAlarmFromAmf(cam, frame, records);

    plat::CScopedLock lock(*m_cs[cam]);
    int j = 0;
    // records holds the engine's results packed in order. Only flagged slots take one. For
    // example, with flags {false, true, true} and records A and B, slot 0 is emptied, slot 1 gets
    // A and slot 2 gets B. A missing record empties the remaining slots.
    for (int i = 0; i < kAmfAlertSlots; ++i) {
        if (m_searchSlotFlags[i] && records[j] != nullptr) {
            const SDwbAmfAlertInfo& from = *records[j++];
            alerts[i].m_cumulation = from.m_cumulation;
            alerts[i].m_numAlert = from.m_numAlert;
            // Copies m_numAlert entries.
            std::memcpy(alerts[i].m_alert, from.m_alert,
                        from.m_numAlert * sizeof(SDwbAmfAlertEntry));
        } else {
            alerts[i].m_numAlert = 0;
        }
    }
    return QVX_OK;
}
