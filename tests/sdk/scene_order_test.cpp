// Pinned results of the scene walks: dependency orders, listings and the scene
// hash of one small scene with shared nodes, arrays, connections and a node
// nobody refers to. Saved render states store the hash, and the orders decide
// what callers see, so these values must not move when the walks are reworked.

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

std::string joined(const StringVector& names)
{
    std::string out;
    for (const String& n : names) {
        if (!out.empty())
            out += ' ';
        out += n.buf();
    }
    return out;
}

std::string joined(const NodeVector& nodes)
{
    return joined(nodes.names());
}

// world -> [mesh1, mesh2] (an array) and child -> group; both meshes share one
// material whose texture is fed by a connection from a noise texture; the noise
// also feeds a texture nobody links (downstream only); settings -> camera;
// "stray" is in the scene but outside the render state.
struct Fixture {
    Skeleton sk;
    Node mesh1, mesh2, group, mat, tex, noise, fed, cam, stray;

    explicit Fixture(Scene& scene)
    {
        sk = makeSkeleton(scene);
        Node meshDef = defineWithLinks(scene, "mesh", {"material"});
        meshDef.createInput("size", AttrType::Real);
        implOf(scene.defineNode("group"))->createArray("items", AttrType::Node);
        defineWithLinks(scene, "material", {"texture"}).createInput("gloss", AttrType::Real);
        Node texDef = scene.defineNode("texture");
        texDef.createInput("amount", AttrType::Real);
        texDef.createOutput("out", AttrType::Real);
        defineWithLinks(scene, "camera", {"lens"}).createInput("focal", AttrType::Real);

        group = scene.createNode("group", "grp");
        mesh1 = scene.createNode("mesh", "m1");
        mesh2 = scene.createNode("mesh", "m2");
        mat = scene.createNode("material", "mat");
        tex = scene.createNode("texture", "tex");
        noise = scene.createNode("texture", "noise");
        fed = scene.createNode("texture", "fed");
        cam = scene.createNode("camera", "cam");
        stray = scene.createNode("mesh", "stray");

        impl::Input* items = implOf(group)->input(String("items"));
        items->appendElement()->setNode(implOf(mesh2));
        items->appendElement()->setNode(implOf(mesh1));
        sk.world.input("child") = group;
        mesh1.input("material") = mat;
        mesh2.input("material") = mat;
        mesh1.input("size") = 1.5;
        mesh2.input("size") = 2.5;
        mat.input("texture") = tex;
        mat.input("gloss") = 0.25;
        tex.input("amount").connect(noise.output("out"));
        fed.input("amount").connect(noise.output("out"));
        noise.input("amount") = 0.75;
        sk.settings.input("camera") = cam;
        cam.input("focal") = 35.0;
        stray.input("material") = mat;
    }
};

} // namespace

TEST(SceneOrder, DependencyWalksKeepTheirOrder)
{
    Scene scene;
    Fixture f(scene);
    EXPECT_EQ(joined(f.sk.state.dependencies(false, true)), "noise tex mat m2 m1 grp world cam settings");
    EXPECT_EQ(joined(f.sk.state.dependencies(false, false)), "world grp m2 mat tex noise m1 settings cam");
    EXPECT_EQ(joined(f.mat.dependencies(true, true)), "noise tex fed");
    EXPECT_EQ(joined(f.mat.dependencies(true, false)), "tex noise fed");
    EXPECT_EQ(joined(f.noise.dependencies(true, false)), "tex fed");
    EXPECT_EQ(joined(implOf(scene)->stateDependencies(StringVector(), true)),
              "noise tex mat m2 m1 grp world cam settings global state");
    EXPECT_EQ(joined(scene.findNodes(StringVector{"stray", "m2", "cam"}, true, true)), "noise tex mat stray m2 cam");
    EXPECT_EQ(joined(scene.findNodes(StringVector{"stray", "m2", "cam"}, true, false)), "stray m2 cam");
    EXPECT_EQ(joined(scene.findNodes(StringVector{"stray", "m2", "cam"}, false, false)), "stray m2 cam");
}

TEST(SceneOrder, ListingsKeepTheirOrder)
{
    Scene scene;
    Fixture f(scene);
    EXPECT_EQ(joined(scene.nodes(StringVector(), true)), "noise tex mat m1 m2 fed cam grp settings world state global stray");
    EXPECT_EQ(joined(scene.nodes(StringVector(), false)), "m1 m2 tex fed mat cam grp noise settings global state world stray");
    EXPECT_EQ(joined(scene.nodes(StringVector{"mesh", "texture"}, true)), "noise tex m1 m2 fed stray");
    EXPECT_EQ(joined(implOf(scene)->unreferencedNodes(StringVector())), "fed stray");
    EXPECT_EQ(joined(implOf(scene)->unreferencedNodes(StringVector{"mesh"})), "stray");
}

TEST(SceneOrder, SceneHashIsPinned)
{
    Scene scene;
    Fixture f(scene);
    EXPECT_EQ(scene.hash(), 12848340786006291774ull);
    EXPECT_EQ(scene.hash(StringVector{"material"}), 3928802674934636600ull);
    EXPECT_EQ(scene.hash(StringVector{"__node_name__"}), 13389885295907582320ull);
    EXPECT_EQ(f.mesh1.hash(), 17712586399320239934ull);
}

namespace {

// A larger deterministic scene: items in a bag under the world, each linking
// up to two later items and some fed through connections from later items,
// plus strays outside the render state. Only later items are linked, so there
// is no cycle.
constexpr u64 kItems = 120;

void buildWeb(Scene& scene)
{
    Skeleton sk = makeSkeleton(scene);
    Node itemDef = defineWithLinks(scene, "item", {"next", "other"});
    itemDef.createInput("v", AttrType::Real);
    itemDef.createInput("fedBy", AttrType::Real);
    itemDef.createOutput("out", AttrType::Real);
    implOf(scene.defineNode("bag"))->createArray("items", AttrType::Node);
    std::vector<Node> items;
    for (u64 i = 0; i < kItems; ++i)
        items.push_back(scene.createNode("item"));
    Node bag = scene.createNode("bag");
    sk.world.input("child") = bag;
    impl::Input* list = implOf(bag)->input(String("items"));
    for (u64 i = 0; i < kItems; ++i)
        list->appendElement()->setNode(implOf(items[(i * 37) % kItems]));
    for (u64 i = 0; i < kItems; ++i) {
        items[i].input("v") = static_cast<double>(i) * 0.5;
        const u64 next = (i * 13 + 5) % kItems;
        const u64 other = (i * 29 + 3) % kItems;
        if (next > i)
            items[i].input("next") = items[next];
        if (other > i)
            items[i].input("other") = items[other];
        if (i % 5 == 0 && i + 1 + i % 3 < kItems)
            items[i].input("fedBy").connect(items[i + 1 + i % 3].output("out"));
    }
    for (u64 i = 0; i < 10; ++i) {
        Node stray = scene.createNode("item", String::format("stray%llu", static_cast<unsigned long long>(i)));
        stray.input("next") = items[(i * 11) % kItems];
    }
}

u64 digest(const NodeVector& nodes)
{
    return String(joined(nodes).c_str()).hash();
}

} // namespace

TEST(SceneOrder, LargerSceneWalksAndHashArePinned)
{
    Scene scene;
    buildWeb(scene);
    impl::Scene* s = implOf(scene);
    Node state = scene.state(false);
    Node item7 = scene.findNode("item7");
    const u64 got[] = {
        scene.hash(),
        digest(state.dependencies(false, true)),
        digest(state.dependencies(false, false)),
        digest(item7.dependencies(true, true)),
        digest(item7.dependencies(true, false)),
        digest(scene.nodes(StringVector(), true)),
        digest(scene.nodes(StringVector{"item"}, true)),
        digest(s->unreferencedNodes(StringVector())),
        digest(s->stateDependencies(StringVector(), true)),
        digest(scene.findNodes(StringVector{"stray3", "item90", "item4", "item7"}, true, true)),
        digest(scene.findNodes(StringVector{"stray3", "item90", "item4", "item7"}, true, false)),
    };
    const u64 want[] = {
        14890627253333639331ull, 5338770996780145719ull,  12193417413154144587ull, 14088253080907219556ull,
        477105015927375611ull,   12101031960755022005ull, 17045906895429355143ull, 16939666905649055332ull,
        837743909835634638ull,   13753836471721158572ull, 18178465433318405265ull,
    };
    for (u64 i = 0; i < std::size(got); ++i)
        EXPECT_EQ(got[i], want[i]) << "value " << i;
}
