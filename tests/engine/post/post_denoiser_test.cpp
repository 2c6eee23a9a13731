// The denoiser against a stand-in library loaded in place of the real one:
// the exact calls and parameters of a run, guides present or absent, device
// or shared memory, every library error code (logged, image unchanged, all
// objects released), codes that are no failure, the absent library and the
// region checks.

#include <gtest/gtest.h>

#include "log_capture_support.h"
#include "oidn_standin_support.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <ox/log.h>

#include "engine/post/denoiser.h"

using namespace ox;
using namespace ox::tovra;

namespace {

using Rgb = math::RgbT<float>;

using log_capture::LogCapture;
using oidn_standin::LibraryChoice;
using oidn_standin::OidnStandinTest;

// Writes a ramp that differs by column, row and channel, so a shifted row, a wrong stride or
// swapped channels changes the values compared later. With base 0.2 the pixel at (4, 3) is about
// (0.24, 0.26, 0.207). A failing ASSERT_TRUE here ends this helper alone; the calling test runs on
// with an image that was not filled.
void fill(ImageRgb& image, u32 w, u32 h, float base)
{
    ASSERT_TRUE(image.create(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image.at(x, y) = Rgb(base + 0.01f * x, base + 0.02f * y, base + 0.001f * (x + y));
}

// Compares bit for bit, without tolerance: a pixel that was rewritten with a nearly equal value
// counts as changed. The sizes are compared first because the byte count comes from a alone and
// must also fit b.
bool samePixels(const ImageRgb& a, const ImageRgb& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.pixelCount() * sizeof(Rgb)) == 0;
}

// Takes the copy that later serves as the reference, so it must be made before the run that may
// alter the source. The byte copy relies on the pixels lying in one block of pixelCount()
// elements.
void copyImage(ImageRgb& to, const ImageRgb& from)
{
    ASSERT_TRUE(to.create(from.width, from.height));
    std::memcpy(static_cast<void*>(to.pixels), from.pixels, from.pixelCount() * sizeof(Rgb));
}

// Inside the region 1 - v (the stand-in's filter), outside it untouched.
void expectFiltered(const ImageRgb& got, const ImageRgb& before, u32 rw, u32 rh, const std::string& what)
{
    // Walks the whole image and not just the region, so a write beyond rw or rh is caught as well
    // as a missing one inside.
    for (u32 y = 0; y < got.height; ++y)
        for (u32 x = 0; x < got.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The comparison is exact, which works because 1.0f - v is a single float
                // operation with one rounded result. With a region of 4 x 3 in a 5 x 4 image,
                // column 4 and row 3 must keep their old values.
                const float want = x < rw && y < rh ? 1.0f - before.at(x, y)[c] : before.at(x, y)[c];
                EXPECT_EQ(got.at(x, y)[c], want) << what << " at " << x << "," << y << " channel " << c;
            }
}

const std::vector<std::string> checkCalls = {"oidnRetainDevice", "oidnGetDeviceError", "oidnReleaseDevice"};

// The calls of one run as the denoiser must make them; each library step is
// followed by the error check (retain, read, release).
struct Expected {
    // The recorded call texts in the order they must appear; tests compare the whole list, so an
    // extra, missing or swapped call fails.
    std::vector<std::string> lines;
    // Adds four lines: the call itself and the three of the error check. Use it for each call
    // after which the device's error is read.
    void step(const std::string& line)
    {
        lines.push_back(line);
        lines.insert(lines.end(), checkCalls.begin(), checkCalls.end());
    }
    // Adds the line alone. It is used for the releases, which are not followed by an error check.
    void plain(const std::string& line) { lines.push_back(line); }
};

// Builds the text of one image binding. After the name come the format, width, height, byte
// offset, bytes per pixel and bytes per row. A pixel is three floats, 12 bytes; the row length
// comes from rowPixels and not from w, so a region 4 wide in an image 5 wide gives a row of 60
// bytes.
std::string imageCall(const char* name, u32 w, u32 h, u32 rowPixels)
{
    return std::string("oidnSetFilterImage ") + name + " 3 " + std::to_string(w) + " " + std::to_string(h) +
           " 0 12 " + std::to_string(12 * rowPixels);
}

// Runs the filter once per case and compares the complete call record with a list built from the
// same case flags. A deliberate change to the order or the parameters of the library calls has to
// be made in this list too.
TEST_F(OidnStandinTest, CallOrderAndParameters)
{
    struct Case {
        const char* name;
        bool useGpu;
        bool albedo;
        bool normal;
        bool systemMemory;
        bool hdr;
    };
    const Case cases[] = {
        {"both guides, CPU, shared", false, true, true, true, true},
        {"both guides, GPU choice, shared", true, true, true, true, true},
        {"no guides", false, false, false, true, true},
        {"normal alone", false, false, true, true, true},
        {"albedo alone, device memory", true, true, false, false, true},
        {"both guides, device memory, not hdr", false, true, true, false, false},
    };
    // The colour image is 5 x 4; the region 4 x 3; the guides are larger
    // (10 x 8) and read with the colour image's rows.
    const u32 cw = 5, ch = 4, rw = 4, rh = 3;
    for (const Case& c : cases) {
        // Each case needs an empty record, since calls() is later compared as a whole and
        // leftovers of the previous case would make it fail.
        reset();
        setSystemMemory(c.systemMemory);
        ImageRgb colour, before, albedo, normal;
        fill(colour, cw, ch, 0.2f);
        copyImage(before, colour);
        fill(albedo, 2 * cw, 2 * ch, 0.5f);
        fill(normal, 2 * cw, 2 * ch, -0.3f);
        // A guide that a case leaves out is passed as a null pointer, and then neither its buffer
        // nor its binding may appear in the record.
        ASSERT_TRUE(runOidnFilter(c.useGpu, colour, c.albedo ? &albedo : nullptr, c.normal ? &normal : nullptr,
                                  math::Vec2u(rw, rh), c.hdr))
            << c.name;
        expectFiltered(colour, before, rw, rh, c.name);
        EXPECT_EQ(liveObjects(), 0) << c.name;

        // Buffers cover whole images, not the region: a guide is 10 x 8 x 12 = 960 bytes and the
        // colour image 5 x 4 x 12 = 240.
        const std::string guideBytes = std::to_string(2 * cw * 2 * ch * 12);
        const std::string colourBytes = std::to_string(cw * ch * 12);
        Expected e;
        e.step(c.useGpu ? "oidnNewDevice 0" : "oidnNewDevice 1");
        e.step("oidnCommitDevice");
        e.step("oidnNewFilter RT");
        e.step("oidnGetDeviceBool systemMemorySupported");
        // With system memory support the buffer is made over existing memory in one step. Without
        // it the library allocates the buffer and the pixels must be copied in by a second,
        // separately checked step.
        auto buffer = [&](const std::string& bytes) {
            if (c.systemMemory) {
                e.step("oidnNewSharedBuffer " + bytes);
            } else {
                e.step("oidnNewBuffer " + bytes);
                e.step("oidnWriteBuffer 0 " + bytes);
            }
        };
        // Here all buffers are made before the first image is bound, in the order albedo, normal,
        // colour. The driver's calls further down interleave the two.
        if (c.albedo)
            buffer(guideBytes);
        if (c.normal)
            buffer(guideBytes);
        buffer(colourBytes);
        // A guide's buffer is released straight after it is bound. OIDN objects are reference
        // counted, so the filter keeps the buffer alive until it is released itself.
        if (c.albedo) {
            e.step(imageCall("albedo", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
        if (c.normal) {
            e.step(imageCall("normal", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
        // Colour and output are bound with the same layout, and only one colour-sized buffer is
        // made, so the filter works in place.
        e.step(imageCall("color", rw, rh, cw));
        e.step(imageCall("output", rw, rh, cw));
        e.step(c.hdr ? "oidnSetFilterBool hdr 1" : "oidnSetFilterBool hdr 0");
        e.step("oidnSetFilterInt tileAlignment 1");
        e.step("oidnSetFilterInt quality 6");
        e.step("oidnSetFilterBool cleanAux 1");
        e.step("oidnCommitFilter");
        e.step("oidnExecuteFilter");
        // Only device memory needs the result copied back. The read covers all 240 bytes, so
        // pixels outside the region travel to the device and back and must still come out
        // unchanged.
        if (!c.systemMemory)
            e.step("oidnReadBuffer 0 " + colourBytes);
        // The colour buffer goes first, then the filter, and the device last, because the error
        // checks need it up to the final step.
        e.plain("oidnReleaseBuffer");
        e.plain("oidnReleaseFilter");
        e.plain("oidnReleaseDevice");
        EXPECT_EQ(calls(), e.lines) << c.name;
    }
}

// Indexed by code - 1, so code 1 gives "Unknown" and code 6 "Cancelled". A code outside 1 to 6
// must not be used as an index here.
const char* const errorNames[] = {"Unknown", "InvalidArgument", "InvalidOperation", "OutOfMemory",
                                  "UnsupportedHardware", "Cancelled"};

// Makes one chosen step fail per case and expects the same outcome each time: false is returned,
// one error is logged, the pixels are as before and no library object is left.
TEST_F(OidnStandinTest, LibraryErrorsAreLoggedAndLeaveTheImage)
{
    struct Case {
        // The beginning of a recorded call, not the whole line. "oidnSetFilterImage albedo" picks
        // one binding, while "oidnNewSharedBuffer" fits several calls, of which the search below
        // takes the first.
        const char* step;
        int code;
        // Must suit the step: the shared buffer call occurs only when this is true, and the new,
        // write and read buffer calls only when it is false. A wrong pairing would leave the
        // failing step unreached.
        bool systemMemory;
    };
    // Every step that can fail, each of the six codes several times; the
    // failed execution scribbles over the output before it reports.
    const Case cases[] = {
        {"oidnNewDevice", 1, true},
        {"oidnCommitDevice", 2, true},
        {"oidnNewFilter", 3, true},
        {"oidnGetDeviceBool", 4, true},
        {"oidnNewSharedBuffer", 5, true},
        {"oidnNewBuffer", 6, false},
        {"oidnWriteBuffer", 4, false},
        {"oidnSetFilterImage albedo", 2, true},
        {"oidnSetFilterImage normal", 3, false},
        {"oidnSetFilterImage color", 1, true},
        {"oidnSetFilterImage output", 5, true},
        {"oidnSetFilterBool hdr", 6, true},
        {"oidnSetFilterInt tileAlignment", 1, false},
        {"oidnSetFilterInt quality", 2, true},
        {"oidnSetFilterBool cleanAux", 3, true},
        {"oidnCommitFilter", 4, true},
        {"oidnExecuteFilter", 5, true},
        {"oidnExecuteFilter", 6, false},
        {"oidnExecuteFilter", 1, true},
        {"oidnReadBuffer", 3, false},
    };
    // The lines allowed after a failure. Only membership is tested, not order or number; missing
    // releases show up in liveObjects() instead.
    const std::vector<std::string> cleanup = {"oidnRetainDevice", "oidnGetDeviceError", "oidnReleaseDevice",
                                              "oidnReleaseBuffer", "oidnReleaseFilter"};
    for (const Case& c : cases) {
        const std::string what = std::string(c.step) + " code " + std::to_string(c.code);
        reset();
        setSystemMemory(c.systemMemory);
        // The message carries the step and code, so a match in the log also proves that it came
        // from this case.
        const std::string message = "standin failure at " + what;
        failAt(c.step, c.code, message.c_str());
        ImageRgb colour, before, albedo, normal;
        fill(colour, 4, 3, 0.3f);
        copyImage(before, colour);
        fill(albedo, 4, 3, 0.6f);
        fill(normal, 4, 3, 0.1f);
        LogCapture captured;
        EXPECT_FALSE(runOidnFilter(false, colour, &albedo, &normal, math::Vec2u(4, 3), true)) << what;
        // This is hardest for a failed execution in shared memory, where the output has already
        // been scribbled on. Leaving out a read back is not enough there; the run has to keep or
        // restore the old pixels.
        EXPECT_TRUE(samePixels(colour, before)) << what;
        const std::string text = std::string("An OIDN '") + errorNames[c.code - 1] + "' error occurred: '" +
                                 message + "'";
        // The two counts belong together: the exact text appears once, and no other OIDN error is
        // logged beside it, for instance by a later check during the cleanup.
        EXPECT_EQ(captured.count(text), 1) << what;
        EXPECT_EQ(captured.count("An OIDN"), 1) << what;
        EXPECT_EQ(liveObjects(), 0) << what;
        // Nothing but the check and the releases follows the failed step.
        const std::vector<std::string> lines = calls();
        // Starts at the size, which stands for "not found", so the assertion below fails if the
        // run never reached the chosen step.
        size_t failed = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(c.step, 0) == 0) {
                failed = i;
                break;
            }
        ASSERT_LT(failed, lines.size()) << what;
        // The loop starts after the failed call. If oidnCommitFilter fails, for example, a
        // following oidnExecuteFilter is not in the cleanup list and is reported.
        for (size_t i = failed + 1; i < lines.size(); ++i)
            EXPECT_NE(std::find(cleanup.begin(), cleanup.end(), lines[i]), cleanup.end())
                << what << ": " << lines[i];
    }
}

// Covers 0, the values just outside the range (7 and -1 beside it) and one far off. The run must
// go on past the reported code, which the filtered pixels prove, and log no error.
TEST_F(OidnStandinTest, CodesOutsideTheSixAreNoFailure)
{
    for (int code : {0, 7, 42, -1}) {
        reset();
        failAt("oidnSetFilterInt quality", code, "not an error");
        ImageRgb colour, before;
        fill(colour, 3, 2, 0.4f);
        copyImage(before, colour);
        LogCapture captured;
        EXPECT_TRUE(runOidnFilter(true, colour, nullptr, nullptr, math::Vec2u(3, 2), true)) << code;
        expectFiltered(colour, before, 3, 2, "code " + std::to_string(code));
        EXPECT_EQ(captured.count("An OIDN"), 0) << code;
        EXPECT_EQ(liveObjects(), 0) << code;
    }
    // Nothing pending: no failure, with or without a device.
    reset();
    // A null device counts as no error, so the check can be called before a device exists.
    EXPECT_TRUE(checkOidnError(nullptr));
}

// Here the size is given apart from the buffer, and the pixels are taken as packed from the start:
// row y of the 2 x 3 image begins at pixel 2 * y, not at 4 * y.
TEST_F(OidnStandinTest, DenoiseImageFiltersTheLeadingPixelsWithGuideRows)
{
    // A 4 x 3 buffer holding a 2 x 3 image in its first 6 pixels; the guides
    // are twice the size and read from their start in rows of 2.
    ImageRgb image, before, albedo, normal;
    fill(image, 4, 3, 0.25f);
    copyImage(before, image);
    fill(albedo, 4, 6, 0.5f);
    fill(normal, 4, 6, 0.7f);
    ASSERT_TRUE(denoiseImage(image, 2, 3, &albedo, &normal, true, false));
    // Counts pixels linearly because the packed image does not follow the buffer's own rows. The
    // first 6 pixels are the buffer's whole row 0 and the first two pixels of row 1; the other 6
    // must stay as they were.
    for (u64 i = 0; i < image.pixelCount(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(image.pixels[i][c], i < 6 ? 1.0f - before.pixels[i][c] : before.pixels[i][c]) << i;
    const std::vector<std::string> lines = calls();
    // All three buffers are cut to the image: 2 x 3 x 12 = 72 bytes, although the colour buffer
    // holds 144 bytes and each guide 288.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "oidnNewSharedBuffer 72"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), imageCall("albedo", 2, 3, 2)), 1);
    EXPECT_EQ(liveObjects(), 0);

    // An empty guide is not bound.
    reset();
    // The pointer passed for this guide is not null, so leaving it out depends on the image having
    // no pixels.
    ImageRgb none;
    // The image still holds the first run's result; this part checks only the calls, not the
    // pixels.
    ASSERT_TRUE(denoiseImage(image, 2, 3, &none, &normal, true, false));
    const std::vector<std::string> second = calls();
    EXPECT_EQ(std::count(second.begin(), second.end(), imageCall("albedo", 2, 3, 2)), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), imageCall("normal", 2, 3, 2)), 1);
}

// Every refusal must come before the first library call, which the empty record shows, and must
// leave the pixels alone.
TEST_F(OidnStandinTest, RegionsThatDoNotFitAreRefusedBeforeTheLibrary)
{
    ImageRgb colour, before, small;
    fill(colour, 4, 3, 0.3f);
    copyImage(before, colour);
    // Holds 8 pixels, while a 4 x 3 region read in rows of 4 needs 12.
    fill(small, 4, 2, 0.3f);
    struct Case {
        const char* name;
        math::Vec2u size;
        bool smallGuide;
    };
    const Case cases[] = {
        {"zero width", {0, 3}, false},
        {"zero height", {4, 0}, false},
        {"wider than the image", {5, 3}, false},
        {"taller than the image", {4, 4}, false},
        {"guide shorter than the rows read", {4, 3}, true},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_FALSE(runOidnFilter(false, colour, c.smallGuide ? &small : nullptr, nullptr, c.size, true)) << c.name;
        EXPECT_TRUE(samePixels(colour, before)) << c.name;
        EXPECT_TRUE(calls().empty()) << c.name;
    }
    // The image and the guides must hold w x h pixels.
    reset();
    // Three reasons for refusal: 4 x 4 asks for 16 pixels of a 12 pixel image, the guide has 8
    // where 12 are needed, and a width of zero.
    EXPECT_FALSE(denoiseImage(colour, 4, 4, nullptr, nullptr, true, false));
    EXPECT_FALSE(denoiseImage(colour, 4, 3, &small, nullptr, true, false));
    EXPECT_FALSE(denoiseImage(colour, 0, 3, nullptr, nullptr, true, false));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(samePixels(colour, before));
}

// A missing library is an ordinary failure: the calls return false, and the warning is given once
// however often either function is called.
TEST(OidnAbsent, WarnsOnceAndLeavesTheImage)
{
    // Must come before the first denoiser call and live to the end of the test, since it decides
    // which library is looked for.
    LibraryChoice missing("/nonexistent/libOpenImageDenoise-missing.so");
    ImageRgb colour, before;
    fill(colour, 3, 3, 0.3f);
    copyImage(before, colour);
    LogCapture captured;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(runOidnFilter(false, colour, nullptr, nullptr, math::Vec2u(3, 3), true));
        EXPECT_FALSE(denoiseImage(colour, 3, 3, nullptr, nullptr, true, true));
        // Puts other lines between the attempts, so the single warning counted below cannot result
        // from merging adjacent equal messages.
        ox::logInfo("between %d", i);
    }
    EXPECT_TRUE(samePixels(colour, before));
    EXPECT_EQ(captured.count("OpenImageDenoise is not available; images are not denoised."), 1);
    // The one warning says how to provide the library.
    EXPECT_EQ(captured.count("install OpenImageDenoise 2 so that libOpenImageDenoise.so.2 is found on the library "
                             "path, or name its library file in TOVRA_OIDN_LIBRARY."),
              1);
    // The error check also has to work without a library: with no device there is no error to
    // report.
    EXPECT_TRUE(checkOidnError(nullptr));
}

// ---- the tile solvers' driver: the whole image and the tiles -------------------------------------------

// Which of the driver's two calls a case makes.
enum class DriverCall { Whole, Tile };

// One run of the driver and the source of its expected calls. For DriverCall::Whole the fields
// albedo, normal and hdr have no effect, because that call takes no guides and sets hdr to 0
// itself.
struct DriverCase {
    const char* name;
    DriverCall call;
    bool albedo;
    bool normal;
    bool systemMemory;
    bool useGpu;
    bool hdr;
};

// The calls the driver must make for a case: colour first, each guide made
// and bound after "color" and released at once, the tile parameters only for
// tiles.
std::vector<std::string> driverCalls(const DriverCase& c, u32 cw, u32 ch, u32 rw, u32 rh, u32 guidePixels)
{
    // The arguments cw and ch give the colour image's size, rw and rh the region bound to the
    // filter. guidePixels is the size of a whole guide, which need not equal that of the colour
    // image.
    Expected e;
    e.step(c.useGpu ? "oidnNewDevice 0" : "oidnNewDevice 1");
    e.step("oidnCommitDevice");
    e.step("oidnNewFilter RT");
    e.step("oidnGetDeviceBool systemMemorySupported");
    auto buffer = [&](u32 pixels) {
        const std::string bytes = std::to_string(u64(pixels) * 12);
        if (c.systemMemory) {
            e.step("oidnNewSharedBuffer " + bytes);
        } else {
            e.step("oidnNewBuffer " + bytes);
            e.step("oidnWriteBuffer 0 " + bytes);
        }
    };
    // The colour buffer is made and bound before any guide, and it is released only at the end
    // because the output is bound to it as well.
    buffer(cw * ch);
    e.step(imageCall("color", rw, rh, cw));
    // Each guide is finished before the next begins: buffer, binding, release. At most one guide
    // buffer is therefore held by the caller at a time.
    if (c.call == DriverCall::Tile) {
        if (c.albedo) {
            buffer(guidePixels);
            e.step(imageCall("albedo", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
        if (c.normal) {
            buffer(guidePixels);
            e.step(imageCall("normal", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
    }
    e.step(imageCall("output", rw, rh, cw));
    // The two calls set different parameters: a tile passes on the case's hdr flag, sets alignment
    // and overlap and uses quality 6; the whole image has hdr fixed at 0, no tile parameters and
    // quality 5.
    if (c.call == DriverCall::Tile) {
        e.step(c.hdr ? "oidnSetFilterBool hdr 1" : "oidnSetFilterBool hdr 0");
        e.step("oidnSetFilterInt tileAlignment 1");
        e.step("oidnSetFilterInt tileOverlap 32");
        e.step("oidnSetFilterInt quality 6");
    } else {
        e.step("oidnSetFilterBool hdr 0");
        e.step("oidnSetFilterInt quality 5");
    }
    e.step("oidnSetFilterBool cleanAux 1");
    e.step("oidnCommitFilter");
    e.step("oidnExecuteFilter");
    // The read back covers the whole colour buffer even for a tile: 6 x 5 x 12 = 360 bytes for a
    // window of 4 x 3.
    if (!c.systemMemory)
        e.step("oidnReadBuffer 0 " + std::to_string(u64(cw) * ch * 12));
    e.plain("oidnReleaseBuffer");
    e.plain("oidnReleaseFilter");
    e.plain("oidnReleaseDevice");
    return e.lines;
}

// Runs the four guide combinations for tiles, each in shared and in device memory, and the whole
// image in both kinds of memory.
TEST_F(OidnStandinTest, DriverCallsForEveryGuideCombination)
{
    const DriverCase cases[] = {
        {"whole image, shared, CPU", DriverCall::Whole, false, false, true, false, false},
        {"whole image, device memory, GPU choice", DriverCall::Whole, false, false, false, true, false},
        {"tile, both guides, shared", DriverCall::Tile, true, true, true, false, false},
        {"tile, both guides, device memory", DriverCall::Tile, true, true, false, true, true},
        {"tile, albedo alone, shared", DriverCall::Tile, true, false, true, true, false},
        {"tile, albedo alone, device memory", DriverCall::Tile, true, false, false, false, true},
        {"tile, normal alone, shared", DriverCall::Tile, false, true, true, false, true},
        {"tile, normal alone, device memory", DriverCall::Tile, false, true, false, true, false},
        {"tile, no guides, shared", DriverCall::Tile, false, false, true, false, false},
        {"tile, no guides, device memory", DriverCall::Tile, false, false, false, false, true},
    };
    // A 6 x 5 colour image; a tile window of 4 x 3 from its first pixel;
    // guides of the colour image's size.
    const u32 cw = 6, ch = 5;
    for (const DriverCase& c : cases) {
        reset();
        setSystemMemory(c.systemMemory);
        ImageRgb colour, before, albedo, normal, none;
        fill(colour, cw, ch, 0.2f);
        copyImage(before, colour);
        fill(albedo, cw, ch, 0.5f);
        fill(normal, cw, ch, -0.3f);
        // The region starts as the full image, which is what the whole-image call filters; only
        // the tile case narrows it.
        u32 rw = cw, rh = ch;
        if (c.call == DriverCall::Whole) {
            ASSERT_TRUE(denoiseRgb(c.useGpu, colour)) << c.name;
        } else {
            rw = 4;
            rh = 3;
            // Guides are passed as images here, not as pointers, so one that is left out is an
            // image without pixels.
            ASSERT_TRUE(denoiseRgbWithAux(c.useGpu, colour, c.albedo ? albedo : none, c.normal ? normal : none,
                                          math::Vec2u(rw, rh), c.hdr))
                << c.name;
        }
        expectFiltered(colour, before, rw, rh, c.name);
        EXPECT_EQ(calls(), driverCalls(c, cw, ch, rw, rh, cw * ch)) << c.name;
        EXPECT_EQ(liveObjects(), 0) << c.name;
    }
}

// Same expectations as for the error test above, applied to both driver calls. The steps they
// share are mostly failed through the whole image; the tile cases add the guides and the tile
// parameters.
TEST_F(OidnStandinTest, DriverErrorsAreLoggedAndLeaveTheImage)
{
    struct Case {
        DriverCall call;
        const char* step;
        int code;
        bool systemMemory;
    };
    const Case cases[] = {
        {DriverCall::Whole, "oidnNewDevice", 5, true},
        {DriverCall::Whole, "oidnCommitDevice", 1, true},
        {DriverCall::Whole, "oidnNewFilter", 2, false},
        {DriverCall::Whole, "oidnGetDeviceBool", 3, true},
        {DriverCall::Whole, "oidnNewSharedBuffer", 4, true},
        {DriverCall::Whole, "oidnNewBuffer", 6, false},
        {DriverCall::Whole, "oidnWriteBuffer", 1, false},
        {DriverCall::Whole, "oidnSetFilterImage color", 2, true},
        {DriverCall::Whole, "oidnSetFilterImage output", 3, false},
        {DriverCall::Whole, "oidnSetFilterBool hdr", 4, true},
        {DriverCall::Whole, "oidnSetFilterInt quality", 5, true},
        {DriverCall::Whole, "oidnSetFilterBool cleanAux", 6, false},
        {DriverCall::Whole, "oidnCommitFilter", 1, true},
        {DriverCall::Whole, "oidnExecuteFilter", 2, true},
        {DriverCall::Whole, "oidnReadBuffer", 3, false},
        {DriverCall::Tile, "oidnNewDevice", 5, false},
        {DriverCall::Tile, "oidnSetFilterImage color", 1, true},
        {DriverCall::Tile, "oidnNewSharedBuffer 72", 2, true}, // the albedo's buffer (the colour's is 144 bytes)
        {DriverCall::Tile, "oidnSetFilterImage albedo", 3, false},
        {DriverCall::Tile, "oidnSetFilterImage normal", 4, true},
        {DriverCall::Tile, "oidnSetFilterImage output", 5, false},
        {DriverCall::Tile, "oidnSetFilterInt tileAlignment", 6, true},
        {DriverCall::Tile, "oidnSetFilterInt tileOverlap", 1, false},
        {DriverCall::Tile, "oidnSetFilterInt quality", 2, true},
        {DriverCall::Tile, "oidnExecuteFilter", 3, false},
        {DriverCall::Tile, "oidnExecuteFilter", 4, true},
        {DriverCall::Tile, "oidnReadBuffer", 6, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.call == DriverCall::Whole ? "whole " : "tile ") + c.step + " code " +
                                 std::to_string(c.code);
        reset();
        setSystemMemory(c.systemMemory);
        const std::string message = "standin failure at " + what;
        failAt(c.step, c.code, message.c_str());
        ImageRgb colour, before, albedo, normal;
        fill(colour, 4, 3, 0.3f);
        copyImage(before, colour);
        fill(albedo, 3, 2, 0.6f); // smaller than the colour image, larger than the window's reach
        fill(normal, 3, 2, 0.1f);
        LogCapture captured;
        // The 2 x 1 window reads just the first 2 pixels of each guide, which has 6, so the size
        // check passes and the chosen library step is reached. The whole-image call ignores the
        // guides.
        const bool ok = c.call == DriverCall::Whole
                            ? denoiseRgb(false, colour)
                            : denoiseRgbWithAux(false, colour, albedo, normal, math::Vec2u(2, 1), false);
        EXPECT_FALSE(ok) << what;
        EXPECT_TRUE(samePixels(colour, before)) << what;
        const std::string text = std::string("An OIDN '") + errorNames[c.code - 1] + "' error occurred: '" +
                                 message + "'";
        EXPECT_EQ(captured.count(text), 1) << what;
        EXPECT_EQ(captured.count("An OIDN"), 1) << what;
        EXPECT_EQ(liveObjects(), 0) << what;
    }
}

// The driver has to check sizes itself, before any library object is made.
TEST_F(OidnStandinTest, DriverRefusesWhatDoesNotFitBeforeTheLibrary)
{
    ImageRgb colour, before, small, empty;
    fill(colour, 4, 3, 0.3f);
    copyImage(before, colour);
    // Holds 4 pixels. A 2 x 2 window read in the colour image's rows of 4 ends at pixel 1 * 4 + 1
    // = 5, beyond the guide's end, although the window itself has only 4 pixels.
    fill(small, 4, 1, 0.3f);
    struct Case {
        const char* name;
        math::Vec2u size;
        bool smallGuide;
    };
    // The width must be checked by itself: a 5 x 1 window covers fewer pixels than the image's 12
    // but would run over the end of a row.
    const Case cases[] = {
        {"zero width", {0, 2}, false},
        {"zero height", {2, 0}, false},
        {"wider than the colour image", {5, 1}, false},
        {"taller than the colour image", {1, 4}, false},
        {"guide shorter than the rows the window reads", {2, 2}, true},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_FALSE(denoiseRgbWithAux(false, colour, c.smallGuide ? small : empty, empty, c.size, true)) << c.name;
        EXPECT_TRUE(samePixels(colour, before)) << c.name;
        EXPECT_TRUE(calls().empty()) << c.name;
    }
    reset();
    // An image that was never created has no pixels to filter, so the whole-image call returns
    // false as well.
    EXPECT_FALSE(denoiseRgb(false, empty));
    EXPECT_TRUE(calls().empty());
}

TEST(OidnAbsent, DriverCallsFailWithTheImageUnchanged)
{
    LibraryChoice missing("/nonexistent/libOpenImageDenoise-missing.so");
    ImageRgb colour, before, none;
    fill(colour, 3, 3, 0.3f);
    copyImage(before, colour);
    LogCapture captured;
    EXPECT_FALSE(denoiseRgb(true, colour));
    EXPECT_FALSE(denoiseRgbWithAux(false, colour, none, none, math::Vec2u(3, 3), false));
    EXPECT_TRUE(samePixels(colour, before));
    // Both driver calls share one warning. The other test with a missing library also expects one
    // of its own, so when both run in one process the limit cannot be one warning per process.
    EXPECT_EQ(captured.count("OpenImageDenoise is not available; images are not denoised."), 1);
}

} // namespace
