/*
 * Drives CSaveMeta against a test catalogue database and checks both its return codes and the rows
 * it leaves in the "MetaFilter" table. Packages, filters, masks and combinations all live in that
 * one table. The queries tell them apart by DeviceID, PackNo and FilterNo, with a FilterType of -1
 * for a package header row, 0 for filters, 1 for masks and 2 for combinations. The fixture
 * connects once per test, and helpers build records with distinct, checkable values. Each test
 * adds, updates, reads, lists and deletes in sequence, so every step depends on the rows the
 * earlier steps left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/catalogue_db.h"
#include "common/temp_dir.h"
#include "quorvex/save_meta.h"

namespace {

// ZelPinNo is 40 + no, so packages can be told apart: package 1 reads back 41 and package 2 reads
// back 42. snprintf cuts a long name to fit PackName and always terminates it.
SDwbFilterPack Pack(int no, const char* name, int type) {
    SDwbFilterPack pack{};
    pack.PackNo = no;
    std::snprintf(pack.PackName, sizeof(pack.PackName), "%s", name);
    pack.PackType = type;
    pack.ZelPinNo = 40 + no;
    pack.DetectionType = 3;
    return pack;
}

// Starts from BlankAmfFilter, so conditions a test does not set hold the same blank values that
// rows without conditions store.
SDwbFilter Filter(int no, const char* name) {
    SDwbFilter filter{};
    filter.FilterNo = no;
    filter.Enable = true;
    std::snprintf(filter.FilterName, sizeof(filter.FilterName), "%s", name);
    filter.Condition = BlankAmfFilter();
    filter.Condition.m_event = 2;
    return filter;
}

// A three-node polygon; its third node, (50, 70), is what the Node2 columns are checked against.
SDwbMaskArea Mask(int no, const char* name) {
    SDwbMaskArea mask{};
    mask.FilterNo = no;
    mask.Enable = true;
    std::snprintf(mask.Name, sizeof(mask.Name), "%s", name);
    mask.Area.m_numNode = 3;
    mask.Area.m_nodeList[0] = {10, 10};
    mask.Area.m_nodeList[1] = {90, 10};
    mask.Area.m_nodeList[2] = {50, 70};
    return mask;
}

// Slots hold filter numbers, and the tests put 255 in slots that name no filter; AddCombo accepts
// such slots without a matching filter. The intervals 30 and 9999 reappear at the end of the
// stored CombiInfo string.
SDwbCombo Combo(int no, uint8_t a, uint8_t b, uint8_t c) {
    SDwbCombo combo{};
    combo.FilterNo = no;
    std::snprintf(combo.Name, sizeof(combo.Name), "combo %d", no);
    combo.Combo.m_filterNo[0] = a;
    combo.Combo.m_filterNo[1] = b;
    combo.Combo.m_filterNo[2] = c;
    combo.Combo.m_interval[0] = 30;
    combo.Combo.m_interval[1] = 9999;
    combo.Combo.m_sparseAlertInterval = 5;
    return combo;
}

// Compares every condition field, including nodes up to kAmfMaxNodes beyond m_numNode, so stale
// nodes would show; EXPECT_FLOAT_EQ allows a difference of a few ULPs.
void ExpectSameConditions(const SDwbAmfFilter& want, const SDwbAmfFilter& got) {
    EXPECT_EQ(want.m_event, got.m_event);
    EXPECT_EQ(want.m_numNode, got.m_numNode);
    for (int i = 0; i < kAmfMaxNodes; ++i) {
        EXPECT_EQ(want.m_nodeList[i].m_x, got.m_nodeList[i].m_x) << "node " << i;
        EXPECT_EQ(want.m_nodeList[i].m_y, got.m_nodeList[i].m_y) << "node " << i;
    }
    EXPECT_EQ(want.m_minWidth, got.m_minWidth);
    EXPECT_EQ(want.m_maxWidth, got.m_maxWidth);
    EXPECT_EQ(want.m_minHeight, got.m_minHeight);
    EXPECT_EQ(want.m_maxHeight, got.m_maxHeight);
    EXPECT_FLOAT_EQ(want.m_minDx, got.m_minDx);
    EXPECT_FLOAT_EQ(want.m_maxDx, got.m_maxDx);
    EXPECT_FLOAT_EQ(want.m_minDy, got.m_minDy);
    EXPECT_FLOAT_EQ(want.m_maxDy, got.m_maxDy);
    EXPECT_FLOAT_EQ(want.m_minDv, got.m_minDv);
    EXPECT_FLOAT_EQ(want.m_maxDv, got.m_maxDv);
    EXPECT_EQ(want.m_enableDx, got.m_enableDx);
    EXPECT_EQ(want.m_enableDy, got.m_enableDy);
    EXPECT_EQ(want.m_enableDv, got.m_enableDv);
    EXPECT_EQ(want.m_minStay, got.m_minStay);
    EXPECT_EQ(want.m_maxStay, got.m_maxStay);
    EXPECT_EQ(want.m_minCapacity, got.m_minCapacity);
    EXPECT_EQ(want.m_maxCapacity, got.m_maxCapacity);
    EXPECT_EQ(want.m_direction, got.m_direction);
    EXPECT_EQ(want.m_collision, got.m_collision);
    EXPECT_EQ(want.m_areaIntersect, got.m_areaIntersect);
    EXPECT_EQ(want.m_sparseAlertInterval, got.m_sparseAlertInterval);
}

class PackageStore : public ::testing::Test {
protected:
    PackageStore() : m_db("pack") {}
    // A fatal failure here skips the test body, so no test runs on an unconnected CSaveMeta.
    void SetUp() override { ASSERT_EQ(m_meta.Connect(m_db.Name(), nullptr, nullptr), DWB_OK); }

    std::string RowCount(int camera) {
        auto rows = m_db.Query("SELECT count(*) FROM \"MetaFilter\" WHERE \"DeviceID\" = " +
                               std::to_string(camera));
        // count(*) comes back as text; an empty result yields a marker string, so a comparison
        // fails with a readable value instead of indexing an empty vector.
        return rows.empty() ? "query failed" : rows[0][0];
    }

    // The columns of rows of one kind in a package, by FilterNo.
    std::vector<std::vector<std::string>> Rows(int camera, int packNo, int kind,
                                               const std::string& columns) {
        // Ordering by FilterNo lets tests index rows in number order; for example, filters[5] is
        // the sixth filter.
        return m_db.Query("SELECT " + columns + " FROM \"MetaFilter\" WHERE \"DeviceID\" = " +
                          std::to_string(camera) + " AND \"PackNo\" = " + std::to_string(packNo) +
                          " AND \"FilterType\" = " + std::to_string(kind) +
                          " ORDER BY \"FilterNo\"");
    }

    testkit::CCatalogueDb m_db;
    CSaveMeta m_meta;
};

TEST_F(PackageStore, AddPackageWritesOneRowAndRefusesBadTypeAndDuplicates) {
    // Pack types 2 and -1 are refused; only types 0 and 1 are accepted in these tests.
    EXPECT_EQ(m_meta.AddPackage(1, Pack(1, "p", 2)), DWB_ERR_INVALID_PACKAGE_TYPE);
    EXPECT_EQ(m_meta.AddPackage(1, Pack(1, "p", -1)), DWB_ERR_INVALID_PACKAGE_TYPE);
    EXPECT_EQ(RowCount(1), "0") << "a refused package left a row";

    ASSERT_EQ(m_meta.AddPackage(1, Pack(1, "entrance", 0)), DWB_OK);
    // The header row carries the blank conditions of a filter nothing was set on.
    auto header = Rows(1, 1, -1,
                       "\"FilterNo\", \"Enable\", \"FilterName\", \"PackName\", \"ZelPinNo\", "
                       "\"DetectionType\", \"ObjMax-W\", \"ObjMax-H\", \"ObjMax-Stay\", "
                       "\"ObjMin-Cap\", \"EnableDvxy\", \"CombiInfo\"");
    ASSERT_EQ(header.size(), 1u);
    // A FilterNo of -1 and an empty FilterName mark the header row, and 41 is ZelPinNo 40 + 1.
    EXPECT_EQ(header[0], (std::vector<std::string>{"-1", "0", "", "entrance", "41", "3", "160",
                                                   "120", "9999", "1", "0 & 0 & 1", ""}));
    // A second AddPackage with the same PackNo fails whether or not it brings a filter, and the
    // table keeps its one row.
    EXPECT_EQ(m_meta.AddPackage(1, Pack(1, "again", 1)), DWB_ERR_ALREADY_EXIST);
    EXPECT_EQ(m_meta.AddPackage(1, Pack(1, "again", 1), Filter(3, "f")), DWB_ERR_ALREADY_EXIST);
    EXPECT_EQ(RowCount(1), "1");

    // With a filter the package is that one row, numbered 0 whatever the filter says.
    ASSERT_EQ(m_meta.AddPackage(1, Pack(2, "yard", 1), Filter(5, "gate")), DWB_OK);
    auto rows = m_db.Query(
        "SELECT \"FilterNo\", \"FilterType\", \"FilterName\", \"PackName\", \"PackType\" FROM "
        "\"MetaFilter\" WHERE \"PackNo\" = 2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0", "gate", "yard", "1"}));

    SDwbFilterPack back{};
    back.PackNo = 2;
    // GetPackage finds the package by the PackNo already set in back and fills in the other
    // fields.
    ASSERT_EQ(m_meta.GetPackage(1, back), DWB_OK);
    EXPECT_STREQ(back.PackName, "yard");
    EXPECT_EQ(back.PackType, 1);
    EXPECT_EQ(back.ZelPinNo, 42);
    EXPECT_EQ(back.DetectionType, 3);
    back.PackNo = 9;
    EXPECT_EQ(m_meta.GetPackage(1, back), DWB_ERR_NOT_FOUND);
    // Packages belong to their camera.
    back.PackNo = 2;
    EXPECT_EQ(m_meta.GetPackage(2, back), DWB_ERR_NOT_FOUND);
}

TEST_F(PackageStore, FilterLimitFollowsThePackType) {
    ASSERT_EQ(m_meta.AddPackage(1, Pack(1, "small", 0)), DWB_OK);
    EXPECT_EQ(m_meta.AddFilter(1, 7, Filter(1, "nowhere")), DWB_ERR_NOT_FOUND);
    // A type-0 package takes three filters, numbered 1 to 3.
    for (int no = 1; no <= 3; ++no) {
        ASSERT_EQ(m_meta.AddFilter(1, 1, Filter(no, "f")), DWB_OK) << no;
    }
    // A number already in use gives DWB_ERR_ALREADY_EXIST rather than the limit error.
    EXPECT_EQ(m_meta.AddFilter(1, 1, Filter(2, "twin")), DWB_ERR_ALREADY_EXIST);
    EXPECT_EQ(m_meta.AddFilter(1, 1, Filter(4, "fourth")), DWB_ERR_NOMORE_ADD_ITEM);

    // UpdatePackage applies the same type check as AddPackage and needs the package to exist.
    EXPECT_EQ(m_meta.UpdatePackage(1, Pack(1, "large", 2)), DWB_ERR_INVALID_PACKAGE_TYPE);
    EXPECT_EQ(m_meta.UpdatePackage(1, Pack(5, "absent", 1)), DWB_ERR_NOT_FOUND);
    // Switching to type 1 raises the limit: three more filters fit, six in all, and a seventh is
    // refused.
    ASSERT_EQ(m_meta.UpdatePackage(1, Pack(1, "large", 1)), DWB_OK);
    for (int no = 4; no <= 6; ++no) {
        ASSERT_EQ(m_meta.AddFilter(1, 1, Filter(no, "f")), DWB_OK) << no;
    }
    EXPECT_EQ(m_meta.AddFilter(1, 1, Filter(7, "seventh")), DWB_ERR_NOMORE_ADD_ITEM);
    // Seven rows: the header row plus six filters.
    EXPECT_EQ(RowCount(1), "7");

    // New rows take the package columns of the package's first row, detection type 0.
    auto filters = Rows(1, 1, 0, "\"PackName\", \"PackType\", \"ZelPinNo\", \"DetectionType\"");
    ASSERT_EQ(filters.size(), 6u);
    // The sixth filter row carries the updated name and type 1, pin 41 from the original package,
    // and detection type 0 instead of the package's 3.
    EXPECT_EQ(filters[5], (std::vector<std::string>{"large", "1", "41", "0"}));
}

TEST_F(PackageStore, MaskAndCombinationLimitsAndFilterChecks) {
    // A package added with a filter has that filter as its only row, so this package has no header
    // row.
    ASSERT_EQ(m_meta.AddPackage(1, Pack(1, "p", 1), Filter(0, "first")), DWB_OK);
    for (int no = 0; no < 6; ++no) {
        ASSERT_EQ(m_meta.AddMask(1, 1, Mask(no, "m")), DWB_OK) << no;
    }
    // A seventh mask exceeds the six that a type-1 package takes here.
    EXPECT_EQ(m_meta.AddMask(1, 1, Mask(6, "seventh")), DWB_ERR_NOMORE_ADD_ITEM);
    EXPECT_EQ(m_meta.AddMask(1, 1, Mask(2, "twin")), DWB_ERR_ALREADY_EXIST);
    // Numbers are unique per kind: a filter may share a mask's number.
    ASSERT_EQ(m_meta.AddFilter(1, 1, Filter(2, "second")), DWB_OK);

    // A mask row keeps the blank conditions a mask does not carry.
    auto mask =
        Rows(1, 1, 1, "\"NodeNum\", \"Node2-X\", \"Node2-Y\", \"EnableDvxy\", \"ObjMax-W\"");
    ASSERT_EQ(mask.size(), 6u);
    // EnableDvxy holds the blank value, while ObjMax-W is 0 rather than the 160 stored in a
    // package header row.
    EXPECT_EQ(mask[0], (std::vector<std::string>{"3", "50", "70", "0 & 0 & 1", "0"}));

    // Slot value 4 names no filter of package 1 (only 0 exists), so the whole combination is
    // refused.
    EXPECT_EQ(m_meta.AddCombo(1, 1, Combo(0, 0, 4, 255)), DWB_ERR_INVALID_FILTER_NO);
    // Package 3 does not exist, so the combination has nowhere to go.
    EXPECT_EQ(m_meta.AddCombo(1, 3, Combo(0, 255, 255, 255)), DWB_ERR_NOT_FOUND);
    EXPECT_TRUE(Rows(1, 1, 2, "\"ID\"").empty()) << "a refused combination was stored";
    // A combination whose slots are all 255 needs no filters and is accepted.
    ASSERT_EQ(m_meta.AddCombo(1, 1, Combo(0, 255, 255, 255)), DWB_OK);
    // A package holds one combination: number 1 hits the limit, while number 0 is reported as a
    // duplicate.
    EXPECT_EQ(m_meta.AddCombo(1, 1, Combo(1, 0, 2, 255)), DWB_ERR_NOMORE_ADD_ITEM);
    EXPECT_EQ(m_meta.AddCombo(1, 1, Combo(0, 0, 2, 255)), DWB_ERR_ALREADY_EXIST);

    // UpdateCombo needs an existing number and checks its slots; the refused updates leave
    // CombiInfo as stored.
    EXPECT_EQ(m_meta.UpdateCombo(1, 1, Combo(1, 0, 2, 255)), DWB_ERR_NOT_FOUND);
    EXPECT_EQ(m_meta.UpdateCombo(1, 1, Combo(0, 0, 9, 255)), DWB_ERR_INVALID_FILTER_NO);
    // CombiInfo joins the three slots, two zeros and the two intervals with " & ";
    // m_sparseAlertInterval does not appear in it.
    EXPECT_EQ(Rows(1, 1, 2, "\"CombiInfo\"")[0][0], "255 & 255 & 255 & 0 & 0 & 30 & 9999");
    // Filters 2 and 0 both exist now, so the reordered slots pass the check.
    ASSERT_EQ(m_meta.UpdateCombo(1, 1, Combo(0, 2, 0, 255)), DWB_OK);
    EXPECT_EQ(Rows(1, 1, 2, "\"CombiInfo\"")[0][0], "2 & 0 & 255 & 0 & 0 & 30 & 9999");

    // Deleting a filter leaves the combination that names it alone.
    EXPECT_EQ(m_meta.DelFilter(1, 1, 5), DWB_ERR_NOT_FOUND);
    // Deleting filter 2 leaves slot 0 of combination 0 still naming it, as GetCombo shows below.
    ASSERT_EQ(m_meta.DelFilter(1, 1, 2), DWB_OK);
    EXPECT_EQ(m_meta.DelMask(1, 1, 2), DWB_OK);
    // A second delete of the same mask finds nothing.
    EXPECT_EQ(m_meta.DelMask(1, 1, 2), DWB_ERR_NOT_FOUND);
    SDwbCombo combo{};
    combo.FilterNo = 0;
    ASSERT_EQ(m_meta.GetCombo(1, 1, combo), DWB_OK);
    EXPECT_EQ(combo.Combo.m_filterNo[0], 2);
    ASSERT_EQ(m_meta.DelCombo(1, 1, 0), DWB_OK);
    EXPECT_EQ(m_meta.GetCombo(1, 1, combo), DWB_ERR_NOT_FOUND);

    // Filter 0, six masks, filter 2 and the combination made 9 rows, and three deletes leave 6.
    EXPECT_EQ(RowCount(1), "6");
    // DelPackage removes every row of the package, whatever its kind.
    ASSERT_EQ(m_meta.DelPackage(1, 1), DWB_OK);
    EXPECT_EQ(RowCount(1), "0");
    EXPECT_EQ(m_meta.DelPackage(1, 1), DWB_ERR_NOT_FOUND);
}

TEST_F(PackageStore, RecordsReadBackAsStored) {
    // A quote, a backslash and non-ASCII characters in names check that text is stored and read
    // back unchanged.
    SDwbFilter filter = Filter(1, "it's C:\\gate — Tür");
    SDwbAmfFilter& c = filter.Condition;
    c.m_numNode = 4;
    // All kAmfMaxNodes nodes are set, negative y values included, even though m_numNode is 4, so
    // nodes past the count must round-trip too.
    for (int i = 0; i < kAmfMaxNodes; ++i) {
        c.m_nodeList[i] = {10 * i + 1, -7 * i};
    }
    c.m_minWidth = 3;
    c.m_maxDx = 12.5f;
    c.m_minDy = -4.25f;
    c.m_minDv = 0.5f;
    c.m_enableDx = true;
    c.m_enableDy = false;
    c.m_enableDv = true;
    c.m_minStay = 7;
    c.m_maxCapacity = 12;
    c.m_direction = 2;
    c.m_collision = 4;
    c.m_areaIntersect = -1;
    c.m_sparseAlertInterval = 60;

    ASSERT_EQ(m_meta.AddPackage(1, Pack(1, "p'\\ä", 1)), DWB_OK);
    ASSERT_EQ(m_meta.AddFilter(1, 1, filter), DWB_OK);
    // EnableDvxy joins the Dx, Dy and Dv switches in that order, so true, false, true gives "1 & 0
    // & 1".
    EXPECT_EQ(Rows(1, 1, 0, "\"EnableDvxy\"")[0][0], "1 & 0 & 1");

    SDwbFilter back{};
    back.FilterNo = 1;
    ASSERT_EQ(m_meta.GetFilter(1, 1, back), DWB_OK);
    EXPECT_TRUE(back.Enable);
    EXPECT_STREQ(back.FilterName, filter.FilterName);
    ExpectSameConditions(c, back.Condition);

    // An update rewrites the conditions and the name.
    filter.Enable = false;
    std::snprintf(filter.FilterName, sizeof(filter.FilterName), "renamed");
    c.m_enableDx = false;
    c.m_maxStay = 100;
    ASSERT_EQ(m_meta.UpdateFilter(1, 1, filter), DWB_OK);
    // UpdateFilter on a number that was never stored fails without touching filter 1.
    EXPECT_EQ(m_meta.UpdateFilter(1, 1, Filter(8, "absent")), DWB_ERR_NOT_FOUND);
    // back is reset so that fields left over from the first read cannot pass the checks.
    back = SDwbFilter{};
    back.FilterNo = 1;
    ASSERT_EQ(m_meta.GetFilter(1, 1, back), DWB_OK);
    EXPECT_FALSE(back.Enable);
    EXPECT_STREQ(back.FilterName, "renamed");
    ExpectSameConditions(c, back.Condition);

    SDwbMaskArea mask = Mask(4, "mask ä");
    ASSERT_EQ(m_meta.AddMask(1, 1, mask), DWB_OK);
    mask.Area.m_numNode = 4;
    mask.Area.m_nodeList[3] = {5, 95};
    mask.Enable = false;
    // The update replaces the node count, adds a fourth node and clears Enable, as the package
    // read below confirms.
    ASSERT_EQ(m_meta.UpdateMask(1, 1, mask), DWB_OK);
    EXPECT_EQ(m_meta.UpdateMask(1, 1, Mask(5, "absent")), DWB_ERR_NOT_FOUND);
    ASSERT_EQ(m_meta.AddCombo(1, 1, Combo(2, 1, 255, 255)), DWB_OK);

    // The whole package: the header row is skipped, every kind lands in its slots.
    SDwbPackageInfo info{};
    // This GetPackage overload gathers the filters, the masks and the single combination into
    // SDwbPackageInfo.
    ASSERT_EQ(m_meta.GetPackage(1, 1, info), DWB_OK);
    EXPECT_EQ(info.FilterCount, 1);
    EXPECT_EQ(info.MaskCount, 1);
    EXPECT_EQ(info.ComboCount, 1);
    EXPECT_STREQ(info.Pack.PackName, "p'\\ä");
    EXPECT_EQ(info.Pack.PackType, 1);
    EXPECT_STREQ(info.Filters[0].FilterName, "renamed");
    ExpectSameConditions(c, info.Filters[0].Condition);
    EXPECT_EQ(info.Masks[0].FilterNo, 4);
    EXPECT_FALSE(info.Masks[0].Enable);
    EXPECT_STREQ(info.Masks[0].Name, "mask ä");
    EXPECT_EQ(info.Masks[0].Area.m_numNode, 4);
    EXPECT_EQ(info.Masks[0].Area.m_nodeList[3].m_y, 95);
    EXPECT_EQ(info.Combo.FilterNo, 2);
    EXPECT_STREQ(info.Combo.Name, "combo 2");
    EXPECT_EQ(info.Combo.Combo.m_filterNo[0], 1);
    EXPECT_EQ(info.Combo.Combo.m_filterNo[2], 255);
    EXPECT_EQ(info.Combo.Combo.m_interval[1], 9999u);
    EXPECT_EQ(info.Combo.Combo.m_sparseAlertInterval, 5);

    // A stale 9 shows that the failed lookup still writes the counts and the requested PackNo into
    // info.
    info.FilterCount = 9;
    EXPECT_EQ(m_meta.GetPackage(1, 2, info), DWB_ERR_NOT_FOUND);
    EXPECT_EQ(info.FilterCount, 0) << "counts are cleared before the lookup";
    EXPECT_EQ(info.Pack.PackNo, 2);
}

TEST_F(PackageStore, ListsArePagedAndBoundedByMaxCount) {
    SDwbFilterPackList packs[3];
    // A camera with no rows gives DWB_ERR_NOT_FOUND rather than a count of 0.
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 3, 0), DWB_ERR_NOT_FOUND);
    // Rows of packages 1, 1, 2, 1 in that order: each package is listed once, first seen first.
    ASSERT_EQ(m_meta.AddPackage(1, Pack(1, "one", 1), Filter(0, "a")), DWB_OK);
    ASSERT_EQ(m_meta.AddFilter(1, 1, Filter(1, "b")), DWB_OK);
    ASSERT_EQ(m_meta.AddPackage(1, Pack(2, "two", 1)), DWB_OK);
    for (int no = 2; no < 6; ++no) {
        ASSERT_EQ(m_meta.AddFilter(1, 1, Filter(no, "f")), DWB_OK);
    }
    // Package 3 belongs to camera 2 and must not appear in camera 1's list.
    ASSERT_EQ(m_meta.AddPackage(2, Pack(3, "other camera", 1)), DWB_OK);

    // A null array, a maxCount of 0 and a negative offset are each refused before any lookup.
    EXPECT_EQ(m_meta.GetPackageList(1, nullptr, 3, 0), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 0, 0), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 3, -1), DWB_ERR_INVALID_PARAM);

    // The 0x7f fill marks untouched entries: an int reads 0x7f7f7f7f wherever nothing was written.
    std::memset(packs, 0x7f, sizeof(packs));
    // A maxCount of 1 returns one entry and leaves package 2 out.
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 1, 0), 1);
    EXPECT_EQ(packs[0].PackNo, 1);
    EXPECT_STREQ(packs[0].PackName, "one");
    EXPECT_EQ(packs[1].PackNo, 0x7f7f7f7f) << "wrote beyond maxCount";

    std::memset(packs, 0x7f, sizeof(packs));
    // Camera 1 has seven rows but two distinct packages; package 2 comes from its header row, with
    // pin 42 and detection type 3.
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 3, 0), 2);
    EXPECT_EQ(packs[1].PackNo, 2);
    EXPECT_STREQ(packs[1].PackName, "two");
    EXPECT_EQ(packs[1].ZelPinNo, 42);
    EXPECT_EQ(packs[1].DetectionType, 3);
    EXPECT_EQ(packs[2].PackNo, 0x7f7f7f7f);

    // Paging keeps each package at its own index.
    std::memset(packs, 0x7f, sizeof(packs));
    // Offset 1 skips package 1 and leaves index 0 untouched, writes package 2 at index 1, and
    // still returns 2.
    EXPECT_EQ(m_meta.GetPackageList(1, packs, 3, 1), 2);
    EXPECT_EQ(packs[0].PackNo, 0x7f7f7f7f);
    EXPECT_EQ(packs[1].PackNo, 2);

    SDwbSetList set[6];
    EXPECT_EQ(m_meta.GetFilterList(1, 1, nullptr, 4, 0), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(m_meta.GetFilterList(1, 1, set, 0, 0), DWB_ERR_INVALID_PARAM);
    EXPECT_EQ(m_meta.GetMaskList(1, 1, set, 4, -2), DWB_ERR_INVALID_PARAM);
    // Package 1 has no masks, so the mask list reports DWB_ERR_NOT_FOUND.
    EXPECT_EQ(m_meta.GetMaskList(1, 1, set, 4, 0), DWB_ERR_NOT_FOUND);
    std::memset(set, 0x7f, sizeof(set));
    // Package 1 has six filters, numbered 0 to 5, so a maxCount of 4 returns the first four, each
    // with DetailType 2.
    EXPECT_EQ(m_meta.GetFilterList(1, 1, set, 4, 0), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set[i].FilterNo, i);
        EXPECT_EQ(set[i].DetailType, 2);
    }
    EXPECT_STREQ(set[1].Name, "b");
    EXPECT_EQ(set[4].FilterNo, 0x7f7f7f7f) << "wrote beyond maxCount";
}

TEST_F(PackageStore, LostConnectionAndTraces) {
    testkit::CTempDir dir;
    std::string path = dir.File("trace.txt");
    // Tracing goes to a file in a temporary directory, so its text can be read back after the
    // calls.
    ASSERT_TRUE(m_meta.OpenDebugLog(path.c_str()));
    ASSERT_EQ(m_meta.AddPackage(4, Pack(1, "p", 1), Filter(0, "f")), DWB_OK);
    EXPECT_EQ(m_meta.AddCombo(4, 1, Combo(0, 0, 4, 255)), DWB_ERR_INVALID_FILTER_NO);
    SDwbSetList set[2];
    SDwbFilterPackList packs[2];
    EXPECT_EQ(m_meta.GetFilterList(4, 1, set, 2, 0), 1);
    EXPECT_EQ(m_meta.GetPackageList(4, packs, 2, 0), 1);
    std::string text = testkit::ReadFile(path);
    // Traced lines begin with a tag such as [S] or [E] and name the method together with its
    // arguments, error or result.
    EXPECT_NE(text.find("[S] CSaveMeta::AddPackage(DevId=4, PackNo=1, FilterNo=0)"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("[E] CSaveMeta::AddCombo() DWB_ERR_INVALID_FILTER_NO, Unknown filter no=4."),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("[R} CSaveMeta::GetFilterList() return=1"), std::string::npos) << text;
    EXPECT_NE(text.find("[R] CSaveMeta::GetPackageList() return=1"), std::string::npos) << text;

    // After DropOtherSessions, writes, lists and deletes alike report DWB_ERR_DB_NOT_CONNECT
    // instead of a lookup result.
    m_db.DropOtherSessions();
    EXPECT_EQ(m_meta.AddPackage(4, Pack(2, "p", 1)), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(m_meta.AddFilter(4, 1, Filter(1, "f")), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(m_meta.GetPackageList(4, packs, 2, 0), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(m_meta.GetFilterList(4, 1, set, 2, 0), DWB_ERR_DB_NOT_CONNECT);
    EXPECT_EQ(m_meta.DelPackage(4, 1), DWB_ERR_DB_NOT_CONNECT);
}

}  // namespace
