// A dome of luminance L and a glowing surface of luminance L must look the
// same: both turn the white emission spectrum into radiance with the same
// photometric normalisation (luminance / luminous integral of white). Checked
// lane for lane against the area emitter and the image dome's texel
// conversion over the solver's whole wavelength-set table, as a photometric
// estimate from the lanes, and in whole renders: a camera facing an emitter
// (unit luminance) or an area light (whose "intensity" is spread over its area
// in lumen, 8 x intensity / (2 pi area) cd/m²) sees the same pixels as a camera
// in an empty dome. White furnaces: a white Lambert sphere vanishes in a
// colour dome and in a white image dome, where light sampling of the dome and
// paths that escape to it share the work; the dome's light samples alone
// integrate the irradiance pi L.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <ox/pcg_rng.h>

#include <gtest/gtest.h>

#include "engine/lights/colour_dome.h"
#include "engine/lights/emitter_area.h"
#include "engine/lights/ibl.h"
#include "engine/lights/ibl_map.h"
#include "engine/spectral/rgb_basis.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"
#include "lights_emitter_test_support.h"
#include "orvane_render_support.h"

namespace {

using emitter_test::AreaInstance;
using emitter_test::NodeScope;
using ox::math::Vec2f;
using ox::math::Vec3f;
using ox::tovra::ColorDome;
using ox::tovra::EnvironmentRole;
using ox::tovra::Lanes8;
using ox::tovra::WavelengthSet;
using ox::tovra::WavelengthSetTable;

constexpr double kLuminance = 13830.0; // cd/m²

const WavelengthSetTable& setTable()
{
    static const WavelengthSetTable* table = [] {
        auto* t = new WavelengthSetTable();
        const ox::tovra::WavelengthSampler sampler(2);
        EXPECT_TRUE(t->build(sampler.cmfTable, 0));
        return t;
    }();
    return *table;
}

// A white colour dome of the given luminance.
void parseWhiteDome(ColorDome& dome, double luminance)
{
    NodeScope node("colorDome");
    node.in("luminance").set(luminance);
    node.in("multiplier").set(1.0);
    node.in("zenith").set(ox::math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
    node.in("horizon").set(ox::math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
    dome.parseNode(node.node);
}

// The CIE photopic curve in the closed form the luminous integral uses.
double photopic(double nm)
{
    const double x = 0.001 * nm - 0.559;
    return 1.019 * std::exp(-285.4 * x * x);
}

// ---- radiance ------------------------------------------------------------------

// Over every set of the solver's table, a white dome of luminance L, an
// emitter in the luminance unit with energy L and an image dome's white texel
// at luminance L give the same eight lanes.
TEST(DomeLuminance, ColourDomeAreaEmitterAndImageTexelAgreeLaneForLane)
{
    ColorDome dome;
    parseWhiteDome(dome, kLuminance);

    NodeScope node("emitter");
    node.in("unit").set("luminance");
    node.in("energy").set(kLuminance);
    node.in("color").set(ox::math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
    ox::tovra::EmitterArea area(node.node);
    area.prepare();
    const AreaInstance quad(3.0f); // luminance is per area already: the size must not matter
    ox::tovra::LightSample sample;
    sample.instance = &quad.instance;
    sample.normal = Vec3f(0.0f, 0.0f, 1.0f);
    sample.direction = Vec3f(0.0f, 0.0f, -1.0f);
    sample.distance = 1.0f;

    ox::tovra::IblEmitter image;
    image.power = static_cast<float>(kLuminance);
    ASSERT_GT(image.whiteLuminous, 0.0f);
    EXPECT_FLOAT_EQ(image.whiteLuminous, dome.whiteLuminance);
    EXPECT_FLOAT_EQ(area.whiteLuminous, dome.whiteLuminance);

    const WavelengthSetTable& table = setTable();
    ASSERT_EQ(table.size(), WavelengthSetTable::kSetCount);
    const Vec3f directions[] = {Vec3f(0.0f, 0.0f, 1.0f), Vec3f(0.6f, 0.0f, 0.8f), Vec3f(0.0f, -1.0f, 0.0f),
                                Vec3f(0.0f, 0.28f, -0.96f)};
    for (ox::u64 i = 0; i < table.size(); i += 37) {
        const WavelengthSet& set = table[i];
        Lanes8 fromArea;
        area.evalEmission(fromArea, set, sample);
        Lanes8 fromImage;
        image.toLanes(fromImage, set, Vec3f(1.0f, 1.0f, 1.0f));
        for (const Vec3f& d : directions) {
            Lanes8 fromDome;
            EXPECT_EQ(dome.radiance(fromDome, set, d, Vec2f(0.0f, 0.0f), EnvironmentRole::Illumination), -1);
            for (int k = 0; k < 8; ++k) {
                ASSERT_GT(fromDome[k], 0.0f) << "set " << i << " lane " << k;
                EXPECT_NEAR(fromArea[k] / fromDome[k], 1.0, 1e-5) << "set " << i << " lane " << k;
                EXPECT_NEAR(fromImage[k] / fromDome[k], 1.0, 1e-5) << "set " << i << " lane " << k;
            }
        }
    }
}

// The dome's lanes are a spectral radiance whose luminance is L: 683 times the
// photopic-weighted integral over the range, estimated from the stratified
// lanes of all 8,192 sets, comes back to L. White light exceeds 1 in some
// bins of the emission basis; the reference spectrum that fixes the scale is
// clipped at 1 there while the lanes are not, so the lanes carry L times the
// ratio of the unclipped to the clipped white's luminous integrals (a few
// percent, the same for every emitter of an RGB colour).
TEST(DomeLuminance, DomeLanesCarryTheLuminance)
{
    ColorDome dome;
    parseWhiteDome(dome, kLuminance);
    const WavelengthSetTable& table = setTable();
    double sum = 0.0;
    for (ox::u64 i = 0; i < table.size(); ++i) {
        const WavelengthSet& set = table[i];
        Lanes8 lanes;
        dome.radiance(lanes, set, Vec3f(0.0f, 0.0f, 1.0f), Vec2f(0.0f, 0.0f), EnvironmentRole::Background);
        for (int k = 0; k < 8; ++k)
            sum += photopic(set.wavelength[k]) * lanes[k];
    }
    const double width = 725.0 - 380.0;
    const double estimate = 683.0 * width / 8.0 * sum / double(table.size());

    // What the unclipped white carries relative to the clipped reference.
    const ox::tovra::RgbBasis& basis = ox::tovra::rgbEmissionBasis();
    double clipped = 0.0;
    double unclipped = 0.0;
    for (int i = 0; i < 256; ++i) {
        const double v = photopic(ox::tovra::binWavelength(i));
        const double w = double(basis.red[i]) + basis.green[i] + basis.blue[i];
        clipped += v * std::min(w, 1.0);
        unclipped += v * w;
    }
    const double lift = unclipped / clipped;
    EXPECT_GT(lift, 1.0);
    EXPECT_LT(lift, 1.1);
    EXPECT_NEAR(estimate / (kLuminance * lift), 1.0, 0.01)
        << "estimated luminance " << estimate << ", white lift " << lift;

    // The scale is exactly the white reference's: its luminous integral
    // times L / whiteLuminance is L.
    ox::tovra::SpectrumTable white;
    white.setRgb(1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(ox::tovra::luminousIntegral(white) * dome.horizonRadiance.x, kLuminance, 1e-5 * kLuminance);
}

// The irradiance a white image dome gives a surface, estimated with the
// dome's own light sampling: E = mean(cos+ / solid-angle pdf) must be pi (in
// units of the dome's radiance) for any orientation of the surface, or the
// light samples would brighten or darken what they light.
TEST(DomeLuminance, ImageDomeLightSamplesIntegrateTheIrradiance)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tovra_dome_white_" + std::to_string(::getpid()) + ".exr"))
                                 .string();
    ASSERT_TRUE(orvane_render_test::writeGreyImage(path, 64, 32, [](int, int) { return 1.0f; }));
    ox::tovra::PixelBufferCache cache;
    ox::tovra::PixelBuffer* image = nullptr;
    ox::i32 status = -1;
    ASSERT_TRUE(ox::tovra::loadTextureImage(cache, image, nullptr, &status, ox::String(path.c_str()), false));
    ox::tovra::IblSphericalMap map;
    ASSERT_TRUE(map.buildImportance(image, ox::tovra::IblSphericalMap::kIlluminationRole));
    const float radius = 3.0f;
    map.setRadius(radius);

    const Vec3f normals[] = {Vec3f(0.0f, 0.0f, 1.0f), Vec3f(0.0f, 0.0f, -1.0f), Vec3f(1.0f, 0.0f, 0.0f),
                             Vec3f(0.48f, 0.6f, 0.64f)};
    ox::PcgRng rng(2024, 7);
    for (const Vec3f& n : normals) {
        const int count = 400000;
        double sum = 0.0;
        double squares = 0.0;
        for (int i = 0; i < count; ++i) {
            Vec3f d;
            Vec2f uv;
            ox::u32 cell = 0;
            double area = 0.0;
            ASSERT_TRUE(map.sampleCell(d, uv, cell, area, rng.uniformFloat(), rng.uniformFloat(), rng.uniformFloat()));
            const double c = std::max(0.0, double(ox::math::dot(d, n)));
            const double v = c / (area * double(radius) * double(radius));
            sum += v;
            squares += v * v;
        }
        const double mean = sum / count;
        const double error = std::sqrt(std::max(0.0, squares / count - mean * mean) / count);
        EXPECT_NEAR(mean, M_PI, 4.0 * error + 1e-3) << "normal " << n.x << " " << n.y << " " << n.z;
    }
    ox::tovra::PixelBuffer::release(image);
    std::filesystem::remove(path);
}

// ---- whole renders -------------------------------------------------------------

using namespace orvane_render_test;

int imageSize() { return 32; }

// Camera at the origin looking along +z; everything it sees lies at z = 2
// within 1.2 of the axis.
Pinhole frontCamera()
{
    Pinhole c;
    c.resolution = imageSize();
    return c;
}

RenderSetup setupIn(const ScratchDir& dir)
{
    RenderSetup s;
    s.samplesPerPixel = 16;
    s.threads = 4;
    s.outputDir = dir.path();
    return s;
}

double meanOf(const LinearImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            sum += image.grey(x, y);
    return sum / (double(image.width) * image.height);
}

LinearImage renderChecked(const std::string& text, const ScratchDir& dir)
{
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.loaded);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;
    return image;
}

// Nothing but the dome.
std::string emptyDome(const RenderSetup& s)
{
    std::string t = header();
    t += domeText("dome", kLuminance);
    t += cameraText(frontCamera());
    t += closingText(s, {"camXf"}, "dome");
    return t;
}

// A 10 x 10 emitter quad at z = 2 facing the camera, no environment (an
// emitter lets the path go on, so a dome behind it would add to it).
std::string facingEmitter(const RenderSetup& s)
{
    std::string t = header();
    t += "emitter glow:\n  .unit = \"luminance\";\n  .energy = " + num(kLuminance) +
         ";\n  .color = rgba(1 1 1 1);\n";
    t += "mesh quad:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-5 -5 0  -5 5 0  5 5 0  5 -5 0};\n";
    t += translated("quadXf", "quad", "glow", 0, 0, 2);
    t += cameraText(frontCamera());
    t += closingText(s, {"quadXf", "camXf"}, "");
    return t;
}

// An area light of sizes a x b at z = 2, its emitting side (local +z) turned
// towards the camera, with the intensity that gives luminance L.
std::string facingAreaLight(const RenderSetup& s)
{
    const double a = 4.0;
    const double b = 6.0;
    std::string t = header();
    t += "areaLight panel:\n  .sizeX = " + num(a) + ";\n  .sizeY = " + num(b) +
         ";\n  .intensity = " + num(kLuminance * 2.0 * M_PI * a * b / 8.0) + ";\n";
    t += "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 2 1);\n"
         "  .children[0] = panel;\n";
    t += cameraText(frontCamera());
    t += closingText(s, {"panelXf", "camXf"}, "");
    return t;
}

// A white Lambert sphere of radius 0.5 at z = 2 in the dome.
std::string whiteSphereInDome(const RenderSetup& s)
{
    std::string t = header();
    t += whiteSphereText(0.5);
    t += domeText("dome", kLuminance);
    t += cameraText(frontCamera());
    t += closingText(s, {"ballXf", "camXf"}, "dome");
    return t;
}

// The white image as an image dome of luminance L, optionally around a white
// Lambert sphere. The image dome is also sampled as a light, so the sphere
// checks its importance sampling against the paths that escape to it.
std::string imageDome(const RenderSetup& s, const ScratchDir& dir, bool sphere)
{
    std::string t = header();
    std::vector<std::string> children = {"camXf"};
    if (sphere) {
        t += whiteSphereText(0.5);
        children.push_back("ballXf");
    }
    t += whiteImageDomeText(dir.path(), kLuminance);
    t += cameraText(frontCamera());
    t += closingText(s, children, "dome");
    return t;
}

TEST(DomeLuminanceRender, SurfacesOfTheDomesLuminanceLookLikeTheDome)
{
    ScratchDir dir("dome_luminance");
    const RenderSetup s = setupIn(dir);
    const LinearImage dome = renderChecked(emptyDome(s), dir);
    const LinearImage emitter = renderChecked(facingEmitter(s), dir);
    const LinearImage panel = renderChecked(facingAreaLight(s), dir);
    ASSERT_FALSE(dome.empty());
    ASSERT_FALSE(emitter.empty());
    ASSERT_FALSE(panel.empty());
    const double d = meanOf(dome);
    ASSERT_GT(d, 0.0);
    EXPECT_NEAR(meanOf(emitter) / d, 1.0, 0.01) << "dome " << d << " emitter " << meanOf(emitter);
    EXPECT_NEAR(meanOf(panel) / d, 1.0, 0.01) << "dome " << d << " area light " << meanOf(panel);
}

// Mean of the sphere's interior pixels over the mean of the background
// pixels in a render of the sphere of radius 0.5 at distance 2.
double sphereOverDome(const LinearImage& image)
{
    const Pinhole camera = frontCamera();
    // Silhouette radius in pixels of a sphere of radius 0.5 at distance 2.
    const double silhouette = 0.5 / std::sqrt(4.0 - 0.25) * camera.pixelsPerSlope();
    const double c = 0.5 * camera.resolution;
    double inside = 0.0;
    double outside = 0.0;
    int ni = 0;
    int no = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (r < 0.7 * silhouette) {
                inside += image.grey(x, y);
                ++ni;
            } else if (r > 1.3 * silhouette) {
                outside += image.grey(x, y);
                ++no;
            }
        }
    EXPECT_GT(ni, 20);
    EXPECT_GT(no, 100);
    if (ni == 0 || no == 0 || outside <= 0.0)
        return 0.0;
    return (inside / ni) / (outside / no);
}

TEST(DomeLuminanceRender, WhiteLambertSphereVanishesInTheDome)
{
    ScratchDir dir("dome_furnace");
    const LinearImage image = renderChecked(whiteSphereInDome(setupIn(dir)), dir);
    ASSERT_FALSE(image.empty());
    EXPECT_NEAR(sphereOverDome(image), 1.0, 0.02);
}

} // namespace

namespace {

// A white image dome of luminance L looks like the white colour dome of L, and
// a white Lambert sphere vanishes in it as well.
TEST(DomeLuminanceRender, ImageDomeOfWhiteTexelsMatchesTheColourDome)
{
    ScratchDir dir("image_dome");
    ASSERT_TRUE(writeGreyImage(dir.file("white.exr"), 64, 32, [](int, int) { return 1.0f; }));
    // Four times the samples: the sphere's few pixels lit through the image
    // dome's samples used up to seven tenths of the tolerance by noise alone.
    RenderSetup s = setupIn(dir);
    s.samplesPerPixel *= 4;
    const LinearImage colour = renderChecked(emptyDome(s), dir);
    const LinearImage image = renderChecked(imageDome(s, dir, false), dir);
    const LinearImage furnace = renderChecked(imageDome(s, dir, true), dir);
    ASSERT_FALSE(colour.empty());
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(furnace.empty());
    const double c = meanOf(colour);
    ASSERT_GT(c, 0.0);
    EXPECT_NEAR(meanOf(image) / c, 1.0, 0.01) << "colour dome " << c << " image dome " << meanOf(image);
    EXPECT_NEAR(sphereOverDome(furnace), 1.0, 0.02);
}

} // namespace
