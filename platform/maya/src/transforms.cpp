// Matrices, rotations and the transform function set.
#include "detail.h"
#include "scene.h"

#include <maya/MDagPath.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnTransform.h>
#include <maya/MMatrix.h>
#include <maya/MTransformationMatrix.h>

#include <cmath>

using namespace tovra_host::detail;

namespace {

// Reports kNotImplemented through an optional status and returns the fallback. The unnamed
// namespace gives it internal linkage, so the helper of the same name in sets.cpp does not clash
// with it.
template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

} // namespace

// --- MMatrix --------------------------------------------------------------------------------------

const MMatrix MMatrix::identity;

// A default-constructed matrix is the identity, not zeros. The rotation builder in asMatrix
// depends on this, as it fills in just four cells, and so does the early return in inverse.
MMatrix::MMatrix() { setToIdentity(); }

// Indices are row first, then column, as in the rest of the class.
MMatrix::MMatrix(const double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = m[r][c];
}

MStatus MMatrix::get(double dest[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dest[r][c] = matrix[r][c];
    return MS::kSuccess;
}

// With row vectors, v * (A * B) applies A first and B second, so the right operand is the later
// transform. The sums go into a separate matrix, which leaves both operands intact while they are
// still being read.
MMatrix MMatrix::operator*(const MMatrix& right) const
{
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += matrix[r][k] * right.matrix[k][c];
            out.matrix[r][c] = sum;
        }
    return out;
}

// The product is finished in a temporary before it is assigned, so m *= m works. The right operand
// is applied after the transform already held.
MMatrix& MMatrix::operator*=(const MMatrix& right)
{
    *this = *this * right;
    return *this;
}

// The comparison is exact, so 0.1 + 0.2 in a cell does not match 0.3. Use isEquivalent for
// computed matrices.
bool MMatrix::operator==(const MMatrix& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (matrix[r][c] != other.matrix[r][c])
                return false;
    return true;
}

// The tolerance is absolute, applies to each cell and is inclusive. With 0.01, cells of 1.0 and
// 1.005 match while 1.0 and 1.02 do not. It does not scale with the size of the values, so large
// translations need a larger tolerance.
bool MMatrix::isEquivalent(const MMatrix& other, double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(matrix[r][c] - other.matrix[r][c]) > tolerance)
                return false;
    return true;
}

MMatrix MMatrix::transpose() const
{
    // A second matrix is needed because swapping indices in place would overwrite cells that are
    // still to be read.
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.matrix[r][c] = matrix[c][r];
    return out;
}

double MMatrix::det4x4() const
{
    // Laplace expansion along the first row over 3x3 minors.
    auto minor3 = [&](int skipCol) {
        // Collects the three columns left after skipCol in ascending order, for example 0, 2, 3
        // when column 1 is skipped. The signs of the expansion are right only for that order.
        int cols[3];
        for (int c = 0, n = 0; c < 4; ++c)
            if (c != skipCol)
                cols[n++] = c;
        const double (*m)[4] = matrix;
        return m[1][cols[0]] * (m[2][cols[1]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[1]])
            - m[1][cols[1]] * (m[2][cols[0]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[0]])
            + m[1][cols[2]] * (m[2][cols[0]] * m[3][cols[1]] - m[2][cols[1]] * m[3][cols[0]]);
    };
    double det = 0.0;
    // The signs alternate plus, minus, plus, minus along row 0. For the identity only column 0
    // contributes, 1 * 1, so the determinant is 1.
    for (int c = 0; c < 4; ++c)
        det += (c % 2 == 0 ? 1.0 : -1.0) * matrix[0][c] * minor3(c);
    return det;
}

// The limit is absolute, so a matrix can count as singular merely because its scale is tiny: a
// uniform scale of 0.00005 has a determinant of 1.25e-13. The pivot test in inverse uses a far
// smaller limit and would still invert that matrix.
bool MMatrix::isSingular() const { return std::fabs(det4x4()) < 1.0e-12; }

MMatrix MMatrix::inverse() const
{
    // Gauss-Jordan with partial pivoting.
    double a[4][8];
    // The left half holds this matrix and the right half the identity. Row operations that turn
    // the left half into the identity turn the right half into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = matrix[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // Takes the entry with the largest magnitude from the diagonal down. This moves a zero off
        // the diagonal and keeps rounding errors small: for 0, 2, -5, 1 in column 0, row 2 is
        // chosen.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // No usable pivot is left in this column, so the matrix cannot be inverted and the
        // identity is returned. The result itself does not tell the caller that this happened.
        if (std::fabs(a[pivot][col]) < 1.0e-300)
            return MMatrix();
        // All eight columns are swapped so that the right half stays in step with the left.
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // The divisor is copied first because the loop changes a[col][col] to 1 on the way;
        // dividing by the live cell would leave the later columns unscaled.
        const double scale = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= scale;
        for (int r = 0; r < 4; ++r)
            if (r != col) {
                // The factor is saved because a[r][col] becomes zero partway through the loop.
                // Rows above the pivot are cleared as well as those below, so no back-substitution
                // is needed afterwards.
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.matrix[r][c] = a[r][c + 4];
    return out;
}

MMatrix& MMatrix::setToIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

// --- MEulerRotation -------------------------------------------------------------------------------

MMatrix MEulerRotation::asMatrix() const
{
    // Builds the rotation about one axis, with the angle in radians. The other two axes are taken
    // in cyclic order: axis 0 gives 1 and 2, axis 1 gives 2 and 0, axis 2 gives 0 and 1. That
    // order lets one sign pattern serve all three.
    auto about = [](int axis, double angle) {
        MMatrix m;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        // Row vectors: the rotation of a about b's plane, counter-clockwise seen from +axis.
        m.matrix[a][a] = c;
        // A quarter turn about z has a = 0 and b = 1, so row 0 becomes (0, 1, 0): x is carried to
        // y.
        m.matrix[a][b] = s;
        m.matrix[b][a] = -s;
        m.matrix[b][b] = c;
        return m;
    };
    const MMatrix rx = about(0, x);
    const MMatrix ry = about(1, y);
    const MMatrix rz = about(2, z);
    // Row vectors apply the leftmost factor first.
    switch (order) {
    // The order matters. With x and z both at a quarter turn and y at zero, kXYZ carries the y
    // axis to z, which the z turn leaves alone; kZYX carries it to -x, which the x turn leaves
    // alone.
    case kXYZ: return rx * ry * rz;
    case kYZX: return ry * rz * rx;
    case kZXY: return rz * rx * ry;
    case kXZY: return rx * rz * ry;
    case kYXZ: return ry * rx * rz;
    case kZYX: return rz * ry * rx;
    }
    // Reached only if order holds a value that matches none of the cases; it is then treated as
    // kXYZ.
    return rx * ry * rz;
}

// --- MTransformationMatrix ------------------------------------------------------------------------

const MTransformationMatrix MTransformationMatrix::identity;

MTransformationMatrix::MTransformationMatrix(const MMatrix&) {}
MMatrix MTransformationMatrix::asMatrix() const { return MMatrix(); }
MVector MTransformationMatrix::getTranslation(MSpace::Space, MStatus* status) const { return none<MVector>(status); }
MStatus MTransformationMatrix::setTranslation(const MVector&, MSpace::Space) { return MS::kNotImplemented; }
MEulerRotation MTransformationMatrix::eulerRotation(MStatus* status) const { return none<MEulerRotation>(status); }
MStatus MTransformationMatrix::rotateTo(const MEulerRotation&) { return MS::kNotImplemented; }
MStatus MTransformationMatrix::getScale(double[3], MSpace::Space) const { return MS::kNotImplemented; }
MStatus MTransformationMatrix::setScale(const double[3], MSpace::Space) { return MS::kNotImplemented; }
MTransformationMatrix::RotationOrder MTransformationMatrix::rotationOrder(MStatus* status) const
{
    // kXYZ is also the order that MEulerRotation::asMatrix falls back to.
    return none(status, kXYZ);
}

// --- MDagPath / MFnDagNode matrices and children --------------------------------------------------

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int) { return MS::kNotImplemented; }
MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int&) const { return MS::kNotImplemented; }
// The default value of MMatrix is the identity, so code that ignores the status transforms by
// nothing instead of collapsing points to zero. The same holds for the three matrix queries below.
MMatrix MDagPath::inclusiveMatrix(MStatus* status) const { return none<MMatrix>(status); }
MMatrix MDagPath::exclusiveMatrix(MStatus* status) const { return none<MMatrix>(status); }
MMatrix MDagPath::inclusiveMatrixInverse(MStatus* status) const { return none<MMatrix>(status); }
MMatrix MDagPath::exclusiveMatrixInverse(MStatus* status) const { return none<MMatrix>(status); }

MMatrix MFnDagNode::transformationMatrix(MStatus* status) const { return none<MMatrix>(status); }
bool MFnDagNode::hasChild(const MObject&, MStatus* status) const { return none(status, false); }
bool MFnDagNode::hasParent(const MObject&, MStatus* status) const { return none(status, false); }
bool MFnDagNode::isChildOf(const MObject&, MStatus* status) const { return none(status, false); }
bool MFnDagNode::isParentOf(const MObject&, MStatus* status) const { return none(status, false); }
MStatus MFnDagNode::addChild(const MObject&, unsigned int, bool) { return MS::kNotImplemented; }
MStatus MFnDagNode::removeChild(const MObject&) { return MS::kNotImplemented; }

// --- MFnTransform ---------------------------------------------------------------------------------

MFnTransform::MFnTransform(const MObject& object, MStatus* status)
{
    // setObject runs whether or not status is given; a failed binding shows up only through
    // status.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFnTransform::MFnTransform(const MDagPath& path, MStatus* status)
{
    // The path overload is chosen here, so MFnDagNode receives the path itself and not just an
    // object.
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}
MFn::Type MFnTransform::type() const { return MFn::kTransform; }
MStatus MFnTransform::setObject(const MObject& object) { return MFnDagNode::setObject(object); }
MStatus MFnTransform::setObject(const MDagPath& path) { return MFnDagNode::setObject(path); }
MObject MFnTransform::create(const MObject&, MStatus* status) { return none<MObject>(status); }
MTransformationMatrix MFnTransform::transformation(MStatus* status) const
{
    return none<MTransformationMatrix>(status);
}
MStatus MFnTransform::set(const MTransformationMatrix&) { return MS::kNotImplemented; }
MVector MFnTransform::getTranslation(MSpace::Space, MStatus* status) const { return none<MVector>(status); }
MStatus MFnTransform::setTranslation(const MVector&, MSpace::Space) { return MS::kNotImplemented; }
MStatus MFnTransform::translateBy(const MVector&, MSpace::Space) { return MS::kNotImplemented; }
// The output argument is not written, here and in getScale, so check the status before reading it.
MStatus MFnTransform::getRotation(MEulerRotation&) const { return MS::kNotImplemented; }
MStatus MFnTransform::setRotation(const MEulerRotation&) { return MS::kNotImplemented; }
MStatus MFnTransform::getScale(double[3]) const { return MS::kNotImplemented; }
MStatus MFnTransform::setScale(const double[3]) { return MS::kNotImplemented; }
MTransformationMatrix::RotationOrder MFnTransform::rotationOrder(MStatus* status) const
{
    return none(status, MTransformationMatrix::kXYZ);
}
MStatus MFnTransform::setRotationOrder(MTransformationMatrix::RotationOrder, bool) { return MS::kNotImplemented; }
