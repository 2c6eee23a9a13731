// A host user's session from the command line: the host program runs the
// host in its interactive state with the real module, opens our lit sphere,
// starts an interactive render, turns the event loop until the render view
// took images, edits the scene, turns it again and stops the render; each
// image the render view took is written to a file. The images are sized by
// the render settings and show the edit. The host's material viewer writes
// swatches lit as it lights them: a metal ball reflects the studio, a
// Lambert ball's unlit side stands apart from the backdrop.

#include <gtest/gtest.h>

#include <maya/MImage.h>
#include <tovra_host/host.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "tests/engine/sanitized_build.h"

namespace {

namespace fs = std::filesystem;

// The host program's run, both its streams in one text.
std::string runHostProgram(const fs::path& folder, const std::string& arguments, int& exitCode)
{
    const module_test::ProgramRun run = module_test::runHostProgram(folder, arguments);
    exitCode = run.exitCode;
    return run.output + run.errors;
}

// A picture read back: its size and its colours 0..1, rows bottom up.
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<double> rgb;
};

Picture readPicture(const fs::path& file)
{
    Picture p;
    MImage image;
    if (!image.readFromFile(file.string().c_str()) || !image.getSize(p.width, p.height))
        return p;
    const unsigned char* bytes = image.pixels();
    for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i)
        for (int c = 0; c < 3; ++c)
            p.rgb.push_back(bytes[i * 4 + c] / 255.0);
    return p;
}

// Mean red, green and blue of the pixels whose columns and rows lie in the
// given fractions of the picture (rows from the bottom).
std::array<double, 3> mean(const Picture& p, double left, double right, double bottom, double top)
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    unsigned count = 0;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) {
            const double u = (x + 0.5) / p.width, v = (y + 0.5) / p.height;
            if (u < left || u > right || v < bottom || v > top)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += p.rgb[(std::size_t(y) * p.width + x) * 3 + c];
            ++count;
        }
    for (double& s : sum)
        s = count ? s / count : 0.0;
    return sum;
}
std::array<double, 3> mean(const Picture& p) { return mean(p, 0.0, 1.0, 0.0, 1.0); }
double brightness(const std::array<double, 3>& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// A folder of the test's own: cases of one binary run side by side.
class HostSession : public ::testing::Test {
protected:
    void SetUp() override { folder = module_test::freshTestFolder("tovra_host_session"); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The render view's images the session wrote, in order.
    std::vector<fs::path> frames() const
    {
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("frame_", 0) == 0)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path folder;
};

struct EditCase {
    const char* name;
    const char* edit;
    // What the edit changes: the whole image's brightness, or its red against its blue.
    bool redness;
    int direction;
};

TEST_F(HostSession, AnInteractiveRenderTakesTheUsersEditsIntoImagesOfTheRenderSettingsSize)
{
    // The session waits for the renders by the clock: an instrumented build
    // renders too slowly for its two seconds. The sessions' edits are checked
    // there through the host library (the interactive render tests).
    if (kSanitizedBuild)
        GTEST_SKIP() << "timed by the wall clock";
    const EditCase cases[] = {
        {"a dimmer light", "setAttr directionalLightShape1.intensity 0.5", false, -1},
        {"a brighter light", "setAttr directionalLightShape1.intensity 8", false, +1},
        {"a red floor", "setAttr lambert2.color -type double3 0.9 0.1 0.05", true, +1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& old : frames())
            fs::remove(old);
        int code = -1;
        // The render settings ask for 200 x 100, not the file's 160 x 120.
        const std::string output = runHostProgram(folder, "--interactive --open " + std::string(TOVRA_HOST_SCENE_DATA)
                + "/lit_sphere.ma --render-view-frames " + (folder / "frame").string()
                + " --mel \"setAttr defaultResolution.width 200; setAttr defaultResolution.height 100\""
                + " --mel \"tovra -is -c renderCam\" --mel \"tovra -irm\" --wait-frames 1 --pump 20"
                + " --mel \"" + c.edit + "\" --wait-frames 1 --pump 20 --mel \"tovra -iq\"",
            code);
        ASSERT_EQ(code, 0) << output;
        EXPECT_EQ(output.find("Failed to get active 3D view"), std::string::npos) << output;
        const std::vector<fs::path> files = frames();
        ASSERT_GE(files.size(), 2u) << output;
        EXPECT_EQ(files.front().filename(), "frame_0001.png");
        EXPECT_NE(output.find("render view: " + files.back().string() + " (200 x 100)"), std::string::npos)
            << output;
        // The first image shows the scene as it opened; the last one, an image
        // and two seconds after the edit, the edited scene. A render of this
        // size sends an image or three and then stops, so the session waits
        // for the first image of each render and then lets it finish rather
        // than wait for a count of images that may never come; an image the
        // first render had on its way when the edit came is followed by the
        // edited one.
        const Picture first = readPicture(files.front());
        const Picture last = readPicture(files.back());
        ASSERT_EQ(first.width, 200u);
        ASSERT_EQ(first.height, 100u);
        ASSERT_EQ(last.width, 200u);
        ASSERT_EQ(last.height, 100u);
        const std::array<double, 3> before = mean(first), after = mean(last);
        const double was = c.redness ? before[0] - before[2] : brightness(before);
        const double now = c.redness ? after[0] - after[2] : brightness(after);
        if (c.direction < 0)
            EXPECT_LT(now, was * 0.8) << output;
        else
            EXPECT_GT(now, was + 0.05) << output;
    }
}

// The render view's pixels of a written frame as the screen shows them, 0..1:
// a picture's own bytes, or an .exr's linear colours through the host's view
// transform.
std::vector<double> shownColours(const fs::path& file)
{
    std::vector<double> shown;
    const bool linear = file.extension() == ".exr";
    MImage image;
    unsigned width = 0, height = 0;
    if (!image.readFromFile(file.string().c_str(), linear ? MImage::kFloat : MImage::kByte)
        || !image.getSize(width, height))
        return shown;
    const std::size_t count = std::size_t(width) * height * 4;
    std::vector<unsigned char> bytes(image.pixels(), image.pixels() ? image.pixels() + count : image.pixels());
    if (linear)
        bytes = tovra_host::displayPixels(std::vector<float>(image.floatPixels(), image.floatPixels() + count), 1.0f);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (i % 4 != 3)
            shown.push_back(bytes[i] / 255.0);
    return shown;
}

TEST_F(HostSession, TheRenderViewShowsASettledRenderAsTheFinalRendersImage)
{
    // The interactive render settles within the session's turns of the
    // clock, which an instrumented build is too slow for.
    if (kSanitizedBuild)
        GTEST_SKIP() << "timed by the wall clock";
    const std::string scene = std::string(TOVRA_HOST_SCENE_DATA) + "/lit_sphere.ma";
    int code = -1;
    std::string output = runHostProgram(folder, "--open " + scene + " --mel \"tovra -r -c renderCam\"", code);
    ASSERT_EQ(code, 0) << output;
    const std::vector<double> final = shownColours(folder / "images" / "lit_sphere.png");
    ASSERT_EQ(final.size(), 160u * 120u * 3u) << output;

    // The frames in display colours, and the linear ones of an .exr prefix.
    for (const char* prefix : {"frame", "frame.exr"}) {
        SCOPED_TRACE(prefix);
        for (const fs::path& old : frames())
            fs::remove(old);
        output = runHostProgram(folder, "--interactive --open " + scene + " --render-view-frames "
                + (folder / prefix).string() + " --mel \"tovra -is -c renderCam\" --mel \"tovra -irm\""
                + " --wait-frames 1 --pump 30 --mel \"tovra -iq\"",
            code);
        ASSERT_EQ(code, 0) << output;
        const std::vector<fs::path> files = frames();
        ASSERT_FALSE(files.empty()) << output;
        EXPECT_EQ(files.back().extension(), fs::path(prefix).extension().empty() ? ".png" : ".exr");
        // The settled frame differs from the final render's image by noise only.
        const std::vector<double> settled = shownColours(files.back());
        ASSERT_EQ(settled.size(), final.size()) << output;
        double difference = 0.0;
        for (std::size_t i = 0; i < final.size(); ++i)
            difference += std::abs(settled[i] - final[i]);
        EXPECT_LT(difference / double(final.size()), 2.0 / 255.0) << output;
    }
}

TEST_F(HostSession, TheMaterialViewersSwatchesAreLitByItsStudio)
{
    int code = -1;
    const fs::path metal = folder / "metal.png", chalk = folder / "chalk.png";
    const std::string output = runHostProgram(folder, "--interactive --mel \"createNode tovraMetal -n chrome\""
                                              " --mel \"createNode lambert -n chalk;"
                                              " setAttr chalk.color -type double3 0.8 0.8 0.8\""
                                              " --swatch chrome " + metal.string() + " 96 --swatch chalk "
            + chalk.string(),
        code);
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("swatch: " + chalk.string() + " (64 x 64)"), std::string::npos) << output;

    // The metal ball mirrors the studio: the bright room in its upper half,
    // the dark tiled floor in its lower one.
    const Picture ball = readPicture(metal);
    ASSERT_EQ(ball.width, 96u);
    ASSERT_EQ(ball.height, 96u);
    EXPECT_GT(brightness(mean(ball)), 0.2);
    const double upper = brightness(mean(ball, 0.4, 0.6, 0.6, 0.75));
    const double lower = brightness(mean(ball, 0.4, 0.6, 0.2, 0.3));
    EXPECT_GT(upper, 1.5 * lower) << upper << " " << lower;

    // The Lambert ball is lit from its upper left; its lower right, away from
    // the light, is darker than the backdrop beside the ball.
    const Picture lambert = readPicture(chalk);
    ASSERT_EQ(lambert.width, 64u);
    const double lit = brightness(mean(lambert, 0.3, 0.4, 0.6, 0.7));
    const double unlit = brightness(mean(lambert, 0.6, 0.7, 0.3, 0.4));
    const double backdrop = brightness(mean(lambert, 0.0, 0.08, 0.4, 0.6));
    EXPECT_GT(lit, unlit + 0.1) << lit << " " << unlit;
    EXPECT_GT(backdrop, unlit + 0.1) << backdrop << " " << unlit;
    EXPECT_GT(unlit, 0.1) << "lit by the room, not black";
}

} // namespace
