// The ready-made table of f^2 for eta^2 = 0.00 .. 0.99: fourteen fixed lines.
#pragma once

#include <array>
#include <string>

namespace cohensf2 {

inline constexpr std::size_t kTableLineCount = 14;
using TableLineList = std::array<std::string, kTableLineCount>;

// The fourteen lines, without terminators (888 characters in all):
//   [0]  "       f^2  =  eta_squared / ( 1.0 - eta_squared )"
//   [1]  " "
//   [2]  " eta^2  0.00   0.01 ...   0.09 "      (76 characters, ends in a space)
//   [3]  " "
//   [4]  "  0.00  0.000  0.010  0.020 ...  0.099"   (76 characters)
//   ...
//   [13] "  0.90  9.000 10.111 11.500 ... 49.000 99.000"
// Row value j * tenth and column value k * hundredth are formed in extended
// precision from the extended constants nearest 0.1 and 0.01, the cell's
// eta^2 as (k * hundredth + row) in extended, rounded to double, then
// EtaSquaredToFSquared. So the cell for 0.36 reads 0.562, not 0.563.
// Identical on every call, in every locale.
TableLineList TableLines();

// The eta^2 of the cell in row `row` (tenths) and column `column`
// (hundredths), each 0 to 9, exactly as TableLines forms it. In eight
// cells it differs by one unit in the last place from the same sum in
// double arithmetic, though the printed f^2 of none of them does (each
// lies far from a rounding boundary of three decimals):
//   TableEtaSquared(1, 5) -> 0x1.3333333333333p-3   (in double: ...334p-3)
//   TableEtaSquared(9, 6) -> 0x1.eb851eb851eb9p-1   (in double: ...eb8p-1)
double TableEtaSquared(unsigned row, unsigned column);

// The table as the table window holds it and saves it unchanged: every
// line followed by CR LF. 916 bytes.
std::string TableText();

}  // namespace cohensf2
