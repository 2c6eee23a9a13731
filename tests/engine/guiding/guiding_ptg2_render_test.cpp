// Whole path-guiding renders through the engine and its solver table
// ("tessimar" beauty passes): the factory makes the solver, and the final
// image the solver saves holds the render (not an empty record). The closed
// forms (the sphere in a dome, the floor under a point light) are checked on
// every solver in tests/engine/solvers/closed_form_solvers_test.cpp.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/control/solver_factory.h"
#include "engine/guiding/ptg2_solver.h"
#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;
namespace tv = ox::tovra;

// Sanitizer trees render smaller and shorter.
int imageSize() { return 32; } // the smallest camera the engine renders
unsigned targetLevel() { return smallRenders() ? 2u : 3u; }

struct Stats {
    double mean = 0.0;
    double standardError = 0.0;
    int count = 0;
};

template <class Pred>
Stats statsWhere(const LinearImage& image, Pred&& pred)
{
    Stats s;
    double sum = 0.0, sum2 = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (pred(x + 0.5, y + 0.5)) {
                const double g = image.grey(x, y);
                sum += g;
                sum2 += g * g;
                ++s.count;
            }
    if (s.count < 2)
        return s;
    s.mean = sum / s.count;
    const double var = std::max(0.0, (sum2 - s.count * s.mean * s.mean) / (s.count - 1));
    s.standardError = std::sqrt(var / s.count);
    return s;
}

TEST(Ptg2Render, TheFactoryMakesThePathGuidingSolver)
{
    const tv::SolverFactory maker = tv::solverFactory(tv::SolverClass::ptg2);
    ASSERT_TRUE(bool(maker));
    tv::PassSolver* solver = maker(false, sdk::Node(), sdk::Node());
    ASSERT_NE(solver, nullptr);
    const auto* ptg2 = dynamic_cast<tv::ptg2::Ptg2*>(solver);
    ASSERT_NE(ptg2, nullptr);
    EXPECT_TRUE(ptg2->supportsKfi());
    delete solver;
}

// The pass's own final file (saved by the solver at its last iteration)
// holds the render, not an empty record, and the debug image of every
// iteration goes to the user folder's debug_images.
TEST(Ptg2Render, TheFinalFileHoldsTheRenderAndTheDebugImagesGoToTheUserFolder)
{
    UserFolder user;
    const std::string debugImages = user.dir().path() + "/debug_images";
    ASSERT_TRUE(std::filesystem::create_directory(debugImages));
    const Pinhole camera = sphereCamera(imageSize());
    ScratchDir dir("ptg2_sphere");
    RenderSetup setup;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage image = renderChecked(withGuiding(sphereInDome(0.5, setup, camera), targetLevel()), dir);
    ASSERT_FALSE(image.empty());
    const Stats background = statsWhere(image, [](double x, double y) { return x < 4 && y < 4; });
    ASSERT_GT(background.mean, 0.0);
    const LinearImage saved = readImage(dir.file("final.exr"));
    ASSERT_FALSE(saved.empty()) << "no final file in " << dir.path();
    const Stats savedBackground = statsWhere(saved, [](double x, double y) { return x < 4 && y < 4; });
    EXPECT_NEAR(savedBackground.mean, background.mean, 1e-3 * background.mean);
    // One debug picture per iteration and one at the end (the names carry
    // the iteration count and the seconds, so some may coincide).
    std::size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(debugImages))
        pictures += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_GE(pictures, 1u);
}

// What a path-guiding pass knew of its own end: the iterations it completed
// and its render timer's seconds.
struct GuidingRecord {
    ox::u32 completed = 0;
    double seconds = -1.0;
    double renderSeconds = 0.0;
};

class RecordingPtg2 final : public tv::ptg2::Ptg2 {
public:
    RecordingPtg2(sdk::Node pass, GuidingRecord* record) : Ptg2(std::move(pass)), record_(record) {}
    ~RecordingPtg2() override
    {
        if (renderThread.joinable())
            renderThread.join();
        *record_ =
            GuidingRecord{completed, ownContext().renderTimer.elapsed(), double(ownContext().options.renderSeconds)};
    }

private:
    GuidingRecord* record_;
};

// Installs the recording solver as the "tessimar" class for its lifetime.
class Ptg2Maker {
public:
    explicit Ptg2Maker(GuidingRecord* record) : previous_(tv::solverFactory(tv::SolverClass::ptg2))
    {
        tv::setSolverFactory(tv::SolverClass::ptg2, [record](bool, sdk::Node, sdk::Node pass) {
            return static_cast<tv::PassSolver*>(new RecordingPtg2(std::move(pass), record));
        });
    }
    ~Ptg2Maker() { tv::setSolverFactory(tv::SolverClass::ptg2, previous_); }
    Ptg2Maker(const Ptg2Maker&) = delete;
    Ptg2Maker& operator=(const Ptg2Maker&) = delete;

private:
    tv::SolverFactory previous_;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool allFiniteAndNonNegative(const LinearImage& image)
{
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](float v) { return std::isfinite(v) && v >= 0.0f; });
}

// A pass that saves no image of its own (the render command's case): the
// image written after the render is the combined render, not a black record,
// and a plain render leaves the user folder without debug images when that
// folder has no debug_images of its own.
TEST(Ptg2Render, TheImageWrittenAfterARenderThatSavesNothingHoldsTheRender)
{
    UserFolder user;
    const Pinhole camera = sphereCamera(imageSize());
    ScratchDir dir("ptg2_nosave");
    RenderSetup setup;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text =
        replaced(withGuiding(sphereInDome(0.5, setup, camera), targetLevel()), ".saveImage = 0;", ".saveImage = -1;");
    const LinearImage image = renderChecked(text, dir);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(image));
    const Stats background = statsWhere(image, [](double x, double y) { return x < 4 && y < 4; });
    EXPECT_GT(background.mean, 0.0);
    EXPECT_FALSE(std::filesystem::exists(user.dir().path() + "/debug_images"));
}

// A render that ends by time is not black and ends within a bounded excess
// of its limit, by its own timer: the last iteration is one that was
// expected to fit (it used to run one doubled iteration past the limit).
TEST(Ptg2Render, ARenderEndingByTimeHoldsTheRenderAndStopsNearItsLimit)
{
    UserFolder user;
    GuidingRecord record;
    const Pinhole camera = sphereCamera(imageSize());
    ScratchDir dir("ptg2_time");
    RenderSetup setup;
    setup.threads = 4;
    setup.outputDir = dir.path();
    // 0.02 minutes; the level is out of reach.
    std::string text = replaced(withGuiding(sphereInDome(0.5, setup, camera), 30), ".timeLimit = 0;",
                                ".timeLimit = 0.02;");
    text = replaced(text, ".saveImage = 0;", ".saveImage = -1;");
    LinearImage image;
    {
        Ptg2Maker maker(&record);
        image = renderChecked(text, dir);
    }
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(image));
    EXPECT_GT(statsWhere(image, [](double x, double y) { return x < 4 && y < 4; }).mean, 0.0);
    EXPECT_NEAR(record.renderSeconds, 1.2, 1e-3);
    EXPECT_GE(record.completed, 1u);
    EXPECT_LT(record.completed, 30u);
    EXPECT_GE(record.seconds, 0.0);
    EXPECT_LT(record.seconds, 3.0 * record.renderSeconds);
}

// A uniform dome seen alone: each pixel integrates the spectrum at its own
// wavelengths, so the pixels differ by their spectral noise (one set shared
// by the whole image gave every pixel the same value, and the image one
// colour error that no region averages away).
TEST(Ptg2Render, AUniformDomeShowsSpectralNoiseBetweenPixels)
{
    UserFolder user;
    ScratchDir dir("ptg2_dome");
    RenderSetup setup;
    setup.threads = 4;
    setup.outputDir = dir.path();
    std::string text = header();
    text += domeText("dome", kDomeLuminance);
    text += cameraText(sphereCamera(imageSize()));
    text += closingText(setup, {"camXf"}, "dome");
    const LinearImage image = renderChecked(withGuiding(text, 1u), dir);
    ASSERT_FALSE(image.empty());
    const Stats dome = statsWhere(image, [](double, double) { return true; });
    ASSERT_GT(dome.mean, 0.0);
    EXPECT_GT(dome.standardError * std::sqrt(double(dome.count)), 1e-3 * dome.mean)
        << dome.mean << " +- " << dome.standardError;
}

// A floor under a small area lamp of the given shape ("disk", "rectangle"),
// 0.6 above the floor's middle and facing it, seen from the floor camera.
std::string floorUnderAreaLamp(const std::string& shape, const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += floorText();
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "areaLight lamp:\n  .shape = \"" + shape + "\";\n  .sizeX = 0.2;\n  .sizeY = 0.2;\n"
         "  .color = rgba(1 1 1 1);\n  .intensity = 100;\n";
    // Turned half about x, so that it shines down onto the floor.
    t += "xform lampXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 0.6 1);\n"
         "  .children[0] = lamp;\n";
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "lampXf", "camXf"}, "");
    return t;
}

class Ptg2AreaLamp : public ::testing::TestWithParam<const char*> {};

// Path guiding under an area lamp (next-event estimation and emitter hits
// weighed against each other through the lamp's density): finite,
// non-negative, and as bright as orvane's image within three standard errors
// and the 1 % allowed between solvers.
TEST_P(Ptg2AreaLamp, MatchesOrvaneOnAFloor)
{
    const Pinhole camera = floorCamera(imageSize());
    RenderSetup setup;
    setup.samplesPerPixel = 64;
    setup.threads = 4;
    ScratchDir orvaneDir("ptg2_lamp_orvane");
    setup.outputDir = orvaneDir.path();
    const LinearImage reference = renderChecked(floorUnderAreaLamp(GetParam(), setup, camera), orvaneDir);
    ScratchDir guidedDir("ptg2_lamp_guided");
    setup.outputDir = guidedDir.path();
    const LinearImage guided =
        renderChecked(withGuiding(floorUnderAreaLamp(GetParam(), setup, camera), 4u), guidedDir);
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(guided.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(guided));
    // The floor around the lamp: orvane's camera sees through the lamp, the
    // tile solvers see its dark back (within an eighth of the image's width
    // of the middle; twice that leaves room for the reconstruction filter).
    // The difference per pixel: its block spread is the two renders' noise,
    // not the light's falloff.
    const double middle = 0.5 * imageSize();
    const double margin = 0.25 * imageSize();
    auto floorOnly = [&](double x, double y) {
        return std::fabs(x - middle) > margin || std::fabs(y - middle) > margin;
    };
    const Estimate a = estimate(reference, floorOnly, [&](int x, int y) { return reference.grey(x, y); });
    const Estimate d =
        estimate(guided, floorOnly, [&](int x, int y) { return guided.grey(x, y) - reference.grey(x, y); });
    ASSERT_GT(a.mean, 0.0);
    EXPECT_NEAR(d.mean, 0.0, 3.0 * d.error + 0.01 * a.mean) << GetParam() << ": orvane " << a.mean;
}

INSTANTIATE_TEST_SUITE_P(Shapes, Ptg2AreaLamp, ::testing::Values("disk", "rectangle"));

// Four rough glass balls around the disk lamp, between it and the floor:
// the floor in their shade, and the balls themselves, are lit only by paths
// that cross the glass, which the light sample (its evaluation of the glass
// reflects only) can never take. The emitter hits behind a transmission keep
// their whole weight; weighed against that light sample, the bands holding
// the balls and their caustics came out a quarter too dark (4 standard
// errors).
TEST(Ptg2Render, RoughGlassBallsAroundAnAreaLampMatchOrvane)
{
    const Pinhole camera = floorCamera(imageSize());
    RenderSetup setup;
    setup.samplesPerPixel = 256;
    setup.threads = 4;
    const auto scene = [&](const std::string& dir) {
        setup.outputDir = dir;
        std::string t = floorUnderAreaLamp("disk", setup, camera);
        t += "dielectric glass:\n  .ior = 1.5;\n  .roughness = 20;\n  .transmittance = rgba(1 1 1 1);\n";
        t += "sphere ball:\n  .radius = 0.2;\n";
        // Later assignments override the scene's own: the balls join the
        // world, orvane's pixels are held from stopping at their noise.
        const double at[4][2] = {{0.5, 0.0}, {-0.5, 0.0}, {0.0, 0.5}, {0.0, -0.5}};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "ballXf" + std::to_string(i);
            t += translated(name, "ball", "glass", at[i][0], at[i][1], 0.25);
            t += "root.children[" + std::to_string(3 + i) + "] = " + name + ";\n";
        }
        t += "beauty.targetNoise = 1u;\n";
        return t;
    };
    ScratchDir orvaneDir("ptg2_glass_orvane");
    const LinearImage reference = renderChecked(scene(orvaneDir.path()), orvaneDir);
    ScratchDir guidedDir("ptg2_glass_guided");
    const LinearImage guided = renderChecked(withGuiding(scene(guidedDir.path()), 8u), guidedDir);
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(guided.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(guided));
    // The bands through the balls and their caustics (the balls 0.5 to the
    // sides of the lamp, their light landing 0.5 to 1.1 from the middle);
    // the lamp itself (orvane sees through it) is left out.
    const double middle = 0.5 * imageSize();
    const double pixelsPerUnit = middle / 1.2; // the floor camera shows 1.2 either side of the middle
    auto band = [&](double x, double y) {
        const double a = std::fabs(x - middle) / pixelsPerUnit;
        const double b = std::fabs(y - middle) / pixelsPerUnit;
        return (a > 0.3 && b < 0.25) || (b > 0.3 && a < 0.25);
    };
    const Estimate a = estimate(reference, band, [&](int x, int y) { return reference.grey(x, y); });
    const Estimate d = estimate(guided, band, [&](int x, int y) { return guided.grey(x, y) - reference.grey(x, y); });
    ASSERT_GT(a.mean, 0.0);
    EXPECT_NEAR(d.mean, 0.0, 3.0 * d.error + 0.01 * a.mean) << "orvane " << a.mean << ", difference " << d.mean
                                                            << " +- " << d.error;
}


// The floor lit from the side by an emissive panel standing beyond the
// camera's view, 2 from the floor's middle: light that reaches the floor at
// slanted angles, which the guiding trees learn to point at.
// `floorMaterial` defines the floor's material "white" (a Lambert of 0.8 by
// default).
std::string floorBesideEmissivePanel(const RenderSetup& s, const Pinhole& camera,
                                     const std::string& floorMaterial = lambertText("white", 0.8, 0.8, 0.8))
{
    std::string t = header();
    t += floorMaterial;
    t += "emitter glow:\n  .color = rgba(1 1 1 1);\n  .energy = 2000;\n";
    t += floorText();
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    // Upright at y = 2, its normal (by its winding) facing -y.
    t += "mesh panel:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-0.5 2 0.3  0.5 2 0.3  0.5 2 0.9  -0.5 2 0.9};\n";
    t += translated("panelXf", "panel", "glow", 0, 0, 0);
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "panelXf", "camXf"}, "");
    return t;
}

// After enough iterations for the trees to learn the panel, the floor is as
// bright as orvane's within three standard errors and the 1 % allowed
// between solvers: a light sample is weighed against the density the guided
// mixture would have reached the panel with, as the path that hits the panel
// is (weighed against the BSDF's density alone, the floor came out several
// percent too bright where the trees point at the panel).
TEST(Ptg2Render, AFloorLitByAnEmissivePanelMatchesOrvaneOnceTheTreesHaveLearned)
{
    UserFolder user;
    const Pinhole camera = floorCamera(64);
    RenderSetup setup;
    setup.samplesPerPixel = 256;
    setup.threads = 4;
    ScratchDir orvaneDir("ptg2_panel_orvane");
    setup.outputDir = orvaneDir.path();
    const std::string scene = floorBesideEmissivePanel(setup, camera);
    // orvane's pixels held from stopping at their noise; later assignments
    // override the pass's own.
    const LinearImage reference = renderChecked(scene + "beauty.targetNoise = 1u;\n", orvaneDir);
    ScratchDir guidedDir("ptg2_panel_guided");
    setup.outputDir = guidedDir.path();
    const LinearImage guided = renderChecked(withGuiding(floorBesideEmissivePanel(setup, camera), 9u), guidedDir);
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(guided.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(guided));
    const auto all = [](double, double) { return true; };
    const Estimate a = estimate(reference, all, [&](int x, int y) { return reference.grey(x, y); });
    const Estimate d = estimate(guided, all, [&](int x, int y) { return guided.grey(x, y) - reference.grey(x, y); });
    ASSERT_GT(a.mean, 0.0);
    EXPECT_NEAR(d.mean, 0.0, 3.0 * d.error + 0.01 * a.mean) << "orvane " << a.mean;
}

// The same on a rough coat over an almost black diffuse base, whose BSDF
// gives a direction two entries, the coat's carrying most: a light sample is
// weighed once against the mixture priced by both, as the guided path that
// hits the panel is. The Tiki's path tracer, which samples the same layered
// material unguided, is the reference.
TEST(Ptg2Render, ACoatedFloorLitByAnEmissivePanelMatchesTheTikiOnceTheTreesHaveLearned)
{
    UserFolder user;
    const Pinhole camera = floorCamera(64);
    const std::string coated =
        "layer coat:\n  .roughness = 30;\norenNayar white:\n  .reflectance = rgba(0.05 0.05 0.05 1);\n"
        "  .layer = coat;\n";
    RenderSetup setup;
    setup.samplesPerPixel = 256;
    setup.threads = 4;
    ScratchDir tikiDir("ptg2_coated_panel_tiki");
    setup.outputDir = tikiDir.path();
    const LinearImage reference =
        renderOnTiki(tv::TikiMode::PtMis, 64, floorBesideEmissivePanel(setup, camera, coated), tikiDir);
    ScratchDir guidedDir("ptg2_coated_panel_guided");
    setup.outputDir = guidedDir.path();
    const LinearImage guided =
        renderChecked(withGuiding(floorBesideEmissivePanel(setup, camera, coated), 9u), guidedDir);
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(guided.empty());
    EXPECT_TRUE(allFiniteAndNonNegative(guided));
    const auto all = [](double, double) { return true; };
    const Estimate a = estimate(reference, all, [&](int x, int y) { return reference.grey(x, y); });
    const Estimate d = estimate(guided, all, [&](int x, int y) { return guided.grey(x, y) - reference.grey(x, y); });
    ASSERT_GT(a.mean, 0.0);
    EXPECT_NEAR(d.mean, 0.0, 3.0 * d.error + 0.01 * a.mean) << "the Tiki " << a.mean;
}

} // namespace
