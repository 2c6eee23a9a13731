#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/materials/lambert.h"
#include "engine/runtime/pixel_block_limit.h"
#include "engine/spectral/colour.h"
#include "engine/tiki/tiki_importons.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_photon_map.h"
#include "engine/tiki/tiki_steps.h"
#include "engine/tiki/tiki_thread.h"
#include "log_capture_support.h"
#include "material_test_support.h"
#include "tiki_path_support.h"

namespace ox::tovra {
namespace {

using material_test::NodeScope;
using math::Vec2d;
using math::Vec2f;
using math::Vec3d;
using math::Vec3f;

constexpr double kPi = 3.14159265358979323846;

// A material whose evaluation returns fixed entries.
class FixedMaterial : public Material {
public:
    FixedMaterial() : Material(tovra_sdk::Node()) {}
    void evaluateD(EvaluationListD& list, const Vec3d&, const Vec3d&, ShadingRecord&) override
    {
        ++calls;
        for (const EvaluationEntryD& e : entries)
            list.append(e);
    }
    std::vector<EvaluationEntryD> entries;
    int calls = 0;
};

struct ListOfSides {
    ListOfSides() { material.lobeSides = kReflectSide | kTransmitSide; }
    FixedMaterial material;
};

struct Workers {
    explicit Workers(u32 n) : count(n), threads(TikiThread::createArray(n)) {}
    ~Workers() { TikiThread::destroyArray(threads, count); }
    u32 count;
    TikiThread* threads;
};

// ---- the radius pass ----

TEST(TikiImportons, RadiusRowsAreSplitOverTheWorkers)
{
    struct Case {
        u32 y, height, workers;
        std::vector<std::pair<i64, i64>> rows; // first, last (last < first: none)
    };
    const Case cases[] = {
        {0, 10, 4, {{0, 2}, {3, 4}, {5, 6}, {7, 9}}},
        {20, 10, 4, {{20, 22}, {23, 24}, {25, 26}, {27, 29}}},
        {5, 7, 1, {{5, 11}}},
        {0, 3, 5, {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 2}}}, // more workers than rows
        {0, 1, 3, {{0, 0}, {1, 0}, {1, 0}}},
        {0, 8, 2, {{0, 4}, {5, 7}}},
    };
    for (const Case& c : cases) {
        const std::vector<TikiRowRange> ranges = radiusRowRanges(c.y, c.height, c.workers);
        ASSERT_EQ(ranges.size(), c.rows.size());
        std::vector<int> covered(c.height, 0);
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].first, c.rows[i].first) << c.height << " rows, worker " << i;
            EXPECT_EQ(ranges[i].last, c.rows[i].second) << c.height << " rows, worker " << i;
            for (i64 row = ranges[i].first; row <= ranges[i].last; ++row)
                ++covered[size_t(row - c.y)];
        }
        for (u32 row = 0; row < c.height; ++row)
            EXPECT_EQ(covered[row], 1) << "row " << row << " of " << c.height << " over " << c.workers;
    }
}

TEST(TikiImportons, AnAllZeroRadiusImageGivesTheSmallestPassRadius)
{
    Workers workers(3);
    ASSERT_NE(workers.threads, nullptr);
    TikiImportons importons;
    ASSERT_TRUE(importons.reset(0, 0, 6, 5));
    // Workers without a camera trace nothing: every radius stays 0.
    EXPECT_EQ(preprocessRadii(importons, workers.threads, workers.count), 1e-7f);
    EXPECT_EQ(importons.passRadius, 1e-7f);
    ASSERT_EQ(importons.radii.width, 6u);
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 6; ++x)
            EXPECT_EQ(importons.radii.at(x, y), 0.0f);
    EXPECT_EQ(preprocessRadii(importons, workers.threads, 0), 1e-7f) << "no worker";
}

// A plane z = 0 of one material; rays that miss it leave the scene. Safe to
// query from several threads.
class Floor final : public TikiScene {
public:
    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool) const override
    {
        if (std::fabs(ray.direction.z) < 1e-12)
            return false;
        const double t = -ray.origin.z / ray.direction.z;
        if (!(t > tnear && t < tfar))
            return false;
        out = TikiSceneHit{};
        out.distance = t;
        out.instance = &instance;
        out.material = material;
        out.primitive = 0;
        out.normal = Vec3f(0.0f, 0.0f, 1.0f);
        out.shadingNormal = out.normal;
        out.instanceFlags = instance.flags;
        return true;
    }
    const Material* material = nullptr;
    Instance instance;
};

// Rays straight down from (0.1 px, 0.1 py, 1) for pixel (px, py), with the
// optics of a 36 x 24 image on a 36 x 24 mm film behind a 50 mm lens whose
// centre is (0, 0, 1).
class PixelCamera final : public TikiCameraAccess {
public:
    double sampleRay(Vec3d& o, Vec3d& d, float weights[8], const float*, Vec2f film, Vec2d, u32) const override
    {
        o = Vec3d(0.1 * std::floor(double(film.x)), 0.1 * std::floor(double(film.y)), 1.0);
        d = Vec3d(0.0, 0.0, -1.0);
        for (int k = 0; k < 8; ++k)
            weights[k] = 1.0f;
        return 1.0;
    }
    bool optics(TikiCameraOptics& out) const override
    {
        out.filmSize = Vec2f(0.036f, 0.024f);
        out.imageSize = math::Vec2u(36, 24);
        out.focalLength = 0.05;
        out.lensCentre = Vec3d(0.0, 0.0, 1.0);
        return true;
    }
};

TEST(TikiImportons, RadiusPassOverADiffuseFloor)
{
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    Floor floor;
    floor.material = &lambert;
    floor.instance.flags = tiki_test::kVisibleObject;
    PixelCamera camera;
    const WavelengthSet set = material_test::testWavelengths();

    Workers workers(4);
    ASSERT_NE(workers.threads, nullptr);
    for (u32 i = 0; i < workers.count; ++i) {
        TikiThread& t = workers.threads[i];
        ASSERT_TRUE(t.cameraPath.resize(32, 1.0f));
        t.radiusRandom.seed(17 + i, 3 + i);
        t.context.path = &t.cameraPath;
        t.context.sampler = &t.radiusRandom;
        t.context.scene = &floor;
        t.context.camera = &camera;
        t.context.wavelengths = &set;
        t.context.thread = &t;
    }
    TikiImportons importons;
    ASSERT_TRUE(importons.reset(2, 3, 5, 10));
    const float pass = preprocessRadii(importons, workers.threads, workers.count);

    // h = half a pixel on the film (0.5 mm), f = 50 mm.
    const double angle = std::atan(std::atan(0.0005 / 0.05)) * 7.5;
    float largest = 0.0f;
    for (u32 y = 0; y < 10; ++y) {
        for (u32 x = 0; x < 5; ++x) {
            const double px = 0.1 * (x + 2);
            const double py = 0.1 * (y + 3);
            const double d = std::sqrt(px * px + py * py + 1.0);
            EXPECT_NEAR(importons.radii.at(x, y), d * angle, 1e-6) << x << " " << y;
            largest = std::max(largest, importons.radii.at(x, y));
        }
    }
    EXPECT_EQ(pass, largest);
    EXPECT_EQ(importons.passRadius, pass);
    EXPECT_NEAR(importons.pixelRadius(2, 3), std::sqrt(0.04 + 0.09 + 1.0) * angle, 1e-6);
}

TEST(TikiImportons, RadiusFromDistance)
{
    EXPECT_NEAR(radiusFromDistance(2.0, 0.001f, 0.05), 2.0 * std::atan(std::atan(0.02)) * 7.5, 1e-7);
    EXPECT_EQ(radiusFromDistance(0.0, 0.001f, 0.05), 0.0f);
    EXPECT_EQ(radiusFromDistance(1.0, 0.001f, 0.0), 0.0f) << "no focal length";
}

// A hand-made radius tree: a chain of vertices from the lens, each the only
// child of the one before, reached by a lobe of the given specularity.
struct Chain {
    void add(Vec3d position, float arrivingSpecularity, u16 arrivingFlags = 0, const Material* material = nullptr)
    {
        TikiVertex v;
        v.position = position;
        v.lobeSpecularity = arrivingSpecularity;
        v.arrivingFlags = arrivingFlags;
        v.material = material;
        if (!vertices.empty()) {
            TikiVertex& parent = vertices.back();
            parent.children[parent.childCount++] = u32(vertices.size());
        }
        vertices.push_back(v);
    }
    double distance(const Vec3d& lens) const { return radiusPathDistance(vertices.data(), u32(vertices.size()), lens); }
    std::vector<TikiVertex> vertices;
};

TEST(TikiImportons, RadiusDistanceWalksToTheFirstDiffuseVertex)
{
    const Vec3d lens(0.0, 0.0, 0.0);
    {
        // A mirror first, then a diffuse wall: the wall's distance from the
        // lens, not the path length.
        Chain c;
        c.add(lens, 0.0f);
        c.add(Vec3d(0.0, 0.0, 2.0), 0.0f);  // the mirror
        c.add(Vec3d(3.0, 0.0, 2.0), 1.0f);  // the wall, reached by the mirror's lobe
        c.add(Vec3d(3.0, 1.0, 1.0), 0.1f);  // the wall scattered diffusely
        EXPECT_NEAR(c.distance(lens), std::sqrt(13.0), 1e-12);
    }
    {
        // A diffuse first hit.
        Chain c;
        c.add(lens, 0.0f);
        c.add(Vec3d(0.0, 0.0, 2.0), 0.0f);
        c.add(Vec3d(1.0, 0.0, 2.0), 0.3f);
        EXPECT_NEAR(c.distance(lens), 2.0, 1e-12);
    }
    {
        // A pass-through below the first hit is not a step: the surface behind it is the first hit.
        Chain c;
        c.add(lens, 0.0f);
        c.add(Vec3d(0.0, 0.0, 1.0), 0.0f);
        c.add(Vec3d(0.0, 0.0, 2.0), -1.0f); // passed straight through the first
        c.add(Vec3d(0.0, 0.0, 0.5), 0.2f);
        EXPECT_NEAR(c.distance(lens), 2.0, 1e-12);
    }
    {
        // Only specular bounces: the first hit's distance.
        Chain c;
        c.add(lens, 0.0f);
        c.add(Vec3d(0.0, 0.0, 4.0), 0.0f);
        c.add(Vec3d(0.0, 3.0, 4.0), 0.95f);
        EXPECT_NEAR(c.distance(lens), 4.0, 1e-12);
    }
    {
        // A reflection off a transmitting material ends the walk at the first hit.
        ListOfSides glass;
        Chain c;
        c.add(lens, 0.0f);
        c.add(Vec3d(0.0, 0.0, 4.0), 0.0f, 0, &glass.material);
        c.add(Vec3d(0.0, 3.0, 4.0), 0.95f, kTikiStateLastLobeNoInterface, &glass.material);
        c.add(Vec3d(0.0, 3.0, 5.0), 0.1f);
        EXPECT_NEAR(c.distance(lens), 4.0, 1e-12);
    }
    {
        // No vertex below the first hit, or none below the lens: 0.
        Chain c;
        c.add(lens, 0.0f);
        EXPECT_EQ(c.distance(lens), 0.0);
        c.add(Vec3d(0.0, 0.0, 4.0), 0.0f);
        EXPECT_EQ(c.distance(lens), 0.0);
    }
}

// ---- the uniformity test ----

ImageFloat histogram(std::initializer_list<float> row0, std::initializer_list<float> row1)
{
    ImageFloat h;
    EXPECT_TRUE(h.createZero(ImageSize(8, 2)));
    u32 x = 0;
    for (float v : row0)
        h.at(x++, 0) = v;
    x = 0;
    for (float v : row1)
        h.at(x++, 1) = v;
    return h;
}

TEST(TikiImportons, UniformityByRings)
{
    struct Case {
        ImageFloat h;
        u8 row0, row1;
        const char* what;
    };
    const Case cases[] = {
        {histogram({}, {}), 1, 1, "no hits"},
        {histogram({3, 3, 3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3, 3, 3}), 1, 1, "equal counts: D = 0"},
        // Row 0 alone: one cell of k gives D = 8 k - k = 7 k against 14.06714.
        {histogram({2}, {}), 1, 0, "D = 14 passes, then 16 x 4 / 2 - 2 = 30 fails"},
        {histogram({3}, {}), 0, 0, "D = 21 fails, then 16 x 9 / 3 - 3 = 45 fails"},
        {histogram({3, 3, 3, 3, 3, 3, 3, 3}, {}), 1, 1, "row 1: D = 16 x 72 / 24 - 24 = 24 < 24.99579"},
        {histogram({4, 4, 4, 4, 4, 4, 4, 4}, {}), 1, 0, "row 1: D = 32 > 24.99579"},
        {histogram({}, {1}), 1, 1, "row 1 only: D = 15 < 24.99579"},
    };
    for (const Case& c : cases) {
        u8 out[2] = {9, 9};
        isUniformByRings(c.h, out);
        EXPECT_EQ(out[0], c.row0) << c.what;
        EXPECT_EQ(out[1], c.row1) << c.what;
    }
    EXPECT_EQ(kChiSquare95[0], 100.0f);
    EXPECT_EQ(kChiSquare95[7], 14.06714f);
    EXPECT_EQ(kChiSquare95[15], 24.99579f);
    EXPECT_EQ(kChiSquare95[49], 66.33865f);
}

// ---- importons ----

Importon* newImporton(ImportonList& list, float r)
{
    EXPECT_TRUE(list.addIfFar(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(1.0f, 0.0f, 0.0f),
                              Vec3f(0.0f, 1.0f, 0.0f), 8, 2, r, 0.1f * r, 10.0f * r));
    return &list[list.size() - 1];
}

TEST(TikiImportons, ListsKeepImportonsApart)
{
    ImportonList list;
    const Vec3f n(0.0f, 0.0f, 1.0f);
    const Vec3f t(1.0f, 0.0f, 0.0f);
    const Vec3f b(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(list.addIfFar(Vec3f(0.0f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].histogram.width, 8u);
    EXPECT_EQ(list[0].histogram.height, 2u);
    EXPECT_EQ(list[0].histogram.sum(), 0.0);
    EXPECT_EQ(list[0].hits, 0u);
    EXPECT_EQ(list[0].threshold, 0.0f);
    EXPECT_EQ(list[0].radius, 0.1f);
    EXPECT_EQ(list[0].minRadius, 0.01f);
    EXPECT_FALSE(list.addIfFar(Vec3f(0.9f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f)) << "too close";
    EXPECT_TRUE(list.addIfFar(Vec3f(1.0f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f));
    EXPECT_FALSE(list.addIfFar(Vec3f(1.5f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f)) << "close to the second";
    EXPECT_TRUE(list.addIfFar(Vec3f(3.0f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f));
    EXPECT_TRUE(list.addIfFar(Vec3f(5.0f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f));
    EXPECT_FALSE(list.addIfFar(Vec3f(9.0f, 0.0f, 0.0f), n, t, b, 8, 2, 0.1f, 0.01f, 1.0f)) << "four at most";
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].position.x, 1.0f);
}

TEST(TikiImportons, HitsLandInTheirSectorAndRing)
{
    ImportonList list;
    Importon& i = *newImporton(list, 1.0f);
    i.threshold = 1000.0f; // no spread test here
    struct Case {
        Vec3f p;
        u32 sector, ring;
    };
    const Case cases[] = {
        {Vec3f(0.0f, 0.0f, 0.0f), 0, 0},    // at the importon
        {Vec3f(0.5f, 0.1f, 0.3f), 0, 0},    // height above the plane is ignored
        {Vec3f(0.0f, 0.9f, 0.0f), 2, 1},    // a quarter turn; |o|^2 = 0.81 of r^2
        {Vec3f(-0.5f, -0.1f, 0.0f), 4, 0},
        {Vec3f(0.3f, -0.6f, 0.0f), 6, 0},
        {Vec3f(2.0f, -1e-7f, 0.0f), 7, 1},  // just below a full turn, past the disc
    };
    for (const Case& c : cases) {
        i.histogram.fill(0.0f);
        recordImportonHit(i, c.p, 1);
        EXPECT_EQ(i.histogram.at(c.sector, c.ring), 1.0f) << c.p.x << " " << c.p.y;
        EXPECT_EQ(i.histogram.sum(), 1.0);
    }
    EXPECT_EQ(i.hits, 6u);
}

TEST(TikiImportons, RadiusShrinksWhenTheOuterRingIsUneven)
{
    {
        ImportonList list;
        // All hits in one inner cell: the inner ring fails too, so 0.8944272.
        Importon& i = *newImporton(list, 1.0f);
        recordImportonHit(i, Vec3f(0.1f, 0.0f, 0.0f), 3);
        EXPECT_EQ(i.threshold, 3.0f) << "the first gather's photon count";
        recordImportonHit(i, Vec3f(0.1f, 0.0f, 0.0f), 3);
        EXPECT_EQ(i.radius, 1.0f);
        recordImportonHit(i, Vec3f(0.1f, 0.0f, 0.0f), 3); // D = 21 > 14.07
        EXPECT_FLOAT_EQ(i.radius, 0.8944272f);
        EXPECT_EQ(i.hits, 0u);
        EXPECT_FLOAT_EQ(i.threshold, 3.6f);
        EXPECT_EQ(i.histogram.sum(), 0.0);
        // Shrinks stop at the smallest radius.
        for (int k = 0; k < 2000; ++k)
            recordImportonHit(i, Vec3f(0.01f, 0.0f, 0.0f), 3);
        EXPECT_EQ(i.radius, 0.1f);
        EXPECT_GT(i.threshold, 100.0f) << "each shrink raises the threshold by 1.2";
    }
    {
        ImportonList list;
        // Four hits in each inner cell pass the inner ring (D = 0); with the
        // outer ring empty, D = 16 x 128 / 32 - 32 = 32 fails it: sqrt(1/2).
        Importon& i = *newImporton(list, 1.0f);
        const float c = 0.3f;
        const Vec3f ring[8] = {Vec3f(c, 0.01f, 0), Vec3f(0.01f, c, 0),  Vec3f(-0.01f, c, 0), Vec3f(-c, 0.01f, 0),
                               Vec3f(-c, -0.01f, 0), Vec3f(-0.01f, -c, 0), Vec3f(0.01f, -c, 0), Vec3f(c, -0.01f, 0)};
        for (int round = 0; round < 4; ++round)
            for (const Vec3f& p : ring)
                recordImportonHit(i, p, 32);
        EXPECT_FLOAT_EQ(i.radius, std::sqrt(0.5f));
        EXPECT_EQ(i.hits, 0u);
    }
    {
        ImportonList list;
        // An even spread over both rings passes: nothing is reset and the
        // test repeats on the next hit.
        Importon& i = *newImporton(list, 1.0f);
        for (int s = 0; s < 8; ++s) {
            const float a = (float(s) + 0.5f) * 0.785398f;
            recordImportonHit(i, Vec3f(0.3f * std::cos(a), 0.3f * std::sin(a), 0.0f), 16);
            recordImportonHit(i, Vec3f(0.9f * std::cos(a), 0.9f * std::sin(a), 0.0f), 16);
        }
        EXPECT_EQ(i.radius, 1.0f);
        EXPECT_EQ(i.hits, 16u);
        EXPECT_EQ(i.threshold, 16.0f);
        recordImportonHit(i, Vec3f(0.3f, 0.0f, 0.0f), 16);
        EXPECT_EQ(i.hits, 17u) << "tested again, passed again";
        EXPECT_EQ(i.radius, 1.0f);
    }
}

// ---- gathering ----

EvaluationEntryD entry(double pdf, std::initializer_list<float> lanes)
{
    EvaluationEntryD e{};
    e.pdf = pdf;
    int k = 0;
    for (float v : lanes)
        e.weight[k++] = v;
    return e;
}

// A gathering vertex on the plane z = 0 at the origin, seen from above, with
// a photon map, importons of a 4 x 4 region at (10, 20) and a settings record.
struct GatherRig {
    GatherRig()
    {
        material.entries = {entry(0.5, {1, 2, 3, 4, 5, 6, 7, 8}), entry(2.0, {0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1}),
                            entry(1e-7, {100, 100, 100, 100, 100, 100, 100, 100})};
        for (int k = 0; k < 8; ++k) {
            set.emissionBasis[0][k] = 0.1f * float(k + 1);
            set.emissionBasis[1][k] = 0.05f;
            set.emissionBasis[2][k] = k < 4 ? 0.2f : -0.4f;
        }
        bsdf.shading = &shading;
        v.kind = TikiVertexKind::Surface;
        v.material = &material;
        v.bsdf = &bsdf;
        v.position = Vec3d(0.0, 0.0, 0.0);
        v.normal = v.facingNormal = Vec3f(0.0f, 0.0f, 1.0f);
        EXPECT_TRUE(importons.reset(10, 20, 4, 4));
        importons.radii.fill(0.1f);
        kernel.photonMap = &map;
        kernel.importons = &importons;
        kernel.pixelsPerWorker = 25;
        kernel.workerCount = 4;
        context.kernel = &kernel;
        context.wavelengths = &set;
        context.scene = &scene;
        context.filmPosition = Vec2f(11.5f, 22.5f);
        scene.height = -5.0; // nothing between the vertex and the photons
        scene.instance->flags = tiki_test::kVisibleObject;
    }

    TikiPhoton photon(Vec3f position, Vec3f direction, Vec3f xyz) const
    {
        TikiPhoton p;
        p.position = position;
        p.direction = direction * (1.0f / math::length(direction));
        p.xyz = xyz;
        p.facingNormal = p.surfaceNormal = Vec3f(0.0f, 0.0f, 1.0f);
        return p;
    }

    void build(const std::vector<TikiPhoton>& photons)
    {
        ASSERT_TRUE(map.reserve(photons.size()));
        for (u64 i = 0; i < photons.size(); ++i)
            ASSERT_TRUE(copyPhotons(map.photons, map.positions, i, &photons[i], 1));
        map.build(false, 0.1f, false);
    }

    // One photon's share before the normalisation: the material's values
    // over the cosine, times the photon's lanes.
    void contribution(float out[8], const TikiPhoton& p) const
    {
        const float cosine = std::fabs(p.direction.z);
        Vec3f rgb;
        xyzToRgb(rgb, p.xyz);
        for (int k = 0; k < 8; ++k) {
            float s = 0.0f;
            for (const EvaluationEntryD& e : material.entries)
                if (e.pdf >= 1e-6)
                    s += float(e.pdf / double(cosine)) * e.weight[k];
            const float lane = std::max(rgb.x * set.emissionBasis[0][k] + rgb.y * set.emissionBasis[1][k] +
                                            rgb.z * set.emissionBasis[2][k],
                                        0.0f);
            out[k] += lane * s;
        }
    }

    FixedMaterial material;
    ShadingRecord shading;
    TikiBsdfRecord bsdf;
    TikiVertex v;
    WavelengthSet set{};
    TikiPhotonMap map;
    TikiImportons importons;
    TikiKernelSettings kernel;
    TikiCameraPathContext context;
    tiki_test::PlaneScene scene;
};

TEST(TikiImportons, FixedGatherEqualsItsClosedForm)
{
    GatherRig rig;
    const std::vector<TikiPhoton> photons = {
        rig.photon(Vec3f(0.02f, 0.01f, 0.0f), Vec3f(0.6f, 0.0f, 0.8f), Vec3f(0.5f, 0.4f, 0.3f)),
        rig.photon(Vec3f(-0.05f, 0.03f, 0.001f), Vec3f(0.0f, 0.3f, 1.0f), Vec3f(0.1f, 0.2f, 0.6f)),
        rig.photon(Vec3f(0.0f, -0.07f, 0.0f), Vec3f(-1.0f, -1.0f, 0.5f), Vec3f(1.0f, 1.0f, 1.0f)),
        rig.photon(Vec3f(0.2f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(9.0f, 9.0f, 9.0f)), // beyond r
    };
    rig.build(photons);
    float expected[8] = {};
    for (int i = 0; i < 3; ++i)
        rig.contribution(expected, photons[i]);
    const double r = 0.08;
    const double norm = 1.0 / (kPi * r * r * 100.0);
    float out[8];
    for (float& o : out)
        o = -1.0f;
    ASSERT_TRUE(gatherPhotonsFixed(out, rig.context, rig.v, float(r)));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], expected[k] * norm, 1e-4 * std::fabs(expected[k] * norm) + 1e-7) << k;
    EXPECT_EQ(rig.material.calls, 3);

    // Nothing within the radius: false and the result untouched.
    for (float& o : out)
        o = -1.0f;
    rig.v.position = Vec3d(5.0, 5.0, 0.0);
    EXPECT_FALSE(gatherPhotonsFixed(out, rig.context, rig.v, float(r)));
    EXPECT_EQ(out[3], -1.0f);
}

TEST(TikiImportons, GatherThroughThePixelsImporton)
{
    GatherRig rig;
    // Eight photons spread evenly over both rings of the 0.1 disc pass the
    // spread test on their first gather: the radius stays.
    std::vector<TikiPhoton> photons;
    for (int s = 0; s < 8; ++s) {
        const float a = (float(s) + 0.5f) * 0.785398f;
        for (const float d : {0.03f, 0.09f})
            photons.push_back(rig.photon(Vec3f(d * std::cos(a), d * std::sin(a), 0.0f), Vec3f(0.1f, 0.2f, 1.0f),
                                         Vec3f(0.3f, 0.3f, 0.3f)));
    }
    rig.build(photons);
    float expected[8] = {};
    for (const TikiPhoton& p : photons)
        rig.contribution(expected, p);
    float out[8];
    ASSERT_TRUE(gatherPhotons(out, rig.context, rig.v));
    ImportonList* list = rig.importons.lists.list(1, 2);
    ASSERT_NE(list, nullptr) << "the list of the sample's pixel";
    ASSERT_EQ(list->size(), 1u);
    const Importon& i = (*list)[0];
    EXPECT_EQ(i.radius, 0.1f);
    EXPECT_NEAR(i.minRadius, 0.01f, 1e-9);
    EXPECT_EQ(i.threshold, 16.0f);
    EXPECT_EQ(i.hits, 16u);
    const double norm = 1.0 / (kPi * 0.01 * 100.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], expected[k] * norm, 1e-4 * std::fabs(expected[k] * norm) + 1e-7) << k;

    // A vertex ten radii away gets its own importon.
    rig.v.position = Vec3d(2.0, 0.0, 0.0);
    EXPECT_FALSE(gatherPhotons(out, rig.context, rig.v));
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(out[0], 0.0f);
}

// Photons of one kind on a square lattice of spacing h over the plane: a
// uniform density of 1 / h^2. Wherever a gather falls, its estimate must read
// that density, also when its hits shrink the importon's radius before the
// loop ends (the photons were still found in the disc searched). The
// importon stands off the vertex, as it does for a later vertex of its
// pixel, so its rings fill unevenly and the radius shrinks; a threshold left
// low by an earlier sparse gather makes it shrink several times in one loop.
TEST(TikiImportons, AUniformDensityReadsTrueWhileTheRadiusShrinksInTheGather)
{
    GatherRig rig;
    const float h = 0.0125f;
    const TikiPhoton kind = rig.photon(Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.2f, -0.1f, 1.0f), Vec3f(0.4f, 0.3f, 0.2f));
    std::vector<TikiPhoton> photons;
    for (int y = -20; y <= 20; ++y)
        for (int x = -20; x <= 20; ++x) {
            TikiPhoton p = kind;
            p.position = Vec3f(float(x) * h, float(y) * h, 0.0f);
            photons.push_back(p);
        }
    rig.build(photons);
    float one[8] = {};
    rig.contribution(one, kind);
    // Per unit area and per light path (the rig's kernel has 100).
    const double density = 1.0 / (double(h) * double(h) * 100.0);

    struct Case {
        const char* name;
        float threshold;
        float shrunkBelow; // the radius every gather ends below
    };
    const Case cases[] = {
        {"first gather", 0.0f, 0.1f},
        {"low threshold", 8.0f, 0.1f * 0.8944272f * 0.8944272f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gathers over an 8 x 8 grid of places within one lattice cell: their
        // mean count is the disc's area over h^2.
        double sum[8] = {};
        int gathers = 0;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const Vec3f at((float(i) + 0.5f) * h / 8.0f, (float(j) + 0.5f) * h / 8.0f, 0.0f);
                rig.v.position = Vec3d(double(at.x), double(at.y), 0.0);
                ImportonList list;
                Importon& importon = *newImporton(list, 0.1f);
                importon.position = at + Vec3f(0.05f, 0.0f, 0.0f);
                importon.threshold = c.threshold;
                float out[8];
                ASSERT_TRUE(gatherPhotonsImporton(out, rig.context, importon, rig.v));
                EXPECT_LT(importon.radius, c.shrunkBelow) << i << " " << j;
                for (int k = 0; k < 8; ++k)
                    sum[k] += double(out[k]);
                ++gathers;
            }
        for (int k = 0; k < 8; ++k) {
            const double expected = double(one[k]) * density;
            EXPECT_NEAR(sum[k] / gathers, expected, 0.01 * std::fabs(expected) + 1e-9) << k;
        }
    }
}

TEST(TikiImportons, PhotonsThatCannotContributeAreRejected)
{
    GatherRig rig;
    float out[8] = {};
    // From the far side of a thin wall: rejected before any visibility test.
    TikiPhoton back = rig.photon(Vec3f(0.01f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, -1.0f), Vec3f(1.0f, 1.0f, 1.0f));
    back.facingNormal = back.surfaceNormal = Vec3f(0.0f, 0.0f, -1.0f);
    rig.scene.queries = 0;
    EXPECT_FALSE(addPhotonContribution(out, rig.context, rig.v, back));
    EXPECT_EQ(rig.scene.queries, 0u);
    EXPECT_EQ(rig.material.calls, 0);
    // A photon on a surface at right angles is tested for visibility: the
    // plane between the two points blocks it.
    TikiPhoton side = rig.photon(Vec3f(0.05f, 0.0f, -0.2f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(1.0f, 1.0f, 1.0f));
    side.surfaceNormal = Vec3f(1.0f, 0.0f, 0.0f);
    side.facingNormal = Vec3f(0.0f, 0.0f, 1.0f);
    rig.scene.height = -0.1;
    EXPECT_FALSE(addPhotonContribution(out, rig.context, rig.v, side));
    EXPECT_GT(rig.scene.queries, 0u);
    rig.scene.height = -5.0;
    EXPECT_TRUE(addPhotonContribution(out, rig.context, rig.v, side));
    for (float o : out)
        EXPECT_TRUE(std::isfinite(o));
}

TEST(TikiImportons, ARegionBeyondMemoryIsRefused)
{
    TikiImportons importons;
    log_capture::LogCapture log;
    EXPECT_FALSE(importons.reset(0, 0, 0xffffffffu, 0xffffffffu));
    EXPECT_TRUE(importons.radii.empty());
    EXPECT_EQ(importons.lists.width(), 0u);
    EXPECT_EQ(log.count("The importons of a", LogType::Error), 1);
    // The radius pass and the gathering then do nothing.
    EXPECT_EQ(preprocessRadii(importons, nullptr, 0), 1e-7f);
    EXPECT_TRUE(importons.reset(0, 0, 4, 4));
    EXPECT_EQ(importons.radii.width, 4u);
}

} // namespace
} // namespace ox::tovra
