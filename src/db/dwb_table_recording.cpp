/*
 * Stores and searches recording entries in the MetaRecording table. Every column is bound to a
 * field of m_rec, so each operation copies its values into m_rec, lets the base class build or run
 * the statement from those bindings, and reads fetched rows back into the same buffer. The item
 * calls open a CDwbUseRecordSet scope first and turn a failure to open it into
 * DWB_ERR_DB_NOT_CONNECT. The two searches copy matching rows into a heap list handed out as
 * void*, which the caller drains with GetNext and frees with ClearRecItemList. ToRow and FromRow
 * convert between SDwbRecItem and a row, with FromRow turning a zero date into -1 seconds.
 */
#include "quorvex/dwb_table_recording.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "quorvex/dwb_use_record_set.h"

namespace {

using CRecordingList = std::vector<SRecordingTable>;

// Chooses the quoting of the hand-built statements: double quotes for PostgreSQL, backticks
// otherwise.
bool IsPostgres() {
    return CDwbTable::GetSqlType() == CDwbDb::kSqlPostgreSql;
}

CDateTime TimeFromSeconds(long seconds) {
    return CDateTime::FromTimeT(static_cast<time_t>(seconds));
}

// A zero date reads back as -1, the value the searches take as "not given".
long SecondsFromTime(const CDateTime& t) {
    return t.IsZero() ? -1 : static_cast<long>(t.ToTimeT());
}

void CopyText(char* out, size_t size, const std::string& text) {
    // snprintf cuts the text to size - 1 bytes and ends it with a NUL for any positive size.
    std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

CDwbTableRecording::CDwbTableRecording(CDwbDb* db) : CDwbTable(db) {
    SetTableName("MetaRecording");
    AddColumn("ID", kColumnIdentity, 4, &m_rec.ID);
    AddColumn("DeviceID", kColumnInteger, 4, &m_rec.DeviceID);
    AddColumn("StorageLocationID", kColumnInteger, 4, &m_rec.StorageLocationID);
    AddColumn("FileName", kColumnText, 255, &m_rec.FileName);
    AddColumn("SubDirectory", kColumnText, 255, &m_rec.SubDirectory);
    AddColumn("Trigger", kColumnInteger, 4, &m_rec.Trigger);
    AddColumn("StartTime", kColumnDateTime, 0, &m_rec.StartTime);
    AddColumn("StartTimeAvailable", kColumnDateTime, 0, &m_rec.StartTimeAvailable);
    AddColumn("EndTime", kColumnDateTime, 0, &m_rec.EndTime);
    AddColumn("NumberOfFiles", kColumnInteger, 4, &m_rec.NumberOfFiles);
    AddColumn("Deleted", kColumnInteger, 4, &m_rec.Deleted);
    AddColumn("Archived", kColumnInteger, 4, &m_rec.Archived);
    AddColumn("FullPath", kColumnText, 1020, &m_rec.FullPath);
}

const CDwbTable::CColumnList& CDwbTableRecording::KeyColumns() {
    // A recording is identified by device, storage location, file name and sub-directory together;
    // the exists, update and delete calls match on these four.
    static const CColumnList kKey = {kDeviceID, kStorageLocationID, kFileName, kSubDirectory};
    return kKey;
}

void CDwbTableRecording::SetKey(const SRecordingTable& rec) {
    m_rec = rec;
}

bool CDwbTableRecording::CreateTable() {
    SRecordingTable probe;
    probe.DeviceID = -1;
    probe.StorageLocationID = -1;
    bool exists = false;
    // The probe searches for device and storage location -1. Any failure of that search, not only
    // a missing table, leads to CreateTable.
    if (IsExistRecord(probe, exists) != DWB_OK) {
        CDwbTable::CreateTable();
    }
    {
        CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorSchema);
        if (!cursor.IsSuccessful()) {
            return false;
        }
        const std::string add = "ALTER TABLE " + m_name + " ADD COLUMN \"FullPath\" TEXT";
        // ADD COLUMN fails when FullPath is already there, so the fill runs only when the column
        // was just added.
        if (ExecuteSql(add.c_str())) {
            // A table from before the column: fill it from each row's storage location.
            const std::string fill = "UPDATE " + m_name +
                                     " SET \"FullPath\" = \"StorageLocation\".\"FullPath\"" +
                                     " FROM \"StorageLocation\"" +
                                     " WHERE \"StorageLocationID\" = \"StorageLocation\".\"ID\"";
            ExecuteSql(fill.c_str());
        }
    }
    // True is returned once the schema cursor opens, whether or not the table creation or the
    // column change succeeded.
    CreateIndex();
    return true;
}

bool CDwbTableRecording::CreateIndex() {
    if (!IsConnected()) {
        return false;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return false;
    }
    static const char* const kColumns[] = {"DeviceID",     "StorageLocationID",  "FileName",
                                           "SubDirectory", "StartTimeAvailable", "EndTime"};
    for (const char* column : kColumns) {
        std::string sql;
        // PostgreSQL index names get the MetaRecord_ prefix and quotes. The other dialect names
        // each index after its column, as in CREATE INDEX EndTime ON the table (EndTime ASC).
        if (IsPostgres()) {
            sql = std::string("CREATE INDEX \"MetaRecord_") + column + "\" ON " + m_name + " (\"" +
                  column + "\")";
        } else {
            sql = std::string("CREATE INDEX ") + column + " ON " + m_name + " (" + column + " ASC)";
        }
        // An index that exists already makes the statement fail, which is fine.
        ExecuteSql(sql.c_str());
    }
    // True whenever the cursor opens, whatever the single CREATE INDEX statements did.
    return true;
}

int CDwbTableRecording::IsExistRecord(const SRecordingTable& rec, bool& exists) {
    exists = false;
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    // SetKey copies the whole item into m_rec, but only the four key columns go into the search.
    SetKey(rec);
    if (!Select(KeyColumns(), {})) {
        return StatementFailure();
    }
    // GetRowCount also moves onto the first match; only whether the count is zero matters here.
    exists = GetRowCount() != 0;
    return DWB_OK;
}

int CDwbTableRecording::AddRecItem(const SRecordingTable& rec) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    m_rec = rec;
    CColumnList cols;
    // Every column from kDeviceID to kFullPath is inserted, in index order.
    for (int i = kDeviceID; i <= kFullPath; ++i) {
        cols.push_back(i);
    }
    return Insert(cols) ? DWB_OK : StatementFailure();
}

int CDwbTableRecording::UpdateRecItem(const SRecordingTable& rec, int mask) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    m_rec = rec;
    CColumnList set;
    // Each mask bit adds one column to the SET list. For example, kDwbUpdateEndTime |
    // kDwbUpdateDeleted updates EndTime and Deleted in the rows whose four key columns match rec.
    if (mask & kDwbUpdateEndTime)
        set.push_back(kEndTime);
    if (mask & kDwbUpdateNumberOfFiles)
        set.push_back(kNumberOfFiles);
    if (mask & kDwbUpdateDeleted)
        set.push_back(kDeleted);
    if (mask & kDwbUpdateArchived)
        set.push_back(kArchived);
    if (mask & kDwbUpdateTrigger)
        set.push_back(kTrigger);
    if (mask & kDwbUpdateStartTimeAvailable)
        set.push_back(kStartTimeAvailable);
    // A mask with none of these bits returns DWB_OK without running a statement.
    if (set.empty()) {
        return DWB_OK;
    }
    return Update(set, KeyColumns()) ? DWB_OK : StatementFailure();
}

int CDwbTableRecording::DelRecItem(SRecordingTable& rec) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    m_rec = rec;
    return Delete(KeyColumns()) ? DWB_OK : StatementFailure();
}

namespace {

std::string JoinTerms(const std::vector<std::string>& terms) {
    std::string out;
    // An empty list gives an empty string, and the terms a and b give "a AND b".
    for (size_t i = 0; i < terms.size(); ++i) {
        out += (i > 0 ? " AND " : "") + terms[i];
    }
    return out;
}

}  // namespace

// The key terms both searches put after their time terms.
void CDwbTableRecording::AppendKeyTerms(long deviceID, long storageLocationID,
                                        const char* subDirectory, std::vector<std::string>& terms) {
    // A value of -1 or nullptr means "not given". Each given value is stored in m_rec before
    // FormatColumn renders its term, and the terms come in the order device, sub-directory,
    // storage location.
    if (deviceID != -1) {
        m_rec.DeviceID = static_cast<int32_t>(deviceID);
        terms.push_back(FormatColumn(kDeviceID, " = "));
    }
    if (subDirectory != nullptr) {
        m_rec.SubDirectory = subDirectory;
        terms.push_back(FormatColumn(kSubDirectory, " = "));
    }
    if (storageLocationID != -1) {
        m_rec.StorageLocationID = static_cast<int32_t>(storageLocationID);
        terms.push_back(FormatColumn(kStorageLocationID, " = "));
    }
}

std::string CDwbTableRecording::GetWhereString(long deviceID, long storageLocationID,
                                               const char* subDirectory, long time, long time2,
                                               bool descending) {
    // The result starts with a space so it can follow the table name directly. With nothing given
    // it is just that space, and the search covers the whole table.
    std::string out = " ";
    if (deviceID == -1 && storageLocationID == -1 && subDirectory == nullptr && time == -1 &&
        time2 == -1) {
        return out;
    }
    std::vector<std::string> terms;
    if (time != -1) {
        // A descending search keeps recordings that end at or after time; an ascending one keeps
        // those whose available start is at or before it.
        if (descending) {
            m_rec.EndTime = TimeFromSeconds(time);
            terms.push_back(FormatColumn(kEndTime, " >= "));
        } else {
            m_rec.StartTimeAvailable = TimeFromSeconds(time);
            terms.push_back(FormatColumn(kStartTimeAvailable, " <= "));
        }
    }
    AppendKeyTerms(deviceID, storageLocationID, subDirectory, terms);
    return out + " WHERE " + JoinTerms(terms);
}

std::string CDwbTableRecording::GetWhereStringStartEnd(long deviceID, long storageLocationID,
                                                       const char* subDirectory, long start,
                                                       long end, bool /*descending*/) {
    std::string out = " ";
    if (deviceID == -1 && storageLocationID == -1 && subDirectory == nullptr && start == -1 &&
        end == -1) {
        return out;
    }
    std::vector<std::string> terms;
    // A window matches recordings that overlap it. With start 100 and end 200, one running from
    // 150 to 300 passes (150 <= 200 and 300 >= 100), and one running from 250 to 300 does not.
    if (start != -1 && end != -1) {
        m_rec.StartTime = TimeFromSeconds(end);
        terms.push_back(FormatColumn(kStartTime, " <= "));
        m_rec.EndTime = TimeFromSeconds(start);
        terms.push_back(FormatColumn(kEndTime, " >= "));
    }
    AppendKeyTerms(deviceID, storageLocationID, subDirectory, terms);
    if (terms.empty()) {
        // Only one end of a window was given: nothing narrows the search.
        return out;
    }
    return out + " WHERE " + JoinTerms(terms);
}

int CDwbTableRecording::QueryList(const std::string& sql, void** list) {
    if (!ExecuteSql(sql.c_str())) {
        return StatementFailure();
    }
    auto* rows = new (std::nothrow) CRecordingList();
    if (rows == nullptr) {
        // A failed allocation is reported through StatementFailure, like a failed statement.
        return StatementFailure();
    }
    // Counting moves the cursor onto the first row, so that row is converted here and the
    // walk goes on from it.
    const int count = GetRowCount();
    if (count > 0 && ResultToValue()) {
        rows->reserve(static_cast<size_t>(count));
        do {
            rows->push_back(m_rec);
        } while (MoveNext());
    }
    // No rows, or a failure to read the first one, gives DWB_ERR_NOT_FOUND and leaves *list
    // untouched.
    if (rows->empty()) {
        delete rows;
        return DWB_ERR_NOT_FOUND;
    }
    // The caller owns the list and frees it with ClearRecItemList. With list null, the call only
    // tells whether anything matched.
    if (list != nullptr) {
        *list = rows;
    } else {
        delete rows;
    }
    return DWB_OK;
}

int CDwbTableRecording::GetRecItem(long deviceID, long storageLocationID, char* subDirectory,
                                   long time, long time2, bool descending, void** list) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    // Rows are ordered by StartTimeAvailable, reversed when descending, and the list keeps that
    // order.
    std::string sql =
        "SELECT * FROM " + m_name +
        GetWhereString(deviceID, storageLocationID, subDirectory, time, time2, descending) +
        (IsPostgres() ? " ORDER BY \"StartTimeAvailable\"" : " ORDER BY `StartTimeAvailable`") +
        (descending ? " DESC " : " ");
    return QueryList(sql, list);
}

int CDwbTableRecording::GetRecItemStartEnd(long deviceID, long storageLocationID,
                                           char* subDirectory, long start, long end,
                                           bool descending, void** list) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    // Same as GetRecItem, but ordered by StartTime and filtered by the overlap window.
    std::string sql =
        "SELECT * FROM " + m_name +
        GetWhereStringStartEnd(deviceID, storageLocationID, subDirectory, start, end, descending) +
        (IsPostgres() ? " ORDER BY \"StartTime\"" : " ORDER BY `StartTime`") +
        (descending ? " DESC " : " ");
    return QueryList(sql, list);
}

void CDwbTableRecording::ToRow(const SDwbRecItem& item, SRecordingTable& row) {
    // The row is reset first so that columns the item does not carry, such as ID, hold their
    // defaults.
    row = SRecordingTable();
    row.DeviceID = static_cast<int32_t>(item.DeviceID);
    row.StorageLocationID = static_cast<int32_t>(item.StorageLocationID);
    // strnlen stops at kDwbRecTextLength, so a text field without a NUL is copied only up to that
    // length.
    row.SubDirectory.assign(item.SubDirectory, ::strnlen(item.SubDirectory, kDwbRecTextLength));
    row.FileName.assign(item.FileName, ::strnlen(item.FileName, kDwbRecTextLength));
    row.FullPath.assign(item.FullPath, ::strnlen(item.FullPath, kDwbRecTextLength));
    row.NumberOfFiles = static_cast<int32_t>(item.NumberOfFiles);
    row.StartTime = TimeFromSeconds(item.StartTime);
    row.StartTimeAvailable = TimeFromSeconds(item.StartTimeAvailable);
    row.EndTime = TimeFromSeconds(item.EndTime);
    row.Trigger = static_cast<int32_t>(item.Trigger);
    row.Deleted = static_cast<int32_t>(item.Deleted);
    row.Archived = static_cast<int32_t>(item.Archived);
}

void CDwbTableRecording::FromRow(const SRecordingTable& row, SDwbRecItem& item) {
    item.DeviceID = row.DeviceID;
    item.StorageLocationID = row.StorageLocationID;
    // Texts longer than the item's buffers are cut to fit.
    CopyText(item.SubDirectory, sizeof(item.SubDirectory), row.SubDirectory);
    CopyText(item.FileName, sizeof(item.FileName), row.FileName);
    CopyText(item.FullPath, sizeof(item.FullPath), row.FullPath);
    item.NumberOfFiles = row.NumberOfFiles;
    item.StartTime = SecondsFromTime(row.StartTime);
    item.StartTimeAvailable = SecondsFromTime(row.StartTimeAvailable);
    item.EndTime = SecondsFromTime(row.EndTime);
    item.Trigger = row.Trigger;
    item.Deleted = row.Deleted;
    item.Archived = row.Archived;
}

bool CDwbTableRecording::GetNext(void* list, SDwbRecItem& item) {
    auto* rows = static_cast<CRecordingList*>(list);
    // An empty list stays allocated and still has to be freed with ClearRecItemList.
    if (rows == nullptr || rows->empty()) {
        return false;
    }
    // Items come from the back, in reverse of the query's order: rows A, B, C are handed out as C,
    // B, A.
    FromRow(rows->back(), item);
    rows->pop_back();
    return true;
}

void CDwbTableRecording::ClearRecItemList(void* list) {
    // Deleting a null list does nothing.
    delete static_cast<CRecordingList*>(list);
}

int CDwbTableRecording::GetOldestRecItem(long storageLocationID, SDwbRecItem& item) {
    if (!IsConnected()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    CDwbUseRecordSet cursor(this, CDwbDbResult::kCursorDefault);
    if (!cursor.IsSuccessful()) {
        return DWB_ERR_DB_NOT_CONNECT;
    }
    // Only the storage location goes into m_rec for the search term. LIMIT 1 keeps the row with
    // the earliest available start.
    m_rec.StorageLocationID = static_cast<int32_t>(storageLocationID);
    std::string sql = "SELECT * FROM " + m_name + " WHERE " +
                      FormatColumn(kStorageLocationID, " = ") +
                      (IsPostgres() ? " ORDER BY \"StartTimeAvailable\" LIMIT 1"
                                    : " ORDER BY `StartTimeAvailable` LIMIT 1");
    if (!ExecuteSql(sql.c_str())) {
        return StatementFailure();
    }
    // MoveNext fails when no row matched, which is reported as DWB_ERR_NOT_FOUND; otherwise
    // FromRow converts the row held in m_rec.
    if (!MoveNext()) {
        return DWB_ERR_NOT_FOUND;
    }
    FromRow(m_rec, item);
    return DWB_OK;
}
