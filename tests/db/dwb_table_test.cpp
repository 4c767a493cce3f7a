/*
 * Tests how CDwbTable builds statements, escapes text, stores times and parses values, using a
 * sample table with one column of each type. It then runs the recording, filter and
 * storage-location tables against a live PostgreSQL database. The fixture switches tables to UTC
 * storage and connects before each test. TearDown restores the PostgreSQL dialect, because it is
 * set through a static call and would otherwise carry over into later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/pg_database.h"
#include "common/time_zone.h"
#include "quorvex/dwb_db.h"
#include "quorvex/dwb_table.h"
#include "quorvex/dwb_table_filter.h"
#include "quorvex/dwb_table_recording.h"
#include "quorvex/dwb_table_storage_location.h"
#include "quorvex/dwb_use_record_set.h"

namespace {

// A small table of every column type, to look at the statements the base class builds.
class CSampleTable : public CDwbTable {
public:
    // Column indexes follow the order of AddColumn: 0 ID, 1 Small, 2 Flag, 3 Text, 4 At, 5 Span, 6
    // Ratio. Every index list in these tests refers to them.
    explicit CSampleTable(CDwbDb* db) : CDwbTable(db) {
        SetTableName("Sample");
        // Each column is bound to a member's address, so the built statements read the current
        // member values and a row that is read writes into them.
        AddColumn("ID", kColumnIdentity, 4, &id);
        AddColumn("Small", kColumnInteger, 1, &small);
        AddColumn("Flag", kColumnBool, 0, &flag);
        // This 64 appears as VARCHAR(64) in the PostgreSQL CREATE TABLE below and as TEXT(64) for
        // Access.
        AddColumn("Text", kColumnText, 64, &text);
        AddColumn("At", kColumnDateTime, 0, &at);
        AddColumn("Span", kColumnTime, 0, &span);
        AddColumn("Ratio", kColumnFloat, 4, &ratio);
    }
    using CDwbTable::FormatValue;

    int32_t id = 0;
    int8_t small = 0;
    bool flag = false;
    std::string text;
    CDateTime at;
    CTimeSpan span;
    float ratio = 0;
};

class DwbTables : public ::testing::Test {
protected:
    void SetUp() override {
        // Like the dialect, the UTC switch is set through the class, so it is set again before
        // each test.
        CDwbTable::SetDoUseUTC(true);
        ASSERT_TRUE(m_db.Connect(kConnectionPostgreSql, CDwbDb::kSqlPostgreSql, m_pg.Name(),
                                 nullptr, nullptr));
    }
    void TearDown() override { CDwbTable::SetSqlType(CDwbDb::kSqlPostgreSql); }

    // Every row is for device 7, storage location 1 and folder cam7/2026, with one file, and its
    // available start equals its start.
    static SRecordingTable Rec(const char* file, long start, long end) {
        SRecordingTable r;
        r.DeviceID = 7;
        r.StorageLocationID = 1;
        r.FileName = file;
        r.SubDirectory = "cam7/2026";
        r.NumberOfFiles = 1;
        r.StartTime = CDateTime::FromTimeT(start);
        r.StartTimeAvailable = CDateTime::FromTimeT(start);
        r.EndTime = CDateTime::FromTimeT(end);
        return r;
    }

    // m_pg is declared first, so the database exists before m_db connects and outlives it.
    testkit::CPgDatabase m_pg{"dwb_tables"};
    CDwbDb m_db;
};

constexpr long kT0 = 1767225600;  // 2026-01-01 00:00:00 UTC

}  // namespace

TEST(DwbTableText, EscapingBothWays) {
    // Escaping doubles single quotes and backslashes. Unescaping turns '' back into ', and, as the
    // last case shows, drops a lone quote.
    EXPECT_EQ("O''Brien", CDwbTable::EscapeForPostgreSQL("O'Brien", true));
    EXPECT_EQ("C:\\\\rec\\\\a", CDwbTable::EscapeForPostgreSQL("C:\\rec\\a", true));
    EXPECT_EQ("plain", CDwbTable::EscapeForPostgreSQL("plain", true));
    // A null text escapes to an empty string.
    EXPECT_EQ("", CDwbTable::EscapeForPostgreSQL(nullptr, true));
    EXPECT_EQ("O'Brien", CDwbTable::EscapeForPostgreSQL("O''Brien", false));
    EXPECT_EQ("\\", CDwbTable::EscapeForPostgreSQL("'\\", false));
}

TEST(DwbTableText, StatementsPerDialect) {
    CDwbDb db;
    CSampleTable pg(&db);
    pg.flag = true;
    pg.small = -3;
    pg.text = "it's";
    pg.ratio = 0.25f;
    // The SET columns follow the given order (Flag, then Small). The text in the WHERE term is
    // written as an E'' literal with its quote doubled, and the bool as true.
    EXPECT_EQ("UPDATE \"Sample\" SET \"Flag\"=true,\"Small\"=-3 WHERE \"Text\"=E'it''s'",
              pg.BuildUpdate({2, 1}, {3}));
    // An empty WHERE list deletes the whole table.
    EXPECT_EQ("DELETE FROM \"Sample\"", pg.BuildDelete({}));
    // The index 99 is out of range and is skipped. The remaining terms, Ratio and ID, are joined
    // with AND in the order given.
    EXPECT_EQ("SELECT * FROM \"Sample\" WHERE \"Ratio\"=0.25 AND \"ID\"=0",
              pg.BuildSelect({6, 99, 0}, {}));
    // For PostgreSQL, the identity column becomes SERIAL, the one-byte integer SMALLINT, the date
    // and time columns TIMESTAMP(4) and TIME(4) without time zone, and the float FLOAT.
    EXPECT_EQ(
        "CREATE TABLE \"Sample\" (\"ID\" SERIAL,\"Small\" SMALLINT,\"Flag\" BOOLEAN,\"Text\" "
        "VARCHAR(64),\"At\" TIMESTAMP(4) without time zone,\"Span\" TIME(4) without time "
        "zone,\"Ratio\" FLOAT)",
        pg.BuildCreateTable());

    CDwbTable::SetSqlType(CDwbDb::kSqlMySql);
    CSampleTable my(&db);
    my.flag = true;
    // In the MySQL form the column names take backquotes and the bool is written as 1.
    EXPECT_EQ("UPDATE Sample SET `Flag`=1 WHERE `ID`=0", my.BuildUpdate({2}, {0}));
    EXPECT_EQ(0u, my.BuildCreateTable().find(
                      "CREATE TABLE IF NOT EXISTS `Sample` (\"ID\" INTEGER AUTO_INCREMENT PRIMARY "
                      "KEY,\"Small\" TINYINT,\"Flag\" BIT,"));
    CDwbTable::SetSqlType(CDwbDb::kSqlAccess);
    CSampleTable access(&db);
    EXPECT_EQ("DELETE * FROM Sample WHERE `ID`=0", access.BuildDelete({0}));
    EXPECT_NE(std::string::npos, access.BuildCreateTable().find("\"Text\" TEXT(64)"));
    // For Access a default CDateTime prints as the #1601-01-01 00:00:00# date literal.
    EXPECT_EQ("#1601-01-01 00:00:00#", access.FormatValue(4));
    // A plain TEST has no TearDown, so the dialect is put back here by hand.
    CDwbTable::SetSqlType(CDwbDb::kSqlPostgreSql);
}

TEST_F(DwbTables, UtcStorageInAZoneNineHoursAhead) {
    // Tokyo is nine hours ahead of UTC with no daylight saving, so local 09:00 on 1 January is
    // stored as 00:00 UTC, the text FormatValue(4) shows.
    testkit::CScopedZone tokyo("Asia/Tokyo");
    CSampleTable t(&m_db);
    ASSERT_TRUE(t.CreateTable());
    t.at = CDateTime::FromComponents(2026, 1, 1, 9, 0, 0, 0, 0, false);
    // Span is stored in a TIME column, which holds only a time of day, so the 25 in this span
    // reads back as 1 below.
    t.span = CTimeSpan::FromComponents(0, 0, 25, 2, 3, 0);
    t.text = "x";
    EXPECT_EQ("'2026-01-01 00:00:00'", t.FormatValue(4));
    {
        // The block ends this record set before the one opened for reading below.
        CDwbUseRecordSet rs(&t, CDwbDbResult::kCursorDefault);
        ASSERT_TRUE(rs.IsSuccessful());
        // ID (index 0) is left out so the SERIAL supplies it, and the first row gets 1.
        ASSERT_TRUE(t.Insert({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(1, t.GetLastID());
    }
    // A stored fraction of a second reads back as the whole second.
    ASSERT_TRUE(m_pg.Exec("UPDATE \"Sample\" SET \"At\" = \"At\" + interval '0.1234 second'"));
    CDateTime expected = t.at;
    // The members are cleared so the checks below prove that the values came from the row.
    t.at = CDateTime();
    t.span = CTimeSpan();
    CDwbUseRecordSet rs(&t, CDwbDbResult::kCursorDefault);
    ASSERT_TRUE(t.Select({}, {}));
    ASSERT_TRUE(t.MoveNext());
    EXPECT_EQ(expected, t.at);
    EXPECT_EQ(CTimeSpan::FromComponents(0, 0, 1, 2, 3, 0), t.span);
    // The column itself still holds the fraction, so the whole second seen above comes from the
    // read.
    EXPECT_EQ("2026-01-01 00:00:00.1234", m_pg.Query("SELECT \"At\" FROM \"Sample\"")[0][0]);
}

TEST_F(DwbTables, MalformedRowValuesReadAsZero) {
    // Every column is TEXT so the server can hold values that no matching column type would
    // accept.
    ASSERT_TRUE(m_pg.Exec(
        "CREATE TABLE \"Sample\" (\"ID\" TEXT, \"Small\" TEXT, \"Flag\" TEXT, \"Text\" TEXT, "
        "\"At\" TEXT, \"Span\" TEXT, \"Ratio\" TEXT)"));
    ASSERT_TRUE(
        m_pg.Exec("INSERT INTO \"Sample\" VALUES ('x', '300', 'maybe', NULL, "
                  "'2026-99', '25', 'abc')"));
    CSampleTable t(&m_db);
    // The members start non-zero, so the zeros below show that the bad values overwrote them.
    t.small = 5;
    t.at = CDateTime::Now();
    CDwbUseRecordSet rs(&t, CDwbDbResult::kCursorDefault);
    ASSERT_TRUE(t.Select({}, {}));
    ASSERT_TRUE(t.MoveNext());
    EXPECT_EQ(0, t.id);
    // 300 does not fit in an int8 and reads as 0 rather than wrapping round (it would wrap to 44).
    EXPECT_EQ(0, t.small);  // out of range for one byte
    EXPECT_FALSE(t.flag);
    EXPECT_EQ("", t.text);
    // 'maybe' reads as false, NULL as an empty text, '2026-99' as a zero date, '25' as a zero span
    // and 'abc' as 0.
    EXPECT_TRUE(t.at.IsZero());
    EXPECT_EQ(0, t.span.Ticks());
    EXPECT_EQ(0.0f, t.ratio);
}

// Each row's values replace the previous row's whole: a short text after a long one, an
// empty value after a text, the server's timestamp forms with and without a fraction and
// a year beyond four digits.
TEST_F(DwbTables, RowsReadInTurnCarryNothingOver) {
    CSampleTable t(&m_db);
    ASSERT_TRUE(t.CreateTable());
    // The three rows pair a long text with a short one and a text with a NULL. Their timestamps
    // have a fraction, no fraction and a five-digit year.
    ASSERT_TRUE(
        m_pg.Exec("INSERT INTO \"Sample\" (\"Small\", \"Text\", \"At\") VALUES "
                  "(1, 'a rather long text that needs storage of its own', "
                  "'2026-03-04 05:06:07.25'), "
                  "(2, 'b', '1999-12-31 23:59:59'), "
                  "(3, NULL, '12026-01-02 03:04:05')"));
    CDwbUseRecordSet rs(&t, CDwbDbResult::kCursorDefault);
    // The checks below expect the rows in the order of Small's values 1, 2, 3.
    ASSERT_TRUE(t.Select({}, {1}));
    ASSERT_TRUE(t.MoveNext());
    EXPECT_EQ("a rather long text that needs storage of its own", t.text);
    // The .25 of a second is dropped on reading.
    EXPECT_EQ(CDateTime::FromComponents(2026, 3, 4, 5, 6, 7, 0, 0, true), t.at);
    ASSERT_TRUE(t.MoveNext());
    EXPECT_EQ("b", t.text);
    EXPECT_EQ(CDateTime::FromComponents(1999, 12, 31, 23, 59, 59, 0, 0, true), t.at);
    ASSERT_TRUE(t.MoveNext());
    EXPECT_EQ("", t.text);
    // A five-digit year must still parse and not fall back to the zero date.
    EXPECT_FALSE(t.at.IsZero());
    EXPECT_EQ(CDateTime::FromComponents(12026, 1, 2, 3, 4, 5, 0, 0, true), t.at);
    // After three rows there is nothing left to read.
    EXPECT_FALSE(t.MoveNext());
}

TEST_F(DwbTables, RecordingTableCreationIsIdempotent) {
    CDwbTableRecording rec(&m_db);
    ASSERT_TRUE(rec.CreateTable());
    const std::string indexes =
        "SELECT indexname FROM pg_indexes WHERE tablename = 'MetaRecording' ORDER BY indexname";
    auto first = m_pg.Query(indexes);
    // Creation makes six indexes; sorted by name, MetaRecord_DeviceID comes first.
    ASSERT_EQ(6u, first.size());
    EXPECT_EQ("MetaRecord_DeviceID", first[0][0]);
    // A second CreateTable on the existing table succeeds and leaves the indexes exactly as
    // before.
    ASSERT_TRUE(rec.CreateTable());
    EXPECT_EQ(first, m_pg.Query(indexes));
    EXPECT_EQ("13", m_pg.Query("SELECT count(*) FROM information_schema.columns WHERE "
                               "table_name = 'MetaRecording'")[0][0]);
    CDwbTableFilter filter(&m_db);
    // The filter table can be created twice over as well, and ends with 49 columns.
    EXPECT_TRUE(filter.CreateTable());
    EXPECT_TRUE(filter.CreateTable());
    EXPECT_EQ("49", m_pg.Query("SELECT count(*) FROM information_schema.columns WHERE "
                               "table_name = 'MetaFilter'")[0][0]);
}

// The searches' clause is a blank, then " WHERE " and the terms: two blanks before WHERE.
TEST_F(DwbTables, RecordingSearchClauses) {
    CDwbTableRecording rec(&m_db);
    // -1 and null mean "no term", so with every argument unset only the leading blank remains.
    EXPECT_EQ(" ", rec.GetWhereString(-1, -1, nullptr, -1, -1, false));
    EXPECT_EQ("  WHERE \"DeviceID\" = 7 AND \"StorageLocationID\" = 2",
              rec.GetWhereString(7, 2, nullptr, -1, -1, false));
    // With a start and end of -1 there is no window. The folder term is added as an E'' literal
    // after the device term.
    EXPECT_EQ("  WHERE \"DeviceID\" = 7 AND \"SubDirectory\" = E'cam7'",
              rec.GetWhereStringStartEnd(7, -1, "cam7", -1, -1, true));
    // One end of a window alone narrows nothing.
    EXPECT_EQ(" ", rec.GetWhereStringStartEnd(-1, -1, nullptr, 100, -1, false));
    const std::string window = rec.GetWhereStringStartEnd(-1, 3, nullptr, 0, 3600, false);
    // An rfind at position 0 checks only that the clause opens with the StartTime term. The time
    // literals depend on formatting and are not compared.
    EXPECT_EQ(0u, window.rfind("  WHERE \"StartTime\" <= ", 0)) << window;
    EXPECT_NE(std::string::npos, window.find(" AND \"EndTime\" >= ")) << window;
}

TEST_F(DwbTables, FullPathMigrationFillsOldRows) {
    // The tables are set up in a layout without a FullPath column, for CreateTable to migrate.
    ASSERT_TRUE(
        m_pg.Exec("CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" "
                  "VARCHAR(255))"));
    ASSERT_TRUE(m_pg.Exec("INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('/srv/rec')"));
    ASSERT_TRUE(m_pg.Exec(
        "CREATE TABLE \"MetaRecording\" (\"ID\" SERIAL, \"DeviceID\" INTEGER, "
        "\"StorageLocationID\" INTEGER, \"FileName\" VARCHAR(255), \"SubDirectory\" "
        "VARCHAR(255), \"Trigger\" INTEGER, \"StartTime\" TIMESTAMP(4), \"StartTimeAvailable\" "
        "TIMESTAMP(4), \"EndTime\" TIMESTAMP(4), \"NumberOfFiles\" INTEGER, \"Deleted\" "
        "INTEGER, \"Archived\" INTEGER)"));
    // One row points at the existing location 1 and one at the missing location 9.
    ASSERT_TRUE(
        m_pg.Exec("INSERT INTO \"MetaRecording\" (\"DeviceID\", \"StorageLocationID\", "
                  "\"FileName\") VALUES (1, 1, 'a'), (1, 9, 'b')"));
    CDwbTableRecording rec(&m_db);
    // CreateTable adds FullPath as a text column and fills it from StorageLocation. The row for
    // location 9 finds no match and stays NULL, which coalesce shows as 'null'.
    ASSERT_TRUE(rec.CreateTable());
    auto rows = m_pg.Query(
        "SELECT \"FileName\", coalesce(\"FullPath\", 'null') FROM \"MetaRecording\" ORDER BY 1");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("/srv/rec", rows[0][1]);
    EXPECT_EQ("null", rows[1][1]);
    EXPECT_EQ("text",
              m_pg.Query("SELECT data_type FROM information_schema.columns WHERE "
                         "table_name = 'MetaRecording' AND column_name = 'FullPath'")[0][0]);

    // "/srv/rec" has 8 characters and needs 9 bytes with its terminator, so the 8-byte buffer gets
    // 7 characters and a NUL.
    char path[8];
    EXPECT_EQ(DWB_OK,
              CDwbTableStorageLocation(&m_db).GetStorageLocationPath(1, path, sizeof(path)));
    EXPECT_STREQ("/srv/re", path);  // cut to the buffer, terminated
    EXPECT_EQ(DWB_ERR_NOT_FOUND,
              CDwbTableStorageLocation(&m_db).GetStorageLocationPath(5, path, sizeof(path)));
    EXPECT_EQ(DWB_ERR_INVALID_PARAM,
              CDwbTableStorageLocation(&m_db).GetStorageLocationPath(1, nullptr, 10));
}

TEST_F(DwbTables, RecordingTextsRoundTripAndListsComeFromTheEnd) {
    CDwbTableRecording rec(&m_db);
    ASSERT_TRUE(rec.CreateTable());
    // The name mixes a quote, single and doubled backslashes and multibyte UTF-8, all of which
    // must be stored and read back byte for byte.
    const std::string awkward = "O'Brien\\cam 1\\\\\xE6\x97\xA5\xE6\x9C\xAC";
    SRecordingTable a = Rec(awkward.c_str(), kT0, kT0 + 3600);
    SRecordingTable b = Rec("b", kT0 + 3600, kT0 + 7200);
    SRecordingTable c = Rec("c", kT0 + 7200, kT0 + 10800);
    // Three back-to-back one-hour recordings, starting at kT0.
    for (const SRecordingTable* r : {&a, &b, &c}) {
        ASSERT_EQ(DWB_OK, rec.AddRecItem(*r));
    }
    EXPECT_EQ(awkward,
              m_pg.Query("SELECT \"FileName\" FROM \"MetaRecording\" WHERE \"ID\" = 1")[0][0]);
    bool exists = false;
    ASSERT_EQ(DWB_OK, rec.IsExistRecord(a, exists));
    EXPECT_TRUE(exists);

    a.EndTime = CDateTime::FromTimeT(kT0 + 1800);
    a.NumberOfFiles = 9;
    a.StartTimeAvailable = CDateTime::FromTimeT(kT0 + 60);
    // The mask selects only the end and available-start columns, so NumberOfFiles 9 never reaches
    // the database.
    ASSERT_EQ(DWB_OK, rec.UpdateRecItem(a, kDwbUpdateEndTime | kDwbUpdateStartTimeAvailable));

    void* list = nullptr;
    // With every argument unset, all three rows are listed, newest first, which gives the order
    // "cba".
    ASSERT_EQ(DWB_OK, rec.GetRecItem(-1, -1, nullptr, -1, -1, false, &list));
    SDwbRecItem item;
    std::string order;
    while (CDwbTableRecording::GetNext(list, item)) {
        order += std::string(item.FileName) == awkward ? "a" : item.FileName;
        if (std::string(item.FileName) == awkward) {
            EXPECT_EQ(kT0 + 1800, item.EndTime);
            EXPECT_EQ(kT0 + 60, item.StartTimeAvailable);
            EXPECT_EQ(1, item.NumberOfFiles);  // not selected by the mask
            EXPECT_STREQ("cam7/2026", item.SubDirectory);
        }
    }
    EXPECT_EQ("cba", order);
    // Once the list is freed it must not be walked again. A null list simply yields nothing.
    CDwbTableRecording::ClearRecItemList(list);
    EXPECT_FALSE(CDwbTableRecording::GetNext(nullptr, item));

    // Searches: available start at or before a time, or end at or after it, newest first.
    list = nullptr;
    // At kT0+3600, b (available from kT0+3600) and a (from kT0+60) qualify, and c (from kT0+7200)
    // does not, giving "ba".
    ASSERT_EQ(DWB_OK,
              rec.GetRecItem(7, 1, const_cast<char*>("cam7/2026"), kT0 + 3600, -1, false, &list));
    order.clear();
    while (CDwbTableRecording::GetNext(list, item)) {
        order += item.FileName[0] == 'O' ? "a" : item.FileName;
    }
    CDwbTableRecording::ClearRecItemList(list);
    EXPECT_EQ("ba", order);
    list = nullptr;
    // Device 8 has no rows, so the search reports NOT_FOUND and leaves the list null.
    EXPECT_EQ(DWB_ERR_NOT_FOUND, rec.GetRecItem(8, -1, nullptr, -1, -1, false, &list));
    EXPECT_EQ(nullptr, list);
    // The window 7300 to 7400 overlaps only c (7200 to 10800), because b ends at 7200.
    ASSERT_EQ(DWB_OK, rec.GetRecItemStartEnd(7, -1, nullptr, kT0 + 7300, kT0 + 7400, false, &list));
    ASSERT_TRUE(CDwbTableRecording::GetNext(list, item));
    EXPECT_STREQ("c", item.FileName);
    EXPECT_FALSE(CDwbTableRecording::GetNext(list, item));
    CDwbTableRecording::ClearRecItemList(list);

    // Location 1's oldest recording is a, which starts at kT0. Location 2 has no recordings.
    ASSERT_EQ(DWB_OK, rec.GetOldestRecItem(1, item));
    EXPECT_EQ(awkward, item.FileName);
    EXPECT_EQ(DWB_ERR_NOT_FOUND, rec.GetOldestRecItem(2, item));

    // Once a is deleted, the existence check still succeeds but reports false.
    ASSERT_EQ(DWB_OK, rec.DelRecItem(a));
    ASSERT_EQ(DWB_OK, rec.IsExistRecord(a, exists));
    EXPECT_FALSE(exists);
}

TEST_F(DwbTables, FilterRowsListsAndPackages) {
    CDwbTableFilter filter(&m_db);
    ASSERT_TRUE(filter.CreateTable());
    // Five filters go into device 3, pack 1. The names carry a quote to test escaping, and
    // Node[7][1] and ObjMaxDv test a far array element and a float round trip.
    for (int no = 0; no < 5; ++no) {
        SFilterTable row;
        row.DeviceID = 3;
        row.PackNo = 1;
        row.FilterNo = no;
        row.FilterName = "f'" + std::to_string(no);
        row.DetailType = 10 + no;
        row.Node[7][1] = 479;
        row.ObjMaxDv = 1.5f;
        ASSERT_EQ(DWB_OK, filter.AddRecord(row));
    }
    SDwbSetList out[5];
    std::memset(out, 0, sizeof(out));
    // The call returns 5, the number of filters. Only out[2] receives filter 2's values, while
    // out[1] and out[3] stay zeroed.
    EXPECT_EQ(5, filter.GetFilterList(3, 1, 0, out, 3, 2));
    EXPECT_EQ(0, out[1].FilterNo);
    EXPECT_STREQ("", out[1].Name);
    EXPECT_EQ(2, out[2].FilterNo);
    EXPECT_STREQ("f'2", out[2].Name);
    EXPECT_EQ(12, out[2].DetailType);
    EXPECT_STREQ("", out[3].Name);

    // Deleting filter 9, which does not exist, reports NOT_FOUND.
    EXPECT_EQ(DWB_ERR_NOT_FOUND, filter.DeleteRecord(3, 1, 9, 0, true, true));
    std::vector<SFilterTable> rows;
    ASSERT_EQ(DWB_OK, filter.GetRecordList(3, 1, -1, -1, true, true, false, false, rows));
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ(479, rows[0].Node[7][1]);
    EXPECT_EQ(1.5f, rows[0].ObjMaxDv);

    SFilterTable changed = rows[1];
    changed.FilterName = "renamed";
    changed.PackName = "not written";
    ASSERT_EQ(DWB_OK, filter.UpdateFilter(changed));
    SDwbFilterPack pack{};
    pack.PackNo = 1;
    // The backslash in the package name has to survive the round trip.
    std::snprintf(pack.PackName, sizeof(pack.PackName), "%s", "Gate \\ North");
    pack.PackType = 1;
    ASSERT_EQ(DWB_OK, filter.UpdatePackage(3, pack));
    // The narrower arguments return one row, the renamed filter with the package data written
    // above.
    ASSERT_EQ(DWB_OK, filter.GetRecordList(3, 1, 1, 0, true, true, true, true, rows));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("renamed", rows[0].FilterName);
    EXPECT_EQ("Gate \\ North", rows[0].PackName);
    EXPECT_EQ(1, rows[0].PackType);
    pack.PackNo = 2;
    // Package 2 does not exist, so its update reports NOT_FOUND.
    EXPECT_EQ(DWB_ERR_NOT_FOUND, filter.UpdatePackage(3, pack));

    // This call removes every filter of the device's pack 1, so the list afterwards is empty.
    ASSERT_EQ(DWB_OK, filter.DeleteRecord(3, 1, 0, 0, false, false));
    EXPECT_EQ(DWB_ERR_NOT_FOUND,
              filter.GetRecordList(3, 1, -1, -1, true, true, false, false, rows));
}

TEST_F(DwbTables, LostConnectionGivesErrorsNotCrashes) {
    CDwbTableRecording rec(&m_db);
    ASSERT_TRUE(rec.CreateTable());
    // After this call the next statement on m_db meets a closed session, as the checks below
    // expect.
    m_pg.DropOtherSessions();
    // exists starts as true, so a false afterwards shows the failed check reset it.
    bool exists = true;
    // The statement that meets the dropped session reports the lost link, and so does
    // everything after it.
    EXPECT_EQ(DWB_ERR_DB_NOT_CONNECT, rec.IsExistRecord(Rec("x", kT0, kT0), exists));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(m_db.IsConnected());
    // After an explicit disconnect, every table call still returns DB_NOT_CONNECT instead of
    // touching a missing connection.
    m_db.Disconnect();
    EXPECT_EQ(DWB_ERR_DB_NOT_CONNECT, rec.AddRecItem(Rec("x", kT0, kT0)));
    void* list = nullptr;
    EXPECT_EQ(DWB_ERR_DB_NOT_CONNECT, rec.GetRecItem(-1, -1, nullptr, -1, -1, false, &list));
    char path[16];
    EXPECT_EQ(DWB_ERR_DB_NOT_CONNECT,
              CDwbTableStorageLocation(&m_db).GetStorageLocationPath(1, path, sizeof(path)));
}
