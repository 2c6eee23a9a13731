// The scene hash and the dirty state.

#include <functional>

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

// A small renderable scene: the world xform holds a sphere, the settings hold
// a camera; the camera and a tonemapping node hang off the state through the
// world's "child" chain so that both are among the state's dependencies.
struct Built {
    Skeleton sk;
    Node sphere;
    Node camera;
    Node tonemap;
};

// The child links run from world to ball to cam to tm, and the settings point at cam a second
// time. That second route matters: a test can clear the settings' camera link and the camera stays
// reachable through the sphere. Types and their inputs are defined before the nodes that use them.
Built build(Scene& scene)
{
    Built b;
    b.sk = makeSkeleton(scene);
    Node sphereDef = defineWithLinks(scene, "sphere", {"child"});
    sphereDef.createInput("radius", AttrType::Real);
    Node cameraDef = defineWithLinks(scene, "camera", {"child"});
    cameraDef.createInput("resolution", AttrType::Real);
    cameraDef.createInput("iso", AttrType::Real);
    scene.defineNode("tonemapping").createInput("gamma", AttrType::Real);
    b.sphere = scene.createNode("sphere", "ball");
    b.camera = scene.createNode("camera", "cam");
    b.tonemap = scene.createNode("tonemapping", "tm");
    b.sphere.input("radius") = 1.0;
    b.camera.input("resolution") = 640.0;
    b.sk.world.input("child") = b.sphere;
    b.sphere.input("child") = b.camera;
    b.camera.input("child") = b.tonemap;
    b.sk.settings.input("camera") = b.camera;
    return b;
}

} // namespace

TEST(SceneHash, EmptySceneHashesToZero)
{
    Scene scene;
    EXPECT_EQ(scene.hash(), 0u);
    scene.defineNode("lamp");
    scene.createNode("lamp");
    // Neither a definition nor a node that no render state refers to moves the hash away from
    // zero.
    EXPECT_EQ(scene.hash(), 0u);
}

TEST(SceneHash, EqualScenesHashEqual)
{
    Scene a;
    Scene b;
    build(a);
    build(b);
    const u64 h = a.hash();
    // Checked as well as the equality, since two scenes that both hashed to zero would compare
    // equal without anything having been hashed.
    EXPECT_NE(h, 0u);
    EXPECT_EQ(b.hash(), h);
}

TEST(SceneHash, ImageRelevantEditsChangeTheHashDisplayEditsDoNot)
{
    struct Case {
        const char* label;
        std::function<void(Built&)> edit;
        bool changes;
    };
    const Case cases[] = {
        {"sphere radius", [](Built& b) { b.sphere.input("radius") = 2.0; }, true},
        {"camera resolution", [](Built& b) { b.camera.input("resolution") = 800.0; }, true},
        {"settings camera link", [](Built& b) { b.sk.settings.input("camera") = Node(); }, true},
        {"camera iso", [](Built& b) { b.camera.input("iso") = 400.0; }, false},
        {"tonemapping node", [](Built& b) { b.tonemap.input("gamma") = 2.2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        // A scene per case, so that each edit is compared with the same untouched starting values
        // and cannot build on the one before it.
        Built b = build(scene);
        const u64 before = scene.hash();
        c.edit(b);
        EXPECT_EQ(scene.hash() != before, c.changes);
    }
}

TEST(SceneHash, CachedUntilTheSceneChanges)
{
    Scene scene;
    Built b = build(scene);
    const u64 h = scene.hash();
    // A change that bypasses notification is not seen: the cached value answers.
    implOf(b.sphere)->m_muted = 1;
    // The value really goes from 1.0 to 5.0 here; only the notification is held back by the mute.
    b.sphere.input("radius") = 5.0;
    implOf(b.sphere)->m_muted = 0;
    EXPECT_EQ(scene.hash(), h);
    // Drops the cached value by hand. The next hash then reads the radius of 5.0 that was set
    // while muted.
    implOf(scene)->markChanged();
    EXPECT_NE(scene.hash(), h);
}

TEST(SceneHash, SkipListNamesNodeTypesAndInputsAndStaysUntouched)
{
    Scene scene;
    Built b = build(scene);
    const u64 full = scene.hash();
    StringVector skip{"sphere"};
    const u64 withoutSphere = scene.hash(skip);
    EXPECT_NE(withoutSphere, full);
    // The list belongs to the caller, so the call must not leave entries of its own in it.
    EXPECT_EQ(skip.size(), 1u);
    // Skipping the sphere makes its radius irrelevant.
    b.sphere.input("radius") = 3.0;
    EXPECT_EQ(scene.hash(skip), withoutSphere);
    // An entry can name an input as well as a node type: "resolution" takes the camera's 640 out
    // of the hash.
    EXPECT_NE(scene.hash(StringVector{"resolution"}), scene.hash());
}

TEST(SceneHash, IsDirtySettlesOnceAndReopensOnChange)
{
    Scene scene;
    Built b = build(scene);
    EXPECT_TRUE(scene.isDirty());
    // The question is settled by the isDirty call just before, so the two checks cannot trade
    // places.
    EXPECT_TRUE(implOf(scene)->isDirtyKnown());
    // Settled: the answer holds until something changes.
    EXPECT_TRUE(scene.isDirty());
    b.sphere.setDirty(false);
    b.camera.setDirty(false);
    b.tonemap.setDirty(false);
    // An initializer list hands out const elements, hence the cast below. The copies are handles,
    // so clearing the flag through them reaches the scene's own nodes.
    for (const Node& n : {b.sk.global, b.sk.state, b.sk.world, b.sk.settings})
        const_cast<Node&>(n).setDirty(false);
    // The earlier answer of true is settled and would go on being returned; this reopens it after
    // the flags were cleared.
    implOf(scene)->markChanged();
    EXPECT_FALSE(scene.isDirty());
    b.sphere.input("radius") = 4.0;
    // The edit only reopens the question. This has to be checked before the next isDirty call,
    // which settles it again.
    EXPECT_FALSE(implOf(scene)->isDirtyKnown());
    EXPECT_TRUE(scene.isDirty());
}
