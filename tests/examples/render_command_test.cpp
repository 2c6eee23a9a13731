// The render command run in-process: argument forms, its errors (missing,
// unreadable and camera-less scenes, unwritable output, a solver that is not
// available), a render with the test solver that writes a PNG, the options
// reaching the scene's nodes, and the stop request writing the image so far.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include "solver_test_support.h"
#include "render_command.h"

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
};

// The test solver, but its image file is really written: a PNG of its image
// size that OpenImageIO can read back.
class WritingSolver : public TestSolver {
public:
    WritingSolver(sdk::Node pass, TestSolverOptions options, std::atomic<u64>* posted)
        : TestSolver(pass, options, posted), width_(options.width), height_(options.height)
    {
    }
    bool writeImageFile(const String& path, u64, const String&, const void*) override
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
                             [this, options](bool, sdk::Node settings, sdk::Node pass) -> tv::SolverOld* {
                                 std::lock_guard<std::mutex> lock(seen.mutex);
                                 ++seen.made;
                                 seen.samplesLimit = pass[String("samplesLimit")].asReal(true);
                                 seen.timeLimit = pass[String("timeLimit")].asReal(true);
                                 seen.threads = long(settings[String("threads")].asInt(true));
                                 if (sdk::Node camera = settings[String("camera")].asNode(true)) {
                                     const auto r = camera[String("resolution")].asVec2(true);
                                     seen.width = r.x;
                                     seen.height = r.y;
                                 }
                                 return new WritingSolver(pass, options, &posted);
                             });
    }
    ~WritingSolvers() { tv::setSolverFactory(tv::SolverClass::orvane, saved_); }
    WritingSolvers(const WritingSolvers&) = delete;
    WritingSolvers& operator=(const WritingSolvers&) = delete;

    Seen seen;
    std::atomic<u64> posted{0};

private:
    tv::SolverFactory saved_;
};

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("tovra_render_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        tovra_render::setTerminalOverride(false);
    }
    void TearDown() override
    {
        tovra_render::setTerminalOverride(std::nullopt);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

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

    int run(std::vector<std::string> args)
    {
        std::vector<char*> argv{const_cast<char*>("tovra-render")};
        for (std::string& a : args)
            argv.push_back(a.data());
        out.str(std::string());
        err.str(std::string());
        return tovra_render::renderCommand(int(argv.size()), argv.data(), out, err);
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

    fs::path dir;
    std::ostringstream out;
    std::ostringstream err;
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

TEST_F(RenderCommand, UnwritableOutputFolderFailsBeforeRendering)
{
    const std::string path = writeScene("scene.kfa");
    WritingSolvers solvers(TestSolverOptions{});
    const std::string output = (dir / "no" / "such" / "folder" / "x.png").string();
    EXPECT_EQ(run({path, "-o", output}), 1);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();
    EXPECT_EQ(solvers.seen.made, 0);
    // A folder as the image.
    EXPECT_EQ(run({path, "-o", dir.string()}), 1);
    EXPECT_NE(err.str().find("it is a folder"), std::string::npos) << err.str();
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
    EXPECT_TRUE(err.str().empty()) << err.str();
    EXPECT_NE(out.str().find("Wrote " + output), std::string::npos) << out.str();
    EXPECT_EQ(imageSize(output), std::make_pair(40, 33));

    std::lock_guard<std::mutex> lock(solvers.seen.mutex);
    EXPECT_EQ(solvers.seen.made, 1);
    EXPECT_DOUBLE_EQ(solvers.seen.samplesLimit, 0.016); // thousands of samples per pixel
    EXPECT_EQ(solvers.seen.timeLimit, 1.5); // minutes
    EXPECT_EQ(solvers.seen.threads, 3);
    EXPECT_EQ(solvers.seen.width, 96.0);
    EXPECT_EQ(solvers.seen.height, 72.0);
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
        EXPECT_NE(text.find("100.0%  8/8 spp  elapsed "), std::string::npos) << text;
        EXPECT_NE(text.find("remaining"), std::string::npos);
    }
}

TEST_F(RenderCommand, CtrlCWritesTheImageSoFar)
{
    const std::string path = writeScene("scene.kfa");
    TestSolverOptions o;
    o.images = 2;
    o.waitForStop = true; // renders until told to stop
    WritingSolvers solvers(o);
    const std::string output = (dir / "stopped.png").string();
    int code = -1;
    std::thread command([&] { code = run({path, "-o", output}); });
    for (int i = 0; i < 20000 && solvers.posted.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(solvers.posted.load(), 2u);
    // Ctrl-C, through the program's own handler.
    tovra_render::installInterruptHandler();
    std::raise(SIGINT);
    command.join();
    std::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(code, 0) << err.str();
    EXPECT_NE(out.str().find("Stopping"), std::string::npos) << out.str();
    EXPECT_EQ(imageSize(output), std::make_pair(8, 4));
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

} // namespace
