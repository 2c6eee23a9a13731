// Scenes with values the engine cannot use as given: non-finite or negative
// light values, degenerate transforms, a zoom or focal length at or below 0,
// image files that cannot be read. The render must end without a NaN pixel
// and say once what was wrong, naming the node and its input: a warning when
// a substitute stands in, an error when the image cannot be what the scene
// asks. Values the node definitions allow render as before, in silence.

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture_support.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

// Inserts lines right after a node's header line ("type name:\n").
std::string withLines(std::string text, const std::string& header, const std::string& lines)
{
    const size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << header;
    if (at != std::string::npos)
        text.insert(at + header.size(), lines);
    return text;
}

// Replaces the first occurrence of a line.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A grey ball at z = 2 before a pinhole camera, lit by what `nodes` adds.
struct Parts {
    Pinhole camera;
    std::string nodes;
    std::vector<std::string> children; // besides the ball and the camera
    std::string environment;
    std::string ballMaterial = "grey";
};

RenderSetup smallSetup(const ScratchDir& dir)
{
    RenderSetup s;
    s.samplesPerPixel = 2;
    s.threads = 2;
    s.outputDir = dir.path();
    return s;
}

std::string sceneText(const Parts& p, const RenderSetup& s)
{
    std::string t = header();
    t += lambertText("grey", 0.8, 0.8, 0.8);
    t += p.nodes;
    t += "sphere ball:\n  .radius = 0.5;\n";
    t += translated("ballXf", "ball", p.ballMaterial, 0, 0, 2);
    Pinhole c = p.camera;
    c.resolution = 32;
    t += cameraText(c);
    std::vector<std::string> children = {"ballXf", "camXf"};
    children.insert(children.end(), p.children.begin(), p.children.end());
    t += closingText(s, children, p.environment);
    return t;
}

// A light node `lamp` of the type with its lines, under "lampXf" at the
// given matrix (scene text).
Parts lit(const std::string& type, const std::string& lines, const std::string& matrix = "")
{
    Parts p;
    p.nodes = type + " lamp:\n  .intensity = 100;\n" + lines + "xform lampXf:\n";
    const std::string placed = matrix.empty() ? "mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0.3 1 1)" : matrix;
    p.nodes += "  .steps[0].xform = " + placed + ";\n";
    p.nodes += "  .children[0] = lamp;\n";
    p.children = {"lampXf"};
    return p;
}

Parts domed(const std::string& lines)
{
    Parts p;
    p.nodes = domeText("dome", 1000.0) + lines;
    p.environment = "dome";
    return p;
}

Parts glowing(const std::string& lines)
{
    Parts p;
    p.nodes = "emitter glow:\n  .energy = 1000;\n" + lines;
    p.ballMaterial = "glow";
    return p;
}

// An area light whose colour is the spectrum of a black body.
Parts blackBody(const std::string& kelvin)
{
    Parts p = lit("areaLight", "  .color |= temp.outColor;\n");
    p.nodes = "temperature temp:\n  .value = " + kelvin + ";\n" + p.nodes;
    return p;
}

struct Rendered {
    RenderOutput info;
    LinearImage image;
};

Rendered render(const std::string& text, const ScratchDir& dir)
{
    Rendered r;
    r.image = renderText(text, dir, &r.info);
    return r;
}

int nanPixels(const LinearImage& image)
{
    int n = 0;
    for (float v : image.rgb)
        n += std::isfinite(v) ? 0 : 1;
    return n;
}

double meanValue(const LinearImage& image)
{
    double sum = 0;
    for (float v : image.rgb)
        sum += v;
    return image.rgb.empty() ? 0.0 : sum / double(image.rgb.size());
}

struct Case {
    std::string name;
    std::string scene;
    std::string node;
    std::string input;
    ox::LogType type;
    bool renders = true; // false: the render does not start
    bool once = true;    // the message is said once (not checked for shared loaders)
    std::string says = ""; // a part of the message, when given
};

TEST(HostileValues, EachIsReportedWithItsNodeAndInputAndTheRenderEnds)
{
    ScratchDir dir("hostile");
    {
        std::ofstream png(dir.file("bad.png"), std::ios::binary);
        png << "\x89PNG\r\n\x1a\n and then no image at all";
        std::ofstream exr(dir.file("bad.exr"), std::ios::binary);
        exr << "v/1\x01 and then no image at all";
    }
    ASSERT_TRUE(writeGreyImage(dir.file("white.exr"), 8, 4, [](int, int) { return 1.0f; }));
    const RenderSetup s = smallSetup(dir);
    const auto W = ox::LogType::Warning;
    const auto E = ox::LogType::Error;
    const std::string fine = sceneText(domed(""), s);

    // The camera's own transform is sound; the one above it is not.
    const std::string camRig = replaced(fine, "  .children[1] = camXf;\n", "  .children[1] = rig;\n") +
                               "xform rig:\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  nan 0 0 1);\n"
                               "  .children[0] = camXf;\n";
    Parts zeroCam = domed("");
    for (auto& row : zeroCam.camera.rows)
        row[0] = row[1] = row[2] = 0;
    Parts flatCam = domed(""); // up along the view
    flatCam.camera.rows[1][1] = 0;
    flatCam.camera.rows[1][2] = 1;

    const std::vector<Case> cases = {
        // Amounts and colours of every light kind: read as 0.
        {"point intensity nan", sceneText(lit("pointLight", "  .intensity = 0nan;\n"), s), "lamp", "intensity", W},
        {"point intensity negative", sceneText(lit("pointLight", "  .intensity = -5;\n"), s), "lamp", "intensity", W},
        {"point multiplier inf", sceneText(lit("pointLight", "  .multiplier = 0inf;\n"), s), "lamp", "multiplier", W},
        {"point colour nan", sceneText(lit("pointLight", "  .color = rgba(nan 1 1 1);\n"), s), "lamp", "color", W},
        {"spot intensity negative", sceneText(lit("spotLight", "  .intensity = -3;\n"), s), "lamp", "intensity", W},
        {"area intensity nan", sceneText(lit("areaLight", "  .intensity = 0nan;\n"), s), "lamp", "intensity", W},
        {"area colour negative", sceneText(lit("areaLight", "  .color = rgba(-1 0.5 0.5 1);\n"), s), "lamp", "color",
         W},
        {"directional intensity negative", sceneText(lit("directionalLight", "  .intensity = -2;\n"), s), "lamp",
         "intensity", W},
        {"emitter energy nan", sceneText(glowing("  .energy = 0nan;\n"), s), "glow", "energy", W},
        {"emitter colour inf", sceneText(glowing("  .color = rgba(inf 1 1 1);\n"), s), "glow", "color", W},
        {"temperature negative", sceneText(blackBody("-100"), s), "temp", "value", W},
        {"temperature nan", sceneText(blackBody("0nan"), s), "temp", "value", W},
        {"colour dome luminance nan", sceneText(domed("  .luminance = 0nan;\n"), s), "dome", "luminance", W},
        {"colour dome multiplier negative", sceneText(domed("  .multiplier = -1;\n"), s), "dome", "multiplier", W},
        {"colour dome zenith nan", sceneText(domed("  .zenith = rgba(nan nan nan 1);\n"), s), "dome", "zenith", W},
        {"image dome luminance negative",
         sceneText([&] {
             Parts p;
             p.nodes = whiteImageDomeText(dir.path(), -5.0);
             p.environment = "dome";
             return p;
         }(),
                   s),
         "dome", "luminance", W},
        {"sky turbidity nan",
         sceneText([] {
             Parts p;
             p.nodes = "skyDome sky:\n  .turbidity = 0nan;\n";
             p.environment = "sky";
             return p;
         }(),
                   s),
         "sky", "turbidity", W},
        // Files that cannot be read: the image is not the scene's.
        {"image dome unreadable",
         sceneText([&] {
             Parts p;
             p.nodes = "imageDome dome:\n  .dir = \"" + dir.path() + "\";\n  .file = \"bad\";\n  .ext = \".exr\";\n";
             p.environment = "dome";
             return p;
         }(),
                   s),
         "dome", "file", E},
        {"texture unreadable",
         sceneText([&] {
             Parts p = domed("fileTexture tex:\n  .dir = \"" + dir.path() +
                             "\";\n  .file = \"bad\";\n  .ext = \".png\";\nlambert textured:\n"
                             "  .reflectance |= tex.outColor;\n");
             p.ballMaterial = "textured";
             return p;
         }(),
                   s),
         "tex", "file", E, true, false},
        // The camera: the definition's default stands in.
        {"zoom zero", withLines(fine, "camera cam:\n", "  .zoom = 0;\n"), "cam", "zoom", W},
        {"zoom negative", withLines(fine, "camera cam:\n", "  .zoom = -1;\n"), "cam", "zoom", W},
        {"focal length negative", replaced(fine, "  .steps[0].focalLen = 20;\n", "  .steps[0].focalLen = -5;\n"),
         "lens1", "steps[0].focalLen", W},
        {"focal length nan", replaced(fine, "  .steps[0].focalLen = 20;\n", "  .steps[0].focalLen = 0nan;\n"),
         "lens1", "steps[0].focalLen", W, true, true, "the default focal length 42 is used"},
        {"thick lens focal length zero",
         replaced(replaced(fine, "thinLens lens1:\n", "thickLens lens1:\n"), "  .steps[0].focalLen = 20;\n",
                  "  .steps[0].focalLen = 0;\n"),
         "lens1", "steps[0].focalLen", W, true, true, "the default focal length 85 is used"},
        {"focus distance nan", replaced(fine, "  .steps[0].focusDist = 5;\n", "  .steps[0].focusDist = 0nan;\n"),
         "lens1", "steps[0].focusDist", W},
        {"f-number nan", replaced(fine, "  .steps[0].fStop = 8;\n", "  .steps[0].fStop = 0nan;\n"), "lens1",
         "steps[0].fStop", W},
        {"iso negative", replaced(fine, "  .iso = 100;\n", "  .iso = -100;\n"), "sensor1", "iso", W},
        // Exposure and film values outside what the definitions declare.
        {"ev inf", withLines(fine, "camera cam:\n", "  .ev = 0inff;\n"), "cam", "ev", W, true, true,
         "inf is not a finite number; 14 is used"},
        {"ev above its range", withLines(fine, "camera cam:\n", "  .ev = 99;\n"), "cam", "ev", W, true, true,
         "99 is above the declared greatest value 30"},
        {"shutter nan", replaced(fine, "  .shutter = 250;\n", "  .shutter = 0nanf;\n"), "cam", "shutter", W},
        {"shutter negative", replaced(fine, "  .shutter = 250;\n", "  .shutter = -1;\n"), "cam", "shutter", W},
        {"lens shift nan", withLines(fine, "thinLens lens1:\n", "  .shift = vec2(nan 0);\n"), "lens1", "shift", W},
        {"sensor size inf", replaced(fine, "  .size = vec2(24 24);\n", "  .size = vec2(inf 24);\n"), "sensor1",
         "size", W},
        {"camera up along its view", sceneText(flatCam, s), "camXf", "steps[0].xform", W},
        // A camera that cannot be placed: no render.
        {"camera scaled to zero", sceneText(zeroCam, s), "camXf", "steps[0].xform", E, false},
        {"camera under a nan parent", camRig, "rig", "steps[0].xform", E, false},
        // Light transforms: the light is left out.
        {"point light nan transform",
         sceneText(lit("pointLight", "", "mat4(1 0 0 0  0 1 0 0  0 0 1 0  nan 0 1 1)"), s), "lampXf",
         "steps[0].xform", W},
        {"spot light scaled to zero",
         sceneText(lit("spotLight", "", "mat4(0 0 0 0  0 0 0 0  0 0 0 0  0 0 1 1)"), s), "lampXf", "steps[0].xform",
         W},
        {"area light singular", sceneText(lit("areaLight", "", "mat4(1 0 0 0  1 0 0 0  0 0 1 0  0 0.3 1 1)"), s),
         "lampXf", "steps[0].xform", W},
        {"directional light scaled to zero",
         sceneText(lit("directionalLight", "", "mat4(0 0 0 0  0 0 0 0  0 0 0 0  0 0 0 1)"), s), "lampXf",
         "steps[0].xform", W},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture::LogCapture log;
        const Rendered r = render(c.scene, dir);
        const std::string head = "Node '" + c.node + "', input '" + c.input + "': ";
        const int said = log.count(head, c.type);
        const std::string all = ::testing::PrintToString(log.texts({ox::LogType::Warning, ox::LogType::Error}));
        if (c.once) {
            EXPECT_EQ(said, 1) << all;
        } else {
            EXPECT_GE(said, 1) << all;
        }
        if (!c.says.empty()) {
            EXPECT_EQ(log.count(c.says, c.type), 1) << all;
        }
        ASSERT_TRUE(r.info.loaded);
        if (c.renders) {
            ASSERT_TRUE(r.info.finished);
            ASSERT_FALSE(r.image.empty());
            EXPECT_EQ(nanPixels(r.image), 0);
        } else {
            EXPECT_FALSE(r.info.started);
        }
    }
}

TEST(HostileValues, ValuesTheDefinitionsAllowRenderInSilence)
{
    ScratchDir dir("allowed");
    const RenderSetup s = smallSetup(dir);
    const std::string fine = sceneText(domed(""), s);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"point light", sceneText(lit("pointLight", ""), s)},
        {"point light scaled to zero",
         sceneText(lit("pointLight", "", "mat4(0 0 0 0  0 0 0 0  0 0 0 0  0 0.3 1 1)"), s)},
        {"spot light", sceneText(lit("spotLight", ""), s)},
        {"area light", sceneText(lit("areaLight", "  .color = rgba(1 0.5 0.25 1);\n"), s)},
        {"area light of 3000 K", sceneText(blackBody("3000"), s)},
        {"directional light", sceneText(lit("directionalLight", "  .intensity = 0.001;\n"), s)},
        {"emitter", sceneText(glowing(""), s)},
        {"colour dome", fine},
        {"zoom 2", withLines(fine, "camera cam:\n", "  .zoom = 2;\n")},
        {"f-number 0", replaced(fine, "  .steps[0].fStop = 8;\n", "  .steps[0].fStop = 0;\n")},
        {"focal length 35", replaced(fine, "  .steps[0].focalLen = 20;\n", "  .steps[0].focalLen = 35;\n")},
        {"iso 400", replaced(fine, "  .iso = 100;\n", "  .iso = 400;\n")},
    };
    for (const auto& [name, scene] : cases) {
        SCOPED_TRACE(name);
        log_capture::LogCapture log;
        const Rendered r = render(scene, dir);
        EXPECT_EQ(log.count("Node '"), 0)
            << ::testing::PrintToString(log.texts({ox::LogType::Warning, ox::LogType::Error}));
        EXPECT_EQ(log.texts({ox::LogType::Error}).size(), 0u)
            << ::testing::PrintToString(log.texts({ox::LogType::Error}));
        ASSERT_TRUE(r.info.finished);
        EXPECT_EQ(nanPixels(r.image), 0);
        EXPECT_GT(meanValue(r.image), 0.0);
    }
}

} // namespace
