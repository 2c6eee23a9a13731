// The RGB transform: the colour matrix against its step-by-step definition,
// the documented corrections (hue, saturation, contrast, brightness, invert,
// range), adjustments read per point when connected, and the correction made
// in the colour space a file texture upstream reports.

#include "color/color_ops_test_support.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include "color/rgb_transform.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
namespace fs = std::filesystem;

// The correction written out step by step: saturation about the luminance,
// a rotation about the grey axis, contrast about 0.5 and an offset.
Vec3 stepwise(const Vec3& x, double h, double s, double c, double b, bool p)
{
    // With s at -1, sp is 0 and each channel becomes the luminance; with s at 0 the colour passes
    // unchanged.
    const double sp = 1 + s;
    // Both sets of weights sum to 1, so a grey keeps its value at any saturation. p selects the
    // display-space set, the first value of each pair.
    const double w[3] = {p ? 0.3086 : 0.2125, p ? 0.6094 : 0.7154, p ? 0.082 : 0.0721};
    const double lum = w[0] * x.x + w[1] * x.y + w[2] * x.z;
    const double y[3] = {sp * x.x + (1 - sp) * lum, sp * x.y + (1 - sp) * lum, sp * x.z + (1 - sp) * lum};
    // h counts half turns, so 0.5 is a rotation by 90 degrees. There d is 1/3, a is 0.9106836 and
    // e is -0.2440169, and pure red turns into (d, a, e), the numbers the hue cases below expect.
    const double th = h * M_PI;
    const double k = 1 / std::sqrt(3.0);
    const double d = std::cos(th) + (1 - std::cos(th)) / 3;
    const double a = (1 - std::cos(th)) / 3 + k * std::sin(th);
    const double e = (1 - std::cos(th)) / 3 - k * std::sin(th);
    // Every row uses d, a and e once, and they sum to 1, so a grey input lies on the axis and does
    // not move.
    const double z[3] = {d * y[0] + e * y[1] + a * y[2], a * y[0] + d * y[1] + e * y[2], e * y[0] + a * y[1] + d * y[2]};
    // Cubing keeps the sign of c: 1 gives a factor of 2, -1 gives 0 and flattens every channel to
    // 0.5. The brightness is cubed too, so 0.5 adds 0.125.
    const double v = 1 + c * c * c;
    const double off = (1 - v) * 0.5 + b * b * b;
    return Vec3(v * z[0] + off, v * z[1] + off, v * z[2] + off);
}

// Compares the single matrix with the separate steps for both sets of weights. Nothing is clamped
// on this path: the colour (2, -1, 0.5) is there to show that values outside 0..1 go through the
// matrix unchanged in meaning.
TEST(RgbXform, MatrixIsTheStepwiseCorrection)
{
    struct Case {
        double h, s, c, b;
    } cases[] = {{0, 0, 0, 0},     {0.5, 0, 0, 0},  {-0.3, 0.4, 0, 0}, {0, -1, 0, 0},     {0, 0, 1, 0},
                 {0, 0, -1, 0},    {0, 0, 0, 0.5},  {0.7, -0.2, 0.6, -0.4}, {1, 1, 1, 1}, {-1, -1, -1, -1}};
    const Vec3 colours[] = {{1, 0, 0}, {0.75, 0.5, 0.25}, {0.1, 0.9, 0.4}, {2, -1, 0.5}};
    for (const Case& k : cases)
        for (const bool p : {false, true}) {
            const Mat4 m = n::colorAdjustMatrix(k.h, k.s, k.c, k.b, p);
            // The offset must not end up in this element: it has to be 0 even for the case with
            // brightness 0.5, whose offset is 0.125.
            EXPECT_EQ(m[0][3], 0);
            EXPECT_EQ(m[3][3], 1);
            for (const Vec3& x : colours)
                expectVec3(n::applyColorMatrix(x, m), stepwise(x, k.h, k.s, k.c, k.b, p), 1e-12,
                           "h " + std::to_string(k.h) + " s " + std::to_string(k.s) + " c " + std::to_string(k.c) +
                               " b " + std::to_string(k.b));
        }
}

// A constant for one named input, set before Prep; inputs a case does not list keep their
// defaults.
struct Setting {
    const char* input;
    double value;
};

// outVector is limited to min..max, and outColor to 0..1 on top of that. The two hue cases show
// the difference: with min at -1 the blue stays -0.2440169 in outVector but is 0 in outColor, and
// with the default min both are 0.
TEST(RgbXform, Corrections)
{
    struct Case {
        const char* what;
        Rgba map;
        std::vector<Setting> settings;
        Vec3 vector; // outVector
        Rgba color;  // outColor
    } cases[] = {
        {"nothing to do", Rgba(0.2, 0.4, 0.6, 0.8), {}, Vec3(0.2, 0.4, 0.6), Rgba(0.2, 0.4, 0.6, 0.8)},
        {"range only", Rgba(1.5, 0.5, -0.2, 1.2), {}, Vec3(1, 0.5, 0), Rgba(1, 0.5, 0, 1)},
        {"min and max", Rgba(0.9, 0.5, 0.1, 1), {{"min", 0.2}, {"max", 0.8}}, Vec3(0.8, 0.5, 0.2),
         Rgba(0.8, 0.5, 0.2, 1)},
        {"hue half", Rgba(1, 0, 0, 1), {{"hue", 0.5}, {"min", -1}}, Vec3(0.3333333, 0.9106836, -0.2440169),
         Rgba(0.3333333, 0.9106836, 0, 1)},
        {"hue half, min 0", Rgba(1, 0, 0, 1), {{"hue", 0.5}}, Vec3(0.3333333, 0.9106836, 0),
         Rgba(0.3333333, 0.9106836, 0, 1)},
        {"saturation -1", Rgba(1, 0, 0, 1), {{"saturation", -1}}, Vec3(0.2125, 0.2125, 0.2125),
         Rgba(0.2125, 0.2125, 0.2125, 1)},
        {"contrast 1", Rgba(0.75, 0.5, 0.25, 1), {{"contrast", 1}}, Vec3(1, 0.5, 0), Rgba(1, 0.5, 0, 1)},
        {"contrast -1", Rgba(0.9, 0.1, 0.3, 1), {{"contrast", -1}}, Vec3(0.5, 0.5, 0.5), Rgba(0.5, 0.5, 0.5, 1)},
        {"brightness 0.5", Rgba(0.2, 0.4, 0.6, 1), {{"brightness", 0.5}}, Vec3(0.325, 0.525, 0.725),
         Rgba(0.325, 0.525, 0.725, 1)},
        {"max 0.5", Rgba(0.9, 0.3, 0.7, 1), {{"max", 0.5}}, Vec3(0.5, 0.3, 0.5), Rgba(0.5, 0.3, 0.5, 1)},
    };
    for (const Case& c : cases) {
        // A new node per case keeps the settings of one case from leaking into the next.
        NodeScope node("rgbXform");
        node.in("map").set(c.map);
        for (const Setting& s : c.settings)
            node.in(s.input).set(s.value);
        ASSERT_TRUE(node.prep()) << c.what;
        expectVec3(vec3At(node, "outVector"), c.vector, 1e-7, c.what);
        // The inverse is taken after the limiting and is not limited again: a blue of -0.2440169
        // gives 1.2440169.
        expectVec3(vec3At(node, "outVectorInv"), Vec3(1 - c.vector.x, 1 - c.vector.y, 1 - c.vector.z), 1e-7, c.what);
        expectRgba(rgbaAt(node, "outColor"), c.color, 1e-7, c.what);
        // outAlpha is the alpha as it arrived.
        EXPECT_EQ(realAt(node, "outAlpha"), c.map.a) << c.what;
    }
}

TEST(RgbXform, InvertTurnsColourAndAlpha)
{
    NodeScope node("rgbXform");
    node.in("map").set(Rgba(0.2, 0.4, 0.6, 0.8));
    node.in("invert").set(true);
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.8, 0.6, 0.4, 0.2), 1e-12, "inverted");
    // outAlpha ignores the inversion, whereas outA carries the inverted alpha, 1 - 0.8 = 0.2, and
    // outAInv turns that back to 0.8.
    EXPECT_EQ(realAt(node, "outAlpha"), 0.8);
    EXPECT_NEAR(realAt(node, "outAlphaInv"), 0.2, 1e-15);
    EXPECT_NEAR(realAt(node, "outA"), 0.2, 1e-15);
    EXPECT_NEAR(realAt(node, "outAInv"), 0.8, 1e-15);
    // The average covers the inverted colour channels without alpha: (0.8 + 0.6 + 0.4) / 3 = 0.6.
    EXPECT_NEAR(realAt(node, "outAverage"), 0.6, 1e-12);
}

// A connected adjustment is read per shading point and gives what the same
// constant gives.
TEST(RgbXform, ConnectedAdjustmentsAreReadPerPoint)
{
    NodeScope node("rgbXform");
    NodeScope plain("texture");
    NodeScope constant("rgbXform");
    node.in("map").set(Rgba(0.75, 0.5, 0.25, 1));
    constant.in("map").set(Rgba(0.75, 0.5, 0.25, 1));
    // From here on the contrast comes from the red of the texture, which has to equal u at the
    // shading point for the comparison below to hold.
    ASSERT_TRUE(node.in("contrast").connect(plain.out("outR")));
    ASSERT_TRUE(node.prep());
    for (const float u : {0.0f, 0.25f, 0.5f, 0.75f}) {
        // A constant takes effect at Prep, so this node is prepared for every value, while the
        // connected one was prepared just once. At u 0.75 the factor is 1.421875 and the offset
        // -0.2109375, so a red of 0.75 becomes 0.85546875.
        constant.in("contrast").set(static_cast<double>(u));
        ASSERT_TRUE(constant.prep());
        expectVec3(vec3At(node, "outVector", Vec2f(u, 0.5f)), vec3At(constant, "outVector"), 1e-12,
                   "contrast " + std::to_string(u));
    }
}

// ---- in the colour space of the image ------------------------------------------

std::string writeImage(const std::string& name, const std::vector<float>& rgb)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("tovra_rgb_xform_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    // One pixel with three float channels, so the values are stored without rounding to 8 bits.
    OIIO::ImageSpec spec(1, 1, 3, OIIO::TypeDesc::FLOAT);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    // The ASSERT macros need a function returning void, so a failure is recorded here and the null
    // pointer is handled by the early return.
    EXPECT_TRUE(out) << path;
    if (!out)
        return path;
    EXPECT_TRUE(out->open(path, spec)) << out->geterror();
    EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rgb.data())) << out->geterror();
    out->close();
    return path;
}

// Owns a prepared file texture that reads a one-pixel image in the given colour space. The
// destructor removes the whole directory of the process, not just its own file, so an instance
// should not outlive its use alongside another one.
struct ImageSource {
    NodeScope tex{"fileTexture"};
    explicit ImageSource(const std::vector<float>& rgb, const char* space)
    {
        const fs::path path = writeImage(std::string("pixel_") + space + ".tif", rgb);
        tex.node.setPath(String(path.string().c_str()));
        tex.in("colorSpace").set(space);
        EXPECT_TRUE(tex.prep());
    }
    ~ImageSource()
    {
        // The overload taking an error code reports failure without throwing, which matters inside
        // a destructor.
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("tovra_rgb_xform_" + std::to_string(::getpid())), ignored);
    }
};

TEST(RgbXform, CorrectsInTheColourSpaceOfTheImage)
{
    ImageSource image({0.8f, 0.2f, 0.4f}, "sRGB");
    NodeScope node("rgbXform");
    ASSERT_TRUE(node.in("map").connect(image.tex.out("outColor")));
    ASSERT_TRUE(node.prep());
    const Rgba linear = rgbaAt(image.tex, "outColor", Vec2f(0.5f, 0.5f));
    // Were the pixel still at 0.8 here, the checks below could not tell the two colour spaces
    // apart.
    ASSERT_LT(linear.r, 0.7); // the file texture took the pixel out of sRGB

    // No adjustment: the vector is the image's own value, the colour the
    // linear one again.
    expectVec3(vec3At(node, "outVector", Vec2f(0.5f, 0.5f)), Vec3(0.8, 0.2, 0.4), 1e-4, "vector in sRGB");
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.5f, 0.5f)), linear, 1e-4, "colour back in linear");

    // Saturation weighs the channels with the display-space weights.
    node.in("saturation").set(-1.0);
    ASSERT_TRUE(node.prep());
    // This comes to 0.40156, while the linear weights on the same numbers give 0.34192 further
    // down, a gap far wider than the tolerance of 1e-4.
    const double grey = 0.3086 * 0.8 + 0.6094 * 0.2 + 0.082 * 0.4;
    expectVec3(vec3At(node, "outVector", Vec2f(0.5f, 0.5f)), Vec3(grey, grey, grey), 1e-4, "grey in sRGB");

    // A source without a colour space leaves the linear weights.
    NodeScope plain("rgbXform");
    plain.in("map").set(Rgba(0.8, 0.2, 0.4, 1));
    plain.in("saturation").set(-1.0);
    ASSERT_TRUE(plain.prep());
    const double linearGrey = 0.2125 * 0.8 + 0.7154 * 0.2 + 0.0721 * 0.4;
    expectVec3(vec3At(plain, "outVector"), Vec3(linearGrey, linearGrey, linearGrey), 1e-12, "grey in linear");
}

// The lookup goes from an input through its connection to the node upstream and picks an output
// there by name. An unconnected input, an unknown name and a null input all give null.
TEST(RgbXform, FindsTheUpstreamOutputByName)
{
    NodeScope node("rgbXform");
    NodeScope tex("fileTexture");
    EXPECT_EQ(n::findUpstreamOutput(node.in("map").impl(), String("outColorSpace")), nullptr);
    ASSERT_TRUE(node.in("map").connect(tex.out("outColor")));
    EXPECT_EQ(n::findUpstreamOutput(node.in("map").impl(), String("outColorSpace")), tex.out("outColorSpace").impl());
    EXPECT_EQ(n::findUpstreamOutput(node.in("map").impl(), String("outNothing")), nullptr);
    EXPECT_EQ(n::findUpstreamOutput(nullptr, String("outColorSpace")), nullptr);
}

// Non-finite input must not reach the outputs. Finite settings can cause it too: a contrast of
// 1e300 overflows when cubed, and the infinite factor and offset can then combine to NaN.
TEST(RgbXform, HostileValuesGiveFiniteColours)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    NodeScope node("rgbXform");
    for (const Rgba& map : {Rgba(nan, nan, nan, nan), Rgba(inf, -inf, 1e308, -1e308)}) {
        node.in("map").set(map);
        for (const double h : {0.0, nan, 1e300}) {
            node.in("hue").set(h);
            node.in("contrast").set(h);
            ASSERT_TRUE(node.prep());
            const Rgba c = rgbaAt(node, "outColor");
            EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
            const Vec3 v = vec3At(node, "outVector");
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    }
}

} // namespace
} // namespace nodes_test
