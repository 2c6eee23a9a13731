// The names a final render goes by: the scene name in image names, and the
// scene camera that a host camera name stands for.

#include <gtest/gtest.h>

#include <string>

#include <tovra_sdk/handles.h>

#include "src/exporter/exporter.h"
#include "src/final_render.h"
#include "src/tovracmd.h"

namespace ox::tovra_maya {
namespace {

// Checks two name lookups of a final render against tables of names. The first runs scene file
// names through imageSceneName with the batch flag on and off. The second asks findSceneCameraNode
// for names in a small scene that the fixture builds anew for each test, and its table points at
// the fixture's node handles, so SetUp has to fill them first.
TEST(ImageSceneName, CutForBatchRendersAndWithoutTheAsciiExtension)
{
    struct Case {
        const char* shortName;
        bool batch;
        const char* expected;
    };
    // Only a batch render cuts at an underscore: "shot_final.mb" gives "shot", extension gone with
    // the tail, while "shot.mb" has no underscore and keeps its ".mb" either way.
    const Case cases[] = {
        {"shot_v2__tmp.ma", true, "shot_v2"},
        {"shot_v2__tmp.ma", false, "shot_v2__tmp"},
        {"shot_v2.ma", false, "shot_v2"},
        {"shot.mb", false, "shot.mb"},
        {"shot.mb", true, "shot.mb"},
        {"shot_final.mb", true, "shot"},
        {"plain.ma", true, "plain"},
        {"", false, "untitled"},
        {"", true, "untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(imageSceneName(String(c.shortName), c.batch).buf()), c.expected)
            << c.shortName << (c.batch ? " (batch)" : "");
}

class SceneCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.loadDefs(String()));
        camera = scene.createNode(String("camera"), String("camShape"), String());
        tovra_sdk::Node xform = scene.createNode(String("xform"), String("cam"), String());
        tovra_sdk::Node other = scene.createNode(String("sphere"), String("ball"), String());
        // The sphere goes in before the camera, so a lookup by "cam" has to pass over a first
        // child that is no camera.
        ASSERT_TRUE(xform[String("children")].appendElement().set(other));
        ASSERT_TRUE(xform[String("children")].appendElement().set(camera));
        // Answers to "set:camShape": the colon of a host namespace is an underscore in the scene's
        // name.
        namespaced = scene.createNode(String("camera"), String("set_camShape"), String());
        // These two names exist but lead to no camera: a transform without children, and a shape
        // of another kind.
        scene.createNode(String("xform"), String("empty"), String());
        scene.createNode(String("sphere"), String("lonely"), String());
    }

    tovra_sdk::Scene scene;
    tovra_sdk::Node camera;
    tovra_sdk::Node namespaced;
};

TEST_F(SceneCamera, FoundByShapeOrTransformName)
{
    struct Case {
        const char* mayaName;
        const tovra_sdk::Node* expected; // null: none
    };
    const Case cases[] = {
        {"camShape", &camera},
        {"cam", &camera},
        {"|cam", &camera},
        {"||camShape", &camera},
        {"set:camShape", &namespaced},
        {"empty", nullptr},
        {"lonely", nullptr},
        {"missing", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const tovra_sdk::Node found = findSceneCameraNode(scene, String(c.mayaName));
        if (c.expected)
            EXPECT_EQ(std::string(found.name().buf()), std::string(c.expected->name().buf())) << c.mayaName;
        else
            EXPECT_FALSE(found) << c.mayaName;
    }
}

} // namespace
} // namespace ox::tovra_maya
