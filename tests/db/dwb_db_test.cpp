/*
 * Runs CDwbDb against a live PostgreSQL test database, covering cursor movement over results, the
 * log line for a failed statement, replacing the connection, transactions and an unreachable
 * server. It also checks that CDwbLock is reentrant and checks the line format of CDwbLog. Each
 * fixture test starts with a fresh table "T" with serial IDs and one result object made by the
 * connection.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "common/pg_database.h"
#include "common/temp_dir.h"
#include "quorvex/dwb_db.h"
#include "quorvex/dwb_db_connect.h"
#include "quorvex/dwb_lock.h"
#include "quorvex/dwb_log.h"
#include "support/meta_file_logger.h"

namespace {

class DwbDb : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is created through the direct handle before CDwbDb connects, so the code under
        // test only ever sees an existing table.
        ASSERT_TRUE(m_pg.Exec("CREATE TABLE \"T\" (\"ID\" SERIAL, \"Name\" VARCHAR(20))"));
        ASSERT_TRUE(m_db.Connect(kConnectionPostgreSql, CDwbDb::kSqlPostgreSql, m_pg.Name(),
                                 nullptr, nullptr));
        // CreateResult hands back a raw pointer; the unique_ptr owns it from here on.
        m_result.reset(m_db.GetConnection()->CreateResult(CDwbDbResult::kCursorDefault));
        ASSERT_NE(nullptr, m_result);
    }

    // Members are destroyed in reverse order: the result goes first, then the connection, and the
    // database last.
    testkit::CPgDatabase m_pg{"dwb_db"};
    CDwbDb m_db;
    std::unique_ptr<CDwbDbResult> m_result;
};

}  // namespace

TEST_F(DwbDb, CursorRulesOfResults) {
    CDwbDbResult* r = m_result.get();
    EXPECT_EQ(0, m_db.GetLastID(r, "\"T\""));  // empty table
    // A statement without rows leaves nothing to read.
    ASSERT_TRUE(m_db.ExecuteSql("INSERT INTO \"T\" (\"Name\") VALUES ('a'),('b'),('c')", r));
    EXPECT_FALSE(m_db.MoveNext(r));
    // The serial column numbers the three rows 1, 2, 3, so the last ID is 3.
    EXPECT_EQ(3, m_db.GetLastID(r, "\"T\""));

    ASSERT_TRUE(m_db.ExecuteSql("SELECT \"Name\" FROM \"T\" ORDER BY \"ID\"", r));
    EXPECT_EQ(3, m_db.GetRowCount(r));  // and stands on row 0
    EXPECT_EQ("a", r->GetValue(0));
    ASSERT_TRUE(m_db.MoveNext(r));
    EXPECT_EQ("b", r->GetValue(0));
    ASSERT_TRUE(m_db.MoveLast(r));
    EXPECT_EQ("c", r->GetValue(0));
    EXPECT_FALSE(m_db.MoveNext(r));
    EXPECT_FALSE(m_db.MoveNext(r));
    ASSERT_TRUE(m_db.MoveFirst(r));
    // Back on row 0 of three rows, two rows remain after the current one.
    EXPECT_EQ(2, m_db.CountRemainingRows(r));

    ASSERT_TRUE(m_db.ExecuteSql("SELECT \"Name\" FROM \"T\" WHERE \"ID\" = 2", r));
    ASSERT_TRUE(m_db.MoveLast(r));
    EXPECT_EQ("b", r->GetValue(0));

    ASSERT_TRUE(m_db.ExecuteSql("SELECT \"Name\" FROM \"T\" WHERE \"ID\" > 99", r));
    EXPECT_EQ(0, m_db.GetRowCount(r));
    // With zero rows, the cursor can move neither to the last row nor forward.
    EXPECT_FALSE(m_db.MoveLast(r));
    EXPECT_FALSE(m_db.MoveNext(r));

    // A rejected statement leaves no result behind.
    EXPECT_FALSE(m_db.ExecuteSql("SELECT * FROM \"Missing\"", r));
    EXPECT_FALSE(m_db.MoveFirst(r));
    // After the failed statement no columns exist, so even an index past the end reads as an empty
    // string.
    EXPECT_EQ("", r->GetValue(5));
    EXPECT_FALSE(m_db.ExecuteSql("SELECT 1", nullptr));
}

// A failed statement is logged where it fails, with what the server said about it.
TEST_F(DwbDb, FailedStatementsLogSqlStateMessageAndStatement) {
    testkit::CTempDir dir;
    // The process-wide logger is pointed at the scratch folder so that the failures below are
    // written to QuorvexLog.txt there.
    ASSERT_EQ(1, CMetaFileLogger::Instance().Configure(dir.Path().c_str(), 1024, 2, 4));
    EXPECT_FALSE(m_db.ExecuteSql("SELECT * FROM \"Missing\"", m_result.get()));
    // The text is longer than VARCHAR(20) allows, so the server rejects it with SQLSTATE 22001.
    EXPECT_FALSE(
        m_db.ExecuteSql("INSERT INTO \"T\" (\"Name\") VALUES ('far too long for "
                        "twenty characters')",
                        m_result.get()));
    const std::string log = testkit::ReadFile(dir.File("QuorvexLog.txt"));
    // Each expected line holds the failing function, a tab, the SQLSTATE code and server message,
    // and then the statement in square brackets.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("CDwbDbConnectPgsql::ExecuteSql\tSQLSTATE 42P01: ERROR: +relation "
                        "\"Missing\" does not exist.*\\[SELECT \\* FROM \"Missing\"\\]")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("SQLSTATE 22001: .*\\[INSERT INTO \"T\"")))
        << log;
    // Every message stays on its own line.
    EXPECT_EQ(std::string::npos, log.find("\n\n"));
}

TEST_F(DwbDb, ConnectReplacesTheConnectionAndRefusesUnknownKinds) {
    EXPECT_TRUE(m_db.IsConnected());
    // The unknown connection kind fails, and the working connection is gone afterwards as well.
    EXPECT_FALSE(
        m_db.Connect(kConnectionNone, CDwbDb::kSqlPostgreSql, m_pg.Name(), nullptr, nullptr));
    EXPECT_FALSE(m_db.IsConnected());
    EXPECT_EQ(nullptr, m_db.GetConnection());
    // Forwarders without a connection fail quietly.
    EXPECT_FALSE(m_db.ExecuteSql("SELECT 1", m_result.get()));
    EXPECT_EQ(0, m_db.GetRowCount(m_result.get()));
    // Connecting to a database that does not exist leaves CDwbDb without a connection.
    EXPECT_FALSE(m_db.Connect(kConnectionPostgreSql, CDwbDb::kSqlPostgreSql, "qvx_no_such_database",
                              nullptr, nullptr));
    EXPECT_FALSE(m_db.IsConnected());
}

TEST_F(DwbDb, TransactionsOnTheConnection) {
    CDwbDbConnect* c = m_db.GetConnection();
    ASSERT_TRUE(c->Begin());
    ASSERT_TRUE(m_db.ExecuteSql("INSERT INTO \"T\" (\"Name\") VALUES ('x')", m_result.get()));
    ASSERT_TRUE(c->Rollback());
    // After the rollback the table is empty, so the last ID is 0. The sequence is not rolled back,
    // though: 'x' used ID 1, so the committed 'y' gets ID 2.
    EXPECT_EQ(0, m_db.GetLastID(m_result.get(), "\"T\""));
    ASSERT_TRUE(c->Begin());
    ASSERT_TRUE(m_db.ExecuteSql("INSERT INTO \"T\" (\"Name\") VALUES ('y')", m_result.get()));
    ASSERT_TRUE(c->Commit());
    EXPECT_EQ(2, m_db.GetLastID(m_result.get(), "\"T\""));
}

TEST(DwbDbNoServer, DeadPortFailsWithoutCrash) {
    const char* old = std::getenv("PGPORT");
    // The values are copied into strings because setenv may invalidate the pointers getenv
    // returned.
    std::string saved = old != nullptr ? old : "";
    const char* oldHost = std::getenv("PGHOST");
    std::string savedHost = oldHost != nullptr ? oldHost : "";
    setenv("PGHOST", "127.0.0.1", 1);
    // libpq is pointed at port 1 on the loopback address, so the connect attempt fails.
    setenv("PGPORT", "1", 1);
    CDwbDb db;
    EXPECT_FALSE(
        db.Connect(kConnectionPostgreSql, CDwbDb::kSqlPostgreSql, "postgres", nullptr, nullptr));
    EXPECT_FALSE(db.IsConnected());
    // The saved pointer serves only to tell whether the variable existed; its value comes from the
    // copy.
    if (old != nullptr) {
        setenv("PGPORT", saved.c_str(), 1);
    } else {
        unsetenv("PGPORT");
    }
    if (oldHost != nullptr) {
        setenv("PGHOST", savedHost.c_str(), 1);
    } else {
        unsetenv("PGHOST");
    }
}

TEST(DwbLock, IsReentrantAndCopiesStartUnheld) {
    CDwbLock lock;
    // The lock reports itself initialized only once it has been taken.
    EXPECT_FALSE(lock.IsInitialized());
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.IsInitialized());
    // The copy is made while the original is held twice.
    CDwbLock copy(lock);
    EXPECT_FALSE(copy.IsInitialized());
    bool taken = false;
    std::thread other([&] {
        copy.Lock();  // would block if the copy shared the held lock
        taken = true;
        copy.Release();
    });
    other.join();
    EXPECT_TRUE(taken);
    // Each Lock needs its own Release, two here.
    lock.Release();
    lock.Release();
}

TEST(DwbLog, WritesPrefixedLines) {
    testkit::CTempDir dir;
    CDwbLog log;
    // Printing before Open writes nothing.
    log.Print("dropped");  // no file yet
    ASSERT_TRUE(log.Open(dir.File("db.log").c_str()));
    log.Print("first");
    // A null text still gives a line: the prefix followed by nothing.
    log.Print(nullptr);
    log.Close();
    log.Print("after close");
    std::string text = testkit::ReadFile(dir.File("db.log"));
    // regex_match covers the whole file, so exactly two lines may exist. Each has a two-digit date
    // and time, six more digits, then the text.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{2}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2} "
                                                  "\\d{6} first\\n"
                                                  "\\d{2}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2} "
                                                  "\\d{6} \\n")))
        << text;
    // Open fails when the folder for the log does not exist.
    EXPECT_FALSE(log.Open(dir.File("missing/db.log").c_str()));
}
