// The guided mixture is unbiased whatever its BSDF fraction: a plane under a
// sky lit from every direction returns the same light when each vertex draws
// from the tree with probability 1 - g as when it only samples its BSDF
// (g = 1). The layered materials are the hard cases: a guided direction is
// priced by several evaluated entries at once (a coat's and its base's), a
// smooth coat or sheet samples discrete directions whose choice is a
// probability, not a density to mix with the tree's, and a rough glass
// refracts into directions it samples but does not evaluate, which only the
// BSDF's branch can pay for. A direction through the surface crosses it on
// either branch.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/guiding/ptg2_estimator.h"
#include "engine/materials/lambert.h"
#include "engine/materials/material_layer.h"
#include "layered_material_support.h"
#include "material_test_support.h"
#include "tiki/tiki_path_support.h"

namespace ox::tovra::ptg2 {
namespace {

using material_test::Layered;
using material_test::NodeScope;
using RgbaD = math::RgbaT<double>;

// The plane z = 0 under a sky of radiance `sky` in every environment slot and
// from below as from above: a lossless material returns exactly `sky`.
class SkyPlane final : public TikiScene {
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
        out.instance = instance;
        out.material = material;
        out.primitive = 0;
        out.normal = math::Vec3f(0.0f, 0.0f, 1.0f);
        out.shadingNormal = out.normal;
        out.instanceFlags = instance->flags;
        return true;
    }
    bool environment(Lanes8& out, u32, const WavelengthSet&, const math::Vec3d&, const math::Vec2f&) const override
    {
        out = Lanes8::splat(sky);
        return true;
    }

    const Material* material = nullptr;
    Instance ownInstance;
    Instance* instance = &ownInstance;
    float sky = 2.0f;
};

// Rays from above the origin arriving at 60 degrees to the normal, where a
// rough glass's refraction spreads wide and a guided mixture's mistakes in
// pricing it show.
class SlantCamera final : public TikiCameraAccess {
public:
    double sampleRay(math::Vec3d& o, math::Vec3d& d, float weights[8], const float*, math::Vec2f, math::Vec2d,
                     u32) const override
    {
        d = math::Vec3d(0.8660254037844386, 0.0, -0.5);
        o = d * -2.0;
        for (int k = 0; k < 8; ++k)
            weights[k] = 1.0f;
        return 1.0;
    }
};

struct Figure {
    double mean = 0.0;
    double sigma = 0.0;
};

// Lane 0's mean over n camera samples straight down at the plane, with every
// guided vertex's BSDF fraction held at g (the optimizer's steps set to 0).
Figure planeRadiance(const Material& material, float g, u64 firstSample, int n)
{
    SkyPlane plane;
    plane.instance->flags = tiki_test::kVisibleObject;
    plane.material = &material;
    SlantCamera camera;
    const WavelengthSet set = material_test::testWavelengths();
    Stree tree(math::Vec3f(-2.0f, -2.0f, -2.0f), math::Vec3f(2.0f, 2.0f, 2.0f));
    resetDistributions(tree);
    const StreeLookup leaf = tree.lookup(math::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_NE(leaf.wrapper, nullptr);
    if (leaf.wrapper == nullptr)
        return {};
    leaf.wrapper->optimizer.hyper.learningRate = 0.0f;
    leaf.wrapper->optimizer.theta = g >= 1.0f ? 20.0f : std::log(g / (1.0f - g));

    auto record = std::make_unique<ThreadRecord>();
    EXPECT_TRUE(record->prepare(0, 16, 16));
    EstimatorScene scene;
    scene.scene = &plane;
    scene.camera = &camera;
    scene.tree = &tree;
    double sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        record->halton.sampleIndex = firstSample + u64(i);
        record->halton.dimension = 0;
        if (!startCamera(*record, scene, math::Vec2f(0.5f, 0.5f), set)) {
            ADD_FAILURE() << "no camera ray";
            return {};
        }
        float L[8] = {};
        radiance(L, *record, scene, record->path.vertices[0]);
        sum += L[0];
        sum2 += double(L[0]) * L[0];
    }
    Figure f;
    f.mean = sum / n;
    f.sigma = std::sqrt(std::max(0.0, sum2 / n - f.mean * f.mean) / n);
    return f;
}

// The material a path goes on in after the plane's vertex, on n camera
// samples with the BSDF fraction held at g: how many left downwards (through
// the plane) and upwards, and how many of them did not go on in the material
// they should (the plane's after crossing it, none after reflecting).
struct Crossings {
    int down = 0;
    int up = 0;
    int wrong = 0;
};

Crossings crossingsAt(const Material& material, float g, int n)
{
    SkyPlane plane;
    plane.instance->flags = tiki_test::kVisibleObject;
    plane.material = &material;
    SlantCamera camera;
    const WavelengthSet set = material_test::testWavelengths();
    Stree tree(math::Vec3f(-2.0f, -2.0f, -2.0f), math::Vec3f(2.0f, 2.0f, 2.0f));
    resetDistributions(tree);
    const StreeLookup leaf = tree.lookup(math::Vec3f(0.0f, 0.0f, 0.0f));
    Crossings c;
    EXPECT_NE(leaf.wrapper, nullptr);
    if (leaf.wrapper == nullptr)
        return c;
    leaf.wrapper->optimizer.hyper.learningRate = 0.0f;
    leaf.wrapper->optimizer.theta = std::log(g / (1.0f - g));
    auto record = std::make_unique<ThreadRecord>();
    EXPECT_TRUE(record->prepare(0, 16, 16));
    EstimatorScene scene;
    scene.scene = &plane;
    scene.camera = &camera;
    scene.tree = &tree;
    for (int i = 0; i < n; ++i) {
        record->halton.sampleIndex = u64(i);
        record->halton.dimension = 0;
        if (!startCamera(*record, scene, math::Vec2f(0.5f, 0.5f), set))
            continue;
        float L[8] = {};
        radiance(L, *record, scene, record->path.vertices[0]);
        // The state the plane's vertex handed to the segment after it (the
        // last one: the sky ends the path).
        if (record->path.poolTop != 3 || record->path.vertices[2].parent != &record->path.vertices[1])
            continue;
        const TikiPathState& state = record->context.state;
        const bool down = state.direction.z < 0.0;
        ++(down ? c.down : c.up);
        if (state.material != (down ? &material : nullptr))
            ++c.wrong;
    }
    return c;
}

struct MixtureCase {
    const char* name;
    const char* type;      // the material node
    const char* layerType; // its layer's node, or null for none
    double materialRoughness;
    double layerRoughness;
};

class Ptg2Mixture : public ::testing::TestWithParam<MixtureCase> {};

TEST_P(Ptg2Mixture, ReturnsWhatTheBsdfAloneReturnsAtEveryFraction)
{
    const MixtureCase c = GetParam();
    SCOPED_TRACE(c.name);
    std::unique_ptr<Layered> layered;
    std::unique_ptr<NodeScope> plain;
    tovra_sdk::Node node;
    if (c.layerType != nullptr) {
        layered = std::make_unique<Layered>(c.type, c.layerType);
        layered->layer.in("roughness").set(c.layerRoughness);
        node = layered->material.node;
    } else {
        plain = std::make_unique<NodeScope>(c.type);
        node = plain->node;
    }
    NodeScope& m = layered != nullptr ? layered->material : *plain;
    if (std::string(c.type) == "orenNayar") {
        m.in("reflectance").set(RgbaD(0.2, 0.2, 0.2, 1.0));
    } else {
        m.in("transmittance").set(RgbaD(1.0, 1.0, 1.0, 1.0));
        m.in("roughness").set(c.materialRoughness);
    }
    MaterialLayer material(node);
    ASSERT_FALSE(material.buildFailed);
    material.prepare();

    constexpr int kSamples = 100000;
    const Figure bsdf = planeRadiance(material, 1.0f, 0, kSamples);
    ASSERT_GT(bsdf.mean, 0.0);
    for (const float g : {0.25f, 0.75f}) {
        SCOPED_TRACE("fraction " + std::to_string(g));
        const Figure mixed = planeRadiance(material, g, u64(kSamples), kSamples);
        EXPECT_NEAR(mixed.mean, bsdf.mean, 4.0 * std::hypot(mixed.sigma, bsdf.sigma) + 1e-3 * bsdf.mean)
            << "BSDF alone " << bsdf.mean << " +- " << bsdf.sigma << ", mixed " << mixed.mean << " +- "
            << mixed.sigma;
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, Ptg2Mixture,
                         ::testing::Values(MixtureCase{"coatOverOrenNayar", "orenNayar", "layer", 0.0, 10.0},
                                           MixtureCase{"smoothCoatOverOrenNayar", "orenNayar", "layer", 0.0, 0.0},
                                           MixtureCase{"sheetOverGlass", "dielectric", "sheet", 0.0, 0.0},
                                           MixtureCase{"smoothGlass", "dielectric", nullptr, 0.0, 0.0},
                                           MixtureCase{"roughGlass", "dielectric", nullptr, 30.0, 0.0},
                                           MixtureCase{"roughSheetOverRoughGlass", "dielectric", "sheet", 30.0,
                                                       30.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path that leaves a glass's plane below it, whether the tree or the BSDF
// drew the direction, goes on inside the glass (its crossing is kept, so the
// next surface it meets is met from within); one that leaves above stays out.
TEST(Ptg2Mixture, ADirectionThroughTheSurfaceCrossesItOnEitherBranch)
{
    // A rough sheet over a rough glass evaluates its refraction, so the tree's
    // branch draws directions through it as well as the BSDF's branch.
    Layered n("dielectric", "sheet");
    n.layer.in("roughness").set(30.0);
    n.material.in("roughness").set(30.0);
    n.material.in("transmittance").set(RgbaD(1.0, 1.0, 1.0, 1.0));
    MaterialLayer material(n.material.node);
    ASSERT_FALSE(material.buildFailed);
    material.prepare();
    const Crossings c = crossingsAt(material, 0.5f, 4000);
    EXPECT_GT(c.down, 400);
    EXPECT_GT(c.up, 400);
    EXPECT_EQ(c.wrong, 0) << c.down << " down, " << c.up << " up";
}

} // namespace
} // namespace ox::tovra::ptg2
