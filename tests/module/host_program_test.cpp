// The module in the host program, as a user runs it from a shell: a final
// render whose image cannot be written fails the program with the reason on
// its error output and leaves the previous image as it was; the settings'
// output name stays a name inside the output folder; and a scene file that
// holds the plug-in's commands opens without running them, unless the user
// lets its commands run.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "module_fixture.h"
#include "tests/engine/sanitized_build.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLitSphere = fs::path(TOVRA_HOST_SCENE_DATA) / "lit_sphere.ma";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using module_test::ProgramRun;

class ModuleInHostProgram : public testing::Test {
protected:
    void SetUp() override { folder = module_test::freshTestFolder("tovra_host_program"); }

    void TearDown() override
    {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder, ec);
    }

    ProgramRun host(const std::string& arguments, const std::string& shellPrefix = std::string()) const
    {
        return module_test::runHostProgram(folder, arguments, shellPrefix);
    }

    // Our lit sphere with settings that name the output folder (none: the
    // image prefix decides), then `mel` (quoted for the shell), then a small
    // render of its camera.
    ProgramRun render(const fs::path& outputDir, const std::vector<std::string>& mel,
        const std::string& shellPrefix = std::string()) const
    {
        std::string arguments = "--open " + kLitSphere.string() + " --mel 'createNode tovraSettings -n tovraSettings'";
        if (!outputDir.empty())
            arguments += " --mel 'setAttr -type \"string\" tovraSettings.outputDir \"" + outputDir.string() + "\"'";
        for (const std::string& statement : mel)
            arguments += " --mel '" + statement + "'";
        arguments += " --mel 'tovra -r -c renderCam -w 96 -h 96'";
        return host(arguments, shellPrefix);
    }

    fs::path folder;
};

std::string prefixStatement(const std::string& prefix)
{
    return "setAttr -type \"string\" defaultRenderGlobals.imageFilePrefix \"" + prefix + "\"";
}

struct WriteCase {
    const char* what;
    std::string outputDir;
    std::vector<std::string> mel;
    std::string image;   // where the image would go
    bool previous;       // a previous image lies there first
    std::string reason;  // on the standard error
    std::string shellPrefix;
    bool permissionsOnly; // permissions do not stop the superuser
};

TEST_F(ModuleInHostProgram, AnImageThatCannotBeWrittenFailsTheRenderWithItsReasonAndKeepsThePreviousImage)
{
    const std::string out = (folder / "out").string();
    const fs::path readOnly = folder / "read-only";
    fs::create_directories(readOnly);
    std::ofstream(folder / "blocker") << "a file, not a folder";
    const std::string longPrefix(5000, 'a');
    const std::vector<WriteCase> cases = {
        {"a read-only folder", readOnly.string(), {}, (readOnly / "lit_sphere.png").string(), true,
            "Cannot create a temporary file beside '" + (readOnly / "lit_sphere.png").string() + "'", "", true},
        {"a prefix through a folder that cannot be made", "", {prefixStatement((folder / "blocker/x/y").string())},
            (folder / "blocker/x/y.png").string(), false, "Failed to create render output directory", "", false},
        {"a device", "", {prefixStatement("/dev/full")}, "/dev/full.png", false,
            "Cannot write the image '/dev/full.png': it lies in the system folder /dev.", "", false},
        {"a process's memory", "", {prefixStatement("/proc/self/mem")}, "/proc/self/mem.png", false,
            "it lies in the system folder /proc.", "", false},
        {"a 5,000-character prefix", "", {prefixStatement(longPrefix)}, "", false, "File name too long", "", false},
        // A disk that fills as the image is written: no file of the program
        // may grow past one block.
        {"a full disk", out, {}, out + "/lit_sphere.png", true,
            "Rendering failed: Cannot write the image '" + out + "/lit_sphere.png'.", "ulimit -f 2; trap '' XFSZ; ",
            false},
    };
    const std::string previous = "the previous image";
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.permissionsOnly && geteuid() == 0) {
            std::printf("[ SKIPPED  ] %s: the superuser writes into a read-only folder\n", c.what);
            continue;
        }
        if (c.previous) {
            fs::create_directories(fs::path(c.image).parent_path());
            std::ofstream(c.image, std::ios::binary) << previous;
        }
        if (c.permissionsOnly)
            fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        const ProgramRun run = render(c.outputDir, c.mel, c.shellPrefix);
        EXPECT_NE(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        EXPECT_EQ(run.output.find("Rendering finished successfully."), std::string::npos) << run.output;
        if (c.previous) {
            EXPECT_EQ(readFile(c.image), previous);
        } else if (!c.image.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.image)));
            // What a render that should have been refused made goes again.
            std::error_code ignored;
            fs::remove(c.image, ignored);
        }
        // Nothing half-written is left beside the image either.
        const fs::path beside = fs::path(c.image).parent_path();
        std::error_code ec;
        if (!c.image.empty() && beside.string().rfind(folder.string(), 0) == 0 && fs::is_directory(beside, ec)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(beside))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(ModuleInHostProgram, TheOutputNameStaysInsideTheOutputFolder)
{
    const fs::path out = folder / "out" / "a" / "b";
    fs::create_directories(out);
    const std::string name = "setAttr -type \"string\" tovraSettings.outputName \"../../x\"";
    const ProgramRun run = render(out, {name, "tovraUtil -ex"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(fs::is_regular_file(out / "x.png")) << run.output;
    EXPECT_TRUE(fs::is_regular_file(out / "x.kfx")) << run.output;
    EXPECT_FALSE(fs::exists(folder / "out" / "x.png"));
    EXPECT_FALSE(fs::exists(folder / "out" / "x.kfx"));
}

TEST_F(ModuleInHostProgram, AScenesPluginCommandsRunOnlyWhenTheUserLetsThem)
{
    const fs::path out = folder / "out";
    fs::create_directories(out);
    const fs::path scene = folder / "downloaded.ma";
    {
        std::ofstream file(scene, std::ios::binary);
        file << readFile(kLitSphere) << "createNode tovraSettings -n \"tovraSettings\";\n"
             << "\tsetAttr \".outputDir\" -type \"string\" \"" << out.string() << "\";\n"
             << "tovra -r -c renderCam -w 32 -h 32;\n"
             << "tovraUtil -ex;\n";
    }
    const int lines = [&] {
        const std::string text = readFile(scene);
        return int(std::count(text.begin(), text.end(), '\n'));
    }();

    ProgramRun run = host("--open " + scene.string());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    for (const auto& [command, line] : {std::pair<std::string, int>{"tovra", lines - 1}, {"tovraUtil", lines}})
        EXPECT_NE(run.output.find("// Warning: downloaded.ma line " + std::to_string(line) + ": the plug-in command \"" +
                      command + "\" is not run from a scene file"),
            std::string::npos)
            << run.output;
    EXPECT_TRUE(fs::is_empty(out)) << "nothing rendered or exported";

    run = host("--open " + scene.string() + " --run-scene-commands");
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.find("is not run from a scene file"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(out / "downloaded.png")) << run.output;
    EXPECT_TRUE(fs::is_regular_file(out / "downloaded.kfx")) << run.output;
}

// Under an address-space limit a thread or a block of memory the module needs
// may be refused anywhere, its loading included: the host program then ends
// with the reason, never killed by a signal (a render that fits may succeed,
// and whether a run fails, and where, depends on the machine).
TEST_F(ModuleInHostProgram, UnderAnAddressSpaceLimitAHostRenderEndsWithItsReasonNotASignal)
{
    if (kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limits leave";
    const fs::path out = folder / "out";
    fs::create_directories(out);
    // 700 MiB leave the ray-tracing device too little room, 1 GiB the render's
    // threads and buffers. A run that hung would end (and fail) at the guard,
    // long after any render.
    for (const char* kib : {"716800", "1048576"}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string("ulimit -v ") + kib + ", run " + std::to_string(run));
            const ProgramRun r = render(out, {}, std::string("ulimit -v ") + kib + " && timeout -s KILL 300 ");
            // The shell gives a child a signal ended as 128 and the signal.
            ASSERT_TRUE(r.exitCode >= 0 && r.exitCode < 128) << r.exitCode << "\n" << r.errors;
            // Mostly the program's own words; the system's loader says its own
            // when it has no room for a thread's data.
            if (r.exitCode != 0) {
                EXPECT_FALSE(r.errors.empty()) << "a failure says why";
            }
        }
    }
}

// A colour space's name inside a word of the scene's name ("raw" in "draw",
// "default" in "default_ss") names none: the image is rendered and written.
// A pass whose colour space the writer cannot convert to is refused before
// anything is rendered, with the reason.
TEST_F(ModuleInHostProgram, AnImageNamedWithASpaceInsideAWordIsWrittenAndAnUnconvertibleSpaceIsRefusedAtOnce)
{
    for (const char* name : {"draw", "default_ss"}) {
        SCOPED_TRACE(name);
        const fs::path out = folder / name;
        fs::create_directories(out);
        const fs::path scene = folder / (std::string(name) + ".ma");
        fs::copy_file(kLitSphere, scene, fs::copy_options::overwrite_existing);
        const ProgramRun run = host("--open " + scene.string() +
            " --mel 'createNode tovraSettings -n tovraSettings'"
            " --mel 'setAttr -type \"string\" tovraSettings.outputDir \"" + out.string() + "\"'"
            " --mel 'tovra -r -c renderCam -w 32 -h 32'");
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        std::vector<fs::path> images;
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
            images.push_back(entry.path());
        ASSERT_EQ(images.size(), 1u) << run.output << run.errors;
        EXPECT_EQ(images[0].extension(), ".png");
        EXPECT_GT(fs::file_size(images[0]), 0u);
    }

    const fs::path out = folder / "raw";
    fs::create_directories(out);
    const ProgramRun run = render(out, {"createNode tovraBeautyPass -n beauty",
        "connectAttr beauty.message tovraSettings.beautyPass", "setAttr -type \"string\" beauty.colorSpace \"raw\""});
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("Cannot convert from 'linear' to 'raw'. Nothing was rendered."), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output.find("Rendering finished"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(out));
}

// A scene file may define procedures (their bodies hold statements of their
// own): each is skipped with a warning naming the file and its line, and the
// rest of the file opens, whether the file's commands are allowed or not.
TEST_F(ModuleInHostProgram, AScenesProcedureIsSkippedWithAWarningAndTheRestOpens)
{
    const fs::path scene = folder / "withproc.ma";
    const std::string text = readFile(kLitSphere);
    const std::size_t second = text.find('\n') + 1;
    {
        std::ofstream file(scene, std::ios::binary);
        file << text.substr(0, second)
             << "global proc string[] myProc(string $a, int $b)\n{\n    print \"a; b\";\n"
                "    if ($b) { print \"}\"; }\n    return {};\n}\n"
             << text.substr(second);
    }
    for (const char* allowed : {"", " --run-scene-commands"}) {
        SCOPED_TRACE(allowed);
        const ProgramRun run = host("--open " + scene.string() + allowed + " --mel 'ls -type mesh'");
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.output.find("// Warning: withproc.ma line 2: the procedure \"myProc\" is not defined from a "
                                  "scene file; it is skipped."),
            std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("pSphereShape1"), std::string::npos) << run.output;
    }
}

// A save after a step that failed is not made, and the program says so.
TEST_F(ModuleInHostProgram, ASaveSkippedAfterAFailedStepIsSaid)
{
    const fs::path saved = folder / "saved.ma";
    const ProgramRun run = host("--open " + kLitSphere.string() + " --mel 'noSuchCommand' --save " + saved.string());
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("tovra-host: " + saved.string() + " not saved: a step before the save failed"),
        std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(saved));
}

} // namespace
