// Matrices, rotations and the transform function set.
#include "core/detail.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnTransform.h>
#include <maya/MPlug.h>
#include <maya/MMatrix.h>
#include <maya/MTransformationMatrix.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tovra_host::detail;

// --- MMatrix --------------------------------------------------------------------------------------

const MMatrix MMatrix::identity;

// Starts as the identity. The static identity, the failure results below and the products that
// begin with a bare MMatrix all rely on this.
MMatrix::MMatrix() { setToIdentity(); }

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

// Each result cell is a row of this matrix times a column of right. Points are row vectors here,
// so in a * b the effect of a comes first. The sums go into a separate matrix, which lets
// operator*= assign over its own operand and lets a matrix be multiplied by itself.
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

MMatrix& MMatrix::operator*=(const MMatrix& right)
{
    *this = *this * right;
    return *this;
}

// Exact comparison, element by element: two matrices that differ only by rounding are unequal. Use
// isEquivalent() for computed results.
bool MMatrix::operator==(const MMatrix& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (matrix[r][c] != other.matrix[r][c])
                return false;
    return true;
}

// The tolerance is absolute and applies to each element on its own; a difference exactly equal to
// it still passes.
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
        // The three columns that remain, in rising order: skipCol = 1 gives {0, 2, 3}. Together
        // with rows 1 to 3 they form the minor.
        int cols[3];
        for (int c = 0, n = 0; c < 4; ++c)
            if (c != skipCol)
                cols[n++] = c;
        const double (*m)[4] = matrix;
        return m[1][cols[0]] * (m[2][cols[1]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[1]])
            - m[1][cols[1]] * (m[2][cols[0]] * m[3][cols[2]] - m[2][cols[2]] * m[3][cols[0]])
            + m[1][cols[2]] * (m[2][cols[0]] * m[3][cols[1]] - m[2][cols[1]] * m[3][cols[0]]);
    };
    // The signs alternate +, -, +, - along row 0. For a diagonal of 2, 3, 4, 1 only c = 0
    // contributes: 2 * (3 * 4 * 1) = 24.
    double det = 0.0;
    for (int c = 0; c < 4; ++c)
        det += (c % 2 == 0 ? 1.0 : -1.0) * matrix[0][c] * minor3(c);
    return det;
}

// The limit is absolute, so small scales count as singular: a uniform scale of 1e-5 has the
// determinant 1e-15. inverse() doesn't ask this method; it has its own, far lower limit on the
// pivots and still inverts such a matrix.
bool MMatrix::isSingular() const { return std::fabs(det4x4()) < 1.0e-12; }

// Works on the 4x8 table [matrix | identity]: the row steps that turn the left half into the
// identity turn the right half into the inverse. A matrix without a usable pivot gives the
// identity, so a caller that must tell the two apart has to check for that first.
MMatrix MMatrix::inverse() const
{
    // Gauss-Jordan with partial pivoting.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = matrix[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // Takes the row with the largest absolute value in this column, from the diagonal down.
        // That keeps rounding errors small and handles a zero on the diagonal, which a swap with a
        // lower row can still solve. Rows above are already reduced and must not be swapped back
        // in.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1.0e-300)
            return MMatrix();
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // Copied before the loop, because a[col][col] itself becomes 1 on the way; dividing by the
        // live element would leave the columns after it unscaled.
        const double scale = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= scale;
        for (int r = 0; r < 4; ++r)
            if (r != col) {
                // Copied for the same reason: a[r][col] becomes 0 at c == col, and the later
                // columns, the right half among them, still need the old factor.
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
    // Builds the rotation about one axis; a and b are the two other axes in cyclic order, which
    // gives all three axes the same sign pattern. For axis 2 (z), a = 0 and b = 1, so at 90
    // degrees row 0 is (0, 1, 0): the x axis turns onto the y axis. Angles are in radians.
    auto about = [](int axis, double angle) {
        MMatrix m;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        // Row vectors: the rotation of a about b's plane, counter-clockwise seen from +axis.
        m.matrix[a][a] = c;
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
    case kXYZ: return rx * ry * rz;
    case kYZX: return ry * rz * rx;
    case kZXY: return rz * rx * ry;
    case kXZY: return rx * rz * ry;
    case kYXZ: return ry * rx * rz;
    case kZYX: return rz * ry * rx;
    }
    // Reached only when order holds a value outside the six cases; it is then treated as kXYZ.
    return rx * ry * rz;
}

// --- MTransformationMatrix ------------------------------------------------------------------------

namespace {

// The orders of MTransformationMatrix start at 1, those of MEulerRotation at 0, and both list the
// six orders in the same sequence, so subtracting one converts between them. kInvalid and other
// values out of range become kXYZ.
MEulerRotation::RotationOrder eulerOrder(MTransformationMatrix::RotationOrder order)
{
    return order >= MTransformationMatrix::kXYZ && order <= MTransformationMatrix::kZYX
        ? static_cast<MEulerRotation::RotationOrder>(order - 1)
        : MEulerRotation::kXYZ;
}

// Builds a transform's matrix from its three parts. The translation sits in row 3 because points
// are row vectors. With scale 2, no rotation and a move of 5 along x, the point x = 1 goes to 1 *
// 2 + 5 = 7; moving before scaling would give 12.
MMatrix composed(const MVector& t, const MEulerRotation& r, const double s[3])
{
    MMatrix scale;
    scale(0, 0) = s[0];
    scale(1, 1) = s[1];
    scale(2, 2) = s[2];
    MMatrix translate;
    translate(3, 0) = t.x;
    translate(3, 1) = t.y;
    translate(3, 2) = t.z;
    // Scale first, then rotate, then move (row vectors: left to right).
    return scale * r.asMatrix() * translate;
}

// Reads a compound attribute such as "translate" through its child plugs. When the attribute isn't
// found all three values are the fallback, and when it has fewer than three children the remaining
// ones are. Callers pass 0 for translate and rotate but 1 for scale, since a scale of 0 would
// flatten the node.
std::array<double, 3> readTriple(const MObject& node, const char* attribute, double fallback)
{
    std::array<double, 3> out = {fallback, fallback, fallback};
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    if (!status)
        return out;
    for (unsigned int i = 0; i < 3 && i < plug.numChildren(); ++i)
        plug.child(i).getValue(out[i]);
    return out;
}

// Counterpart of readTriple(), but strict: an attribute that is missing or has not exactly three
// children is a failure, and nothing is written. The children are set one at a time, so when one
// refuses its value the ones before it already hold theirs.
MStatus writeTriple(const MObject& node, const char* attribute, double x, double y, double z)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug(attribute, true, &status);
    if (!status || plug.numChildren() != 3)
        return MS::kFailure;
    const double values[3] = {x, y, z};
    for (unsigned int i = 0; i < 3; ++i) {
        MPlug child = plug.child(i);
        if (MStatus s = child.setValue(values[i]); !s)
            return s;
    }
    return MS::kSuccess;
}

// The attribute counts the orders from 0, the enum from 1: a stored 5 becomes kZYX. A node without
// the attribute keeps the initial 0, which reads as kXYZ, and so does a stored value outside 0 to
// 5. The result is therefore never kInvalid.
MTransformationMatrix::RotationOrder storedOrder(const MObject& node)
{
    MStatus status;
    const MPlug plug = MFnDependencyNode(node).findPlug("rotateOrder", true, &status);
    short order = 0;
    if (status)
        plug.getValue(order);
    return order >= 0 && order <= 5 ? static_cast<MTransformationMatrix::RotationOrder>(order + 1)
                                    : MTransformationMatrix::kXYZ;
}

// The transform's parts as its attributes hold them.
MTransformationMatrix partsOf(const MObject& transform)
{
    MTransformationMatrix out;
    const std::array<double, 3> t = readTriple(transform, "translate", 0.0);
    const std::array<double, 3> r = readTriple(transform, "rotate", 0.0);
    const std::array<double, 3> s = readTriple(transform, "scale", 1.0);
    out.setTranslation(MVector(t[0], t[1], t[2]), MSpace::kTransform);
    // The angles mean nothing without their order: the same three numbers give another orientation
    // under another order. Both are therefore read from the node together.
    out.rotateTo(MEulerRotation(r[0], r[1], r[2], eulerOrder(storedOrder(transform))));
    out.setScale(s.data(), MSpace::kTransform);
    return out;
}

// A node's matrix relative to its parent. Nodes that are not transforms, such as shapes, and null
// objects give the identity, so the path products below can multiply over every node without
// sorting them first.
MMatrix localMatrix(const MObject& node)
{
    if (node.isNull() || !node.hasFn(MFn::kTransform) || !nodeData(node))
        return MMatrix();
    return partsOf(node).asMatrix();
}

} // namespace

const MTransformationMatrix MTransformationMatrix::identity;

// Splits a matrix back into the parts composed() puts together. Row 3 is the translation, the
// length of each upper row is the scale on that axis, and the rows divided by their lengths are
// the rotation. Scales found this way are never negative, and the angles are always in the order
// kXYZ.
MTransformationMatrix::MTransformationMatrix(const MMatrix& matrix)
{
    m_translation = MVector(matrix(3, 0), matrix(3, 1), matrix(3, 2));
    MMatrix rotation;
    for (int r = 0; r < 3; ++r) {
        const double length = std::sqrt(matrix(r, 0) * matrix(r, 0) + matrix(r, 1) * matrix(r, 1) + matrix(r, 2) * matrix(r, 2));
        m_scale[r] = length;
        // A row of length 0 has no direction to divide out; the identity's row stands in and keeps
        // NaN out of the angles.
        for (int c = 0; c < 3; ++c)
            rotation(r, c) = length > 0.0 ? matrix(r, c) / length : (r == c ? 1.0 : 0.0);
    }
    // The rows of a rotation in the order x, y, z: row 0 is (cy cz, cy sz, -sy).
    const double sy = std::clamp(-rotation(0, 2), -1.0, 1.0);
    // Rounding can push the matrix element slightly past 1, where asin gives NaN; hence the clamp
    // before it. y always lies between -90 and 90 degrees.
    const double y = std::asin(sy);
    double x = 0.0;
    // Stays 0 in gimbal lock. At y = 90 degrees the matrix shows only the difference x - z, so the
    // angles 50, 90, 20 come back as 30, 90, 0: other numbers, the same orientation.
    double z = 0.0;
    // Away from 90 degrees cos y is positive and is a common factor of both arguments in each
    // atan2, so it cancels out. Close to 90 degrees all four elements approach 0 and their ratios
    // would be noise.
    if (std::fabs(sy) < 1.0 - 1.0e-12) {
        x = std::atan2(rotation(1, 2), rotation(2, 2));
        z = std::atan2(rotation(0, 1), rotation(0, 0));
    } else {
        // Gimbal lock: z is folded into x.
        x = std::atan2(-rotation(2, 1), rotation(1, 1));
    }
    m_rotation = MEulerRotation(x, y, z, MEulerRotation::kXYZ);
}

MMatrix MTransformationMatrix::asMatrix() const { return composed(m_translation, m_rotation, m_scale); }

// The space is ignored here and in the other accessors of this class that take one: the object
// holds a single set of parts and knows of no parent to convert through.
MVector MTransformationMatrix::getTranslation(MSpace::Space, MStatus* status) const
{
    return answer(status, MS::kSuccess, m_translation);
}

MStatus MTransformationMatrix::setTranslation(const MVector& vector, MSpace::Space)
{
    m_translation = vector;
    return MS::kSuccess;
}

MEulerRotation MTransformationMatrix::eulerRotation(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_rotation);
}

// Replaces the order along with the angles, so rotationOrder() changes with it.
MStatus MTransformationMatrix::rotateTo(const MEulerRotation& rotation)
{
    m_rotation = rotation;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space) const
{
    for (int i = 0; i < 3; ++i)
        scale[i] = m_scale[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space)
{
    for (int i = 0; i < 3; ++i)
        m_scale[i] = scale[i];
    return MS::kSuccess;
}

// The reverse of eulerOrder(): the rotation's own order counts from 0, this enum from 1.
MTransformationMatrix::RotationOrder MTransformationMatrix::rotationOrder(MStatus* status) const
{
    return answer(status, MS::kSuccess, static_cast<RotationOrder>(m_rotation.order + 1));
}

// --- MDagPath / MFnDagNode matrices and children --------------------------------------------------

namespace {

// The shapes among a node's direct children, in child order; shapes further down are not looked
// for. A node without data gives an empty list.
std::vector<MObject> shapesBelow(const MObject& node)
{
    std::vector<MObject> out;
    const NodeData* data = nodeData(node);
    if (!data)
        return out;
    for (const MObject& child : data->children)
        if (child.hasFn(MFn::kShape))
            out.push_back(child);
    return out;
}

} // namespace

// The index counts shapes only: with the children transform, shape A, shape B, index 1 is shape B.
// A path that is empty or already ends in a shape is refused, and on failure the path stays as it
// was.
MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int index)
{
    if (m_nodes.empty() || m_nodes.back().hasFn(MFn::kShape))
        return MS::kInvalidParameter;
    const std::vector<MObject> shapes = shapesBelow(m_nodes.back());
    if (index >= shapes.size())
        return MS::kInvalidParameter;
    m_nodes.push_back(shapes[index]);
    return MS::kSuccess;
}

MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int& count) const
{
    if (m_nodes.empty())
        return MS::kInvalidParameter;
    count = static_cast<unsigned int>(shapesBelow(m_nodes.back()).size());
    return MS::kSuccess;
}

// Multiplies the local matrices along this path from its end to its root. A child at x = 1 under a
// parent that scales by 2 and moves by 10 ends up at x = 12. Since the path's own nodes are used,
// a node with several parents has a separate matrix for each of its paths.
MMatrix MDagPath::inclusiveMatrix(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kInvalidParameter, MMatrix());
    // The end's own matrix first: a point of the end goes up to the world.
    MMatrix out;
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        out = out * localMatrix(*it);
    return answer(status, MS::kSuccess, out);
}

MMatrix MDagPath::exclusiveMatrix(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kInvalidParameter, MMatrix());
    MMatrix out;
    // Skips the path's last node, so a path of one node gives the identity. The check for an empty
    // path must come first: there would be no last node to step over.
    for (auto it = m_nodes.rbegin() + 1; it != m_nodes.rend(); ++it)
        out = out * localMatrix(*it);
    return answer(status, MS::kSuccess, out);
}

// The status is that of the forward matrix. Where a scale of 0 leaves nothing to invert, inverse()
// supplies the identity while the status still reports success.
MMatrix MDagPath::inclusiveMatrixInverse(MStatus* status) const { return inclusiveMatrix(status).inverse(); }
MMatrix MDagPath::exclusiveMatrixInverse(MStatus* status) const { return exclusiveMatrix(status).inverse(); }

// The local matrix only, without the parents. A DAG node that is no transform gives the identity
// and success; only a node without data is an error.
MMatrix MFnDagNode::transformationMatrix(MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MMatrix());
    return answer(status, MS::kSuccess, localMatrix(m_object));
}

bool MFnDagNode::hasChild(const MObject& node, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    return answer(status, MS::kSuccess, std::find(data->children.begin(), data->children.end(), node) != data->children.end());
}

// Looks at direct parents only, as hasChild() does at direct children. Parents are stored as
// record pointers rather than as MObjects, so the node's record is looked up before the search.
bool MFnDagNode::hasParent(const MObject& node, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    const Record* r = Access::record(node);
    return answer(status, MS::kSuccess, std::find(data->parents.begin(), data->parents.end(), r) != data->parents.end());
}

bool MFnDagNode::isChildOf(const MObject& node, MStatus* status) const { return hasParent(node, status); }
bool MFnDagNode::isParentOf(const MObject& node, MStatus* status) const { return hasChild(node, status); }

// Moves the child below this node, or, with keepExistingParents, adds this node as one more parent
// and so makes an instance. The node itself must be a transform. If it is already a parent there
// is nothing to link: adding an instance then fails, while a move counts as done.
MStatus MFnDagNode::addChild(const MObject& child, unsigned int index, bool keepExistingParents)
{
    checkMainThread("MFnDagNode::addChild");
    NodeData* above = nodeData(m_object);
    NodeData* below = nodeData(child);
    if (!above || !below || !below->type->dag || !m_object.hasFn(MFn::kTransform) || child == m_object)
        return MS::kInvalidParameter;
    // A node under its own descendant would make its paths endless.
    if (isDagAncestor(child, m_object))
        return MS::kInvalidParameter;
    Lock lock(scene().mutex);
    if (std::find(below->parents.begin(), below->parents.end(), Access::record(m_object)) != below->parents.end())
        return keepExistingParents ? MS::kFailure : MS::kSuccess;
    // A copy, because unlinking changes below->parents: looping over the live list would be
    // undefined, and the old parents are needed again if the new link is refused.
    const std::vector<Record*> before = below->parents;
    if (!keepExistingParents)
        for (Record* p : before)
            unlinkDag(wrap(p), child);
    const MStatus linked = linkDag(m_object, child, index);
    // Past the DAG's bounds the child stays where it was.
    if (!linked && !keepExistingParents)
        for (Record* p : before)
            linkDag(wrap(p), child);
    return linked;
}

// Undoes one instance link. A node below two groups can be taken out of one of them; taking it out
// of the other then fails, since that is its only parent left.
MStatus MFnDagNode::removeChild(const MObject& child)
{
    checkMainThread("MFnDagNode::removeChild");
    NodeData* above = nodeData(m_object);
    NodeData* below = nodeData(child);
    if (!above || !below)
        return MS::kInvalidParameter;
    auto it = std::find(above->children.begin(), above->children.end(), child);
    if (it == above->children.end())
        return MS::kInvalidParameter;
    Lock lock(scene().mutex);
    // A node's last parent stays: the host keeps every DAG node below the world or a transform.
    if (below->parents.size() < 2)
        return MS::kFailure;
    unlinkDag(m_object, child);
    return MS::kSuccess;
}

// --- MFnTransform ---------------------------------------------------------------------------------

MFnTransform::MFnTransform(const MObject& object, MStatus* status)
{
    // Inside a constructor the call resolves to this class's setObject(), so the check for a
    // transform applies here too.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}

MFnTransform::MFnTransform(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MFn::Type MFnTransform::type() const { return MFn::kTransform; }

// Narrows the base class to transforms. The check comes before the base is called, so a refused
// object leaves the function set on the one it had.
MStatus MFnTransform::setObject(const MObject& object)
{
    if (object.isNull() || !object.hasFn(MFn::kTransform))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(object);
}

MStatus MFnTransform::setObject(const MDagPath& path)
{
    if (!path.hasFn(MFn::kTransform))
        return MS::kInvalidParameter;
    return MFnDagNode::setObject(path);
}

// On success the function set is attached to the new node as well, ready for the setters below; on
// failure it keeps its former object.
MObject MFnTransform::create(const MObject& parent, MStatus* status)
{
    MStatus made;
    MObject node = createNodeOfType("transform", std::string(), parent, &made);
    if (made)
        setObject(node);
    return answer(status, made, node);
}

// A snapshot of the attributes: changes to the result reach the node only through set().
MTransformationMatrix MFnTransform::transformation(MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MTransformationMatrix());
    return answer(status, MS::kSuccess, partsOf(m_object));
}

// Writes the parts in the order translate, rotate, rotateOrder, scale and stops at the first
// triple that fails; the parts before it keep their new values.
MStatus MFnTransform::set(const MTransformationMatrix& transform)
{
    const MVector t = transform.getTranslation(MSpace::kTransform);
    const MEulerRotation r = transform.eulerRotation();
    double s[3];
    transform.getScale(s, MSpace::kTransform);
    if (MStatus st = writeTriple(m_object, "translate", t.x, t.y, t.z); !st)
        return st;
    if (MStatus st = writeTriple(m_object, "rotate", r.x, r.y, r.z); !st)
        return st;
    MStatus found;
    // The rotation's own order already counts from 0 like the attribute, so it is stored without a
    // shift. A node without the attribute is passed over here, whereas setRotation() reports a
    // failure.
    MPlug order = findPlug("rotateOrder", true, &found);
    if (found)
        order.setValue(static_cast<short>(r.order));
    return writeTriple(m_object, "scale", s[0], s[1], s[2]);
}

// World space takes row 3 of the path's full matrix, where the parents' scales and rotations have
// had their effect. A node without a valid path uses its own matrix instead. Other spaces return
// the translate attribute as stored.
MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MVector());
    if (space == MSpace::kWorld) {
        const MDagPath path = dagPath();
        const MMatrix m = path.isValid() ? path.inclusiveMatrix() : localMatrix(m_object);
        return answer(status, MS::kSuccess, MVector(m(3, 0), m(3, 1), m(3, 2)));
    }
    const std::array<double, 3> t = readTriple(m_object, "translate", 0.0);
    return answer(status, MS::kSuccess, MVector(t[0], t[1], t[2]));
}

MStatus MFnTransform::setTranslation(const MVector& vector, MSpace::Space)
{
    return writeTriple(m_object, "translate", vector.x, vector.y, vector.z);
}

// Reads the stored value with kTransform whatever space is passed, so the sum starts from the
// attribute that setTranslation() writes.
MStatus MFnTransform::translateBy(const MVector& vector, MSpace::Space space)
{
    const MVector t = getTranslation(MSpace::kTransform);
    return setTranslation(t + vector, space);
}

// Returns the angles with the node's stored order, so that asMatrix() on the result gives the
// node's orientation. On failure the argument is left untouched.
MStatus MFnTransform::getRotation(MEulerRotation& rotation) const
{
    if (!nodeData(m_object))
        return MS::kInvalidParameter;
    const std::array<double, 3> r = readTriple(m_object, "rotate", 0.0);
    rotation = MEulerRotation(r[0], r[1], r[2], eulerOrder(storedOrder(m_object)));
    return MS::kSuccess;
}

// The order goes to the node with the angles, since they describe the orientation only together.
// The angles are written first and stay written if the order can't be.
MStatus MFnTransform::setRotation(const MEulerRotation& rotation)
{
    if (MStatus st = writeTriple(m_object, "rotate", rotation.x, rotation.y, rotation.z); !st)
        return st;
    MStatus found;
    MPlug order = findPlug("rotateOrder", true, &found);
    return found ? order.setValue(static_cast<short>(rotation.order)) : MStatus(MS::kFailure);
}

MStatus MFnTransform::getScale(double scale[3]) const
{
    if (!nodeData(m_object))
        return MS::kInvalidParameter;
    const std::array<double, 3> s = readTriple(m_object, "scale", 1.0);
    for (int i = 0; i < 3; ++i)
        scale[i] = s[i];
    return MS::kSuccess;
}

MStatus MFnTransform::setScale(const double scale[3]) { return writeTriple(m_object, "scale", scale[0], scale[1], scale[2]); }

// kInvalid comes back only for a node without data; otherwise storedOrder() always yields one of
// the six orders.
MTransformationMatrix::RotationOrder MFnTransform::rotationOrder(MStatus* status) const
{
    if (!nodeData(m_object))
        return answer(status, MS::kInvalidParameter, MTransformationMatrix::kInvalid);
    return answer(status, MS::kSuccess, storedOrder(m_object));
}

// Takes the enum that counts from 1 and stores it counting from 0: kYZX, which is 2, is stored as
// 1. The range check also keeps kInvalid from being stored as -1.
MStatus MFnTransform::setRotationOrder(MTransformationMatrix::RotationOrder order, bool)
{
    // The angles stay as they are; a reorder that keeps the orientation is not offered.
    if (order < MTransformationMatrix::kXYZ || order > MTransformationMatrix::kZYX)
        return MS::kInvalidParameter;
    MStatus found;
    MPlug plug = findPlug("rotateOrder", true, &found);
    return found ? plug.setValue(static_cast<short>(order - 1)) : MStatus(MS::kFailure);
}
