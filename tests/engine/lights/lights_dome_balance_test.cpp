// An image dome is found two ways: light sampling picks one of its cells,
// and a path that escapes reads the cell its direction falls in. The two
// estimates are balanced against each other, which is only unbiased when both
// sides price the same cell with the same density and the two weights add up
// to one. Checked here at three levels:
//
//   densities  a light sample's cell, area density and geometry factor match
//              what the escaped direction's cell gives the miss side (the
//              same cell, pdfFromPoint, solid angle = area density x R^2),
//              for a uniform and a strongly non-uniform image, with and
//              without a dome rotation;
//   balance    for one shading point the light-sample and escape estimates,
//              weighted with the solver's own weight functions, add up to
//              the irradiance of a white dome (statistical, fixed seeds);
//   furnace    a white Lambert sphere that fills most of the frame vanishes
//              in a white image dome, averaged over renders with differently
//              rotated domes.
//
// A render's random streams restart identically every time (slot streams and
// the Halton scrambling are fixed), so one render's sampling error repeats
// exactly and does not shrink with a samples limit the adaptive stop never
// reaches: rotating the dome between renders is what makes their errors
// independent, and the tolerance comes from their observed spread.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <ox/pcg_rng.h>

#include <gtest/gtest.h>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/ibl.h"
#include "engine/lights/ibl_map.h"
#include "engine/orvane/path_math.h"
#include "orvane_render_support.h"

namespace {

using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::IblSphericalMap;

constexpr float kInvPi = 0.31830987f;

float white(int, int) { return 1.0f; }

// Dark everywhere but a bright patch and a bright band near the bottom pole:
// cell probabilities that differ by orders of magnitude.
float patchy(int x, int y) { return (x >= 20 && x < 28 && y >= 6 && y < 12) || y >= 29 ? 40.0f : 0.02f; }

// The rotation of angle a (radians) about the unit axis (x, y, z), as rows.
ox::math::Mat3d rotation(double x, double y, double z, double a)
{
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    ox::math::Mat3d m;
    m[0][0] = t * x * x + c, m[0][1] = t * x * y - s * z, m[0][2] = t * x * z + s * y;
    m[1][0] = t * x * y + s * z, m[1][1] = t * y * y + c, m[1][2] = t * y * z - s * x;
    m[2][0] = t * x * z - s * y, m[2][1] = t * y * z + s * x, m[2][2] = t * z * z + c;
    return m;
}

// An image written to a temporary file, loaded and turned into a prepared
// map of radius 3 (optionally rotated).
class LoadedMap {
public:
    LoadedMap(const std::function<float(int, int)>& value, bool rotated)
        : path_((std::filesystem::temp_directory_path() /
                 ("tovra_dome_balance_" + std::to_string(::getpid()) + ".exr"))
                    .string())
    {
        if (!orvane_render_test::writeGreyImage(path_, 64, 32, value))
            return;
        ox::i32 status = -1;
        if (!ox::tovra::loadTextureImage(cache_, image_, nullptr, &status, ox::String(path_.c_str()), false))
            return;
        if (rotated)
            map.setMapping({1.0, 1.0}, {0.0, 0.0}, rotation(0.48, 0.6, 0.64, 0.7));
        ok = map.buildImportance(image_, IblSphericalMap::kIlluminationRole);
        map.setRadius(kRadius);
    }
    ~LoadedMap()
    {
        ox::tovra::PixelBuffer::release(image_);
        std::filesystem::remove(path_);
    }

    static constexpr float kRadius = 3.0f;
    IblSphericalMap map;
    ox::tovra::Instance instance;
    bool ok = false;

private:
    std::string path_;
    ox::tovra::PixelBufferCache cache_;
    ox::tovra::PixelBuffer* image_ = nullptr;
};

// A shading point at the origin with geometric normal n, lit on its front.
ox::tovra::SurfaceHit receiverFacing(const Vec3f& n)
{
    ox::tovra::SurfaceHit hit;
    hit.setOffsetPoints(Vec3f(0.0f, 0.0f, 0.0f), n, 1.0f);
    hit.geometricNormal = n;
    hit.shadingNormal = n;
    return hit;
}

// A unit tangent frame around n.
void frameAround(const Vec3f& n, Vec3f& t, Vec3f& b)
{
    const Vec3f a = std::fabs(n.x) > 0.9f ? Vec3f(0.0f, 1.0f, 0.0f) : Vec3f(1.0f, 0.0f, 0.0f);
    t = ox::math::normalize(ox::math::cross(a, n));
    b = ox::math::cross(n, t);
}

struct MapCase {
    const char* name;
    float (*value)(int, int);
    bool rotated;
};

const MapCase kMaps[] = {{"white", white, false},
                         {"white rotated", white, true},
                         {"patchy", patchy, false},
                         {"patchy rotated", patchy, true}};

const Vec3f kNormals[] = {Vec3f(0.0f, 0.0f, -1.0f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(1.0f, 0.0f, 0.0f),
                          Vec3f(0.48f, 0.6f, 0.64f)};

// ---- densities -------------------------------------------------------------------

// Light samples drawn from a shading point: the cell the sample names is the
// cell its direction escapes to, the miss side's density for that cell is the
// sample's own, and the area density turns into the cell's solid-angle
// density through the sample's geometry factor 1/R^2.
TEST(DomeBalance, LightSampleAndEscapedDirectionPriceTheCellAlike)
{
    for (const MapCase& mc : kMaps) {
        LoadedMap loaded(mc.value, mc.rotated);
        ASSERT_TRUE(loaded.ok) << mc.name;
        const IblSphericalMap& map = loaded.map;
        ox::PcgRng rng(31, 4);
        int checked = 0;
        int boundary = 0;
        for (const Vec3f& n : kNormals) {
            const ox::tovra::SurfaceHit receiver = receiverFacing(n);
            for (int i = 0; i < 4000; ++i) {
                ox::tovra::LightSample sample;
                sample.flags = ox::tovra::LightSample::kAcceptFront;
                // In-cell positions kept off the cell's borders, where the
                // f32 direction may round into the neighbouring cell.
                const float a = 0.02f + 0.96f * rng.uniformFloat();
                const Vec2f u(rng.uniformFloat(), 0.02f + 0.96f * rng.uniformFloat());
                if (!map.sampleLight(sample, receiver, a, u))
                    continue; // behind the shading point
                ++checked;
                ox::tovra::RayHit escaped;
                map.hitFromDirection(escaped, Vec3d(sample.direction.x, sample.direction.y, sample.direction.z), 0);
                if (escaped.primId != sample.primitive) {
                    ++boundary;
                    continue;
                }
                const double missSide = map.pdfFromPoint(loaded.instance, escaped.primId, nullptr);
                ASSERT_GT(missSide, 0.0) << mc.name << " cell " << escaped.primId;
                EXPECT_NEAR(double(sample.pdf) / missSide, 1.0, 1e-6) << mc.name << " cell " << escaped.primId;
                EXPECT_NEAR(double(sample.geometryFactor) * LoadedMap::kRadius * LoadedMap::kRadius, 1.0, 1e-5);
                const double solidAngle = double(sample.pdf) / double(sample.geometryFactor);
                EXPECT_NEAR(solidAngle / map.solidAnglePdf(escaped.primId), 1.0, 1e-5)
                    << mc.name << " cell " << escaped.primId;
            }
        }
        EXPECT_GT(checked, 4000) << mc.name;
        EXPECT_EQ(boundary, 0) << mc.name;
    }
}

// ---- balance ---------------------------------------------------------------------

// One white Lambert shading point (albedo 1) under a white dome, estimated
// both ways as the solver does: light samples weighted by the light-sample
// weight against the cosine lobe's density, cosine-sampled escapes weighted
// by the escape weight against the cell's density. Their sum is the
// reflected radiance, 1 in units of the dome's. With 400,000 samples per side
// the standard error is near 3e-4; the tolerance is four of them.
TEST(DomeBalance, LightSamplesAndEscapesAddUpToTheDome)
{
    for (const MapCase& mc : kMaps) {
        if (mc.value != white)
            continue;
        LoadedMap loaded(mc.value, mc.rotated);
        ASSERT_TRUE(loaded.ok) << mc.name;
        const IblSphericalMap& map = loaded.map;
        ox::PcgRng rng(2027, 9);
        for (const Vec3f& n : kNormals) {
            const ox::tovra::SurfaceHit receiver = receiverFacing(n);
            Vec3f t, b;
            frameAround(n, t, b);
            const int count = 400000;
            double lightSum = 0.0, lightSquares = 0.0, missSum = 0.0, missSquares = 0.0;
            for (int i = 0; i < count; ++i) {
                // Light side: radiance x (f cos) / solid-angle pdf x weight.
                ox::tovra::LightSample sample;
                sample.flags = ox::tovra::LightSample::kAcceptFront;
                const float a = rng.uniformFloat();
                const Vec2f u(rng.uniformFloat(), rng.uniformFloat());
                double v = 0.0;
                if (map.sampleLight(sample, receiver, a, u)) {
                    const float lobePdf = ox::math::dot(n, sample.direction) * kInvPi;
                    if (lobePdf >= 1e-6f) {
                        const float w = ox::tovra::lightSampleMisWeight(sample.pdf, true,
                                                                                      sample.geometryFactor, lobePdf, 1.0f);
                        v = double(lobePdf) * double(sample.geometryFactor) / double(sample.pdf) * double(w);
                    }
                }
                lightSum += v;
                lightSquares += v * v;

                // Escape side: the cosine lobe's weight is the albedo, 1.
                const float u1 = rng.uniformFloat(), u2 = rng.uniformFloat();
                const float c = std::sqrt(1.0f - u1);
                double m = 0.0;
                if (c >= 1e-6f) {
                    const float s = std::sqrt(u1), phi = 6.2831855f * u2;
                    const Vec3f d = ox::math::normalize(t * (std::sin(phi) * s) + b * (std::cos(phi) * s) + n * c);
                    ox::tovra::RayHit escaped;
                    map.hitFromDirection(escaped, Vec3d(d.x, d.y, d.z), 0);
                    const double cell = map.pdfFromPoint(loaded.instance, escaped.primId, nullptr);
                    m = ox::tovra::environmentMissWeight(c * kInvPi, LoadedMap::kRadius, float(cell));
                }
                missSum += m;
                missSquares += m * m;
            }
            const double light = lightSum / count, miss = missSum / count;
            const double variance = (lightSquares / count - light * light) + (missSquares / count - miss * miss);
            const double error = std::sqrt(std::max(0.0, variance) / count);
            EXPECT_GT(light, 0.05) << mc.name; // both sides carry a real share
            EXPECT_GT(miss, 0.5) << mc.name;
            EXPECT_NEAR(light + miss, 1.0, 4.0 * error) << mc.name << " normal " << n.x << " " << n.y << " " << n.z
                                                        << ": light " << light << " escapes " << miss << " +- "
                                                        << error;
        }
    }
}

TEST(DomeBalance, EscapeWeightEdges)
{
    using ox::tovra::environmentMissWeight;
    // J = 0.5 / 4 = 0.125 against H = 0.125: an even split.
    EXPECT_FLOAT_EQ(environmentMissWeight(0.5f, 2.0f, 0.125f), 0.5f);
    // A light density below 1e-24 leaves the escape dark.
    EXPECT_EQ(environmentMissWeight(0.5f, 2.0f, 0.0f), 0.0f);
    EXPECT_EQ(environmentMissWeight(0.5f, 2.0f, 1e-30f), 0.0f);
    // A vanishing path density leaves everything to the light samples.
    EXPECT_EQ(environmentMissWeight(0.0f, 2.0f, 0.125f), 0.0f);
    EXPECT_EQ(environmentMissWeight(std::nanf(""), 2.0f, 0.125f), 0.0f);
}

// ---- furnace ---------------------------------------------------------------------

using namespace orvane_render_test;

constexpr int kResolution = 32;

// A white Lambert sphere of radius 1 at distance 2 (filling most of the
// frame) inside the white image dome turned by the given rotation, or the
// dome alone.
std::string furnaceScene(const RenderSetup& s, const ScratchDir& dir, bool sphere, const ox::math::Mat3d& xf)
{
    std::string t = header();
    std::vector<std::string> children = {"camXf"};
    if (sphere) {
        t += whiteSphereText(1.0);
        children.push_back("ballXf");
    }
    double rows[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r * 3 + c] = xf[r][c];
    t += whiteImageDomeText(dir.path(), 13830, rows);
    Pinhole camera;
    camera.resolution = kResolution;
    t += cameraText(camera);
    t += closingText(s, children, "dome");
    return t;
}

// Each render's mean, over the pixels well inside the sphere's silhouette, of
// the pixel over the same pixel of the dome alone (the same pixel draws the
// same wavelengths in both, so the spectral noise cancels). The renders differ
// only in the dome's rotation, which does not change a white dome but moves
// the importance tables' poles and so decorrelates the renders' errors. Their
// mean must be 1 within four standard errors (more for few renders, below);
// a single render at 16 samples scatters by about 0.25 %, so 24 renders
// resolve a bias of about 0.2 %.
TEST(DomeBalanceRender, WhiteSphereVanishesInRotatedWhiteImageDomes)
{
    ScratchDir dir("dome_balance");
    ASSERT_TRUE(writeGreyImage(dir.file("white.exr"), 64, 32, white));
    RenderSetup s;
    s.samplesPerPixel = 16;
    s.threads = 4;
    s.outputDir = dir.path();
    const int renders = smallRenders() ? 6 : 24;
    const double silhouette = 1.0 / std::sqrt(3.0) * (20.0 / 24.0 * kResolution);
    ox::PcgRng rng(404, 2);
    std::vector<double> ratios;
    for (int k = 0; k < renders; ++k) {
        Vec3f axis;
        do
            axis = Vec3f(2.0f * rng.uniformFloat() - 1.0f, 2.0f * rng.uniformFloat() - 1.0f,
                         2.0f * rng.uniformFloat() - 1.0f);
        while (ox::math::dot(axis, axis) > 1.0f || ox::math::dot(axis, axis) < 1e-2f);
        axis = ox::math::normalize(axis);
        const ox::math::Mat3d xf = rotation(axis.x, axis.y, axis.z, 6.283185307179586 * rng.uniformFloat());
        RenderOutput info;
        const LinearImage dome = renderText(furnaceScene(s, dir, false, xf), dir, &info);
        const LinearImage ball = renderText(furnaceScene(s, dir, true, xf), dir, &info);
        for (const std::string& e : info.errors)
            ADD_FAILURE() << e;
        ASSERT_FALSE(dome.empty());
        ASSERT_FALSE(ball.empty());
        double sum = 0.0;
        int pixels = 0;
        for (int y = 0; y < ball.height; ++y)
            for (int x = 0; x < ball.width; ++x) {
                const double r = std::hypot(x + 0.5 - 0.5 * kResolution, y + 0.5 - 0.5 * kResolution);
                if (r < 0.8 * silhouette && dome.grey(x, y) > 0.0) {
                    sum += ball.grey(x, y) / dome.grey(x, y);
                    ++pixels;
                }
            }
        ASSERT_GT(pixels, 300);
        ratios.push_back(sum / pixels);
    }
    double mean = 0.0;
    for (double r : ratios)
        mean += r;
    mean /= double(ratios.size());
    double spread = 0.0;
    for (double r : ratios)
        spread += (r - mean) * (r - mean);
    const double error = std::sqrt(spread / double(ratios.size() - 1) / double(ratios.size()));
    // The test only means something while the renders are this precise.
    EXPECT_LT(error, smallRenders() ? 0.003 : 0.001);
    // The error is estimated from the renders themselves, so the bound is a
    // Student t quantile: two-sided p = 0.001 is 6.9 errors for the six renders
    // of the sanitizer trees (four would fail one run in a hundred unbiased),
    // 3.8 for 24.
    const double bound = (ratios.size() < 10 ? 6.9 : 4.0) * error;
    EXPECT_NEAR(mean, 1.0, bound) << "sphere over dome " << mean << " +- " << error << " over " << ratios.size()
                                  << " renders";
}

} // namespace
