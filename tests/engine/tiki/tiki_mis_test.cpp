// The Tiki's multiple-importance weights. The strongest check builds, for a
// few fixed paths through a small scene (a camera, diffuse surfaces and an
// area light), the records every technique would have made of the same path
// (emitter hit, light sample, each vertex connection, light tracing) and asks
// that their weights sum to one.

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/render_instance.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_estimators.h"
#include "engine/tiki/tiki_mis.h"
#include "engine/tiki/tiki_steps.h"

namespace {

using ox::u32;
using ox::math::Vec3d;
using ox::math::Vec3f;
namespace tv = ox::tovra;
using tv::ExtendedDouble;
using tv::TikiVertex;
using tv::TikiVertexKind;

constexpr double kPi = std::numbers::pi;
constexpr double kLightArea = 16.0; // large: the emitter hit takes a fair share
constexpr float kLane = 2.0f; // every lobe value and reverse value: roulette keeps 0.99 where it applies

Vec3f narrow(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }
Vec3d unit(const Vec3d& v) { return v * (1.0 / std::sqrt(ox::math::dot(v, v))); }
double dist2(const Vec3d& a, const Vec3d& b) { return ox::math::dot(b - a, b - a); }

// The scene's densities: diffuse lobes (cosine over pi), a diffuse area
// light sampled uniformly by area, a camera whose density is a smooth
// positive function of the direction.
struct Point {
    Vec3d position;
    Vec3d normal; // unit, facing the side the path is on
};

double diffusePdf(const Point& at, const Vec3d& towards)
{
    return std::fabs(ox::math::dot(at.normal, unit(towards - at.position))) / kPi;
}
double cameraDensity(const Vec3d& direction) { return 0.6 + 0.3 * direction.x + 0.1 * direction.y; }
double areaFactor(const Point& from, const Point& to)
{
    const Vec3d d = unit(to.position - from.position);
    return std::fabs(ox::math::dot(to.normal, d)) / dist2(from.position, to.position);
}

class SceneQueries final : public tv::TikiMisQueries {
public:
    double lightPdf(const TikiVertex&, const TikiVertex&, ox::u64, bool) const override { return lightDensity; }
    bool pointLike(const TikiVertex&) const override { return false; }
    // The lamp's cosine density, times an emission guide's density.
    double emissionPdf(const TikiVertex& onLight, const Vec3d& direction) const override
    {
        return tv::tikiGuidedEmissionPdf(
            std::fabs(ox::math::dot(Vec3d(onLight.normal.x, onLight.normal.y, onLight.normal.z), direction)) / kPi,
            guide);
    }
    double emitterAreaPdf(const TikiVertex&) const override { return 1.0 / kLightArea; }
    double cameraPdf(const Vec3d& direction) const override { return cameraDensity(direction); }
    // The points whose material cannot evaluate the turn the path takes
    // there (glass the path crossed, whose evaluation reflects only).
    bool turnCarries(const TikiVertex& reached, bool) const override
    {
        const TikiVertex* at = tv::tikiPreviousVertex(reached);
        for (const Vec3d& q : uncarried)
            if (at != nullptr && dist2(at->position, q) < 1e-18)
                return false;
        return true;
    }
    double lightDensity = 1.0 / kLightArea;
    double guide = 1.0; // the emission guide's density of the path's first light direction
    std::vector<Vec3d> uncarried;
};

float survivalCamera(u32 depth) { return tv::survivalProbability(depth, 0.0f, kLane); }
float survivalLight(u32 depth) { return tv::survivalProbabilityLight(depth, 0.0f, kLane); }

void fill(float* lanes, float v)
{
    for (int k = 0; k < 8; ++k)
        lanes[k] = v;
}

// A path P0 (the lens) .. Pn (on the light), and the records each technique
// makes of it.
class PathRig {
public:
    explicit PathRig(std::vector<Point> points) : p(std::move(points)) { instance.flags = tv::RenderFlag::castShadows; }

    size_t n() const { return p.size() - 1; }

    // The camera sub-path P0..Pk; the last one on the light when k = n.
    std::vector<TikiVertex>& cameraPath(size_t k)
    {
        std::vector<TikiVertex>& v = store.emplace_back(k + 1);
        v[0].kind = TikiVertexKind::Camera;
        v[0].depth = 1;
        v[0].specularity = -1.0f;
        v[0].pathPdf = ExtendedDouble(1.0);
        for (size_t i = 1; i <= k; ++i) {
            TikiVertex& x = v[i];
            const TikiVertex& from = v[i - 1];
            x.parent = &v[i - 1];
            x.pdfOwner = &v[i - 1];
            x.instance = &instance;
            x.kind = i == n() ? TikiVertexKind::Emitter : TikiVertexKind::Surface;
            x.depth = u32(i + 1);
            x.position = p[i].position;
            x.normal = x.facingNormal = narrow(p[i].normal);
            x.incoming = unit(p[i].position - p[i - 1].position);
            x.distance = std::sqrt(dist2(p[i - 1].position, p[i].position));
            x.inverseDistance2 = 1.0 / dist2(p[i - 1].position, p[i].position);
            x.arrivingSpecularity = 0.0f;
            x.lobeSpecularity = 0.0f;
            x.arrivingFlags = tv::kTikiStateLastLobeNoInterface;
            x.specularity = from.depth == 1 ? -1.0f : tv::tikiCombineSpecularity(from.specularity, 0.0f);
            fill(x.reverseValue, kLane);
            fill(x.weights, 1.0f);
            double forward = 0.0;
            if (i == 1) {
                forward = cameraDensity(x.incoming);
                x.arrivingCosine = 1.0;
                x.reversePdf = 1.0;
            } else {
                forward = survivalCamera(from.depth) * diffusePdf(p[i - 1], p[i].position);
                x.arrivingCosine = std::fabs(ox::math::dot(p[i - 1].normal, x.incoming));
                x.reversePdf = diffusePdf(p[i - 1], p[i - 2].position);
            }
            x.pathPdf = from.pathPdf * ExtendedDouble(forward * areaFactor(p[i - 1], p[i]));
        }
        return v;
    }

    // The light sub-path Pn..Pj (index 0 is the origin on the light).
    std::vector<TikiVertex>& lightPath(size_t j)
    {
        const size_t count = n() - j + 1;
        std::vector<TikiVertex>& v = store.emplace_back(count);
        v[0].kind = TikiVertexKind::Emitter;
        v[0].depth = 1;
        v[0].specularity = -1.0f;
        v[0].position = p[n()].position;
        v[0].normal = v[0].facingNormal = narrow(p[n()].normal);
        v[0].pathPdf = ExtendedDouble(1.0 / kLightArea);
        for (size_t m = 1; m < count; ++m) {
            const size_t at = n() - m; // the point of this vertex
            TikiVertex& x = v[m];
            const TikiVertex& from = v[m - 1];
            x.parent = &v[m - 1];
            x.pdfOwner = &v[m - 1];
            x.instance = &instance;
            x.kind = TikiVertexKind::Surface;
            x.depth = u32(m + 1);
            x.position = p[at].position;
            x.normal = x.facingNormal = narrow(p[at].normal);
            x.incoming = unit(p[at].position - p[at + 1].position);
            x.distance = std::sqrt(dist2(p[at + 1].position, p[at].position));
            x.inverseDistance2 = 1.0 / dist2(p[at + 1].position, p[at].position);
            x.arrivingSpecularity = 0.0f;
            x.lobeSpecularity = 0.0f;
            x.arrivingFlags = tv::kTikiStateLastLobeNoInterface;
            x.specularity = from.depth == 1 ? -1.0f : tv::tikiCombineSpecularity(from.specularity, 0.0f);
            fill(x.reverseValue, kLane);
            fill(x.weights, 1.0f);
            x.arrivingCosine = std::fabs(ox::math::dot(p[at + 1].normal, x.incoming));
            double forward = 0.0;
            if (m == 1) {
                forward = std::fabs(ox::math::dot(p[n()].normal, x.incoming)) / kPi * guide;
                x.reversePdf = 1.0;
            } else {
                forward = survivalLight(from.depth) * diffusePdf(p[at + 1], p[at].position);
                x.reversePdf = diffusePdf(p[at + 1], p[at + 2].position);
            }
            x.pathPdf = from.pathPdf * ExtendedDouble(forward * areaFactor(p[at + 1], p[at]));
        }
        return v;
    }

    // A lobe at point `at` towards point `to`, coming back towards `back`.
    tv::TikiLobe lobe(size_t at, size_t to, size_t back) const
    {
        tv::TikiLobe l;
        l.pdf = diffusePdf(p[at], p[to].position);
        l.reversePdf = diffusePdf(p[at], p[back].position);
        fill(l.value, kLane);
        fill(l.reverseValue, kLane);
        l.specularity = 0.0f;
        return l;
    }

    void geometry(tv::TikiConnection& c, size_t nearPoint, size_t farPoint) const
    {
        const Vec3d d = p[farPoint].position - p[nearPoint].position;
        c.distance = std::sqrt(ox::math::dot(d, d));
        c.direction = d * (1.0 / c.distance);
        c.inverseDistance2 = 1.0 / (c.distance * c.distance);
        c.nearCosine = ox::math::dot(p[nearPoint].normal, c.direction);
        c.farCosine = -ox::math::dot(p[farPoint].normal, c.direction);
    }

    std::vector<Point> p;
    double guide = 1.0; // the emission guide's density of the light path's first direction
    std::deque<std::vector<TikiVertex>> store;
    tv::Instance instance;
};

struct Weights {
    float emitterHit = 0.0f;
    float lightSample = 0.0f;
    std::vector<float> connections;
    float lightTracing = 0.0f;
    float sum() const
    {
        float s = emitterHit + lightSample + lightTracing;
        for (float w : connections)
            s += w;
        return s;
    }
};

Weights allTechniques(PathRig& rig, const tv::TikiKernelSettings& settings, const SceneQueries& queries)
{
    const size_t n = rig.n();
    Weights w;
    {
        std::vector<TikiVertex>& cam = rig.cameraPath(n);
        w.emitterHit = tv::emitterHitWeight(settings, queries, cam[n], nullptr);
    }
    {
        std::vector<TikiVertex>& cam = rig.cameraPath(n - 1);
        tv::TikiConnection c;
        rig.geometry(c, n - 1, n);
        c.farCosine = std::fabs(c.farCosine);
        c.nearVertex = &cam[n - 1];
        c.nearLobes.lobes[0] = rig.lobe(n - 1, n, n - 2);
        c.nearLobes.count = 1;
        tv::TikiLightSampleTerms terms;
        terms.pdf = queries.lightDensity;
        terms.areaPdf = 1.0 / kLightArea;
        terms.emissionPdf =
            tv::tikiGuidedEmissionPdf(std::fabs(ox::math::dot(rig.p[n].normal, c.direction)) / kPi, queries.guide);
        w.lightSample = tv::lightSampleWeight(settings, queries, c, 0, false, nullptr, terms);
    }
    for (size_t i = 1; i + 2 <= n; ++i) {
        std::vector<TikiVertex>& cam = rig.cameraPath(i);
        std::vector<TikiVertex>& light = rig.lightPath(i + 1);
        TikiVertex& cv = cam[i];
        TikiVertex& lv = light.back();
        tv::TikiConnection c;
        rig.geometry(c, i, i + 1);
        c.nearVertex = &cv;
        c.farVertex = &lv;
        c.nearLobes.lobes[0] = rig.lobe(i, i + 1, i - 1);
        c.nearLobes.count = 1;
        c.farLobes.lobes[0] = rig.lobe(i + 1, i, i + 2);
        c.farLobes.count = 1;
        w.connections.push_back(tv::connectionWeight(settings, queries, cv, lv, c, 0, 0, nullptr, nullptr));
    }
    {
        std::vector<TikiVertex>& light = rig.lightPath(1);
        std::vector<TikiVertex>& cam = rig.cameraPath(0);
        tv::TikiConnection c;
        rig.geometry(c, 0, 1);
        c.farVertex = &light.back();
        c.farLobes.lobes[0] = rig.lobe(1, 0, 2);
        c.farLobes.count = 1;
        w.lightTracing = tv::lightTracingWeight(settings, queries, c, cam[0], 0);
    }
    return w;
}

// The lens above a floor, a wall at x = 1, a second wall at y = 1 and a
// light in the ceiling at z = 2 facing down.
std::vector<Point> scenePath(size_t segments)
{
    const Point lens{Vec3d(0.0, -0.5, 1.2), Vec3d(0.0, 0.0, -1.0)};
    const Point floor{Vec3d(0.3, 0.1, 0.0), Vec3d(0.0, 0.0, 1.0)};
    const Point wall{Vec3d(1.0, 0.4, 0.9), Vec3d(-1.0, 0.0, 0.0)};
    const Point back{Vec3d(0.2, 1.0, 0.7), Vec3d(0.0, -1.0, 0.0)};
    const Point floor2{Vec3d(-0.4, 0.3, 0.0), Vec3d(0.0, 0.0, 1.0)};
    const Point light{Vec3d(0.1, 0.2, 2.0), Vec3d(0.0, 0.0, -1.0)};
    std::vector<Point> chain{lens, floor, wall, back, floor2};
    chain.resize(segments);
    chain.push_back(light);
    return chain;
}

tv::TikiKernelSettings bpt()
{
    tv::TikiKernelSettings s;
    s.mode = tv::TikiMode::Bpt;
    return s;
}

TEST(TikiMis, BidirectionalWeightsSumToOneOverEveryTechnique)
{
    const SceneQueries queries;
    for (size_t segments : {2u, 3u, 4u, 5u}) {
        PathRig rig(scenePath(segments));
        const Weights w = allTechniques(rig, bpt(), queries);
        EXPECT_EQ(w.connections.size(), segments - 2);
        EXPECT_NEAR(w.sum(), 1.0f, 1e-4f) << segments << " segments";
        // Every technique has its share of these diffuse paths.
        EXPECT_GT(w.emitterHit, 1e-4f);
        EXPECT_GT(w.lightSample, 1e-4f);
        EXPECT_GT(w.lightTracing, 1e-6f);
        for (float c : w.connections)
            EXPECT_GT(c, 1e-4f);
    }
}

// A light path whose first direction an emission guide draws rarely has
// that density in its pdf; the weights that compute it from the camera side
// (the emitter hit and the light sample) must take it alike, down to a
// product below 1e-6, where the emitter's own pdf is still above the floor
// at which a light path's start gives up. Every technique keeps its share
// and the weights still sum to one.
TEST(TikiMis, WeightsTakeTheEmissionGuidesDensityOfTheLightPathsStart)
{
    for (double guide : {4.0, 0.25, 1e-7}) {
        SCOPED_TRACE(testing::Message() << "guide density " << guide);
        SceneQueries queries;
        queries.guide = guide;
        for (size_t segments : {2u, 3u, 4u}) {
            PathRig rig(scenePath(segments));
            rig.guide = guide;
            const Weights w = allTechniques(rig, bpt(), queries);
            EXPECT_NEAR(w.sum(), 1.0f, 1e-4f) << segments << " segments";
            EXPECT_GT(w.emitterHit, 1e-4f) << segments << " segments";
            EXPECT_GT(w.lightSample, 1e-4f) << segments << " segments";
        }
    }
}

TEST(TikiMis, DisabledWeightsShareEquallyAmongTechniques)
{
    tv::TikiKernelSettings s = bpt();
    s.disableMis = true;
    const SceneQueries queries;
    for (size_t segments : {2u, 3u, 4u}) {
        PathRig rig(scenePath(segments));
        const Weights w = allTechniques(rig, s, queries);
        const float share = 1.0f / float(segments + 1);
        EXPECT_FLOAT_EQ(w.emitterHit, share);
        EXPECT_FLOAT_EQ(w.lightSample, share);
        EXPECT_FLOAT_EQ(w.lightTracing, share);
        for (float c : w.connections)
            EXPECT_FLOAT_EQ(c, share);
    }
    // The named cases: camera depth 2 with light depth 3 is one of five; a
    // light sample at depth 3 is one of four, or one of two when only two
    // techniques compete.
    TikiVertex c;
    c.depth = 2;
    TikiVertex l;
    l.depth = 3;
    tv::TikiConnection con;
    EXPECT_FLOAT_EQ(tv::connectionWeight(s, queries, c, l, con, 0, 0, nullptr, nullptr), 0.2f);
    TikiVertex v;
    v.depth = 3;
    con.nearVertex = &v;
    con.nearLobes.count = 1;
    EXPECT_FLOAT_EQ(tv::lightSampleWeight(s, queries, con, 0, false, nullptr, {}), 0.25f);
    EXPECT_FLOAT_EQ(tv::lightSampleWeight(s, queries, con, 0, true, nullptr, {}), 0.5f);
}

TEST(TikiMis, PathTracingWithMisWeighsLightSampleAgainstEmitterHitOnly)
{
    tv::TikiKernelSettings s;
    s.mode = tv::TikiMode::PtMis;
    const SceneQueries queries;
    for (size_t segments : {2u, 3u}) {
        PathRig rig(scenePath(segments));
        const Weights w = allTechniques(rig, s, queries);
        EXPECT_NEAR(w.emitterHit + w.lightSample, 1.0f, 1e-5f);
        EXPECT_GT(w.emitterHit, 0.0f);
        EXPECT_GT(w.lightSample, 0.0f);
        EXPECT_EQ(w.lightTracing, 0.0f);
        for (float c : w.connections)
            EXPECT_EQ(c, 0.0f);
    }
}

TEST(TikiMis, ModeTableOfTheFourWeights)
{
    const SceneQueries queries;
    PathRig rig(scenePath(3));
    struct Case {
        tv::TikiMode mode;
        float emitterHit, lightSample, lightTracing; // -1: a true weight in (0, 1)
    };
    const Case cases[] = {
        {tv::TikiMode::Ppt, 1.0f, 0.0f, 0.0f},
        {tv::TikiMode::PtDl, 0.0f, 1.0f, 0.0f},
        {tv::TikiMode::Lt, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& k : cases) {
        tv::TikiKernelSettings s;
        s.mode = k.mode;
        const Weights w = allTechniques(rig, s, queries);
        EXPECT_EQ(w.emitterHit, k.emitterHit) << int(k.mode);
        EXPECT_EQ(w.lightSample, k.lightSample) << int(k.mode);
        EXPECT_EQ(w.lightTracing, k.lightTracing) << int(k.mode);
        EXPECT_EQ(w.connections[0], 0.0f) << int(k.mode);
    }
    // With "uniqueUnion" and "disableMis" every technique counts whole.
    tv::TikiKernelSettings s = bpt();
    s.uniqueUnion = s.disableMis = true;
    const Weights w = allTechniques(rig, s, queries);
    EXPECT_EQ(w.emitterHit, 1.0f);
    EXPECT_EQ(w.lightSample, 1.0f);
    EXPECT_EQ(w.lightTracing, 1.0f);
    EXPECT_EQ(w.connections[0], 1.0f);
}

TEST(TikiMis, EmitterSeenThroughTheLensWeighsOne)
{
    const SceneQueries queries;
    PathRig rig(scenePath(1));
    std::vector<TikiVertex>& cam = rig.cameraPath(1);
    ASSERT_EQ(cam[1].kind, TikiVertexKind::Emitter);
    for (tv::TikiMode mode : {tv::TikiMode::Bpt, tv::TikiMode::PtMis, tv::TikiMode::Ppt}) {
        tv::TikiKernelSettings s;
        s.mode = mode;
        EXPECT_EQ(tv::emitterHitWeight(s, queries, cam[1], nullptr), 1.0f);
    }
}

TEST(TikiMis, LightPdfZeroOrNegativeDecidesTheEmitterHit)
{
    SceneQueries queries;
    PathRig rig(scenePath(2));
    std::vector<TikiVertex>& cam = rig.cameraPath(2);
    queries.lightDensity = 0.0;
    EXPECT_EQ(tv::emitterHitWeight(bpt(), queries, cam[2], nullptr), 0.0f);
    queries.lightDensity = -1.0;
    EXPECT_EQ(tv::emitterHitWeight(bpt(), queries, cam[2], nullptr), 1.0f);
}

TEST(TikiMis, MirrorLobeGivesNoTermForConnectingThere)
{
    // The lobe that left the last surface for the light is a mirror: a light
    // sample there cannot make the path, so in "ptmis" the emitter hit has no
    // competitor.
    tv::TikiKernelSettings s;
    s.mode = tv::TikiMode::PtMis;
    const SceneQueries queries;
    PathRig rig(scenePath(3));
    std::vector<TikiVertex>& cam = rig.cameraPath(3);
    EXPECT_LT(tv::emitterHitWeight(s, queries, cam[3], nullptr), 1.0f);
    cam[3].arrivingSpecularity = 0.999f;
    EXPECT_EQ(tv::emitterHitWeight(s, queries, cam[3], nullptr), 1.0f);

    // In "bpt" the mirror drops every term of connecting at that vertex
    // while the others stay: the weight grows but does not reach 1.
    cam[3].arrivingSpecularity = 0.0f;
    const float diffuse = tv::emitterHitWeight(bpt(), queries, cam[3], nullptr);
    cam[3].arrivingSpecularity = 0.999f;
    const float mirror = tv::emitterHitWeight(bpt(), queries, cam[3], nullptr);
    EXPECT_GT(mirror, diffuse);
    EXPECT_LT(mirror, 1.0f);
}

// The last surface before the light cannot evaluate the direction the path
// left it by (a transmission through glass whose evaluation reflects only):
// a light sample there could never have made the path, so it is no rival of
// the emitter hit, which keeps the whole weight in "ptmis" and grows in
// "bpt" while the techniques that connect elsewhere keep their terms.
TEST(TikiMis, LightSampleThatCannotTakeTheDirectionIsNoRivalOfTheEmitterHit)
{
    PathRig rig(scenePath(3));
    const SceneQueries carries;
    SceneQueries lacks;
    lacks.uncarried = {rig.p[2].position};
    std::vector<TikiVertex>& cam = rig.cameraPath(3);
    tv::TikiKernelSettings s;
    s.mode = tv::TikiMode::PtMis;
    EXPECT_LT(tv::emitterHitWeight(s, carries, cam[3], nullptr), 1.0f);
    EXPECT_EQ(tv::emitterHitWeight(s, lacks, cam[3], nullptr), 1.0f);
    const float shared = tv::emitterHitWeight(bpt(), carries, cam[3], nullptr);
    const float alone = tv::emitterHitWeight(bpt(), lacks, cam[3], nullptr);
    EXPECT_GT(alone, shared);
    EXPECT_LT(alone, 1.0f);
}

// A path that crosses glass at some of its surfaces (the glass's evaluation
// reflects only, so no connection can end there): only the techniques whose
// connection touches none of those points can make the path, and their
// weights alone sum to one. The emitter hit can always make it; the light
// sample connects the last surface to the light, the connections points i
// and i + 1, light tracing the first surface to the lens.
TEST(TikiMis, TechniquesThatCanMakeAPathThroughGlassShareItWhole)
{
    struct Case {
        size_t segments;
        std::vector<size_t> glass; // points of the path (1 .. segments - 1)
    };
    const Case cases[] = {
        {2, {1}},    {3, {1}},    {3, {2}},    {4, {1}},    {4, {2}},
        {4, {3}},    {5, {2}},    {5, {3}},    {5, {1, 3}}, {5, {2, 4}},
    };
    for (const Case& k : cases) {
        PathRig rig(scenePath(k.segments));
        SceneQueries queries;
        for (size_t g : k.glass)
            queries.uncarried.push_back(rig.p[g].position);
        const size_t n = rig.n();
        auto glass = [&](size_t i) { return std::find(k.glass.begin(), k.glass.end(), i) != k.glass.end(); };
        auto connects = [&](size_t a, size_t b) { return !glass(a) && !glass(b); };
        const Weights w = allTechniques(rig, bpt(), queries);
        double makers = w.emitterHit;
        makers += connects(n - 1, n) ? w.lightSample : 0.0f;
        for (size_t i = 1; i + 2 <= n; ++i)
            makers += connects(i, i + 1) ? w.connections[i - 1] : 0.0f;
        makers += connects(0, 1) ? w.lightTracing : 0.0f;
        std::string name = std::to_string(k.segments) + " segments, glass at";
        for (size_t g : k.glass)
            name += " " + std::to_string(g);
        EXPECT_NEAR(makers, 1.0, 1e-4) << name;
        EXPECT_GT(w.emitterHit, 1e-4f) << name;
    }
}

TEST(TikiMis, ExtendedNumbersMultiplyPastTheDoubleRange)
{
    const ExtendedDouble a = tv::tikiExtended(1e300);
    EXPECT_NEAR(a.mantissa / 1.893e30, 1.0, 1e-3);
    EXPECT_EQ(a.exponent, 896);
    const ExtendedDouble p = a * tv::tikiExtended(1e300);
    EXPECT_NEAR(p.mantissa / 3.583e60, 1.0, 1e-3);
    EXPECT_EQ(p.exponent, 1792);
    const ExtendedDouble sq = tv::tikiSquare(a);
    EXPECT_EQ(sq.exponent, p.exponent);
    EXPECT_DOUBLE_EQ(sq.mantissa, p.mantissa);
    // Ratios: exact powers of two apart, and a vanishing numerator.
    EXPECT_FLOAT_EQ(tv::tikiRatio(p, p + p), 0.5f);
    EXPECT_FLOAT_EQ(tv::tikiRatio(tv::tikiExtended(3.0), tv::tikiExtended(12.0)), 0.25f);
    EXPECT_EQ(tv::tikiRatio(ExtendedDouble(), p), 0.0f);
    EXPECT_NEAR(tv::tikiRatio(tv::tikiExtended(1e-200) * tv::tikiExtended(1e-200),
                              tv::tikiExtended(2e-200) * tv::tikiExtended(1e-200)),
                0.5f, 1e-6f);
}

TEST(TikiMis, LaneRatioAndReverseFactorWithoutMedium)
{
    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float b[8] = {2, 0, 1e-30f, 4, 10, -1, 7, 16};
    float out[8];
    tv::laneRatio(out, a, b);
    const float expected[8] = {0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.5f};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out[k], expected[k]) << k;

    TikiVertex v;
    v.inverseDistance2 = 0.25;
    v.arrivingCosine = 0.5;
    float R[8];
    fill(R, 0.5f);
    float W[8];
    fill(W, 2.0f);
    // Depth 2: roulette keeps every path.
    EXPECT_DOUBLE_EQ(tv::reversePdfFactor(v, R, 0.8, 2, 0.0f, false, false, W), 0.25 * 0.5 * 0.8);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(W[k], 1.0f);
    // Deeper, the roulette of the side being extended enters.
    const double deep = tv::reversePdfFactor(v, R, 0.8, 5, 0.0f, false, true, nullptr);
    EXPECT_DOUBLE_EQ(deep, 0.25 * 0.5 * 0.8 * tv::survivalProbabilityLight(5, 0.0f, 0.5f));
}

TEST(TikiMis, ReverseFactorThroughAScatteringMedium)
{
    const float extinction[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    const float scattering[8] = {0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1};
    TikiVertex v;
    v.kind = TikiVertexKind::Medium;
    v.distance = 0.5;
    v.inverseDistance2 = 4.0;
    v.arrivingCosine = 1.0;
    v.arrivingExtinction = extinction;
    v.arrivingScattering = scattering;
    float R[8];
    fill(R, 1.0f);
    float W[8];
    fill(W, 1.0f);
    // Albedo 0.5 in every lane: the channel probabilities are 1/8 each.
    double g = 0.0;
    for (int k = 0; k < 8; ++k)
        g += std::exp(-extinction[k] * 0.5) * 0.125 * extinction[k];
    const double f = tv::reversePdfFactor(v, R, 0.25, 3, 0.0f, true, false, W);
    EXPECT_NEAR(f, 4.0 * 1.0 * 0.5 * g * 0.25, 1e-9);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(W[k], std::exp(-extinction[k] * 0.5), 1e-6) << k;
}

} // namespace
