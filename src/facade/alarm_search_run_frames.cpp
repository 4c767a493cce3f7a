// CAlarmSearchRun: the frames of one data file, each decoded into the reused frame record as
// the stepwise alarm search decodes it, evaluated by the engine, and its alerts handed out.
#include "facade/alarm_search_run.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTag = "CAlarmSearch::Run";

}  // namespace

CAlarmSearchRun::EStep CAlarmSearchRun::SearchRecords() {
    const uint8_t* image = m_image.Image();
    const int count = m_reader.Count();
    for (int k = 0; k < count; ++k) {
        // The reader has checked every counted record against the file: its place, its index
        // and its size.
        const uint8_t* record = image + m_reader.RecordOffset(k);
        const datafile::SRecordHeader header = datafile::DecodeRecordHeader(record);
        const int64_t t = header.recvTime;
        if (!m_started) {
            if (t < m_start) {
                continue;
            }
            m_started = true;
        }
        if (t >= m_end) {
            return kRangeEnd;
        }
        EvaluateFrame(header, record + datafile::kRecordHeaderSize);
        if (m_result != QVX_OK) {
            return kFailed;
        }
        if (++m_sinceCheck >= CAlarmSearch::kBatchFrames) {
            m_sinceCheck = 0;
            ReportProgress();
            if (CancelRequested()) {
                return kCancelled;
            }
        }
    }
    return kGoOn;
}

void CAlarmSearchRun::EvaluateFrame(const datafile::SRecordHeader& header, const uint8_t* data) {
    m_progress.lastFrameTime = header.recvTime;
    // A record without data (the mark that ends a recording) carries neither a time nor
    // objects: the engine would see nothing of it, and it is not a frame the camera sent.
    if (header.dataSize <= 0) {
        return;
    }
    ++m_progress.frames;
    if (m_decoder.Decode(data, header.dataSize) != CHaqMetaBinary::kOk) {
        ++m_invalidInFile;
        ++m_progress.invalidFrames;
    }
    // The engine's clock is the camera's, from the frame's time block, as on the live path:
    // the reception time is the host's, and its seconds joined to the camera's milliseconds
    // would step back whenever the two clocks' seconds turn at different moments, ending
    // every track. A frame without a time block keeps the clock of the frame before.
    m_decoder.GetTime(m_frame.m_sec, m_frame.m_msec);
    SDwbMetaObjectList& list = m_lists[0];
    list.m_listId = 0;
    list.m_packageType = m_decoder.ObjectBlockType();
    list.m_numObject = m_decoder.DeclaredObjectCount();
    if (list.m_numObject >= kMetaMaxObjects) {
        ++m_truncatedInFile;
        list.m_numObject = kMetaMaxObjects - 1;
    }
    if (list.m_numObject > 0) {
        list.m_numObject = m_decoder.CopyObjects(list.m_pObject, list.m_numObject);
    }

    if (!m_configured) {
        // The grid comes with the first frame that has one, as for a live stream or a replay;
        // frames before it have no objects for the engine.
        int32_t coordScale = m_geometry.coordScale;
        SAmfGeometry geometry = m_geometry;
        if (!m_decoder.DeriveGeometry(coordScale, geometry.frameWidth, geometry.frameHeight)) {
            return;
        }
        geometry.coordScale = static_cast<int16_t>(coordScale);
        const int r = Configure(geometry);
        if (r != QVX_OK) {
            m_result = r;
            return;
        }
    }

    SHaqAmfAlert fired{};
    const int r = m_engine->SetObjectMetadata(&m_frame, m_loaded.count, &fired);
    if (r != CHaqAmf::kOk) {
        if (list.m_numObject > 0) {
            CMetaFileLogger::Instance().Print(kLogError, kTag,
                                              "[Device %ld] SetObjectMetadata error: %d.",
                                              m_deviceID, -2200 - r);
        }
        return;
    }
    for (int k = 0; k < m_validSlots; ++k) {
        if (fired.m_fired[k] != 0) {
            HandOut(header, fired);
            return;
        }
    }
}

void CAlarmSearchRun::HandOut(const datafile::SRecordHeader& header, const SHaqAmfAlert& fired) {
    const int count = m_loaded.count;
    const int r = m_engine->GetAlertDetail(count, m_work.get());
    if (r != CHaqAmf::kOk) {
        CMetaFileLogger::Instance().Print(kLogError, kTag, "[Device %ld] GetAlertDetail error: %d",
                                          m_deviceID, -2200 - r);
        return;
    }
    SAlarmSearchHit hit{};
    hit.recvTime = header.recvTime;
    hit.frameSec = m_frame.m_sec;
    hit.frameMsec = m_frame.m_msec;
    hit.camTime = header.camTime;
    hit.timeStamp = header.timeStamp;
    for (int k = 0; k < m_validSlots; ++k) {
        if (fired.m_fired[k] == 0) {
            continue;
        }
        const SHaqAmfAlertInfo& info = m_work[k];
        hit.slot = k < count ? m_loaded.setting[k] : kAmfComboSlot;
        hit.cumulation = info.m_cumulation;
        const uint32_t n =
            info.m_numAlert < kAmfMaxAlertEntries ? info.m_numAlert : kAmfMaxAlertEntries;
        for (uint32_t i = 0; i < n; ++i) {
            hit.entry = info.m_alert[i];
            ++m_progress.alerts;
            if (m_onHit != nullptr) {
                m_onHit(m_pUser, &hit);
            }
        }
    }
}
