// Exact welding of point lists: distinct positions in increasing (x, y, z)
// order, every point's distinct position, -0 equal to +0, no tolerance, NaN
// keys that cannot upset the sort, and the reference answer for short and
// long lists.

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include <ox/pcg_rng.h>

#include "engine/geometry/repeated_points.h"
#include "tests/engine/geometry_meshgeo_support.h"

namespace meshgeo_test {
namespace {

using ox::tovra::Geometry;

struct Welded {
    std::vector<u32> indices;
    std::vector<Vec3f> unique;
};

Welded weld(const std::vector<Vec3f>& points)
{
    Vector<u32> indices;
    Vector<Vec3f> unique;
    EXPECT_TRUE(Geometry::SearchRepeatedPoints(indices, unique, toVector(points)));
    return {toStd(indices), toStd(unique)};
}

TEST(RepeatedPoints, EmptyAndSingleLists)
{
    Vector<u32> indices = toVector(std::vector<u32>{7, 7});
    Vector<Vec3f> unique = toVector(std::vector<Vec3f>{{1, 2, 3}});
    EXPECT_TRUE(Geometry::SearchRepeatedPoints(indices, unique, Vector<Vec3f>()));
    EXPECT_TRUE(indices.empty());
    EXPECT_TRUE(unique.empty());

    const Welded one = weld({{4, 5, 6}});
    ASSERT_EQ(one.indices, std::vector<u32>{0});
    ASSERT_EQ(one.unique.size(), 1u);
    EXPECT_TRUE(same(one.unique[0], Vec3f(4, 5, 6)));
}

TEST(RepeatedPoints, DistinctPositionsComeOutSortedWithEachPointsIndex)
{
    const Welded w = weld({{1, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(w.indices, (std::vector<u32>{1, 0, 1}));
    ASSERT_EQ(w.unique.size(), 2u);
    EXPECT_TRUE(same(w.unique[0], Vec3f(0, 0, 0)));
    EXPECT_TRUE(same(w.unique[1], Vec3f(1, 0, 0)));

    // Lexicographic: x first, then y, then z.
    const Welded l = weld({{0, 1, 0}, {0, 0, 5}, {-1, 9, 9}, {0, 0, 4}});
    ASSERT_EQ(l.unique.size(), 4u);
    EXPECT_TRUE(same(l.unique[0], Vec3f(-1, 9, 9)));
    EXPECT_TRUE(same(l.unique[1], Vec3f(0, 0, 4)));
    EXPECT_TRUE(same(l.unique[2], Vec3f(0, 0, 5)));
    EXPECT_TRUE(same(l.unique[3], Vec3f(0, 1, 0)));
    EXPECT_EQ(l.indices, (std::vector<u32>{3, 2, 0, 1}));
}

TEST(RepeatedPoints, EqualityIsExact)
{
    const float one = 1.0f;
    const float nextUp = std::nextafter(one, 2.0f);
    struct Case {
        const char* what;
        Vec3f a, b;
        bool merged;
    } cases[] = {
        {"-0 and +0 are one position", {0, 0, 0}, {-0.0f, 0, -0.0f}, true},
        {"one bit apart in x", {one, 0, 0}, {nextUp, 0, 0}, false},
        {"one bit apart in y", {0, one, 0}, {0, nextUp, 0}, false},
        {"one bit apart in z", {0, 0, one}, {0, 0, nextUp}, false},
        {"equal", {3, -2, 1}, {3, -2, 1}, true},
    };
    for (const Case& c : cases) {
        const Welded w = weld({c.a, c.b});
        EXPECT_EQ(w.unique.size(), c.merged ? 1u : 2u) << c.what;
        EXPECT_EQ(w.indices[0] == w.indices[1], c.merged) << c.what;
    }
}

TEST(RepeatedPoints, NanCoordinatesMergeAndNeverBreakTheSort)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate never counts as different: the point joins the
    // distinct position before it when its other coordinates are equal.
    const Welded w = weld({{2, 1, 1}, {nan, 1, 1}});
    EXPECT_EQ(w.unique.size(), 1u);
    EXPECT_EQ(w.indices, (std::vector<u32>{0, 0}));

    // Many NaNs (of both signs and several payloads) mixed with -0 and
    // ordinary points, enough for the digit sort: every point still
    // gets an index inside the list, and ordinary points are welded
    // exactly as without the NaNs.
    std::vector<Vec3f> points;
    ox::PcgRng rng(11);
    const float nans[3] = {nan, -nan, std::bit_cast<float>(0x7FA00001u)};
    for (int i = 0; i < 20000; ++i) {
        const float x = float(rng.uniformUInt(8)), y = float(rng.uniformUInt(8)), z = float(rng.uniformUInt(8));
        switch (rng.uniformUInt(4)) {
        case 0: points.push_back(Vec3f(nans[i % 3], y, z)); break;
        case 1: points.push_back(Vec3f(x == 0 ? -0.0f : x, y, z)); break;
        default: points.push_back(Vec3f(x, y, z)); break;
        }
    }
    const Welded all = weld(points);
    ASSERT_EQ(all.indices.size(), points.size());
    for (u32 i : all.indices)
        EXPECT_LT(i, all.unique.size());
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(points[i].x))
            continue;
        const Vec3f& u = all.unique[all.indices[i]];
        EXPECT_TRUE(u.x == points[i].x && u.y == points[i].y && u.z == points[i].z) << i;
    }
}

// Short and long lists (signs, exponents and fractions all differing) agree
// with a reference built on an ordered map.
TEST(RepeatedPoints, ShortAndLongListsGiveTheReferenceAnswer)
{
    for (const size_t n : {size_t(499), size_t(500), size_t(20000)}) {
        std::vector<Vec3f> points;
        ox::PcgRng rng(n);
        for (size_t i = 0; i < n; ++i)
            points.push_back(Vec3f(float(rng.uniformUInt(6)) - 3.0f, float(rng.uniformUInt(6)) * 0.5f,
                                   float(rng.uniformUInt(6))));
        std::map<std::tuple<float, float, float>, u32> order;
        for (const Vec3f& p : points)
            order[{p.x, p.y, p.z}] = 0;
        u32 next = 0;
        for (auto& entry : order)
            entry.second = next++;

        const Welded w = weld(points);
        ASSERT_EQ(w.unique.size(), order.size()) << n;
        u32 k = 0;
        for (const auto& entry : order) {
            EXPECT_TRUE(same(w.unique[k], Vec3f(std::get<0>(entry.first), std::get<1>(entry.first),
                                                std::get<2>(entry.first))));
            ++k;
        }
        for (size_t i = 0; i < n; ++i) {
            const u32 expected = order[std::make_tuple(points[i].x, points[i].y, points[i].z)];
            ASSERT_EQ(w.indices[i], expected) << n << " point " << i;
        }
    }
}

TEST(RepeatedPoints, ACubeOfFaceSplitPointsWeldsToItsEightCorners)
{
    Mesh cube;
    makeCube24(cube, 1, false);
    Vector<u32> indices;
    Vector<Vec3f> unique;
    ASSERT_TRUE(Geometry::SearchRepeatedPoints(indices, unique, cube._vVertices));
    EXPECT_EQ(unique.size(), 8u);
    for (u64 i = 0; i < cube._vVertices.size(); ++i)
        EXPECT_TRUE(same(unique[indices[i]], cube._vVertices[i]));
}

} // namespace
} // namespace meshgeo_test
