// Conversion of one typed eta-squared text into the main window's result
// line, f^2 = eta^2 / (1 - eta^2) to three decimals.
//
// The arithmetic is bit-exact: the text is read into the 80-bit extended
// format, rounded to a double x, and f is formed from x with the difference
// and the quotient in extended precision (see Extended, which does that
// arithmetic on integers). Results are the same on every architecture and
// never depend on, or touch, the caller's floating-point state.
//
// Examples, with ',' as the decimal separator (the result line is " f^2 ="
// followed by f in a field of at least six characters):
//   "0,25"                 -> " f^2 = 0.333"
//   "0,36"                 -> " f^2 = 0.562"   (f is exactly 0.5625: ties go to even)
//   "0,05882352941176471"  -> " f^2 = 0.062"   (f is exactly 0.0625)
//   "-0"                   -> " f^2 =-0.000"
//   "0,9999999999999999"   -> " f^2 =9007199254740991.000"
//   " 0,25 ", "+0,25", "25e-2", "2,5E-1", "000,25"   -> " f^2 = 0.333"
//   "," -> " f^2 = 0.000"         "1e" -> treated as "1"
//   "0.25", "abc", "   ", "1e5000", "1e4933"        -> EConvertError
//   "1e400", "1,8e308", "1e4932"                     -> EOverflow
//   "1", "0,99999999999999999"                       -> kNotBelowOneLine
#pragma once

#include <string>
#include <string_view>

namespace cohensf2 {
// Only the functions that take or give extended values need its
// definition (logic/extended.h); the windows and the batch tool do not.
class Extended;
}  // namespace cohensf2

namespace cohensf2 {

// ---- Reading the number -------------------------------------------------
//
// Grammar, read left to right (S is the separator):
//   spaces* [+|-] digits* [S digits*] [(E|e) [+|-] digits*] spaces*
// with at least one digit or S before the exponent. Only the space 0x20
// counts as blank. Exponent digits are read until the value reaches 500
// or more; a digit after that is left unread and makes the text invalid
// ("1e4999" is read in full, "1e5000" is not). An exponent without digits
// is 0. Hexadecimal, INF, NAN and thousands separators are never accepted.
//
// Value: N = N*10 + digit over all digits (S skipped), each step rounded
// to extended; N is then scaled by 10^p, p = exponent - fraction digits,
// with at most three correctly rounded power-of-ten factors (see
// PowerOfTenFactor); p <= -5120 gives zero. A "-" negates, so "-0" is -0.
// Any extended overflow makes the text invalid; underflow is silent.

enum class ReadStatus { kOk, kInvalid };

// Reads `text` by the grammar above. On kInvalid `value` is unspecified.
ReadStatus ReadExtendedNumber(std::string_view text, char separator, Extended& value) noexcept;

// The extended value nearest to 10^k, for the three factor families the
// scaling uses: k in 0..31, k = 32*i for i in 1..15, k = 512*i for i in
// 1..9. Taken from a table of correctly rounded constants, never built by
// repeated multiplication. Returns 0 for any other k.
//   PowerOfTenFactor(1)    -> 0xA000000000000000 * 2^-60   (exact up to 10^27)
//   PowerOfTenFactor(28)   -> 0x813F3978F8940984 * 2^30    (rounded down)
//   PowerOfTenFactor(4608) -> 0xAE3511626ED559F0 * 2^15244
Extended PowerOfTenFactor(int k) noexcept;

// ---- The formula and the line --------------------------------------------

// f = x / (1 - x) for a double x below 1 (a precondition, not checked in
// release builds): d = 1 - x and q = x / d are each
// rounded to extended, then q is rounded to double. Cannot fail.
// 0.36 -> 0.5625 exactly; 0.05882352941176471 -> 0.0625 exactly.
double EtaSquaredToFSquared(double x) noexcept;

// Fixed-point text of the exact value of `value` with `decimals` digits
// (0 to 80) after a '.', ties to even, padded on the left with spaces to `width`
// and never cut. A set sign bit always prints "-" (so -0.0 -> "-0.000").
// Independent of the C locale. FormatFixed(0.5625, 6, 3) == " 0.562".
std::string FormatFixed(double value, int width, int decimals);

inline constexpr std::string_view kResultPrefix = " f^2 =";

// What the result label shows for a value that is 1 or more once rounded to
// a double: the formula does not apply there. Deliberately not a number.
inline constexpr std::string_view kNotBelowOneLine = "η² skal være mindre end 1";

enum class ConversionStatus { kOk, kNotANumber, kOverflow };

// Non-throwing core of ComputeResultLine: on kOk `line` holds the result
// line; otherwise `line` is left unchanged.
ConversionStatus TryComputeResultLine(std::string_view text, char separator, std::string& line);

// The result line for `text`, read with `separator`. The main window
// never passes an empty text; it would throw EConvertError.
// Throws EConvertError("'<text>' is not a valid floating point value"), with
// the text exactly as given, blanks and all, for a text that is not a
// number, and EOverflow("Floating point overflow") for a
// number too large for a double.
std::string ComputeResultLine(std::string_view text, char separator);

// As above, with the current LocaleDecimalSeparator().
std::string ComputeResultLine(std::string_view text);

// The messages the two failures carry.
std::string NotAValidFloatMessage(std::string_view text);
inline constexpr std::string_view kFloatingPointOverflowMessage = "Floating point overflow";

// ---- The user's decimal separator ------------------------------------------

// The program-wide separator used for reading typed numbers: the value
// last read by RefreshLocaleDecimalSeparator(), which runs on first use.
char LocaleDecimalSeparator();

// Re-reads the separator from the user's numeric locale (LC_ALL, else
// LC_NUMERIC, else LANG, as the C library resolves them). Call again when
// the user's settings change. Returns the new value.
char RefreshLocaleDecimalSeparator();

// The separator a locale's decimal-point text gives: that byte when the
// text is one byte long, else '.' (a text is read byte by byte, and a
// multi-byte separator such as U+066B could never be typed as one).
//   ","  -> ','     "."  -> '.'     "\xd9\xab" (U+066B) -> '.'
//   ""   -> '.'     null -> '.'
char SeparatorFromDecimalPoint(const char* decimal_point);

// The decimal separator of the named locale ("" for the user's), without
// touching the process's C locale, by SeparatorFromDecimalPoint; '.' for
// an unknown locale.
char DecimalSeparatorOfLocale(const char* locale_name);

}  // namespace cohensf2
