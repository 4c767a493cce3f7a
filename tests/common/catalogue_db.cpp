/*
 * Gives each suite a PostgreSQL test database named "cat_" plus the suite name. It creates the
 * "StorageLocation" table that the catalogue reads, inserts locations into it, and reads the
 * "MetaRecording" rows back as plain values for tests to compare.
 */
#include "common/catalogue_db.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testkit {

CCatalogueDb::CCatalogueDb(const std::string& suite) : CPgDatabase("cat_" + suite) {
    EXPECT_TRUE(
        Exec("CREATE TABLE \"StorageLocation\" (\"ID\" SERIAL, \"FullPath\" VARCHAR(255))"));
}

long CCatalogueDb::AddStorageLocation(const std::string& path) {
    std::string quoted;
    for (char ch : path) {
        quoted += ch;
        // Each single quote is doubled so the path stays inside the SQL string literal: O'Brien is
        // sent as O''Brien.
        if (ch == '\'') {
            quoted += '\'';
        }
    }
    auto rows = Query("INSERT INTO \"StorageLocation\" (\"FullPath\") VALUES ('" + quoted +
                      "') RETURNING \"ID\"");
    // When the insert returns no row, the result is -1.
    return rows.empty() ? -1 : std::atol(rows[0][0].c_str());
}

std::vector<CCatalogueDb::SItemRow> CCatalogueDb::Items() {
    std::vector<SItemRow> items;
    // Each time column is turned into whole epoch seconds by extract(...)::bigint, so rows compare
    // as integers. Ordering by start time and then file name keeps the list stable when two
    // recordings start together.
    for (const auto& row :
         Query("SELECT \"DeviceID\", \"StorageLocationID\", \"SubDirectory\", \"FileName\", "
               "\"NumberOfFiles\", extract(epoch FROM \"StartTime\")::bigint, "
               "extract(epoch FROM \"StartTimeAvailable\")::bigint, "
               "extract(epoch FROM \"EndTime\")::bigint FROM \"MetaRecording\" "
               "ORDER BY \"StartTime\", \"FileName\"")) {
        items.push_back(SItemRow{std::atol(row[0].c_str()), std::atol(row[1].c_str()), row[2],
                                 row[3], std::atol(row[4].c_str()), std::atol(row[5].c_str()),
                                 std::atol(row[6].c_str()), std::atol(row[7].c_str())});
    }
    return items;
}

}  // namespace testkit
