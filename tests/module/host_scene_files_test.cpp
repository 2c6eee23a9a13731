// Scene files written by the host, and our own lit scene, through the loaded
// module as a host user meets them: each opens as the host program opens it,
// without an error, renders "tovra -r -c persp -w 160 -h 120" into
// images/<scene>.png with its objects where the scene places them (and in
// their colours where the scene names them), saves, reopens in an emptied
// host and renders the same image. Our lit scene built statement by
// statement through MEL renders the image its file does.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MImage.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"

namespace {

// A render read back as RGBA floats; row 0 is the bottom of the frame, as
// MImage keeps it.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<float> rgba;

    const float* at(unsigned x, unsigned y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
    // The frame's coordinates of a pixel's centre: x from -1 (left) to +1
    // (right), y from -0.75 (bottom) to +0.75 (top) of a 4:3 frame.
    double frameX(unsigned x) const { return -1.0 + 2.0 * (x + 0.5) / width; }
    double frameY(unsigned y) const { return -0.75 + 1.5 * (y + 0.5) / height; }
};

Picture readPicture(const std::string& file)
{
    Picture picture;
    MImage image;
    if (!image.readFromFile(MString(file.c_str()), MImage::kFloat))
        return picture;
    image.getSize(picture.width, picture.height);
    if (const float* p = image.floatPixels())
        picture.rgba.assign(p, p + std::size_t(picture.width) * picture.height * 4);
    return picture;
}

struct Box {
    double left, right, bottom, top;
};

// A colour a scene names, as a test on a pixel.
struct Hue {
    const char* name;
    std::function<bool(const float*)> holds;
    int pieces = -1;   // separate patches the scene shows of it (-1: not counted)
    int side = 0;      // -1: its pixels lie left of the middle on average, +1: right, 0: either
};

bool clearly(float a, float b) { return a > b + 0.12f; }

const Hue kRed{"red", [](const float* p) { return clearly(p[0], p[1]) && clearly(p[0], p[2]); }};
const Hue kGreen{"green", [](const float* p) { return clearly(p[1], p[0]) && clearly(p[1], p[2]); }};
const Hue kBlue{"blue", [](const float* p) { return clearly(p[2], p[0]) && clearly(p[2], p[1]); }};
const Hue kCyan{"cyan", [](const float* p) { return clearly(p[1], p[0]) && clearly(p[2], p[0]); }};
const Hue kYellow{"yellow", [](const float* p) { return clearly(p[0], p[2]) && clearly(p[1], p[2]); }};
const Hue kMagenta{"magenta", [](const float* p) { return clearly(p[0], p[1]) && clearly(p[2], p[1]); }};
const Hue kViolet{"violet-blue", [](const float* p) { return clearly(p[2], p[1]) && p[0] > p[1]; }};

Hue counted(Hue hue, int pieces)
{
    hue.pieces = pieces;
    return hue;
}
Hue onSide(Hue hue, int side)
{
    hue.side = side;
    return hue;
}

struct SceneCase {
    const char* file;   // below the test data's host scenes
    const char* camera;
    Box objects;        // where the scene's objects fall in the frame
    std::vector<Hue> shown;
    std::vector<Hue> absent;
};

// The boxes are those the scenes' README gives, computed from the files'
// transforms through a pin-hole model of the camera.
const std::vector<SceneCase>& sceneCases()
{
    static const std::vector<SceneCase> cases = {
        {"NestedInstancedShading.ma", "persp", {-0.57, 0.41, -0.50, 0.22},
            {counted(kGreen, 6), counted(kBlue, 5)}, {kMagenta}},
        {"CubesImageFormat.ma", "persp", {-0.69, 0.77, -0.06, 0.20}, {}, {kRed, kGreen, kBlue}},
        {"CubeGrid1.ma", "persp", {-0.30, 0.30, -0.23, 0.17},
            {onSide(kRed, -1), onSide(kGreen, 1), onSide(kCyan, -1), onSide(kBlue, 1), kYellow}, {kMagenta}},
        {"testScene.ma", "persp", {-0.21, 0.21, -0.24, 0.21}, {}, {}},
        {"one-group.ma", "persp", {-0.01, 0.36, -0.16, 0.09}, {kRed, kViolet, kGreen, kCyan}, {}},
        {"TextureTest.ma", "persp", {-0.18, 0.18, -0.21, 0.20}, {}, {}},
        // The sphere in the middle, the plane below it reaching the frame's edges.
        {"lit_sphere.ma", "renderCam", {-1.0, 1.0, -0.75, 0.75}, {kBlue}, {}},
    };
    return cases;
}

// Our lit scene, statement by statement as a user types it: the content of lit_sphere.ma.
const char* const kLitSphereStatements[] = {
    "polySphere -sx 40 -sy 30 -n pSphere1",
    "polyPlane -w 12 -h 12 -sx 1 -sy 1 -n pPlane1",
    "setAttr pPlane1.t -type \"double3\" 0 -1 0",
    "createNode transform -n directionalLight1",
    "setAttr directionalLight1.r -type \"double3\" -50 35 0",
    "createNode directionalLight -n directionalLightShape1 -p directionalLight1",
    "setAttr directionalLightShape1.cl -type \"float3\" 1 0.95 0.9",
    "setAttr directionalLightShape1.in 2.5",
    "connectAttr directionalLightShape1.ltd :lightList1.l -na",
    "connectAttr directionalLight1.iog :defaultLightSet.dsm -na",
    "createNode transform -n renderCam",
    "setAttr renderCam.t -type \"double3\" 0 1.5 7",
    "setAttr renderCam.r -type \"double3\" -12 0 0",
    "createNode camera -n renderCamShape -p renderCam",
    "setAttr renderCamShape.fl 40",
    "setAttr renderCamShape.coi 7.1589105316381767",
    "createNode tovraPbr -n tovraPbr1",
    "setAttr tovraPbr1.borderColor -type \"float3\" 0.8 0.3 0.1",
    "setAttr tovraPbr1.specularity 0.3",
    "createNode shadingEngine -n tovraPbr1SG",
    "setAttr tovraPbr1SG.ro yes",
    "connectAttr tovraPbr1.outColor tovraPbr1SG.ss",
    "sets -e -forceElement tovraPbr1SG pSphere1",
    "createNode lambert -n lambert2",
    "setAttr lambert2.c -type \"float3\" 0.2 0.5 0.8",
    "setAttr lambert2.dc 0.9",
    "createNode shadingEngine -n lambert2SG",
    "setAttr lambert2SG.ro yes",
    "connectAttr lambert2.oc lambert2SG.ss",
    "sets -e -forceElement lambert2SG pPlane1",
    "setAttr :standardSurface1.bc -type \"float3\" 0.4 0.4 0.4",
    "setAttr :standardSurface1.sr 0.5",
    "setAttr :defaultRenderGlobals.ren -type \"string\" \"tovra\"",
    "setAttr :defaultResolution.w 160",
    "setAttr :defaultResolution.h 120",
    "file -rename \"lit_sphere\"",
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// As the host program runs.
class HostSceneFiles : public module_test::LoadedModuleTest {
protected:
    HostSceneFiles() : LoadedModuleTest(MGlobal::kBatch, "tovra_host_scenes") {}

    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (!HasFatalFailure())
            std::filesystem::create_directories(folder / "saved");
    }

    // The lines the host logged since `from`.
    static std::vector<tovra_host::LogLine> logSince(std::size_t from)
    {
        std::vector<tovra_host::LogLine> log = tovra_host::capturedLog();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())));
        return log;
    }

    // Opens as the host program does: no error, and a warning only for a type
    // the host does not know, once per type.
    static void openWithoutError(const std::string& path)
    {
        const std::size_t from = tovra_host::capturedLog().size();
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile(path, &error)) << error << "\n" << tovra_host::logText();
        std::map<std::string, int> unknownTypes;
        for (const tovra_host::LogLine& line : logSince(from)) {
            EXPECT_NE(line.kind, tovra_host::LogLine::Kind::Error) << path << ": " << line.text;
            if (line.kind != tovra_host::LogLine::Kind::Warning)
                continue;
            const std::string unknown = "Unrecognized node type '";
            const std::size_t at = line.text.find(unknown);
            EXPECT_NE(at, std::string::npos) << path << ": " << line.text;
            if (at != std::string::npos) {
                EXPECT_EQ(++unknownTypes[line.text.substr(at)], 1) << path << ": " << line.text;
            }
        }
    }

    // Renders the scene's camera and reads images/<scene>.png back. The
    // render may warn of images the scene names that are not on this
    // machine; its only errors may be those of this machine's missing colour
    // configuration, whose fallback to sRGB the plug-in logs as errors.
    Picture render(const std::string& scene, const std::string& camera)
    {
        const std::filesystem::path image = folder / "images" / (scene + ".png");
        std::filesystem::remove(image);
        const std::size_t from = tovra_host::capturedLog().size();
        const std::string command = "tovra -r -c " + camera + " -w 160 -h 120";
        const MStatus status = tovra_host::runMel(command);
        EXPECT_TRUE(status) << scene << ": " << command << "\n" << tovra_host::logText();
        for (const tovra_host::LogLine& line : logSince(from)) {
            const bool colourFallback = line.text.find("failed to find a color space") != std::string::npos
                || line.text.find("does not exist (perhaps it is set as inactive in the config)") != std::string::npos;
            const bool missingImage =
                line.text.find("is not found; the texture shows its default colour") != std::string::npos;
            if (line.kind == tovra_host::LogLine::Kind::Error) {
                EXPECT_TRUE(colourFallback) << scene << ": " << line.text;
            } else if (line.kind == tovra_host::LogLine::Kind::Warning) {
                EXPECT_TRUE(colourFallback || missingImage) << scene << ": " << line.text;
            }
        }
        Picture picture = readPicture(image.string());
        EXPECT_EQ(picture.width, 160u) << image;
        EXPECT_EQ(picture.height, 120u) << image;
        return picture;
    }
};

// The pixels set apart from the background (the colour of the frame's top
// left corner, sky or dome) lie within the box, with a margin for the
// approximate placement, and fill a part of it.
void expectObjectsWithin(const Picture& picture, const Box& box, const std::string& scene)
{
    const float* background = picture.at(0, picture.height - 1);
    double left = 2, right = -2, bottom = 2, top = -2;
    std::size_t count = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const float* p = picture.at(x, y);
            if (std::max({std::fabs(p[0] - background[0]), std::fabs(p[1] - background[1]),
                    std::fabs(p[2] - background[2])}) < 0.05f)
                continue;
            ++count;
            left = std::min(left, picture.frameX(x));
            right = std::max(right, picture.frameX(x));
            bottom = std::min(bottom, picture.frameY(y));
            top = std::max(top, picture.frameY(y));
        }
    const double margin = 0.2;
    ASSERT_GT(count, 30u) << scene << ": nothing in view";
    EXPECT_GE(left, box.left - margin) << scene;
    EXPECT_LE(right, box.right + margin) << scene;
    EXPECT_GE(bottom, box.bottom - margin) << scene;
    EXPECT_LE(top, box.top + margin) << scene;
    // Centred where the box is, and spanning at least half of it.
    EXPECT_NEAR((left + right) / 2, (box.left + box.right) / 2, margin) << scene;
    EXPECT_NEAR((bottom + top) / 2, (box.bottom + box.top) / 2, margin) << scene;
    EXPECT_GE(right - left, (box.right - box.left) / 2) << scene;
    EXPECT_GE(top - bottom, (box.top - box.bottom) / 2) << scene;
}

// Patches of pixels of the hue touching side by side, of a few pixels at least.
int patchesOf(const Picture& picture, const Hue& hue)
{
    std::vector<int> seen(std::size_t(picture.width) * picture.height, 0);
    int patches = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            if (seen[std::size_t(y) * picture.width + x] || !hue.holds(picture.at(x, y)))
                continue;
            std::vector<std::pair<unsigned, unsigned>> todo{{x, y}};
            seen[std::size_t(y) * picture.width + x] = 1;
            int size = 0;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                ++size;
                const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& step : steps) {
                    const long nx = long(cx) + step[0];
                    const long ny = long(cy) + step[1];
                    if (nx < 0 || ny < 0 || nx >= long(picture.width) || ny >= long(picture.height))
                        continue;
                    int& mark = seen[std::size_t(ny) * picture.width + std::size_t(nx)];
                    if (!mark && hue.holds(picture.at(unsigned(nx), unsigned(ny)))) {
                        mark = 1;
                        todo.push_back({unsigned(nx), unsigned(ny)});
                    }
                }
            }
            if (size >= 3)
                ++patches;
        }
    return patches;
}

void expectHues(const Picture& picture, const SceneCase& c)
{
    for (const Hue& hue : c.shown) {
        std::size_t count = 0;
        double sumX = 0;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x)
                if (hue.holds(picture.at(x, y))) {
                    ++count;
                    sumX += picture.frameX(x);
                }
        ASSERT_GE(count, 3u) << c.file << ": no " << hue.name;
        if (hue.side != 0) {
            EXPECT_GT(hue.side * sumX / double(count), 0.0) << c.file << ": " << hue.name << " on the wrong side";
        }
        if (hue.pieces >= 0) {
            EXPECT_EQ(patchesOf(picture, hue), hue.pieces) << c.file << ": " << hue.name;
        }
    }
    for (const Hue& hue : c.absent)
        EXPECT_EQ(patchesOf(picture, hue), 0) << c.file << ": " << hue.name << " shown";
}

// Two renders of one scene with the same settings: the same image, up to
// the little the sampling may differ, in every block of 20 x 20 pixels.
// The largest difference of a channel's mean over blocks of 20 x 20 pixels.
float largestBlockDifference(const Picture& a, const Picture& b)
{
    float largest = 0.0f;
    for (unsigned by = 0; by < a.height; by += 20)
        for (unsigned bx = 0; bx < a.width; bx += 20)
            for (int c = 0; c < 3; ++c) {
                double sumA = 0, sumB = 0;
                for (unsigned y = by; y < std::min(by + 20, a.height); ++y)
                    for (unsigned x = bx; x < std::min(bx + 20, a.width); ++x) {
                        sumA += a.at(x, y)[c];
                        sumB += b.at(x, y)[c];
                    }
                largest = std::max(largest, float(std::fabs(sumA - sumB) / 400.0));
            }
    return largest;
}

void expectSameImage(const Picture& a, const Picture& b, const std::string& scene)
{
    ASSERT_EQ(a.rgba.size(), b.rgba.size()) << scene;
    EXPECT_LT(largestBlockDifference(a, b), 0.02f) << scene;
}

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.file; }

std::string caseName(const ::testing::TestParamInfo<SceneCase>& info)
{
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class HostSceneFile : public HostSceneFiles, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(HostSceneFile, OpensRendersItsObjectsSavesAndReopensToTheSameImage)
{
    const SceneCase& c = GetParam();
    const std::string scene = std::filesystem::path(c.file).stem().string();
    openWithoutError(std::string(TOVRA_HOST_SCENE_DATA) + "/" + c.file);
    if (HasFatalFailure())
        return;
    const Picture first = render(scene, c.camera);
    ASSERT_FALSE(first.rgba.empty()) << tovra_host::logText();
    expectObjectsWithin(first, c.objects, c.file);
    expectHues(first, c);

    const std::string saved = (folder / "saved" / c.file).string();
    std::string error;
    ASSERT_TRUE(tovra_host::saveSceneFile(saved, &error)) << error;
    tovra_host::newScene();
    openWithoutError(saved);
    if (HasFatalFailure())
        return;
    const Picture again = render(scene, c.camera);
    ASSERT_FALSE(again.rgba.empty()) << tovra_host::logText();
    expectSameImage(first, again, c.file);
}

INSTANTIATE_TEST_SUITE_P(Scenes, HostSceneFile, ::testing::ValuesIn(sceneCases()), caseName);

TEST_F(HostSceneFiles, OurLitSceneBuiltThroughMelRendersTheImageOfItsFile)
{
    openWithoutError(std::string(TOVRA_HOST_SCENE_DATA) + "/lit_sphere.ma");
    if (HasFatalFailure())
        return;
    const Picture fromFile = render("lit_sphere", "renderCam");
    ASSERT_FALSE(fromFile.rgba.empty());

    tovra_host::newScene();
    std::vector<std::string> failed;
    for (const char* statement : kLitSphereStatements)
        if (!tovra_host::runMel(statement))
            failed.push_back(statement);
    ASSERT_TRUE(failed.empty()) << joined(failed) << tovra_host::logText();
    const Picture built = render("lit_sphere", "renderCam");
    ASSERT_FALSE(built.rgba.empty());
    expectSameImage(fromFile, built, "lit_sphere built through MEL");
}

// Our lit scene with the sphere's material in the layout of an older
// release (a sheet whose opacity sits in the old "surface" compound) opens
// upgraded and renders as the same scene written today; the opacity visibly
// matters, so a lost value would show.
TEST_F(HostSceneFiles, AnUpgradedOlderSceneRendersAsTheSameSceneInTodaysLayout)
{
    std::ifstream in(std::string(TOVRA_HOST_SCENE_DATA) + "/lit_sphere.ma");
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    const std::string material = "createNode tovraPbr -n \"tovraPbr1\";\n";
    const std::size_t from = text.find(material);
    const std::size_t to = text.find("createNode shadingEngine -n \"tovraPbr1SG\"");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    text.replace(from, to - from, "createNode tovraSheet -n \"tovraPbr1\";\n\tsetAttr \".surface.surface_opacity\" 0;\n");
    const std::filesystem::path old = folder / "sheet.ma";
    std::ofstream(old) << text;

    openWithoutError(old.string());
    if (HasFatalFailure())
        return;
    const Picture upgraded = render("sheet", "renderCam");
    ASSERT_FALSE(upgraded.rgba.empty());

    const auto build = [](const char* opacity) {
        tovra_host::newScene();
        std::vector<std::string> failed;
        for (std::string statement : kLitSphereStatements) {
            if (statement.rfind("setAttr tovraPbr1.", 0) == 0)
                continue;
            if (statement == "createNode tovraPbr -n tovraPbr1")
                statement = std::string("createNode tovraSheet -n tovraPbr1; setAttr tovraPbr1.opacity ") + opacity;
            if (statement == "file -rename \"lit_sphere\"")
                statement = "file -rename \"sheet\"";
            if (!tovra_host::runMel(statement))
                failed.push_back(statement);
        }
        return failed;
    };
    std::vector<std::string> failed = build("0");
    ASSERT_TRUE(failed.empty()) << joined(failed) << tovra_host::logText();
    const Picture today = render("sheet", "renderCam");
    ASSERT_FALSE(today.rgba.empty());
    expectSameImage(upgraded, today, "sheet upgraded against today's layout");

    failed = build("100");
    ASSERT_TRUE(failed.empty()) << joined(failed) << tovra_host::logText();
    const Picture opaque = render("sheet", "renderCam");
    ASSERT_FALSE(opaque.rgba.empty());
    ASSERT_EQ(opaque.rgba.size(), upgraded.rgba.size());
    EXPECT_GT(largestBlockDifference(upgraded, opaque), 0.05f) << "the old opacity shows in the image";
}

} // namespace

// Materials given in the host program to faces of the lit sphere (its upper
// half green, beside the rest kept in its own group) and to the whole plane
// (magenta) render the same after the scene is saved and reopened by the
// program: every membership reaches the file, the faces' lists with them.
TEST_F(HostSceneFiles, FaceAndWholeAssignmentsMadeInTheHostProgramReopenToTheSameImage)
{
    const std::filesystem::path out = folder / "out";
    const std::filesystem::path saved = folder / "saved" / "assigned.ma";
    const std::string render = " --mel 'tovra -r -c renderCam -w 160 -h 120'";
    std::string session = "--open " + std::string(TOVRA_HOST_SCENE_DATA) + "/lit_sphere.ma"
        + " --mel 'createNode tovraSettings -n tovraSettings'"
        + " --mel 'setAttr -type \"string\" tovraSettings.outputDir \"" + out.string() + "\"'";
    for (const char* statement : {"createNode lambert -n green", "setAttr green.c -type \"float3\" 0.1 0.7 0.1",
             "sets -renderable true -noSurfaceShader true -empty -name greenSG", "connectAttr green.oc greenSG.ss",
             "sets -e -forceElement greenSG pSphere1.f[600:1199]", "createNode lambert -n magenta",
             "setAttr magenta.c -type \"float3\" 0.7 0.1 0.7",
             "sets -renderable true -noSurfaceShader true -empty -name magentaSG",
             "connectAttr magenta.oc magentaSG.ss", "sets -e -forceElement magentaSG pPlane1"})
        session += std::string(" --mel '") + statement + "'";
    module_test::ProgramRun run = module_test::runHostProgram(folder, session + render + " --save " + saved.string());
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Picture assigned = readPicture((out / "lit_sphere.png").string());
    ASSERT_EQ(assigned.width, 160u) << run.output << run.errors;
    EXPECT_GE(patchesOf(assigned, kGreen), 1) << "the sphere's green faces";
    EXPECT_GE(patchesOf(assigned, kMagenta), 1) << "the magenta plane";

    run = module_test::runHostProgram(folder, "--open " + saved.string() + render);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Picture reopened = readPicture((out / "assigned.png").string());
    expectSameImage(assigned, reopened, "the assignments saved and reopened");
}
