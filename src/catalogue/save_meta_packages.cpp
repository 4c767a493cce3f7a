// CSaveMeta's filter package store: packages of filters, masks and a combination per camera,
// each kept as rows of the filter table.
#include "quorvex/save_meta.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "catalogue/filter_row_codec.h"
#include "catalogue/save_meta_common.h"
#include "catalogue/setting_text_codec.h"
#include "platform/local_time.h"
#include "quorvex/date_time.h"
#include "quorvex/dwb_db.h"
#include "quorvex/dwb_lock.h"
#include "quorvex/dwb_log.h"
#include "quorvex/dwb_table.h"
#include "quorvex/dwb_table_filter.h"
#include "quorvex/dwb_table_recording.h"
#include "quorvex/dwb_table_storage_location.h"

using save_meta::CLockHolder;
using save_meta::Mark;
using save_meta::OrNull;

namespace {

// Row kinds of the filter table.
constexpr int kKindFilter = 0;
constexpr int kKindMask = 1;
constexpr int kKindCombo = 2;

// A mask row and an update of a mask rewrite the conditions a mask does not carry with these.
SFilterTable EmptyRow() {
    SFilterTable row{};
    // Every other column stays value-initialised. Only EnableDvxy is set, through the settings
    // codec with the flags false, false, true, before the mask or combination encoder fills its
    // own columns.
    row.EnableDvxy = CSettingTextCodec::EncodeEnableDvxy(false, false, true);
    return row;
}

// Every row of one package in the table's order; -2 when the package has none.
int PackageRows(CDwbTableFilter& table, int camera, int packNo, std::vector<SFilterTable>& rows) {
    // Filter number and kind go in as -1. Callers read DWB_OK as a package with rows,
    // DWB_ERR_NOT_FOUND as no package, and any other code as a database failure.
    return table.GetRecordList(camera, packNo, -1, -1, true, true, false, false, rows);
}

// Matches on kind and number together, since one package may use the same number for a filter, a
// mask and a combination.
bool HasRow(const std::vector<SFilterTable>& rows, int kind, int filterNo) {
    for (const SFilterTable& row : rows) {
        if (row.FilterType == kind && row.FilterNo == filterNo) {
            return true;
        }
    }
    return false;
}

// Anything other than 0 or 1 is refused before the table is touched. Pack type 0 also lowers the
// filter limit to kDwbMaxFiltersSmallPack in CheckPackageRoom.
bool ValidPackType(int type) {
    return type == 0 || type == 1;
}

}  // namespace

// Creates a package by writing its first row, because a package exists only as rows of the filter
// table. The existence test comes first, so adding the same package number twice returns
// DWB_ERR_ALREADY_EXIST.
int CSaveMeta::AddPackageRow(int camera, const SDwbFilterPack& pack, const SDwbFilter* filter) {
    if (!ValidPackType(pack.PackType)) {
        return DWB_ERR_INVALID_PACKAGE_TYPE;
    }
    std::vector<SFilterTable> rows;
    int code = PackageRows(*m_pTableFilter, camera, pack.PackNo, rows);
    if (code == DWB_OK) {
        return DWB_ERR_ALREADY_EXIST;
    }
    // Only a missing package lets the add go on; any other lookup error is returned unchanged.
    if (code != DWB_ERR_NOT_FOUND) {
        return code;
    }
    SFilterTable row{};
    // The given filter is stored as filter number 0 whatever its own FilterNo is, so the new row
    // is a normal filter row that GetPackage and CheckPackageRoom count.
    if (filter) {
        CFilterRowCodec::EncodeFilter(*filter, row);
        row.FilterNo = 0;
        row.FilterType = kKindFilter;
    } else {
        // Without a filter, a placeholder row of number -1 and kind -1 is written. That kind
        // matches none of 0, 1 and 2, so GetPackage and CheckPackageRoom count nothing from it,
        // while GetPackageList still lists the package through it.
        SDwbFilter blank{};
        blank.FilterNo = -1;
        blank.Enable = false;
        blank.Condition = BlankAmfFilter();
        CFilterRowCodec::EncodeFilter(blank, row);
        row.FilterNo = -1;
        row.FilterType = -1;
    }
    row.DeviceID = camera;
    // The package columns are encoded after the filter, so what EncodePack writes wins over
    // anything EncodeFilter left in the same columns.
    CFilterRowCodec::EncodePack(pack, row);
    return m_pTableFilter->AddRecord(row);
}

int CSaveMeta::AddPackage(int camera, const SDwbFilterPack& pack) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddPackage(DevId=%d, PackNo=%d)", camera, pack.PackNo);
    int code = AddPackageRow(camera, pack, nullptr);
    Log("%s CSaveMeta::AddPackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

// The trace shows the caller's FilterNo, but AddPackageRow stores this filter as number 0.
int CSaveMeta::AddPackage(int camera, const SDwbFilterPack& pack, const SDwbFilter& filter) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddPackage(DevId=%d, PackNo=%d, FilterNo=%d)", camera, pack.PackNo,
        filter.FilterNo);
    int code = AddPackageRow(camera, pack, &filter);
    Log("%s CSaveMeta::AddPackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

// Only the pack type is checked here. Whether the package exists and which of its rows change is
// decided by the table's UpdatePackage, whose code is returned as it is.
int CSaveMeta::UpdatePackage(int camera, const SDwbFilterPack& pack) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::UpdatePackage(DevId=%d, PackNo=%d)", camera, pack.PackNo);
    int code = ValidPackType(pack.PackType) ? m_pTableFilter->UpdatePackage(camera, pack)
                                            : DWB_ERR_INVALID_PACKAGE_TYPE;
    Log("%s CSaveMeta::UpdatePackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::DelPackage(int camera, int packNo) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::DelPackage(DevId=%d, PackNo=%d)", camera, packNo);
    std::vector<SFilterTable> rows;
    // Reading the rows first lets a missing package return the lookup's code instead of the
    // delete's. The delete then passes -1 for number and kind and false for both flags.
    int code = PackageRows(*m_pTableFilter, camera, packNo, rows);
    if (code == DWB_OK) {
        code = m_pTableFilter->DeleteRecord(camera, packNo, -1, -1, false, false);
    }
    Log("%s CSaveMeta::DelPackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

// pack.PackNo is the input key; the other package columns are decoded from the first row in table
// order. Rows added by AddKindRow hold a zero DetectionType, so the detection type read depends on
// which row the table returns first.
int CSaveMeta::GetPackage(int camera, SDwbFilterPack& pack) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetPackage(DevId=%d, PackNo=%d)", camera, pack.PackNo);
    std::vector<SFilterTable> rows;
    int code = PackageRows(*m_pTableFilter, camera, pack.PackNo, rows);
    if (code == DWB_OK) {
        CFilterRowCodec::DecodePack(rows.front(), pack);
    }
    Log("%s CSaveMeta::GetPackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetPackage(int camera, int packNo, SDwbPackageInfo& info) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetPackage(DevId=%d, PackNo=%d)", camera, packNo);
    // Counts are cleared and PackNo is set before the lookup, so a failed lookup still leaves info
    // with zero counts and the asked-for number.
    info.FilterCount = 0;
    info.MaskCount = 0;
    info.ComboCount = 0;
    info.Pack.PackNo = packNo;
    std::vector<SFilterTable> rows;
    int code = PackageRows(*m_pTableFilter, camera, packNo, rows);
    if (code == DWB_OK) {
        CFilterRowCodec::DecodePack(rows.front(), info.Pack);
        for (const SFilterTable& row : rows) {
            // Rows past kDwbMaxFilters or kDwbMaxMasks are skipped without an error, and only the
            // first combination row is decoded. For example, rows of kinds -1, 0, 0, 1, 2 give 2
            // filters, 1 mask and 1 combination.
            if (row.FilterType == kKindFilter && info.FilterCount < kDwbMaxFilters) {
                CFilterRowCodec::DecodeFilter(row, info.Filters[info.FilterCount++]);
            } else if (row.FilterType == kKindMask && info.MaskCount < kDwbMaxMasks) {
                CFilterRowCodec::DecodeMask(row, info.Masks[info.MaskCount++]);
            } else if (row.FilterType == kKindCombo && info.ComboCount == 0) {
                CFilterRowCodec::DecodeCombo(row, info.Combo);
                info.ComboCount = 1;
            }
        }
    }
    Log("%s CSaveMeta::GetPackage() %s", Mark(code), ErrorCodeString(code));
    return code;
}

// Lists one entry per package number of the camera, taken from the first row of that number in the
// table's order. It returns how many packages there are, capped at maxCount.
int CSaveMeta::GetPackageList(int camera, SDwbFilterPackList* out, int maxCount, int start) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetPackageList(DevId=%d, MaxCount=%d, Start=%d)", camera, maxCount, start);
    if (!out || maxCount < 1 || start < 0) {
        Log("[E] CSaveMeta::GetPackageList() %s", ErrorCodeString(DWB_ERR_INVALID_PARAM));
        return DWB_ERR_INVALID_PARAM;
    }
    std::vector<SFilterTable> rows;
    int code = m_pTableFilter->GetRecordList(camera, -1, -1, -1, true, false, false, false, rows);
    if (code != DWB_OK) {
        Log("[E] CSaveMeta::GetPackageList() %s", ErrorCodeString(code));
        return code;
    }
    // The pointers point into rows, which is not changed after this. The set keeps the first row
    // seen for each PackNo, so rows of PackNo 4, 4, 7, 9, 7 give the packages 4, 7 and 9.
    std::vector<const SFilterTable*> packs;
    std::set<int32_t> seen;
    for (const SFilterTable& row : rows) {
        if (seen.insert(row.PackNo).second) {
            packs.push_back(&row);
        }
    }
    int count = static_cast<int>(packs.size());
    for (int i = start; i < count && i < maxCount; ++i) {
        SDwbFilterPack pack{};
        CFilterRowCodec::DecodePack(*packs[i], pack);
        out[i].PackNo = pack.PackNo;
        std::snprintf(out[i].PackName, sizeof(out[i].PackName), "%s", pack.PackName);
        out[i].ZelPinNo = pack.ZelPinNo;
        out[i].DetectionType = pack.DetectionType;
    }
    // With those three packages and maxCount 2 the result is 2; with maxCount 5 it is 3.
    int result = count < maxCount ? count : maxCount;
    Log("[R] CSaveMeta::GetPackageList() return=%d", result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Filters, masks and the combination filter

// Reads the package's rows into `rows` (the new row copies its package columns from the
// first) and refuses a row of `kind` beyond the package's limit.
int CSaveMeta::CheckPackageRoom(int camera, int packNo, int kind, std::vector<SFilterTable>& rows) {
    int code = PackageRows(*m_pTableFilter, camera, packNo, rows);
    if (code != DWB_OK) {
        return code;
    }
    int count = 0;
    for (const SFilterTable& row : rows) {
        if (row.FilterType != kind) {
            continue;
        }
        // The limit test follows each matching row, so it fires once the stored rows reach the
        // limit. If the limit were 4, four stored masks would refuse a new one and three would let
        // it in. A package with no row of the kind always has room.
        ++count;
        bool full = false;
        if (kind == kKindFilter) {
            // PackType is read from the counted filter row, which AddKindRow or AddPackageRow
            // filled from the package's values.
            full =
                (count >= kDwbMaxFiltersSmallPack && row.PackType == 0) || count >= kDwbMaxFilters;
        } else if (kind == kKindMask) {
            full = count >= kDwbMaxMasks;
        } else {
            full = true;  // one combination filter per package
        }
        if (full) {
            return DWB_ERR_NOMORE_ADD_ITEM;
        }
    }
    return DWB_OK;
}

// Each filter a combination names must be a filter row among the package's rows.
int CSaveMeta::CheckComboFilters(const std::vector<SFilterTable>& rows,
                                 const SDwbAmfComboFilter& combo, const char* tag) {
    // Slots holding kAmfComboUnused are skipped. Every other number must belong to a filter row of
    // this package, not to a mask or combination row.
    for (uint8_t no : combo.m_filterNo) {
        if (no != kAmfComboUnused && !HasRow(rows, kKindFilter, no)) {
            Log("[E] CSaveMeta::%s() %s, Unknown filter no=%d.", tag,
                ErrorCodeString(DWB_ERR_INVALID_FILTER_NO), no);
            return DWB_ERR_INVALID_FILTER_NO;
        }
    }
    return DWB_OK;
}

// A row of that kind and number must not exist yet: numbers are unique per kind.
int CSaveMeta::RefuseExisting(int camera, int packNo, int filterNo, int kind) {
    bool exists = false;
    // A lookup error is returned unchanged; only a row that is found turns into
    // DWB_ERR_ALREADY_EXIST.
    int code = m_pTableFilter->IsExistRecord(camera, packNo, filterNo, kind, true, exists);
    if (code != DWB_OK) {
        return code;
    }
    return exists ? DWB_ERR_ALREADY_EXIST : DWB_OK;
}

// A new filter, mask or combination row takes its package columns from the package's first
// row; only a package's own row carries a detection type.
int CSaveMeta::AddKindRow(int camera, int packNo, int kind, const SFilterTable& first,
                          SFilterTable& row) {
    // The row already holds the encoded filter, mask or combination. Its key and package columns
    // are overwritten here so they match the package, whatever the encoder left in them.
    row.DeviceID = camera;
    row.PackNo = packNo;
    row.FilterType = kind;
    row.PackName = first.PackName;
    row.PackType = first.PackType;
    row.ZelPinNo = first.ZelPinNo;
    row.DetectionType = 0;
    return m_pTableFilter->AddRecord(row);
}

int CSaveMeta::AddFilter(int camera, int packNo, const SDwbFilter& filter) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddFilter(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        filter.FilterNo);
    std::vector<SFilterTable> rows;
    // The duplicate test runs before the room test, so a repeated number reports
    // DWB_ERR_ALREADY_EXIST even when the package is also full.
    int code = RefuseExisting(camera, packNo, filter.FilterNo, kKindFilter);
    if (code == DWB_OK) {
        code = CheckPackageRoom(camera, packNo, kKindFilter, rows);
    }
    if (code == DWB_OK) {
        // A filter row starts from a value-initialised row, not from EmptyRow.
        SFilterTable row{};
        CFilterRowCodec::EncodeFilter(filter, row);
        // rows.front() is read on the same footing as in GetPackage: CheckPackageRoom returns
        // DWB_OK only after PackageRows returned DWB_OK.
        code = AddKindRow(camera, packNo, kKindFilter, rows.front(), row);
    }
    Log("%s CSaveMeta::AddFilter() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::AddMask(int camera, int packNo, const SDwbMaskArea& mask) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddMask(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo, mask.FilterNo);
    std::vector<SFilterTable> rows;
    int code = RefuseExisting(camera, packNo, mask.FilterNo, kKindMask);
    if (code == DWB_OK) {
        code = CheckPackageRoom(camera, packNo, kKindMask, rows);
    }
    if (code == DWB_OK) {
        SFilterTable row = EmptyRow();
        CFilterRowCodec::EncodeMask(mask, row);
        code = AddKindRow(camera, packNo, kKindMask, rows.front(), row);
    }
    Log("%s CSaveMeta::AddMask() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::AddCombo(int camera, int packNo, const SDwbCombo& combo) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::AddCombo(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        combo.FilterNo);
    std::vector<SFilterTable> rows;
    int code = RefuseExisting(camera, packNo, combo.FilterNo, kKindCombo);
    if (code == DWB_OK) {
        code = CheckPackageRoom(camera, packNo, kKindCombo, rows);
    }
    if (code == DWB_OK) {
        // The combination may name only filters already in the package, so its filters have to be
        // added first.
        code = CheckComboFilters(rows, combo.Combo, "AddCombo");
        // CheckComboFilters has already written the error trace with the unknown number. Returning
        // here skips a second trace, and the guard still releases the lock.
        if (code == DWB_ERR_INVALID_FILTER_NO) {
            return code;  // traced with the filter number
        }
    }
    if (code == DWB_OK) {
        SFilterTable row = EmptyRow();
        CFilterRowCodec::EncodeCombo(combo, row);
        code = AddKindRow(camera, packNo, kKindCombo, rows.front(), row);
    }
    Log("%s CSaveMeta::AddCombo() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::UpdateFilter(int camera, int packNo, const SDwbFilter& filter) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::UpdateFilter(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        filter.FilterNo);
    SFilterTable row{};
    CFilterRowCodec::EncodeFilter(filter, row);
    row.DeviceID = camera;
    row.PackNo = packNo;
    row.FilterType = kKindFilter;
    // No existence check is made here; the code of the table's UpdateFilter is returned unchanged.
    int code = m_pTableFilter->UpdateFilter(row);
    Log("%s CSaveMeta::UpdateFilter() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::UpdateMask(int camera, int packNo, const SDwbMaskArea& mask) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::UpdateMask(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        mask.FilterNo);
    SFilterTable row = EmptyRow();
    CFilterRowCodec::EncodeMask(mask, row);
    row.DeviceID = camera;
    row.PackNo = packNo;
    row.FilterType = kKindMask;
    int code = m_pTableFilter->UpdateFilter(row);
    Log("%s CSaveMeta::UpdateMask() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::UpdateCombo(int camera, int packNo, const SDwbCombo& combo) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::UpdateCombo(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        combo.FilterNo);
    std::vector<SFilterTable> rows;
    // Unlike UpdateFilter and UpdateMask, this reads the package rows first. The combination must
    // already exist, so it cannot be created through an update, and its filter numbers are checked
    // against the package's filter rows.
    int code = PackageRows(*m_pTableFilter, camera, packNo, rows);
    if (code == DWB_OK && !HasRow(rows, kKindCombo, combo.FilterNo)) {
        code = DWB_ERR_NOT_FOUND;
    }
    if (code == DWB_OK) {
        code = CheckComboFilters(rows, combo.Combo, "UpdateCombo");
        if (code == DWB_ERR_INVALID_FILTER_NO) {
            return code;
        }
    }
    if (code == DWB_OK) {
        SFilterTable row = EmptyRow();
        CFilterRowCodec::EncodeCombo(combo, row);
        row.DeviceID = camera;
        row.PackNo = packNo;
        row.FilterType = kKindCombo;
        code = m_pTableFilter->UpdateFilter(row);
    }
    Log("%s CSaveMeta::UpdateCombo() %s", Mark(code), ErrorCodeString(code));
    return code;
}

// Shared by DelFilter, DelMask and DelCombo; name only labels the traces. Unlike DelPackage, it
// checks nothing first and passes a concrete number and kind with both flags true.
int CSaveMeta::DelRow(int camera, int packNo, int filterNo, int kind, const char* name) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::%s(DevId=%d, PackNo=%d, FilterNo=%d)", name, camera, packNo, filterNo);
    int code = m_pTableFilter->DeleteRecord(camera, packNo, filterNo, kind, true, true);
    Log("%s CSaveMeta::%s() %s", Mark(code), name, ErrorCodeString(code));
    return code;
}

int CSaveMeta::DelFilter(int camera, int packNo, int filterNo) {
    return DelRow(camera, packNo, filterNo, kKindFilter, "DelFilter");
}

int CSaveMeta::DelMask(int camera, int packNo, int filterNo) {
    return DelRow(camera, packNo, filterNo, kKindMask, "DelMask");
}

int CSaveMeta::DelCombo(int camera, int packNo, int filterNo) {
    return DelRow(camera, packNo, filterNo, kKindCombo, "DelCombo");
}

int CSaveMeta::GetFilter(int camera, int packNo, SDwbFilter& filter) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetFilter(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        filter.FilterNo);
    std::vector<SFilterTable> rows;
    // filter.FilterNo is the input key; only the first of the returned rows is decoded.
    int code = m_pTableFilter->GetRecordList(camera, packNo, filter.FilterNo, kKindFilter, true,
                                             true, true, true, rows);
    if (code == DWB_OK) {
        CFilterRowCodec::DecodeFilter(rows.front(), filter);
    }
    Log("%s CSaveMeta::GetFilter() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetMask(int camera, int packNo, SDwbMaskArea& mask) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetMask(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo, mask.FilterNo);
    std::vector<SFilterTable> rows;
    int code = m_pTableFilter->GetRecordList(camera, packNo, mask.FilterNo, kKindMask, true, true,
                                             true, true, rows);
    if (code == DWB_OK) {
        CFilterRowCodec::DecodeMask(rows.front(), mask);
    }
    Log("%s CSaveMeta::GetMask() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetCombo(int camera, int packNo, SDwbCombo& combo) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::GetCombo(DevId=%d, PackNo=%d, FilterNo=%d)", camera, packNo,
        combo.FilterNo);
    std::vector<SFilterTable> rows;
    int code = m_pTableFilter->GetRecordList(camera, packNo, combo.FilterNo, kKindCombo, true, true,
                                             true, true, rows);
    if (code == DWB_OK) {
        CFilterRowCodec::DecodeCombo(rows.front(), combo);
    }
    Log("%s CSaveMeta::GetCombo() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::GetList(int camera, int packNo, int kind, SDwbSetList* out, int maxCount, int start,
                       const char* name) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::%s(DevId=%d, PackNo=%d, MaxCount=%d, Start=%d)", name, camera, packNo,
        maxCount, start);
    if (!out || maxCount < 1 || start < 0) {
        Log("[E] CSaveMeta::%s() %s", name, ErrorCodeString(DWB_ERR_INVALID_PARAM));
        return DWB_ERR_INVALID_PARAM;
    }
    // The table writes into out and returns its count or a negative error code, which is passed
    // on.
    int count = m_pTableFilter->GetFilterList(camera, packNo, kind, out, maxCount, start);
    if (count < 0) {
        Log("[E] CSaveMeta::%s() %s", name, ErrorCodeString(count));
        return count;
    }
    // A table answer of 7 with maxCount 5 returns 5.
    if (count > maxCount) {
        count = maxCount;
    }
    Log("[R} CSaveMeta::%s() return=%d", name, count);
    return count;
}

// GetFilterList, GetMaskList and GetComboList differ only in the kind and the trace name they pass
// to GetList.
int CSaveMeta::GetFilterList(int camera, int packNo, SDwbSetList* out, int maxCount, int start) {
    return GetList(camera, packNo, kKindFilter, out, maxCount, start, "GetFilterList");
}

int CSaveMeta::GetMaskList(int camera, int packNo, SDwbSetList* out, int maxCount, int start) {
    return GetList(camera, packNo, kKindMask, out, maxCount, start, "GetMaskList");
}

int CSaveMeta::GetComboList(int camera, int packNo, SDwbSetList* out, int maxCount, int start) {
    return GetList(camera, packNo, kKindCombo, out, maxCount, start, "GetComboList");
}
