#pragma once
// The bevelled box: an axis-aligned box centred on the local origin whose
// twelve edges and eight corners may be rounded with one radius ρ. It is
// traced exactly as 26 parts, each one primitive of its user geometry (the
// primitive id is the part index):
//
//   0..5    flat faces: -y, +x, +y, -x, -z, +z (5 is the top face)
//   6..9    sphere octants at z > 0: (-,-), (+,-), (+,+), (-,+) in x and y
//   10..13  the same at z < 0
//   14..17  quarter cylinders along x at (y, z) signs (-,+) (-,-) (+,+) (+,-)
//   18..21  along y at (x, z) signs (+,+) (+,-) (-,+) (-,-)
//   22..25  along z at (x, y) signs (-,-) (+,-) (+,+) (-,+)
//
// The top face may be left out (top-face mode 1, the infinity cove: a floor
// curving up into four walls) or left out with its roundings (mode 2). A box
// thinner than 1e-9 in one axis is traced as that one face.
//
// Texture layout: every face owns the whole UV square; its flat part fills
// the centre (fractions f of each side) and the roundings on its side of
// each bisector continue its mapping into the margins. The hit's stored
// normal is the outward local normal of a rounded part (faces use their table
// normal); the raw (u, v) of a hit is the face's (s, t), an edge's (axial
// fraction, angle) or, for corners, the final layout coordinates.

#include <ox/string.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

inline constexpr u32 kBevelBoxParts = 26;

// Top-face modes.
enum : i32 {
    kBoxAllFaces = 0,
    kBoxNoTopFace = 1,       // the top face left out, its roundings kept
    kBoxNoTopRounding = 2,   // the top face and its corners and edges left out
};

// "topFace" text (without case): "roundingOnly" -> 1, "off" -> 2, else 0.
i32 boxTopFaceMode(const String& topFace);
// "rounding" text (without case): "relative" -> true, else false.
bool boxRelativeRounding(const String& rounding);

// The shape record of the box: its parameters and the tables its ray test
// reads.
struct BevelBox {
    math::Vec3f size;            // full extents
    float rho = 0.0f;            // rounding radius actually used
    float requestedRadius = 0.0f;
    math::Vec3f flat{1.0f, 1.0f, 1.0f}; // (h - ρ)/h per axis
    float corners[8][4] = {};    // centre and ρ of parts 6..13
    float cornerClips[8][3] = {}; // centre of each corner's clip cube (half-size ρ/2)
    float faces[6][3][3] = {};   // P0, P1, P2 of parts 0..5
    float edges[12][5] = {};     // centre, ρ, length of parts 14..25
    float edgeBisectors[12][3] = {};
    i32 singleFace = -1;         // the only traced face of a flat box, or -1
    u8 relative = 0;
    i32 topFaceMode = kBoxAllFaces;

    // Rebuilds every table from the parameters (no dirty test).
    void build(const math::Vec3f& sizes, float radius, bool relativeRounding, i32 mode);

    // Whether the ray test considers the part at all.
    bool partTraced(u32 part) const;

    // The double-precision test of one part: the hit in (tnear, tfar) with
    // its distance, outward local normal (rounded parts) and raw (u, v).
    bool intersectPart(u32 part, const math::Vec3d& o, const math::Vec3d& d, double tnear, double tfar, double& t,
                       math::Vec3f& normal, math::Vec2f& uv) const;
    // All traced parts, closest first wins; returns the part or -1.
    i32 intersect(const math::Vec3d& o, const math::Vec3d& d, double tnear, double tfar, double& t,
                  math::Vec3f& normal, math::Vec2f& uv) const;

    // The final layout (u', v') of a hit on `part` with raw (u, v) and the
    // stored normal.
    math::Vec2f layoutUv(u32 part, const math::Vec2f& uv, const math::Vec3f& normal) const;
    // The local normal of a part: the table normal for faces, else `stored`.
    math::Vec3f partNormal(u32 part, const math::Vec3f& stored) const;
    // Local area of each part (0 for parts that are not traced); returns the sum.
    double partAreas(double areas[kBevelBoxParts], double scale) const;
    // A uniform local point and outward normal on `part` for (u1, u2), and
    // its raw (u, v).
    void pointOnPart(u32 part, double u1, double u2, math::Vec3d& point, math::Vec3d& normal,
                     math::Vec2f& uv) const;
};

class BevelBoxSurface : public Surface, public BevelBox {
public:
    BevelBoxSurface();

    // Sets the box: tables, bounds (-size/2 .. size/2) and the dirty mark
    // change only when the size, the requested radius compared with the
    // stored ρ, the relative flag or the top-face mode differ. True when it
    // rebuilt.
    bool setParameters(const math::Vec3f& sizes, float radius, bool relativeRounding, i32 mode);
    // The same from the box node's texts ("topFace", "rounding").
    bool setParameters(const math::Vec3f& sizes, float radius, const String& topFace, const String& rounding);

    u32 primitiveCount() const override { return kBevelBoxParts; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // o + t·d, except that an edge hit is put back onto its exact cylinder.
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    // A part chosen by its share of the area (x), a uniform point on it (u);
    // pdf 1/total area. False without area.
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    // Per-part world areas for a uniformly scaled instance, none otherwise.
    void prepareLightSampling(const Instance& instance) override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;

private:
    embree::UserShape shape_;
};

} // namespace ox::tovra
