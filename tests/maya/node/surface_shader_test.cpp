// Surface shaders in the stand-in host: reading outColor runs the node's
// compute, which Lambert-shades the preview colour ("vpshader" when connected,
// else the class's colour attribute, else grey) with the lights of
// lightDataArray; the result stays clean until the scene changes.

#include <gtest/gtest.h>

#include <maya/MDataBlock.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPlugin.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

using Vec = std::array<float, 3>;

// A surface shader of the tests' own that counts its computes; its preview
// colour attribute is "color" or none, as the test chooses before creating it.
class ShadeProbe : public SurfaceShader {
public:
    // Counts across all probes, not per node, so a test can compare the number without looking up
    // the node. SetUp sets it back to 0.
    static inline int computes = 0;
    // The tests start a compute by reading a plug, so the status that compute returned is kept
    // here for them to check.
    static inline MStatus lastStatus;
    // Read by creator at the moment a node is made. Changing it later leaves existing nodes as
    // they are.
    static inline bool withColor = true;
    // The type has this attribute whatever withColor says. The flag only decides whether a new
    // node is told to preview it.
    static inline MObject color;
    static inline MObject vpshader;
    // Called with the block at the start of each compute, when set.
    static inline std::function<void(MDataBlock&, const SurfaceShaderOutputs&)> inspect;

    // One block for the whole type, built on first use, so it exists whichever of initialize, a
    // node's constructor or a test asks first. The base class is handed its address, which stays
    // valid because the block is static.
    static SurfaceShaderOutputs& surfaceOutputs()
    {
        static SurfaceShaderOutputs block;
        return block;
    }

    explicit ShadeProbe(MObject colorAttribute) : SurfaceShader(&surfaceOutputs(), colorAttribute) {}

    // A null attribute is how the base class learns that there is no colour to preview, and it
    // then shades grey.
    static void* creator() { return new ShadeProbe(withColor ? color : MObject()); }

    // The order matters: addSurfaceShaderAttributes fills the block's outColor, so the
    // attributeAffects calls that name it have to come after.
    static MStatus initialize()
    {
        const MObject none;
        color = addColorAttribute(nullptr, "color", "Color", none, true, false, nullptr, 0.5, 0.5, 0.5);
        vpshader = addColorAttribute(nullptr, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
        // No colour output of its own: the interface makes outColor.
        addSurfaceShaderAttributes(surfaceOutputs(), MObject());
        // Without these two relations a change of color or vpshader would leave outColor clean,
        // and a read would return the old shade. The light inputs need no call here:
        // OutColorIsComputedWhenDirtyOnly shows a light change dirtying outColor as well.
        MPxNode::attributeAffects(color, surfaceOutputs().outColor);
        MPxNode::attributeAffects(vpshader, surfaceOutputs().outColor);
        return MS::kSuccess;
    }

    // inspect runs before the base class shades, so it sees the data block while outColor is still
    // to be written.
    MStatus compute(const MPlug& plug, MDataBlock& data) override
    {
        ++computes;
        if (inspect)
            inspect(data, surfaceOutputs());
        lastStatus = SurfaceShader::compute(plug, data);
        return lastStatus;
    }

    MString engineTypeName() const override { return "shadeProbe"; }
    MString mayaTypeName() const override { return "tovraShadeProbe"; }
};

// The two flags are independent. A light with both set contributes twice: intensity 0.5 along the
// normal gives 0.5 ambient plus 0.5 diffuse, a factor of 1.
struct Light {
    Vec direction;
    Vec intensity;
    bool ambient;
    bool diffuse;
};

// A failed assertion leaves this helper alone; the calling test carries on with the failure
// recorded. ASSERT_EQ also needs the function to return void.
void setVec(MPlug compound, const Vec& v)
{
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(compound.child(i).setValue(v[i]), MS::kSuccess);
}

// Element `index` of the node's light data, as the host fills it for one light.
void setLight(const MObject& node, const SurfaceShaderOutputs& block, unsigned int index, const Light& light)
{
    // The index is a logical one, so elements may have gaps between them, and setting a child
    // brings the element into being.
    const MPlug element = MPlug(node, block.lightDataArray).elementByLogicalIndex(index);
    setVec(element.child(block.lightDirection), light.direction);
    setVec(element.child(block.lightIntensity), light.intensity);
    ASSERT_EQ(element.child(block.lightAmbient).setValue(light.ambient), MS::kSuccess);
    ASSERT_EQ(element.child(block.lightDiffuse).setValue(light.diffuse), MS::kSuccess);
}

// outColor as the host reads it: the whole compound.
Vec readColor(const MObject& node, const char* name = "outColor")
{
    // Asking for the whole compound makes the host run compute when outColor is dirty, and the
    // three channels come back in one data object.
    const MPlug plug = MFnDependencyNode(node).findPlug(MString(name), true);
    MObject data;
    EXPECT_EQ(plug.getValue(data), MS::kSuccess);
    // Starts at -1 so that a failed read cannot pass for the black that several cases expect.
    Vec v{-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(MFnNumericData(data).getData(v[0], v[1], v[2]), MS::kSuccess);
    return v;
}

// Compares with a small absolute tolerance because products such as 0.8 x 0.5 are rounded in
// float.
void expectColor(const Vec& actual, const Vec& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "channel " << i;
}

// Registers the type unless the host has it: once per process as the other
// tests do, and again when a host reset in the same process dropped it.
MStatus define(const char* typeName, const MTypeId& id, MCreatorFunction creator, MInitializeFunction initializer)
{
    // defineOnce registers once per process, so its status says nothing about a host that has been
    // reset since. The host itself is asked through MNodeClass, and if it does not know the type,
    // the type is registered again below.
    const MStatus once = test_support::defineOnce(typeName, id, creator, initializer);
    MStatus known;
    MNodeClass(MString(typeName)).typeId(&known);
    if (known == MS::kSuccess)
        return once;
    // Static, so later registrations in the same process reuse one plug-in object.
    static const MObject pluginObject = tovra_host::pluginObject("tovra_surface_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    return plugin.registerNode(MString(typeName), id, creator, initializer);
}

MStatus define(const NodeTypeInfo& info)
{
    return define(info.mayaTypeName.asChar(), info.typeId, info.creator, info.initializer);
}

class SurfaceShaderInHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in host does not create attributes yet";
        // These are the types that several tests use. ClassesWithoutAColourPreviewGrey defines its
        // own further types.
        for (const NodeTypeInfo* info : {&tovraPbr::nodeTypeInfo(), &tovraUber::nodeTypeInfo(),
                 &tovraColor::nodeTypeInfo()})
            ASSERT_EQ(define(*info), MS::kSuccess);
        ASSERT_EQ(define("tovraShadeProbe", MTypeId(0x7ff003u), ShadeProbe::creator, ShadeProbe::initialize),
            MS::kSuccess);
        tovra_host::newScene();
        // Both values outlive a test. ColourSourcesOfTheProbe ends with withColor false, and
        // without this reset a probe made by a later test would preview grey.
        ShadeProbe::computes = 0;
        ShadeProbe::withColor = true;
    }

    // Uses EXPECT because the function returns a value. After a failure the caller goes on with a
    // null node.
    static MObject make(const std::string& type, const std::string& name)
    {
        MObject node = tovra_host::createNode(type, name);
        EXPECT_FALSE(node.isNull()) << type;
        return node;
    }

    static MPlug plugOf(const MObject& node, const char* name)
    {
        return MFnDependencyNode(node).findPlug(MString(name), true);
    }
};

// Each light is paired with its logical index so that a case can leave gaps; an empty list means
// that no element is created.
struct LambertCase {
    const char* what;
    Vec color;
    Vec normal;
    std::vector<std::pair<unsigned int, Light>> lights;
    Vec expected;
};

// Unit length and along z, so a light in the same direction gives L.N = 1 and one in the opposite
// direction gives -1, which counts as 0.
const Vec kUp{0.0f, 0.0f, 1.0f};
const Vec kDown{0.0f, 0.0f, -1.0f};

// Expected values worked by hand: sum of ambient intensities and of diffuse
// intensities times the positive L.N, times the colour channel by channel.
const LambertCase kLambertCases[] = {
    {"one diffuse light along the normal", {0.8f, 0.2f, 0.2f}, kUp, {{0, {kUp, {1, 1, 1}, false, true}}},
        {0.8f, 0.2f, 0.2f}},
    {"the same light facing away", {0.8f, 0.2f, 0.2f}, kUp, {{0, {kDown, {1, 1, 1}, false, true}}}, {0, 0, 0}},
    {"an oblique coloured light", {0.5f, 1.0f, 1.0f}, kUp, {{0, {{0.0f, 0.6f, 0.8f}, {1.0f, 0.5f, 0.25f}, false, true}}},
        {0.4f, 0.4f, 0.2f}},
    {"an ambient light whatever its direction", {0.5f, 0.25f, 1.0f}, kUp,
        {{0, {kDown, {0.4f, 0.4f, 0.4f}, true, false}}}, {0.2f, 0.1f, 0.4f}},
    {"ambient and diffuse from one light", {0.6f, 0.6f, 0.6f}, kUp, {{0, {kUp, {0.5f, 0.5f, 0.5f}, true, true}}},
        {0.6f, 0.6f, 0.6f}},
    {"a light neither ambient nor diffuse", {1, 1, 1}, kUp, {{0, {kUp, {1, 1, 1}, false, false}}}, {0, 0, 0}},
    {"two lights at sparse indices", {0.5f, 0.5f, 0.5f}, kUp,
        {{0, {kUp, {1.0f, 0.0f, 0.0f}, false, true}}, {5, {kDown, {0.0f, 0.25f, 0.0f}, true, false}}},
        {0.5f, 0.125f, 0.0f}},
    {"a normal along x", {1, 1, 1}, {1.0f, 0.0f, 0.0f},
        {{0, {{0.5f, 0.0f, 0.0f}, {1, 1, 1}, false, true}}, {1, {kUp, {1, 1, 1}, false, true}}}, {0.5f, 0.5f, 0.5f}},
    {"no lights", {1, 1, 1}, kUp, {}, {0, 0, 0}},
};

// In the oblique case L.N is 0.8, so the light adds (0.8, 0.4, 0.2), and times the colour (0.5, 1,
// 1) that is (0.4, 0.4, 0.2). In the case along x the direction has length 0.5 and must be used as
// given: normalized, it would yield 1 and not 0.5.
TEST_F(SurfaceShaderInHost, UberShadesItsColourWithTheLights)
{
    const SurfaceShaderOutputs& block = tovraUber::surfaceOutputs();
    for (const LambertCase& c : kLambertCases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case removes the lights of the one before. Without it the last
        // case, which has none, would not be black.
        tovra_host::newScene();
        const MObject uber = make("tovraUber", "uber");
        setVec(plugOf(uber, "thinMedium_color"), c.color);
        setVec(MPlug(uber, block.normalCamera), c.normal);
        for (const auto& [index, light] : c.lights)
            setLight(uber, block, index, light);
        expectColor(readColor(uber), c.expected);
    }
}

// The light gives a factor of exactly 1, so outColor equals the colour that was chosen and each
// expectation names its source directly.
TEST_F(SurfaceShaderInHost, AConnectedViewportShaderWinsOverTheColour)
{
    const SurfaceShaderOutputs& block = tovraUber::surfaceOutputs();
    const MObject uber = make("tovraUber", "uber");
    const MObject swatch = make("tovraColor", "swatch");
    setVec(plugOf(uber, "thinMedium_color"), {1.0f, 0.0f, 0.0f});
    setVec(plugOf(uber, "vpshader"), {0.9f, 0.9f, 0.9f}); // unconnected: not used
    setVec(plugOf(swatch, "color"), {0.1f, 0.6f, 0.3f});
    setLight(uber, block, 0, {kUp, {1, 1, 1}, false, true});
    setVec(MPlug(uber, block.normalCamera), kUp);
    expectColor(readColor(uber), {1.0f, 0.0f, 0.0f});

    ASSERT_EQ(tovra_host::connect("swatch.outColor", "uber.vpshader"), MS::kSuccess);
    expectColor(readColor(uber), {0.1f, 0.6f, 0.3f});
    // A change upstream reaches the preview.
    setVec(plugOf(swatch, "color"), {0.2f, 0.2f, 0.8f});
    // The change has to travel from the swatch's color through its outColor and the connection to
    // uber.outColor. If it stopped on the way, the colour read before would be returned again.
    expectColor(readColor(uber), {0.2f, 0.2f, 0.8f});

    // What counts is the connection, not the value vpshader holds, so the shader's own red returns
    // as soon as the link is broken.
    ASSERT_EQ(tovra_host::disconnect("swatch.outColor", "uber.vpshader"), MS::kSuccess);
    expectColor(readColor(uber), {1.0f, 0.0f, 0.0f});
}

// The light factor of 1.8 is not clamped before it meets the colour: with the swatch connected,
// 1.8 x (0.5, 0.25, 0) gives (0.9, 0.45, 0).
TEST_F(SurfaceShaderInHost, PbrPreviewsGreyUnlessItsViewportShaderIsConnected)
{
    const SurfaceShaderOutputs& block = tovraPbr::surfaceOutputs();
    const MObject pbr = make("tovraPbr", "pbr");
    const MObject swatch = make("tovraColor", "swatch");
    // Its colour attribute names the colour map's file: no colour to preview.
    ASSERT_EQ(plugOf(pbr, "overrides_color").setValue(MString("/maps/albedo.png")), MS::kSuccess);
    setLight(pbr, block, 0, {{0.0f, 0.6f, 0.8f}, {1, 1, 1}, true, true});
    setVec(MPlug(pbr, block.normalCamera), kUp);
    expectColor(readColor(pbr), {0.9f, 0.9f, 0.9f}); // (1 + 0.8) x grey 0.5

    setVec(plugOf(swatch, "color"), {0.5f, 0.25f, 0.0f});
    ASSERT_EQ(tovra_host::connect("swatch.outColor", "pbr.vpshader"), MS::kSuccess);
    expectColor(readColor(pbr), {0.9f, 0.45f, 0.0f});
}

// Runs the four combinations of having a colour attribute and having a connected viewport shader.
// The connection wins in both of its cases, and grey appears when neither source exists.
TEST_F(SurfaceShaderInHost, ColourSourcesOfTheProbe)
{
    const SurfaceShaderOutputs& block = ShadeProbe::surfaceOutputs();
    struct Case {
        const char* what;
        bool withColor;
        bool connectViewport;
        Vec expected;
    };
    const Case cases[] = {
        {"own colour", true, false, {0.2f, 0.4f, 0.6f}},
        {"no colour attribute: grey", false, false, {0.5f, 0.5f, 0.5f}},
        {"connected viewport shader", true, true, {0.7f, 0.1f, 0.0f}},
        {"connected viewport shader without colour attribute", false, true, {0.7f, 0.1f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tovra_host::newScene();
        // Must precede make, because the creator reads it while the node is being built.
        ShadeProbe::withColor = c.withColor;
        const MObject probe = make("tovraShadeProbe", "probe");
        const MObject swatch = make("tovraColor", "swatch");
        // Set even in the cases without a colour attribute. The attribute's default is the same
        // 0.5 as the fallback grey, so another value is needed to show that it is being ignored.
        setVec(plugOf(probe, "color"), {0.2f, 0.4f, 0.6f});
        setVec(plugOf(swatch, "color"), {0.7f, 0.1f, 0.0f});
        if (c.connectViewport) {
            ASSERT_EQ(tovra_host::connect("swatch.outColor", "probe.vpshader"), MS::kSuccess);
        }
        setLight(probe, block, 0, {kUp, {1, 1, 1}, false, true});
        setVec(MPlug(probe, block.normalCamera), kUp);
        expectColor(readColor(probe), c.expected);
        EXPECT_EQ(ShadeProbe::lastStatus, MS::kSuccess);
    }
}

// An ambient light is used so that the normal has no effect and can stay unset. The first check,
// with a count of 0, shows that setting inputs alone computes nothing.
TEST_F(SurfaceShaderInHost, OutColorIsComputedWhenDirtyOnly)
{
    const SurfaceShaderOutputs& block = ShadeProbe::surfaceOutputs();
    const MObject probe = make("tovraShadeProbe", "probe");
    setVec(plugOf(probe, "color"), {1.0f, 0.5f, 0.25f});
    setLight(probe, block, 0, {kUp, {1, 1, 1}, true, false});
    ASSERT_EQ(ShadeProbe::computes, 0);

    expectColor(readColor(probe), {1.0f, 0.5f, 0.25f});
    EXPECT_EQ(ShadeProbe::computes, 1);
    expectColor(readColor(probe), {1.0f, 0.5f, 0.25f});
    EXPECT_EQ(ShadeProbe::computes, 1); // clean: answered from the node

    setLight(probe, block, 0, {kUp, {0.5f, 0.5f, 0.5f}, true, false});
    // Taken after the light has changed, so the checks below count the reads that follow and
    // nothing that setting the plugs may have caused.
    const int before = ShadeProbe::computes;
    // One channel alone computes and writes the whole colour.
    EXPECT_NEAR(plugOf(probe, "outColorG").asFloat(), 0.25f, 1e-6f);
    // Green is 0.5 x 0.5 = 0.25. That one compute must also clean red and blue, since reading them
    // afterwards leaves the count where it is.
    EXPECT_EQ(ShadeProbe::computes, before + 1);
    EXPECT_NEAR(plugOf(probe, "outColorR").asFloat(), 0.5f, 1e-6f);
    EXPECT_NEAR(plugOf(probe, "outColorB").asFloat(), 0.125f, 1e-6f);
    EXPECT_EQ(ShadeProbe::computes, before + 1);
}

// Reading uber pulls the probe through the connection: 0.5 x (0.8, 0.4, 0.2) is (0.4, 0.2, 0.1),
// and uber's ambient light of 1 passes it on unchanged. The probe computes once for all three
// channels.
TEST_F(SurfaceShaderInHost, ADownstreamShaderComputesItsSourceFirst)
{
    const SurfaceShaderOutputs& probeBlock = ShadeProbe::surfaceOutputs();
    const SurfaceShaderOutputs& uberBlock = tovraUber::surfaceOutputs();
    const MObject probe = make("tovraShadeProbe", "probe");
    const MObject uber = make("tovraUber", "uber");
    setVec(plugOf(probe, "color"), {0.8f, 0.4f, 0.2f});
    setLight(probe, probeBlock, 0, {kUp, {0.5f, 0.5f, 0.5f}, true, false});
    setLight(uber, uberBlock, 0, {kUp, {1, 1, 1}, true, false});
    ASSERT_EQ(tovra_host::connect("probe.outColor", "uber.vpshader"), MS::kSuccess);

    expectColor(readColor(uber), {0.4f, 0.2f, 0.1f});
    EXPECT_EQ(ShadeProbe::computes, 1);
}

TEST_F(SurfaceShaderInHost, OnlyOutColorAndItsChildrenAreComputed)
{
    const SurfaceShaderOutputs& block = ShadeProbe::surfaceOutputs();
    const MObject probe = make("tovraShadeProbe", "probe");
    auto* node = dynamic_cast<ShadeProbe*>(MFnDependencyNode(probe).userNode());
    ASSERT_NE(node, nullptr);

    MDataBlock detached; // belongs to no node: every call is refused
    const MPlug color = plugOf(probe, "color");
    // The qualified call goes past the probe's override, so it does not raise computes.
    // kUnknownParameter is how a Maya node says that it does not compute a plug.
    EXPECT_EQ(node->SurfaceShader::compute(color, detached), MS::kUnknownParameter);
    // shadeLambert cannot get its inputs from this block and has to report that through its
    // status.
    EXPECT_EQ(node->shadeLambert(color, detached, MFloatVector(1, 1, 1), block), MS::kInvalidParameter);
    MStatus status;
    detached.inputValue(block.normalCamera, &status);
    EXPECT_NE(status, MS::kSuccess);
    EXPECT_NE(detached.setClean(MPlug(probe, block.outColor)), MS::kSuccess);

    // Reading an input runs no compute.
    EXPECT_NEAR(plugOf(probe, "colorR").asFloat(), 0.5f, 1e-6f);
    // Also confirms that the direct calls above were not counted.
    EXPECT_EQ(ShadeProbe::computes, 0);
}

// A compute's data block: inputs answer their plugs, a child of a numeric
// compound shares its components, array elements come in logical order, and
// attributes of other node types are refused.
TEST_F(SurfaceShaderInHost, DataBlockOfACompute)
{
    const SurfaceShaderOutputs& block = ShadeProbe::surfaceOutputs();
    const MObject probe = make("tovraShadeProbe", "probe");
    setVec(MPlug(probe, block.normalCamera), {0.0f, 1.0f, 0.0f});
    // Index 7 is filled before index 2, so the order 2, 7 expected below can only come from
    // sorting by logical index, not from creation order.
    setLight(probe, block, 7, {{1, 2, 3}, {4, 5, 6}, true, false});
    setLight(probe, block, 2, {{7, 8, 9}, {1, 1, 1}, false, true});

    Vec normal{};
    float normalY = 0;
    std::vector<unsigned int> indices;
    std::vector<Vec> directions;
    std::vector<bool> ambient;
    MStatus arrayStatus, foreignStatus, openArrayStatus, pastEnd;
    // The checks run inside the compute because the data block is handed to it there. The results
    // go into locals captured by reference and are compared after the read.
    ShadeProbe::inspect = [&](MDataBlock& data, const SurfaceShaderOutputs& b) {
        MDataHandle n = data.inputValue(b.normalCamera);
        const MFloatVector v = n.asFloatVector();
        normal = {v.x, v.y, v.z};
        // Read through the parent's handle, this must give the y component of the same normal,
        // which is 1.
        normalY = n.child(b.normalCameraY).asFloat();
        MArrayDataHandle lights = data.inputArrayValue(b.lightDataArray, &arrayStatus);
        const unsigned int count = lights.elementCount();
        for (unsigned int i = 0; i < count; ++i) {
            indices.push_back(lights.elementIndex());
            MDataHandle e = lights.inputValue();
            const MFloatVector d = e.child(b.lightDirection).asFloatVector();
            directions.push_back({d.x, d.y, d.z});
            ambient.push_back(e.child(b.lightAmbient).asBool());
            // next is called only between elements, so the call after the loop is the first to
            // step past the end, and it must fail.
            if (i + 1 < count) {
                EXPECT_EQ(lights.next(), MS::kSuccess);
            }
        }
        EXPECT_EQ(lights.next(), MS::kFailure);
        lights.inputValue(&pastEnd);
        data.inputValue(b.lightDataArray, &openArrayStatus);
        // Both types have a normalCamera, but this handle belongs to tovraUber, so the probe's
        // block must refuse it although the name matches.
        data.inputValue(tovraUber::surfaceOutputs().normalCamera, &foreignStatus);
    };
    // The returned colour does not matter. The read is made because outColor is still dirty and so
    // runs the compute that calls inspect.
    readColor(probe);
    // Cleared before the test ends: the lambda refers to this function's locals, and a compute in
    // a later test would write to variables that no longer exist.
    ShadeProbe::inspect = nullptr;

    expectColor(normal, {0.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(normalY, 1.0f);
    EXPECT_EQ(arrayStatus, MS::kSuccess);
    EXPECT_EQ(indices, (std::vector<unsigned int>{2, 7}));
    // Stops the test before directions is indexed. It also catches the case where inspect did not
    // run, which would leave the vector empty.
    ASSERT_EQ(directions.size(), 2u);
    expectColor(directions[0], {7, 8, 9});
    expectColor(directions[1], {1, 2, 3});
    EXPECT_EQ(ambient, (std::vector<bool>{false, true}));
    EXPECT_NE(pastEnd, MS::kSuccess);
    EXPECT_NE(openArrayStatus, MS::kSuccess); // an array is read through inputArrayValue
    EXPECT_NE(foreignStatus, MS::kSuccess);
}

// The materials and textures whose own attributes are not defined yet carry
// the interface alone: no colour attribute, no vpshader, a grey preview.
TEST_F(SurfaceShaderInHost, ClassesWithoutAColourPreviewGrey)
{
    // Holds references, so the table can be built before the types are defined. The attributes in
    // a block are read after define has run.
    struct Case {
        const NodeTypeInfo& info;
        const SurfaceShaderOutputs& block;
        const char* shaded = "outColor"; // the output the interface shades
    };
    const Case cases[] = {
        {tovraNoise::nodeTypeInfo(), tovraNoise::surfaceOutputs()},
        {tovraLambert::nodeTypeInfo(), tovraLambert::surfaceOutputs()},
        {tovraBlendMaterial::nodeTypeInfo(), tovraBlendMaterial::surfaceOutputs()},
        // The flakes' interface is built on their normal output.
        {tovraFlakes::nodeTypeInfo(), tovraFlakes::surfaceOutputs(), "outNormal"},
    };
    for (const Case& c : cases) {
        const std::string type = c.info.mayaTypeName.asChar();
        SCOPED_TRACE(type);
        // SetUp does not define these types, so each is registered here, before a node of it is
        // made.
        ASSERT_EQ(define(c.info), MS::kSuccess);
        tovra_host::newScene();
        const MObject node = make(type, "shader");
        setVec(MPlug(node, c.block.normalCamera), kUp);
        setLight(node, c.block, 0, {{0.0f, 0.6f, 0.8f}, {1.0f, 0.5f, 0.0f}, false, true});
        // Points away from the normal on purpose: as an ambient light it still adds its full 0.2
        // to each channel.
        setLight(node, c.block, 1, {kDown, {0.2f, 0.2f, 0.2f}, true, false});
        expectColor(readColor(node, c.shaded), {0.5f, 0.3f, 0.1f}); // ((0.8, 0.4, 0) + 0.2) x 0.5
    }
}

// Checks both ways of getting an outColor: made by the interface for the probe, and supplied by
// the class for tovraUber and tovraPbr.
TEST_F(SurfaceShaderInHost, TheInterfaceMakesAnOutColorWhenTheClassHasNone)
{
    // The probe hands the interface no colour output of its own.
    const SurfaceShaderOutputs& block = ShadeProbe::surfaceOutputs();
    ASSERT_FALSE(block.outColor.isNull());
    MFnNumericAttribute outColor(block.outColor);
    EXPECT_EQ(std::string(outColor.name().asChar()), "outColor");
    EXPECT_FALSE(outColor.isHidden());
    EXPECT_TRUE(outColor.isReadable());
    EXPECT_FALSE(outColor.isWritable());
    const MObject channels[] = {block.outColorR, block.outColorG, block.outColorB};
    const char* const names[] = {"R", "G", "B"};
    // The channels can be read one at a time but not connected, so a connection has to take the
    // whole colour. The last check ties each block member to the child at the same position, which
    // keeps R, G and B in order.
    for (int i = 0; i < 3; ++i) {
        MFnAttribute channel(channels[i]);
        EXPECT_FALSE(channel.isConnectable()) << i;
        EXPECT_EQ(std::string(channel.niceNameOverride().asChar()), names[i]);
        EXPECT_TRUE(outColor.child(static_cast<unsigned int>(i)) == channels[i]);
    }
    // A class that hands its own colour output keeps it: the block points at it.
    EXPECT_TRUE(tovraUber::surfaceOutputs().outColor == tovraUber::attribute("outColor"));
    // Compares attribute objects, not names, so a second attribute that was also called outColor
    // would fail.
    EXPECT_TRUE(tovraPbr::surfaceOutputs().outColor == tovraPbr::attribute("outColor"));
}

} // namespace
} // namespace ox::tovra_maya::nodes
