// Number text: every value written to a text file or hashed as text goes
// through String::format.

#include <ox/string.h>

#include <benchmark/benchmark.h>

namespace {

void BM_FormatInt(benchmark::State& state)
{
    int v = -1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ox::String::format(v, ox::String::Decimal));
        ++v;
    }
}
BENCHMARK(BM_FormatInt);

void BM_FormatDouble(benchmark::State& state)
{
    double v = 3.14159265358979;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ox::String::format(v));
        v += 0.001;
    }
}
BENCHMARK(BM_FormatDouble);

void BM_FormatFloat(benchmark::State& state)
{
    float v = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ox::String::format(v));
        v += 0.25f;
    }
}
BENCHMARK(BM_FormatFloat);

} // namespace
