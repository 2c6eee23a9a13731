// Colour-space names, colour and buffer conversions, and the search for an
// OpenColorIO configuration. Every test starts from the built-in spaces, with
// OCIO unset and the user folder pointed at a scratch folder.

#include <gtest/gtest.h>

#include <tovra_sdk/color_config.h>

#include "colour/color_config_internal.h"
#include "graph/scene.h"
#include "fifo_files.h"
#include "scene_test_support.h"

#include <ox/log.h>
#include <ox/path.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ox::String;
using ox::tovra_sdk::ColorConfig;
using Rgba = ox::math::RgbaT<double>;
namespace fs = std::filesystem;

// A small configuration: "doubled" is twice the reference, and "SRGB" differs
// from a built-in name in case only.
const char* kConfigText = R"(ocio_profile_version: 1
search_path: ""
strictparsing: true
roles:
  default: raw
  scene_linear: lin
displays:
  sRGB:
    - !<View> {name: Raw, colorspace: raw}
active_displays: []
active_views: []
colorspaces:
  - !<ColorSpace>
    name: raw
    bitdepth: 32f
    isdata: true
    allocation: uniform
  - !<ColorSpace>
    name: lin
    bitdepth: 32f
    isdata: false
    allocation: uniform
  - !<ColorSpace>
    name: SRGB
    bitdepth: 32f
    isdata: false
    allocation: uniform
  - !<ColorSpace>
    name: doubled
    bitdepth: 32f
    isdata: false
    allocation: uniform
    to_reference: !<MatrixTransform> {matrix: [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1]}
)";

using LogLines = sdk_test::LogCapture;

// Keeps the value an environment variable had at construction and puts it back on destruction, so
// a test may set or unset it freely in between. The fixture holds one for each variable it
// changes.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : m_name(name)
    {
        // getenv returns a pointer into the environment, which a later setenv or unsetenv may
        // invalidate, so the text is copied into m_value at once.
        const char* value = std::getenv(name);
        // Being unset is recorded apart from the text: a variable set to an empty string also
        // leaves m_value empty, yet it must come back as set, while an unset one must be removed
        // again.
        m_had = value != nullptr;
        if (value)
            m_value = value;
    }
    ~SavedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_value.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the same variable a second time, at the end of its own lifetime, and
    // could overwrite a value set since then.
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    std::string m_name;
    std::string m_value;
    bool m_had = false;
};

// The loaded configuration belongs to the process, not to an object, so SetUp and TearDown both
// reload with an empty name. The SavedEnv members are constructed before SetUp clears the
// variables and destroyed after TearDown, so they see and restore the values from outside the
// test.
class ColorConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder. A
        // folder left over under the same id is removed first, so an old ocio.txt cannot steer the
        // search.
        dir = fs::temp_directory_path() / ("tovra_color_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "user");
        unsetenv("OCIO");
        unsetenv("TOVRA_TEST_OCIO");
        setenv("TOVRA_USER_DIR", (dir / "user").c_str(), 1);
        // The file lies beside the user folder, not in it, so a test has to name it through an
        // argument, a variable, a pointer file or the scene settings before it is loaded.
        configPath = write("studio.ocio", kConfigText);
        // Drops whatever configuration an earlier test loaded. The exact report also proves that
        // the search found nothing: no name given, OCIO unset and no pointer file in the empty
        // user folder.
        ASSERT_EQ(ColorConfig::loadOcioConfig(""), String("No OCIO config found, will use built-in color spaces."));
    }

    void TearDown() override
    {
        // OCIO has to go before the reload below, because a load with an empty name follows that
        // variable and would bring a test's configuration back.
        unsetenv("OCIO");
        unsetenv("TOVRA_TEST_OCIO");
        ColorConfig::loadOcioConfig("");
        // With an error code, remove_all reports a failure there instead of throwing, so a failed
        // cleanup does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that is flushed and closed at the end of its statement, so the
        // file is complete when its path is returned. A second write to the same name replaces the
        // text.
        const fs::path path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Reports quote the canonical path. The temporary folder may be reached through a symbolic
    // link, so expected texts pass through the same function instead of using the path as written.
    static String canonical(const std::string& path) { return ox::Path::canonical(String(path.c_str())); }

    SavedEnv savedOcio{"OCIO"};
    SavedEnv savedVar{"TOVRA_TEST_OCIO"};
    SavedEnv savedUser{"TOVRA_USER_DIR"};
    fs::path dir;
    std::string configPath;
};

// ---- names -------------------------------------------------------------------------

TEST_F(ColorConfigTest, BuiltInListStartsWithTheThreeNamesAndHidesPlaceholders)
{
    ox::StringVector spaces = ColorConfig::colorSpaces();
    // An assertion that ends the test, since the three index accesses below need at least that
    // many entries.
    ASSERT_GE(spaces.size(), 3u);
    EXPECT_EQ(spaces[0], String("linear"));
    EXPECT_EQ(spaces[1], String("sRGB"));
    EXPECT_EQ(spaces[2], String("Rec709"));
    for (const char* hidden : {"default", "rgb", "RGB"})
        EXPECT_FALSE(spaces.contains(String(hidden), false)) << hidden;
    // The caller's copy is its own.
    spaces.push_back("mine");
    EXPECT_FALSE(ColorConfig::colorSpaces().contains(String("mine"), false));
}

TEST_F(ColorConfigTest, FindColorSpaceTrimsAndIgnoresCase)
{
    // A match returns the listed spelling, not the caller's: "  LINEAR\t" gives "linear". Only
    // whole names match, so "lin" finds nothing although "linear" begins with it; an unknown or
    // empty name gives an empty string.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"  LINEAR\t", "linear"}, {"rec709", "Rec709"}, {"SRGB ", "sRGB"}, {"sRGB", "sRGB"},
        {"ACEScg", ""},           {"", ""},             {"lin", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorConfig::findColorSpace(c.name), String(c.expected)) << "'" << c.name << "'";
}

TEST_F(ColorConfigTest, ParseColorSpaceFindsNamesThenFallsBackOnTheExtension)
{
    // A name in the text beats the extension: "wood.linear.png" is linear although .png alone
    // would give sRGB. When several names occur the last one wins, as in "a_sRGB_b_Rec709.png".
    // Without a name, the extension is consulted only on request; a missing extension then counts
    // as linear, and otherwise the result is empty.
    const struct {
        const char* text;
        bool useExtension;
        const char* expected;
    } cases[] = {
        {"/textures/wood.PNG", true, "sRGB"}, {"wood.jpg", true, "sRGB"}, {"wood.tga", true, "sRGB"},
        {"wood.bmp", true, "sRGB"},           {"wood.exr", true, "linear"}, {"wood.exr", false, ""},
        {"wood", true, "linear"},             {"wood.png", false, ""},     {"wood_sRGB.exr", false, "sRGB"},
        {"plate_Rec709.tif", true, "Rec709"},
        // Only a whole word names a space: one inside a word names none.
        {"drawing.png", false, ""},           {"drawing.exr", true, "linear"}, {"mydefault.exr", false, ""},
        {"woodsRGB.exr", true, "linear"},    {"plate_Rec7090.tif", false, ""}, {"sRGB-wood.exr", false, "sRGB"},
        {"wood.linear.png", true, "linear"}, {"a_sRGB_b_Rec709.png", false, "Rec709"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorConfig::parseColorSpace(c.text, c.useExtension), String(c.expected))
            << c.text << " " << c.useExtension;
}

// ---- single colours -----------------------------------------------------------------

TEST_F(ColorConfigTest, SameSpaceIgnoringCaseReturnsTheColourBitForBit)
{
    // The red value does not fit a float, so the exact comparisons fail if the colour takes a
    // detour through the single-precision curves. The values -2.5 and 7 would likewise show any
    // clamping to 0..1.
    const Rgba color(0.123456789012345, -2.5, 7.0, 0.25);
    const Rgba out = ColorConfig::transform(color, "SRGB", "srgb");
    EXPECT_EQ(out.r, color.r);
    EXPECT_EQ(out.g, color.g);
    EXPECT_EQ(out.b, color.b);
    EXPECT_EQ(out.a, color.a);
}

TEST_F(ColorConfigTest, CurvesUseTheirSegmentsInSinglePrecision)
{
    // The expected values repeat the arithmetic in float, constants included, because the tests
    // below compare them bit for bit. Doing the same sums in double would give slightly different
    // results.
    const float lowSrgb = 0.04045f * 0.07739938f;
    const float midSrgb = std::pow(0.5f * 0.94786733f + 0.052132703f, 2.4f);
    // 0.018 is where the two Rec709 segments meet, and they do not quite agree there: the power
    // segment gives about 0.08125, the linear one 4.5 * 0.018 = 0.081. The exact comparison below
    // therefore pins the knee to the power segment.
    const float rec709Knee = 1.099f * std::pow(0.018f, 0.45f) - 0.099f;
    const float rec709Low = 4.5f * 0.01f;
    const float srgbEncoded = 1.055f * std::pow(0.5f, 0.41666666f) - 0.055f;

    Rgba out = ColorConfig::colorSpaceToLinear(Rgba(0.04045, 0.5, 1.0, 0.3), "sRGB");
    EXPECT_EQ(out.r, double(lowSrgb));
    // Multiplying by the rounded reciprocal and dividing by 12.92 may differ in the last bits, so
    // this comparison allows a few units in the last place while the one above is exact.
    EXPECT_FLOAT_EQ(float(out.r), 0.04045f / 12.92f);
    EXPECT_EQ(out.g, double(midSrgb));
    EXPECT_NEAR(out.g, 0.21404114, 1e-6);
    EXPECT_NEAR(out.b, 1.0, 1e-6);
    // 0.3 has no exact float form, so equality shows that alpha keeps its double value and
    // bypasses the curve.
    EXPECT_EQ(out.a, 0.3);

    out = ColorConfig::linearToColorSpace(Rgba(0.018, 0.01, 0.5, -1.0), "Rec709");
    EXPECT_EQ(out.r, double(rec709Knee));
    EXPECT_EQ(out.g, double(rec709Low));
    EXPECT_EQ(out.a, -1.0);

    out = ColorConfig::linearToColorSpace(Rgba(0.5, 0.001, 0.0, 1.0), "srgb");
    EXPECT_EQ(out.r, double(srgbEncoded));
    EXPECT_EQ(out.g, double(12.92f * 0.001f));
    EXPECT_EQ(out.b, 0.0);
}

TEST_F(ColorConfigTest, CurvesRoundTrip)
{
    for (const char* space : {"sRGB", "Rec709"}) {
        // 0.002 lies on the linear segment of both curves and 0.05 and above on the power segment,
        // so both branches and their inverses are exercised. The tolerance covers single-precision
        // rounding.
        for (double v : {0.0, 0.002, 0.05, 0.2, 0.5, 0.9, 1.0}) {
            const Rgba encoded = ColorConfig::linearToColorSpace(Rgba(v, v, v, 1.0), space);
            const Rgba back = ColorConfig::colorSpaceToLinear(encoded, space);
            EXPECT_NEAR(back.r, v, 2e-6) << space << " " << v;
        }
    }
}

TEST_F(ColorConfigTest, UnknownPairPassesTheColourThroughSilently)
{
    // The capture must exist before the call. A single colour with an unknown space comes back
    // unchanged without a message, unlike the buffer conversions, which return false and log.
    LogLines log;
    const Rgba color(0.2, 0.4, 0.6, 0.8);
    const Rgba out = ColorConfig::transform(color, "nowhere", "linear");
    EXPECT_EQ(out.r, color.r);
    EXPECT_EQ(out.g, color.g);
    EXPECT_EQ(out.b, color.b);
    EXPECT_TRUE(log.messages.empty());
}

// ---- pixel buffers --------------------------------------------------------------------

TEST_F(ColorConfigTest, Rgba8TransformConvertsInPlaceAndKeepsAlpha)
{
    // Two RGBA pixels; bytes 3 and 7 are the alphas, given distinct values so that a conversion or
    // a swap would show.
    std::vector<unsigned char> pixels = {0, 64, 255, 17, 128, 128, 128, 200};
    const std::vector<unsigned char> original = pixels;

    // Empty names mean there is nothing to convert, which counts as success and leaves the bytes
    // alone.
    EXPECT_TRUE(ColorConfig::transformRgba8(pixels.data(), 2, 1, "", ""));
    EXPECT_EQ(pixels, original);

    EXPECT_FALSE(ColorConfig::transformRgba8(nullptr, 2, 1, "linear", "sRGB"));
    EXPECT_FALSE(ColorConfig::transformRgba8(pixels.data(), 0, 1, "linear", "sRGB"));

    EXPECT_TRUE(ColorConfig::transformRgba8(pixels.data(), 2, 1, "linear", "sRGB"));
    EXPECT_EQ(pixels[0], 0);
    // 0 and 255 are fixed points of the curve, so a middle value has to show that work was done:
    // 64 / 255 is about 0.251, which sRGB encodes to about 0.538, near byte 137.
    EXPECT_GT(pixels[1], 64);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[3], 17);
    EXPECT_EQ(pixels[7], 200);
}

TEST_F(ColorConfigTest, ImageTransformConvertsItsRgba8PixelsInPlace)
{
    using Px = ox::math::RgbaT<unsigned char>;
    std::vector<Px> pixels = {Px(0, 64, 255, 17), Px(128, 128, 128, 200)};
    const std::vector<Px> original = pixels;
    std::vector<ox::math::RgbT<float>> floats(2);
    // The image refers to the two vectors instead of copying them, which is why a const image can
    // still change the pixels checked below. Both vectors must outlive it.
    const ox::tovra_sdk::Image image(2, 1, pixels.data(), floats.data());

    // An invalid image fails even when the names would need no work.
    EXPECT_FALSE(ColorConfig::transform(ox::tovra_sdk::Image(), "", ""));
    // Pixels without the float buffer also make an image invalid.
    EXPECT_FALSE(ColorConfig::transform(ox::tovra_sdk::Image(2, 1, pixels.data(), nullptr), "", ""));

    EXPECT_TRUE(ColorConfig::transform(image, "", ""));
    // One empty name is enough to make the conversion a successful no-op.
    EXPECT_TRUE(ColorConfig::transform(image, "", "sRGB"));
    EXPECT_EQ(0, std::memcmp(pixels.data(), original.data(), sizeof(Px) * pixels.size()));

    EXPECT_TRUE(ColorConfig::linearToColorSpace(image, "sRGB"));
    EXPECT_EQ(pixels[0].r, 0);
    EXPECT_GT(pixels[0].g, 64);
    EXPECT_EQ(pixels[0].b, 255);
    EXPECT_EQ(pixels[0].a, 17);
    EXPECT_EQ(pixels[1].a, 200);

    // Back to linear lands within a step of where it started.
    EXPECT_TRUE(ColorConfig::colorSpaceToLinear(image, "sRGB"));
    EXPECT_NEAR(pixels[0].g, 64, 1);
    EXPECT_NEAR(pixels[1].r, 128, 1);
    EXPECT_EQ(pixels[0].a, 17);
}

TEST_F(ColorConfigTest, ImageTransformOfAnUnknownSpaceFailsWithAMessage)
{
    LogLines log;
    std::vector<ox::math::RgbaT<unsigned char>> pixels(2, ox::math::RgbaT<unsigned char>(100, 100, 100, 100));
    std::vector<ox::math::RgbT<float>> floats(2);
    EXPECT_FALSE(ColorConfig::linearToColorSpace(ox::tovra_sdk::Image(2, 1, pixels.data(), floats.data()),
                                                 "nowhere"));
    // The source is 'linear' though the caller never passed it: linearToColorSpace supplies it.
    // The pixel check that follows shows that a failed conversion leaves the buffer as it was.
    EXPECT_TRUE(log.startsWith("Cannot convert from 'linear' to 'nowhere'."));
    EXPECT_EQ(pixels[1].g, 100);
}

TEST_F(ColorConfigTest, UnknownSpaceFailsBufferConversionsWithAMessage)
{
    LogLines log;
    std::vector<unsigned char> pixels(8, 100);
    EXPECT_FALSE(ColorConfig::transformRgba8(pixels.data(), 2, 1, "linear", "nowhere"));
    EXPECT_TRUE(log.startsWith("Cannot convert from 'linear' to 'nowhere'."));
    EXPECT_EQ(pixels, std::vector<unsigned char>(8, 100));
}

TEST_F(ColorConfigTest, LinearFloatBuffersConvert)
{
    std::vector<float> linear = {0.0f, 0.5f, 1.0f, 0.2f, 0.2f, 0.2f};
    // Filled with -1, a value the conversion of these inputs does not produce, so an element left
    // unwritten would fail the checks.
    std::vector<float> display(6, -1.0f);
    ox::tovra::FloatRgbBuffer src{linear.data(), 2, 1};
    ox::tovra::FloatRgbBuffer dst{display.data(), 2, 1};
    // Here an empty name does not mean "no conversion" as it does for transform: 0.5 becomes
    // 0.7353569, the sRGB encoding.
    EXPECT_TRUE(ox::tovra::linearImageToColorSpace(src, dst, ""));
    EXPECT_NEAR(display[0], 0.0f, 1e-5f);
    EXPECT_NEAR(display[1], 0.7353569f, 1e-3f);
    EXPECT_NEAR(display[2], 1.0f, 1e-4f);

    // Holds two pixels like the source, but as 1 x 2 instead of 2 x 1: width and height must each
    // match, not just the pixel count.
    ox::tovra::FloatRgbBuffer wrongSize{display.data(), 1, 2};
    EXPECT_FALSE(ox::tovra::linearImageToColorSpace(src, wrongSize, "sRGB"));

    // Starts without storage; the conversion allocates the pixels and sets the size. Ownership
    // passes to the caller, who releases them with std::free as below.
    ox::tovra::Rgba8Buffer bytes;
    EXPECT_TRUE(ox::tovra::linearImageToRgba8(src, bytes, "sRGB"));
    ASSERT_NE(bytes.pixels, nullptr);
    EXPECT_EQ(bytes.width, 2u);
    EXPECT_EQ(bytes.height, 1u);
    EXPECT_EQ(bytes.pixels[0], 0);
    EXPECT_EQ(bytes.pixels[2], 255);
    // The source has three channels, so the fourth byte of both pixels is filled in as opaque.
    EXPECT_EQ(bytes.pixels[3], 255);
    EXPECT_EQ(bytes.pixels[7], 255);
    std::free(bytes.pixels);

    std::vector<float> rgba = {0.5f, 0.5f, 0.5f, 0.25f};
    ox::tovra::FloatRgbaBuffer inPlace{rgba.data(), 1, 1};
    EXPECT_TRUE(ox::tovra::linearRgbaImageToColorSpace(inPlace, "sRGB"));
    EXPECT_NEAR(rgba[0], 0.7353569f, 1e-3f);
    EXPECT_EQ(rgba[3], 0.25f);

    // The pointer is valid, so it is the zero width that gets this buffer refused.
    ox::tovra::FloatRgbaBuffer empty{rgba.data(), 0, 1};
    EXPECT_FALSE(ox::tovra::linearRgbaImageToColorSpace(empty, "sRGB"));
}

// ---- configuration search --------------------------------------------------------------

TEST_F(ColorConfigTest, LoadsAGivenFileAndListsItsSpaces)
{
    EXPECT_EQ(ColorConfig::loadOcioConfig(configPath.c_str()),
              String("Using specified OCIO config: ") + canonical(configPath));
    ox::StringVector spaces = ColorConfig::colorSpaces();
    EXPECT_EQ(spaces[0], String("linear"));
    EXPECT_TRUE(spaces.contains(String("lin"), false));
    EXPECT_TRUE(spaces.contains(String("doubled"), false));
    // "SRGB" differs from "sRGB" in case only: listed once.
    EXPECT_FALSE(spaces.contains(String("SRGB"), false));
    EXPECT_EQ(ColorConfig::findColorSpace(" DOUBLED "), String("doubled"));
    // Display and view come from the displays section of kConfigText, whose one display is sRGB
    // with the view Raw.
    EXPECT_EQ(ox::tovra::defaultDisplayName(), String("sRGB"));
    EXPECT_EQ(ox::tovra::defaultViewName(), String("Raw"));

    // The matrix of "doubled" leads to the reference, which "lin" equals, so 1 becomes 2 and 3
    // becomes 6. Alpha keeps its 0.5.
    const Rgba out = ColorConfig::transform(Rgba(1.0, 2.0, 3.0, 0.5), "doubled", "lin");
    EXPECT_NEAR(out.r, 2.0, 1e-6);
    EXPECT_NEAR(out.b, 6.0, 1e-6);
    EXPECT_EQ(out.a, 0.5);

    // Back to the built-ins: the configuration's names are gone.
    ColorConfig::loadOcioConfig("");
    EXPECT_FALSE(ColorConfig::colorSpaces().contains(String("doubled"), false));
}

TEST_F(ColorConfigTest, AFifoGivenOrNamedByTheEnvironmentIsRefusedUnopened)
{
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that opened it
    // could hang. The file type has to be checked by path first; the watcher counts opens to prove
    // it.
    fifo_files::WatchedFifo fifo((dir / "pipe.ocio").string());
    ASSERT_TRUE(fifo.made());
    const std::string refusal =
        "'" + std::string(canonical(fifo.path()).buf()) + "' is not a regular file but a FIFO; it is not read.";
    {
        // Both attempts have a capture of their own, so the refusal logged for the argument cannot
        // satisfy the check for the variable.
        LogLines log;
        const String report = ColorConfig::loadOcioConfig(fifo.path().c_str());
        EXPECT_TRUE(log.has(refusal));
        EXPECT_EQ(std::string(report.buf()).find("Using"), std::string::npos) << report.buf();
    }
    {
        setenv("OCIO", fifo.path().c_str(), 1);
        LogLines log;
        ColorConfig::loadOcioConfig("");
        EXPECT_TRUE(log.has(refusal));
    }
    EXPECT_FALSE(ColorConfig::colorSpaces().contains(String("doubled"), false));
    // Checked last so that it covers both attempts, by argument and by OCIO.
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(ColorConfigTest, SearchReportsWhatWasUsedOrTheLastFailure)
{
    const String canonicalConfig = canonical(configPath);
    const std::string missing = (dir / "missing.ocio").string();

    // Both spellings of a variable reference, $NAME and %NAME%, lead to the same report, which
    // quotes the bare name.
    setenv("TOVRA_TEST_OCIO", configPath.c_str(), 1);
    EXPECT_EQ(ColorConfig::loadOcioConfig("$TOVRA_TEST_OCIO"),
              String("Using ") + canonicalConfig + " according to the 'TOVRA_TEST_OCIO' env var.");
    EXPECT_TRUE(ColorConfig::colorSpaces().contains(String("doubled"), false));
    EXPECT_EQ(ColorConfig::loadOcioConfig("%TOVRA_TEST_OCIO%"),
              String("Using ") + canonicalConfig + " according to the 'TOVRA_TEST_OCIO' env var.");

    setenv("TOVRA_TEST_OCIO", missing.c_str(), 1);
    // The expected path is normalized here, not canonical as in the successful reports, since the
    // file does not exist.
    EXPECT_EQ(ColorConfig::loadOcioConfig("$TOVRA_TEST_OCIO"),
              String("Error: no OCIO config found at 'TOVRA_TEST_OCIO' env var path: ") +
                  ox::Path::normalize(missing.c_str()));
    // The configuration from the previous successful load is gone: a failed search falls back to
    // the built-in spaces instead of keeping the old ones.
    EXPECT_FALSE(ColorConfig::colorSpaces().contains(String("doubled"), false));

    // A missing file is then tried as a variable name: that report wins.
    EXPECT_EQ(ColorConfig::loadOcioConfig(missing.c_str()),
              String("'") + missing.c_str() + "' env var not set, will use built-in color spaces.");

    setenv("OCIO", configPath.c_str(), 1);
    EXPECT_EQ(ColorConfig::loadOcioConfig(""),
              String("Using ") + canonicalConfig + " according to the 'OCIO' env var.");
    unsetenv("OCIO");
}

TEST_F(ColorConfigTest, PointerFileInTheUserFolderNamesTheConfiguration)
{
    const std::string pointer = (dir / "user" / "ocio.txt").string();
    const std::string missing = (dir / "gone.ocio").string();

    // The blanks and the newline around the path are trimmed, as the expected report shows. The
    // temporary stream closes the file before the load reads it.
    std::ofstream(pointer) << "  " << missing << "\n";
    EXPECT_EQ(ColorConfig::loadOcioConfig(""),
              String("Error: read ") + canonical(pointer) + " but could not find the OCIO config it specifies: " +
                  ox::Path::normalize(missing.c_str()));

    // Opening the stream again truncates the file, so the missing path written before does not
    // remain ahead of this one.
    std::ofstream(pointer) << configPath << "\n";
    EXPECT_EQ(ColorConfig::loadOcioConfig(""), String("Using OCIO config ") + canonical(configPath) +
                                                   " according to " + canonical(pointer) + ".");
    EXPECT_TRUE(ColorConfig::colorSpaces().contains(String("doubled"), false));
}

TEST_F(ColorConfigTest, UnreadableConfigurationIsLoggedAndLeavesTheBuiltIns)
{
    // The bracket is left open, so the file exists and is found but cannot be parsed.
    const std::string broken = write("broken.ocio", "this: [is not a colour configuration\n");
    LogLines log;
    // The report names the file the search settled on, even though reading it fails. The failure
    // shows up only in the log, so a caller who looks at the report alone does not learn of it.
    EXPECT_EQ(ColorConfig::loadOcioConfig(broken.c_str()), String("Using specified OCIO config: ") + canonical(broken));
    // Only the start is compared, because the rest is the library's own error text.
    EXPECT_TRUE(log.startsWith("OIIO failed to reset OCIO: "));
    ox::StringVector spaces = ColorConfig::colorSpaces();
    EXPECT_EQ(spaces[0], String("linear"));
    EXPECT_TRUE(spaces.contains(String("sRGB"), false));
    // Exact equality with the float formula shows that the built-in curve still does the
    // conversion after the failed load.
    EXPECT_EQ(ColorConfig::transform(Rgba(0.5, 0.5, 0.5, 1.0), "linear", "sRGB").r,
              double(1.055f * std::pow(0.5f, 0.41666666f) - 0.055f));
}

TEST_F(ColorConfigTest, SceneAppliesTheConfigurationItsSettingsName)
{
    // A scene without settings takes another route than loadOcioConfig with an empty name: its
    // report says that OCIO is not set, where SetUp expects "No OCIO config found".
    ox::tovra_sdk::Scene scene;
    ASSERT_TRUE(scene_test::implOf(scene)->loadDefs(String()));
    // No settings: the variable OCIO is tried, and it is unset.
    EXPECT_EQ(scene_test::implOf(scene)->applyOcioConfig(),
              String("'OCIO' env var not set, will use built-in color spaces."));

    scene.settings(true).input("ocioConfig").set(String(configPath.c_str()));
    EXPECT_EQ(scene_test::implOf(scene)->applyOcioConfig(),
              String("Using specified OCIO config: ") + canonical(configPath));
    // The scene's choice shows through the static ColorConfig functions, so it holds for the whole
    // process and outlives the scene until the reload in TearDown.
    EXPECT_TRUE(ColorConfig::colorSpaces().contains(String("doubled"), false));
}

} // namespace
