// Compressed blocks and typed-vector appends: the paths that carry pixel and
// geometry buffers through files.

#include <benchmark/benchmark.h>

#include <cmath>

#include <ox/compress.h>
#include <ox/ds/typed_vectors.h>

namespace {

// Times block compression, block decompression and element-by-element appends to a float vector.
// The two block benchmarks share one 64 MiB signal, built on first use and viewed as raw bytes.
// Decompression compresses that signal once outside the timed loop, then checks the size of each
// unpacked block. The append benchmark uses no shared data.
constexpr ox::u64 kFloatBytes = 64ull << 20;

// Smooth signal with a little noise, like a rendered pass: neither trivially
// compressible nor random.
const ox::ds::FloatVector& floatData()
{
    static const ox::ds::FloatVector data = [] {
        const ox::u64 n = kFloatBytes / sizeof(float);
        ox::ds::FloatVector v(n, false, 0.f);
        ox::u32 x = 12345;
        for (ox::u64 i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same noise on
            // every run. The top 8 bits are scaled by 1/4096, which adds between 0 and 255/4096,
            // about 0.062, to the sine.
            x = x * 1664525u + 1013904223u;
            v[i] = std::sin(float(i) * 0.001f) + float(x >> 24) * (1.f / 4096.f);
        }
        return v;
    }();
    return data;
}

const unsigned char* bytes(const ox::ds::FloatVector& v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

void BM_CompressBlock64MiB(benchmark::State& state)
{
    const ox::ds::FloatVector& data = floatData();
    for (auto _ : state) {
        ox::ds::Vector<unsigned char> block = ox::compressBlock(bytes(data), kFloatBytes);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFloatBytes));
}
BENCHMARK(BM_CompressBlock64MiB)->Unit(benchmark::kMillisecond);

void BM_DecompressBlock64MiB(benchmark::State& state)
{
    const ox::ds::FloatVector& data = floatData();
    const ox::ds::Vector<unsigned char> block = ox::compressBlock(bytes(data), kFloatBytes);
    for (auto _ : state) {
        ox::ds::Vector<unsigned char> out;
        if (!ox::decompressBlock(block.data(), block.size(), out) || out.size() != kFloatBytes)
            state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFloatBytes));
    // Uncompressed size over compressed size, so a value above 1 means that the block shrank.
    state.counters["ratio"] = double(kFloatBytes) / double(block.size());
}
BENCHMARK(BM_DecompressBlock64MiB)->Unit(benchmark::kMillisecond);

void BM_FloatVectorPushBack(benchmark::State& state)
{
    const ox::u64 n = static_cast<ox::u64>(state.range(0));
    for (auto _ : state) {
        // A new vector in each iteration makes growth from empty part of the measured time.
        ox::ds::FloatVector v;
        for (ox::u64 i = 0; i < n; ++i)
            v.push_back(float(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_FloatVectorPushBack)->Arg(1000)->Arg(1 << 20);

} // namespace
