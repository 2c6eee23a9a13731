// A host scene of several kinds of geometry rendered through the tovra
// command: a particle instancer placing a thousand render-perfect spheres, a
// render-perfect cylinder, a plane growing grass and the render settings'
// ground plane, lit by the fixture's light and a colour dome. The same scene
// written by hand as a renderer scene file, each object placed where the host
// places it, renders the same image.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "final_render_support.h"
#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::FinalRender;
using final_render_test::pluginNode;

constexpr double kPi = 3.14159265358979323846;
// Both renders take 64 samples a pixel: at the fixture's 16 the two images'
// block means differed by up to three quarters of the tolerance by noise alone.
constexpr double kSamplesLimit = 0.064;

// The particles: a ten by ten by ten grid around the origin, each sphere
// sized by its depth in the grid.
struct Particle {
    double x, y, z, scale;
};

std::vector<Particle> particleGrid()
{
    std::vector<Particle> out;
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i)
                out.push_back({-0.45 + 0.1 * i, -0.35 + 0.1 * j, -0.45 + 0.1 * k, 0.6 + 0.08 * k});
    return out;
}

std::string particleMel(const std::vector<Particle>& particles)
{
    std::ostringstream positions, scales;
    positions << particles.size();
    scales << particles.size();
    for (const Particle& p : particles) {
        positions << ' ' << p.x << ' ' << p.y << ' ' << p.z;
        scales << ' ' << p.scale << ' ' << p.scale << ' ' << p.scale;
    }
    return "setAttr particles.position -type vectorArray " + positions.str() + ";\n"
        + "setAttr particles.scale -type vectorArray " + scales.str() + ";";
}

// One placement per particle: its scale, then its move (row vectors).
std::string particleMatrices(const std::vector<Particle>& particles)
{
    std::ostringstream out;
    out << "mat4f[" << particles.size() << "]{";
    for (const Particle& p : particles)
        out << p.scale << " 0 0 0  0 " << p.scale << " 0 0  0 0 " << p.scale << " 0  " << p.x << ' ' << p.y << ' '
            << p.z << " 1\n";
    out << "}";
    return out.str();
}

// The same scene as the host's, written by hand: the fixture's light and
// camera; a primitive stands turned so that its own z runs along the host's
// up axis.
std::string handWrittenScene(const std::vector<Particle>& particles)
{
    render_test::HandWrittenScene file;
    file.nodes = R"(lambert red:
  .reflectance = rgba(0.8 0.2 0.1 1);
lambert blue:
  .reflectance = rgba(0.1 0.3 0.8 1);
lambert green:
  .reflectance = rgba(0.2 0.7 0.2 1);
lambert sand:
  .reflectance = rgba(0.6 0.5 0.2 1);
directionalLight sunShape:
  .intensity = 0.8;
xform sun:
  .children[0] = sunShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 2 1);
)";
    file.nodesAfterCamera = std::string(R"(sphere ballShape:
  .radius = 0.03;
xform ball:
  .children[0] = ballShape;
  .material = red;
  .steps[0].xform = mat4(1 0 0 0  0 0 -1 0  0 1 0 0  0 0 0 1);
xform particles_0_ballShape:
  .children[0] = ballShape;
  .material = red;
  .steps[0].xform = mat4(1 0 0 0  0 0 -1 0  0 1 0 0  0 0 0 1);
instancer particles_0:
  .children[0] = particles_0_ballShape;
  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1);
  .steps[0].instances = )")
        + particleMatrices(particles) + R"(;
cylinder canShape:
  .radius = 0.15;
  .height = 0.6;
xform can:
  .children[0] = canShape;
  .material = blue;
  .steps[0].xform = mat4(1 0 0 0  0 0 -1 0  0 1 0 0  -1 -0.3 0.3 1);
grass blades:
  .material = green;
  .density = 20000000;
  .maxBlades = 3000;
  .length = 0.3;
  .baseRadius = 0.01;
mesh lawnShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 1 0 0 1 0 0 1 0 0 1 0};
  .steps[0].points = pos3f[4]{-0.35 0 0.35 0.35 0 0.35 0.35 0 -0.35 -0.35 0 -0.35};
  .grass = blades;
xform lawn:
  .children[0] = lawnShape;
  .material = green;
  .steps[0].xform = mat4(1 0 0 0  0 0.70710678118654757 0.70710678118654746 0  0 -0.70710678118654746 0.70710678118654757 0  1 -0.6 0 1);
groundPlane ground:
  .material = sand;
  .elevation = -0.008;
colorDome sky:
  .luminance = 3000;
)";
    file.world = {"sun", "cam", "ball", "particles_0", "can", "lawn"};
    file.samplesLimit = kSamplesLimit;
    file.settings = {{"environment", "sky"}, {"groundPlane", "ground"}};
    return file.text();
}

class InstancerRender : public FinalRender {
protected:
    // A plug-in lambert of the colour, assigned to the shape.
    void paint(const std::string& material, double r, double g, double b, const std::string& shape)
    {
        if (tovra_host::findNode(material).isNull()) {
            ASSERT_FALSE(pluginNode("tovraLambert", material.c_str()).isNull());
            ASSERT_TRUE(tovra_host::setAttribute(material + ".reflectanceR", r));
            ASSERT_TRUE(tovra_host::setAttribute(material + ".reflectanceG", g));
            ASSERT_TRUE(tovra_host::setAttribute(material + ".reflectanceB", b));
            ASSERT_FALSE(tovra_host::createNode("shadingEngine", material + "SG").isNull());
            ASSERT_TRUE(tovra_host::connect(material + ".outColor", material + "SG.surfaceShader"));
        }
        if (!shape.empty()) {
            ASSERT_TRUE(tovra_host::assignToSet(tovra_host::findNode(material + "SG"), tovra_host::findNode(shape)));
        }
    }

    // A poly primitive under its own transform, rendered as the exact shape.
    void primitive(const std::string& creatorType, const std::string& name,
        const std::vector<std::pair<std::string, double>>& sizes)
    {
        const MObject transform = tovra_host::createNode("transform", name);
        ASSERT_FALSE(tovra_host::createNode(creatorType, name + "Creator").isNull());
        ASSERT_FALSE(tovra_host::createNode("mesh", name + "Shape", transform).isNull());
        ASSERT_TRUE(tovra_host::connect(name + "Creator.output", name + "Shape.inMesh"));
        for (const auto& [attribute, value] : sizes)
            ASSERT_TRUE(tovra_host::setAttribute(name + "Creator." + attribute, value));
        ASSERT_TRUE(tovra_host::setAttribute(name + "Creator.tovraRenderPerfect", 1.0));
    }

    void buildGeometry(const std::vector<Particle>& particles)
    {
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        // The fixture's quad stays out of this scene.
        ASSERT_TRUE(tovra_host::setAttribute("quad.visibility", false));

        primitive("polySphere", "ball", {{"radius", 0.03}, {"subdivisionsAxis", 4.0}, {"subdivisionsHeight", 2.0}});
        paint("red", 0.8, 0.2, 0.1, "ballShape");
        ASSERT_EQ(tovra_host::runMel("createNode instancer -n particles;\n"
                                     "connectAttr ball.matrix particles.inputHierarchy[0];\n"
                                     + particleMel(particles)),
            MS::kSuccess);

        primitive("polyCylinder", "can", {{"radius", 0.15}, {"height", 0.6}, {"subdivisionsAxis", 4.0}});
        ASSERT_TRUE(tovra_host::setAttribute("can.translateX", -1.0));
        ASSERT_TRUE(tovra_host::setAttribute("can.translateY", -0.3));
        ASSERT_TRUE(tovra_host::setAttribute("can.translateZ", 0.3));
        paint("blue", 0.1, 0.3, 0.8, "canShape");

        // A square facing the host's up axis, growing grass.
        const MObject lawn = tovra_host::createNode("transform", "lawn");
        tovra_host::MeshDescription square;
        square.points = {{-0.35f, 0.0f, 0.35f}, {0.35f, 0.0f, 0.35f}, {0.35f, 0.0f, -0.35f}, {-0.35f, 0.0f, -0.35f}};
        square.counts = {4};
        square.connects = {0, 1, 2, 3};
        ASSERT_FALSE(tovra_host::createMesh(square, "lawnShape", lawn).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("lawn.translateX", 1.0));
        ASSERT_TRUE(tovra_host::setAttribute("lawn.translateY", -0.6));
        // Tipped towards the camera, so that the grass is seen from above.
        ASSERT_TRUE(tovra_host::setAttribute("lawn.rotateX", kPi / 4.0));
        paint("green", 0.2, 0.7, 0.2, "lawnShape");
        ASSERT_FALSE(pluginNode("tovraGrass", "blades").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("blades.density", 20000000.0));
        ASSERT_TRUE(tovra_host::setAttribute("blades.maxBlades", 3000.0));
        ASSERT_TRUE(tovra_host::setAttribute("blades.length", 0.3));
        ASSERT_TRUE(tovra_host::setAttribute("blades.baseRadius", 0.01));
        ASSERT_TRUE(tovra_host::connect("green.message", "blades.material"));
        ASSERT_TRUE(tovra_host::connect("blades.message", "lawnShape.tovraGrass"));

        // The settings' ground plane just below the lawn, and a dome.
        paint("sand", 0.6, 0.5, 0.2, "");
        ASSERT_FALSE(pluginNode("tovraGroundPlane", "ground").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("ground.elevation", -0.008));
        ASSERT_TRUE(tovra_host::connect("sand.message", "ground.material"));
        ASSERT_TRUE(tovra_host::connect("ground.message", "tovraSettings.groundPlane"));
        ASSERT_FALSE(pluginNode("tovraColorDome", "sky").isNull());
        // Dim, so that the objects stand out from the sky.
        ASSERT_TRUE(tovra_host::setAttribute("sky.luminance", 3000.0));
        ASSERT_TRUE(tovra_host::connect("sky.message", "tovraSettings.environment"));
    }
};

TEST_F(InstancerRender, TheHostSceneRendersAsTheSameSceneWrittenByHand)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    const std::vector<Particle> particles = particleGrid();
    buildGeometry(particles);
    ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", kSamplesLimit));
    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    EXPECT_FALSE(log.has("is a particle instancer")) << log.all();
    const final_render_test::Picture host = final_render_test::readPicture(outputDir + "/frame.png");
    ASSERT_EQ(host.width, 64u) << log.all();

    const auto run = final_render_test::renderSceneFile(folder, "geometry", handWrittenScene(particles));
    ASSERT_EQ(run.exit, 0) << run.output;
    const final_render_test::Picture& written = run.picture;
    ASSERT_EQ(written.width, 64u) << run.output;
    ASSERT_EQ(written.height, 48u);

    const std::vector<double> hostMeans = final_render_test::blockMeans(host, 8, 6);
    const std::vector<double> writtenMeans = final_render_test::blockMeans(written, 8, 6);
    // Each kind shows in its own colour where the host put it (blocks of
    // eight pixels, rows from the bottom): the particles' red grid in the
    // middle, the blue cylinder at the left, the green grass at the right.
    const auto block = [&hostMeans](int column, int row, int channel) {
        return hostMeans[std::size_t(row * 8 + column) * 3 + std::size_t(channel)];
    };
    EXPECT_GT(block(3, 3, 0) - block(3, 3, 2), 0.1) << "particles";
    EXPECT_GT(block(0, 1, 2) - block(0, 1, 0), 0.02) << "cylinder";
    EXPECT_GT(block(6, 1, 1) - block(6, 1, 2), 0.1) << "grass";
    for (std::size_t i = 0; i < hostMeans.size(); ++i)
        EXPECT_NEAR(writtenMeans[i], hostMeans[i], 0.01 + 0.02 * hostMeans[i])
            << "block " << i / 3 << " channel " << i % 3;
}

} // namespace
} // namespace ox::tovra_maya
