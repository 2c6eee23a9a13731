// Cameras and lights of the host's scene through their function sets, and
// time: the current frame, animated plugs and the common render settings.
#include "host_fixture.h"

#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MDagPath.h>
#include <maya/MFnAmbientLight.h>
#include <maya/MFnAreaLight.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnSpotLight.h>
#include <maya/MGlobal.h>
#include <maya/MNodeMessage.h>
#include <maya/MRenderUtil.h>
#include <maya/MTime.h>

#include <cmath>
#include <functional>
#include <filesystem>

namespace {

TEST_F(HostTest, CameraFunctionSetFollowsTheShapesAttributes)
{
    const MObject shape = tovra_host::createNode("camera", "camShape");
    MStatus status;
    // The function set is attached before any value is written, so every later read shows that it
    // follows the node and holds no values of its own.
    MFnCamera fn(shape, &status);
    ASSERT_TRUE(status);
    // All values travel as doubles, with the enum and the flag converted, so one loop covers every
    // attribute. The readers capture fn by reference and are used only while it lives.
    struct Row {
        const char* attribute;
        double value;
        std::function<double()> read;
    };
    const Row rows[] = {
        {"focalLength", 50.0, [&] { return fn.focalLength(); }},
        {"horizontalFilmAperture", 1.5, [&] { return fn.horizontalFilmAperture(); }},
        {"verticalFilmAperture", 1.0, [&] { return fn.verticalFilmAperture(); }},
        {"horizontalFilmOffset", 0.25, [&] { return fn.horizontalFilmOffset(); }},
        {"nearClipPlane", 0.5, [&] { return fn.nearClippingPlane(); }},
        {"farClipPlane", 500.0, [&] { return fn.farClippingPlane(); }},
        {"orthographicWidth", 12.0, [&] { return fn.orthoWidth(); }},
        {"cameraScale", 2.0, [&] { return fn.cameraScale(); }},
        {"filmFit", 2.0, [&] { return static_cast<double>(fn.filmFit()); }},
        {"orthographic", 1.0, [&] { return fn.isOrtho() ? 1.0 : 0.0; }},
    };
    // The values stay on the camera after the loop, and the checks below rely on them, above all
    // on the 50 mm focal length and the 1.5 inch aperture.
    for (const Row& r : rows) {
        ASSERT_TRUE(tovra_host::findPlug(std::string("camShape.") + r.attribute).setValue(r.value)) << r.attribute;
        EXPECT_EQ(r.read(), r.value) << r.attribute;
    }
    // The table wrote the plain number 2 to filmFit; here it must come back as the matching enum
    // value.
    EXPECT_EQ(fn.filmFit(), MFnCamera::kVerticalFilmFit);
    EXPECT_TRUE(tovra_host::findPlug("camShape.renderable").asBool());
    // The aperture is also the compound "cameraAperture".
    EXPECT_EQ(tovra_host::findPlug("camShape.cameraAperture").numChildren(), 2u);
    // The aperture is in inches and the focal length in millimetres, hence 25.4. Half the angle is
    // atan(38.1 / 100), so the whole is about 0.728 radians. The camera scale of 2 set above does
    // not enter.
    EXPECT_NEAR(fn.horizontalFieldOfView(), 2.0 * std::atan(1.5 * 25.4 / 100.0), 1.0e-12);
    // The other direction: a value set through the function set must show on the plug.
    ASSERT_TRUE(fn.setFocalLength(85.0));
    EXPECT_EQ(tovra_host::findPlug("camShape.focalLength").asDouble(), 85.0);
    EXPECT_FALSE(MFnCamera().setObject(tovra_host::createNode("pointLight")));
}

TEST_F(HostTest, CameraLooksDownMinusZOfItsTransform)
{
    const MObject transform = tovra_host::createNode("transform", "cam");
    tovra_host::createNode("camera", "camShape", transform);
    ASSERT_TRUE(tovra_host::findPlug("cam.translateY").setValue(3.0));
    // Rotation plugs hold radians, so this is a quarter turn about Y. It carries the camera's -Z
    // to world -X, while the translation puts the eye at (0, 3, 0).
    ASSERT_TRUE(tovra_host::findPlug("cam.rotateY").setValue(1.5707963267948966));
    MDagPath path;
    MDagPath::getAPathTo(tovra_host::findNode("camShape"), path);
    // World space needs a function set made from a DAG path, because the path says which
    // transforms lie above the shape.
    MFnCamera fn(path);
    EXPECT_TRUE(MVector(fn.eyePoint(MSpace::kWorld).x, fn.eyePoint(MSpace::kWorld).y, fn.eyePoint(MSpace::kWorld).z)
                    .isEquivalent(MVector(0, 3, 0)));
    EXPECT_TRUE(fn.viewDirection(MSpace::kWorld).isEquivalent(MVector(-1, 0, 0), 1.0e-12));
    // Object space ignores the transform above, so the quarter turn does not show.
    EXPECT_TRUE(fn.viewDirection(MSpace::kObject).isEquivalent(MVector(0, 0, -1)));
}

// A node type name and the API type that such a node must also answer to, besides the general
// light type.
struct LightCase {
    const char* type;
    MFn::Type fn;
};

class HostLight : public HostTest, public testing::WithParamInterface<LightCase> {};

TEST_P(HostLight, ColourAndIntensityReadAndWrite)
{
    const LightCase& c = GetParam();
    const MObject light = tovra_host::createNode(c.type, "lightShape");
    EXPECT_TRUE(light.hasFn(MFn::kLight));
    EXPECT_TRUE(light.hasFn(c.fn));
    MStatus status;
    // The general MFnLight is used for all five kinds, so colour and intensity must work without
    // the specific function set.
    MFnLight fn(light, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(fn.color(), MColor(1, 1, 1));
    EXPECT_EQ(fn.intensity(), 1.0f);
    ASSERT_TRUE(fn.setColor(MColor(0.5f, 0.25f, 1.0f)));
    ASSERT_TRUE(fn.setIntensity(3.0f));
    EXPECT_EQ(tovra_host::findPlug("lightShape.colorG").asFloat(), 0.25f);
    EXPECT_EQ(tovra_host::findPlug("lightShape.intensity").asFloat(), 3.0f);
    // A second function set on the same node reads the new colour, which shows that it was stored
    // in the scene and not in fn.
    EXPECT_EQ(MFnLight(light).color(), MColor(0.5f, 0.25f, 1.0f));
}

// The generator puts the light type in each test's name. Such names must be unique and contain
// only letters, digits or underscores, which these types satisfy.
INSTANTIATE_TEST_SUITE_P(Cases, HostLight,
    testing::Values(LightCase{"pointLight", MFn::kPointLight}, LightCase{"spotLight", MFn::kSpotLight},
        LightCase{"areaLight", MFn::kAreaLight}, LightCase{"directionalLight", MFn::kDirectionalLight},
        LightCase{"ambientLight", MFn::kAmbientLight}),
    [](const testing::TestParamInfo<LightCase>& info) { return std::string(info.param.type); });

TEST_F(HostTest, LightKindsAcceptOnlyTheirOwnShapes)
{
    const MObject spot = tovra_host::createNode("spotLight", "spotShape");
    const MObject point = tovra_host::createNode("pointLight", "pointShape");
    MStatus status;
    MFnSpotLight fn(spot, &status);
    ASSERT_TRUE(status);
    // A new spot light has a cone of 40 degrees, read here in radians (about 0.698).
    EXPECT_NEAR(fn.coneAngle(), 40.0 * 3.14159265358979323846 / 180.0, 1.0e-12);
    ASSERT_TRUE(fn.setPenumbraAngle(0.1));
    EXPECT_EQ(tovra_host::findPlug("spotShape.penumbraAngle").asDouble(), 0.1);
    MFnSpotLight wrong(point, &status);
    EXPECT_EQ(status, MS::kInvalidParameter);
    // A point light fails as a spot light but passes as a non-ambient light, the level at which
    // decay rate lives. The ambient light below is refused at that level.
    MFnNonAmbientLight decay(point, &status);
    ASSERT_TRUE(status);
    ASSERT_TRUE(decay.setDecayRate(2));
    EXPECT_EQ(decay.decayRate(), 2);
    MFnNonAmbientLight notAmbient(tovra_host::createNode("ambientLight"), &status);
    EXPECT_EQ(status, MS::kInvalidParameter);
    EXPECT_FALSE(MFnLight().setObject(tovra_host::createNode("mesh")));
}

TEST_F(HostTest, AnimatedPlugsFollowTheCurrentFrame)
{
    tovra_host::createNode("transform", "mover");
    // The keys are given out of order on purpose. Between them the value is linear: frame 5.5 is
    // halfway from 1 to 10, so 2.5. Outside them the nearest key holds: 5 at frame 30 and 0 at
    // frame -3.
    ASSERT_TRUE(tovra_host::setAnimation("mover.translateX", {{10.0, 5.0}, {1.0, 0.0}}));
    std::vector<std::string> changes;
    MStatus status;
    MObject mover = tovra_host::findNode("mover");
    // The lambda captures nothing, as it has to convert to a plain function pointer; the list
    // reaches it through the client data. The list must therefore outlive the callback, which is
    // removed further down before changes goes out of scope.
    const MCallbackId id = MNodeMessage::addAttributeChangedCallback(
        mover,
        [](MNodeMessage::AttributeMessage, MPlug& plug, MPlug&, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(plug.partialName().asChar());
        },
        &changes, &status);
    ASSERT_TRUE(status);
    struct Row {
        double frame;
        double value;
    };
    for (const Row& r : {Row{1.0, 0.0}, Row{5.5, 2.5}, Row{10.0, 5.0}, Row{30.0, 5.0}, Row{-3.0, 0.0}}) {
        ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(r.frame)));
        EXPECT_EQ(MAnimControl::currentTime().value(), r.frame);
        EXPECT_DOUBLE_EQ(tovra_host::findPlug("mover.translateX").asDouble(), r.value) << r.frame;
    }
    // Only that changes were reported is checked, not how many or in what order.
    EXPECT_FALSE(changes.empty());
    MMessage::removeCallback(id);
    // Setting the frame through the view does the same.
    ASSERT_TRUE(MGlobal::viewFrame(MTime(2.8)));
    // (2.8 - 1) / 9 of the way from 0 to 5 is 1.
    EXPECT_DOUBLE_EQ(tovra_host::findPlug("mover.translateX").asDouble(), 1.0);
    EXPECT_EQ(tovra_host::setAnimation("mover.nothing", {{1.0, 1.0}}), MS::kInvalidParameter);
}

// Unit conversion needs no scene, so this test runs without the host fixture.
TEST(HostTime, UnitsConvert)
{
    struct Row {
        MTime time;
        MTime::Unit unit;
        double value;
    };
    // Each row passes through seconds: 48 film frames at 24 a second are 2 seconds, and 25 PAL
    // frames are one second, so 24 film frames.
    const Row rows[] = {{MTime(48.0, MTime::kFilm), MTime::kSeconds, 2.0}, {MTime(1.0, MTime::kSeconds), MTime::kNTSCFrame, 30.0},
        {MTime(25.0, MTime::kPALFrame), MTime::kFilm, 24.0}, {MTime(1.0, MTime::kMinutes), MTime::kMilliseconds, 60000.0}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(r.time.as(r.unit), r.value);
    // Equality compares the length of time, not the number or the unit.
    EXPECT_EQ(MTime(24.0, MTime::kFilm), MTime(1.0, MTime::kSeconds));
}

TEST_F(HostTest, CommonRenderSettingsComeFromTheRenderGlobals)
{
    tovra_host::newScene();
    ASSERT_TRUE(tovra_host::findPlug("defaultResolution.width").setValue(320));
    ASSERT_TRUE(tovra_host::findPlug("defaultRenderGlobals.startFrame").setValue(2.0));
    ASSERT_TRUE(tovra_host::findPlug("defaultRenderGlobals.endFrame").setValue(4.0));
    ASSERT_TRUE(tovra_host::findPlug("defaultRenderGlobals.imageFilePrefix").setValue(MString("<Scene>_<Camera>")));
    MCommonRenderSettingsData data;
    MRenderUtil::getCommonRenderSettings(data);
    EXPECT_EQ(data.width, 320u);
    // Height and frame step were not set above, so 480 and 1 are the new scene's defaults showing
    // through.
    EXPECT_EQ(data.height, 480u);
    EXPECT_EQ(data.frameStart.value(), 2.0);
    EXPECT_EQ(data.frameEnd.value(), 4.0);
    EXPECT_EQ(data.frameBy.value(), 1.0);
    // A start and an end frame that differ do not by themselves make the render animated; the loop
    // below sets data.animation directly.
    EXPECT_FALSE(data.isAnimated());
    EXPECT_EQ(data.name, "<Scene>_<Camera>");

    const std::filesystem::path project = std::filesystem::temp_directory_path() / "tovra_host_settings_test";
    // Anything left by an earlier run is removed first, or the directory check at the end could
    // pass without getImageName having made the folder.
    std::filesystem::remove_all(project);
    tovra_host::setProjectDirectory(project.string());
    struct Row {
        bool animated;
        unsigned int padding;
        MCommonRenderSettingsData::MpathType type;
        std::string expected;
    };
    const Row rows[] = {{false, 1, MCommonRenderSettingsData::kRelativePath, "shot_cam1.png"},
        {true, 4, MCommonRenderSettingsData::kRelativePath, "shot_cam1.0003.png"},
        {true, 1, MCommonRenderSettingsData::kFullPathImage, (project / "images" / "shot_cam1.3.png").generic_string()}};
    // The prefix becomes "shot_cam1" from the scene and camera names. Frame 3 is left out when
    // there is no animation, is "0003" with a padding of 4 and "3" with a padding of 1. Only the
    // last row asks for the full path.
    for (const Row& r : rows) {
        data.animation = r.animated;
        data.framePadding = r.padding;
        MStatus status;
        // The true before the status asks for the image's directory to be created, which is
        // checked after the loop.
        const MString name = data.getImageName(r.type, MTime(3.0), "shot", "cam1", "png", MObject::kNullObj, true, &status);
        ASSERT_TRUE(status);
        EXPECT_EQ(std::string(name.asChar()), r.expected);
    }
    EXPECT_TRUE(std::filesystem::is_directory(project / "images"));
    std::filesystem::remove_all(project);
}

} // namespace
