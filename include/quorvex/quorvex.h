#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <cstdint>
#include <string>

#include "quorvex/amf_settings.h"
#include "quorvex/error_codes.h"
#include "quorvex/export.h"
#include "quorvex/meta_data.h"
#include "quorvex/meta_objects.h"

class CSaveMeta;
class CMetaBuffer;
class CMetaPlayer;
class CHaqAmf;
class CAmfSetup;
struct SAmfLoadList;
namespace plat {
class CCriticalSection;
}

// Command generation of the cameras: only generation 1 changes behaviour (SetMaxResolution
// rewrites the object-detection commands for it).
enum ECameraGeneration : int32_t {
    kCameraGenerationDefault = 0,
    kCameraGenerationMod = 1,
};

// The library's facade. The host creates one instance and drives two camera slots (0 and 1)
// through it: live stream, recording, replay and analytics. Every method runs on the
// caller's thread and returns 1 on success, 1000/1001 for information, a negative code of
// EQuorvexResult on failure; no exception leaves it.
class QUORVEX_API CQuorvex {
public:
    static constexpr int kSlotCount = 2;
    static constexpr size_t kPathSize = 1020;
    static constexpr size_t kCommandSize = 260;

    CQuorvex();
    virtual ~CQuorvex();
    CQuorvex(const CQuorvex&) = delete;
    CQuorvex& operator=(const CQuorvex&) = delete;

    // Deletes every object of the slot: analytics engine, stream client, player.
    void ApiFinalize(int cam);
    // The catalogue used by recording and replay; the host keeps ownership. Null: -1001.
    int SetSaveMetaPtr(CSaveMeta* saveMeta);
    // A host-owned mutex (a pthread_mutex_t*, passed by address) that every slot's recording
    // writer holds around opening and closing data files; null for none. Process-wide.
    static void SetWriteMutex(void** mutex);
    void SetCameraGeneration(ECameraGeneration generation);
    void SetMaxResolution(int width, int height);
    // The first argument is ignored: the frame geometry is shared by both slots.
    int SetMinObjectSize(int cam, int minWidth, int frameWidth, int minHeight, int frameHeight);
    int SetMetaRetryCount(unsigned count);
    int DeleteMetaData(int cam, long from, long to);

    // Configures and opens the log: directory, maximum file size in KB, rotated files kept,
    // highest level written (1 Error .. 4 Debug). Nothing is logged before this call.
    static int MetaLoggerInitialize(const char* dir, unsigned maxSizeKB, unsigned generations,
                                    unsigned level);
    // The message of the last line that the log wrote, cut to the buffer and terminated.
    int GetLastErrMessage(char* buf, unsigned size);
    // The text of a result code; "Unknown error code." for any other value.
    static char* GetErrorDesc(int code);
    static void GetMetaApiErrMsg(int code, char* buf, unsigned size);

    // ---- Analytics: settings, engine set-up, frame decoding, alarms ----
    // A slot's analytics buffers (settings, alert records, decoded frame) exist from its
    // FilterInitialize to its FilterRelease; the constructor initializes slot 1. Every
    // analytics call of a slot without them returns -1013 (or false) with an Error line.
    int FilterInitialize(int cam);
    void FilterRelease(int cam);
    // Stored settings 0 to 6 of a slot; the getters hand out the stored record itself, valid
    // until FilterRelease. Any other number: -2001.
    int SetAmfFilterSetting(int cam, int no, const SFilterSetting& setting);
    int SetMaskFilterSetting(int cam, int no, const SMaskAreaSetting& setting);
    int SetComboFilterSetting(int cam, const SComboSetting& setting);
    int GetAmfFilterSetting(int cam, int no, SFilterSetting** setting);
    int GetMaskFilterSetting(int cam, int no, SMaskAreaSetting** setting);
    int GetComboFilterSetting(int cam, SComboSetting** setting);
    // Converts the active filter and mask settings 0 to 5 and the combination to engine
    // units, checks them and loads them into the slot's engine (created when missing).
    // vgaMode is 0, 1, 2 or 4. On failure the slot has no filters loaded.
    int HaqApiInitialize(int cam, unsigned vgaMode);
    // Steps of HaqApiInitialize: filters (10506 when done), masks (10505 when done), and the
    // copy of one filter setting into engine form with its event as a bit.
    int GetActiveFilterCount(int cam, SHaqAmfFilter* filters, int& result, bool created,
                             bool& anyActive, int& count);
    int SettheMask(int cam, SHaqAmfNonDetectionArea* masks, int& result, bool created, int& count);
    void AMFConversionEvent(int cam, SHaqAmfFilter* filters, int no, int& dmoCount, int& dsoCount,
                            int index);
    // Start values of the seven alert counters (filter settings 0 to 5, combination).
    int SetFilterCumlation(int cam, SFilterCumlation* values);
    // Decodes a frame of the slot into the slot's frame record (*out), which the next call
    // overwrites. With useTime the frame's seconds are `time`. False for 1000 objects or more.
    bool GetMetaObjInFrame(int cam, META_DATA& data, bool useTime, long time,
                           SDwbMetaObjectsInFrame** out);
    // Runs a decoded frame through the slot's engine; alerts[0..6] then point at the slot's
    // alert records (filter settings 0 to 5, combination), overwritten by the next call. The
    // frame's boxes are converted to the 160 x 120 space on the way back.
    void GetAlarmFromAmf(int cam, SDwbMetaObjectsInFrame* frame, SDwbAmfAlertInfo** alerts);

    // ---- Alarm search over a recording (the search slot is slot 1) ----
    // Twins of the set-up steps that load host-given settings into slot 1's engine: the
    // settings whose stored counterpart (slot 1's stored setting of the same number) is
    // active are converted, from the caller's records, into filters[count...] (filter
    // settings 0 to 5; speed limits divided by speedDivisor on a scaled grid, 0 meaning
    // coordScale x 1000) and masks[count...] (mask settings 0 to 6, taken as they are, in
    // grid units). 0 or an error code; a failure deletes slot 1's engine when `created`.
    int GetActiveAndInactiveFilter(const SFilterSetting* settings, SHaqAmfFilter* filters,
                                   bool created, int, int dmoCount, int dsoCount, bool& anyActive,
                                   int& count, unsigned speedDivisor);
    int InitializeMask(const SMaskAreaSetting* settings, SHaqAmfNonDetectionArea* masks,
                       bool created, int, int& count);
    // Loads what the two calls above prepared into slot 1's engine, the combination (its
    // members named by filter setting number, its intervals in seconds) included, and makes it
    // slot 1's loaded configuration. 0, -1013 without an engine, or an error code.
    int InitializeAMF(SHaqAmfNonDetectionArea* masks, SHaqAmfFilter* filters, int, int filterCount,
                      int maskCount, SHaqAmfComboFilter& combo);

private:
    friend struct CQuorvexInspector;           // white-box access for the library's own tests
    friend struct CQuorvexAnalyticsInspector;  // the same for the analytics tests

    void LoadIniSettings();
    void LocateIniFile();
    // Checks a slot index; logs an Error under the method's tag when it is out of range.
    static bool IsValidSlot(int cam, const char* tag);

    char m_iniPath[kPathSize];
    int32_t m_timeoutMs;
    int32_t m_socketBufSize;
    char m_getMetaCommand[kCommandSize];
    char m_getVersionCommand[kCommandSize];
    char m_getDateFormatCommand[kCommandSize];
    char m_setDmoCommand[kCommandSize];
    char m_setDsoCommand[kCommandSize];
    int32_t m_dataTimeType;
    CSaveMeta* m_pSaveMeta;
    int32_t m_deviceId;
    int32_t m_storageLocationId;
    bool m_iniCommandMode;
    CHaqAmf* m_pAmf[kSlotCount];
    plat::CCriticalSection* m_cs[kSlotCount];
    SDwbMetaObjectsInFrame* m_pHaqMeta[kSlotCount];
    CMetaBuffer* m_pMetaBuffer[kSlotCount];
    CMetaPlayer* m_pMetaPlayer[kSlotCount];
    char m_searchEndTime[32];

    int16_t m_coordScale;
    int32_t m_minObjectWidth;
    int32_t m_frameWidth;
    int32_t m_minObjectHeight;
    int32_t m_frameHeight;
    std::string m_minObjectSizeText;
    ECameraGeneration m_cameraGeneration;

    // ---- Analytics state of each slot, guarded by m_cs[cam] ----
    static constexpr int kSettingCount = 7;
    static constexpr int kLoadableSettings = 6;
    int ValidateFilter(int cam, const SDwbAmfFilter* filter);
    int ValidateMask(int cam, const SDwbAmfNonDetectionArea* area);
    int ValidateComboFilter(int cam, SDwbAmfComboFilter* combo);
    // Logs the first missing buffer of the slot under `tag`; false when one is missing.
    bool AnalyticsBuffersReady(int cam, const char* tag);
    // Leaves the slot without loaded filters after a failed set-up.
    void FailSetup(int cam, bool created);
    // Deletes the slot's engine and forgets what it had loaded.
    void ReleaseEngine(int cam);
    // The set-up of a slot's settings on the facade's current grid.
    CAmfSetup SetupOf(int cam) const;
    // Makes a successful load the slot's: its filter count and where each filter came from.
    void CommitLoad(int cam, const SAmfLoadList& loaded);

    SDwbAmfAlertInfo* m_pAlarm[kSlotCount][kAmfAlertSlots] = {};
    // The engine's records of one frame before they are handed out (seven records).
    SDwbAmfAlertInfo* m_pAlarmWork[kSlotCount] = {};
    SComboSetting* m_pSettingCombo[kSlotCount] = {};
    SFilterSetting* m_pSettingFilter[kSlotCount][kSettingCount] = {};
    SMaskAreaSetting* m_pSettingMask[kSlotCount][kSettingCount] = {};
    SDwbMetaObjectList m_metaObjectsInfo[kSlotCount][2] = {};
    int32_t m_activeFilterCount[kSlotCount] = {};
    int32_t m_apiState[kSlotCount] = {};
    // The filter setting each loaded engine filter came from, in load order: committed with
    // m_activeFilterCount when a set-up succeeds (m_setupSource collects it meanwhile).
    int8_t m_loadedSetting[kSlotCount][kLoadableSettings] = {};
    int8_t m_setupSource[kSlotCount][kLoadableSettings] = {};
};

#endif  // QUORVEX_QUORVEX_H
