// Camera export through the stand-in host: the camera, sensor and lens nodes
// with their fallbacks and conversions, lens switching, lens filters, the IPR
// camera and the render region.
#include "src/exporter/exporter.h"

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnCamera.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MNodeClass.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>

#include <ox/log.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "src/extensions.h"
#include "src/host_queries.h"
#include "support/log_capture.h"
#include "tests/maya/support/host_support.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::Node;
using Vec2 = math::VecT<2, double>;

// Turns the engine's string into a standard one, so comparisons go by characters and a failure
// prints readable text.
std::string text(const ox::String& s)
{
    return std::string(s.buf());
}

// True only if the plug was found and took the value; a plug that is not found is never written
// to. Switches are set through this overload too, with 1.0 for on.
bool setAttr(const std::string& plug, double value)
{
    MStatus status;
    MPlug p = tovra_host::findPlug(plug, &status);
    return status && p.setValue(value) == MS::kSuccess;
}

bool setAttr(const std::string& plug, const char* value)
{
    MStatus status;
    MPlug p = tovra_host::findPlug(plug, &status);
    return status && p.setValue(MString(value)) == MS::kSuccess;
}

// ---- the region alone, on an SDK scene ----

struct RegionCase {
    const char* what;
    // Pixel positions with the vertical axis counted upwards from the bottom edge, so a usable
    // rectangle has top no lower than bottom.
    u64 left, right, top, bottom;
    double scale;
    // When false, the test returns before it reads size and offset, so those may stay empty.
    bool hasRegion;
    Vec2 size;
    Vec2 offset;
};

// Needs no host nodes: each case builds its own engine scene with one camera in it.
class CameraRegion : public ::testing::TestWithParam<RegionCase> {};

// The result must depend on the last call alone, so each case starts with a valid region already
// set. A rectangle that yields no region still returns true, because clearing counts as success.
TEST_P(CameraRegion, ScalesFlipsAndClampsToTheResolution)
{
    const RegionCase& c = GetParam();
    tovra_sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(ox::String()));
    ASSERT_TRUE(scene.settings(true));
    Node camera = scene.createNode("camera", "shot", ox::String());
    ASSERT_TRUE(camera);
    // The resolution is needed before the region is set: its height flips the vertical axis and
    // both sides limit the size.
    camera["resolution"] = Vec2(1920.0, 1080.0);
    // A region from before is replaced or cleared.
    ASSERT_TRUE(setCameraRegion(scene, camera, 1.0, 10, 20, 30, 5));
    ASSERT_TRUE(camera["region"].asNode());

    EXPECT_TRUE(setCameraRegion(scene, camera, c.scale, c.left, c.right, c.top, c.bottom)) << c.what;
    const Node region = camera["region"].asNode();
    ASSERT_EQ(bool(region), c.hasRegion) << c.what;
    if (!c.hasRegion)
        return;
    EXPECT_EQ(text(region.name()), std::string("shot_region"));
    EXPECT_NEAR(region["size"].asVec2().x, c.size.x, 1e-9) << c.what;
    EXPECT_NEAR(region["size"].asVec2().y, c.size.y, 1e-9) << c.what;
    EXPECT_NEAR(region["offset"].asVec2().x, c.offset.x, 1e-9) << c.what;
    EXPECT_NEAR(region["offset"].asVec2().y, c.offset.y, 1e-9) << c.what;
    // The region was set twice under one name, so a count of one shows that the second call did
    // not create another node.
    EXPECT_EQ(scene.nodes(ox::String("region")).size(), 1u) << "the region node is reused";
}

// The expected sizes follow (right - left + 2) / scale. At half scale that is (99 - 0 + 2) / 0.5 =
// 202 wide and (49 - 0 + 2) / 0.5 = 102 high. The offset is measured from the top, so its y is
// 1080 - 102 = 978. Only the size is limited to the resolution: the last case is 602 wide from x
// 1900 and reaches past 1920 unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, CameraRegion,
    ::testing::Values(RegionCase{"half scale", 0, 99, 49, 0, 0.5, true, {202, 102}, {0, 978}},
        RegionCase{"full scale", 0, 99, 49, 0, 1.0, true, {101, 51}, {0, 1029}},
        RegionCase{"inside", 100, 199, 599, 500, 1.0, true, {101, 101}, {100, 479}},
        RegionCase{"left beyond right", 50, 10, 49, 0, 1.0, false, {}, {}},
        RegionCase{"bottom above top", 0, 99, 10, 40, 1.0, false, {}, {}},
        RegionCase{"all zero", 0, 0, 0, 0, 1.0, false, {}, {}},
        RegionCase{"zero scale clamps to the frame", 0, 99, 49, 0, 0.0, true, {1920, 1080}, {0, 0}},
        RegionCase{"past the right edge", 1900, 2500, 49, 0, 1.0, true, {602, 51}, {1900, 1029}}));

// Both refusals return false, unlike a rectangle that merely clears the region, and the camera
// must still have no region afterwards.
TEST(CameraRegionRefusals, NullSceneOrCameraChangeNothing)
{
    tovra_sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(ox::String()));
    Node camera = scene.createNode("camera", "shot", ox::String());
    camera["resolution"] = Vec2(100.0, 100.0);
    EXPECT_FALSE(setCameraRegion(tovra_sdk::Scene(static_cast<tovra_sdk::interfaces::IScene*>(nullptr)), camera, 1.0, 0, 9, 9, 0));
    EXPECT_FALSE(setCameraRegion(scene, Node(), 1.0, 0, 9, 9, 0));
    EXPECT_FALSE(camera["region"].asNode());
}

// ---- cameras of the host ----

class CameraExport : public ::testing::Test {
protected:
    // Order matters: the host is reset and given a new scene first, and the camera shape is
    // created in that scene. When the host lacks attributes, the exporter is never made.
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host has no attribute behaviour";
        exporter = std::make_unique<Exporter>();
        shape = tovra_host::createNode("camera", "shotShape");
        ASSERT_FALSE(shape.isNull());
    }
    // Also runs after a skipped SetUp, when the pointer is still empty; resetting an empty pointer
    // does nothing.
    void TearDown() override { exporter.reset(); }

    // Adds the tovra attributes to cameras, so it must run before a test sets one of them. A
    // failed assertion in this helper only leaves the helper: the test is marked as failed but
    // goes on.
    static void extend() { ASSERT_EQ(extendCamera(), MS::kSuccess); }

    static bool set(const std::string& attribute, double value)
    {
        return bool(setAttr("shotShape." + attribute, value));
    }
    static bool set(const std::string& attribute, const char* value)
    {
        return bool(setAttr("shotShape." + attribute, value));
    }

    // The render view's size: the resolution node behind the render globals.
    static void useResolution(int width, int height, double deviceAspect)
    {
        MStatus status;
        MFnDependencyNode globals(tovra_host::findNode("defaultRenderGlobals"));
        // Only the status matters here: it tells whether this host already has the link attribute
        // on its render globals.
        globals.findPlug("resolution", true, &status);
        if (!status) {
            MFnMessageAttribute message;
            MNodeClass("renderGlobals").addExtensionAttribute(message.create("resolution", "res"));
        }
        // A host that links them already refuses a second connection.
        tovra_host::connect("defaultResolution.message", "defaultRenderGlobals.resolution");
        // These assertions leave only this helper, so a test that calls it continues with the
        // wrong size after a failure.
        ASSERT_TRUE(setAttr("defaultResolution.width", double(width)));
        ASSERT_TRUE(setAttr("defaultResolution.height", double(height)));
        ASSERT_TRUE(setAttr("defaultResolution.deviceAspectRatio", deviceAspect));
        int w = 0;
        int h = 0;
        // Reads the size back through the exporter's own query. Otherwise a missing link would
        // show up later as a wrong film or region number.
        ASSERT_EQ(renderViewResolution(w, h), MS::kSuccess);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
    }

    // Since this returns a node, it can only use a non-fatal check. If the export fails, the test
    // goes on with whatever node is recorded for the shape, so callers test the result before
    // relying on it.
    Node exportShot()
    {
        EXPECT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
        return exporter->exportedNode(MObjectHandle(shape));
    }

    // A new one for each test, so its scene and its record of exported nodes carry nothing over.
    std::unique_ptr<Exporter> exporter;
    // The host camera under test. It is wrapped in a fresh handle for each call, and that handle
    // is the key to its exported node.
    MObject shape;
};

// Without the extension attributes the camera, sensor and lens hold what new
// engine nodes of their types hold: the fallbacks are the definitions' defaults.
TEST_F(CameraExport, WithoutExtensionAttributesTheFallbacksApply)
{
    const Node camera = exportShot();
    ASSERT_TRUE(camera);
    EXPECT_EQ(text(camera.name()), std::string("shotShape"));
    // The expected values come from untouched nodes in a second scene, so a changed default in the
    // definitions moves both sides and needs no edit here.
    tovra_sdk::Scene fresh;
    ASSERT_TRUE(fresh.loadDefs(ox::String()));
    Node newCamera = fresh.createNode("camera", "c", ox::String());
    Node newSensor = fresh.createNode("sensor", "s", ox::String());
    Node newLens = fresh.createNode("thinLens", "l", ox::String());
    ASSERT_TRUE(newCamera && newSensor && newLens);
    EXPECT_EQ(text(camera["exposureMode"].asString()), text(newCamera["exposureMode"].asString()));
    EXPECT_DOUBLE_EQ(camera["ev"].asReal(), newCamera["ev"].asReal());
    EXPECT_DOUBLE_EQ(camera["shutter"].asReal(), newCamera["shutter"].asReal());
    EXPECT_FALSE(camera["pinhole"].asBool());

    const Node sensor = camera["sensor"].asNode();
    ASSERT_TRUE(sensor);
    // The sensor and lens are named after the camera shape plus a suffix. Later tests depend on
    // these exact names to find or prepare the nodes.
    EXPECT_EQ(text(sensor.name()), std::string("shotShape_sensor"));
    EXPECT_DOUBLE_EQ(sensor["iso"].asReal(), newSensor["iso"].asReal());
    EXPECT_DOUBLE_EQ(sensor["sharpness"].asReal(), newSensor["sharpness"].asReal());
    EXPECT_EQ(text(sensor["bloom"]["apply"].asString()), text(newSensor["bloom"]["apply"].asString()));
    EXPECT_DOUBLE_EQ(sensor["bloom"]["uniform"].asReal(), newSensor["bloom"]["uniform"].asReal());
    EXPECT_DOUBLE_EQ(sensor["bloom"]["vertical"].asReal(), newSensor["bloom"]["vertical"].asReal());
    EXPECT_FALSE(sensor["tonemapping"].asNode());

    const Node lens = camera["lens"].asNode();
    ASSERT_TRUE(lens);
    EXPECT_EQ(text(lens.type()), std::string("thinLens"));
    EXPECT_EQ(text(lens.name()), std::string("shotShape_thinLens"));
    EXPECT_EQ(lens["aperture"]["blades"].asUInt(), newLens["aperture"]["blades"].asUInt());
    EXPECT_DOUBLE_EQ(lens["aperture"]["rotation"].asReal(), newLens["aperture"]["rotation"].asReal());
    EXPECT_EQ(text(lens["aperture"]["shape"].asString()), text(newLens["aperture"]["shape"].asString()));
    EXPECT_EQ(text(lens["aperture"]["diffraction"].asString()), text(newLens["aperture"]["diffraction"].asString()));
    EXPECT_DOUBLE_EQ(lens["vignetting"]["optical"].asReal(), newLens["vignetting"]["optical"].asReal());
    EXPECT_DOUBLE_EQ(lens["steps"][u64(0)]["fStop"].asReal(), newLens["steps"][u64(0)]["fStop"].asReal());
    // Equality alone would also hold if both sides read zero, so this makes sure that a real value
    // is there.
    EXPECT_GT(lens["steps"][u64(0)]["fStop"].asReal(), 0.0);
}

// The host gives the film size in inches: 36 / 25.4 inches becomes 36 mm. The pixel aspect is the
// device aspect divided by width over height: (1920 / 1080 * 2) / (1920 / 1080) = 2.
TEST_F(CameraExport, FilmAndResolutionAreConverted)
{
    useResolution(1920, 1080, 1920.0 / 1080.0 * 2.0);
    ASSERT_TRUE(set("horizontalFilmAperture", 36.0 / 25.4));
    ASSERT_TRUE(set("verticalFilmAperture", 24.0 / 25.4));
    const Node camera = exportShot();
    ASSERT_TRUE(camera);
    EXPECT_DOUBLE_EQ(camera["resolution"].asVec2().x, 1920.0);
    EXPECT_DOUBLE_EQ(camera["resolution"].asVec2().y, 1080.0);
    const Node sensor = camera["sensor"].asNode();
    EXPECT_NEAR(sensor["size"].asVec2().x, 36.0, 1e-9);
    EXPECT_NEAR(sensor["size"].asVec2().y, 24.0, 1e-9);
    EXPECT_NEAR(sensor["pixelAspect"].asReal(), 2.0, 1e-6);
}

// Offset and shake add up before the conversion: 0.1 + 0.05 = 0.15 inches. The film is 36 *
// 0.03937 = 1.417 inches wide, so the shift is 0.15 / 1.417 * 100, about 10.58 percent. No
// vertical offset is set, so y stays zero.
TEST_F(CameraExport, FilmOffsetBecomesAShiftInPercentOfTheFittedFilm)
{
    useResolution(1920, 1080, 1920.0 / 1080.0);
    ASSERT_TRUE(set("horizontalFilmAperture", 36.0 / 25.4));
    ASSERT_TRUE(set("filmFit", 1.0)); // horizontal: the film keeps its 36 mm width
    ASSERT_TRUE(set("horizontalFilmOffset", 0.1));
    ASSERT_TRUE(set("shakeEnabled", 1.0));
    ASSERT_TRUE(set("horizontalShake", 0.05));
    const Node lens = exportShot()["lens"].asNode();
    ASSERT_TRUE(lens);
    EXPECT_NEAR(lens["shift"].asVec2().x, 0.15 / (36.0 * 0.03937007874015748) * 100.0, 1e-6);
    EXPECT_NEAR(lens["shift"].asVec2().y, 0.0, 1e-12);
}

TEST_F(CameraExport, FocalLengthOfPerspectiveAndOrthographicCameras)
{
    MStatus query;
    // Called only for its status, which shows whether the host implements the lens functions at
    // all.
    MFnCamera(shape).focalLength(&query);
    if (query == MS::kNotImplemented)
        GTEST_SKIP() << "this host's cameras have no lens behaviour";
    ASSERT_TRUE(set("focalLength", 50.0));
    ASSERT_TRUE(set("cameraScale", 2.0));
    ASSERT_TRUE(set("horizontalFilmAperture", 36.0 / 25.4));
    Node lens = exportShot()["lens"].asNode();
    // The camera scale divides the focal length: 50 / 2 = 25.
    EXPECT_NEAR(lens["steps"][u64(0)]["focalLen"].asReal(), 25.0, 1e-9);

    ASSERT_TRUE(set("orthographic", 1.0));
    ASSERT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    lens = exporter->exportedNode(MObjectHandle(shape))["lens"].asNode();
    // An orthographic camera gets a focal length from its film width alone: 36 * 114.58865 is
    // about 4125.19. Neither the 50 nor the camera scale of 2, both still set, enters the expected
    // value.
    EXPECT_NEAR(lens["steps"][u64(0)]["focalLen"].asReal(), 36.0 * 114.58865012930961, 1e-6);
}

// The plug reads 5 because a conversion node with factor 0.01 feeds it. The exporter must go back
// to the value before the conversion, 5 / 0.01 = 500, and then apply the scene unit. Reading the
// plug alone would give a distance a hundred times too small.
TEST_F(CameraExport, FocusDistanceUndoesAUnitConversionAndTakesTheSceneUnit)
{
    ASSERT_TRUE(set("centerOfInterest", 5.0));
    MObject conversion = tovra_host::createNode("unitConversion", "conversion1");
    if (conversion.isNull() || !conversion.hasFn(MFn::kUnitConversion))
        GTEST_SKIP() << "this host has no unit-conversion nodes";
    ASSERT_TRUE(setAttr("conversion1.conversionFactor", 0.01));
    ASSERT_TRUE(setAttr("conversion1.output", 5.0));
    ASSERT_TRUE(tovra_host::connect("conversion1.output", "shotShape.centerOfInterest"));
    const Node lens = exportShot()["lens"].asNode();
    EXPECT_NEAR(lens["steps"][u64(0)]["focusDist"].asReal(), 500.0 * exporter->unitScale, 1e-9);
}

// Both distances are set and differ, so the result shows which one was used: 7 with the switch on,
// not the 5 from the centre of interest. The scene unit applies to this one as well.
TEST_F(CameraExport, AnExplicitFocusDistanceWins)
{
    extend();
    ASSERT_TRUE(set("centerOfInterest", 5.0));
    ASSERT_TRUE(set("tovraUseFocusDist", 1.0));
    ASSERT_TRUE(set("tovraFocusDist", 7.0));
    const Node lens = exportShot()["lens"].asNode();
    EXPECT_NEAR(lens["steps"][u64(0)]["focusDist"].asReal(), 7.0 * exporter->unitScale, 1e-9);
}

struct LensCase {
    const char* lensType;
    bool pinhole;
    // The type of engine node expected, which is also the suffix of its name. A pinhole camera
    // still gets a thin lens node; only the flag on the camera differs.
    const char* nodeType;
};

// Takes the parameter through the interface class because CameraExport already derives from the
// test base; the usual parameter fixture would bring that base in twice.
class CameraLensType : public CameraExport, public ::testing::WithParamInterface<LensCase> {};

TEST_P(CameraLensType, ChoosesTheLensNodeAndPinhole)
{
    const LensCase& c = GetParam();
    extend();
    ASSERT_TRUE(set("tovraLensType", c.lensType));
    ASSERT_TRUE(set("cameraScale", 2.0));
    const Node camera = exportShot();
    EXPECT_EQ(camera["pinhole"].asBool(), c.pinhole);
    const Node lens = camera["lens"].asNode();
    ASSERT_TRUE(lens);
    EXPECT_EQ(text(lens.type()), std::string(c.nodeType));
    EXPECT_EQ(text(lens.name()), std::string("shotShape_") + c.nodeType);
    // Only the thick lens is checked for these two inputs, and the expected numbers belong to the
    // camera scale of 2 set above.
    if (lens.type() == ox::String("thickLens")) {
        EXPECT_DOUBLE_EQ(lens["radius"].asReal(), 8.0);
        EXPECT_DOUBLE_EQ(lens["thickness"].asReal(), 0.2);
    }
}

// The last case differs from the one before only in its capital letters, so the lens type must be
// matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Cases, CameraLensType,
    ::testing::Values(LensCase{"thin", false, "thinLens"}, LensCase{"thick", false, "thickLens"},
        LensCase{"pinhole", true, "thinLens"}, LensCase{"PinHole", true, "thinLens"}));

TEST_F(CameraExport, BladesAndShutterHaveFloors)
{
    extend();
    ASSERT_TRUE(set("tovraBlades", 0.0));
    ASSERT_TRUE(set("tovraShutter", 0.0));
    const Node camera = exportShot();
    EXPECT_DOUBLE_EQ(camera["shutter"].asReal(), 0.001);
    EXPECT_EQ(camera["lens"].asNode()["aperture"]["blades"].asUInt(), 3u);
}

TEST_F(CameraExport, SwitchingTheLensTypeKeepsAndReusesBothLenses)
{
    extend();
    // This node is kept across all three exports, which works because exporting again updates the
    // same camera node.
    const Node camera = exportShot();
    const Node thin = camera["lens"].asNode();
    ASSERT_EQ(text(thin.type()), "thinLens");

    ASSERT_TRUE(set("tovraLensType", "thick"));
    ASSERT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    const Node thick = camera["lens"].asNode();
    EXPECT_EQ(text(thick.type()), std::string("thickLens"));
    EXPECT_TRUE(exporter->scene.findNode("shotShape_thinLens")) << "the other lens stays in the scene";

    ASSERT_TRUE(set("tovraLensType", "thin"));
    ASSERT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    // Compares the nodes themselves, not their names: going back to thin must pick up the first
    // lens, and the count below shows that no second one was made.
    EXPECT_EQ(camera["lens"].asNode(), thin);
    EXPECT_EQ(exporter->scene.nodes(ox::String("thinLens")).size(), 1u);
}

TEST_F(CameraExport, LensFiltersKeepTheirPlacesAndSurplusElementsAreEmptied)
{
    extend();
    // Three host nodes feed the filter array; the second is exported as
    // something that is no lens filter.
    const char* names[] = {"filterA", "filterB", "filterC"};
    // The host nodes are all lamberts. What counts for a filter is the type of the engine node
    // recorded for each, and only the middle one is of the wrong type.
    const char* types[] = {"ndFilter", "lambert", "ndFilter"};
    Node sdkNodes[3];
    for (int i = 0; i < 3; ++i) {
        MObject host = tovra_host::createNode("lambert", names[i]);
        ASSERT_FALSE(host.isNull());
        sdkNodes[i] = exporter->scene.createNode(types[i], ox::String(names[i]) + "_sdk", ox::String());
        ASSERT_TRUE(sdkNodes[i]);
        // Recording the pair by hand makes the exporter treat the host node as exported already,
        // so the prepared engine node is the one it finds.
        exporter->recordNode(MObjectHandle(host), sdkNodes[i]);
        ASSERT_TRUE(tovra_host::connect(std::string(names[i]) + ".message",
            "shotShape.tovraLensFilters[" + std::to_string(i) + "]"));
    }
    // A lens left with more filter elements than the camera has.
    Node camera = exporter->createNode(MObjectHandle(shape), "camera");
    // The lens must carry the very name the export uses, or a new lens would be created and the
    // old filter elements would never be met.
    Node lens = exporter->scene.createNode("thinLens", "shotShape_thinLens", ox::String());
    camera["lens"] = lens;
    for (int i = 0; i < 5; ++i)
        lens["filters"].appendElement() = sdkNodes[0];

    ASSERT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    ASSERT_EQ(camera["lens"].asNode(), lens);
    const tovra_sdk::Input filters = lens["filters"];
    // The array does not shrink. Elements 3 and 4 have no connection behind them and are emptied
    // instead of removed.
    ASSERT_EQ(filters.inputCount(), 5u);
    EXPECT_EQ(filters[u64(0)].asNode(), sdkNodes[0]);
    // The unsuitable node leaves a gap, so the third filter stays at index 2 and does not move up
    // to 1.
    EXPECT_FALSE(filters[u64(1)].asNode());
    EXPECT_EQ(filters[u64(2)].asNode(), sdkNodes[2]);
    EXPECT_FALSE(filters[u64(3)].asNode());
    EXPECT_FALSE(filters[u64(4)].asNode());
}

// One host connection is exported twice, and only the engine node recorded for its source differs.
// A lambert leaves the sensor without tonemapping, while a reinhard is accepted because its type
// derives from tonemapping.
TEST_F(CameraExport, TonemappingIsTakenOnlyFromATonemappingNode)
{
    extend();
    MObject host = tovra_host::createNode("lambert", "toneSource");
    Node wrong = exporter->scene.createNode("lambert", "notATonemap", ox::String());
    exporter->recordNode(MObjectHandle(host), wrong);
    ASSERT_TRUE(tovra_host::connect("toneSource.message", "shotShape.tovraTonemapping"));
    Node sensor = exportShot()["sensor"].asNode();
    EXPECT_FALSE(sensor["tonemapping"].asNode());

    // A second exporter has its own scene and records, so the lambert recorded in the first does
    // not interfere.
    Exporter other;
    Node tone = other.scene.createNode("reinhard", "tone", ox::String());
    ASSERT_TRUE(tone.isTypeOf("tonemapping"));
    other.recordNode(MObjectHandle(host), tone);
    ASSERT_EQ(other.exportCamera(MObjectHandle(shape)), MS::kSuccess);
    sensor = other.exportedNode(MObjectHandle(shape))["sensor"].asNode();
    EXPECT_EQ(sensor["tonemapping"].asNode(), tone);
}

TEST_F(CameraExport, DuringAWholeExportACameraIsTranslatedOnce)
{
    Node camera = exportShot();
    // A marker value the export would not produce here: if it survives, the camera was not written
    // again.
    camera["ev"] = 3.0;
    exporter->skipExported = true;
    EXPECT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    EXPECT_DOUBLE_EQ(camera["ev"].asReal(), 3.0);
    exporter->skipExported = false;
    EXPECT_EQ(exporter->exportCamera(MObjectHandle(shape)), MS::kSuccess);
    // With skipping off, the marker is overwritten. This test adds no extension attributes, so the
    // value falls back to the definition's default.
    EXPECT_DOUBLE_EQ(camera["ev"].asReal(), exporter->scene.findDef("camera").findInput(ox::String("ev")).asReal());
}

TEST_F(CameraExport, InvalidHandlesAndNonCamerasAreRefused)
{
    // The capture has to exist before the refused calls, since it is searched for their message
    // afterwards.
    test_support::LogCapture log(test_support::LogCapture::Levels::All);
    EXPECT_EQ(exporter->exportCamera(MObjectHandle()), MS::kInvalidParameter);
    // A transform is a valid node but not a camera, so this gets past a plain validity check and
    // tests the check of its type.
    const MObject transform = tovra_host::findNode("persp");
    Node node = exporter->scene.createNode("camera", "loose", ox::String());
    EXPECT_EQ(exporter->updateCamera(MObjectHandle(transform), node), MS::kFailure);
    Node none;
    EXPECT_EQ(exporter->updateCamera(MObjectHandle(shape), none), MS::kFailure);
    EXPECT_TRUE(log.has("Non-camera or null node passed to updateCamera."));
    EXPECT_FALSE(node["sensor"].asNode()) << "nothing written";
}

TEST_F(CameraExport, TheIprCameraBecomesTheSettingsCamera)
{
    // The leading path separator is dropped, because the stored name is compared with engine node
    // names, which have none.
    exporter->setIprCamera("|shotShape");
    EXPECT_EQ(text(exporter->iprCamera), std::string("shotShape"));
    EXPECT_FALSE(exporter->currentCameraNode());
    // The name alone is not enough: until the camera has been exported there is no node to put
    // into the settings, and the call reports that.
    EXPECT_FALSE(exporter->applySettingsCamera());

    const Node camera = exportShot();
    EXPECT_EQ(exporter->currentCameraNode(), camera);
    EXPECT_EQ(exporter->scene.settings(true)["camera"].asNode(), camera) << "the active camera sets it";
    // Exporting has already set the camera, so it is removed by hand. Otherwise the next call
    // could do nothing and still pass.
    exporter->scene.settings(true)["camera"] = Node();
    EXPECT_TRUE(exporter->applySettingsCamera());
    EXPECT_EQ(exporter->scene.settings(true)["camera"].asNode(), camera);
}

// The given name belongs to the parent, so the search has to go down to a camera. The other child
// shares the start of the name and is attached first, but is not a camera and must be passed over.
TEST_F(CameraExport, ACameraNamedThroughItsTransformIsFoundBelowIt)
{
    Node camera = exportShot();
    Node holder = exporter->scene.createNode("xform", "shotRig", ox::String());
    Node other = exporter->scene.createNode("xform", "shotRigChild", ox::String());
    other.parentTo(holder);
    camera.parentTo(holder);
    exporter->setIprCamera("shotRig");
    EXPECT_EQ(exporter->currentCameraNode(), camera);
}

TEST_F(CameraExport, TheStoredRegionIsAppliedAtTheIprScale)
{
    useResolution(1920, 1080, 1920.0 / 1080.0);
    exporter->setIprCamera("shotShape");
    // Only stores the rectangle. It reaches the camera node when the resolution is applied, which
    // needs the exported camera and the scale.
    exporter->setRegion(0, 99, 49, 0);
    const Node camera = exportShot();
    // The scale is a percentage, so 50 means 0.5: the width is (99 - 0 + 2) / 0.5 = 202 and the
    // vertical offset is 1080 - 102 = 978.
    exporter->scene.settings(true)["iprScale"] = 50.0;
    ASSERT_TRUE(exporter->applyIprResolution());
    const Node region = camera["region"].asNode();
    ASSERT_TRUE(region);
    EXPECT_NEAR(region["size"].asVec2().x, 202.0, 1e-9);
    EXPECT_NEAR(region["offset"].asVec2().y, 978.0, 1e-9);

    // Four zeros mean no region, and the camera's link goes once the resolution is applied again.
    exporter->setRegion(0, 0, 0, 0);
    ASSERT_TRUE(exporter->applyIprResolution());
    EXPECT_FALSE(camera["region"].asNode());
    EXPECT_TRUE(exporter->scene.findNode("shotShape_region")) << "a cleared region leaves its node";
}

// The attributes exist but nothing is connected to them, so there are no nodes to return.
TEST_F(CameraExport, WithoutLinkedPlugInNodesTheLinkFails)
{
    extend();
    Node c = Node();
    // This output starts out filled, because an empty one could not show that a failed call clears
    // its outputs.
    Node s = exporter->scene.createNode("sensor", "stale", ox::String());
    Node l;
    EXPECT_EQ(exporter->linkedCameraNodes(MObjectHandle(shape), c, s, l), MS::kFailure);
    EXPECT_FALSE(c);
    EXPECT_FALSE(s) << "the outputs are cleared first";
    EXPECT_FALSE(l);
    EXPECT_EQ(exporter->linkedCameraNodes(MObjectHandle(), c, s, l), MS::kFailure);
}

// The three refusals are an invalid handle, a camera shape passed directly, and a transform
// outside a look-at group.
TEST_F(CameraExport, AimGroupsWithoutCamerasExportNothing)
{
    EXPECT_EQ(exporter->exportAimGroupCameras(MObjectHandle()), MS::kFailure);
    EXPECT_EQ(exporter->exportAimGroupCameras(MObjectHandle(shape)), MS::kFailure) << "not a transform";
    const MObject persp = tovra_host::findNode("persp");
    EXPECT_EQ(exporter->exportAimGroupCameras(MObjectHandle(persp)), MS::kFailure) << "not under a look-at group";
    // The last refused transform has a camera shape below it, and that shape must not have been
    // exported on the way.
    EXPECT_FALSE(exporter->exportedNode(MObjectHandle(tovra_host::findNode("perspShape"))));
}

} // namespace
} // namespace ox::tovra_maya
