// The Tiki's photon map: building the grid over 100k caustic photons, and a
// gathering query against a scan of every photon.
//
// The photons lie on a few planes of a unit box (as caustics gather on
// floors and walls); the queries sit on those planes, half of them where
// photons are dense, half in the empty rest of the box.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/tiki/tiki_photon_map.h"

namespace {

using ox::u32;
using ox::u64;
using ox::math::Vec3f;
namespace tv = ox::tovra;

constexpr u32 kPhotons = 100000;
constexpr float kRadius = 0.01f;

struct Sample {
    std::vector<Vec3f> positions;
    std::vector<Vec3f> queries;
    std::vector<Vec3f> normals;
};

const Sample& sample()
{
    static const Sample s = [] {
        Sample out;
        std::mt19937 rng(42u);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::normal_distribution<float> spot(0.0f, 0.05f);
        // Caustic spots on the floor (z = 0) and one wall (x = 0).
        for (u32 i = 0; i < kPhotons; ++i) {
            const float cx = 0.25f + 0.5f * float(i % 2);
            const float a = std::fmin(std::fmax(cx + spot(rng), 0.0f), 1.0f);
            const float b = std::fmin(std::fmax(0.5f + spot(rng), 0.0f), 1.0f);
            out.positions.push_back(i % 5 == 4 ? Vec3f(0.0f, a, b) : Vec3f(a, b, 0.0f));
        }
        for (u32 i = 0; i < 4096; ++i) {
            const bool dense = i % 2 == 0;
            const float a = dense ? 0.25f + spot(rng) : unit(rng);
            const float b = dense ? 0.5f + spot(rng) : unit(rng);
            out.queries.push_back(Vec3f(a, b, 0.0f));
            out.normals.push_back(Vec3f(0.0f, 0.0f, 1.0f));
        }
        return out;
    }();
    return s;
}

void fill(tv::TikiPhotonMap& map, const std::vector<Vec3f>& positions)
{
    map.reserve(positions.size());
    for (u64 i = 0; i < positions.size(); ++i) {
        map.positions[i] = positions[i];
        map.photons[i].position = positions[i];
    }
}

void BM_TikiPhotonMapBuild100k(benchmark::State& state)
{
    const Sample& s = sample();
    tv::TikiPhotonMap map;
    fill(map, s.positions);
    for (auto _ : state) {
        map.build(false, kRadius, false);
        benchmark::DoNotOptimize(map.keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotons);
    state.counters["cells"] = double(map.occupiedCells());
}
BENCHMARK(BM_TikiPhotonMapBuild100k)->Unit(benchmark::kMillisecond);

void BM_TikiPhotonMapQuery(benchmark::State& state)
{
    const Sample& s = sample();
    tv::TikiPhotonMap map;
    fill(map, s.positions);
    map.build(false, kRadius, false);
    u32 indices[tv::kTikiPhotonQueryCapacity];
    u64 found = 0;
    size_t q = 0;
    for (auto _ : state) {
        found += map.query(indices, s.queries[q], s.normals[q], kRadius, tv::kTikiPhotonPlaneDistance);
        q = (q + 1) % s.queries.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_TikiPhotonMapQuery);

// Every photon tested, as the map's tests do: what the grid saves.
void BM_TikiPhotonBruteForceQuery(benchmark::State& state)
{
    const Sample& s = sample();
    const float r2 = kRadius * kRadius;
    u64 found = 0;
    size_t q = 0;
    for (auto _ : state) {
        const Vec3f& p = s.queries[q];
        const Vec3f& n = s.normals[q];
        for (const Vec3f& x : s.positions) {
            const Vec3f d = x - p;
            if (ox::math::dot(d, d) < r2 && std::fabs(ox::math::dot(d, n)) < tv::kTikiPhotonPlaneDistance)
                ++found;
        }
        q = (q + 1) % s.queries.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TikiPhotonBruteForceQuery);

} // namespace
