// Value types of the host's scene API: matrices, rotations, arrays.
#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MDoubleArray.h>
#include <maya/MEulerRotation.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnAmbientLight.h>
#include <maya/MFnAreaLight.h>
#include <maya/MFnCamera.h>
#include <maya/MFnComponent.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnLight.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNonAmbientLight.h>
#include <maya/MFnNonExtendedLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSpotLight.h>
#include <maya/MFnTransform.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MMeshSmoothOptions.h>
#include <maya/MObjectArray.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MRenderUtil.h>
#include <maya/MSpace.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks rotation and matrix values against points turned by hand, and arrays against small edits.
// The matrix tests send points through apply, which multiplies in the row-vector order, so a
// product reads left to right: in r * t the rotation acts first. The expected points depend on
// that convention, and comparisons allow 1.0e-12 because cosines of the quarter-turn constant are
// not exactly zero.
constexpr double kQuarter = 1.5707963267948966;

// Each result component is the dot product of the point with one matrix column, so translation
// sits in row 3 and takes effect through p.w, which is 1 for a point built from three coordinates.
MPoint apply(const MPoint& p, const MMatrix& m)
{
    MPoint out(0.0, 0.0, 0.0, 0.0);
    for (unsigned int c = 0; c < 4; ++c)
        out[c] = p.x * m(0, c) + p.y * m(1, c) + p.z * m(2, c) + p.w * m(3, c);
    return out;
}

struct RotationCase {
    MEulerRotation rotation;
    MPoint in;
    MPoint out;
};

class EulerRotation : public testing::TestWithParam<RotationCase> {};

TEST_P(EulerRotation, TurnsPointsCounterClockwiseInItsOrder)
{
    const RotationCase& c = GetParam();
    EXPECT_TRUE(apply(c.in, c.rotation.asMatrix()).isEquivalent(c.out, 1.0e-12));
}

// The last two cases share angles and input and differ only in rotation order, so an order that is
// ignored fails one of them.
INSTANTIATE_TEST_SUITE_P(Cases, EulerRotation,
    testing::Values(RotationCase{{0.0, 0.0, kQuarter}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
        RotationCase{{kQuarter, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
        RotationCase{{0.0, kQuarter, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        // X first: (0,1,0) -> (0,0,1), then Y: (0,0,1) -> (1,0,0).
        RotationCase{{kQuarter, kQuarter, 0.0, MEulerRotation::kXYZ}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}},
        // Y first leaves (0,1,0), then X turns it to (0,0,1).
        RotationCase{{kQuarter, kQuarter, 0.0, MEulerRotation::kYXZ}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}));

TEST(Matrix, InverseUndoesAndProductOrderIsRowVector)
{
    MMatrix t;
    t(3, 0) = 2.0;
    t(3, 1) = -3.0;
    const MMatrix r = MEulerRotation(0.0, 0.0, kQuarter).asMatrix();
    // Rotate, then translate.
    const MMatrix m = r * t;
    // Rotation takes (1,0,0) to (0,1,0), and adding (2,-3,0) gives (2,-2,0). The opposite order
    // would give (3,3,0).
    EXPECT_TRUE(apply({1.0, 0.0, 0.0}, m).isEquivalent({2.0, -2.0, 0.0}, 1.0e-12));
    EXPECT_TRUE((m * m.inverse()).isEquivalent(MMatrix::identity, 1.0e-12));
    EXPECT_NEAR(m.det4x4(), 1.0, 1.0e-12);
    // A default matrix is the identity, so clearing one diagonal entry leaves row 1 all zero and
    // the determinant 0.
    MMatrix singular;
    singular(1, 1) = 0.0;
    EXPECT_TRUE(singular.isSingular());
    // Inverting a singular matrix yields the identity, not an error, so callers have to ask
    // isSingular to tell the cases apart.
    EXPECT_EQ(singular.inverse(), MMatrix::identity);
}

TEST(ValueArrays, GrowInsertRemove)
{
    MIntArray a(3, 7);
    EXPECT_EQ(a.length(), 3u);
    // The value comes first and the index second: this puts 1 in front of the three sevens.
    EXPECT_EQ(a.insert(1, 0), MS::kSuccess);
    EXPECT_EQ(a[0], 1);
    // Four elements remain after the insert, so index 9 is out of range and is reported through
    // the status.
    EXPECT_EQ(a.remove(9), MS::kInvalidParameter);
    MObjectArray objects;
    objects.append(MObject());
    // A null object still takes up an element.
    EXPECT_EQ(objects.length(), 1u);
}

} // namespace
