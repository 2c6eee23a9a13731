// The physical sky takes world +z as its zenith: a scene whose camera has
// another world axis as its image up (a scene built +y up) is warned, once,
// with that axis named, and the same scene turned +z up under an xform is not.
// A sun node named by the settings takes the place of the sky's own sun.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"
#include "engine/lights/sky_dome.h"
#include "engine/scene/environment_set.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"
#include "engine/geometry/input_reports.h"
#include "log_capture_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using Mat4 = ox::math::MatT<4, double>;

// A camera matrix in the scene file's row form: its x, y and z axes.
Mat4 cameraRows(double xx, double xy, double xz, double yx, double yy, double yz, double zx, double zy, double zz)
{
    Mat4 m = Mat4::identity();
    const double rows[3][3] = {{xx, xy, xz}, {yx, yy, yz}, {zx, zy, zz}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = rows[i][j];
    return m;
}

// A level camera of a scene built +y up, image up world +y, looking along
// the given horizontal direction (x, z).
Mat4 levelYUp(double x, double z)
{
    const double length = std::sqrt(x * x + z * z);
    x /= length;
    z /= length;
    // Rows: image right (view x up), minus image up, view.
    return cameraRows(-z, 0, x, 0, -1, 0, x, 0, z);
}

TEST(SkyAxis, ImageUpAwayFromTheZenithNamesItsAxis)
{
    struct Case {
        const char* what;
        Mat4 camera;
        const char* axis;
        bool fromAbove;
    };
    const Case cases[] = {
        // The scene-format page's camera: looking +z, image up world +y.
        {"+y up, looking +z", cameraRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), "+y", false},
        {"+y up, looking +x", cameraRows(0, 0, 1, 0, -1, 0, 1, 0, 0), "+y", false},
        {"+y up, looking up at 45 degrees", cameraRows(-1, 0, 0, 0, -0.7071, 0.7071, 0, 0.7071, 0.7071), "+y",
            false},
        // Every way a level camera of a +y-up scene may look, the commonest
        // (along -z, the host's own default) among them.
        {"+y up, level, looking -z", levelYUp(0, -1), "+y", true},
        {"+y up, level, looking -x", levelYUp(-1, 0), "+y", false},
        {"+y up, level, looking +x -z", levelYUp(1, -1), "+y", false},
        {"+y up, level, looking -x -z", levelYUp(-1, -1), "+y", false},
        {"+y up, level, looking a little off -z", levelYUp(0.3, -1), "+y", true},
        {"+y up, level, looking +x +z", levelYUp(1, 1), "+y", false},
        {"+y up, looking down -z at 30 degrees", cameraRows(1, 0, 0, 0, -0.866, 0.5, 0, -0.5, -0.866), "+y", true},
        {"+z up, upside down", cameraRows(0, 1, 0, 0, 0, 1, 1, 0, 0), "-z", false},
        {"+z up, rolled a quarter turn", cameraRows(0, 0, 1, -1, 0, 0, 0, 1, 0), "+x", false},
        // The very matrix of the level -z camera above: judged the same way,
        // and said to be a possible view from above.
        {"+z up, top view", cameraRows(1, 0, 0, 0, -1, 0, 0, 0, -1), "+y", true},
        // The same camera under the xform that turns +y into +z.
        {"+y up turned +z up", cameraRows(-1, 0, 0, 0, 0, -1, 0, 1, 0), "", false},
        {"+z up, level", cameraRows(0, 1, 0, 0, 0, -1, 1, 0, 0), "", false},
        {"+z up, looking down at 60 degrees", cameraRows(0, 1, 0, -0.866, 0, -0.5, 0.5, 0, -0.866), "", false},
        {"no axes", cameraRows(0, 0, 0, 0, 0, 0, 0, 0, 0), "", false},
    };
    for (const Case& c : cases) {
        bool fromAbove = !c.fromAbove;
        EXPECT_STREQ(ox::tovra::sidewaysSkyAxis(c.camera, &fromAbove).buf(), c.axis) << c.what;
        EXPECT_EQ(fromAbove, c.fromAbove) << c.what;
    }
}

struct SkyScene {
    SkyScene()
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        EXPECT_TRUE(scene.read(String((std::string(TOVRA_TEST_DATA_DIR) + "/sky/y_up_sky.kfa").c_str())));
    }
    // Puts the whole world under the xform that turns +y into +z.
    void turnUpright()
    {
        const Mat4 turn = cameraRows(1, 0, 0, 0, 0, 1, 0, -1, 0);
        sdk::Node root = scene.findNode(String("root"));
        ASSERT_TRUE(root);
        ASSERT_TRUE(root[String("steps")].input(0)[String("xform")].setMat4(turn));
    }
    // Warnings of the sky's axis from one full update of a render scene.
    int axisWarnings(int updates = 1)
    {
        log_capture::LogCapture log;
        ox::tovra::EngineScene engine;
        EXPECT_TRUE(engine.setScene(scene));
        ox::tovra::clearInputReports();
        for (int i = 0; i < updates; ++i) {
            ox::tovra::UpdateFlags flags;
            engine.update(flags, true);
        }
        last = log.texts({ox::LogType::Warning});
        return log.count("the sky's zenith is world +z", ox::LogType::Warning);
    }
    sdk::Scene scene;
    std::vector<std::string> last;
};

TEST(SkyAxis, SceneBuiltYUpIsWarnedNamingTheAxis)
{
    SkyScene s;
    EXPECT_EQ(s.axisWarnings(), 1);
    bool named = false;
    for (const std::string& m : s.last)
        named = named || (m.find("Sky dome 'sky'") != std::string::npos &&
                          m.find("camera 'cam' has world +y as its image up") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST(SkyAxis, WarnedOncePerRenderNotPerUpdate)
{
    SkyScene s;
    EXPECT_EQ(s.axisWarnings(3), 1);
}

TEST(SkyAxis, SceneTurnedZUpIsNotWarned)
{
    SkyScene s;
    s.turnUpright();
    EXPECT_EQ(s.axisWarnings(), 0);
}

// The settings' sun, placed in the world too, is the sky's one sun: each role
// has its sun from that node and no other instance carries a sun.
TEST(SkyAxis, SettingsSunReplacesTheSkysOwnSun)
{
    SkyScene s;
    s.turnUpright();
    sdk::Node sun = s.scene.createNode(String("sun"), String("sun1"));
    ASSERT_TRUE(sun);
    ASSERT_TRUE(s.scene.settings(false)[String("sun")].setNode(sun));
    ASSERT_TRUE(s.scene.findNode(String("root"))[String("children")].appendElement().setNode(sun));
    ox::tovra::EngineScene engine;
    ASSERT_TRUE(engine.setScene(s.scene));
    ox::tovra::UpdateFlags flags;
    engine.update(flags, true);
    int suns = 0;
    for (ox::u64 i = 0; i < engine.instances.size(); ++i) {
        const ox::tovra::Instance* instance = engine.instances[i];
        const auto* emitter =
            instance != nullptr ? dynamic_cast<const ox::tovra::Emitter*>(instance->material) : nullptr;
        if (emitter == nullptr || !emitter->isSun())
            continue;
        ++suns;
        EXPECT_EQ(i, ox::tovra::sunInstanceSlot(int(i - 3) / 2)) << i;
        EXPECT_STREQ(emitter->node.name().buf(), "sun1") << i;
    }
    EXPECT_EQ(suns, ox::tovra::kEnvironmentRoleCount);
}

} // namespace

