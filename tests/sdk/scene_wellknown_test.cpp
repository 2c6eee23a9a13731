// The well-known nodes of a render with the built-in types: the render-state
// chain, what the settings point to, passes, materials, thread counts, the
// axis system, the solar context, scenes without a usable global node, and the
// camera and sensor correction.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/os.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "scene_test_support.h"
#include "graph/scene_wellknown.h"

namespace {

using namespace scene_test;
using ox::math::MatT;
using ox::math::VecT;

// Drives small scenes built from the library's own node types and checks which nodes the render
// getters find. Nodes are made and linked mostly through the public handles, while the answers are
// often read from the implementation object behind them. The fixture loads the types before each
// test, so a scene starts with types but no nodes. Asking for settings with create builds the
// chain they hang on, and link() relies on this when it points a settings input at a node. Tests
// of fallbacks therefore query first and make the settings afterwards.
std::vector<std::string> names(const NodeVector& list)
{
    std::vector<std::string> out;
    for (const String& s : list.names())
        out.emplace_back(s.buf());
    return out;
}

// The result is handed back unchecked and most callers dereference it at once, so the name must be
// an input that the node really has.
impl::Input* in(const Node& node, const char* name)
{
    return implOf(node)->findNamedInput(String(name), false);
}

// The vector starts at zero, so a read that writes nothing compares as 0 x 0 and not as an
// indeterminate value.
VecT<2, double> vec2(const Node& node, const char* name)
{
    VecT<2, double> v{};
    in(node, name)->asVec2(&v, false, nullptr);
    return v;
}

class SceneWellKnownTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to create
    // nodes of types that were not loaded.
    void SetUp() override { ASSERT_TRUE(s()->loadDefs(String())); }

    impl::Scene* s() { return implOf(scene); }

    // settings input name := node.
    void link(const char* name, const Node& node) { in(scene.settings(true), name)->setNode(implOf(node)); }

    Scene scene;
};

// One request for the world has to make everything it hangs on: the global node, one element in
// its states array, and a state whose world input holds the new node.
TEST_F(SceneWellKnownTest, ChainIsMadeOnRequestOnly)
{
    EXPECT_FALSE(scene.world(false));
    EXPECT_FALSE(scene.settings(false));
    EXPECT_EQ(scene.nodeCount(), 0u) << "queries without create make nothing";

    Node world = scene.world(true);
    ASSERT_TRUE(world);
    EXPECT_EQ(world.type(), String("xform"));
    EXPECT_EQ(world.name(), String("world"));
    // Asked without create, here and for the state below, so finding the nodes proves that
    // world(true) made them on its way.
    Node global = scene.global(false);
    ASSERT_TRUE(global);
    EXPECT_EQ(global.name(), String("global"));
    Node state = scene.state(false);
    ASSERT_TRUE(state);
    EXPECT_EQ(in(global, "states")->inputCount(), 1u);
    EXPECT_EQ(state.input("world").asNode(), world);
    Node settings = scene.settings(true);
    EXPECT_EQ(settings.type(), String("settings"));
    EXPECT_EQ(scene.settings(true), settings) << "a second request finds the same node";
    EXPECT_EQ(scene.global(true), global);
}

// The current state is an index into the states array of the global node. An index past the end
// grows the array even on a plain query, but a state node is made only when create is requested.
TEST_F(SceneWellKnownTest, CurrentStateBeyondTheArrayGrowsIt)
{
    Node global = scene.global(true);
    in(global, "currentState")->setUInt(3);
    // One element against index 3 leaves the array too short, which is the situation under test.
    in(global, "states")->appendElement();
    EXPECT_FALSE(scene.state(false));
    // Index 3 needs 3 + 1 = 4 elements. The new elements stay empty, so the node count is still 1,
    // the global node.
    EXPECT_EQ(in(global, "states")->inputCount(), 4u);
    EXPECT_EQ(scene.nodeCount(), 1u);
    Node state = scene.state(true);
    ASSERT_TRUE(state);
    interfaces::INode* held = nullptr;
    // Reads element 3 directly, so a state stored in another slot, such as the existing element 0,
    // would be noticed.
    in(global, "states")->input(u64(3))->asNode(&held, false, nullptr);
    EXPECT_EQ(Node(held), state);
}

// The camera and environment getters answer empty when the linked node has an unsuitable type. The
// two material getters do no such check and return whatever is linked, here even a sensor and a
// dome.
TEST_F(SceneWellKnownTest, SettingsLinksAreTypeChecked)
{
    Node cam = scene.createNode("camera", "cam");
    Node sensor = scene.createNode("sensor", "sen");
    Node dome = scene.createNode("colorDome", "dome");
    Node ground = scene.createNode("groundPlane", "ground");
    Node beauty = scene.createNode("beautyPass", "beauty");

    link("camera", sensor);
    link("environment", cam);
    link("defaultMaterial", sensor);
    link("overrideMaterial", dome);
    EXPECT_FALSE(s()->camera());
    EXPECT_FALSE(s()->environment());
    EXPECT_EQ(s()->defaultMaterial(), sensor) << "materials are taken as they are";
    EXPECT_EQ(s()->overrideMaterial(), dome);

    // Linking again replaces the unsuitable nodes, and the same getters now return the new ones.
    link("camera", cam);
    link("environment", dome);
    link("groundPlane", ground);
    link("beautyPass", beauty);
    EXPECT_EQ(s()->camera(), cam);
    EXPECT_EQ(s()->environment(), dome);
    EXPECT_EQ(s()->groundPlane(), ground);
    EXPECT_EQ(s()->beautyPass(), beauty);
}

// allPasses() is the linked beauty pass followed by the extra passes, without empty elements or
// repeats, and beautyPasses() keeps only those of type beautyPass. With C linked and A, empty, B
// as extras, the lists are C, A, B and C, A.
TEST_F(SceneWellKnownTest, PassListsPutTheBeautyPassInFront)
{
    Node a = scene.createNode("beautyPass", "A");
    Node b = scene.createNode("albedoPass", "B");
    Node c = scene.createNode("beautyPass", "C");
    EXPECT_TRUE(s()->allPasses().empty()) << "no settings node";

    Node settings = scene.settings(true);
    impl::Input* extra = implOf(settings)->createArray("extraPasses", AttrType::Node);
    extra->appendElement()->setNode(implOf(a));
    // This element gets no node, so the lists have to skip it instead of returning an empty entry.
    extra->appendElement();
    extra->appendElement()->setNode(implOf(b));

    struct Case {
        const Node* beauty;
        std::vector<std::string> all, beauties;
    };
    // The last case links A, which is also an extra pass: it must appear once, giving A, B and not
    // A, A, B.
    const Case cases[] = {
        {nullptr, {"A", "B"}, {"A"}},
        {&c, {"C", "A", "B"}, {"C", "A"}},
        {&a, {"A", "B"}, {"A"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.beauty ? k.beauty->name().buf() : "none");
        // Null clears the link, which leaves only the extra passes to fill the lists.
        in(settings, "beautyPass")->setNode(k.beauty ? implOf(*k.beauty) : nullptr);
        // The extra passes stay A, B in each case, also when A is the linked beauty pass: repeats
        // are dropped only in the combined lists.
        EXPECT_EQ(names(s()->extraPasses()), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(names(s()->allPasses()), k.all);
        EXPECT_EQ(names(s()->beautyPasses()), k.beauties);
    }
}

// A positive request is taken as it is, even above the processor count, and 0 means all
// processors. A negative request leaves that many processors free but never goes below one thread:
// -2 on 8 gives 6, while -8 on 8 would give 0 and is raised to 1.
TEST_F(SceneWellKnownTest, ThreadCountsFollowTheSettings)
{
    struct Case {
        i64 requested;
        u64 processors, threads;
    };
    const Case cases[] = {{-2, 8, 6}, {-20, 8, 1}, {-8, 8, 1}, {0, 8, 8}, {3, 8, 3}, {64, 8, 64}, {-1, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(impl::computeNumThreads(c.requested, c.processors), c.threads) << c.requested << " on " << c.processors;

    // Read at run time, so that the expectations below hold on a machine with any number of
    // processors.
    const u64 cpus = ox::os::numLogicalProcessors();
    EXPECT_EQ(s()->numThreads(false), cpus) << "no settings node reads as 0";
    Node settings = scene.settings(true);
    // The two inputs get different values to show which one is read: numThreads(false) uses
    // threads and numThreads(true) uses iprThreads.
    settings.input("threads").set(i64(-1));
    settings.input("iprThreads").set(i64(5));
    // On a machine with one processor, 1 - 1 would be 0, so the expected value needs the same
    // lower limit of 1.
    EXPECT_EQ(s()->numThreads(false), cpus > 1 ? cpus - 1 : 1);
    EXPECT_EQ(s()->numThreads(true), 5u);
}

TEST_F(SceneWellKnownTest, ColourSettingsFallBackWithoutSettings)
{
    EXPECT_EQ(s()->ocioConfig(), String("OCIO"));
    EXPECT_EQ(s()->colorSpace(), String("sRGB"));
    // Made only now, because the two fallback checks above need a scene without a settings node.
    Node settings = scene.settings(true);
    settings.input("ocioConfig").set("studio.ocio");
    settings.input("colorSpace").set("ACEScg");
    EXPECT_EQ(s()->ocioConfig(), String("studio.ocio"));
    EXPECT_EQ(s()->colorSpace(), String("ACEScg"));
}

// The axis system is the xform of the world's first motion step, or the identity when there is no
// world. The scale is derived from that matrix.
TEST_F(SceneWellKnownTest, AxisSystemAndScaleComeFromTheWorld)
{
    const MatT<4, double> identity = MatT<4, double>::identity();
    EXPECT_EQ(s()->axisSystem(), identity) << "no world";
    Node world = scene.world(true);
    EXPECT_EQ(s()->axisSystem(), identity) << "a new world's first step";

    MatT<4, double> m = identity;
    m[0] = {2, 0, 0, 0};
    m[1] = {0, 3, 0, 0};
    m[2] = {1, 1, -1, 1}; // the product of the row is negative: a mirrored axis
    m[3] = {5, 6, 7, 2};
    // Only the first motion step counts.
    impl::Input* steps = in(world, "steps");
    // Must hold before the next line takes element 0.
    ASSERT_GE(steps->inputCount(), 1u);
    impl::Input* step = steps->input(u64(0));
    // The step fetched before this call is still used after it, so growing the array must not
    // invalidate its existing elements.
    steps->appendElement();
    ASSERT_TRUE(step->input(String("xform"))->setMat4(m));
    EXPECT_EQ(s()->axisSystem(), m);
    // Each factor is the length of the row's first three components times m[3][3], which is 2, and
    // is negative if the product of those three is negative. Row 0 gives 2 * 2 = 4 and row 1 gives
    // 3 * 2 = 6. Row 2 has length sqrt(3) and product 1 * 1 * -1, so it gives -2 * sqrt(3); its
    // fourth component does not count.
    const VecT<3, double> scale = s()->scale();
    EXPECT_DOUBLE_EQ(scale.x, 4.0);
    EXPECT_DOUBLE_EQ(scale.y, 6.0);
    EXPECT_DOUBLE_EQ(scale.z, -2.0 * std::sqrt(3.0));
}

// The solar context is the linked sun if there is one, otherwise the sky dome that the environment
// leads to. An image dome is followed through its illumination override, possibly over several
// domes.
TEST_F(SceneWellKnownTest, SunAndSolarContext)
{
    Node light = scene.createNode("directionalLight", "light");
    Node sun = scene.createNode("sun", "sun");
    Node sky = scene.createNode("skyDome", "sky");
    Node color = scene.createNode("colorDome", "color");
    Node image = scene.createNode("imageDome", "image");
    Node image2 = scene.createNode("imageDome", "image2");
    EXPECT_FALSE(s()->sun());
    EXPECT_FALSE(s()->solarContext());

    impl::Input* illumination = in(image, "overrides")->input(String("illumination"));
    impl::Input* illumination2 = in(image2, "overrides")->input(String("illumination"));
    // The light stays linked during the table below. As it does not count as a sun, those cases
    // depend on the environment alone.
    link("sun", light);
    EXPECT_FALSE(s()->sun()) << "a directional light that is no sun";

    struct Case {
        const char* what;
        Node environment;
        Node illuminatedBy, illuminatedBy2;
        Node expected;
    };
    // In the third case the search goes from image to image2 to sky and answers sky. In the last
    // one image2 leads back to image, so the search has to notice the loop and end with an empty
    // answer.
    const Case cases[] = {
        {"sky dome", sky, {}, {}, sky},
        {"colour dome", color, {}, {}, {}},
        {"image dome lit by a sky", image, image2, sky, sky},
        {"image dome lit by a colour dome", image, color, {}, {}},
        {"image domes lighting each other", image, image2, image, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link("environment", c.environment);
        // Both links are set in each pass, so that none carries over from the case before.
        illumination->setNode(implOf(c.illuminatedBy));
        illumination2->setNode(implOf(c.illuminatedBy2));
        EXPECT_EQ(s()->solarContext(), c.expected);
    }

    link("sun", sun);
    EXPECT_EQ(s()->sun(), sun);
    EXPECT_EQ(s()->solarContext(), sun) << "the sun comes before the environment";
}

// The dependencies are the nodes reached from the current state, with the state itself at the end.
// A node that nothing links to, here the sensor, is reported as unreferenced instead.
TEST_F(SceneWellKnownTest, StateDependenciesAndUnreferencedNodes)
{
    Node world = scene.world(true);
    Node settings = scene.settings(true);
    Node cam = scene.createNode("camera", "cam");
    scene.createNode("sensor", "loose");
    link("camera", cam);

    const std::vector<std::string> all = names(s()->stateDependencies(StringVector(), false));
    for (const char* name : {"world", "cam", "global", "state"})
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    EXPECT_EQ(all.back(), "state");
    // The filter narrows both lists: here to the camera alone, and further down to nothing,
    // because the only unreferenced node is a sensor.
    EXPECT_EQ(names(s()->stateDependencies(StringVector{"camera"}, false)), (std::vector<std::string>{"cam"}));
    EXPECT_EQ(names(s()->unreferencedNodes(StringVector())), (std::vector<std::string>{"loose"}));
    EXPECT_TRUE(s()->unreferencedNodes(StringVector{"camera"}).empty());
}

// A scene file may lack the global node or give its name to another type: every
// reader answers empty and says why, none crashes.
TEST_F(SceneWellKnownTest, MissingOrForeignGlobalNode)
{
    EXPECT_FALSE(scene.state(false));
    EXPECT_FALSE(s()->sun());
    EXPECT_FALSE(s()->solarContext());
    EXPECT_TRUE(s()->stateDependencies(StringVector(), false).empty());
    EXPECT_TRUE(s()->canRemoveNode(scene.createNode("sensor", "s1")));
    // The one node is the sensor made for the removal check, so none of the readers above has made
    // a global node.
    EXPECT_EQ(scene.nodeCount(), 1u);

    Node impostor = scene.createNode("xform", "global");
    // The rest of the test depends on the xform really holding this name, hence the fatal check.
    ASSERT_EQ(impostor.name(), String("global"));
    LogCapture log;
    // Create is requested in these three calls, yet the foreign node stops the chain at its first
    // link and nothing is added.
    EXPECT_FALSE(scene.state(true));
    EXPECT_FALSE(scene.world(true));
    EXPECT_FALSE(scene.settings(true));
    EXPECT_TRUE(log.has("The node named \"global\" is of type 'xform', not 'global': the scene has no render state."));
    EXPECT_EQ(scene.nodeCount(), 2u) << "nothing is made on a foreign global node";

    log.messages.clear();
    Scene bare;
    // The second argument is the action in words, and it ends the logged message after "cannot".
    EXPECT_FALSE(impl::requireGlobal(*implOf(bare), "write the scene"));
    EXPECT_TRUE(log.has("The scene has no \"global\" node: cannot write the scene."));
}

// Camera resolutions are rounded before they are compared with 32, so 31.6 counts as 32 and
// passes, and NaN counts as 0. Once one side is too small, both rounded sides are written: 10 x
// 500.4 becomes 32 x 500. Sensor sizes are not rounded. Their minimum of 0.001 is itself allowed,
// and only the side below it changes.
TEST_F(SceneWellKnownTest, CameraCorrectionRaisesTooSmallSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Shared by both tables: in the sensor table, resolution holds the sensor's size.
    struct Case {
        VecT<2, double> resolution, expected;
        const char* message; // null: nothing logged and nothing written
    };
    const Case cameras[] = {
        {{31.6, 100}, {31.6, 100}, nullptr},
        {{640.4, 480}, {640.4, 480}, nullptr},
        {{10, 20.5}, {32, 32}, "Correcting camera 'cam' resolution from 10 x 21 to minimum of 32 x 32."},
        {{10, 500.4}, {32, 500}, "Correcting camera 'cam' resolution from 10 x 500 to minimum of 32 x 32."},
        {{nan, 64}, {32, 64}, "Correcting camera 'cam' resolution from 0 x 64 to minimum of 32 x 32."},
    };
    Node cam = scene.createNode("camera", "cam");
    for (const Case& c : cameras) {
        SCOPED_TRACE(c.resolution.x);
        ASSERT_TRUE(in(cam, "resolution")->setVec2(c.resolution));
        // Clearing after the test's own write and enabling undo before the correction means that
        // canUndo() later tells whether the correction wrote anything.
        scene.clearUndo();
        s()->enableUndo();
        // A new capture for each case allows the whole message list to be compared, so an
        // additional message fails too.
        LogCapture log;
        s()->correctCameras();
        EXPECT_EQ(vec2(cam, "resolution"), c.expected);
        if (c.message) {
            EXPECT_EQ(log.messages, (std::vector<std::string>{c.message}));
        } else {
            EXPECT_TRUE(log.messages.empty());
            EXPECT_FALSE(scene.canUndo()) << "a large enough value is not written";
        }
    }
    // Gives the camera a size well above the minimum, so the sensor part does not depend on how
    // the last camera case ended.
    in(cam, "resolution")->setVec2({640, 480});

    const Case sensors[] = {
        {{0.0005, 0.036}, {0.001, 0.036},
         "Correcting sensor 'sen' size from 0.000500 x 0.036000 to minimum of 0.001 x 0.001."},
        {{0.001, 0.001}, {0.001, 0.001}, nullptr},
        {{0.02, -1}, {0.02, 0.001}, "Correcting sensor 'sen' size from 0.020000 x -1.000000 to minimum of 0.001 x 0.001."},
    };
    Node sensor = scene.createNode("sensor", "sen");
    for (const Case& c : sensors) {
        SCOPED_TRACE(c.resolution.x);
        ASSERT_TRUE(in(sensor, "size")->setVec2(c.resolution));
        LogCapture log;
        // Sensors are corrected through this call, not through the correctCameras() used for the
        // cameras above.
        s()->checkCameraSettings();
        EXPECT_EQ(vec2(sensor, "size"), c.expected);
        if (c.message)
            EXPECT_EQ(log.messages, (std::vector<std::string>{c.message}));
        else
            EXPECT_TRUE(log.messages.empty());
    }
}

// The xform makes sure that there is a node to look at, so the silence comes from its type and not
// from an empty scene.
TEST_F(SceneWellKnownTest, CameraCorrectionWithoutCamerasLogsNothing)
{
    scene.createNode("xform", "box");
    LogCapture log;
    s()->correctCameras();
    EXPECT_TRUE(log.messages.empty());
}

} // namespace

namespace {

// Without a node library nothing lists the colour spaces: each colorSpace
// input of a type says so and keeps the choices it was defined with.
TEST_F(SceneWellKnownTest, ApplyingTheColourConfigurationWithoutListFunctionsKeepsTheChoices)
{
    // OpenColorIO takes its configuration from this variable, so clearing it keeps the setup of
    // the machine out of the test.
    unsetenv("OCIO");
    // This is the definition of the type, not a node in the scene: the choices compared below are
    // held by its input.
    impl::Node* def = implOf(scene.findDef("settings"));
    ASSERT_NE(def, nullptr);
    impl::Input* colorSpace = def->findNamedInput(String("colorSpace"), false);
    ASSERT_TRUE(colorSpace && colorSpace->info());
    const u64 before = colorSpace->info()->enumItems.size();
    LogCapture log;
    s()->applyOcioConfig();
    // Only the fixed beginning of the message is matched, as its remainder names what the failure
    // concerns.
    EXPECT_TRUE(log.mentions("Failed to find color space enum values function for "));
    EXPECT_EQ(colorSpace->info()->enumItems.size(), before);
}

} // namespace
