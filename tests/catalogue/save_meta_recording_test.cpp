/*
 * Tests CSaveMeta, the recording catalogue, against a database that testkit::CCatalogueDb creates
 * for each test. It covers connecting, adding, updating by mask, deleting and searching recording
 * rows, and the code each call returns. The RecordingCatalogue fixture registers one storage
 * location and connects before each test. Item builds a one-hour row, and Search and Drain walk a
 * result list with GetNext and then release it with ClearRecItemList. Other tests cover one object
 * shared by several threads, UTC storage under another process zone, a session dropped by the
 * server, and the debug log text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue_db.h"
#include "common/temp_dir.h"
#include "common/time_zone.h"
#include "quorvex/save_meta.h"

namespace {

// 2026-03-01 00:00:00 UTC.
constexpr long kDay = 1772323200;

// Makes the protected ErrorCodeString public so the tests can call it directly; it adds nothing
// else.
class CSaveMetaTexts : public CSaveMeta {
public:
    using CSaveMeta::ErrorCodeString;
};

// Builds a row for one file covering one hour: EndTime is start + 3599, so with start = kDay the
// row runs from 00:00:00 to 00:59:59 UTC and is available from its start. snprintf cuts texts to
// the size of their arrays.
SDwbRecItem Item(long device, long storage, const char* dir, const char* file, long start) {
    SDwbRecItem item{};
    item.DeviceID = device;
    item.StorageLocationID = storage;
    std::snprintf(item.SubDirectory, sizeof(item.SubDirectory), "%s", dir);
    std::snprintf(item.FileName, sizeof(item.FileName), "%s", file);
    item.NumberOfFiles = 1;
    item.StartTime = start;
    item.StartTimeAvailable = start;
    item.EndTime = start + 3599;
    item.Trigger = 1;
    return item;
}

// Every item of a search, in the order GetNext hands them out.
std::vector<SDwbRecItem> Drain(CSaveMeta& meta, void* list) {
    std::vector<SDwbRecItem> items;
    SDwbRecItem item;
    while (meta.GetNext(list, item)) {
        items.push_back(item);
    }
    // Releases the list once every item is read; a list from a successful search needs this call.
    meta.ClearRecItemList(list);
    return items;
}

class RecordingCatalogue : public ::testing::Test {
protected:
    RecordingCatalogue() : m_db("rec") {}
    void SetUp() override {
        // The path holds a quote, a colon and a backslash, so the round-trip and trace tests show
        // whether the catalogue passes such characters through unchanged.
        m_storage = m_db.AddStorageLocation("/srv/rec'ordings/C:\\vol");
        // An ASSERT in SetUp stops the test body when the connection fails, so no test runs
        // against an unconnected object.
        ASSERT_EQ(m_meta.Connect(m_db.Name(), nullptr, nullptr), DWB_OK);
    }

    // Searches one device with no storage or directory filter; a time of -1 puts no bound on the
    // rows. On a failed search the list must stay null, and the helper returns an empty vector, so
    // callers see DWB_ERR_NOT_FOUND and other failures alike as empty.
    std::vector<SDwbRecItem> Search(long device, long time, bool descending) {
        void* list = nullptr;
        int code = m_meta.GetRecItemList(device, -1, nullptr, time, -1, descending, &list);
        if (code != DWB_OK) {
            EXPECT_EQ(list, nullptr);
            return {};
        }
        return Drain(m_meta, list);
    }

    testkit::CCatalogueDb m_db;
    CSaveMetaTexts m_meta;
    long m_storage = 0;
};

TEST(SaveMetaConnect, RefusesNullDatabaseAndDoesNotReconnect) {
    testkit::CCatalogueDb db("connect");
    CSaveMeta meta;
    // A null database name is refused, and the object stays unconnected, as the next AddRecItem
    // shows.
    EXPECT_EQ(meta.Connect(nullptr, nullptr, nullptr), DWB_ERR_INVALID_PARAM);
    SDwbRecItem item = Item(1, 1, "d", "f", kDay);
    EXPECT_EQ(meta.AddRecItem(item), DWB_ERR_DB_NOT_CONNECT) << "null database left it connected";

    // A database that does not exist gives DWB_ERR_DB_NOT_CONNECT rather than a parameter error.
    EXPECT_EQ(meta.Connect("qvx_no_such_database", nullptr, nullptr), DWB_ERR_DB_NOT_CONNECT);
    ASSERT_EQ(meta.Connect(db.Name(), nullptr, nullptr), DWB_OK);
    // Connected: a second call keeps the connection, even when pointed elsewhere.
    EXPECT_EQ(meta.Connect("qvx_no_such_database", nullptr, nullptr), DWB_OK);
    EXPECT_EQ(meta.AddRecItem(item), DWB_OK);

    // Connect creates both tables. Sorting by name puts MetaFilter first.
    auto tables = db.Query(
        "SELECT table_name FROM information_schema.tables WHERE table_name IN "
        "('MetaFilter', 'MetaRecording') ORDER BY table_name");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0][0], "MetaFilter");

    meta.Disconnect();
    EXPECT_EQ(meta.AddRecItem(item), DWB_ERR_DB_NOT_CONNECT);
    ASSERT_EQ(meta.Connect(db.Name(), nullptr, nullptr), DWB_OK) << "reconnect after Disconnect";
    // The row added before Disconnect is still there after the reconnect, so the same key now
    // gives DWB_ERR_ALREADY_EXIST.
    EXPECT_EQ(meta.AddRecItem(item), DWB_ERR_ALREADY_EXIST) << "tables kept over a reconnect";
}

// Known codes map to their names. Codes outside that set, here 0 and -9, give the same fallback
// text, so DWB_OK is not zero.
TEST(SaveMetaConnect, ErrorTexts) {
    EXPECT_STREQ(CSaveMetaTexts::ErrorCodeString(DWB_OK), "DWB_OK");
    EXPECT_STREQ(CSaveMetaTexts::ErrorCodeString(-4), "DWB_ERR_SQL_EXEC");
    EXPECT_STREQ(CSaveMetaTexts::ErrorCodeString(-8), "DWB_ERR_INVALID_PARAM");
    EXPECT_STREQ(CSaveMetaTexts::ErrorCodeString(0), "Unknown ErrorCode");
    EXPECT_STREQ(CSaveMetaTexts::ErrorCodeString(-9), "Unknown ErrorCode");
}

// Recording writers, players and the host share one catalogue object from their own threads,
// starting at once on a fresh object.
TEST(SaveMetaShared, ConcurrentWritersAndSearchersKeepTheirOwnRows) {
    testkit::CCatalogueDb db("shared");
    long storage = db.AddStorageLocation("/srv/shared");
    // Each of three rounds uses a fresh CSaveMeta, so the race between the first Connect and the
    // other threads' first calls is repeated. Devices 100 * (round + 1) + t give 100–103, 200–203
    // and 300–303, so no two threads in any round share a device.
    constexpr int kThreads = 4;
    constexpr int kItems = 30;
    for (int round = 0; round < 3; ++round) {
        CSaveMeta meta;
        std::vector<std::string> faults(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                long device = 100 * (round + 1) + t;
                // Only thread 0 connects. The other threads use the object at once and must get
                // DWB_ERR_DB_NOT_CONNECT until the connection exists.
                if (t == 0 && meta.Connect(db.Name(), nullptr, nullptr) != DWB_OK) {
                    faults[t] = "connect failed";
                    return;
                }
                int added = 0;
                // At most kItems * 20 = 600 tries, so a thread that never sees a connection stops
                // and reports "never connected" instead of looping forever.
                for (int i = 0; i < kItems * 20 && added < kItems; ++i) {
                    SDwbRecItem item =
                        Item(device, storage, "d", ("f" + std::to_string(added)).c_str(),
                             kDay + 3600L * added);
                    int code = meta.AddRecItem(item);
                    if (code == DWB_ERR_DB_NOT_CONNECT) {
                        std::this_thread::yield();  // thread 0 has not connected yet
                        continue;
                    }
                    if (code != DWB_OK) {
                        faults[t] = "AddRecItem gave " + std::to_string(code);
                        return;
                    }
                    ++added;
                    void* list = nullptr;
                    // After each add the thread searches its own device. It expects exactly as
                    // many rows as it has added, each with its own device and the whole storage
                    // path, so a row from another thread or a partly written FullPath counts as a
                    // fault.
                    if (meta.GetRecItemList(device, -1, nullptr, -1, -1, false, &list) != DWB_OK) {
                        faults[t] = "search failed after " + std::to_string(added);
                        return;
                    }
                    std::vector<SDwbRecItem> items = Drain(meta, list);
                    if (static_cast<int>(items.size()) != added) {
                        faults[t] = "search gave " + std::to_string(items.size()) + " of " +
                                    std::to_string(added);
                        return;
                    }
                    for (const SDwbRecItem& got : items) {
                        if (got.DeviceID != device ||
                            std::strcmp(got.FullPath, "/srv/shared") != 0) {
                            faults[t] = "a row of another writer or a torn path";
                            return;
                        }
                    }
                }
                if (added != kItems) {
                    faults[t] = "never connected";
                }
            });
        }
        for (std::thread& th : threads) {
            th.join();
        }
        // Threads record faults as strings rather than calling gtest assertions. Each fault is
        // reported here after join, with its round and thread.
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(faults[t], "") << "round " << round << ", thread " << t;
        }
    }
    // Three rounds of four threads adding 30 rows each give 360 rows and 12 distinct devices.
    auto rows = db.Query("SELECT count(*), count(DISTINCT \"DeviceID\") FROM \"MetaRecording\"");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::to_string(3 * kThreads * kItems));
    EXPECT_EQ(rows[0][1], std::to_string(3 * kThreads));
}

TEST_F(RecordingCatalogue, AddRefusesDuplicateKeyAndFillsStoragePath) {
    SDwbRecItem item = Item(3, m_storage, "cam3/2026", "rec_01", kDay);
    EXPECT_EQ(m_meta.AddRecItem(item), DWB_OK);
    // AddRecItem writes the storage location's path back into the caller's item.
    EXPECT_STREQ(item.FullPath, "/srv/rec'ordings/C:\\vol") << "caller's item gets the path";
    // The key is device, storage, directory and file name, so adding the same item again is
    // refused.
    EXPECT_EQ(m_meta.AddRecItem(item), DWB_ERR_ALREADY_EXIST);

    // Same file under another camera, directory or storage is another recording.
    SDwbRecItem other = item;
    other.DeviceID = 4;
    EXPECT_EQ(m_meta.AddRecItem(other), DWB_OK);
    other = item;
    std::snprintf(other.SubDirectory, sizeof(other.SubDirectory), "cam3/2027");
    EXPECT_EQ(m_meta.AddRecItem(other), DWB_OK);

    // A storage location that does not exist: still catalogued, without a path.
    SDwbRecItem lost = Item(3, 999, "cam3/2026", "rec_01", kDay);
    EXPECT_EQ(m_meta.AddRecItem(lost), DWB_OK);
    EXPECT_STREQ(lost.FullPath, "");
    // Four rows: the first item, the other device, the other directory and the item without a
    // path. The refused duplicate adds none.
    EXPECT_EQ(m_db.Query("SELECT * FROM \"MetaRecording\"").size(), 4u);
}

TEST_F(RecordingCatalogue, TextsAndTimesRoundTripUnchanged) {
    // The texts hold backslashes, single quotes, a doubled backslash and non-ASCII letters, and
    // each must come back byte for byte.
    const char* dir = "C:\\Recordings\\O'Brien\\\\share";
    const char* file = "Caméra_東京_'quoted'\\x";
    SDwbRecItem item = Item(7, m_storage, dir, file, kDay + 123);
    item.EndTime = kDay + 5000;
    item.NumberOfFiles = 4;
    item.Trigger = 9;
    item.Deleted = 1;
    item.Archived = 2;
    item.StartTimeAvailable = kDay + 200;
    ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);

    auto items = Search(7, -1, false);
    ASSERT_EQ(items.size(), 1u);
    const SDwbRecItem& back = items[0];
    EXPECT_STREQ(back.SubDirectory, dir);
    EXPECT_STREQ(back.FileName, file);
    EXPECT_STREQ(back.FullPath, "/srv/rec'ordings/C:\\vol");
    EXPECT_EQ(back.StartTime, kDay + 123);
    EXPECT_EQ(back.StartTimeAvailable, kDay + 200);
    EXPECT_EQ(back.EndTime, kDay + 5000);
    EXPECT_EQ(back.NumberOfFiles, 4);
    EXPECT_EQ(back.Trigger, 9);
    EXPECT_EQ(back.Deleted, 1);
    EXPECT_EQ(back.Archived, 2);

    // The key lookups see the same texts: delete finds the row by them.
    EXPECT_EQ(m_meta.DelRecItem(7, m_storage, const_cast<char*>(dir), const_cast<char*>(file)),
              DWB_OK);
}

TEST_F(RecordingCatalogue, UpdateRewritesOnlyTheMaskedFields) {
    // Pairs an update mask bit with the field it selects, through a pointer to member, so one loop
    // covers every bit.
    struct SBit {
        int mask;
        long SDwbRecItem::*field;
    };
    const SBit bits[] = {{kDwbUpdateEndTime, &SDwbRecItem::EndTime},
                         {kDwbUpdateTrigger, &SDwbRecItem::Trigger},
                         {kDwbUpdateNumberOfFiles, &SDwbRecItem::NumberOfFiles},
                         {kDwbUpdateDeleted, &SDwbRecItem::Deleted},
                         {kDwbUpdateArchived, &SDwbRecItem::Archived},
                         {kDwbUpdateStartTimeAvailable, &SDwbRecItem::StartTimeAvailable}};
    long device = 20;
    // For each bit a new device gets a fresh row. Every maskable field and StartTime move by 600,
    // and only the field of that bit may change in the stored row.
    for (const SBit& bit : bits) {
        SDwbRecItem item = Item(device, m_storage, "d", "f", kDay);
        ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);
        SDwbRecItem changed = item;
        for (const SBit& b : bits) {
            changed.*b.field += 600;  // times stay times, counters stay counters
        }
        changed.StartTime += 600;  // never part of a mask
        ASSERT_EQ(m_meta.UpdateRecItem(changed, bit.mask), DWB_OK);

        auto items = Search(device, -1, false);
        ASSERT_EQ(items.size(), 1u);
        for (const SBit& b : bits) {
            // Fields are told apart by their mask value, so each bit in the table must be
            // distinct.
            long expected = b.mask == bit.mask ? changed.*b.field : item.*b.field;
            EXPECT_EQ(items[0].*b.field, expected) << "mask " << bit.mask << ", field " << b.mask;
        }
        EXPECT_EQ(items[0].StartTime, item.StartTime);
        // A new device for each bit keeps the rows of earlier bits out of the next search.
        ++device;
    }

    // Several bits at once, and a mask that selects nothing.
    SDwbRecItem item = Item(40, m_storage, "d", "f", kDay);
    ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);
    SDwbRecItem changed = item;
    changed.EndTime += 60;
    changed.StartTimeAvailable += 30;
    changed.Trigger = 5;
    // A zero mask succeeds and writes nothing, so the stored EndTime keeps its old value.
    EXPECT_EQ(m_meta.UpdateRecItem(changed, 0), DWB_OK);
    EXPECT_EQ(Search(40, -1, false)[0].EndTime, item.EndTime);
    // Two bits update both their fields, while Trigger, changed in the item too, keeps its stored
    // value.
    EXPECT_EQ(m_meta.UpdateRecItem(changed, kDwbUpdateEndTime | kDwbUpdateStartTimeAvailable),
              DWB_OK);
    auto items = Search(40, -1, false);
    EXPECT_EQ(items[0].EndTime, changed.EndTime);
    EXPECT_EQ(items[0].StartTimeAvailable, changed.StartTimeAvailable);
    EXPECT_EQ(items[0].Trigger, item.Trigger);

    SDwbRecItem unknown = Item(41, m_storage, "d", "f", kDay);
    // A key with no row gives DWB_ERR_NOT_FOUND even with a zero mask, so the row is looked up
    // even when nothing would be written.
    EXPECT_EQ(m_meta.UpdateRecItem(unknown, kDwbUpdateEndTime), DWB_ERR_NOT_FOUND);
    EXPECT_EQ(m_meta.UpdateRecItem(unknown, 0), DWB_ERR_NOT_FOUND);
}

TEST_F(RecordingCatalogue, DeleteTakesDirectoryThenFileName) {
    SDwbRecItem item = Item(5, m_storage, "dir", "file", kDay);
    ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);
    char dir[] = "dir";
    char file[] = "file";
    // Arguments go directory first, then file name; swapped, they match no row.
    EXPECT_EQ(m_meta.DelRecItem(5, m_storage, file, dir), DWB_ERR_NOT_FOUND);
    // A null file name is a parameter error, not a miss, and the row stays.
    EXPECT_EQ(m_meta.DelRecItem(5, m_storage, dir, nullptr), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(Search(5, -1, false).size(), 1u);
    EXPECT_EQ(m_meta.DelRecItem(5, m_storage, dir, file), DWB_OK);
    EXPECT_TRUE(Search(5, -1, false).empty());
    // A second delete of the same key finds nothing.
    EXPECT_EQ(m_meta.DelRecItem(5, m_storage, dir, file), DWB_ERR_NOT_FOUND);
}

TEST_F(RecordingCatalogue, ListsAreHandedOutFromTheirEnd) {
    // Added out of order so that the database's natural order is not the search order.
    const long hours[] = {2, 0, 1};
    for (long h : hours) {
        std::string name = "h" + std::to_string(h);
        SDwbRecItem item = Item(8, m_storage, "d", name.c_str(), kDay + h * 3600);
        ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);
    }
    // Available start at or before 02:30, oldest first in the search: newest handed out first.
    auto up = Search(8, kDay + 2 * 3600 + 1800, false);
    ASSERT_EQ(up.size(), 3u);
    EXPECT_STREQ(up[0].FileName, "h2");
    EXPECT_STREQ(up[2].FileName, "h0");
    // Ending at or after 00:30, newest first in the search: oldest handed out first.
    auto down = Search(8, kDay + 1800, true);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_STREQ(down[0].FileName, "h0");
    EXPECT_STREQ(down[2].FileName, "h2");
    // Ending at or after 01:30 leaves out hour 0.
    EXPECT_EQ(Search(8, kDay + 3600 + 1800, true).size(), 2u);
    EXPECT_TRUE(Search(9, -1, false).empty());

    SDwbRecItem item;
    // GetNext on a null list returns false, and ClearRecItemList accepts null.
    EXPECT_FALSE(m_meta.GetNext(nullptr, item));
    m_meta.ClearRecItemList(nullptr);
    // The pointer starts non-null to show that a failed search resets it to null.
    void* list = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_meta.GetRecItemList(9, -1, nullptr, -1, -1, false, &list), DWB_ERR_NOT_FOUND);
    EXPECT_EQ(list, nullptr);
    // A null out pointer is refused before any lookup.
    EXPECT_EQ(m_meta.GetRecItemList(9, -1, nullptr, -1, -1, false, nullptr), DWB_ERR_INVALID_PARAM);
}

TEST_F(RecordingCatalogue, SearchLooksBackOneUpdateIntervalForARunningRecording) {
    // now is 02:00, and the running row's end is 01:59:55.
    long now = kDay + 7200;
    SDwbRecItem running = Item(11, m_storage, "d", "running", kDay);
    running.EndTime = now - 5;  // last rewritten five seconds ago
    ASSERT_EQ(m_meta.AddRecItem(running), DWB_OK);

    // The row ended five seconds before now, so a search for rows ending at or after now misses
    // it. Without an interval set, the search is not retried.
    EXPECT_TRUE(Search(11, now, true).empty()) << "no interval set: no second search";
    // With a 10 s interval the empty search is retried from now - 10 = 01:59:50, and the row's end
    // at 01:59:55 falls within it.
    m_meta.SetUpdateDatabaseTime(10);
    auto found = Search(11, now, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].FileName, "running");
    // Only one interval back, not further.
    running.EndTime = now - 11;
    ASSERT_EQ(m_meta.UpdateRecItem(running, kDwbUpdateEndTime), DWB_OK);
    EXPECT_TRUE(Search(11, now, true).empty());

    // The window search has no second try.
    void* list = nullptr;
    // The window from now to now + 100 does not reach the row's end at now - 11, and no retry
    // follows even with the interval set.
    EXPECT_EQ(m_meta.GetRecItemListStartEnd(11, -1, nullptr, now, now + 100, false, &list),
              DWB_ERR_NOT_FOUND);
    // The window from now - 20 to now holds the end at now - 11.
    ASSERT_EQ(m_meta.GetRecItemListStartEnd(11, -1, nullptr, now - 20, now, false, &list), DWB_OK);
    EXPECT_EQ(Drain(m_meta, list).size(), 1u);
}

TEST_F(RecordingCatalogue, OldestItemAndStoragePathBoundedByTheBuffer) {
    SDwbRecItem a = Item(1, m_storage, "d", "late", kDay + 7200);
    SDwbRecItem b = Item(2, m_storage, "d", "early", kDay);
    // b starts two hours before a, so GetOldestRecItem picks b and returns b's own
    // StartTimeAvailable, not its start.
    b.StartTimeAvailable = kDay + 60;
    ASSERT_EQ(m_meta.AddRecItem(a), DWB_OK);
    ASSERT_EQ(m_meta.AddRecItem(b), DWB_OK);
    SDwbRecItem oldest{};
    ASSERT_EQ(m_meta.GetOldestRecItem(m_storage, oldest), DWB_OK);
    EXPECT_STREQ(oldest.FileName, "early");
    EXPECT_EQ(oldest.StartTimeAvailable, kDay + 60);
    // A storage location with no rows gives DWB_ERR_NOT_FOUND.
    EXPECT_EQ(m_meta.GetOldestRecItem(m_storage + 1, oldest), DWB_ERR_NOT_FOUND);

    char path[32];
    ASSERT_EQ(m_meta.GetStorageLocationPath(m_storage, path, sizeof(path)), DWB_OK);
    EXPECT_STREQ(path, "/srv/rec'ordings/C:\\vol");
    // The buffer is filled with 'x' so that any byte written past the given size shows.
    char small[8];
    std::memset(small, 'x', sizeof(small));
    // A size of 5 leaves room for four characters and a terminator, giving "/srv", and byte 5
    // keeps its 'x'.
    ASSERT_EQ(m_meta.GetStorageLocationPath(m_storage, small, 5), DWB_OK);
    EXPECT_STREQ(small, "/srv");
    EXPECT_EQ(small[5], 'x') << "wrote past the given size";
    // An unknown storage location is a miss, while a null buffer or a zero size is a parameter
    // error.
    EXPECT_EQ(m_meta.GetStorageLocationPath(m_storage + 5, path, sizeof(path)), DWB_ERR_NOT_FOUND);
    EXPECT_EQ(m_meta.GetStorageLocationPath(m_storage, nullptr, 10), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(m_meta.GetStorageLocationPath(m_storage, path, 0), DWB_ERR_INVALID_PARAM);
}

// Times go to the database as UTC whatever the zone of the process.
TEST_F(RecordingCatalogue, StoresUtcWhenTheZoneIsNineHoursAhead) {
    // Results are kept and checked after the block, so the zone is set only while the catalogue
    // calls run.
    int added = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<SDwbRecItem> back;
    {
        testkit::CScopedZone tokyo("Asia/Tokyo");
        // 2026-03-01 09:00 in Tokyo is 00:00 UTC.
        SDwbRecItem item = Item(30, m_storage, "d", "tokyo", kDay);
        added = m_meta.AddRecItem(item);
        // to_char reads the stored column directly, so it shows the UTC wall time the catalogue
        // wrote rather than a value converted back.
        rows = m_db.Query(
            "SELECT to_char(\"StartTime\", 'YYYY-MM-DD HH24:MI:SS') FROM \"MetaRecording\" "
            "WHERE \"DeviceID\" = 30");
        // A limit of 00:30 in an ascending search includes the row that starts at 00:00.
        back = Search(30, kDay + 1800, false);
    }

    ASSERT_EQ(added, DWB_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "2026-03-01 00:00:00");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].StartTime, kDay);
}

TEST_F(RecordingCatalogue, LostConnectionIsReportedNotFatal) {
    SDwbRecItem item = Item(12, m_storage, "d", "f", kDay);
    ASSERT_EQ(m_meta.AddRecItem(item), DWB_OK);
    // Ends the catalogue's session from the database side, so its next statements fail.
    m_db.DropOtherSessions();

    SDwbRecItem next = Item(12, m_storage, "d", "g", kDay + 3600);
    // Each later call reports DWB_ERR_DB_NOT_CONNECT and does not reconnect by itself, and the
    // failed search leaves the list null.
    EXPECT_EQ(m_meta.AddRecItem(next), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(m_meta.UpdateRecItem(item, kDwbUpdateEndTime), DWB_ERR_DB_NOT_CONNECT);
    void* list = nullptr;
    EXPECT_EQ(m_meta.GetRecItemList(12, -1, nullptr, -1, -1, false, &list), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(list, nullptr);
    char path[64];
    EXPECT_EQ(m_meta.GetStorageLocationPath(m_storage, path, sizeof(path)), DWB_ERR_DB_NOT_CONNECT);

    // After Disconnect the next Connect starts a fresh session.
    m_meta.Disconnect();
    ASSERT_EQ(m_meta.Connect(m_db.Name(), nullptr, nullptr), DWB_OK);
    // "next" was never stored, so it is added now as a new row.
    EXPECT_EQ(m_meta.AddRecItem(next), DWB_OK);
}

TEST_F(RecordingCatalogue, TraceTextsReachTheDebugLog) {
    testkit::CTempDir dir;
    std::string path = dir.File("trace.txt");
    // Trace lines start with [S] when a call begins, [R] for a result and [E] for an error code.
    ASSERT_TRUE(m_meta.OpenDebugLog(path.c_str()));
    SDwbRecItem item = Item(13, m_storage, "d", "traced", kDay);
    m_meta.AddRecItem(item);
    // The second add is a duplicate and yields the [E] line.
    m_meta.AddRecItem(item);
    // A null out pointer makes the search fail with DWB_ERR_INVALID_PARAM, and the call's
    // arguments are still traced.
    m_meta.GetRecItemList(13, -1, nullptr, -1, -1, false, nullptr);
    std::string text = testkit::ReadFile(path);
    // The expected text must match the log line character for character, including the spelling of
    // its labels.
    EXPECT_NE(text.find("[S] CSaveMeta::AddRecItem(DeviceNo=13, StorageNo=" +
                        std::to_string(m_storage) + ", Rercord=traced)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[R] CSaveMeta::AddRecItem() DWB_OK"), std::string::npos);
    EXPECT_NE(text.find("[E] CSaveMeta::AddRecItem() DWB_ERR_ALREADY_EXIST"), std::string::npos);
    // The test never calls GetStorageLocationPath directly, so this line comes from one of the
    // calls above.
    EXPECT_NE(text.find("[R] CSaveMeta::GetStorageLocationPath() path=[/srv/rec'ordings/C:\\vol]"),
              std::string::npos);
    // A null directory is logged as NULL, and a time of -1 is logged as it is.
    EXPECT_NE(text.find("DirName=NULL, StartTime=-1)"), std::string::npos);
    EXPECT_NE(text.find("[E] CSaveMeta::GetRecItemList() DWB_ERR_INVALID_PARAM"),
              std::string::npos);
}

}  // namespace
