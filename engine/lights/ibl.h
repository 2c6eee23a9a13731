#pragma once
// The image dome: a high-dynamic-range image wrapped around the scene.
//
//   Ibl          the environment the solvers ask for radiance, importance
//                cell densities and the sun's spectrum;
//   IblEmitter   the emitter that holds the loaded image (shared through the
//                image cache), turns texels into spectral radiance and plays
//                the light in light sampling and light tracing;
//   IblSphericalMap (ibl_map.h) maps directions to image coordinates and
//                holds the importance tables.
//
// Every role of the environment set owns one dome; only the illumination
// role's dome builds importance tables. That role always reads the closest
// texel of the sampled cell, the piecewise-constant function the tables
// sample, so radiance and density match exactly; other roles may filter
// bilinearly. A background may instead be projected through the camera
// ("cameraFit", "cameraStretch").
//
// Set-up, loading and preparation run on the scene update thread; all
// lookups only read and run on any number of solver threads.

#include <tovra_sdk/handles.h>
#include <tovra_sdk/texture_image.h>

#include "engine/lights/emitter.h"
#include "engine/lights/environment.h"
#include "engine/lights/ibl_map.h"

namespace ox::tovra {

enum IblProjection : u8 {
    kIblSpherical = 0,
    kIblCameraFit = 1,
    kIblCameraStretch = 2,
};

class IblEmitter : public Emitter {
public:
    IblEmitter();
    ~IblEmitter() override;

    // Loads the dome's image (or the override's path) through the cache.
    // True when an image is held afterwards; a failure logs one of the
    // "IBL file ..." messages and leaves the emitter without an image.
    bool load(PixelBufferCache& cache, const tovra_sdk::Node& dome, const tovra_sdk::Node& overrideNode);
    // The film-to-image map for a camera of width x height pixels.
    void setupProjection(u32 width, u32 height);

    // Radiance from direction d (unit, world) for the role; filmPosition
    // (pixels) serves camera-projected backgrounds. Returns the importance
    // cell read, or -1 when none.
    i32 radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                 const math::Vec2f& filmPosition, EnvironmentRole role) const;
    // The texel of the cell that holds (u, v), with (u, v) kept inside the
    // cell; black without an image.
    math::Vec3f texelClosest(u32 cell, float u, float v) const;
    // The texel containing (u, v), no cell clamp.
    math::Vec3f texelAt(float u, float v) const;
    // Bilinear between the four nearest texel centres (wrapping in u,
    // clamped in v).
    math::Vec3f texelBilinear(float u, float v) const;
    // Spectral lanes of linear RGB scaled to the dome's luminance.
    void toLanes(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& rgb) const;

    // ---- Material and Emitter operations ----------------------------------
    void prepare() override;
    double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point, math::Vec3d& direction,
                           const ShadingFrame& frame, double u0, double u1) const override;
    bool emissionConnected() const override;
    void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const override;
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;
    void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                          const math::Vec3f& direction, const math::Vec2f* uvs) const override;
    double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const override;

    // ---- fields ------------------------------------------------------------
    tovra_sdk::Node overrideNode;
    tovra_sdk::Node loadedDome;
    u8 changed = 0;
    u8 hemispherical = 0;
    u8 projection = kIblSpherical;
    float power = 0.0f;
    math::Vec2f filmOffset{0.0f, 0.0f};
    math::Vec2f filmScale{0.0f, 0.0f};
    const IblSphericalMap* map = nullptr;
    PixelBuffer* image = nullptr;
    u8 bilinear = 1;
    i32 lastStatus = -1; // the image cache's status of the last load
};

class Ibl : public Environment {
public:
    Ibl();
    ~Ibl() override;

    // Reads placement and image of the dome node (override: an image path
    // node for this role, or empty) and rebuilds the importance tables of
    // the illumination role when the image changed.
    void setNodes(PixelBufferCache& cache, const tovra_sdk::Node& dome, const tovra_sdk::Node& overrideNode,
                  EnvironmentRole role);
    // The preparation without a render scene: radius of the scene's bounding
    // sphere and the camera's film size in pixels.
    void prepareFor(double sceneRadius, u32 filmWidth, u32 filmHeight);

    bool isAnalytic() const override;
    void prepare(EngineScene& scene) override;
    bool lightGeometry(Intersector** intersector, Emitter** emitter) override;
    i32 radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                 const math::Vec2f& filmPosition, EnvironmentRole role) const override;
    float cellPdf(const LightSample& sample) const override;
    void sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                     float scale) const override;

    tovra_sdk::Node overrideNode;
    IblSphericalMap map;
    IblEmitter emitter;
};

} // namespace ox::tovra
