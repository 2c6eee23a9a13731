// Hot text paths: the hash, and building and comparing texts.

#include <ox/ox.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times hashing over three input sizes, then building, equality and ordering of short texts, with
// each result passed to DoNotOptimize so the work is kept.
void BM_Hash(benchmark::State& state)
{
    const std::string data(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(ox::hash(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Hash)->Arg(16)->Arg(1024)->Arg(1 << 20);

void BM_StringConstruct(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ox::String("materialDiffuseColor"));
}
BENCHMARK(BM_StringConstruct);

void BM_StringCompareEqualHash(benchmark::State& state)
{
    // Two separate objects hold equal text, so this is not a comparison of an object with itself.
    const ox::String a("materialDiffuseColor"), b("materialDiffuseColor");
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_StringCompareEqualHash);

void BM_StringCompareOrder(benchmark::State& state)
{
    // The texts agree for 19 characters and first differ at 'r' against 'u'.
    const ox::String a("materialDiffuseColor"), b("materialDiffuseColour");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b, true));
}
BENCHMARK(BM_StringCompareOrder);

} // namespace
