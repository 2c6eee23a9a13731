// Plug-in node export in the stand-in host: one SDK node per host node,
// refreshed in place and left alone during a whole-scene export, every input
// read from the attribute of its name; and the reverse lookups from host plug
// names to SDK inputs and outputs.

#include <gtest/gtest.h>

#include "exporter_support.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;
using exporter_test::plugOf;
using ox::tovra_sdk::AttrType;

// Supplies the attributes for a host type made only for these tests. The static initialize() is
// passed to createNodeOfType as the type's initializer.
struct SmallProbe {
    static MStatus initialize()
    {
        using namespace exporter_test;
        // The default matters: a test below reads 0.3 back without ever setting the plug.
        addNumeric("roughness", MFnNumericData::kDouble, 0.3);
        // These three compounds together feed a single matrix input named "xf". There is no
        // attribute with that exact name.
        addNumericCompound("xfPosition", MFnNumericData::kDouble, 3);
        addNumericCompound("xfRotation", MFnNumericData::kDouble, 3);
        addNumericCompound("xfScale", MFnNumericData::kDouble, 3);
        return MS::kSuccess;
    }
};

using exporter_test::pluginNode;

// Sets the three children of a colour compound in order. There is no fourth value, so the alpha
// has to come from the export.
void setColor(const MPlug& plug, double r, double g, double b)
{
    plug.child(0).setValue(r);
    plug.child(1).setValue(g);
    plug.child(2).setValue(b);
}

class PluginNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }
    Exporter exporter;
};

TEST_F(PluginNodes, APluginNodeIsExportedOnceAndRefreshedInPlace)
{
    const MObject host = pluginNode("tovraColor", "tex");
    ASSERT_FALSE(host.isNull());
    setColor(plugOf(host, "color"), 0.1, 0.2, 0.3);
    plugOf(host, "variation").setValue(0.4);

    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
    const ox::tovra_sdk::Node node = exporter.exportedNode(MObjectHandle(host));
    ASSERT_FALSE(node.isNull());
    // The host type "tovraColor" becomes the SDK type "color", while the node keeps its host name.
    EXPECT_EQ(std::string(node.type().buf()), "color");
    EXPECT_EQ(std::string(node.name().buf()), "tex");
    // The tolerance leaves room for single precision: 0.2 stored as a float is off by about 3e-9,
    // which passes 1e-6 but would fail the 1e-12 used for the variation.
    EXPECT_NEAR(node.input(ox::String("color")).asRgba().g, 0.2, 1e-6);
    EXPECT_EQ(node.input(ox::String("color")).asRgba().a, 1.0);
    EXPECT_NEAR(node.input(ox::String("variation")).asReal(), 0.4, 1e-12);

    plugOf(host, "variation").setValue(0.6);
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
    // The same node with a new value, and still one entry in the map: the second export refreshes
    // and does not create.
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(host)) == node);
    EXPECT_NEAR(node.input(ox::String("variation")).asReal(), 0.6, 1e-12);
    EXPECT_EQ(exporter.exportedNodes.size(), 1u);
}

TEST_F(PluginNodes, DuringAWholeSceneExportANodeAlreadyExportedIsLeftAlone)
{
    const MObject host = pluginNode("tovraColor", "tex");
    ASSERT_FALSE(host.isNull());
    plugOf(host, "variation").setValue(0.4);
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
    // Set after the first export, so the node already exists when the mode changes. The later 0.9
    // must not arrive, and the input keeps 0.4.
    exporter.skipExported = true;
    plugOf(host, "variation").setValue(0.9);
    EXPECT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess);
    EXPECT_NEAR(exporter.exportedNode(MObjectHandle(host)).input(ox::String("variation")).asReal(), 0.4, 1e-12);
}

TEST_F(PluginNodes, ATypeMissingFromTheTableIsAnErrorAndMakesNoNode)
{
    // The host knows this type, but the exporter's table has no entry for it. That is an error
    // with a message, and no half-made node may stay registered.
    const MObject host = exporter_test::createNodeOfType("myType", MTypeId(0x7ff201u), exporter_test::ProbeNode::creator,
                                                         SmallProbe::initialize, "myNode");
    ASSERT_FALSE(host.isNull());
    LogCapture log;
    EXPECT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kFailure);
    EXPECT_TRUE(log.has("Failed to find Tovra node info for 'myNode' of type 'myType'."));
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(host)).isNull());
    // The two entry points answer a null handle differently: exportPluginNode with a plain
    // failure, exportInputs with an invalid parameter.
    EXPECT_EQ(exporter.exportPluginNode(MObjectHandle()), MS::kFailure);
    EXPECT_EQ(exporter.exportInputs(MObjectHandle(), ox::tovra_sdk::Node()), MS::kInvalidParameter);
}

TEST_F(PluginNodes, InputsWithoutAnAttributeOfTheirNameKeepTheirValue)
{
    const MObject host = exporter_test::createNodeOfType("myType", MTypeId(0x7ff201u), exporter_test::ProbeNode::creator,
                                                         SmallProbe::initialize, "probe");
    // The target is built by hand, so exportInputs is tested alone and the type table plays no
    // part.
    ox::tovra_sdk::Node node = exporter.scene.createNode(ox::String("string"), ox::String("target"));
    ox::tovra_sdk::Input roughness = node.createInput(ox::String("roughness"), AttrType::Real);
    ox::tovra_sdk::Input other = node.createInput(ox::String("other"), AttrType::Real);
    ox::tovra_sdk::Input xf = node.createInput(ox::String("xf"), AttrType::Mat4);
    // No attribute is called "other", so this value has to survive the export.
    other.setReal(5.0);
    const MPlug position = plugOf(host, "xfPosition");
    position.child(0).setValue(4.0);
    // The scale is set to one on each axis because it ends up on the matrix diagonal, where
    // m[1][1] is checked.
    plugOf(host, "xfScale").child(0).setValue(1.0);
    plugOf(host, "xfScale").child(1).setValue(1.0);
    plugOf(host, "xfScale").child(2).setValue(1.0);

    EXPECT_EQ(exporter.exportInputs(MObjectHandle(host), node), MS::kSuccess);
    EXPECT_DOUBLE_EQ(roughness.asReal(), 0.3);
    EXPECT_DOUBLE_EQ(other.asReal(), 5.0);
    // The translation is in the fourth row, so the x of xfPosition arrives at m[3][0].
    EXPECT_DOUBLE_EQ(xf.asMat4().m[3][0], 4.0);
    EXPECT_DOUBLE_EQ(xf.asMat4().m[1][1], 1.0);
}

// Two names are mapped outright: "fillerColor" to "background" and "lineColor" to "color".
// Otherwise a leading "tovra" is cut off, so "tovraFStop" gives "FStop" and "tovra" alone gives an
// empty name. The match is case-sensitive, which is why "Tovra" stays whole.
TEST(InputNames, HostAttributeNamesMapToSdkInputNames)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"roughness", "roughness"}, {"fillerColor", "background"}, {"lineColor", "color"},
                          {"tovraFStop", "FStop"}, {"tovra", ""}, {"Tovra", "Tovra"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(toInputName(ox::String(c.in)).buf()), c.out) << c.in;
}

// Builds one node with the shapes a plug name can lead to: plain inputs, an object with a member,
// and an array of three objects that each have a weight.
class PlugNameLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name has to be "n", because the plug names in the tests start with it.
        node = exporter.scene.createNode(ox::String("string"), ox::String("n"));
        ASSERT_FALSE(node.isNull());
        roughness = node.createInput(ox::String("roughness"), AttrType::Real);
        color = node.createInput(ox::String("color"), AttrType::Rgba);
        fstop = node.createInput(ox::String("FStop"), AttrType::Real);
        group = node.createInput(ox::String("group"), AttrType::Object);
        member = group.createInput(ox::String("member"), AttrType::Real);
        layers = node.createArray(ox::String("layers"), AttrType::Object);
        for (int i = 0; i < 3; ++i)
            weights.push_back(layers.appendElement().createInput(ox::String("weight"), AttrType::Real));
    }

    Exporter exporter;
    ox::tovra_sdk::Node node;
    ox::tovra_sdk::Input roughness, color, fstop, group, member, layers;
    std::vector<ox::tovra_sdk::Input> weights;
};

// A leading node name may be left out, but a wrong one gives no input. Child names may carry their
// parent's name as a prefix, so "group_member" leads to "member" inside "group". An index past the
// end, a step below a plain input, or a name without an attribute gives null.
TEST_F(PlugNameLookups, PlugNamesResolveToTheInputsTheyDesignate)
{
    struct Case {
        const char* plugName;
        const ox::tovra_sdk::Input* expected; // null: no input
    };
    // The pointers into weights stay valid because SetUp has finished growing the vector.
    const Case cases[] = {
        {"n.roughness", &roughness},
        {"roughness", &roughness},
        {"other.roughness", nullptr},
        {"n.lineColor", &color},
        {"n.tovraFStop", &fstop},
        {"n.group_member", &member},
        {"n.group.group_member", &member},
        {"n.layers[2].layers_weight", &weights[2]},
        {"n.layers[0].weight", &weights[0]},
        {"n.layers[7].layers_weight", nullptr},
        {"n.missing", nullptr},
        {"n.roughness.deeper", nullptr},
        {"n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const ox::tovra_sdk::Input found = inputOfPlug(node, ox::String(c.plugName));
        if (c.expected)
            EXPECT_TRUE(found == *c.expected) << c.plugName << " gave " << found.path().buf();
        else
            EXPECT_TRUE(found.isNull()) << c.plugName << " gave " << found.path().buf();
    }
    EXPECT_TRUE(inputOfPlug(ox::tovra_sdk::Node(), ox::String("n.roughness")).isNull());
}

// Host namespaces use a colon and the SDK node has an underscore in its place, so "ns:n" and
// "ns_n" both name this node. Another namespace does not match, even with the same last part.
TEST_F(PlugNameLookups, AHostNameInANamespaceNamesItsSdkNode)
{
    ox::tovra_sdk::Node spaced = exporter.scene.createNode(ox::String("string"), ox::String("ns_n"));
    ASSERT_FALSE(spaced.isNull());
    const ox::tovra_sdk::Input gain = spaced.createInput(ox::String("gain"), AttrType::Real);
    const ox::tovra_sdk::Output out = spaced.createOutput(ox::String("outColor"), AttrType::Rgba);
    EXPECT_TRUE(inputOfPlug(spaced, ox::String("ns:n.gain")) == gain);
    EXPECT_TRUE(inputOfPlug(spaced, ox::String("ns_n.gain")) == gain);
    EXPECT_TRUE(inputOfPlug(spaced, ox::String("other:n.gain")).isNull());
    EXPECT_TRUE(outputOfPlug(spaced, ox::String("ns:n.outColor")) == out);
}

TEST_F(PlugNameLookups, InputAtPathLeavesTheCallersPartsWhole)
{
    ox::StringVector parts{ox::String("group_member")};
    // The path is used up step by step during the lookup, but the caller's vector must still hold
    // its one part afterwards. The null-input check below passes it in again.
    EXPECT_TRUE(inputAtPath(group, parts) == member);
    EXPECT_EQ(parts.size(), 1u);
    // An empty path gives null, not the input the search starts from.
    EXPECT_TRUE(inputAtPath(group, ox::StringVector()).isNull());
    EXPECT_TRUE(inputAtPath(ox::tovra_sdk::Input(), parts).isNull());
}

// Only the first part after the node name counts. "n.a.b" therefore finds the output "a", whereas
// the input lookup returns null for a name that goes too deep, such as "n.roughness.deeper".
TEST_F(PlugNameLookups, OutputsAreFoundByTheFirstAttributePart)
{
    const ox::tovra_sdk::Output outColor = node.createOutput(ox::String("outColor"), AttrType::Rgba);
    const ox::tovra_sdk::Output a = node.createOutput(ox::String("a"), AttrType::Real);
    EXPECT_TRUE(outputOfPlug(node, ox::String("n.outColor")) == outColor);
    EXPECT_TRUE(outputOfPlug(node, ox::String("outColor")) == outColor);
    EXPECT_TRUE(outputOfPlug(node, ox::String("n.a.b")) == a);
    EXPECT_TRUE(outputOfPlug(node, ox::String("n.outAlpha")).isNull());
    EXPECT_TRUE(outputOfPlug(node, ox::String("n")).isNull());
    EXPECT_TRUE(outputOfPlug(ox::tovra_sdk::Node(), ox::String("n.outColor")).isNull());
}

} // namespace
} // namespace ox::tovra_maya
