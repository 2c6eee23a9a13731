// The tovra command's help flag: it writes the node types' help page into the
// user's folder and hands it to the desktop, and wins over every other flag
// of the same call. Without a desktop the page is written all the same and
// the command fails, naming the page and the reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <tovra_host/host.h>

#include "final_render_support.h"
#include "tests/core/test_util.h"

namespace ox::tovra_maya {
namespace {

class HelpFlag : public final_render_test::FinalRender {};

TEST_F(HelpFlag, WritesThePageAndWinsOverARenderOfTheSameCall)
{
    const std::string userDir = folder.file("user");
    std::filesystem::create_directories(userDir);
    const ox::test::ScopedEnv user("TOVRA_USER_DIR", userDir);
    const ox::test::ScopedEnv x11("DISPLAY", std::nullopt);
    const ox::test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);

    EXPECT_FALSE(tovra("-hh -r -camera camShape -w 32 -h 24")) << log.all();

    const std::string page = userDir + "/nodehelp.html";
    EXPECT_TRUE(log.has("Failed to open help file [" + page + "] in default application.")) << log.all();
    EXPECT_TRUE(log.has("No graphical session")) << log.all();
    std::ifstream in(page);
    ASSERT_TRUE(in) << page;
    std::stringstream text;
    text << in.rdbuf();
    // The page is the help of the defined node types.
    EXPECT_NE(text.str().find("<html"), std::string::npos);
    EXPECT_NE(text.str().find("beautyPass"), std::string::npos);

    // Nothing of the render flag ran.
    EXPECT_EQ(exports, 0);
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    EXPECT_TRUE(filesIn(outputDir).empty());
}

} // namespace
} // namespace ox::tovra_maya
