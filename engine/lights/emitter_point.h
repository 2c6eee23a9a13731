#pragma once
// Point and spot emitters.
//
// EmitterPoint ("pointLight"): an isotropic source without extent. Its
// emission is a radiant intensity; the solvers divide by the squared
// distance. Directions for light tracing are the uniformly distributed
// normals the point surface supplies.
//
// EmitterCone ("spotLight"): a disk that emits into a cone with a soft
// penumbra, optionally projecting its colour input over the cone's
// cross-section. "output" "absolute" spreads the power over the disk's
// area; "scaleByArea" does not.
//
// Both read "intensity" × "multiplier" (default 1 each) and "color".

#include "engine/lights/emitter.h"

namespace ox::tovra {

class EmitterPoint : public Emitter {
public:
    explicit EmitterPoint(const tovra_sdk::Node& node);
    ~EmitterPoint() override;

    // Emitter part, colour, power. Always true.
    bool parseNode(const tovra_sdk::Node& node);

    void prepare() override;
    // A point cannot be hit: always false.
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;

    // The frame's normal (uniform over the sphere by the point surface);
    // weight 4π, pdf 1/(4π).
    double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point, math::Vec3d& direction,
                           const ShadingFrame& frame, double u0, double u1) const override;
    bool emissionConnected() const override;
    // Zero lanes: a point is never hit.
    void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const override;
    // The same for every direction and distance.
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;
    void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                          const math::Vec3f& direction, const math::Vec2f* uvs) const override;
    // 1/(4π).
    double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const override;

    // The emission lanes shared by both emission operations.
    Lanes8 intensityLanes(const WavelengthSet& wavelengths) const;

    float power = 0.0f;              // "intensity" × "multiplier" × 0.006
    math::Vec3f pointColour{1.0f, 1.0f, 1.0f}; // the colour this emitter's operations read
};

class EmitterCone : public Emitter {
public:
    explicit EmitterCone(const tovra_sdk::Node& node);
    ~EmitterCone() override;

    // Emitter part, cone angles, colour input, power, output mode. Always
    // true.
    bool parseNode(const tovra_sdk::Node& node);

    void prepare() override;
    // Emitter part, then the unfalloffed emission lanes into the state.
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;

    // Uniform within the outer cone.
    double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point, math::Vec3d& direction,
                           const ShadingFrame& frame, double u0, double u1) const override;
    bool emissionConnected() const override;
    void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const override;
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;
    void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                          const math::Vec3f& direction, const math::Vec2f* uvs) const override;
    double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const override;
    bool cullByAperture(ConeFootprint& footprint, const math::Vec3f& point, const LightRecord& item) const override;

    // Falloff of an emission direction at cosine c to the axis: 0 outside
    // the outer cone, 1 inside the inner one, ((c − cosOuter)/(cosInner −
    // cosOuter))² in the penumbra.
    float falloff(float c) const;
    // Texture coordinates of emission direction e over the cone's
    // cross-section in the frame around normal n: (0.5, 0.5) on the axis, the
    // ends of [0, 1] at the outer edge.
    math::Vec2f projectedUv(const math::Vec3f& e, const math::Vec3f& n) const;

    float cosOuter = 0.0f;
    float cosInner = 0.0f;
    float power = 0.0f; // "intensity" × "multiplier" × 4

private:
    // Radiance towards e from a light point with normal n on instance.
    void emissionTowards(Lanes8& out, const WavelengthSet& set, const Instance* instance, const math::Vec3f& e,
                         const math::Vec3f& n) const;
};

} // namespace ox::tovra
