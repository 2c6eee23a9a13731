// The pass image writer: files written by both render-state records are read
// back with OpenImageIO (pixels, channels, formats, metadata, colour space),
// and every failure gives its message and false.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <ox/log.h>

#include <tovra_sdk/color_config.h>

#include "engine/render_state/kfi.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/render_state/pass_image_writer.h"

#include "../core/file_size_limit.h"

using namespace ox;
using namespace ox::tovra;
namespace fs = std::filesystem;

namespace {

// Shared by the whole process, because keepAll is a plain function that takes no fixture. It grows
// until cleared, so a test that checks one case at a time clears it first.
std::vector<std::string> logged;
// The context and the severity are dropped, so tests can check what a message says but not whether
// it was an error or a warning.
void keepAll(void*, LogType, const char* text)
{
    logged.push_back(text);
}

// Matches a substring in any line kept since the last clear, so a line from an earlier case also
// counts unless the test has cleared the log.
bool wasLogged(const std::string& text)
{
    for (const std::string& line : logged)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class PassImageWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the
        // folder.
        dir = fs::temp_directory_path() / ("tovra_writer_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        logged.clear();
        flushStartupMessages();
        // Subscribing comes last, so lines logged by the calls above do not reach keepAll. The
        // fixture pointer is the key that TearDown hands back to unsubscribe.
        subscribeLog(this, keepAll);
    }
    void TearDown() override
    {
        unsubscribeLog(this);
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    String path(const char* name) const { return String((dir / name).string().c_str()); }

    // A gradient in linear RGB with values inside [0, 1].
    static void fill(ImageRgb& image, u32 w, u32 h)
    {
        // Red runs with x and green with y, so swapped axes or rows show up. In a 16 x 8 image the
        // last pixel is 15/15, 7/7, 0.5. Both sides must be at least 2, since one pixel would
        // divide 0 by 0. A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(image.create(w, h));
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                image.at(x, y) = math::RgbT<float>(float(x) / float(w - 1), float(y) / float(h - 1), 0.5f);
    }

    // The default state, zero size and no pixels, also means the file could not be opened. Tests
    // therefore assert the width or channel count before they index the pixels.
    struct ReadBack {
        int width = 0, height = 0, channels = 0;
        OIIO::TypeDesc format;
        std::vector<float> pixels;
        OIIO::ImageSpec spec;
    };
    static ReadBack read(const String& file)
    {
        ReadBack r;
        auto in = OIIO::ImageInput::open(file.buf());
        if (!in)
            return r;
        r.spec = in->spec();
        r.width = r.spec.width;
        r.height = r.spec.height;
        r.channels = r.spec.nchannels;
        // The type stored in the file is kept apart, because the pixels below are converted to
        // float and no longer show whether they were 8-bit, 16-bit or half.
        r.format = r.spec.format;
        r.pixels.resize(size_t(r.width) * r.height * r.channels);
        // Integer formats arrive scaled to [0, 1], so byte 255 reads as 1.0 and one tolerance
        // scheme serves all formats. Channels are interleaved.
        in->read_image(0, 0, 0, r.channels, OIIO::TypeDesc::FLOAT, r.pixels.data());
        in->close();
        return r;
    }

    // Every entry of the folder, hidden ones included, sorted.
    std::vector<std::string> entries() const
    {
        // Directory order is unspecified, so the names are sorted before tests compare them with a
        // fixed list. A temporary file left behind by a write appears here and breaks that
        // comparison.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reads raw bytes, so a file can be compared with what was there before without being a valid
    // image. A file that cannot be opened gives an empty string.
    static std::string slurp(const String& file)
    {
        std::ifstream in(file.buf(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
};

// The expected value of one channel: a grey goes through the SDK's conversion and red is taken
// back. For example 0.2 becomes about 0.4845.
double toSrgb(double v)
{
    return tovra_sdk::ColorConfig::linearToColorSpace(math::RgbaT<double>(v, v, v, 1), "sRGB").r;
}

} // namespace

TEST_F(PassImageWriterTest, DepthByExtensionTable)
{
    struct Case {
        const char* ext;
        u64 in, out;
        // Null means that nothing at all may be logged, not just that a warning is absent.
        const char* warning;
    } cases[] = {
        {"PNG", 32, 16, "Forcing PNG output from 32 to 16 bit."},
        {"PNG", 8, 8, nullptr},
        {"JPG", 16, 8, "Forcing JPG output from 16 to 8 bit."},
        {"BMP", 32, 8, "Forcing BMP output from 32 to 8 bit."},
        {"TGA", 32, 16, "Forcing TGA output from 32 to 16 bit."},
        {"TIF", 32, 32, nullptr},
        {"DPX", 8, 8, nullptr},
        {"EXR", 8, 16, "Forcing EXR output from 8 to 16 bit."},
        {"HDR", 8, 32, "Forcing HDR output from 8 to 32 bit."},
        {"EXR", 32, 32, nullptr},
        {"JPEG", 8, 8, "Attempting to write unknown output format JPEG at 8 bit."},
    };
    for (const Case& c : cases) {
        logged.clear();
        // The depth moves both ways: PNG comes down from 32 to 16, while EXR goes up from 8 to 16.
        // JPEG is not a known spelling, so its depth passes through unchanged with a warning.
        EXPECT_EQ(passImageDepth(c.ext, c.in), c.out) << c.ext;
        if (c.warning) {
            EXPECT_TRUE(wasLogged(c.warning)) << c.warning;
        } else {
            EXPECT_TRUE(logged.empty()) << c.ext;
        }
    }
}

// The two records differ at 16-bit TIF: sRGB for the tile record, linear for the other. For the
// tile record the requested depth matters for TIF, where 32 gives linear, but PNG stays sRGB even
// when 32 is asked for.
TEST_F(PassImageWriterTest, DefaultColourSpaceOfEachWriter)
{
    struct Case {
        PassImageWriter writer;
        const char* ext;
        u64 depth;
        const char* space;
    } cases[] = {
        {PassImageWriter::TileRenderState, "TIF", 16, "sRGB"}, {PassImageWriter::TileRenderState, "TIF", 8, "sRGB"},
        {PassImageWriter::TileRenderState, "TIF", 32, "linear"}, {PassImageWriter::TileRenderState, "PNG", 32, "sRGB"},
        {PassImageWriter::Kfi, "TIF", 16, "linear"},  {PassImageWriter::Kfi, "PNG", 16, "sRGB"},
        {PassImageWriter::Kfi, "EXR", 32, "linear"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultPassColorSpace(c.writer, c.ext, c.depth), String(c.space)) << c.ext << c.depth;
    }
}

TEST_F(PassImageWriterTest, PngAndExrOfTheTileRecordReadBack)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(16, 8, false));
    fill(kfi.output, 16, 8);

    struct Case {
        const char* name;
        // The depth asked for, not the one stored: beauty16.png asks for 32 and is read back as
        // 16-bit.
        u64 depth;
        int channels;
        OIIO::TypeDesc::BASETYPE format;
        bool srgb;
        double tolerance;
        const char* compression;
        double scale = 1.0; // of the expected value
    } cases[] = {
        // The tile solvers' record dithers 8-bit output: each byte is its value times
        // 255.99985 plus the error diffused to it (in [0, 1)), truncated, so it
        // lies within one step of value x 255.99985 however the rows are split
        // between threads - up to two steps above value x 255.
        {"beauty.png", 8, 4, OIIO::TypeDesc::UINT8, true, 1.01 / 255, nullptr, 255.99985 / 255},
        {"beauty16.png", 32, 3, OIIO::TypeDesc::UINT16, true, 1.01 / 65535 + 1e-5, nullptr},
        {"beauty.exr", 32, 3, OIIO::TypeDesc::FLOAT, false, 0, "zip"},
        // Up to 16 bits the tile solvers' record's default is sRGB, whatever the format.
        {"beauty_half.exr", 8, 3, OIIO::TypeDesc::HALF, true, 1e-3, "zip"},
        {"beauty.tif", 32, 3, OIIO::TypeDesc::FLOAT, false, 0, "lzw"},
        {"beauty.hdr", 8, 3, OIIO::TypeDesc::FLOAT, false, 0.02, nullptr},
    };
    for (const Case& c : cases) {
        // Starts non-empty to prove that a successful write clears the caller's error text.
        String error("stale");
        const String file = path(c.name);
        ASSERT_TRUE(kfi.writePassImage(file, c.depth, "", nullptr, &error)) << c.name << ": " << error.buf();
        EXPECT_TRUE(error.isEmpty());
        const ReadBack r = read(file);
        ASSERT_EQ(r.width, 16) << c.name;
        ASSERT_EQ(r.height, 8);
        EXPECT_EQ(r.channels, c.channels) << c.name;
        EXPECT_EQ(r.format.basetype, c.format) << c.name;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const math::RgbT<float>& p = kfi.output.at(x, y);
                // The stride depends on the channel count: pixel 2 of row 1 is index 18, which
                // starts at float 72 with four channels and at 54 with three.
                const float* q = &r.pixels[(size_t(y) * 16 + x) * r.channels];
                const double want[3] = {c.scale * (c.srgb ? toSrgb(p.r) : p.r),
                                        c.scale * (c.srgb ? toSrgb(p.g) : p.g),
                                        c.scale * (c.srgb ? toSrgb(p.b) : p.b)};
                for (int k = 0; k < 3; ++k) {
                    // White is the tight case for the dithered PNG: the expected value is
                    // 255.99985/255 but a byte stops at 255, a gap of 0.99985 steps, just inside
                    // the 1.01 allowed.
                    EXPECT_NEAR(q[k], want[k], c.tolerance + 1e-6) << c.name << " " << x << "," << y << " " << k;
                }
                if (c.channels == 4) {
                    // The tile record has no coverage to store here, so the fourth channel of its
                    // 8-bit PNG must be fully opaque.
                    EXPECT_EQ(q[3], 1.0f);
                }
            }
        if (std::string(c.name).find("hdr") == std::string::npos) {
            EXPECT_EQ(r.spec.get_string_attribute("Software"), "Tovra") << c.name;
            // The full path was passed in, but the metadata holds the bare file name.
            EXPECT_EQ(r.spec.get_string_attribute("DocumentName"), c.name);
        }
        if (c.compression) {
            EXPECT_EQ(r.spec.get_string_attribute("compression"), c.compression) << c.name;
        }
        EXPECT_TRUE(wasLogged(std::string("Saved ")));
    }
    // The log is not cleared inside the loop, so these checks look back over all the files written
    // above.
    EXPECT_TRUE(wasLogged("Forcing PNG output from 32 to 16 bit."));
    EXPECT_TRUE(wasLogged("Forcing EXR output from 8 to 16 bit."));
    EXPECT_TRUE(wasLogged("Forcing HDR output from 8 to 32 bit."));
    // The display image of the record is not used by file writing.
    EXPECT_EQ(kfi.rgba8.width, 16u);
}

TEST_F(PassImageWriterTest, ColourSpaceFromArgumentNameOrDefault)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(4, 4, false));
    // A flat colour is enough, because one pixel tells the spaces apart: 0.2 stays 0.2 in linear
    // and becomes about 0.4845 in sRGB, far beyond the 1e-5 tolerance.
    for (u64 i = 0; i < 16; ++i)
        kfi.output.pixels[i] = math::RgbT<float>(0.2f, 0.2f, 0.2f);
    struct Case {
        const char* name;
        // "auto" is matched without regard to case, and it searches the file name before it falls
        // back to the default, which is linear for a 32-bit EXR.
        const char* space;
        double value;
    } cases[] = {
        {"auto_sRGB.exr", "auto", toSrgb(0.2)}, // found in the file name
        {"plain.exr", "AUTO", 0.2},              // none in the name: the default
        {"given.exr", "sRGB", toSrgb(0.2)},
        {"given_lin.exr", "linear", 0.2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kfi.writePassImage(path(c.name), 32, c.space, nullptr));
        const ReadBack r = read(path(c.name));
        ASSERT_EQ(r.channels, 3);
        EXPECT_NEAR(r.pixels[0], c.value, 1e-5) << c.name;
    }
    EXPECT_TRUE(wasLogged("[32-bit EXR, sRGB, 4 x 4]"));
    EXPECT_TRUE(wasLogged("[32-bit EXR, linear, 4 x 4]"));
}

TEST_F(PassImageWriterTest, OrvaneRecordEmbedsAlpha)
{
    kfi::Kfi k;
    ASSERT_TRUE(k.init(packImageSize(3, 1), "Embedded"));
    // The test creates the sample counts itself, since the alpha below is computed from them
    // together with the alpha sums.
    ASSERT_TRUE(k.sampleCounts.create(3, 1));
    for (u32 i = 0; i < 3; ++i)
        k.display.pixels[i] = math::RgbT<float>(0.5f, 0.25f, 1.0f);
    // Fully covered by alpha, never sampled, half covered.
    k.alphaSums.pixels[0] = 4;
    k.sampleCounts.pixels[0] = 4;
    k.alphaSums.pixels[1] = 0;
    k.sampleCounts.pixels[1] = 0;
    k.alphaSums.pixels[2] = 1;
    k.sampleCounts.pixels[2] = 2;
    k.startThreads(2);
    // The stored alpha is one minus the sum over the count: 1 - 4/4 = 0 and 1 - 1/2 = 0.5. The
    // pixel with no samples must give 1, not the result of 0/0.
    const float alpha[3] = {0.0f, 1.0f, 0.5f};

    ASSERT_TRUE(k.writePassImage(path("alpha.exr"), 32, "", nullptr));
    ReadBack r = read(path("alpha.exr"));
    ASSERT_EQ(r.channels, 4);
    for (int i = 0; i < 3; ++i) {
        // Exact comparison works because 0.5 has an exact float form and the EXR is 32-bit. The
        // first pixel has alpha 0 and still keeps its colour, so colour is not multiplied by
        // alpha.
        EXPECT_EQ(r.pixels[i * 4 + 0], 0.5f);
        EXPECT_EQ(r.pixels[i * 4 + 3], alpha[i]);
    }
    ASSERT_TRUE(k.writePassImage(path("alpha.png"), 8, "", nullptr));
    r = read(path("alpha.png"));
    ASSERT_EQ(r.channels, 4);
    for (int i = 0; i < 3; ++i) {
        // Half coverage falls between bytes 127 and 128, so either one is accepted.
        EXPECT_NEAR(r.pixels[i * 4 + 3], alpha[i], 1.0 / 255);
    }

    // Without the embedded mode: three channels, linear TIF.
    k.mode = "separate";
    ASSERT_TRUE(k.writePassImage(path("noalpha.tif"), 16, "", nullptr));
    r = read(path("noalpha.tif"));
    EXPECT_EQ(r.channels, 3);
    // Green of the first pixel: 0.25 x 65535 is 16383.75, so neither neighbouring integer is more
    // than one step away. An sRGB file would hold about 0.537 instead.
    EXPECT_NEAR(r.pixels[1], 0.25, 1.0 / 65535 + 1e-6);
    EXPECT_TRUE(wasLogged("[16-bit TIF, linear, 3 x 1]"));
}

TEST_F(PassImageWriterTest, EightBitOfTheOrvaneRecordUsesItsWorkers)
{
    kfi::Kfi k;
    // Five rows do not divide evenly among the three threads started below. The empty mode still
    // gives four channels at 8 bits.
    ASSERT_TRUE(k.init(packImageSize(32, 5), ""));
    fill(k.display, 32, 5);
    k.startThreads(3);
    // Asking for linear keeps the stored values equal to the display buffer, so no conversion
    // enters the comparison.
    ASSERT_TRUE(k.writePassImage(path("orvane.png"), 8, "linear", nullptr));
    const ReadBack r = read(path("orvane.png"));
    ASSERT_EQ(r.channels, 4);
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 32; ++x) {
            // Half a step means rounding to nearest, without the dithering of the tile record:
            // 1/31 x 255 is 8.23, so only byte 8 passes.
            EXPECT_NEAR(r.pixels[(size_t(y) * 32 + x) * 4], k.display.at(x, y).r, 0.5 / 255 + 1e-6);
        }
}

TEST_F(PassImageWriterTest, EveryFailureHasItsMessage)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(4, 4, false));
    fill(kfi.output, 4, 4);
    ImageRgb empty;
    const std::string missing = (dir / "no" / "such" / "folder" / "x.png").string();
    struct Case {
        String file;
        // Null selects the record's own output, which is valid here, so those cases fail because
        // of their path alone.
        const ImageRgb* image;
        const char* message;
    } cases[] = {
        {String(), nullptr, "Cannot write image, output path is empty."},
        {path("x.png"), &empty, "Cannot write image, Rgb buffer is not valid."},
        {path("noext"), nullptr, "Cannot write image, output ext is empty."},
        {path("x.qqq"), nullptr, "OIIO failed to create output file: "},
        {String(missing.c_str()), nullptr, "Cannot create a temporary file beside '"},
    };
    for (const Case& c : cases) {
        logged.clear();
        String error;
        EXPECT_FALSE(kfi.writePassImage(c.file, 8, "", c.image, &error)) << c.message;
        // Searching backwards from position 0 tests for a prefix. Some messages go on with a path
        // or with the library's own text, which the table leaves out.
        EXPECT_EQ(std::string(error.buf()).rfind(c.message, 0), 0u) << error.buf();
        EXPECT_TRUE(wasLogged(c.message)) << c.message;
    }
    // An empty path wins over an empty image.
    String error;
    EXPECT_FALSE(kfi.writePassImage(String(), 8, "", &empty, &error));
    EXPECT_EQ(error, String("Cannot write image, output path is empty."));
    // The orvane record without buffers.
    kfi::Kfi k;
    // This record was never initialised, so passing no image falls back to an empty display
    // buffer.
    EXPECT_FALSE(k.writePassImage(path("y.exr"), 32, "", nullptr, &error));
    EXPECT_EQ(error, String("Cannot write image, Rgb buffer is not valid."));
    EXPECT_EQ(oiioErrorText(nullptr), String("OIIO returned a null pointer."));
}

TEST_F(PassImageWriterTest, JpegSpellingsAreWrittenAtEightBits)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(8, 8, false));
    fill(kfi.output, 8, 8);
    // The unknown spelling costs a warning but not the image: at 8 bits the file is still written.
    ASSERT_TRUE(kfi.writePassImage(path("photo.jpeg"), 8, "", nullptr));
    EXPECT_TRUE(wasLogged("Attempting to write unknown output format JPEG at 8 bit."));
    ASSERT_TRUE(kfi.writePassImage(path("photo.jpg"), 16, "", nullptr));
    EXPECT_TRUE(wasLogged("Forcing JPG output from 16 to 8 bit."));
    const ReadBack r = read(path("photo.jpg"));
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.format.basetype, OIIO::TypeDesc::UINT8);
}

// A finished render is not lost for a space it cannot be converted to: it is
// written in the writer's own space, with the reason.
TEST_F(PassImageWriterTest, UnknownColourSpaceIsWrittenInTheWritersOwnWithAWarning)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(2, 2, false));
    fill(kfi.output, 2, 2);
    String error;
    // The result is true and the problem is visible only in the log, so a caller that checks just
    // the return value does not learn of the changed space.
    EXPECT_TRUE(kfi.writePassImage(path("bad.exr"), 32, "no such space", nullptr, &error)) << error.buf();
    EXPECT_TRUE(wasLogged("Cannot convert from 'linear' to 'no such space'. The image '" +
                          std::string(path("bad.exr").buf()) + "' is written in 'linear' instead."));
    const ReadBack r = read(path("bad.exr"));
    EXPECT_EQ(r.width, 2);
    // The format library spells the space its own way when it reads it back.
    EXPECT_TRUE(OIIO::Strutil::iequals(r.spec.get_string_attribute("oiio:ColorSpace"), "linear"))
        << r.spec.get_string_attribute("oiio:ColorSpace");
}

TEST_F(PassImageWriterTest, ABareFileNameIsWrittenInTheCurrentFolder)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(8, 4, false));
    fill(kfi.output, 8, 4);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    String error;
    const bool written = kfi.writePassImage("cornell.png", 8, "", nullptr, &error);
    // The current folder belongs to the whole process. It is restored before the assertion, which
    // could leave the test early and strand later tests in a folder that TearDown deletes.
    fs::current_path(previous);
    ASSERT_TRUE(written) << error.buf();
    const ReadBack r = read(path("cornell.png"));
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.height, 4);
    // A bare name has no parent folder, so this also shows that no temporary file stays behind in
    // the current one.
    EXPECT_EQ(entries(), std::vector<std::string>{"cornell.png"});
}

// As on a full disk: no file of the process may grow past a few kilobytes
// while the image is written. The previous image stays whole, nothing else is
// left in the folder and the failure is reported.
TEST_F(PassImageWriterTest, AFailedWriteKeepsThePreviousImage)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(64, 64, false));
    // Noise, so that no format compresses it below the limit.
    u32 state = 12345;
    for (u64 i = 0; i < kfi.output.pixelCount(); ++i) {
        auto next = [&state] {
            // The multiplication wraps at 32 bits by design. The top 24 bits divided by 2^24 fit a
            // float exactly, so the result stays below 1. The fixed seed makes runs repeatable.
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        kfi.output.pixels[i] = math::RgbT<float>(next(), next(), next());
    }
    struct Case {
        const char* name;
        u64 depth;
    } cases[] = {{"keep.png", 8}, {"keep.exr", 32}, {"keep.tif", 16}, {"keep.jpg", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String file = path(c.name);
        // Any bytes will do as the old image, since they are only compared and not decoded.
        const std::string previous = "the previous image";
        {
            std::ofstream(file.buf(), std::ios::binary) << previous;
        }
        String error;
        bool written = true;
        {
            // The inner block confines the limit to the write. Even at three bytes a pixel the raw
            // noise is 64 x 64 x 3 = 12288 bytes, well over 4096.
            test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            written = kfi.writePassImage(file, c.depth, "", nullptr, &error);
        }
        EXPECT_FALSE(written);
        // The message must name the file the caller asked for, not a temporary one.
        EXPECT_EQ(std::string(error.buf()).rfind(std::string("Cannot write '") + file.buf() + "': ", 0), 0u)
            << error.buf();
        EXPECT_TRUE(wasLogged(error.buf()));
        EXPECT_FALSE(wasLogged("Saved "));
        EXPECT_EQ(slurp(file), previous);
        EXPECT_EQ(entries(), std::vector<std::string>{c.name});
        // Removed so that the next case finds only its own file in the folder.
        fs::remove(dir / c.name);
    }
}

TEST_F(PassImageWriterTest, AnOverwriteLeavesOnlyTheNewImage)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(16, 8, false));
    fill(kfi.output, 16, 8);
    for (const char* name : {"over.png", "over.exr"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(kfi.writePassImage(path(name), 32, "", nullptr));
        // The gradient ended in blue 0.5 and began in red 0, so a flat 0.25 at both ends of the
        // read-back proves that the whole image was replaced.
        for (u64 i = 0; i < kfi.output.pixelCount(); ++i)
            kfi.output.pixels[i] = math::RgbT<float>(0.25f, 0.25f, 0.25f);
        ASSERT_TRUE(kfi.writePassImage(path(name), 32, "linear", nullptr));
        const ReadBack r = read(path(name));
        ASSERT_EQ(r.width, 16);
        EXPECT_NEAR(r.pixels[0], 0.25, 1e-4);
        EXPECT_NEAR(r.pixels[r.pixels.size() - 1], 0.25, 1e-4);
        // Brings the gradient back, so the next name also starts from an image that differs from
        // the flat one.
        fill(kfi.output, 16, 8);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"over.exr", "over.png"}));
    struct stat st;
    ASSERT_EQ(::stat(path("over.png").buf(), &st), 0);
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A newly created file must get the usual permissions: with a mask of 022 that is 0644. The
    // 0777 strips the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PassImageWriterTest, AnOverwriteKeepsTheModeAndALinkIsWrittenThrough)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(16, 8, false));
    fill(kfi.output, 16, 8);
    const fs::path notes = dir / "notes.png";
    std::ofstream(notes) << "private";
    // Mode 0600 differs from what a new file gets under a common mask such as 022, so a
    // replacement that lost the old mode would show.
    fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(notes, dir / "linked.png");
    ASSERT_TRUE(kfi.writePassImage(path("linked.png"), 8, "", nullptr));
    // Renaming a finished file onto the link's own path would replace the link with a regular
    // file, so the link must be resolved first and its target replaced.
    EXPECT_TRUE(fs::is_symlink(dir / "linked.png"));
    EXPECT_EQ(read(path("notes.png")).width, 16);
    struct stat st;
    ASSERT_EQ(::stat(path("notes.png").buf(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"linked.png", "notes.png"}));
}
