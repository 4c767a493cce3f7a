/*
 * Runs SQL on a PostgreSQL server through libpq and hands row results to CDwbDbResultPgsql
 * objects. Connect opens the one handle m_pConn that all statements share. ExecuteSql stores a
 * row-returning PGresult in the result object, and MoveFirst, MoveNext and MoveLast step a row
 * index through it, copying each row's fields as text into the result's columns. m_lock is held
 * around each PQexec on the shared handle. A failed statement is logged on one line with its
 * SQLSTATE, and NoteFailure clears m_connected when libpq reports the handle as bad.
 */
#include "quorvex/dwb_db_connect_pgsql.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "quorvex/dwb_db_result_pgsql.h"
#include "support/meta_file_logger.h"

namespace {

constexpr const char* kTagExecute = "CDwbDbConnectPgsql::ExecuteSql";
// A log line holds 1024 bytes; the statement gets what the server's words leave.
constexpr int kLoggedStatementChars = 600;

// Returns nullptr for a result of another class; every caller turns that into false or 0.
CDwbDbResultPgsql* AsPgsql(CDwbDbResult* result) {
    return dynamic_cast<CDwbDbResultPgsql*>(result);
}

}  // namespace

void CDwbDbConnectPgsql::LogFailure(const char* sql, const pg_result* res) const {
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = res != nullptr ? PQresultErrorMessage(res) : "";
    if (message.empty() && m_pConn != nullptr) {
        message = PQerrorMessage(m_pConn);
    }
    // The server's text ends in a newline and may span lines; a log line must not.
    for (char& c : message) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    // Trailing blanks left by a replaced newline are cut, so "ERROR: x" followed by a newline logs
    // as "ERROR: x".
    while (!message.empty() && message.back() == ' ') {
        message.pop_back();
    }
    if (message.empty()) {
        message = "no answer from the server";
    }
    CMetaFileLogger::Instance().Print(kLogError, kTagExecute, "SQLSTATE %s: %s [%.*s]",
                                      state != nullptr ? state : "-----", message.c_str(),
                                      kLoggedStatementChars, sql);
}

void CDwbDbConnectPgsql::NoteFailure() {
    // A server that went away leaves the handle in a bad state: from then on the connection
    // reports itself as not connected, so callers can tell a lost link from a bad statement.
    if (m_pConn != nullptr && PQstatus(m_pConn) == CONNECTION_BAD) {
        m_connected = false;
    }
}

CDwbDbConnectPgsql::CDwbDbConnectPgsql() {
    m_type = kConnectionPostgreSql;
}

CDwbDbConnectPgsql::~CDwbDbConnectPgsql() {
    Disconnect();
}

bool CDwbDbConnectPgsql::Connect(const char* database, const char* user, const char* password) {
    // The flag is cleared and any earlier handle is closed before a new one is opened, so a failed
    // call leaves the object disconnected.
    m_connected = false;
    Disconnect();
    // Host, port, options and tty are null, so libpq takes them from its environment variables or
    // built-in defaults.
    m_pConn = PQsetdbLogin(nullptr, nullptr, nullptr, nullptr, database, user, password);
    if (m_pConn == nullptr || PQstatus(m_pConn) != CONNECTION_OK) {
        std::string message = m_pConn != nullptr ? PQerrorMessage(m_pConn) : "out of memory";
        for (char& c : message) {
            if (c == '\n' || c == '\r' || c == '\t') {
                c = ' ';
            }
        }
        CMetaFileLogger::Instance().Print(kLogError, "CDwbDbConnectPgsql::Connect",
                                          "Connection to database \"%s\" failed: %s",
                                          database != nullptr ? database : "", message.c_str());
        // A failed attempt still returns a handle that has to be released with PQfinish, which
        // Disconnect does.
        Disconnect();
        return false;
    }
    m_connected = true;
    return true;
}

bool CDwbDbConnectPgsql::Disconnect() {
    if (m_pConn != nullptr) {
        PQfinish(m_pConn);
    }
    m_pConn = nullptr;
    m_connected = false;
    return true;
}

bool CDwbDbConnectPgsql::RunCommand(const char* sql) {
    if (m_pConn == nullptr) {
        return false;
    }
    std::lock_guard<CDwbLock> guard(m_lock);
    PGresult* res = PQexec(m_pConn, sql);
    // Only PGRES_COMMAND_OK counts, so a statement that returns rows is reported as a failure
    // here. PQclear does nothing with a null result.
    bool ok = res != nullptr && PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok) {
        LogFailure(sql, res);
        NoteFailure();
    }
    PQclear(res);
    return ok;
}

bool CDwbDbConnectPgsql::Begin() {
    return RunCommand("BEGIN");
}
bool CDwbDbConnectPgsql::Rollback() {
    return RunCommand("ROLLBACK");
}
bool CDwbDbConnectPgsql::Commit() {
    return RunCommand("COMMIT");
}

bool CDwbDbConnectPgsql::ExecuteSql(const char* sql, CDwbDbResult* result) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr || sql == nullptr || m_pConn == nullptr) {
        return false;
    }
    // Any earlier result and its columns are dropped first, so a failed call leaves result empty.
    res->Discard();
    res->ClearColumns();
    PGresult* pg = nullptr;
    {
        std::lock_guard<CDwbLock> guard(m_lock);
        pg = PQexec(m_pConn, sql);
        if (pg == nullptr) {
            // The connection's own text is only stable while no other statement runs.
            LogFailure(sql, nullptr);
        }
    }
    if (pg == nullptr) {
        NoteFailure();
        return false;
    }
    // A row-returning statement hands its PGresult to res for the Move calls to read. Any other
    // successful statement leaves res without a result, so MoveNext on it returns false.
    switch (PQresultStatus(pg)) {
        case PGRES_COMMAND_OK:
            PQclear(pg);
            return true;
        case PGRES_TUPLES_OK:
            res->m_pResult = pg;
            return true;
        default:
            LogFailure(sql, pg);
            PQclear(pg);
            NoteFailure();
            return false;
    }
}

bool CDwbDbConnectPgsql::MoveNext(CDwbDbResult* result) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr) {
        return false;
    }
    if (res->m_pResult == nullptr) {
        res->ClearColumns();
        return false;
    }
    const int rows = PQntuples(res->m_pResult);
    // Stay one past the end so that further calls keep failing.
    if (res->m_row < rows) {
        ++res->m_row;
    }
    // With 3 rows the index runs 0, 1, 2 and then stops at 3, where every later call fails.
    if (res->m_row < 0 || res->m_row >= rows) {
        res->ClearColumns();
        return false;
    }
    const int fields = PQnfields(res->m_pResult);
    res->ResizeColumns(fields);
    for (int c = 0; c < fields; ++c) {
        // PQgetvalue gives an empty string for an SQL NULL, so a NULL column reads as empty text.
        res->AssignColumn(c, PQgetvalue(res->m_pResult, res->m_row, c));
    }
    return res->GetColumnCount() == fields;
}

bool CDwbDbConnectPgsql::MoveLast(CDwbDbResult* result) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr || res->m_pResult == nullptr) {
        return false;
    }
    // The index is set two before the end so that MoveNext's step lands on the last row: 5 rows
    // give 3, then 4. With no rows, -2 becomes -1 and the move fails.
    res->m_row = PQntuples(res->m_pResult) - 2;
    return MoveNext(result);
}

bool CDwbDbConnectPgsql::MoveFirst(CDwbDbResult* result) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr) {
        return false;
    }
    res->m_row = -1;
    return MoveNext(result);
}

int CDwbDbConnectPgsql::GetRowCount(CDwbDbResult* result) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr || res->m_pResult == nullptr) {
        return 0;
    }
    const int rows = PQntuples(res->m_pResult);
    // Counting also moves the cursor onto the first row and loads its columns.
    if (rows > 0) {
        MoveFirst(result);
    }
    return rows;
}

int CDwbDbConnectPgsql::CountRemainingRows(CDwbDbResult* result) {
    int n = 0;
    // Consumes the cursor: afterwards it sits past the end until MoveFirst or MoveLast resets it.
    while (MoveNext(result)) {
        ++n;
    }
    return n;
}

long CDwbDbConnectPgsql::GetLastID(CDwbDbResult* result, const char* tableName) {
    CDwbDbResultPgsql* res = AsPgsql(result);
    if (res == nullptr || tableName == nullptr || m_pConn == nullptr) {
        return 0;
    }
    // tableName goes into the statement as given, so it must carry any quoting the table needs.
    const std::string sql =
        std::string("SELECT \"ID\" FROM ") + tableName + " ORDER BY \"ID\" DESC LIMIT 1";
    res->Discard();
    PGresult* pg = nullptr;
    long id = 0;
    {
        std::lock_guard<CDwbLock> guard(m_lock);
        pg = PQexec(m_pConn, sql.c_str());
        if (pg == nullptr || PQresultStatus(pg) != PGRES_TUPLES_OK) {
            LogFailure(sql.c_str(), pg);
        }
    }
    if (pg == nullptr || PQresultStatus(pg) != PGRES_TUPLES_OK) {
        NoteFailure();
    } else {
        res->m_pResult = pg;
        // pg is cleared so that the PQclear below frees only a failed result, never the one res
        // now holds.
        pg = nullptr;
        if (MoveFirst(result)) {
            const std::string& text = res->GetValue(0);
            char* end = nullptr;
            errno = 0;
            long value = std::strtol(text.c_str(), &end, 10);
            // Leading digits are enough, so "42" and "42x" both give 42. Non-numeric text, an
            // overflow, an empty table or a failed query all leave 0.
            if (end != text.c_str() && errno == 0) {
                id = value;
            }
        }
    }
    PQclear(pg);
    res->Discard();
    return id;
}

CDwbDbResult* CDwbDbConnectPgsql::CreateResult(CDwbDbResult::ECursorType type) {
    // Allocation failure returns nullptr instead of throwing; the connection does not keep the
    // object.
    return new (std::nothrow) CDwbDbResultPgsql(this, type);
}
