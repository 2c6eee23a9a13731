// The image dome's spherical map: the latitude-longitude mapping and its
// inverse, the placement (rotation, scale, offset), the row weights, and the
// importance sampling of test images written here and loaded through the
// image cache.

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "camera_test_support.h"
#include "log_capture_support.h"
#include "../sdk/fifo_files.h"
#include "../sdk/hostile_image_files.h"
#include "chi_square.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/ibl.h"
#include "engine/lights/ibl_map.h"

namespace ox::tovra {
namespace {

constexpr float kBelowOne = 0.99999994f;

math::Vec3d uniformSphere(float a, float b)
{
    const double z = 1 - 2 * double(a);
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    const double phi = 2 * std::numbers::pi * double(b);
    return {r * std::cos(phi), r * std::sin(phi), z};
}

u32 cellOf(const math::Vec2f& uv)
{
    return std::min<u32>(u32(uv.y * 1024.0f), 1023) * 2048 + std::min<u32>(u32(uv.x * 2048.0f), 2047);
}

// Writes RGB float pixels (rows top first) to a temporary file, loads them
// through the image cache and keeps the holder for the test.
class IblImage {
public:
    IblImage(const std::string& name, int width, int height, const std::vector<float>& rgb)
    {
        path = std::filesystem::temp_directory_path() / ("tovra_ibl_" + name + ".exr");
        OIIO::ImageBuf image(OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::FLOAT),
                             const_cast<float*>(rgb.data()));
        EXPECT_TRUE(image.write(path.string()));
        i32 status = -1;
        EXPECT_TRUE(loadTextureImage(cache, buffer, nullptr, &status, String(path.string().c_str()), false));
    }
    ~IblImage()
    {
        PixelBuffer::release(buffer);
        std::filesystem::remove(path);
    }

    PixelBufferCache cache;
    PixelBuffer* buffer = nullptr;
    std::filesystem::path path;
};

std::unique_ptr<IblSphericalMap> mapOf(const PixelBuffer* image, float radius = 1.0f)
{
    auto map = std::make_unique<IblSphericalMap>();
    map->buildImportance(image, IblSphericalMap::kIlluminationRole);
    map->setRadius(radius);
    return map;
}

TEST(IblMapping, PolesAndRoundTripOfThePlainMapping)
{
    const math::Vec2f up = directionToSphericalUv({0, 0, 1});
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(directionToSphericalUv({0, 0, -1}).y, kBelowOne);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const math::Vec3d d = uniformSphere(uniform(rng), uniform(rng));
        const math::Vec2f uv = directionToSphericalUv(d);
        ASSERT_GE(uv.x, 0.0f);
        ASSERT_LT(uv.x, 1.0f);
        ASSERT_GE(uv.y, 0.0f);
        ASSERT_LT(uv.y, 1.0f);
        const math::Vec3f back = sphericalUvToDirection(uv.x, uv.y);
        EXPECT_NEAR(back.x, d.x, 2e-3) << i;
        EXPECT_NEAR(back.y, d.y, 2e-3) << i;
        EXPECT_NEAR(back.z, d.z, 2e-3) << i;
    }
}

struct MappingCase {
    const char* name;
    math::Vec2d scale;
    math::Vec2d offset;
    double angle; // rotation about z, radians
};

class IblCellRoundTrip : public ::testing::TestWithParam<MappingCase> {};

TEST_P(IblCellRoundTrip, CellCentreMapsBackToItsCell)
{
    const MappingCase& c = GetParam();
    IblSphericalMap map;
    math::Mat3d xform = math::Mat3d::identity();
    xform[0][0] = std::cos(c.angle);
    xform[0][1] = -std::sin(c.angle);
    xform[1][0] = std::sin(c.angle);
    xform[1][1] = std::cos(c.angle);
    map.setMapping(c.scale, c.offset, xform);
    EXPECT_EQ(map.rotationFlag, c.angle != 0 ? 1 : 0);

    std::mt19937 rng(11);
    std::uniform_int_distribution<u32> cells(0, IblSphericalMap::kCellCount - 1);
    int mismatches = 0;
    for (int i = 0; i < 4000; ++i) {
        const u32 cell = cells(rng);
        math::Vec2f uv;
        const math::Vec3f d = map.cellToDirection(uv, cell, 0.5f, 0.5f);
        // Next to the poles a cell is narrower in φ than f32 directions
        // resolve.
        if (std::abs(d.z) > 0.98f)
            continue;
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-5);
        EXPECT_EQ(cellOf(uv), cell);
        const math::Vec2f back = map.directionToUv({d.x, d.y, d.z});
        if (cellOf(back) != cell) {
            ++mismatches;
            ADD_FAILURE() << cell << " -> " << cellOf(back) << " d " << d.x << " " << d.y << " " << d.z;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Mappings, IblCellRoundTrip,
                         ::testing::Values(MappingCase{"identity", {1, 1}, {0, 0}, 0.0},
                                           MappingCase{"scaleU200", {2, 1}, {0, 0}, 0.0},
                                           MappingCase{"offset", {1, 1}, {0.3, 0.1}, 0.0},
                                           MappingCase{"rotated", {1, 1}, {0, 0}, 0.7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IblMapping, TinyScaleAndSingularRotationAreSafe)
{
    IblSphericalMap map;
    math::Mat3d singular;
    map.setMapping({0, 1}, {0, 0}, singular);
    EXPECT_FLOAT_EQ(map.imageScale.x, 1e-4f);
    EXPECT_EQ(map.mappingFlag, 1);
    EXPECT_EQ(map.rotationFlag, 0);
}

// A scale or offset that is not finite (or too large for a float) leaves
// its component unmapped, so every direction still sees a texel.
TEST(IblMapping, ScaleOrOffsetThatIsNotFiniteIsLeftUnmapped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        math::Vec2d scale, offset;
    } cases[] = {{{inf, 1}, {0, 0}}, {{1, -inf}, {0, 0}}, {{nan, 1}, {0, 0}}, {{1, 1}, {inf, nan}}, {{1e300, 1}, {0, 0}}};
    for (const auto& c : cases) {
        IblSphericalMap map;
        map.setMapping(c.scale, c.offset, math::Mat3d::identity());
        EXPECT_EQ(map.mappingFlag, 0);
        for (float a : {0.1f, 0.5f, 0.9f}) {
            const math::Vec2f uv = map.directionToUv(uniformSphere(a, 0.3f));
            EXPECT_TRUE(uv.x >= 0.0f && uv.x < 1.0f && uv.y >= 0.0f && uv.y < 1.0f) << uv.x << " " << uv.y;
        }
    }
}

// Image coordinates outside [0, 1), or not numbers, fall in an edge cell.
TEST(IblMapping, CoordinatesOutsideTheImageTakeTheNearestEdgeCell)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const u32 last = IblSphericalMap::kColumns - 1;
    const u32 lastRow = (IblSphericalMap::kRows - 1) * IblSphericalMap::kColumns;
    EXPECT_EQ(IblSphericalMap::cellOf({nan, nan}), 0u);
    EXPECT_EQ(IblSphericalMap::cellOf({-inf, -1e30f}), 0u);
    EXPECT_EQ(IblSphericalMap::cellOf({inf, 1e30f}), lastRow + last);
    EXPECT_EQ(IblSphericalMap::cellOf({1.0f, 0.0f}), last);
    EXPECT_EQ(IblSphericalMap::cellOf({0.5f, 0.5f}), IblSphericalMap::kColumns * (IblSphericalMap::kRows / 2) +
                                                         IblSphericalMap::kColumns / 2);
}

TEST(IblImportance, RowWeightsCoverTheSphere)
{
    IblSphericalMap map;
    map.buildImportance(nullptr, IblSphericalMap::kIlluminationRole);
    EXPECT_NEAR(map.rowWeight[0], (1 - std::cos(std::numbers::pi / 1024)) / 2, 1e-9);
    EXPECT_EQ(map.rowWeight[511], map.rowWeight[512]);
    double sum = 0;
    for (float w : map.rowWeight)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

// A 16 x 8 image of varying brightness: the cells of each pixel are sampled
// in proportion to the pixel's weight. Small whole channel values keep the
// table's f32 running sums exact (below 2^24 in all), so the cells' shares
// are exactly the pixels' weights.
std::vector<float> smoothImage(int w, int h)
{
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = 1.0f + float((x * 7 + y * 3) % 7);
            p[1] = float(x % 4);
            p[2] = 1.0f + float(y % 4);
        }
    return rgb;
}

TEST(IblImportance, CellHistogramMatchesTheImageWeights)
{
    const int w = 16, h = 8;
    const std::vector<float> rgb = smoothImage(w, h);
    IblImage image("smooth", w, h, rgb);
    ASSERT_NE(image.buffer, nullptr);
    auto map = mapOf(image.buffer, 3.0f);
    ASSERT_TRUE(map->hasImportance());
    EXPECT_FALSE(map->uniformImportance());

    // Weights computed here: pixels below the mean sum count as black, the
    // rest weigh their brightest channel. Every pixel covers 128 x 128 cells.
    double sum = 0, largest = 0;
    for (int i = 0; i < w * h; ++i) {
        const double s = double(rgb[3 * i]) + rgb[3 * i + 1] + rgb[3 * i + 2];
        sum += s;
        largest = std::max(largest, s);
    }
    std::vector<double> probabilities(size_t(w) * h);
    double total = 0;
    for (int i = 0; i < w * h; ++i) {
        const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        probabilities[i] = (r + g + b) * (w * h) < sum ? 0.0 : std::min(std::max({r, g, b}), largest);
        total += probabilities[i];
    }
    for (double& p : probabilities)
        p /= total;
    // The map's own cell probabilities agree.
    for (int i = 0; i < w * h; ++i) {
        const u32 cell = u32((i / w) * 128 + 64) * 2048 + u32((i % w) * 128 + 64);
        EXPECT_NEAR(map->cellProbability(cell) * 128 * 128, probabilities[i], 1e-7) << i;
    }

    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const double p = test::chiSquareDiscrete(
        [&]() -> int {
            math::Vec3f d;
            math::Vec2f uv;
            u32 cell = 0;
            double density = 0;
            if (!map->sampleCell(d, uv, cell, density, uniform(rng), uniform(rng), uniform(rng)))
                return -1;
            if (cellOf(uv) != cell)
                return -1;
            return int(cell >> 11) / 128 * w + int(cell & 2047) / 128;
        },
        probabilities, 200000);
    EXPECT_GT(p, 0.01);
}

TEST(IblImportance, PdfIntegratesToOneAndMatchesTheSamples)
{
    const std::vector<float> rgb = smoothImage(16, 8);
    IblImage image("pdf", 16, 8, rgb);
    auto map = mapOf(image.buffer, 2.0f);

    // ∫ pdf dω over the sphere, by stratified uniform directions.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const int n = 1000;
    double integral = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const math::Vec3d d = uniformSphere((i + uniform(rng)) / n, (j + uniform(rng)) / n);
            integral += map->solidAnglePdf(cellOf(map->directionToUv(d)));
        }
    integral *= 4 * std::numbers::pi / (double(n) * n);
    EXPECT_NEAR(integral, 1.0, 5e-3);

    // Sample densities agree with the queries: area density · R² is the
    // solid-angle density; pdfFromPoint returns the area density.
    Instance none{};
    for (int i = 0; i < 200; ++i) {
        SurfaceSample s;
        ASSERT_TRUE(map->samplePoint(s, none, uniform(rng), {uniform(rng), uniform(rng)}));
        EXPECT_NEAR(s.pdf * 4.0, map->solidAnglePdf(s.primitive), 1e-4 * s.pdf * 4.0);
        EXPECT_NEAR(map->pdfFromPoint(none, s.primitive, nullptr), s.pdf, 1e-9 * s.pdf);
        EXPECT_NEAR(s.normal.x, -s.position.x, 1e-6);
    }
}

TEST(IblImportance, OneBrightTexelIsSampledNearIt)
{
    const int w = 64, h = 32, bx = 41, by = 9;
    std::vector<float> rgb(size_t(w) * h * 3, 0.01f);
    for (int c = 0; c < 3; ++c)
        rgb[(size_t(by) * w + bx) * 3 + c] = 500.0f;
    IblImage image("bright", w, h, rgb);
    auto map = mapOf(image.buffer, 5.0f);

    // The texel's centre direction.
    const math::Vec3f centre = sphericalUvToDirection((bx + 0.5f) / w, (by + 0.5f) / h);
    // Texels are 2π/64 wide and π/32 tall: every sample lies within a texel's
    // diagonal of the centre.
    const double maxAngle = std::hypot(2 * std::numbers::pi / w, std::numbers::pi / h);

    std::mt19937 rng(6);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    SurfaceHit receiver;
    receiver.flags = SurfaceHit::kNoSurface;
    for (int i = 0; i < 5000; ++i) {
        LightSample sample;
        sample.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
        ASSERT_TRUE(map->sampleLight(sample, receiver, uniform(rng), {uniform(rng), uniform(rng)}));
        EXPECT_TRUE(sample.flags & LightSample::kUnbounded);
        const math::Vec3f d = sample.direction;
        const double cosine = double(d.x) * centre.x + double(d.y) * centre.y + double(d.z) * centre.z;
        ASSERT_GT(cosine, std::cos(maxAngle)) << i;
        const math::Vec2f uv = map->directionToUv({d.x, d.y, d.z});
        EXPECT_EQ(int(uv.x * w), bx);
        EXPECT_EQ(int(uv.y * h), by);
        EXPECT_NEAR(sample.distance, 5.0f, 1e-4f);
    }

    // A dark cell is never chosen: pdfFromPoint says so, areaPdf gives 0.
    const u32 dark = 100 * 2048 + 100;
    Instance none{};
    EXPECT_EQ(map->areaPdf(dark, none), 0.0);
    EXPECT_EQ(map->pdfFromPoint(none, dark, nullptr), -1.0);
}

struct DegenerateCase {
    const char* name;
    float value;
};

class IblDegenerateImage : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(IblDegenerateImage, SamplesTheCellsUniformly)
{
    std::vector<float> rgb(8 * 4 * 3, GetParam().value);
    IblImage image(GetParam().name, 8, 4, rgb);
    auto map = mapOf(image.buffer, 2.0f);
    ASSERT_TRUE(map->hasImportance());
    EXPECT_TRUE(map->uniformImportance());
    for (u32 cell : {0u, 2048u * 300 + 7, 2048u * 512 + 1000, IblSphericalMap::kCellCount - 1}) {
        EXPECT_EQ(map->cellProbability(cell), 1.0 / 2097152) << cell;
        const double pdf = map->solidAnglePdf(cell);
        EXPECT_TRUE(std::isfinite(pdf) && pdf > 0) << cell;
    }
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Uniform over the cells: u and v are uniform in the image.
    std::vector<double> probabilities(32, 1.0 / 32);
    const double p = test::chiSquareDiscrete(
        [&]() -> int {
            math::Vec3f d;
            math::Vec2f uv;
            u32 cell = 0;
            double density = 0;
            if (!map->sampleCell(d, uv, cell, density, uniform(rng), uniform(rng), uniform(rng)) ||
                !std::isfinite(density) || !(density > 0))
                return -1;
            return std::min(int(uv.y * 4), 3) * 8 + std::min(int(uv.x * 8), 7);
        },
        probabilities, 50000);
    EXPECT_GT(p, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Images, IblDegenerateImage,
                         ::testing::Values(DegenerateCase{"black", 0.0f},
                                           DegenerateCase{"nan", std::numeric_limits<float>::quiet_NaN()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IblImportance, OtherRolesBuildNoTables)
{
    const std::vector<float> rgb = smoothImage(16, 8);
    IblImage image("role", 16, 8, rgb);
    IblSphericalMap map;
    EXPECT_FALSE(map.buildImportance(image.buffer, 0));
    EXPECT_FALSE(map.hasImportance());
    EXPECT_TRUE(map.atInfinity);
    Instance none{};
    SurfaceSample s;
    EXPECT_FALSE(map.samplePoint(s, none, 0.5f, {0.5f, 0.5f}));
}

TEST(IblMapping, EscapedRayHitsTheSphereAtTheSceneRadius)
{
    IblSphericalMap map;
    map.setRadius(12.0f);
    EXPECT_FLOAT_EQ(map.cellAreaScale, float(12.0 * 0.006135923151542565 * 12.0));
    RayHit hit;
    const math::Vec3d d(0.6, -0.8, 0.0);
    map.hitFromDirection(hit, d, 4);
    EXPECT_EQ(hit.t, 12.0);
    EXPECT_EQ(hit.instanceIndex, 4u);
    const math::Vec2f uv = directionToSphericalUv(d);
    EXPECT_EQ(hit.u, uv.x);
    EXPECT_EQ(hit.v, uv.y);
    EXPECT_EQ(hit.primId, cellOf(uv));
}

TEST(IblTexels, FormatsDecodeToLinearRgb)
{
    PixelBuffer grey, bytes, rgba, other;
    ASSERT_TRUE(grey.allocate(PixelBuffer::packResolution(1, 1), PixelFloat));
    const float g = 0.75f;
    std::memcpy(grey.pixels, &g, 4);
    EXPECT_EQ(iblTexel(grey, 0).y, 0.75f);

    ASSERT_TRUE(bytes.allocate(PixelBuffer::packResolution(2, 1), PixelRgb8));
    const u8 b[6] = {0, 10, 255, 128, 128, 128};
    std::memcpy(bytes.pixels, b, 6);
    EXPECT_EQ(iblTexel(bytes, 0).x, 0.0f);
    EXPECT_NEAR(iblTexel(bytes, 0).y, 10 / 255.0 / 12.92, 1e-6);
    EXPECT_NEAR(iblTexel(bytes, 0).z, 1.0, 1e-5);
    EXPECT_NEAR(iblTexel(bytes, 1).x, 0.2158605, 1e-5);

    ASSERT_TRUE(rgba.allocate(PixelBuffer::packResolution(2, 1), PixelRgbaFloat));
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(rgba.pixels, f, 32);
    EXPECT_EQ(iblTexel(rgba, 1).x, 5.0f);
    EXPECT_EQ(iblTexel(rgba, 1).z, 7.0f);

    ASSERT_TRUE(other.allocate(PixelBuffer::packResolution(1, 1), PixelRgba8));
    std::memset(other.pixels, 255, 4);
    EXPECT_EQ(iblTexel(other, 0).x, 0.0f);
}

// ---- the image dome ------------------------------------------------------------

// Lanes that carry the texel's red channel times the dome's scale.
WavelengthSet redOnlySet()
{
    WavelengthSet set{};
    set.emissionBasis[0] = Lanes8::splat(1.0f);
    return set;
}

// A scene holding a 640 x 480 camera and an image dome on a 200 x 100 image
// whose texel (x, y) has red x + 1000·y + 1.
struct DomeScene {
    explicit DomeScene(const std::string& projection, const std::string& extra = std::string(),
                       bool writeImage = true)
    {
        // The process id keeps two runs of the suite at once out of each other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("tovra_dome_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        if (writeImage) {
            std::vector<float> rgb(size_t(200) * 100 * 3, 0.5f);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x)
                    rgb[(size_t(y) * 200 + x) * 3] = float(x + 1000 * y + 1);
            OIIO::ImageBuf image(OIIO::ImageSpec(200, 100, 3, OIIO::TypeDesc::FLOAT), rgb.data());
            EXPECT_TRUE(image.write((dir / "sky.exr").string()));
        }
        camera_test::CameraSettings settings;
        settings.prelude = "imageDome dome1:\n  .dir = \"" + dir.string() +
                           "\";\n  .file = \"sky\";\n  .ext = \".exr\";\n  .projection = \"" + projection + "\";\n" +
                           extra;
        scene = std::make_unique<camera_test::CameraScene>(settings);
        dome = scene->scene.findNode(String("dome1"));
        EXPECT_TRUE(bool(dome));
    }
    ~DomeScene() { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::unique_ptr<camera_test::CameraScene> scene;
    tovra_sdk::Node dome;
};

// The red channel read at a film position (background role).
float redAt(const Ibl& ibl, float fx, float fy, i32* cell = nullptr)
{
    const WavelengthSet set = redOnlySet();
    Lanes8 out{};
    const i32 c = ibl.radiance(out, set, {0.0f, 1.0f, 0.0f}, {fx, fy}, EnvironmentRole::Background);
    if (cell)
        *cell = c;
    const double scale = double(ibl.emitter.power) / ibl.emitter.whiteLuminous;
    return float(out[0] / scale);
}

TEST(IblDome, CameraStretchShowsTheWholeImage)
{
    DomeScene s("cameraStretch", "  .interpolation = \"none\";\n");
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Background);
    ASSERT_NE(ibl.emitter.image, nullptr);
    ibl.prepareFor(10.0, 640, 480);
    EXPECT_EQ(ibl.emitter.projection, kIblCameraStretch);
    EXPECT_EQ(ibl.emitter.bilinear, 0);
    // The film centre reads the image centre; corners read corner texels.
    EXPECT_NEAR(redAt(ibl, 320.0f, 240.0f), 100 + 1000 * 50 + 1, 1.0);
    EXPECT_NEAR(redAt(ibl, 0.5f, 0.5f), 1, 1e-2);
    EXPECT_NEAR(redAt(ibl, 639.5f, 479.5f), 199 + 1000 * 99 + 1, 2.0);
}

TEST(IblDome, CameraFitCentresAndCropsTheImage)
{
    DomeScene s("CAMERAFIT", "  .interpolation = \"none\";\n");
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Background);
    ASSERT_NE(ibl.emitter.image, nullptr);
    ibl.prepareFor(10.0, 640, 480);
    EXPECT_EQ(ibl.emitter.projection, kIblCameraFit);
    // A 2:1 image on a 4:3 film, overscanned: the film is 200 x 150 texels,
    // the image covers film rows 80 to 400 and the full width.
    EXPECT_NEAR(ibl.emitter.filmOffset.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ibl.emitter.filmOffset.y, -0.25f, 1e-6f);
    EXPECT_NEAR(ibl.emitter.filmScale.x * 640, 1.0f, 1e-6f);
    EXPECT_NEAR(ibl.emitter.filmScale.y * 480, 1.5f, 1e-6f);
    EXPECT_NEAR(redAt(ibl, 320.0f, 240.0f), 100 + 1000 * 50 + 1, 1.0);
    EXPECT_NEAR(redAt(ibl, 0.5f, 81.0f), 1, 1e-2);
    // Outside the image: black, but still a cell.
    i32 cell = -1;
    EXPECT_EQ(redAt(ibl, 320.0f, 40.0f, &cell), 0.0f);
    EXPECT_GE(cell, 0);
    EXPECT_EQ(redAt(ibl, 320.0f, 420.0f), 0.0f);

    // Other roles still see the sphere.
    const WavelengthSet set = redOnlySet();
    Lanes8 out{};
    const math::Vec3f d(0.0f, -1.0f, 0.0f);
    const i32 c = ibl.radiance(out, set, d, {320.0f, 40.0f}, EnvironmentRole::Reflection);
    const math::Vec2f uv = ibl.map.directionToUv({0.0, -1.0, 0.0});
    EXPECT_EQ(c, i32(cellOf(uv)));
    EXPECT_GT(out[0], 0.0f);
}

TEST(IblDome, SphericalIlluminationReadsTheSampledCellAndItsDensity)
{
    DomeScene s("spherical");
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Illumination);
    ASSERT_NE(ibl.emitter.image, nullptr);
    EXPECT_TRUE(ibl.map.hasImportance());
    EXPECT_EQ(ibl.emitter.bilinear, 1);
    ibl.prepareFor(3.0, 640, 480);
    Intersector* geometry = nullptr;
    Emitter* light = nullptr;
    EXPECT_TRUE(ibl.lightGeometry(&geometry, &light));
    EXPECT_EQ(geometry, &ibl.map);

    std::mt19937 rng(21);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    SurfaceHit receiver;
    receiver.flags = SurfaceHit::kNoSurface;
    const WavelengthSet set = redOnlySet();
    for (int i = 0; i < 200; ++i) {
        LightSample sample;
        sample.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
        ASSERT_TRUE(ibl.map.sampleLight(sample, receiver, uniform(rng), {uniform(rng), uniform(rng)}));
        // The density the environment reports for the cell is the sample's.
        EXPECT_NEAR(ibl.cellPdf(sample), sample.pdf, 1e-5f * sample.pdf);
        // Emission at the sample and radiance along its direction agree.
        Lanes8 a{}, b{};
        ibl.emitter.evalEmission(a, set, sample);
        const i32 cell = ibl.radiance(b, set, sample.direction, {0.0f, 0.0f}, EnvironmentRole::Illumination);
        if (cell == i32(sample.primitive)) {
            EXPECT_EQ(a[0], b[0]) << i;
        }
    }
    // A second set-up with the same file shares the decoded image: nothing
    // changed, the tables stay.
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Illumination);
    EXPECT_EQ(ibl.emitter.changed, 0);
}

TEST(IblDome, MissingImageLeavesTheRoleDark)
{
    DomeScene s("spherical", std::string(), false);
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Illumination);
    EXPECT_EQ(ibl.emitter.image, nullptr);
    EXPECT_EQ(ibl.emitter.changed, 1);
    EXPECT_EQ(ibl.emitter.lastStatus, TextureNotFound);
    // A dome without any file is quietly dark.
    Ibl empty;
    empty.setNodes(cache, tovra_sdk::Node(), tovra_sdk::Node(), EnvironmentRole::Background);
    EXPECT_EQ(empty.emitter.image, nullptr);
    Intersector* geometry = &ibl.map;
    Emitter* light = nullptr;
    EXPECT_FALSE(ibl.lightGeometry(&geometry, &light));
    EXPECT_EQ(geometry, nullptr);
    ibl.prepareFor(1.0, 64, 64);
    Lanes8 out = Lanes8::splat(1.0f);
    EXPECT_EQ(ibl.radiance(out, redOnlySet(), {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}, EnvironmentRole::Background), -1);
    EXPECT_EQ(out[0], 0.0f);
}

// A dome picture is bounded below the process-wide limit by what its light
// tables can use (16384 x 8192): a header claiming 17000 x 8500 (within the
// texture limit) or 100000 x 100000 is refused before anything is allocated,
// the role stays dark and the errors name the file and the claim.
TEST(IblDome, PicturesOverTheDomeLimitAreRefusedOnTheirHeader)
{
    const struct {
        std::uint32_t width, height;
        const char* claim;
    } cases[] = {{17000, 8500, "The image claims 17000 x 8500 pixels of 3 channels"},
                 {100000, 100000, "The image claims 100000 x 100000 pixels of 3 channels"}};
    for (const auto& c : cases) {
        // A file of its own per case: errors are reported once per file.
        const std::string name = "sky" + std::to_string(c.width);
        DomeScene s("spherical", "  .file = \"" + name + "\";\n  .ext = \".hdr\";\n", false);
        const std::string path = (s.dir / (name + ".hdr")).string();
        ASSERT_TRUE(hostile_images::write(path, hostile_images::hdr(c.width, c.height)));
        log_capture::LogCapture log;
        PixelBufferCache cache;
        Ibl ibl;
        ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Illumination);
        EXPECT_EQ(ibl.emitter.image, nullptr);
        EXPECT_EQ(ibl.emitter.lastStatus, TextureTooLarge) << c.claim;
        EXPECT_EQ(log.count(c.claim), 1) << c.claim;
        EXPECT_EQ(log.count("the limit is 134217728 pixels and 2 GiB. [" + std::filesystem::canonical(path).string()),
                  1)
            << c.claim;
        EXPECT_EQ(log.count("input 'file': the image '" + std::filesystem::canonical(path).string() +
                                "' is larger than an image dome may be; the dome gives no light.",
                            ox::LogType::Error),
                  1);
    }
}

// A FIFO named as the dome's picture is refused before the image library's
// open could wait for a writer: the role stays dark and the error names it.
TEST(IblDome, AFifoAsThePictureIsRefusedUnopened)
{
    DomeScene s("spherical", "  .file = \"pipe\";\n  .ext = \".hdr\";\n", false);
    fifo_files::WatchedFifo fifo((s.dir / "pipe.hdr").string());
    ASSERT_TRUE(fifo.made());
    const std::string canonical = std::filesystem::canonical(fifo.path()).string();
    log_capture::LogCapture log;
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Illumination);
    EXPECT_EQ(ibl.emitter.image, nullptr);
    EXPECT_EQ(ibl.emitter.lastStatus, TextureNotRegular);
    EXPECT_EQ(log.count("input 'file': the image '" + canonical +
                            "' is not a regular file; the dome gives no light.",
                        ox::LogType::Error),
              1);
    EXPECT_EQ(log.count("'" + canonical + "' is not a regular file but a FIFO; it is not read."), 1);
    EXPECT_EQ(fifo.opens(), 0);
}

TEST(IblDome, HemisphericalDomeIsDarkBelowTheHorizon)
{
    DomeScene s("spherical", "  .interpolation = \"BiLinear\";\n  .hemispherical = true;\n");
    PixelBufferCache cache;
    Ibl ibl;
    ibl.setNodes(cache, s.dome, tovra_sdk::Node(), EnvironmentRole::Reflection);
    ASSERT_NE(ibl.emitter.image, nullptr);
    EXPECT_EQ(ibl.emitter.bilinear, 1);
    ibl.emitter.prepare();
    EXPECT_EQ(ibl.emitter.hemispherical, 1);
    EXPECT_TRUE(ibl.emitter.emitterFlags & kTextured);
    ibl.prepareFor(1.0, 64, 64);
    const WavelengthSet set = redOnlySet();
    Lanes8 out = Lanes8::splat(1.0f);
    EXPECT_EQ(ibl.radiance(out, set, {0.6f, 0.0f, -0.8f}, {0.0f, 0.0f}, EnvironmentRole::Reflection), -1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GE(ibl.radiance(out, set, {0.6f, 0.0f, 0.8f}, {0.0f, 0.0f}, EnvironmentRole::Reflection), 0);
    EXPECT_GT(out[0], 0.0f);
    LightSample below;
    below.direction = {0.0f, 0.0f, -1.0f};
    out = Lanes8::splat(1.0f);
    ibl.emitter.evalEmission(out, set, below);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(IblDome, ClosestTexelStaysInsideTheCell)
{
    // A 4096-wide image has two texels per cell column: u on the cell's
    // upper border still reads the cell's own last texel.
    const int w = 4096, h = 8;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb[(size_t(y) * w + x) * 3] = float(x);
    IblImage image("border", w, h, rgb);
    IblEmitter emitter;
    PixelBuffer::share(emitter.image, image.buffer);
    const u32 column = 10;
    EXPECT_EQ(emitter.texelClosest(column, float(column + 1) / 2048.0f, 0.0f).x, 2.0f * column + 1);
    EXPECT_EQ(emitter.texelClosest(column, 0.0f, 0.0f).x, 2.0f * column);
}

} // namespace
} // namespace ox::tovra
