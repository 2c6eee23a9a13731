// Whole orvane renders of the simple smart materials: each one, put on a
// sphere in a uniform dome, expands into its generated material nodes when it
// is prepared, and that graph renders through the orvane solver: a finite
// image in which the sphere is not black.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

struct SmartCase {
    const char* type;
    const char* settings; // scene-text lines of the material's own inputs
    std::vector<const char*> generated; // suffix:type of the nodes it makes
};

const SmartCase kCases[] = {
    {"glass", "", {"_base:dielectric"}},
    {"water", "  .color = rgba(0.8 0.9 1 1);\n", {"_base:dielectric"}},
    {"ceramic", "", {"_base:conductor", "_layer:layer"}},
    {"plastic", "  .color = rgba(0.6 0.2 0.1 1);\n", {"_base:conductor", "_layer:layer"}},
    {"metal", "  .type = \"copper\";\n", {"_custom:conductor", "_ior:complexIor"}},
    {"metal", "  .type = \"custom\";\n  .color = rgba(0.9 0.8 0.5 1);\n", {"_custom:conductor"}},
    {"urethane", "", {"_base:dielectric", "_layer:layer", "_sss:scattering"}},
    {"polypropylene", "  .transparency = 0.5;\n", {"_base:dielectric", "_layer:layer", "_sss:scattering"}},
};

// A sphere wearing the smart material "smart1" in a uniform dome, seen from
// the side (the camera refuses images below 32 x 32).
std::string sphereScene(const SmartCase& c, const RenderSetup& s)
{
    return sphereInDomeText(s, std::string(c.type) + " smart1:\n" + c.settings, "smart1", 32);
}

// Mean grey of the centre of the image, which the sphere covers.
double centreMean(const LinearImage& image)
{
    return meanGrey(image, image.width * 3 / 8, image.height * 3 / 8, image.width * 5 / 8, image.height * 5 / 8);
}

// Builds the scene, prepares the smart node in it and checks the graph it
// made, renders, and checks the image: finite, and the sphere not black.
// Without keepSmartNode the sphere is given the generated top node and the
// smart node leaves the scene before the render.
void expandAndRender(const SmartCase& c, bool keepSmartNode)
{
    ScratchDir dir("smart");
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 4 : 16;
    setup.threads = 4;
    setup.outputDir = dir.path();

    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.parse(String(sphereScene(c, setup).c_str())));

    // Prepared here, the node makes its graph in this scene and names its
    // top node.
    const sdk::Node smart = scene.findNode(String("smart1"));
    ASSERT_TRUE(smart);
    ASSERT_TRUE(smart.nodePrep());
    const std::string top = smart.output(String("outNode")).asString(nullptr).buf();
    EXPECT_EQ(top, std::string("smart1") + (std::string(c.type) == "metal" ? "_custom" : "_base"));
    for (const char* g : c.generated) {
        const std::string spec(g);
        const std::string name = "smart1" + spec.substr(0, spec.find(':'));
        const sdk::Node made = scene.findNode(String(name.c_str()));
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(std::string(made.type().buf()), spec.substr(spec.find(':') + 1)) << name;
    }

    // The generated nodes are ordinary nodes: they stay when the smart node
    // goes.
    if (!keepSmartNode) {
        const sdk::Node xform = scene.findNode(String("ballXf"));
        ASSERT_TRUE(xform.findInput(String("material")).setNode(scene.findNode(String(top.c_str()))));
        ASSERT_TRUE(scene.removeNode(smart));
        ASSERT_TRUE(scene.findNode(String(top.c_str())));
    }

    // The engine renders its own copy of the scene, whose preparation finds
    // the same graph again by name.
    const std::string exr = dir.file("linear.exr");
    const RenderOutput out = renderAndWrite(scene, {{exr, 32}});
    EXPECT_TRUE(out.loaded);
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    ASSERT_TRUE(out.written);

    const LinearImage image = readImage(exr);
    ASSERT_FALSE(image.empty());
    bool finite = true;
    for (float v : image.rgb)
        finite = finite && std::isfinite(v) && v >= 0.0f;
    EXPECT_TRUE(finite);
    // The dome is seen in the corners; the sphere sends back a share of it.
    const double dome = image.grey(0, 0);
    ASSERT_GT(dome, 0.0);
    EXPECT_GT(centreMean(image), 0.01 * dome);
}

// The generated graph, worn by the sphere under the top node's name, with the
// smart node gone from the scene.
TEST(SmartMaterialRender, EachGeneratedGraphRenders)
{
    for (const SmartCase& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.settings);
        expandAndRender(c, false);
    }
}

// The smart node itself worn by the sphere: the engine prepares it and
// renders the node it names. Disabled while the engine's material object for
// a smart node re-reads the smart node instead of the generated one (it
// reports "No Substrate or Layer defined in the material." and the sphere
// renders black).
TEST(SmartMaterialRender, EachSmartNodeRendersAsItsGraph)
{
    for (const SmartCase& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.settings);
        expandAndRender(c, true);
    }
}

} // namespace
