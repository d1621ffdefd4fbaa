// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/scan_tables.h"

#include <gtest/gtest.h>

namespace salvora {
namespace {

// Collects column c from every row, top to bottom, through cell(); a column past the last one
// gives empty strings, as the cell test below shows.
std::vector<std::string> column(const TextTable& table, std::size_t c) {
    std::vector<std::string> cells;
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        cells.push_back(table.cell(r, c));
    return cells;
}

// The two volume tables are checked only by column count and a few header positions; the others by
// their full header lists.
TEST(ScanTables, HaveTheirColumnsInOrder) {
    ScanTables tables;
    EXPECT_EQ(tables.FoundFolderTable.headers(),
              (std::vector<std::string>{"Name", "sector", "self", "parent", "date", "time", "size", "attr",
                                        "sysID", "Type", "Deleted", "Cluster0Start"}));
    EXPECT_EQ(tables.NtfsItemTable.headers(),
              (std::vector<std::string>{"Sector", "name", "size", "date", "time", "type"}));
    EXPECT_EQ(tables.TreeLinkTable.headers(), (std::vector<std::string>{"Self_Clu", "TreeItem"}));
    EXPECT_EQ(tables.DirectoryTable.headers(),
              (std::vector<std::string>{"Sector", "Self Cluster", "Parent Cluster", "File System", "Date",
                                        "Time", "First Run", "Cluster0Start"}));
    EXPECT_EQ(tables.VolumeParamTableFound.columnCount(), 11u);
    EXPECT_EQ(tables.VolumeParamTable.columnCount(), 12u);
    EXPECT_EQ(tables.VolumeParamTable.headers().back(), "End Sector");
    EXPECT_EQ(tables.VolumeParamTable.headers()[10], "PartType");
    EXPECT_EQ(tables.DriveTable.headers(),
              (std::vector<std::string>{"Drive", "Part", "St_Sec", "End_Sec", "Clus0", "Drive_E_Sec"}));
}

TEST(ScanTables, StartingAModeEmptiesAllSeven) {
    ScanTables tables;
    // Each table gets a two-cell row, even where it has more columns, so clearAll is tested on
    // rows that do not match their headers.
    for (TextTable* t :
         {&tables.FoundFolderTable, &tables.NtfsItemTable, &tables.TreeLinkTable, &tables.DirectoryTable,
          &tables.VolumeParamTableFound, &tables.VolumeParamTable, &tables.DriveTable})
        t->appendRow({"1", "2"});
    // clearAll must drop every row but keep the headers, which both checks below rely on.
    tables.clearAll();
    for (const TextTable* t :
         {&tables.FoundFolderTable, &tables.NtfsItemTable, &tables.TreeLinkTable, &tables.DirectoryTable,
          &tables.VolumeParamTableFound, &tables.VolumeParamTable, &tables.DriveTable}) {
        EXPECT_EQ(t->rowCount(), 0u);
        EXPECT_FALSE(t->headers().empty());
    }
}

TEST(TextTable, CellsAreTextAndEmptyDiffersFromZero) {
    TextTable table({"a", "b", "c"});
    // appendRow returns the new row's index, here 0 for the first row.
    std::size_t row = table.appendRow({"0", "", "x"});
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(table.cell(0, 0), "0");
    EXPECT_EQ(table.cell(0, 1), "");
    table.setCell(0, 1, "7");
    EXPECT_EQ(table.cell(0, 1), "7");
    // Cells outside the table read empty and ignore writes.
    table.setCell(5, 0, "lost");
    // Column 9 is past the three headers, so this write is dropped like the one to row 5.
    table.setCell(0, 9, "lost");
    EXPECT_EQ(table.cell(5, 0), "");
    EXPECT_EQ(table.cell(0, 9), "");
    // The dropped writes must not grow the table.
    EXPECT_EQ(table.rowCount(), 1u);
}

TEST(TextTable, DeletingARowMovesLaterRowsUp) {
    TextTable table({"n"});
    for (const char* n : {"a", "b", "c"})
        table.appendRow({n});
    table.deleteRow(1);
    // Row 10 is past the end of the two remaining rows, and deleting it changes nothing.
    table.deleteRow(10);
    EXPECT_EQ(column(table, 0), (std::vector<std::string>{"a", "c"}));
}

TEST(TextTable, SortsNumericallyByLeadingDigitsWithTheClamp) {
    TextTable table({"key", "tag"});
    for (auto [key, tag] :
         std::initializer_list<std::pair<const char*, const char*>>{{"10", "ten"},
                                                                    {"9", "nine"},
                                                                    {"4294967295", "max-unsigned"},
                                                                    {"2147483646", "below-max"},
                                                                    {"12abc", "twelve"},
                                                                    {"", "empty"},
                                                                    {"-3", "minus"}})
        table.appendRow({key, tag});
    // The keys sort as -3, then the empty key, then 9, 10, 12 (from "12abc"), 2147483646 and
    // finally 4294967295, which is clamped to 2147483647.
    table.sortByColumn(0);
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"minus", "empty", "nine", "ten", "twelve",
                                                          "below-max", "max-unsigned"}));
    // 4294967295 counts as the largest signed 32-bit value, equal to a cell holding that value.
    table.appendRow({"2147483647", "max-signed"});
    table.sortByColumn(0);
    // After the clamp, "4294967295" and "2147483647" have equal keys, so rows 6 and 7 keep the
    // order they were appended in.
    EXPECT_EQ(table.cell(5, 1), "below-max");
    EXPECT_EQ(table.cell(6, 1), "max-unsigned");
    EXPECT_EQ(table.cell(7, 1), "max-signed");
}

} // namespace
} // namespace salvora
