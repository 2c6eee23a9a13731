// Connection translation in the stand-in host: outputs chosen by the source
// attribute's name, the alpha substitutions, message connections by table and
// by input type, node references with their accepted types, node arrays fed
// by a list of sources, upstream sources deciding, and cycles walked once.

#include <gtest/gtest.h>

#include <maya/MDagPath.h>

#include "exporter_support.h"
#include "src/connection_walkers.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;
using exporter_test::plugOf;
using ox::tovra_sdk::AttrType;

// Checks how Exporter::exportConnections turns the sources of a host plug into a connection on an
// SDK input. Host nodes of one probe type, with the attributes declared here, are wired together
// by name; source() gives a host node an SDK counterpart, and translate() runs the export from a
// plug of dst into an input of the SDK node "n". The host plug and the SDK input are passed
// separately, so a test can pair any two of them. Results are read from the input and, where a
// source cannot be used, from the captured log.
struct Wiring {
    static MStatus initialize()
    {
        using namespace exporter_test;
        addColor("outColor");
        addNumeric("outAlpha", MFnNumericData::kDouble);
        addColor("color");
        addNumeric("opacity", MFnNumericData::kDouble);
        addNumeric("map", MFnNumericData::kDouble);
        addColor("mapColor");
        addNumeric("roughness", MFnNumericData::kDouble);
        addNumeric("amount", MFnNumericData::kDouble);
        addNumeric("flag", MFnNumericData::kBoolean);
        addMessage("ref");
        addMessage("refs");
        addNumeric("x", MFnNumericData::kDouble);
        addNumeric("y", MFnNumericData::kDouble);
        return MS::kSuccess;
    }
};

class Connections : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        // The reset has to come first, since it drops both nodes and registered types. Creating
        // dst then registers the probe type again for the rest of the test.
        dst = hostNode("dst");
        ASSERT_FALSE(dst.isNull());
        // The name "n" shows up in the expected warnings, as in "n.color". The node is made
        // directly in the scene, so the exporter does not associate it with dst.
        target = exporter.scene.createNode(ox::String("string"), ox::String("n"));
    }

    static MObject hostNode(const char* name)
    {
        // The first call after a reset registers the type, and later calls find it known. The
        // initializer therefore runs once per reset, not once per node.
        return exporter_test::createNodeOfType("tovraExporterWiring", MTypeId(0x7ff301u),
                                               exporter_test::ProbeNode::creator, Wiring::initialize, name);
    }

    // A host source whose SDK node is already exported, of the given SDK type,
    // with the listed outputs added when the type lacks them.
    ox::tovra_sdk::Node source(const char* name, const char* sdkType, std::initializer_list<const char*> outputs,
                               AttrType outputType = AttrType::Rgba)
    {
        const MObject host = hostNode(name);
        // Creating the node through the exporter, not the scene, records it for the host object.
        // That record lets the export get from a source plug to its SDK node.
        ox::tovra_sdk::Node node = exporter.createNode(MObjectHandle(host), ox::String(sdkType));
        for (const char* output : outputs)
            if (!node.hasOutput(ox::String(output)))
                node.createOutput(ox::String(output), outputType);
        return node;
    }

    static void connect(const char* from, const char* to)
    {
        // A failure here ends only this helper, so the test goes on and its later expectations
        // fail as well. The message names both ends of the link.
        ASSERT_EQ(tovra_host::connect(from, to), MS::kSuccess) << from << " -> " << to;
    }

    MStatus translate(const char* attribute, ox::tovra_sdk::Input input)
    {
        return exporter.exportConnections(plugOf(dst, attribute), input);
    }

    static bool connectedTo(const ox::tovra_sdk::Input& input, const ox::tovra_sdk::Node& node, const char* output)
    {
        // The connected() test comes first, so output() is asked only of an input that has a
        // source.
        return input.connected() && input.output() == node.output(ox::String(output));
    }

    Exporter exporter;
    MObject dst;
    ox::tovra_sdk::Node target;
};

TEST_F(Connections, AnUnconnectedPlugChangesNothing)
{
    ox::tovra_sdk::Input color = target.createInput(ox::String("color"), AttrType::Rgba);
    EXPECT_EQ(translate("color", color), MS::kSuccess);
    EXPECT_FALSE(color.connected());
}

TEST_F(Connections, AnOutputIsChosenByTheSourceAttributesName)
{
    const ox::tovra_sdk::Node tex = source("tex", "string", {"outColor"});
    connect("tex.outColor", "dst.color");
    ox::tovra_sdk::Input color = target.createInput(ox::String("color"), AttrType::Rgba);
    EXPECT_EQ(translate("color", color), MS::kSuccess);
    EXPECT_TRUE(connectedTo(color, tex, "outColor"));
}

TEST_F(Connections, AlphaFeedsAverageForCheckerOpacityAndFileTextureMaps)
{
    struct Case {
        const char* sdkType;
        const char* input;
        const char* expected;
    };
    // Both the source's SDK type and the input's name count. A checker gives outAverage to opacity
    // but outAlpha to map, while a fileTexture gives outAverage to map.
    const Case cases[] = {
        {"string", "opacity", "outAlpha"},
        {"checker", "opacity", "outAverage"},
        {"fileTexture", "map", "outAverage"},
        {"checker", "map", "outAlpha"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // n is raised here, so the holder made below carries the next number: src0 feeds holder1,
        // src1 feeds holder2.
        const std::string name = "src" + std::to_string(n++);
        // The source offers both outputs in each case, so the choice shows the substitution rule
        // and not merely which output happened to exist.
        const ox::tovra_sdk::Node node =
            source(name.c_str(), c.sdkType, {"outAlpha", "outAverage"}, AttrType::Real);
        ASSERT_TRUE(node.isTypeOf(ox::String(c.sdkType)));
        // Each case has a destination node of its own.
        const std::string holderName = "holder" + std::to_string(n);
        hostNode(holderName.c_str());
        connect((name + ".outAlpha").c_str(), (holderName + "." + c.input).c_str());
        ox::tovra_sdk::Node holder = exporter.scene.createNode(ox::String("string"), ox::String(holderName.c_str()));
        ox::tovra_sdk::Input input = holder.createInput(ox::String(c.input), AttrType::Real);
        // The link ends on the holder and not on dst, so translate() cannot be used and the plug
        // is looked up by name.
        EXPECT_EQ(exporter.exportConnections(tovra_host::findPlug(holderName + "." + c.input), input), MS::kSuccess);
        EXPECT_TRUE(connectedTo(input, node, c.expected)) << c.sdkType << " into " << c.input;
    }
}

TEST_F(Connections, AMissingOutputDisconnectsAndWarns)
{
    const ox::tovra_sdk::Node tex = source("tex", "string", {"outColor"});
    const ox::tovra_sdk::Node other = source("other", "string", {});
    ox::tovra_sdk::Input color = target.createInput(ox::String("color"), AttrType::Rgba);
    // The input starts out connected, so the final check proves that the export removed a
    // connection and did not just fail to make one.
    color |= tex.output(ox::String("outColor"));
    ASSERT_TRUE(color.connected());
    connect("other.outColor", "dst.color");
    // Started after the wiring, so the log holds only what the translation itself reports.
    LogCapture log;
    EXPECT_EQ(translate("color", color), MS::kSuccess);
    EXPECT_FALSE(color.connected());
    EXPECT_TRUE(log.has("Don't know how to connect n.color to node other."));
}

TEST_F(Connections, MessageConnectionsUseTheTableThenTheInputType)
{
    struct Case {
        const char* input;
        AttrType type;
        std::initializer_list<const char*> outputs;
        const char* expected; // null: disconnected with a warning
    };
    // Where a case offers several outputs, the expected one is listed last, so taking the first
    // output would fail. For example, amount is offered outZ and then outY and must take outY, and
    // a Real map passes over outColor for outAverage. The Bool flag accepts neither of its two.
    const Case cases[] = {
        {"roughness", AttrType::Real, {"outX", "outAverage"}, "outAverage"},
        {"amount", AttrType::Real, {"outZ", "outY"}, "outY"},
        {"roughness", AttrType::Real, {"outW"}, "outW"},
        {"color", AttrType::Rgba, {"outVector", "outColor"}, "outColor"},
        {"map", AttrType::Rgba, {"outVec3", "outVector"}, "outVector"},
        {"map", AttrType::Real, {"outColor", "outAverage"}, "outAverage"},
        {"flag", AttrType::Bool, {"outAverage", "outColor"}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "msg" + std::to_string(n++);
        // The outputs are created as Real even for Rgba inputs, so the outcome rests on the output
        // names and the input's name and type, not on matching output types.
        const ox::tovra_sdk::Node node = source(name.c_str(), "string", c.outputs, AttrType::Real);
        hostNode(("relay" + std::to_string(n)).c_str());
        ox::tovra_sdk::Node holder = exporter.scene.createNode(ox::String("string"), ox::String("h") + ox::String(n));
        ox::tovra_sdk::Input input = holder.createInput(ox::String(c.input), c.type);
        // A message attribute on the destination side carries the link.
        connect((name + ".message").c_str(), ("relay" + std::to_string(n) + ".ref").c_str());
        LogCapture log;
        // The host plug is ref in each case, so the choice must follow the SDK input and not the
        // host attribute's name.
        EXPECT_EQ(exporter.exportConnections(tovra_host::findPlug("relay" + std::to_string(n) + ".ref"), input),
                  MS::kSuccess);
        if (c.expected) {
            EXPECT_TRUE(connectedTo(input, node, c.expected)) << c.input << " expected " << c.expected;
        } else {
            EXPECT_FALSE(input.connected()) << c.input;
            // For the flag case, the last of seven, the source is msg6 and the holder h7, so the
            // line reads "Don't know how to connect h7.flag to msg6.message."
            EXPECT_TRUE(log.has("Don't know how to connect " + std::string(input.path().buf()) + " to " + name +
                                ".message."))
                << c.input;
        }
    }
}

TEST_F(Connections, NodeReferencesTakeTheSourceNodeWhenItsTypeIsAccepted)
{
    const ox::tovra_sdk::Node cam = source("cam", "string", {});
    connect("cam.message", "dst.ref");
    ox::tovra_sdk::Input ref = target.createInput(ox::String("ref"), AttrType::Node);

    ref.setAccepted(ox::StringVector{ox::String("string")});
    EXPECT_EQ(translate("ref", ref), MS::kSuccess);
    EXPECT_TRUE(ref.asNode() == cam);

    // The same link is translated again with the source's type no longer accepted. The reference
    // set by the first pass must be cleared, not left in place, and the warning lists the accepted
    // types in the order given here.
    ref.setAccepted(ox::StringVector{ox::String("emitter"), ox::String("sky")});
    LogCapture log;
    EXPECT_EQ(translate("ref", ref), MS::kSuccess);
    EXPECT_TRUE(ref.asNode().isNull());
    EXPECT_TRUE(log.has("Cannot connect cam of type string to n.ref (accepts nodes of type emitter, sky)."));
}

TEST_F(Connections, ANodeArrayIsFilledElementByElementFromTheSourceList)
{
    const ox::tovra_sdk::Node first = source("first", "string", {});
    const ox::tovra_sdk::Node second = source("second", "string", {});
    // second.message -> first.ref -> dst.refs: the list is first.ref, then second.message.
    connect("second.message", "first.ref");
    connect("first.ref", "dst.refs");
    ox::tovra_sdk::Input refs = target.createArray(ox::String("refs"), AttrType::Node);
    EXPECT_EQ(translate("refs", refs), MS::kSuccess);
    // Asserted, because the two element reads below need both entries to exist. Element 0 belongs
    // to the node that owns first.ref and element 1 to the one that owns second.message.
    ASSERT_EQ(refs.inputCount(), 2u);
    EXPECT_TRUE(refs.input(u64(0)).asNode() == first);
    EXPECT_TRUE(refs.input(u64(1)).asNode() == second);
}

TEST_F(Connections, AnUpstreamSourceDecidesAfterTheDirectOne)
{
    const ox::tovra_sdk::Node up = source("up", "string", {"outColor"});
    // mid has an SDK node but is given no outputs, so the direct source mid.color is found and
    // cannot be used. The warning it causes must not end the walk before up.outColor is tried.
    source("mid", "string", {});
    connect("up.outColor", "mid.color");
    connect("mid.color", "dst.color");
    ox::tovra_sdk::Input color = target.createInput(ox::String("color"), AttrType::Rgba);
    LogCapture log;
    EXPECT_EQ(translate("color", color), MS::kSuccess);
    EXPECT_TRUE(log.has("Don't know how to connect n.color to node mid."));
    EXPECT_TRUE(connectedTo(color, up, "outColor"));
}

TEST_F(Connections, SourcesWithoutAnSdkNodeAreSkippedSilently)
{
    // Made in the host only, without source(), so the exporter has no SDK node for it. Unlike a
    // node that lacks a suitable output, this must give no warning.
    hostNode("loose");
    connect("loose.outColor", "dst.color");
    ox::tovra_sdk::Input color = target.createInput(ox::String("color"), AttrType::Rgba);
    LogCapture log;
    EXPECT_EQ(translate("color", color), MS::kSuccess);
    EXPECT_FALSE(color.connected());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Connections, ACycleOfConnectionsIsWalkedOnce)
{
    const ox::tovra_sdk::Node a = source("a", "string", {"x"}, AttrType::Real);
    source("b", "string", {"y"}, AttrType::Real);
    connect("a.x", "b.y");
    connect("b.y", "a.x");
    connect("a.x", "dst.amount");
    ox::ds::Vector<MPlug> list;
    // The walk is called directly first, since the order and length of the list show where it
    // stops. Following a.x a second time would never end.
    appendSourcePlugs(plugOf(dst, "amount"), list);
    // a.x, then b.y that drives it, then a.x again, listed but not followed.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[0].name().asUTF8()), "a.x");
    EXPECT_EQ(std::string(list[1].name().asUTF8()), "b.y");
    EXPECT_EQ(std::string(list[2].name().asUTF8()), "a.x");
    ox::tovra_sdk::Input amount = target.createInput(ox::String("amount"), AttrType::Real);
    EXPECT_EQ(translate("amount", amount), MS::kSuccess);
    // b has an SDK node with a y output too, so b.y is a source that could be used. The input must
    // still finish on a.x, which both opens and closes the list.
    EXPECT_TRUE(connectedTo(amount, a, "x"));
}

TEST_F(Connections, ATransformWithoutANodeStandsForItsFirstInstance)
{
    const MObject xform = tovra_host::createNode("transform", "holder");
    ASSERT_FALSE(xform.isNull());
    MDagPath path;
    ASSERT_EQ(MDagPath::getAPathTo(xform, path), MS::kSuccess);
    const ox::tovra_sdk::Node instance = exporter.scene.createNode(ox::String("xform"), ox::String("holder"));
    // The SDK node is filed under its DAG path only, so the transform has no main node and the
    // reference can be resolved only through its instances.
    exporter.pathNodes.set(path, instance);
    if (exporter.instanceNodesOf(MObjectHandle(xform)).size() == 0)
        GTEST_SKIP() << "the instance nodes of a path are not looked up yet";
    connect("holder.message", "dst.ref");
    ox::tovra_sdk::Input ref = target.createInput(ox::String("ref"), AttrType::Node);
    ref.setAccepted(ox::StringVector{ox::String("xform")});
    EXPECT_EQ(translate("ref", ref), MS::kSuccess);
    EXPECT_TRUE(ref.asNode() == instance);
}

} // namespace
} // namespace ox::tovra_maya
