// The module in the host program, as a user runs it from a shell: a final
// render whose image cannot be written, or of a camera the scene does not
// hold, fails the program with the reason on its error output and leaves the
// previous image as it was; the settings' output name stays a name inside the
// output folder; every writer (image, exports, save) refuses devices, FIFOs
// and system folders, writes through a link, and past the file-size limit
// fails with its reason and leaves nothing; and a scene file that holds the
// plug-in's commands opens without running them, unless the user lets its
// commands run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

TEST_F(ModuleInHostProgram, ARenderOfACameraTheSceneDoesNotHoldFailsWithItsReasonOnTheErrorOutput)
{
    const ProgramRun run = host("--open " + kLitSphere.string() + " --mel 'tovra -r -c noSuchCamera -w 32 -h 32'");
    EXPECT_NE(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.errors.find("Failed to find camera 'noSuchCamera' for rendering."), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output.find("Rendering finished successfully."), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder / "images" / "lit_sphere.png"));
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

TEST_F(ModuleInHostProgram, AHostRenderShowsTheMainProgressBarOnTheStatusLine)
{
    // The interactive host has the main progress bar the plug-in drives.
    const ProgramRun run =
        host("--interactive --open " + kLitSphere.string() + " --mel 'tovra -r -c renderCam -w 96 -h 96'");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    std::vector<std::string> lines;
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);)
        if (line.rfind("progress: ", 0) == 0)
            lines.push_back(line);
    // The bar's text as the render starts, and the value it ended on.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "progress: Rendering lit_sphere.png 0%"), lines.end())
        << run.output;
    ASSERT_FALSE(lines.empty()) << run.output;
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), " 100%") << run.output;
}

// Each writer of the session, by the file it writes: the image of a final
// render, the three export formats, and a save of the host's scene.
struct Writer {
    const char* what;
    const char* ext;
    const char* statement; // "" for a save
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"tovra -r", ".png", "tovra -r -c renderCam -w 32 -h 32"},
        {"tovraUtil -ex -kfa", ".kfa", "tovraUtil -ex -kfa"},
        {"tovraUtil -ex", ".kfx", "tovraUtil -ex"},
        {"tovraUtil -ex -kfz", ".kfz", "tovraUtil -ex -kfz"},
        {"--save", ".ma", ""},
    };
    return all;
}

// Nothing half-written anywhere under the folder.
void expectNoTemporaryFiles(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << entry.path();
        EXPECT_EQ(name.find(".saving."), std::string::npos) << entry.path();
    }
}

class WritersInHostProgram : public ModuleInHostProgram {
protected:
    // The writer run on the lit sphere, writing out/target<ext>.
    ProgramRun write(const Writer& w, const fs::path& out, const std::string& shellPrefix = std::string()) const
    {
        std::string arguments = "--open " + kLitSphere.string() +
            " --mel 'createNode tovraSettings -n tovraSettings'"
            " --mel 'setAttr -type \"string\" tovraSettings.outputDir \"" + out.string() + "\"'"
            " --mel 'setAttr -type \"string\" tovraSettings.outputName \"target\"'";
        if (*w.statement)
            arguments += std::string(" --mel '") + w.statement + "'";
        else
            arguments += " --save " + (out / "target.ma").string();
        return host(arguments, shellPrefix);
    }
};

// A target that is no regular file, or a link to one, is refused by every
// writer before anything is written, and stays what it was; a link to a
// regular file is written through: it stays, and its file gets the content.
TEST_F(WritersInHostProgram, EveryWriterRefusesWhatIsNoRegularFileAndWritesThroughALink)
{
    const fs::path out = folder / "out";
    const fs::path store = folder / "store";
    struct Target {
        const char* what;
        bool link;
        bool device;
    };
    const Target targets[] = {
        {"a FIFO", false, false},
        {"a link to a FIFO", true, false},
        {"a character device", false, true},
    };
    for (const Writer& w : writers()) {
        for (const Target& t : targets) {
            // Ten times slower under the sanitizers: there the FIFO alone
            // stands for the kinds, which all take the same refusal.
            if (kSanitizedBuild && &t != &targets[0])
                continue;
            SCOPED_TRACE(std::string(w.what) + " onto " + t.what);
            fs::create_directories(out);
            fs::create_directories(store);
            const fs::path node = (t.link ? store : out) / (std::string("target") + w.ext);
            const int made =
                t.device ? ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) : ::mkfifo(node.c_str(), 0600);
            if (made != 0) {
                std::printf("[ SKIPPED  ] %s: cannot be made here\n", t.what);
                continue;
            }
            if (t.link)
                fs::create_symlink(node, out / (std::string("target") + w.ext));
            const ProgramRun run = write(w, out);
            EXPECT_NE(run.exitCode, 0) << run.output << run.errors;
            EXPECT_NE((run.output + run.errors).find("not a regular file"), std::string::npos)
                << run.output << run.errors;
            struct stat st;
            ASSERT_EQ(::lstat(node.c_str(), &st), 0);
            EXPECT_TRUE(t.device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
            expectNoTemporaryFiles(folder);
            fs::remove_all(out);
            fs::remove_all(store);
        }
        SCOPED_TRACE(std::string(w.what) + " through a link");
        fs::create_directories(out);
        fs::create_directories(store);
        const fs::path kept = store / (std::string("kept") + w.ext);
        std::ofstream(kept) << "old";
        const fs::path link = out / (std::string("target") + w.ext);
        fs::create_symlink(kept, link);
        const ProgramRun run = write(w, out);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_GT(fs::file_size(kept), 100u) << run.output << run.errors;
        expectNoTemporaryFiles(folder);
        fs::remove_all(out);
        fs::remove_all(store);
    }
}

// The host program in a private mount namespace whose /dev is a scratch
// folder holding only the usual character devices, so that a writer that
// failed to refuse /dev wrote into it and not into the machine's; what /dev
// holds afterwards is listed in the test's folder as `devListing`.
const std::string kPrivateDev = "unshare -rm sh -c '"
    "d=$(mktemp -d) && mount -t tmpfs tovra-dev \"$d\" && "
    "for n in null zero full random urandom; do : > \"$d/$n\" && mount --bind \"/dev/$n\" \"$d/$n\" || exit 97; done && "
    "mount --move \"$d\" /dev && { \"$0\" \"$@\"; s=$?; ls -A /dev > devListing; exit $s; }' ";

// The system folders take nothing, whichever setting names them: the
// settings' output folder, an image prefix, a save's path; refused before any
// write. An image prefix that climbs stays in the images folder.
TEST_F(ModuleInHostProgram, SystemFoldersAndClimbingPrefixesFromTheSceneTakeNoFile)
{
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespace here: /dev stays untouched";
    struct Case {
        const char* what;
        std::string outputDir;
        std::vector<std::string> mel;
        std::string save;
        std::string reason;
        std::string written; // where the file is written instead, in the folder
    };
    const std::vector<Case> cases = {
        {"an export into the output folder /dev", "/dev", {"tovraUtil -ex -kfa"}, "",
            "Failed to write: /dev/lit_sphere.kfa (it lies in the system folder /dev)", ""},
        {"an archive into the output folder /dev", "/dev", {"tovraUtil -ex -kfz"}, "",
            "it lies in the system folder /dev", ""},
        {"a render into the output folder /sys", "/sys", {"tovra -r -c renderCam -w 32 -h 32"}, "",
            "Cannot write the image '/sys/lit_sphere.png': it lies in the system folder /sys.", ""},
        {"an export with the image prefix /dev/full", "", {prefixStatement("/dev/full"), "tovraUtil -ex"}, "",
            "Failed to write: /dev/full.kfx (it lies in the system folder /dev)", ""},
        {"a save into /dev", "", {}, "/dev/tovra-test-save.ma", "it lies in the system folder /dev", ""},
        {"a prefix that climbs", "",
            {prefixStatement("../../../x"), "tovra -r -c renderCam -w 32 -h 32", "tovraUtil -ex"}, "", "",
            "images/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string arguments = "--open " + kLitSphere.string() + " --mel 'createNode tovraSettings -n tovraSettings'";
        if (!c.outputDir.empty())
            arguments += " --mel 'setAttr -type \"string\" tovraSettings.outputDir \"" + c.outputDir + "\"'";
        for (const std::string& statement : c.mel)
            arguments += " --mel '" + statement + "'";
        if (!c.save.empty())
            arguments += " --save " + c.save;
        const ProgramRun run = host(arguments, kPrivateDev);
        ASSERT_NE(run.exitCode, 97) << "the private /dev could not be made";
        std::ifstream listing(folder / "devListing");
        std::vector<std::string> dev;
        for (std::string name; std::getline(listing, name);)
            dev.push_back(name);
        EXPECT_EQ(dev, (std::vector<std::string>{"full", "null", "random", "urandom", "zero"}))
            << "what the session left in /dev";
        if (c.reason.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
            EXPECT_TRUE(fs::is_regular_file(folder / c.written)) << run.output;
            EXPECT_TRUE(fs::is_regular_file(folder / "images" / "x.kfx")) << run.output;
            EXPECT_FALSE(fs::exists(folder / "images" / "../../../x.png"));
            EXPECT_FALSE(fs::exists(folder / "../x.png"));
        } else {
            EXPECT_NE(run.exitCode, 0) << run.output << run.errors;
            EXPECT_NE((run.output + run.errors).find(c.reason), std::string::npos) << run.output << run.errors;
        }
    }
}

// Past the file-size limit (ulimit -f) every writer fails as on a full disk:
// the session says why, with the system's reason, ends with a failure, and
// leaves no temporary file beside the target.
TEST_F(WritersInHostProgram, PastTheFileSizeLimitEveryWriterFailsWithItsReasonAndLeavesNothing)
{
    const fs::path out = folder / "out";
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.what);
        fs::create_directories(out);
        const ProgramRun run = write(w, out, "ulimit -f 1; ");
        EXPECT_NE(run.exitCode, 0) << run.output << run.errors;
        const std::string said = run.output + run.errors;
        EXPECT_NE(said.find("File too large"), std::string::npos) << said;
        EXPECT_EQ(said.find("(Success)"), std::string::npos) << said;
        EXPECT_TRUE(fs::is_empty(out)) << "nothing cut, nothing half-written";
        expectNoTemporaryFiles(folder);
        fs::remove_all(out);
    }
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
