#ifndef QUORVEX_FACADE_ALARM_SEARCH_ACCESS_H
#define QUORVEX_FACADE_ALARM_SEARCH_ACCESS_H

#include "platform/file_opener.h"
#include "quorvex/alarm_search.h"

// What the library itself, and its tests, may do with a search beyond the exported interface.
struct CAlarmSearchAccess {
    // Data files are read through this opener from the next search on (null: the system's
    // files); it must outlive its use. Tests inject faults with it.
    static void SetFileOpener(CAlarmSearch& search, plat::CFileOpener* opener);
    // Searches one data file as a search of the catalogue searches each of its files
    // (Run's results); no camera is needed.
    static int SearchDataFile(CAlarmSearch& search, const char* path, long start, long end);
};

#endif  // QUORVEX_FACADE_ALARM_SEARCH_ACCESS_H
