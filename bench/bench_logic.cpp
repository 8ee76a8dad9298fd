/*
 * Times the conversion of short and long texts, the building of the table lines and the saving of
 * the table file. Inputs are prepared before the timed loops, and computed results go through
 * DoNotOptimize so that the compiler cannot drop the work. The long-text cases also report their
 * size, from which the library fits linear growth.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "logic/conversion.h"
#include "logic/exceptions.h"
#include "logic/table.h"
#include "logic/table_file.h"

namespace {

void BM_ComputeResultLine_Typical(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cohensf2::ComputeResultLine("0,25", ','));
}
BENCHMARK(BM_ComputeResultLine_Typical);

void BM_ComputeResultLine_30Digits(benchmark::State& state) {
    // The first 19 threes fit the 64-bit integer stage; the 20th moves the reading to extended
    // arithmetic.
    const std::string text = "0,333333333333333333333333333333";
    for (auto _ : state) benchmark::DoNotOptimize(cohensf2::ComputeResultLine(text, ','));
}
BENCHMARK(BM_ComputeResultLine_30Digits);

// Long texts take linear time. A valid one (zeros after the separator) and
// an invalid one (too many significant digits: the message quotes it all).
std::string LongText(std::int64_t size, char fill) {
    std::string text = "0," + std::string(static_cast<std::size_t>(size), fill);
    // The ending overwrites fill, so the length stays size + 2: size 4 with zeros gives 0,0025.
    text.replace(text.size() - 2, 2, "25");
    return text;
}

void BM_ComputeResultLine_LongValidText(benchmark::State& state) {
    // With 16384 decimals or more the scale is below -5120, so the value flushes to zero and still
    // gives a result line.
    const std::string text = LongText(state.range(0), '0');
    for (auto _ : state) benchmark::DoNotOptimize(cohensf2::ComputeResultLine(text, ','));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ComputeResultLine_LongValidText)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

void BM_ComputeResultLine_LongInvalidText(benchmark::State& state) {
    const std::string text = LongText(state.range(0), '7');
    for (auto _ : state) {
        // N is infinite well before 16384 digits end, so each round includes building the message,
        // the throw and the catch.
        try {
            benchmark::DoNotOptimize(cohensf2::ComputeResultLine(text, ','));
        } catch (const cohensf2::EConvertError& e) {
            benchmark::DoNotOptimize(e.Message().data());
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ComputeResultLine_LongInvalidText)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

void BM_TableLines(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cohensf2::TableLines());
}
BENCHMARK(BM_TableLines)->Unit(benchmark::kMicrosecond);

// Replacing the table file, both ways a save can take: by rename (the
// usual case), and in place (here forced by a second hard link).
void BM_SaveTableFile(benchmark::State& state) {
    const bool in_place = state.range(0) != 0;
    state.SetLabel(in_place ? "in place (hard link)" : "by rename");
    char dir[] = "/tmp/cohensf2-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/tabel.txt", link = std::string(dir) + "/link.txt";
    const std::string text = cohensf2::TableText();
    // Creates the file first: link needs it to exist, and the timed saves then replace it.
    cohensf2::SaveTableFile(path, text);
    // After SkipWithError the loop runs no rounds, but the cleanup below it still happens.
    if (in_place && ::link(path.c_str(), link.c_str()) != 0) state.SkipWithError("no hard link");
    for (auto _ : state) cohensf2::SaveTableFile(path, text);
    ::unlink(link.c_str());
    ::unlink(path.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_SaveTableFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
