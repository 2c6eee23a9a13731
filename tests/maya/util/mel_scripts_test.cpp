// The plug-in's MEL scripts declare every procedure the module runs by name,
// with the number of arguments the module passes.
#include <maya/MGlobal.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// The source tree's script folder. __FILE__ may be relative to the build
// folder, which is an ancestor of the test program's folder.
std::string scriptsFolder()
{
    namespace fs = std::filesystem;
    const fs::path relative = fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "maya" / "scripts";
    if (relative.is_absolute())
        return relative.string();
    for (fs::path base = fs::read_symlink("/proc/self/exe").parent_path(); !base.empty(); base = base.parent_path()) {
        if (fs::exists(base / relative / "tovra_maya.mel"))
            return (base / relative).string();
        if (base == base.parent_path())
            break;
    }
    return relative.string();
}

TEST(MelScripts, DeclareEveryProcedureTheModuleCalls)
{
    tovra_host::resetHost();
    tovra_host::addMelScriptFolder(scriptsFolder());
    ASSERT_TRUE(MGlobal::sourceFile("tovra_sdk.mel"));
    ASSERT_TRUE(MGlobal::executeCommand("source \"tovra_maya.mel\";"));
    struct Procedure {
        const char* name;
        int arity;
    };
    const Procedure procedures[] = {
        {"registerTovraMaya", 0},
        {"registerTovraCommand", 0},
        {"tovraBuildShelf", 0},
        {"unregisterTovraCommand", 0},
        {"unregisterTovraMaya", 0},
        {"tovraUpdateAllColorSpaceEnums", 0},
        {"tovraSaveToRenderWindow", 0},
        {"tovraErrorBox", 1},
        {"tovraGetCurrentRenderCamera", 0},
        {"tovraOnNodeAddedToModel", 1},
    };
    for (const Procedure& p : procedures)
        EXPECT_EQ(tovra_host::melProcedureArity(p.name), std::optional<int>(p.arity)) << p.name;
    // The calls exactly as the module writes them.
    for (const char* call : {"registerTovraMaya();", "registerTovraCommand();", "tovraBuildShelf();",
             "unregisterTovraCommand();", "unregisterTovraMaya();", "tovraUpdateAllColorSpaceEnums",
             "tovraSaveToRenderWindow();", "tovraErrorBox \"a \\\"quoted\\\" message\";\n",
             "tovraGetCurrentRenderCamera", "tovraOnNodeAddedToModel \"tovraPbr1\""})
        EXPECT_TRUE(MGlobal::executeCommand(call)) << call;
    EXPECT_TRUE(tovra_host::capturedLog().empty());
}

} // namespace
