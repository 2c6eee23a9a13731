// Node creation: definitions, legal and unique names, removal checks and
// clearing the scene.

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

// Checks how a scene registers node types and how it makes, names, protects and drops nodes. A
// definition is itself a Node: inputs added to what defineNode returns become part of the template
// that createNode copies. Each test builds its own Scene, because definitions, nodes and the name
// registry live there and would change the results of another test. Where a call is refused, the
// test reads an empty Node as false and, if the wording matters, finds the message through a
// LogCapture.
TEST(SceneDefs, DefineNodeRefusesIllegalAndCaseFoldedDuplicateNames)
{
    Scene scene;
    ASSERT_TRUE(scene.defineNode("metal"));
    struct Case {
        const char* type;
        const char* message;
    };
    const Case cases[] = {
        {"", "Cannot define node with illegal (not valid C identifier) type name: ''."},
        {"2d", "Cannot define node with illegal (not valid C identifier) type name: '2d'."},
        {"my type", "Cannot define node with illegal (not valid C identifier) type name: 'my type'."},
        {"metal", "Cannot redefine existing node type 'metal'."},
        {"Metal", "Cannot redefine existing node type 'Metal'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new capture for each case keeps the message of one refusal from satisfying the check
        // of the next.
        LogCapture log;
        EXPECT_FALSE(scene.defineNode(c.type));
        EXPECT_TRUE(log.has(c.message));
    }
    EXPECT_EQ(scene.defCount(), 1u);
    // Lookup is exact even though definition is case-blind.
    EXPECT_TRUE(scene.findDef("metal"));
    EXPECT_FALSE(scene.findDef("Metal"));
}

TEST(SceneDefs, FreshDefinitionHasBaseNodeAndOneNameInput)
{
    Scene scene;
    // Index 0 is already out of range in an empty scene and gives an empty Node. The same holds
    // below for defCount(), one past the last definition.
    EXPECT_FALSE(scene.findDef(u64(0)));
    Node def = scene.defineNode("lamp");
    ASSERT_TRUE(def);
    EXPECT_EQ(def.type(), String("lamp"));
    EXPECT_EQ(def.name(), String("lamp"));
    EXPECT_TRUE(def.bases().equalTo(StringVector{"node"}));
    ASSERT_EQ(def.inputCount(), 1u);
    EXPECT_EQ(def.input(u64(0)).name(), String("name"));
    EXPECT_EQ(def.input(u64(0)).type(), AttrType::String);
    EXPECT_NE(implOf(def)->m_inputs[0]->attrInfo(), nullptr);
    EXPECT_TRUE(scene.findDef(u64(0)) == def);
    EXPECT_FALSE(scene.findDef(scene.defCount()));

    // The ten categories are there although lamp is the sole definition, and their order counts,
    // since the first and last are checked.
    const StringVector categories = scene.defCategories();
    ASSERT_EQ(categories.size(), 10u);
    EXPECT_EQ(categories.front(), String("environment"));
    EXPECT_EQ(categories.back(), String("misc."));
}

TEST(SceneDefs, ClearDefsKeepsExistingNodesWorking)
{
    Scene scene;
    scene.defineNode("lamp").createInput("power", AttrType::Real);
    Node lamp = scene.createNode("lamp");
    scene.defineNode("camera");
    // Returns how many definitions went: lamp and camera make 2. The lamp node made before keeps
    // its own power input, so it can still be written and read.
    EXPECT_EQ(scene.clearDefs(), 2u);
    EXPECT_EQ(scene.defCount(), 0u);
    EXPECT_TRUE(scene.nodeTypes().empty());
    lamp.input("power") = 2.5;
    EXPECT_DOUBLE_EQ(lamp.input("power").asReal(), 2.5);
    EXPECT_TRUE(lamp.scene());
}

TEST(SceneNodes, CreateNodeCopiesTheDefinitionAndDefinesUnknownTypes)
{
    Scene scene;
    scene.defineNode("lamp").createInput("power", AttrType::Real);
    Node lamp = scene.createNode("lamp", "key");
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp.type(), String("lamp"));
    EXPECT_TRUE(lamp.hasInput("power", AttrType::Real));
    EXPECT_TRUE(lamp.scene() == scene);

    // A legal type without a definition becomes a type of its own.
    Node odd = scene.createNode("gizmo");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(scene.findDef("gizmo"));
    // The one input is the name input that a fresh definition starts with.
    EXPECT_EQ(odd.inputCount(), 1u);

    LogCapture log;
    EXPECT_FALSE(scene.createNode("no such type"));
    // The two are lamp and gizmo; the refused type, illegal for its spaces, left no node behind.
    EXPECT_EQ(scene.nodeCount(), 2u);
}

TEST(SceneNodes, TakenNamesGetTheNextNumberAfterTheirOwn)
{
    Scene scene;
    scene.defineNode("lamp");
    struct Step {
        const char* asked;
        const char* given;
    };
    // Rows run in order in one scene, so each depends on the names taken before it. An empty
    // request uses the type name. lamp007 is free and keeps its zeros, but it holds number 7, so
    // lamp7 moves on to lamp8. The plain lamp then gets lamp2, following lamp1 rather than the
    // highest number in use.
    const Step steps[] = {
        {"", "lamp"},         {"", "lamp0"},        {"", "lamp1"},     {"lamp5", "lamp5"},
        {"lamp5", "lamp6"},   {"lamp007", "lamp007"}, {"lamp7", "lamp8"}, {"lamp", "lamp2"},
        {"light9", "light9"}, {"light9", "light10"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.asked);
        Node node = scene.createNode("lamp", s.asked);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.name(), String(s.given));
        EXPECT_TRUE(scene.findNode(s.given) == node);
    }
}

TEST(SceneNodes, IllegalNamesBecomeIdentifiersWithAWarning)
{
    Scene scene;
    scene.defineNode("lamp");
    struct Case {
        const char* asked;
        const char* display;
        const char* name;
        const char* shown;
    };
    // A space turns into an underscore and a leading digit gets one in front. The text asked for
    // lives on as the display name unless one is given, as with Rim.
    const Case cases[] = {
        {"key light", "", "key_light", "key light"},
        {"2nd", "", "_2nd", "2nd"},
        {"rim light", "Rim", "rim_light", "Rim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        LogCapture log;
        Node node = scene.createNode("lamp", c.asked, c.display);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.name(), String(c.name));
        EXPECT_EQ(node.displayName(), String(c.shown));
        const std::string warning = std::string("Cannot create node with illegal name '") + c.asked +
                                    "', using '" + c.name + "' instead.";
        EXPECT_TRUE(log.has(warning));
    }
}

TEST(SceneNodes, ReadingKeepsNamesAsWritten)
{
    Scene scene;
    scene.defineNode("lamp");
    Node first = scene.createNode("lamp", "lamp");
    // While this is nonzero a taken name is neither changed nor refused, so two nodes called lamp
    // exist and lookup by name finds the later one.
    implOf(scene)->reading = 1;
    Node second = scene.createNode("lamp", "lamp");
    implOf(scene)->reading = 0;
    EXPECT_EQ(second.name(), String("lamp"));
    EXPECT_EQ(scene.nodeCount(), 2u);
    EXPECT_TRUE(scene.findNode("lamp") == second);
}

TEST(SceneNodes, CanRemoveNodeProtectsTheRenderState)
{
    Scene scene;
    Skeleton sk = makeSkeleton(scene);
    Node material = scene.createNode("material", "shiny");
    Node fallback = scene.createNode("material", "fallback");
    // This link is what protects fallback; shiny has the same type but no link, and may be
    // removed.
    sk.settings.input("defaultMaterial") = fallback;

    for (const Node& n : {sk.global, sk.state, sk.world, sk.settings, fallback}) {
        SCOPED_TRACE(n.name().buf());
        // canRemoveNode is false for an empty Node too, so without this check a missing skeleton
        // node would pass unnoticed.
        ASSERT_TRUE(n);
        EXPECT_FALSE(scene.canRemoveNode(n));
    }
    EXPECT_TRUE(scene.canRemoveNode(material));
    EXPECT_FALSE(scene.canRemoveNode(Node()));
}

TEST(SceneNodes, ClearNodesDropsEverythingAndFreesTheNames)
{
    Scene scene;
    scene.defineNode("lamp");
    scene.enableUndo();
    Node held = scene.createNode("lamp");
    scene.createNode("lamp");
    scene.createNode("lamp");
    Recorder recorder;
    // Subscribing after the three nodes are made keeps their creation out of the recorded events.
    scene.subscribe(&recorder);
    const StringVector undoBefore = scene.undoList();

    EXPECT_EQ(scene.clearNodes(false), 3u);
    EXPECT_EQ(scene.nodeCount(), 0u);
    EXPECT_FALSE(scene.findNode("lamp"));
    // Only the batch brackets are announced; nothing is added to the history.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin events", "end events"}));
    EXPECT_TRUE(scene.undoList().equalTo(undoBefore));
    // A node held by the application survives, detached.
    EXPECT_FALSE(held.scene());
    // The name registry starts over.
    EXPECT_EQ(scene.createNode("lamp").name(), String("lamp"));
}
