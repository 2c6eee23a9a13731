// The denoiser against a stand-in library loaded in place of the real one:
// the exact calls and parameters of a run, guides present or absent, device
// or shared memory, every library error code (logged, image unchanged, all
// objects released), codes that are no failure, the absent library and the
// region checks.

#include <gtest/gtest.h>

#include "log_capture_support.h"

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

// Points the denoiser at another library file for the life of the object and
// restores the environment (and forgets the library) afterwards.
class LibraryChoice {
public:
    explicit LibraryChoice(const char* path)
    {
        if (const char* old = std::getenv("TOVRA_OIDN_LIBRARY")) {
            hadOld = true;
            oldValue = old;
        }
        setenv("TOVRA_OIDN_LIBRARY", path, 1);
        unloadOidnLibrary();
    }
    ~LibraryChoice()
    {
        unloadOidnLibrary();
        if (hadOld)
            setenv("TOVRA_OIDN_LIBRARY", oldValue.c_str(), 1);
        else
            unsetenv("TOVRA_OIDN_LIBRARY");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

// The stand-in's test controls, through our own reference to the same loaded
// library (so its state is the one the denoiser sees).
class OidnStandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        choice.emplace(TOVRA_OIDN_STANDIN_PATH);
        handle = dlopen(TOVRA_OIDN_STANDIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "oidnStandinReset"));
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "oidnStandinLog"));
        failAt = reinterpret_cast<void (*)(const char*, int, const char*)>(dlsym(handle, "oidnStandinFailAt"));
        setSystemMemory = reinterpret_cast<void (*)(int)>(dlsym(handle, "oidnStandinSetSystemMemory"));
        liveObjects = reinterpret_cast<int (*)()>(dlsym(handle, "oidnStandinLiveObjects"));
        ASSERT_TRUE(reset && log && failAt && setSystemMemory && liveObjects);
        reset();
    }
    void TearDown() override
    {
        choice.reset();
        if (handle)
            dlclose(handle);
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        const char* text = log();
        while (const char* end = std::strchr(text, '\n')) {
            lines.emplace_back(text, end);
            text = end + 1;
        }
        return lines;
    }

    std::optional<LibraryChoice> choice;
    void* handle = nullptr;
    void (*reset)() = nullptr;
    const char* (*log)() = nullptr;
    void (*failAt)(const char*, int, const char*) = nullptr;
    void (*setSystemMemory)(int) = nullptr;
    int (*liveObjects)() = nullptr;
};

void fill(ImageRgb& image, u32 w, u32 h, float base)
{
    ASSERT_TRUE(image.create(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image.at(x, y) = Rgb(base + 0.01f * x, base + 0.02f * y, base + 0.001f * (x + y));
}

bool samePixels(const ImageRgb& a, const ImageRgb& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.pixelCount() * sizeof(Rgb)) == 0;
}

void copyImage(ImageRgb& to, const ImageRgb& from)
{
    ASSERT_TRUE(to.create(from.width, from.height));
    std::memcpy(static_cast<void*>(to.pixels), from.pixels, from.pixelCount() * sizeof(Rgb));
}

// Inside the region 1 - v (the stand-in's filter), outside it untouched.
void expectFiltered(const ImageRgb& got, const ImageRgb& before, u32 rw, u32 rh, const std::string& what)
{
    for (u32 y = 0; y < got.height; ++y)
        for (u32 x = 0; x < got.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float want = x < rw && y < rh ? 1.0f - before.at(x, y)[c] : before.at(x, y)[c];
                EXPECT_EQ(got.at(x, y)[c], want) << what << " at " << x << "," << y << " channel " << c;
            }
}

const std::vector<std::string> checkCalls = {"oidnRetainDevice", "oidnGetDeviceError", "oidnReleaseDevice"};

// The calls of one run as the denoiser must make them; each library step is
// followed by the error check (retain, read, release).
struct Expected {
    std::vector<std::string> lines;
    void step(const std::string& line)
    {
        lines.push_back(line);
        lines.insert(lines.end(), checkCalls.begin(), checkCalls.end());
    }
    void plain(const std::string& line) { lines.push_back(line); }
};

std::string imageCall(const char* name, u32 w, u32 h, u32 rowPixels)
{
    return std::string("oidnSetFilterImage ") + name + " 3 " + std::to_string(w) + " " + std::to_string(h) +
           " 0 12 " + std::to_string(12 * rowPixels);
}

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
        reset();
        setSystemMemory(c.systemMemory);
        ImageRgb colour, before, albedo, normal;
        fill(colour, cw, ch, 0.2f);
        copyImage(before, colour);
        fill(albedo, 2 * cw, 2 * ch, 0.5f);
        fill(normal, 2 * cw, 2 * ch, -0.3f);
        ASSERT_TRUE(runOidnFilter(c.useGpu, colour, c.albedo ? &albedo : nullptr, c.normal ? &normal : nullptr,
                                  math::Vec2u(rw, rh), c.hdr))
            << c.name;
        expectFiltered(colour, before, rw, rh, c.name);
        EXPECT_EQ(liveObjects(), 0) << c.name;

        const std::string guideBytes = std::to_string(2 * cw * 2 * ch * 12);
        const std::string colourBytes = std::to_string(cw * ch * 12);
        Expected e;
        e.step(c.useGpu ? "oidnNewDevice 0" : "oidnNewDevice 1");
        e.step("oidnCommitDevice");
        e.step("oidnNewFilter RT");
        e.step("oidnGetDeviceBool systemMemorySupported");
        auto buffer = [&](const std::string& bytes) {
            if (c.systemMemory) {
                e.step("oidnNewSharedBuffer " + bytes);
            } else {
                e.step("oidnNewBuffer " + bytes);
                e.step("oidnWriteBuffer 0 " + bytes);
            }
        };
        if (c.albedo)
            buffer(guideBytes);
        if (c.normal)
            buffer(guideBytes);
        buffer(colourBytes);
        if (c.albedo) {
            e.step(imageCall("albedo", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
        if (c.normal) {
            e.step(imageCall("normal", rw, rh, cw));
            e.plain("oidnReleaseBuffer");
        }
        e.step(imageCall("color", rw, rh, cw));
        e.step(imageCall("output", rw, rh, cw));
        e.step(c.hdr ? "oidnSetFilterBool hdr 1" : "oidnSetFilterBool hdr 0");
        e.step("oidnSetFilterInt tileAlignment 1");
        e.step("oidnSetFilterInt quality 6");
        e.step("oidnSetFilterBool cleanAux 1");
        e.step("oidnCommitFilter");
        e.step("oidnExecuteFilter");
        if (!c.systemMemory)
            e.step("oidnReadBuffer 0 " + colourBytes);
        e.plain("oidnReleaseBuffer");
        e.plain("oidnReleaseFilter");
        e.plain("oidnReleaseDevice");
        EXPECT_EQ(calls(), e.lines) << c.name;
    }
}

const char* const errorNames[] = {"Unknown", "InvalidArgument", "InvalidOperation", "OutOfMemory",
                                  "UnsupportedHardware", "Cancelled"};

TEST_F(OidnStandinTest, LibraryErrorsAreLoggedAndLeaveTheImage)
{
    struct Case {
        const char* step;
        int code;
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
    const std::vector<std::string> cleanup = {"oidnRetainDevice", "oidnGetDeviceError", "oidnReleaseDevice",
                                              "oidnReleaseBuffer", "oidnReleaseFilter"};
    for (const Case& c : cases) {
        const std::string what = std::string(c.step) + " code " + std::to_string(c.code);
        reset();
        setSystemMemory(c.systemMemory);
        const std::string message = "standin failure at " + what;
        failAt(c.step, c.code, message.c_str());
        ImageRgb colour, before, albedo, normal;
        fill(colour, 4, 3, 0.3f);
        copyImage(before, colour);
        fill(albedo, 4, 3, 0.6f);
        fill(normal, 4, 3, 0.1f);
        LogCapture captured;
        EXPECT_FALSE(runOidnFilter(false, colour, &albedo, &normal, math::Vec2u(4, 3), true)) << what;
        EXPECT_TRUE(samePixels(colour, before)) << what;
        const std::string text = std::string("An OIDN '") + errorNames[c.code - 1] + "' error occurred: '" +
                                 message + "'";
        EXPECT_EQ(captured.count(text), 1) << what;
        EXPECT_EQ(captured.count("An OIDN"), 1) << what;
        EXPECT_EQ(liveObjects(), 0) << what;
        // Nothing but the check and the releases follows the failed step.
        const std::vector<std::string> lines = calls();
        size_t failed = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(c.step, 0) == 0) {
                failed = i;
                break;
            }
        ASSERT_LT(failed, lines.size()) << what;
        for (size_t i = failed + 1; i < lines.size(); ++i)
            EXPECT_NE(std::find(cleanup.begin(), cleanup.end(), lines[i]), cleanup.end())
                << what << ": " << lines[i];
    }
}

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
    EXPECT_TRUE(checkOidnError(nullptr));
}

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
    for (u64 i = 0; i < image.pixelCount(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(image.pixels[i][c], i < 6 ? 1.0f - before.pixels[i][c] : before.pixels[i][c]) << i;
    const std::vector<std::string> lines = calls();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "oidnNewSharedBuffer 72"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), imageCall("albedo", 2, 3, 2)), 1);
    EXPECT_EQ(liveObjects(), 0);

    // An empty guide is not bound.
    reset();
    ImageRgb none;
    ASSERT_TRUE(denoiseImage(image, 2, 3, &none, &normal, true, false));
    const std::vector<std::string> second = calls();
    EXPECT_EQ(std::count(second.begin(), second.end(), imageCall("albedo", 2, 3, 2)), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), imageCall("normal", 2, 3, 2)), 1);
}

TEST_F(OidnStandinTest, RegionsThatDoNotFitAreRefusedBeforeTheLibrary)
{
    ImageRgb colour, before, small;
    fill(colour, 4, 3, 0.3f);
    copyImage(before, colour);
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
    EXPECT_FALSE(denoiseImage(colour, 4, 4, nullptr, nullptr, true, false));
    EXPECT_FALSE(denoiseImage(colour, 4, 3, &small, nullptr, true, false));
    EXPECT_FALSE(denoiseImage(colour, 0, 3, nullptr, nullptr, true, false));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(samePixels(colour, before));
}

TEST(OidnAbsent, WarnsOnceAndLeavesTheImage)
{
    LibraryChoice missing("/nonexistent/libOpenImageDenoise-missing.so");
    ImageRgb colour, before;
    fill(colour, 3, 3, 0.3f);
    copyImage(before, colour);
    LogCapture captured;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(runOidnFilter(false, colour, nullptr, nullptr, math::Vec2u(3, 3), true));
        EXPECT_FALSE(denoiseImage(colour, 3, 3, nullptr, nullptr, true, true));
        ox::logInfo("between %d", i);
    }
    EXPECT_TRUE(samePixels(colour, before));
    EXPECT_EQ(captured.count("OpenImageDenoise is not available; images are not denoised."), 1);
    EXPECT_TRUE(checkOidnError(nullptr));
}

} // namespace
