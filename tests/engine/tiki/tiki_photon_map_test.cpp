/*
 * Checks the photon map's grid search against a plain search over all photons, along with its
 * limits, its refusals and the gathering of photons from workers. A map is filled by reserving
 * room, copying records in and building the grid; queries then return indices into the photon
 * array. Many tests choose positions so that the grid's bounds are known: the box around the
 * photons, widened by twice the build radius on each side. Results are compared as sorted index
 * lists, since the order in which a query finds photons is not part of what is tested.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/pixel_block_limit.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_photon_map.h"
#include "engine/tiki/tiki_thread.h"
#include "log_capture_support.h"

namespace ox::tovra {
namespace {

using math::Vec3f;

// A map over the given positions (each photon's record carries its index in
// its unused word), built with radius r.
void fill(TikiPhotonMap& map, const std::vector<Vec3f>& positions, float r)
{
    // Room comes first, because copyPhotons refuses to write past the end of the arrays. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(map.reserve(positions.size()));
    for (u64 i = 0; i < positions.size(); ++i) {
        TikiPhoton p;
        p.position = positions[i];
        p.unused = u32(i);
        // Record i goes to slot i of both arrays, so an index returned by a query is also an index
        // into positions.
        ASSERT_TRUE(copyPhotons(map.photons, map.positions, i, &p, 1));
    }
    map.build(false, r, false);
}

// The photons a query must find, by looking at every one.
std::vector<u32> bruteForce(const std::vector<Vec3f>& positions, const Vec3f& p, const Vec3f& n, float buildRadius,
                            float queryRadius, float planeDistance)
{
    // A query cannot reach further than the radius the map was built with, even if it asks for
    // more.
    const float r = std::min(buildRadius, queryRadius);
    const float s = r * r;
    std::vector<u32> found;
    for (u32 i = 0; i < positions.size(); ++i) {
        const Vec3f& q = positions[i];
        const double d[3] = {double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double plane = d[0] * n.x + d[1] * n.y + d[2] * n.z;
        // Both comparisons are strict and made after rounding to float: a photon exactly at the
        // radius is left out, and a radius of 0 finds nothing even at the photon itself. The plane
        // distance counts on both sides of the plane.
        if (float(d2) < s && float(std::fabs(plane)) < planeDistance)
            found.push_back(i);
    }
    return found;
}

std::vector<u32> query(const TikiPhotonMap& map, const Vec3f& p, const Vec3f& n, float queryRadius,
                       float planeDistance = kTikiPhotonPlaneDistance)
{
    u32 indices[kTikiPhotonQueryCapacity];
    const u32 count = map.query(indices, p, n, queryRadius, planeDistance);
    std::vector<u32> found(indices, indices + count);
    // bruteForce lists indices in ascending order, so the two can be compared directly only after
    // sorting.
    std::sort(found.begin(), found.end());
    return found;
}

Vec3f randomUnit(std::mt19937& rng)
{
    // Three independent normal values point in every direction with equal likelihood, unlike a
    // point picked in a cube. Very short vectors are drawn again, as scaling them would magnify
    // rounding.
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (;;) {
        const Vec3f v(g(rng), g(rng), g(rng));
        const float l = math::length(v);
        if (l > 1e-3f)
            return v * (1.0f / l);
    }
}

// Random photons in the unit cube, with two at opposite corners so the
// bounds (and with them the cell edges) are known: [-2r, 1 + 2r] per axis.
TEST(TikiPhotonMap, QueriesEqualABruteForceSearch)
{
    std::mt19937 rng(20261220u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case {
        float buildRadius;
        float queryScale; // query radius / build radius
        float planeDistance;
    };
    // The cases vary the grid's fineness, a query smaller than the build radius, and the plane
    // limit. In the one with a plane distance of 1 the query radius is 0.1 x 0.3 = 0.03, so the
    // plane rejects nothing and distance alone decides.
    const Case cases[] = {
        {0.2f, 1.0f, 0.01f}, {0.05f, 1.0f, 0.01f}, {0.05f, 0.5f, 0.01f}, {0.013f, 1.0f, 0.05f},
        {0.1f, 0.3f, 1.0f},  {0.002f, 1.0f, 0.01f},
    };
    for (const Case& c : cases) {
        const float r = c.buildRadius;
        std::vector<Vec3f> positions = {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 1.0f, 1.0f)};
        // The grid of the corners alone is the grid of every set below.
        TikiPhotonMap corners;
        fill(corners, positions, r);
        // The corners span a cube, so the count and bounds of x serve for all three axes.
        const u32 n = corners.cells.x;
        const double lo = corners.boundsMin.x;
        const double extent = corners.boundsMax.x - lo;
        for (int i = 0; i < 3000; ++i)
            positions.push_back(Vec3f(unit(rng), unit(rng), unit(rng)));
        // Photons on and beside the fine cells' edges.
        std::vector<Vec3f> edges;
        for (int i = 0; i < 400; ++i) {
            const u32 k = 1 + u32(unit(rng) * float(n - 1));
            // Inner edge k of n equal cells. For r = 0.05 the bounds are -0.1 to 1.1; were n 12,
            // edge 6 would lie at -0.1 + 6 x 1.2 / 12 = 0.5.
            const float e = float(lo + double(k) * extent / double(n));
            // Moves the photon by at most 0.00001 to either side, so that rounding decides which
            // cell it falls into.
            const float jitter = (unit(rng) - 0.5f) * 2e-5f;
            const int axis = i % 3;
            Vec3f p(unit(rng), unit(rng), unit(rng));
            // Clamping keeps the photon within the two corners; outside them it would widen the
            // bounds and shift the very edges it was placed for.
            p[axis] = std::clamp(e + jitter, 0.0f, 1.0f);
            edges.push_back(p);
            positions.push_back(p);
        }
        TikiPhotonMap map;
        fill(map, positions, r);
        ASSERT_EQ(map.cells.x, n) << "the cell count the edges were placed for";
        ASSERT_TRUE(map.hasGrid());
        const float qr = r * c.queryScale;
        u64 matches = 0;
        for (int i = 0; i < 1500; ++i) {
            Vec3f p;
            if (i % 3 == 0) {
                p = positions[u32(unit(rng) * float(positions.size() - 1))]; // on a photon
            } else if (i % 3 == 1) {
                const Vec3f& e = edges[u32(unit(rng) * float(edges.size() - 1))];
                p = e + randomUnit(rng) * (unit(rng) * qr); // beside an edge photon
            } else {
                p = Vec3f(unit(rng), unit(rng), unit(rng));
            }
            const Vec3f normal = randomUnit(rng);
            const std::vector<u32> expected = bruteForce(positions, p, normal, r, qr, c.planeDistance);
            // Past the limit a query drops matches, and its result could no longer equal the full
            // search.
            ASSERT_LT(expected.size(), size_t(kTikiPhotonQueryLimit));
            EXPECT_EQ(query(map, p, normal, qr, c.planeDistance), expected)
                << "r " << r << " query " << qr << " at " << p.x << " " << p.y << " " << p.z;
            matches += expected.size();
        }
        // Guards against a test that passes because both searches keep finding nothing.
        EXPECT_GT(matches, 400u) << "the queries found photons";
    }
}

TEST(TikiPhotonMap, TwoPhotonsInOneCellAreBothFound)
{
    TikiPhotonMap map;
    // Two corners fix the grid: cells of about 0.1 from -0.1 on.
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 1.0f, 1.0f), Vec3f(0.52f, 0.55f, 0.55f),
               Vec3f(0.53f, 0.55f, 0.55f)},
         0.05f);
    // The two corners take a cell each and the close pair shares the third, so a cell has to keep
    // more than one photon.
    EXPECT_EQ(map.occupiedCells(), 3u);
    EXPECT_EQ(query(map, Vec3f(0.525f, 0.55f, 0.55f), Vec3f(0.0f, 0.0f, 1.0f), 0.05f), (std::vector<u32>{2, 3}));
}

TEST(TikiPhotonMap, ABoxBeyondTheWidenedBoundsFindsNothing)
{
    TikiPhotonMap map;
    const float r = 0.05f;
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 0.0f, 0.0f)}, r);
    const Vec3f up(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.0f, 0.0f), up, r), (std::vector<u32>{0}));
    // A query radius of 3r reaches past the bounds (widened by 2r): nothing,
    // though the photon lies at the query point itself.
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.0f, 0.0f), up, 3.0f * r).empty());
    // A point outside the bounds altogether.
    EXPECT_TRUE(query(map, Vec3f(-0.12f, 0.0f, 0.0f), up, r).empty());
}

TEST(TikiPhotonMap, AnUnmarkedCoarseCellFindsNothing)
{
    TikiPhotonMap map;
    const float r = 0.01f;
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 1.0f, 1.0f)}, r);
    ASSERT_EQ(map.coarseCells.x, 8u);
    // The middle of the grid is far from both photons.
    const u32 mid = 4;
    // The bounds run from -0.02 to 1.02, so a coarse cell is 1.04 / 8 = 0.13 wide and cell 4
    // starts at 0.5. The photons lie in cells 0 and 7.
    EXPECT_EQ(map.coarseFlag(mid, mid, mid), 0u);
    EXPECT_EQ(map.coarseFlag(0, 0, 0), 1u);
    EXPECT_EQ(map.coarseFlag(7, 7, 7), 1u);
    EXPECT_TRUE(query(map, Vec3f(0.5f, 0.5f, 0.5f), Vec3f(0.0f, 0.0f, 1.0f), r).empty());
}

TEST(TikiPhotonMap, APhotonAboveThePlaneIsRejected)
{
    TikiPhotonMap map;
    fill(map, {Vec3f(0.0f, 0.0f, 0.02f), Vec3f(0.01f, 0.0f, 0.005f), Vec3f(0.0f, 0.01f, -0.005f)}, 0.05f);
    // All three photons are well within the radius, so only the plane decides: heights of 0.005
    // and -0.005 pass the default plane distance, 0.02 does not. Along x the second photon's 0.01
    // is already too far.
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.05f), (std::vector<u32>{1, 2}));
    // Seen along x, the first photon lies in the plane and the second not.
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 0.0f, 0.0f), 0.05f), (std::vector<u32>{0, 2}));
}

TEST(TikiPhotonMap, AQueryReturnsAtMost255Photons)
{
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Vec3f> positions;
    // Draws points in a square and keeps those in the disc of radius 0.05. All 300 then lie in the
    // query's plane and within its radius of 0.1, so every one matches.
    while (positions.size() < 300) {
        const float x = unit(rng) * 0.05f;
        const float y = unit(rng) * 0.05f;
        if (x * x + y * y < 0.05f * 0.05f)
            positions.push_back(Vec3f(x, y, 0.0f));
    }
    TikiPhotonMap map;
    fill(map, positions, 0.1f);
    u32 indices[kTikiPhotonQueryCapacity];
    // Marks every slot with a value no photon index has, which lets the last check see whether
    // slot 255 was written.
    for (u32& i : indices)
        i = ~0u;
    EXPECT_EQ(map.query(indices, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f, 0.01f), 255u);
    std::vector<u32> found(indices, indices + 255);
    std::sort(found.begin(), found.end());
    // std::unique compares neighbours only, so this finds repeats because the list was sorted
    // first.
    EXPECT_EQ(std::unique(found.begin(), found.end()), found.end()) << "each photon once";
    EXPECT_LT(indices[255], 300u) << "later matches land in the spare slot";
}

TEST(TikiPhotonMap, CoarseGridSideFollowsTheRadius)
{
    struct Case {
        float r;
        u32 side;
    };
    // A smaller radius gives a finer coarse grid, while 0.01 and 0.5 both give 8. The side is the
    // same along x and z although the photons' box is 0.3 by 0.1.
    for (const Case c : {Case{0.01f, 8u}, Case{0.001f, 40u}, Case{0.0025f, 25u}, Case{0.5f, 8u}}) {
        TikiPhotonMap map;
        fill(map, {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.3f, 0.2f, 0.1f)}, c.r);
        EXPECT_EQ(map.coarseCells.x, c.side) << c.r;
        EXPECT_EQ(map.coarseCells.z, c.side) << c.r;
    }
}

TEST(TikiPhotonMap, EmptyAndDegenerateMapsFindNothing)
{
    TikiPhotonMap map;
    u32 indices[kTikiPhotonQueryCapacity];
    EXPECT_EQ(map.query(indices, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f, 0.01f), 0u)
        << "never built";
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f)}, 0.1f);
    // A single photon has a box of no extent; widening it by 2r on each side is what gives the
    // grid a size.
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f).size(), 1u);
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.0f).empty()) << "radius 0";
    // A build radius of 0 leaves no grid.
    map.build(false, 0.0f, false);
    // A radius of 0 is not an error: the photons may stay, but without a grid each query returns
    // early with nothing.
    EXPECT_FALSE(map.hasGrid());
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f).empty());
    // Releasing first empties the map.
    map.build(false, 0.1f, true);
    EXPECT_EQ(map.photonCount(), 0u);
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f).empty());
}

TEST(TikiPhotonMap, AnAbsurdCountIsRefusedWithAnError)
{
    TikiPhotonMap map;
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f)}, 0.1f);
    log_capture::LogCapture log;
    // For the last two counts the size in bytes no longer fits in 64 bits, so the refusal must not
    // rest on a wrapped product. A refused reserve also drops the photon the map already held.
    for (const u64 count : {u64(1) << 40, u64(0xffffffffu), ~u64(0) / 2, ~u64(0) - 1}) {
        EXPECT_FALSE(map.reserve(count)) << count;
        EXPECT_EQ(map.photonCount(), 0u);
        EXPECT_FALSE(map.hasGrid());
    }
    EXPECT_GE(log.count("The photon map cannot hold", LogType::Error), 1);
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f).empty());
    // The map is usable again afterwards.
    fill(map, {Vec3f(0.0f, 0.0f, 0.0f)}, 0.1f);
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.1f).size(), 1u);
}

// Releases the workers on leaving the scope, also when a failed ASSERT returns from the test
// early.
struct Workers {
    explicit Workers(u32 n) : count(n), threads(TikiThread::createArray(n)) {}
    ~Workers() { TikiThread::destroyArray(threads, count); }
    u32 count;
    TikiThread* threads;
};

// The tag plus the index marks each record with its worker and its place in the list, so the
// gathered order can be read back from the map.
void givePhotons(TikiThread& thread, const std::vector<Vec3f>& positions, u32 tag)
{
    ASSERT_TRUE(thread.photons.create(positions.size()));
    for (u64 i = 0; i < positions.size(); ++i) {
        thread.photons[i].position = positions[i];
        thread.photons[i].unused = tag + u32(i);
    }
}

TEST(TikiPhotonMap, BuildGathersEveryWorkersPhotons)
{
    Workers workers(3);
    ASSERT_NE(workers.threads, nullptr);
    // Worker 1 is left without photons, so the gathering has to step over an empty list between
    // two filled ones.
    givePhotons(workers.threads[0], {Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.5f, 0.0f, 0.0f)}, 100);
    givePhotons(workers.threads[2], {Vec3f(0.0f, 0.5f, 0.0f)}, 200);
    TikiPhotonMap map;
    buildPhotonMap(map, workers.threads, workers.count, 0.05f);
    ASSERT_EQ(map.photonCount(), 3u);
    // If a list kept its photons, the next build would gather them a second time.
    for (u32 i = 0; i < workers.count; ++i)
        EXPECT_EQ(workers.threads[i].photons.size(), 0u) << "lists emptied";
    // In worker order, each record with its position.
    EXPECT_EQ(map.photon(0).unused, 100u);
    EXPECT_EQ(map.photon(1).unused, 101u);
    EXPECT_EQ(map.photon(2).unused, 200u);
    EXPECT_EQ(map.position(2).y, 0.5f);
    EXPECT_EQ(map.radius, 0.05f);
    EXPECT_EQ(query(map, Vec3f(0.0f, 0.5f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.05f), (std::vector<u32>{2}));

    // The next iteration brings only its own photons.
    givePhotons(workers.threads[1], {Vec3f(0.2f, 0.2f, 0.2f)}, 300);
    buildPhotonMap(map, workers.threads, workers.count, 0.05f);
    ASSERT_EQ(map.photonCount(), 1u);
    EXPECT_EQ(map.photon(0).unused, 300u);
    EXPECT_TRUE(query(map, Vec3f(0.0f, 0.5f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), 0.05f).empty());
}

TEST(TikiPhotonMap, BuildBeyondTheMemoryBudgetLeavesTheMapEmpty)
{
    // The budget is set through a free function and would outlast the test; the destructor puts it
    // back to 0 on every way out.
    struct Budget {
        explicit Budget(u64 bytes) { detail::setRenderMemoryBudget(bytes); }
        ~Budget() { detail::setRenderMemoryBudget(0); }
    };
    Workers workers(2);
    ASSERT_NE(workers.threads, nullptr);
    TikiPhotonMap map;
    // A first, successful build gives the map a photon and a grid, so the checks at the end show
    // that a refused build clears old contents as well.
    givePhotons(workers.threads[0], {Vec3f(0.0f, 0.0f, 0.0f)}, 0);
    buildPhotonMap(map, workers.threads, workers.count, 0.05f);
    ASSERT_EQ(map.photonCount(), 1u);

    std::vector<Vec3f> many(1000, Vec3f(0.1f, 0.1f, 0.1f));
    givePhotons(workers.threads[0], many, 0);
    givePhotons(workers.threads[1], many, 0);
    {
        // The workers bring 1000 + 1000 = 2000 photons, more than the 1500 the budget is sized
        // for. The check is on the total, although either list alone would fit.
        const Budget budget(TikiPhotonMap::bytesFor(1500));
        log_capture::LogCapture log;
        buildPhotonMap(map, workers.threads, workers.count, 0.05f);
        EXPECT_EQ(log.count("The photon map cannot hold 2000 photons", LogType::Error), 1);
    }
    EXPECT_EQ(map.photonCount(), 0u);
    EXPECT_FALSE(map.hasGrid());
    EXPECT_EQ(workers.threads[0].photons.size(), 0u) << "the refused photons are dropped";
    EXPECT_TRUE(query(map, Vec3f(0.1f, 0.1f, 0.1f), Vec3f(0.0f, 0.0f, 1.0f), 0.05f).empty());
}

} // namespace
} // namespace ox::tovra
