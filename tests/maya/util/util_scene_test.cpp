// The util unit's scene queries against the stand-in's scene: the
// resolution node behind the render globals, the render-view size with its
// test-resolution factor, and the render camera.
#include "src/host_queries.h"

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ox::tovra_maya {
namespace {

// Collects the errors and warnings logged during its lifetime. The log is given this object's
// address as context, so the object must stay in place until the destructor unsubscribes it.
struct Errors {
    std::vector<std::string> lines;
    static void receive(void* context, ox::LogType type, const char* text)
    {
        if (type == ox::LogType::Error || type == ox::LogType::Warning)
            static_cast<Errors*>(context)->lines.emplace_back(text);
    }
    Errors()
    {
        // The order matters: flushing after subscribing sends messages buffered earlier to this
        // object, and clearing then drops them, so lines starts empty.
        ox::subscribeLog(this, receive);
        ox::flushStartupMessages();
        lines.clear();
    }
    ~Errors() { ox::unsubscribeLog(this); }
};

class UtilScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a reset host with a new scene, so connections and option variables
        // set by one test do not reach the next. A skip here also keeps the test body from
        // running.
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
    }

    static MPlug plug(const char* node, const char* attribute)
    {
        MFnDependencyNode fn(tovra_host::findNode(node));
        return fn.findPlug(attribute, true);
    }

    // The render globals' "resolution" input, as the host has it; added as an
    // extension attribute when this host's type lacks it.
    static bool giveGlobalsAResolutionPlug()
    {
        // The status, not the returned plug, tells whether the attribute exists.
        MStatus status;
        MFnDependencyNode fn(tovra_host::findNode("defaultRenderGlobals"));
        fn.findPlug("resolution", true, &status);
        if (status)
            return true;
        MFnMessageAttribute message;
        const MObject attribute = message.create("resolution", "res");
        // The attribute is added to the node type, so the existing defaultRenderGlobals node gains
        // it too and the second findPlug can succeed.
        MNodeClass("renderGlobals").addExtensionAttribute(attribute);
        fn.findPlug("resolution", true, &status);
        return bool(status);
    }

    // Returns void because the ASSERT macros leave a function without a value. The size is set on
    // the resolution node itself, which the code under test has to reach through the globals'
    // connection.
    static void connectResolution(int width, int height)
    {
        ASSERT_TRUE(giveGlobalsAResolutionPlug());
        // A new scene may already have the connection, as the host's own does.
        if (!plug("defaultRenderGlobals", "resolution").isConnected()) {
            ASSERT_TRUE(tovra_host::connect("defaultResolution.message", "defaultRenderGlobals.resolution"));
        }
        ASSERT_TRUE(plug("defaultResolution", "width").setValue(width));
        ASSERT_TRUE(plug("defaultResolution", "height").setValue(height));
    }
};

TEST_F(UtilScene, RenderViewSizeFollowsTheTestResolution)
{
    connectResolution(1920, 1080);
    struct Row {
        const char* optionVar; // "" leaves the variable missing
        int width;
        int height;
    };
    // Index 2 stands for the factor 0.1, so 1920 x 1080 becomes 192 x 108; index 6 stands for 1.1
    // and gives 2112 x 1188. A missing variable and the indices 9 and -3, which have no factor of
    // their own, keep the full size.
    const Row rows[] = {{"", 1920, 1080}, {"0", 1920, 1080}, {"1", 1920, 1080}, {"2", 192, 108}, {"4", 960, 540},
        {"6", 2112, 1188}, {"8", 2880, 1620}, {"9", 1920, 1080}, {"-3", 1920, 1080}};
    for (const Row& r : rows) {
        // Removing the variable first keeps the previous row's value out of this one, and leaves
        // it missing for the row with the empty string.
        MGlobal::executeCommand("optionVar -remove renderViewTestResolution");
        if (*r.optionVar) {
            ASSERT_TRUE(MGlobal::executeCommand(MString("optionVar -iv renderViewTestResolution ") + r.optionVar));
        }
        // Zeroed for each row, so a size left from the row before cannot pass the checks.
        int width = 0;
        int height = 0;
        ASSERT_TRUE(renderViewResolution(width, height)) << r.optionVar;
        EXPECT_EQ(width, r.width) << r.optionVar;
        EXPECT_EQ(height, r.height) << r.optionVar;
    }
    MFnDependencyNode node;
    ASSERT_TRUE(resolutionNode(node));
    EXPECT_EQ(node.name(), "defaultResolution");
}

TEST_F(UtilScene, UnconnectedResolutionLeavesTheSizeUntouched)
{
    ASSERT_TRUE(giveGlobalsAResolutionPlug());
    // The result is not checked, because the new scene may have had no connection to remove.
    tovra_host::disconnect("defaultResolution.message", "defaultRenderGlobals.resolution");
    Errors errors;
    // Two different values that are no likely size, so a write, a reset to zero or a swap would
    // show.
    int width = 7;
    int height = 9;
    EXPECT_FALSE(renderViewResolution(width, height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    // Comparing the whole list also proves that nothing else was logged as a warning or error.
    EXPECT_EQ(errors.lines,
        std::vector<std::string>{"Unable to find resolution settings node connected to default render globals."});
}

TEST_F(UtilScene, RenderCameraIsFoundByShapeOrTransformName)
{
    tovra_host::declareMelProcedure("tovraGetCurrentRenderCamera", 0);
    std::string answer;
    // The lambda holds answer by reference, so changing the string in the loop changes what the
    // procedure returns without binding it again.
    tovra_host::bindMelProcedure("tovraGetCurrentRenderCamera", [&answer](const std::vector<std::string>&, std::string& r) {
        r = answer;
        return MStatus(MS::kSuccess);
    });
    for (const char* name : {"persp", "perspShape"}) {
        answer = name;
        const MDagPath camera = currentRenderCamera(false);
        ASSERT_TRUE(camera.isValid()) << name;
        // persp is the transform and perspShape the camera below it. Either name must end at the
        // shape.
        EXPECT_EQ(MFnDependencyNode(camera.node()).name(), "perspShape") << name;
    }
}

} // namespace
} // namespace ox::tovra_maya
