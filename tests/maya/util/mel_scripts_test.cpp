// The plug-in's MEL scripts declare every procedure the module runs by name,
// with the number of arguments the module passes, and call the tovra command
// only with flags it has.
#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MGlobal.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "src/tovracmd.h"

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
        {"tovraStartIpr", 0},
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

// A flag the command's syntax takes, alone or with one argument.
bool tovraTakesFlag(const std::string& flag)
{
    for (bool withArgument : {false, true}) {
        MArgList args;
        args.addArg(MString(flag.c_str()));
        if (withArgument)
            args.addArg(MString("1"));
        MStatus status;
        const MArgDatabase db(ox::tovra_maya::TovraCommand::newSyntax(), args, &status);
        if (status && db.isFlagSet(flag.c_str()))
            return true;
    }
    return false;
}

// The flags of every "tovra" call in the scripts: in statements and in the
// command strings of shelf buttons alike.
std::set<std::string> tovraFlagsCalled()
{
    std::set<std::string> flags;
    const std::regex call(R"((^|[^A-Za-z0-9_])tovra((\s+[^;"\s]+)+))");
    const std::regex flag(R"(^-[A-Za-z]+$)");
    for (const char* script : {"tovra_maya.mel", "tovra_sdk.mel"}) {
        std::ifstream in(scriptsFolder() + "/" + script);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (std::sregex_iterator it(all.begin(), all.end(), call), end; it != end; ++it) {
            std::istringstream words((*it)[2].str());
            for (std::string word; words >> word;)
                if (std::regex_match(word, flag))
                    flags.insert(word);
        }
    }
    return flags;
}

TEST(MelScripts, CallTheTovraCommandOnlyWithItsFlags)
{
    tovra_host::resetHost();
    // The check itself tells flags apart.
    EXPECT_TRUE(tovraTakesFlag("-iprStart"));
    EXPECT_TRUE(tovraTakesFlag("-c"));
    EXPECT_FALSE(tovraTakesFlag("-ipr"));

    const std::set<std::string> flags = tovraFlagsCalled();
    // The shelf's render and interactive buttons at least.
    for (const char* expected : {"-render", "-iprStart", "-iprResume", "-iprPause", "-iprRefresh", "-iprQuit"})
        EXPECT_EQ(flags.count(expected), 1u) << expected;
    for (const std::string& f : flags)
        EXPECT_TRUE(tovraTakesFlag(f)) << f;
}

} // namespace
