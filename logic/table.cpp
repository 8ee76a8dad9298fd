#include "logic/table.h"

#include <array>
#include <cstdint>

#include "logic/contract.h"
#include "logic/conversion.h"
#include "logic/extended.h"

namespace cohensf2 {

namespace {
// Exact extended constants: the nearest values to 0.01 and 0.1, written as
// 64-bit significands times powers of two.
constexpr Extended kExtendedHundredth = Extended::FromNormal(0xA3D70A3D70A3D70A, -70);
constexpr Extended kExtendedTenth = Extended::FromNormal(0xCCCCCCCCCCCCCCCD, -67);
constexpr unsigned kSteps = 10;

Extended Hundredths(unsigned column) { return Extended::FromUnsigned(column) * kExtendedHundredth; }
double Tenths(unsigned row) { return (Extended::FromUnsigned(row) * kExtendedTenth).ToDouble(); }
// The cell's eta^2: the sum in extended, then rounded to double.
double CellEtaSquared(const Extended& hundredths, double row) {
    return (hundredths + Extended::FromDouble(row)).ToDouble();
}
}  // namespace

double TableEtaSquared(unsigned row, unsigned column) {
    COHENSF2_EXPECTS(row < kSteps && column < kSteps);
    return CellEtaSquared(Hundredths(column), Tenths(row));
}

TableLineList TableLines() {
    TableLineList lines;
    lines[0] = "       f^2  =  eta_squared / ( 1.0 - eta_squared )";
    // GCC 12 at -O3 warns of an overlapping memcpy inside std::string's
    // assignment of a one-character literal: a false positive, GCC PR 105329.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    lines[1] = " ";
    lines[3] = " ";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // k * hundredth, the same in the heading and in every row: made once.
    std::array<Extended, kSteps> hundredths;
    std::string heading = " eta^2";
    for (unsigned i = 0; i < kSteps; ++i) {
        hundredths[i] = Hundredths(i);
        heading += FormatFixed(hundredths[i].ToDouble(), 6, 2);
        heading += ' ';
    }
    lines[2] = std::move(heading);

    for (unsigned j = 0; j < kSteps; ++j) {
        const double row = Tenths(j);
        std::string line = FormatFixed(row, 6, 2);
        for (unsigned k = 0; k < kSteps; ++k) {
            const double x = CellEtaSquared(hundredths[k], row);
            line += FormatFixed(EtaSquaredToFSquared(x), 7, 3);
        }
        lines[static_cast<std::size_t>(4 + j)] = std::move(line);
    }
    return lines;
}

std::string TableText() {
    std::string text;
    text.reserve(916);
    for (const std::string& line : TableLines()) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace cohensf2
