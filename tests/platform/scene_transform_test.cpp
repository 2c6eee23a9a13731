// Transforms of the host's scene: local matrices from translate, rotate in
// its order and scale, world matrices along paths, shapes below, instancing.
#include "host_fixture.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnTransform.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MTransformationMatrix.h>

namespace {

// A quarter turn in radians, the unit the rotate plugs are read and written in here. It sends axes
// onto axes, so the expected points have whole coordinates.
constexpr double kQuarter = 1.5707963267948966;

// Treats the point as a row vector with w of 1: row 3 of the matrix is the translation and nothing
// is divided by w. In a product A * B, A therefore acts first.
MPoint apply(const MPoint& p, const MMatrix& m)
{
    return MPoint(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
        p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1), p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2));
}

// The assertion returns from this helper only. A failed write marks the test as failed, but the
// calling test runs on.
void set(const std::string& plug, double value) { ASSERT_TRUE(tovra_host::findPlug(plug).setValue(value)) << plug; }

// Attributes not listed in values keep the defaults of a new transform. The name also becomes the
// test's suffix, so it must be unique and a valid test name.
struct LocalCase {
    const char* name;
    std::vector<std::pair<const char*, double>> values;
    MPoint in;
    MPoint out;
};

class LocalMatrix : public HostTest, public testing::WithParamInterface<LocalCase> {};

TEST_P(LocalMatrix, ScalesThenRotatesInOrderThenMoves)
{
    const LocalCase& c = GetParam();
    const MObject node = tovra_host::createNode("transform", "t1");
    for (const auto& [attribute, value] : c.values)
        set(std::string("t1.") + attribute, value);
    MFnDagNode fn(node);
    MStatus status;
    const MMatrix m = fn.transformationMatrix(&status);
    ASSERT_TRUE(status);
    // The tolerance absorbs the cosine of kQuarter, which is about 6e-17 instead of zero.
    EXPECT_TRUE(apply(c.in, m).isEquivalent(c.out, 1.0e-9)) << c.name;
    // The function set tells the same parts back.
    const MTransformationMatrix parts = MFnTransform(node).transformation();
    EXPECT_TRUE(parts.asMatrix().isEquivalent(m, 1.0e-12)) << c.name;
}

// In "xyzOrder", X turns (0,1,0) to (0,0,1), then Y turns that to (1,0,0). In "all", (1,0,0)
// scales to (2,0,0), turns to (0,2,0) and moves to (1,2,0). "scaleThenMove" gives 1 * 2 + 1 = 3;
// moving first would give 4.
INSTANTIATE_TEST_SUITE_P(Cases, LocalMatrix,
    testing::Values(LocalCase{"identity", {}, {1, 2, 3}, {1, 2, 3}},
        LocalCase{"translate", {{"translateX", 5.0}, {"translateZ", -1.0}}, {1, 0, 0}, {6, 0, -1}},
        LocalCase{"scaleThenMove", {{"scaleY", 2.0}, {"translateY", 1.0}}, {0, 1, 0}, {0, 3, 0}},
        LocalCase{"rotateZ", {{"rotateZ", kQuarter}}, {1, 0, 0}, {0, 1, 0}},
        LocalCase{"xyzOrder", {{"rotateX", kQuarter}, {"rotateY", kQuarter}}, {0, 1, 0}, {1, 0, 0}},
        // Order yxz: Y first leaves (0,1,0), X then turns it to (0,0,1).
        LocalCase{"yxzOrder", {{"rotateX", kQuarter}, {"rotateY", kQuarter}, {"rotateOrder", 4.0}}, {0, 1, 0}, {0, 0, 1}},
        LocalCase{"all", {{"scaleX", 2.0}, {"rotateZ", kQuarter}, {"translateX", 1.0}}, {1, 0, 0}, {1, 2, 0}}),
    [](const testing::TestParamInfo<LocalCase>& info) { return std::string(info.param.name); });

TEST_F(HostTest, WorldMatricesMultiplyUpThePathAndInstancesHaveTheirOwn)
{
    const MObject top = tovra_host::createNode("transform", "upper");
    const MObject other = tovra_host::createNode("transform", "other");
    const MObject child = tovra_host::createNode("transform", "child", top);
    const MObject shape = tovra_host::createNode("mesh", "childShape", child);
    set("upper.translateX", 10.0);
    set("upper.scaleX", 2.0);
    set("child.translateX", 1.0);
    set("other.translateY", -4.0);
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    // The child's offset of 1 is scaled by its parent before the parent's own move: 1 * 2 + 10 =
    // 12. Multiplying in the opposite order would give 11.
    EXPECT_TRUE(apply({0, 0, 0}, path.inclusiveMatrix()).isEquivalent({12, 0, 0}));
    // A shape adds no matrix of its own, so both calls give the world matrix of its parent
    // transform.
    EXPECT_TRUE(path.inclusiveMatrix().isEquivalent(path.exclusiveMatrix()));
    MDagPath transformPath = path;
    transformPath.pop();
    // With the shape popped, the path ends at the child, whose exclusive matrix holds the parent's
    // transform alone.
    EXPECT_TRUE(apply({0, 0, 0}, transformPath.exclusiveMatrix()).isEquivalent({10, 0, 0}));
    EXPECT_TRUE((transformPath.inclusiveMatrix() * transformPath.inclusiveMatrixInverse()).isEquivalent(MMatrix::identity));

    MFnDagNode otherFn(other);
    // The last argument keeps the existing parent, so this adds a second path to the shape instead
    // of moving the child.
    ASSERT_TRUE(otherFn.addChild(child, MFnDagNode::kNextPos, true));
    MDagPathArray paths;
    ASSERT_TRUE(MDagPath::getAllPathsTo(shape, paths));
    ASSERT_EQ(paths.length(), 2u);
    std::vector<MPoint> origins;
    for (unsigned int i = 0; i < paths.length(); ++i)
        origins.push_back(apply({0, 0, 0}, paths[i].inclusiveMatrix()));
    EXPECT_TRUE(origins[0].isEquivalent({12, 0, 0}));
    // The second path runs through "other", which has no scale: the child's 1 stays 1 and only Y
    // moves by -4.
    EXPECT_TRUE(origins[1].isEquivalent({1, -4, 0}));
    EXPECT_TRUE(paths[1].isInstanced());
    // A node cannot go below its own descendant.
    EXPECT_EQ(MFnDagNode(child).addChild(top), MS::kInvalidParameter);
    // Moving (not instancing) leaves one parent.
    MFnDagNode topFn(top);
    // Without the keep argument the node leaves its old parent; otherwise the count below would be
    // 2.
    ASSERT_TRUE(topFn.addChild(tovra_host::findNode("other")));
    EXPECT_EQ(MFnDagNode(other).parentCount(), 1u);
    EXPECT_TRUE(topFn.hasChild(other));
}

TEST_F(HostTest, ShapesDirectlyBelowAreCountedAmongShapesOnly)
{
    const MObject group = tovra_host::createNode("transform", "group");
    tovra_host::createNode("transform", "inner", group);
    const MObject first = tovra_host::createNode("mesh", "firstShape", group);
    const MObject second = tovra_host::createNode("camera", "secondShape", group);
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(group, path));
    unsigned int count = 0;
    ASSERT_TRUE(path.numberOfShapesDirectlyBelow(count));
    EXPECT_EQ(count, 2u);
    // Extending changes a path in place, so each index starts from its own copy.
    MDagPath a = path, b = path, c = path;
    // Index 0 is the first shape, although the transform "inner" was created before it under the
    // same group.
    ASSERT_TRUE(a.extendToShapeDirectlyBelow(0));
    EXPECT_EQ(a.node(), first);
    ASSERT_TRUE(b.extendToShapeDirectlyBelow(1));
    EXPECT_EQ(b.node(), second);
    EXPECT_FALSE(c.extendToShapeDirectlyBelow(2));
    // A refused extension must leave the path as it was; the last check uses c again.
    EXPECT_EQ(c, path);
    // Two shapes: the unique shape cannot be chosen.
    EXPECT_FALSE(c.extendToShape());
}

TEST_F(HostTest, TransformFunctionSetWritesTheAttributes)
{
    MFnTransform fn;
    MStatus status;
    // Creating also attaches the function set to the new node, so the setters below write to it.
    const MObject node = fn.create(MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    ASSERT_TRUE(fn.setTranslation(MVector(1, 2, 3), MSpace::kTransform));
    ASSERT_TRUE(fn.setRotation(MEulerRotation(0.5, 0.0, 0.0, MEulerRotation::kZXY)));
    const double scale[3] = {2, 2, 2};
    ASSERT_TRUE(fn.setScale(scale));
    const std::string name = MFnDependencyNode(node).name().asChar();
    EXPECT_EQ(tovra_host::findPlug(name + ".translateY").asDouble(), 2.0);
    EXPECT_EQ(tovra_host::findPlug(name + ".rotateX").asDouble(), 0.5);
    // The plug counts orders from 0 (xyz 0, yzx 1, zxy 2), while the MTransformationMatrix enum
    // starts with kInvalid, so its kZXY is 3. The two numbers can't be compared directly.
    EXPECT_EQ(tovra_host::findPlug(name + ".rotateOrder").asShort(), 2);
    EXPECT_EQ(fn.rotationOrder(), MTransformationMatrix::kZXY);
    // A matrix without shear decomposes into the same parts.
    const MMatrix m = fn.transformation().asMatrix();
    // A bare matrix carries no rotation order, so the check compares matrices and translation, not
    // angles.
    MTransformationMatrix back(m);
    EXPECT_TRUE(back.asMatrix().isEquivalent(m, 1.0e-12));
    EXPECT_TRUE(back.getTranslation(MSpace::kTransform).isEquivalent(MVector(1, 2, 3)));
    EXPECT_FALSE(MFnTransform().setObject(tovra_host::createNode("mesh")));
}

} // namespace
