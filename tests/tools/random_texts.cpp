// Prints N random texts, one a line, for comparing cohensf2-batch's answers
// between architectures: numbers of every size and shape the reader knows,
// halfway cases, the edges of the double and extended ranges, and some junk.
// Usage: random_texts N SEED SEPARATOR
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// With n of 0 the result is empty. Leading zeros are as likely as other digits, so "007" can come
// out.
std::string Digits(std::mt19937_64& rng, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
}

// One text in six is a fixed edge case and one in six a short fraction. The rest are put together
// piece by piece, where each piece may be absent, so an empty text or a lone sign can occur.
std::string Text(std::mt19937_64& rng, char sep) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Written with a comma throughout; case 0 swaps in the separator asked for.
    static const char* const kEdges[] = {
        "0,36", "0,05882352941176471", "0,9999999", "0,9999999999999999", "0,99999999999999995",
        "1e-4951", "3,6e-4951", "1,8e-4951", "1,189731495357231765e4932", "1,189731495357231766e4932",
        "2,2250738585072014e-308", "2,4703282292062327e-324", "2,4703282292062328e-324",
        "1,7976931348623157e308", "1,7976931348623158e308", "1,7976931348623159e308", "1e400", "1e4999",
    };
    std::string t;
    switch (pick(6)) {
        case 0:
            t = kEdges[pick(sizeof kEdges / sizeof kEdges[0])];
            for (char& c : t) c = c == ',' ? sep : c;
            return t;
        case 1:  // typed eta-squared values
            t = '0';
            t += sep;
            t += Digits(rng, 1 + pick(4));
            return t;
        default:
            break;
    }
    t.assign(pick(8) == 0 ? pick(3) : 0, ' ');
    if (pick(3) == 0) t += "+-"[pick(2)];
    t += Digits(rng, pick(4) == 0 ? pick(40) : pick(3));
    if (pick(4) != 0) t += sep + Digits(rng, pick(5) == 0 ? pick(40) : pick(20));
    if (pick(3) == 0) {
        t += "eE"[pick(2)];
        if (pick(2) == 0) t += "+-"[pick(2)];
        // The inner draw picks the range: exponents stay below 400 three times in four, else below
        // 5000, which passes the extended range's limit near 4932.
        t += std::to_string(pick(pick(4) == 0 ? 5000 : 400));
    }
    if (pick(8) == 0) t += std::string(pick(3), ' ');
    // The emptiness test comes first because pick(0) would divide by zero. The junk character
    // overwrites one in place, so the length stays.
    if (pick(10) == 0 && !t.empty()) {
        static const char kJunk[] = " +-eE.,0123456789\tx";
        t[pick(t.size())] = kJunk[pick(sizeof kJunk - 1)];
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || argv[3][0] == '\0' || argv[3][1] != '\0') {
        std::fprintf(stderr, "usage: random_texts N SEED SEPARATOR\n");
        return 2;
    }
    const long n = std::atol(argv[1]);
    // The standard fixes this generator's sequence, and reducing by % avoids the library's
    // distributions, whose results may differ. One seed therefore gives the same texts everywhere.
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    for (long i = 0; i < n; ++i) std::printf("%s\n", Text(rng, argv[3][0]).c_str());
    return 0;
}
