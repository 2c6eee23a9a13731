#pragma once
// IblSphericalMap: the geometric side of an image dome. It stands for a
// sphere of radius R (the scene's bounding radius) around the scene on which
// the dome's image is wrapped with a latitude-longitude mapping (z up, v = 0
// at the zenith), and answers three kinds of question:
//
//   mapping     which image coordinates a direction sees under the dome's
//               rotation, scale and offset, and which direction a point of
//               the image comes from;
//   importance  a 2048 x 1024 table of cell weights built from the image's
//               brightness, sampled through an eight-ary cumulative tree;
//   sampling    the intersector operations through which the solvers sample
//               the dome like any other light and ask for the density.
//
// Cells cover the image, not the sphere: cell (row r, column c) spans
// u in [c/2048, (c+1)/2048) and v in [r/1024, (r+1)/1024); its index is
// r·2048 + c. Row r covers rowWeight[r] of the sphere's solid angle, so a
// cell's solid angle is 4π·rowWeight[r]/2048 = rowWeight[r]·π/512.
//
// Threads: the importance build and the set-up run on the scene update
// thread; everything else only reads the map and runs on solver threads.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/texture_image.h>

#include "engine/geometry/intersector.h"
#include "engine/sampling/distribution.h"

namespace ox::tovra {

// The plain equirectangular mapping of a unit direction (z up) to image
// coordinates in [0, 1): straight up is (0, 0), straight down v = 0.99999994.
math::Vec2f directionToSphericalUv(const math::Vec3d& direction);
// Its inverse: the unit direction seen at image coordinates (u, v).
math::Vec3f sphericalUvToDirection(float u, float v);

// The linear RGB of texel `index` (y·W + x) of an image-dome image: formats
// 0 (grey), 1 (sRGB bytes), 3 and 4 (float RGB, alpha ignored); any other
// format reads as black.
math::Vec3f iblTexel(const PixelBuffer& image, u64 index);

class IblSphericalMap : public Intersector {
public:
    static constexpr u32 kColumns = 2048;
    static constexpr u32 kRows = 1024;
    static constexpr u32 kCellCount = kColumns * kRows; // 2^21 = 8^7
    static constexpr double kCellProbabilityUnit = 1.0 / double(kCellCount);
    static constexpr double kPiOver512 = 0.006135923151542565;
    // The environment role whose dome lights the scene (the only one that
    // gets importance tables).
    static constexpr int kIlluminationRole = 1;

    IblSphericalMap();
    ~IblSphericalMap() override;

    // The dome's placement: scale and offset as fractions (percent / 100),
    // xform the 3 x 3 rotation (rows). A scale component below 1e-9 in
    // magnitude becomes 1e-4, one that is not finite (or beyond 1e30) 1, and
    // such an offset 0; a singular or identity rotation is not used.
    void setMapping(const math::Vec2d& scale, const math::Vec2d& offset, const math::Mat3d& xform);

    // Image coordinates in [0, 1) that the unit direction sees.
    math::Vec2f directionToUv(const math::Vec3d& direction) const;
    // The cell (row * kColumns + column) holding image coordinates uv; a
    // coordinate outside [0, 1), or not a number, takes the nearest edge.
    static u32 cellOf(const math::Vec2f& uv);
    // The direction of position (a, b) in [0, 1)^2 inside the cell; uv gets
    // the cell's own image coordinates of that position (before the mapping).
    math::Vec3f cellToDirection(math::Vec2f& uv, u32 cell, float a, float b) const;

    // Builds the importance tables from the image for the given role (other
    // roles only reset the flags and the radius). An image without any
    // usable brightness (all black, or nothing but NaN and infinities) gets
    // every cell weighted alike instead of an empty distribution, so its
    // densities stay finite. Returns true when the tables were built.
    bool buildImportance(const PixelBuffer* image, int role);

    // Sets the radius R and the cell-area scale R·(π/512)·R (the dome's
    // preparation for each render).
    void setRadius(float r);

    // The probability of choosing the cell (its share of the weights), and
    // the solid-angle density of a direction inside it. Both 0 without
    // tables.
    double cellProbability(u32 cell) const;
    double solidAnglePdf(u32 cell) const;
    // Picks a cell for xi1 and a direction in it for (a, xi2); writes the
    // cell, its image coordinates and the area density on the sphere of
    // radius R. False without tables.
    bool sampleCell(math::Vec3f& direction, math::Vec2f& uv, u32& cell, double& areaDensity, float a, float xi1,
                    float xi2) const;

    bool hasImportance() const { return importance.valid(); }
    bool uniformImportance() const { return uniform; }

    // ---- Intersector ---------------------------------------------------------
    u32 primitiveCount() const override { return kCellCount; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // 2^-21·P(cell) / (rowWeight·cell-area scale); no zero test.
    double areaPdf(u32 primitive, const Instance& instance) const override;
    // A point of the unit sphere (position d, normal −d); always true with
    // tables.
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    void prepareLightSampling(const Instance& instance) override;
    // areaPdf, or −1 for a cell that is never chosen.
    double pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const override;
    // The light point at distance R in the sampled direction, light normal −d,
    // area density, unbounded shadow ray.
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    // An escaped ray: distance R, the image coordinates and the cell seen.
    void hitFromDirection(RayHit& out, const math::Vec3d& direction, u32 instanceIndex) const override;

    // ---- fields ----------------------------------------------------------------
    CdfTree importance;
    float rowWeight[kRows] = {};
    float radius = 0.0f;
    float cellAreaScale = 0.0f;
    math::Vec2f imageScale{1.0f, 1.0f};
    math::Vec2f inverseImageScale{1.0f, 1.0f};
    math::Vec2f imageOffset{0.0f, 0.0f};
    u8 mappingFlag = 0;
    float rotation[9] = {};
    float inverseRotation[9] = {};
    u8 rotationFlag = 0;
    bool uniform = false; // the tables fell back to a uniform distribution

private:
    void buildRowWeights();
};

} // namespace ox::tovra
