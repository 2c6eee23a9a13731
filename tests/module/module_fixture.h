#pragma once
// What the module tests share: the stand-in host prepared as a user's session
// starts it, the module loaded into it with a folder of the test's own as the
// project, our lit sphere opened, the host's timers pumped while the engine
// renders, the mean colours of the render view's images, and the host
// program run as a user runs it.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tovra_host/host.h"
#include "tovra_host/testkit.h"

namespace module_test {

using Frames = std::vector<tovra_host::RenderViewFrame>;

// A fresh host in the state (the render view exists only in the interactive
// host), the developer mode off and TOVRA_DIR the module's own folder, as the
// module's file sets it for the host.
inline void prepareHost(MGlobal::MMayaState state)
{
    tovra_host::resetHost();
    tovra_host::setMayaState(state);
    unsetenv("TOVRA_DEV");
    const std::string module = TOVRA_MODULE_PATH;
    setenv("TOVRA_DIR", module.substr(0, module.rfind('/')).c_str(), 1);
}

// An empty folder in the temporary directory, named after the prefix, this
// process and the running test (a parameterised test's '/' made '_').
inline std::filesystem::path freshTestFolder(const std::string& prefix)
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// What the host program printed and its exit status.
struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

// The host program run as a user runs it, with the module and `arguments`
// (shell words, quoted already), in `folder` (its working folder and so the
// project), its standard error kept apart. `shellPrefix` runs in the
// program's shell first (a limit of the program's own).
inline ProgramRun runHostProgram(const std::filesystem::path& folder, const std::string& arguments,
    const std::string& shellPrefix = std::string())
{
    const std::filesystem::path errorsFile = folder / "stderr.txt";
    const std::string command = "cd " + folder.string() + " && " + shellPrefix + "env -u TOVRA_DEV " +
        std::string(TOVRA_HOST_PROGRAM) + " " + TOVRA_MODULE_PATH + " " + arguments + " 2>" + errorsFile.string();
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errorsFile, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(errorsFile);
    return run;
}

// Whether the test's folder is also the host's project directory.
enum class Project { InTestFolder, HostDefault };

// The module loaded into a prepared host, and a fresh folder for each test;
// afterwards the scene and the module go and the folder with them.
class LoadedModuleTest : public ::testing::Test {
protected:
    LoadedModuleTest(MGlobal::MMayaState state, std::string folderPrefix, Project project = Project::InTestFolder)
        : state_(state), folderPrefix_(std::move(folderPrefix)), project_(project)
    {
    }

    void SetUp() override
    {
        prepareHost(state_);
        std::string message;
        ASSERT_TRUE(tovra_host::loadModule(TOVRA_MODULE_PATH, &message)) << message << tovra_host::logText();
        folder = freshTestFolder(folderPrefix_);
        if (project_ == Project::InTestFolder)
            tovra_host::setProjectDirectory(folder.string());
    }
    void TearDown() override
    {
        // A new scene stops any render; the plug-in's nodes go before its types can.
        tovra_host::newScene();
        tovra_host::unloadAllModules();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;

private:
    MGlobal::MMayaState state_;
    std::string folderPrefix_;
    Project project_;
};

// Our lit sphere: a sphere on a plane under a directional light, 160 x 120.
inline void openLitSphere()
{
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(std::string(TOVRA_HOST_SCENE_DATA) + "/lit_sphere.ma", &error))
        << error << "\n"
        << tovra_host::logText();
}

inline unsigned totalUpdates(const Frames& frames)
{
    unsigned updates = 0;
    for (const tovra_host::RenderViewFrame& f : frames)
        updates += f.updates;
    return updates;
}

// The engine renders on its own threads in real time while the host's clock
// only moves when pumped: each round advances the host past the 0.033 s
// timers and gives the engine a moment. The bound only keeps a broken render
// from hanging the test; nothing is measured against it.
inline bool pumpUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        tovra_host::pumpEvents(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A rectangle of a render view's frame: x, and rows from the bottom.
struct Region {
    unsigned x, y, width, height;
};

// The mean colour (0..1) of the region's pixels, channel by channel.
inline std::vector<double> regionMean(const tovra_host::RenderViewFrame& frame, const Region& r)
{
    std::vector<double> mean(3, 0.0);
    for (unsigned y = r.y; y < r.y + r.height; ++y)
        for (unsigned x = r.x; x < r.x + r.width; ++x)
            for (int c = 0; c < 3; ++c)
                mean[c] += frame.pixels[(std::size_t(y) * frame.width + x) * 4 + c];
    for (double& m : mean)
        m /= double(r.width) * r.height * 255.0;
    return mean;
}

} // namespace module_test
