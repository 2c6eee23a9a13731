// The render command run in-process: argument forms, its errors (missing,
// unreadable and camera-less scenes, an image path or format it cannot write,
// a solver that is not available), a render with the test solver that writes
// a PNG, the options reaching the scene's nodes, the engine's messages and
// the exit status, the progress line, the stop signals writing the image so
// far, and whole orvane renders of a tiny scene (bare file names, scene-linear
// float images, a denoise asked for without the denoiser) and of the example
// box under a time limit.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <ox/log.h>

#include "example_scene_support.h"
#include "orvane_render_support.h"
#include "solver_test_support.h"
#include "command_test_support.h"
#include "render_command.h"
#include "engine/post/denoiser.h"
#include "engine/solvers/render_levels.h"

namespace {

namespace fs = std::filesystem;
using namespace solver_test;
using tovra_render::Options;

// ---- arguments ---------------------------------------------------------------

struct GoodArgs {
    std::vector<const char*> args;
    std::string scene;
    std::string output;
    double samples;   // 0: not given
    double seconds;   // 0: not given
    long threads;     // -9999: not given
    unsigned width;   // 0: not given
    unsigned height;
};

TEST(RenderCommandArgs, GoodFormsFillTheOptions)
{
    const GoodArgs cases[] = {
        {{"a.kfa"}, "a.kfa", "", 0, 0, -9999, 0, 0},
        {{"a.kfa", "-o", "b.exr"}, "a.kfa", "b.exr", 0, 0, -9999, 0, 0},
        {{"-o", "b.png", "dir/a.kfa"}, "dir/a.kfa", "b.png", 0, 0, -9999, 0, 0},
        {{"a.kfa", "--spp", "64", "--time", "90", "--threads", "4", "--resolution", "640x480"}, "a.kfa", "", 64,
         90, 4, 640, 480},
        {{"--spp=1", "--time=0.5", "--threads=-2", "--resolution=32X100000", "a.kfa"}, "a.kfa", "", 1, 0.5, -2,
         32, 100000},
        {{"a.kfa", "--threads", "0", "--output", "o.png"}, "a.kfa", "o.png", 0, 0, 0, 0, 0},
        {{"a.kfa", "--spp", "99999"}, "a.kfa", "", 99999, 0, -9999, 0, 0},
    };
    for (const GoodArgs& c : cases) {
        std::vector<const char*> argv{"tovra-render"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options o;
        std::string error;
        SCOPED_TRACE(c.scene + " " + std::to_string(c.args.size()) + " args");
        ASSERT_TRUE(tovra_render::parseArguments(int(argv.size()), argv.data(), o, error)) << error;
        EXPECT_EQ(o.scene, c.scene);
        EXPECT_EQ(o.output, c.output);
        EXPECT_EQ(o.samples.value_or(0), c.samples);
        EXPECT_EQ(o.seconds.value_or(0), c.seconds);
        EXPECT_EQ(o.threads.value_or(-9999), c.threads);
        EXPECT_EQ(o.width.value_or(0), c.width);
        EXPECT_EQ(o.height.value_or(0), c.height);
    }
}

struct BadArgs {
    std::vector<const char*> args;
    const char* message;
};

TEST(RenderCommandArgs, BadFormsAreRefusedWithUsage)
{
    const BadArgs cases[] = {
        {{}, "no scene given"},
        {{"-o", "x.png"}, "no scene given"},
        {{"a.kfa", "b.kfa"}, "more than one scene"},
        {{"a.kfa", "--bogus"}, "unknown option '--bogus'"},
        {{"a.kfa", "--bogus=1"}, "unknown option '--bogus=1'"},
        {{"a.kfa", "-x"}, "unknown option '-x'"},
        {{"a.kfa", "-o"}, "'-o' needs a value"},
        {{"a.kfa", "--spp"}, "'--spp' needs a value"},
        {{"a.kfa", "-o", ""}, "empty image path"},
        {{"a.kfa", "--spp", "0"}, "--spp needs"},
        {{"a.kfa", "--spp", "-3"}, "--spp needs"},
        {{"a.kfa", "--spp", "2.5"}, "--spp needs"},
        {{"a.kfa", "--spp", "100000"}, "--spp needs"},
        {{"a.kfa", "--spp", "ten"}, "--spp needs"},
        {{"a.kfa", "--time", "0"}, "--time needs"},
        {{"a.kfa", "--time", "-1"}, "--time needs"},
        {{"a.kfa", "--time", "nan"}, "--time needs"},
        {{"a.kfa", "--time", "5s"}, "--time needs"},
        {{"a.kfa", "--threads", "1.5"}, "--threads needs"},
        {{"a.kfa", "--threads", "2000"}, "--threads needs"},
        {{"a.kfa", "--resolution", "640"}, "--resolution needs"},
        {{"a.kfa", "--resolution", "640x"}, "--resolution needs"},
        {{"a.kfa", "--resolution", "16x16"}, "--resolution needs"},
        {{"a.kfa", "--resolution", "64x-64"}, "--resolution needs"},
        {{"a.kfa", "--resolution", "64x64x2"}, "--resolution needs"},
    };
    for (const BadArgs& c : cases) {
        std::vector<const char*> argv{"tovra-render"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        Options o;
        std::string error;
        EXPECT_FALSE(tovra_render::parseArguments(int(argv.size()), argv.data(), o, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;

        // The command itself says so on the error stream, with the usage.
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(tovra_render::renderCommand(int(argv.size()), const_cast<char**>(argv.data()), out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage: tovra-render SCENE"), std::string::npos);
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(RenderCommandArgs, ThreadsAreCappedAtFourPerProcessor)
{
    const long limit = tovra_render::threadLimit();
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(limit, 4L * long(processors > 0 ? processors : 1));
    const std::pair<long, bool> cases[] = {{limit, true}, {-limit, true}, {limit + 1, false}, {-limit - 1, false},
                                           {1024L * 1024L, false}};
    for (const auto& [threads, good] : cases) {
        const std::string n = std::to_string(threads);
        SCOPED_TRACE(n);
        const char* argv[] = {"tovra-render", "a.kfa", "--threads", n.c_str()};
        Options o;
        std::string error;
        EXPECT_EQ(tovra_render::parseArguments(4, argv, o, error), good) << error;
        if (good)
            EXPECT_EQ(o.threads.value_or(0), threads);
        else
            EXPECT_NE(error.find("--threads needs a whole number from " + std::to_string(-limit) + " to " +
                                 std::to_string(limit)),
                      std::string::npos)
                << error;
    }
}

TEST(RenderCommandArgs, LowPriorityIsAFlag)
{
    const char* plain[] = {"tovra-render", "a.kfa"};
    const char* low[] = {"tovra-render", "--low-priority", "a.kfa"};
    const char* valued[] = {"tovra-render", "a.kfa", "--low-priority=1"};
    Options o;
    std::string error;
    ASSERT_TRUE(tovra_render::parseArguments(2, plain, o, error));
    EXPECT_FALSE(o.lowPriority);
    ASSERT_TRUE(tovra_render::parseArguments(3, low, o, error));
    EXPECT_TRUE(o.lowPriority);
    EXPECT_EQ(o.scene, "a.kfa");
    EXPECT_FALSE(tovra_render::parseArguments(3, valued, o, error));
    EXPECT_NE(tovra_render::usage("tovra-render").find("--low-priority"), std::string::npos);
}

TEST(RenderCommandArgs, UsageGivesTheExitStatus)
{
    const std::string text = tovra_render::usage("tovra-render");
    for (const char* part : {"0 image written", "1 failed, no image written", "2 usage error",
                             "3 image written but errors were reported", "130 aborted", "SIGTERM", "SIGHUP",
                             "scene-linear"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// ---- the progress line ---------------------------------------------------------

sdk::Progress counted(double fraction, double spp, unsigned long long samples = 0, unsigned long long rays = 0,
                      double seconds = 0)
{
    sdk::RenderCounts c;
    c.counted = true;
    c.samplesPerPixel = spp;
    c.samples = samples;
    c.rays = rays;
    c.seconds = seconds;
    return sdk::Progress(String("Orvane"), fraction, u64(seconds), 0, 0, c);
}

TEST(RenderCommandProgress, OnlyMovesForwardWithTheSamplesTaken)
{
    tovra_render::ProgressLine line(64, 0);
    EXPECT_EQ(line.line(0, false), "  0.0%  elapsed 00:00  remaining ?");
    line.update(counted(0.25, 16), false);
    EXPECT_EQ(line.line(10, false), " 25.0%  16/64 spp  elapsed 00:10  remaining 00:30");
    // The adaptive phase's estimate starts over at 0: the line stays.
    line.update(counted(0.0, 20.5), false);
    EXPECT_EQ(line.line(12, false), " 25.0%  20/64 spp  elapsed 00:12  remaining 00:36");
    line.update(counted(0.5, 30), false);
    EXPECT_EQ(line.line(20, false), " 50.0%  30/64 spp  elapsed 00:20  remaining 00:20");
    // Development of the final image, then the end.
    line.update(counted(2.0, 41), false);
    EXPECT_EQ(line.line(30, false), " 50.0%  41/64 spp  elapsed 00:30  post-processing");
    line.update(counted(1.0, 41), false);
    EXPECT_EQ(line.line(31, false), "100.0%  41/64 spp  elapsed 00:31  remaining 00:00");
}

TEST(RenderCommandProgress, ATimeLimitShowsTheSamplesTakenAndTheTimeLeft)
{
    // No samples limit: the engine's fraction is the time's; the samples are real.
    tovra_render::ProgressLine line(0, 60);
    line.update(counted(0.5, 3, 0, 0, 30), false);
    EXPECT_EQ(line.line(31, false), " 50.0%  3 spp  elapsed 00:31  remaining 00:30");
    // With a samples limit too, the engine's fraction is the samples' share;
    // the time limit comes first here.
    tovra_render::ProgressLine limited(2000, 60);
    limited.update(counted(0.0035, 7, 0, 0, 15), false);
    EXPECT_EQ(limited.line(16, false), " 25.0%  7/2000 spp  elapsed 00:16  remaining 00:45");
}

TEST(RenderCommandProgress, AStoppedRenderShowsWhatWasRendered)
{
    tovra_render::ProgressLine line(2000, 0);
    line.update(counted(0.3, 600), false);
    // Stopped: the engine develops the image and calls the render done.
    line.update(counted(2.0, 612), true);
    line.update(counted(1.0, 612), true);
    EXPECT_EQ(line.line(40, true), " 30.0%  612/2000 spp  elapsed 00:40  stopped");
}

TEST(RenderCommandProgress, ARewrittenLineBlanksWhatTheLongerOneBeforeLeft)
{
    struct Step {
        const char* text;
        const char* written;
    };
    // A line just begun, a longer one, a shorter one (the stop's "stopped"
    // in place of the time left), one as long, and an empty one.
    const Step steps[] = {
        {" 25.0%  16/64 spp  elapsed 00:10  remaining 00:30", "\r 25.0%  16/64 spp  elapsed 00:10  remaining 00:30"},
        {" 30.0%  20/64 spp  elapsed 00:12  stopped", "\r 30.0%  20/64 spp  elapsed 00:12  stopped        "},
        {" 31.0%  20/64 spp  elapsed 00:12  stopped", "\r 31.0%  20/64 spp  elapsed 00:12  stopped"},
        {"", "\r                                         "},
    };
    std::size_t shown = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(tovra_render::rewrittenLine(step.text, shown), step.written) << step.text;
        EXPECT_EQ(shown, std::string(step.text).size());
    }
}

TEST(RenderCommandProgress, ATimeLimitSaysWhatItLeavesOut)
{
    EXPECT_EQ(tovra_render::timeLimitText(2),
              "Time limit 00:02, preparing the render and its lens effects included; reading the scene, denoising the"
              " final image and writing it come on top, and the first pass over every pixel always runs to its end.");
    EXPECT_EQ(tovra_render::timeLimitText(3725).substr(0, 18), "Time limit 1:02:05");
}

TEST(RenderCommandProgress, SummaryGivesTimeSamplesAndRaysPerSecond)
{
    tovra_render::ProgressLine line(64, 0);
    EXPECT_EQ(line.summary(3), "Rendered in 00:03.");
    line.update(counted(1.0, 64, 2000000, 9000000, 2), false);
    EXPECT_EQ(line.summary(3), "Rendered 64 spp in 00:03 (1 M samples/s, 4.5 M rays/s).");
    tovra_render::ProgressLine slow(0, 0);
    slow.update(counted(1.0, 1, 500, 2500, 2), false);
    EXPECT_EQ(slow.summary(2), "Rendered 1 spp in 00:02 (250 samples/s, 1.25 k rays/s).");
}

TEST(RenderCommandArgs, DefaultOutputIsTheSceneNameAsPngHere)
{
    EXPECT_EQ(tovra_render::defaultOutput("cornell.kfa"), "cornell.png");
    EXPECT_EQ(tovra_render::defaultOutput("/some/where/box.v2.kfa"), "box.v2.png");
    EXPECT_EQ(tovra_render::defaultOutput("scenes/noext"), "noext.png");
}

TEST(RenderCommandArgs, HelpPrintsUsageAndSucceeds)
{
    const char* argv[] = {"tovra-render", "--help"};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tovra_render::renderCommand(2, const_cast<char**>(argv), out, err), 0);
    EXPECT_NE(out.str().find("usage: tovra-render SCENE"), std::string::npos);
    EXPECT_TRUE(err.str().empty());
}

// ---- rendering -----------------------------------------------------------------

// What the solver factory saw of the scene it was asked to render.
struct Seen {
    std::mutex mutex;
    std::atomic<int> made{0};
    double samplesLimit = -1;
    double timeLimit = -1;
    long threads = -9999;
    double width = 0;
    double height = 0;
    bool lowPriority = true;
};

// The test solver, but its image file is really written: a PNG of its image
// size that OpenImageIO can read back.
class WritingSolver : public TestSolver {
public:
    WritingSolver(sdk::Node pass, TestSolverOptions options, std::atomic<u64>* posted)
        : TestSolver(pass, options, posted), width_(options.width), height_(options.height)
    {
    }
    bool writeImageFile(const String& path, u64, const String&, const tv::ImageRgb*) override
    {
        TestImage image(width_, height_, lastImage());
        OIIO::ImageSpec spec(int(width_), int(height_), 4, OIIO::TypeDesc::UINT8);
        auto file = OIIO::ImageOutput::create(path.buf());
        if (!file || !file->open(path.buf(), spec))
            return false;
        const bool ok = file->write_image(OIIO::TypeDesc::UINT8, image.rgba.data());
        return file->close() && ok;
    }

private:
    u32 width_;
    u32 height_;
};

// Installs the writing solver as "orvane" while it lives.
class WritingSolvers {
public:
    explicit WritingSolvers(TestSolverOptions options) : saved_(tv::solverFactory(tv::SolverClass::orvane))
    {
        tv::setSolverFactory(tv::SolverClass::orvane,
                             [this, options](bool, sdk::Node settings, sdk::Node pass) -> tv::PassSolver* {
                                 std::lock_guard<std::mutex> lock(seen.mutex);
                                 ++seen.made;
                                 seen.samplesLimit = pass[String("samplesLimit")].asReal(true);
                                 seen.timeLimit = pass[String("timeLimit")].asReal(true);
                                 seen.threads = long(settings[String("threads")].asInt(true));
                                 seen.lowPriority = sdk::Engine::lowRenderPriority();
                                 if (sdk::Node camera = settings[String("camera")].asNode(true)) {
                                     const auto r = camera[String("resolution")].asVec2(true);
                                     seen.width = r.x;
                                     seen.height = r.y;
                                 }
                                 for (const std::string& w : logWarnings)
                                     ox::logWarning("%s", w.c_str());
                                 for (const std::string& e : logErrors)
                                     ox::logError("%s", e.c_str());
                                 return new WritingSolver(pass, options, &posted);
                             });
    }
    ~WritingSolvers() { tv::setSolverFactory(tv::SolverClass::orvane, saved_); }
    WritingSolvers(const WritingSolvers&) = delete;
    // Waits (a long while at most) until the render posted `images` images.
    bool waitForImages(u64 images) const
    {
        for (int i = 0; i < 20000 && posted.load() < images; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return posted.load() >= images;
    }
    WritingSolvers& operator=(const WritingSolvers&) = delete;

    Seen seen;
    std::atomic<u64> posted{0};
    // Logged as the render starts.
    std::vector<std::string> logWarnings;
    std::vector<std::string> logErrors;

private:
    tv::SolverFactory saved_;
};

class RenderCommand : public command_test::CommandTest {
protected:
    // Writes a test scene (a beauty pass for "orvane", with or without a camera).
    std::string writeScene(const std::string& name, bool camera = true)
    {
        sdk::Scene scene;
        if (camera) {
            scene = makeTestScene();
        } else {
            scene.loadDefs(String());
            sdk::Node pass = scene.createNode(String("beautyPass"), String("beauty"));
            pass[String("solver")] = String("orvane");
            scene.settings(true)[String("beautyPass")] = pass;
        }
        const std::string path = (dir / name).string();
        EXPECT_TRUE(scene.write(String(path.c_str())));
        return path;
    }


    // Width and height of an image file; zeros when unreadable.
    static std::pair<int, int> imageSize(const std::string& path)
    {
        auto file = OIIO::ImageInput::open(path);
        if (!file)
            return {0, 0};
        const OIIO::ImageSpec spec = file->spec();
        file->close();
        return {spec.width, spec.height};
    }

    // Lines on the error stream that are not warnings.
    int errorLines() const
    {
        std::istringstream lines(err.str());
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind("tovra-render: warning: ", 0) == 0 ? 0 : 1;
        return n;
    }
};

TEST_F(RenderCommand, MissingSceneFails)
{
    const std::string missing = (dir / "missing.kfa").string();
    EXPECT_EQ(run({missing, "-o", (dir / "x.png").string()}), 1);
    EXPECT_NE(err.str().find("missing.kfa' does not exist"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(RenderCommand, UnreadableSceneFailsWithTheEnginesMessage)
{
    const std::string path = (dir / "garbage.kfa").string();
    std::ofstream(path) << "this is { not a scene ]]\n";
    WritingSolvers solvers(TestSolverOptions{});
    EXPECT_EQ(run({path, "-o", (dir / "x.png").string()}), 1);
    EXPECT_NE(err.str().find("tovra-render: "), std::string::npos);
    EXPECT_FALSE(err.str().empty());
    EXPECT_EQ(solvers.seen.made, 0);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(RenderCommand, SceneWithoutCameraFails)
{
    const std::string path = writeScene("nocamera.kfa", false);
    WritingSolvers solvers(TestSolverOptions{});
    EXPECT_EQ(run({path, "-o", (dir / "x.png").string()}), 1);
    EXPECT_NE(err.str().find("camera"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    // Asking for a resolution fails before any start.
    EXPECT_EQ(run({path, "-o", (dir / "x.png").string(), "--resolution", "64x64"}), 1);
    EXPECT_NE(err.str().find("No active camera found in the scene."), std::string::npos) << err.str();
}

TEST_F(RenderCommand, OutputPathAndFormatAreCheckedBeforeRendering)
{
    const std::string path = writeScene("scene.kfa");
    WritingSolvers solvers(TestSolverOptions{});
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string output;
        const char* message;
    };
    std::vector<Case> cases = {
        {(dir / "no" / "such" / "folder" / "x.png").string(), "folder '"},
        {dir.string(), "it is a folder"},
        {(dir / "x.xyz").string(), "unknown image format '.xyz'"},
        {(dir / "x.").string(), "no extension"},
        {(dir / "noextension").string(), "no extension"},
        {"/dev/null", "it exists and is not a regular file"},
    };
    // The owner of every file would write into the locked folder all the same.
    if (::geteuid() != 0)
        cases.push_back({(locked / "x.png").string(), "is not writable"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(run({path, "-o", c.output}), 1);
        EXPECT_NE(err.str().find("Cannot write image '" + c.output + "': "), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty()) << out.str();
    }
    EXPECT_EQ(solvers.seen.made, 0);
    EXPECT_FALSE(fs::exists(dir / "x.xyz"));
    EXPECT_FALSE(fs::exists(dir / "noextension"));
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(RenderCommand, UnavailableSolverIsReportedAsAnEngineError)
{
    const std::string path = writeScene("nosolver.kfa");
    // No solver installed as "orvane": the engine cannot start.
    const tv::SolverFactory saved = tv::solverFactory(tv::SolverClass::orvane);
    tv::setSolverFactory(tv::SolverClass::orvane, tv::SolverFactory());
    const int code = run({path, "-o", (dir / "x.png").string()});
    tv::setSolverFactory(tv::SolverClass::orvane, saved);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.str().find("Solver 'orvane' is not available."), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(RenderCommand, RendersAndWritesAPngWithTheOptionsOnThePass)
{
    const std::string path = writeScene("scene.kfa");
    TestSolverOptions o;
    o.width = 40;
    o.height = 33;
    o.images = 3;
    WritingSolvers solvers(o);
    const std::string output = (dir / "render.png").string();
    ASSERT_EQ(run({path, "-o", output, "--spp", "16", "--time", "90", "--threads", "3", "--resolution", "96x72"}),
              0)
        << err.str();
    EXPECT_EQ(errorLines(), 0) << err.str();
    EXPECT_NE(out.str().find("Wrote " + output), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Rendered in "), std::string::npos) << out.str();
    EXPECT_EQ(imageSize(output), std::make_pair(40, 33));

    {
        std::lock_guard<std::mutex> lock(solvers.seen.mutex);
        EXPECT_EQ(solvers.seen.made, 1);
        EXPECT_DOUBLE_EQ(solvers.seen.samplesLimit, 0.016); // thousands of samples per pixel
        EXPECT_EQ(solvers.seen.timeLimit, 1.5); // minutes
        EXPECT_EQ(solvers.seen.threads, 3);
        EXPECT_EQ(solvers.seen.width, 96.0);
        EXPECT_EQ(solvers.seen.height, 72.0);
        // The command renders at its own priority unless asked to give way.
        EXPECT_FALSE(solvers.seen.lowPriority);
    }
    ASSERT_EQ(run({path, "-o", output, "--low-priority"}), 0) << err.str();
    {
        std::lock_guard<std::mutex> lock(solvers.seen.mutex);
        EXPECT_TRUE(solvers.seen.lowPriority);
    }
    // A host in the same process keeps the engine's default.
    EXPECT_TRUE(sdk::Engine::lowRenderPriority());
}

TEST_F(RenderCommand, TheSamplesAskedForAreTheLimitTheEngineRendersTo)
{
    const std::string path = writeScene("scene.kfa");
    const std::string output = (dir / "limit.png").string();
    // 1001 / 1000 comes back from a thousand times as just below 1001.
    for (const long samples : {1L, 16L, 1001L, 4097L, 99999L}) {
        SCOPED_TRACE(samples);
        WritingSolvers solvers(TestSolverOptions{});
        ASSERT_EQ(run({path, "-o", output, "--spp", std::to_string(samples)}), 0) << err.str();
        std::lock_guard<std::mutex> lock(solvers.seen.mutex);
        EXPECT_EQ(tv::samplesLimitFromSetting(solvers.seen.samplesLimit), u32(samples));
    }
}

TEST_F(RenderCommand, EngineWarningsAndErrorsReachTheErrorStreamAndTheExitStatus)
{
    const std::string path = writeScene("scene.kfa");
    const std::string output = (dir / "messages.png").string();
    {
        WritingSolvers solvers(TestSolverOptions{});
        solvers.logWarnings = {"Node 'ball', input 'radius': not a finite number, read as 0."};
        ASSERT_EQ(run({path, "-o", output}), 0) << err.str();
        EXPECT_NE(err.str().find("tovra-render: warning: Node 'ball', input 'radius': not a finite number, read as 0.\n"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(errorLines(), 0) << err.str();
    }
    {
        WritingSolvers solvers(TestSolverOptions{});
        solvers.logErrors = {"Node 'wall', input 'file': cannot read the image, the texture is black."};
        EXPECT_EQ(run({path, "-o", output}), 3);
        EXPECT_NE(err.str().find("tovra-render: Node 'wall', input 'file': cannot read the image"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find("errors were reported"), std::string::npos) << err.str();
        // The image is still written.
        EXPECT_NE(out.str().find("Wrote " + output), std::string::npos) << out.str();
        EXPECT_EQ(imageSize(output), std::make_pair(8, 4));
    }
}

// A misspelt choice is an error of the scene: the image is still rendered
// with what the node falls back to, and the status says errors were
// reported; a misspelt solver would render with another solver, so nothing
// is rendered.
TEST_F(RenderCommand, MisspeltChoicesAreErrorsAndAMisspeltSolverRendersNothing)
{
    const std::string output = (dir / "choice.png").string();
    {
        const std::string path = writeScene("material.kfa");
        std::ofstream(path, std::ios::app) << "complexIor metal:\n  .type = \"kupfer\";\n";
        WritingSolvers solvers(TestSolverOptions{});
        EXPECT_EQ(run({path, "-o", output}), 3);
        EXPECT_NE(err.str().find("metal.type: \"kupfer\" is not one of "), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("did you mean \"copper\"?"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("errors were reported"), std::string::npos) << err.str();
        EXPECT_EQ(imageSize(output), std::make_pair(8, 4));
        fs::remove(output);
    }
    {
        const std::string path = writeScene("solver.kfa");
        std::ofstream(path, std::ios::app) << "beauty.solver = \"orvan\";\n";
        WritingSolvers solvers(TestSolverOptions{});
        EXPECT_EQ(run({path, "-o", output}), 1);
        EXPECT_NE(err.str().find("beauty.solver: \"orvan\" is not one of "), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("The beauty pass 'beauty' has no solver 'orvan'; nothing was rendered."),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(solvers.seen.made, 0);
        EXPECT_FALSE(fs::exists(output));
    }
}

// A value of the wrong type is refused with an error naming its line: the
// image is rendered with the input's own value, and the status says errors
// were reported.
TEST_F(RenderCommand, AWrongTypedValueIsAnErrorAndTheImageIsStillRendered)
{
    const std::string output = (dir / "typed.png").string();
    const std::string path = writeScene("typed.kfa");
    std::ofstream(path, std::ios::app) << "sphere ball:\n  .radius = \"big\";\n";
    WritingSolvers solvers(TestSolverOptions{});
    EXPECT_EQ(run({path, "-o", output}), 3);
    EXPECT_NE(err.str().find(": TYPE ERROR ("), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("expected Real @ ball.radius but found String."), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("Changing input"), std::string::npos) << err.str();
    EXPECT_EQ(imageSize(output), std::make_pair(8, 4));
}

TEST_F(RenderCommand, DefaultOutputGoesToTheCurrentFolder)
{
    const std::string path = writeScene("named.kfa");
    WritingSolvers solvers(TestSolverOptions{});
    const fs::path here = fs::current_path();
    const fs::path work = dir / "work";
    fs::create_directories(work);
    fs::current_path(work);
    const int code = run({path});
    fs::current_path(here);
    ASSERT_EQ(code, 0) << err.str();
    EXPECT_EQ(imageSize((work / "named.png").string()), std::make_pair(8, 4));
}

TEST_F(RenderCommand, ProgressIsRewrittenOnATerminalAndPlainOtherwise)
{
    const std::string path = writeScene("scene.kfa");
    TestSolverOptions o;
    o.images = 4;
    WritingSolvers solvers(o);
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        tovra_render::setTerminalOverride(terminal);
        ASSERT_EQ(run({path, "-o", (dir / "p.png").string(), "--spp", "8"}), 0) << err.str();
        const std::string text = out.str();
        EXPECT_EQ(text.find('\r') != std::string::npos, terminal) << text;
        // The render ends at 100%: 8 of 8 samples.
        // The test solver reports no samples: the line gives none.
        EXPECT_NE(text.find("100.0%  elapsed "), std::string::npos) << text;
        EXPECT_EQ(text.find("spp"), std::string::npos) << text;
        EXPECT_NE(text.find("remaining"), std::string::npos);
    }
}

TEST_F(RenderCommand, StopSignalsWriteTheImageSoFar)
{
    const std::string path = writeScene("scene.kfa");
    // Ctrl-C, a terminating system and a closed terminal, through the
    // program's own handler; each comes twice in a moment, as `timeout` and
    // a process group's stop send it, and is still one request.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TestSolverOptions o;
        o.images = 2;
        o.waitForStop = true; // renders until told to stop
        WritingSolvers solvers(o);
        const std::string output = (dir / ("stopped" + std::to_string(signal) + ".png")).string();
        int code = -1;
        std::thread command([&] { code = run({path, "-o", output}); });
        ASSERT_TRUE(solvers.waitForImages(2));
        tovra_render::installInterruptHandler();
        std::raise(signal);
        std::raise(signal);
        command.join();
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
        EXPECT_EQ(code, 0) << err.str();
        EXPECT_NE(out.str().find("Stopping"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Aborting"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("stopped\n"), std::string::npos) << out.str();
        EXPECT_EQ(imageSize(output), std::make_pair(8, 4));
    }
}

TEST_F(RenderCommand, SecondStopRequestAbortsWithoutImage)
{
    const std::string path = writeScene("scene.kfa");
    TestSolverOptions o;
    o.images = 0; // renders until told to stop
    WritingSolvers solvers(o);
    const std::string output = (dir / "aborted.png").string();
    int code = -1;
    std::thread command([&] { code = run({path, "-o", output}); });
    for (int i = 0; i < 20000 && solvers.seen.made == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both requests arrive before the command looks: it stops and aborts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tovra_render::requestStop();
    tovra_render::requestStop();
    command.join();
    EXPECT_EQ(code, 130);
    EXPECT_NE(err.str().find("aborted"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(output));
}

// A second Ctrl-C given once the command has said it is stopping, and a
// while after, is a second request: the render is aborted.
TEST_F(RenderCommand, ASecondStopSignalAfterTheStoppingLineAborts)
{
    const std::string path = writeScene("scene.kfa");
    std::atomic<bool> aborted{false};
    TestSolverOptions o;
    o.images = 2;
    o.waitForStop = true;
    o.ignoresStop = true; // only the abort ends this render
    o.aborted = &aborted;
    WritingSolvers solvers(o);
    const std::string output = (dir / "aborted.png").string();
    int code = -1;
    std::thread command([&] { code = run({path, "-o", output}); });
    ASSERT_TRUE(solvers.waitForImages(2));
    tovra_render::installInterruptHandler();
    // Ctrl-C again and again, as an impatient user does, until the render
    // is aborted: the repeats within a second of the stop are the stop again.
    for (int i = 0; i < 600 && !aborted.load(); ++i) {
        std::raise(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    command.join();
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    EXPECT_TRUE(aborted.load());
    EXPECT_EQ(code, 130) << err.str();
    EXPECT_NE(out.str().find("Stopping"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Aborting."), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("render aborted; no image written."), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(output));
}

// ---- whole renders ---------------------------------------------------------------

// A camera in a bright uniform dome, rendered by the orvane solver at 32 x 32:
// the light is seen directly in every pixel, at about 10 in the linear image.
class RenderCommandOrvane : public RenderCommand {
protected:
    std::string writeLitScene(const std::string& name, const std::string& extra = std::string())
    {
        using namespace orvane_render_test;
        Pinhole c;
        c.resolution = 32;
        std::string t = header();
        t += extra;
        t += domeText("dome", 100000.0);
        t += cameraText(c);
        t += "xform root:\n  .children[0] = camXf;\n";
        if (!extra.empty())
            t += "  .children[1] = ballXf;\n";
        // The pass saves nothing itself and keeps the default 8-bit output.
        t += "beautyPass beauty:\n  .solver = \"orvane\";\n  .denoiseImage = \"never\";\n"
             "  .resume = \"disabled\";\n  .saveKfi = -1;\n  .saveImage = -1;\n";
        t += "settings settings1:\n  .camera = cam;\n  .beautyPass = beauty;\n  .environment = dome;\n"
             "  .threads = 2;\n  .useGpu = false;\n";
        t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
        t += "global global:\n  .states[0] = state1;\n";
        const std::string path = (dir / name).string();
        std::ofstream(path) << t;
        return path;
    }

    static float maximum(const std::string& path)
    {
        const orvane_render_test::LinearImage image = orvane_render_test::readImage(path);
        float m = 0;
        for (const float v : image.rgb)
            m = std::max(m, v);
        return m;
    }
};

TEST_F(RenderCommandOrvane, FloatImagesKeepSceneLinearValues)
{
    // On each solver: orvane, the Tiki and path guiding (the tile solvers
    // limit their display image to 1, not their float files).
    for (const char* solver : {"orvane", "quorin", "tessimar"}) {
        SCOPED_TRACE(solver);
        std::ifstream in(writeLitScene("lit.kfa"));
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        const std::string from = ".solver = \"orvane\";";
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), ".solver = \"" + std::string(solver) + "\";");
        const std::string path = (dir / (std::string(solver) + ".kfa")).string();
        std::ofstream(path) << text;
        for (const char* name : {"lit.exr", "lit.hdr"}) {
            SCOPED_TRACE(name);
            const std::string output = (dir / name).string();
            ASSERT_EQ(run({path, "-o", output, "--spp", "4"}), 0) << err.str();
            EXPECT_GT(maximum(output), 2.0f);
        }
        // An 8-bit image is the display image, clipped at white.
        const std::string png = (dir / "lit.png").string();
        ASSERT_EQ(run({path, "-o", png, "--spp", "4"}), 0) << err.str();
        EXPECT_LE(maximum(png), 1.0f);
        EXPECT_GT(maximum(png), 0.9f);
    }
}

// A render the machine cannot hold is refused, and the refusal is all that
// is said: not again as the pass's error, nor that the image it never made
// cannot be written.
TEST_F(RenderCommandOrvane, ARenderRefusedForMemoryIsSaidOnce)
{
    struct Case {
        const char* solver;
        const char* said;
    };
    const Case cases[] = {
        {"orvane", "Insufficient memory: a render of 100000 x 100000 pixels needs about 2533.2 GiB of buffers, more "
                   "than the "},
        {"quorin", "Could not allocate the render-state buffers of pass 'beauty' (100000 x 100000 pixels)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver);
        std::ifstream in(writeLitScene("lit.kfa"));
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        const std::string from = ".solver = \"orvane\";";
        text.replace(text.find(from), from.size(), ".solver = \"" + std::string(c.solver) + "\";");
        const std::string path = (dir / "huge.kfa").string();
        std::ofstream(path) << text;
        const std::string output = (dir / "huge.png").string();
        EXPECT_EQ(run({path, "-o", output, "--spp", "1", "--resolution", "100000x100000"}), 1) << err.str();
        const std::string said = err.str();
        const size_t at = said.find(c.said);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(c.said, at + 1), std::string::npos) << said;
        EXPECT_EQ(said.find("Cannot write image"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(RenderCommandOrvane, ProgressCountsTheSamplesTakenAndEndsWithASummary)
{
    const std::string path = writeLitScene("lit.kfa");
    ASSERT_EQ(run({path, "-o", (dir / "lit.png").string(), "--spp", "3"}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("100.0%  3/3 spp  elapsed "), std::string::npos) << text;
    EXPECT_NE(text.find("Rendered 3 spp in "), std::string::npos) << text;
    EXPECT_NE(text.find(" samples/s, "), std::string::npos) << text;
    EXPECT_NE(text.find(" rays/s)."), std::string::npos) << text;
}

TEST_F(RenderCommandOrvane, BareFileNamesAreWrittenInTheCurrentFolder)
{
    const std::string path = writeLitScene("lit.kfa");
    const fs::path here = fs::current_path();
    const fs::path work = dir / "work";
    fs::create_directories(work);
    fs::current_path(work);
    const int bare = run({path, "-o", "bare.png", "--spp", "1"});
    const std::string bareErr = err.str();
    const int byDefault = run({path, "--spp", "1"});
    fs::current_path(here);
    EXPECT_EQ(bare, 0) << bareErr;
    EXPECT_EQ(byDefault, 0) << err.str();
    EXPECT_EQ(imageSize((work / "bare.png").string()), std::make_pair(32, 32));
    EXPECT_EQ(imageSize((work / "lit.png").string()), std::make_pair(32, 32));
}

TEST_F(RenderCommandOrvane, ATimeLimitEndsTheRenderAtTheLimitAndWritesTheImage)
{
    // Small, so that the passes that always run to their end (the preview
    // and the first over every pixel) stay short on a busy machine too; at
    // the strictest noise target and on two threads, so that its pixels do
    // not reach the target in the time (at 128 x 128 they need some 500
    // samples for it; at the default target some 90 end the render).
    std::ifstream in(example_scene_test::examplePath("cornell.kfa"));
    std::string strict{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string solver = ".solver = \"orvane\";\n";
    const size_t solverAt = strict.find(solver);
    ASSERT_NE(solverAt, std::string::npos);
    strict.insert(solverAt + solver.size(), "  .targetNoise = 1u;\n");
    const std::string scene = (dir / "cornell.kfa").string();
    std::ofstream(scene) << strict;
    const std::string output = (dir / "box.png").string();
    const std::string side = kSanitizedBuild ? "64" : "128";
    const double limit = 2.0;
    // A samples limit no machine reaches in the time: only the time limit
    // can end this render.
    const long samplesLimit = 99999;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(run({scene, "-o", output, "--time", "2", "--spp", std::to_string(samplesLimit), "--threads", "2",
                   "--resolution", side + "x" + side}),
              0)
        << err.str();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string text = out.str();
    // Nobody asked it to stop, and it did not end early: a load only makes
    // the command take longer, never shorter.
    EXPECT_EQ(text.find("Stopping"), std::string::npos) << text;
    EXPECT_EQ(text.find("  stopped"), std::string::npos) << text;
    EXPECT_NE(text.find(tovra_render::timeLimitText(limit)), std::string::npos) << text;
    EXPECT_GE(wall, limit - 0.25);
    // It ended short of its samples limit, with something rendered: the
    // time limit ended it.
    const std::string rendered = "Rendered ";
    const size_t at = text.find(rendered);
    ASSERT_NE(at, std::string::npos) << text;
    const long spp = std::strtol(text.c_str() + at + rendered.size(), nullptr, 10);
    EXPECT_NE(text.find(" spp in ", at), std::string::npos) << text;
    std::printf("--time %.0f: the command took %.3f s and rendered %ld spp\n", limit, wall, spp);
    EXPECT_GE(spp, 1) << text;
    EXPECT_LT(spp, samplesLimit) << text;
    // The closing progress line says the same, at its end.
    EXPECT_NE(text.find("100.0%  " + std::to_string(spp) + "/" + std::to_string(samplesLimit) + " spp  elapsed "),
              std::string::npos)
        << text;
    EXPECT_EQ(imageSize(output), std::make_pair(std::stoi(side), std::stoi(side)));
    EXPECT_NE(text.find("Wrote " + output), std::string::npos) << text;
}

TEST_F(RenderCommandOrvane, ErrorsLoggedWhileLoadingEndInStatusThree)
{
    // A wrong value type: the scene still loads and renders.
    const std::string path =
        writeLitScene("typo.kfa", "sphere ball:\n  .radius = \"large\";\nxform ballXf:\n  .children[0] = ball;\n"
                                  "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0 3 1);\n");
    const std::string output = (dir / "typo.png").string();
    EXPECT_EQ(run({path, "-o", output, "--spp", "1"}), 3) << err.str();
    EXPECT_NE(err.str().find("radius"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("errors were reported"), std::string::npos) << err.str();
    EXPECT_EQ(imageSize(output), std::make_pair(32, 32));
}

// The denoiser looked for where there is none, for the life of the object,
// whatever this machine has installed.
class NoDenoiserLibrary {
public:
    NoDenoiserLibrary()
    {
        if (const char* old = std::getenv("TOVRA_OIDN_LIBRARY"))
            old_ = old;
        setenv("TOVRA_OIDN_LIBRARY", "/nonexistent/libOpenImageDenoise-missing.so", 1);
        ox::tovra::unloadOidnLibrary();
    }
    ~NoDenoiserLibrary()
    {
        ox::tovra::unloadOidnLibrary();
        if (old_)
            setenv("TOVRA_OIDN_LIBRARY", old_->c_str(), 1);
        else
            unsetenv("TOVRA_OIDN_LIBRARY");
    }
    NoDenoiserLibrary(const NoDenoiserLibrary&) = delete;
    NoDenoiserLibrary& operator=(const NoDenoiserLibrary&) = delete;

private:
    std::optional<std::string> old_;
};

// Without the denoiser library the one warning says the image is left
// undenoised, and that is all: the render succeeds with the image it would
// have written without a denoise (one thread: the same render each time).
TEST_F(RenderCommandOrvane, ADenoiseWithoutTheDenoiserLibraryWarnsAndWritesTheImageUndenoised)
{
    const NoDenoiserLibrary missing;
    const std::string plainScene = writeLitScene("lit.kfa");
    const std::string plainImage = (dir / "plain.png").string();
    ASSERT_EQ(run({plainScene, "-o", plainImage, "--spp", "4", "--threads", "1"}), 0) << err.str();
    const std::vector<float> plain = orvane_render_test::readImage(plainImage).rgb;
    ASSERT_FALSE(plain.empty());
    std::ifstream in(plainScene);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string from = ".denoiseImage = \"never\";";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    for (const char* when : {"atEnd", "atEachUpdate"}) {
        SCOPED_TRACE(when);
        std::string asked = text;
        asked.replace(at, from.size(), ".denoiseImage = \"" + std::string(when) + "\";");
        const std::string path = (dir / "denoised.kfa").string();
        std::ofstream(path) << asked;
        const std::string output = (dir / "denoised.png").string();
        ASSERT_EQ(run({path, "-o", output, "--spp", "4", "--threads", "1"}), 0) << err.str();
        const std::string said = err.str();
        const std::string warning =
            "tovra-render: warning: OpenImageDenoise is not available; images are not denoised.";
        const size_t first = said.find(warning);
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(warning, first + 1), std::string::npos) << said;
        EXPECT_EQ(said.find("Denoiser failed."), std::string::npos) << said;
        EXPECT_EQ(errorLines(), 0) << said;
        EXPECT_EQ(orvane_render_test::readImage(output).rgb, plain);
        // The next render looks for the library afresh and warns again.
        ox::tovra::unloadOidnLibrary();
    }
}

} // namespace
