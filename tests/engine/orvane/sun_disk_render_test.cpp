// The sun's disk, which the world's ray tracing scene does not hold, shows
// where the sun stands: a long lens looking at the sun of a sky dome sees a
// disk of the sun's angular size whose pixels carry the solar model's
// radiance, against the sky model's radiance beside it; a mirror shows the
// same disk; a camera turned away from the sun sees only sky.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/lights/emitter_directional.h"
#include "engine/lights/sky_dome.h"
#include "engine/spectral/wavelength.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::math::Vec3f;
using Rgb = std::array<double, 3>;

constexpr int kSize = 48;
// A 2 m lens on a 24 mm film: 4000 pixels per unit slope, so the reference
// sun (0.5327 degrees) is a disk of about 18.6 pixels' radius.
constexpr double kFocalMm = 2000;

struct Frame {
    double rows[3][3];
};

Vec3f unit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return Vec3f(float(x / l), float(y / l), float(z / l));
}

// An orthonormal frame whose third row is w.
Frame frameAlong(const Vec3f& w)
{
    const double wz[3] = {w.x, w.y, w.z};
    // The horizontal axis perpendicular to w, then the third by the cross product.
    double u[3] = {-wz[1], wz[0], 0.0};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    for (double& c : u)
        c /= lu;
    const double v[3] = {wz[1] * u[2] - wz[2] * u[1], wz[2] * u[0] - wz[0] * u[2], wz[0] * u[1] - wz[1] * u[0]};
    Frame f{};
    for (int j = 0; j < 3; ++j) {
        f.rows[0][j] = u[j];
        f.rows[1][j] = v[j];
        f.rows[2][j] = wz[j];
    }
    return f;
}

std::string rowsText(const Frame& f, const double position[3])
{
    std::string t = "mat4(";
    for (int i = 0; i < 3; ++i)
        t += num(f.rows[i][0]) + " " + num(f.rows[i][1]) + " " + num(f.rows[i][2]) + " 0  ";
    return t + num(position[0]) + " " + num(position[1]) + " " + num(position[2]) + " 1)";
}

Pinhole longLens(const Vec3f& view)
{
    Pinhole c;
    c.resolution = kSize;
    c.focalMm = kFocalMm;
    const Frame f = frameAlong(view);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.rows[i][j] = f.rows[i][j];
    return c;
}

// A sky dome whose sun stands towards `towardSun` (given by an orientation
// whose third row is the direction sunlight travels), seen by `camera`;
// `extra` adds nodes and `children` root children.
std::string skyScene(const RenderSetup& s, const Pinhole& camera, const Vec3f& towardSun, const std::string& extra,
                     std::vector<std::string> children)
{
    const double origin[3] = {0, 0, 0};
    std::string t = header();
    t += "xform sunDirXf:\n  .steps[0].xform = " + rowsText(frameAlong(-towardSun), origin) + ";\n";
    t += "skyDome sky:\n  .turbidity = 3;\n  .lowerDome = \"black\";\n  .direction = sunDirXf;\n";
    // A small ball behind the camera gives the world its size, by which the
    // distant disks are placed.
    t += whiteSphereText(0.5);
    t += extra;
    t += cameraText(camera);
    children.push_back("ballXf");
    children.push_back("camXf");
    children.push_back("sunDirXf");
    return t + closingText(s, children, "sky");
}

// The model the scene's sky and sun are made of, outside the engine scene.
struct SkyModel {
    explicit SkyModel(const Vec3f& towardSun)
    {
        sky.parseNode(ox::tovra_sdk::Node());
        sky.sun.setValues(towardSun, float(ox::tovra::kReferenceSunDegrees * ox::tovra::kDegreesToRadians), 1.0f,
                          0.0f);
        sky.prepareStates();
        sets.build(ox::tovra::WavelengthSampler(2).cmfTable, 0);
    }

    // Linear sRGB of the sky (sun = false) or the sun's disk towards d,
    // averaged over the solver's wavelength sets.
    Rgb rgb(const Vec3f& d, bool sun) const
    {
        double xyz[3] = {0, 0, 0};
        const double power = ox::tovra::directionalSizeRatio(ox::tovra::kReferenceSunDegrees);
        for (ox::u64 i = 0; i < sets.size(); ++i) {
            ox::tovra::Lanes8 l;
            if (sun)
                sky.sunRadiance(l, sets[i], d, float(power));
            else
                sky.radiance(l, sets[i], d, ox::math::Vec2f(0, 0), ox::tovra::EnvironmentRole::Background);
            const Vec3f x = ox::tovra::lanesToXyz(l, sets[i]);
            xyz[0] += x.x;
            xyz[1] += x.y;
            xyz[2] += x.z;
        }
        for (double& v : xyz)
            v /= double(sets.size());
        return {3.2404542 * xyz[0] - 1.5371385 * xyz[1] - 0.4985314 * xyz[2],
                -0.969266 * xyz[0] + 1.8760108 * xyz[1] + 0.041556 * xyz[2],
                0.0556434 * xyz[0] - 0.2040259 * xyz[1] + 1.0572252 * xyz[2]};
    }

    ox::tovra::HosekSky sky;
    ox::tovra::WavelengthSetTable sets;
};

// The normal of the flat mirror the camera sees the sky in; zero: none.
Vec3f gMirror(0.0f, 0.0f, 0.0f);

// The unit world direction pixel (x, y)'s centre sees (after the mirror).
Vec3f pixelDirection(const Pinhole& c, int x, int y)
{
    double p[3];
    c.unproject(x + 0.5, y + 0.5, 1.0, p);
    const Vec3f d = unit(p[0] - c.position[0], p[1] - c.position[1], p[2] - c.position[2]);
    const float k = 2.0f * (d.x * gMirror.x + d.y * gMirror.y + d.z * gMirror.z);
    return d - gMirror * k;
}

// Angle (rad) between pixel (x, y)'s direction and d.
double angleTo(const Pinhole& c, int x, int y, const Vec3f& d)
{
    const Vec3f e = pixelDirection(c, x, y);
    return std::acos(std::clamp(double(e.x * d.x + e.y * d.y + e.z * d.z), -1.0, 1.0));
}

// Sums of measured and expected pixels over the pixels whose angle to the
// sun lies in [lo, hi).
struct Ring {
    Rgb measured{0, 0, 0};
    Rgb expected{0, 0, 0};
    int pixels = 0;
};

Ring ring(const LinearImage& image, const Pinhole& c, const SkyModel& model, const Vec3f& towardSun, double lo,
          double hi, bool sun)
{
    Ring r;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double a = angleTo(c, x, y, towardSun);
            if (a < lo || a >= hi)
                continue;
            const Rgb e = model.rgb(pixelDirection(c, x, y), sun);
            for (int k = 0; k < 3; ++k) {
                r.measured[k] += image.at(x, y)[k];
                r.expected[k] += e[k];
            }
            ++r.pixels;
        }
    return r;
}

const Vec3f kTowardSun = unit(0.3, 0.5, 0.6);
const double kSunRadius = 0.5 * ox::tovra::kReferenceSunDegrees * ox::tovra::kDegreesToRadians;

LinearImage render(const std::string& text, const ScratchDir& dir)
{
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty()) << (info.errors.empty() ? "" : info.errors.front());
    return image;
}

// The disk against the sky in `image`: the sky well outside it fixes the
// film's scale per channel, the disk's inner part carries the solar model,
// and the light above the sky over the image is the model summed over the
// pixels whose centres see the disk.
void expectSunDisk(const LinearImage& image, const Pinhole& camera)
{
    ASSERT_EQ(image.width, kSize);
    const SkyModel model(kTowardSun);
    const Ring sky = ring(image, camera, model, kTowardSun, 1.25 * kSunRadius, 10.0, false);
    ASSERT_GT(sky.pixels, 100);
    // The rim is shared with the sky by the pixel filter.
    const Ring disk = ring(image, camera, model, kTowardSun, 0.0, 0.6 * kSunRadius, true);
    ASSERT_GT(disk.pixels, 300);
    for (int k = 0; k < 3; ++k) {
        ASSERT_GT(sky.measured[k], 0.0);
        const double scale = sky.measured[k] / sky.expected[k];
        const double ratio = disk.measured[k] / (disk.expected[k] * scale);
        EXPECT_NEAR(ratio, 1.0, 0.02) << "channel " << k;
    }
    const Ring all = ring(image, camera, model, kTowardSun, 0.0, 10.0, false);
    const Ring inside = ring(image, camera, model, kTowardSun, 0.0, kSunRadius, true);
    const double scale = sky.measured[1] / sky.expected[1];
    EXPECT_NEAR((all.measured[1] - all.expected[1] * scale) / (inside.expected[1] * scale), 1.0, 0.03);
}

RenderSetup setupIn(const ScratchDir& dir)
{
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 16 : 64;
    setup.threads = 4;
    setup.outputDir = dir.path();
    return setup;
}

TEST(SunDiskRender, DiskShowsTheSolarRadianceAgainstTheSky)
{
    ScratchDir dir("sundisk");
    gMirror = Vec3f(0.0f, 0.0f, 0.0f);
    const Pinhole camera = longLens(kTowardSun);
    expectSunDisk(render(skyScene(setupIn(dir), camera, kTowardSun, "", {}), dir), camera);
}

TEST(SunDiskRender, MirrorShowsTheDisk)
{
    // A white perfect mirror 5 units ahead of a camera looking north and
    // a little down turns its view towards the sun.
    ScratchDir dir("sundisk_mirror");
    const Vec3f view = unit(0.0, 1.0, -0.1);
    const Vec3f n = unit(kTowardSun.x - view.x, kTowardSun.y - view.y, kTowardSun.z - view.z);
    const Frame f = frameAlong(n);
    const double at[3] = {5.0 * view.x, 5.0 * view.y, 5.0 * view.z};
    std::string mirror = "conductor chrome:\n  .roughness = 0;\n  .reflectance = rgba(1 1 1 1);\n";
    mirror += "plane glass:\n  .sizeX = 2;\n  .sizeY = 2;\n";
    mirror += "xform glassXf:\n  .material = chrome;\n  .steps[0].xform = " + rowsText(f, at) +
              ";\n  .children[0] = glass;\n";
    const Pinhole camera = longLens(view);
    gMirror = n;
    const LinearImage image = render(skyScene(setupIn(dir), camera, kTowardSun, mirror, {"glassXf"}), dir);
    expectSunDisk(image, camera);
    gMirror = Vec3f(0.0f, 0.0f, 0.0f);
}

TEST(SunDiskRender, CameraTurnedAwaySeesOnlySky)
{
    ScratchDir dir("sundisk_away");
    RenderSetup setup;
    setup.samplesPerPixel = 16;
    setup.threads = 4;
    setup.outputDir = dir.path();
    // Two degrees beside the sun: the image spans 0.69 degrees.
    const Vec3f view = unit(0.3, 0.5 + 0.035, 0.6);
    const Pinhole camera = longLens(view);
    const LinearImage image = render(skyScene(setup, camera, kTowardSun, "", {}), dir);
    ASSERT_EQ(image.width, kSize);
    const SkyModel model(kTowardSun);
    const Ring sky = ring(image, camera, model, kTowardSun, 0.0, 10.0, false);
    ASSERT_EQ(sky.pixels, kSize * kSize);
    double worst = 0.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Rgb e = model.rgb(pixelDirection(camera, x, y), false);
            const double scale = sky.measured[1] / sky.expected[1];
            worst = std::max(worst, double(image.at(x, y)[1]) / (e[1] * scale));
        }
    EXPECT_LT(worst, 1.1) << "a pixel far brighter than the sky";
}

} // namespace
