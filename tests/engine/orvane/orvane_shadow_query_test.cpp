// Shadow rays answered by any-hit queries give the image the shadow walk
// gives. Each scene renders twice: as it is, where the solver answers the
// shadow rays it can by any-hit queries, and with a clip plane far below
// everything, which cuts nothing but makes every shadow ray walk from
// closest hits. The two images must be equal bit for bit.

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "closed_form_scenes.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

struct ShadowCase {
    const char* name;
    // Scene nodes beside the white floor material and the camera, and the
    // root's children they add.
    std::string nodes;
    std::vector<std::string> children;
};

std::string panelAt(double height)
{
    // Turned half a turn about x: the emitting side (local +z) faces down.
    return "areaLight panel:\n  .sizeX = 1;\n  .sizeY = 1;\n  .intensity = 100;\n"
           "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 " +
           num(height) + " 1);\n  .children[0] = panel;\n";
}

std::string quadMesh(const std::string& name, double x0, double y0, double x1, double y1, double z)
{
    return "mesh " + name + ":\n  .polygons = vec4u[1]{0 1 2 3};\n  .steps[0].points = pos3f[4]{" + num(x0) + " " +
           num(y0) + " " + num(z) + "  " + num(x1) + " " + num(y0) + " " + num(z) + "  " + num(x1) + " " + num(y1) +
           " " + num(z) + "  " + num(x0) + " " + num(y1) + " " + num(z) + "};\n";
}

const std::string kFloor = floorText() + "xform floorXf:\n  .material = white;\n  .children[0] = floor;\n";

std::vector<ShadowCase> shadowCases()
{
    std::vector<ShadowCase> cases;
    cases.push_back({"blocker_between",
                     kFloor + panelAt(1) + quadMesh("plate", -0.3, -0.3, 0.3, 0.3, 0.3) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n",
                     {"floorXf", "panelXf", "plateXf"}});
    cases.push_back({"sphere_between",
                     kFloor + panelAt(1) + "sphere ball:\n  .radius = 0.2;\n"
                         "xform ballXf:\n  .material = white;\n"
                         "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0.2 0 0.4 1);\n"
                         "  .children[0] = ball;\n",
                     {"floorXf", "panelXf", "ballXf"}});
    cases.push_back({"emitter_between",
                     kFloor + panelAt(1) + "emitter glow:\n  .energy = 2;\n  .color = rgba(1 1 1 1);\n" +
                         quadMesh("tile", -0.3, -0.3, 0.3, 0.3, 0.3) +
                         "xform tileXf:\n  .material = glow;\n  .children[0] = tile;\n",
                     {"floorXf", "panelXf", "tileXf"}});
    cases.push_back({"non_caster_between",
                     kFloor + panelAt(1) + quadMesh("sheet", -0.3, -0.3, 0.3, 0.3, 0.3) +
                         "renderFlags sheetFlags:\n  .castShadows = false;\n"
                         "xform sheetXf:\n  .material = white;\n  .renderFlags = sheetFlags;\n"
                         "  .children[0] = sheet;\n",
                     {"floorXf", "panelXf", "sheetXf"}});
    // A light of several triangles that meets its own shadow rays: a sheet
    // folded along y = 0 into two faces over the floor, and a plate under it.
    cases.push_back({"light_of_several_triangles",
                     kFloor + "emitter glow:\n  .energy = 4;\n  .color = rgba(1 1 1 1);\n" +
                         "mesh fold:\n  .polygons = vec4u[2]{3 2 1 0  5 4 2 3};\n"
                         "  .steps[0].points = pos3f[6]{-0.5 -0.5 0.8  0.5 -0.5 0.8  0.5 0 0.6  -0.5 0 0.6  "
                         "0.5 0.5 0.8  -0.5 0.5 0.8};\n"
                         "xform foldXf:\n  .material = glow;\n  .children[0] = fold;\n" +
                         quadMesh("plate", -0.2, -0.2, 0.2, 0.2, 0.3) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n",
                     {"floorXf", "foldXf", "plateXf"}});
    // The ground plane as the receiver, and a blocker over it.
    cases.push_back({"ground_plane",
                     panelAt(1) + quadMesh("plate", -0.3, -0.3, 0.3, 0.3, 0.3) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n"
                         "groundPlane ground:\n",
                     {"panelXf", "plateXf"}});
    // Receivers that see the light along its own plane: a wall whose top
    // edge lies in the panel's plane, and a ceiling flush with the panel.
    cases.push_back({"grazing_the_light",
                     kFloor + panelAt(1) +
                         "mesh wall:\n  .polygons = vec4u[1]{0 1 2 3};\n"
                         "  .steps[0].points = pos3f[4]{0.6 -1 0  0.6 1 0  0.6 1 1  0.6 -1 1};\n"
                         "xform wallXf:\n  .material = white;\n  .children[0] = wall;\n" +
                         quadMesh("ceiling", -0.5, 0.2, 0.5, 0.8, 1) +
                         "xform ceilingXf:\n  .material = white;\n  .children[0] = ceiling;\n",
                     {"floorXf", "panelXf", "wallXf", "ceilingXf"}});
    // Blockers that a shadow ray meets just before the light, within the
    // margin around the light's box, and far before it; under a flat panel
    // and under one tilted out of the horizontal, whose box a ray enters
    // well before it meets the panel.
    cases.push_back({"blocker_at_the_light",
                     kFloor + panelAt(1) + quadMesh("skin", -0.2, -0.2, 0.2, 0.2, 0.9995) +
                         "xform skinXf:\n  .material = white;\n  .children[0] = skin;\n" +
                         quadMesh("plate", 0.1, -0.3, 0.4, 0.3, 0.2) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n",
                     {"floorXf", "panelXf", "skinXf", "plateXf"}});
    cases.push_back({"blocker_under_a_tilted_light",
                     kFloor +
                         "areaLight panel:\n  .sizeX = 1;\n  .sizeY = 1;\n  .intensity = 100;\n"
                         "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -0.8660254 -0.5 0  "
                         "0 0.5 -0.8660254 0  0 0 1 1);\n  .children[0] = panel;\n" +
                         quadMesh("plate", -0.3, -0.3, 0.3, 0.3, 0.5) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n" +
                         quadMesh("sliver", -0.5, -0.05, 0.5, 0.05, 0.76) +
                         "xform sliverXf:\n  .material = white;\n  .children[0] = sliver;\n",
                     {"floorXf", "panelXf", "plateXf", "sliverXf"}});
    // Glass between: its shadow rays attenuate and go on, so they walk.
    cases.push_back({"glass_between",
                     kFloor + panelAt(1) +
                         "dielectric glass:\n  .roughness = 0;\n  .transmittance = rgba(1 1 1 1);\n" +
                         "sphere ball:\n  .radius = 0.2;\n"
                         "xform ballXf:\n  .material = glass;\n"
                         "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0 0.4 1);\n"
                         "  .children[0] = ball;\n" +
                         quadMesh("plate", 0.1, 0.1, 0.4, 0.4, 0.3) +
                         "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n",
                     {"floorXf", "panelXf", "ballXf", "plateXf"}});
    return cases;
}

std::string sceneText(const ShadowCase& c, const RenderSetup& s, bool farClipPlane)
{
    Pinhole camera = floorCamera(32);
    camera.position[2] = 0.5;
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += c.nodes;
    std::vector<std::string> children = c.children;
    if (farClipPlane) {
        // Everything lies on the side its normal points to: it cuts nothing.
        t += "clipPlane cut:\n  .opaque = false;\n";
        t += translated("cutXf", "cut", "", 0, 0, -50);
        children.push_back("cutXf");
    }
    t += cameraText(camera);
    children.push_back("camXf");
    std::string closing = closingText(s, children, "");
    if (c.name == std::string("ground_plane")) {
        const std::string at = "  .useGpu = false;\n";
        closing.insert(closing.find(at), "  .groundPlane = ground;\n");
    }
    t += closing;
    return t;
}

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class ShadowQueries : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowQueries, AnswerAsTheShadowWalkDoes)
{
    const ShadowCase& c = GetParam();
    ScratchDir dir(std::string("shadowq_") + c.name);
    RenderSetup setup;
    setup.samplesPerPixel = 8;
    setup.threads = 1;
    setup.outputDir = dir.path();
    const LinearImage fast = renderText(sceneText(c, setup, false), dir);
    const LinearImage walked = renderText(sceneText(c, setup, true), dir);
    ASSERT_FALSE(fast.empty());
    ASSERT_FALSE(walked.empty());
    ASSERT_EQ(fast.width, walked.width);
    ASSERT_EQ(fast.height, walked.height);
    ASSERT_EQ(fast.rgb.size(), walked.rgb.size());
    double sum = 0.0;
    size_t differing = 0;
    for (size_t i = 0; i < fast.rgb.size(); ++i) {
        sum += fast.rgb[i];
        if (std::memcmp(&fast.rgb[i], &walked.rgb[i], sizeof(float)) != 0)
            ++differing;
    }
    EXPECT_GT(sum, 0.0) << "the scene renders black";
    EXPECT_EQ(differing, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShadowQueries, ::testing::ValuesIn(shadowCases()),
                         [](const ::testing::TestParamInfo<ShadowCase>& info) { return std::string(info.param.name); });

} // namespace
