// Whole orvane renders through a volumetric material: a closed box of an
// absorbing medium in front of a uniform dome. Each camera ray crosses the
// box's front and back faces, so a pixel shows the dome's radiance times the
// transmittance exp(-sigma_t d) along the ray's chord d through the box,
// while a box whose medium does not absorb leaves the dome unchanged (the
// boundary itself neither refracts nor attenuates). Scattering media are
// checked against the furnace: in a uniform dome a white, non-absorbing
// medium is invisible.
//
// Each pixel is compared with the same pixel of a render without the box, so
// the exposure scale cancels. The medium scatters only at its floor (the
// scattering density 0 keeps 1e-5 per unit x 0.1), which changes the
// transmittance by far less than the noise.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

int imageSize() { return smallRenders() ? 32 : 48; }
double samples() { return smallRenders() ? 24 : 48; }

constexpr double kDomeLuminance = 1000.0;
constexpr double kCameraDistance = 3.0;
// The box: |x|, |y| <= kHalfWidth, z in [front, front + depth]. Wide enough
// that every camera ray enters through the front face (or starts inside)
// and leaves through the back face (the widest ray slope is 0.6 per unit of
// depth).
constexpr double kHalfWidth = 2.5;
struct Slab {
    double front = -0.5;
    double depth = 1.0;
    // The depth a camera ray travels inside: from the front face, or from
    // the camera when it sits inside.
    double seen() const { return front + depth - std::max(front, -kCameraDistance); }
};

Pinhole camera()
{
    Pinhole c;
    c.resolution = imageSize();
    c.position[2] = -kCameraDistance;
    return c;
}

// A closed box as a mesh, its faces wound counter-clockwise seen from
// outside (outward normals).
std::string boxMesh(const std::string& name, const Slab& slab)
{
    const double a = kHalfWidth, z0 = slab.front, z1 = slab.front + slab.depth;
    const double p[8][3] = {{-a, -a, z0}, {a, -a, z0}, {a, a, z0}, {-a, a, z0},
                            {-a, -a, z1}, {a, -a, z1}, {a, a, z1}, {-a, a, z1}};
    std::string t = "mesh " + name + ":\n";
    t += "  .polygons = vec4u[6]{0 3 2 1  4 5 6 7  0 1 5 4  3 7 6 2  0 4 7 3  1 2 6 5};\n";
    t += "  .steps[0].points = pos3f[8]{";
    for (int i = 0; i < 8; ++i)
        t += (i ? "  " : "") + num(p[i][0]) + " " + num(p[i][1]) + " " + num(p[i][2]);
    t += "};\n";
    return t;
}

// The medium: absorption colour black (full strength on every lane), the
// given absorption density; scattering density 0 unless a white scattering
// density is given.
std::string mediumText(const std::string& name, double absorptionDensity, double scatteringDensity)
{
    std::string t = "volumetricMaterial " + name + ":\n";
    t += "  .scatteringDensity = " + num(scatteringDensity) + ";\n";
    if (scatteringDensity > 0)
        t += "  .scatteringColor = rgba(1 1 1 1);\n";
    t += "  .absorptionColor = rgba(0 0 0 1);\n";
    t += "  .absorptionDensity = " + num(absorptionDensity) + ";\n";
    return t;
}

// The scene: the dome, the camera and, for a density >= 0, the box.
std::string sceneText(double absorptionDensity, double scatteringDensity, const Slab& slab, const RenderSetup& s)
{
    std::string t = header();
    std::vector<std::string> children;
    if (absorptionDensity >= 0) {
        t += mediumText("fog", absorptionDensity, scatteringDensity);
        t += boxMesh("slab", slab);
        t += translated("slabXf", "slab", "fog", 0, 0, 0);
        children.push_back("slabXf");
    }
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera());
    children.push_back("camXf");
    t += closingText(s, children, "dome");
    return t;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string t;
    for (const std::string& l : lines)
        t += l + "\n";
    return t;
}

LinearImage render(double absorptionDensity, const std::string& tag, double scatteringDensity = 0,
                   const Slab& slab = Slab())
{
    ScratchDir dir(tag);
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = sceneText(absorptionDensity, scatteringDensity, slab, setup);
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.loaded) << text;
    EXPECT_TRUE(info.started) << joined(info.errors);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.written) << joined(info.errors);
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
    if (!image.empty()) {
        EXPECT_EQ(image.width, imageSize());
        EXPECT_TRUE(std::all_of(image.rgb.begin(), image.rgb.end(), [](float v) { return std::isfinite(v); }));
    }
    return image;
}

// The chord through the box of the ray through a pixel centre: the depth
// seen times the ray's length per unit of z.
double chordAt(const Pinhole& c, const Slab& slab, double x, double y)
{
    const double sx = (x - 0.5 * c.resolution) / c.pixelsPerSlope();
    const double sy = (y - 0.5 * c.resolution) / c.pixelsPerSlope();
    return slab.seen() * std::sqrt(1.0 + sx * sx + sy * sy);
}

// Sums of measured and predicted values over the pixels a region selects.
struct Ratio {
    double measured = 0;
    double predicted = 0;
    int pixels = 0;
    double value() const { return predicted > 0 ? measured / predicted : 0; }
};

Ratio compare(const LinearImage& withBox, const LinearImage& reference, double sigmaT, const Slab& slab,
              const std::function<bool(double, double)>& region)
{
    const Pinhole c = camera();
    Ratio r;
    for (int y = 0; y < withBox.height; ++y)
        for (int x = 0; x < withBox.width; ++x) {
            // The outermost ring of pixels shares samples with the image's
            // edge through the reconstruction filter; leave it out.
            if (x == 0 || y == 0 || x == withBox.width - 1 || y == withBox.height - 1)
                continue;
            if (!region(x + 0.5, y + 0.5))
                continue;
            r.measured += withBox.grey(x, y);
            r.predicted += reference.grey(x, y) * std::exp(-sigmaT * chordAt(c, slab, x + 0.5, y + 0.5));
            ++r.pixels;
        }
    return r;
}

// Densities are per 10 scene units: "absorptionDensity" 10 is sigma_t 1.
TEST(VolumetricRender, BoxOfKnownExtinctionTransmitsExpMinusSigmaTTimesChord)
{
    const LinearImage reference = render(-1, "volref");
    ASSERT_FALSE(reference.empty());
    const Pinhole c = camera();
    const double centre = 0.5 * c.resolution;
    // Rays near the axis cross about d; rays near the corners about 1.3 d.
    auto inner = [&](double x, double y) { return std::hypot(x - centre, y - centre) < 0.3 * c.resolution; };
    auto outer = [&](double x, double y) { return std::hypot(x - centre, y - centre) > 0.5 * c.resolution; };
    auto all = [](double, double) { return true; };

    struct Case {
        double density; // node value
        double sigmaT;  // per scene unit
        Slab slab;
    };
    // The noise: a camera path either crosses the box unscattered (weight
    // 1) or is stopped by the free flight, so each sample is a Bernoulli
    // draw with p = T, and the relative standard deviation of a mean over n
    // samples is sqrt((1 - T) / (T n)). With T = exp(-1) and n = 48 samples
    // in each of the 46 x 46 inner pixels it is about 0.5 %. The whole image
    // is held to five of those (at least 0.5 %), the regions, with a fifth
    // to a third of the pixels, to three times that.
    // The last case puts the camera inside the box: the path starts in the
    // medium (the solver asks the material for its medium record) and sees
    // a chord of 1 along the axis.
    const Case cases[] = {
        {0.0, 0.0, Slab()}, {10.0, 1.0, Slab()}, {20.0, 2.0, Slab()}, {10.0, 1.0, Slab{-4.0, 2.0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.density);
        SCOPED_TRACE(k.slab.front);
        const LinearImage image = render(k.density, "vol", 0, k.slab);
        ASSERT_FALSE(image.empty());
        const double t = std::exp(-k.sigmaT * k.slab.seen());
        const double noise = std::sqrt((1.0 - t) / (t * samples() * imageSize() * imageSize()));
        const Ratio whole = compare(image, reference, k.sigmaT, k.slab, all);
        const Ratio in = compare(image, reference, k.sigmaT, k.slab, inner);
        const Ratio out = compare(image, reference, k.sigmaT, k.slab, outer);
        ASSERT_GT(in.pixels, 100);
        ASSERT_GT(out.pixels, 100);
        const double tolerance = std::max(0.005, 5.0 * noise);
        EXPECT_NEAR(whole.value(), 1.0, tolerance) << "measured " << whole.measured << " predicted "
                                                   << whole.predicted;
        EXPECT_NEAR(in.value(), 1.0, 3.0 * tolerance);
        EXPECT_NEAR(out.value(), 1.0, 3.0 * tolerance);
    }
}

// A white, non-absorbing medium in a uniform dome is a furnace: every
// scattering keeps the path's weight (albedo 1) and every path ends in the
// dome, so the box disappears, however dense. With absorption as strong as
// the scattering (albedo 1/2), light scattered into the view lifts the image
// above the unscattered transmittance exp(-sigma_t d) but below the dome.
TEST(VolumetricRender, ScatteringMediumInUniformDome)
{
    const LinearImage reference = render(-1, "volref");
    ASSERT_FALSE(reference.empty());
    auto ratio = [&](const LinearImage& image) {
        double a = 0, b = 0;
        for (int y = 1; y < image.height - 1; ++y)
            for (int x = 1; x < image.width - 1; ++x) {
                a += image.grey(x, y);
                b += reference.grey(x, y);
            }
        return a / b;
    };
    for (const double density : {10.0, 30.0}) {
        SCOPED_TRACE(density);
        const LinearImage image = render(0, "volfurnace", density);
        ASSERT_FALSE(image.empty());
        EXPECT_NEAR(ratio(image), 1.0, 1e-3);
    }
    // sigma_s = sigma_a = 1: sigma_t d = 2 on the axis.
    const LinearImage image = render(10, "volgrey", 10);
    ASSERT_FALSE(image.empty());
    const double r = ratio(image);
    EXPECT_GT(r, 1.5 * std::exp(-2.0 * Slab().depth));
    EXPECT_LT(r, 0.9);
}

} // namespace
