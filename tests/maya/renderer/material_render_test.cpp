// The plug-in's own materials and textures, set up in the stand-in host and
// rendered through the tovra command: the quad of the final-render scene takes
// a gold conductor, a glass dielectric, an emitter, a car paint, a blend of two
// materials or a textured diffuse in place of its lambert, and the render
// shows it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::blockMeans;
using final_render_test::FinalRender;
using final_render_test::meanColour;
using final_render_test::pictureOf;

class MaterialRender : public FinalRender {
protected:
    // A node of a plug-in material type, registered as start-up registers it.
    MObject material(const char* typeName, const char* name) { return final_render_test::pluginNode(typeName, name); }

    // The quad takes the material in place of its lambert.
    void assign(const std::string& name)
    {
        const MObject group = tovra_host::createNode("shadingEngine", name + "SG");
        ASSERT_FALSE(group.isNull());
        ASSERT_TRUE(tovra_host::connect(name + ".outColor", name + "SG.surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(group, tovra_host::findNode("quadShape")));
    }

    std::vector<double> renderQuad()
    {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        if (frames.empty())
            return {0, 0, 0};
        return meanColour(pictureOf(frames.back()), 0.4, 0.6, 0.4, 0.6);
    }
};

TEST_F(MaterialRender, AGoldConductorReflectsWarm)
{
    ASSERT_FALSE(material("tovraConductor", "gold").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceR", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceG", 0.7));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceB", 0.2));
    assign("gold");
    const std::vector<double> quad = renderQuad();
    EXPECT_GT(quad[0], 0.0);
    EXPECT_GT(quad[0], quad[2]);
}

TEST_F(MaterialRender, AnEmitterOutshinesTheLitQuad)
{
    const std::vector<double> lit = renderQuad();
    ASSERT_FALSE(material("tovraEmitter", "lamp").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("lamp.energy", 100000.0));
    assign("lamp");
    const std::vector<double> glowing = renderQuad();
    EXPECT_GT(glowing[0] + glowing[1] + glowing[2], lit[0] + lit[1] + lit[2]);
}

TEST_F(MaterialRender, GlassCarPaintAndABlendRender)
{
    const struct {
        const char* type;
        const char* name;
    } materials[] = {{"tovraDielectric", "glass"}, {"tovraCarPaint", "paint"}};
    for (const auto& m : materials) {
        SCOPED_TRACE(m.type);
        ASSERT_FALSE(material(m.type, m.name).isNull());
        assign(m.name);
        const std::vector<double> quad = renderQuad();
        for (double channel : quad)
            EXPECT_TRUE(channel >= 0.0 && channel <= 1.0);
    }

    // A red diffuse mixed with a grey conductor: both show.
    ASSERT_FALSE(material("tovraOrenNayar", "red").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceR", 0.9));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceG", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceB", 0.05));
    ASSERT_FALSE(material("tovraConductor", "metal").isNull());
    ASSERT_FALSE(material("tovraBlendMaterial", "mix").isNull());
    ASSERT_TRUE(tovra_host::connect("metal.message", "mix.materials[1].materials_material"));
    ASSERT_TRUE(tovra_host::connect("red.message", "mix.materials[0].materials_material"));
    ASSERT_TRUE(tovra_host::setAttribute("mix.mixing", "unordered"));
    assign("mix");
    const std::vector<double> quad = renderQuad();
    EXPECT_GT(quad[0], quad[2]);
    // The red alone leaves blue near 0.014, the conductor alone near 0.17.
    EXPECT_GT(quad[2], 0.04);
}

// The gold quad and the light two units in front of it, before the camera.
const char* kGoldQuad = R"(conductor gold:
  .reflectance = rgba(1 0.7 0.2 1);
mesh quadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{-0.6 -0.5 0 0.6 -0.5 0 0.6 0.5 0 -0.6 0.5 0};
xform quad:
  .children[0] = quadShape;
  .material = gold;
directionalLight sunShape:
  .intensity = 0.8;
xform sun:
  .children[0] = sunShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 2 1);
)";

// The corners' materials and quads, after the camera.
const char* kCornerQuads = R"(dielectric glass;
emitter lamp:
  .energy = 20;
carPaint paint;
orenNayar red:
  .reflectance = rgba(0.9 0.05 0.05 1);
conductor metal;
blendMaterial mix:
  .mixing = "unordered";
  .materials[0].material = red;
  .materials[1].material = metal;
mesh glassQuadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{-1.2 0.55 0 -0.8 0.55 0 -0.8 0.95 0 -1.2 0.95 0};
xform glassQuad:
  .children[0] = glassQuadShape;
  .material = glass;
mesh lampQuadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{0.8 0.55 0 1.2 0.55 0 1.2 0.95 0 0.8 0.95 0};
xform lampQuad:
  .children[0] = lampQuadShape;
  .material = lamp;
mesh paintQuadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{-1.2 -0.95 0 -0.8 -0.95 0 -0.8 -0.55 0 -1.2 -0.55 0};
xform paintQuad:
  .children[0] = paintQuadShape;
  .material = paint;
mesh mixQuadShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{0.8 -0.95 0 1.2 -0.95 0 1.2 -0.55 0 0.8 -0.55 0};
xform mixQuad:
  .children[0] = mixQuadShape;
  .material = mix;
)";

// The host scene of the fixture with a gold conductor on the quad and a glass,
// an emitter, a car paint and a blend of two materials on four small quads in
// the corners, as a scene file.
render_test::HandWrittenScene materialsScene()
{
    render_test::HandWrittenScene file;
    file.nodes = kGoldQuad;
    file.nodesAfterCamera = kCornerQuads;
    file.world = {"quad", "sun", "cam", "glassQuad", "lampQuad", "paintQuad", "mixQuad"};
    file.samplesLimit = 0.016;
    return file;
}

TEST_F(MaterialRender, TheSameSceneWrittenByHandRendersTheSameImage)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    ASSERT_FALSE(material("tovraConductor", "gold").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceR", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceG", 0.7));
    ASSERT_TRUE(tovra_host::setAttribute("gold.reflectanceB", 0.2));
    assign("gold");
    // Four small quads in the corners of the view, one material each.
    ASSERT_FALSE(material("tovraDielectric", "glass").isNull());
    ASSERT_FALSE(material("tovraEmitter", "lamp").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("lamp.energy", 20.0));
    ASSERT_FALSE(material("tovraCarPaint", "paint").isNull());
    ASSERT_FALSE(material("tovraOrenNayar", "red").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceR", 0.9));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceG", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute("red.reflectanceB", 0.05));
    ASSERT_FALSE(material("tovraConductor", "metal").isNull());
    ASSERT_FALSE(material("tovraBlendMaterial", "mix").isNull());
    ASSERT_TRUE(tovra_host::connect("red.message", "mix.materials[0].materials_material"));
    ASSERT_TRUE(tovra_host::connect("metal.message", "mix.materials[1].materials_material"));
    ASSERT_TRUE(tovra_host::setAttribute("mix.mixing", "unordered"));
    const struct {
        const char* material;
        float x, y;
    } corners[] = {{"glass", -1.0f, 0.75f}, {"lamp", 1.0f, 0.75f}, {"paint", -1.0f, -0.75f}, {"mix", 1.0f, -0.75f}};
    for (const auto& corner : corners) {
        const std::string name = std::string(corner.material) + "Quad";
        tovra_host::MeshDescription quad;
        quad.points = {{corner.x - 0.2f, corner.y - 0.2f, 0.0f}, {corner.x + 0.2f, corner.y - 0.2f, 0.0f},
            {corner.x + 0.2f, corner.y + 0.2f, 0.0f}, {corner.x - 0.2f, corner.y + 0.2f, 0.0f}};
        quad.counts = {4};
        quad.connects = {0, 1, 2, 3};
        const MObject shape =
            tovra_host::createMesh(quad, name + "Shape", tovra_host::createNode("transform", name));
        ASSERT_FALSE(shape.isNull());
        const std::string group = std::string(corner.material) + "SG";
        ASSERT_FALSE(tovra_host::createNode("shadingEngine", group).isNull());
        ASSERT_TRUE(tovra_host::connect(std::string(corner.material) + ".outColor", group + ".surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(tovra_host::findNode(group), shape));
    }
    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    const final_render_test::Picture host = final_render_test::readPicture(outputDir + "/frame.png");
    ASSERT_EQ(host.width, 64u) << log.all();

    const auto run = final_render_test::renderSceneFile(folder, "gold", materialsScene().text());
    ASSERT_EQ(run.exit, 0) << run.output;
    const final_render_test::Picture& written = run.picture;
    ASSERT_EQ(written.width, 64u) << run.output;
    ASSERT_EQ(written.height, 48u);

    const std::vector<double> hostMeans = final_render_test::blockMeans(host, 4, 3);
    const std::vector<double> writtenMeans = final_render_test::blockMeans(written, 4, 3);
    // The middle blocks hold the lit quad and a corner the emitter, so two
    // black images would not pass.
    EXPECT_GT(hostMeans[5 * 3], 0.05);
    EXPECT_GT(hostMeans[11 * 3] + hostMeans[3 * 3], 0.05);
    for (std::size_t i = 0; i < hostMeans.size(); ++i)
        EXPECT_NEAR(writtenMeans[i], hostMeans[i], 0.03 + 0.1 * hostMeans[i])
            << "block " << i / 3 << " channel " << i % 3;
}

// The plug-in's textures set up in the host reach the render: a checker's two
// colours drive a diffuse quad's reflectance, so a red checker shows red and a
// blue one blue; a colour ramp read by a noise, and a bump map on the quad's
// normal, render too.
TEST_F(MaterialRender, TexturesSetUpInTheHostDriveTheQuad)
{
    ASSERT_FALSE(material("tovraLambert", "floor").isNull());
    ASSERT_FALSE(material("tovraChecker", "tiles").isNull());
    ASSERT_TRUE(tovra_host::connect("tiles.outColor", "floor.reflectance"));
    assign("floor");
    const struct {
        double r, g, b;
    } tints[] = {{0.8, 0.05, 0.05}, {0.05, 0.05, 0.8}};
    std::vector<std::vector<double>> quads;
    for (const auto& t : tints) {
        for (const char* colour : {"tiles.color1", "tiles.color2"}) {
            ASSERT_TRUE(tovra_host::setAttribute(std::string(colour) + "R", t.r));
            ASSERT_TRUE(tovra_host::setAttribute(std::string(colour) + "G", t.g));
            ASSERT_TRUE(tovra_host::setAttribute(std::string(colour) + "B", t.b));
        }
        quads.push_back(renderQuad());
    }
    EXPECT_GT(quads[0][0], 2 * quads[0][2]);
    EXPECT_GT(quads[1][2], 2 * quads[1][0]);

    // A noise reads a ramp from green to green: the quad turns green.
    ASSERT_FALSE(material("tovraNoise", "grain").isNull());
    ASSERT_FALSE(material("tovraColorRamp", "band").isNull());
    for (int stop = 0; stop < 2; ++stop) {
        const std::string element = "band.stops[" + std::to_string(stop) + "]";
        ASSERT_TRUE(tovra_host::setAttribute(element + ".stops_position", double(stop)));
        ASSERT_TRUE(tovra_host::setAttribute(element + ".stops_colorG", 0.8));
    }
    ASSERT_TRUE(tovra_host::connect("grain.outValue", "band.value"));
    ASSERT_TRUE(tovra_host::disconnect("tiles.outColor", "floor.reflectance"));
    ASSERT_TRUE(tovra_host::connect("band.outColor", "floor.reflectance"));
    ASSERT_FALSE(material("tovraBumpMap", "dents").isNull());
    ASSERT_TRUE(tovra_host::connect("dents.outNormal", "floor.normal"));
    const std::vector<double> banded = renderQuad();
    EXPECT_GT(banded[1], 2 * banded[0]);
    EXPECT_GT(banded[1], 2 * banded[2]);
}

} // namespace
} // namespace ox::tovra_maya
