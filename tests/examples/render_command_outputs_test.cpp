// What the render command writes: the image asked for and nothing else. A
// scene's own pass images and render-state files, whatever folder or path the
// scene names, are written only with --scene-outputs and then only under that
// folder; the image is written through a link and keeps the mode of the
// file it replaces, and what is no regular file takes none; limits far past their declared range are held
// to it; a stop asked for before the render begins ends the command with
// nothing written.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include "../core/zip_archive_builder.h"
#include "command_test_support.h"
#include "example_scene_support.h"
#include "orvane_render_support.h"
#include "render_command.h"
#include "scene_outputs.h"
#include "../engine/sanitized_build.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every entry under a folder, as paths relative to it, sorted.
std::vector<std::string> tree(const fs::path& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        found.push_back(it->path().lexically_relative(dir).string());
    std::sort(found.begin(), found.end());
    return found;
}

bool readableImage(const fs::path& path)
{
    auto file = OIIO::ImageInput::open(path.string());
    if (!file)
        return false;
    const bool ok = file->spec().width > 0;
    file->close();
    return ok;
}

mode_t modeOf(const fs::path& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A change of the lit scene: lines for the beauty pass and the settings, and
// nodes of its own.
struct SceneChange {
    std::string beauty;
    std::string settings;
    std::string blocks;
};

class SceneOutputs : public command_test::CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        fs::create_directories(scenes());
        fs::create_directories(victim());
        fs::create_directories(images());
    }

    fs::path scenes() const { return dir / "scenes"; }
    // A folder of the user's the scene names; nothing may appear in it.
    fs::path victim() const { return dir / "victim"; }
    fs::path images() const { return dir / "images"; }
    fs::path outputs() const { return dir / "outputs"; }

    // A camera seeing a bright uniform dome at 32 x 32 on the orvane solver;
    // the pass saves its image and render state by the definitions' defaults.
    std::string writeScene(const SceneChange& change, const std::string& name = "lit.kfa")
    {
        using namespace orvane_render_test;
        Pinhole c;
        c.resolution = 32;
        std::string t = header();
        t += change.blocks;
        t += domeText("dome", 100000.0);
        t += cameraText(c);
        t += "xform root:\n  .children[0] = camXf;\n";
        t += "beautyPass beauty:\n  .solver = \"orvane\";\n  .denoiseImage = \"never\";\n" + change.beauty;
        t += "settings settings1:\n  .camera = cam;\n  .beautyPass = beauty;\n  .environment = dome;\n"
             "  .threads = 2;\n  .useGpu = false;\n" +
             change.settings;
        t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
        t += "global global:\n  .states[0] = state1;\n";
        const fs::path path = scenes() / name;
        std::ofstream(path) << t;
        return path.string();
    }
};

// The Tiki, ending at its first level, saving its render state at the end.
const char* const kTikiSavingState =
    "  .solver = \"quorin\";\n  .targetLevel = 1u;\n  .resume = \"disabled\";\n  .saveKfi = 0;\n";

struct OutputCase {
    const char* name;
    SceneChange change; // "VICTIM" stands for the victim folder
    std::vector<std::string> withOption; // what --scene-outputs gets, under its folder
    const char* refused; // the warning's node and input, or none
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const std::vector<OutputCase>& outputCases()
{
    static const std::vector<OutputCase> cases = {
        {"AbsoluteOutputDir",
         {"  .saveImage = 0;\n", "  .outputDir = \"VICTIM\";\n  .outputName = \"stolen\";\n", ""},
         {"stolen.png"},
         "Node 'settings1', input 'outputDir': "},
        {"OverridePath",
         {"  .saveImage = 0;\n  .overridePath = over;\n", "",
          "outputImagePath over:\n  .dir = \"VICTIM\";\n  .file = \"over\";\n  .ext = \".png\";\n"},
         {"over.png"},
         "Node 'over', input 'dir': "},
        {"EscapingRelativeOverridePath",
         {"  .saveImage = 0;\n  .overridePath = over;\n", "",
          "outputImagePath over:\n  .dir = \"../victim\";\n  .file = \"over\";\n  .ext = \".png\";\n"},
         {"over.png"},
         "Node 'over', input 'dir': "},
        {"TikiRenderState",
         {kTikiSavingState, "  .outputDir = \"VICTIM\";\n  .outputName = \"stolen\";\n", ""},
         {"stolen.kfi", "stolen.png"},
         "Node 'settings1', input 'outputDir': "},
        // The pass's default saves the image beside the scene file.
        {"DefaultsBesideTheScene", {"", "", ""}, {"lit.png"}, nullptr},
        {"RelativeOutputDir",
         {kTikiSavingState, "  .outputDir = \"renders/today\";\n  .outputName = \"mine\";\n", ""},
         {"renders", "renders/today", "renders/today/mine.kfi", "renders/today/mine.png"},
         nullptr},
    };
    return cases;
}

class SceneOutputCases : public SceneOutputs, public ::testing::WithParamInterface<int> {
protected:
    SceneChange change() const
    {
        SceneChange c = outputCases()[size_t(GetParam())].change;
        c.beauty = replaced(c.beauty, "VICTIM", victim().string());
        c.settings = replaced(c.settings, "VICTIM", victim().string());
        c.blocks = replaced(c.blocks, "VICTIM", victim().string());
        return c;
    }
};

TEST_P(SceneOutputCases, WithoutTheOptionTheSceneWritesNothing)
{
    const std::string scene = writeScene(change());
    const fs::path image = images() / "render.png";
    ASSERT_EQ(run({scene, "-o", image.string(), "--spp", "1"}), 0) << err.str();
    EXPECT_TRUE(readableImage(image));
    EXPECT_EQ(tree(victim()), std::vector<std::string>{});
    EXPECT_EQ(tree(scenes()), std::vector<std::string>{"lit.kfa"});
    EXPECT_EQ(tree(images()), std::vector<std::string>{"render.png"});
    EXPECT_FALSE(fs::exists(outputs()));
}

TEST_P(SceneOutputCases, WithTheOptionTheSceneWritesOnlyUnderItsFolder)
{
    const OutputCase& c = outputCases()[size_t(GetParam())];
    const std::string scene = writeScene(change());
    const fs::path image = images() / "render.png";
    ASSERT_EQ(run({scene, "-o", image.string(), "--spp", "1", "--scene-outputs", outputs().string()}),
              0)
        << err.str();
    EXPECT_TRUE(readableImage(image));
    EXPECT_EQ(tree(outputs()), c.withOption);
    EXPECT_EQ(tree(victim()), std::vector<std::string>{});
    EXPECT_EQ(tree(scenes()), std::vector<std::string>{"lit.kfa"});
    EXPECT_EQ(tree(images()), std::vector<std::string>{"render.png"});
    if (c.refused != nullptr)
        EXPECT_NE(err.str().find(std::string("tovra-render: warning: ") + c.refused), std::string::npos) << err.str();
    else
        EXPECT_EQ(err.str().find("outside the scene output folder"), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneOutputCases, ::testing::Range(0, int(outputCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(outputCases()[size_t(info.param)].name);
                         });

TEST_F(SceneOutputs, AFolderLinkedOutOfTheOutputFolderIsRefused)
{
    fs::create_directories(outputs());
    fs::create_directory_symlink(victim(), outputs() / "link");
    const std::string scene =
        writeScene({"  .saveImage = 0;\n", "  .outputDir = \"link/deeper\";\n  .outputName = \"stolen\";\n", ""});
    ASSERT_EQ(run({scene, "-o", (images() / "render.png").string(), "--spp", "1", "--scene-outputs",
                   outputs().string()}),
              0)
        << err.str();
    EXPECT_NE(err.str().find("Node 'settings1', input 'outputDir': 'link/deeper' is outside the scene output folder"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(tree(victim()), std::vector<std::string>{});
    EXPECT_EQ(tree(outputs()), (std::vector<std::string>{"link", "stolen.png"}));
}

TEST(SceneOutputFolder, TheOptionTakesAFolder)
{
    tovra_render::Options options;
    std::string error;
    const char* given[] = {"tovra-render", "scene.kfa", "--scene-outputs", "renders"};
    ASSERT_TRUE(tovra_render::parseArguments(4, given, options, error)) << error;
    EXPECT_EQ(options.sceneOutputs, "renders");
    const char* inlined[] = {"tovra-render", "scene.kfa", "--scene-outputs=out/here"};
    ASSERT_TRUE(tovra_render::parseArguments(3, inlined, options, error)) << error;
    EXPECT_EQ(options.sceneOutputs, "out/here");
    const char* none[] = {"tovra-render", "scene.kfa"};
    ASSERT_TRUE(tovra_render::parseArguments(2, none, options, error)) << error;
    EXPECT_TRUE(options.sceneOutputs.empty());
    const char* empty[] = {"tovra-render", "scene.kfa", "--scene-outputs="};
    EXPECT_FALSE(tovra_render::parseArguments(3, empty, options, error));
    EXPECT_EQ(error, "--scene-outputs needs a folder");
    EXPECT_NE(tovra_render::usage("tovra-render").find("--scene-outputs DIR"), std::string::npos);
}

TEST(SceneOutputFolder, PathsAreInsideOnlyThroughNoLinkOut)
{
    const fs::path base = fs::temp_directory_path() / ("tovra_outputs_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "root" / "in");
    fs::create_directories(base / "outside");
    fs::create_directory_symlink(base / "outside", base / "root" / "out");
    fs::create_directory_symlink(base / "root" / "in", base / "root" / "alias");
    const fs::path root = base / "root";
    struct Case {
        fs::path path;
        bool inside;
    };
    const Case cases[] = {
        {root, true},
        {root / "in" / "a.png", true},
        {root / "new" / "deeper" / "a.png", true},
        {root / "alias" / "a.png", true},
        {root / "out" / "a.png", false},
        {root / ".." / "outside" / "a.png", false},
        {root / "in" / ".." / ".." / "a.png", false},
        {"/etc/a.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(tovra_render::isWithinFolder(root, c.path), c.inside);
    }
    EXPECT_TRUE(tovra_render::makeFolderWithin(root, root / "made" / "twice"));
    EXPECT_TRUE(fs::is_directory(root / "made" / "twice"));
    EXPECT_FALSE(tovra_render::makeFolderWithin(root, root / "out" / "made"));
    EXPECT_FALSE(tovra_render::makeFolderWithin(root, root / ".." / "outside" / "made"));
    EXPECT_TRUE(fs::is_empty(base / "outside"));
    fs::remove_all(base);
}

TEST_F(SceneOutputs, TheImageIsWrittenThroughALinkAndKeepsTheModeOfItsFile)
{
    const std::string scene = writeScene({"", "", ""});
    const fs::path notes = victim() / "notes.png";
    std::ofstream(notes) << "private";
    fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path image = images() / "render.png";
    fs::create_symlink(notes, image);
    ASSERT_EQ(run({scene, "-o", image.string(), "--spp", "1"}), 0) << err.str();
    EXPECT_TRUE(fs::is_symlink(image));
    EXPECT_TRUE(readableImage(notes));
    EXPECT_EQ(modeOf(notes), 0600u);
    EXPECT_EQ(tree(images()), std::vector<std::string>{"render.png"});
    EXPECT_EQ(tree(victim()), std::vector<std::string>{"notes.png"});
}

// What is no regular file, or a link to one, takes no image: refused before
// the render, with the reason, and left as it was.
TEST_F(SceneOutputs, AnImageTargetThatIsNoRegularFileIsRefusedBeforeTheRender)
{
    const std::string scene = writeScene({"", "", ""});
    struct Case {
        const char* what;
        const char* kind;
        bool device;
    };
    const Case cases[] = {
        {"a FIFO", "a FIFO", false},
        {"a link to a FIFO", "a FIFO", false},
        {"a character device", "a character device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path node = victim() / "node.png";
        const fs::path image = images() / "render.png";
        const int made = c.device ? ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) : ::mkfifo(node.c_str(), 0600);
        if (made != 0) {
            std::printf("[ SKIPPED  ] %s: cannot be made here\n", c.what);
            continue;
        }
        const bool linked = std::string(c.what).rfind("a link", 0) == 0;
        const fs::path target = linked ? image : node;
        if (linked)
            fs::create_symlink(node, image);
        EXPECT_EQ(run({scene, "-o", target.string(), "--spp", "1"}), 1);
        EXPECT_NE(err.str().find("Cannot write image '" + target.string() +
                                 "': it exists and is not a regular file but " + c.kind + "."),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(out.str().find("Rendered"), std::string::npos) << out.str();
        struct stat st;
        ASSERT_EQ(::lstat(node.c_str(), &st), 0);
        EXPECT_EQ(c.device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode), true);
        EXPECT_EQ(tree(victim()), std::vector<std::string>{"node.png"});
        fs::remove(node);
        fs::remove(image);
        EXPECT_TRUE(tree(images()).empty());
    }
}

TEST_F(SceneOutputs, LimitsFarPastTheirRangeAreHeldToIt)
{
    struct Case {
        const char* value;
        const char* said;
    };
    // A samples limit of 1e30 thousand, and an infinite one.
    const Case cases[] = {
        {"1000000000000000000000000000000.0", "is above the declared greatest value"},
        {"0inff", "is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string scene = writeScene({std::string("  .samplesLimit = ") + c.value + ";\n", "", ""});
        const fs::path image = images() / "render.png";
        ASSERT_EQ(run({scene, "-o", image.string(), "--time", "1"}), 0) << err.str();
        EXPECT_NE(err.str().find(std::string("tovra-render: warning: Node 'beauty', input 'samplesLimit': ")),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
        EXPECT_TRUE(readableImage(image));
    }
}

TEST_F(SceneOutputs, AStopAskedForBeforeTheRenderBeginsWritesNothing)
{
    const std::string scene = writeScene({"", "", ""});
    const fs::path image = images() / "render.png";
    tovra_render::requestStop();
    EXPECT_EQ(run({scene, "-o", image.string(), "--spp", "1"}), 130);
    EXPECT_NE(err.str().find("tovra-render: render aborted before it began; no image written."), std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(image));
    // The request ended with that command: the next one renders.
    EXPECT_EQ(run({scene, "-o", image.string(), "--spp", "1"}), 0) << err.str();
    EXPECT_TRUE(readableImage(image));
}

#ifdef TOVRA_RENDER_PROGRAM
// What else a child is started with: its only temporary folder, a file for
// its output stream, and a command (found on the path) that runs the program.
struct ChildSetup {
    fs::path tempDir;
    fs::path output;
    std::vector<std::string> runner;
};

// The program itself as a child, on these arguments, its error stream in log.
// With holdStop, Ctrl-C is held back until the program's handler is in place.
pid_t spawnProgram(std::vector<std::string> args, const fs::path& log, bool holdStop,
                   const ChildSetup& setup = ChildSetup())
{
    const fs::path& tempDir = setup.tempDir;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&files);
    if (holdStop) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (setup.output.empty())
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    args.insert(args.begin(), TOVRA_RENDER_PROGRAM);
    args.insert(args.begin(), setup.runner.begin(), setup.runner.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        const bool temporary = variable.rfind("TMP=", 0) == 0 || variable.rfind("TEMP=", 0) == 0 ||
                               variable.rfind("TMPDIR=", 0) == 0;
        if (tempDir.empty() || !temporary)
            variables.push_back(variable);
    }
    if (!tempDir.empty())
        variables.push_back("TMPDIR=" + tempDir.string());
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &files, &attributes, argv.data(), envp.data()) != 0)
        child = 0;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return child;
}

// With Ctrl-C arriving as the program begins, on a scene that takes seconds
// to load: it ends on the request with the stop status, and writes nothing.
TEST_F(SceneOutputs, TheProgramStoppedWhileLoadingEndsWithTheStopStatus)
{
    SceneChange chain;
    const int depth = 2000;
    for (int i = 0; i < depth; ++i)
        chain.blocks += "xform chain" + std::to_string(i) + ":\n" +
                        (i + 1 < depth ? "  .children[0] = chain" + std::to_string(i + 1) + ";\n" : std::string());
    const std::string scene = writeScene(chain);
    const fs::path image = images() / "render.png";
    const fs::path log = dir / "stderr.txt";

    const pid_t child = spawnProgram({scene, "-o", image.string(), "--spp", "1"}, log, true);
    ASSERT_NE(child, 0);
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = fileText(log);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 130) << text;
    EXPECT_NE(text.find("tovra-render: render aborted before it began; no image written."), std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(image));
}

// The program ends a finished render without tearing its scene down, but an
// archive's scene was unpacked into a folder of the temporary folder: that
// folder goes as the program ends, render after render.
TEST_F(SceneOutputs, TheProgramLeavesNothingOfAnArchiveInTheTemporaryFolder)
{
    const fs::path temp = dir / "temp";
    fs::create_directories(temp);
    const std::string archive = (scenes() / "lit.kfz").string();
    ASSERT_TRUE(zip_test_support::writeArchive(archive, {{"lit.kfx", fileText(writeScene({"", "", ""}))}},
                                               (dir / "staging").string()));
    const fs::path image = images() / "render.png";
    const fs::path log = dir / "stderr.txt";

    const pid_t child = spawnProgram({archive, "-o", image.string(), "--spp", "1"}, log, false, {temp, {}, {}});
    ASSERT_NE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = fileText(log);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_TRUE(readableImage(image)) << text;
    EXPECT_EQ(zip_test_support::treeOf(temp.string()), std::vector<std::string>()) << "left in the temporary folder";
}

// Past the file-size limit (ulimit -f) a write fails as on a full disk: the
// program says why and ends with a failure, and no temporary file is left
// beside the image (the signal the limit sends would end it mid-write).
TEST_F(SceneOutputs, TheProgramPastItsFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    const std::string scene = writeScene({"", "", ""});
    const fs::path image = images() / "render.exr";
    const fs::path log = dir / "stderr.txt";
    ChildSetup setup;
    setup.runner = {"sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\""};
    const pid_t child =
        spawnProgram({scene, "-o", image.string(), "--spp", "1", "--resolution", "128x128"}, log, false, setup);
    ASSERT_NE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = fileText(log);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_TRUE(tree(images()).empty()) << text;
}

// Under `timeout`, as under a service manager or a batch scheduler, a stop
// reaches the program two or three times in a moment: `timeout` signals the
// program and then its process group, as it does when its time runs out.
// That is one request, and the image so far is written. Once the render
// runs, the test stops the process group `timeout` leads, as a scheduler
// stops a job; `timeout` passes the signal on.
TEST_F(SceneOutputs, TheProgramStoppedThroughTimeoutWritesTheImageSoFar)
{
    // The Tiki at its default target level never ends by itself.
    const std::string scene = writeScene({"  .solver = \"quorin\";\n", "", ""});
    const fs::path image = images() / "out.exr";
    const fs::path log = dir / "stderr.txt";
    const fs::path progress = dir / "stdout.txt";

    const pid_t child = spawnProgram({scene, "-o", image.string(), "--spp", "99999"}, log, false,
                                     {{}, progress, {"timeout", "-s", "TERM", "3600"}});
    ASSERT_NE(child, 0);
    // The progress line shows once the render runs; a stop before it would
    // end the program with nothing written.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 60000 && fileText(progress).find("elapsed") == std::string::npos; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        ::usleep(1000);
    }
    ASSERT_FALSE(ended) << fileText(log);
    ASSERT_NE(fileText(progress).find("elapsed"), std::string::npos) << fileText(log);
    ::kill(-child, SIGTERM);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = fileText(log);
    const std::string shown = fileText(progress);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text << shown;
    EXPECT_NE(shown.find("Stopping: the image so far will be written"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Aborting."), std::string::npos) << shown;
    EXPECT_EQ(text.find("aborted"), std::string::npos) << text;
    EXPECT_TRUE(readableImage(image)) << text;
}

// The program as a child whose address space is limited to `bytes` (set
// between the fork and the exec, as a shell's limit is), its streams in
// files of the test's folder; the child's wait status.
int runUnderAddressLimit(std::vector<std::string> args, rlim_t bytes, const fs::path& log, const fs::path& output)
{
    args.insert(args.begin(), TOVRA_RENDER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || out < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(126);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

// Under an address-space limit a thread or a block of memory the render needs
// may be refused anywhere on the way: the program then ends with the reason,
// never killed by a signal. (Whether a run fails, and where, depends on the
// machine: a render that fits may succeed.)
TEST_F(SceneOutputs, UnderAnAddressSpaceLimitTheProgramEndsWithItsReasonNotASignal)
{
    if (kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limits leave";
    const std::string scene = example_scene_test::examplePath("cornell.kfa");
    const fs::path image = images() / "limited.png";
    const fs::path log = dir / "stderr.txt";
    const fs::path output = dir / "stdout.txt";
    for (const rlim_t bytes : {rlim_t(700) << 20, rlim_t(1) << 30}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("limit " + std::to_string(bytes >> 20) + " MiB, run " + std::to_string(run));
            fs::remove(image);
            const int status = runUnderAddressLimit({scene, "-o", image.string(), "--spp", "4"}, bytes, log, output);
            const std::string text = fileText(log);
            ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << "\n" << text;
            ASSERT_TRUE(WIFEXITED(status)) << text;
            const int code = WEXITSTATUS(status);
            // Mostly the program's own words; the system's loader says its own
            // when it has no room for a thread's data.
            if (code != 0) {
                EXPECT_FALSE(text.empty()) << "a failure says why";
            }
            if (code == 0 || code == 3) {
                EXPECT_TRUE(readableImage(image)) << text;
            } else {
                EXPECT_FALSE(fs::exists(image)) << text;
            }
        }
    }
}
#endif

} // namespace
