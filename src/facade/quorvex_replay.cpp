// CQuorvex's replay: each slot's player (CMetaPlayer), continuous replay on its thread and
// stepped replay through the getters with the replay end point and the stepping by second,
// the frame geometry from the first replayed frame, and opening a player for a recording
// that the host names by its folder and times.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/local_time.h"
#include "playback/meta_player.h"
#include "quorvex/quorvex.h"
#include "support/meta_file_logger.h"
#include "support/utf8_path.h"

namespace {

// Log text for a slot whose player is absent; the slot number fills the %d.
const char* const kNullPlayer = "m_pMetaPlayer[%d] is NULL.";
// Catalogue items read per page.
constexpr int kPageSize = 100;
// OpenMetaPlayerEx tries the start time and each second of the minute after it.
constexpr int kOpenAttempts = 61;
// A folder name must be shorter than this. strnlen stops counting here, so a result equal to it
// means the name reaches or passes the limit.
constexpr size_t kMaxFolderLength = 511;

// Fills a caller's META_DATA from a slice and does nothing for a null out. The camera and
// reception times are narrowed to int32. The data pointer is set to the slice's own buffer, so the
// bytes themselves are not duplicated. An empty slice gives nullptr.
void CopyFrame(const SMetaSlice& slice, META_DATA* out) {
    if (out == nullptr) {
        return;
    }
    out->m_camTime = static_cast<int32_t>(slice.m_camTime);
    out->m_timeStamp = slice.m_timeStamp;
    out->m_recvTime = static_cast<int32_t>(slice.m_recvTime);
    out->m_dataSize = slice.m_dataSize;
    out->m_pData = slice.m_dataSize > 0 ? slice.m_pData : nullptr;
}

// "%Y-%m-%d %H:%M:%S" of t in local time; empty when the time cannot be shown.
void FormatLocalTime(long t, char (&out)[32]) {
    // A negative time, a failed local conversion, or a strftime result that does not fit all leave
    // an empty string. A 19-character result plus its terminator fits in the 32 bytes.
    std::tm local{};
    if (t < 0 || !plat::LocalTimeFromUnix(t, &local) ||
        std::strftime(out, sizeof(out), "%Y-%m-%d %H:%M:%S", &local) == 0) {
        out[0] = '\0';
    }
}

bool PastEndPoint(const SMetaSlice& frame, int32_t endTime) {
    // An end time of 0 means no end point. The end is inclusive: with endTime 1000, a frame
    // received at 1000 passes and one at 1001 is past. The comparison is made in 64 bits.
    return endTime != 0 && static_cast<int64_t>(frame.m_recvTime) > endTime;
}

}  // namespace

// Parses "YYYY-MM-DD hh:mm:ss" as local time into Unix seconds. Any failure is logged and returns
// -1.
long appTimeToLong(const char* text) {
    // A null text counts as length 0. It is rejected together with every length other than 19 or
    // 20.
    const size_t length = text != nullptr ? ::strnlen(text, 64) : 0;
    if (length < 19 || length > 20) {
        CMetaFileLogger::Instance().Print(kLogError, "appTimeToLong",
                                          "Illegal timestring length(%s)",
                                          text != nullptr ? text : "(null)");
        return -1;
    }
    std::tm fields{};
    // All six numbers must convert. Text after the seconds is ignored.
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6) {
        CMetaFileLogger::Instance().Print(kLogError, "appTimeToLong", "Illegal timestring(%s)",
                                          text);
        return -1;
    }
    // struct tm counts years from 1900 and months from 0, so a written month 12 becomes 11.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // -1 lets the conversion decide whether daylight saving applies at that moment.
    fields.tm_isdst = -1;
    return static_cast<long>(plat::UnixFromLocalTime(&fields));
}

// The common gate for the replay members. It checks the slot, then the player. The caller's tag
// and message go into the log, and *player is written only when QVX_OK is returned.
int CQuorvex::ReplaySlot(int cam, const char* tag, const char* nullText, CMetaPlayer** player) {
    if (!IsValidSlot(cam, tag)) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_pMetaPlayer[cam] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, tag, nullText, cam);
        return QVX_ERR_NOT_INITIALIZED;
    }
    *player = m_pMetaPlayer[cam];
    return QVX_OK;
}

// Replaces the slot's player with a new one and resets the slot's stepped-replay state. The device
// and storage ids are kept object-wide for OpenMetaPlayerByPath.
int CQuorvex::MetaPlayerInitialize(int cam, const char* rootFolder, const char* deviceName,
                                   unsigned bufSize, MetaCallback callback, void* userPtr,
                                   int deviceId, int storageLocationId) {
    if (!IsValidSlot(cam, "CQuorvex::MetaPlayerInitialize")) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // Any earlier player is stopped and deleted first, so a repeat call never keeps two players
    // for one slot.
    if (m_pMetaPlayer[cam] != nullptr) {
        m_pMetaPlayer[cam]->Stop();
        delete m_pMetaPlayer[cam];
        m_pMetaPlayer[cam] = nullptr;
    }
    m_deviceId = deviceId;
    m_storageLocationId = storageLocationId;
    // A fresh player starts without an end point and with no second reached. GetReplayMetaDataEx
    // relies on both.
    m_replayRecord[cam] = SMetaSlice{};
    m_replayEndTime[cam] = 0;
    m_replaySecond[cam] = 0;
    m_replayStamp[cam] = 0;
    CMetaPlayer* player = new (std::nothrow) CMetaPlayer();
    // On allocation failure the slot stays empty, so later calls fail with
    // QVX_ERR_NOT_INITIALIZED.
    if (player == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, "CQuorvex:MetaPlayerInitialize",
                                          "m_pMetaPlayer[%d] alloc err: %d", cam, ENOMEM);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    m_pMetaPlayer[cam] = player;
    // The player receives pointers to the object's own geometry fields. Every slot's player
    // therefore writes the same scale, width and height.
    player->SetGeometry(&m_coordScale, &m_frameWidth, &m_frameHeight);
    // Clamps bufSize to int range: 0xFFFFFFFF becomes INT_MAX, and small values pass unchanged.
    const int slots = static_cast<int>(std::min<unsigned>(bufSize, INT_MAX));
    // Init's result is returned, but the player stays installed in the slot even when Init fails.
    return player->Init(rootFolder, deviceName, slots, m_dataTimeType, "mta", callback, cam,
                        userPtr, m_pSaveMeta, deviceId, storageLocationId);
}

// An invalid slot or an empty slot is ignored. Otherwise the player is stopped, closed, deleted,
// and the slot cleared.
void CQuorvex::MetaPlayerFinalize(int cam) {
    if (!IsValidSlot(cam, "CQuorvex::MetaPlayerFinalize") || m_pMetaPlayer[cam] == nullptr) {
        return;
    }
    m_pMetaPlayer[cam]->Stop();
    m_pMetaPlayer[cam]->Close();
    delete m_pMetaPlayer[cam];
    m_pMetaPlayer[cam] = nullptr;
}

// Opens the recording at start for stepped reading. A nonzero end becomes the end point that
// GetReplayMetaData and GetReplayNextMeta check.
int CQuorvex::OpenMetaFile(int cam, long start, long end, int mode) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::OpenMetaFile", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    result = player->Open(start, mode, true);
    if (result != QVX_OK) {
        return result;
    }
    if (end != 0) {
        SMetaSlice first{};
        result = player->GetCurrentMeta(&first);
        if (result != QVX_OK) {
            player->Close();
            return result;
        }
        // A recording whose first frame already lies past the end has nothing to give. For
        // example, end 110 with a first frame received at 120 closes the player and reports file
        // not found.
        if (static_cast<long>(first.m_recvTime) > end) {
            player->Close();
            return QVX_ERR_FILE_NOT_FOUND;
        }
    }
    // Only a successful open sets the end point; end 0 clears it.
    m_replayEndTime[cam] = static_cast<int32_t>(end);
    return QVX_OK;
}

// A mode of 0 or more starts continuous replay on the player. A negative mode positions the
// stepped replay at time and records the second reached and its first timestamp.
int CQuorvex::StartReplay(int cam, long time, int mode) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::StartReplay",
                            "m_pMetaPlayer[%d] No ring buffer is NULL.", &player);
    if (result != QVX_OK) {
        return result;
    }
    // A replay starts the slot's engine afresh, when it has one; the replayed frames then
    // meet the filters as loaded now. Its result does not stop the replay.
    if (m_pAmf[cam] != nullptr) {
        // HaqApiInitialize's result is ignored on purpose.
        HaqApiInitialize(cam, 0);
    }
    // The first frame delivered sets the frame geometry again.
    player->ClearGeometryKnown();
    // Continuous replay has no end point, and the player is closed before Play restarts it.
    if (mode >= 0) {
        m_replayEndTime[cam] = 0;
        player->Close();
        return player->Play(time, mode);
    }
    // Stepped replay: move near time, then read the frame there into m_replayRecord.
    result = player->MoveToSetTime(time);
    if (result != QVX_OK) {
        return result;
    }
    SMetaSlice& record = m_replayRecord[cam];
    result = player->GetCurrentMeta(&record);
    if (result != QVX_OK) {
        return result;
    }
    m_replaySecond[cam] = static_cast<int32_t>(record.m_recvTime);
    META_DATA frame{};
    // GetReplayNextMeta advances m_replayRecord in place. For example, with time 500 and a first
    // frame at 498, it steps until a frame received at 500 or later. Any failure, including the
    // end point, is returned.
    while (static_cast<long>(m_replaySecond[cam]) < time) {
        result = GetReplayNextMeta(cam, &frame);
        if (result != QVX_OK) {
            return result;
        }
        m_replaySecond[cam] = static_cast<int32_t>(record.m_recvTime);
    }
    // The timestamp of the first frame in the reached second is the base that GetReplayMetaDataEx
    // measures milliseconds from.
    m_replayStamp[cam] = record.m_timeStamp;
    return QVX_OK;
}

void CQuorvex::StopReplay(int cam) {
    CMetaPlayer* player = nullptr;
    if (ReplaySlot(cam, "CQuorvex::StopReplay", kNullPlayer, &player) != QVX_OK) {
        return;
    }
    // A player in a play mode is running continuously and is stopped. One opened for stepping is
    // only closed.
    if (player->PlayMode() != CMetaPlayer::kModeNone) {
        player->Stop();
    } else {
        player->Close();
    }
}

void CQuorvex::PauseReplay(int cam, bool pause) {
    CMetaPlayer* player = nullptr;
    // An invalid or empty slot is ignored; ReplaySlot has already logged it.
    if (ReplaySlot(cam, "CQuorvex::PauseReplay", kNullPlayer, &player) == QVX_OK) {
        player->Pause(pause);
    }
}

int CQuorvex::SynchronizeReplay(int cam, long time, int /*unused*/) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::SynchronizeReplay", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    // Synchronize's outcome is not checked; the call always reports QVX_OK once the slot is valid.
    player->Synchronize(time);
    return QVX_OK;
}

// Reads the player's current frame without moving, checks the end point, copies the frame out,
// updates the shared geometry, and then calls the player's callback synchronously.
int CQuorvex::GetReplayMetaData(int cam, META_DATA* meta) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::GetReplayMetaData", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    SMetaSlice& record = m_replayRecord[cam];
    result = player->GetCurrentMeta(&record);
    if (result != QVX_OK) {
        return result;
    }
    if (PastEndPoint(record, m_replayEndTime[cam])) {
        CMetaFileLogger::Instance().Print(kLogInfo, "CQuorvex::GetReplayMetaData",
                                          "ID[%d]: Record end point.", cam);
        return QVX_END_OF_RECORD;
    }
    META_DATA local{};
    // A null meta still gives the callback a filled frame through a local one.
    META_DATA* out = meta != nullptr ? meta : &local;
    CopyFrame(record, out);
    bool invalid = false;
    // The frame may change the shared geometry. The last callback argument tells whether it did,
    // and a bad payload is only logged.
    const bool changed = player->UpdateGeometry(record, &invalid);
    if (invalid) {
        CMetaFileLogger::Instance().Print(kLogError, "CQuorvex::GetReplayMetaData",
                                          "ID[%d]: BinaryMetadata invalid.", cam);
    }
    if (player->Callback() != nullptr) {
        player->Callback()(player->Slot(), player->UserPointer(), out, QVX_OK, nullptr, nullptr,
                           changed);
    }
    return QVX_OK;
}

// Stepped replay by second and milliseconds within it. The current frame stays while it belongs to
// a later moment than the one asked for; otherwise the replay steps one frame.
int CQuorvex::GetReplayMetaDataEx(int cam, long second, int milliseconds, META_DATA* meta) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::GetReplayMetaDataEx", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    SMetaSlice& record = m_replayRecord[cam];
    const long reached = m_replaySecond[cam];
    // The frame stays while it belongs to a later moment than the one asked for.
    bool move = true;
    // For example, with reached 500, a base stamp of 20000 and a record stamped 20300, the frame's
    // offset is 300. A request for (499, any) or (500, 200) keeps it, while (500, 400) or (501, 0)
    // steps on.
    if (reached > second) {
        move = false;
    } else if (reached == second &&
               static_cast<int32_t>(record.m_timeStamp - m_replayStamp[cam]) > milliseconds) {
        move = false;
    }
    if (move) {
        META_DATA frame{};
        result = GetReplayNextMeta(cam, &frame);
        // Any failure of the step, the end point included, repositions at the asked second. It
        // then steps until the timestamp is no earlier than the stored base.
        if (result != QVX_OK) {
            // Lost the thread of the recording: start the second again and step to the
            // moment it had reached.
            result = player->MoveToSetTime(second);
            if (result != QVX_OK) {
                return result;
            }
            result = player->GetCurrentMeta(&record);
            if (result != QVX_OK) {
                return result;
            }
            while (record.m_timeStamp < m_replayStamp[cam]) {
                result = GetReplayNextMeta(cam, &frame);
                if (result != QVX_OK) {
                    return result;
                }
            }
        }
        // The reached second and its base move only when the new frame opens a later second. Its
        // timestamp becomes the base for that second.
        if (static_cast<long>(record.m_recvTime) > reached) {
            m_replaySecond[cam] = static_cast<int32_t>(record.m_recvTime);
            m_replayStamp[cam] = record.m_timeStamp;
        }
    }
    // A null meta is skipped by CopyFrame, and QVX_OK is still returned.
    CopyFrame(record, meta);
    return QVX_OK;
}

int CQuorvex::GetReplayNextMeta(int cam, META_DATA* meta) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::GetReplayNextMeta", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    SMetaSlice& record = m_replayRecord[cam];
    // m_replayRecord is both the frame stepped from and the frame written. Each call therefore
    // moves the stepped replay on by one frame.
    result = player->GetNextMeta(record, &record);
    if (result != QVX_OK) {
        return result;
    }
    // The record has already advanced when the end point is reported, so a later GetReplayMetaData
    // reports it again.
    if (PastEndPoint(record, m_replayEndTime[cam])) {
        CMetaFileLogger::Instance().Print(kLogInfo, "CQuorvex::GetReplayNextMeta",
                                          "ID[%d]: Record end point.", cam);
        return QVX_END_OF_RECORD;
    }
    CopyFrame(record, meta);
    return QVX_OK;
}

int CQuorvex::GetReplayMetaSlice(int cam, META_DATA* meta) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::GetReplayMetaSlice", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    return player->GetPlayMetaSlice(meta);
}

int CQuorvex::CloseMetaFile(int cam) {
    CMetaPlayer* player = nullptr;
    int result = ReplaySlot(cam, "CQuorvex::CloseMetaFile", kNullPlayer, &player);
    if (result != QVX_OK) {
        return result;
    }
    // Only closes the player. It stays in the slot for a later OpenMetaFile.
    player->Close();
    return QVX_OK;
}

void CQuorvex::EndSearch() {
    // The alarm search always replays on slot 1; the next search starts from its first frame.
    if (m_cs[1] != nullptr) {
        // The search state is reset under the search slot's lock. The player is closed and
        // finalized after the lock is released.
        plat::CScopedLock lock(*m_cs[1]);
        ResetSearch();
    }
    if (m_pMetaPlayer[1] == nullptr) {
        CMetaFileLogger::Instance().Print(kLogError, "CQuorvex::EndSearch", kNullPlayer, 1);
        return;
    }
    m_pMetaPlayer[1]->Close();
    MetaPlayerFinalize(1);
}

// Creates a player for a recording folder named as <root><name>. It is handed to player only on
// success, and player must be null on entry.
int CQuorvex::OpenMetaPlayerByPath(CMetaPlayer*& player, char* folder) {
    const char* const tag = "CQuorvex::OpenMetaPlayerByPath";
    CMetaFileLogger& log = CMetaFileLogger::Instance();
    if (player != nullptr) {
        log.Print(kLogError, tag, "CMetaPlayer is already used.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (folder == nullptr) {
        log.Print(kLogError, tag, "Null dir name.");
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (::strnlen(folder, kMaxFolderLength) >= kMaxFolderLength) {
        log.Print(kLogError, tag, "Too long dir name: %s.", folder);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    // <root><name><separator>: the root ends at the separator before the name.
    const std::string path = utf8path::WithTrailingSeparator(folder);
    const size_t last = path.size() - 1;
    const size_t before =
        last > 0 ? path.rfind(utf8path::kPathSeparator, last - 1) : std::string::npos;
    // Rejects a folder with no earlier separator, such as "cam1", and one with an empty name, such
    // as "/data//".
    if (before == std::string::npos || before + 1 == last) {
        log.Print(kLogError, tag, "Illegal dir name: %s.", folder);
        return QVX_ERR_INVALID_PARAMETERS;
    }
    const std::string root = path.substr(0, before + 1);
    const std::string name = path.substr(before + 1, last - before - 1);
    // unique_ptr deletes the player if Init fails.
    std::unique_ptr<CMetaPlayer> created(new (std::nothrow) CMetaPlayer());
    if (created == nullptr) {
        log.Print(kLogError, tag, "CMetaPlayer alloc err: %d", ENOMEM);
        return QVX_ERR_MEMORY_ALLOCATION;
    }
    created->SetGeometry(&m_coordScale, &m_frameWidth, &m_frameHeight);
    // This player has 1000 buffer slots and no callback, and it uses slot 0.
    const int result = created->Init(root.c_str(), name.c_str(), 1000, 0, "mta", nullptr, 0,
                                     nullptr, m_pSaveMeta, m_deviceId, m_storageLocationId);
    if (result != QVX_OK) {
        return result;
    }
    player = created.release();
    return QVX_OK;
}

// Fills an item's times from the catalogue, read 100 items per page. StartTime and EndTime come
// from the first item when StartTime is empty. LastEndTime comes from the last item when it is
// empty. A player is opened for the slot when it has none.
int CQuorvex::FillStartEndTimeByIndex(int cam, SRecItem& item) {
    if (!IsValidSlot(cam, "CQuorvex::FillStartEndTimeByIndex")) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    if (m_pMetaPlayer[cam] == nullptr) {
        const int result = OpenMetaPlayerByPath(m_pMetaPlayer[cam], item.Folder);
        if (result != QVX_OK) {
            return result;
        }
    }
    CMetaPlayer* player = m_pMetaPlayer[cam];
    std::vector<SDwbRecItem> page(kPageSize);
    SDwbRecItem lastListed{};
    for (int pageNo = 0;; ++pageNo) {
        const int count = player->GetIndexList(page.data(), kPageSize, pageNo * kPageSize);
        // An error or an empty catalogue deletes the slot's player, even one that was there
        // before, and returns count (negative or 0).
        if (count < 0 || (pageNo == 0 && count == 0)) {
            delete player;
            m_pMetaPlayer[cam] = nullptr;
            return count;
        }
        if (item.StartTime[0] == '\0' && count > 0) {
            FormatLocalTime(page[0].StartTime, item.StartTime);
            FormatLocalTime(page[0].EndTime, item.EndTime);
        }
        // With LastEndTime already set, only the first page is read.
        if (item.LastEndTime[0] != '\0') {
            return count;
        }
        // The last item is carried across pages because the final page may be empty. With 200
        // items, pages 0 and 1 hold 100 each, page 2 holds 0, and the last item comes from page 1.
        if (count > 0) {
            lastListed = page[static_cast<size_t>(count) - 1];
        }
        if (count < kPageSize) {
            FormatLocalTime(lastListed.EndTime, item.LastEndTime);
            return count;
        }
    }
}

// Opens a player for the item after the catalogue confirms it covers the item's times. It tries
// the start time and then each following second. found tells which attempt succeeded, and on
// failure player is deleted and nulled.
int CQuorvex::OpenMetaPlayerEx(CMetaPlayer*& player, SRecItem& item, int& found, int mode) {
    const char* const tag = "CQuorvex:OpenMetaPlayerEx";
    int result = OpenMetaPlayerByPath(player, item.Folder);
    if (result != QVX_OK) {
        return result;
    }
    auto drop = [&player]() {
        delete player;
        player = nullptr;
    };
    // Some catalogue item must hold the recording: starting before the item's start (or
    // within the minute after it) and ending at or after its end.
    const long start = appTimeToLong(item.StartTime);
    const long end = appTimeToLong(item.EndTime);
    std::vector<SDwbRecItem> page(kPageSize);
    bool covered = false;
    for (int pageNo = 0; !covered; ++pageNo) {
        const int count = player->GetIndexList(page.data(), kPageSize, pageNo * kPageSize);
        for (int i = 0; i < count && !covered; ++i) {
            const SDwbRecItem& listed = page[static_cast<size_t>(i)];
            // For example, with start 1000 and end 2000, a listed item running from 1050 to 2000
            // covers the recording because 1050 < 1060. Unparsable times come through as -1.
            covered = listed.StartTime < start + 60 && listed.EndTime >= end;
        }
        // A short page is the last one, and so is a negative count.
        if (count < kPageSize) {
            break;
        }
    }
    if (!covered) {
        CMetaFileLogger::Instance().Print(kLogError, tag, "Not found in index data.");
        drop();
        return QVX_ERR_FILE_NOT_FOUND;
    }
    for (int j = 0; j < kOpenAttempts; ++j) {
        // Re-reads StartTime, which each failed attempt advances by one second. The caller's item
        // therefore ends up holding the time tried last.
        const long at = appTimeToLong(item.StartTime);
        result = player->Open(at, mode, false);
        if (result == QVX_OK) {
            // 1 means it opened at the original time; 3 means two seconds later.
            found = j + 1;
            return QVX_OK;
        }
        std::tm local{};
        // The failed time plus one second becomes the next attempt.
        if (at < 0 || !plat::LocalTimeFromUnix(at + 1, &local)) {
            CMetaFileLogger::Instance().Print(kLogError, tag, "NULL returned from LocalTime");
            drop();
            return QVX_ERR_INVALID_FIGURE;
        }
        // Written through a buffer wide enough for any field values, then cut to the text.
        char text[80];
        std::snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        std::snprintf(item.StartTime, sizeof(item.StartTime), "%.31s", text);
    }
    drop();
    return result;
}

// The slot must have no player yet, or OpenMetaPlayerByPath refuses it. A success leaves the
// opened player in the slot.
int CQuorvex::OpenMetaPlayerEx(int cam, SRecItem& item, int& found, int mode) {
    if (!IsValidSlot(cam, "CQuorvex:OpenMetaPlayerEx")) {
        return QVX_ERR_INVALID_PARAMETERS;
    }
    return OpenMetaPlayerEx(m_pMetaPlayer[cam], item, found, mode);
}

bool CQuorvex::IsPlayable(SRecItem& item) {
    CMetaPlayer* player = nullptr;
    int found = 0;
    // The player exists only for this check and is always freed. The item's StartTime may still be
    // advanced by the attempts.
    const int result = OpenMetaPlayerEx(player, item, found, CMetaPlayer::kModeForward);
    if (player != nullptr) {
        player->Close();
        delete player;
    }
    return result == QVX_OK;
}
