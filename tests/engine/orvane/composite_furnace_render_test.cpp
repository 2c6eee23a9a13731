// The composite smart materials in the white furnace: a sphere of principled,
// car paint, uber, quick or PBR material under a uniform white dome. The
// sphere's disc is read in rings from its centre (light seen along the
// normal) to near its rim (grazing), each against the dome beside it. With
// nothing that absorbs on purpose a material reflects at most what the dome
// sends at every angle, and each case says what more it must show:
//   - keeps energy: white lobes, no absorption, coats smooth or compensated,
//     normals bent by patterns only as far as their settings' usual range:
//     1 within noise;
//   - a diffuse base of reflectance rho under a smooth clear coat of index n:
//     the coat reflects F(mu) of the dome and passes the rest on to the base,
//     whose light comes back through it, so the ring reads the mean of
//     rho + (1 - rho) F(mu) over its pixels (mu the cosine between view and
//     normal there);
//   - at most one: a floor that tells a lit sphere from a black one where
//     the lobes' own reflectance sets no exact value (a conductor of colour
//     0.9, a rough coat whose multiple scattering is off, a PBR material
//     without its texture set).

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

constexpr int kSize = 96;
// The sphere's disc radius in pixels for this camera (37 of 128).
constexpr double kDisc = 37.0 * kSize / 128.0;
// The camera stands this far from the centre of the unit sphere.
constexpr double kDistance = 3.0;

struct Ring {
    double from, to; // in disc radii
};
constexpr Ring kRings[] = {{0.0, 0.35}, {0.35, 0.6}, {0.6, 0.8}, {0.8, 0.92}};

// The pixel centres of a ring, with their distance from the image centre in
// pixels.
template <typename F> void forEachRingPixel(const Ring& ring, F&& f)
{
    const double c = (kSize - 1) * 0.5;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double d = std::hypot(x - c, y - c);
            if (d / kDisc >= ring.from && d / kDisc < ring.to)
                f(x, y, d);
        }
}

double ringMean(const LinearImage& image, const Ring& ring)
{
    double sum = 0;
    int n = 0;
    forEachRingPixel(ring, [&](int x, int y, double) {
        sum += image.grey(x, y);
        ++n;
    });
    return n > 0 ? sum / n : 0.0;
}

double domeMean(const LinearImage& image)
{
    const int m = 14, e = kSize - m;
    return (meanGrey(image, 0, 0, m, m) + meanGrey(image, e, 0, kSize, m) + meanGrey(image, 0, e, m, kSize) +
            meanGrey(image, e, e, kSize, kSize)) /
           4.0;
}

// The cosine between the view ray and the sphere's normal where the ray
// through a pixel d pixels from the image centre meets the sphere: the ray
// makes the angle a = atan(d / pixels per unit slope) with the axis and
// meets the sphere at the incidence asin(distance x sin a).
double viewCosine(double d)
{
    Pinhole camera;
    camera.resolution = kSize;
    const double a = std::atan(d / camera.pixelsPerSlope());
    const double s = std::min(1.0, kDistance * std::sin(a));
    return std::sqrt(1.0 - s * s);
}

// Unpolarised Fresnel reflectance from air into index n at cosine mu.
double dielectricFresnel(double mu, double n)
{
    const double sinT2 = (1.0 - mu * mu) / (n * n);
    const double cosT = std::sqrt(std::max(0.0, 1.0 - sinT2));
    const double rs = (mu - n * cosT) / (mu + n * cosT);
    const double rp = (n * mu - cosT) / (n * mu + cosT);
    return 0.5 * (rs * rs + rp * rp);
}

double diffuseUnderCoat(const Ring& ring, double rho, double n)
{
    double sum = 0;
    int count = 0;
    forEachRingPixel(ring, [&](int, int, double d) {
        const double f = dielectricFresnel(viewCosine(d), n);
        sum += rho + (1.0 - rho) * f;
        ++count;
    });
    return count > 0 ? sum / count : 0.0;
}

enum class Expect { keepsEnergy, diffuseUnderCoat, atMostOne };

struct FurnaceCase {
    const char* name;
    const char* material; // scene text of a node named "surface"
    Expect expect;
    double value;         // atMostOne: the floor; diffuseUnderCoat: the base's reflectance
    double coatIor = 1.5; // diffuseUnderCoat: the coat's index
};

// A uniform dome leaves each ring's mean almost free of noise: a few samples
// per pixel give it within a small part of the margins.
int samplesPerPixel() { return smallRenders() ? 16 : 64; }

// The margins hold that noise and the small bias of a few lobes (0.003 at
// most has been seen).
constexpr double kEnergyMargin = 0.008;
constexpr double kModelMargin = 0.004;

LinearImage renderInDome(const std::string& material, RenderOutput& info)
{
    ScratchDir dir("composite_furnace");
    RenderSetup setup;
    setup.samplesPerPixel = samplesPerPixel();
    setup.threads = 4;
    setup.outputDir = dir.path();
    return renderText(sphereInDomeText(setup, material, "surface", kSize), dir, &info);
}

class CompositeFurnace : public ::testing::TestWithParam<FurnaceCase> {};

TEST_P(CompositeFurnace, ReflectsWhatItsLobesKeepAtEveryAngle)
{
    const FurnaceCase& c = GetParam();
    RenderOutput info;
    const LinearImage image = renderInDome(c.material, info);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(info.errors.empty()) << info.errors.front();
    const double dome = domeMean(image);
    ASSERT_GT(dome, 0.0);
    for (const Ring& ring : kRings) {
        const double albedo = ringMean(image, ring) / dome;
        SCOPED_TRACE(testing::Message() << "ring " << ring.from << " to " << ring.to << ": " << albedo);
        EXPECT_LE(albedo, 1.0 + kEnergyMargin);
        switch (c.expect) {
        case Expect::keepsEnergy:
            EXPECT_GE(albedo, 1.0 - kEnergyMargin);
            break;
        case Expect::diffuseUnderCoat:
            EXPECT_NEAR(albedo, diffuseUnderCoat(ring, c.value, c.coatIor), kModelMargin);
            break;
        case Expect::atMostOne:
            EXPECT_GE(albedo, c.value);
            break;
        }
    }
}

#define WHITE_CAR_PAINT "carPaint surface:\n  .color = rgba(1 1 1 1);\n  .candy = 0;\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeFurnace,
    ::testing::Values(
        // Principled: the diffuse base under the default coat (index 1.5,
        // roughness 10 %, smooth enough to count as a mirror).
        FurnaceCase{"principled_default", "principled surface:\n  .base.color = rgba(0.9 0.9 0.9 1);\n",
                    Expect::diffuseUnderCoat, 0.9},
        FurnaceCase{"principled_grey", "principled surface:\n  .base.color = rgba(0.5 0.5 0.5 1);\n",
                    Expect::diffuseUnderCoat, 0.5},
        FurnaceCase{"principled_grey_coat_1_3",
                    "principled surface:\n  .base.color = rgba(0.5 0.5 0.5 1);\n  .specular.ior = 1.3;\n",
                    Expect::diffuseUnderCoat, 0.5, 1.3},
        FurnaceCase{"principled_grey_without_coat",
                    "principled surface:\n  .base.color = rgba(0.5 0.5 0.5 1);\n  .specular.weight = 0;\n",
                    Expect::diffuseUnderCoat, 0.5, 1.0},
        FurnaceCase{"principled_white", "principled surface:\n  .base.color = rgba(1 1 1 1);\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"principled_metal",
                    "principled surface:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 1;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"principled_white_half_metal",
                    "principled surface:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 0.5;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"principled_glass",
                    "principled surface:\n  .transmission.weight = 1;\n  .specular.weight = 0;\n",
                    Expect::keepsEnergy, 0},
        // A conductor of colour 0.9 reflects no less than that at any angle.
        FurnaceCase{"principled_half_metal",
                    "principled surface:\n  .base.color = rgba(0.9 0.9 0.9 1);\n  .base.metallic = 0.5;\n",
                    Expect::atMostOne, 0.89},
        // The principled coat has its multiple scattering off: a rough coat
        // loses a little towards the rim.
        FurnaceCase{"principled_rough_coat",
                    "principled surface:\n  .base.color = rgba(1 1 1 1);\n  .specular.roughness = 60;\n",
                    Expect::atMostOne, 0.95},
        // Car paint: a conductor of the paint's colour under a clear coat,
        // candy off so that nothing tints the coat.
        FurnaceCase{"car_paint_white", WHITE_CAR_PAINT, Expect::keepsEnergy, 0},
        FurnaceCase{"car_paint_flakes", WHITE_CAR_PAINT "  .flakes.strength = 1;\n", Expect::keepsEnergy, 0},
        FurnaceCase{"car_paint_orange_peel", WHITE_CAR_PAINT "  .orangePeel.strength = 0.5;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"car_paint_scratches",
                    WHITE_CAR_PAINT "  .scratches.size = 0.5;\n  .scratches.width = 0.2;\n"
                                    "  .scratches.depth = 0.2;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"car_paint_flakes_peel_scratches",
                    WHITE_CAR_PAINT "  .flakes.strength = 0.5;\n  .orangePeel.strength = 0.5;\n"
                                    "  .scratches.size = 0.5;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"car_paint_light_grey",
                    "carPaint surface:\n  .color = rgba(0.9 0.9 0.9 1);\n  .candy = 0;\n", Expect::atMostOne,
                    0.89},
        FurnaceCase{"car_paint_light_grey_peel",
                    "carPaint surface:\n  .color = rgba(0.9 0.9 0.9 1);\n  .candy = 0;\n"
                    "  .orangePeel.strength = 0.4;\n",
                    Expect::atMostOne, 0.89},
        FurnaceCase{"uber_white_base", "uber surface:\n  .base.color = rgba(1 1 1 1);\n", Expect::keepsEnergy, 0},
        FurnaceCase{"uber_white_metal", "uber surface:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 1;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"uber_clear_glass",
                    "uber surface:\n  .transmission.weight = 1;\n  .transmission.color = rgba(1 1 1 1);\n"
                    "  .specular.weight = 0;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"quick_white_diffuse", "quickMaterial surface:\n  .color = rgba(1 1 1 1);\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"quick_white_metal",
                    "quickMaterial surface:\n  .type = \"metal\";\n  .color = rgba(1 1 1 1);\n  .roughness = 30;\n",
                    Expect::keepsEnergy, 0},
        FurnaceCase{"quick_clear_glass", "quickMaterial surface:\n  .type = \"glass\";\n  .color = rgba(1 1 1 1);\n",
                    Expect::keepsEnergy, 0},
        // No texture set: the grey diffuse base under its layer, not black.
        FurnaceCase{"pbr_without_texture_set", "pbr surface:\n  .specularity = 0.5;\n", Expect::atMostOne, 0.4}),
    [](const ::testing::TestParamInfo<FurnaceCase>& info) { return info.param.name; });

// Normals bent by solid patterns reach the render although no UV source
// stands behind them: a grey conductor whose normal the flakes tilt reflects
// measurably less of the dome at the centre than the same conductor plain.
// The same samples are drawn for both, so the difference is no noise.
TEST(CompositeFurnaceNormals, SolidPatternNormalsBendTheShadingNormal)
{
    const std::string plain = "conductor surface:\n  .reflectance = rgba(0.5 0.5 0.5 1);\n  .roughness = 60;\n";
    const std::string bent =
        "flakes tilt:\n  .size = 0.2;\n  .deviation = 0.5;\n" + plain + "  .normal |= tilt.outNormal;\n";
    RenderOutput plainInfo, bentInfo;
    const LinearImage a = renderInDome(plain, plainInfo);
    const LinearImage b = renderInDome(bent, bentInfo);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(plainInfo.errors.empty());
    EXPECT_TRUE(bentInfo.errors.empty());
    const double centrePlain = ringMean(a, kRings[0]) / domeMean(a);
    const double centreBent = ringMean(b, kRings[0]) / domeMean(b);
    EXPECT_GT(centrePlain - centreBent, 0.005) << "plain " << centrePlain << ", bent " << centreBent;
}

} // namespace
