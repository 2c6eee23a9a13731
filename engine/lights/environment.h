#pragma once
// Environment: what a ray sees when it leaves the scene without hitting
// anything. Three kinds derive from it: the image dome (Ibl), the physical
// sky (HosekSky) and the colour dome (ColorDome, also the black environment
// of a scene without one). The scene's environment set keeps one object of
// each kind per role; solvers pick the role's environment by the ray's role
// and only read it while rendering (no locks).
//
// Every environment carries the sun record the render scene fills from the
// role's sun, and 256 Hosek-Wilkie model states (one per spectral bin) cooked
// by `prepare` from that record, so the radiance code reads them inline.

#include <tovra_sdk/handles.h>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/lights/hosek_sky.h"
#include "engine/spectral/lanes.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

class EngineScene;
class Intersector;
class Emitter;
struct Instance;
class Material;
struct LightSample;

// The four roles; background is what camera rays see and the default.
enum class EnvironmentRole : i32 {
    Background = 0,
    Illumination = 1,
    Reflection = 2,
    Refraction = 3,
};
inline constexpr int kEnvironmentRoleCount = 4;

// The sun record of an environment: written only through `set`/`clear` by the
// render scene's environment preparation, read by `prepare` and the radiance
// operations.
struct SunLight {
    Intersector* intersector = nullptr; // the sun disk
    Material* material = nullptr;       // the sun's directional emitter
    const Instance* instance = nullptr; // the sun instance
    float cosTheta = 0.0f;              // cosine of the zenith angle, 0 below the horizon
    float sinTheta = 0.0f;
    float sinPhi = 1.0f; // direction y / sin theta (1 at the zenith)
    float cosPhi = 0.0f; // direction x / sin theta (0 at the zenith)
    float sizeFactor = 1.0f; // angular diameter relative to a 0.5327 degree sun
    float skyScale = 1.0f;   // the sun emitter's multiplier
    float horizonTerm = 0.0f; // cos(horizon) - 1
    math::Vec3f direction{0.0f, 0.0f, 1.0f}; // unit, towards the sun, z up

    // No sun: the three pointers become null; the other fields stay.
    void clear();
    // Fills the record from a sun's values: the direction towards the sun
    // (normalised here; a zero or non-finite vector counts as the zenith),
    // its angular diameter (rad), multiplier and "horizon" input (degrees,
    // clamped to [0, 45]). The pointers are left to the caller.
    void setValues(const math::Vec3f& towardSun, float angularDiameter, float multiplier, float horizonDegrees);
    // Fills the record from the sun's disk instance (null: clear); defined
    // in sun_horizon.cpp.
    void set(const Instance* sunInstance);
};

// Size factor of a sun of the given angular diameter (rad).
inline constexpr double kSunSizePerRadian = 107.54806611329197;

class Environment {
public:
    Environment();
    virtual ~Environment();

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Slot 1: true for environments computed from a formula (sky, colour
    // dome), false for the image dome.
    virtual bool isAnalytic() const = 0;
    // Slot 2: runs on the scene-update thread after the sun record is set;
    // the base does nothing.
    virtual void prepare(EngineScene& scene);
    // Slot 3: the geometry and emitter a solver samples for this
    // environment. The base (and the analytic kinds) have none: both null,
    // false.
    virtual bool lightGeometry(Intersector** intersector, Emitter** emitter);
    // Slot 4: radiance (eight lanes) arriving from `direction` (unit, world,
    // pointing away from the scene). `filmPosition` (pixels) is used only by
    // camera-projected backgrounds. Returns the importance cell the lookup
    // used, or -1 when none (the hit is then not weighted against light
    // sampling).
    virtual i32 radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                         const math::Vec2f& filmPosition, EnvironmentRole role) const = 0;
    // Slot 5: area-measure density of the importance cell named in the
    // record (its `primitive`: row * 2048 + column); -1 when the kind has no
    // cells (the base).
    virtual float cellPdf(const LightSample& sample) const;
    // Slot 6: the model's solar radiance towards `direction`, times `scale`;
    // the base writes eight zeros.
    virtual void sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                             float scale) const;

    // The elevation (rad) the model states are cooked for: max(0, pi/2 -
    // acos(cos theta)) in single precision, 0 for a sun below the horizon.
    float sunElevation() const;
    // Cooks all 256 states with one turbidity and albedo (image and colour
    // domes use 3 and 0.2).
    void prepareModelStates(float turbidity, float albedo);
    // Cooks state k with albedo[k] (the sky dome's ground spectrum). A
    // spectrum flat to within 1e-6 (a grey ground, whose basis sum wobbles in
    // the last bits) is cooked as one albedo, its midpoint, so that the sky
    // takes each channel once for all lanes.
    void prepareModelStates(float turbidity, const float albedo[kSpectrumBins]);
    // The image and colour domes' solar radiance: zero for z < 0, else the
    // model's solar radiance at zenith angle acos(z) and sun angle gamma,
    // times scale.
    void domeSunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction, float scale) const;

    SunLight sun;
    HosekWilkieState states[kSpectrumBins];
    // True when all 256 states are copies of states[0]; skyChannels then
    // holds its parameters for the sky's lanes. Both set with the states.
    bool statesShared = true;
    HosekSkyChannels skyChannels;
    tovra_sdk::Node node;
    i32 lightIndex = -1;
};

} // namespace ox::tovra
