// Host lights as engine emitters: the kind decides the type, the scene's
// scale the intensity, angles go to degrees, every export re-creates the
// emitter, and unsupported lights leave nothing.

#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exporter/shading_support.h"
#include "src/node_type_info.h"

using namespace shading_test;
using ox::tovra_sdk::Node;

namespace {

// Stand-ins for the other renderer's lights: the exporter knows them by type
// name and attributes only.
class ForeignLight : public MPxNode {
public:
    // The host calls this to make a node of the type and takes ownership of the object, so it is
    // not deleted here.
    static void* creator() { return new ForeignLight; }
    // addAttribute applies to the node type being registered, so one class can stand for two light
    // types: each registration passes its own initializer and gets its own attributes.
    static MStatus photometricInitialize()
    {
        MFnNumericAttribute numeric;
        MFnTypedAttribute typed;
        addAttribute(numeric.createColor("color", "cl"));
        addAttribute(numeric.create("intensity", "in", MFnNumericData::kFloat, 1.0));
        addAttribute(typed.create("aiFilename", "aifn", MFnData::kString, MFnStringData().create("")));
        // Off by default, so the temperature of 6500 has no say until a test switches it on.
        addAttribute(numeric.create("aiUseColorTemperature", "aiuct", MFnNumericData::kBoolean, 0.0));
        addAttribute(numeric.create("aiColorTemperature", "aict", MFnNumericData::kFloat, 6500.0));
        return MS::kSuccess;
    }
    static MStatus meshLightInitialize()
    {
        MFnNumericAttribute numeric;
        addAttribute(numeric.createColor("color", "cl"));
        return MS::kSuccess;
    }
};

bool definePluginType(const char* typeName)
{
    const ox::tovra_maya::nodes::NodeTypeInfo& info =
        ox::tovra_maya::nodes::nodeTypeInfoOrEmpty(ox::tovra_maya::nodes::nodeTypeTable(), typeName);
    // A name the table doesn't know yields an empty entry without a creator. The && then stops
    // before registering and the result is false, which the tests assert on.
    return info.creator && ensureType(typeName, info.typeId, info.creator, info.initializer, "message");
}

void extendMessage(const std::string& type, const char* name, const char* shortName)
{
    // An extension attribute belongs to the node type and not to one node, so it may still be
    // there from an earlier call. The check makes the helper repeatable.
    if (hasAttribute(type, name))
        return;
    MFnMessageAttribute fn;
    MNodeClass(MString(type.c_str())).addExtensionAttribute(fn.create(name, shortName));
}

class Lights : public ShadingTest {
protected:
    void SetUp() override
    {
        ShadingTest::SetUp();
        // A skip in the base SetUp returns from that function alone. Without this check the code
        // would go on to use the exporter of a test that isn't going to run.
        if (IsSkipped())
            return;
        // Centimetres: a world scale of 0.01, so the intensity scale is 0.01.
        ASSERT_EQ(exporter->setScene(ox::tovra_sdk::Scene(), 0.01), MS::kSuccess);
    }

    // Looks the emitter up anew through the exporter's record, which matters because an export
    // replaces the emitter and a node kept from before would be the old one.
    Node emitterOf(const MObjectHandle& light) { return exporter->exportedNode(light); }
};

} // namespace

TEST_F(Lights, KindsAndIntensityScale)
{
    const auto scale = exporter->scene.scale();
    const double mean = (scale.x + scale.y + scale.z) / 3.0;
    // With a world scale of 0.01 the mean is 0.01, so k = 100 x 0.01 x 0.01 = 0.01. The value is
    // computed from the scene here and checked against that number at the end.
    const double k = 100.0 * mean * mean;
    struct Case {
        const char* hostType;
        const char* engineType;
        const char* input;
        double factor; // of intensity x k, 0: not scaled
    };
    // At k = 0.01 the factor 100 gives area and spot lights an intensity of 1, and 400 gives a
    // point light 4. The 0 marks the directional light, which keeps the host's 1 unscaled.
    const Case cases[] = {
        {"areaLight", "areaLight", "intensity", 100.0},
        {"pointLight", "pointLight", "intensity", 400.0},
        {"spotLight", "spotLight", "intensity", 100.0},
        {"directionalLight", "directionalLight", "intensity", 0.0},
    };
    for (const Case& c : cases) {
        const MObjectHandle light = node(c.hostType, std::string(c.hostType) + "Shape1");
        ASSERT_EQ(exporter->exportLight(light), MS::kSuccess) << c.hostType;
        const Node emitter = emitterOf(light);
        ASSERT_FALSE(emitter.isNull()) << c.hostType;
        EXPECT_EQ(std::string(emitter.type().buf()), c.engineType);
        const double expected = c.factor == 0.0 ? 1.0 : k * c.factor;
        EXPECT_NEAR(emitter[c.input].asReal(), expected, 1e-9) << c.hostType;
        // The scale goes into the intensity alone. Were it in the multiplier too, it would count
        // twice.
        EXPECT_NEAR(emitter["multiplier"].asReal(), 1.0, 1e-12) << c.hostType;
    }
    // At centimetres the scale is 0.01: an area light of intensity 1 gives 1,
    // a point light 4.
    EXPECT_NEAR(k, 0.01, 1e-12);
}

TEST_F(Lights, AreaLightInputs)
{
    const MObjectHandle light = node("areaLight", "panelShape");
    // At centimetres the area light's scale is 0.01 x 100 = 1, so the 2 set here is also the value
    // expected on the emitter.
    tovra_host::findPlug("panelShape.intensity").setValue(2.0f);
    setColor("panelShape.color", 1.0f, 0.5f, 0.25f);
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    const Node e = emitterOf(light);
    // The host's area light spans -1 to 1 before its transform, hence 2 by 2. The world scale of
    // 0.01 does not shrink these inputs.
    EXPECT_DOUBLE_EQ(e["sizeX"].asReal(), 2.0);
    EXPECT_DOUBLE_EQ(e["sizeY"].asReal(), 2.0);
    EXPECT_NEAR(e["intensity"].asReal(), 2.0, 1e-9);
    EXPECT_NEAR(e["color"].asRgba().g, 0.5, 1e-6);
    EXPECT_EQ(std::string(e["output"].asString().buf()), "absolute");
    EXPECT_EQ(std::string(e["shape"].asString().buf()), "rectangle");
    EXPECT_EQ(e["sides"].asUInt(), 4u);
}

TEST_F(Lights, SpotAnglesInDegrees)
{
    const MObjectHandle light = node("spotLight", "coneShape");
    // The host gives angles in radians: 0.698... is 40 degrees and the 0.174... below is 10
    // degrees, the values the emitter must show.
    setDouble("coneShape.coneAngle", 0.6981317007977318);
    setDouble("coneShape.penumbraAngle", 0.17453292519943295);
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    const Node e = emitterOf(light);
    EXPECT_NEAR(e["aperture"].asReal(), 40.0, 1e-9);
    EXPECT_NEAR(e["penumbra"].asReal(), 10.0, 1e-9);
}

TEST_F(Lights, EveryExportRecreatesTheEmitter)
{
    const MObjectHandle light = node("pointLight", "bulbShape");
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    const Node first = emitterOf(light);
    ASSERT_FALSE(first.isNull());
    tovra_host::findPlug("bulbShape.intensity").setValue(3.0f);
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    const Node second = emitterOf(light);
    ASSERT_FALSE(second.isNull());
    // Different nodes, although the light is the same and just its intensity changed. Code that
    // keeps an emitter across exports would be left with the removed one.
    EXPECT_NE(second, first);
    // The scene keeps a removed node's name for its restoration, so the new
    // emitter is named after the light with a number.
    EXPECT_EQ(std::string(second.name().buf()).rfind("bulbShape", 0), 0u);
    // A point light scales by 0.01 x 400 = 4, so an intensity of 3 becomes 12.
    EXPECT_NEAR(second["intensity"].asReal(), 3.0 * 4.0, 1e-9);
    EXPECT_TRUE(exporter->scene.findNode("bulbShape").isNull());
    // The removed emitter must not be listed beside the new one, or the light would count twice.
    EXPECT_EQ(exporter->scene.nodes("pointLight").size(), 1u);
}

TEST_F(Lights, UnsupportedLightsLeaveNothing)
{
    const MObjectHandle ambient = node("ambientLight", "fillShape");
    // An unsupported kind is no error: the export succeeds and records nothing. A null handle,
    // checked last, is refused with kInvalidParameter.
    EXPECT_EQ(exporter->exportLight(ambient), MS::kSuccess);
    EXPECT_TRUE(emitterOf(ambient).isNull());
    EXPECT_TRUE(exporter->findNode("fillShape").isNull());
    EXPECT_EQ(exporter->exportLight(MObjectHandle()), MS::kInvalidParameter);
}

TEST_F(Lights, EmitterMaterialMustBeExported)
{
    ASSERT_TRUE(definePluginType("tovraEmitter"));
    extendMessage("areaLight", "tovraEmitter", "tve");
    const MObjectHandle light = node("areaLight", "panelShape");
    const MObjectHandle glow = node("tovraEmitter", "glow");
    ASSERT_TRUE(tovra_host::connect("glow.message", "panelShape.tovraEmitter"));
    {
        // The inner scope ends this capture before the second one below begins, so the message
        // expected here can't show up in the lines that must be free of it.
        LogLines log;
        // An emitter material that hasn't been exported costs a log line and not the light: the
        // export still returns kSuccess.
        ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
        EXPECT_TRUE(log.has("Failed to find emitter 'glow'.")) << (log.lines.empty() ? "" : log.lines[0]);
    }
    // Once the emitter material is exported, every transform directly above
    // the emitter takes it.
    const Node material = exporter->scene.createNode("emitter", "glow", "");
    // Ties the hand-made SDK node to the host's "glow". The light's export looks the material up
    // by this record, so creating the node alone would not be enough.
    exporter->recordNode(glow, material);
    LogLines log;
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    EXPECT_FALSE(log.has("Failed to find emitter"));
    const ox::tovra_sdk::PathVector paths = exporter->scene.pathsTo(emitterOf(light), true);
    // Without at least one path the loop below would pass without having checked anything.
    ASSERT_GE(paths.size(), 1u);
    for (const ox::tovra_sdk::Path& path : paths)
        EXPECT_EQ(path.parent(0)["material"].asNode(), material);
}

TEST_F(Lights, IesProfileTurnsASpotIntoAnIesLight)
{
    ASSERT_TRUE(definePluginType("tovraIesLight"));
    extendMessage("spotLight", "tovraIesLight", "tvies");
    const MObjectHandle spot = node("spotLight", "profiledShape");
    const MObjectHandle profile = node("tovraIesLight", "profile");
    ASSERT_TRUE(tovra_host::connect("profile.message", "profiledShape.tovraIesLight"));
    ASSERT_EQ(exporter->exportLight(spot), MS::kSuccess);
    const Node ies = emitterOf(spot);
    ASSERT_FALSE(ies.isNull());
    EXPECT_EQ(std::string(ies.type().buf()), "iesLight");
    EXPECT_EQ(std::string(ies.name().buf()), "profiledShape");
    // The light and its profile node share one emitter: the exporter records the same SDK node for
    // both host nodes.
    EXPECT_EQ(exporter->exportedNode(profile), ies);

    // Unlinked, it is a spot light again at the next export.
    ASSERT_TRUE(tovra_host::disconnect("profile.message", "profiledShape.tovraIesLight"));
    ASSERT_EQ(exporter->exportLight(spot), MS::kSuccess);
    EXPECT_EQ(std::string(emitterOf(spot).type().buf()), "spotLight");
}

TEST_F(Lights, PhotometricLightWithTemperature)
{
    ASSERT_TRUE(ensureType("aiPhotometricLight", MTypeId(0x7ff0a1u), ForeignLight::creator,
        ForeignLight::photometricInitialize, "aiFilename"));
    const MObjectHandle light = node("aiPhotometricLight", "photoShape");
    setString("photoShape.aiFilename", "/profiles/street.ies");
    setBool("photoShape.aiUseColorTemperature", true);
    setFloat("photoShape.aiColorTemperature", 3200.75f);
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    const Node e = emitterOf(light);
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(std::string(e.type().buf()), "iesLight");
    // The multiplier carries the intensity of 1 times the scale of 0.01, without the further
    // factor that area, spot and point lights have on their intensity.
    EXPECT_NEAR(e["multiplier"].asReal(), 0.01, 1e-12);
    const Node temperature = exporter->findNode("photoShape_temp");
    ASSERT_FALSE(temperature.isNull());
    EXPECT_EQ(std::string(temperature.type().buf()), "temperature");
    // Read through the host's integer access: a whole number.
    EXPECT_DOUBLE_EQ(temperature["value"].asReal(), 3200.0);
    // The temperature reaches the emitter as a connection to a node of its own and not as a
    // computed colour value.
    ASSERT_TRUE(e["color"].connected());
    EXPECT_EQ(e["color"].output().node(), temperature);

    // Exported again: the same temperature node.
    ASSERT_EQ(exporter->exportLight(light), MS::kSuccess);
    // The emitter is made again by the second export, but its temperature node is found by name
    // and reused. A "photoShape_temp1" would mean that one more is added with each export.
    EXPECT_EQ(exporter->findNode("photoShape_temp"), temperature);
    EXPECT_TRUE(exporter->findNode("photoShape_temp1").isNull());
    EXPECT_EQ(emitterOf(light)["color"].output().node(), temperature);
}

TEST_F(Lights, MeshLightLeavesNothing)
{
    ASSERT_TRUE(ensureType("aiMeshLight", MTypeId(0x7ff0a2u), ForeignLight::creator,
        ForeignLight::meshLightInitialize, "color"));
    const MObjectHandle light = node("aiMeshLight", "meshLight1");
    // Known by its type name and passed over: the call succeeds, as for an ambient light, and no
    // emitter is recorded.
    EXPECT_EQ(exporter->exportLight(light), MS::kSuccess);
    EXPECT_TRUE(emitterOf(light).isNull());
}

TEST_F(Lights, DirectionTransform)
{
    const MObjectHandle target = node("transform", "aim");
    EXPECT_FALSE(exporter->isDirectionTransform(target)); // its message feeds nothing
    // A valid node that isn't a transform gives false, as the null handle does on the next line.
    EXPECT_FALSE(exporter->isDirectionTransform(MObjectHandle(tovra_host::findNode("defaultResolution"))));
    EXPECT_FALSE(exporter->isDirectionTransform(MObjectHandle()));

    extend("transform", "other", "oth", MFnNumericData::kBoolean, 0.0);
    const MObjectHandle listener = node("transform", "listener");
    {
        MFnMessageAttribute fn;
        const MObject direction = fn.create("lightDirection", "direction");
        // The attribute goes on the type, so "listener", created before it, has it as well and can
        // be connected below.
        MNodeClass("transform").addExtensionAttribute(direction);
    }
    (void)listener;
    // The answer changes with this connection alone: "aim" counts as a direction once its message
    // feeds a lightDirection attribute on another node.
    ASSERT_TRUE(tovra_host::connect("aim.message", "listener.lightDirection"));
    EXPECT_TRUE(exporter->isDirectionTransform(target));
}
