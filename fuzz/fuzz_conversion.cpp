// Differential fuzzing of the conversion: any text, any separator, against
// the MPFR model; also checks the line's shape and the throwing wrapper.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logic/conversion.h"
#include "logic/exceptions.h"
#include "tests/reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: the separator, folded onto the interesting ones most of the time.
    const char raw = static_cast<char>(data[0]);
    const char sep = (data[0] & 0x80) ? raw : (data[0] & 1 ? ',' : '.');
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string line;
    const cohensf2::ConversionStatus status = cohensf2::TryComputeResultLine(text, sep, line);
    const auto ref = cohensf2::reference::Compute(text, sep, cohensf2::kNotBelowOneLine);
    using cohensf2::reference::Outcome;
    const bool same = (status == cohensf2::ConversionStatus::kOk && ref.outcome == Outcome::kLine && line == ref.line) ||
                      (status == cohensf2::ConversionStatus::kNotANumber && ref.outcome == Outcome::kNotANumber) ||
                      (status == cohensf2::ConversionStatus::kOverflow && ref.outcome == Outcome::kOverflow);
    if (!same) std::abort();
    if (status == cohensf2::ConversionStatus::kOk && line != cohensf2::kNotBelowOneLine &&
        (line.size() < 12 || line.size() > 26)) {
        std::abort();
    }
    if (text.empty()) return 0;  // the throwing wrapper is never given one
    try {
        if (cohensf2::ComputeResultLine(text, sep) != line) std::abort();
    } catch (const cohensf2::EConvertError& e) {
        if (status != cohensf2::ConversionStatus::kNotANumber || e.Message() != cohensf2::NotAValidFloatMessage(text)) std::abort();
    } catch (const cohensf2::EOverflow&) {
        if (status != cohensf2::ConversionStatus::kOverflow) std::abort();
    }
    return 0;
}
