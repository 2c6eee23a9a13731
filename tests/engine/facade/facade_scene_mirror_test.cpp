// The mirror of a scene: counterparts found, restored or made by name, copies
// of values, structure and connections, and the test whether a copy would
// change anything.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/scene_mirror.h"

namespace {

namespace sdk = ox::tovra_sdk;
namespace ipr = ox::tovra_sdk::ipr;
using ox::String;
using ox::u64;

using Rgba = ox::math::RgbaT<double>;

// A scene with the built-in definitions and no nodes (copied: loading the
// definitions takes a while).
sdk::Scene emptyScene()
{
    static const sdk::Scene loaded = [] {
        sdk::Scene s;
        s.loadDefs(String());
        return s;
    }();
    return loaded.clone();
}

// A live scene: lambert "red" on transform "x" above mesh "m", which has a
// polygon buffer and one step with points and tangents.
struct Live {
    Live()
    {
        scene = emptyScene();
        red = scene.createNode(String("lambert"), String("red"));
        red[String("reflectance")] = Rgba(0.8, 0.1, 0.1, 1);
        mesh = scene.createNode(String("mesh"), String("m"));
        const ox::u32 quad[4] = {0, 1, 2, 3};
        mesh[String("polygons")] = ox::BufRef(quad, ox::DataType::Vec4u, 1);
        const float points[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        // A mesh starts with one step.
        sdk::Input steps = mesh[String("steps")];
        sdk::Input step = steps.inputCount() > 0 ? steps.input(u64(0)) : steps.appendElement();
        step[String("points")] = ox::BufRef(points, ox::DataType::Pos3f, 4);
        const float tangents[16] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
        step[String("tangents")] = ox::BufRef(tangents, ox::DataType::Vec4f, 4);
        x = scene.createNode(String("xform"), String("x"));
        x[String("material")] = red;
        x[String("children")].appendElement() = mesh;
    }
    sdk::Scene scene;
    sdk::Node red, mesh, x;
};

u64 tangentCount(const sdk::Node& mesh)
{
    const sdk::Input steps = mesh.input(String("steps"));
    return steps.input(u64(0)).input(String("tangents")).asBuffer(false).count;
}

TEST(SceneMirror, ANodeNewToTheMirrorIsMadeWithWhatItRefersTo)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    const sdk::Node x = ipr::mirrorNode(mirror, live.x, true);
    ASSERT_TRUE(x);
    EXPECT_EQ(mirror.nodeCount(), 3u);
    // Node values refer to the mirror's own counterparts.
    const sdk::Node red = x.input(String("material")).asNode(false);
    ASSERT_TRUE(red);
    EXPECT_EQ(red, mirror.findNode(String("red")));
    EXPECT_NE(red, live.red);
    EXPECT_EQ(red.input(String("reflectance")).asRgba(false).r, 0.8);
    const sdk::Node m = x.input(String("children")).input(u64(0)).asNode(false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m.scene(), mirror);
    EXPECT_EQ(tangentCount(m), 4u);
}

TEST(SceneMirror, WithoutCreateNothingIsMade)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    EXPECT_FALSE(ipr::mirrorNode(mirror, live.x, false));
    EXPECT_FALSE(ipr::mirrorInput(mirror, live.red.input(String("reflectance")), false));
    EXPECT_EQ(mirror.nodeCount(), 0u);
    EXPECT_FALSE(ipr::mirrorNode(mirror, sdk::Node(), true));
}

TEST(SceneMirror, ARemovedCounterpartIsRestoredWithTheSourcesValues)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    const sdk::Node first = ipr::mirrorNode(mirror, live.red, true);
    ASSERT_TRUE(mirror.removeNode(first));
    live.red[String("reflectance")] = Rgba(0.1, 0.2, 0.9, 1);
    const sdk::Node back = ipr::mirrorNode(mirror, live.red, false);
    // The very node comes back (what the render scene built from it stays
    // valid), holding the source's values, not the old ones.
    EXPECT_EQ(back, first);
    EXPECT_EQ(back.input(String("reflectance")).asRgba(false).b, 0.9);
}

TEST(SceneMirror, ANodeOfTheNameButAnotherTypeIsNoCounterpart)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    const sdk::Node stale = mirror.createNode(String("areaLight"), String("red"));
    ASSERT_TRUE(stale);
    // Nothing of the lambert may be written onto the light, and a scene
    // never gives the name to a second node.
    EXPECT_FALSE(ipr::mirrorNode(mirror, live.red, false));
    EXPECT_FALSE(ipr::mirrorNode(mirror, live.red, true));
    EXPECT_EQ(mirror.nodeCount(), 1u);
    EXPECT_EQ(mirror.findNode(String("red")), stale);
}

TEST(SceneMirror, NewPolygonsClearTheTangentsOfEveryStep)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    const sdk::Node m = ipr::mirrorNode(mirror, live.mesh, true);
    ASSERT_EQ(tangentCount(m), 4u);
    const ox::u32 quad[4] = {3, 2, 1, 0};
    live.mesh[String("polygons")] = ox::BufRef(quad, ox::DataType::Vec4u, 1);
    sdk::Input target = ipr::mirrorInput(mirror, live.mesh.input(String("polygons")), false);
    ASSERT_TRUE(target);
    ipr::copyInputTo(live.mesh.input(String("polygons")), target, false);
    EXPECT_EQ(tangentCount(m), 0u);
    EXPECT_EQ(static_cast<const ox::u32*>(target.asBuffer(false).ptr)[0], 3u);
}

TEST(SceneMirror, ArrayCopiesAppendButNeverShorten)
{
    Live live;
    sdk::Scene mirror = emptyScene();
    sdk::Node x = ipr::mirrorNode(mirror, live.x, true);
    sdk::Input children = x.input(String("children"));
    children.appendElement();
    children.appendElement();
    ASSERT_EQ(children.inputCount(), 3u);
    ipr::copyInputTo(live.x.input(String("children")), children, true);
    EXPECT_EQ(children.inputCount(), 3u);
    EXPECT_TRUE(ipr::sameAsCopy(live.x.input(String("children")), children));

    // The exact copy the engine's snapshot makes cuts back to the source.
    ipr::syncInputTo(live.x.input(String("children")), children);
    EXPECT_EQ(children.inputCount(), 1u);

    sdk::Node other = live.scene.createNode(String("mesh"), String("m2"));
    live.x[String("children")].appendElement() = other;
    live.x[String("children")].appendElement() = other;
    ipr::copyInputTo(live.x.input(String("children")), children, true);
    ASSERT_EQ(children.inputCount(), 3u);
    EXPECT_EQ(children.input(u64(2)).asNode(false), mirror.findNode(String("m2")));
}

TEST(SceneMirror, ConnectionsReachTheCounterpartOfTheOutput)
{
    Live live;
    sdk::Node checker = live.scene.createNode(String("checker"), String("chk"));
    ASSERT_TRUE(checker.outputCount() > 0);
    sdk::Input reflectance = live.red.input(String("reflectance"));
    reflectance |= checker.output(u64(0));
    ASSERT_TRUE(reflectance.connected());

    sdk::Scene mirror = emptyScene();
    const sdk::Node red = ipr::mirrorNode(mirror, live.red, true);
    const sdk::Input t = red.input(String("reflectance"));
    ASSERT_TRUE(t.connected());
    EXPECT_EQ(t.output().node(), mirror.findNode(String("chk")));
    EXPECT_TRUE(ipr::sameConnection(reflectance, t));

    // A copy never cuts a connection; the exact copy does.
    reflectance.disconnect();
    EXPECT_FALSE(ipr::sameConnection(reflectance, t));
    EXPECT_TRUE(ipr::sameAsCopy(reflectance, t));
    ipr::syncInputTo(reflectance, t);
    EXPECT_FALSE(t.connected());
}

// Each row edits a fresh mirrored copy of the live scene and says whether a
// copy from the live scene would still change something.
struct SameCase {
    const char* what;
    std::function<void(Live&, sdk::Scene&)> edit; // the mirror (second) or the live scene
    const char* input;                            // "node.input" of the live scene compared
    bool same;
};

sdk::Input liveInput(Live& live, const char* path)
{
    const std::string p(path);
    const std::string node = p.substr(0, p.find('.'));
    sdk::Node n = live.scene.findNode(String(node.c_str()));
    return n.parseInputPath(String(path));
}

TEST(SceneMirror, ACopyChangesNothingExactlyWhenValuesMatch)
{
    const float points[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<SameCase> cases = {
        {"untouched", [](Live&, sdk::Scene&) {}, "red.reflectance", true},
        {"equal colour set again",
         [](Live&, sdk::Scene& m) { m.findNode(String("red"))[String("reflectance")] = Rgba(0.8, 0.1, 0.1, 1); },
         "red.reflectance", true},
        {"another colour",
         [](Live&, sdk::Scene& m) { m.findNode(String("red"))[String("reflectance")] = Rgba(0.8, 0.1, 0.2, 1); },
         "red.reflectance", false},
        {"a colour within the setters' tolerance",
         [](Live& l, sdk::Scene&) {
             // The setter itself keeps the old value: nothing differs.
             l.red[String("reflectance")] = Rgba(0.8 + 1e-13, 0.1, 0.1, 1);
         },
         "red.reflectance", true},
        {"equal buffer bytes",
         [&](Live& l, sdk::Scene&) {
             l.mesh[String("steps")].input(u64(0))[String("points")] = ox::BufRef(points, ox::DataType::Pos3f, 4);
         },
         "m.steps", true},
        {"one point moved",
         [&](Live& l, sdk::Scene&) {
             float moved[12];
             std::memcpy(moved, points, sizeof moved);
             moved[4] = 0.5f;
             l.mesh[String("steps")].input(u64(0))[String("points")] = ox::BufRef(moved, ox::DataType::Pos3f, 4);
         },
         "m.steps", false},
        {"the material removed and restored",
         [](Live&, sdk::Scene& m) {
             sdk::Node x = m.findNode(String("x"));
             m.removeNode(m.findNode(String("red")));
             x[String("material")] = m.restoreNode(String("red"));
         },
         "x.material", true},
        {"no material", [](Live&, sdk::Scene& m) { m.findNode(String("x"))[String("material")] = sdk::Node(); },
         "x.material", false},
        {"an extra child in the mirror",
         [](Live&, sdk::Scene& m) { m.findNode(String("x"))[String("children")].appendElement(); }, "x.children",
         true},
        {"a child fewer in the mirror",
         [](Live& l, sdk::Scene&) { l.x[String("children")].appendElement() = l.mesh; }, "x.children", false},
        {"a connection the mirror lacks",
         [](Live& l, sdk::Scene&) {
             sdk::Node checker = l.scene.createNode(String("checker"), String("chk"));
             l.red[String("reflectance")] |= checker.output(u64(0));
         },
         "red.reflectance", false},
    };
    for (const SameCase& c : cases) {
        Live live;
        sdk::Scene mirror = emptyScene();
        ipr::mirrorNode(mirror, live.x, true);
        c.edit(live, mirror);
        const sdk::Input source = liveInput(live, c.input);
        ASSERT_TRUE(source) << c.what;
        const sdk::Input target = ipr::mirrorInput(mirror, source, false);
        ASSERT_TRUE(target) << c.what;
        EXPECT_EQ(ipr::sameAsCopy(source, target), c.same) << c.what;
        // What the test promises is what the copy does.
        ipr::copyInputTo(source, target, true);
        EXPECT_TRUE(ipr::sameAsCopy(source, target)) << c.what << " after the copy";
    }
}

} // namespace
