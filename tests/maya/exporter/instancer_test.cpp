// Particle instancers through the whole-scene export in the stand-in host: each
// prototype is placed where each particle's position, rotation and scale put
// it (read back from the exported scene's paths), prototypes split the
// particles by their indices, a re-export drops what no longer has instances,
// and a particle naming a prototype the instancer lacks is left out with a
// warning naming the instancer.
#include "src/exporter/exporter.h"

#include <maya/MObject.h>

#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "tests/maya/support/host_support.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;

constexpr double kPi = 3.14159265358979323846;

struct Particle {
    double position[3];
    double rotation[3]; // degrees
    double scale[3];
    double index;
};

// A particle of a grid, turned and sized by its number.
Particle gridParticle(int j)
{
    return {{double(j % 10) * 3.0, double((j / 10) % 10) * 3.0, double(j / 100) * 3.0},
        {double(j % 7) * 10.0, double(j % 5) * 15.0, double(j % 3) * 20.0},
        {1.0 + 0.01 * (j % 11), 1.0 + 0.02 * (j % 13), 0.5 + 0.03 * (j % 17)}, 0.0};
}

// Rotation about one axis for row vectors, as the host turns.
ox::math::Mat4d about(int axis, double degrees)
{
    ox::math::Mat4d m = ox::math::Mat4d::identity();
    const double c = std::cos(degrees * kPi / 180.0);
    const double s = std::sin(degrees * kPi / 180.0);
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    m(a, a) = c;
    m(a, b) = s;
    m(b, a) = -s;
    m(b, b) = c;
    return m;
}

// Scale, then rotation about x, y and z, then the move, for row vectors.
ox::math::Mat4d placementOf(const Particle& p)
{
    ox::math::Mat4d scale = ox::math::Mat4d::identity();
    ox::math::Mat4d move = ox::math::Mat4d::identity();
    for (int i = 0; i < 3; ++i) {
        scale(i, i) = p.scale[i];
        move(3, i) = p.position[i];
    }
    return scale * about(0, p.rotation[0]) * about(1, p.rotation[1]) * about(2, p.rotation[2]) * move;
}

std::string numbers(const std::vector<Particle>& particles, int which)
{
    std::ostringstream out;
    out.precision(17);
    out << particles.size();
    for (const Particle& p : particles) {
        const double* v = which == 0 ? p.position : which == 1 ? p.rotation : p.scale;
        out << ' ' << v[0] << ' ' << v[1] << ' ' << v[2];
    }
    return out.str();
}

// The MEL that gives the instancer its particles.
std::string particleMel(const std::string& instancer, const std::vector<Particle>& particles)
{
    std::ostringstream indices;
    indices << particles.size();
    for (const Particle& p : particles)
        indices << ' ' << p.index;
    return "setAttr " + instancer + ".position -type vectorArray " + numbers(particles, 0) + ";\n" + "setAttr "
        + instancer + ".rotation -type vectorArray " + numbers(particles, 1) + ";\n" + "setAttr " + instancer
        + ".scale -type vectorArray " + numbers(particles, 2) + ";\n" + "setAttr " + instancer
        + ".objectIndex -type doubleArray " + indices.str() + ";";
}

class InstancerExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host has no attribute behaviour";
        exporter = std::make_unique<Exporter>();
    }
    void TearDown() override
    {
        exporter.reset();
        tovra_host::resetHost();
    }

    // A small quad under its own transform, placed and turned by the host.
    void prototype(const std::string& name, double x, double rotateY)
    {
        const MObject transform = tovra_host::createNode("transform", name);
        tovra_host::MeshDescription quad;
        quad.points = {{-0.1f, -0.1f, 0.0f}, {0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 0.0f}, {-0.1f, 0.1f, 0.0f}};
        quad.counts = {4};
        quad.connects = {0, 1, 2, 3};
        ASSERT_FALSE(tovra_host::createMesh(quad, name + "Shape", transform).isNull());
        ASSERT_TRUE(tovra_host::setAttribute(name + ".translateX", x));
        ASSERT_TRUE(tovra_host::setAttribute(name + ".rotateY", rotateY * kPi / 180.0));
    }

    void instancer(const std::string& name, const std::vector<std::string>& prototypes,
        const std::vector<Particle>& particles)
    {
        ASSERT_EQ(tovra_host::runMel("createNode instancer -n " + name + ";"), MS::kSuccess);
        for (std::size_t i = 0; i < prototypes.size(); ++i)
            ASSERT_EQ(tovra_host::runMel("connectAttr " + prototypes[i] + ".matrix " + name + ".inputHierarchy["
                          + std::to_string(i) + "];"),
                MS::kSuccess);
        ASSERT_EQ(tovra_host::runMel(particleMel(name, particles)), MS::kSuccess);
    }

    // The exported paths to the shape that pass through an instancer node.
    std::vector<tovra_sdk::Path> instancedPaths(const std::string& shape)
    {
        std::vector<tovra_sdk::Path> out;
        const tovra_sdk::PathVector paths = exporter->scene.pathsTo(ox::String(shape.c_str()));
        for (u64 i = 0; i < paths.size(); ++i) {
            const tovra_sdk::NodeVector nodes = paths[i].nodes();
            for (u64 k = 0; k < nodes.size(); ++k)
                if (nodes[k].isTypeOf(ox::String("instancer"))) {
                    out.push_back(paths[i]);
                    break;
                }
        }
        return out;
    }

    u64 instanceCount(const char* instancerNode)
    {
        const Node node = exporter->scene.findNode(ox::String(instancerNode));
        if (!node || node["steps"].inputCount() == 0)
            return 0;
        return node["steps"][u64(0)]["instances"].asBuffer().count;
    }

    std::unique_ptr<Exporter> exporter;
};

TEST_F(InstancerExport, EachOfAThousandParticlesPlacesThePrototypeWhereItsTransformSays)
{
    prototype("proto", 0.5, 30.0);
    std::vector<Particle> particles;
    for (int j = 0; j < 1000; ++j)
        particles.push_back(gridParticle(j));
    instancer("instancer1", {"proto"}, particles);

    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << log.all();
    EXPECT_FALSE(log.has("instancer1")) << log.all();
    EXPECT_EQ(instanceCount("instancer1_0"), 1000u);
    const Node xf = exporter->scene.findNode(ox::String("instancer1_0_protoShape"));
    ASSERT_TRUE(xf);
    EXPECT_EQ(std::string(xf.displayName().buf()), "protoShape");

    // The prototype's own path gives its placement in the world; each
    // instance goes through the particle's transform between the two.
    const tovra_sdk::PathVector all = exporter->scene.pathsTo(ox::String("protoShape"));
    ox::math::Mat4d own;
    bool foundOwn = false;
    for (u64 i = 0; i < all.size(); ++i)
        if (all[i].nodes().size() == 3) { // world, proto, protoShape
            own = all[i].transform();
            foundOwn = true;
        }
    ASSERT_TRUE(foundOwn);
    const Node world = exporter->scene.world();
    const ox::math::Mat4d worldMatrix = world["steps"][u64(0)]["xform"].asMat4();
    const ox::math::Mat4d protoPlacement = exporter->scene.findNode(ox::String("proto"))["steps"][u64(0)]["xform"].asMat4();

    const std::vector<tovra_sdk::Path> instanced = instancedPaths("protoShape");
    ASSERT_EQ(instanced.size(), 1u);
    for (int j = 0; j < 1000; ++j) {
        const ox::math::Mat4d expected = protoPlacement * placementOf(particles[std::size_t(j)]) * worldMatrix;
        const ox::math::Mat4d placed = instanced[0].transform(0, u64(j));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(placed(r, c), expected(r, c), 1e-5 * (1.0 + std::fabs(expected(r, c))))
                    << "particle " << j << " element " << r << "," << c;
    }
    // The prototype itself stays where the host has it.
    const ox::math::Mat4d ownExpected = protoPlacement * worldMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(own(r, c), ownExpected(r, c), 1e-9);
}

TEST_F(InstancerExport, PrototypesShareTheParticlesByIndexAndAReexportDropsWhatLostItsInstances)
{
    prototype("first", 0.0, 0.0);
    prototype("second", 2.0, 0.0);
    std::vector<Particle> particles;
    for (int j = 0; j < 100; ++j) {
        Particle p = gridParticle(j);
        p.index = j < 60 ? 0.0 : 1.0;
        particles.push_back(p);
    }
    instancer("instancer1", {"first", "second"}, particles);
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    EXPECT_EQ(instanceCount("instancer1_0"), 60u);
    EXPECT_EQ(instanceCount("instancer1_1"), 40u);
    EXPECT_TRUE(exporter->scene.findNode(ox::String("instancer1_1_secondShape")));

    // Every particle on the first prototype: the second's nodes go.
    for (Particle& p : particles)
        p.index = 0.0;
    ASSERT_EQ(tovra_host::runMel(particleMel("instancer1", particles)), MS::kSuccess);
    ASSERT_EQ(exporter->updateInstancers(false), MS::kSuccess);
    EXPECT_EQ(instanceCount("instancer1_0"), 100u);
    EXPECT_FALSE(exporter->scene.findNode(ox::String("instancer1_1")));
    EXPECT_FALSE(exporter->scene.findNode(ox::String("instancer1_1_secondShape")));

    // No particles left: nothing of the instancer stays.
    ASSERT_EQ(tovra_host::runMel("setAttr instancer1.position -type vectorArray 0;"), MS::kSuccess);
    ASSERT_EQ(exporter->updateInstancers(false), MS::kSuccess);
    EXPECT_FALSE(exporter->scene.findNode(ox::String("instancer1_0")));
    EXPECT_FALSE(exporter->scene.findNode(ox::String("instancer1_0_firstShape")));
    EXPECT_TRUE(exporter->scene.findNode(ox::String("firstShape"))) << "the prototype itself stays";
}

TEST_F(InstancerExport, AParticleNamingAMissingPrototypeIsLeftOutAndTheInstancerNamed)
{
    prototype("first", 0.0, 0.0);
    prototype("second", 2.0, 0.0);
    const double indices[] = {0, 1, 2, -1, 1e12, 3, 7, 1, 0, 0};
    std::vector<Particle> particles;
    for (int j = 0; j < 10; ++j) {
        Particle p = gridParticle(j);
        p.index = indices[j];
        particles.push_back(p);
    }
    instancer("sprinkler", {"first", "second"}, particles);

    test_support::LogCapture log;
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess) << log.all();
    EXPECT_TRUE(log.has("Instancer 'sprinkler': 5 particle(s) name a prototype it does not have")) << log.all();
    EXPECT_EQ(instanceCount("sprinkler_0"), 3u);
    EXPECT_EQ(instanceCount("sprinkler_1"), 2u);
}

// The render settings' instance limit bounds what an instancer may place:
// past it the instancer is named in a warning and left out whole (its earlier
// nodes removed), before its matrices are copied; at the limit it exports.
struct LimitCase {
    const char* label;
    int particles;
    bool hierarchy; // the prototype a group of two shapes: two instances each
    u64 limit;
    const char* said; // the start of the warning; empty: no warning
};

class InstancerLimit : public InstancerExport, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(InstancerLimit, PastTheSettingsLimitTheInstancerIsNamedAndLeftOut)
{
    const LimitCase& c = GetParam();
    prototype("first", 0.0, 0.0);
    std::string proto = "first";
    if (c.hierarchy) {
        prototype("second", 2.0, 0.0);
        ASSERT_FALSE(tovra_host::createNode("transform", "group").isNull());
        ASSERT_EQ(tovra_host::runMel("parent first group;\nparent second group;"), MS::kSuccess);
        proto = "group";
    }
    std::vector<Particle> particles;
    for (int j = 0; j < c.particles; ++j)
        particles.push_back(gridParticle(j));
    instancer("crowd", {proto}, particles);

    // A first export under the default limit places every particle.
    ASSERT_EQ(exporter->exportToScene(tovra_sdk::Scene()), MS::kSuccess);
    EXPECT_EQ(instanceCount("crowd_0"), u64(c.particles));

    // The same scene again with the settings' limit lowered.
    exporter->scene.settings(false)["maxInstances"] = c.limit;
    test_support::LogCapture log;
    ASSERT_EQ(exporter->updateInstancers(false), MS::kSuccess) << log.all();
    if (std::string(c.said).empty()) {
        EXPECT_FALSE(log.has("crowd")) << log.all();
        EXPECT_EQ(instanceCount("crowd_0"), u64(c.particles));
        return;
    }
    EXPECT_TRUE(log.has(c.said)) << log.all();
    EXPECT_TRUE(log.has("('maxInstances'); it is left out of the render.")) << log.all();
    EXPECT_FALSE(exporter->scene.findNode(ox::String("crowd_0")));
    EXPECT_FALSE(exporter->scene.findNode(ox::String("crowd_0_firstShape")));
    EXPECT_TRUE(exporter->scene.findNode(ox::String("firstShape"))) << "the prototype itself stays";
}

INSTANTIATE_TEST_SUITE_P(Cases, InstancerLimit,
    ::testing::Values(LimitCase{"AtTheLimit", 1000, false, 1000, ""},
        LimitCase{"OneParticlePast", 1000, false, 999,
            "Instancer 'crowd' has 1000 particles, more than the render settings' limit of 999 instances"},
        LimitCase{"AHierarchyDoublesTheCount", 600, true, 1000,
            "Instancer 'crowd' places 1200 instances, more than the render settings' limit of 1000 instances"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace ox::tovra_maya
