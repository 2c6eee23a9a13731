// The loaded module's viewport overrides as the host's viewport meets them:
// registered at start-up under each drawn type's draw classification, drawing
// its nodes with their fragments, gone at unload, and after a reload finding
// the fragments the host kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/testkit.h"
#include "tovra_host/viewport_session.h"

namespace {

class ModuleViewport : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_test::prepareHost(MGlobal::kInteractive);
        std::string message;
        ASSERT_TRUE(tovra_host::loadModule(TOVRA_MODULE_PATH, &message)) << message;
    }
    // The plug-in's nodes go before its types can.
    void TearDown() override
    {
        tovra_host::newScene();
        tovra_host::unloadAllModules();
    }
};

TEST_F(ModuleViewport, TheLoadedModuleDrawsItsNodesAndTakesItsOverridesAwayAtUnload)
{
    const MObject conductor = tovra_host::createNode("tovraConductor", "copper");
    const tovra_host::ViewportDraw surface = tovra_host::drawNode(conductor);
    ASSERT_TRUE(surface.drawn);
    EXPECT_EQ(surface.fragment, "mayaLambertSurface");
    EXPECT_EQ(surface.mappings, (std::vector<std::string>{"color=reflectance"}));

    const MObject checker = tovra_host::createNode("tovraChecker", "board");
    const tovra_host::ViewportDraw procedural = tovra_host::drawNode(checker);
    ASSERT_TRUE(procedural.drawn);
    EXPECT_EQ(procedural.fragment, "tovraCheckerShaderGraph");

    const MObject file = tovra_host::createNode("tovraFileTexture", "picture");
    const tovra_host::ViewportDraw texture = tovra_host::drawNode(file);
    EXPECT_EQ(texture.fragment, "tovraFileTextureShaderGraph");
    EXPECT_EQ(texture.mappings, (std::vector<std::string>{"map=", "textureSampler=", "usesTovraTexform="}));
    EXPECT_EQ(texture.parameters.size(), 3u);

    const MObject texform = tovra_host::createNode("tovraTexform", "placement");
    ASSERT_EQ(tovra_host::connect("placement.outUV", "picture.uvCoord"), MS::kSuccess);
    bool flagged = false;
    for (const auto& p : tovra_host::drawNode(file).parameters)
        flagged = flagged || (p.name == "usesTovraTexform" && p.value == "true");
    EXPECT_TRUE(flagged);
    EXPECT_EQ(tovra_host::drawNode(texform).fragment, "tovraTexformShaderFragment");

    tovra_host::newScene(); // the host unloads no plug-in whose nodes are in the scene
    ASSERT_TRUE(tovra_host::unloadModule(TOVRA_MODULE_PATH));
    EXPECT_FALSE(tovra_host::drawNode(tovra_host::createNode("lambert", "plain")).drawn);
    EXPECT_EQ(tovra_host::fragmentText("tovraCheckerShaderGraph").empty(), false) << "the host keeps fragments";
    const unsigned int requests = tovra_host::fragmentAddRequests("tovraCheckerShaderGraph");

    std::string message;
    ASSERT_TRUE(tovra_host::loadModule(TOVRA_MODULE_PATH, &message)) << message;
    const MObject again = tovra_host::createNode("tovraChecker", "board2");
    EXPECT_EQ(tovra_host::drawNode(again).fragment, "tovraCheckerShaderGraph");
    EXPECT_EQ(tovra_host::fragmentAddRequests("tovraCheckerShaderGraph"), requests)
        << "a reloaded module finds its fragments and adds none";
}

} // namespace
