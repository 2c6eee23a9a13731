/*
 * Maintains one placed surface: its material table, its transform with all derived values, and its
 * geometry in the Embree world scene. setup runs through bindMaterials, which fills the
 * per-primitive table and ends in setTransform, where the inverse, scales, float copies and local
 * +Z normal are recomputed together so that they agree. attach copies the current matrix to
 * Embree, so it belongs after setTransform and needs an intersector that already has a scene.
 */
#include "engine/geometry/render_instance.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

// ---- helpers ----------------------------------------------------------------

Vector<Material*> materialIndexKeys(const MaterialIndexMap& map)
{
    u64 count = 0;
    map.forEach([&](Material* const&, const BufRef&) { ++count; });
    Vector<Material*> keys;
    if (!keys.create(count))
        return keys;
    u64 i = 0;
    map.forEach([&](Material* const& key, const BufRef&) { keys[i++] = key; });
    return keys;
}

bool nearlyEqual(double a, double b)
{
    if (a <= DBL_MIN && b <= DBL_MIN)
        return true;
    const double mean = (a + b) * 0.5;
    const double d = std::fabs(a - b);
    // The bound is relative from a mean of 1 upwards and absolute below it: 1000 and 1000.0005
    // agree, as 0.0005 is under 0.001, and so do 1e-7 and 5e-7, although one is five times the
    // other.
    if (mean >= 1.0)
        return d < mean * 1e-6;
    return d < 1e-6;
}

namespace {

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The 3 x 3 minor of m without row r and column c.
double minor4(const math::MatT<4, double>& m, int r, int c)
{
    double v[9];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0; j < 4; ++j)
            if (j != c)
                v[n++] = m(i, j);
    }
    return det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

} // namespace

u32 primitiveIndexAt(const BufRef& view, u64 i)
{
    // Element i sits at the view's byte offset plus i strides; a copy keeps
    // unaligned strides legal.
    u32 value = ~0u;
    if (view.ptr)
        std::memcpy(&value, view.element(i), sizeof value);
    return value;
}

math::MatT<4, double> invertMatrix(const math::MatT<4, double>& m)
{
    math::MatT<4, double> cof;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cof(r, c) = (((r + c) & 1) ? -1.0 : 1.0) * minor4(m, r, c);
    double det = 0.0;
    for (int c = 0; c < 4; ++c)
        det += m(0, c) * cof(0, c);
    // A singular transform still gets a finite inverse.
    if (std::fabs(det) < 1e-12)
        det = 1e-12;
    const double inv = 1.0 / det;
    math::MatT<4, double> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = cof(c, r) * inv; // adjugate = transposed cofactors
    return out;
}

math::Vec3d signedAxisScales(const math::MatT<4, double>& m)
{
    // The scale along local axis k is the length of its image, column k. Row
    // lengths mix the axes as soon as the transform rotates.
    double length[3];
    for (int k = 0; k < 3; ++k)
        length[k] = std::sqrt(m(0, k) * m(0, k) + m(1, k) * m(1, k) + m(2, k) * m(2, k));
    math::Vec3d s(length[0] * m(3, 3), length[1] * m(3, 3), length[2] * m(3, 3));

    const double det = det3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
    // For the diagonal (2, -3, 1) with m(3, 3) = 1 the determinant is -6 and the turns are 1, -1
    // and 1, so y is chosen and the scales become (2, -3, 1).
    if (det < 0.0) {
        // A mirror: one axis carries the sign, the one turned furthest from itself.
        int axis = 0;
        double best = DBL_MAX;
        for (int k = 0; k < 3; ++k) {
            const double turn = length[k] > 0.0 ? m(k, k) / length[k] : DBL_MAX;
            if (turn < best) {
                best = turn;
                axis = k;
            }
        }
        s[axis] = -s[axis];
    }
    return s;
}

u32 instanceRenderFlags(const sdk::Node& node, bool isVisible, bool creator)
{
    // 0x7C is 0x4 + 0x8 + 0x10 + 0x20 + 0x40, the five bits from visibleToCamera to castShadows,
    // so captureShadows stays off when there is no "renderFlags" node.
    u32 flags = 0x7C | (isVisible ? u32(RenderFlag::visible) : 0u) | (creator ? u32(RenderFlag::creatorFlag) : 0u);
    const sdk::Node renderFlags = nodeInput(node, "renderFlags").asNode();
    if (!renderFlags)
        return flags;
    static const struct {
        const char* name;
        u32 bit;
    } switches[] = {
        {"visibleToCamera", RenderFlag::visibleToCamera},
        {"visibleInReflection", RenderFlag::visibleInReflection},
        {"visibleInRefraction", RenderFlag::visibleInRefraction},
        {"visibleToIndirect", RenderFlag::visibleToIndirect},
        {"castShadows", RenderFlag::castShadows},
        {"captureShadows", RenderFlag::captureShadows},
    };
    for (const auto& s : switches) {
        if (nodeInput(renderFlags, s.name).asBool(true))
            flags |= s.bit;
        else
            flags &= ~s.bit;
    }
    const String mode = nodeInput(renderFlags, "boolean").asString(true);
    // Any other text adds no bit. booleanCut (0x1800) contains the 0x800 of booleanSubtract, so a
    // test for the subtract bit alone also matches a cut.
    if (mode == "remove")
        flags |= RenderFlag::booleanRemove;
    else if (mode == "subtract")
        flags |= RenderFlag::booleanSubtract;
    else if (mode == "cut")
        flags |= RenderFlag::booleanCut;
    return flags;
}

// ---- Instance -------------------------------------------------------------------

// Every placement costs one of these (beside its Embree instance): a member
// added here multiplies by the placements of the largest scenes.
static_assert(sizeof(Instance) <= 536, "an instance stays within 536 bytes");

Instance::Instance() = default;

Instance::Instance(u32 slot, const sdk::Node& xformNodeHandle, u64 pathKey, Intersector* placed,
                   const math::MatT<4, double>& transform, Material* defaultMaterial,
                   const MaterialIndexMap* materials, u32 renderFlags)
{
    setup(slot, xformNodeHandle, pathKey, placed, transform, defaultMaterial, materials, renderFlags);
}

Instance::~Instance() = default; // the Vector frees owned storage, the handle releases the node

void Instance::setup(u32 slot, const sdk::Node& xformNodeHandle, u64 pathKey, Intersector* placed,
                     const math::MatT<4, double>& transform, Material* defaultMaterial,
                     const MaterialIndexMap* materials, u32 renderFlags)
{
    node = xformNodeHandle;
    pathHash = pathKey;
    index = slot;
    color = math::Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    bindMaterials(placed, transform, defaultMaterial, materials, renderFlags);
}

void Instance::bindMaterials(Intersector* placed, const math::MatT<4, double>& transform, Material* defaultMaterial,
                             const MaterialIndexMap* materials, u32 renderFlags)
{
    intersector = placed;
    lightEntry = nullptr;
    material = defaultMaterial;
    flags = renderFlags;

    // The old table goes first, so without a material map it stays empty and materialOf falls back
    // to the default for every primitive.
    primitiveMaterials.release();
    if (materials) {
        const Vector<Material*> keys = materialIndexKeys(*materials);
        // The table has to reach the highest index named: A on {0, 3} and B on {3} give maxIndex 3
        // and four entries. The later key in map order wins entry 3, while 1 and 2 take the
        // default. Indices from 2^31 up turn negative in the signed type and never raise the
        // maximum.
        i32 maxIndex = -1;
        for (Material* key : keys) {
            const BufRef* view = materials->find(key);
            for (u64 i = 0; view && i < view->count; ++i) {
                const i32 p = static_cast<i32>(primitiveIndexAt(*view, i));
                if (p > maxIndex)
                    maxIndex = p;
            }
        }
        if (maxIndex >= 0 && primitiveMaterials.create(static_cast<u64>(maxIndex) + 1)) {
            for (Material* key : keys) {
                const BufRef* view = materials->find(key);
                for (u64 i = 0; view && i < view->count; ++i) {
                    const u32 p = primitiveIndexAt(*view, i);
                    if (static_cast<i32>(p) >= 0) // indices at or above 2^31 name no entry
                        primitiveMaterials[p] = key;
                }
            }
            for (Material*& entry : primitiveMaterials)
                if (!entry)
                    entry = material;
            // Called once the gaps are filled, so the intersector receives the default material in
            // each entry that no view named.
            if (intersector)
                intersector->buildPrimitiveData(primitiveMaterials, material);
        }
    }
    setTransform(transform, true);
}

bool Instance::setTransform(const math::MatT<4, double>& m, bool keepRest)
{
    // The rest transform is kept apart only while it differs from xform.
    if (!keepRest && !restOwn)
        restOwn = std::make_unique<math::MatT<4, double>>(restXform());
    // The rest copy above has to come first, since restXform returns xform while restOwn is empty.
    // Later moves find restOwn set and leave it, so two moves in a row still keep the first
    // placement.
    xform = m;
    // A zero scale on a local axis would leave nothing to invert.
    bool raised = false;
    // The test reads the diagonal, so a quarter turn about z, with 0 at (0, 0) and (1, 1), is
    // raised to 1e-9 as well; with keepRest the unraised matrix then goes into restOwn.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(xform(k, k)) < 1e-9) {
            xform(k, k) = 1e-9;
            raised = true;
        }
    if (keepRest) {
        if (raised)
            restOwn = std::make_unique<math::MatT<4, double>>(m);
        else
            restOwn.reset();
    }

    const math::Vec3d s = signedAxisScales(xform);
    const double a = std::fabs(s.x), b = std::fabs(s.y), c = std::fabs(s.z);
    // All three pairs are compared because near equality does not carry over: 1, 1.0000007 and
    // 1.0000014 agree with their neighbours, but the outer two do not. Magnitudes are used, so a
    // mirrored uniform scale still counts as uniform. Scales of 1, 3 and 2 are stored as -3.
    const bool uniform = nearlyEqual(a, b) && nearlyEqual(a, c) && nearlyEqual(b, c);
    // Non-uniform scales are marked by a negative value: minus the largest.
    uniformScale = uniform ? static_cast<float>((a + b + c) / 3.0) : -static_cast<float>(std::fmax(a, std::fmax(b, c)));

    for (int k = 0; k < 3; ++k)
        axisScale[k] = static_cast<float>(
            std::sqrt(xform(0, k) * xform(0, k) + xform(1, k) * xform(1, k) + xform(2, k) * xform(2, k)));

    // Inverted in double and narrowed afterwards, so the float inverse does not pick up the error
    // of an inversion in single precision.
    inverseXform = invertMatrix(xform);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            xformF(r, col) = static_cast<float>(xform(r, col));
            inverseXformF(r, col) = static_cast<float>(inverseXform(r, col));
        }

    // A local +Z normal maps by the inverse transpose: row 2 of the inverse.
    const math::Vec3f z(inverseXformF(2, 0), inverseXformF(2, 1), inverseXformF(2, 2));
    const float len = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    // For a z scale of -2 the row is (0, 0, -0.5) and the normal (0, 0, -1). A length that is
    // zero, infinite or NaN cannot be divided by and falls back to +Z.
    localZNormal = len > 0.0f && std::isfinite(len) ? math::Vec3f(z.x / len, z.y / len, z.z / len)
                                                     : math::Vec3f(0.0f, 0.0f, 1.0f);
    return true;
}

void Instance::attach(EmbreeDevice device, EmbreeScene world)
{
    // Detaching first takes the old geometry out of the world even when the early return below
    // leaves the instance unattached.
    detach(world);
    if (!intersector || !intersector->scene)
        return;
    double rowMajor[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rowMajor[r * 4 + c] = xform(r, c);
    geometryId = embree::attachInstance(device, world, intersector->scene, rowMajor, index);
}

void Instance::detach(EmbreeScene world)
{
    if (geometryId == kInvalidGeometryId)
        return;
    embree::detachGeometry(world, geometryId);
    // Clearing the id makes a second detach do nothing and keeps it from removing a geometry that
    // has since received the same id.
    geometryId = kInvalidGeometryId;
}

math::AabbT<float> Instance::worldBounds() const
{
    math::AabbT<float> local;
    if (intersector) {
        for (int k = 0; k < 3; ++k) {
            local.min[k] = intersector->bounds[k];
            local.max[k] = intersector->bounds[3 + k];
        }
    }
    // Only a strictly inverted box counts as empty, so a flat one, such as a rectangle with min.z
    // equal to max.z, is still transformed.
    if (local.max.x < local.min.x || local.min.y > local.max.y || local.min.z > local.max.z)
        return local;
    math::AabbT<float> out(math::Vec3f(FLT_MAX, FLT_MAX, FLT_MAX), math::Vec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    // Bits 0, 1 and 2 of corner choose maximum or minimum in x, y and z, so corner 5 is (max, min,
    // max). All eight are needed because a rotation can carry any of them to the extreme.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? local.max.x : local.min.x;
        const float y = (corner & 2) ? local.max.y : local.min.y;
        const float z = (corner & 4) ? local.max.z : local.min.z;
        for (int r = 0; r < 3; ++r) {
            const float v = xformF(r, 0) * x + xformF(r, 1) * y + xformF(r, 2) * z + xformF(r, 3);
            out.min[r] = std::fmin(out.min[r], v);
            out.max[r] = std::fmax(out.max[r], v);
        }
    }
    return out;
}

} // namespace ox::tovra
