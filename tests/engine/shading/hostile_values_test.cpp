// Scenes with values the engine cannot use as given: non-finite or negative
// light values, degenerate transforms, a zoom or focal length at or below 0,
// image files that cannot be read, finite values far past what the node
// definitions declare. The render must end without a NaN pixel and say once
// what was wrong, naming the node and its input: a warning when a substitute
// stands in, an error when the image cannot be what the scene asks. Values
// the node definitions allow render as before, in silence.

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/os.h>

#include "engine/geometry/hair.h"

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

    std::vector<Case> cases = {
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

    // Hairs past the memory available now are left out, and the render goes
    // on without them (not asked of a machine that could hold them).
    if (const ox::u64 available = ox::os::availableMemory();
        available != 0 && double(available) < double(ox::tovra::kMaxHairs) * double(ox::tovra::kSpheresPerHair) *
                                                      double(ox::tovra::kHairSphereBytesEstimate)) {
        Parts furred = domed("");
        furred.nodes += "spheres fur:\n  .hairs = 4000000000u;\nxform furXf:\n  .children[0] = fur;\n";
        furred.children = {"furXf"};
        cases.push_back({"hairs past the memory", sceneText(furred, s), "fur", "hairs", E, true, true,
                         "the hairs are left out."});
    }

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

// A number as plain digits: the scene text takes no exponent.
std::string digits(int tenPower) { return "1" + std::string(size_t(tenPower), '0'); }

// A value far past its declared range is held to it, and a transform past
// the render's reach is reported: either way the image is lit, or a warning
// (an error where the render cannot start) names the node and input.
struct FarCase {
    std::string name;
    std::string scene;
    std::string node;  // empty: no message is asked for
    std::string input;
    bool lit = true;   // the image must hold light
    bool renders = true;
};

// The table of far values runs in this many groups, each a test of its own,
// so that the groups render side by side.
constexpr std::size_t kFarGroups = 3;

class HostileFarValues : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileFarValues, ValuesFarPastTheirDeclaredRangeAreHeldToItOrReported)
{
    ScratchDir dir("far");
    ASSERT_TRUE(writeGreyImage(dir.file("white.exr"), 8, 4, [](int, int) { return 1.0f; }));
    const RenderSetup s = smallSetup(dir);
    const std::string huge = digits(30);
    const std::string fine = sceneText(domed(""), s);
    const std::string lens = replaced(fine, "  .pinhole = true;\n", "  .pinhole = false;\n");
    const std::string far = "mat4(1 0 0 0  0 1 0 0  0 0 1 0  " + huge + " 0.3 1 1)";
    const std::string scaled = "mat4(" + huge + " 0 0 0  0 " + huge + " 0 0  0 0 " + huge + " 0  0 0.3 1 1)";
    const auto imageDomed = [&](const std::string& lines) {
        Parts p;
        p.nodes = whiteImageDomeText(dir.path(), 1000.0) + lines;
        p.environment = "dome";
        return sceneText(p, s);
    };
    const auto skied = [&](const std::string& lines) {
        Parts p;
        p.nodes = "skyDome sky:\n  .hour = 12;\n" + lines;
        p.environment = "sky";
        return sceneText(p, s);
    };
    const auto filtered = [&](const std::string& ndNumber) {
        return withLines(fine, "thinLens lens1:\n", "  .filters[0] = nd;\n") + "ndFilter nd:\n  .ndNumber = " +
               ndNumber + ";\n";
    };
    Parts bigCamera = domed("");
    for (auto& row : bigCamera.camera.rows)
        for (double& v : row)
            v *= 1e30;
    Parts smallCamera = domed("");
    for (auto& row : smallCamera.camera.rows)
        for (double& v : row)
            v *= 1e-30;
    Parts farCamera = domed("");
    farCamera.camera.position[2] = 1e30;

    const std::vector<FarCase> cases = {
        {"point intensity", sceneText(lit("pointLight", "  .intensity = " + huge + ";\n"), s), "lamp", "intensity"},
        {"spot multiplier", sceneText(lit("spotLight", "  .multiplier = " + digits(25) + ";\n"), s), "lamp",
         "multiplier"},
        {"area intensity", sceneText(lit("areaLight", "  .intensity = " + huge + ";\n"), s), "lamp", "intensity"},
        {"directional multiplier", sceneText(lit("directionalLight", "  .multiplier = " + huge + ";\n"), s), "lamp",
         "multiplier"},
        {"colour dome luminance", sceneText(domed("  .luminance = " + huge + ";\n"), s), "dome", "luminance"},
        {"image dome multiplier", imageDomed("  .multiplier = " + huge + ";\n"), "dome", "multiplier"},
        {"image dome scale inf", imageDomed("  .scale = vec2(inf inf);\n"), "dome", "scale"},
        {"image dome offset inf", imageDomed("  .offset = vec2(inf -inf);\n"), "dome", "offset"},
        {"area size nan", sceneText(lit("areaLight", "  .sizeX = 0nan;\n"), s), "lamp", "sizeX"},
        {"area size inf", sceneText(lit("areaLight", "  .sizeY = 0inf;\n"), s), "lamp", "sizeY"},
        // Held to 1e11 the light spreads its power over too wide an area to show.
        {"area size huge", sceneText(lit("areaLight", "  .sizeX = " + huge + ";\n"), s), "lamp", "sizeX", false},
        {"spot aperture nan", sceneText(lit("spotLight", "  .aperture = 0nan;\n"), s), "lamp", "aperture"},
        {"spot radius huge", sceneText(lit("spotLight", "  .radius = " + huge + ";\n"), s), "lamp", "radius"},
        {"zoom", withLines(fine, "camera cam:\n", "  .zoom = " + huge + ";\n"), "cam", "zoom"},
        {"focus distance", replaced(lens, "  .steps[0].focusDist = 5;\n", "  .steps[0].focusDist = " + huge + ";\n"),
         "lens1", "steps[0].focusDist"},
        // f/10000 at 1/250 s lets too little light in to show.
        {"f-number", replaced(lens, "  .steps[0].fStop = 8;\n", "  .steps[0].fStop = " + huge + ";\n"), "lens1",
         "steps[0].fStop", false},
        {"point light far away", sceneText(lit("pointLight", "", far), s), "lampXf", "steps[0].xform", false},
        {"area light scaled up", sceneText(lit("areaLight", "", scaled), s), "lampXf", "steps[0].xform", false},
        {"spot light scaled up", sceneText(lit("spotLight", "", scaled), s), "lampXf", "steps[0].xform", false},
        {"directional light far away", sceneText(lit("directionalLight", "", far), s), "", ""},
        {"camera axes long", sceneText(bigCamera, s), "", ""},
        // Axes whose squares vanish in single precision, in the same ratios.
        {"camera axes short", sceneText(smallCamera, s), "", ""},
        {"camera far away", sceneText(farCamera, s), "camXf", "steps[0].xform", false, false},
        {"sky hour", skied("  .hour = 99;\n"), "sky", "hour", false}, // 23:00 is night
        {"sky minute", skied("  .minute = 999;\n"), "sky", "minute"},
        {"sky day", skied("  .day = 0;\n"), "sky", "day"},
        {"sky year", skied("  .year = 1000000000;\n"), "sky", "year"},
        {"sky longitude", skied("  .longitude = " + huge + ";\n"), "sky", "longitude"},
        {"sky turbidity", skied("  .turbidity = " + huge + ";\n"), "sky", "turbidity"},
        {"sky horizon", skied("  .horizon = " + huge + ";\n"), "sky", "horizon"},
        {"tall camera", replaced(fine, "  .resolution = vec2(32 32);\n", "  .resolution = vec2(32 100000);\n"), "",
         ""},
        // An ND filter passes at most all of the light, and some of it.
        {"nd number nan", filtered("0nan"), "nd", "ndNumber"},
        {"nd number negative", filtered("-1"), "nd", "ndNumber"},
        {"nd number zero", filtered("0"), "nd", "ndNumber"},
        {"nd number infinite", filtered("0inf"), "nd", "ndNumber"},
        {"nd number huge", filtered("1e30"), "nd", "ndNumber"},
        {"nd number tiny", filtered("1e-30"), "nd", "ndNumber", false},
    };
    for (std::size_t i = GetParam(); i < cases.size(); i += kFarGroups) {
        const FarCase& c = cases[i];
        SCOPED_TRACE(c.name);
        log_capture::LogCapture log;
        const Rendered r = render(c.scene, dir);
        const std::string all = ::testing::PrintToString(log.texts({ox::LogType::Warning, ox::LogType::Error}));
        if (!c.node.empty()) {
            const std::string head = "Node '" + c.node + "', input '" + c.input + "': ";
            EXPECT_EQ(log.count(head, c.renders ? ox::LogType::Warning : ox::LogType::Error), 1) << all;
        }
        ASSERT_TRUE(r.info.loaded);
        if (!c.renders) {
            EXPECT_FALSE(r.info.started);
            continue;
        }
        ASSERT_TRUE(r.info.finished);
        ASSERT_FALSE(r.image.empty());
        EXPECT_EQ(nanPixels(r.image), 0);
        if (c.lit) {
            EXPECT_GT(meanValue(r.image), 0.0) << all;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, HostileFarValues, ::testing::Range(std::size_t(0), kFarGroups));

// A render that ends without any light in its image says so, whatever the
// cause and whichever solver rendered it; one with light does not.
TEST(HostileValues, ABlackImageIsSaidToBeBlack)
{
    ScratchDir dir("black");
    const RenderSetup s = smallSetup(dir);
    const std::string said = "The rendered image is black: no light reached the camera.";
    struct BlackCase {
        std::string solver;
        std::string dome; // lines added to the dome
        bool black;
    };
    const std::vector<BlackCase> cases = {
        {"orvane", "  .luminance = 0;\n", true}, {"orvane", "", false},
        {"quorin", "  .luminance = 0;\n", true}, {"quorin", "", false},
        {"tessimar", "  .luminance = 0;\n", true}, {"tessimar", "", false},
    };
    for (const BlackCase& c : cases) {
        SCOPED_TRACE(c.solver + (c.black ? " black" : " lit"));
        const std::string scene = replaced(sceneText(domed(c.dome), s), "  .solver = \"orvane\";\n",
                                           "  .solver = \"" + c.solver + "\";\n");
        log_capture::LogCapture log;
        const Rendered r = render(scene, dir);
        ASSERT_TRUE(r.info.finished);
        ASSERT_FALSE(r.image.empty());
        if (c.black) {
            EXPECT_EQ(meanValue(r.image), 0.0);
            EXPECT_EQ(log.count(said, ox::LogType::Warning), 1)
                << ::testing::PrintToString(log.texts({ox::LogType::Warning, ox::LogType::Error}));
        } else {
            EXPECT_GT(meanValue(r.image), 0.0);
            EXPECT_EQ(log.count("The rendered image is black"), 0);
        }
    }
}

// A scene lit by the settings' sun alone, with no environment: the sun
// lights it as its disk, from the solar model.
TEST(HostileValues, ASunAloneLightsTheScene)
{
    ScratchDir dir("sun");
    const RenderSetup s = smallSetup(dir);
    Parts p;
    p.nodes = "sun sun1:\n  .latitude = 0;\n  .longitude = 0;\n  .month = \"march\";\n  .day = 21;\n"
              "  .hour = 12;\n";
    // Looking along +y at the ball from beside it: the sun stands near the
    // zenith (+z), so the ball's top is lit.
    p.camera.rows[1][1] = 0;
    p.camera.rows[1][2] = -1;
    p.camera.rows[2][1] = 1;
    p.camera.rows[2][2] = 0;
    p.camera.position[1] = -3;
    p.camera.position[2] = 2;
    const std::string scene = withLines(sceneText(p, s), "settings settings1:\n", "  .sun = sun1;\n");
    log_capture::LogCapture log;
    const Rendered r = render(scene, dir);
    EXPECT_EQ(log.texts({ox::LogType::Warning, ox::LogType::Error}).size(), 0u)
        << ::testing::PrintToString(log.texts({ox::LogType::Warning, ox::LogType::Error}));
    ASSERT_TRUE(r.info.finished);
    EXPECT_EQ(nanPixels(r.image), 0);
    EXPECT_GT(meanValue(r.image), 1e-3);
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
        {"point light of the greatest intensity", sceneText(lit("pointLight", "  .intensity = 1000000000;\n"), s)},
        {"area light of the greatest intensity", sceneText(lit("areaLight", "  .intensity = 1000000000;\n"), s)},
        {"focus distance 0 (the nearest)", replaced(fine, "  .steps[0].focusDist = 5;\n", "  .steps[0].focusDist = 0;\n")},
        {"zoom 10000", withLines(fine, "camera cam:\n", "  .zoom = 10000;\n")},
        {"nd filter of one stop",
         withLines(fine, "thinLens lens1:\n", "  .filters[0] = nd;\n") + "ndFilter nd:\n  .ndNumber = 0.5;\n"},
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
