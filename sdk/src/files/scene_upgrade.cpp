// The upgrade of scenes written by older file versions.
//
// Every block of rules belongs to a format version: a file whose version is
// at most that block's version gets the block, in the order below, so a very
// old file passes through every later block as well. The blocks only touch
// nodes that carry the old inputs or values, so a current scene stays as it is.

#include "files/scene_upgrade.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include <ox/data_type.h>
#include <ox/string_vector.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

// ---- matrix helpers -----------------------------------------------------------

namespace upgrade_math {

namespace {

// Takes the nine values in reading order, so each triple becomes one row. The maths here
// multiplies row vectors from the left, so a row is where the matching axis ends up: row 0 of
// flipX sends X to -X.
Mat3 rows(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
          double c2)
{
    Mat3 m;
    m.m[0] = {a0, a1, a2};
    m.m[1] = {b0, b1, b2};
    m.m[2] = {c0, c1, c2};
    return m;
}

} // namespace

// Angles are in radians. The letters of order name the factors from left to right, and with row
// vectors the leftmost one acts first. With az at 90 degrees rz sends the X axis to Y, which fixes
// the sign convention that upgradeUpAxis relies on when it takes a matrix apart.
Mat3 eulerRotation(double ax, double ay, double az, const char* order)
{
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    const Mat3 rx = rows(1, 0, 0, 0, cx, sx, 0, -sx, cx);
    const Mat3 ry = rows(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    const Mat3 rz = rows(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
    // The length is checked before memcmp, so a shorter text is not read past its end. A null
    // order matches nothing.
    const auto is = [order](const char* name) {
        return order && std::strlen(order) == 3 && std::memcmp(order, name, 3) == 0;
    };
    if (is("xzy"))
        return rx * rz * ry;
    if (is("yxz"))
        return ry * rx * rz;
    if (is("yzx"))
        return ry * rz * rx;
    if (is("zxy"))
        return rz * rx * ry;
    if (is("zyx"))
        return rz * ry * rx;
    // Serves "xyz" and also a null or unknown order.
    return rx * ry * rz;
}

// Builds scale, then rotation, then translation for row vectors: each rotation row is multiplied
// by its own axis scale, and t goes into the last row unscaled. With no rotation, s = (2, 1, 1)
// and t = (5, 0, 0), the point (1, 0, 0) lands on (7, 0, 0).
Mat4 composeTransform(const Vec3& t, const Quat& rotation, const Vec3& s)
{
    double x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    // The formulas below hold for a unit quaternion only. A zero, infinite or NaN length fails
    // this test and gives no rotation instead of a division that spreads NaN.
    if (len > 0 && std::isfinite(len)) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    } else {
        x = y = z = 0;
        w = 1;
    }
    Mat4 r;
    r.m[0] = {(1 - 2 * (y * y + z * z)) * s.x, 2 * (x * y + w * z) * s.x, 2 * (x * z - w * y) * s.x, 0};
    r.m[1] = {2 * (x * y - w * z) * s.y, (1 - 2 * (x * x + z * z)) * s.y, 2 * (y * z + w * x) * s.y, 0};
    r.m[2] = {2 * (x * z + w * y) * s.z, 2 * (y * z - w * x) * s.z, (1 - 2 * (x * x + y * y)) * s.z, 0};
    r.m[3] = {t.x, t.y, t.z, 1};
    return r;
}

// Applies r after m. All four rows are multiplied, so the translation in row 3 is turned too,
// while column 3 keeps the values copied from m.
Mat4 mul(const Mat4& m, const Mat3& r)
{
    Mat4 out = m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m.m[i][0] * r.m[0][j] + m.m[i][1] * r.m[1][j] + m.m[i][2] * r.m[2][j];
    return out;
}

// Applies r before m, in the local space of the node. Row 3 is left as copied, so the node turns
// in place and its translation stays.
Mat4 mul(const Mat3& r, const Mat4& m)
{
    Mat4 out = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = r.m[i][0] * m.m[0][j] + r.m[i][1] * m.m[1][j] + r.m[i][2] * m.m[2][j];
    return out;
}

} // namespace upgrade_math

namespace {

using namespace upgrade_math;
using Vec2 = ox::math::VecT<2, double>;
using Rgba = ox::math::RgbaT<double>;

constexpr double kPi = 3.141592653589793;
// Radians in one degree, pi / 180.
constexpr double kDegrees = 0.017453292519943295;

// Exchanges Y and Z and is its own inverse. It mirrors handedness, as do the three flips and
// domeA, while domeB and geomZup are pure rotations.
const Mat3 swapYZ = rows(1, 0, 0, 0, 0, 1, 0, 1, 0);
const Mat3 flipZ = rows(1, 0, 0, 0, 1, 0, 0, 0, -1);
const Mat3 flipY = rows(1, 0, 0, 0, -1, 0, 0, 0, 1);
const Mat3 flipX = rows(-1, 0, 0, 0, 1, 0, 0, 0, 1);
const Mat3 domeA = rows(0, -1, 0, 0, 0, 1, 1, 0, 0);
const Mat3 domeB = rows(0, 0, 1, 0, 1, 0, -1, 0, 0);
// Sends local X to -Z, Y to -X and Z to Y, so a shape built around local Z points along the Y of
// its parent.
const Mat3 geomZup = rows(0, 0, -1, -1, 0, 0, 0, 1, 0);

// ---- node and input access ----------------------------------------------------

// The nodes of the types (or derived from them), in the scene's listing order.
// The handles keep them alive while a block creates or edits nodes.
std::vector<tovra_sdk::Node> nodesOf(Scene* scene, const StringVector& types)
{
    std::vector<tovra_sdk::Node> out;
    tovra_sdk::NodeVector list = scene->nodes(types, false);
    for (tovra_sdk::Node n = list.first(); n; n = list.next())
        out.push_back(n);
    return out;
}

// The node's input of that name (and type, unless Null), or null; quiet.
impl::Input* find(impl::Node* node, const char* name, AttrType type = AttrType::Null)
{
    // A null node is accepted, which lets callers pass a failed lookup straight in. An input of
    // another type than the one asked for counts as missing.
    const String key(name);
    return node && node->hasInput(key, type) ? node->findNamedInput(key, false) : nullptr;
}

// The member of an object (or element of an array) of that name, or null; quiet.
impl::Input* member(impl::Input* parent, const String& name, AttrType type = AttrType::Null)
{
    // Only objects and arrays have members; anything else, null included, yields null, so lookups
    // can be nested without checks in between.
    if (!parent || (parent->valueType() != AttrType::Object && parent->valueType() != AttrType::Array))
        return nullptr;
    const impl::Input* found = static_cast<const impl::Input*>(parent)->input(name);
    if (!found || (type != AttrType::Null && found->valueType() != type))
        return nullptr;
    return const_cast<impl::Input*>(found);
}

// The node's input of that name; created with type when the node has none.
impl::Input* slot(impl::Node* node, const char* name, AttrType type)
{
    // The type matters only for a new input: an existing one is returned with whatever type it
    // has. Unlike find, this needs a node that is not null.
    if (impl::Input* in = find(node, name))
        return in;
    return node->createInput(String(name), type);
}

// Does nothing for a null node or a missing input, so callers can drop names that only some old
// files carry.
void drop(impl::Node* node, const char* name)
{
    if (find(node, name))
        node->removeInput(String(name));
}

void dropMember(impl::Input* parent, const char* name)
{
    if (member(parent, String(name)))
        parent->removeInput(String(name));
}

// Copies source into target: its connection when it has one, else its value.
void copyInput(impl::Input* target, impl::Input* source)
{
    // Either side may be null, which is how a member that the old file lacks, or one with no
    // counterpart in the new layout, is passed over.
    if (!target || !source || target == source)
        return;
    if (source->connected())
        target->connect(source->output());
    else
        target->set(static_cast<interfaces::IInput*>(source));
}

// Sets the node's input target from source; an old file may lack the target,
// which then is made with source's type.
void copyInput(impl::Node* node, const char* target, impl::Input* source)
{
    // Without a source the target is not even created, so the node keeps its own value for it.
    if (source)
        copyInput(slot(node, target, source->valueType()), source);
}

// The fallback covers both a missing input and one that does not convert; v is set again after a
// failure so the result does not depend on what asReal left in it. The default of 0 matters to
// divisions: 10 / 0 is infinite, and assignReal then writes nothing.
double realOf(impl::Input* in, double fallback = 0)
{
    double v = fallback;
    if (in && !in->asReal(&v, false, nullptr))
        v = fallback;
    return v;
}

// A missing input reads as the empty text.
String textOf(impl::Input* in)
{
    String v;
    if (in)
        in->asString(&v, false, nullptr);
    return v;
}

// A missing input reads as false, so a switch that is absent counts as off.
bool boolOf(impl::Input* in)
{
    bool v = false;
    if (in)
        in->asBool(&v, false, nullptr);
    return v;
}

// The value type is checked before the conversion, so an input of another type gives null. The
// pointer does not own the node: use it before removing the input that refers to it.
impl::Node* nodeValueOf(impl::Input* in)
{
    interfaces::INode* v = nullptr;
    if (!in || in->valueType() != AttrType::Node || !in->asNode(&v, false, nullptr))
        return nullptr;
    return static_cast<impl::Node*>(v);
}

// A missing input equals no text at all, so a rule keyed on an old value does not fire on nodes
// without the input.
bool textIs(impl::Input* in, const char* text, bool ignoreCase = false)
{
    if (!in)
        return false;
    const String v = textOf(in);
    return ignoreCase ? v.compareNoCase(String(text)) == 0 : v == text;
}

bool allFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The assignments of computed values: a value that is not finite (from a zero
// divisor in an old file) is not written, the input keeps what it had.
void assignReal(impl::Node* node, const char* name, double v)
{
    // The test comes before slot, so a value that is not finite does not create an input either.
    if (std::isfinite(v))
        slot(node, name, AttrType::Real)->setReal(v);
}

// Writes only to an input that exists. This and the two matrix versions below ignore a null input,
// where assignReal and assignText would create one.
void assignVec2(impl::Input* in, const Vec2& v)
{
    if (in && allFinite(v.data(), 2))
        in->setVec2(v);
}

void assignMat3(impl::Input* in, const Mat3& v)
{
    if (in && allFinite(v.data(), 9))
        in->setMat3(v);
}

void assignMat4(impl::Input* in, const Mat4& v)
{
    if (in && allFinite(v.data(), 16))
        in->setMat4(v);
}

// Needs a node that is not null and creates the input as a String when it is missing.
void assignText(impl::Node* node, const char* name, const char* text)
{
    slot(node, name, AttrType::String)->set(String(text));
}

// Identity stands in for a missing or unreadable matrix, so the products built on it still make
// sense.
Mat3 mat3Of(impl::Input* in)
{
    Mat3 m = Mat3::identity();
    if (in && !in->asMat3(&m, false, nullptr))
        m = Mat3::identity();
    return m;
}

Mat4 mat4Of(impl::Input* in)
{
    Mat4 m = Mat4::identity();
    if (in && !in->asMat4(&m, false, nullptr))
        m = Mat4::identity();
    return m;
}

// ---- transforms of nodes with motion steps --------------------------------------

// The input holding the node's transform: element 0 of steps, member xform.
// With create, a missing element or member is made.
impl::Input* transformInput(impl::Node* node, bool create)
{
    impl::Input* steps = find(node, "steps", AttrType::Array);
    if (!steps)
        return nullptr;
    // When only reading, an empty steps array means there is no transform; with create, one
    // element is appended to hold it. A node without a steps array gets nothing in either case.
    if (steps->inputCount() == 0 && (!create || !steps->appendElement()))
        return nullptr;
    impl::Input* first = steps->input(u64(0));
    if (!first || first->valueType() != AttrType::Object)
        return nullptr;
    if (impl::Input* xf = member(first, String("xform")))
        return xf;
    return create ? first->createInput(String("xform"), AttrType::Mat4) : nullptr;
}

// Reads without creating, so asking for a transform does not change the node. A node that has none
// reads as identity.
Mat4 transformOf(impl::Node* node)
{
    return mat4Of(transformInput(node, false));
}

// Does nothing to a node without a steps array. A matrix with a value that is not finite leaves
// the stored one as it is.
void setTransform(impl::Node* node, const Mat4& m)
{
    assignMat4(transformInput(node, true), m);
}

// The comparison is negated so that NaN counts as different. The tolerance is absolute, so both
// sides should be at unit scale; callers divide by largestRowLength first.
bool nearlyEqual(const Mat3& a, const Mat3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= 1e-12))
                return false;
    return true;
}

// The length of a row is the scale along that axis. Dividing a matrix by the largest one removes a
// uniform scale: 0.01 * swapYZ becomes swapYZ again, so scenes in other units are still
// recognised.
double largestRowLength(const Mat3& m)
{
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, ox::math::length(m.m[i]));
    return largest;
}

// A zero divisor, as an all-zero matrix gives, returns the matrix unchanged.
Mat3 dividedBy(Mat3 m, double d)
{
    if (d != 0)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.m[i][j] /= d;
    return m;
}

// Keeps rotation and scale and leaves the translation out.
Mat3 upperLeft(const Mat4& m)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        r.m[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
    return r;
}

// ---- buffers ------------------------------------------------------------------------

// The bytes of a buffer input: a pointer and the length that its element type
// and count give, or an empty view when the input holds no buffer.
struct ByteView {
    // Points into the storage of the input, so copy the bytes before the input is written or
    // removed.
    const unsigned char* data = nullptr;
    u64 bytes = 0;
};

ByteView bytesOf(impl::Input* in)
{
    ByteView view;
    if (!in || in->valueType() != AttrType::Buffer)
        return view;
    const ValueBuffer& b = in->valueRef().payload.buffer;
    const u64 size = dataTypeSize(b.elemType);
    // Rejects a count whose byte size would wrap around in 64 bits; without this a huge count
    // could pass as a small buffer.
    if (!b.data || size == 0 || b.count > std::numeric_limits<u64>::max() / size)
        return view;
    view.data = static_cast<const unsigned char*>(b.data);
    view.bytes = b.count * size;
    return view;
}

// ---- the blocks -----------------------------------------------------------------------

// Block of the version the text reader gives every file older than 20191122.
void upgradeLayeredMaterials(Scene* scene)
{
    // Only the first entry of a material's layer list is kept, as the single layer input. An empty
    // list, or one whose first entry is no node, is just removed.
    for (const tovra_sdk::Node& h : nodesOf(scene, {"material"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* layers = find(node, "layers", AttrType::Array)) {
            if (layers->inputCount() > 0)
                if (impl::Node* first = nodeValueOf(layers->input(u64(0))))
                    slot(node, "layer", AttrType::Node)->setNode(first);
            node->removeInput(String("layers"));
        }
    }

    struct Pair {
        const char* target;
        const char* source;
    };
    // Each pair gives the new name on the node and the old name inside the object. In this table
    // only coating changes its name.
    static const Pair surfacePairs[] = {{"opacity", "opacity"},   {"roughness", "roughness"},
                                        {"anisotropy", "anisotropy"}, {"rotation", "rotation"},
                                        {"ior", "ior"},           {"thinFilm", "coating"}};
    // The medium's opacity needs a name of its own, since opacity on the node is filled from the
    // surface.
    static const Pair mediumPairs[] = {
        {"mediumOpacity", "opacity"}, {"transmittance", "transmittance"}, {"scattering", "scattering"}};
    for (const tovra_sdk::Node& h : nodesOf(scene, {"layer", "sheet"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* surface = find(node, "surface", AttrType::Object)) {
            for (const Pair& p : surfacePairs)
                copyInput(node, p.target, member(surface, String(p.source)));
            node->removeInput(String("surface"));
        }
        if (impl::Input* medium = find(node, "medium", AttrType::Object)) {
            for (const Pair& p : mediumPairs)
                copyInput(node, p.target, member(medium, String(p.source)));
            node->removeInput(String("medium"));
        }
        // Compares the exact type, where nodesOf also returns derived ones. This has to follow the
        // surface copy above, which may just have created opacity: a layer with surface.opacity
        // 0.5 ends with surfaceOpacity 0.5 and no opacity, while a sheet keeps opacity.
        if (node->m_type == "layer") {
            if (impl::Input* opacity = find(node, "opacity", AttrType::Real)) {
                copyInput(node, "surfaceOpacity", opacity);
                node->removeInput(String("opacity"));
            }
        }
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"surface"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* coating = find(node, "coating", AttrType::Node)) {
            copyInput(node, "thinFilm", coating);
            node->removeInput(String("coating"));
        }
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"lens"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* diaphragm = find(node, "diaphragm", AttrType::Object);
        if (!diaphragm)
            continue;
        impl::Input* aperture = find(node, "aperture");
        // Members are matched by name and type and go only into ones the aperture already has; the
        // rest disappear with the diaphragm.
        for (u64 i = 0; i < diaphragm->inputCount(); ++i) {
            impl::Input* source = diaphragm->input(i);
            if (source)
                copyInput(member(aperture, source->nameRef(), source->valueType()), source);
        }
        node->removeInput(String("diaphragm"));
    }
}

// Angles in degrees become one rotation matrix; the dome's frame follows the
// scene's axis system.
void upgradeDomeAngles(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"imageDome"})) {
        impl::Node* node = nodeOf(h);
        // Pi is what a stored heading of 0 gives after the 180 degrees are added below, so a
        // missing heading and a heading of 0 mean the same.
        double heading = kPi, elevation = 0, bank = 0;
        if (impl::Input* in = find(node, "heading", AttrType::Real)) {
            heading = (realOf(in) + 180) * kDegrees;
            node->removeInput(String("heading"));
        }
        if (impl::Input* in = find(node, "elevation")) {
            elevation = realOf(in) * kDegrees;
            node->removeInput(String("elevation"));
        }
        if (impl::Input* in = find(node, "bank")) {
            bank = realOf(in) * kDegrees;
            node->removeInput(String("bank"));
        }
        // True when an angle differs from its default. A heading of 90 becomes 270 degrees, about
        // 4.712, and counts as changed; with all three at their defaults, the last branch below is
        // not taken and xform stays as stored.
        const bool anglesChanged =
            std::fabs(kPi - heading) >= 1e-12 || std::fabs(elevation) >= 1e-12 || std::fabs(bank) >= 1e-12;

        // The axis system is brought to unit scale, so the comparisons below look at its
        // orientation and not at the scene's units.
        const Mat3 axes = upperLeft(scene->axisSystem());
        const Mat3 a = dividedBy(axes, largestRowLength(axes));
        impl::Input* xform = find(node, "xform");
        const Mat3 x = mat3Of(xform);
        if (nearlyEqual(a, swapYZ)) {
            impl::Input* scale = find(node, "scale");
            Vec2 s(0, 0);
            if (scale)
                scale->asVec2(&s, false, nullptr);
            // Re-expresses the stored matrix between the two dome frames. A missing xform is not
            // created here or in the other branches, because assignMat3 ignores null.
            assignMat3(xform, domeB * x * inverse(domeA));
            // The second component is inverted: 100 becomes -100. A value of 0 gives an infinite
            // result, which assignVec2 does not write, so the old scale stays.
            assignVec2(scale, Vec2(s.x, -10000 / s.y));
        } else if (nearlyEqual(a, flipZ)) {
            // A matrix that is flipY up to a uniform scale k is converted and comes out as k *
            // flipX. Any other is replaced by the rotation built from the three angles.
            const Mat3 xn = dividedBy(x, largestRowLength(x));
            if (nearlyEqual(xn, flipY))
                assignMat3(xform, flipX * x * inverse(flipY));
            else
                assignMat3(xform, eulerRotation(bank, heading, elevation, "yzx"));
        } else if (anglesChanged) {
            assignMat3(xform, eulerRotation(bank, heading, elevation, "yzx"));
        }
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"environment"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* ground = find(node, "ground", AttrType::Bool)) {
            copyInput(node, "hemispherical", ground);
            node->removeInput(String("ground"));
        }
    }
}

// The leaf of an instance path and the node directly above it.
struct LeafAndParent {
    // Handles, not raw pointers, so both nodes stay alive while the list is worked through.
    tovra_sdk::Node leaf;
    tovra_sdk::Node parent;
};

// The leaves and parents of every instance path to a node of the types.
std::vector<LeafAndParent> leavesAndParents(Scene* scene, const StringVector& types)
{
    // A node that is instanced several times is listed once per path, so the same parent can come
    // up repeatedly and callers must guard against editing it twice.
    std::vector<LeafAndParent> out;
    tovra_sdk::PathVector paths = scene->paths(types, false);
    for (tovra_sdk::Path p = paths.first(); p; p = paths.next())
        out.push_back({p.leaf(), p.parent(0)});
    return out;
}

// The scene's up axis changed from Y to Z.
void upgradeUpAxis(Scene* scene)
{
    // The old axis system followed by the swap of Y and Z. It multiplies each child's transform
    // from the right, so it acts last, in world space, and the world itself goes back to identity.
    const Mat4 t = mul(scene->axisSystem(), swapYZ);
    tovra_sdk::Node worldHandle = scene->world(true);
    impl::Node* world = nodeOf(worldHandle);
    if (world)
        setTransform(world, Mat4::identity());

    // Nodes already changed, shared by the three loops below, so none is changed twice. A camera
    // parent reached by two paths would otherwise get flipY twice, which cancels out.
    std::unordered_set<impl::Node*> handled;
    if (impl::Input* children = find(world, "children", AttrType::Array)) {
        for (u64 i = 0; i < children->inputCount(); ++i) {
            impl::Node* child = nodeValueOf(children->input(i));
            if (!child || child->m_type != "xform" || handled.count(child))
                continue;
            setTransform(child, transformOf(child) * t);
            handled.insert(child);
        }
    }

    for (const LeafAndParent& lp : leavesAndParents(scene, StringVector{"camera", "geometry"})) {
        impl::Node* leaf = nodeOf(lp.leaf);
        impl::Node* parent = nodeOf(lp.parent);
        // Meshes are passed over, so the correction reaches only cameras and the other kinds of
        // geometry.
        if (!leaf || leaf->isTypeOf(String("mesh")) || !parent || handled.count(parent))
            continue;
        // The correction stands on the left in the product below, so it turns the leaf's own frame
        // before the parent's transform places it.
        const Mat3& r = leaf->isTypeOf(String("camera")) ? flipY : geomZup;
        setTransform(parent, mul(r, transformOf(parent)));
        handled.insert(parent);
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"solarContext"})) {
        impl::Node* direction = nodeValueOf(find(nodeOf(h), "direction"));
        if (!direction || handled.count(direction))
            continue;
        setTransform(direction, mul(geomZup, transformOf(direction)));
        handled.insert(direction);
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"imageDome"})) {
        impl::Input* xform = find(nodeOf(h), "xform");
        if (!xform)
            continue;
        const Mat3 x = mat3Of(xform);
        // Takes x apart as the rx * ry * rz of eulerRotation, where m[0][2] is minus the sine of
        // the Y angle. So a1 is the angle about Z, a2 the negated angle about Y and a3 the angle
        // about X; d = 0.5 gives an a2 of 30 degrees.
        const double d = x.m[0][2];
        double a1 = 0, a2 = 0, a3 = 0;
        if (d >= -0.999 && d <= 0.999) {
            a1 = std::atan2(x.m[0][1], x.m[0][0]);
            a2 = std::asin(d);
            a3 = std::atan2(x.m[1][2], x.m[2][2]);
        } else if (d > 0.999) {
            // Close to the poles the cosine of the Y angle vanishes and the elements used above
            // with it. Only the combined turn about X and Z can be told there, so a1 stays 0 and
            // a3 takes all of it from the first column.
            a2 = kPi / 2;
            a3 = std::atan2(-x.m[1][0], -x.m[2][0]);
        } else {
            a2 = -kPi / 2;
            a3 = std::atan2(x.m[1][0], x.m[2][0]);
        }
        // The axes have changed roles: the old turn about Z becomes one about Y with the sign
        // reversed, the old turn about Y goes to Z, and the one about X stays.
        assignMat3(xform, eulerRotation(a3, -a1, a2, "yzx"));
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"material"})) {
        // Both members are removed without conversion. A material that has no preview object
        // passes null, which dropMember accepts.
        impl::Input* preview = find(nodeOf(h), "preview", AttrType::Object);
        dropMember(preview, "xform");
        dropMember(preview, "focusDist");
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"fileTexture", "imageDome"})) {
        impl::Node* node = nodeOf(h);
        impl::Node* path = nodeValueOf(find(node, "path", AttrType::Node));
        if (!path)
            continue;
        // The parts are copied as plain text, and a missing part becomes the empty text. They must
        // be read before path is removed, since that input is what refers to the node.
        for (const char* part : {"dir", "file", "ext"})
            slot(node, part, AttrType::String)->set(textOf(find(path, part)));
        node->removeInput(String("path"));
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"settings"})) {
        impl::Node* node = nodeOf(h);
        if (textIs(find(node, "priority"), "idle", true))
            assignText(node, "priority", "low");
    }
}

// The texture V axis turned upside down; texture transforms took vectors.
void upgradeUvConventions(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"mesh"})) {
        impl::Input* steps = find(nodeOf(h), "steps", AttrType::Array);
        if (!steps)
            continue;
        // Each motion step has its own UV buffer, so all of them are flipped, not just the first.
        for (u64 i = 0; i < steps->inputCount(); ++i) {
            impl::Input* uvs = member(steps->input(i), String("uvs"), AttrType::Buffer);
            const ByteView view = bytesOf(uvs);
            // Only whole pairs that lie inside the stored bytes are read.
            const u64 count = view.bytes / sizeof(ox::math::Vec2f);
            if (count == 0)
                continue;
            // Works on a copy because the view points into the buffer that setBuffer is about to
            // replace; memcpy also asks nothing of the alignment of the stored bytes.
            std::vector<ox::math::Vec2f> flipped(count);
            std::memcpy(static_cast<void*>(flipped.data()), view.data, count * sizeof(ox::math::Vec2f));
            for (ox::math::Vec2f& uv : flipped) {
                // A v of 0.25 becomes 0.75. The finite checks come after the flip, so they look at
                // the value that is stored.
                uv.y = 1.0f - uv.y;
                // Bytes that were never two floats may read as NaN or infinity.
                if (!std::isfinite(uv.x))
                    uv.x = 0.0f;
                if (!std::isfinite(uv.y))
                    uv.y = 0.0f;
            }
            uvs->setBuffer(BufRef(flipped.data(), DataType::Vec2f, count, sizeof(ox::math::Vec2f), 0, false));
        }
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"texform"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* old = find(node, "repeatUV")) {
            // The target is made as Vec2 whatever type the old input has; the copyInput that takes
            // a name would carry over the old type.
            copyInput(slot(node, "repeat", AttrType::Vec2), old);
            node->removeInput(String("repeatUV"));
        }
        if (impl::Input* old = find(node, "rotateUV")) {
            copyInput(slot(node, "rotate", AttrType::Vec2), old);
            node->removeInput(String("rotateUV"));
        }
        if (node->isTypeOf(String("mayaTexform")))
            slot(node, "flipV", AttrType::Bool)->setBool(true);
    }
}

// Bump strengths were percentages.
void upgradeBumpStrength(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"bumpMap", "normalMap"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* strength = find(node, "strength");
        const double s = realOf(strength);
        // Only magnitudes above 1 are taken for percentages: 50 becomes 0.5 and -30 becomes -0.3,
        // while 0.8 stays. A missing strength is not created.
        if (strength && std::fabs(s) > 1)
            assignReal(node, "strength", s * 0.01);
    }
}

// Truncation of a stored real to a 32-bit integer that stays defined for
// values outside that range.
i32 truncated32(double v)
{
    // False only for NaN, which then gives 0.
    if (!(v == v))
        return 0;
    // Converting a double outside the 32-bit range is undefined in C++, so both ends are clamped
    // before the cast.
    if (v >= 2147483647.0)
        return std::numeric_limits<i32>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<i32>::min();
    return static_cast<i32>(v);
}

void upgradeExposureAndSolver(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"camera"})) {
        impl::Node* node = nodeOf(h);
        if (!textIs(find(node, "exposureMode"), "both"))
            continue;
        // The comparison is on whole numbers, so an iso of 100.6 still counts as 100 and keeps
        // "both". A missing iso reads as 0 and switches the mode to "aperture".
        impl::Input* iso = member(find(node, "sensor"), String("iso"));
        if (truncated32(realOf(iso)) != 100)
            assignText(node, "exposureMode", "aperture");
    }
    for (const tovra_sdk::Node& h : nodesOf(scene, {"beautyPass"})) {
        impl::Node* node = nodeOf(h);
        if (textIs(find(node, "solver"), "sorvik"))
            assignText(node, "solver", "quorin");
    }
}

void upgradeStopConditionsAndTonemapping(Scene* scene)
{
    // Works on the one pass that beautyPass returns, not on every node of that type.
    tovra_sdk::Node passHandle = scene->beautyPass();
    if (impl::Node* pass = nodeOf(passHandle)) {
        if (textIs(find(pass, "solver"), "dulve"))
            assignText(pass, "solver", "orvane");
        // A target time counted unless the pass stopped at "level". Without stopAt the time limit
        // is untouched; with it but without targetTime the limit becomes 0. Both inputs have to be
        // read before the drops below.
        if (impl::Input* stopAt = find(pass, "stopAt"))
            if (textOf(stopAt) != "level")
                assignReal(pass, "timeLimit", realOf(find(pass, "targetTime")));
        drop(pass, "targetTime");
        drop(pass, "stopAt");
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"sensor"})) {
        impl::Node* sensor = nodeOf(h);
        impl::Input* tonemapping = find(sensor, "tonemapping");
        impl::Node* mapper = nodeValueOf(tonemapping);
        if (!mapper || !mapper->isTypeOf(String("filmic")))
            continue;
        // A filmic mapper of type "aces" is replaced by a new aces node, one for each sensor; with
        // any other type the sensor is left without a mapper.
        if (textIs(find(mapper, "type"), "aces")) {
            // The handle holds the new node until the sensor refers to it.
            tovra_sdk::Node aces = scene->createNode(String("aces"), String(), String());
            tonemapping->setNode(nodeOf(aces));
        } else {
            tonemapping->setNode(nullptr);
        }
    }
}

void upgradeComplexIorPaths(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"complexIor"})) {
        impl::Node* node = nodeOf(h);
        impl::Node* path = nodeValueOf(find(node, "path", AttrType::Node));
        if (!path)
            continue;
        // Unlike the texture paths in upgradeUpAxis, connections are carried over here and a part
        // the path node lacks leaves the input as it is.
        for (const char* part : {"dir", "file", "ext"})
            copyInput(node, part, find(path, part));
        node->removeInput(String("path"));
    }
}

// Triangles became polygons of four indices, the last repeated.
void upgradeTriangles(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"mesh"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* triangles = find(node, "triangles");
        if (!triangles)
            continue;
        const ByteView view = bytesOf(triangles);
        // Only whole triangles that lie inside the stored bytes are read.
        const u64 count = view.bytes / sizeof(ox::math::Vec3u);
        std::vector<ox::math::Vec3u> tris(count);
        // The view has a null pointer when it is empty, and memcpy must not be given one even for
        // zero bytes.
        if (count > 0)
            std::memcpy(static_cast<void*>(tris.data()), view.data, count * sizeof(ox::math::Vec3u));
        std::vector<ox::math::Vec4u> quads(count);
        // The triangle (0, 1, 2) becomes (0, 1, 2, 2).
        for (u64 i = 0; i < count; ++i)
            quads[i] = {tris[i].x, tris[i].y, tris[i].z, tris[i].z};
        // Written even when no whole triangle was found, so polygons then holds an empty buffer
        // once triangles is gone.
        slot(node, "polygons", AttrType::Buffer)
            ->setBuffer(BufRef(quads.data(), DataType::Vec4u, count, sizeof(ox::math::Vec4u), 0, false));
        node->removeInput(String("triangles"));
    }
}

void upgradeParallelCameras(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"camera"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* parallel = find(node, "parallel")) {
            // Only a switch that is on sets the projection; the old input goes either way.
            if (boolOf(parallel))
                assignText(node, "projection", "parallel");
            node->removeInput(String("parallel"));
        }
    }
}

void upgradeTriplanarSpace(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"triplanar"})) {
        impl::Node* node = nodeOf(h);
        // A file old enough for the next block as well arrives there with "surface", a value that
        // block does not rename.
        if (textIs(find(node, "space"), "object", true))
            assignText(node, "space", "surface");
    }
}

// Procedural textures: spaces renamed, the transform inverted into a
// composed form, scales as sizes.
void upgradeProceduralSpaces(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"voronoi", "noise", "triplanar"})) {
        impl::Node* node = nodeOf(h);
        if (impl::Input* space = find(node, "space")) {
            // Read once and tested in a single chain, so that "static", which becomes "world", is
            // not renamed again to "uniform". A second run would do just that, which is why the
            // version check in upgradeLegacyScene matters.
            const String was = textOf(space);
            if (was == "object")
                space->set(String("object"));
            else if (was == "world")
                space->set(String("uniform"));
            else if (was == "static")
                space->set(String("world"));
        }

        if (impl::Input* xform = find(node, "xform")) {
            const Mat4 m = mat4Of(xform);
            const Vec3 s = scaleOf(m);
            Mat3 rotation = Mat3::identity();
            // Dividing each row by its scale leaves the pure rotation that toQuat needs. When a
            // scale is close to zero no rotation can be recovered, and identity is used.
            if (std::fabs(s.x) >= 1e-12 && std::fabs(s.y) >= 1e-12 && std::fabs(s.z) >= 1e-12)
                for (int i = 0; i < 3; ++i)
                    rotation.m[i] = {m.m[i][0] / s[i], m.m[i][1] / s[i], m.m[i][2] / s[i]};
            const Vec3 translation(m.m[3][0], m.m[3][1], m.m[3][2]);
            // Only the scale is inverted; rotation and translation carry over. A scale of 2 with
            // translation (1, 0, 0) becomes 0.5 with the same translation. A scale of exactly 0
            // yields values that are not finite, and assignMat4 keeps the old matrix.
            assignMat4(xform, composeTransform(translation, toQuat(rotation), Vec3(1 / s.x, 1 / s.y, 1 / s.z)));
        }

        if (node->isTypeOf(String("voronoi"))) {
            // A scale of 5 becomes 2. A missing or zero scale gives an infinite result, so nothing
            // is written.
            assignReal(node, "scale", 10 / realOf(find(node, "scale")));
        } else if (node->isTypeOf(String("noise"))) {
            // A missing frequency counts as 1 and gives a scale of 0.5; a frequency of 2 gives
            // 0.25. A frequency of 0 leaves the scale alone.
            double frequency = 1;
            if (impl::Input* in = find(node, "frequency")) {
                frequency = realOf(in);
                node->removeInput(String("frequency"));
            }
            assignReal(node, "scale", 0.5 / frequency);
        }
    }
}

void upgradeFlakesAndScratches(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"flakes"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* scale = find(node, "scale");
        // The fallbacks here stand in for inputs the file does not hold. With both missing, size
        // becomes 0.2 * 0.25 = 0.05 and density 0.2.
        const double s = scale ? realOf(scale) : 0.25;
        impl::Input* sizeIn = find(node, "size");
        // Taken before size is overwritten below, because density needs the old size too.
        const double z = sizeIn ? realOf(sizeIn) : 0.2;
        assignReal(node, "size", z * s);
        assignReal(node, "density", z);
        drop(node, "scale");
        if (impl::Input* in = find(node, "sizeVariation")) {
            copyInput(slot(node, "variation", in->valueType()), in);
            node->removeInput(String("sizeVariation"));
        }
        if (impl::Input* in = find(node, "normalStrength")) {
            copyInput(slot(node, "deviation", in->valueType()), in);
            node->removeInput(String("normalStrength"));
        }
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"scratches"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* freqIn = find(node, "frequency");
        const double f = freqIn ? realOf(freqIn) : 0.5;
        impl::Input* thickIn = find(node, "thickness");
        const double t = thickIn ? realOf(thickIn) : 0.5;
        // With both fallbacks, 50 / 0.5 is 100, so the scale is 10 and the width 100 * 0.5 * 0.5 =
        // 25. A frequency of 0 gives no finite result and neither input is written.
        assignReal(node, "scale", std::sqrt(50 / f));
        assignReal(node, "width", (50 / f) * t * 0.5);
        drop(node, "frequency");
        drop(node, "thickness");
        assignText(node, "projection", "surface");
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"renderFlags"})) {
        impl::Node* node = nodeOf(h);
        if (textIs(find(node, "boolean"), "subtractKeepUVs"))
            assignText(node, "boolean", "subtract");
    }
}

// Opaque black stands in for a missing or unreadable colour.
Rgba rgbaOf(impl::Input* in)
{
    Rgba c(0, 0, 0, 1);
    if (in && !in->asRgba(&c, false, nullptr))
        c = Rgba(0, 0, 0, 1);
    return c;
}

// Alpha now weighs colours: checker and grid colours take the mean of their
// channels, texture borders become transparent.
void upgradeColorAlphas(Scene* scene)
{
    for (const tovra_sdk::Node& h : nodesOf(scene, {"fileTexture"})) {
        impl::Node* node = nodeOf(h);
        impl::Input* border = find(node, "borderColor");
        // A connected border keeps invert as it was. The connection is looked at before the border
        // itself is written below.
        if (boolOf(find(node, "strictAlpha")) && !(border && border->connected()))
            slot(node, "invert", AttrType::Bool)->setBool(false);
        if (border) {
            const Rgba c = rgbaOf(border);
            border->setRgba(Rgba(c.r, c.g, c.b, 0));
        }
    }

    // Replaces the alpha and keeps the colour: (0.9, 0.6, 0.3) gets an alpha of 0.6. Missing
    // inputs are not created.
    const auto meanAlpha = [](impl::Input* in) {
        if (!in)
            return;
        const Rgba c = rgbaOf(in);
        in->setRgba(Rgba(c.r, c.g, c.b, (c.r + c.g + c.b) / 3));
    };
    for (const tovra_sdk::Node& h : nodesOf(scene, {"checker"})) {
        meanAlpha(find(nodeOf(h), "color1"));
        meanAlpha(find(nodeOf(h), "color2"));
    }
    for (const tovra_sdk::Node& h : nodesOf(scene, {"grid"})) {
        meanAlpha(find(nodeOf(h), "color"));
        meanAlpha(find(nodeOf(h), "background"));
    }

    for (const tovra_sdk::Node& h : nodesOf(scene, {"skyDome"})) {
        impl::Node* node = nodeOf(h);
        if (textIs(find(node, "lowerDome"), "ground", true))
            assignText(node, "lowerDome", "extend");
    }
}

void upgradeDenoiseSwitch(Scene* scene)
{
    tovra_sdk::NodeVector passes = scene->allPasses();
    // The passes are gathered first, so the list being walked is not the one the scene returned
    // while inputs are removed.
    std::vector<tovra_sdk::Node> list;
    for (tovra_sdk::Node n = passes.first(); n; n = passes.next())
        list.push_back(n);
    for (const tovra_sdk::Node& h : list) {
        impl::Node* pass = nodeOf(h);
        if (impl::Input* denoise = find(pass, "denoise", AttrType::Bool)) {
            // A switch that is off leaves denoiseImage untouched, and the old input is removed in
            // both cases.
            if (boolOf(denoise))
                assignText(pass, "denoiseImage", "atEnd");
            pass->removeInput(String("denoise"));
        }
    }
}

} // namespace

// Runs the blocks that apply to the file's version and then marks the scene as current. A null
// scene is ignored.
void upgradeLegacyScene(Scene* scene)
{
    if (!scene)
        return;
    struct Block {
        u64 version;
        bool exact; // only files of exactly this version
        void (*run)(Scene*);
    };
    // Versions ascend, and later blocks build on the names and values that earlier ones leave, so
    // a new block belongs in version order. A file of version 20220500 is past the triangle block
    // and starts at upgradeParallelCameras; one of version 20181004 goes through all of them.
    static const Block blocks[] = {
        {20181004, true, upgradeLayeredMaterials},
        {20191122, false, upgradeDomeAngles},
        {20200325, false, upgradeUpAxis},
        {20200427, false, upgradeUvConventions},
        {20200520, false, upgradeBumpStrength},
        {20200620, false, upgradeExposureAndSolver},
        {20210319, false, upgradeStopConditionsAndTonemapping},
        {20211215, false, upgradeComplexIorPaths},
        {20220413, false, upgradeTriangles},
        {20220609, false, upgradeParallelCameras},
        {20221123, false, upgradeTriplanarSpace},
        {20221203, false, upgradeProceduralSpaces},
        {20221229, false, upgradeFlakesAndScratches},
        {20230411, false, upgradeColorAlphas},
        {20240924, false, upgradeDenoiseSwitch},
    };
    for (const Block& b : blocks) {
        // Read per block, as the blocks themselves never change it.
        const u64 v = scene->fileVersion();
        if (b.exact ? v == b.version : v <= b.version)
            b.run(scene);
    }
    // Set last, since the loop above compares against the file's own version up to its final
    // block.
    scene->setFileVersion(currentFileVersion);
}

void Scene::upgradeOlderContent()
{
    upgradeLegacyScene(this);
}

} // namespace ox::tovra_sdk::impl
