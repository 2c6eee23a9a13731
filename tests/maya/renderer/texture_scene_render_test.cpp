// A host scene of the plug-in's textures, rendered through the tovra command
// in the stand-in host, against the same scene written by hand as a .kfa and
// rendered by the command-line renderer: a checker floor, a wall coloured by
// a colour ramp that a noise reads, a sphere whose normal a bump map driven
// by a second noise turns, and a box tiled by Voronoi cells through a
// triplanar projection, lit from above and in front. The two images agree
// region by region. And the same kind of scene with bad input on its
// textures: each is said by node and attribute, and the render goes on.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"
#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::blockMeans;
using final_render_test::FinalRender;
using final_render_test::pluginNode;

// The shape takes the material, through a shading group named after it.
void assignMaterial(const std::string& material, const std::string& shape)
{
    const std::string group = material + "SG";
    if (tovra_host::findNode(group).isNull()) {
        ASSERT_FALSE(tovra_host::createNode("shadingEngine", group).isNull()) << group;
    }
    ASSERT_TRUE(tovra_host::connect(material + ".outColor", group + ".surfaceShader")) << material;
    ASSERT_TRUE(tovra_host::assignToSet(tovra_host::findNode(group), tovra_host::findNode(shape))) << shape;
}

// Whether this build has the command-line renderer to render written scenes.
bool haveRenderProgram() { return !std::string(TOVRA_RENDER_PROGRAM).empty(); }

// The scene text written to name.kfa in the folder and rendered by the
// command-line renderer to name.png; an empty picture (and a test failure
// with the renderer's output) when it does not render.
final_render_test::Picture renderWritten(
    const render_test::ScratchFolder& folder, const std::string& name, const std::string& sceneText)
{
    auto run = final_render_test::renderSceneFile(folder, name, sceneText);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_FALSE(run.picture.rgba.empty()) << run.output;
    return std::move(run.picture);
}

// Each block's mean channels of the written scene's image lie within the
// render noise of the host scene's.
void expectSameBlocks(const std::vector<double>& hostMeans, const std::vector<double>& writtenMeans)
{
    ASSERT_EQ(writtenMeans.size(), hostMeans.size());
    for (std::size_t i = 0; i < hostMeans.size(); ++i)
        EXPECT_NEAR(writtenMeans[i], hostMeans[i], 0.03 + 0.1 * hostMeans[i])
            << "block " << i / 3 << " channel " << i % 3;
}

constexpr double kPi = 3.141592653589793;

// The textures, the objects and the light of the host scene that the fixture
// below builds: the sun turned 45 degrees down about x; the render-perfect
// primitives turned from the host's y-up to the engine's z-up frame.
const char* kTexturedObjects = R"(checker tiles:
  .color1 = rgba(0.8 0.8 0.75 1);
  .color2 = rgba(0.1 0.1 0.15 1);
lambert floorLook:
  .reflectance |= tiles.outColor;
noise grain:
  .space = "object";
  .scale = 3;
  .octaves = 4;
  .offset = 0.75;
colorRamp band:
  .value |= grain.outValue;
  .stops[0].position = 0.3;
  .stops[0].color = rgba(0.1 0.25 0.6 1);
  .stops[1].position = 0.7;
  .stops[1].color = rgba(0.9 0.5 0.1 1);
lambert wallLook:
  .reflectance |= band.outColor;
noise pits:
  .space = "object";
  .scale = 0.5;
bumpMap dents:
  .map |= pits.outValue;
  .strength = 0.6;
lambert ballLook:
  .reflectance = rgba(0.7 0.7 0.7 1);
  .normal |= dents.outNormal;
voronoi cells:
  .dimension = "2D";
  .scale = 1;
  .chromatic = true;
triplanar boxProjection:
  .projection = "cubic";
  .space = "object";
  .blend = 0.3;
  .xAxis |= cells.outColor;
lambert boxLook:
  .reflectance |= boxProjection.outColor;
mesh quadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].points = pos3f[4]{-1.7 -0.3 -0.6  1.7 -0.3 -0.6  1.7 1.4 -0.6  -1.7 1.4 -0.6};
xform quad:
  .children[0] = quadShape;
  .material = wallLook;
mesh floorShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].points = pos3f[4]{-1.7 -0.3 2.2  1.7 -0.3 2.2  1.7 -0.3 -0.6  -1.7 -0.3 -0.6};
  .steps[0].uvs = vec2f[4]{0 0  3 0  3 3  0 3};
xform floor:
  .children[0] = floorShape;
  .material = floorLook;
sphere ballShape:
  .radius = 0.3;
xform ball:
  .children[0] = ballShape;
  .material = ballLook;
  .steps[0].xform = mat4(1 0 0 0  0 0 -1 0  0 1 0 0  -0.55 0 0.2 1);
box crateShape:
  .sizeX = 0.6;
  .sizeY = 0.6;
  .sizeZ = 0.6;
xform crate:
  .children[0] = crateShape;
  .material = boxLook;
  .steps[0].xform = mat4(0.8660254 0 -0.5 0  -0.5 0 -0.8660254 0  0 1 0 0  0.55 0 0.2 1);
directionalLight sunShape:
  .intensity = 1;
xform sun:
  .children[0] = sunShape;
  .steps[0].xform = mat4(1 0 0 0  0 -0.70710678 0.70710678 0  0 -0.70710678 -0.70710678 0  0 0 2 1);
)";

// The host scene that the fixture below builds, as a scene file: the camera
// three units in front of the origin, its lens a pinhole.
render_test::HandWrittenScene texturesScene()
{
    render_test::HandWrittenScene file;
    file.nodes = kTexturedObjects;
    file.pinhole = true;
    file.world = {"quad", "floor", "ball", "crate", "sun", "cam"};
    file.samplesLimit = 0.064;
    return file;
}

// The share of the pixels whose columns and rows lie in the given fractions
// of the image that pass the test.
template <class Test>
double shareOf(const final_render_test::Picture& picture, double left, double right, double bottom, double top,
    Test test)
{
    unsigned count = 0, passed = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const double u = (x + 0.5) / picture.width;
            const double v = (y + 0.5) / picture.height;
            if (u < left || u > right || v < bottom || v > top)
                continue;
            ++count;
            passed += test(picture.at(x, y)) ? 1 : 0;
        }
    return count ? double(passed) / count : 0.0;
}

class TextureSceneRender : public FinalRender {
protected:
    static void setColour(const std::string& plug, double r, double g, double b)
    {
        ASSERT_TRUE(tovra_host::setAttribute(plug + "R", r)) << plug;
        ASSERT_TRUE(tovra_host::setAttribute(plug + "G", g)) << plug;
        ASSERT_TRUE(tovra_host::setAttribute(plug + "B", b)) << plug;
    }

    // A render-perfect poly primitive of the creator type under a new transform.
    static void primitive(const char* creatorType, const std::string& name)
    {
        const MObject transform = tovra_host::createNode("transform", name);
        ASSERT_FALSE(tovra_host::createNode(creatorType, name + "Creator").isNull());
        ASSERT_FALSE(tovra_host::createNode("mesh", name + "Shape", transform).isNull());
        ASSERT_TRUE(tovra_host::connect(name + "Creator.output", name + "Shape.inMesh"));
        ASSERT_TRUE(tovra_host::setAttribute(name + "Creator.tovraRenderPerfect", 1.0));
    }

    // The fixture's quad becomes the wall behind everything; a floor, a
    // sphere and a box stand before it, each with its textured lambert.
    void buildTexturedScene()
    {
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);

        tovra_host::MeshDescription wall;
        wall.points = {{-1.7f, -0.3f, -0.6f}, {1.7f, -0.3f, -0.6f}, {1.7f, 1.4f, -0.6f}, {-1.7f, 1.4f, -0.6f}};
        wall.counts = {4};
        wall.connects = {0, 1, 2, 3};
        ASSERT_TRUE(tovra_host::setMesh(tovra_host::findNode("quadShape"), wall));
        ASSERT_FALSE(pluginNode("tovraNoise", "grain").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("grain.space", "object"));
        ASSERT_TRUE(tovra_host::setAttribute("grain.scale", 3.0));
        ASSERT_TRUE(tovra_host::setAttribute("grain.offset", 0.75));
        ASSERT_TRUE(tovra_host::setAttribute("grain.octaves", 4.0));
        ASSERT_FALSE(pluginNode("tovraColorRamp", "band").isNull());
        const struct {
            double position, r, g, b;
        } stops[] = {{0.3, 0.1, 0.25, 0.6}, {0.7, 0.9, 0.5, 0.1}};
        for (int i = 0; i < 2; ++i) {
            const std::string element = "band.stops[" + std::to_string(i) + "]";
            ASSERT_TRUE(tovra_host::setAttribute(element + ".stops_position", stops[i].position));
            setColour(element + ".stops_color", stops[i].r, stops[i].g, stops[i].b);
        }
        ASSERT_TRUE(tovra_host::connect("grain.outValue", "band.value"));
        ASSERT_FALSE(pluginNode("tovraLambert", "wallLook").isNull());
        ASSERT_TRUE(tovra_host::connect("band.outColor", "wallLook.reflectance"));
        assignMaterial("wallLook", "quadShape");

        tovra_host::MeshDescription floor;
        floor.points = {{-1.7f, -0.3f, 2.2f}, {1.7f, -0.3f, 2.2f}, {1.7f, -0.3f, -0.6f}, {-1.7f, -0.3f, -0.6f}};
        floor.counts = {4};
        floor.connects = {0, 1, 2, 3};
        floor.uvSets = {{"map1", {0, 3, 3, 0}, {0, 0, 3, 3}, {0, 1, 2, 3}}};
        ASSERT_FALSE(tovra_host::createMesh(floor, "floorShape", tovra_host::createNode("transform", "floor")).isNull());
        ASSERT_FALSE(pluginNode("tovraChecker", "tiles").isNull());
        setColour("tiles.color1", 0.8, 0.8, 0.75);
        setColour("tiles.color2", 0.1, 0.1, 0.15);
        ASSERT_FALSE(pluginNode("tovraLambert", "floorLook").isNull());
        ASSERT_TRUE(tovra_host::connect("tiles.outColor", "floorLook.reflectance"));
        assignMaterial("floorLook", "floorShape");

        primitive("polySphere", "ball");
        ASSERT_TRUE(tovra_host::setAttribute("ballCreator.radius", 0.3));
        ASSERT_TRUE(tovra_host::setAttribute("ball.translateX", -0.55));
        ASSERT_TRUE(tovra_host::setAttribute("ball.translateZ", 0.2));
        ASSERT_FALSE(pluginNode("tovraNoise", "pits").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("pits.space", "object"));
        ASSERT_TRUE(tovra_host::setAttribute("pits.scale", 0.5));
        ASSERT_FALSE(pluginNode("tovraBumpMap", "dents").isNull());
        ASSERT_TRUE(tovra_host::connect("pits.outValue", "dents.map"));
        ASSERT_TRUE(tovra_host::setAttribute("dents.strength", 0.6));
        ASSERT_FALSE(pluginNode("tovraLambert", "ballLook").isNull());
        setColour("ballLook.reflectance", 0.7, 0.7, 0.7);
        ASSERT_TRUE(tovra_host::connect("dents.outNormal", "ballLook.normal"));
        assignMaterial("ballLook", "ballShape");

        primitive("polyCube", "crate");
        for (const char* size : {"width", "height", "depth"})
            ASSERT_TRUE(tovra_host::setAttribute(std::string("crateCreator.") + size, 0.6));
        ASSERT_TRUE(tovra_host::setAttribute("crate.translateX", 0.55));
        ASSERT_TRUE(tovra_host::setAttribute("crate.translateZ", 0.2));
        ASSERT_TRUE(tovra_host::setAttribute("crate.rotateY", kPi / 6));
        ASSERT_FALSE(pluginNode("tovraVoronoi", "cells").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("cells.dimension", "2D"));
        ASSERT_TRUE(tovra_host::setAttribute("cells.scale", 1.0));
        ASSERT_TRUE(tovra_host::setAttribute("cells.chromatic", 1.0));
        ASSERT_FALSE(pluginNode("tovraTriplanar", "boxProjection").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("boxProjection.projection", "cubic"));
        ASSERT_TRUE(tovra_host::setAttribute("boxProjection.space", "object"));
        ASSERT_TRUE(tovra_host::setAttribute("boxProjection.blend", 0.3));
        ASSERT_TRUE(tovra_host::connect("cells.outColor", "boxProjection.xAxis"));
        ASSERT_FALSE(pluginNode("tovraLambert", "boxLook").isNull());
        ASSERT_TRUE(tovra_host::connect("boxProjection.outColor", "boxLook.reflectance"));
        assignMaterial("boxLook", "crateShape");

        ASSERT_TRUE(tovra_host::setAttribute("sun.rotateX", -kPi / 4));
        ASSERT_TRUE(tovra_host::setAttribute("sunShape.intensity", 1.0));
        // A lens of the scene's size would blur all but the wall's plane.
        ASSERT_TRUE(tovra_host::setAttribute("camShape.tovraLensType", "pinhole"));
        ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", 0.064));
    }
};

TEST_F(TextureSceneRender, TheHostSceneMatchesTheSameSceneWrittenByHand)
{
    if (!haveRenderProgram())
        GTEST_SKIP() << "this build has no command-line renderer";
    buildTexturedScene();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    const final_render_test::Picture host = final_render_test::readPicture(outputDir + "/frame.png");
    ASSERT_EQ(host.width, 64u) << log.all();
    const final_render_test::Picture written = renderWritten(folder, "textures", texturesScene().text());
    ASSERT_EQ(written.width, 64u);
    ASSERT_EQ(written.height, 48u);

    // Each texture shows in the host's image, so that two images alike in
    // missing one would not pass: the floor's nearest tiles light and dark,
    // the wall's ramp both blue and orange above the objects, the box's cells
    // green and not green.
    const auto light = [](const float* p) { return p[1] > 0.4f; };
    const auto dark = [](const float* p) { return p[1] < 0.25f; };
    EXPECT_GT(shareOf(host, 0.0, 1.0, 0.0, 0.15, light), 0.3);
    EXPECT_GT(shareOf(host, 0.0, 1.0, 0.0, 0.15, dark), 0.3);
    const auto blue = [](const float* p) { return p[2] > p[0] + 0.1f; };
    const auto orange = [](const float* p) { return p[0] > p[2] + 0.1f; };
    EXPECT_GT(shareOf(host, 0.0, 1.0, 0.75, 1.0, blue), 0.1);
    EXPECT_GT(shareOf(host, 0.0, 1.0, 0.75, 1.0, orange), 0.1);
    const auto green = [](const float* p) { return p[1] > p[0] + 0.1f && p[1] > p[2] + 0.1f; };
    const auto other = [](const float* p) {
        return (p[0] > p[1] + 0.1f && p[0] > p[2] + 0.1f) || (p[2] > p[0] + 0.1f && p[2] > p[1] + 0.1f);
    };
    EXPECT_GT(shareOf(host, 0.58, 0.74, 0.4, 0.6, green), 0.05);
    EXPECT_GT(shareOf(host, 0.58, 0.74, 0.4, 0.6, other), 0.05);
    const std::vector<double> hostMeans = blockMeans(host, 8, 6);
    expectSameBlocks(hostMeans, blockMeans(written, 8, 6));
}

// A missing image on a file texture and on a bump map, a ramp's stops out of
// order and a checker's projection outside its choices, all on the quad's
// lambert: the final render finishes, with each slip said by node and
// attribute.
TEST_F(TextureSceneRender, BadTextureInputIsSaidAndTheRenderGoesOn)
{
    ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    ASSERT_FALSE(pluginNode("tovraFileTexture", "photo").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("photo.dir", "/no/such/folder"));
    ASSERT_TRUE(tovra_host::setAttribute("photo.file", "photo"));
    ASSERT_FALSE(pluginNode("tovraBumpMap", "relief").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("relief.dir", "/no/such/folder"));
    ASSERT_TRUE(tovra_host::setAttribute("relief.file", "relief"));
    ASSERT_FALSE(pluginNode("tovraColorRamp", "band").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("band.stops[0].stops_position", 0.8));
    ASSERT_TRUE(tovra_host::setAttribute("band.stops[1].stops_position", 0.2));
    ASSERT_TRUE(tovra_host::connect("photo.outR", "band.value"));
    ASSERT_FALSE(pluginNode("tovraChecker", "tiles").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("tiles.projection", "noSuchChoice"));
    ASSERT_TRUE(tovra_host::connect("band.outColor", "tiles.color1"));
    ASSERT_FALSE(pluginNode("tovraLambert", "look").isNull());
    ASSERT_TRUE(tovra_host::connect("tiles.outColor", "look.reflectance"));
    ASSERT_TRUE(tovra_host::connect("relief.outNormal", "look.normal"));
    assignMaterial("look", "quadShape");

    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    const final_render_test::Picture picture = final_render_test::readPicture(outputDir + "/frame.png");
    EXPECT_EQ(picture.width, 64u) << log.all();
    for (const char* said : {"photo.file names '/no/such/folder/photo.png', which is not found",
             "relief.file names '/no/such/folder/relief.png', which is not found",
             "band.stops are not in order of position", "tiles.projection holds 'noSuchChoice'"})
        EXPECT_TRUE(log.has(said)) << said << "\n" << log.all();
}

} // namespace
} // namespace ox::tovra_maya
