/*
 * Recomputes the conversion of a text to its f^2 line with MPFR and GMP, rounding after each step
 * as an x87 unit does. The text is split into tokens, its digits are gathered into one number and
 * scaled by powers of ten, and the result goes to double before the formula is worked out and
 * printed from an exact rational. Single operations take another path: stored fields become MPFR
 * numbers, pass through the same rounding helper and are turned back into fields. That helper
 * narrows MPFR's exponent range for one operation and then restores it, so conversions outside it
 * run in the wide range.
 */
#include "tests/reference/reference.h"

#include <cmath>
#include <gmp.h>
#include <mpfr.h>
#include <optional>
#include <vector>

namespace cohensf2::reference {
namespace {

constexpr mpfr_prec_t kExtendedPrecision = 64;
// MPFR keeps significands in [0.5, 1), so this exponent puts the largest finite value just below
// 2^16384.
constexpr mpfr_exp_t kExtendedEmax = 16384;
constexpr mpfr_exp_t kExtendedEmin = -16444;  // subnormals down to 2^-16445

// One MPFR number living in the emulated extended format.
class Ext {
public:
    // mpfr_init2 leaves a NaN, so the zero is set explicitly; Compute starts gathering digits from
    // it.
    Ext() { mpfr_init2(v_, kExtendedPrecision); mpfr_set_zero(v_, 1); }
    ~Ext() { mpfr_clear(v_); }
    // The number owns memory that the destructor clears, so a copied handle would be cleared
    // twice.
    Ext(const Ext&) = delete;
    Ext& operator=(const Ext&) = delete;
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

private:
    mpfr_t v_;
};

// Round the exact result of `op` into the extended format, as the x87 does.
template <typename Op>
void Round(Ext& out, Op op) {
    const mpfr_exp_t old_min = mpfr_get_emin();
    const mpfr_exp_t old_max = mpfr_get_emax();
    mpfr_set_emin(kExtendedEmin);
    mpfr_set_emax(kExtendedEmax);
    mpfr_clear_flags();
    int t = op(out.get());
    // t is the ternary value, the side of the exact result on which the rounded one lies.
    // mpfr_subnormalize needs it to shorten a subnormal as if there had been only one rounding;
    // with t lost, a tie could go the wrong way.
    t = mpfr_check_range(out.get(), t, MPFR_RNDN);
    mpfr_subnormalize(out.get(), t, MPFR_RNDN);
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
}

// The exact power of ten rounded once to 64 bits.
void ExactPowerOfTen(Ext& out, long k) {
    Round(out, [k](mpfr_ptr r) {
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(k));
        const int t = mpfr_set_z(r, p, MPFR_RNDN);
        mpz_clear(p);
        return t;
    });
}

struct Tokens {
    bool negative = false;
    std::string digits;       // integer and fraction digits, in order
    long fraction_digits = 0;
    long exponent = 0;
};

// The grammar, written as a sequence of "take while" steps on a cursor.
std::optional<Tokens> Tokenize(std::string_view t, char sep) {
    Tokens tok;
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    // The comparison is made on the sign character before i moves past it, so '+' is consumed too
    // and leaves negative false.
    if (t[i] == '+' || t[i] == '-') tok.negative = t[i++] == '-';
    const std::size_t int_begin = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    tok.digits.assign(t.substr(int_begin, i - int_begin));
    bool any = i > int_begin;
    if (i < t.size() && t[i] == sep) {
        // A separator counts as a number even with no digit beside it: a lone separator gives
        // empty digits and the value 0.
        any = true;
        const std::size_t frac_begin = ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        tok.digits.append(t.substr(frac_begin, i - frac_begin));
        tok.fraction_digits = static_cast<long>(i - frac_begin);
    }
    if (!any) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        long e = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            e = e * 10 + (t[i] - '0');
            // Stops after the digit that brings e to 500 or more. 4999 passes, since 499 is still
            // below the limit, but 5000 stops at 500 and its last digit then fails the tail check.
            // An 'e' without digits means exponent 0.
            if (e >= 500) { ++i; break; }
        }
        tok.exponent = neg ? -e : e;
    }
    const std::size_t tail = t.find_first_not_of(' ', i);
    if (tail != std::string_view::npos) return std::nullopt;
    return tok;
}

}  // namespace

void NearestExtendedPowerOfTen(int k, unsigned long long& significand, long& exponent) {
    Ext v;
    ExactPowerOfTen(v, k);
    mpz_t m;
    mpz_init(m);
    // With 64 bits of precision the integer has its top bit set: k = 1 gives 0xA000000000000000
    // and exponent -60.
    exponent = static_cast<long>(mpfr_get_z_2exp(m, v.get()));
    significand = mpz_get_ui(m);
    mpz_clear(m);
}

// value must be finite, since a rational cannot hold infinity or NaN. Width only pads; longer text
// is not cut.
std::string FixedText(double value, int width, int decimals) {
    mpq_t q;
    mpq_init(q);
    mpq_set_d(q, std::fabs(value));
    mpz_t scale, num, rem, twice;
    mpz_inits(scale, num, rem, twice, nullptr);
    mpz_ui_pow_ui(scale, 10, static_cast<unsigned long>(decimals));
    mpz_mul(num, mpq_numref(q), scale);
    mpz_fdiv_qr(num, rem, num, mpq_denref(q));  // num = floor, rem = leftover
    mpz_mul_2exp(twice, rem, 1);
    const int c = mpz_cmp(twice, mpq_denref(q));
    // Doubling the remainder compares it with one half without any division. 0.0625 to 3 decimals
    // is 62.5, and the even 62 stays; 0.1875 is 187.5, and the odd 187 becomes 188.
    if (c > 0 || (c == 0 && mpz_odd_p(num))) mpz_add_ui(num, num, 1);
    std::vector<char> buf(mpz_sizeinbase(num, 10) + 2);
    std::string digits = mpz_get_str(buf.data(), 10, num);
    while (digits.size() < static_cast<std::size_t>(decimals) + 1) digits.insert(0, "0");
    // The digits were padded to at least decimals + 1, so one always stands before the point: 5
    // with 3 decimals becomes 0005 and then 0.005.
    std::string text = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) text += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    // The sign comes from the value, not the rounded digits, so -0.0001 to 3 decimals reads
    // -0.000.
    if (std::signbit(value)) text.insert(0, "-");
    if (text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    mpz_clears(scale, num, rem, twice, nullptr);
    mpq_clear(q);
    return text;
}

namespace {

// The value of the fields, exactly (64 bits hold any significand).
void SetFromBits(mpfr_ptr r, const ExtendedBits& a) {
    if (a.biased_exponent == 0x7FFF) {
        if (a.IsNaN()) mpfr_set_nan(r);
        else mpfr_set_inf(r, a.negative ? -1 : 1);
        return;
    }
    // 16446 is the bias 16383 plus the 63 fraction bits of the integer significand. For 1.0 the
    // field is 16383, giving 2^63 * 2^-63. Subnormals share the scale of field 1.
    const long exponent = (a.biased_exponent == 0 ? 1L : static_cast<long>(a.biased_exponent)) - 16446L;
    mpz_t m;
    mpz_init(m);
    mpz_import(m, 1, 1, sizeof a.significand, 0, 0, &a.significand);
    mpfr_set_z_2exp(r, m, exponent, MPFR_RNDN);  // exact: 64 bits of precision
    mpz_clear(m);
    if (a.negative) mpfr_neg(r, r, MPFR_RNDN);
}

ExtendedBits BitsOf(mpfr_srcptr r) {
    ExtendedBits out;
    out.negative = mpfr_signbit(r) != 0;
    // The quiet NaN with its sign set is what the x87 itself produces for an invalid operation.
    if (mpfr_nan_p(r)) return {true, 0x7FFF, std::uint64_t{3} << 62};
    if (mpfr_inf_p(r)) return {out.negative, 0x7FFF, std::uint64_t{1} << 63};
    if (mpfr_zero_p(r)) return out;
    mpz_t m;
    mpz_init(m);
    long exponent = static_cast<long>(mpfr_get_z_2exp(m, r));
    mpz_abs(m, m);
    // Bring the significand to 64 bits exactly, then into the field layout.
    const long bits = static_cast<long>(mpz_sizeinbase(m, 2));
    if (bits < 64) {
        mpz_mul_2exp(m, m, static_cast<unsigned long>(64 - bits));
        exponent -= 64 - bits;
    } else if (bits > 64) {
        mpz_fdiv_q_2exp(m, m, static_cast<unsigned long>(bits - 64));  // only zeros go
        exponent += bits - 64;
    }
    long biased = exponent + 16446;
    if (biased <= 0) {
        // Undoes the normalization of a subnormal. For 2^-16445 biased is -62, so 2^63 shifts
        // right by 63 and leaves 1. Nothing is lost if the value has already been through Round.
        mpz_fdiv_q_2exp(m, m, static_cast<unsigned long>(1 - biased));
        biased = 0;
    }
    std::size_t count = 0;
    std::uint64_t significand = 0;
    mpz_export(&significand, &count, 1, sizeof significand, 0, 0, m);
    mpz_clear(m);
    out.biased_exponent = static_cast<std::uint16_t>(biased);
    out.significand = significand;
    return out;
}

}  // namespace

ExtendedBits Apply(Operation op, const ExtendedBits& a, const ExtendedBits& b) {
    mpfr_t x, y;
    mpfr_init2(x, kExtendedPrecision);
    mpfr_init2(y, kExtendedPrecision);
    SetFromBits(x, a);
    SetFromBits(y, b);
    Ext r;
    Round(r, [&](mpfr_ptr out) {
        switch (op) {
            case Operation::kMultiply: return mpfr_mul(out, x, y, MPFR_RNDN);
            case Operation::kDivide: return mpfr_div(out, x, y, MPFR_RNDN);
            case Operation::kAdd: return mpfr_add(out, x, y, MPFR_RNDN);
            case Operation::kSubtract: return mpfr_sub(out, x, y, MPFR_RNDN);
        }
        return 0;
    });
    mpfr_clears(x, y, nullptr);
    return BitsOf(r.get());
}

double RoundToDouble(const ExtendedBits& a) {
    Ext x;
    SetFromBits(x.get(), a);
    return mpfr_get_d(x.get(), MPFR_RNDN);
}

Result Compute(std::string_view text, char separator, std::string_view not_below_one_line) {
    const std::optional<Tokens> tok = Tokenize(text, separator);
    if (!tok) return {Outcome::kNotANumber, ""};

    Ext n;
    for (char d : tok->digits) {
        // Multiplying and adding are rounded separately, so long digit strings collect the same
        // small errors as stepwise extended arithmetic. MPFR allows the result to overlap an
        // operand.
        Round(n, [&](mpfr_ptr r) { return mpfr_mul_ui(r, n.get(), 10, MPFR_RNDN); });
        Round(n, [&](mpfr_ptr r) { return mpfr_add_ui(r, n.get(), static_cast<unsigned long>(d - '0'), MPFR_RNDN); });
        if (mpfr_inf_p(n.get())) return {Outcome::kNotANumber, ""};
    }
    // The fraction digits were gathered as integer digits and are taken back here: "0,36" gives 36
    // and p = -2.
    const long p = tok->exponent - tok->fraction_digits;
    const long a = p < 0 ? -p : p;
    // From here on the largest part would be 10^5120, which is infinite in this format.
    if (p <= -5120) {
        mpfr_set_zero(n.get(), 1);
    } else if (p != 0) {
        // Splits a into three exponents, applied smallest first with a rounding each: 100 gives 4,
        // 96 and 0. Another order or split could change the last bit.
        const long parts[3] = {a % 32, 32 * ((a / 32) % 16), 512 * (a / 512)};
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && parts[i] == 0) continue;
            Ext factor;
            ExactPowerOfTen(factor, parts[i]);
            Round(n, [&](mpfr_ptr r) {
                return p > 0 ? mpfr_mul(r, n.get(), factor.get(), MPFR_RNDN)
                             : mpfr_div(r, n.get(), factor.get(), MPFR_RNDN);
            });
        }
    }
    if (mpfr_inf_p(n.get())) return {Outcome::kNotANumber, ""};
    if (tok->negative) mpfr_neg(n.get(), n.get(), MPFR_RNDN);

    const double x = mpfr_get_d(n.get(), MPFR_RNDN);
    // Finite in the extended format but too large for a double, such as 1e400.
    if (std::isinf(x)) return {Outcome::kOverflow, ""};
    // Also keeps 1 - x from being zero in the division below.
    if (!(x < 1.0)) return {Outcome::kLine, std::string(not_below_one_line)};

    Ext xe, d, q;
    // Starts again from the double, not from n, so the precision lost in that rounding stays lost.
    // For 0.5 the line is " f^2 = 1.000".
    Round(xe, [&](mpfr_ptr r) { return mpfr_set_d(r, x, MPFR_RNDN); });
    Round(d, [&](mpfr_ptr r) { return mpfr_ui_sub(r, 1, xe.get(), MPFR_RNDN); });
    Round(q, [&](mpfr_ptr r) { return mpfr_div(r, xe.get(), d.get(), MPFR_RNDN); });
    const double f = mpfr_get_d(q.get(), MPFR_RNDN);
    return {Outcome::kLine, " f^2 =" + FixedText(f, 6, 3)};
}

}  // namespace cohensf2::reference
