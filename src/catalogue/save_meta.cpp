// CSaveMeta's life: construction of its tables, the connection, its debug trace and the texts
// of its result codes. The recording catalogue and the package store have files of their own
// (save_meta_catalogue.cpp, save_meta_packages.cpp).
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

CSaveMeta::CSaveMeta()
    : m_pDb(nullptr),
      m_pTableFilter(nullptr),
      m_pTableRecording(nullptr),
      m_pTableStorageLocation(nullptr),
      m_pLock(nullptr),
      m_pLog(nullptr),
      m_connected(false),
      m_updateDatabaseTime(0) {
    // A static setting on CDwbTable, so it applies to every table in the process, not only to this
    // object's tables.
    CDwbTable::SetDoUseUTC(true);
    m_pLock = new CDwbLock(true, 4000);
    m_pDb = new CDwbDb();
    // All three tables share the one CDwbDb created above, so they must be deleted before it.
    m_pTableFilter = new CDwbTableFilter(m_pDb);
    m_pTableRecording = new CDwbTableRecording(m_pDb);
    m_pTableStorageLocation = new CDwbTableStorageLocation(m_pDb);
}

CSaveMeta::~CSaveMeta() {
    // Disconnect takes m_pLock, so it must run before the lock is deleted below.
    if (m_connected) {
        Disconnect();
    }
    delete m_pTableStorageLocation;
    delete m_pTableRecording;
    delete m_pTableFilter;
    delete m_pDb;
    delete m_pLog;
    delete m_pLock;
}

// Codes without a case here are logged as "Unknown ErrorCode".
const char* CSaveMeta::ErrorCodeString(int code) {
    switch (code) {
        case DWB_OK:
            return "DWB_OK";
        case DWB_ERR_DB_NOT_CONNECT:
            return "DWB_ERR_DB_NOT_CONNECT";
        case DWB_ERR_NOT_FOUND:
            return "DWB_ERR_NOT_FOUND";
        case DWB_ERR_ALREADY_EXIST:
            return "DWB_ERR_ALREADY_EXIST";
        case DWB_ERR_SQL_EXEC:
            return "DWB_ERR_SQL_EXEC";
        case DWB_ERR_NOMORE_ADD_ITEM:
            return "DWB_ERR_NOMORE_ADD_ITEM";
        case DWB_ERR_INVALID_FILTER_NO:
            return "DWB_ERR_INVALID_FILTER_NO";
        case DWB_ERR_INVALID_PACKAGE_TYPE:
            return "DWB_ERR_INVALID_PACKAGE_TYPE";
        case DWB_ERR_INVALID_PARAM:
            return "DWB_ERR_INVALID_PARAM";
        default:
            return "Unknown ErrorCode";
    }
}

bool CSaveMeta::OpenDebugLog(const char* path) {
    // Members that log do so while holding this lock, so replacing m_pLog under it cannot race
    // with them.
    CLockHolder hold(*m_pLock);
    if (!path) {
        return false;
    }
    CDwbLog* log = new (std::nothrow) CDwbLog();
    if (!log) {
        return false;
    }
    // On failure the previous log stays in use; it is replaced only after the new file opened.
    if (!log->Open(path)) {
        delete log;
        return false;
    }
    delete m_pLog;
    m_pLog = log;
    return true;
}

void CSaveMeta::Log(const char* format, ...) {
    if (!m_pLog || !format) {
        return;
    }
    // Messages longer than 2047 characters are truncated by vsnprintf.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_pLog->Print(text);
}

// ---------------------------------------------------------------------------------------------
// Connection

int CSaveMeta::Connect(const char* database, const char* user, const char* password) {
    CLockHolder hold(*m_pLock);
    Log("[S] CSaveMeta::Connect(%s)", OrNull(database));
    if (!database) {
        Log("[E] CSaveMeta::Connect() %s", ErrorCodeString(DWB_ERR_INVALID_PARAM));
        return DWB_ERR_INVALID_PARAM;
    }
    // A second Connect while connected ignores the new arguments and reports DWB_OK.
    if (!m_connected) {
        m_connected =
            m_pDb->Connect(kConnectionPostgreSql, CDwbDb::kSqlPostgreSql, database, user, password);
        if (m_connected) {
            // Both create or upgrade what they need; an existing table is not a failure.
            m_pTableFilter->CreateTable();
            m_pTableRecording->CreateTable();
        }
    }
    int code = m_connected ? DWB_OK : DWB_ERR_DB_NOT_CONNECT;
    Log("%s CSaveMeta::Connect() %s", Mark(code), ErrorCodeString(code));
    return code;
}

int CSaveMeta::Disconnect() {
    CLockHolder hold(*m_pLock);
    // Calling Disconnect again is harmless and still reports DWB_OK.
    if (m_connected) {
        m_pDb->Disconnect();
        m_connected = false;
    }
    return DWB_OK;
}

void CSaveMeta::SetUpdateDatabaseTime(long seconds) {
    // Not locked. GetRecItemList uses this value as its look-back interval, and 0 turns the
    // look-back off.
    m_updateDatabaseTime = seconds;
}
