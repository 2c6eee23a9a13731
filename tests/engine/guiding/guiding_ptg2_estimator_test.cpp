// The path-guiding radiance estimator on hand-made scenes: a Lambert plane
// under a uniform sky returns albedo × sky through the guided mixture (and
// records that radiance into the spatial leaf); the mixture density blends
// the tree's and the BSDF's by the BSDF fraction; an empty tree is uniform
// on the sphere; the emitter-hit weight of a path from the lens is 1.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/guiding/ptg2_estimator.h"
#include "engine/materials/lambert.h"
#include "engine/sampling/halton.h"
#include "engine/tiki/tiki_steps.h"
#include "material_test_support.h"
#include "tiki/tiki_path_support.h"

namespace ox::tovra::ptg2 {
namespace {

using material_test::NodeScope;
using tiki_test::DownCamera;
using tiki_test::PlaneScene;

constexpr double kPi = 3.14159265358979323846;

TEST(Ptg2Estimator, MixtureDensityBlendsTreeAndBsdf)
{
    // A tree that learned light from straight above (+z).
    DtreeWrapper wrapper;
    wrapper.reset();
    DtreeRecord r;
    r.direction = math::Vec3f(0.0f, 0.0f, 1.0f);
    r.radiance = 4.0f;
    r.statisticalWeight = 1.0f;
    for (int i = 0; i < 50; ++i)
        wrapper.record(r, false);
    wrapper.build();
    const Dtree& tree = wrapper.sampling;
    ASSERT_TRUE(treeHasMass(tree));

    for (const math::Vec3f d : {math::Vec3f(0.0f, 0.0f, 1.0f), math::Vec3f(0.6f, 0.0f, -0.8f)}) {
        const math::Vec2f p = directionToSquare(d.x, d.y, d.z);
        const float expectedTree = float(tree.pdf(math::Vec2d(p.x, p.y))) * kInvFourPi;
        EXPECT_FLOAT_EQ(treeDirectionPdf(tree, d), expectedTree);
        for (const float g : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const float bsdf = 0.3f;
            EXPECT_FLOAT_EQ(mixturePdf(g, expectedTree, bsdf), (1.0f - g) * expectedTree + g * bsdf);
        }
    }
    EXPECT_GT(treeDirectionPdf(tree, math::Vec3f(0.0f, 0.0f, 1.0f)),
              treeDirectionPdf(tree, math::Vec3f(0.0f, 0.0f, -1.0f)));

    // Directions drawn from the tree follow its density: most go up.
    StandardRandomManager random(1, 3);
    int up = 0;
    for (int i = 0; i < 1000; ++i) {
        const math::Vec3f d = sampleTreeDirection(tree, random);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-5f);
        up += d.z > 0.5f ? 1 : 0;
    }
    EXPECT_GT(up, 800);
}

TEST(Ptg2Estimator, EmptyTreeIsUniformOnTheSphere)
{
    const Dtree empty;
    EXPECT_FALSE(treeHasMass(empty));
    EXPECT_FLOAT_EQ(treeDirectionPdf(empty, math::Vec3f(0.0f, 1.0f, 0.0f)), kInvFourPi);
    EXPECT_FLOAT_EQ(mixturePdf(0.5f, kInvFourPi, float(1.0 / kPi)), 0.5f * kInvFourPi + 0.5f * float(1.0 / kPi));
    // The square's point and its direction map back and forth.
    for (const math::Vec2d p : {math::Vec2d(0.1, 0.2), math::Vec2d(0.75, 0.6), math::Vec2d(0.5, 0.95)}) {
        const math::Vec3f d = squareToDirection(p.x, p.y);
        const math::Vec2f q = directionToSquare(d.x, d.y, d.z);
        EXPECT_NEAR(q.x, p.x, 1e-5);
        EXPECT_NEAR(q.y, p.y, 1e-5);
    }
}

// A Lambert plane z = 0 under a sky of constant radiance S, seen straight
// down: it returns albedo × S whatever the mixture, and what it records
// into its leaf is the sky's radiance from above.
TEST(Ptg2Estimator, LambertPlaneUnderUniformSkyReturnsAlbedoTimesSky)
{
    constexpr float kSky = 2.0f;
    NodeScope n("lambert");
    n.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    MaterialLambert lambert(n.node);
    lambert.prepare();
    PlaneScene plane;
    plane.instance->flags = tiki_test::kVisibleObject;
    plane.material = &lambert;
    plane.hasSky = true;
    plane.sky = Lanes8::splat(kSky);
    DownCamera camera;
    const WavelengthSet set = material_test::testWavelengths();
    Stree tree(math::Vec3f(-2.0f, -2.0f, -2.0f), math::Vec3f(2.0f, 2.0f, 2.0f));
    resetDistributions(tree);

    auto record = std::make_unique<ThreadRecord>();
    ASSERT_TRUE(record->prepare(0, 16, 16));
    EstimatorScene scene;
    scene.scene = &plane;
    scene.camera = &camera;
    scene.tree = &tree;

    // The albedo the material gives each lane, for the expectation.
    const float albedo = 0.5f * set.reflectanceWhite[0];
    const int n0 = 4000;
    // Mean and standard error of lane 0 over n0 camera samples.
    auto estimate = [&](u64 first, double& mean, double& sigma) {
        double sum = 0.0, sum2 = 0.0;
        for (int i = 0; i < n0; ++i) {
            record->halton.sampleIndex = first + u64(i);
            record->halton.dimension = 0;
            ASSERT_TRUE(startCamera(*record, scene, math::Vec2f(0.5f, 0.5f), set));
            float L[8] = {};
            radiance(L, *record, scene, record->path.vertices[0]);
            sum += L[0];
            sum2 += double(L[0]) * L[0];
        }
        mean = sum / n0;
        sigma = std::sqrt(std::max(0.0, sum2 / n0 - mean * mean) / n0);
    };
    double mean = 0.0, sigma = 0.0;
    estimate(0, mean, sigma);
    ASSERT_GT(albedo, 0.0f);
    EXPECT_NEAR(mean, albedo * kSky, 3.0 * sigma + 1e-3) << "sigma " << sigma;
    EXPECT_GT(sigma, 0.0) << "half the uniform tree's directions end below the plane";

    // The leaf learned the sky: all its recorded radiance came from above.
    buildDistributions(tree);
    const StreeLookup leaf = tree.lookup(math::Vec3f(0.0f, 0.0f, 0.0f));
    ASSERT_NE(leaf.wrapper, nullptr);
    const Dtree& learned = leaf.wrapper->sampling;
    ASSERT_TRUE(treeHasMass(learned));
    EXPECT_GT(treeDirectionPdf(learned, math::Vec3f(0.0f, 0.0f, 1.0f)), 0.0f);
    EXPECT_EQ(treeDirectionPdf(learned, math::Vec3f(0.0f, 0.0f, -1.0f)), 0.0f);
    EXPECT_GT(learned.statisticalWeight(), 0.5f * n0);

    // Guided by what it learned, the next pass sends no tree direction
    // below the plane: the same mean, with less noise.
    resetDistributions(tree);
    scene.iteration = 1;
    double guidedMean = 0.0, guidedSigma = 0.0;
    estimate(u64(n0), guidedMean, guidedSigma);
    EXPECT_NEAR(guidedMean, albedo * kSky, 3.0 * guidedSigma + 1e-3) << "sigma " << guidedSigma;
    EXPECT_LT(guidedSigma, sigma);
}

// What the camera sees directly keeps all of its light.
TEST(Ptg2Estimator, EmitterHitFromTheLensWeighsOne)
{
    TikiVertex lens;
    lens.kind = TikiVertexKind::Camera;
    TikiVertex hit;
    hit.kind = TikiVertexKind::Emitter;
    hit.parent = &lens;
    EstimatorScene scene;
    EXPECT_EQ(misWeightEmitterHit(scene, hit, nullptr), 1.0f);
    // An emitter no light sample could pick keeps its light too.
    TikiVertex surface;
    surface.kind = TikiVertexKind::Surface;
    surface.parent = &lens;
    hit.parent = &surface;
    hit.pathPdf = ExtendedDouble(0.5);
    EXPECT_EQ(misWeightEmitterHit(scene, hit, nullptr), 1.0f);
}

// The light-sample weight against BSDF sampling, in extended range.
TEST(Ptg2Estimator, LightSampleWeightIsThePowerHeuristic)
{
    TikiVertex v;
    v.kind = TikiVertexKind::Surface;
    v.depth = 2; // roulette keeps every lobe this shallow
    v.specularity = 0.0f;
    v.pathPdf = ExtendedDouble(1e-200);
    v.pathPdf.multiply(ExtendedDouble(1e-200)); // far below a double's range
    const double light = 2.0, cosine = 0.5, inv2 = 0.25, lobe = 1.0 / kPi;
    const double b = cosine * inv2 * lobe;
    const float w = misWeightLight(v, light, cosine, inv2, lobe, 0.0f, 0.5f, false);
    EXPECT_NEAR(w, light * light / (light * light + b * b), 1e-6);
    EXPECT_EQ(misWeightLight(v, light, cosine, inv2, lobe, 0.0f, 0.5f, true), 1.0f) << "a point light";
    EXPECT_EQ(misWeightLight(v, light, cosine, inv2, lobe, 0.999f, 0.5f, false), 1.0f) << "a mirror lobe";
}

// A light sample and the BSDF's path to the same light point share their
// light: their weights add to one only when the light sample weighs the
// BSDF's path by the density that path has, which holds the probability the
// roulette lets it go on with. Taken elsewhere, that probability read 1 or 0.5
// for the same path at depth 3, 0.2 or 0.35 at depth 6 for a weak lane, and a
// dim wall lit only by light passed on between surfaces read 6 % bright once
// the guiding had learned where that light comes from.
TEST(Ptg2Estimator, LightSampleAndEmitterHitWeightsAddToOneWhereTheRouletteDecides)
{
    // Densities alike, where the weights depend most on the rival's.
    const double light = 0.04, cosine = 0.5, inv2 = 0.25, lobe = 1.0 / kPi;
    const struct {
        u32 depth;
        float lane;
    } cases[] = {{2, 0.5f}, {3, 0.5f}, {3, 0.1f}, {4, 0.05f}, {6, 0.1f}, {6, 0.3f}, {9, 0.8f}, {20, 0.1f}, {20, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", largest lane " << c.lane);
        TikiVertex v;
        v.kind = TikiVertexKind::Surface;
        v.depth = c.depth;
        v.specularity = 0.0f;
        v.pathPdf = ExtendedDouble(0.75);
        const float wLight = misWeightLight(v, light, cosine, inv2, lobe, 0.0f, c.lane, false);
        // The BSDF's path: the lobe taken with the survival probability the
        // estimator's continuation draws, turned to a density per unit area
        // at the light.
        const double p = survivalProbability(c.depth, 0.0f, c.lane);
        const double hit = 0.75 * p * lobe * cosine * inv2;
        const double rival = 0.75 * light;
        const double wHit = hit * hit / (hit * hit + rival * rival);
        EXPECT_NEAR(double(wLight) + wHit, 1.0, 1e-5) << "light " << wLight << ", hit " << wHit;
    }
}

} // namespace
} // namespace ox::tovra::ptg2
