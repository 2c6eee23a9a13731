// The preview renderer's side of the host's protocol, driven call by call on
// a renderer the test holds: what each call leaves in the preview's own
// scene, the images handed to the host, and the calls it refuses.

#include "preview_support.h"

#include <maya/MFnDagNode.h>
#include <maya/MImage.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include <ox/math.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_maya::preview_test {
namespace {

// Calls a PreviewRenderer's protocol methods directly, with no host swatch in between, and reads
// the outcome from the renderer's engine scene, its exporter, the log and the host's record of
// images and progress. Maya nodes go in by UUID, and the engine nodes made from them are looked up
// through the exporter. Scene calls run between beginSceneUpdate and endSceneUpdate, and a shader
// has to be translated before it can be assigned. The image test needs no scene and feeds onImage
// itself.
class Protocol : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to stop by
        // itself before it creates nodes on a host without attributes.
        if (IsSkipped())
            return;
        // creator() gives an untyped pointer, which is cast to the base class first and only then
        // down to the derived one. The test owns the renderer from here on.
        preview.reset(static_cast<PreviewRenderer*>(static_cast<MPxRenderer*>(PreviewRenderer::creator())));
        tovra_host::MeshDescription square;
        square.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        square.counts = {4};
        square.connects = {0, 1, 2, 3};
        meshShape = tovra_host::createMesh(square, "tileShape");
        // Both halves are kept because the protocol tells them apart: translateMesh takes the
        // shape's id, setShader and the first argument of translateTransform the transform's.
        mesh = MFnDagNode(meshShape).parent(0);
        ASSERT_TRUE(tovra_host::rename(mesh, "tile"));
        cameraShape = tovra_host::createNode("camera", "eyeShape");
        camera = MFnDagNode(cameraShape).parent(0);
        ASSERT_TRUE(tovra_host::rename(camera, "eye"));
        paint = tovra_host::createNode("lambert", "paint");
        ASSERT_FALSE(paint.isNull());
    }
    void TearDown() override
    {
        // Goes first because the base TearDown expects no active preview and then resets the host.
        // Tests that end without destroyScene rely on this to end theirs.
        preview.reset();
        PreviewTest::TearDown();
    }

    tovra_sdk::Scene scene() const { return preview->engine.scene(); }
    static MUuid id(const MObject& node) { return tovra_host::nodeUuid(node); }

    std::unique_ptr<PreviewRenderer> preview;
    MObject mesh, meshShape, camera, cameraShape, paint;
};

// An update with nothing in it must not clear what the update before it translated; it is
// destroyScene that empties the scene and ends the active state.
TEST_F(Protocol, ASecondSceneUpdateKeepsTheFirstOnesNodes)
{
    EXPECT_TRUE(preview->isRunningAsync()) << "before any job";
    ASSERT_TRUE(preview->beginSceneUpdate());
    ASSERT_TRUE(preview->translateMesh(id(meshShape), meshShape));
    ASSERT_TRUE(preview->translateShader(id(paint), paint));
    ASSERT_TRUE(preview->setShader(id(mesh), id(paint)));
    ASSERT_TRUE(preview->endSceneUpdate());
    EXPECT_TRUE(PreviewRenderer::isActive());
    EXPECT_TRUE(preview->sceneReady);
    const tovra_sdk::Node tileNode = preview->exporter.exportedNode(MObjectHandle(meshShape));
    ASSERT_FALSE(tileNode.isNull());
    // Instances are looked up by transform. The tile has one parent and so one instance, which
    // carries the material and the visibility.
    const tovra_sdk::NodeVector instances = preview->exporter.instanceNodesOf(MObjectHandle(mesh));
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]["material"].asNode(false, nullptr), preview->exporter.exportedNode(MObjectHandle(paint)));
    EXPECT_EQ(std::string(instances[0]["visibility"].asString().buf()), "inherit");

    ASSERT_TRUE(preview->beginSceneUpdate());
    ASSERT_TRUE(preview->endSceneUpdate());
    EXPECT_EQ(preview->exporter.exportedNode(MObjectHandle(meshShape)), tileNode);
    EXPECT_FALSE(scene().findNode(tileNode.name()).isNull());

    ASSERT_TRUE(preview->destroyScene());
    EXPECT_FALSE(PreviewRenderer::isActive());
    EXPECT_FALSE(preview->sceneReady);
    EXPECT_TRUE(scene().findNode(tileNode.name()).isNull()) << "an empty scene after";
}

// The environment link in the settings is followed through five setProperty calls: another name, a
// picture, a missing file, the picture again, an empty name. The call succeeds each time, even
// when it falls back to the dome.
TEST_F(Protocol, TheLightingImageIsUsedWhenItExistsAndTheColourDomeOtherwise)
{
    ASSERT_TRUE(preview->beginSceneUpdate());
    tovra_sdk::Node settings = scene().settings(false);
    const tovra_sdk::Node dome = settings["environment"].asNode(false, nullptr);
    ASSERT_FALSE(dome.isNull());
    const std::string picture = (std::filesystem::temp_directory_path() / "tovra_preview_light.exr").string();
    MImage image;
    ASSERT_TRUE(image.create(4, 2, 4, MImage::kFloat));
    // A real file is needed, since a path that does not exist makes setProperty fall back to the
    // dome.
    ASSERT_TRUE(image.writeToFile(picture.c_str(), "exr"));

    EXPECT_TRUE(preview->setProperty(MUuid(), "someOtherName", MString(picture.c_str())));
    EXPECT_EQ(settings["environment"].asNode(false, nullptr), dome) << "other names change nothing";

    ASSERT_TRUE(preview->setProperty(MUuid(), "imageFile", MString(picture.c_str())));
    const tovra_sdk::Node lit = settings["environment"].asNode(false, nullptr);
    EXPECT_EQ(std::string(lit.type().buf()), "imageDome");

    log.lines.clear();
    ASSERT_TRUE(preview->setProperty(MUuid(), "imageFile", MString("/no/such/light.exr")));
    EXPECT_TRUE(log.has("Cannot find IBL path: /no/such/light.exr")) << log.all();
    EXPECT_EQ(settings["environment"].asNode(false, nullptr), scene().findNode("colorDome"));

    // Puts the picture back first; otherwise the dome would already be in place and the empty name
    // would have nothing to undo.
    ASSERT_TRUE(preview->setProperty(MUuid(), "imageFile", MString(picture.c_str())));
    log.lines.clear();
    ASSERT_TRUE(preview->setProperty(MUuid(), "imageFile", MString("")));
    EXPECT_FALSE(log.has("Cannot find IBL path")) << "no message for no file";
    EXPECT_EQ(settings["environment"].asNode(false, nullptr), scene().findNode("colorDome"));
    ASSERT_TRUE(preview->endSceneUpdate());
    std::filesystem::remove(picture);
}

TEST_F(Protocol, RefusedCallsSayWhatTheyRefusedAndLeaveNoEventGroupOpen)
{
    ASSERT_FALSE(pluginNode("tovraChecker", "tiles").isNull());
    const MObject tiles = tovra_host::findNode("tiles");
    MUuid unknown;
    unknown.generate();
    ASSERT_TRUE(preview->beginSceneUpdate());
    // The mesh and the checker are translated, paint is not. That separates the last two cases:
    // paint has no engine node to assign, while the checker has one of a type that is refused as a
    // material.
    ASSERT_TRUE(preview->translateMesh(id(meshShape), meshShape));
    ASSERT_TRUE(preview->translateShader(id(tiles), tiles));
    // Each call is paired with the message it must log. The order of the checks shows in
    // setShader(unknown, paint): paint has no engine node either, yet the message names the
    // unknown transform.
    const struct {
        std::function<MStatus()> call;
        std::string said;
    } cases[] = {
        {[&] { return preview->translateMesh(unknown, MObject()); },
            "Invalid mesh ID passed to translateMesh: " + std::string(unknown.asString().asChar())},
        {[&] { return preview->translateTransform(unknown, id(meshShape), MMatrix()); },
            "Invalid transform ID passed to translateTransform: " + std::string(unknown.asString().asChar())},
        {[&] { return preview->translateTransform(id(mesh), unknown, MMatrix()); },
            "Invalid child ID passed to translateTransform: " + std::string(unknown.asString().asChar())},
        {[&] { return preview->setShader(unknown, id(paint)); },
            "Failed to find maya node '" + std::string(unknown.asString().asChar()) + "' for setting mat preview shader."},
        {[&] { return preview->setShader(id(mesh), unknown); },
            "Failed to find maya node for shader '" + std::string(unknown.asString().asChar()) + "'."},
        {[&] { return preview->setShader(id(mesh), id(paint)); }, "Failed to find shader to assign to 'tile'."},
        {[&] { return preview->setShader(id(mesh), id(tiles)); },
            "Cannot assign 'shader' of type 'checker' to transform 'tile'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Emptied for each case, so an earlier case's message cannot pass for this one's.
        log.lines.clear();
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(log.has(c.said)) << log.all();
    }
    const tovra_sdk::NodeVector instances = preview->exporter.instanceNodesOf(MObjectHandle(mesh));
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_TRUE(instances[0]["material"].asNode(false, nullptr).isNull()) << "the texture is not assigned";
    ASSERT_TRUE(preview->endSceneUpdate());
    // A refused call that returned early with a group still open would show here, after the update
    // has ended.
    EXPECT_FALSE(scene().inEventGroup());
}

TEST_F(Protocol, TheCameraIsTurnedRoundInFocusAtTheOptionsExposureAndThreads)
{
    // Without option variables the exposure is 14 and the thread count -1; with them, the 9.5 and
    // 6 set below. The default case has to run first, because the exposure option is not removed
    // again between cases.
    const struct {
        bool options;
        double ev;
        long long threads;
    } cases[] = {{false, 14.0, -1}, {true, 9.5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        if (!c.options) {
            // The base SetUp sets this option to 2, so it is removed to reach the default.
            ASSERT_TRUE(tovra_host::runMel("optionVar -rm tovraMaterialPreviewThreads"));
        } else {
            ASSERT_TRUE(tovra_host::runMel("optionVar -fv tovraMaterialPreviewEV 9.5"));
            ASSERT_TRUE(tovra_host::runMel("optionVar -iv tovraMaterialPreviewThreads 6"));
        }
        ASSERT_TRUE(preview->beginSceneUpdate());
        EXPECT_EQ(scene().settings(false)["iprThreads"].asInt(), c.threads);
        ASSERT_TRUE(preview->translateCamera(id(cameraShape), cameraShape));
        ASSERT_TRUE(tovra_host::setAttribute("eye.translateZ", 4.0));
        // The matrix passed is the identity although the node has just been moved to z = 4. The
        // comparison below is with the exporter's matrix for the node, so the result has to follow
        // the node and not this argument.
        ASSERT_TRUE(preview->translateTransform(id(camera), id(cameraShape), MMatrix()));
        ASSERT_TRUE(preview->setResolution(32, 16));
        ASSERT_TRUE(preview->endSceneUpdate());
        const tovra_sdk::Node eye = scene().camera();
        ASSERT_FALSE(eye.isNull());
        EXPECT_EQ(eye, preview->exporter.exportedNode(MObjectHandle(cameraShape)));
        EXPECT_DOUBLE_EQ(eye["ev"].asReal(), c.ev);
        EXPECT_DOUBLE_EQ(eye["lens"]["steps"][u64(0)]["fStop"].asReal(), 200.0);
        EXPECT_DOUBLE_EQ(eye["resolution"].asVec2()[0], 32.0);
        EXPECT_DOUBLE_EQ(eye["resolution"].asVec2()[1], 16.0);
        // Against the transform as the exporter writes it, the second and
        // third rows negated: turned half about the camera's own x.
        tovra_sdk::Node xform = preview->exporter.instanceNodesOf(MObjectHandle(camera))[0];
        EXPECT_GE(eye.indexIn(xform), 0) << "the camera hangs below its transform";
        // Copied out before exportInstances, which writes the unturned matrix into the same node.
        const ox::math::MatT<4, double> turned = xform["steps"][u64(0)]["xform"].asMat4();
        ASSERT_TRUE(preview->exporter.exportInstances(MObjectHandle(camera)));
        const ox::math::MatT<4, double> exported = xform["steps"][u64(0)]["xform"].asMat4();
        // Rows 0 and 3 keep their sign, rows 1 and 2 flip: the x axis and the position stay, y and
        // z turn round.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_DOUBLE_EQ(turned(r, col), (r == 1 || r == 2 ? -1.0 : 1.0) * exported(r, col)) << r << col;
        ASSERT_TRUE(preview->destroyScene());
    }
}

TEST_F(Protocol, ImagesReachTheHostBottomUpAndProgressStopsAtOne)
{
    // Listed from the engine's top row: red and green, then blue and (2, 3, 4), whose values above
    // 1 would reveal clamping. The byte buffer stays zero, so colours taken from it would show as
    // black.
    std::vector<ox::math::RgbT<float>> pixels = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 3, 4}};
    std::vector<ox::math::RgbaT<unsigned char>> bytes(4);
    const tovra_sdk::Image image(2, 2, bytes.data(), pixels.data());
    ASSERT_TRUE(preview->startAsync(MPxRenderer::JobParams()));
    const std::size_t earlier = tovra_host::previewProgress().size();
    // Each image adds 0.01: the first reports 0.01, the hundredth 1.0, and the 101st would be 1.01
    // without the cap.
    for (int i = 0; i < 101; ++i)
        preview->onImage("beauty", image);
    const std::vector<tovra_host::PreviewProgress> progress = tovra_host::previewProgress();
    ASSERT_EQ(progress.size(), earlier + 101u);
    EXPECT_FLOAT_EQ(progress[earlier].progress, 0.01f);
    EXPECT_EQ(progress[earlier].description, "beauty");
    EXPECT_EQ(progress.back().progress, 1.0f) << "the 101st image";
    ASSERT_FALSE(tovra_host::previewImages().empty());
    const tovra_host::PreviewImage last = tovra_host::previewImages().back();
    EXPECT_EQ(last.width, 2u);
    EXPECT_EQ(last.right, 1u);
    EXPECT_EQ(last.top, 1u);
    EXPECT_EQ(last.channels, 4u);
    EXPECT_EQ(last.bytesPerChannel, 4u);
    // Four pixels of four 4-byte channels make 64 bytes, the size of the 16 floats below. A wrong
    // size has to stop the test here, because the memcpy takes its length from the same vector.
    ASSERT_EQ(last.bytes.size(), 2u * 2u * 16u);
    std::vector<float> got(16);
    std::memcpy(got.data(), last.bytes.data(), last.bytes.size());
    // The engine's top row is the host's last; unscaled, unclamped, opaque.
    EXPECT_EQ(got, (std::vector<float>{0, 0, 1, 1, 2, 3, 4, 1, 1, 0, 0, 1, 0, 1, 0, 1}));

    // An image record without pixels counts but is not handed on.
    preview->onImage("beauty", tovra_sdk::Image());
    EXPECT_EQ(tovra_host::previewProgress().size(), earlier + 102u);
    EXPECT_EQ(tovra_host::previewImages().size(), 64u) << "the host keeps the latest";
}

TEST_F(Protocol, AChangeOfATransformIsNotForwarded)
{
    ASSERT_TRUE(preview->beginSceneUpdate());
    ASSERT_TRUE(preview->translateMesh(id(meshShape), meshShape));
    ASSERT_TRUE(preview->endSceneUpdate());
    // Without an active preview the matrix would stay the same for lack of a receiver, and the
    // test would prove nothing.
    ASSERT_TRUE(PreviewRenderer::isActive());
    const tovra_sdk::Node xform = preview->exporter.instanceNodesOf(MObjectHandle(mesh))[0];
    const ox::math::MatT<4, double> before = xform["steps"][u64(0)]["xform"].asMat4();
    ASSERT_TRUE(tovra_host::setAttribute("tile.translateX", 3.0));
    PreviewRenderer::forwardAttributeChange(
        AttributeChange(AttributeChange::kAttributeSet, tovra_host::findPlug("tile.translateX"), MPlug()));
    // The preview's apply step runs on the host's timer.
    tovra_host::pumpEvents(0.05);
    const ox::math::MatT<4, double> after = xform["steps"][u64(0)]["xform"].asMat4();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(after(r, c), before(r, c));
}

} // namespace
} // namespace ox::tovra_maya::preview_test
