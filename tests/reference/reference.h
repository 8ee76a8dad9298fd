// An independent model of the conversion, for differential tests: GNU MPFR
// emulates the 80-bit format (64-bit precision, the x87 exponent range,
// subnormals) and GMP rationals print the double, so none of the
// production code's x87 arithmetic, constant table or std::to_chars is
// involved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cohensf2::reference {

enum class Outcome { kLine, kNotANumber, kOverflow };

struct Result {
    Outcome outcome;
    std::string line;  // the result line for kLine, "" otherwise
};

// The whole conversion of one text. `not_below_one_line` is what the
// result is for a value of 1 or more.
Result Compute(std::string_view text, char separator, std::string_view not_below_one_line);

// The extended value nearest to 10^k, as significand and binary exponent
// (value = significand * 2^exponent, significand with its top bit set).
void NearestExtendedPowerOfTen(int k, unsigned long long& significand, long& exponent);

// Exact "%w.df" text of a double, ties to even, via GMP rationals.
std::string FixedText(double value, int width, int decimals);

// ---- Single operations in the extended format ------------------------------

// An extended value by its three stored fields, as the x87 keeps them.
struct ExtendedBits {
    bool negative = false;
    std::uint16_t biased_exponent = 0;
    std::uint64_t significand = 0;
    bool IsNaN() const { return biased_exponent == 0x7FFF && significand != std::uint64_t{1} << 63; }
    friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

enum class Operation { kMultiply, kDivide, kAdd, kSubtract };

// One operation, its exact result rounded once to the extended format
// (nearest, ties to even, subnormals, overflow to infinity).
ExtendedBits Apply(Operation op, const ExtendedBits& a, const ExtendedBits& b);
// The extended value rounded to the nearest double, ties to even.
double RoundToDouble(const ExtendedBits& a);

}  // namespace cohensf2::reference
