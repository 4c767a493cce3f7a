#ifndef QUORVEX_TESTS_COMMON_CATALOGUE_DB_H
#define QUORVEX_TESTS_COMMON_CATALOGUE_DB_H

#include <string>
#include <vector>

#include "common/pg_database.h"

namespace testkit {

// A test database that also holds a "StorageLocation" table, which the catalogue reads
// and never creates.
class CCatalogueDb : public CPgDatabase {
public:
    explicit CCatalogueDb(const std::string& suite);
    // A storage location row; returns its ID, -1 when the insert failed.
    long AddStorageLocation(const std::string& path);

    // A catalogue row as psql shows it, times as seconds since 1970.
    struct SItemRow {
        long device;
        long storage;
        std::string subDirectory;
        std::string fileName;
        long files;
        long start;
        long startAvailable;
        long end;
    };
    // The recordings catalogued, by start time and file name.
    std::vector<SItemRow> Items();
};

}  // namespace testkit

#endif  // QUORVEX_TESTS_COMMON_CATALOGUE_DB_H
