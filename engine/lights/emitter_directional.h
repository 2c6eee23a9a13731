#pragma once
// EmitterDirectional: the emitter of distant lights, the "directionalLight"
// node, the "sun" node and the sun of a sky dome. The engine scene gives it a
// disk far outside the scene, perpendicular to the light, whose angular
// diameter is the light's size; this class supplies that disk's radiance.
//
// A plain directional light emits its colour. A sun bound to an environment
// (`sunEnvironment`) takes its spectrum from that environment's solar
// radiance model, so the sun in the sky and the sun as a light agree. Power is
// normalised so that an "absolute" light or a sun gives the same irradiance
// whatever its angular size. For light tracing, rays are aimed at the disk of
// the scene's bounding sphere seen from the light.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/lights/emitter.h"

namespace ox::tovra {

class Environment;

// Angular diameter (degrees) of the reference sun, and tan² of its half
// angle: a light of that size has power ratio 1.
inline constexpr double kReferenceSunDegrees = 0.5327457906377089;
inline constexpr double kReferenceSunHalfTanSquared = 2.161429405646069e-5;
inline constexpr double kDegreesToRadians = 0.017453292519943295;

class EmitterDirectional : public Emitter {
public:
    // Parses the node (an empty node gives an unbound sun, as the environment
    // set creates them).
    explicit EmitterDirectional(const tovra_sdk::Node& node = tovra_sdk::Node());
    ~EmitterDirectional() override;

    // (Re)binds the emitter to a node; clears `sunEnvironment`. Always true.
    bool parseNode(const tovra_sdk::Node& node);

    // ---- Material operations ------------------------------------------------
    void prepare() override;
    // Stores the emission lanes seen along −wo in the record.
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;

    // ---- emission operations ------------------------------------------------
    double sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point, math::Vec3d& direction,
                           const ShadingFrame& frame, double u0, double u1) const override;
    bool emissionConnected() const override;
    void radianceTowards(Lanes8& out, const ShadingRecord& state, const math::Vec3f& direction) const override;
    void evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const override;
    void emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                          const math::Vec3f& direction, const math::Vec2f* uvs) const override;
    bool isEmitter() const override;
    double directionPdf(const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame) const override;
    float coneCos() const override;
    bool isSun() const override;

    // The emission lanes towards `towardLight` (unit, from the receiver to
    // the light): the environment's solar radiance for a bound sun, else the
    // colour scaled by power over the white spectrum's radiant integral.
    void emissionLanes(Lanes8& out, const WavelengthSet& wavelengths, const math::Vec3f& towardLight) const;

    // ---- fields ----------------------------------------------------------------
    const Environment* sunEnvironment = nullptr;
    float power = 0.0f;
    float multiplier = 1.0f;
    math::Vec3f colour{1.0f, 1.0f, 1.0f}; // the light's own colour, each component at most 1
    u8 solar = 0;
};

// Angular size in degrees clamped as lights use it: at least 1e-4 (also for
// NaN), at most 120.
double clampLightSizeDegrees(double degrees);
// The light's angular diameter in radians: its "size" for a directional
// light or "sun" node, the reference sun's otherwise.
double lightAngularDiameter(const EmitterDirectional& emitter);
// Irradiance-preserving power ratio of a light of `degrees` against the
// reference sun: tan²(reference/2)/tan²(size/2) (size clamped).
double directionalSizeRatio(double degrees);

// Light-tracing directions from a point `point` of a distant disk towards the
// disk of radius R around the scene centre, perpendicular to the centre's
// direction. Returns the solid-angle pdf of the uniform disk point (0 when
// the geometry is degenerate) and writes the unit direction and the sampled
// point on the scene disk.
double sampleSceneDiskDirection(math::Vec3d& direction, math::Vec3d& target, const math::Vec3d& point,
                                const math::Vec3d& centre, double radius, double u0, double u1);
// The pdf sampleSceneDiskDirection gives a unit world direction; 0 when it
// misses the disk.
double sceneDiskDirectionPdf(const math::Vec3d& direction, const math::Vec3d& point, const math::Vec3d& centre,
                             double radius);

} // namespace ox::tovra
