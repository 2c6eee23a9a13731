// Lookups and listings: exact names, the three listing orders, input paths,
// and path queries before instance paths exist.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

// The framework builds a new fixture for each test, so one test's edits to the scene or its rename
// table cannot reach another.
class SceneLookup : public ::testing::Test {
protected:
    // The order of the four createNode calls is part of the fixture, as the listing tests expect
    // tex, mat, base, glassy.
    void SetUp() override
    {
        scene.defineNode("texture").createOutput("color", AttrType::Rgba);
        Node material = defineWithLinks(scene, "material", {"layer"});
        material.createInput("color", AttrType::Rgba);
        Node glass = scene.defineNode("glass");
        // Makes glass a type derived from material, which is why glassy appears when materials are
        // listed.
        implOf(glass)->m_bases.push_back("material");
        tex = scene.createNode("texture", "tex");
        mat = scene.createNode("material", "mat");
        base = scene.createNode("material", "base");
        glassy = scene.createNode("glass", "glassy");
        // mat depends on base (node value) and on tex (connection).
        mat.input("layer") = base;
        mat.input("color").connect(tex.output("color"));
    }

    Scene scene;
    Node tex, mat, base, glassy;
};

} // namespace

TEST_F(SceneLookup, FindNodeIsExact)
{
    EXPECT_TRUE(scene.findNode("mat") == mat);
    // Case counts, so "Mat" does not find "mat".
    EXPECT_FALSE(scene.findNode("Mat"));
    EXPECT_FALSE(scene.findNode(""));
    EXPECT_FALSE(scene.findNode("nothing"));
}

TEST_F(SceneLookup, FindNodeFollowsRenamesOnlyInsideABatch)
{
    impl::Scene* s = implOf(scene);
    // The table maps an old name to a new one. While no batch is running the entry is ignored and
    // "tex" still finds the node of that name.
    s->renames.set("tex", "base");
    EXPECT_TRUE(scene.findNode("tex") == tex);
    s->renaming = 1;
    EXPECT_TRUE(scene.findNode("tex") == base);
    // The flag and the table are put back by hand, since nothing else in the test ends the batch.
    s->renaming = 0;
    s->renames.clear();
}

TEST_F(SceneLookup, FindNodesKeepsTheGivenOrderOrSortsByDependency)
{
    struct Case {
        StringVector names;
        bool sorted;
        bool withDependencies;
        StringVector expected;
    };
    // Names that match nothing are dropped without a gap. Dependencies are added only when sorting
    // is asked for too: {"mat", "tex"} unsorted stays as it is, while {"mat"} sorted with
    // dependencies becomes base, tex, mat.
    const Case cases[] = {
        {{"mat", "missing", "tex"}, false, false, {"mat", "tex"}},
        {{"mat", "tex"}, false, true, {"mat", "tex"}},
        {{"mat"}, true, false, {"mat"}},
        {{"mat"}, true, true, {"base", "tex", "mat"}},
        {{"mat", "tex"}, true, false, {"tex", "mat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(",").buf());
        NodeVector found = scene.findNodes(c.names, c.sorted, c.withDependencies);
        EXPECT_TRUE(found.names().equalTo(c.expected)) << found.names().join(",").buf();
    }
}

TEST_F(SceneLookup, NodeNamesAreInCreationOrderAndIncludeDerivedTypes)
{
    EXPECT_TRUE(scene.nodeNames("").equalTo(StringVector{"tex", "mat", "base", "glassy"}));
    EXPECT_TRUE(scene.nodeNames("material").equalTo(StringVector{"mat", "base", "glassy"}));
    // The order of the types asked for does not matter: glass comes first in the list, yet tex was
    // created first and leads the result.
    EXPECT_TRUE(scene.nodeNames(StringVector{"glass", "texture"}).equalTo(StringVector{"tex", "glassy"}));
    EXPECT_TRUE(scene.nodeNames("light").empty());
}

TEST_F(SceneLookup, NodesListInNameIndexOrder)
{
    // Bucket order: by the low byte of the name's hash, then insertion order.
    std::vector<Node> expected = {tex, mat, base, glassy};
    // The sort has to be stable: names whose hashes share the low byte, such as 0x1207 and 0x3407,
    // must keep their creation order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Node& a, const Node& b) { return (a.name().hash() & 0xff) < (b.name().hash() & 0xff); });
    StringVector expectedNames;
    for (const Node& n : expected)
        expectedNames.push_back(n.name());
    EXPECT_TRUE(scene.nodes("", false).names().equalTo(expectedNames));

    NodeVector materials = scene.nodes("material", false);
    // The three are mat, base and glassy, the last through its base type.
    EXPECT_EQ(materials.size(), 3u);
    EXPECT_FALSE(materials.contains(tex));

    // Sorted: every node after what it depends on.
    const StringVector sorted = scene.nodes("", true).names();
    // Only the pairs that depend on each other are compared. Nothing links base and tex, so their
    // mutual order is left open.
    EXPECT_LT(sorted.find("base"), sorted.find("mat"));
    EXPECT_LT(sorted.find("tex"), sorted.find("mat"));
}

TEST_F(SceneLookup, ParseInputPathResolvesThroughTheNamedNode)
{
    Input color = scene.parseInputPath("mat.color");
    ASSERT_TRUE(color);
    EXPECT_TRUE(color.node() == mat);
    EXPECT_EQ(color.name(), String("color"));

    // Covers the two failing lookups only. An empty path and an unknown node both give an empty
    // input, and neither writes a message.
    LogCapture log;
    EXPECT_FALSE(scene.parseInputPath(""));
    EXPECT_FALSE(scene.parseInputPath("ghost.color"));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(SceneLookup, PathQueriesAreEmptyWithoutInstancePaths)
{
    // A scene without instance paths answers these queries with empty results, and firstPathTo
    // with a value that tests as false, even for a node that exists such as "mat".
    EXPECT_TRUE(scene.paths("mesh").empty());
    EXPECT_TRUE(scene.pathsTo("mat").empty());
    EXPECT_FALSE(scene.firstPathTo("mat"));
}
