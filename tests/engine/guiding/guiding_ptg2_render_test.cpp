// Whole path-guiding renders through the engine and its solver table
// ("tessimar" beauty passes), against closed forms: a convex Lambert sphere
// in a uniform dome shows its albedo against the background, within three
// standard errors of the pixel means; a Lambert floor under a point light
// falls off as the cube of the cosine; the final image the solver saves
// holds the render (not an empty record).
//
// Ratios of pixels are compared, so the absolute exposure scale cancels.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/control/solver_factory.h"
#include "engine/guiding/ptg2_solver.h"
#include "closed_form_scenes.h"

namespace {

using namespace orvane_render_test;
namespace tv = ox::tovra;

// Sanitizer trees render smaller and shorter.
int imageSize() { return 32; } // the smallest camera the engine renders
unsigned targetLevel() { return smallRenders() ? 2u : 3u; }

// The beauty pass of RenderSetup with the path-guiding solver, ending by level.
std::string guided(std::string text)
{
    const std::string from = "  .solver = \"orvane\";\n";
    const std::string to = "  .solver = \"tessimar\";\n  .targetLevel = " + std::to_string(targetLevel()) +
                           "u;\n  .timeLimit = 0;\n";
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The debug images go to a scratch user folder, not the home directory.
class UserFolder {
public:
    UserFolder() : dir_("ptg2_user")
    {
        const char* old = std::getenv("TOVRA_USER_DIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        ::setenv("TOVRA_USER_DIR", dir_.path().c_str(), 1);
    }
    ~UserFolder()
    {
        if (had_)
            ::setenv("TOVRA_USER_DIR", old_.c_str(), 1);
        else
            ::unsetenv("TOVRA_USER_DIR");
    }
    const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    bool had_ = false;
    std::string old_;
};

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
    tv::SolverOld* solver = maker(false, sdk::Node(), sdk::Node());
    ASSERT_NE(solver, nullptr);
    EXPECT_NE(dynamic_cast<tv::ptg2::Ptg2*>(solver), nullptr);
    EXPECT_TRUE(solver->supportsKfi());
    delete solver;
}

// A convex Lambert sphere in a uniform dome sees only the dome: its
// radiance is albedo x the dome's everywhere.
TEST(Ptg2Render, LambertSphereInUniformDomeShowsItsAlbedo)
{
    UserFolder user;
    const Pinhole camera = sphereCamera(imageSize());
    const double silhouette = kSphereRadius /
                              std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
                              camera.pixelsPerSlope();
    const double cx = 0.5 * camera.resolution;
    const double cy = 0.5 * camera.resolution;
    auto radius = [&](double x, double y) { return std::hypot(x - cx, y - cy); };

    for (const double albedo : {0.25, 0.75}) {
        SCOPED_TRACE(albedo);
        ScratchDir dir("ptg2_sphere");
        RenderSetup setup;
        setup.threads = 4;
        setup.outputDir = dir.path();
        RenderOutput info;
        const LinearImage image = renderText(guided(sphereInDome(albedo, setup, camera)), dir, &info);
        ASSERT_FALSE(image.empty()) << "loaded " << info.loaded << " started " << info.started << " finished "
                                    << info.finished;
        const Stats sphere = statsWhere(image, [&](double x, double y) { return radius(x, y) < 0.7 * silhouette; });
        const Stats background =
            statsWhere(image, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; });
        ASSERT_GT(sphere.count, 50);
        ASSERT_GT(background.count, 100);
        ASSERT_GT(background.mean, 0.0);
        const double ratio = sphere.mean / background.mean;
        // The error of the ratio from both means' standard errors.
        const double sigma = ratio * std::hypot(sphere.standardError / sphere.mean,
                                                background.standardError / background.mean);
        EXPECT_NEAR(ratio, albedo, 3.0 * sigma + 0.005 * albedo)
            << "sphere " << sphere.mean << " background " << background.mean << " sigma " << sigma;

        // The pass's own final file (saved by the solver at its last
        // iteration) holds the render, not an empty record.
        const LinearImage saved = readImage(dir.file("final.exr"));
        ASSERT_FALSE(saved.empty()) << "no final file in " << dir.path();
        const Stats savedBackground =
            statsWhere(saved, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; });
        EXPECT_NEAR(savedBackground.mean, background.mean, 1e-3 * background.mean);
    }
    // The debug image of every iteration went to the user folder.
    EXPECT_TRUE(std::filesystem::exists(user.dir().path() + "/debug_images"));
}

// A Lambert floor z = 0 under a point light at height h on the camera's
// axis: the irradiance at horizontal distance r is I cos θ / d² = I h / d³,
// so pixel values relative to the centre fall off as cos³ θ.
TEST(Ptg2Render, LambertFloorUnderPointLightFallsOffAsCosineCubed)
{
    UserFolder user;
    constexpr double kLampHeight = 1.0;
    Pinhole camera;
    camera.resolution = imageSize();
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(camera.rows, rows, sizeof rows);
    camera.position[2] = 2.0;

    ScratchDir dir("ptg2_floor");
    RenderSetup setup;
    setup.threads = 4;
    setup.outputDir = dir.path();
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", 0, 0, kLampHeight);
    t += cameraText(camera);
    t += closingText(setup, {"floorXf", "lampXf", "camXf"}, "");
    RenderOutput info;
    const LinearImage image = renderText(guided(t), dir, &info);
    ASSERT_FALSE(image.empty()) << "loaded " << info.loaded << " started " << info.started;

    // Floor point of a raster position (camera 2 above, looking down).
    auto floorRadius = [&](double x, double y) {
        const double sx = (x - 0.5 * camera.resolution) / camera.pixelsPerSlope();
        const double sy = (y - 0.5 * camera.resolution) / camera.pixelsPerSlope();
        return 2.0 * std::hypot(sx, sy);
    };
    auto falloff = [&](double r) { return std::pow(kLampHeight / std::hypot(kLampHeight, r), 3.0); };
    // Rings of pixels at about the same distance: centre, then two rings out.
    const Stats centre = statsWhere(image, [&](double x, double y) { return floorRadius(x, y) < 0.15; });
    ASSERT_GT(centre.count, 4);
    ASSERT_GT(centre.mean, 0.0);
    for (const double r : {0.5, 0.9}) {
        SCOPED_TRACE(r);
        const Stats ring = statsWhere(image, [&](double x, double y) { return std::fabs(floorRadius(x, y) - r) < 0.05; });
        ASSERT_GT(ring.count, 8);
        // Mean of the expected falloff over the ring and the centre disc.
        double expectRing = 0.0, expectCentre = 0.0;
        int nr = 0, nc = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double fr = floorRadius(x + 0.5, y + 0.5);
                if (std::fabs(fr - r) < 0.05) {
                    expectRing += falloff(fr);
                    ++nr;
                }
                if (fr < 0.15) {
                    expectCentre += falloff(fr);
                    ++nc;
                }
            }
        const double expected = (expectRing / nr) / (expectCentre / nc);
        const double ratio = ring.mean / centre.mean;
        const double sigma =
            ratio * std::hypot(ring.standardError / ring.mean, centre.standardError / centre.mean);
        EXPECT_NEAR(ratio, expected, 3.0 * sigma + 0.01 * expected) << "sigma " << sigma;
    }
}

} // namespace
