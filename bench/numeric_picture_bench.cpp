/*
 * Times the conversion of one double to text per iteration, through a parsed picture, through
 * snprintf and through the plain number format. Pictures are parsed before the timed loop, so only
 * the formatting is measured. The benchmarks that step through the shared read-only values report
 * a mean over mixed signs and magnitudes, and DoNotOptimize keeps the unused text from being
 * optimised away.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "report/numeric_picture.h"

// The report's widest statistics column, "######.#########", against the C
// library's nearest format on the same values: log likelihoods, proportions,
// chi-squares, frequencies and small standard errors.

namespace {

const double VALUES[] = {-157.43418726531,
                         0.048213,
                         66.00731245,
                         12345.678,
                         0.000123,
                         -0.0000123456789,
                         1.0,
                         0.99995,
                         3.14159265358979,
                         -2401.5,
                         0.2,
                         871.13579,
                         0.0023849657,
                         -12.00000000049,
                         45678.901234567,
                         0.5};
// The element count follows the array, 16 here, so the index runs 0..15 and wraps to 0 when values
// are added or removed too.
constexpr int VALUE_COUNT = sizeof VALUES / sizeof VALUES[0];

void BM_PictureFormat(benchmark::State& state) {
    const NumericPicture picture = NumericPicture::parse("######.#########");
    int i = 0;
    for (auto _ : state) {
        std::string text = picture.format(VALUES[i], NumberPrecision::DOUBLE);
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % VALUE_COUNT;
    }
}
BENCHMARK(BM_PictureFormat);

void BM_PictureAppendToReusedBuffer(benchmark::State& state) {
    const NumericPicture picture = NumericPicture::parse("######.#########");
    std::string text;
    int i = 0;
    for (auto _ : state) {
        // Without the clear each number would be appended to the last and the text would grow with
        // the iterations. Clearing keeps the capacity in practice, so later rounds need no new
        // allocation for the buffer.
        text.clear();
        picture.appendTo(text, VALUES[i], NumberPrecision::DOUBLE);
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % VALUE_COUNT;
    }
}
BENCHMARK(BM_PictureAppendToReusedBuffer);

void BM_Snprintf(benchmark::State& state) {
    char text[64];
    int i = 0;
    for (auto _ : state) {
        // Width 16 is the picture's six places, point and nine decimals: -157.43418726531 gives
        // the 14 characters -157.434187265 after two blanks.
        std::snprintf(text, sizeof text, "%16.9f", VALUES[i]);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % VALUE_COUNT;
    }
}
BENCHMARK(BM_Snprintf);

// A value whose 17-digit form ends in 5 (172.2304791898277|5) sends the
// digits through the exact expansion to decide the half: the slow path.
void BM_PictureFormatNearHalf(benchmark::State& state) {
    // One fixed value instead of the rotation, so faster cases do not dilute the time.
    const NumericPicture picture = NumericPicture::parse("######.#########");
    for (auto _ : state) {
        std::string text = picture.format(172.23047918982775, NumberPrecision::DOUBLE);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_PictureFormatNearHalf);

void BM_PlainNumber(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        std::string text = formatPlainNumber(VALUES[i], NumberPrecision::DOUBLE);
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % VALUE_COUNT;
    }
}
BENCHMARK(BM_PlainNumber);

}  // namespace
