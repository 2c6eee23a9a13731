// The ground-plane step (surface and instance in slot 0, its height, UV
// transform and material), the live-light groups and their multipliers, and
// the developer switches.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <tovra_sdk/tovra_sdk.h>

#include "scene_test_support.h"

#include "engine/geometry/ground.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/ground_plane.h"
#include "engine/scene/world_data.h"

namespace scene_test {
namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::tovra::EngineScene;
using ox::tovra::GroundSurface;
using ox::tovra::UpdateFlags;

// A scene with just the definitions loaded, plus its world and settings nodes. Tests link nodes
// into the settings and run single steps, without a full prepare.
struct Fixture {
    Fixture()
    {
        sdk::Scene base;
        EXPECT_TRUE(base.loadDefs(String()));
        s.setScene(base);
        world = s.sdkScene.world(true);
        settings = s.sdkScene.settings(true);
    }

    sdk::Node node(const char* type, const char* name) { return s.sdkScene.createNode(String(type), String(name)); }
    void link(const char* input, const sdk::Node& n) { settings.input(String(input)).set(n); }

    // The ground step always runs; the materials step runs only on request. This lets a test
    // choose whether material objects are made before the ground looks for one.
    bool update(bool materials)
    {
        UpdateFlags flags;
        flags.groundPlane = 1;
        flags.materials = materials ? 1 : 0;
        return s.update(flags, false);
    }

    EngineScene s;
    sdk::Node world;
    sdk::Node settings;
};

TEST(SceneGroundPlane, GroundIsInstanceZeroWithItsUvTransform)
{
    Fixture f;
    sdk::Node ground = f.node("groundPlane", "ground");
    f.link("groundPlane", ground);
    ground.input(String("elevation")).set(2.0);
    sdk::Input uv = ground.input(String("uvTransform"));
    ASSERT_TRUE(uv.input(String("repeat")).set(ox::math::VecT<2, double>{2, 3}));
    ASSERT_TRUE(uv.input(String("offset")).set(ox::math::VecT<2, double>{0.25, -0.5}));
    ASSERT_TRUE(uv.input(String("rotation")).set(90.0));
    // Scene units to metres: z scaled by 0.01.
    ox::math::MatT<4, double> axes = ox::math::MatT<4, double>::identity();
    // Only z is scaled, so a height that used the x or y scale would come out as 2 and not 0.02.
    axes[2][2] = 0.01;
    ASSERT_TRUE(f.world.input(String("steps")).input(ox::u64(0)).input(String("xform")).set(axes));
    ASSERT_NEAR(f.s.sdkScene.scale()[2], 0.01, 1e-15);

    ASSERT_TRUE(f.update(false));
    EngineScene& s = f.s;
    GroundSurface* surface = s.groundSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->index, 0u);
    EXPECT_TRUE(surface->skipCommit);
    // Elevation 2 times the z scale 0.01, lowered by a millionth. The product is formed in double
    // and then narrowed before the subtraction; the exact comparison depends on this order.
    EXPECT_EQ(surface->height, static_cast<float>(2.0 * 0.01) - 0.000001f);
    EXPECT_EQ(surface->repeatU, 2.0f);
    EXPECT_EQ(surface->repeatV, 3.0f);
    EXPECT_EQ(surface->offsetU, 0.25f);
    EXPECT_EQ(surface->offsetV, -0.5f);
    // The rotation is given in degrees. The sine of 90 degrees rounds to exactly 1, while pi / 2
    // has no exact float, so the cosine is only close to 0.
    EXPECT_EQ(surface->rotationSin, 1.0f);
    EXPECT_NEAR(surface->rotationCos, 0.0f, 1e-7f);

    ox::tovra::Instance* instance = s.groundInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->index, 0u);
    EXPECT_EQ(instance->intersector, surface);
    EXPECT_EQ(instance->pathHash, 0u);
    EXPECT_EQ(instance->material, &s.defaultLambert) << "no ground material";
    EXPECT_EQ(instance->flags, 0x217Cu);
    EXPECT_TRUE(instance->primitiveMaterials.empty());
    // The world is scaled, yet the instance has the identity as its transform: the scale has
    // already gone into the height and must not be applied twice.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(instance->xform(i, j), i == j ? 1.0 : 0.0);

    // A second step re-reads into the same objects.
    ground.input(String("elevation")).set(-100.0);
    ASSERT_TRUE(f.update(false));
    // The addresses must not change from one step to the next, since the world data can hold
    // pointers to both objects.
    EXPECT_EQ(s.groundSurface(), surface);
    EXPECT_EQ(s.groundInstance(), instance);
    EXPECT_EQ(surface->height, static_cast<float>(-100.0 * 0.01) - 0.000001f);
    EXPECT_EQ(s.pools[static_cast<ox::u32>(ox::tovra::SurfacePool::quad)].size(), 0u) << "the ground is in no pool";
}

TEST(SceneGroundPlane, MaterialOfTheGroundPlane)
{
    Fixture f;
    sdk::Node ground = f.node("groundPlane", "ground");
    f.link("groundPlane", ground);
    sdk::Node clay = f.node("lambert", "clay");
    sdk::Node fresh = f.node("lambert", "fresh");
    EngineScene& s = f.s;

    ground.input(String("material")).set(clay);
    EXPECT_EQ(ox::tovra::groundPlaneMaterial(s), clay);
    // With this flag the step for materials makes the object for clay before the ground step looks
    // it up in the map.
    ASSERT_TRUE(f.update(true)); // the materials step runs first
    EXPECT_EQ(s.groundInstance()->material, s.materialMap.find(clay));

    // A material without an object is never made here: the default Lambert.
    ox::tovra::Material* before = s.materialMap.find(fresh);
    // Taking the node out of the map leaves a material node without an object. The update below
    // runs without the materials step, so nothing puts it back.
    s.materialMap.remove(fresh);
    ground.input(String("material")).set(fresh);
    ASSERT_TRUE(f.update(false));
    EXPECT_EQ(s.materialMap.find(fresh), nullptr);
    EXPECT_EQ(s.groundInstance()->material, &s.defaultLambert);
    (void)before;
}

TEST(SceneGroundPlane, RemovingTheGroundPlaneEmptiesSlotZero)
{
    Fixture f;
    EngineScene& s = f.s;
    // A step with no ground plane linked succeeds and leaves both slots empty.
    ASSERT_TRUE(f.update(false));
    EXPECT_EQ(s.groundSurface(), nullptr);
    EXPECT_EQ(s.groundInstance(), nullptr);
    EXPECT_FALSE(ox::tovra::groundPlaneNode(s));
    EXPECT_FALSE(ox::tovra::groundPlaneMaterial(s));

    sdk::Node ground = f.node("groundPlane", "ground");
    f.link("groundPlane", ground);
    ASSERT_TRUE(f.update(false));
    ASSERT_NE(s.groundSurface(), nullptr);
    ASSERT_NE(s.groundInstance(), nullptr);

    // As the engine hands them over before a render.
    s.world.ground = s.groundSurface();
    s.world.groundInstance = s.groundInstance();

    // Setting an empty node unlinks the ground plane. The node itself remains in the scene.
    f.link("groundPlane", sdk::Node());
    ASSERT_TRUE(f.update(false));
    EXPECT_EQ(s.world.ground, nullptr) << "the world keeps no freed plane";
    EXPECT_EQ(s.world.groundInstance, nullptr);
    EXPECT_EQ(s.groundSurface(), nullptr);
    EXPECT_EQ(s.groundInstance(), nullptr);
    // The slots are emptied but not removed: both tables keep their reserved size, so later
    // entries do not move.
    EXPECT_EQ(s.intersectors.size(), 2u);
    EXPECT_EQ(s.instances.size(), 10u);
}

TEST(SceneGroundPlane, LiveLightGroupsCountOnlyGroupsWithElements)
{
    Fixture f;
    sdk::Node live = f.node("liveLights", "live");
    f.link("liveLights", live);
    sdk::Node lamp = f.node("emitter", "lamp");

    struct Group {
        double multiplier;
        bool hasElements;
    };
    // Group 1 has no elements and is left out of the count, so the multiplier 0.5 moves from index
    // 2 to index 1, and -1 ends up at index 3.
    const Group groups[] = {{5000, true}, {2, false}, {0.5, true}, {0, true}, {-1, true}};
    sdk::Input array = live.input(String("groups"));
    for (const Group& g : groups) {
        sdk::Input e = array.appendElement();
        e.input(String("multiplier")).set(g.multiplier); // a refused value keeps the default
        if (g.hasElements)
            e.input(String("elements")).appendElement().set(lamp);
    }

    ox::tovra::WorldData world;
    // Without a scene the list is empty and a multiplier is 1, the neutral factor.
    EXPECT_EQ(ox::tovra::liveLightGroups(world).size(), 0u) << "no scene: no groups";
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 0), 1.0f);
    world.scene = f.s.sdkScene;

    const sdk::InputVector counted = ox::tovra::liveLightGroups(world);
    ASSERT_EQ(counted.size(), 4u);
    // The stored 5000 is limited to 1000.
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 0), 1000.0f);
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 1), 0.5f) << "the empty group no longer counts";
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 2), 0.0f);
    // Whether the input accepts -1 is left open. The expected value follows what it actually
    // holds: a positive number is used as it is, anything else counts as 0.
    const double stored = counted[3].input(String("multiplier")).asReal(true, nullptr);
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 3), stored > 0 ? static_cast<float>(stored) : 0.0f);
    // There are four counted groups, so index 4 is the first one past the end. It gives 1 and does
    // not fail.
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 4), 1.0f);
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 1000), 1.0f);

    // Read anew on every call.
    counted[1].input(String("multiplier")).set(7.0);
    EXPECT_EQ(ox::tovra::liveLightMultiplier(world, 1), 7.0f);
}

TEST(SceneGroundPlane, DeveloperSwitchesFollowTheirRules)
{
    using Env = std::map<std::string, std::string>;
    // The variables set, the five switches expected, and the names looked up in exact order.
    struct Case {
        Env env;
        bool dev, devA, devO, drawNormals, either;
        std::vector<std::string> read;
    };
    const std::vector<std::string> base = {"TOVRA_DEV", "TOVRA_DRAW_NORMALS", "TOVRA_DRAW_TANGENT_FRAMES"};
    // TOVRA_A and TOVRA_O are looked up only once TOVRA_DEV is on. Without it they have no effect
    // even when set to 1.
    const std::vector<std::string> withDev = {"TOVRA_DEV", "TOVRA_A", "TOVRA_O", "TOVRA_DRAW_NORMALS",
                                              "TOVRA_DRAW_TANGENT_FRAMES"};
    // Only the exact text "1" switches something on: " 1", "1 " and "true" do not. When normals
    // are on, the combined switch is already decided, so the tangent-frame variable is not looked
    // up.
    const Case cases[] = {
        {{}, false, false, false, false, false, base},
        {{{"TOVRA_A", "1"}, {"TOVRA_O", "1"}}, false, false, false, false, false, base},
        {{{"TOVRA_DEV", "1"}, {"TOVRA_A", "1"}}, true, true, false, false, false, withDev},
        {{{"TOVRA_DEV", "1"}, {"TOVRA_O", "1"}}, true, false, true, false, false, withDev},
        {{{"TOVRA_DEV", " 1"}, {"TOVRA_A", "1"}}, false, false, false, false, false, base},
        {{{"TOVRA_DEV", "true"}}, false, false, false, false, false, base},
        {{{"TOVRA_DRAW_NORMALS", "1"}}, false, false, false, true, true, {"TOVRA_DEV", "TOVRA_DRAW_NORMALS"}},
        {{{"TOVRA_DRAW_TANGENT_FRAMES", "1"}}, false, false, false, false, true, base},
        {{{"TOVRA_DRAW_NORMALS", "1 "}}, false, false, false, false, false, base},
    };
    for (const Case& c : cases) {
        std::vector<std::string> read;
        // The lookup is passed in as a function, so the cases need no change to the process
        // environment, and each name asked for is recorded.
        const ox::tovra::DeveloperSwitches sw = ox::tovra::readDeveloperSwitches([&](const char* name) {
            read.emplace_back(name);
            const auto it = c.env.find(name);
            return it == c.env.end() ? String() : String(it->second.c_str());
        });
        EXPECT_EQ(sw.dev, c.dev);
        EXPECT_EQ(sw.devA, c.devA);
        EXPECT_EQ(sw.devO, c.devO);
        EXPECT_EQ(sw.drawNormals, c.drawNormals);
        EXPECT_EQ(sw.drawNormalsOrTangentFrames, c.either);
        EXPECT_EQ(read, c.read);
    }
}

// Sets a variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid afterwards. A variable that was unset is remembered separately from one set to
        // an empty text.
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value, 1);
    }
    // A variable that did not exist before is removed again, not left behind as empty.
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(SceneGroundPlane, DeveloperSwitchesAreReadOnce)
{
    // These first calls fix the values for the process, whatever its environment holds, so they
    // must come before the variables are changed below.
    const bool dev = ox::tovra::isDev();
    const bool devA = ox::tovra::isDevA();
    const bool devO = ox::tovra::isDevO();
    const bool normals = ox::tovra::isDrawNormals();
    const bool either = ox::tovra::isDrawNormalsOrTangentFrames();
    // Rules that hold in any environment: the A and O switches require the developer switch, and
    // drawing normals implies the combined switch.
    EXPECT_TRUE(!devA || dev);
    EXPECT_TRUE(!devO || dev);
    EXPECT_TRUE(!normals || either);

    // Each variable is set to the opposite of what was read, so a switch that looked at the
    // environment again could change its answer.
    ScopedEnv a("TOVRA_DEV", dev ? "0" : "1");
    ScopedEnv b("TOVRA_A", devA ? "0" : "1");
    ScopedEnv c("TOVRA_O", devO ? "0" : "1");
    ScopedEnv d("TOVRA_DRAW_NORMALS", normals ? "0" : "1");
    ScopedEnv e("TOVRA_DRAW_TANGENT_FRAMES", either ? "0" : "1");
    EXPECT_EQ(ox::tovra::isDev(), dev);
    EXPECT_EQ(ox::tovra::isDevA(), devA);
    EXPECT_EQ(ox::tovra::isDevO(), devO);
    EXPECT_EQ(ox::tovra::isDrawNormals(), normals);
    EXPECT_EQ(ox::tovra::isDrawNormalsOrTangentFrames(), either);
}

} // namespace
} // namespace scene_test
