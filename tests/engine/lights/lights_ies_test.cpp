// The IES emitter: a point light whose emission towards a shading point is
// weighted by its photometric table in the light's rotated frame.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/geometry/light_sample.h"
#include "engine/lights/emitter_ies.h"
#include "lights_emitter_test_support.h"

namespace {

using emitter_test::NodeScope;
using ox::String;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::EmitterIES;
using ox::tovra::Lanes8;

// A type C file, rotationally symmetric, 100 cd on the axis falling to 10 at 90 degrees.
const char* kSingleIes = "IESNA:LM-63-2002\n[TEST] emitter\nTILT=NONE\n1 1000 1\n3 1 1 1 0 0 0\n1 1 10\n"
                         "0 45 90\n0\n100 60 10\n";
// Quadrant symmetry: the 0-degree plane is bright, the 90-degree plane dim.
const char* kQuadrantIes = "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1\n3 2 1 1 0 0 0\n1 1 10\n"
                           "0 45 90\n0 90\n100 100 100\n10 10 10\n";

// The files of this run, removed when the program ends.
struct TempDir {
    TempDir() : path(std::filesystem::temp_directory_path() / ("tovra_ies_test_" + std::to_string(::getpid()))) {}
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
} tempDir;

// Writes `text` to <tmp>/<stem>.ies and points the node's path inputs at it.
void useFile(NodeScope& n, const std::string& stem, const std::string& text)
{
    const auto& dir = tempDir.path;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (stem + ".ies"), std::ios::binary) << text;
    n.in("dir").set(String(dir.string().c_str()));
    n.in("file").set(String(stem.c_str()));
    n.in("ext").set(String(".ies"));
}

Lanes8 emissionToward(const EmitterIES& e, const Vec3f& emitted)
{
    ox::tovra::LightSample s;
    s.direction = Vec3f(-emitted.x, -emitted.y, -emitted.z); // from the shading point to the light
    Lanes8 out{};
    e.evalEmission(out, emitter_test::emissionWavelengths(), s);
    return out;
}

TEST(LightsIes, EulerRotationOrders)
{
    const double x = 0.3, y = -0.7, z = 1.1;
    const auto m = ox::tovra::eulerRotation(x, y, z, "xyz");
    // X·Y·Z equals the transpose of Rz·Ry·Rx built from right-handed rotations:
    // rotating (1, 0, 0) by Rz·Ry·Rx and reading column 0 of the result.
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                 sz = std::sin(z);
    // Row 0 of (Rz·Ry·Rx)^T is column 0 of Rz·Ry·Rx.
    EXPECT_NEAR(m(0, 0), cz * cy, 1e-12);
    EXPECT_NEAR(m(0, 1), sz * cy, 1e-12);
    EXPECT_NEAR(m(0, 2), -sy, 1e-12);
    (void)cx;
    (void)sx;
    // Unknown and null orders are "xyz"; "zyx" is Z·Y·X.
    const auto unknown = ox::tovra::eulerRotation(x, y, z, "abc");
    const auto null = ox::tovra::eulerRotation(x, y, z, nullptr);
    const auto zyx = ox::tovra::eulerRotation(x, y, z, "zyx");
    const auto zOnly = ox::tovra::eulerRotation(0, 0, z, "xyz");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(unknown(i, j), m(i, j));
            EXPECT_EQ(null(i, j), m(i, j));
        }
    EXPECT_NEAR(zyx(2, 2), cy * std::cos(x), 1e-12);
    EXPECT_NEAR(zOnly(0, 1), sz, 1e-12);
}

TEST(LightsIes, DefaultsAndDistribution)
{
    NodeScope n("iesLight");
    ASSERT_TRUE(n.node);
    useFile(n, "single", kSingleIes);
    n.in("multiplier").set(2.0);
    EmitterIES e(n.node);
    EXPECT_EQ(e.power, static_cast<float>(2.0 * 0.006));
    EXPECT_FALSE(e.isDark());
    EXPECT_EQ(e.photometry.values.size(), 3u);
    EXPECT_EQ(e.orientation[0], Vec3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(e.orientation[1], Vec3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(e.orientation[2], Vec3f(0.0f, 1.0f, 0.0f));

    const Lanes8 plain = e.intensityLanes(emitter_test::emissionWavelengths());
    ASSERT_GT(plain[0], 0.0f);
    const Lanes8 axis = emissionToward(e, Vec3f(0.0f, 0.0f, 1.0f));
    const float d = std::sqrt(0.5f);
    const Lanes8 mid = emissionToward(e, Vec3f(d, 0.0f, d));
    const Lanes8 below = emissionToward(e, Vec3f(0.0f, 0.0f, -1.0f));
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(axis[k], plain[k] * 100.0f, plain[k] * 1e-4f);
        EXPECT_NEAR(mid[k], plain[k] * 60.0f, plain[k] * 1e-3f);
        EXPECT_EQ(below[k], 0.0f); // straight down: polar π, outside the file's 0..90 degree range
    }
    // Light tracing is the point light's, unshaped.
    Lanes8 traced{};
    e.emissionAtSample(traced, emitter_test::emissionWavelengths(), ox::tovra::EmissionPoint{}, Vec3f(0, 0, 1), nullptr);
    EXPECT_EQ(traced[3], plain[3]);
}

TEST(LightsIes, PerpendicularDirectionHasPolarHalfPi)
{
    NodeScope n("iesLight");
    useFile(n, "single_perp", kSingleIes);
    EmitterIES e(n.node);
    float polar = 0.0f, azimuth = 0.0f;
    e.photometricAngles(Vec3f(0.0f, 1.0f, 1e-30f), polar, azimuth);
    EXPECT_FLOAT_EQ(polar, 1.5707964f);
    EXPECT_FLOAT_EQ(azimuth, 1.5707964f);
    e.photometricAngles(Vec3f(0.0f, -1.0f, -1.0f), polar, azimuth);
    EXPECT_NEAR(polar, 3 * M_PI / 4, 1e-6);
    EXPECT_NEAR(azimuth, 3 * M_PI / 2, 1e-6);
}

TEST(LightsIes, RotationTurnsTheDistribution)
{
    NodeScope n("iesLight");
    useFile(n, "quadrant", kQuadrantIes);
    const Lanes8 plain = [&] {
        EmitterIES e(n.node);
        // Along x (azimuth 0) the bright plane, along y (azimuth 90) the dim one.
        EXPECT_NEAR(emissionToward(e, Vec3f(1.0f, 0.0f, 0.0f))[0], 0.0f, 1e-9f); // polar 90: range end
        const float d = std::sqrt(0.5f);
        const float bright = emissionToward(e, Vec3f(d, 0.0f, d))[0];
        const float dim = emissionToward(e, Vec3f(0.0f, d, d))[0];
        EXPECT_NEAR(bright / dim, 10.0f, 1e-3f);
        return e.intensityLanes(emitter_test::emissionWavelengths());
    }();
    // rotationX 90: the polar axis becomes row 2 of X(90°), (0, -1, 0).
    n.in("rotationX").set(90.0);
    EmitterIES e(n.node);
    EXPECT_NEAR(e.orientation[0].y, -1.0f, 1e-6f);
    EXPECT_NEAR(e.orientation[0].z, 0.0f, 1e-6f);
    // 45 degrees from the new axis in the bright (0-degree) plane, and in the dim one.
    const float d = std::sqrt(0.5f);
    EXPECT_NEAR(emissionToward(e, Vec3f(d, -d, 0.0f))[0], plain[0] * 100.0f, plain[0] * 1e-3f);
    EXPECT_NEAR(emissionToward(e, Vec3f(0.0f, -d, d))[0], plain[0] * 10.0f, plain[0] * 1e-3f);
}

TEST(LightsIes, InstanceRotationIsUndone)
{
    NodeScope n("iesLight");
    useFile(n, "single_inst", kSingleIes);
    EmitterIES e(n.node);
    // The instance turns local +z onto world +x: world +x emission is the axis.
    ox::tovra::Instance instance;
    instance.xformF = ox::math::MatT<4, float>::identity();
    instance.xformF(0, 0) = 0.0f, instance.xformF(0, 2) = 1.0f;
    instance.xformF(2, 0) = -1.0f, instance.xformF(2, 2) = 0.0f;
    ox::tovra::LightSample s;
    s.instance = &instance;
    s.direction = Vec3f(-1.0f, 0.0f, 0.0f);
    Lanes8 out{};
    e.evalEmission(out, emitter_test::emissionWavelengths(), s);
    const Lanes8 plain = e.intensityLanes(emitter_test::emissionWavelengths());
    EXPECT_NEAR(out[0], plain[0] * 100.0f, plain[0] * 1e-3f);
}

TEST(LightsIes, UnusableFileEmitsNothing)
{
    NodeScope n("iesLight");
    useFile(n, "broken", "IESNA:LM-63-2002\nTILT=NONE\n1 1000\n");
    EmitterIES e(n.node);
    EXPECT_EQ(e.power, 0.0f);
    EXPECT_TRUE(e.isDark());
    const Lanes8 out = emissionToward(e, Vec3f(0.0f, 0.0f, 1.0f));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], 0.0f);
    Lanes8 w{};
    Vec3d origin, dir;
    EXPECT_EQ(e.sampleDirection(w, origin, Vec3d(0, 0, 0), dir, emitter_test::zFrame(), 0.3, 0.6), 0.0);

    // No file at all: the same.
    NodeScope none("iesLight");
    EmitterIES empty(none.node);
    EXPECT_EQ(empty.power, 0.0f);
    EXPECT_TRUE(empty.photometry.values.empty());
}

TEST(LightsIes, SamplingIsThePointLights)
{
    NodeScope n("iesLight");
    useFile(n, "single_pdf", kSingleIes);
    EmitterIES e(n.node);
    const ox::tovra::ShadingFrame frame = emitter_test::zFrame();
    const double integral = emitter_test::integrateSphere(
        [&](const Vec3d& d) { return e.directionPdf(d, Vec3d(0, 0, 0), frame); }, 200);
    EXPECT_NEAR(integral, 1.0, 1e-9);
    Lanes8 w{};
    Vec3d origin, dir;
    const double pdf = e.sampleDirection(w, origin, Vec3d(1, 2, 3), dir, frame, 0.25, 0.75);
    EXPECT_EQ(pdf, e.directionPdf(dir, Vec3d(1, 2, 3), frame));
    EXPECT_EQ(origin, Vec3d(1, 2, 3));
    EXPECT_EQ(e.coneCos(), 0.0f);
    EXPECT_FALSE(e.isSun());
}

} // namespace
