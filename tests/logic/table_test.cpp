#include "logic/table.h"

#include <clocale>
#include <gtest/gtest.h>

#include "logic/conversion.h"

namespace cohensf2 {
namespace {

// The table character for character, as it must read in every locale.
const TableLineList kExpected = {
    "       f^2  =  eta_squared / ( 1.0 - eta_squared )",
    " ",
    " eta^2  0.00   0.01   0.02   0.03   0.04   0.05   0.06   0.07   0.08   0.09 ",
    " ",
    "  0.00  0.000  0.010  0.020  0.031  0.042  0.053  0.064  0.075  0.087  0.099",
    "  0.10  0.111  0.124  0.136  0.149  0.163  0.176  0.190  0.205  0.220  0.235",
    "  0.20  0.250  0.266  0.282  0.299  0.316  0.333  0.351  0.370  0.389  0.408",
    "  0.30  0.429  0.449  0.471  0.493  0.515  0.538  0.562  0.587  0.613  0.639",
    "  0.40  0.667  0.695  0.724  0.754  0.786  0.818  0.852  0.887  0.923  0.961",
    "  0.50  1.000  1.041  1.083  1.128  1.174  1.222  1.273  1.326  1.381  1.439",
    "  0.60  1.500  1.564  1.632  1.703  1.778  1.857  1.941  2.030  2.125  2.226",
    "  0.70  2.333  2.448  2.571  2.704  2.846  3.000  3.167  3.348  3.545  3.762",
    "  0.80  4.000  4.263  4.556  4.882  5.250  5.667  6.143  6.692  7.333  8.091",
    "  0.90  9.000 10.111 11.500 13.286 15.667 19.000 24.000 32.333 49.000 99.000",
};

TEST(Table, MatchesTheFixtureCharacterForCharacter) {
    const TableLineList lines = TableLines();
    for (std::size_t i = 0; i < kTableLineCount; ++i) EXPECT_EQ(lines[i], kExpected[i]) << "line " << i + 1;
}

TEST(Table, HasTheDocumentedShape) {
    const TableLineList lines = TableLines();
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    EXPECT_EQ(total, 888U);
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[2].size(), 76U);
    EXPECT_EQ(lines[2].back(), ' ');
    for (std::size_t i = 4; i < kTableLineCount; ++i) {
        EXPECT_EQ(lines[i].size(), 76U);
        EXPECT_NE(lines[i].back(), ' ');
        // Decimal points stand under the heading's decimal points.
        for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(lines[i][9 + 7 * k], '.') << i << "," << k;
    }
}

// Regression: a row value from double arithmetic (0.30000000000000004)
// makes the 0.36 cell read 0.563.
TEST(Table, HalfwayCellForPoint36ReadsEven) {
    EXPECT_EQ(TableLines()[7].substr(6 + 7 * 6, 7), "  0.562");
}

TEST(Table, IsTheSameInADecimalCommaLocaleAndAfterAConversion) {
    const TableLineList before = TableLines();
    (void)ComputeResultLine("0,9", ',');
    if (std::setlocale(LC_ALL, "da_DK.UTF-8") == nullptr) GTEST_SKIP() << "da_DK.UTF-8 is not generated";
    const TableLineList in_danish = TableLines();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(in_danish, before);
}

// The cell's sum is formed in extended and then rounded; in double it
// would differ by one unit in the last place in these eight cells. No
// printed f^2 shows that, so the sums' bits are pinned here.
TEST(Table, CellSumsAreExtendedNotDouble) {
    struct Cell {
        unsigned row, column;
        double extended_sum, double_sum;
    };
    const Cell cells[] = {
        {1, 5, 0x1.3333333333333p-3, 0x1.3333333333334p-3}, {3, 3, 0x1.51eb851eb851fp-2, 0x1.51eb851eb851ep-2},
        {4, 9, 0x1.f5c28f5c28f5dp-2, 0x1.f5c28f5c28f5cp-2}, {5, 7, 0x1.23d70a3d70a3dp-1, 0x1.23d70a3d70a3ep-1},
        {6, 6, 0x1.51eb851eb851fp-1, 0x1.51eb851eb851ep-1}, {7, 7, 0x1.8a3d70a3d70a3p-1, 0x1.8a3d70a3d70a4p-1},
        {8, 7, 0x1.bd70a3d70a3d7p-1, 0x1.bd70a3d70a3d8p-1}, {9, 6, 0x1.eb851eb851eb9p-1, 0x1.eb851eb851eb8p-1},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(TableEtaSquared(c.row, c.column), c.extended_sum) << c.row << "," << c.column;
        EXPECT_NE(c.extended_sum, c.double_sum);
    }
    // Every other cell is the same either way, and the corner cells are exact.
    EXPECT_EQ(TableEtaSquared(0, 0), 0.0);
    EXPECT_EQ(TableEtaSquared(3, 6), 0.36);
    EXPECT_EQ(TableEtaSquared(9, 9), 0.99);
}

TEST(Table, TextIsTheLinesWithCrLf) {
    const std::string text = TableText();
    EXPECT_EQ(text.size(), 916U);
    EXPECT_EQ(text.substr(0, 7), "       ");
    EXPECT_EQ(text.substr(text.size() - 8), "99.000\r\n");
}

}  // namespace
}  // namespace cohensf2
