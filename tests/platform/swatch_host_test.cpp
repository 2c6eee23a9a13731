// The host's material viewer: showing a shader's swatch makes the registered
// renderer, the preview objects and one scene update of them, then a job;
// the renderer's float tiles paint the swatch; closing ends the job, the
// scene, the renderer and the objects; a failing step closes it again.
#include "host_fixture.h"

#include <tovra_host/viewport.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MPxRenderer.h>
#include <maya/MSelectionList.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Swatch = HostTest;

// Records the calls and the names of the nodes their ids find, and answers
// the job with one 2 x 2 tile, or fails the call named.
class RecordingRenderer : public MPxRenderer {
public:
    RecordingRenderer() { last = this; }
    ~RecordingRenderer() override
    {
        calls().push_back("deleted");
        last = nullptr;
    }
    // The list is a function-local static, so it outlives the renderer that fills it. That lets a
    // test read the "deleted" entry its destructor adds after the host has let go of the object.
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> list;
        return list;
    }
    static std::string failing;
    static RecordingRenderer* last;

    MStatus note(const std::string& call) const
    {
        calls().push_back(call);
        // The name in failing is matched as a prefix, since many notes carry arguments:
        // "setShader" fits "setShader swatchBall paint". An empty string is a prefix of every
        // call, so the empty check is what keeps the renderer succeeding when no failure is set.
        // The call is recorded first, so a failing step still shows in the list.
        return call.rfind(failing, 0) == 0 && !failing.empty() ? MS::kFailure : MS::kSuccess;
    }
    // Looks the id up at the moment of the call, so a real name in the expected list shows that
    // the host's node already existed and could be found when it was translated. An id that finds
    // no node gives "?" instead.
    static std::string named(const MUuid& id)
    {
        MSelectionList list;
        MObject node;
        if (!list.add(id) || !list.getDependNode(0, node))
            return "?";
        return MFnDependencyNode(node).name().asChar();
    }

    MStatus startAsync(const JobParams& params) override
    {
        const MStatus status = note("startAsync " + std::string(params.description.asChar()) + " "
            + std::to_string(params.maxThreads));
        // Four RGBA pixels, red, green, blue and white: 2 x 2 x 4 channels make the 16 floats. The
        // array lives only until startAsync returns, so a picture read back later cannot lean on
        // it.
        const float tile[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
        RefreshParams p;
        p.width = 2;
        p.height = 2;
        // right and top name the last column and row inside the tile, not one past it, so a width
        // and height of 2 give 1 and 1.
        p.right = 1;
        p.top = 1;
        p.channels = 4;
        p.bytesPerChannel = 4;
        p.data = tile;
        refresh(p);
        return status;
    }
    MStatus stopAsync() override { return note("stopAsync"); }
    MStatus beginSceneUpdate() override { return note("beginSceneUpdate"); }
    MStatus translateMesh(const MUuid& id, const MObject&) override { return note("translateMesh " + named(id)); }
    MStatus translateCamera(const MUuid& id, const MObject&) override { return note("translateCamera " + named(id)); }
    MStatus translateTransform(const MUuid& id, const MUuid& child, const MMatrix&) override
    {
        return note("translateTransform " + named(id) + " " + named(child));
    }
    MStatus translateShader(const MUuid& id, const MObject&) override { return note("translateShader " + named(id)); }
    MStatus setShader(const MUuid& id, const MUuid& shader) override
    {
        return note("setShader " + named(id) + " " + named(shader));
    }
    MStatus setProperty(const MUuid&, const MString& name, const MString& value) override
    {
        return note("setProperty " + std::string(name.asChar()) + "=" + value.asChar());
    }
    MStatus setResolution(unsigned int w, unsigned int h) override
    {
        return note("setResolution " + std::to_string(w) + "x" + std::to_string(h));
    }
    MStatus endSceneUpdate() override { return note("endSceneUpdate"); }
    MStatus destroyScene() override { return note("destroyScene"); }

    static void* creator() { return new RecordingRenderer; }
};
std::string RecordingRenderer::failing;
RecordingRenderer* RecordingRenderer::last = nullptr;

TEST_F(Swatch, TheHostWalksTheRendererThroughOneSceneUpdateAndAJobAndKeepsItsPicture)
{
    RecordingRenderer::calls().clear();
    RecordingRenderer::failing.clear();
    const MObject shader = tovra_host::createNode("lambert", "paint");
    EXPECT_EQ(tovra_host::showSwatch(shader).statusCode(), MS::kNotFound) << "no renderer of that name";
    ASSERT_TRUE(MFnPlugin(plugin).registerRenderer("Recording", RecordingRenderer::creator));

    tovra_host::SwatchOptions options;
    options.renderer = "Recording";
    options.width = 2;
    options.height = 2;
    options.imageFile = "/lights/studio.exr";
    options.maxThreads = 3;
    ASSERT_TRUE(tovra_host::showSwatch(shader, options));
    EXPECT_TRUE(tovra_host::swatchShown());
    // Comparing the whole list pins the order as well as the set of calls: both shapes before the
    // transforms that name them as children, the shader before it is assigned, and the job only
    // after the update has ended. It also shows that the earlier showSwatch with no renderer left
    // no call behind.
    EXPECT_EQ(RecordingRenderer::calls(),
        (std::vector<std::string>{"beginSceneUpdate", "translateMesh swatchBallShape",
            "translateCamera swatchCameraShape", "translateTransform swatchBall swatchBallShape",
            "translateTransform swatchCamera swatchCameraShape", "translateShader paint", "setShader swatchBall paint",
            "setProperty imageFile=/lights/studio.exr", "setResolution 2x2", "endSceneUpdate", "startAsync swatch 3"}));
    // The camera stands four units up +z, turned half about its x.
    EXPECT_DOUBLE_EQ(tovra_host::findPlug("swatchCamera.translateZ").asDouble(), 4.0);
    // The plug gives the angle in radians, so half a turn reads as pi.
    EXPECT_NEAR(tovra_host::findPlug("swatchCamera.rotateX").asDouble(), 3.14159265358979, 1e-9);

    ASSERT_TRUE(tovra_host::waitForSwatch(0, 10.0));
    const tovra_host::SwatchImage image = tovra_host::swatchImage();
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.updates, 1u);
    EXPECT_EQ(image.pixels, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}));

    RecordingRenderer::calls().clear();
    tovra_host::closeSwatch();
    // "deleted" comes from the destructor, so its place at the end shows that the job is stopped
    // and the scene destroyed while the renderer is still alive.
    EXPECT_EQ(RecordingRenderer::calls(), (std::vector<std::string>{"stopAsync", "destroyScene", "deleted"}));
    EXPECT_FALSE(tovra_host::swatchShown());
    EXPECT_TRUE(tovra_host::findNode("swatchBall").isNull());
    EXPECT_TRUE(tovra_host::findNode("swatchCameraShape").isNull());
    EXPECT_FALSE(tovra_host::waitForSwatch(0, 0.01)) << "nothing shown";
    ASSERT_TRUE(MFnPlugin(plugin).deregisterRenderer("Recording"));
}

TEST_F(Swatch, AFailingStepEndsTheUpdateAndClosesTheSwatch)
{
    ASSERT_TRUE(MFnPlugin(plugin).registerRenderer("Recording", RecordingRenderer::creator));
    const MObject shader = tovra_host::createNode("lambert", "paint");
    tovra_host::SwatchOptions options;
    options.renderer = "Recording";
    // The four names fail the host inside the update, at its end and at the job's start, so each
    // stage has to lead to the same closing calls.
    for (const char* failing : {"translateShader", "setShader", "endSceneUpdate", "startAsync"}) {
        SCOPED_TRACE(failing);
        RecordingRenderer::calls().clear();
        RecordingRenderer::failing = failing;
        EXPECT_FALSE(tovra_host::showSwatch(shader, options));
        EXPECT_FALSE(tovra_host::swatchShown());
        const std::vector<std::string>& calls = RecordingRenderer::calls();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[calls.size() - 3], "stopAsync");
        EXPECT_EQ(calls[calls.size() - 2], "destroyScene");
        EXPECT_EQ(calls.back(), "deleted");
        // For translateShader and setShader this entry comes after the failure; for endSceneUpdate
        // it is the failing call itself, already noted when it returns kFailure.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "endSceneUpdate"), calls.end()) << "a begun update is ended";
        EXPECT_TRUE(tovra_host::findNode("swatchBall").isNull());
    }
    RecordingRenderer::failing.clear();
    // The renderer is registered and no longer fails, so the null shader alone is the cause of the
    // refusal.
    EXPECT_EQ(tovra_host::showSwatch(MObject(), options).statusCode(), MS::kInvalidParameter);
}

} // namespace
