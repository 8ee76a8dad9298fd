#include "logic/table.h"

#include <cstdint>

#include "logic/conversion.h"
#include "logic/extended.h"

namespace cohensf2 {

namespace {
// Exact extended constants: the nearest values to 0.01 and 0.1, written as
// 64-bit significands times powers of two.
constexpr Extended kExtendedHundredth = Extended::FromNormal(0xA3D70A3D70A3D70A, -70);
constexpr Extended kExtendedTenth = Extended::FromNormal(0xCCCCCCCCCCCCCCCD, -67);
constexpr unsigned kSteps = 10;
}  // namespace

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

    std::string heading = " eta^2";
    for (unsigned i = 0; i < kSteps; ++i) {
        const double column = (Extended::FromUnsigned(i) * kExtendedHundredth).ToDouble();
        heading += FormatFixed(column, 6, 2);
        heading += ' ';
    }
    lines[2] = std::move(heading);

    for (unsigned j = 0; j < kSteps; ++j) {
        const double row = (Extended::FromUnsigned(j) * kExtendedTenth).ToDouble();
        std::string line = FormatFixed(row, 6, 2);
        for (unsigned k = 0; k < kSteps; ++k) {
            const Extended product = Extended::FromUnsigned(k) * kExtendedHundredth;
            const double x = (product + Extended::FromDouble(row)).ToDouble();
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
