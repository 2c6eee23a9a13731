#pragma once
// Instance: one placement of an intersector (a surface) in the world. It
// carries the transform node of its instance path, the path's key, the world
// transform with its inverse and derived scales, a default material and a
// per-primitive material table, the render flags, an identification colour
// and the id of the Embree instance that puts the surface's own scene into
// the world scene. Several instances may share one intersector; nothing that
// placements share is copied into each.
//
// The render scene owns every instance in its instance table; the hit's
// instance id is the instance's slot there. Transforms are row-major 4 x 4
// doubles applied to column vectors (translation in the fourth column): the
// transpose of the SDK's path transform.

#include <memory>

#include <ox/data_type.h>
#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/embree_device.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

class Intersector;
class Material;
struct LightRecord;

// Bits of Instance::flags (RenderFlag::castShadows, ...).
struct RenderFlag {
    enum : u32 {
        visibleToCamera = 0x4,
        visibleInReflection = 0x8,
        visibleInRefraction = 0x10,
        visibleToIndirect = 0x20,
        castShadows = 0x40,
        captureShadows = 0x80,
        visible = 0x100,          // takes part in lights, bounds and checks of the world build
        environment = 0x200,      // an environment instance; never a sampled light
        booleanRemove = 0x400,
        booleanSubtract = 0x800,
        booleanCut = 0x1800,      // both boolean bits
        creatorFlag = 0x2000,     // kept by flag refreshes of the geometry update
    };
};

// Material pointer -> the primitive indices (u32 values) that use it. Lookups
// compare the 64-bit FNV-1a hash of the pointer only; iteration runs over the
// 256 buckets in order, in insertion order within a bucket. An empty map means
// "the default material everywhere".
class MaterialIndexMap : public ds::HashMap<Material*, BufRef> {
public:
    // The entry of a material; a new entry is an empty u32 view (stride 4).
    BufRef& entry(Material* material)
    {
        if (BufRef* found = find(material))
            return *found;
        return set(material, BufRef(nullptr, DataType::UInt32, 0, 4));
    }
};

// Entry i of a primitive-index view (u32 elements at the view's byte offset
// and stride); 0xffffffff, which names no primitive, for a view without memory.
u32 primitiveIndexAt(const BufRef& view, u64 i);

// The map's keys in iteration order (buckets 0 to 255, entry order within one).
Vector<Material*> materialIndexKeys(const MaterialIndexMap& map);

// Two non-negative magnitudes that agree: both at most DBL_MIN, or, with
// mean m and difference d, d < m * 1e-6 when m >= 1, else d < 1e-6.
bool nearlyEqual(double a, double b);

// The inverse of a 4 x 4 matrix by cofactor expansion. A determinant of
// magnitude below 1e-12 is replaced by +1e-12, so the result stays finite.
math::MatT<4, double> invertMatrix(const math::MatT<4, double>& m);

// The signed scale along each local axis of a column-vector transform: the
// lengths of the first three columns times m[3][3]. A mirroring transform
// (negative determinant of the upper 3 x 3 block, with m[3][3]'s sign) gets
// one negative scale: that of the axis whose image turned furthest from
// itself (smallest m[k][k] / |column k|; ties go to the lower axis).
math::Vec3d signedAxisScales(const math::MatT<4, double>& m);

// Render flags of an instance placed by `node`: 0x7C, plus `visible` and
// `creatorFlag` from the arguments, then the switches of the node's
// "renderFlags" node (visibility, shadows, boolean mode) when it has one.
u32 instanceRenderFlags(const tovra_sdk::Node& node, bool isVisible, bool creator);

// Allocated one by one with the heap's own alignment: an over-aligned type
// would cost every placement the allocator's alignment slack.
struct Instance {
    // An unplaced instance: no node, no intersector, identity transform,
    // index and geometry id -1.
    Instance();
    Instance(u32 slot, const tovra_sdk::Node& xformNodeHandle, u64 pathKey, Intersector* placed,
             const math::MatT<4, double>& transform, Material* defaultMaterial, const MaterialIndexMap* materials,
             u32 renderFlags);
    // Frees the material table and releases the node; it does not detach
    // from Embree (see EngineScene: the world detaches before freeing).
    ~Instance();

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Replaces node, key and slot, resets the colour to (0, 0, 0, 1), then
    // bindMaterials. The Embree geometry id is kept.
    void setup(u32 slot, const tovra_sdk::Node& xformNodeHandle, u64 pathKey, Intersector* placed,
               const math::MatT<4, double>& transform, Material* defaultMaterial, const MaterialIndexMap* materials,
               u32 renderFlags);

    // Stores intersector, default material and flags, clears the light
    // entry, rebuilds the per-primitive material table (and lets the
    // intersector reshape it) and sets the transform (keeping it as rest).
    void bindMaterials(Intersector* placed, const math::MatT<4, double>& transform, Material* defaultMaterial,
                       const MaterialIndexMap* materials, u32 renderFlags);

    // Sets the world transform and everything derived from it; with keepRest
    // the transform also becomes the rest transform. Always true.
    bool setTransform(const math::MatT<4, double>& m, bool keepRest);

    // Puts the intersector's Embree scene into the world under this
    // instance's slot (detaching an old geometry first). An intersector
    // without an Embree scene leaves the instance unattached.
    void attach(EmbreeDevice device, EmbreeScene world);
    // Takes the instance's geometry out of the world; nothing when unattached.
    void detach(EmbreeScene world);

    // The world box of the intersector's local box; an empty local box is
    // returned unchanged.
    math::AabbT<float> worldBounds() const;

    // The material of primitive p: entry p of the table, else the default.
    Material* materialOf(u32 primitive) const
    {
        return primitive < primitiveMaterials.size() ? primitiveMaterials[primitive] : material;
    }

    // The transform the instance was placed with. The world build moves
    // distant lights away without changing it; it is stored apart only when
    // it differs from xform (a moved light, or a raised diagonal entry).
    const math::MatT<4, double>& restXform() const { return restOwn ? *restOwn : xform; }

    // Members are ordered so that no padding lies between them: an instance
    // is made for every placement and a scene may place millions.
    tovra_sdk::Node node;                                  // transform node of the path (counted)
    u64 pathHash = 0;                                      // key of the instance path
    Intersector* intersector = nullptr;                    // the placed surface (not owned)
    Material* material = nullptr;                          // default material (not owned)
    u32 geometryId = kInvalidGeometryId;                   // Embree id in the world scene; -1 unattached
    u32 flags = 0;                                         // RenderFlag bits
    LightRecord* lightEntry = nullptr;                     // set by the world build for lights
    u32 index = kInvalidGeometryId;                        // slot in the render scene's instance table
    u8 claimed = 0; // a path claimed it in the current geometry step
    math::MatT<4, double> xform = math::MatT<4, double>::identity();
    math::MatT<4, double> inverseXform = math::MatT<4, double>::identity();
    math::MatT<4, float> xformF = math::MatT<4, float>::identity();
    math::MatT<4, float> inverseXformF = math::MatT<4, float>::identity(); // its transpose maps normals
    math::Vec3f localZNormal{0.0f, 0.0f, 1.0f};            // world direction of a local +Z normal
    float uniformScale = 1.0f;                             // mean scale when uniform, else minus the largest
    math::Vec3f axisScale{1.0f, 1.0f, 1.0f};               // lengths of the first three columns
    math::Vec4f color{0.0f, 0.0f, 0.0f, 1.0f};             // identification colour
    Vector<Material*> primitiveMaterials;                  // material per primitive; empty: default everywhere
    // What is rarely needed is kept out of line.
    std::unique_ptr<math::MatT<4, double>> restOwn;        // restXform when it differs from xform
};

} // namespace ox::tovra
