// Change classification on the Cornell box: each kind of edit of the live
// scene, replayed into a copy of it, raises exactly its update flags, and
// the copy ends up like the live scene; edits that change nothing raise
// nothing.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/change_classifier.h"
#include "engine/facade/scene_mirror.h"
#include "ipr_test_support.h"

namespace {

using namespace ipr_test;
using ox::u64;
using Rgba = ox::math::RgbaT<double>;

sdk::Scene cornell()
{
    static const sdk::Scene loaded = [] {
        sdk::Scene s;
        readCornell(s);
        // A quick material on the short block, for the rules of its type.
        sdk::Node quick = s.createNode(String("quickMaterial"), String("quick"));
        s.findNode(String("shortBlockXf"))[String("material")] = quick;
        return s;
    }();
    return loaded.clone();
}

// The live scene, its copy, and the records of the edits made to the live
// scene after the copy was taken.
struct Batch {
    Batch() : live(cornell()), mirror(live.clone()), recorder(std::make_unique<ChangeRecorder>(live)) {}
    sdk::Node node(const char* name) { return live.findNode(String(name)); }
    sdk::Node mirrored(const char* name) { return mirror.findNode(String(name)); }
    // Replays every record; the classifier of the batch.
    ipr::ChangeClassifier classify()
    {
        ipr::ChangeClassifier c(mirror);
        for (const ipr::ChangeRecord& r : recorder->records)
            c.classify(r);
        return c;
    }
    sdk::Scene live;
    sdk::Scene mirror;
    std::unique_ptr<ChangeRecorder> recorder;
};

struct FlagCase {
    const char* edit;
    std::function<void(Batch&)> apply;
    const char* flags;
    // Checked on the copy after the replay (may be empty).
    std::function<void(Batch&)> check;
};

TEST(ChangeClassifier, EachEditRaisesItsFlags)
{
    const std::vector<FlagCase> cases = {
        {"move the camera",
         [](Batch& b) {
             auto m = translation(0.3, 0.273, -0.9);
             m(0, 0) = -1;
             m(1, 1) = -1;
             stepXform(b.node("camXf")) = m;
         },
         "cameraXform",
         [](Batch& b) { EXPECT_EQ(stepXform(b.mirrored("camXf")).asMat4(false)(3, 0), 0.3); }},
        {"change the resolution",
         [](Batch& b) { b.node("cam")[String("resolution")] = ox::math::VecT<2, double>(256, 128); }, "camera",
         [](Batch& b) { EXPECT_EQ(b.mirrored("cam").input(String("resolution")).asVec2(false).x, 256.0); }},
        {"change the focal length",
         [](Batch& b) {
             b.node("lens1")[String("steps")].input(u64(0))[String("focalLen")] = 50.0;
         },
         "camera", nullptr},
        {"change a material's colour",
         [](Batch& b) { b.node("red")[String("reflectance")] = Rgba(0.1, 0.2, 0.7, 1); }, "materials",
         [](Batch& b) { EXPECT_EQ(b.mirrored("red").input(String("reflectance")).asRgba(false).b, 0.7); }},
        {"move the light", [](Batch& b) { stepXform(b.node("ceilingLightXf")) = translation(0.2, 0.5, 0.3); },
         "geometry", nullptr},
        {"change the light's colour",
         [](Batch& b) { b.node("ceilingLight")[String("color")] = Rgba(0.2, 0.2, 1, 1); },
         "materials geometry lights", nullptr},
        {"assign another material", [](Batch& b) { b.node("tallBlockXf")[String("material")] = b.node("red"); },
         "materials materialAssignment geometry",
         [](Batch& b) {
             EXPECT_EQ(b.mirrored("tallBlockXf").input(String("material")).asNode(false), b.mirrored("red"));
         }},
        {"turn a quick material into an emitter",
         [](Batch& b) { b.node("quick")[String("type")] = String("emitter"); },
         "materials materialAssignment geometry", nullptr},
        {"turn a quick material into glass", [](Batch& b) { b.node("quick")[String("type")] = String("glass"); },
         "materials materialAssignment", nullptr},
        {"change the interactive subdivision level",
         [](Batch& b) { b.node("settings1")[String("iprSubdivLevel")] = ox::i64(2); }, "geometry",
         [](Batch& b) {
             for (const sdk::Node& m : b.mirror.nodes(String("mesh"), false))
                 EXPECT_TRUE(m.dirty(false)) << m.name().buf();
         }},
        {"change the thread count", [](Batch& b) { b.node("settings1")[String("threads")] = ox::i64(3); }, "",
         nullptr},
        {"move a point of a block",
         [](Batch& b) {
             sdk::Input points = b.node("tallBlock")[String("steps")].input(u64(0))[String("points")];
             const ox::BufRef old = points.asBuffer(false);
             std::vector<float> moved(static_cast<const float*>(old.ptr), static_cast<const float*>(old.ptr) + 24);
             moved[1] = 0.4f;
             points = ox::BufRef(moved.data(), ox::DataType::Pos3f, 8);
         },
         "geometry", nullptr},
        {"connect a texture to a colour",
         [](Batch& b) {
             sdk::Node checker = b.live.createNode(String("checker"), String("chk"));
             b.node("white")[String("reflectance")] |= checker.output(u64(0));
         },
         "materials",
         [](Batch& b) {
             const sdk::Input t = b.mirrored("white").input(String("reflectance"));
             ASSERT_TRUE(t.connected());
             EXPECT_EQ(t.output().node(), b.mirrored("chk"));
         }},
        {"add an object",
         [](Batch& b) {
             sdk::Node box = b.live.createNode(String("sphere"), String("ball"));
             sdk::Node xf = b.live.createNode(String("xform"), String("ballXf"));
             xf[String("material")] = b.node("green");
             xf[String("children")].appendElement() = box;
             stepXform(xf) = translation(0.2, 0.1, 0.2);
             b.node("root")[String("children")].appendElement() = xf;
         },
         // The world's root lies on the camera's path, and a change of the
         // world itself concerns materials and the environment.
         "camera materials environment materialAssignment geometry",
         [](Batch& b) {
             const sdk::Input children = b.mirrored("root").input(String("children"));
             EXPECT_EQ(children.input(children.inputCount() - 1).asNode(false), b.mirrored("ballXf"));
             EXPECT_TRUE(b.mirrored("ball"));
         }},
        {"delete an object", [](Batch& b) { EXPECT_TRUE(b.live.removeNode(b.node("tallBlockXf"))); },
         "camera materials environment materialAssignment geometry",
         [](Batch& b) {
             // Gone from the copy as from the live scene, and from what
             // referred to it.
             EXPECT_FALSE(b.mirrored("tallBlockXf"));
             const sdk::Input children = b.mirrored("root").input(String("children"));
             for (u64 i = 0; i < children.inputCount(); ++i)
                 EXPECT_NE(std::string(children.input(i).asNode(false).name().buf()), "tallBlockXf");
         }},
        {"take a child out of the root's list",
         [](Batch& b) { EXPECT_TRUE(b.node("root")[String("children")].removeInput(u64(6))); },
         "camera materials environment geometry",
         [](Batch& b) { EXPECT_EQ(b.mirrored("root").input(String("children")).inputCount(), 8u); }},
        {"add an environment",
         [](Batch& b) {
             sdk::Node dome = b.live.createNode(String("colorDome"), String("dome"));
             b.node("settings1")[String("environment")] = dome;
         },
         // The added node is judged without an input: it matches the region
         // the camera lacks, as the rules say.
         "camera environment",
         [](Batch& b) { EXPECT_EQ(b.mirror.environment(), b.mirrored("dome")); }},
    };
    for (const FlagCase& c : cases) {
        Batch b;
        c.apply(b);
        ASSERT_FALSE(b.recorder->records.empty()) << c.edit;
        const ipr::ChangeClassifier result = b.classify();
        EXPECT_EQ(flagText(result.flags), c.flags) << c.edit;
        if (c.check)
            c.check(b);
    }
}

TEST(ChangeClassifier, EditsThatChangeNothingRaiseNothing)
{
    // A value set back within the batch, a buffer set to the bytes it holds,
    // and a connection made again: the copy already holds it all.
    Batch b;
    sdk::Input colour = b.node("red")[String("reflectance")];
    const Rgba old = colour.asRgba(false);
    colour = Rgba(0.9, 0.9, 0.9, 1);
    colour = old;
    sdk::Input polygons = b.node("floor")[String("polygons")];
    const ox::BufRef same = polygons.asBuffer(false);
    std::vector<ox::u32> copy(static_cast<const ox::u32*>(same.ptr), static_cast<const ox::u32*>(same.ptr) + 4);
    polygons = ox::BufRef(copy.data(), ox::DataType::Vec4u, 1);
    ASSERT_GE(b.recorder->records.size(), 3u);
    const ipr::ChangeClassifier c = b.classify();
    EXPECT_EQ(flagText(c.flags), "");
    EXPECT_EQ(c.replayed, 0u);
    EXPECT_EQ(c.skipped, b.recorder->records.size());
    // Nothing probed as a change either.
    ipr::ChangeClassifier probe(b.mirror);
    for (const ipr::ChangeRecord& r : b.recorder->records)
        EXPECT_TRUE(probe.isNoOp(r));
}

TEST(ChangeClassifier, ASecondMoveOfTheCameraInOneBatchAlsoRaisesCamera)
{
    Batch b;
    sdk::Input xf = stepXform(b.node("camXf"));
    auto m = xf.asMat4(false);
    m(3, 0) += 0.01;
    xf = m;
    ASSERT_EQ(b.recorder->records.size(), 1u);
    const ipr::ChangeRecord first = b.recorder->records[0];
    ipr::ChangeClassifier c(b.mirror);
    c.classify(first);
    EXPECT_EQ(flagText(c.flags), "cameraXform");
    // A second record of a move: the fast path no longer covers it.
    m(3, 0) += 0.01;
    xf = m;
    c.classify(b.recorder->records.back());
    EXPECT_EQ(flagText(c.flags), "camera cameraXform");
    // The same record once more: the copy holds its value already.
    c.classify(b.recorder->records.back());
    EXPECT_EQ(c.skipped, 1u);
}

TEST(ChangeClassifier, AChangeWithoutCounterpartIsSkipped)
{
    Batch b;
    // An input the copy cannot hold (a removed node of the copy, no longer
    // in the live scene either) is skipped; the rest of the batch goes on.
    sdk::Node white = b.node("white");
    sdk::Input reflectance = white[String("reflectance")];
    ipr::ChangeRecord orphan = ipr::inputRecord(ipr::ChangeKind::InputRemoved, reflectance);
    orphan.parent = ipr::ParentKind::array;
    orphan.parentPath = String("white.nothing");
    reflectance = Rgba(0.5, 0.5, 0.5, 1);
    ipr::ChangeClassifier c(b.mirror);
    EXPECT_TRUE(c.isNoOp(orphan));
    c.classify(orphan);
    for (const ipr::ChangeRecord& r : b.recorder->records)
        c.classify(r);
    EXPECT_EQ(c.skipped, 1u);
    EXPECT_EQ(flagText(c.flags), "materials");
}

} // namespace
