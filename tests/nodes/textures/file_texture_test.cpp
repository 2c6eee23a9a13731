// File textures: lookups on pixel buffers with hand-computed results, and
// nodes reading small images that the tests write with OpenImageIO: sharing
// of one decode, reloading, orientation, alpha, border colour, colour
// spaces, variation, broken files and concurrent evaluation.

#include "nodes_test_support.h"

#include <OpenImageIO/imageio.h>

#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <ox/pcg_rng.h>

#include "textures/file_texture.h"
#include "fifo_files.h"
#include "hostile_image_files.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
namespace fs = std::filesystem;
using ox::tovra::PixelBuffer;
using Rgba = ox::math::RgbaT<double>;
using Vec2d = ox::math::VecT<2, double>;
using Vec3d = ox::math::VecT<3, double>;

// ---- images ---------------------------------------------------------------------

// A folder of its own for this process's images.
const fs::path& imageDir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tovra_file_texture_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("tovra_file_texture_" + std::to_string(::getpid())), ignored);
        });
        return d;
    }();
    return dir;
}

// Writes width x height pixels of n channels (row after row) to name in the
// image folder; alpha names the alpha channel (-1 for none). Extra int
// attributes go into the file's header.
std::string writeImage(const std::string& name, int width, int height, int channels, const std::vector<float>& pixels,
                       int alpha = -1, int orientation = 0, OIIO::TypeDesc format = OIIO::TypeDesc::FLOAT)
{
    const std::string path = (imageDir() / name).string();
    OIIO::ImageSpec spec(width, height, channels, format);
    spec.alpha_channel = alpha;
    if (channels == 2)
        spec.channelnames = {"Y", "A"};
    if (orientation != 0)
        spec.attribute("Orientation", orientation);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    EXPECT_TRUE(out) << path;
    if (!out)
        return path;
    EXPECT_TRUE(out->open(path, spec)) << out->geterror();
    EXPECT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << out->geterror();
    out->close();
    return path;
}

// A 4 x 4 RGBA image whose texel (col, row) is (col, row, col + 4 row, 1) / 16.
std::string indexImage()
{
    static const std::string path = [] {
        std::vector<float> px;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                px.insert(px.end(), {col / 16.0f, row / 16.0f, (col + 4 * row) / 16.0f, 1.0f});
        return writeImage("index.tif", 4, 4, 4, px);
    }();
    return path;
}

// Moves the file's modification time by seconds.
void shiftMtime(const std::string& path, int seconds)
{
    const auto t = fs::last_write_time(path);
    fs::last_write_time(path, t + std::chrono::seconds(seconds));
}

// ---- pixel buffers ----------------------------------------------------------------

// A float buffer of the format filled with f(col, row, channel).
template <class F>
PixelBuffer* makeBuffer(ox::u32 w, ox::u32 h, ox::i32 format, int channels, F f)
{
    auto* b = new PixelBuffer();
    EXPECT_TRUE(b->allocate(PixelBuffer::packResolution(w, h), format));
    float* p = reinterpret_cast<float*>(b->pixels);
    for (ox::u32 row = 0; row < h; ++row)
        for (ox::u32 col = 0; col < w; ++col)
            for (int c = 0; c < channels; ++c)
                *p++ = f(col, row, c);
    b->refCount.store(1);
    return b;
}

struct BufferHolder {
    PixelBuffer* buffer;
    ~BufferHolder() { PixelBuffer::release(buffer); }
};

// Grey 4 x 3: value col + 10 row.
BufferHolder greyBuffer()
{
    return {makeBuffer(4, 3, ox::tovra::PixelFloat, 1, [](ox::u32 c, ox::u32 r, int) { return float(c + 10 * r); })};
}

TEST(FileTextureLookup, NearestTakesTheTexelHoldingThePoint)
{
    const BufferHolder b = greyBuffer();
    struct Case {
        float x, y, want;
    } cases[] = {{0.0f, 0.0f, 0}, {3.9f, 0.2f, 3}, {1.5f, 2.99f, 21}, {2.0f, 1.0f, 12}, {0.99f, 1.99f, 10}};
    for (const Case& c : cases) {
        const n::Texel t = n::sampleNearest(*b.buffer, c.x, c.y);
        EXPECT_EQ(t.r, c.want) << c.x << "," << c.y;
        EXPECT_EQ(t.g, c.want);
        EXPECT_EQ(t.b, c.want);
        EXPECT_EQ(t.a, 1.0f);
    }
}

TEST(FileTextureLookup, BilinearIsTexelCentredWrapsColumnsAndRepeatsRows)
{
    const BufferHolder b = greyBuffer();
    struct Case {
        float x, y;
        double want;
    } cases[] = {
        {1.5f, 1.5f, 11.0},  // a texel centre is the texel
        {2.0f, 1.0f, 6.5},   // the corner of four texels: their mean (12, 11, 2, 1)
        {0.25f, 1.5f, 10.75}, // left edge: 0.75 of column 0, 0.25 of the last column
        {3.75f, 1.5f, 12.25}, // right edge: 0.75 of column 3, 0.25 of column 0
        {1.5f, 0.25f, 1.0},  // top edge repeats the first row
        {1.5f, 2.9f, 21.0},  // bottom edge repeats the last row
        {2.5f, 0.75f, 4.5},  // rows 0 and 1 at 0.75 / 0.25
    };
    for (const Case& c : cases) {
        const n::Texel t = n::sampleBilinear(*b.buffer, c.x, c.y);
        EXPECT_NEAR(t.r, c.want, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(t.a, 1.0, 1e-6);
    }
}

TEST(FileTextureLookup, BicubicIsAUniformBSplineWrappingBothWays)
{
    const BufferHolder b = greyBuffer();
    // At texel centres the weights are 1/6, 2/3, 1/6 over three texels.
    // (0.5, 1.5): columns 3, 0, 1 -> (3 + 0 * 4 + 1) / 6 = 2/3; rows give 10.
    // (1.5, 0.5): rows 2, 0, 1 -> 10 * (2 + 0 + 1) / 6 = 5; columns give 1.
    // (1.2, 1.5): c = 0.7, t = 0.7 over columns 3, 0, 1, 2:
    //   w = (0.0045, 0.3481667, 0.5901667, 0.0571667) -> 0.718.
    struct Case {
        float x, y;
        double want;
    } cases[] = {
        {1.5f, 1.5f, 11.0},
        {0.5f, 1.5f, 10.0 + 2.0 / 3.0},
        {1.5f, 0.5f, 1.0 + 5.0},
        {1.2f, 1.5f, 10.0 + 0.718},
    };
    for (const Case& c : cases) {
        const n::Texel t = n::sampleBicubic(*b.buffer, c.x, c.y);
        EXPECT_NEAR(t.r, c.want, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(t.a, 1.0, 1e-5);
    }
}

// Images of one or two texels a side still wrap inside the image.
TEST(FileTextureLookup, TinyImagesStayInside)
{
    const BufferHolder one{
        makeBuffer(1, 1, ox::tovra::PixelRgbaFloat, 4, [](ox::u32, ox::u32, int c) { return 0.25f * float(c + 1); })};
    const BufferHolder two{
        makeBuffer(2, 1, ox::tovra::PixelRgbFloat, 3, [](ox::u32 col, ox::u32, int) { return float(col); })};
    for (float x : {0.0f, 0.3f, 0.999f}) {
        const n::Texel t = n::sampleBicubic(*one.buffer, x, x);
        EXPECT_NEAR(t.r, 0.25, 1e-5);
        EXPECT_NEAR(t.a, 1.0, 1e-5);
        EXPECT_NEAR(n::sampleBilinear(*one.buffer, x, x).g, 0.5, 1e-6);
    }
    // Two columns 0 and 1: the B-spline at a centre gives (1 + 4 * 0 + 1) / 6.
    EXPECT_NEAR(n::sampleBicubic(*two.buffer, 0.5f, 0.5f).r, 1.0 / 3.0, 1e-5);
    EXPECT_EQ(n::sampleNearest(*two.buffer, 1.5f, 0.5f).a, 1.0f);
}

TEST(FileTextureLookup, OrientationCodesTurnTheCoordinate)
{
    struct Case {
        int code;
        float s, t;
    } cases[] = {{1, 0.25f, 0.75f}, {2, 0.75f, 0.75f}, {3, 0.75f, 0.25f}, {4, 0.25f, 0.25f},
                 {5, 0.75f, 0.25f}, {6, 0.75f, 0.75f}, {7, 0.25f, 0.75f}, {8, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        const auto st = n::orientTextureCoord(0.25f, 0.75f, c.code);
        EXPECT_EQ(st.x, c.s) << c.code;
        EXPECT_EQ(st.y, c.t) << c.code;
    }
}

// ---- nodes ------------------------------------------------------------------------

// A shading point without UV channels: the texture reads its uvCoord value.
class TexCtx : public sdk::EvalCtx {
public:
    u64 hash() const override { return hashValue; }
    bool isForScalar() const override { return forScalar; }
    bool isForNormal() const override { return forNormal; }

    u64 hashValue = 7;
    bool forScalar = false;
    bool forNormal = false;
};

// A file-texture node on path, read "linear" with nearest lookups unless set
// otherwise; outColor feeds a colour node so the texture counts as used.
struct TextureNode {
    explicit TextureNode(const std::string& path, const char* space = "linear")
    {
        const fs::path p(path);
        node.in("dir").set(p.parent_path().string().c_str());
        node.in("file").set(p.stem().string().c_str());
        node.in("ext").set(p.extension().string().c_str());
        node.in("colorSpace").set(space);
        node.in("borderColor").set(Rgba(0, 0, 1, 0));
        consumer.in("color").connect(node.out("outColor"));
    }

    const n::FileTextureRecord& record() { return *static_cast<const n::FileTextureRecord*>(node.node.data()); }

    Rgba color(double u, double v, const char* output = "outColor", TexCtx* ctx = nullptr)
    {
        node.in("uvCoord").set(Vec2d(u, v));
        TexCtx local;
        Rgba c(-9, -9, -9, -9);
        EXPECT_TRUE(node.out(output).impl()->asRgba(&c, ctx ? ctx : &local)) << output;
        return c;
    }
    double real(double u, double v, const char* output, TexCtx* ctx = nullptr)
    {
        node.in("uvCoord").set(Vec2d(u, v));
        TexCtx local;
        double x = -9;
        EXPECT_TRUE(node.out(output).impl()->asReal(&x, ctx ? ctx : &local)) << output;
        return x;
    }

    NodeScope node{"fileTexture"};
    NodeScope consumer{"color"};
};

void expectRgba(const Rgba& got, const Rgba& want, double tol = 1e-6)
{
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}

TEST(FileTexture, FiltersMatchHandComputedTexels)
{
    TextureNode tex(indexImage());
    struct Case {
        const char* interpolation;
        double u, v;
        Rgba want;
    } cases[] = {
        // Nearest: texel (col, row) = (trunc 4u, trunc 4v).
        {"none", 0.3, 0.6, Rgba(1 / 16.0, 2 / 16.0, 9 / 16.0, 1)},
        {"none", 0.975, 0.0, Rgba(3 / 16.0, 0, 3 / 16.0, 1)},
        // Bilinear at (x, y) = (2, 2): the mean of texels (1..2, 1..2).
        {"bilinear", 0.5, 0.5, Rgba(1.5 / 16, 1.5 / 16, 7.5 / 16, 1)},
        // Bilinear at x = 0.5 + 4 * 0: texel centre (0, 1).
        {"bilinear", 0.125, 0.375, Rgba(0, 1 / 16.0, 4 / 16.0, 1)},
        // Bicubic at the centre of texel (1, 1): columns 0, 1, 2 and rows 0, 1, 2
        // at 1/6, 2/3, 1/6 keep the linear ramp: (1, 1, 5) / 16.
        {"bicubic", 0.375, 0.375, Rgba(1 / 16.0, 1 / 16.0, 5 / 16.0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpolation);
        tex.node.in("interpolation").set(c.interpolation);
        ASSERT_TRUE(tex.node.prep());
        ASSERT_EQ(tex.record().settings.loaded, 1);
        expectRgba(tex.color(c.u, c.v), c.want, 1e-5);
    }
}

TEST(FileTexture, BorderColourOutsideTheImage)
{
    TextureNode tex(indexImage());
    ASSERT_TRUE(tex.node.prep());
    const Rgba border(0, 0, 1, 0);
    for (const Vec2d uv : {Vec2d(1.0, 0.5), Vec2d(0.5, 1.0), Vec2d(-0.01, 0.5), Vec2d(0.5, -0.5), Vec2d(3, 3)}) {
        expectRgba(tex.color(uv.x, uv.y), border);
        expectRgba(tex.color(uv.x, uv.y, "outColorInv"), Rgba(1, 1, 0, 1));
        EXPECT_EQ(tex.real(uv.x, uv.y, "outAlpha"), 0.0);
        EXPECT_EQ(tex.real(uv.x, uv.y, "outB"), 1.0);
    }
    // invert turns the border colour too.
    tex.node.in("invert").set(true);
    ASSERT_TRUE(tex.node.prep());
    expectRgba(tex.color(1.5, 0.5), Rgba(1, 1, 0, 1));
}

TEST(FileTexture, TransparentTexelBlendsTheBorderIn)
{
    const std::string path = writeImage("red_quarter.tif", 1, 1, 4, {1, 0, 0, 0.25f}, 3);
    TextureNode tex(path);
    ASSERT_TRUE(tex.node.prep());
    EXPECT_EQ(tex.record().settings.hasAlpha, 1);
    EXPECT_EQ(tex.record().settings.alphaChannel, 3);
    expectRgba(tex.color(0.5, 0.5), Rgba(0.25, 0, 0.75, 0.25));
    expectRgba(tex.color(0.5, 0.5, "outColorInv"), Rgba(0, 1, 1, 0.75));
    EXPECT_EQ(tex.real(0.5, 0.5, "outR"), 1.0);
    // Strict alpha: the alpha channel as it is; otherwise no more than the mean.
    EXPECT_EQ(tex.real(0.5, 0.5, "outAlpha"), 0.25);
    tex.node.in("strictAlpha").set(false);
    ASSERT_TRUE(tex.node.prep());
    EXPECT_NEAR(tex.real(0.5, 0.5, "outAlpha"), 0.25, 1e-12);
}

TEST(FileTexture, StrictAlphaOfAnImageWithoutAlpha)
{
    const std::string path = writeImage("rgb.tif", 1, 1, 3, {0.3f, 0.6f, 0.9f});
    TextureNode tex(path);
    struct Case {
        bool strict, invert;
        double alpha;
    } cases[] = {
        {false, false, (0.3 + 0.6 + 0.9) / 3},
        {true, false, 1.0},
        {true, true, 0.0},
        {false, true, (0.7 + 0.4 + 0.1) / 3},
    };
    for (const Case& c : cases) {
        tex.node.in("strictAlpha").set(c.strict);
        tex.node.in("invert").set(c.invert);
        ASSERT_TRUE(tex.node.prep());
        EXPECT_EQ(tex.record().settings.hasAlpha, 0);
        EXPECT_NEAR(tex.real(0.5, 0.5, "outAlpha"), c.alpha, 1e-6) << c.strict << c.invert;
        EXPECT_NEAR(tex.real(0.5, 0.5, "outAlphaInv"), 1 - c.alpha, 1e-6);
    }
}

TEST(FileTexture, OrientationPicksTheTexel)
{
    TextureNode tex(indexImage());
    // (u, v) = (0.3, 0.8) turned by each code, times 4, truncated.
    struct Case {
        const char* orientation;
        int col, row;
    } cases[] = {{"normal", 1, 3},     {"flipHorizontal", 2, 3}, {"rotate180", 2, 0}, {"flipVertical", 1, 0},
                 {"transpose", 3, 1},  {"rotateRight", 3, 2},    {"transverse", 0, 2}, {"rotateLeft", 0, 1},
                 {" rotateLeft ", 0, 1}, {"sideways", 1, 3}};
    for (const Case& c : cases) {
        tex.node.in("orientation").set(c.orientation);
        ASSERT_TRUE(tex.node.prep());
        expectRgba(tex.color(0.3, 0.8), Rgba(c.col / 16.0, c.row / 16.0, (c.col + 4 * c.row) / 16.0, 1));
    }
}

TEST(FileTexture, ExifOrientationFromTheFile)
{
    struct Case {
        int stored;
        int code;
        bool error;
    } cases[] = {{6, 6, false}, {0, 1, false}, {3, 3, false}, {9, 1, true}};
    for (const Case& c : cases) {
        // OpenEXR keeps any header attribute, an out-of-range code too.
        const std::string path =
            writeImage("exif" + std::to_string(c.stored) + ".exr", 1, 1, 3, {0.5f, 0.5f, 0.5f}, -1, c.stored);
        LogCapture log;
        TextureNode tex(path);
        tex.node.in("orientation").set("useExif");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_EQ(tex.record().settings.orientation, c.code) << c.stored;
        EXPECT_EQ(log.has("Invalid EXIF Orientation: 9"), c.error) << c.stored;
        // A named orientation wins over the file.
        tex.node.in("orientation").set("rotateLeft");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_EQ(tex.record().settings.orientation, 8);
    }
}

TEST(FileTexture, TwoNodesShareOneDecode)
{
    const std::string path = writeImage("shared.tif", 2, 2, 3, std::vector<float>(12, 0.5f));
    TextureNode a(path), b(path);
    ASSERT_TRUE(a.node.prep());
    ASSERT_TRUE(b.node.prep());
    ASSERT_NE(a.record().pixels, nullptr);
    EXPECT_EQ(a.record().pixels, b.record().pixels);
    EXPECT_EQ(a.record().pixels->refCount.load(), 2);
    EXPECT_EQ(a.record().pixels->cache, &n::fileTextureCache());
}

TEST(FileTexture, ReloadsOnlyForChangedSettingsOrModificationTime)
{
    const std::string path = writeImage("reload.tif", 2, 2, 3, std::vector<float>(12, 0.25f));
    TextureNode tex(path);
    const n::FileTextureRecord& r = tex.record();
    ASSERT_TRUE(tex.node.prep());
    EXPECT_EQ(r.loadCount, 1u);
    const PixelBuffer* first = r.pixels;

    struct Step {
        const char* what;
        std::function<void()> change;
        ox::u32 loads;
    } steps[] = {
        {"nothing", [] {}, 1},
        {"border colour value", [&] { tex.node.in("borderColor").set(Rgba(1, 0, 0, 1)); }, 1},
        {"variation on", [&] { tex.node.in("variation").set(0.3); }, 2},
        {"variation to another non-zero value", [&] { tex.node.in("variation").set(-0.6); }, 2},
        {"interpolation", [&] { tex.node.in("interpolation").set("bicubic"); }, 3},
        {"orientation", [&] { tex.node.in("orientation").set("rotate180"); }, 4},
        {"invert", [&] { tex.node.in("invert").set(true); }, 5},
        {"strict alpha", [&] { tex.node.in("strictAlpha").set(false); }, 6},
        {"colour space", [&] { tex.node.in("colorSpace").set("sRGB"); }, 7},
        {"modification time", [&] { shiftMtime(path, 10); }, 8},
        {"nothing again", [] {}, 8},
    };
    for (const Step& s : steps) {
        s.change();
        ASSERT_TRUE(tex.node.prep()) << s.what;
        EXPECT_EQ(r.loadCount, s.loads) << s.what;
        EXPECT_EQ(r.settings.loaded, 1) << s.what;
    }
    // A new modification time is a new decode; settings alone reuse the cache.
    EXPECT_NE(r.pixels, first);
}

TEST(FileTexture, CorruptImageIsAnErrorAndTheBorderColour)
{
    const std::string path = (imageDir() / "broken.png").string();
    {
        // Not an image at all (a PNG cut short inside its header would do
        // as well, but OpenImageIO's PNG reader leaks its error text then).
        std::ofstream f(path, std::ios::binary);
        f << std::string(64, 'x');
    }
    LogCapture log;
    TextureNode tex(path);
    ASSERT_TRUE(tex.node.prep());
    EXPECT_EQ(tex.record().settings.loaded, 0);
    EXPECT_TRUE(log.startsWith("OIIO file read failed for " + fs::canonical(path).string() + ": "));
    EXPECT_TRUE(log.has("Node '" + std::string(tex.node->name().buf()) + "', input 'file': the image '" +
                        fs::canonical(path).string() + "' cannot be read; the texture gives its border colour."));
    expectRgba(tex.color(0.5, 0.5), Rgba(0, 0, 1, 0));
    expectRgba(tex.color(0.5, 0.5, "outColorInv"), Rgba(1, 1, 0, 1));
}

// A header claiming 100000 x 100000 pixels: neither the shared loader nor
// the fallback reader (which takes the images the loader cannot, such as
// two-channel ones) allocates for it; the node serves its border colour and
// the errors name the file and the claim.
TEST(FileTexture, ImagesOverTheDecodeLimitAreRefusedOnTheirHeader)
{
    struct Case {
        std::string name;
        hostile_images::Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"bomb.png", hostile_images::png(100000, 100000), "Image not loaded: The image claims 100000 x 100000 pixels"},
        {"bomb.hdr", hostile_images::hdr(100000, 100000), "Image not loaded: The image claims 100000 x 100000 pixels"},
        {"bomb.tif", hostile_images::tiff(100000, 100000), "Image not loaded: The image claims 100000 x 100000 pixels"},
        {"bomb_grey_alpha.tif", hostile_images::tiffOf(100000, 100000, 2),
         "The image claims 100000 x 100000 pixels of 2 channels"},
    };
    for (const Case& c : cases) {
        const std::string path = (imageDir() / c.name).string();
        ASSERT_TRUE(hostile_images::write(path, c.bytes));
        LogCapture log;
        TextureNode tex(path);
        ASSERT_TRUE(tex.node.prep());
        EXPECT_EQ(tex.record().settings.loaded, 0) << c.name;
        EXPECT_EQ(tex.record().pixels, nullptr);
        EXPECT_FALSE(tex.record().fallbackImage.initialized()) << c.name;
        const std::string canonical = fs::canonical(path).string();
        bool named = false;
        for (const std::string& e : log.errors())
            named = named || (e.find(c.message) != std::string::npos && e.find(canonical) != std::string::npos);
        EXPECT_TRUE(named) << c.name;
        EXPECT_TRUE(log.has("Node '" + std::string(tex.node->name().buf()) + "', input 'file': the image '" +
                            canonical + "' cannot be read; the texture gives its border colour."))
            << c.name;
        expectRgba(tex.color(0.5, 0.5), Rgba(0, 0, 1, 0));
    }
}

TEST(FileTexture, MissingPathIsReportedOnlyWhenUsed)
{
    const std::string path = (imageDir() / "nowhere.tif").string();
    {
        LogCapture log;
        NodeScope lone("fileTexture");
        lone.in("dir").set(imageDir().string().c_str());
        lone.in("file").set("nowhere");
        lone.in("ext").set(".tif");
        ASSERT_TRUE(lone.prep());
        EXPECT_TRUE(log.errors().empty());
    }
    LogCapture log;
    TextureNode tex(path);
    ASSERT_TRUE(tex.node.prep());
    EXPECT_TRUE(log.has("Node '" + std::string(tex.node->name().buf()) + "', input 'file': the image '" + path +
                        "' does not exist; the texture gives its border colour."));
    expectRgba(tex.color(0.5, 0.5), Rgba(0, 0, 1, 0));
}

// Neither the shared loader nor the fallback reader opens a FIFO (the open
// would wait for a writer): the node says so and serves its border colour.
TEST(FileTexture, AFifoIsRefusedUnopened)
{
    fifo_files::WatchedFifo fifo((imageDir() / "pipe.png").string());
    ASSERT_TRUE(fifo.made());
    const std::string canonical = fs::canonical(fifo.path()).string();
    LogCapture log;
    TextureNode tex(fifo.path());
    ASSERT_TRUE(tex.node.prep());
    EXPECT_EQ(tex.record().settings.loaded, 0);
    EXPECT_TRUE(log.mentions("'" + canonical + "' is not a regular file but a FIFO; it is not read."));
    EXPECT_TRUE(log.has("Node '" + std::string(tex.node->name().buf()) + "', input 'file': the image '" +
                        canonical + "' is not a regular file; the texture gives its border colour."));
    expectRgba(tex.color(0.5, 0.5), Rgba(0, 0, 1, 0));
    EXPECT_EQ(fifo.opens(), 0);
}

TEST(FileTexture, TxFilesAreRefusedInAnyCase)
{
    for (const char* ext : {".tx", ".TX"}) {
        const std::string path = (imageDir() / (std::string("tiled") + ext)).string();
        std::ofstream(path) << "not read";
        LogCapture log;
        TextureNode tex(path);
        ASSERT_TRUE(tex.node.prep());
        EXPECT_TRUE(log.has("OpenImageIO is crashing with .tx files, so I have disabled their use for now.")) << ext;
        EXPECT_EQ(tex.record().settings.loaded, 0);
    }
}

// A grey image with alpha has two channels: the shared loader refuses it and
// OpenImageIO's own buffer serves it, up to and including s = 1.
TEST(FileTexture, TwoChannelImageUsesTheFallbackBuffer)
{
    const std::string path = writeImage("grey_alpha.tif", 2, 1, 2, {0.2f, 0.5f, 0.8f, 1.0f}, 1);
    TextureNode tex(path);
    ASSERT_TRUE(tex.node.prep());
    const n::FileTextureRecord& r = tex.record();
    ASSERT_EQ(r.settings.loaded, 1);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.settings.hasAlpha, 1);
    EXPECT_EQ(r.settings.alphaChannel, 1);
    EXPECT_NEAR(tex.real(0.75, 0.5, "outAlpha"), 1.0, 1e-6);
    EXPECT_NEAR(tex.real(0.25, 0.5, "outAlpha"), 0.5, 1e-6);
    EXPECT_NEAR(tex.real(0.25, 0.5, "outR"), 0.2, 1e-6);
    // s = 1 is still inside the fallback buffer (column 2 reads black).
    EXPECT_NEAR(tex.real(1.0, 0.5, "outR"), 0.0, 1e-6);
    expectRgba(tex.color(1.01, 0.5), Rgba(0, 0, 1, 0));
}

TEST(FileTexture, ColourSpaceResolutionAndConversion)
{
    std::vector<float> grey(4 * 3, 0.5f);
    const std::string png = writeImage("plain.png", 2, 2, 3, grey, -1, 0, OIIO::TypeDesc::UINT8);
    {
        TextureNode tex(png, "Auto");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_TRUE(tex.record().settings.resolvedColorSpace == "sRGB");
        EXPECT_TRUE(tex.record().toLinear);
        // 128 / 255 in sRGB is 0.2158605 linear.
        const Rgba c = tex.color(0.5, 0.5);
        EXPECT_NEAR(c.r, 0.2158605, 1e-4);
        // outVector is never converted; a read for a normal neither.
        Vec3d vec;
        TexCtx plain;
        ASSERT_TRUE(tex.node.out("outVector").impl()->asVec3(&vec, &plain));
        EXPECT_NEAR(vec.x, 128 / 255.0, 1e-6);
        TexCtx normal;
        normal.forNormal = true;
        EXPECT_NEAR(tex.color(0.5, 0.5, "outColor", &normal).r, 128 / 255.0, 1e-6);
        // A scalar read converts only an explicitly chosen space.
        TexCtx scalar;
        scalar.forScalar = true;
        EXPECT_NEAR(tex.color(0.5, 0.5, "outColor", &scalar).r, 128 / 255.0, 1e-6);
        tex.node.in("colorSpace").set("sRGB");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_NEAR(tex.color(0.5, 0.5, "outColor", &scalar).r, 0.2158605, 1e-4);
    }
    {
        const std::string tif = writeImage("plain.tif", 2, 2, 3, grey);
        TextureNode tex(tif, "Auto");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_TRUE(tex.record().settings.resolvedColorSpace.compare(ox::String("linear"), true) == 0)
            << tex.record().settings.resolvedColorSpace.buf();
        EXPECT_FALSE(tex.record().toLinear);
        EXPECT_NEAR(tex.color(0.5, 0.5).r, 0.5, 1e-6);
    }
    {
        LogCapture log;
        TextureNode tex(png, "noSuchSpace");
        ASSERT_TRUE(tex.node.prep());
        EXPECT_TRUE(log.has(std::string(tex.node->name().buf()) + " uses non-existent color space 'noSuchSpace'."));
        EXPECT_TRUE(tex.record().settings.resolvedColorSpace == "sRGB");
    }
}

TEST(FileTexture, VariationIsOneDrawPerInstance)
{
    const std::string path = writeImage("grey.tif", 1, 1, 3, {0.5f, 0.5f, 0.5f});
    TextureNode tex(path);
    tex.node.in("variation").set(0.5);
    ASSERT_TRUE(tex.node.prep());
    std::vector<double> seen;
    for (u64 hash : {u64(1), u64(2), u64(12345)}) {
        TexCtx ctx;
        ctx.hashValue = hash;
        ox::PcgRng rng(hash);
        const double u = rng.uniformDouble() * 0.8 + 0.1;
        const double want = 0.5 + 0.5 * 0.5 * u; // grey: no saturation, so no hue
        const Rgba c = tex.color(0.5, 0.5, "outColor", &ctx);
        EXPECT_NEAR(c.r, want, 1e-6) << hash;
        EXPECT_NEAR(c.g, want, 1e-6);
        EXPECT_NEAR(c.b, want, 1e-6);
        // The same instance again: the same colour.
        EXPECT_EQ(tex.color(0.5, 0.5, "outColor", &ctx).r, c.r);
        seen.push_back(c.r);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST(FileTexture, InformationOutputs)
{
    TextureNode tex(indexImage());
    ASSERT_TRUE(tex.node.prep());
    Vec2d res;
    TexCtx ctx;
    ASSERT_TRUE(tex.node.out("outRes").impl()->asVec2(&res, &ctx));
    EXPECT_EQ(res.x, 4);
    EXPECT_EQ(res.y, 4);
    EXPECT_EQ(tex.real(0.5, 0.5, "outAspect"), 1.0);
    ox::String space;
    ASSERT_TRUE(tex.node.out("outColorSpace").impl()->asString(&space, &ctx));
    EXPECT_TRUE(space == "linear");
    ox::String file;
    tex.node.in("uvCoord").set(Vec2d(0.5, 0.5));
    ASSERT_TRUE(tex.node.out("outFile").impl()->asString(&file, &ctx));
    EXPECT_TRUE(file == "index");
    Vec3d vec;
    ASSERT_TRUE(tex.node.out("outVector").impl()->asVec3(&vec, &ctx));
    EXPECT_NEAR(vec.z, 10 / 16.0, 1e-6);
}

// With a projection other than surface the texture reads the projected
// coordinate: planar maps the local point (x, y) to (x + 0.5, 0.5 - y).
TEST(FileTexture, PlanarProjectionReachesTheLookup)
{
    class ProjCtx : public sdk::EvalCtx {
    public:
        const ox::math::VecT<2, float>* uvs() const override { return current; }
        u64 numUVs() const override { return 16; }
        void setUVs(const ox::math::VecT<2, float>* uv) override { current = uv; }
        ox::math::PosT<3, double> localPosition() const override { return position; }

        ox::math::VecT<2, float> own[16] = {};
        const ox::math::VecT<2, float>* current = own;
        ox::math::PosT<3, double> position;
    };
    TextureNode tex(indexImage());
    tex.node.in("projection").set("planar");
    ASSERT_TRUE(tex.node.prep());
    ProjCtx ctx;
    ctx.position = ox::math::PosT<3, double>(-0.2, -0.3, 0.0); // -> (0.3, 0.8): texel (1, 3)
    Rgba c;
    ASSERT_TRUE(tex.node.out("outColor").impl()->asRgba(&c, &ctx));
    expectRgba(c, Rgba(1 / 16.0, 3 / 16.0, 13 / 16.0, 1));
    EXPECT_EQ(ctx.current, ctx.own); // the context's own channels are back
}

// Sixteen threads evaluating one node see what one thread sees.
TEST(FileTexture, ConcurrentEvaluationOfOneNode)
{
    TextureNode tex(indexImage());
    tex.node.in("interpolation").set("bicubic");
    tex.node.in("variation").set(0.2);
    ASSERT_TRUE(tex.node.prep());
    sdk::Output out = tex.node.out("outColor");
    const ox::nodes::IOutput* impl = out.impl();

    // The uvCoord is read from a UV channel, so every thread has its own point.
    class UvCtx : public sdk::EvalCtx {
    public:
        const ox::math::VecT<2, float>* uvs() const override { return &uv; }
        u64 numUVs() const override { return 1; }
        u64 hash() const override { return 99; }
        ox::math::VecT<2, float> uv;
    };
    constexpr int kPoints = 2000;
    const auto eval = [&](int i, Rgba& c) {
        UvCtx ctx;
        ctx.uv = ox::math::VecT<2, float>(float(i % 97) / 97.0f, float(i % 89) / 89.0f);
        return const_cast<ox::nodes::IOutput*>(impl)->asRgba(&c, &ctx);
    };
    std::vector<Rgba> want(kPoints);
    for (int i = 0; i < kPoints; ++i)
        ASSERT_TRUE(eval(i, want[i]));

    std::vector<int> mismatches(16, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPoints; ++i) {
                Rgba c;
                if (!eval(i, c) || c.r != want[i].r || c.g != want[i].g || c.b != want[i].b || c.a != want[i].a)
                    ++mismatches[t];
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}

} // namespace
} // namespace nodes_test
