// The render scene's environment set: roles, image-dome overrides, suns and
// their instances, on scenes read from scene-file text written here.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/render_instance.h"
#include "engine/lights/pixel_buffer.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"
#include "engine/scene/update_flags.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using ox::String;

// A scene file: the given nodes, then settings naming the environment and
// the sun (either may be empty), then the state and global nodes.
std::string sceneText(const std::string& nodes, const std::string& environment, const std::string& sun)
{
    // Each node is written before the line that names it: the caller's nodes, then root and the
    // settings, then the state and global nodes.
    std::string t = "# tovra scene\n# version: 20241014\n\n" + nodes;
    t += "xform root:\n";
    t += "settings settings1:\n";
    if (!environment.empty())
        t += "  .environment = " + environment + ";\n";
    if (!sun.empty())
        t += "  .sun = " + sun + ";\n";
    t += "state state1:\n";
    t += "  .world = root;\n";
    t += "  .settings = settings1;\n";
    t += "global global:\n";
    t += "  .states[0] = state1;\n";
    return t;
}

// Writes the text to a temporary file, reads it into a scene of its own and keeps the environment
// and sun nodes that the tests hand to EnvironmentSet::update. The checks in the constructor are
// non-fatal, so construction carries on after a failure, and tests that need a node assert on it
// first.
struct TextScene {
    explicit TextScene(const std::string& text)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        // mkstemps fills in the six X characters in place, so the name has to be a writable array.
        // The 4 is the length of the .kfa suffix, which it leaves alone.
        char name[] = "/tmp/tovra_environment_XXXXXX.kfa";
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
        {
            // The inner block closes the stream, so the text is flushed before the scene reads the
            // file.
            std::ofstream out(name);
            out << text;
        }
        EXPECT_TRUE(scene.read(String(name))) << text;
        std::remove(name);
        environment = scene.environment();
        sun = EnvironmentSet::sunNodeOf(scene);
    }
    sdk::Node node(const char* name) { return scene.findNode(String(name)); }

    sdk::Scene scene;
    sdk::Node environment;
    sdk::Node sun;
};

const std::string kSky = "skyDome sky1:\n  .turbidity = 4;\n  .sunShadows = true;\n";
const std::string kColour = "colorDome dome1:\n  .luminance = 2;\n";
const std::string kSun = "sun sun1:\n  .multiplier = 2;\n";

// The role indices used below are 0 for background, 1 for illumination, 2 for reflection and 3 for
// refraction.
constexpr int kRoles = kEnvironmentRoleCount;

// A slot past the end of the list and an empty slot both give null, so a test can ask for a slot
// without knowing how far the list has grown.
Instance* instanceAt(EngineScene& scene, ox::u32 slot) { return slot < scene.instances.size() ? scene.instances[slot] : nullptr; }

UpdateFlags allFlags()
{
    UpdateFlags f;
    f.sun = 1;
    f.environment = 1;
    return f;
}

// Before the first update the roles share one dome, so none of them is null. A slot without a sun
// has radius 0, no sun instance and an emitter without a node, and later tests look for that same
// state once a sun is gone.
TEST(LightsEnvironmentSet, StartsOnTheDefaultDome)
{
    EnvironmentSet set;
    for (int k = 0; k < kRoles; ++k)
        EXPECT_EQ(set.roles[k], &set.defaultDome);
    for (int k = 0; k < kRoles; ++k) {
        EXPECT_EQ(set.slots[k].sunDisk.radius, 0.0f);
        EXPECT_EQ(set.slots[k].sunInstance, nullptr);
        EXPECT_EQ(set.slots[k].imageInstance, nullptr);
        EXPECT_FALSE(set.slots[k].sunEmitter.node);
    }
    EXPECT_STREQ(environmentRoleName(0), "background");
    EXPECT_STREQ(environmentRoleName(3), "refraction");
    EXPECT_EQ(domeInstanceSlot(1), 4u);
    EXPECT_EQ(sunInstanceSlot(2), 7u);
}

// The four roles share one node but each has its own dome object, which the inner loop checks by
// comparing a role with those before it. A colour dome puts no instance into the scene, and with
// no sun node there is no sun either.
TEST(LightsEnvironmentSet, ColourDomeGivesFourObjectsAndNoInstances)
{
    TextScene s(sceneText(kColour, "dome1", ""));
    ASSERT_TRUE(s.environment);
    EngineScene engine;
    EnvironmentSet set;
    EXPECT_TRUE(set.update(engine, s.environment, s.sun, allFlags()));
    for (int k = 0; k < kRoles; ++k) {
        EXPECT_EQ(set.roles[k], &set.slots[k].colourDome) << k;
        EXPECT_EQ(set.slots[k].colourDome.node, s.environment) << k;
        for (int j = 0; j < k; ++j)
            EXPECT_NE(set.roles[k], set.roles[j]);
        EXPECT_EQ(instanceAt(engine, domeInstanceSlot(k)), nullptr);
        EXPECT_EQ(instanceAt(engine, sunInstanceSlot(k)), nullptr);
        EXPECT_EQ(set.slots[k].sunDisk.radius, 0.0f);
        EXPECT_FALSE(set.slots[k].sunEmitter.node);
        EXPECT_EQ(set.slots[k].sunEmitter.sunEnvironment, nullptr);
    }
}

TEST(LightsEnvironmentSet, SkyWithSunNodePlacesASunPerRole)
{
    TextScene s(sceneText(kSky + kSun, "sky1", "sun1"));
    ASSERT_TRUE(s.environment);
    ASSERT_TRUE(s.sun);
    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    const sdk::Output out = s.sun.output(String("outXform"));
    ASSERT_TRUE(out);
    const ox::math::MatT<3, double> m = out.asMat3();
    for (int k = 0; k < kRoles; ++k) {
        EnvironmentSlot& slot = set.slots[k];
        EXPECT_EQ(set.roles[k], &slot.skyDome) << k;
        Instance* sun = instanceAt(engine, sunInstanceSlot(k));
        ASSERT_NE(sun, nullptr) << k;
        EXPECT_EQ(sun, slot.sunInstance);
        // The instance points straight into the slot, so the set must stay at the same address
        // while the scene uses its instances.
        EXPECT_EQ(sun->intersector, &slot.sunDisk);
        EXPECT_EQ(sun->material, &slot.sunEmitter);
        // Only the illumination role's sun may become a light.
        EXPECT_EQ((sun->flags & RenderFlag::environment) != 0, k != 1) << k;
        // The instance holds the transpose of the node's matrix: its element [0][2] must equal
        // element [2][0] of outXform.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_DOUBLE_EQ(sun->xform.m[i][j], m.m[j][i]);
        // Radius 1 goes with an active sun, as 0 does with a slot that has none.
        EXPECT_EQ(slot.sunDisk.radius, 1.0f);
        EXPECT_EQ(slot.sunDisk.node, s.sun);
        // The sun is the sun node, its spectrum the role's sky.
        EXPECT_EQ(slot.sunEmitter.node, s.sun);
        EXPECT_TRUE(slot.sunEmitter.isSun());
        EXPECT_EQ(slot.sunEmitter.sunEnvironment, &slot.skyDome);
        EXPECT_EQ(instanceAt(engine, domeInstanceSlot(k)), nullptr);
    }
}

// The render scene's own update builds the same set: the sky's roles and a
// sun instance per role, and clearing the scene removes them.
TEST(LightsEnvironmentSet, RenderSceneUpdateBuildsTheSet)
{
    TextScene s(sceneText(kSky + kSun, "sky1", "sun1"));
    EngineScene engine;
    ASSERT_TRUE(engine.setScene(s.scene));
    UpdateFlags flags = allFlags();
    engine.update(flags, true);
    // No set is passed in here, so the engine has to provide one itself, and the test reaches the
    // roles through it.
    ASSERT_NE(engine.environments, nullptr);
    for (int k = 0; k < kRoles; ++k) {
        EnvironmentSlot& slot = engine.environments->slots[k];
        EXPECT_EQ(engine.environments->roles[k], &slot.skyDome) << k;
        Instance* sun = instanceAt(engine, sunInstanceSlot(k));
        ASSERT_NE(sun, nullptr) << k;
        EXPECT_EQ(sun->intersector, &slot.sunDisk) << k;
    }
    // Only the instance list is read after the clear, so the check does not depend on what becomes
    // of the set.
    engine.clear(true);
    for (int k = 0; k < kRoles; ++k)
        EXPECT_EQ(instanceAt(engine, sunInstanceSlot(k)), nullptr) << k;
}

// With no sun node the sky node takes its place: disk and emitter are both bound to the sky, so
// each role still gets a sun.
TEST(LightsEnvironmentSet, SkyWithoutSunNodeUsesItsOwnSolarContext)
{
    TextScene s(sceneText(kSky, "sky1", ""));
    EXPECT_FALSE(s.sun);
    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    for (int k = 0; k < kRoles; ++k) {
        EnvironmentSlot& slot = set.slots[k];
        ASSERT_NE(slot.sunInstance, nullptr) << k;
        EXPECT_EQ(slot.sunDisk.node, s.environment);
        EXPECT_EQ(slot.sunEmitter.node, s.environment);
        EXPECT_EQ(slot.sunEmitter.sunEnvironment, &slot.skyDome);
        EXPECT_TRUE(slot.sunEmitter.isSun());
        EXPECT_EQ(slot.sunEmitter.emitterFlags & kNoIllumination, 0);
    }
}

TEST(LightsEnvironmentSet, ImageDomeOverridesPerRole)
{
    // Background: a sky; reflection: another image dome whose reflection is
    // a colour dome; illumination: an image path; refraction: the dome.
    const std::string nodes = kSky + kColour +
                              "imageDome inner:\n"
                              "  .overrides.reflection = dome1;\n"
                              "inputImagePath picture:\n"
                              "imageDome outer:\n"
                              "  .overrides.background = sky1;\n"
                              "  .overrides.reflection = inner;\n"
                              "  .overrides.illumination = picture;\n";
    TextScene s(sceneText(nodes, "outer", ""));
    ASSERT_TRUE(s.environment);
    const sdk::Node sky = s.node("sky1");
    const sdk::Node colour = s.node("dome1");
    const sdk::Node picture = s.node("picture");
    ASSERT_TRUE(sky && colour && picture);

    // An override that names another environment takes the dome's place. One that names an image
    // path leaves the dome as the environment and is handed back beside it in override, as the
    // illumination case shows.
    const ResolvedEnvironment background(s.environment, "background");
    EXPECT_EQ(background.environment, sky);
    EXPECT_FALSE(background.override);
    // This takes two steps under the same role name: outer sends reflection to inner, and inner
    // sends it on to dome1.
    const ResolvedEnvironment reflection(s.environment, "reflection");
    EXPECT_EQ(reflection.environment, colour);
    const ResolvedEnvironment illumination(s.environment, "illumination");
    EXPECT_EQ(illumination.environment, s.environment);
    EXPECT_EQ(illumination.override, picture);
    const ResolvedEnvironment refraction(s.environment, "refraction");
    EXPECT_EQ(refraction.environment, s.environment);
    EXPECT_FALSE(refraction.override);

    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    EXPECT_EQ(set.roles[0], &set.slots[0].skyDome);
    EXPECT_EQ(set.roles[1], &set.slots[1].imageDome);
    EXPECT_EQ(set.roles[2], &set.slots[2].colourDome);
    EXPECT_EQ(set.slots[2].colourDome.node, colour);
    EXPECT_EQ(set.roles[3], &set.slots[3].imageDome);
    // The domes have no image file: no dome instances.
    for (int k = 0; k < kRoles; ++k)
        EXPECT_EQ(instanceAt(engine, domeInstanceSlot(k)), nullptr) << k;
    // Without a sun node only the sky's role has a sun, from the sky itself.
    ASSERT_NE(instanceAt(engine, sunInstanceSlot(0)), nullptr);
    EXPECT_EQ(set.slots[0].sunEmitter.node, sky);
    EXPECT_EQ(set.slots[0].sunEmitter.sunEnvironment, &set.slots[0].skyDome);
    // The flag keeps the background sun from becoming a light. Role 1, the one role whose sun
    // could be a light, resolves to an image dome here and has no sun.
    EXPECT_NE(instanceAt(engine, sunInstanceSlot(0))->flags & RenderFlag::environment, 0u);
    for (int k = 1; k < kRoles; ++k) {
        EXPECT_EQ(instanceAt(engine, sunInstanceSlot(k)), nullptr) << k;
        EXPECT_FALSE(set.slots[k].sunEmitter.node) << k;
    }

    // With a sun node every role gets one, image domes included.
    TextScene withSun(sceneText(nodes + kSun, "outer", "sun1"));
    // A new scene and set are used, so nothing left by the first update can satisfy these checks.
    EngineScene engine2;
    EnvironmentSet set2;
    set2.update(engine2, withSun.environment, withSun.sun, allFlags());
    for (int k = 0; k < kRoles; ++k) {
        Instance* sun = instanceAt(engine2, sunInstanceSlot(k));
        ASSERT_NE(sun, nullptr) << k;
        EXPECT_EQ((sun->flags & RenderFlag::environment) != 0, k != 1) << k;
        EXPECT_EQ(set2.slots[k].sunEmitter.node, withSun.sun);
        // The emitter refers to whichever dome its role ended up with: the sky for 0, image domes
        // for 1 and 3, and the colour dome for 2.
        EXPECT_EQ(set2.slots[k].sunEmitter.sunEnvironment, set2.roles[k]);
    }
}

TEST(LightsEnvironmentSet, NoEnvironmentGivesBlackDomesAndClearsInstances)
{
    TextScene s(sceneText(kSky + kSun, "sky1", "sun1"));
    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    // Confirms that a sun was in place, so the null checks after the clear show a real removal.
    ASSERT_NE(instanceAt(engine, sunInstanceSlot(1)), nullptr);

    set.clear(engine, UpdateFlags{});
    for (int k = 0; k < kRoles; ++k) {
        // Clearing does not return to the shared defaultDome. Each role moves to the colour dome
        // of its own slot, which then has no node.
        EXPECT_EQ(set.roles[k], &set.slots[k].colourDome) << k;
        EXPECT_FALSE(set.slots[k].colourDome.node);
        EXPECT_EQ(instanceAt(engine, domeInstanceSlot(k)), nullptr);
        EXPECT_EQ(instanceAt(engine, sunInstanceSlot(k)), nullptr);
        EXPECT_EQ(set.slots[k].sunInstance, nullptr);
        EXPECT_EQ(set.slots[k].sunDisk.radius, 0.0f);
        EXPECT_FALSE(set.slots[k].sunEmitter.node);
        EXPECT_EQ(set.slots[k].sunEmitter.sunEnvironment, nullptr);
    }

    // A scene read without any environment.
    TextScene empty(sceneText("", "", ""));
    EXPECT_FALSE(empty.environment);
    EnvironmentSet fresh;
    EngineScene engine2;
    // An update with a null environment leads to the same roles as clear, even with no flag set.
    fresh.update(engine2, empty.environment, empty.sun, UpdateFlags{});
    for (int k = 0; k < kRoles; ++k)
        EXPECT_EQ(fresh.roles[k], &fresh.slots[k].colourDome);
}

// The pointers are set to null as a marker: they stay null if an update leaves the sun emitters
// alone and are filled in again if it binds them. Without the marker both outcomes would look the
// same, because the nodes never change here.
TEST(LightsEnvironmentSet, SunsRebindOnlyWhenAskedOrChanged)
{
    TextScene s(sceneText(kSky + kSun, "sky1", "sun1"));
    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    for (int k = 0; k < kRoles; ++k)
        set.slots[k].sunEmitter.sunEnvironment = nullptr;

    // Same nodes, no sun flag: instances are recreated, suns left alone.
    set.update(engine, s.environment, s.sun, UpdateFlags{});
    for (int k = 0; k < kRoles; ++k) {
        EXPECT_NE(instanceAt(engine, sunInstanceSlot(k)), nullptr);
        EXPECT_EQ(set.slots[k].sunEmitter.sunEnvironment, nullptr) << k;
    }
    // The sun flag re-binds every role.
    UpdateFlags sunChanged;
    sunChanged.sun = 1;
    // The nodes are the same and only the sun bit is set, so that bit alone must be enough to bind
    // the suns again.
    set.update(engine, s.environment, s.sun, sunChanged);
    for (int k = 0; k < kRoles; ++k)
        EXPECT_EQ(set.slots[k].sunEmitter.sunEnvironment, &set.slots[k].skyDome) << k;
}

// A dome gets an instance once its image loads. Reflection is overridden with a colour dome, so
// only roles 0, 1 and 3 receive one.
TEST(LightsEnvironmentSet, LoadedImageDomeGetsInstancesWithSeparateReflection)
{
    // A small HDR image beside the scene text.
    char dir[] = "/tmp/tovra_dome_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/sky.hdr";
    std::vector<float> pixels(16 * 8 * 3, 0.5f);
    // Raises the red value of the pixel in column 5 of row 2, at index 3 * 37 = 111, which leaves
    // one bright spot on an even background.
    pixels[3 * (2 * 16 + 5)] = 40.0f;
    // The image size is packed into one 64-bit number, with height 8 in the upper half and width
    // 16 in the lower. The cast comes before the shift because a 32-bit value cannot be shifted by
    // 32.
    ASSERT_TRUE(saveDebugImageFloat(String(file.c_str()), pixels.data(), (ox::u64(8) << 32) | 16u, String()));

    // The path is split into directory, bare name and extension, which together must name the file
    // saved above.
    const std::string nodes = kColour + "imageDome dome2:\n  .dir = \"" + std::string(dir) +
                              "\";\n  .file = \"sky\";\n  .ext = \".hdr\";\n  .overrides.reflection = dome1;\n";
    TextScene s(sceneText(nodes, "dome2", ""));
    ASSERT_TRUE(s.environment);
    EngineScene engine;
    EnvironmentSet set;
    set.update(engine, s.environment, s.sun, allFlags());
    EXPECT_EQ(set.roles[2], &set.slots[2].colourDome);
    EXPECT_EQ(instanceAt(engine, domeInstanceSlot(2)), nullptr);
    for (int k : {0, 1, 3}) {
        EnvironmentSlot& slot = set.slots[k];
        EXPECT_EQ(set.roles[k], &slot.imageDome) << k;
        Instance* dome = instanceAt(engine, domeInstanceSlot(k));
        ASSERT_NE(dome, nullptr) << k;
        EXPECT_EQ(dome, slot.imageInstance);
        EXPECT_EQ(dome->intersector, &slot.imageDome.map);
        EXPECT_EQ(dome->material, &slot.imageDome.emitter);
        EXPECT_EQ((dome->flags & RenderFlag::environment) != 0, k != 1) << k;
        // No sun node is set, and an image dome brings no sun of its own as a sky does.
        EXPECT_EQ(instanceAt(engine, sunInstanceSlot(k)), nullptr);
    }
    // Emptying the environment removes the dome instances again.
    set.clear(engine, UpdateFlags{});
    for (int k = 0; k < kRoles; ++k) {
        EXPECT_EQ(instanceAt(engine, domeInstanceSlot(k)), nullptr);
        EXPECT_EQ(set.roles[k], &set.slots[k].colourDome);
    }
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
