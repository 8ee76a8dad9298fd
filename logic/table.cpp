#include "logic/table.h"

#include <cstdint>

#include "logic/conversion.h"
#include "logic/extended.h"

namespace cohensf2 {

namespace {
// Exact extended constants: the nearest values to 0.01 and 0.1, written as
// 64-bit significands times powers of two.
constexpr long double kExtendedHundredth = 0xA3D70A3D70A3D70Ap-70L;
constexpr long double kExtendedTenth = 0xCCCCCCCCCCCCCCCDp-67L;
constexpr int kSteps = 10;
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

    ExtendedPrecisionScope fp;
    std::string heading = " eta^2";
    for (int i = 0; i < kSteps; ++i) {
        const auto column = static_cast<double>(static_cast<long double>(i) * kExtendedHundredth);
        heading += FormatFixed(column, 6, 2);
        heading += ' ';
    }
    lines[2] = std::move(heading);

    for (int j = 0; j < kSteps; ++j) {
        const auto row = static_cast<double>(static_cast<long double>(j) * kExtendedTenth);
        std::string line = FormatFixed(row, 6, 2);
        for (int k = 0; k < kSteps; ++k) {
            const long double product = static_cast<long double>(k) * kExtendedHundredth;
            const auto x = static_cast<double>(product + static_cast<long double>(row));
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
