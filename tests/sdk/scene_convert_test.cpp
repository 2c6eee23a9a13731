// Node conversion: values and connections carried to the replacement, its
// place taken in the graph, observers told, and one undo step.

#include <algorithm>

#include <gtest/gtest.h>

#include "attributes/output.h"
#include "graph/scene_convert.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

// Old and new types share some inputs; each has some of its own.
void defineConvertTypes(Scene& scene)
{
    // Definitions belong to the scene they are made in, so a test with a second scene has to call
    // this again for it before creating nodes of these types.
    Node from = scene.defineNode("oldLight");
    from.createInput("count", AttrType::Int);
    from.createInput("amount", AttrType::Real);
    from.createInput("color", AttrType::Rgba);
    from.createInput("onlyOld", AttrType::Real);
    from.createInput("preview", AttrType::Real);
    from.createInput("target", AttrType::Node);
    from.createOutput("out", AttrType::Real);
    // Has no counterpart in newLight, so whatever it drives loses its connection when the node is
    // converted.
    from.createOutput("oldOut", AttrType::Real);

    Node to = scene.defineNode("newLight");
    to.createInput("count", AttrType::Real);  // Int carries into Real
    to.createInput("amount", AttrType::Bool); // Real does not carry into Bool
    to.createInput("color", AttrType::Rgba);
    to.createInput("preview", AttrType::Real);
    to.createInput("target", AttrType::Node);
    to.createOutput("out", AttrType::Real);

    Node src = scene.defineNode("source");
    // Real on purpose: it can drive the Int and Real forms of "count", but not the Bool form of
    // "amount" in newLight.
    src.createOutput("out", AttrType::Real);
    Node user = scene.defineNode("user");
    user.createInput("light", AttrType::Node);
    user.createInput("a", AttrType::Real);
    user.createInput("b", AttrType::Real);
}

// Records the node events in order.
class ConvertRecorder : public SceneObserver {
public:
    void onNodeAdded(Node node) override { events.push_back("added " + std::string(node.name().buf())); }
    void onNodeRemoved(Node node) override { events.push_back("removed " + std::string(node.name().buf())); }
    // Reads the names of both nodes inside the callback, so the recorded text also shows that the
    // old node still answers to its name while the conversion is being announced.
    void onNodeConverted(Node from, Node to) override
    {
        events.push_back("converted " + std::string(from.name().buf()) + " " + std::string(to.name().buf()));
    }
    std::vector<std::string> events;
};

// A small graph with the old node in the middle: src feeds it, and user both refers to it and
// reads its outputs. The scene is declared before the handles, so it exists before they are
// assigned and is destroyed after them.
struct ConvertScene {
    Scene scene;
    Node light;
    Node src;
    Node user;
    ConvertScene()
    {
        defineConvertTypes(scene);
        src = scene.createNode("source", "src");
        // The third argument is the display name. It differs from the node name so that tests can
        // tell them apart: the display name "Key" is carried over, while the name "lamp" is not.
        light = scene.createNode("oldLight", "lamp", "Key");
        light.input("count") = 3;
        light.input("amount") = 0.75;
        light.input("onlyOld") = 5.0;
        // Both types declare this input as Real, so the value type alone would let 9.0 through. It
        // must differ from the default 0.0 for a test to see that it was left behind.
        light.input("preview") = 9.0;
        light.input("target") = src;
        // "amount" now has a stored value and a connection, so one refused input covers the loss
        // of both.
        EXPECT_TRUE(light.input("amount").connect(src.output("out")));
        // Created on the node and not in its type, which is what separates it from "onlyOld" when
        // the conversion decides what to keep.
        light.createInput("extra", AttrType::Real) = 1.25;
        user = scene.createNode("user", "user");
        // A reference to the node itself, unlike the two output connections below. The conversion
        // has to redirect both kinds of link.
        user.input("light") = light;
        EXPECT_TRUE(user.input("a").connect(light.output("out")));
        EXPECT_TRUE(user.input("b").connect(light.output("oldOut")));
    }
    impl::Scene* impl() { return implOf(scene); }
};

} // namespace

// Checks the type rule on its own, without a scene. Acceptance is not symmetric: Real goes into
// Rgba, but Rgba does not go into Real. Nor do numeric types behave alike: Real goes into Int but
// not into Bool, although Bool goes into UInt.
TEST(SceneConvert, AcceptedValueTypes)
{
    struct Case {
        AttrType from;
        AttrType to;
        bool accepted;
    };
    const Case cases[] = {
        {AttrType::Int, AttrType::Real, true},    {AttrType::Bool, AttrType::UInt, true},
        {AttrType::UInt, AttrType::Vec3, false},  {AttrType::Real, AttrType::Bool, false},
        {AttrType::Real, AttrType::Rgba, true},   {AttrType::Real, AttrType::Int, true},
        {AttrType::Vec3, AttrType::Quat, true},   {AttrType::Rgba, AttrType::Real, false},
        {AttrType::Mat3, AttrType::Mat4, true},   {AttrType::Mat4, AttrType::Vec4, false},
        {AttrType::String, AttrType::String, true}, {AttrType::String, AttrType::Node, false},
        {AttrType::Node, AttrType::Node, true},   {AttrType::Array, AttrType::Object, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(attrTypeName(c.from)) + " -> " + attrTypeName(c.to));
        EXPECT_EQ(impl::conversionAccepts(c.from, c.to), c.accepted);
    }
}

TEST(SceneConvert, ReplacementCarriesValuesConnectionsAndReferences)
{
    ConvertScene s;
    // The new type's own name is taken: the replacement counts on.
    s.scene.createNode("newLight", "newLight");
    // The conversion returns a new node and s.light stays a handle to the old one, so the checks
    // below must use the returned handle.
    Node converted = s.impl()->convertNode(s.light, String("newLight"));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted.type(), String("newLight"));
    EXPECT_EQ(converted.name(), String("newLight0"));
    EXPECT_FALSE(s.scene.findNode("lamp"));
    EXPECT_FALSE(s.light.scene() && s.scene.nodeNames().contains("lamp"));

    EXPECT_EQ(converted.displayName(), String("Key"));
    // The old input held the Int 3, which reads back as 3.0 through the new Real input.
    EXPECT_DOUBLE_EQ(converted.input("count").asReal(), 3.0);
    // Real into Bool is refused: the value stays the default and the
    // connection is not carried either.
    EXPECT_FALSE(converted.input("amount").asBool());
    EXPECT_FALSE(converted.input("amount").connected());
    EXPECT_TRUE(converted.input("target").asNode() == s.src);
    // Dropped: only the old type defines it. Kept: added to the node itself.
    EXPECT_FALSE(converted.hasInput("onlyOld"));
    ASSERT_TRUE(converted.hasInput("extra", AttrType::Real));
    EXPECT_DOUBLE_EQ(converted.input("extra").asReal(), 1.25);
    // "preview" keeps the new node's default.
    EXPECT_DOUBLE_EQ(converted.input("preview").asReal(), 0.0);

    // Downstream: the output the new type has moves, the other is cut.
    ASSERT_TRUE(s.user.input("a").connected());
    EXPECT_TRUE(s.user.input("a").output().node() == converted);
    EXPECT_FALSE(s.user.input("b").connected());
    EXPECT_TRUE(s.user.input("light").asNode() == converted);
}

TEST(SceneConvert, UpstreamConnectionOfSharedInputIsCarried)
{
    // Builds its own graph because the upstream connection in ConvertScene ends at "amount", which
    // the new type refuses. "count" is accepted, so here the connection must survive the change
    // from Int to Real.
    Scene scene;
    defineConvertTypes(scene);
    Node src = scene.createNode("source", "src");
    Node light = scene.createNode("oldLight", "lamp");
    ASSERT_TRUE(light.input("count").connect(src.output("out")));
    Node converted = implOf(scene)->convertNode(light, String("newLight"));
    ASSERT_TRUE(converted);
    ASSERT_TRUE(converted.input("count").connected());
    EXPECT_TRUE(converted.input("count").output().node() == src);
    // With no other node called "newLight", the replacement gets the bare type name and no number.
    EXPECT_EQ(converted.name(), String("newLight"));
}

TEST(SceneConvert, RefusalsLogAndLeaveTheSceneAlone)
{
    ConvertScene s;
    Scene other;
    defineConvertTypes(other);
    Node foreign = other.createNode("oldLight", "far");
    Node orphan;
    {
        // The inner scope destroys this scene while orphan still holds its node. That gives a
        // non-null node without a parent scene, a separate case from the null node.
        Scene gone;
        defineConvertTypes(gone);
        orphan = gone.createNode("oldLight", "lost");
    }
    // Scene ids are given out at run time, so the expected text is put together from the two live
    // scenes.
    const std::string foreignMessage = "Cannot convert far from scene " + std::to_string(implOf(other)->id) +
                                       " in scene " + std::to_string(s.impl()->id) + ".";
    struct Case {
        Node node;
        const char* type;
        std::string message;
    };
    const Case cases[] = {
        {Node(), "newLight", "Cannot convert null node to type 'newLight'."},
        {orphan, "newLight", "Cannot convert lost, as it has no parent scene."},
        {foreign, "newLight", foreignMessage},
        {s.light, "noSuchType", "Cannot convert lamp to unknown node type 'noSuchType'."},
    };
    // Undo is switched on and cleared after the graph is built, so a step found below could come
    // only from the refused conversions.
    s.scene.enableUndo();
    s.scene.clearUndo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh capture for each case, so a message logged for an earlier case cannot satisfy
        // this one.
        LogCapture log;
        EXPECT_FALSE(s.impl()->convertNode(c.node, String(c.type)));
        EXPECT_TRUE(log.has(c.message));
    }
    // The nodes are src, lamp and user. Type definitions are not counted, and a refused conversion
    // must not leave a half-made replacement behind.
    EXPECT_EQ(s.scene.nodeCount(), 3u);
    EXPECT_TRUE(s.scene.findNode("lamp") == s.light);
    EXPECT_FALSE(s.scene.canUndo());
    // An early return must not leave a group open, or later edits would be gathered into it.
    EXPECT_FALSE(s.scene.inUndoGroup());
    EXPECT_FALSE(s.scene.inEventGroup());
}

TEST(SceneConvert, SameTypeGivesTheNodeBackAndRecordsNothing)
{
    ConvertScene s;
    s.scene.enableUndo();
    s.scene.clearUndo();
    ConvertRecorder recorder;
    s.scene.subscribe(&recorder);
    Node same = s.impl()->convertNode(s.light, String("oldLight"));
    // The recorder is declared after the scene and so is destroyed first; it has to be
    // unsubscribed before that.
    s.scene.unsubscribe(&recorder);
    EXPECT_TRUE(same == s.light);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(s.scene.canUndo());
}

TEST(SceneConvert, ObserversHearTheConversionBeforeTheRemovalAndUndoIsOneStep)
{
    ConvertScene s;
    s.scene.enableUndo();
    s.scene.clearUndo();
    ConvertRecorder recorder;
    s.scene.subscribe(&recorder);
    Node converted = s.impl()->convertNode(s.light, String("newLight"));
    ASSERT_TRUE(converted);
    s.scene.unsubscribe(&recorder);

    // The replacement is added first and the old node removed last, so in the middle event an
    // observer can move its own data from one to the other while both exist.
    const std::vector<std::string> expected = {"added newLight", "converted lamp newLight", "removed lamp"};
    EXPECT_EQ(recorder.events, expected);

    // Adding, rewiring and removing must collapse into a single step, otherwise undo(1) would stop
    // in a half-converted graph.
    ASSERT_EQ(s.scene.undoList().size(), 1u);
    // The label names the type the step leads to: undoing goes back to Old Light, and the redo
    // label below names New Light. It uses the display name "Key", not "lamp".
    EXPECT_STREQ(s.scene.undoList()[0].buf(), "Convert Key to Old Light");
    ASSERT_TRUE(s.scene.undo(1));
    // Undo brings back the same node, not a copy, so handles taken before the conversion compare
    // equal again.
    EXPECT_TRUE(s.scene.findNode("lamp") == s.light);
    EXPECT_FALSE(s.scene.findNode("newLight"));
    EXPECT_TRUE(s.user.input("light").asNode() == s.light);
    ASSERT_TRUE(s.user.input("a").connected());
    EXPECT_TRUE(s.user.input("a").output().node() == s.light);
    // The conversion had cut this connection, as newLight has no "oldOut"; undo must restore it
    // too.
    EXPECT_TRUE(s.user.input("b").connected());
    EXPECT_STREQ(s.scene.redoList()[0].buf(), "Convert Key to New Light");

    ASSERT_TRUE(s.scene.redo(1));
    EXPECT_FALSE(s.scene.findNode("lamp"));
    // Redo likewise reinstates the replacement made the first time, so the handle from before the
    // undo still matches.
    EXPECT_TRUE(s.user.input("light").asNode() == converted);
}

TEST(SceneConvert, NodeConvertToForwardsToTheScene)
{
    ConvertScene s;
    impl::Node* converted = implOf(s.light)->convertTo(String("newLight"));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->type(), String("newLight"));
    EXPECT_TRUE(s.user.input("light").asNode() == Node(converted));
}

// The choice goes by name and type, not by creation order: "a" creates "reflectance" first, yet
// "color" wins.
TEST(SceneConvert, PrimaryColourPreference)
{
    Scene scene;
    Node a = scene.defineNode("a");
    a.createInput("reflectance", AttrType::Rgba);
    a.createInput("color", AttrType::Rgba);
    Node b = scene.defineNode("b");
    b.createInput("color", AttrType::Real); // wrong type: passed over
    b.createInput("transmittance", AttrType::Rgba);
    Node c = scene.defineNode("c");
    // The implementation's createInput returns the new input, which allows a nested "base.color"
    // to be declared in one chain.
    implOf(c)->createInput(String("base"), AttrType::Object)->createInput(String("color"), AttrType::Rgba);
    // An object called "base" without a colour inside must give no result, not the object itself.
    scene.defineNode("d").createInput("base", AttrType::Object);

    struct Case {
        const char* type;
        const char* path; // "" for none
    };
    const Case cases[] = {{"a", "color"}, {"b", "transmittance"}, {"c", "base.color"}, {"d", ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        Node n = scene.createNode(k.type);
        impl::Input* in = impl::primaryColorInput(implOf(n));
        if (!*k.path) {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        ASSERT_NE(in, nullptr);
        // The node was created without a name and takes its type's, so the full path for "c" is
        // "c.base.color".
        EXPECT_EQ(in->path(), String(k.type) + "." + k.path);
    }
    EXPECT_EQ(impl::primaryColorInput(nullptr), nullptr);
}

// Built-in materials: a principled material with a normal map becomes a PBR
// material.
class SceneConvertMaterials : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on the
    // built-in types being there.
    void SetUp() override { ASSERT_TRUE(implOf(scene)->loadDefs(String())); }
    Scene scene;
};

TEST_F(SceneConvertMaterials, PrincipledToPbrCarriesNormalMapAndSpecular)
{
    Node principled = scene.createNode("principled", "mat");
    Node normalMap = scene.createNode("normalMap", "bumps");
    normalMap.input("flipGreen") = false; // the PBR default is true
    normalMap.input("strength") = 0.5;
    ASSERT_TRUE(principled.hasInput("normal"));
    ASSERT_TRUE(principled.input("normal").connect(normalMap.output("outNormal")));
    // The input sits inside the "specular" object, so it is looked up by dotted path on the
    // implementation and then wrapped in a public handle.
    Input ior = Input(implOf(principled)->findInput(String("specular.ior")));
    ASSERT_TRUE(ior);
    ior = 1.5;

    Node pbr = implOf(scene)->convertNode(principled, String("pbr"));
    ASSERT_TRUE(pbr);
    EXPECT_EQ(pbr.name(), String("pbr"));
    EXPECT_FALSE(pbr.input("normalFlipGreen").asBool());
    EXPECT_DOUBLE_EQ(pbr.input("normalStrength").asReal(), 0.5);
    // The normal map node is not wired to the replacement; its settings end up in the material's
    // own normalFlipGreen and normalStrength inputs.
    EXPECT_FALSE(pbr.input("normal").connected());
    // The expected value agrees with the common convention where reflectance is 0.08 times
    // specularity: ior 1.5 gives (0.5 / 2.5) squared = 0.04, and 0.04 / 0.08 = 0.5. A tolerance
    // allows for rounding.
    EXPECT_NEAR(pbr.input("specularity").asReal(), 0.5, 1e-12);
    EXPECT_FALSE(scene.findNode("mat"));
}

TEST_F(SceneConvertMaterials, PrincipledToPbrTakesTheBaseColourTexture)
{
    Node principled = scene.createNode("principled", "mat");
    Node tex = scene.createNode("fileTexture", "wood");
    ASSERT_TRUE(implOf(tex)->isPath());
    // Folder, file name and extension are given separately and read back joined, as
    // "/textures/oak.png".
    implOf(tex)->setPath(String("/textures"), String("oak"), String(".png"));
    Node uvSource = scene.createNode("texform", "uvs");
    Input color = Input(implOf(principled)->findInput(String("base.color")));
    ASSERT_TRUE(color);
    ASSERT_GT(implOf(tex)->outputCount(), 0u);
    impl::Output* out = nullptr;
    // Searches by type instead of naming the output; the !out condition stops at the first Rgba
    // one.
    for (u64 i = 0; i < implOf(tex)->outputCount() && !out; ++i)
        if (implOf(tex)->output(i)->type() == AttrType::Rgba)
            out = implOf(tex)->output(i);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(color.connect(Output(static_cast<interfaces::IOutput*>(out))));
    // The coordinates feed the texture, not the material, so the conversion has to look one node
    // upstream to find them.
    ASSERT_TRUE(tex.input("uvCoord").connect(uvSource.output("outUV")));

    Node pbr = implOf(scene)->convertNode(principled, String("pbr"));
    ASSERT_TRUE(pbr);
    // The material takes over the file path itself, in place of a connection to the texture node.
    EXPECT_EQ(implOf(pbr)->asPath(), String("/textures/oak.png"));
    // The PBR material reads its maps with the texture's coordinates.
    ASSERT_TRUE(pbr.input("uvCoord").connected());
    EXPECT_TRUE(pbr.input("uvCoord").output().node() == uvSource);
}
