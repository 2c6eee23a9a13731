// Instance paths: text, hash, parents, the world transform with motion steps
// (interpolation and times outside the steps) and instancers, visibility, the
// material and subdivision found along the chain, and dirtiness.

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "graph/path.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

using Mat4d = ox::math::MatT<4, double>;

Mat4d translation(double x, double y, double z)
{
    Mat4d m = Mat4d::identity();
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

Mat4d scaling(double s)
{
    Mat4d m = Mat4d::identity();
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

// Rotation by degrees about z, row-vector convention (x turns towards y).
Mat4d rotationZ(double degrees)
{
    const double r = degrees * M_PI / 180.0;
    Mat4d m = Mat4d::identity();
    m(0, 0) = std::cos(r);
    m(0, 1) = std::sin(r);
    m(1, 0) = -std::sin(r);
    m(1, 1) = std::cos(r);
    return m;
}

::testing::AssertionResult near(const Mat4d& actual, const Mat4d& expected, double tolerance = 1e-9)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(actual(i, j) - expected(i, j)) <= tolerance))
                return ::testing::AssertionFailure()
                       << "element (" << i << "," << j << ") is " << actual(i, j) << ", expected " << expected(i, j);
    return ::testing::AssertionSuccess();
}

bool same(const Mat4d& a, const Mat4d& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class InstancePath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(implOf(scene)->loadDefs(String())); }

    Node make(const char* type, const char* name) { return scene.createNode(type, name); }

    // A chain of nodes, each the child of the one before.
    void chain(std::initializer_list<Node> nodes)
    {
        Node parent;
        for (Node node : nodes) {
            if (parent) {
                ASSERT_TRUE(node.parentTo(parent));
            }
            parent = node;
        }
    }

    // Sets the next motion step of node: the definition gives every
    // transform node one step to begin with, which the first call fills.
    impl::Input* addStep(const Node& node, double time)
    {
        impl::Input* steps = implOf(node)->input(String("steps"));
        u64& used = stepsUsed[node.name().buf()];
        impl::Input* element = used < steps->inputCount() ? steps->input(used) : steps->appendElement();
        ++used;
        EXPECT_NE(element, nullptr);
        EXPECT_TRUE(element->input(String("time"))->setReal(time));
        return element;
    }

    void addStep(const Node& node, double time, const Mat4d& xform)
    {
        EXPECT_TRUE(addStep(node, time)->input(String("xform"))->setMat4(xform));
    }

    std::map<std::string, u64> stepsUsed;
    Scene scene;
};

} // namespace

TEST_F(InstancePath, TextHashParentsAndMembership)
{
    Node top = make("xform", "top"), mid = make("xform", "mid"), leaf = make("mesh", "leaf");
    chain({top, mid, leaf});
    Path path = top.firstPathTo(leaf);
    ASSERT_TRUE(path);
    EXPECT_EQ(path.path(), String("top|mid|leaf"));
    EXPECT_EQ(path.count(), 3u);
    EXPECT_TRUE(path.root() == top);
    EXPECT_TRUE(path.leaf() == leaf);
    EXPECT_TRUE(path.parent(0) == mid);
    EXPECT_TRUE(path.parent(1) == top);
    EXPECT_FALSE(path.parent(2));
    EXPECT_FALSE(path.parent(~u64(0)));
    EXPECT_TRUE(path.contains(mid));
    EXPECT_FALSE(path.contains(Node()));
    EXPECT_TRUE(path.nodes().names().equalTo({"top", "mid", "leaf"}));

    // Two-node path: parent(0) is the root.
    Path shortPath = mid.firstPathTo(leaf);
    EXPECT_TRUE(shortPath.parent(0) == mid);
    EXPECT_FALSE(shortPath.parent(1));

    // The hash is that of the text: another scene with the same names agrees.
    EXPECT_EQ(path.hash(), String("top|mid|leaf").hash());
    Scene other;
    ASSERT_TRUE(implOf(other)->loadDefs(String()));
    Node t2 = other.createNode("xform", "top"), m2 = other.createNode("xform", "mid");
    Node l2 = other.createNode("mesh", "leaf");
    ASSERT_TRUE(m2.parentTo(t2));
    ASSERT_TRUE(l2.parentTo(m2));
    EXPECT_EQ(t2.firstPathTo(l2).hash(), path.hash());

    // Empty path handles answer with the empty results.
    Path none;
    EXPECT_EQ(none.count(), 0u);
    EXPECT_FALSE(none.root());
    EXPECT_TRUE(same(none.transform(), Mat4d::identity()));
}

TEST_F(InstancePath, SingleStepsMultiplyLeafFirstWhateverTheTime)
{
    Node top = make("xform", "top"), mid = make("xform", "mid"), leaf = make("mesh", "leaf");
    chain({top, mid, leaf});
    addStep(top, 0.0, translation(10, 0, 0));
    addStep(mid, 0.7, scaling(2));
    const Path path = top.firstPathTo(leaf);
    // A leaf point is scaled by the inner node first, then moved by the outer.
    const Mat4d expected = scaling(2) * translation(10, 0, 0);
    for (double time : {0.0, 0.5, 3.0})
        EXPECT_TRUE(same(path.transform(time), expected)) << time;
    const ox::math::VecT<4, double> p = ox::math::VecT<4, double>{1, 0, 0, 1} * path.transform();
    EXPECT_DOUBLE_EQ(p[0], 12.0);
}

TEST_F(InstancePath, TwoStepsInterpolateAndHoldTheNearestStepOutsideTheirSpan)
{
    Node top = make("xform", "top"), leaf = make("mesh", "leaf");
    chain({top, leaf});
    const Mat4d first = translation(0, 0, 0);
    const Mat4d second = rotationZ(90) * scaling(3) * translation(2, 0, 0);
    addStep(top, 0.0, first);
    addStep(top, 1.0, second);
    const Path path = top.firstPathTo(leaf);

    EXPECT_TRUE(same(path.transform(0.0), first));
    EXPECT_TRUE(same(path.transform(1.0), second));
    // Halfway: translation and scale linearly, rotation halfway along the arc.
    EXPECT_TRUE(near(path.transform(0.5), rotationZ(45) * scaling(2) * translation(1, 0, 0)));
    EXPECT_TRUE(near(path.transform(0.25), rotationZ(22.5) * scaling(1.5) * translation(0.5, 0, 0)));
    // Outside the steps the nearest step holds, rather than dropping the node.
    EXPECT_TRUE(same(path.transform(-1.0), first));
    EXPECT_TRUE(same(path.transform(2.0), second));
}

TEST_F(InstancePath, StepTransformPicksThePairAroundTheTimeInAnyOrder)
{
    impl::PathSteps steps;
    EXPECT_FALSE(impl::stepTransform(steps, 0.5, nullptr));
    // Listed latest first: the scan still finds the pair, and the clamp the nearest.
    steps.push_back({1.0, translation(4, 0, 0)});
    steps.push_back({0.0, translation(0, 0, 0)});
    steps.push_back({0.5, translation(9, 9, 9)});
    struct Case {
        double time;
        Mat4d expected;
    };
    const Case cases[] = {
        {0.25, translation(1, 0, 0)}, // between the first two listed
        {1.0, translation(4, 0, 0)},
        {7.0, translation(4, 0, 0)},  // after every step: the latest
        {-3.0, translation(0, 0, 0)}, // before every step: the earliest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Mat4d m;
        ASSERT_TRUE(impl::stepTransform(steps, c.time, &m));
        EXPECT_TRUE(near(m, c.expected));
    }
    Mat4d m;
    EXPECT_FALSE(impl::stepTransform(steps, std::nan(""), &m));
}

TEST_F(InstancePath, InterpolatingNearlyEqualRotationsStaysFinite)
{
    const Mat4d a = rotationZ(30) * translation(1, 2, 3);
    const Mat4d b = rotationZ(30.0001) * translation(1, 2, 3);
    const Mat4d mid = impl::interpolateTransform(a, b, 0.5);
    EXPECT_TRUE(near(mid, rotationZ(30.00005) * translation(1, 2, 3), 1e-9));
    EXPECT_TRUE(near(impl::interpolateTransform(a, a, 0.3), a, 1e-12));
}

TEST_F(InstancePath, InstancersApplyTheChosenInstanceMatrix)
{
    Node top = make("xform", "top"), inst = make("instancer", "inst"), leaf = make("mesh", "leaf");
    chain({top, inst, leaf});
    addStep(top, 0.0, translation(0, 0, 100));
    // Two instance matrices: a move along x, then a move along y.
    float matrices[32] = {};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            matrices[16 * k + 5 * i] = 1.0f;
    matrices[12] = 5.0f;
    matrices[16 + 13] = 7.0f;
    impl::Input* step = addStep(inst, 0.0);
    ASSERT_TRUE(step->input(String("instances"))->setBuffer(ox::BufRef(matrices, ox::DataType::Mat4f, 2)));
    const Path path = top.firstPathTo(leaf);
    ASSERT_TRUE(path);

    const Mat4d outer = translation(0, 0, 100);
    struct Case {
        u64 instance;
        Mat4d expected;
    };
    const Case cases[] = {
        {~u64(0), outer},
        {0, translation(5, 0, 0) * outer},
        {1, translation(0, 7, 0) * outer},
        {3, outer}, // beyond the buffer: identity for the instancer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        EXPECT_TRUE(near(path.transform(0.0, c.instance), c.expected));
    }

    // A buffer whose element count exceeds its matrices (20 floats: 80 bytes)
    // must not be read past its end: instance 1 would need bytes 64-127.
    ASSERT_TRUE(step->input(String("instances"))->setBuffer(ox::BufRef(matrices, ox::DataType::Float, 20)));
    EXPECT_TRUE(near(path.transform(0.0, 0), translation(5, 0, 0) * outer));
    EXPECT_TRUE(near(path.transform(0.0, 1), outer));

    EXPECT_TRUE(same(impl::instanceMatrix(ox::BufRef(), 0), Mat4d::identity()));
}

TEST_F(InstancePath, NearestTransformNodeDecidesVisibility)
{
    Node outer = make("xform", "outer"), inner = make("xform", "inner"), leaf = make("mesh", "leaf");
    chain({outer, inner, leaf});
    struct Case {
        const char* outer;
        const char* inner;
        bool visible;
    };
    const Case cases[] = {
        {"inherit", "inherit", true}, {"HIDDEN", "inherit", false}, {"hidden", "", false},
        {"hidden", "Visible", true},  {"hidden", "other", false},   {"visible", "hidden", false},
        {"", "", true},
    };
    const Path path = outer.firstPathTo(leaf);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outer) + "/" + c.inner);
        ASSERT_TRUE(implOf(outer)->input(String("visibility"))->setString(String(c.outer)));
        ASSERT_TRUE(implOf(inner)->input(String("visibility"))->setString(String(c.inner)));
        EXPECT_EQ(path.visible(), c.visible);
    }
}

TEST_F(InstancePath, MaterialAndSubdivisionComeFromTheNearestUsableAssignment)
{
    Node outer = make("xform", "outer"), inner = make("xform", "inner"), leaf = make("mesh", "leaf");
    chain({outer, inner, leaf});
    Node red = make("lambert", "red"), blue = make("lambert", "blue"), tex = make("checker", "tex");
    Node smooth = make("subdivision", "smooth");
    const Path path = outer.firstPathTo(leaf);

    EXPECT_FALSE(path.material());
    ASSERT_TRUE(implOf(outer)->input(String("material"))->setNode(implOf(red)));
    EXPECT_TRUE(path.material() == red);
    ASSERT_TRUE(implOf(inner)->input(String("material"))->setNode(implOf(blue)));
    EXPECT_TRUE(path.material() == blue);

    // A texture where a material belongs is ignored with a warning.
    ASSERT_TRUE(implOf(inner)->input(String("material"))->setNode(implOf(tex)));
    {
        LogCapture log;
        EXPECT_TRUE(path.material() == red);
        EXPECT_TRUE(log.has("Ignoring 'checker' node 'tex' assigned to 'material' input on 'xform' node 'inner'."));
    }
    // A transform node without the input is passed with a warning.
    ASSERT_TRUE(inner.removeInput("material"));
    {
        LogCapture log;
        EXPECT_TRUE(path.material() == red);
        EXPECT_TRUE(log.has("Missing 'material' input on 'xform' node 'inner'."));
    }

    EXPECT_FALSE(path.subdivision());
    ASSERT_TRUE(implOf(inner)->input(String("subdivision"))->setNode(implOf(smooth)));
    EXPECT_TRUE(path.subdivision() == smooth);
}

TEST_F(InstancePath, DirtyAsksEveryNodeButTheRoot)
{
    Node top = make("xform", "top"), mid = make("xform", "mid"), leaf = make("mesh", "leaf");
    chain({top, mid, leaf});
    const Path path = top.firstPathTo(leaf);
    for (Node node : {top, mid, leaf})
        node.setDirty(false);
    EXPECT_FALSE(path.dirty());
    top.setDirty(true);
    EXPECT_FALSE(path.dirty());
    leaf.setDirty(true);
    EXPECT_TRUE(path.dirty());
}

TEST_F(InstancePath, StepsAreReadWhenThePathIsBuilt)
{
    Node top = make("xform", "top"), leaf = make("mesh", "leaf");
    chain({top, leaf});
    addStep(top, 0.0, translation(1, 0, 0));
    const Path before = top.firstPathTo(leaf);
    ASSERT_TRUE(implOf(top)->findInput(String("steps[0].xform"))->setMat4(translation(2, 0, 0)));
    EXPECT_TRUE(same(before.transform(), translation(1, 0, 0)));
    EXPECT_TRUE(same(top.firstPathTo(leaf).transform(), translation(2, 0, 0)));
}

// The paths of one walk share the transform chain above their leaves: each
// still answers for its own nodes, steps and visibility, also once the walk's
// list and the other paths are gone.
TEST_F(InstancePath, PathsOfOneWalkEachKeepTheirOwnChain)
{
    Node top = make("xform", "top"), a = make("xform", "a"), b = make("xform", "b");
    Node hidden = make("xform", "hidden");
    Node leafA = make("mesh", "leafA"), leafB = make("mesh", "leafB"), leafH = make("mesh", "leafH");
    chain({top, a, leafA});
    chain({top, b, leafB});
    chain({top, hidden, leafH});
    // b places a too: top|b|a|leafA.
    implOf(b)->findNamedInput(String("children"), false)->appendElement()->setNode(implOf(a));
    addStep(top, 0.0, translation(1, 0, 0));
    addStep(a, 0.0, translation(0, 2, 0));
    addStep(b, 0.0, scaling(3));
    ASSERT_TRUE(implOf(hidden)->input(String("visibility"))->setString(String("hidden")));

    Path kept;
    {
        const PathVector meshes = top.paths(String("mesh"));
        ASSERT_EQ(meshes.size(), 4u);
        std::map<std::string, Path> byText;
        for (u64 i = 0; i < meshes.size(); ++i)
            byText[meshes[i].path().buf()] = meshes[i];
        const std::string texts[] = {"top|a|leafA", "top|b|leafB", "top|b|a|leafA", "top|hidden|leafH"};
        for (const std::string& text : texts)
            ASSERT_TRUE(byText.count(text)) << text;

        const Path deep = byText["top|b|a|leafA"];
        EXPECT_EQ(deep.count(), 4u);
        EXPECT_TRUE(deep.root() == top);
        EXPECT_TRUE(deep.leaf() == leafA);
        EXPECT_TRUE(deep.parent(0) == a);
        EXPECT_TRUE(deep.parent(1) == b);
        EXPECT_TRUE(deep.parent(2) == top);
        EXPECT_FALSE(deep.parent(3));
        EXPECT_TRUE(deep.contains(b));
        EXPECT_FALSE(deep.contains(hidden));
        EXPECT_TRUE(deep.nodes().names().equalTo({"top", "b", "a", "leafA"}));
        // Leaf first: a's step, then b's, then top's.
        EXPECT_TRUE(near(deep.transform(), translation(0, 2, 0) * scaling(3) * translation(1, 0, 0)));
        EXPECT_TRUE(near(byText["top|a|leafA"].transform(), translation(0, 2, 0) * translation(1, 0, 0)));
        EXPECT_TRUE(near(byText["top|b|leafB"].transform(), scaling(3) * translation(1, 0, 0)));
        EXPECT_FALSE(byText["top|hidden|leafH"].visible());
        EXPECT_TRUE(deep.visible());
        kept = deep;
    }
    EXPECT_EQ(kept.path(), String("top|b|a|leafA"));
    EXPECT_TRUE(near(kept.transform(), translation(0, 2, 0) * scaling(3) * translation(1, 0, 0)));

    // A path that ends at a transform node has that node for its leaf.
    const PathVector xforms = top.paths(String("xform"));
    bool found = false;
    for (u64 i = 0; i < xforms.size(); ++i) {
        if (xforms[i].path() != String("top|b|a"))
            continue;
        found = true;
        EXPECT_EQ(xforms[i].count(), 3u);
        EXPECT_TRUE(xforms[i].leaf() == a);
        EXPECT_TRUE(xforms[i].parent(0) == b);
        EXPECT_TRUE(near(xforms[i].transform(), translation(0, 2, 0) * scaling(3) * translation(1, 0, 0)));
    }
    EXPECT_TRUE(found);
}
